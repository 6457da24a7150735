// The settings kept as objects rather than as INI keys: fifteen settings objects with published
// properties, stored together as one component stream in the inner file "IniSFS.cfg" of
// "QVConfig.sfs4". Changing a property writes nothing; only TIniSFS::Save does.
// Main thread only (the OSC setters start the remote-control listener).
#pragma once

#include "Core/FormPositions.h"
#include "Core/GlobalSettings.h"
#include "Platform/Rtl/Persistent.h"

#include <QString>
#include <cstdint>
#include <memory>

class TGpStructuredStorageEx;

// The inner file of "QVConfig.sfs4" that holds the structured settings.
inline const QString IniSFSFileName = QStringLiteral("IniSFS.cfg");

// How stereo images are shown: 0 none, 2 black and white, 3 red-cyan, 4 Dubois. Program-wide;
// set by TSlideShowSettings::SetStereoFormat.
uint8_t StereoDisplayMode();
void SetStereoDisplayMode(uint8_t mode);

// Plain settings objects keep their values in public fields named as their properties; only
// properties whose setters do more have accessors. A property is written to the stream unless
// it holds the value the object had after construction, so every saved state reloads exactly.

class TBGManagerSettings : public TPersistent {
public:
    using inherited = TPersistent;
    const TClassInfo* ClassType() const override { return ClassOf<TBGManagerSettings>(); }
    static void DeclareProperties(TPropertyList& p);
    bool UseEXIFThumbnails = true;
};

class TSlideShowSettings : public TPersistent {
public:
    using inherited = TPersistent;
    const TClassInfo* ClassType() const override { return ClassOf<TSlideShowSettings>(); }
    static void DeclareProperties(TPropertyList& p);
    TSlideShowSettings();

    QString OpenDialogPath; // never stored: always the user's Pictures folder after creation
    int32_t ThumbSize = 100;
    const QString& StereoFormat() const { return FStereoFormat; }
    // "none" 0, "redcyan" 3, "dubois" 4, "bw" 2, anything else 0 (names compared exactly).
    void SetStereoFormat(const QString& value);

private:
    QString FStereoFormat;
};

class TGeneralSettings : public TPersistent {
public:
    using inherited = TPersistent;
    const TClassInfo* ClassType() const override { return ClassOf<TGeneralSettings>(); }
    static void DeclareProperties(TPropertyList& p);

    int32_t VersionMajor = 0;
    int32_t VersionMinor = 0;
    QString VersionLetter;
    QString PresentationDisplay_DeviceName;
    bool PresentationDisplay_AutoEnable = false;
    bool ForcePPTViewer2003 = false;
    bool EnableIPCSender = false;
    bool DarkMode = false;
    int32_t ColorScheme = 0; // 0 follows the system, 2 dark, any other light
    bool Schedule_TouchFriendly = false;
    QString Folder_DlgOpenMedia;
    QString Folder_DlgImport;
    QString Folder_DlgOpenPics;
    QString Folder_DlgOpenXPS;
    QString Folder_DlgOpenSlideShow;
    QString Folder_PPViewer2003;
    QString Folder_MyDocumentsQV;
    QString Folder_DlgDefaultDVD;
    QString Folder_DlgDefaultFlash;
    QString Folder_DlgDefaultImages;
    QString Folder_DlgDefaultPPT;
    QString Folder_DlgDefaultSoundMusic;
    QString Folder_DlgDefaultVideo;
    QString Folder_DlgDefaultXPS;
    QString Folder_DlgDefaultScheduleExport;
    QString Folder_DlgDefaultScheduleImport;
};

class TSongSettings : public TPersistent {
public:
    using inherited = TPersistent;
    const TClassInfo* ClassType() const override { return ClassOf<TSongSettings>(); }
    static void DeclareProperties(TPropertyList& p);

    bool CreateSongStatistik = false;
    bool ChurchSongID_Show = false;
    bool ChurchSongID_Page1Only = false;
    QString ChurchSongID_Position;
    QString ChurchSongID_Field;
    int32_t ChurchSongID_FontHeight = 33;
    QString ChurchSongID_FontName;
    const QString& ChurchCCLI() const { return FChurchCCLI; }
    // Stores the text without leading and trailing blanks and control characters.
    void SetChurchCCLI(const QString& value);
    int32_t TitleFontHeight = 33;
    QString TitleFontName;
    bool ForceDefaultBackground = false;
    bool WordWrap = false;
    bool AlwaysUseTitleGap = true;
    double LineSpacing = 1.0;
    bool ChordUseBNatural = false;
    bool Find_ShowAllSongsForEmptySearch = false;
    bool Find_IgnoreDiacritics = false;
    bool ShowVerseSequenceOnPresentation = false;
    bool UseSelectedLanguageForAllSongs = false;
    bool OnSongExport = false;
    QString EditorFontName;
    int32_t EditorFontSize = 0;
    bool ThumbnailsHighlightCaptions = true;
    int32_t MaxLinesPerPage = 0;

private:
    QString FChurchCCLI;
};

class TVideoSettings : public TPersistent {
public:
    using inherited = TPersistent;
    const TClassInfo* ClassType() const override { return ClassOf<TVideoSettings>(); }
    static void DeclareProperties(TPropertyList& p);

    QString DVDRenderer = QStringLiteral("automatic");
    bool DVDPreferAC3Filter = false;
    QString LiveVideoDevice;
    bool PlayQuickTimeVideosWithDirectShow = false;
    bool DisableHardwareOverlay = false;
    bool IgnoreAspectRatio = false;
    bool OptimizeVideoResolution = true;
    bool LiveVideoIgnoreAspectRatio = false;
    bool LiveVideoCaptureAudio = false;
    bool VideoTransitions = false;
};

class TAudioSettings : public TPersistent {
public:
    using inherited = TPersistent;
    const TClassInfo* ClassType() const override { return ClassOf<TAudioSettings>(); }
    static void DeclareProperties(TPropertyList& p);
    bool StartAudioWhenOpened = false;
};

// Messages the user chose not to see again.
class TShowAgainSettings : public TPersistent {
public:
    using inherited = TPersistent;
    const TClassInfo* ClassType() const override { return ClassOf<TShowAgainSettings>(); }
    static void DeclareProperties(TPropertyList& p);
    // Every message shows again.
    void Reset();

    bool ScheduleImportReplaceFile = false;
    bool DVDRendererChanged = false;
    bool SongSelectImportInfo = false;
    bool SongSelectImportInfo2 = false;
    bool MsgWin7Starter = false;
    bool MsgRecordingSubtitles = false;
};

class TTimerSettings : public TPersistent {
public:
    using inherited = TPersistent;
    const TClassInfo* ClassType() const override { return ClassOf<TTimerSettings>(); }
    static void DeclareProperties(TPropertyList& p);
    int32_t TextColor = 0xFFFFFF; // white
    QString TextStyle = QStringLiteral("B");
};

class TBibleSettings : public TPersistent {
public:
    using inherited = TPersistent;
    const TClassInfo* ClassType() const override { return ClassOf<TBibleSettings>(); }
    static void DeclareProperties(TPropertyList& p);
    bool Show2ndTranslation = false;
    QString Selected2ndTranslation;
    int32_t Color2ndTranslation = 0x1FFFFFFF; // not set
    bool ShowTitle2ndTranslation = true;
};

enum TPresentationAspectRatio : uint8_t { parAuto, par4_3, par16_9, par16_10 };
const TEnumNames& PresentationAspectRatioNames();

class TPresentationSettings : public TPersistent {
public:
    using inherited = TPersistent;
    const TClassInfo* ClassType() const override { return ClassOf<TPresentationSettings>(); }
    static void DeclareProperties(TPropertyList& p);
    TPresentationAspectRatio AspectRatio = parAuto;
};

class TChordsViewSettings : public TPersistent {
public:
    using inherited = TPersistent;
    const TClassInfo* ClassType() const override { return ClassOf<TChordsViewSettings>(); }
    static void DeclareProperties(TPropertyList& p);
    int32_t FontSize = 12;
    int32_t FontColorChords = 89598; // 0x015DFE
    QString FontStyleChords;
    QString FontName;
    bool ShowChords = true;
};

// The notes sent for program events.
class TMidiOutSettings : public TPersistent {
public:
    using inherited = TPersistent;
    const TClassInfo* ClassType() const override { return ClassOf<TMidiOutSettings>(); }
    static void DeclareProperties(TPropertyList& p);
    int32_t DeviceIndex = 0;
    int32_t Channel = 1;
    bool Enabled = false;
    int32_t VideoStart = -1;
    int32_t VideoStop = -1;
    int32_t PresentationBlack = -1;
    int32_t PresentationBackground = -1;
    int32_t Logo = -1;
    int32_t ScheduleItemIdx = -1;
    int32_t PresentationPageIdx = -1;
    QString CommandType = QStringLiteral("noteon");
};

// The notes that trigger commands.
class TMidiInSettings : public TPersistent {
public:
    using inherited = TPersistent;
    const TClassInfo* ClassType() const override { return ClassOf<TMidiInSettings>(); }
    static void DeclareProperties(TPropertyList& p);
    int32_t DeviceIndex = 0;
    int32_t Channel = 1;
    bool Enabled = false;
    int32_t PresentationBlack = 0;
    int32_t PresentationBackground = 0;
    int32_t Logo = 0;
    int32_t ScheduleNextItem = 0;
    int32_t SchedulePrevItem = 0;
    int32_t PresentationNextPage = 0;
    int32_t PresentationPrevPage = 0;
    int32_t ScheduleItemIdx = 0;
    int32_t PresentationPageIdx = 0;
};

// Owns MidiOut and MidiIn; they are loaded in place.
class TMidiSettings : public TPersistent {
public:
    using inherited = TPersistent;
    const TClassInfo* ClassType() const override { return ClassOf<TMidiSettings>(); }
    static void DeclareProperties(TPropertyList& p);
    TMidiSettings();
    ~TMidiSettings() override;
    TMidiOutSettings* MidiOut() const { return FMidiOut.get(); }
    TMidiInSettings* MidiIn() const { return FMidiIn.get(); }

private:
    // The setter of the sub-object properties: they are loaded in place, never replaced.
    template <class C> void KeepSubObject(C*) {}
    std::unique_ptr<TMidiOutSettings> FMidiOut;
    std::unique_ptr<TMidiInSettings> FMidiIn;
};

class TOutputSettings : public TPersistent {
public:
    using inherited = TPersistent;
    const TClassInfo* ClassType() const override { return ClassOf<TOutputSettings>(); }
    static void DeclareProperties(TPropertyList& p);
    bool TextFileEnabled = false;
    QString TextFileName;
    bool NDIEnabled = false;
    int32_t TextPosition = 2;
    int32_t SongsMinFontSize = 10;
    int32_t SongsMaxFontSize = 30;
    int32_t SongsMaxLinesPerPage = 0;
    bool NDIShowChords = false;
    bool NDISendImages = true;
    bool NDISendSongs = true;
    bool NDISendBible = true;
    bool NDISendPDFXPS = true;
    int32_t NDIBackgroundColor32 = 0;
    bool NDIUseThread = true;
    bool NDISendPowerPoint = false;
};

// The OSC server's port and on/off switch. Changing either reconfigures the program's OSC
// server at once (also while the settings load): it listens on Port exactly when Enabled is on
// and Port is not 0; a new port while it listens re-binds the listener.
class TOSCSettings : public TPersistent {
public:
    using inherited = TPersistent;
    const TClassInfo* ClassType() const override { return ClassOf<TOSCSettings>(); }
    static void DeclareProperties(TPropertyList& p);

    int32_t Port() const { return FPort; }
    void SetPort(int32_t value);
    bool Enabled() const { return FEnabled; }
    void SetEnabled(bool value);

private:
    void Reconfigure();
    int32_t FPort = 10023;
    bool FEnabled = false;
};

// The structured settings: the fifteen settings objects, created once and loaded in place (the
// setters of the sub-object properties do nothing). The storage file is not owned.
// Also the view of the General values that the folder functions read (see SetIniSFS).
class TIniSFS : public TPersistent, public IGeneralSettingsView {
public:
    using inherited = TPersistent;
    const TClassInfo* ClassType() const override { return ClassOf<TIniSFS>(); }
    static void DeclareProperties(TPropertyList& p);

    explicit TIniSFS(TGpStructuredStorageEx* configFile);
    ~TIniSFS() override; // does not save

    // Presets the Song values, loads "IniSFS.cfg" when it exists, then fills the empty texts
    // that have defaults. A stream damaged after its header loads every settings object that
    // lies wholly before the damage; the damaged object and those after it keep their values
    // (a damaged stream never half-fills one object). A stream whose header cannot be read
    // raises EReadError naming the inner file; the objects then keep their values.
    void Load();
    // Stamps the program version into General and replaces "IniSFS.cfg" (binary stream).
    void Save();

    TBGManagerSettings* BGMan() const { return FBGMan.get(); }
    TSlideShowSettings* SlideShow() const { return FSlideShow.get(); }
    TFormPositionStorage* FormStorage() const { return FFormStorage.get(); }
    TGeneralSettings* General() const { return FGeneral.get(); }
    TSongSettings* Song() const { return FSong.get(); }
    TVideoSettings* Video() const { return FVideo.get(); }
    TAudioSettings* Audio() const { return FAudio.get(); }
    TShowAgainSettings* ShowAgain() const { return FShowAgain.get(); }
    TTimerSettings* Timer() const { return FTimer.get(); }
    TBibleSettings* Bible() const { return FBible.get(); }
    TPresentationSettings* Presentation() const { return FPresentation.get(); }
    TChordsViewSettings* ChordsView() const { return FChordsView.get(); }
    TMidiSettings* Midi() const { return FMidi.get(); }
    TOutputSettings* Output() const { return FOutput.get(); }
    TOSCSettings* OSC() const { return FOSC.get(); }

    // IGeneralSettingsView
    QString Folder_MyDocumentsQV() const override;
    int32_t ColorScheme() const override;

    // Where "IniSFS.cfg" was found damaged by the last Load; empty when it read whole.
    const QString& LoadDamage() const { return FLoadDamage; }

private:
    template <class C> void KeepSubObject(C*) {}
    void LoadStream(const QByteArray& bytes);
    QString FLoadDamage;

    TGpStructuredStorageEx* FConfigFile;
    std::unique_ptr<TBGManagerSettings> FBGMan;
    std::unique_ptr<TSlideShowSettings> FSlideShow;
    std::unique_ptr<TFormPositionStorage> FFormStorage;
    std::unique_ptr<TGeneralSettings> FGeneral;
    std::unique_ptr<TSongSettings> FSong;
    std::unique_ptr<TVideoSettings> FVideo;
    std::unique_ptr<TAudioSettings> FAudio;
    std::unique_ptr<TShowAgainSettings> FShowAgain;
    std::unique_ptr<TTimerSettings> FTimer;
    std::unique_ptr<TBibleSettings> FBible;
    std::unique_ptr<TPresentationSettings> FPresentation;
    std::unique_ptr<TChordsViewSettings> FChordsView;
    std::unique_ptr<TMidiSettings> FMidi;
    std::unique_ptr<TOutputSettings> FOutput;
    std::unique_ptr<TOSCSettings> FOSC;
};

// The program's structured settings (owned by the program globals); nullptr before they exist.
// Setting them also registers them as the general-settings view of the folder functions.
TIniSFS* IniSFS();
void SetIniSFS(TIniSFS* settings);

// The song search setting "ignore diacritics" for readers below the settings (song index,
// highlight folding): false while no structured settings exist.
bool SongFindIgnoreDiacritics();
