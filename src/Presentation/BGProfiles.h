// Background and text-style profiles: how the text of an item is drawn over its background
// (colours, style letters, shadow, outline, frame, shaded band, text area), in four kinds — a
// named profile, the profile of one background picture, the profile of one song file and the
// mixed result — and the three collections that hold them in the profile files.
//
// Conventions: a colour of ProfileColorNotSet and a style "?" are not set and never override
// another profile; shadow, outline and frame count only when their ...Set flag is on. Style
// letters: "B" bold, "I" italic, "U" underlined, "P" capitals; alignments "L", "C", "R", "J",
// "A" (right to left).
//
// The published values are plain fields: the dialogs, the printing code and the renderer read and
// write them directly, without checks or notification. Main thread only.
#pragma once

#include "Compat/Graphics/Colors.h"
#include "Compat/Graphics/GraphicsTypes.h"
#include "Units/JsCollection.h"

#include <QString>
#include <cstdint>

constexpr TColor ProfileColorNotSet = 0x1FFFFFFF;

// The reserved names (compared without regard to case).
inline const QString ProfileMaster = QStringLiteral("$$MASTER");   // the base of every mix
inline const QString ProfileOutput = QStringLiteral("$$OUTPUT");   // the output text layer
inline const QString ProfileDefault = QStringLiteral("$$DEFAULT"); // what a new picture refers to
inline const QString ProfileCustom = QStringLiteral("$$CUSTOM");   // a picture with values of its own

// A named profile, and the base of the other kinds.
class TBGProfilesItem : public TCollectionItem {
public:
    using inherited = TCollectionItem;
    const TClassInfo* ClassType() const override { return ClassOf<TBGProfilesItem>(); }
    static void DeclareProperties(TPropertyList& p);

    TBGProfilesItem(); // cleared

    TColor Lang1Color, Lang2Color, Lang3Color, Lang4Color; // languages 1..4 (Bible: text, second translation)
    TColor ColorTPLinks, ColorTPRechts;                    // left and right text preview
    TColor CopyrightColor;
    QString TitleStyle, Lang1Style, Lang2Style, Lang3Style, Lang4Style;
    TColor BibleVerseColor, TitleColor, ShadowColor, OutlineColor, ChordColor;
    bool Shadow = false, Outline = false;
    // Distances from the left, top, right and bottom edge of a 1024 x 768 frame; all 0: not set.
    TRect TextBounds;
    bool ShadowSet = false, OutlineSet = false;
    QString VerseTagStyle; // part markers in printouts; never stored, never merged
    TColor VerseTagColor = 0;
    QString ChordStyle;
    bool Frame = false, FrameSet = false;
    bool Shading = false; // a shaded band behind the text
    TColor ShadingColor = 0;
    uint8_t ShadingAlpha = 255;
    int32_t ShadingPadding = 0, ShadingMinWidth = 0;

    const QString& ProfileName() const { return FProfileName; }
    // Picture and song profiles have no name: a soft assert, the name stays empty.
    virtual void SetProfileName(const QString& value);
    // Whether colours, styles and effect flags are written to a stream.
    virtual bool IsProfileValueStored() const { return true; }
    bool IsTitleStyleStored() const { return IsProfileValueStored() && TitleStyle != u"?"; }
    // Every colour not set, styles "?", effects off and not set, no name, no text area, shading
    // colour 0, opacity 255, padding and minimum width 0. Frame, Shading, ChordStyle and the
    // verse-tag fields keep their values.
    virtual void Clear();
    // The default colours; "$$MASTER" and "$$OUTPUT" get their own (see the source).
    virtual void LoadDefaultValues();

    // Copies every field of another profile; nil clears; any other class raises EConvertError
    // and leaves this profile unchanged.
    void Assign(const TPersistent* source) override;
    void Assign(const TPersistent& source) { Assign(&source); }
    // "TextBounds": "Left, Top, Right, Bottom", written only when not all 0.
    void DefineProperties(TFiler& filer) override;

    bool IsStyleStored(const QString& style) const { return IsProfileValueStored() && style != u"?"; }

protected:
    QString FProfileName;
};

// The profile of one background picture.
class TBGImgProfilesItem : public TBGProfilesItem {
public:
    using inherited = TBGProfilesItem;
    const TClassInfo* ClassType() const override { return ClassOf<TBGImgProfilesItem>(); }
    static void DeclareProperties(TPropertyList& p);

    TBGImgProfilesItem(); // cleared: refers to "$$DEFAULT", white layer of opacity 0

    TColor TRLayerColor = 0xFFFFFF; // the translucent layer over the picture
    uint8_t TRLayerAlpha = 0;       // its opacity; 0 = no layer
    QString MD5;                    // copied, never stored
    QString Profile;                // the named profile the picture uses, or "$$CUSTOM"
    QString ImageRelFileName;       // relative to the background folder
    QString Copyright;              // the picture's copyright text

    void SetProfileName(const QString& value) override;
    // Colours, styles and effects are stored only with "$$CUSTOM"; otherwise they come from the
    // named profile at every load.
    bool IsProfileValueStored() const override { return Profile.compare(ProfileCustom, Qt::CaseInsensitive) == 0; }
    void Clear() override;
    using TBGProfilesItem::Assign;
    // From a picture profile its own fields first; from a named profile only the base fields.
    void Assign(const TPersistent* source) override;
    // Takes the values of a named profile (not its name, text area, layer, copyright, file
    // name or verse-tag fields) and refers to it. Nothing happens for a profile without a name.
    void AssignProfile(const TBGProfilesItem* profile);
};

// The profile of one song file.
class TBGSngProfilesItem : public TBGProfilesItem {
public:
    using inherited = TBGProfilesItem;
    const TClassInfo* ClassType() const override { return ClassOf<TBGSngProfilesItem>(); }
    static void DeclareProperties(TPropertyList& p);

    TBGSngProfilesItem() = default; // the base constructor cleared it

    QString SngRelFileName;        // relative to the songs folder
    QString MD5;                   // copied, never stored
    bool UseSongProfile = false;   // takes part in mixing

    void SetProfileName(const QString& value) override;
    void Clear() override;
    // A new song profile sets nothing and does not take part in mixing.
    void LoadDefaultValues() override { Clear(); }
    using TBGProfilesItem::Assign;
    void Assign(const TPersistent* source) override;
};

// The mixed profile the renderer reads.
class TBGMixedProfile : public TBGImgProfilesItem {
public:
    using inherited = TBGImgProfilesItem;
    const TClassInfo* ClassType() const override { return ClassOf<TBGMixedProfile>(); }
    TBGMixedProfile() = default;
};

// The named profiles ("BGProfiles.cfg"), keyed by ProfileName.
class TBGProfilesCollection : public TmxJsCollection {
public:
    using inherited = TmxJsCollection;
    const TClassInfo* ClassType() const override { return ClassOf<TBGProfilesCollection>(); }
    TBGProfilesCollection() : TmxJsCollection(ClassOf<TBGProfilesItem>()) {}

    TBGProfilesItem* Items(int index) const { return static_cast<TBGProfilesItem*>(TCollection::Items(index)); }
    void SetItem(int index, const TBGProfilesItem* value) { Items(index)->Assign(value); }
    TBGProfilesItem* Add() { return static_cast<TBGProfilesItem*>(TCollection::Add()); }
    // The profile of that name; a missing one is added with its default values. Never nil.
    TBGProfilesItem* ForceItem(const QString& profileName);
    // Every name in order, CR LF between them, no final line break.
    QString GetProfileNames() const;
};

// The picture profiles ("BGImgProfiles.cfg"), keyed by the name relative to the background folder.
class TBGImgProfilesCollection : public TmxJsCollection {
public:
    using inherited = TmxJsCollection;
    const TClassInfo* ClassType() const override { return ClassOf<TBGImgProfilesCollection>(); }
    TBGImgProfilesCollection() : TmxJsCollection(ClassOf<TBGImgProfilesItem>()) {}

    TBGImgProfilesItem* Items(int index) const { return static_cast<TBGImgProfilesItem*>(TCollection::Items(index)); }
    void SetItem(int index, const TBGImgProfilesItem* value) { Items(index)->Assign(value); }
    TBGImgProfilesItem* Add() { return static_cast<TBGImgProfilesItem*>(TCollection::Add()); }
    // The profile of the picture; a missing one is added with the default values. Never nil.
    TBGImgProfilesItem* ForceItem(const QString& imageFileName);
};

// The song profiles ("BGSngProfiles.cfg"), keyed by the name relative to the songs folder.
class TSngProfilesCollection : public TmxJsCollection {
public:
    using inherited = TmxJsCollection;
    const TClassInfo* ClassType() const override { return ClassOf<TSngProfilesCollection>(); }
    TSngProfilesCollection() : TmxJsCollection(ClassOf<TBGSngProfilesItem>()) {}

    TBGSngProfilesItem* Items(int index) const { return static_cast<TBGSngProfilesItem*>(TCollection::Items(index)); }
    void SetItem(int index, const TBGSngProfilesItem* value) { Items(index)->Assign(value); }
    TBGSngProfilesItem* Add() { return static_cast<TBGSngProfilesItem*>(TCollection::Add()); }
    // The profile of the song; a missing one is added with nothing set. Never nil.
    TBGSngProfilesItem* ForceItem(const QString& songFileName);
    // The index of the song's profile or -1; the item found last time is tried first.
    int32_t FindItem(const QString& songFileName);
    int32_t LastFoundID() const { return FLastFoundID; }

private:
    int32_t FLastFoundID = -1;
};

// Registers the profile and collection classes with the class registry (and the colour names).
void RegisterBGProfileClasses();
