/*
 * Declares which fields of each settings object are streamed, under which names and defaults, and
 * loads and saves the whole tree as one stream inside the config compound file. TIniSFS owns one
 * object per area. Load resets a few song values, reads the stream if present, then fills some
 * empty fields with fixed texts. LoadStream accepts the binary form or object text, walks the
 * property records and replays only those of objects read without damage, noting any loss in
 * FLoadDamage. Some setters act at once: the stereo format sets a global mode, and the OSC
 * properties reconfigure the shared server.
 */
#include "Core/StructuredSettings.h"

#include "Core/IniData.h"
#include "Core/OscServerStandIn.h"
#include "Platform/Rtl/Filer.h"
#include "Platform/Rtl/ObjectText.h"
#include "Platform/Rtl/Streams.h"
#include "Units/ComponentStreaming.h"
#include "Units/FileUtils.h"
#include "Compat/Graphics/IntegerIdents.h"
#include "Units/StructuredStorage.h"

#include <set>
#include <vector>

namespace {

// Set only through SetStereoDisplayMode; SetStereoFormat is what calls it during loading.
uint8_t GStereoDisplayMode = 0;
// The registered settings object; a TIniSFS clears it in its destructor only if it is the one
// registered.
TIniSFS* GIniSFS = nullptr;

// Stored unless the value equals the one after construction; the value is written also when it
// is empty or zero (the writer's own rule would drop those).
template <class T, class V> std::function<bool(const TObject*)> UnlessInitial(V T::*field, V initial)
{
    // Compares the field with the value passed here, not with a declared default: with LineSpacing
    // and 1.0, a value of 1.0 is skipped while 0.0 is written.
    return [field, initial](const TObject* o) { return static_cast<const T*>(o)->*field != initial; };
}

// Leading and trailing blanks and control characters removed.
QString TrimControls(const QString& text)
{
    qsizetype first = 0, last = text.size();
    // Every code unit at or below U+0020 counts, so spaces, tabs and line breaks at both ends are
    // cut while inner ones stay: "\t 123 \n" becomes "123".
    while (first < last && text[first].unicode() <= 0x20)
        ++first;
    while (last > first && text[last - 1].unicode() <= 0x20)
        --last;
    return text.mid(first, last - first);
}

} // namespace

uint8_t StereoDisplayMode() { return GStereoDisplayMode; }
void SetStereoDisplayMode(uint8_t mode) { GStereoDisplayMode = mode; }

// --- the settings objects ---------------------------------------------------------------------

void TBGManagerSettings::DeclareProperties(TPropertyList& p)
{
    p.Boolean("UseEXIFThumbnails", &TBGManagerSettings::UseEXIFThumbnails).Default(true);
}

// Starts at the pictures folder.
TSlideShowSettings::TSlideShowSettings() : OpenDialogPath(GetPicturesFolder()) {}

void TSlideShowSettings::DeclareProperties(TPropertyList& p)
{
    // Stored(false): the path is not written when saving.
    p.String("OpenDialogPath", &TSlideShowSettings::OpenDialogPath).Stored(false);
    p.Integer("ThumbSize", &TSlideShowSettings::ThumbSize).Default(100);
    // Declared with a setter, so loading goes through SetStereoFormat and updates the global
    // display mode as well as the text.
    p.String("StereoFormat", &TSlideShowSettings::StereoFormat, &TSlideShowSettings::SetStereoFormat);
}

void TSlideShowSettings::SetStereoFormat(const QString& value)
{
    FStereoFormat = value;
    uint8_t mode = 0;
    // Only these three texts pick a mode; any other text, including "none" and "", gives 0.
    if (value == u"redcyan")
        mode = 3;
    else if (value == u"dubois")
        mode = 4;
    else if (value == u"bw")
        mode = 2;
    SetStereoDisplayMode(mode);
}

void TGeneralSettings::DeclareProperties(TPropertyList& p)
{
    using T = TGeneralSettings;
    // The three version fields are overwritten from the running program's version in Save before
    // each write.
    p.Integer("VersionMajor", &T::VersionMajor);
    p.Integer("VersionMinor", &T::VersionMinor);
    p.String("VersionLetter", &T::VersionLetter);
    p.String("PresentationDisplay_DeviceName", &T::PresentationDisplay_DeviceName);
    p.Boolean("PresentationDisplay_AutoEnable", &T::PresentationDisplay_AutoEnable);
    p.Boolean("ForcePPTViewer2003", &T::ForcePPTViewer2003);
    p.Boolean("EnableIPCSender", &T::EnableIPCSender);
    p.Boolean("DarkMode", &T::DarkMode);
    p.Integer("ColorScheme", &T::ColorScheme);
    p.Boolean("Schedule_TouchFriendly", &T::Schedule_TouchFriendly);
    p.String("Folder_DlgOpenMedia", &T::Folder_DlgOpenMedia);
    p.String("Folder_DlgImport", &T::Folder_DlgImport);
    p.String("Folder_DlgOpenPics", &T::Folder_DlgOpenPics);
    p.String("Folder_DlgOpenXPS", &T::Folder_DlgOpenXPS);
    p.String("Folder_DlgOpenSlideShow", &T::Folder_DlgOpenSlideShow);
    p.String("Folder_PPViewer2003", &T::Folder_PPViewer2003);
    p.String("Folder_MyDocumentsQV", &T::Folder_MyDocumentsQV);
    p.String("Folder_DlgDefaultDVD", &T::Folder_DlgDefaultDVD);
    p.String("Folder_DlgDefaultFlash", &T::Folder_DlgDefaultFlash);
    p.String("Folder_DlgDefaultImages", &T::Folder_DlgDefaultImages);
    p.String("Folder_DlgDefaultPPT", &T::Folder_DlgDefaultPPT);
    p.String("Folder_DlgDefaultSoundMusic", &T::Folder_DlgDefaultSoundMusic);
    p.String("Folder_DlgDefaultVideo", &T::Folder_DlgDefaultVideo);
    p.String("Folder_DlgDefaultXPS", &T::Folder_DlgDefaultXPS);
    p.String("Folder_DlgDefaultScheduleExport", &T::Folder_DlgDefaultScheduleExport);
    p.String("Folder_DlgDefaultScheduleImport", &T::Folder_DlgDefaultScheduleImport);
}

void TSongSettings::DeclareProperties(TPropertyList& p)
{
    using T = TSongSettings;
    p.Boolean("CreateSongStatistik", &T::CreateSongStatistik);
    p.Boolean("ChurchSongID_Show", &T::ChurchSongID_Show);
    p.Boolean("ChurchSongID_Page1Only", &T::ChurchSongID_Page1Only);
    p.String("ChurchSongID_Position", &T::ChurchSongID_Position);
    p.String("ChurchSongID_Field", &T::ChurchSongID_Field);
    p.Integer("ChurchSongID_FontHeight", &T::ChurchSongID_FontHeight).Default(33);
    p.String("ChurchSongID_FontName", &T::ChurchSongID_FontName);
    // Loading passes through SetChurchCCLI, which trims blanks and control characters from both
    // ends.
    p.String("ChurchCCLI", &T::ChurchCCLI, &T::SetChurchCCLI);
    p.Integer("TitleFontHeight", &T::TitleFontHeight).Default(33);
    p.String("TitleFontName", &T::TitleFontName);
    p.Boolean("ForceDefaultBackground", &T::ForceDefaultBackground);
    p.Boolean("WordWrap", &T::WordWrap);
    p.Boolean("AlwaysUseTitleGap", &T::AlwaysUseTitleGap).Default(true);
    // Written whenever it differs from 1.0, so a value of 0 is kept by a save.
    p.Float("LineSpacing", &T::LineSpacing).NoDefault().StoredFn(UnlessInitial(&T::LineSpacing, 1.0));
    p.Boolean("ChordUseBNatural", &T::ChordUseBNatural);
    p.Boolean("Find_ShowAllSongsForEmptySearch", &T::Find_ShowAllSongsForEmptySearch);
    p.Boolean("Find_IgnoreDiacritics", &T::Find_IgnoreDiacritics);
    p.Boolean("ShowVerseSequenceOnPresentation", &T::ShowVerseSequenceOnPresentation);
    p.Boolean("UseSelectedLanguageForAllSongs", &T::UseSelectedLanguageForAllSongs);
    p.Boolean("OnSongExport", &T::OnSongExport);
    p.String("EditorFontName", &T::EditorFontName);
    p.Integer("EditorFontSize", &T::EditorFontSize);
    p.Boolean("ThumbnailsHighlightCaptions", &T::ThumbnailsHighlightCaptions).Default(true);
    p.Integer("MaxLinesPerPage", &T::MaxLinesPerPage);
}

void TSongSettings::SetChurchCCLI(const QString& value) { FChurchCCLI = TrimControls(value); }

void TVideoSettings::DeclareProperties(TPropertyList& p)
{
    using T = TVideoSettings;
    // Written whenever it is not "automatic", so an empty renderer name survives a save.
    p.String("DVDRenderer", &T::DVDRenderer)
        .NoDefault()
        .StoredFn(UnlessInitial(&T::DVDRenderer, QStringLiteral("automatic")));
    p.Boolean("DVDPreferAC3Filter", &T::DVDPreferAC3Filter).Default(false);
    p.String("LiveVideoDevice", &T::LiveVideoDevice);
    p.Boolean("PlayQuickTimeVideosWithDirectShow", &T::PlayQuickTimeVideosWithDirectShow);
    p.Boolean("DisableHardwareOverlay", &T::DisableHardwareOverlay);
    p.Boolean("IgnoreAspectRatio", &T::IgnoreAspectRatio);
    p.Boolean("OptimizeVideoResolution", &T::OptimizeVideoResolution).Default(true);
    p.Boolean("LiveVideoIgnoreAspectRatio", &T::LiveVideoIgnoreAspectRatio);
    p.Boolean("LiveVideoCaptureAudio", &T::LiveVideoCaptureAudio);
    p.Boolean("VideoTransitions", &T::VideoTransitions);
}

void TAudioSettings::DeclareProperties(TPropertyList& p)
{
    p.Boolean("StartAudioWhenOpened", &TAudioSettings::StartAudioWhenOpened);
}

void TShowAgainSettings::DeclareProperties(TPropertyList& p)
{
    using T = TShowAgainSettings;
    p.Boolean("ScheduleImportReplaceFile", &T::ScheduleImportReplaceFile);
    p.Boolean("DVDRendererChanged", &T::DVDRendererChanged);
    p.Boolean("SongSelectImportInfo", &T::SongSelectImportInfo);
    p.Boolean("SongSelectImportInfo2", &T::SongSelectImportInfo2);
    p.Boolean("MsgWin7Starter", &T::MsgWin7Starter);
    p.Boolean("MsgRecordingSubtitles", &T::MsgRecordingSubtitles);
}

// Clears the same six flags that DeclareProperties streams.
void TShowAgainSettings::Reset()
{
    ScheduleImportReplaceFile = false;
    DVDRendererChanged = false;
    SongSelectImportInfo = false;
    SongSelectImportInfo2 = false;
    MsgWin7Starter = false;
    MsgRecordingSubtitles = false;
}

void TTimerSettings::DeclareProperties(TPropertyList& p)
{
    using T = TTimerSettings;
    p.Integer("TextColor", &T::TextColor).Default(0xFFFFFF).Named(ColorTypeName);
    // Initially "B": an empty style must be written, or it would come back as "B".
    p.String("TextStyle", &T::TextStyle).NoDefault().StoredFn(UnlessInitial(&T::TextStyle, QStringLiteral("B")));
}

void TBibleSettings::DeclareProperties(TPropertyList& p)
{
    using T = TBibleSettings;
    p.Boolean("Show2ndTranslation", &T::Show2ndTranslation);
    p.String("Selected2ndTranslation", &T::Selected2ndTranslation);
    p.Integer("Color2ndTranslation", &T::Color2ndTranslation).Default(0x1FFFFFFF).Named(ColorTypeName);
    p.Boolean("ShowTitle2ndTranslation", &T::ShowTitle2ndTranslation).Default(true);
}

const TEnumNames& PresentationAspectRatioNames()
{
    // Built once, on the first call; the list holds the identifier texts the AspectRatio property
    // is streamed with.
    static const TEnumNames names(QStringLiteral("TPresentationAspectRatio"),
                                  {QStringLiteral("parAuto"), QStringLiteral("par4_3"), QStringLiteral("par16_9"),
                                   QStringLiteral("par16_10")});
    return names;
}

void TPresentationSettings::DeclareProperties(TPropertyList& p)
{
    p.Enum("AspectRatio", &TPresentationSettings::AspectRatio, PresentationAspectRatioNames());
}

void TChordsViewSettings::DeclareProperties(TPropertyList& p)
{
    using T = TChordsViewSettings;
    p.Integer("FontSize", &T::FontSize).Default(12);
    p.Integer("FontColorChords", &T::FontColorChords).Default(89598).Named(ColorTypeName);
    p.String("FontStyleChords", &T::FontStyleChords);
    p.String("FontName", &T::FontName);
    p.Boolean("ShowChords", &T::ShowChords).Default(true);
}

void TMidiOutSettings::DeclareProperties(TPropertyList& p)
{
    using T = TMidiOutSettings;
    p.Integer("DeviceIndex", &T::DeviceIndex);
    p.Integer("Channel", &T::Channel);
    p.Boolean("Enabled", &T::Enabled);
    p.Integer("VideoStart", &T::VideoStart);
    p.Integer("VideoStop", &T::VideoStop);
    p.Integer("PresentationBlack", &T::PresentationBlack);
    p.Integer("PresentationBackground", &T::PresentationBackground);
    p.Integer("Logo", &T::Logo);
    p.Integer("ScheduleItemIdx", &T::ScheduleItemIdx);
    p.Integer("PresentationPageIdx", &T::PresentationPageIdx);
    // Initially "noteon": always written, so that an empty type does not come back as "noteon".
    p.String("CommandType", &T::CommandType).NoDefault();
}

void TMidiInSettings::DeclareProperties(TPropertyList& p)
{
    using T = TMidiInSettings;
    p.Integer("DeviceIndex", &T::DeviceIndex);
    p.Integer("Channel", &T::Channel);
    p.Boolean("Enabled", &T::Enabled);
    p.Integer("PresentationBlack", &T::PresentationBlack);
    p.Integer("PresentationBackground", &T::PresentationBackground);
    p.Integer("Logo", &T::Logo);
    p.Integer("ScheduleNextItem", &T::ScheduleNextItem);
    p.Integer("SchedulePrevItem", &T::SchedulePrevItem);
    p.Integer("PresentationNextPage", &T::PresentationNextPage);
    p.Integer("PresentationPrevPage", &T::PresentationPrevPage);
    p.Integer("ScheduleItemIdx", &T::ScheduleItemIdx);
    p.Integer("PresentationPageIdx", &T::PresentationPageIdx);
}

// Both sub-objects exist from construction, so their Object properties always have an instance to
// load into.
TMidiSettings::TMidiSettings()
    : FMidiOut(std::make_unique<TMidiOutSettings>()), FMidiIn(std::make_unique<TMidiInSettings>())
{
}

TMidiSettings::~TMidiSettings() = default;

void TMidiSettings::DeclareProperties(TPropertyList& p)
{
    // KeepSubObject is a setter that does nothing; having a setter is what makes the sub-object
    // streamed.
    p.Object("MidiOut", &TMidiSettings::MidiOut, &TMidiSettings::KeepSubObject<TMidiOutSettings>);
    p.Object("MidiIn", &TMidiSettings::MidiIn, &TMidiSettings::KeepSubObject<TMidiInSettings>);
}

void TOutputSettings::DeclareProperties(TPropertyList& p)
{
    using T = TOutputSettings;
    p.Boolean("TextFileEnabled", &T::TextFileEnabled);
    p.String("TextFileName", &T::TextFileName);
    p.Boolean("NDIEnabled", &T::NDIEnabled);
    p.Integer("TextPosition", &T::TextPosition).Default(2);
    p.Integer("SongsMinFontSize", &T::SongsMinFontSize).Default(10);
    p.Integer("SongsMaxFontSize", &T::SongsMaxFontSize).Default(30);
    p.Integer("SongsMaxLinesPerPage", &T::SongsMaxLinesPerPage);
    p.Boolean("NDIShowChords", &T::NDIShowChords);
    p.Boolean("NDISendImages", &T::NDISendImages);
    p.Boolean("NDISendSongs", &T::NDISendSongs);
    p.Boolean("NDISendBible", &T::NDISendBible);
    p.Boolean("NDISendPDFXPS", &T::NDISendPDFXPS);
    p.Integer("NDIBackgroundColor32", &T::NDIBackgroundColor32).Named(ColorTypeName);
    p.Boolean("NDIUseThread", &T::NDIUseThread);
    p.Boolean("NDISendPowerPoint", &T::NDISendPowerPoint);
}

void TOSCSettings::DeclareProperties(TPropertyList& p)
{
    // Both properties go through setters, so loading a stream reconfigures the server as each
    // value arrives.
    p.Integer("Port", &TOSCSettings::Port, &TOSCSettings::SetPort).Default(10023);
    p.Boolean("Enabled", &TOSCSettings::Enabled, &TOSCSettings::SetEnabled);
}

void TOSCSettings::SetPort(int32_t value)
{
    // An unchanged value returns early, so loading the same port again does not touch the server.
    if (value == FPort)
        return;
    FPort = value;
    Reconfigure();
}

void TOSCSettings::SetEnabled(bool value)
{
    if (value == FEnabled)
        return;
    FEnabled = value;
    Reconfigure();
}

void TOSCSettings::Reconfigure()
{
    // A port outside 1..65535 (only a damaged or hand-made stream holds one) counts as 0: off.
    const bool validPort = FPort > 0 && FPort <= 0xFFFF;
    TQuenvaroIPOSCBase& server = GetOSCServer();
    // Port first, then the on state: a server already on re-binds to the new port at once.
    // Example: port 70000 gives listening port 0 and an inactive server even when Enabled is true.
    server.SetListeningPort(validPort ? uint16_t(FPort) : 0);
    server.SetActive(FEnabled && validPort);
    // Each reconfiguration also refreshes the node tree's firmware text from the program's version
    // strings.
    GetOSCNodeTree().SetFirmwareVersion(VersionMajor.toInt(), VersionMinor.toInt(), VersionLetter);
}

// --- TIniSFS ----------------------------------------------------------------------------------

void TIniSFS::DeclareProperties(TPropertyList& p)
{
    // The setters do nothing: the objects are loaded in place. A sub-object is streamed only
    // when its property has a setter.
    p.Object("BGMan", &TIniSFS::BGMan, &TIniSFS::KeepSubObject<TBGManagerSettings>);
    p.Object("SlideShow", &TIniSFS::SlideShow, &TIniSFS::KeepSubObject<TSlideShowSettings>);
    p.Object("FormStorage", &TIniSFS::FormStorage, &TIniSFS::KeepSubObject<TFormPositionStorage>);
    p.Object("General", &TIniSFS::General, &TIniSFS::KeepSubObject<TGeneralSettings>);
    p.Object("Song", &TIniSFS::Song, &TIniSFS::KeepSubObject<TSongSettings>);
    p.Object("Video", &TIniSFS::Video, &TIniSFS::KeepSubObject<TVideoSettings>);
    p.Object("Audio", &TIniSFS::Audio, &TIniSFS::KeepSubObject<TAudioSettings>);
    p.Object("ShowAgain", &TIniSFS::ShowAgain, &TIniSFS::KeepSubObject<TShowAgainSettings>);
    p.Object("Timer", &TIniSFS::Timer, &TIniSFS::KeepSubObject<TTimerSettings>);
    p.Object("Bible", &TIniSFS::Bible, &TIniSFS::KeepSubObject<TBibleSettings>);
    p.Object("Presentation", &TIniSFS::Presentation, &TIniSFS::KeepSubObject<TPresentationSettings>);
    p.Object("ChordsView", &TIniSFS::ChordsView, &TIniSFS::KeepSubObject<TChordsViewSettings>);
    p.Object("Midi", &TIniSFS::Midi, &TIniSFS::KeepSubObject<TMidiSettings>);
    p.Object("Output", &TIniSFS::Output, &TIniSFS::KeepSubObject<TOutputSettings>);
    p.Object("OSC", &TIniSFS::OSC, &TIniSFS::KeepSubObject<TOSCSettings>);
}

// Every sub-object is created here and lives as long as this object; loading fills them in place.
TIniSFS::TIniSFS(TGpStructuredStorageEx* configFile)
    : FConfigFile(configFile),
      FBGMan(std::make_unique<TBGManagerSettings>()),
      FSlideShow(std::make_unique<TSlideShowSettings>()),
      FFormStorage(std::make_unique<TFormPositionStorage>()),
      FGeneral(std::make_unique<TGeneralSettings>()),
      FSong(std::make_unique<TSongSettings>()),
      FVideo(std::make_unique<TVideoSettings>()),
      FAudio(std::make_unique<TAudioSettings>()),
      FShowAgain(std::make_unique<TShowAgainSettings>()),
      FTimer(std::make_unique<TTimerSettings>()),
      FBible(std::make_unique<TBibleSettings>()),
      FPresentation(std::make_unique<TPresentationSettings>()),
      FChordsView(std::make_unique<TChordsViewSettings>()),
      FMidi(std::make_unique<TMidiSettings>()),
      FOutput(std::make_unique<TOutputSettings>()),
      FOSC(std::make_unique<TOSCSettings>())
{
    FFormStorage->SetPropName(QStringLiteral("FormStorage"));
}

TIniSFS::~TIniSFS()
{
    // Unregisters only when this object is the registered one, so destroying another instance
    // leaves the global, and the general settings view, as they are.
    if (GIniSFS == this)
        SetIniSFS(nullptr);
}

void TIniSFS::Load()
{
    // Reset before reading, so when the stream lacks these values they come out as these numbers
    // rather than whatever the objects held before.
    FSong->TitleFontHeight = 33;
    FSong->ChurchSongID_FontHeight = 33;
    FSong->AlwaysUseTitleGap = true;
    // Cleared on each load; only a damaged stream in LoadStream sets it again.
    FLoadDamage.clear();
    if (FConfigFile) {
        // No config file, or no stream inside it, is not an error: the objects keep their current
        // values.
        const QString name = TGpStructuredStorageEx::RootedName(IniSFSFileName);
        if (FConfigFile->Storage().FileExists(name))
            LoadStream(FConfigFile->Storage().ReadFile(name));
    }
    // Runs after loading, so an empty text is replaced whether it was missing from the stream or
    // stored empty.
    if (FSong->ChurchSongID_Position.isEmpty())
        FSong->ChurchSongID_Position = QStringLiteral("bottomright");
    if (FSong->ChurchSongID_Field.isEmpty())
        FSong->ChurchSongID_Field = QStringLiteral("churchsongid");
    if (FGeneral->Folder_MyDocumentsQV.isEmpty())
        FGeneral->Folder_MyDocumentsQV = QStringLiteral("%My Documents%/Quenvaro/");
    // Goes through the setter so the global stereo mode is updated too; "none" gives mode 0.
    if (FSlideShow->StereoFormat().isEmpty())
        FSlideShow->SetStereoFormat(QStringLiteral("none"));
}

namespace {
// The settings object a property record belongs to: the first part of its dotted name.
QString TopLevelName(const QString& path) { return path.section(u'.', 0, 0).toLower(); }
} // namespace

void TIniSFS::LoadStream(const QByteArray& bytes)
{
    TMemoryStream source;
    // A stream that starts with the binary signature is copied as is; anything else is taken as
    // object text and converted, any conversion error being re-raised as EReadError with the
    // stream's name.
    if (bytes.startsWith("TPF0")) {
        source.WriteBuffer(bytes.constData(), bytes.size());
    } else {
        TMemoryStream text;
        text.WriteBuffer(bytes.constData(), bytes.size());
        text.SetPosition(0);
        try {
            ObjectTextToBinary(text, source);
        } catch (const Exception& e) {
            throw EReadError(QStringLiteral("%1: %2").arg(IniSFSFileName, e.Message()));
        }
    }
    source.SetPosition(0);

    // Walk the property records without applying anything. Each record is kept as its bytes;
    // reading stops at the first record that cannot be passed over.
    struct TRecord {
        QString Object;
        int64_t Start, End;
    };
    // Each record keeps the object it belongs to and its byte range in the source stream.
    std::vector<TRecord> records;
    int64_t headerEnd = 0;
    // Lower-cased names of objects whose records are left out entirely.
    std::set<QString> dropped;
    {
        // The reader only walks the stream; nothing is applied until the filtered stream is loaded
        // below.
        TReader reader(source, 4096);
        try {
            // A damaged header fails the whole load, since no record can be placed without it.
            reader.ReadSignature();
            int flags, childPos;
            reader.ReadPrefix(flags, childPos);
            reader.ReadStr();
            reader.ReadStr();
        } catch (const Exception& e) {
            throw EReadError(QStringLiteral("%1: %2").arg(IniSFSFileName, e.Message()));
        }
        // Everything read so far, signature, prefix and the two names, is copied unchanged into
        // the clean stream.
        headerEnd = reader.Position();
        QString current;
        try {
            while (!reader.EndOfList()) {
                const int64_t start = reader.Position();
                // Only the first part of the dotted name is kept, lower-cased:
                // "Song.TitleFontHeight" is filed under "song".
                current = TopLevelName(reader.ReadStr());
                reader.SkipValue();
                records.push_back({current, start, reader.Position()});
                // Cleared after each whole record, so in the catch a non-empty current means the
                // failure came inside a value, and an empty one means it came while reading a name
                // or at the end of the list.
                current.clear();
            }
            reader.ReadListEnd();
            reader.ReadListEnd();
        } catch (const Exception& e) {
            // The object whose record failed is damaged; so may be the one of the record
            // before, whose damaged length may have carried the reading into the next record.
            if (!current.isEmpty())
                dropped.insert(current);
            // Example: records song, song, then video failing in SkipValue drops both video and
            // song, since the last song record may have run over. When the failure falls within
            // the same object as the last record kept, that record is removed instead.
            if (!records.empty()) {
                if (records.back().Object == current)
                    records.pop_back();
                else
                    dropped.insert(records.back().Object);
            }
            // The error is not rethrown: the message with the reader's offset is kept in
            // FLoadDamage and the surviving records are loaded.
            FLoadDamage = QStringLiteral("%1: damaged at offset %2 (%3)").arg(IniSFSFileName).arg(reader.Position()).arg(e.Message());
        }
    }

    // Load the records of the objects that were read whole, as one stream.
    const QByteArray data = source.Bytes();
    TMemoryStream clean;
    // Header, then the kept records in their original order, then two zero bytes that close the
    // property list and the object, matching the two ReadListEnd calls above.
    clean.WriteBuffer(data.constData(), headerEnd);
    for (const TRecord& record : records)
        if (!dropped.count(record.Object))
            clean.WriteBuffer(data.constData() + record.Start, record.End - record.Start);
    const char endMarkers[2] = {0, 0};
    clean.WriteBuffer(endMarkers, 2);
    clean.SetPosition(0);
    // Loads into this object's declared properties; setters such as the OSC ones run here.
    LoadPersistentFromStream(this, clean);
}

void TIniSFS::Save()
{
    // Stamps the running program's version into General before every write.
    FGeneral->VersionMajor = ::VersionMajor.toInt();
    FGeneral->VersionMinor = ::VersionMinor.toInt();
    FGeneral->VersionLetter = ::VersionLetter;
    // Without a config file Save writes nothing.
    if (FConfigFile)
        FConfigFile->SavePersistent(IniSFSFileName, this);
}

QString TIniSFS::Folder_MyDocumentsQV() const { return FGeneral->Folder_MyDocumentsQV; }

int32_t TIniSFS::ColorScheme() const { return FGeneral->ColorScheme; }

TIniSFS* IniSFS() { return GIniSFS; }

void SetIniSFS(TIniSFS* settings)
{
    // Also hands the object to SetGeneralSettingsView, so both registrations change together;
    // nullptr clears both.
    GIniSFS = settings;
    SetGeneralSettingsView(settings);
}

// False while no settings object is registered.
bool SongFindIgnoreDiacritics() { return GIniSFS && GIniSFS->Song()->Find_IgnoreDiacritics; }
