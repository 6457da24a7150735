/*
 * Builds the profile that text is displayed with by layering stored profiles. Three collections
 * (profiles per image file, profiles per song file, named profiles) are loaded from and saved to
 * one file each in the profile folder. The mixer also keeps one current image profile, one current
 * song profile and one mixed result. Each Mix variant rebuilds the result from the master profile
 * and merges later layers over it, so a later layer wins wherever it sets a value. Files that load
 * only partly are remembered so that SaveToFiles renames them aside before writing over them.
 */
#include "Presentation/BGMixer.h"

#include "Compat/Dialogs/MessageDlg.h"
#include "Core/Folders.h"
#include "Core/IniData.h"
#include "Core/StructuredSettings.h"
#include "Platform/Rtl/Streams.h"
#include "Units/FileUtils.h"

#include <QFile>
#include <QFileInfo>

#include <algorithm>

namespace {

// The Bible colours of the INI settings (indices of TIniData::Colors).
constexpr int BibleColorTitle = 9;
constexpr int BibleColorText = 10;
constexpr int BibleColorVerseNr = 11;
constexpr int BibleColorCopyright = 12;

// A setting equal to ProfileColorNotSet leaves the target unchanged, so a layer only replaces the
// colours it actually sets.
void OverrideColor(TColor& target, TColor setting)
{
    if (setting != ProfileColorNotSet)
        target = setting;
}

// Matching is exact and case-sensitive, so callers pass upper-cased text.
void RemoveLetters(QString& text, QStringView letters)
{
    text.removeIf([letters](QChar c) { return letters.contains(c); });
}

// Appends in the order of letters, each at most once, however often over repeats it.
void AppendPresent(QString& text, const QString& over, QStringView letters)
{
    for (QChar c : letters)
        if (over.contains(c))
            text += c;
}

} // namespace

// Tries ".damaged", then ".damaged2", ".damaged3" and so on, and takes the first name that is
// neither an existing file nor a symlink; the symlink check also rejects a link whose target is
// missing. Example: with "a.json.damaged" present, the result is "a.json.damaged2".
QString DamagedProfileFileName(const QString& fileName)
{
    QString name = fileName + QStringLiteral(".damaged");
    for (int n = 2; QFileInfo::exists(name) || QFileInfo(name).isSymLink(); ++n)
        name = fileName + QStringLiteral(".damaged") + QString::number(n);
    return name;
}

TBGMixer::TBGMixer()
    : FImgProfiles(std::make_unique<TBGImgProfilesCollection>()), FSngProfiles(std::make_unique<TSngProfilesCollection>()),
      FProfiles(std::make_unique<TBGProfilesCollection>()), FSngProfile(std::make_unique<TBGSngProfilesItem>()),
      FImgProfile(std::make_unique<TBGImgProfilesItem>()), FMixedProfile(std::make_unique<TBGMixedProfile>())
{
}

TBGMixer::~TBGMixer() = default;

// Copies only the three collections; the current profiles, the mixed profile, the folder and the
// damaged-file list stay as they are. Any other source type goes to the base class.
void TBGMixer::Assign(const TPersistent* source)
{
    auto* other = dynamic_cast<const TBGMixer*>(source);
    if (!other) {
        inherited::Assign(source);
        return;
    }
    FImgProfiles->Assign(other->FImgProfiles.get());
    FSngProfiles->Assign(other->FSngProfiles.get());
    FProfiles->Assign(other->FProfiles.get());
}

// Loading and saving both walk the collections in this order.
std::array<std::pair<TmxJsCollection*, QString>, 3> TBGMixer::Files() const
{
    return {{{FImgProfiles.get(), BGImgProfilesFileName},
             {FSngProfiles.get(), BGSngProfilesFileName},
             {FProfiles.get(), BGProfilesFileName}}};
}

// An empty FProfileFolder falls back to the application data folder; the trailing slash lets
// callers append a file name directly.
QString TBGMixer::ProfileFolder() const
{
    QString folder = FProfileFolder.isEmpty() ? GetAppDataDir() : FProfileFolder;
    if (!folder.endsWith(u'/'))
        folder += u'/';
    return folder;
}

// A missing file is skipped and leaves its collection as it was. Each error is reported on its
// own, and loading goes on with the next file.
void TBGMixer::LoadFromFiles()
{
    const QString folder = ProfileFolder();
    for (const auto& [collection, name] : Files()) {
        const QString path = folder + name;
        if (!QFileInfo::exists(path))
            continue;
        QString error;
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly)) {
            error = QStringLiteral("Cannot open file \"%1\". %2").arg(path, file.errorString());
        } else {
            TMemoryStream stream;
            stream.WriteBytes(file.readAll());
            stream.SetPosition(0);
            // What was read whole before a damage stays: the profiles in it are still good.
            TCollectionDamage damage = collection->LoadFromStreamTolerant(stream);
            if (damage.Damaged)
                error = damage.Message;
        }
        if (error.isEmpty())
            continue;
        // The next save would write the part that was read over the whole file: keep it first.
        if (!FDamagedFiles.contains(path))
            FDamagedFiles.append(path);
        // The file name shown is worked out now; SaveToFiles works it out again when it renames,
        // and it can differ if files appear in between.
        MessageDlg(QStringLiteral("%1\r\n\r\n%2\r\nThe file could not be read completely. It is kept as \"%3\" "
                                  "before the profiles are saved again.")
                       .arg(error, path, QFileInfo(DamagedProfileFileName(path)).fileName()),
                   mtError, mbOK, 0);
    }
}

// Nothing is written when the INI asks for no saving. The image and named collections are switched
// to non-binary before saving; the song collection keeps its mode. The first failure is shown and
// stops the loop, so later files are not written.
void TBGMixer::SaveToFiles()
{
    TIniData* ini = IniData();
    if (ini && ini->NoSaveSettings)
        return;
    FImgProfiles->SetBinary(false);
    FProfiles->SetBinary(false);
    const QString folder = ProfileFolder();
    for (const auto& [collection, name] : Files()) {
        const QString path = folder + name;
        try {
            if (FDamagedFiles.contains(path)) {
                if (QFileInfo::exists(path)) {
                    const QString aside = DamagedProfileFileName(path);
                    if (!QFile::rename(path, aside))
                        throw EFCreateError(QStringLiteral("Cannot keep the damaged file \"%1\" as \"%2\".").arg(path, aside));
                }
                // The path leaves the list before the save, so a save that then fails does not
                // rename the file again on the next call.
                FDamagedFiles.removeAll(path);
            }
            collection->SaveToFile(path);
        } catch (const Exception& e) {
            MessageDlg(e.Message(), mtError, mbOK, 0);
            return;
        }
    }
}

// The entry for the image file is copied first. If its Profile names a profile other than
// ProfileCustom (compared case-insensitively), that named profile's values are assigned over it.
void TBGMixer::LoadImgFromImgFileName(const QString& imageFileName)
{
    FImgProfile->Assign(FImgProfiles->ForceItem(imageFileName));
    const QString profile = FImgProfile->Profile;
    if (!profile.isEmpty() && profile.compare(ProfileCustom, Qt::CaseInsensitive) != 0)
        FImgProfile->AssignProfile(FProfiles->ForceItem(profile));
}

// With no entry, or with UseSongProfile off, the current song profile is cleared so that it adds
// nothing when merged.
void TBGMixer::LoadSngFromSngFileName(const QString& songFileName)
{
    const int32_t index = FSngProfiles->FindItem(songFileName);
    if (index >= 0)
        FSngProfile->Assign(FSngProfiles->Items(index));
    if (index < 0 || !FSngProfile->UseSongProfile)
        FSngProfile->Clear();
}

// Font letters from base are replaced by those of over unless over contains '?'. Alignment letters
// are replaced only when over has one. Other letters stay. Example: base "bl", over "I" gives
// "LI"; base "bl", over "?R" gives "BR".
QString TBGMixer::MergeStyleLetters(const QString& base, const QString& over)
{
    static constexpr QStringView fontLetters = u"BIUP";
    static constexpr QStringView alignLetters = u"LCRJA";
    QString result = base.toUpper();
    const QString o = over.toUpper();
    if (!o.contains(u'?')) {
        RemoveLetters(result, fontLetters);
        AppendPresent(result, o, fontLetters);
    }
    if (std::any_of(alignLetters.begin(), alignLetters.end(), [&o](QChar c) { return o.contains(c); })) {
        RemoveLetters(result, alignLetters);
        AppendPresent(result, o, alignLetters);
    }
    return result;
}

void TBGMixer::MergeProfile(const TBGProfilesItem* source)
{
    if (!source)
        return;
    TBGMixedProfile& m = *FMixedProfile;
    m.TextBounds.Left = std::max(m.TextBounds.Left, source->TextBounds.Left);
    m.TextBounds.Top = std::max(m.TextBounds.Top, source->TextBounds.Top);
    m.TextBounds.Right = std::max(m.TextBounds.Right, source->TextBounds.Right);
    m.TextBounds.Bottom = std::max(m.TextBounds.Bottom, source->TextBounds.Bottom);
    OverrideColor(m.TitleColor, source->TitleColor);
    OverrideColor(m.Lang1Color, source->Lang1Color);
    OverrideColor(m.Lang2Color, source->Lang2Color);
    OverrideColor(m.Lang3Color, source->Lang3Color);
    OverrideColor(m.Lang4Color, source->Lang4Color);
    OverrideColor(m.OutlineColor, source->OutlineColor);
    OverrideColor(m.ShadowColor, source->ShadowColor);
    OverrideColor(m.ChordColor, source->ChordColor);
    OverrideColor(m.CopyrightColor, source->CopyrightColor);
    OverrideColor(m.BibleVerseColor, source->BibleVerseColor);
    OverrideColor(m.ColorTPLinks, source->ColorTPLinks);
    OverrideColor(m.ColorTPRechts, source->ColorTPRechts);
    m.TitleStyle = MergeStyleLetters(m.TitleStyle, source->TitleStyle);
    m.Lang1Style = MergeStyleLetters(m.Lang1Style, source->Lang1Style);
    m.Lang2Style = MergeStyleLetters(m.Lang2Style, source->Lang2Style);
    m.Lang3Style = MergeStyleLetters(m.Lang3Style, source->Lang3Style);
    m.Lang4Style = MergeStyleLetters(m.Lang4Style, source->Lang4Style);
    if (source->ShadowSet)
        m.Shadow = source->Shadow;
    if (source->OutlineSet)
        m.Outline = source->Outline;
    if (source->FrameSet)
        m.Frame = source->Frame;
    if (source->Shading)
        m.Shading = true;
    if (auto* image = dynamic_cast<const TBGImgProfilesItem*>(source)) {
        m.TRLayerColor = image->TRLayerColor;
        m.TRLayerAlpha = image->TRLayerAlpha;
        m.Copyright = image->Copyright;
    } else {
        m.ShadingColor = source->ShadingColor;
        m.ShadingAlpha = source->ShadingAlpha;
        m.ShadingPadding = source->ShadingPadding;
        m.ShadingMinWidth = source->ShadingMinWidth;
    }
}

// Every mix begins here, so results never carry over from an earlier mix.
void TBGMixer::StartFromMaster()
{
    FMixedProfile->Clear();
    // The master's values, its name included, are the starting point; the layer stays cleared.
    FMixedProfile->Assign(FProfiles->ForceItem(ProfileMaster));
}

// The song layer merges after the image layer, so its set values take precedence.
void TBGMixer::Mix()
{
    StartFromMaster();
    MergeProfile(FImgProfile.get());
    if (FSngProfile->UseSongProfile)
        MergeProfile(FSngProfile.get());
}

// Runs after the profile merges, so the Bible colours and styles from the settings win; colours
// left unset there keep the profile's value.
void TBGMixer::ApplyBibleSettings()
{
    TBGMixedProfile& m = *FMixedProfile;
    if (TIniData* ini = IniData()) {
        OverrideColor(m.Lang1Color, ini->Colors[BibleColorText]);
        OverrideColor(m.TitleColor, ini->Colors[BibleColorTitle]);
        OverrideColor(m.BibleVerseColor, ini->Colors[BibleColorVerseNr]);
        OverrideColor(m.CopyrightColor, ini->Colors[BibleColorCopyright]);
    }
    if (TIniSFS* sfs = IniSFS())
        OverrideColor(m.Lang2Color, sfs->Bible()->Color2ndTranslation);
    if (TIniData* ini = IniData()) {
        m.TitleStyle = MergeStyleLetters(m.TitleStyle, ini->BibleTitleStyle);
        m.Lang1Style = MergeStyleLetters(m.Lang1Style, ini->BibleTextStyle);
        m.Lang2Style = MergeStyleLetters(m.Lang2Style, ini->BibleTextStyle2ndTranslation);
    }
}

// The song profile plays no part in a Bible mix.
void TBGMixer::MixBible()
{
    StartFromMaster();
    MergeProfile(FImgProfile.get());
    ApplyBibleSettings();
}

// The named output profile takes the place of the image and song layers.
void TBGMixer::MixOutput()
{
    StartFromMaster();
    MergeProfile(FProfiles->ForceItem(ProfileOutput));
}

void TBGMixer::MixOutputBible()
{
    MixOutput();
    ApplyBibleSettings();
}

// Stores the current image profile in its collection under the absolute path of its image; with no
// relative name nothing is stored. Files change only on SaveToFiles.
void TBGMixer::SaveImgProfile()
{
    if (!FImgProfile->ImageRelFileName.isEmpty())
        FImgProfiles->ForceItem(MakeAbsolutePath(GetBackgroundBaseDirAbsolute(), FImgProfile->ImageRelFileName))
            ->Assign(FImgProfile.get());
}

// As for image profiles, keyed by the song's absolute path under the song base folder.
void TBGMixer::SaveSngProfile()
{
    if (!FSngProfile->SngRelFileName.isEmpty())
        FSngProfiles->ForceItem(MakeAbsolutePath(GetSngBaseDirAbsolute(), FSngProfile->SngRelFileName))
            ->Assign(FSngProfile.get());
}
