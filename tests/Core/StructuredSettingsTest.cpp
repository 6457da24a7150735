/*
 * Tests TIniSFS, a tree of settings objects stored as one binary object stream inside the
 * structured storage file QVConfig.sfs4. Each test gets a fresh container, loads through Loaded(),
 * and reads or writes the raw stream bytes under IniSFSFileName. StoredText turns those bytes into
 * the text object form so that tests can search for property lines, and TextToBinary goes the
 * other way to feed in hand-written streams. The OSC server, its node tree and the stereo display
 * mode are process-wide, so SetUp and TearDown reset them. TearDown also unregisters the global
 * IniSFS before the container is destroyed.
 */
#include "Core/StructuredSettings.h"

#include "Core/OscServerStandIn.h"
#include "Platform/Rtl/ObjectText.h"
#include "Platform/Rtl/Streams.h"
#include "SettingsTestSupport.h"
#include "Units/FileUtils.h"
#include "Compat/Graphics/IntegerIdents.h"
#include "Units/StructuredStorage.h"

#include <gtest/gtest.h>

namespace {

class StructuredSettingsTest : public SettingsTest {
protected:
    void SetUp() override
    {
        SettingsTest::SetUp();
        // Registered before any stream conversion, so that names such as clBlack and clRed can
        // appear in the text form.
        RegisterStreamingIdents();
        ResetServer();
        SetStereoDisplayMode(0);
        // The container lives in this test's private settings folder, so nothing one test saves is
        // seen by the next.
        Config = std::make_unique<TGpStructuredStorageEx>(AppData + "QVConfig.sfs4");
    }
    void TearDown() override
    {
        // The global pointer is cleared first, before the container and the settings object it may
        // point to go away.
        SetIniSFS(nullptr);
        Config.reset();
        ResetServer();
        SettingsTest::TearDown();
    }
    static void ResetServer()
    {
        GetOSCServer().SetActive(false);
        GetOSCServer().SetPort(0);
        GetOSCNodeTree().SetFirmwareVersion(0, 0, QString());
    }
    std::unique_ptr<TIniSFS> Loaded()
    {
        // Each call builds a new TIniSFS over the same container and loads it. A test can
        // therefore compare a reloaded object with the one it saved. Load errors reach the caller
        // as exceptions.
        auto s = std::make_unique<TIniSFS>(Config.get());
        s->Load();
        return s;
    }
    QByteArray Stored() { return Config->Storage().ReadFile(IniSFSFileName); }
    void Store(const QByteArray& bytes) { Config->Storage().WriteFile(IniSFSFileName, bytes); }
    // The saved stream in the text form, one "Name = value" per line.
    QString StoredText()
    {
        TBytesStream binary(Stored());
        TMemoryStream text;
        ObjectBinaryToText(binary, text);
        return QString::fromUtf8(text.Bytes());
    }
    static QByteArray TextToBinary(const QString& text)
    {
        TBytesStream input(text.toUtf8());
        TMemoryStream output;
        ObjectTextToBinary(input, output);
        return output.Bytes();
    }

    std::unique_ptr<TGpStructuredStorageEx> Config;
};

TEST_F(StructuredSettingsTest, FirstStartGivesTheDefaults)
{
    auto s = Loaded();
    EXPECT_TRUE(s->LoadDamage().isEmpty());
    EXPECT_EQ(s->OSC()->Port(), 10023);
    EXPECT_FALSE(s->OSC()->Enabled());
    // Loading with OSC disabled must leave the process-wide server inactive.
    EXPECT_FALSE(GetOSCServer().Active());
    EXPECT_EQ(s->Song()->TitleFontHeight, 33);
    EXPECT_EQ(s->Song()->ChurchSongID_FontHeight, 33);
    EXPECT_TRUE(s->Song()->AlwaysUseTitleGap);
    EXPECT_EQ(s->Song()->ChurchSongID_Position, "bottomright");
    EXPECT_EQ(s->Song()->ChurchSongID_Field, "churchsongid");
    EXPECT_EQ(s->General()->Folder_MyDocumentsQV, "%My Documents%/Quenvaro/");
    EXPECT_EQ(s->SlideShow()->StereoFormat(), "none");
    EXPECT_EQ(StereoDisplayMode(), 0);
    EXPECT_EQ(s->SlideShow()->OpenDialogPath, GetPicturesFolder());
    EXPECT_EQ(s->Timer()->TextStyle, "B");
    EXPECT_EQ(s->Video()->DVDRenderer, "automatic");
    EXPECT_EQ(s->Midi()->MidiOut()->CommandType, "noteon");
    EXPECT_EQ(s->FormStorage()->Count(), 0);
}

TEST_F(StructuredSettingsTest, SavedStreamOmitsDefaultsAndCarriesTheVersion)
{
    auto s = Loaded();
    s->Save();
    QString text = StoredText();
    // The root object is named IniSFS and has class TIniSFS. Every property is written at one
    // level of indentation under a dotted path.
    EXPECT_TRUE(text.startsWith("object IniSFS: TIniSFS\n")) << qPrintable(text);
    // Rows marked present are written even with their initial values. Rows marked absent are
    // properties whose initial value the writer skips; they are matched by a name fragment, so any
    // line containing it fails the row.
    struct {
        const char* line;
        bool present;
    } const rows[] = {
        {"  General.VersionMajor = 6\n", true},
        {"  General.VersionMinor = 4\n", true},
        {"  General.VersionLetter = 'i'\n", true},
        {"  General.DarkMode = False\n", true},
        {"  Midi.MidiOut.Channel = 1\n", true},
        {"  Midi.MidiOut.VideoStart = -1\n", true},
        {"  Midi.MidiOut.CommandType = 'noteon'\n", true},
        {"  Midi.MidiIn.PresentationPageIdx = 0\n", true},
        {"  OSC.Enabled = False\n", true},
        {"  Output.NDISendImages = True\n", true},
        {"  Output.NDIBackgroundColor32 = clBlack\n", true},
        {"  Presentation.AspectRatio = parAuto\n", true},
        {"  FormStorage = <>\n", true},
        {"OSC.Port", false},
        {"LineSpacing", false},
        {"Video.DVDRenderer", false},
        {"OpenDialogPath", false},
        {"BGMan.UseEXIFThumbnails", false},
        {"Timer.", false},
        {"Bible.Color2ndTranslation", false},
        {"ChordsView.", false},
        {"TitleFontHeight", false},
    };
    for (const auto& row : rows)
        EXPECT_EQ(text.contains(QLatin1String(row.line)), row.present) << row.line << "\n" << qPrintable(text);
    // The properties keep their declared order: BGMan's before General's before OSC's.
    EXPECT_LT(text.indexOf("SlideShow.StereoFormat"), text.indexOf("FormStorage"));
    EXPECT_LT(text.indexOf("FormStorage"), text.indexOf("General.VersionMajor"));
    EXPECT_LT(text.indexOf("Output.NDISendPowerPoint"), text.indexOf("OSC.Enabled"));

    // Changing three skipped properties makes them appear in the stream. A double is printed with
    // eighteen decimals, a string in quotes, and a colour that has a name by that name.
    s->Song()->LineSpacing = 1.5;
    s->Video()->DVDRenderer = "evr";
    s->Timer()->TextColor = 0x0000FF;
    s->Save();
    text = StoredText();
    EXPECT_TRUE(text.contains("  Song.LineSpacing = 1.500000000000000000\n")) << qPrintable(text);
    EXPECT_TRUE(text.contains("  Video.DVDRenderer = 'evr'\n"));
    EXPECT_TRUE(text.contains("  Timer.TextColor = clRed\n"));
}

// Values that differ from those after construction in every settings object, including the
// ones whose initial value is not what the writer would skip (empty style, empty command type,
// empty renderer, line spacing 0).
void SetEverything(TIniSFS& s)
{
    s.BGMan()->UseEXIFThumbnails = false;
    s.SlideShow()->ThumbSize = 160;
    // SetStereoFormat also sets the global stereo display mode, which SetUp resets to 0.
    s.SlideShow()->SetStereoFormat("dubois");
    TFormPositionItem* item = s.FormStorage()->Add();
    item->FormName = "MainForm";
    // A negative Left checks that signed coordinates survive the stream.
    item->Left = -1500;
    item->Top = 40;
    item->Width = 1200;
    item->Height = 800;
    item->WindowState = wsMaximized;
    item->DPI = 144;
    s.FormStorage()->Add()->FormName = "TFindSongForm";
    s.General()->PresentationDisplay_DeviceName = "Monitor 2";
    s.General()->DarkMode = true;
    s.General()->ColorScheme = 2;
    s.General()->Folder_DlgImport = QString::fromUtf8("/home/ä/Import/");
    s.General()->Folder_MyDocumentsQV = "/data/qv/";
    s.Song()->ChurchSongID_Position = "topleft";
    s.Song()->ChurchSongID_FontHeight = 0;
    // SetChurchCCLI trims the surrounding whitespace, so the reload reads 12345.
    s.Song()->SetChurchCCLI(" 12345\t\r\n");
    s.Song()->AlwaysUseTitleGap = false;
    s.Song()->LineSpacing = 0.0;
    s.Song()->Find_IgnoreDiacritics = true;
    s.Song()->EditorFontSize = 14;
    s.Video()->DVDRenderer = "";
    s.Video()->OptimizeVideoResolution = false;
    s.Audio()->StartAudioWhenOpened = true;
    s.ShowAgain()->MsgRecordingSubtitles = true;
    s.Timer()->TextStyle = "";
    s.Timer()->TextColor = 0x123456;
    // A colour with the high bit set checks that a signed 32-bit value keeps its sign through the
    // stream.
    s.Bible()->Color2ndTranslation = int32_t(0xFF000005);
    s.Bible()->ShowTitle2ndTranslation = false;
    s.Presentation()->AspectRatio = par16_10;
    s.ChordsView()->FontColorChords = 0x1FFFFFFF;
    s.ChordsView()->FontStyleChords = "BI";
    s.Midi()->MidiOut()->CommandType = "";
    s.Midi()->MidiOut()->Logo = 60;
    s.Midi()->MidiIn()->ScheduleNextItem = 61;
    s.Output()->NDISendBible = false;
    s.Output()->NDIBackgroundColor32 = 0x1FFFFFFF;
    s.Output()->SongsMaxFontSize = 72;
    // The port goes through a setter, which the OSC test below shows also drives the server.
    s.OSC()->SetPort(9000);
}

TEST_F(StructuredSettingsTest, SavedStateReloadsExactly)
{
    auto s = Loaded();
    SetEverything(*s);
    s->Save();
    // first is the reference for the byte-for-byte comparison after a load and save cycle.
    const QByteArray first = Stored();

    auto again = Loaded();
    EXPECT_TRUE(again->LoadDamage().isEmpty());
    again->Save();
    // Equal bytes show that loading reads every written property and that saving a reloaded object
    // adds or drops nothing.
    EXPECT_EQ(Stored(), first) << "a reload saves the same bytes";

    EXPECT_FALSE(again->BGMan()->UseEXIFThumbnails);
    EXPECT_EQ(again->SlideShow()->StereoFormat(), "dubois");
    ASSERT_EQ(again->FormStorage()->Count(), 2);
    const TFormPositionItem* item = again->FormStorage()->GetItem(0);
    EXPECT_EQ(item->FormName, "MainForm");
    EXPECT_EQ(QRect(item->Left, item->Top, item->Width, item->Height), QRect(-1500, 40, 1200, 800));
    EXPECT_EQ(item->WindowState, wsMaximized);
    EXPECT_EQ(item->DPI, 144);
    EXPECT_EQ(again->FormStorage()->GetItem(1)->FormName, "TFindSongForm");
    EXPECT_EQ(again->General()->Folder_DlgImport, QString::fromUtf8("/home/ä/Import/"));
    EXPECT_EQ(again->General()->ColorScheme, 2);
    EXPECT_EQ(again->Song()->ChurchCCLI(), "12345");
    EXPECT_EQ(again->Song()->ChurchSongID_FontHeight, 0);
    EXPECT_FALSE(again->Song()->AlwaysUseTitleGap);
    EXPECT_EQ(again->Song()->LineSpacing, 0.0);
    EXPECT_EQ(again->Video()->DVDRenderer, "");
    EXPECT_EQ(again->Timer()->TextStyle, "") << "an empty style stays empty";
    EXPECT_EQ(again->Timer()->TextColor, 0x123456);
    EXPECT_EQ(again->Bible()->Color2ndTranslation, int32_t(0xFF000005));
    EXPECT_EQ(again->Presentation()->AspectRatio, par16_10);
    EXPECT_EQ(again->ChordsView()->FontColorChords, 0x1FFFFFFF);
    EXPECT_EQ(again->Midi()->MidiOut()->CommandType, "");
    EXPECT_EQ(again->Midi()->MidiOut()->Logo, 60);
    EXPECT_EQ(again->Midi()->MidiIn()->ScheduleNextItem, 61);
    EXPECT_EQ(again->Output()->NDIBackgroundColor32, 0x1FFFFFFF);
    EXPECT_EQ(again->OSC()->Port(), 9000);
}

TEST_F(StructuredSettingsTest, OscServerFollowsTheSettings)
{
    // Each row loads a stream that holds only OSC properties. Enabled with no Port uses 10023, and
    // a port of 0 or one above 65535 leaves the server inactive even when enabled.
    struct {
        const char* properties;
        bool active;
        int boundPort;
    } const rows[] = {
        {"  OSC.Port = 9000\n  OSC.Enabled = True\n", true, 9000},
        {"  OSC.Enabled = True\n", true, 10023},
        {"  OSC.Port = 0\n  OSC.Enabled = True\n", false, 0},
        {"  OSC.Port = 70000\n  OSC.Enabled = True\n", false, 0},
        {"  OSC.Port = 9000\n  OSC.Enabled = False\n", false, 0},
    };
    for (const auto& row : rows) {
        ResetServer();
        // arg places the row's property lines between the object header and its end marker.
        Store(TextToBinary(QStringLiteral("object IniSFS: TIniSFS\n%1end\n").arg(QLatin1String(row.properties))));
        auto s = Loaded();
        EXPECT_EQ(GetOSCServer().Active(), row.active) << row.properties;
        EXPECT_EQ(GetOSCServer().BoundPort(), row.boundPort) << row.properties;
    }
    // Loading also publishes the version from the General properties on the node tree: major 6,
    // minor 4 as two digits and letter i give 6.04i.
    EXPECT_EQ(GetOSCNodeTree().FirmwareVersion(), "6.04i");

    // A new port while listening is applied at once; the same value changes nothing.
    auto s = Loaded();
    s->OSC()->SetEnabled(true);
    s->OSC()->SetPort(9100);
    EXPECT_TRUE(GetOSCServer().Active());
    EXPECT_EQ(GetOSCServer().BoundPort(), 9100);
    // The server is stopped directly, bypassing the settings, so the next call can show whether
    // SetPort restarts it.
    GetOSCServer().SetActive(false);
    s->OSC()->SetPort(9100);
    EXPECT_FALSE(GetOSCServer().Active()) << "setting the value it has does nothing";
    // Port 0 stops the server; the next valid port starts it again because OSC is still enabled.
    s->OSC()->SetPort(0);
    EXPECT_FALSE(GetOSCServer().Active());
    s->OSC()->SetPort(9200);
    EXPECT_TRUE(GetOSCServer().Active());
    s->OSC()->SetEnabled(false);
    EXPECT_FALSE(GetOSCServer().Active());
    EXPECT_EQ(GetOSCServer().BoundPort(), 0);
}

TEST_F(StructuredSettingsTest, StereoFormatSetsTheDisplayMode)
{
    // Only exact lowercase names map to a mode. A name in another case, an unknown name or an
    // empty one gives 0.
    const std::pair<const char*, int> rows[] = {
        {"none", 0}, {"redcyan", 3}, {"dubois", 4}, {"bw", 2}, {"RedCyan", 0}, {"anaglyph", 0}, {"", 0},
    };
    TSlideShowSettings s;
    for (const auto& [name, mode] : rows) {
        // Setting 99 before each call proves that the setter writes the mode every time, including
        // when the result is 0.
        SetStereoDisplayMode(99);
        s.SetStereoFormat(name);
        EXPECT_EQ(StereoDisplayMode(), mode) << name;
    }
}

TEST_F(StructuredSettingsTest, OtherVersionsLoadWhatTheyShare)
{
    // Written by hand as a newer version might: unknown objects and properties, a value of the
    // wrong kind and an unknown enumeration name are skipped one by one.
    QFile fixture(QString::fromUtf8(QV_TEST_DATA) + "/settings/IniSFS-newer.txt");
    ASSERT_TRUE(fixture.open(QIODevice::ReadOnly));
    // The hand-written text is converted to binary first, because Load reads the binary stream.
    Store(TextToBinary(QString::fromUtf8(fixture.readAll())));
    auto s = Loaded();
    // Unknown names and values of the wrong kind are skipped, not reported, so LoadDamage stays
    // empty.
    EXPECT_TRUE(s->LoadDamage().isEmpty());
    EXPECT_EQ(s->Song()->TitleFontName, "Noto Sans");
    EXPECT_EQ(s->Song()->EditorFontSize, 0) << "a text where a number belongs is skipped";
    EXPECT_EQ(s->Song()->MaxLinesPerPage, 8);
    EXPECT_EQ(s->Presentation()->AspectRatio, parAuto) << "unknown name skipped";
    EXPECT_EQ(s->Timer()->TextStyle, "I");
    EXPECT_EQ(s->Bible()->Color2ndTranslation, 0x0000FF);
    ASSERT_EQ(s->FormStorage()->Count(), 1);
    EXPECT_EQ(s->FormStorage()->GetItem(0)->FormName, "MainForm");
    EXPECT_EQ(s->FormStorage()->GetItem(0)->Width, 1024);
    EXPECT_EQ(s->OSC()->Port(), 9000);
}

TEST_F(StructuredSettingsTest, DamagedStreamKeepsTheObjectsBeforeTheDamage)
{
    auto s = Loaded();
    s->General()->ColorScheme = 2;
    s->Song()->TitleFontName = "Noto Sans";
    s->Timer()->TextStyle = "I";
    s->Timer()->TextColor = 0x00FF00;
    s->Output()->TextFileName = "/tmp/out.txt";
    s->OSC()->SetPort(9000);
    s->Save();
    const QByteArray whole = Stored();
    // TextColor is written before TextStyle. These two name offsets in the binary stream are where
    // the damage is placed.
    const qsizetype timer = whole.indexOf("Timer.TextColor");
    const qsizetype style = whole.indexOf("Timer.TextStyle");
    ASSERT_GT(timer, 0);
    ASSERT_GT(style, timer);

    struct {
        const char* what;
        QByteArray bytes;
    } const rows[] = {
        {"cut inside Timer.TextStyle", whole.left(style + 18)},
        {"cut before the end markers", whole.left(whole.size() - 1)},
        {"value type of TextStyle broken", QByteArray(whole).replace(style + 15, 1, "\x7F")},
        {"name length of TextColor too long", QByteArray(whole).replace(timer - 1, 1, "\xFF")},
    };
    for (const auto& row : rows) {
        Store(row.bytes);
        auto d = Loaded();
        EXPECT_FALSE(d->LoadDamage().isEmpty()) << row.what;
        EXPECT_EQ(d->General()->ColorScheme, 2) << row.what;
        EXPECT_EQ(d->Song()->TitleFontName, "Noto Sans") << row.what;
        // Cutting only the final byte keeps Timer's values, yet OSC, the last object, still loses
        // its port.
        if (QByteArray(row.what).startsWith("cut before")) {
            EXPECT_EQ(d->Timer()->TextStyle, "I") << row.what;
            EXPECT_EQ(d->OSC()->Port(), 10023) << "the last object may hold the fault";
        } else {
            // In the other rows Timer and the objects the test checks after it keep their initial
            // values, while General and Song, loaded before the damage, keep theirs.
            EXPECT_EQ(d->Timer()->TextStyle, "B") << row.what << ": the damaged object keeps its defaults";
            EXPECT_EQ(d->Timer()->TextColor, 0xFFFFFF) << row.what;
            EXPECT_EQ(d->Output()->TextFileName, "") << row.what;
            EXPECT_EQ(d->OSC()->Port(), 10023) << row.what;
        }
        EXPECT_EQ(d->Song()->ChurchSongID_Position, "bottomright") << "the text defaults are filled";
    }

    // A stream whose header is broken reads nothing and says which file.
    Store(QByteArray("TPF0\x07TIniSFS", 12));
    auto d = std::make_unique<TIniSFS>(Config.get());
    try {
        d->Load();
        ADD_FAILURE() << "no error";
    } catch (const EReadError& e) {
        // The message starts with the stream's name in the container, so the user can tell which
        // file failed.
        EXPECT_TRUE(e.Message().startsWith("IniSFS.cfg: ")) << qPrintable(e.Message());
    }
    // The refused load changes nothing, so even General stays at its initial values.
    EXPECT_EQ(d->General()->ColorScheme, 0);
    Store("not a stream");
    // Bytes that are not a stream at all raise the same error type.
    EXPECT_THROW(d->Load(), EReadError);
}

TEST_F(StructuredSettingsTest, EveryDamageLoadsOrRaisesAReadError)
{
    auto s = Loaded();
    SetEverything(*s);
    s->Save();
    const QByteArray whole = Stored();
    // A container that cannot be created works in memory: thousands of saves to disk would
    // take too long.
    Config = std::make_unique<TGpStructuredStorageEx>(Root.filePath("missing/QVConfig.sfs4"));
    // A non-empty CreationErrorMsg confirms that the in-memory fallback is in effect.
    ASSERT_FALSE(Config->CreationErrorMsg().isEmpty());
    int loaded = 0, refused = 0;
    // A changed byte at every even offset, a cut at every odd length.
    for (qsizetype i = 0; i < whole.size(); ++i) {
        // Even offsets get one byte flipped with 0x5A, and odd offsets become cut lengths, so each
        // offset is damaged in exactly one way.
        Store(i % 2 ? whole.left(i) : QByteArray(whole).replace(i, 1, QByteArray(1, char(whole[i] ^ 0x5A))));
        // Only EReadError is caught; any other exception escapes and fails the test.
        try {
            Loaded();
            ++loaded;
        } catch (const EReadError&) {
            ++refused;
        }
    }
    EXPECT_GT(loaded, refused) << "only a damaged header refuses the whole stream";
}

TEST_F(StructuredSettingsTest, RegistersAsTheGeneralSettingsView)
{
    auto s = Loaded();
    // With no object registered the helper reads false.
    EXPECT_FALSE(SongFindIgnoreDiacritics());
    // SetIniSFS publishes s both as the global IniSFS and as the general settings view. The view
    // reads the current fields, so later changes show through without another call.
    SetIniSFS(s.get());
    EXPECT_EQ(IniSFS(), s.get());
    EXPECT_EQ(GeneralSettingsView(), s.get());
    s->General()->ColorScheme = 2;
    s->General()->Folder_MyDocumentsQV = "/data/qv/";
    EXPECT_EQ(GeneralSettingsView()->ColorScheme(), 2);
    EXPECT_EQ(GeneralSettingsView()->Folder_MyDocumentsQV(), "/data/qv/");
    s->Song()->Find_IgnoreDiacritics = true;
    EXPECT_TRUE(SongFindIgnoreDiacritics());
    // Destroying the object clears both globals, so no view outlives it.
    s.reset();
    EXPECT_EQ(IniSFS(), nullptr);
    EXPECT_EQ(GeneralSettingsView(), nullptr);
}

TEST_F(StructuredSettingsTest, ShowAgainResetShowsEveryMessage)
{
    TShowAgainSettings s;
    s.ScheduleImportReplaceFile = s.DVDRendererChanged = s.SongSelectImportInfo = true;
    s.SongSelectImportInfo2 = s.MsgWin7Starter = s.MsgRecordingSubtitles = true;
    // Reset clears every show-again flag, so each suppressed message is shown again.
    s.Reset();
    EXPECT_FALSE(s.ScheduleImportReplaceFile || s.DVDRendererChanged || s.SongSelectImportInfo ||
                 s.SongSelectImportInfo2 || s.MsgWin7Starter || s.MsgRecordingSubtitles);
}

} // namespace
