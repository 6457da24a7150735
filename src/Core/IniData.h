// The main settings object: every key of "Quenvaro.ini" in a plain field, read once when the
// object is created and written back by Save. Also the transition names, the default folders and
// the version constants.
#pragma once

#include "Core/MessageRemotePrintSettings.h"
#include "Platform/Rtl/Persistent.h"
#include "Platform/Rtl/Strings.h"

#include <QRect>
#include <QString>
#include <array>
#include <memory>

class TMemIniFile;
class TGpStructuredStorageEx;

// The program version.
extern const QString VersionMajor;  // "6"
extern const QString VersionMinor;  // "04"
extern const QString VersionLetter; // "i"
QString VersionText();              // "6.04i"
// Shows "QVConsts: VersionMajor or VersionMinor is not a valid number." when either is no integer.
void CheckVersionConstants();

// Transitions as the settings keep them: "" 0, "xfade" 1, "same" -1, "random" -2,
// "random_extra" -3, other numbers as decimal digits. Names compare with case; an integer below
// 164 is taken as it is; anything else shows "Unknown Transition :<text>" and gives 0.
int16_t TextToTransition(const QString& text);
QString TransitionToText(int16_t transition);

// Turns off anti-aliased text output program-wide (General/DisableAntiAlias).
extern bool DisableAntiAlias;

// The program-wide print layouts, replaced on every load of the settings.
TQVPrintSettings* PrintSettingsList();
// Frees them (shut-down); the next load makes them again.
void FreePrintSettingsList();

// Field ↔ section/key. Fields carry their key's name unless listed here:
//   FontNameLang1 Folien/DefaultFontName, FontNameLang2..4 Folien/FontNameLang2..4,
//   ChordsOnPresentation Folien/ShowChords, TransitionType/…Text/…SlideShow General/Transition…,
//   ParagraphLineSpacing Folien/LineSpacing, ExternalOverlayKeyColor Folien/VideoOverlayKeyingColor,
//   Path_VLCPlayer_OSX Video/Path_VLCPlayer_OSX, Bible<Key> Bible/<Key>,
//   NeverShowAgain_<Key> NeverShowAgain/<Key>, BackgroundImages[1..10] BackgroundImages/1..10,
//   LogoFileName sonstiges/Logo, PrintLayout Print/Layout, Print… Print/Print…,
//   Schedule_Alignment, Schedule_WidthPercent Schedule/…, Editor_<Key> Editor/<Key>,
//   Colors[0..14] (see ColorKeys), StdFormat[0..4] Folien/StdFormat0..4.
class TIniData : public TPersistent {
public:
    using inherited = TPersistent;
    const TClassInfo* ClassType() const override { return ClassOf<TIniData>(); }

    // Opens fileName (default: the settings folder + "Quenvaro.ini") as UTF-16 LE and loads every
    // key. configFile holds the copyright template ("CopyrightDisplay.txt"); nullptr: none.
    explicit TIniData(TGpStructuredStorageEx* configFile, const QString& fileName = QString());
    ~TIniData() override;

    // Writes every key, the message and remote sections and the recent schedules, then the file.
    // Nothing happens with NoSaveSettings, or when the file existed but could not be read.
    void Save();
    // Writes only General/PresentationSize into the in-memory file.
    void SavePresentationSize();

    TMemIniFile& IniFile() const { return *FIniFile; }
    TNurseryMessageSettings& Msg() const { return *FMsg; }
    TRemoteSettings& Remote() const { return *FRemote; }
    TStringList& RecentSchedules() { return FRecentSchedules; }
    // A problem met while reading the file (empty when none); saving is then refused.
    const QString& LoadError() const { return FLoadError; }

    double ParagraphLineSpacing() const { return FParagraphLineSpacing; }
    void SetParagraphLineSpacing(double value) { FParagraphLineSpacing = value; }
    int32_t VideoOverlayKeyingColorIndex() const;
    void SetVideoOverlayKeyingColorIndex(int32_t index);
    const QString& Path_VLCPlayer() const { return Path_VLCPlayer_OSX; }
    void SetPath_VLCPlayer(const QString& value) { Path_VLCPlayer_OSX = value; }
    const QString& Folder_Songs() const { return FolienBaseDir; }
    void SetFolder_Songs(const QString& value) { FolienBaseDir = value; }
    const QString& Folder_BackgroundImages() const { return HintergrundBaseDir; }
    void SetFolder_BackgroundImages(const QString& value) { HintergrundBaseDir = value; }
    const QString& Folder_BackgroundVideos() const { return VideoBaseDir; }
    void SetFolder_BackgroundVideos(const QString& value) { VideoBaseDir = value; }

    // Quenvaro
    QString Version;
    // General
    int32_t ToolbarsVersion = 0;
    int32_t ShadowDepth = -1, OutlineWidth = 2, FrameWidth = 5, FramePadding = 5, ShadingPadding = 4, ShadingMinWidth = 0;
    bool DisableMonitorOff = false;
    int16_t TransitionType = 1, TransitionTypeText = 0, TransitionTypeSlideShow = 0;
    int32_t TransitionDuration = 768, TransitionDurationText = 768, TransitionDurationSlideShow = 1152;
    bool DisableStandBy = false;
    QString LiveVideoInput;
    QRect PresentationSize;
    bool NoNewCollectionWarning = false;
    bool NoSaveSettings = false;
    bool NoAutoSaveCollection = false;
    int32_t VisibleThumbnailsPerRow = 3;
    bool SwapArrowKeys = false;
    QString Language;
    bool SearchAsYouType = true, Find_AddToAblaufPlanOnOK = true, Find_UpdateSongIndexOnDialogOpen = true;
    QString PresentationMouseActionLeftBtn, PresentationMouseActionMiddleBtn, PresentationMouseActionRightBtn,
        PresentationMouseActionWheelUp, PresentationMouseActionWheelDown;
    int32_t ThumbnailsMarkerWidth = 3;
    bool ShowCommentPanel = true;
    bool CCLIAutomatedReporting = false;
    // Folders-OSX
    QString FolienBaseDir, VideoBaseDir, HintergrundBaseDir, DrawingPad, PlugIns;
    // Video
    QString Path_VLCPlayer_OSX;
    // Folien
    QString FontNameLang1, FontNameLang2, FontNameLang3, FontNameLang4;
    int32_t TextPosition = 0, TextPositionCustom = 0, MinFontSize = 10, MaxFontSize = 30;
    bool UseMaxFontSizeOnEveryPage = false;
    int32_t TranslationFontSize = 80, ChordFontPercent = 100, ChordFontMin = 35, ChordFontMax = 40;
    QString TitlePosition;
    int32_t TitleVPosition = 50;
    bool TextPreview = false, ChordsOnPresentation = false, ShowCopyright = true;
    QString CopyrightStyle;
    int32_t CopyrightFontSize = 11;
    QString CopyrightFont, LangChords;
    bool DisableScreenSaver = true;
    int32_t QuickfindLength = 4;
    bool VideoOverlayEnable = false;
    int32_t ExternalOverlayKeyColor = 0;
    std::array<int32_t, 15> Colors{};
    std::array<QString, 5> StdFormat;
    // Song
    bool TextPreviewNearSong = false;
    QChar CopyrightOnPage = u'L';
    // Bible
    int32_t BibleMaxFontSize = 30, BibleMinFontSize = 20, BibleTitleFontSize = 25;
    double BibleLineSpacing = 1.3;
    QString BibleFontName, BibleFontName2ndTranslation, BibleTitleStyle, BibleTextStyle, BibleTextStyle2ndTranslation;
    int32_t BibleCopyrightFontSize = 20;
    QString BibleCaptionLang;
    bool BibleShowVerseNr = true, BibleShowCopyright = true;
    QString BibleBackground, BibleName;
    // Anzeige
    double NextItemSeconds = 6.0;
    bool HideMain = false;
    // Display
    QString MonitorPresentationDest, MonitorStageDest, MonitorAdditionalDest;
    // NeverShowAgain
    bool NeverShowAgain_DefaultBackgroundChanged = false, NeverShowAgain_TipsOnStartUp = false;
    // BackgroundImages (1..10; 0 unused)
    std::array<QString, 11> BackgroundImages;
    QString DefaultBackground;
    // sonstiges, Other
    QString LogoFileName;
    bool PowerPointUseAnimations = true, PowerPointHideMousePointer = true;
    // Print
    int32_t PrintLayout = 0;
    bool PrintSelectedLangsOnly = false, Print2A5PerPage = false, Print2A5PerPageNotIdentical = false;
    // Schedule
    bool ScheduleLoadAutoSaveOnStartup = true;
    int32_t Schedule_Alignment = 2;
    float Schedule_WidthPercent = 18.8f;
    // Editor
    bool Editor_DragnDrop = false;
    int32_t Editor_RightLinePos = 70;
    QString Editor_FontName;
    int32_t Editor_FontSize = 9;

    // Section and key of each colour of Colors.
    static const std::array<std::pair<const char*, const char*>, 15> ColorKeys;

private:
    void LoadFromIni();
    QString BackgroundRelative(const QString& path) const;

    std::unique_ptr<TMemIniFile> FIniFile;
    std::unique_ptr<TNurseryMessageSettings> FMsg;
    std::unique_ptr<TRemoteSettings> FRemote;
    TStringList FRecentSchedules;
    TGpStructuredStorageEx* FConfigFile;
    double FParagraphLineSpacing = 1.3;
    QString FLoadError;
};

// The program's settings object (owned by the program globals); nullptr before it exists.
TIniData* IniData();
void SetIniData(TIniData* iniData);

// The default folder keys ("%My Documents%/Quenvaro/Songs/" …). The background folder is
// "Backgrounds", or "Hintergrund" when only that folder exists or the interface is German.
QString DefaultSongsFolder();
QString DefaultVideosFolder();
QString DefaultBackgroundsFolder();
