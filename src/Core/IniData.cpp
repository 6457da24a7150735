/*
 * Keeps the program's settings from an INI file. TIniData opens the file, which is Quenvaro.ini in
 * the app-data folder unless another name is given. LoadFromIni copies every key into public
 * fields, applying defaults and limits, and Save writes the fields back to the file. The
 * transition helpers convert between the stored text and numeric codes in both directions.
 * BackgroundRelative shortens image paths before they are stored. The file also holds the
 * registered TIniData pointer, the print settings that each load replaces, and the version
 * constants, which are checked once when the unit's statics are initialised.
 */
#include "Core/IniData.h"

#include "Platform/Rtl/StrUtils.h"

#include "Core/DefaultTexts.h"
#include "Compat/Dialogs/MessageDlg.h"
#include "Core/Folders.h"
#include "Core/SettingsFiles.h"
#include "Units/FileUtils.h"
#include "Units/IniFiles.h"
#include "Units/NumberConversions.h"
#include "Units/StructuredStorage.h"
#include "Units/TextUtils.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <cmath>

// VersionText joins these three as major, dot, minor and letter, which gives "6.04i". Save also
// writes major and minor as separate keys.
const QString VersionMajor = QStringLiteral("6");
const QString VersionMinor = QStringLiteral("04");
const QString VersionLetter = QStringLiteral("i");
// This is a global variable rather than a member. LoadFromIni and Save read and write it alongside
// the TIniData fields.
bool DisableAntiAlias = false;

QString VersionText() { return VersionMajor + u'.' + VersionMinor + VersionLetter; }

// Only major and minor must be integers. The letter is free text and is never checked.
void CheckVersionConstants()
{
    if (!IsIntegerString(VersionMajor) || !IsIntegerString(VersionMinor))
        MessageDlg(QStringLiteral("QVConsts: VersionMajor or VersionMinor is not a valid number."), mtError, mbOK, -1);
}

namespace {

// The lambda runs once, while this unit's statics are initialised, so a malformed version constant
// is reported before any settings are read.
const bool VersionChecked = [] {
    CheckVersionConstants();
    return true;
}();

// This pointer does not own its object. SetIniData stores it, and the TIniData destructor clears
// it so that IniData() never returns a destroyed object.
TIniData* TheIniData = nullptr;
// Owned here. Each LoadFromIni replaces it, so a pointer taken earlier from PrintSettingsList no
// longer points to the current settings after a reload.
std::unique_ptr<TQVPrintSettings> ThePrintSettings;

const QString CopyrightDisplayFile = QStringLiteral("CopyrightDisplay.txt");

} // namespace

// Each index n means the same thing in ColorKeys, ColorDefaults and Colors. LoadFromIni and Save
// both walk all 15 entries in this order, so an entry added here needs a matching default added at
// the same place.
const std::array<std::pair<const char*, const char*>, 15> TIniData::ColorKeys{{
    {"Folien", "Color0"},        {"Folien", "Color1"},          {"Folien", "Color2"},
    {"Folien", "Color3"},        {"Folien", "Color4"},          {"Folien", "ColorChords"},
    {"Folien", "ColorCopyright"}, {"Folien", "ColorTPreviewLinks"}, {"Folien", "ColorTPreviewRechts"},
    {"Bible", "ColorTitle"},     {"Bible", "ColorText"},        {"Bible", "ColorVerseNr"},
    {"Bible", "ColorCopyright"}, {"General", "ScheduleDefaultLabelColor"}, {"General", "ScheduleDefaultLabelBGColor"},
}};

namespace {
// These are the defaults for the ColorKeys entries at the same index.
constexpr int32_t ColorDefaults[15] = {65535, 16777215, 16743805, 8454143, 7457588, 103422, 65535, 8421440,
                                       12632256, 65535, 16777215, 255, 65535, 4227327, 536870912};
} // namespace

// The named words map to 1, -1, -2 and -3, and empty text maps to 0. Any other text must be an
// integer from INT16_MIN up to 163. For example, "12" gives 12, while "200" or "abc" shows an
// error and gives 0.
int16_t TextToTransition(const QString& text)
{
    if (text.isEmpty())
        return 0;
    if (text == u"xfade")
        return 1;
    if (text == u"same")
        return -1;
    if (text == u"random")
        return -2;
    if (text == u"random_extra")
        return -3;
    // Digits of other scripts count as their ASCII digits.
    const QString literal = IsIntegerString(text) ? text : FoldDigits(text);
    int64_t value = 0;
    if (IsIntegerString(literal) && TryStrToInt64Ex(literal, value) && value < 164 && value >= INT16_MIN)
        return int16_t(value);
    MessageDlg(QStringLiteral("Unknown Transition :") + text, mtError, mbOK, -1);
    return 0;
}

// This is the inverse of TextToTransition. For example, 0 becomes empty text, which reads back as
// 0, and 5 becomes "5".
QString TransitionToText(int16_t transition)
{
    switch (transition) {
    case 0: return QString();
    case 1: return QStringLiteral("xfade");
    case -1: return QStringLiteral("same");
    case -2: return QStringLiteral("random");
    case -3: return QStringLiteral("random_extra");
    default: return QString::number(transition);
    }
}

TQVPrintSettings* PrintSettingsList() { return ThePrintSettings.get(); }
void FreePrintSettingsList() { ThePrintSettings.reset(); }
TIniData* IniData() { return TheIniData; }
void SetIniData(TIniData* iniData) { TheIniData = iniData; }

QString DefaultSongsFolder() { return QStringLiteral("%My Documents%/Quenvaro/Songs/"); }
QString DefaultVideosFolder() { return QStringLiteral("%My Documents%/Quenvaro/Videos/"); }

// Uses "Backgrounds" if that folder exists. Otherwise it uses "Hintergrund" when that folder
// exists or the interface language is German. For example, with neither folder present and a
// German interface, the result is "%My Documents%/Quenvaro/Hintergrund/".
QString DefaultBackgroundsFolder()
{
    const QString base = QStringLiteral("%My Documents%/Quenvaro/");
    auto exists = [&](const char* name) { return QFileInfo(ExpandPathMacros(base + QLatin1String(name), false)).isDir(); };
    QString name = QStringLiteral("Backgrounds");
    if (!exists("Backgrounds") && (exists("Hintergrund") || IsGermanUILanguage()))
        name = QStringLiteral("Hintergrund");
    return base + name + u'/';
}

// ---------------------------------------------------------------------------------------------

TIniData::TIniData(TGpStructuredStorageEx* configFile, const QString& fileName) : FConfigFile(configFile)
{
    // An empty name means the default file in the app-data folder. That folder is also where the
    // remote secrets file goes.
    const QString name = fileName.isEmpty() ? GetAppDataDir() + QStringLiteral("Quenvaro.ini") : fileName;
    try {
        FIniFile = std::make_unique<TMemIniFile>(name, TIniEncoding::ieUtf16LE);
    } catch (const Exception& e) {
        // A file that exists but cannot be read: defaults, and it is never overwritten.
        FLoadError = e.Message();
        MessageDlg(e.Message(), mtError, mbOK, -1);
        // An in-memory file with no name, so every read returns its default. FLoadError makes Save
        // return early.
        FIniFile = std::make_unique<TMemIniFile>(QString(), TIniEncoding::ieUtf16LE);
    }
    // Both sub-objects keep a pointer to FIniFile, which is why FIniFile must exist before they
    // are created. LoadFromIni comes last so the fields are filled from whichever file was opened.
    FMsg = std::make_unique<TNurseryMessageSettings>(FIniFile.get(), QStringLiteral("Message"));
    FRemote = std::make_unique<TRemoteSettings>(FIniFile.get(), QStringLiteral("Remote"),
                                                QFileInfo(name).absolutePath() + QStringLiteral("/RemoteSecrets.ini"));
    LoadFromIni();
}

// The destructor only unregisters this object. FIniFile and the sub-objects are released by their
// unique pointers.
TIniData::~TIniData()
{
    if (TheIniData == this)
        TheIniData = nullptr;
}

// This reverses SetVideoOverlayKeyingColorIndex. A colour that is not in that table, such as one
// read unchanged from the file, gives -1.
int32_t TIniData::VideoOverlayKeyingColorIndex() const
{
    switch (uint32_t(ExternalOverlayKeyColor)) {
    case 0x00FF0000: return 0;
    case 0x00800000: return 1;
    case 0x00000000: return 2;
    case 0x00FFFFFF: return 3;
    case 0x00008000: return 4;
    default: return -1;
    }
}

// The table order must match the cases in VideoOverlayKeyingColorIndex. An index outside 0 to 4
// leaves the colour unchanged.
void TIniData::SetVideoOverlayKeyingColorIndex(int32_t index)
{
    static const int32_t colors[] = {0x00FF0000, 0x00800000, 0x00000000, 0x00FFFFFF, 0x00008000};
    if (index >= 0 && index <= 4)
        ExternalOverlayKeyColor = colors[index];
}

void TIniData::LoadFromIni()
{
    TMemIniFile& f = *FIniFile;
    // S turns the Latin-1 section and key literals into QStrings. The helpers i, b and t read one
    // key each, falling back to the given default.
    auto S = [](const char* s) { return QString::fromLatin1(s); };
    auto i = [&](const char* sec, const char* key, int32_t def) { return f.ReadInteger(S(sec), S(key), def); };
    auto b = [&](const char* sec, const char* key, bool def) { return f.ReadBool(S(sec), S(key), def); };
    auto t = [&](const char* sec, const char* key, const QString& def) { return f.ReadString(S(sec), S(key), def); };
    // A number kept as text, read with "." or ","; a value that is no finite number gives def.
    auto fl = [&](const char* sec, const char* key, const char* defText, double def) {
        // For example, "1,5" reads as 1.5, and text such as "inf" gives def.
        const double v = StrToFloatDefTolerant(t(sec, key, S(defText)), def);
        return std::isfinite(v) ? v : def;
    };

    // Version holds what the file recorded, and the current version is the default. Save always
    // overwrites it with VersionText.
    Version = t("Quenvaro", "Version", VersionText());
    ToolbarsVersion = i("General", "ToolbarsVersion", 0);
    FolienBaseDir = t("Folders-OSX", "FolienBaseDir", DefaultSongsFolder());
    VideoBaseDir = t("Folders-OSX", "VideoBaseDir", DefaultVideosFolder());
    HintergrundBaseDir = t("Folders-OSX", "HintergrundBaseDir", DefaultBackgroundsFolder());
    DrawingPad = t("Folders-OSX", "DrawingPad", S("DrawingPad/"));
    PlugIns = t("Folders-OSX", "PlugIns", S("PlugIns/"));
    Path_VLCPlayer_OSX = t("Video", "Path_VLCPlayer_OSX", QString());

    FontNameLang1 = t("Folien", "DefaultFontName", S("Arial"));
    FontNameLang2 = t("Folien", "FontNameLang2", QString());
    FontNameLang3 = t("Folien", "FontNameLang3", QString());
    FontNameLang4 = t("Folien", "FontNameLang4", QString());
    TextPosition = i("Folien", "TextPosition", 0);
    TextPositionCustom = i("Folien", "TextPositionCustom", 0);
    // Only the minimum is limited to 1 to 100. The maximum is only capped at 100.
    MinFontSize = std::clamp(i("Folien", "MinFontSize", 10), 1, 100);
    MaxFontSize = std::min(i("Folien", "MaxFontSize", 30), 100);
    ShadowDepth = i("General", "ShadowDepth", -1);
    OutlineWidth = i("General", "OutlineWidth", 2);
    FrameWidth = i("General", "FrameWidth", 5);
    FramePadding = i("General", "FramePadding", 5);
    ShadingPadding = i("General", "ShadingPadding", 4);
    ShadingMinWidth = i("General", "ShadingMinWidth", 0);
    UseMaxFontSizeOnEveryPage = b("Folien", "UseMaxFontSizeOnEveryPage", false);
    FParagraphLineSpacing = fl("Folien", "LineSpacing", "1.3", 1.3);

    // The Bible maximum defaults to the Folien maximum, so MaxFontSize must be read before this
    // line.
    BibleMaxFontSize = i("Bible", "MaxFontSize", MaxFontSize);
    // A Folien maximum below 1 leaves no range; the minimum then stays at 1.
    BibleMinFontSize = std::clamp(i("Bible", "MinFontSize", 20), 1, std::max(1, MaxFontSize));
    BibleTitleFontSize = std::clamp(i("Bible", "TitleFontSize", 25), 1, 60);
    BibleLineSpacing = std::clamp(fl("Bible", "LineSpacing", "1.3", 1.3), 0.5, 2.5);
    BibleFontName = t("Bible", "FontName", S("Arial"));
    BibleFontName2ndTranslation = t("Bible", "FontName2ndTranslation", QString());
    BibleTitleStyle = t("Bible", "TitleStyle", S("BUC"));
    BibleTextStyle = t("Bible", "TextStyle", S("L"));
    BibleTextStyle2ndTranslation = t("Bible", "TextStyle2ndTranslation", S("L"));
    BibleCopyrightFontSize = i("Bible", "CopyrightFontSize", 20);

    TranslationFontSize = i("Folien", "TranslationFontSize", 80);
    ChordFontPercent = i("Folien", "ChordFontPercent", 100);
    ChordFontMin = i("Folien", "ChordFontMin", 35);
    ChordFontMax = i("Folien", "ChordFontMax", 40);
    TitlePosition = t("Folien", "TitlePosition", QString());
    // An empty TitlePosition falls back to the older ShowTitle key. Save writes both keys, with
    // ShowTitle true unless the position is "hidden".
    if (TitlePosition.isEmpty())
        TitlePosition = b("Folien", "ShowTitle", true) ? S("firstpage") : S("hidden");
    TitleVPosition = i("Folien", "TitleVPosition", 50);
    TextPreview = b("Folien", "TextPreview", false);
    TextPreviewNearSong = b("Song", "TextPreviewNearSong", false);
    ChordsOnPresentation = b("Folien", "ShowChords", false);
    ShowCopyright = b("Folien", "ShowCopyright", true);
    CopyrightStyle = t("Folien", "CopyrightStyle", S("IL"));

    // The template lives in the structured config file, not in the INI file. Without that file the
    // built-in default is used, and Save does not store the template.
    CopyrightDisplayTemplate = FConfigFile ? FConfigFile->LoadWideString(CopyrightDisplayFile, DefaultCopyrightTemplate)
                                           : DefaultCopyrightTemplate;

    CopyrightFontSize = i("Folien", "CopyrightFontSize", 11);
    CopyrightFont = t("Folien", "CopyrightFont", QString());
    const QString onPage = t("Song", "CopyrightOnPage", S("L"));
    // Keeps one character and upper-cases an ASCII lowercase letter; any other length gives 'L'.
    // For example, "r" gives 'R', while "" and "LR" both give 'L'.
    CopyrightOnPage = onPage.size() == 1 ? (onPage[0] >= u'a' && onPage[0] <= u'z' ? onPage[0].toUpper() : onPage[0]) : u'L';
    LangChords = t("Folien", "LangChords", S("lang_all"));
    DisableScreenSaver = b("Folien", "DisableScreenSaver", true);
    DisableMonitorOff = b("General", "DisableMonitorOff", false);

    // Only this key defaults to "xfade", which is 1. The text and slide-show transitions default
    // to empty, which is 0.
    TransitionType = TextToTransition(t("General", "Transition", S("xfade")));
    TransitionTypeText = TextToTransition(t("General", "TransitionText", QString()));
    TransitionTypeSlideShow = TextToTransition(t("General", "TransitionSlideShow", QString()));
    TransitionDuration = i("General", "TransitionDuration", 768);
    TransitionDurationText = i("General", "TransitionDurationText", 768);
    TransitionDurationSlideShow = i("General", "TransitionDurationSlideShow", 1152);

    DisableStandBy = b("General", "DisableStandBy", false);
    // Values below 1 are raised to 1.
    QuickfindLength = std::max(i("Folien", "QuickfindLength", 4), 1);
    VideoOverlayEnable = b("Folien", "VideoOverlayEnable", false);
    ExternalOverlayKeyColor = i("Folien", "VideoOverlayKeyingColor", 0);
    DisableAntiAlias = b("General", "DisableAntiAlias", false);

    LiveVideoInput = t("General", "LiveVideoInput", S("disabled"));
    NextItemSeconds = fl("Anzeige", "NextItemSeconds", "6", 6.0);
    try {
        // StrToRect throws on a part that does not fit in 32 bits. Save never writes this key;
        // only SavePresentationSize does.
        PresentationSize = StrToRect(t("General", "PresentationSize", S("0,0,0,0")));
    } catch (const Exception&) {
        PresentationSize = StrToRect(S("0,0,0,0")); // a part beyond 32 bits
    }

    MonitorPresentationDest = t("Display", "MonitorPresentationDest", S("automatic"));
    MonitorStageDest = t("Display", "MonitorStageDest", S("disabled"));
    MonitorAdditionalDest = t("Display", "MonitorAdditionalDest", S("disabled"));
    HideMain = b("Anzeige", "HideMain", false);
    NeverShowAgain_DefaultBackgroundChanged = b("NeverShowAgain", "DefaultBackgroundChanged", false);
    NeverShowAgain_TipsOnStartUp = b("NeverShowAgain", "TipsOnStartUp", false);
    NoNewCollectionWarning = b("General", "NoNewCollectionWarning", false);

    // Reads all 15 colours by the shared index described at ColorKeys.
    for (size_t n = 0; n < ColorKeys.size(); ++n)
        Colors[n] = i(ColorKeys[n].first, ColorKeys[n].second, ColorDefaults[n]);
    BibleCaptionLang = t("Bible", "BibleCaptionLang", QString());
    BibleShowVerseNr = b("Bible", "ShowVerseNr", true);
    BibleShowCopyright = b("Bible", "ShowCopyright", true);
    BibleBackground = t("Bible", "Background", S("color://$000000"));
    BibleName = t("Bible", "Name", QString());
    // The keys StdFormat0 to StdFormat4 take these defaults in order.
    static const char* const stdFormats[5] = {"U", "F", "K", "", ""};
    for (int n = 0; n < 5; ++n)
        StdFormat[size_t(n)] = f.ReadString(S("Folien"), QStringLiteral("StdFormat%1").arg(n), S(stdFormats[n]));

    // Keys "1" to "10" go to indices 1 to 10. Index 0 is neither read nor written here.
    for (int n = 1; n <= 10; ++n)
        BackgroundImages[size_t(n)] = f.ReadString(S("BackgroundImages"), QString::number(n), QString());
    DefaultBackground = t("BackgroundImages", "DefaultBackground", S("Default.png"));
    LogoFileName = t("sonstiges", "Logo", QString());
    PowerPointUseAnimations = b("sonstiges", "PowerPointUseAnimations", true);
    PowerPointHideMousePointer = b("Other", "PowerPointHideMousePointer", true);

    // Any out-of-range value is replaced by layout 0 instead of being clamped. For example, 5 and
    // -1 both become 0.
    PrintLayout = i("Print", "Layout", 0);
    if (PrintLayout < 0 || PrintLayout > 2) // there are three layouts
        PrintLayout = 0;
    PrintSelectedLangsOnly = b("Print", "PrintSelectedLangsOnly", false);
    Print2A5PerPage = b("Print", "Print2A5PerPage", false);
    Print2A5PerPageNotIdentical = b("Print", "Print2A5PerPageNotIdentical", false);
    NoSaveSettings = b("General", "NoSaveSettings", false);
    NoAutoSaveCollection = b("General", "NoAutoSaveCollection", false);
    ScheduleLoadAutoSaveOnStartup = b("Schedule", "ScheduleLoadAutoSaveOnStartup", true);

    // Rounded half to even, as the legacy key's default always was.
    const int32_t visible = i("General", "VisibleThumbNails", 9);
    // The default comes from the older thumbnail count. For example, 9 gives 3, 12 gives 3 (from
    // 3.46), and a negative count gives 0.
    VisibleThumbnailsPerRow = i("General", "VisibleThumbNailsPerRow", int32_t(std::nearbyint(std::sqrt(double(std::max(visible, 0))))));
    SwapArrowKeys = b("General", "SwapArrowKeys", false);
    Language = t("General", "Language", IsGermanUILanguage() ? S("Deutsch") : S("English"));
    SearchAsYouType = b("General", "SearchAsYouType", true);
    Find_AddToAblaufPlanOnOK = b("General", "Find_AddToAblaufPlanOnOK", true);
    Find_UpdateSongIndexOnDialogOpen = b("General", "Find_UpdateSongIndexOnDialogOpen", true);

    Editor_DragnDrop = b("Editor", "DragnDrop", false);
    Editor_RightLinePos = i("Editor", "RightLinePos", 70);
    Editor_FontName = t("Editor", "FontName", QString());
    Editor_FontSize = std::clamp(i("Editor", "FontSize", 9), 5, 40);

    PresentationMouseActionLeftBtn = t("General", "PresentationMouseActionLeftBtn", S("none"));
    PresentationMouseActionMiddleBtn = t("General", "PresentationMouseActionMiddleBtn", S("none"));
    PresentationMouseActionRightBtn = t("General", "PresentationMouseActionRightBtn", S("pmba_close"));
    PresentationMouseActionWheelUp = t("General", "PresentationMouseActionWheelUp", S("none"));
    PresentationMouseActionWheelDown = t("General", "PresentationMouseActionWheelDown", S("none"));
    Schedule_Alignment = i("Schedule", "Alignment", 2);
    float width = 18.8f;
    // Text that does not parse, or parses to a value that is not finite, falls back to 18.8.
    if (!TryStrToSingleTolerant(t("Schedule", "WidthPercent", S("18.8")), width) || !std::isfinite(width))
        width = 18.8f;
    Schedule_WidthPercent = width;
    ThumbnailsMarkerWidth = i("General", "ThumbnailsMarkerWidth", 3);
    ShowCommentPanel = b("General", "ShowCommentPanel", true);
    CCLIAutomatedReporting = b("General", "CCLIAutomatedReporting", false);

    // A new object is created on every load, so the print settings are read again from this same
    // file.
    ThePrintSettings = std::make_unique<TQVPrintSettings>();
    ThePrintSettings->LoadFromIni(f);

    // Only keys "1" to "10" are read. Missing or blank entries are skipped, so gaps close up. For
    // example, values at keys 2 and 5 become list entries 0 and 1.
    FRecentSchedules.Clear();
    for (int n = 1; n <= 10; ++n) {
        const QString key = QString::number(n);
        if (!f.ValueExists(S("RecentSchedules"), key))
            continue;
        const QString value = Trim(f.ReadString(S("RecentSchedules"), key, QString()));
        if (!value.isEmpty())
            FRecentSchedules.Add(value);
    }
}

// An absolute path becomes relative to the expanded background folder. Save uses this for
// background images, the Bible background, the default background and the logo; the paths are not
// expanded again when loaded.
QString TIniData::BackgroundRelative(const QString& path) const
{
    // Relative values and values with a scheme are relative to the folder already.
    if (path.isEmpty() || IsRelativePath(path))
        return path;
    return MakeRelativePath(ConfiguredFolderAbsolute(HintergrundBaseDir), path);
}

void TIniData::Save()
{
    // This leaves the file untouched after a failed load, so the defaults never overwrite the
    // unreadable content. Because of this early return, the NoSaveSettings key written below is
    // always false.
    if (NoSaveSettings || !FLoadError.isEmpty())
        return;
    TMemIniFile& f = *FIniFile;
    auto S = [](const char* s) { return QString::fromLatin1(s); };
    auto i = [&](const char* sec, const char* key, int32_t v) { f.WriteInteger(S(sec), S(key), v); };
    auto b = [&](const char* sec, const char* key, bool v) { f.WriteBool(S(sec), S(key), v); };
    auto t = [&](const char* sec, const char* key, const QString& v) { f.WriteString(S(sec), S(key), v); };

    i("General", "ToolbarsVersion", ToolbarsVersion);
    // Writes the running version, not the Version field loaded from the file.
    t("Quenvaro", "Version", VersionText());
    t("Quenvaro", "VersionMinor", VersionMinor);
    t("Quenvaro", "VersionMajor", VersionMajor);
    t("Folien", "DefaultFontName", FontNameLang1);
    t("Folien", "FontNameLang2", FontNameLang2);
    t("Folien", "FontNameLang3", FontNameLang3);
    t("Folien", "FontNameLang4", FontNameLang4);
    t("Folders-OSX", "FolienBaseDir", FolienBaseDir);
    t("Folders-OSX", "VideoBaseDir", VideoBaseDir);
    t("Folders-OSX", "HintergrundBaseDir", HintergrundBaseDir);
    t("Folders-OSX", "DrawingPad", DrawingPad);
    t("Folders-OSX", "PlugIns", PlugIns);
    t("Video", "Path_VLCPlayer_OSX", Path_VLCPlayer_OSX);
    i("Folien", "TextPosition", TextPosition);
    i("Folien", "TextPositionCustom", TextPositionCustom);
    i("Folien", "MinFontSize", MinFontSize);
    i("Folien", "MaxFontSize", MaxFontSize);
    i("General", "ShadowDepth", ShadowDepth);
    i("General", "OutlineWidth", OutlineWidth);
    i("General", "FrameWidth", FrameWidth);
    i("General", "FramePadding", FramePadding);
    i("General", "ShadingPadding", ShadingPadding);
    i("General", "ShadingMinWidth", ShadingMinWidth);
    b("Folien", "UseMaxFontSizeOnEveryPage", UseMaxFontSizeOnEveryPage);
    // The Save float helpers write through SettingsFloatToText, which LoadFromIni's fl reads back
    // with either decimal separator.
    t("Folien", "LineSpacing", SettingsFloatToText(FParagraphLineSpacing));
    i("Folien", "TranslationFontSize", TranslationFontSize);
    i("Folien", "ChordFontPercent", ChordFontPercent);
    i("Folien", "ChordFontMin", ChordFontMin);
    i("Folien", "ChordFontMax", ChordFontMax);
    b("Folien", "ShowChords", ChordsOnPresentation);
    b("Folien", "TextPreview", TextPreview);
    b("Song", "TextPreviewNearSong", TextPreviewNearSong);
    b("Folien", "ShowCopyright", ShowCopyright);
    t("Folien", "CopyrightStyle", CopyrightStyle);
    i("Folien", "CopyrightFontSize", CopyrightFontSize);
    t("Folien", "CopyrightFont", CopyrightFont);
    t("Song", "CopyrightOnPage", QString(CopyrightOnPage));
    if (FConfigFile)
        FConfigFile->SaveWideString(CopyrightDisplayFile, CopyrightDisplayTemplate);
    t("Folien", "LangChords", LangChords);
    b("Folien", "DisableScreenSaver", DisableScreenSaver);
    b("General", "DisableMonitorOff", DisableMonitorOff);
    b("General", "DisableStandBy", DisableStandBy);
    b("General", "NoSaveSettings", NoSaveSettings);
    b("General", "NoAutoSaveCollection", NoAutoSaveCollection);
    b("Schedule", "ScheduleLoadAutoSaveOnStartup", ScheduleLoadAutoSaveOnStartup);
    t("General", "Transition", TransitionToText(TransitionType));
    t("General", "TransitionText", TransitionToText(TransitionTypeText));
    t("General", "TransitionSlideShow", TransitionToText(TransitionTypeSlideShow));
    i("General", "TransitionDuration", TransitionDuration);
    i("General", "TransitionDurationText", TransitionDurationText);
    i("General", "TransitionDurationSlideShow", TransitionDurationSlideShow);
    i("Folien", "QuickfindLength", QuickfindLength);
    b("Folien", "VideoOverlayEnable", VideoOverlayEnable);
    t("Folien", "TitlePosition", TitlePosition);
    i("Folien", "TitleVPosition", TitleVPosition);
    // Keeps the older ShowTitle key in step, matching the fallback LoadFromIni uses when
    // TitlePosition is empty.
    b("Folien", "ShowTitle", TitlePosition != u"hidden");
    i("Folien", "VideoOverlayKeyingColor", ExternalOverlayKeyColor);
    b("General", "DisableAntiAlias", DisableAntiAlias);
    t("General", "LiveVideoInput", LiveVideoInput);
    for (size_t n = 0; n < ColorKeys.size(); ++n)
        i(ColorKeys[n].first, ColorKeys[n].second, Colors[n]);
    i("Bible", "MaxFontSize", BibleMaxFontSize);
    i("Bible", "MinFontSize", BibleMinFontSize);
    i("Bible", "TitleFontSize", BibleTitleFontSize);
    t("Bible", "LineSpacing", SettingsFloatToText(BibleLineSpacing));
    t("Bible", "FontName", BibleFontName);
    t("Bible", "FontName2ndTranslation", BibleFontName2ndTranslation);
    t("Bible", "TitleStyle", BibleTitleStyle);
    t("Bible", "TextStyle", BibleTextStyle);
    t("Bible", "TextStyle2ndTranslation", BibleTextStyle2ndTranslation);
    i("Bible", "CopyrightFontSize", BibleCopyrightFontSize);
    t("Bible", "BibleCaptionLang", BibleCaptionLang);
    b("Bible", "ShowVerseNr", BibleShowVerseNr);
    b("Bible", "ShowCopyright", BibleShowCopyright);
    // All the image paths in this block pass through BackgroundRelative before they are stored.
    t("Bible", "Background", BackgroundRelative(BibleBackground));
    t("Bible", "Name", BibleName);
    for (int n = 1; n <= 10; ++n)
        f.WriteString(S("BackgroundImages"), QString::number(n), BackgroundRelative(BackgroundImages[size_t(n)]));
    t("BackgroundImages", "DefaultBackground", BackgroundRelative(DefaultBackground));
    b("NeverShowAgain", "DefaultBackgroundChanged", NeverShowAgain_DefaultBackgroundChanged);
    b("NeverShowAgain", "TipsOnStartUp", NeverShowAgain_TipsOnStartUp);
    b("General", "NoNewCollectionWarning", NoNewCollectionWarning);
    i("Print", "Layout", PrintLayout);
    b("Print", "PrintSelectedLangsOnly", PrintSelectedLangsOnly);
    b("Print", "Print2A5PerPage", Print2A5PerPage);
    b("Print", "Print2A5PerPageNotIdentical", Print2A5PerPageNotIdentical);
    t("Display", "MonitorPresentationDest", MonitorPresentationDest);
    t("Display", "MonitorStageDest", MonitorStageDest);
    t("Display", "MonitorAdditionalDest", MonitorAdditionalDest);
    t("Anzeige", "NextItemSeconds", SettingsFloatToText(NextItemSeconds));
    t("sonstiges", "Logo", BackgroundRelative(LogoFileName));
    b("sonstiges", "PowerPointUseAnimations", PowerPointUseAnimations);
    b("Other", "PowerPointHideMousePointer", PowerPointHideMousePointer);
    i("General", "VisibleThumbNailsPerRow", VisibleThumbnailsPerRow);
    b("General", "SwapArrowKeys", SwapArrowKeys);
    t("General", "Language", Language);
    b("General", "SearchAsYouType", SearchAsYouType);
    b("General", "Find_AddToAblaufPlanOnOK", Find_AddToAblaufPlanOnOK);
    b("General", "Find_UpdateSongIndexOnDialogOpen", Find_UpdateSongIndexOnDialogOpen);
    b("Editor", "DragnDrop", Editor_DragnDrop);
    i("Editor", "RightLinePos", Editor_RightLinePos);
    t("Editor", "FontName", Editor_FontName);
    i("Editor", "FontSize", Editor_FontSize);
    t("General", "PresentationMouseActionLeftBtn", PresentationMouseActionLeftBtn);
    t("General", "PresentationMouseActionMiddleBtn", PresentationMouseActionMiddleBtn);
    t("General", "PresentationMouseActionRightBtn", PresentationMouseActionRightBtn);
    t("General", "PresentationMouseActionWheelUp", PresentationMouseActionWheelUp);
    t("General", "PresentationMouseActionWheelDown", PresentationMouseActionWheelDown);
    i("Schedule", "Alignment", Schedule_Alignment);
    // The exact value: a rounded one would change the setting on every save.
    t("Schedule", "WidthPercent", SettingsSingleToText(Schedule_WidthPercent));
    i("General", "ThumbnailsMarkerWidth", ThumbnailsMarkerWidth);
    b("General", "ShowCommentPanel", ShowCommentPanel);
    b("General", "CCLIAutomatedReporting", CCLIAutomatedReporting);

    // The settings folder is normally made at start-up; a folder given on the command line may be new.
    ForceDirectoriesEx(QFileInfo(f.FileName()).absolutePath());
    FMsg->Save();
    // FRemote uses the secrets file next to the INI file, which is why the folder is made first.
    FRemote->Save();
    try {
        // The section is erased before the list is written back as keys "1" onward, so stale keys
        // from a longer earlier list disappear. If this throws, the error is shown and the rest of
        // the save still runs.
        f.EraseSection(S("RecentSchedules"));
        for (int n = 0; n < FRecentSchedules.Count(); ++n)
            f.WriteString(S("RecentSchedules"), QString::number(n + 1), FRecentSchedules[n]);
    } catch (const Exception& e) {
        MessageDlg(e.Message(), mtError, mbOK, -1);
    }
    // Every write above changed only the in-memory file. UpdateFile writes it to disk, after
    // PrepareOwnerOnlyFile has been called on the file name.
    PrepareOwnerOnlyFile(f.FileName());
    f.UpdateFile();
}

// This writes only to the in-memory file, so the size reaches disk at the next Save's UpdateFile.
// Unlike Save, it does not check FLoadError.
void TIniData::SavePresentationSize()
{
    if (NoSaveSettings)
        return;
    FIniFile->WriteString(QStringLiteral("General"), QStringLiteral("PresentationSize"), RectToStr(PresentationSize));
}
