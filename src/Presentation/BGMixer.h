// The profile mixer: the three profile collections with their files in the settings folder, and
// the mixing of the profiles that apply to one item into the profile the renderer draws with.
//
// Override order: "$$MASTER" first; then the background picture's profile (its named profile's
// values, or its own with "$$CUSTOM") and, for a song whose profile is switched on, the song's; or
// "$$OUTPUT" for the output text layer; the Bible settings last. A later source wins for every
// value it sets; values not set (colour ProfileColorNotSet, "?" for the font-style letters, a
// ...Set flag off) leave the earlier one. Main thread only.
#pragma once

#include "Presentation/BGProfiles.h"

#include <QString>
#include <QStringList>

#include <array>
#include <memory>
#include <utility>

// The file names in the settings folder.
inline const QString BGProfilesFileName = QStringLiteral("BGProfiles.cfg");
inline const QString BGImgProfilesFileName = QStringLiteral("BGImgProfiles.cfg");
inline const QString BGSngProfilesFileName = QStringLiteral("BGSngProfiles.cfg");

class TBGMixer : public TPersistent {
public:
    using inherited = TPersistent;
    const TClassInfo* ClassType() const override { return ClassOf<TBGMixer>(); }

    TBGMixer();
    ~TBGMixer() override;

    TBGImgProfilesCollection* ImgProfiles() const { return FImgProfiles.get(); }
    TSngProfilesCollection* SngProfiles() const { return FSngProfiles.get(); }
    TBGProfilesCollection* Profiles() const { return FProfiles.get(); }
    TBGImgProfilesItem* ImgProfile() const { return FImgProfile.get(); }   // the current picture's copy
    TBGSngProfilesItem* SngProfile() const { return FSngProfile.get(); }   // the current song's copy
    const TBGMixedProfile& MixedProfile() const { return *FMixedProfile; } // the last mix

    // From another mixer: its three collections, nothing else.
    void Assign(const TPersistent* source) override;

    // "BGImgProfiles.cfg", "BGSngProfiles.cfg", "BGProfiles.cfg", in this order, each when it
    // exists. A file that cannot be read whole gives an error message box; its collection keeps
    // the entries read before the damage, the others still load, and the damaged file is kept
    // aside under a new name (see DamagedProfileFileName) before a save replaces it.
    void LoadFromFiles();
    // Nothing with the setting NoSaveSettings. Otherwise the picture and named profiles in the
    // text form, the song profiles in the form last read, each file written safely (the old file
    // stays whole until the new one is complete). A failure gives an error message box and the
    // files after it are not written.
    void SaveToFiles();

    // The picture's profile (made with default values on its first use) becomes ImgProfile, with
    // the current values of its named profile unless it is "$$CUSTOM".
    void LoadImgFromImgFileName(const QString& imageFileName);
    // The song's profile becomes SngProfile when there is one and it is switched on; otherwise
    // SngProfile is cleared. Never makes a song profile.
    void LoadSngFromSngFileName(const QString& songFileName);

    void Mix();            // master, picture, song (when switched on)
    void MixBible();       // master, picture, Bible settings
    void MixOutput();      // master, "$$OUTPUT"
    void MixOutputBible(); // master, "$$OUTPUT", Bible settings
    // Changes MixedProfile where source sets something; nothing for nil.
    void MergeProfile(const TBGProfilesItem* source);
    // The font-style letters of over replace those of base unless over holds a "?"; its
    // alignment letters replace base's when it has any. Both are taken in upper case.
    static QString MergeStyleLetters(const QString& base, const QString& over);

    // The working copies back into their collections (by their file name; nothing without one).
    void SaveImgProfile();
    void SaveSngProfile();

    // The stored profile of a picture, made with the default values on its first use.
    TBGImgProfilesItem& ImageProfile(const QString& imageFileName) { return *FImgProfiles->ForceItem(imageFileName); }

    // The folder of the three files: the settings folder unless set (tests). With a trailing "/".
    QString ProfileFolder() const;
    void SetProfileFolder(const QString& folder) { FProfileFolder = folder; }

private:
    // The collections with their files, in the order of loading and saving.
    std::array<std::pair<TmxJsCollection*, QString>, 3> Files() const;
    void ApplyBibleSettings();
    void StartFromMaster();

    std::unique_ptr<TBGImgProfilesCollection> FImgProfiles;
    std::unique_ptr<TSngProfilesCollection> FSngProfiles;
    std::unique_ptr<TBGProfilesCollection> FProfiles;
    std::unique_ptr<TBGSngProfilesItem> FSngProfile;
    std::unique_ptr<TBGImgProfilesItem> FImgProfile;
    std::unique_ptr<TBGMixedProfile> FMixedProfile;
    QString FProfileFolder;
    QStringList FDamagedFiles; // files that failed to load, kept aside before they are replaced
};

// The name a damaged profile file is kept under: "<name>.damaged", then "<name>.damaged2", ...
QString DamagedProfileFileName(const QString& fileName);
