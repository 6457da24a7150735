/*
 * Gives each profile kind its stream properties, its cleared and default values and its copying
 * rules, and gives the three collections their lookups. Named profiles are found by name and
 * picture and song profiles by their path relative to the background or songs folder. A profile
 * that is missing is added, and a new item gets its default values before its key is set. The
 * stored tests on the base properties let a picture profile that is not "$$CUSTOM" write only its
 * own fields. The named profile then supplies the other values when the file is loaded.
 */
#include "Presentation/BGProfiles.h"

#include "Compat/Graphics/IntegerIdents.h"
#include "Core/Folders.h"
#include "Core/IniData.h"
#include "Platform/Rtl/Filer.h"
#include "Platform/Rtl/SoftAssert.h"
#include "Platform/Rtl/StrUtils.h"
#include "Units/FileUtils.h"
#include "Units/NumberConversions.h"

#include <QRect>

// --- TBGProfilesItem ---------------------------------------------------------------------------

void TBGProfilesItem::DeclareProperties(TPropertyList& p)
{
    using T = TBGProfilesItem;
    // Each colour is declared with ProfileColorNotSet as its default and IsProfileValueStored as
    // its stored test, so a picture profile that refers to a named profile writes no colour.
    auto color = [&p](const char* name, TColor T::*field) {
        p.Integer(name, field).Named(ColorTypeName).Default(ProfileColorNotSet).Stored(&T::IsProfileValueStored);
    };
    color("OutlineColor", &T::OutlineColor);
    color("ShadowColor", &T::ShadowColor);
    color("ChordColor", &T::ChordColor);
    // ChordStyle is written only when the kind stores profile values and the style is not "?".
    p.String("ChordStyle", &T::ChordStyle).StoredFn([](const TObject* o) {
        auto* item = static_cast<const T*>(o);
        return item->IsStyleStored(item->ChordStyle);
    });
    color("CopyrightColor", &T::CopyrightColor);
    color("BibleVerseColor", &T::BibleVerseColor);
    color("ColorTPLinks", &T::ColorTPLinks);
    color("ColorTPRechts", &T::ColorTPRechts);
    color("TitleColor", &T::TitleColor);
    color("Lang1Color", &T::Lang1Color);
    color("Lang2Color", &T::Lang2Color);
    color("Lang3Color", &T::Lang3Color);
    color("Lang4Color", &T::Lang4Color);
    p.String("TitleStyle", &T::TitleStyle).Stored(&T::IsTitleStyleStored);
    // The field pointer is captured by value because the stored test runs later, when a stream is
    // written, long after this lambda has returned.
    auto style = [&p](const char* name, QString T::*field) {
        p.String(name, field).StoredFn([field](const TObject* o) {
            auto* item = static_cast<const T*>(o);
            return item->IsStyleStored(item->*field);
        });
    };
    style("Lang1Style", &T::Lang1Style);
    style("Lang2Style", &T::Lang2Style);
    style("Lang3Style", &T::Lang3Style);
    style("Lang4Style", &T::Lang4Style);
    // These two are declared but never stored, so the verse-tag values never reach a profile file.
    p.String("VerseTagStyle", &T::VerseTagStyle).Stored(false);
    p.Integer("VerseTagColor", &T::VerseTagColor).Named(ColorTypeName).Stored(false);
    p.Boolean("Shadow", &T::Shadow).Default(0).Stored(&T::IsProfileValueStored);
    p.Boolean("Outline", &T::Outline).Default(0).Stored(&T::IsProfileValueStored);
    p.Boolean("Frame", &T::Frame).Default(0).Stored(&T::IsProfileValueStored);
    p.Boolean("Shading", &T::Shading).Default(0).Stored(&T::IsProfileValueStored);
    // The shading colour, opacity, padding and minimum width carry no stored test, unlike the
    // colours and effect flags above.
    p.Integer("ShadingColor", &T::ShadingColor).Named(ColorTypeName).Default(0);
    p.Integer("ShadingAlpha", &T::ShadingAlpha).Default(255);
    p.Integer("ShadingPadding", &T::ShadingPadding);
    p.Integer("ShadingMinWidth", &T::ShadingMinWidth);
    p.Boolean("ShadowSet", &T::ShadowSet).Default(0);
    p.Boolean("OutlineSet", &T::OutlineSet).Default(0);
    p.Boolean("FrameSet", &T::FrameSet).Default(0);
    // Reading a "ProfileName" key goes through SetProfileName, which the picture and song kinds
    // refuse with a soft assert.
    p.String("ProfileName", &T::ProfileName, &T::SetProfileName);
}

TBGProfilesItem::TBGProfilesItem()
{
    // The qualified call runs the base Clear. Each derived constructor calls its own Clear for its
    // extra fields.
    TBGProfilesItem::Clear();
}

void TBGProfilesItem::SetProfileName(const QString& value)
{
    FProfileName = value;
}

void TBGProfilesItem::Clear()
{
    TextBounds = TRect{};
    Lang1Color = Lang2Color = Lang3Color = Lang4Color = ProfileColorNotSet;
    OutlineColor = ColorTPLinks = ColorTPRechts = CopyrightColor = ProfileColorNotSet;
    BibleVerseColor = TitleColor = ShadowColor = ChordColor = ProfileColorNotSet;
    Outline = Shadow = OutlineSet = ShadowSet = FrameSet = false;
    TitleStyle = Lang1Style = Lang2Style = Lang3Style = Lang4Style = QStringLiteral("?");
    FProfileName.clear();
    ShadingColor = 0;
    ShadingAlpha = 255;
    ShadingPadding = 0;
    ShadingMinWidth = 0;
}

void TBGProfilesItem::LoadDefaultValues()
{
    // The name is saved first because Clear empties FProfileName, and the branches below depend on
    // it.
    const QString name = FProfileName;
    Clear();
    FProfileName = name;
    // Ordinary names, "$$DEFAULT" among them, end with these colours, styles "?" and no effect
    // flag set, so in a mix they leave the master's effects and styles in place.
    TitleColor = 0xFFFF;
    Lang1Color = 0xFFFFFF;
    Lang2Color = 0xFF7D7D;
    Lang3Color = 0x80FFFF;
    Lang4Color = 0x71CB34;
    OutlineColor = 0;
    ShadowColor = 0;
    ColorTPLinks = 0x808040;
    ColorTPRechts = 0x808080;
    CopyrightColor = 0xFFFF;
    BibleVerseColor = 0xFF;
    ChordColor = 0x193FE;
    Shadow = Outline = Frame = ShadowSet = OutlineSet = FrameSet = false;
    ShadingColor = 0;
    ShadingAlpha = 255;
    TIniData* ini = IniData();
    // Without ini data the padding falls back to 4 and the minimum width to 0.
    ShadingPadding = ini ? ini->ShadingPadding : 4;
    ShadingMinWidth = ini ? ini->ShadingMinWidth : 0;

    // All three ...Set flags go on so that the outline-on, shadow-off and frame-off choice
    // overrides earlier sources in a mix.
    auto effects = [this] {
        Outline = true;
        Shadow = false;
        Frame = false;
        OutlineSet = ShadowSet = FrameSet = true;
        TitleStyle = QStringLiteral("UC");
        Lang1Style = QStringLiteral("BC");
        Lang2Style = QStringLiteral("I");
    };
    // For "$$MASTER" the second Clear wipes the colours set above and resets padding to 0 and
    // opacity to 255, leaving only the effects and styles. "$$OUTPUT" keeps the colours and
    // padding, adds the effects and has half opacity, 127.
    if (name.compare(ProfileMaster, Qt::CaseInsensitive) == 0) {
        // The master sets no colour: every mix starts from it, and the picture's profile gives them.
        Clear();
        FProfileName = name;
        effects();
    } else if (name.compare(ProfileOutput, Qt::CaseInsensitive) == 0) {
        effects();
        ShadingAlpha = 127;
    }
}

void TBGProfilesItem::Assign(const TPersistent* source)
{
    // Clear is virtual, so nil also resets a derived kind's own fields. A picture profile, for
    // example, goes back to "$$DEFAULT" with no layer.
    if (!source) {
        Clear();
        return;
    }
    // dynamic_cast accepts any derived kind, so a picture, song or mixed profile copies its base
    // fields here.
    auto* s = dynamic_cast<const TBGProfilesItem*>(source);
    if (!s) {
        inherited::Assign(source); // raises EConvertError
        return;
    }
    Lang1Color = s->Lang1Color;
    Lang2Color = s->Lang2Color;
    Lang3Color = s->Lang3Color;
    Lang4Color = s->Lang4Color;
    ColorTPLinks = s->ColorTPLinks;
    ColorTPRechts = s->ColorTPRechts;
    CopyrightColor = s->CopyrightColor;
    TitleStyle = s->TitleStyle;
    Lang1Style = s->Lang1Style;
    Lang2Style = s->Lang2Style;
    Lang3Style = s->Lang3Style;
    Lang4Style = s->Lang4Style;
    BibleVerseColor = s->BibleVerseColor;
    TitleColor = s->TitleColor;
    ShadowColor = s->ShadowColor;
    OutlineColor = s->OutlineColor;
    ChordColor = s->ChordColor;
    ChordStyle = s->ChordStyle;
    Shadow = s->Shadow;
    Outline = s->Outline;
    Frame = s->Frame;
    ShadowSet = s->ShadowSet;
    OutlineSet = s->OutlineSet;
    FrameSet = s->FrameSet;
    // The name is copied as a field: a named profile assigned to a mixed one passes its name on.
    FProfileName = s->FProfileName;
    TextBounds = s->TextBounds;
    VerseTagStyle = s->VerseTagStyle;
    VerseTagColor = s->VerseTagColor;
    Shading = s->Shading;
    ShadingColor = s->ShadingColor;
    ShadingAlpha = s->ShadingAlpha;
    ShadingPadding = s->ShadingPadding;
    ShadingMinWidth = s->ShadingMinWidth;
}

void TBGProfilesItem::DefineProperties(TFiler& filer)
{
    // TextBounds is streamed as one text value. An empty value reads back as the all-zero
    // rectangle meaning "not set".
    filer.DefineProperty(
        QStringLiteral("TextBounds"),
        [this](TReader& r) {
            const QString text = r.ReadString();
            if (text.isEmpty()) {
                TextBounds = TRect{};
                return;
            }
            const QRect rect = StrToRect(text);
            // QRect built from two points keeps right() and bottom() equal to those points. For
            // example, Left 10, Top 20, Right 300, Bottom 400 gives a 291 x 381 QRect whose
            // right() is 300 again, so the values survive a round trip.
            TextBounds = TRect{rect.left(), rect.top(), rect.right(), rect.bottom()};
        },
        [this](TWriter& w) {
            w.WriteString(RectToStr(QRect(QPoint(TextBounds.Left, TextBounds.Top),
                                          QPoint(TextBounds.Right, TextBounds.Bottom))));
        },
        !(TextBounds == TRect{}));
}

// --- TBGImgProfilesItem ------------------------------------------------------------------------

void TBGImgProfilesItem::DeclareProperties(TPropertyList& p)
{
    using T = TBGImgProfilesItem;
    // ChordStyle is declared again here as never stored for picture profiles.
    p.String("ChordStyle", &T::ChordStyle).Stored(false);
    p.String("Profile", &T::Profile);
    p.String("ImageRelFileName", &T::ImageRelFileName);
    p.Integer("TRLayerColor", &T::TRLayerColor).Named(ColorTypeName).Default(0xFFFFFF);
    p.Integer("TRLayerAlpha", &T::TRLayerAlpha).Default(0);
    p.String("Copyright", &T::Copyright);
}

TBGImgProfilesItem::TBGImgProfilesItem()
{
    TBGImgProfilesItem::Clear();
}

void TBGImgProfilesItem::SetProfileName(const QString& value)
{
    Q_UNUSED(value);
    // The soft assert reports the call and returns, so the name stays empty.
    QV_CHECK(!"Cannot assign ProfileName to ImageProfile", return);
}

void TBGImgProfilesItem::Clear()
{
    TBGProfilesItem::Clear();
    TRLayerColor = 0xFFFFFF;
    TRLayerAlpha = 0;
    Profile = ProfileDefault;
}

void TBGImgProfilesItem::Assign(const TPersistent* source)
{
    // When the source is not a picture profile, only the base Assign below runs. A named profile
    // therefore leaves the layer, Profile and file name as they were.
    auto* s = dynamic_cast<const TBGImgProfilesItem*>(source);
    if (s) {
        TRLayerColor = s->TRLayerColor;
        TRLayerAlpha = s->TRLayerAlpha;
        Profile = s->Profile;
        ImageRelFileName = s->ImageRelFileName;
        MD5 = s->MD5;
        Copyright = s->Copyright;
    }
    TBGProfilesItem::Assign(source);
}

void TBGImgProfilesItem::AssignProfile(const TBGProfilesItem* profile)
{
    // A profile without a name is ignored, so Profile never becomes empty through this call.
    if (!profile || profile->ProfileName().isEmpty())
        return;
    // After this the picture refers to the name, so unless that name is "$$CUSTOM" the values
    // copied below are not written and come from the named profile at the next load.
    Profile = profile->ProfileName();
    Lang1Color = profile->Lang1Color;
    Lang2Color = profile->Lang2Color;
    Lang3Color = profile->Lang3Color;
    Lang4Color = profile->Lang4Color;
    ColorTPLinks = profile->ColorTPLinks;
    ColorTPRechts = profile->ColorTPRechts;
    CopyrightColor = profile->CopyrightColor;
    BibleVerseColor = profile->BibleVerseColor;
    TitleColor = profile->TitleColor;
    ShadowColor = profile->ShadowColor;
    OutlineColor = profile->OutlineColor;
    ChordColor = profile->ChordColor;
    ChordStyle = profile->ChordStyle;
    TitleStyle = profile->TitleStyle;
    Lang1Style = profile->Lang1Style;
    Lang2Style = profile->Lang2Style;
    Lang3Style = profile->Lang3Style;
    Lang4Style = profile->Lang4Style;
    Outline = profile->Outline;
    Shadow = profile->Shadow;
    Frame = profile->Frame;
    OutlineSet = profile->OutlineSet;
    ShadowSet = profile->ShadowSet;
    FrameSet = profile->FrameSet;
    Shading = profile->Shading;
    ShadingColor = profile->ShadingColor;
    ShadingAlpha = profile->ShadingAlpha;
    ShadingPadding = profile->ShadingPadding;
    ShadingMinWidth = profile->ShadingMinWidth;
}

// --- TBGSngProfilesItem ------------------------------------------------------------------------

void TBGSngProfilesItem::DeclareProperties(TPropertyList& p)
{
    using T = TBGSngProfilesItem;
    p.String("ChordStyle", &T::ChordStyle).Stored(false);
    p.String("SngRelFileName", &T::SngRelFileName);
    // A song profile takes part in mixing only after UseSongProfile is switched on.
    p.Boolean("UseSongProfile", &T::UseSongProfile).Default(0);
}

void TBGSngProfilesItem::SetProfileName(const QString& value)
{
    Q_UNUSED(value);
    // Song profiles have no name either: the soft assert returns and the name stays empty.
    QV_CHECK(!"Cannot assign ProfileName to ImageProfile", return);
}

void TBGSngProfilesItem::Clear()
{
    TBGProfilesItem::Clear();
    // Unlike the picture Clear, this one also empties the file name, which is its key.
    UseSongProfile = false;
    MD5.clear();
    SngRelFileName.clear();
}

void TBGSngProfilesItem::Assign(const TPersistent* source)
{
    auto* s = dynamic_cast<const TBGSngProfilesItem*>(source);
    if (s) {
        SngRelFileName = s->SngRelFileName;
        MD5 = s->MD5;
        UseSongProfile = s->UseSongProfile;
    }
    TBGProfilesItem::Assign(source);
}

// --- Collections -------------------------------------------------------------------------------

TBGProfilesItem* TBGProfilesCollection::ForceItem(const QString& profileName)
{
    // The search is linear and ignores case. With duplicate names the first one wins.
    for (int i = 0; i < Count(); ++i)
        if (Items(i)->ProfileName().compare(profileName, Qt::CaseInsensitive) == 0)
            return Items(i);
    TBGProfilesItem* item = Add();
    // The name is set before LoadDefaultValues because the defaults depend on it.
    // ForceItem("$$master") yields the master's effect-only values.
    item->SetProfileName(profileName);
    item->LoadDefaultValues();
    return item;
}

QString TBGProfilesCollection::GetProfileNames() const
{
    QString text;
    for (int i = 0; i < Count(); ++i)
        text += Items(i)->ProfileName() + QStringLiteral("\r\n");
    // Trim drops the final CR LF. An empty collection gives an empty string.
    return Trim(text);
}

namespace {
// The item whose key (a file name relative to base) equals the file's; a new item with its
// default values and that key when there is none.
template <class TItem, class TList>
TItem* ForceItemByRelativeName(TList& list, QString TItem::*key, const QString& base, const QString& fileName)
{
    // Keys are compared as paths relative to the base folder, without regard to case.
    const QString rel = MakeRelativePath(base, fileName);
    for (int i = 0; i < list.Count(); ++i)
        if ((list.Items(i)->*key).compare(rel, Qt::CaseInsensitive) == 0)
            return list.Items(i);
    TItem* item = list.Add();
    // The defaults are loaded before the key is set, because the song kind's LoadDefaultValues
    // clears SngRelFileName and would erase a key set earlier.
    item->LoadDefaultValues();
    item->*key = rel;
    return item;
}
} // namespace

TBGImgProfilesItem* TBGImgProfilesCollection::ForceItem(const QString& imageFileName)
{
    return ForceItemByRelativeName(*this, &TBGImgProfilesItem::ImageRelFileName, GetBackgroundBaseDirAbsolute(), imageFileName);
}

TBGSngProfilesItem* TSngProfilesCollection::ForceItem(const QString& songFileName)
{
    return ForceItemByRelativeName(*this, &TBGSngProfilesItem::SngRelFileName, GetSngBaseDirAbsolute(), songFileName);
}

int32_t TSngProfilesCollection::FindItem(const QString& songFileName)
{
    const QString rel = MakeRelativePath(GetSngBaseDirAbsolute(), songFileName);
    // The cached index is bounds-checked and compared again, since items may have been removed or
    // changed since the last call.
    if (FLastFoundID >= 0 && FLastFoundID < Count()
        && Items(FLastFoundID)->SngRelFileName.compare(rel, Qt::CaseInsensitive) == 0)
        return FLastFoundID;
    // The cache is reset so that a miss returns -1 and the next call searches the whole list.
    FLastFoundID = -1;
    for (int i = 0; i < Count(); ++i)
        if (Items(i)->SngRelFileName.compare(rel, Qt::CaseInsensitive) == 0) {
            FLastFoundID = i;
            break;
        }
    return FLastFoundID;
}

void RegisterBGProfileClasses()
{
    RegisterStreamingIdents(); // the colour names of the text form
    RegisterJsCollectionClasses();
    RegisterClass<TBGProfilesItem>();
    RegisterClass<TBGImgProfilesItem>();
    RegisterClass<TBGSngProfilesItem>();
    RegisterClass<TBGMixedProfile>();
    RegisterClass<TBGProfilesCollection>();
    RegisterClass<TBGImgProfilesCollection>();
    RegisterClass<TSngProfilesCollection>();
}
