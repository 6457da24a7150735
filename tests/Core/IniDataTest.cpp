#include "Core/DefaultTexts.h"
#include "Platform/Rtl/FormatSettings.h"
#include "SettingsTestSupport.h"
#include "Units/FileUtils.h"
#include "Units/IniFiles.h"
#include "Units/NumberConversions.h"
#include "Units/StructuredStorage.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

namespace {

// Python's configparser reads the file as it is on disk; answers {"order": [...], "values": {...}}.
QJsonObject ReadWithConfigParser(const QByteArray& bytes)
{
    // The script decodes stdin as UTF-16, letting the byte-order mark pick the byte order.
    // strict=True rejects duplicate sections or keys, optionxform=str keeps the case of keys, and
    // interpolation is off so values containing % are read raw. If Python fails, the output is not
    // JSON, the object is empty, and the comparisons fail.
    const QByteArray out = RunPython(QStringLiteral(
        "import configparser, json, sys\n"
        "cp = configparser.ConfigParser(interpolation=None, strict=True)\n"
        "cp.optionxform = str\n"
        "cp.read_string(sys.stdin.buffer.read().decode('utf-16'))\n"
        "print(json.dumps({'order': cp.sections(), 'values': {s: list(cp[s].items()) for s in cp.sections()}}))\n"),
        bytes);
    return QJsonDocument::fromJson(out).object();
}

class IniDataTest : public SettingsTest {
protected:
    // AppData already ends in a separator, so the file name is appended directly.
    QString IniName() const { return AppData + "Quenvaro.ini"; }
    void WriteIni(const QString& text) { WriteBytes(IniName(), Utf16(text)); }
    // The TIniData is built without a structured config store and reads the file during
    // construction, so a test must write the file before calling Load.
    std::unique_ptr<TIniData> Load() { return std::make_unique<TIniData>(nullptr); }
};

TEST_F(IniDataTest, NewFileIsWrittenInOrderAndReadByConfigParser)
{
    auto ini = Load();
    ini->RecentSchedules().Add("/s/Sunday.col");
    ini->Save();
    const QByteArray bytes = ReadBytes(IniName());
    ASSERT_TRUE(bytes.startsWith("\xFF\xFE")) << "UTF-16 LE with a byte-order mark";
    // Owner-only mode is checked on a file the save has just created.
    EXPECT_EQ(ModeOf(IniName()), mode_t(0600)) << "settings files are created owner-only";

    const QJsonObject parsed = ReadWithConfigParser(bytes);
    // This is the section order of a file created from nothing. Sections with both German and
    // English names are written as separate sections.
    const QStringList order{"General", "Quenvaro", "Folien", "Folders-OSX", "Video", "Song", "Schedule",
                            "Bible", "BackgroundImages", "NeverShowAgain", "Print", "Display", "Anzeige",
                            "sonstiges", "Other", "Editor", "Message", "Remote", "RecentSchedules"};
    EXPECT_EQ(parsed["order"].toVariant().toStringList(), order);

    // Every default as written (Booleans "1"/"0"), in the order of writing.
    const QMap<QString, QStringList> expected{
        {"Quenvaro", QStringList{"Version=6.04i", "VersionMinor=04", "VersionMajor=6"}},
        {"General", QStringList{"ToolbarsVersion=0", "ShadowDepth=-1", "OutlineWidth=2", "FrameWidth=5", "FramePadding=5", "ShadingPadding=4",
          "ShadingMinWidth=0", "DisableMonitorOff=0", "DisableStandBy=0", "NoSaveSettings=0", "NoAutoSaveCollection=0",
          "Transition=xfade", "TransitionText=", "TransitionSlideShow=", "TransitionDuration=768",
          "TransitionDurationText=768", "TransitionDurationSlideShow=1152", "DisableAntiAlias=0",
          "LiveVideoInput=disabled", "ScheduleDefaultLabelColor=4227327", "ScheduleDefaultLabelBGColor=536870912",
          "NoNewCollectionWarning=0", "VisibleThumbNailsPerRow=3", "SwapArrowKeys=0",
          QStringLiteral("Language=") + (IsGermanUILanguage() ? "Deutsch" : "English"), "SearchAsYouType=1",
          "Find_AddToAblaufPlanOnOK=1", "Find_UpdateSongIndexOnDialogOpen=1", "PresentationMouseActionLeftBtn=none",
          "PresentationMouseActionMiddleBtn=none", "PresentationMouseActionRightBtn=pmba_close",
          "PresentationMouseActionWheelUp=none", "PresentationMouseActionWheelDown=none", "ThumbnailsMarkerWidth=3",
          "ShowCommentPanel=1", "CCLIAutomatedReporting=0"}},
        {"Folders-OSX", QStringList{"FolienBaseDir=%My Documents%/Quenvaro/Songs/", "VideoBaseDir=%My Documents%/Quenvaro/Videos/",
          "HintergrundBaseDir=" + DefaultBackgroundsFolder(), "DrawingPad=DrawingPad/", "PlugIns=PlugIns/"}},
        {"Video", QStringList{"Path_VLCPlayer_OSX="}},
        {"Folien", QStringList{"DefaultFontName=Arial", "FontNameLang2=", "FontNameLang3=", "FontNameLang4=", "TextPosition=0",
          "TextPositionCustom=0", "MinFontSize=10", "MaxFontSize=30", "UseMaxFontSizeOnEveryPage=0", "LineSpacing=1.3",
          "TranslationFontSize=80", "ChordFontPercent=100", "ChordFontMin=35", "ChordFontMax=40", "ShowChords=0",
          "TextPreview=0", "ShowCopyright=1", "CopyrightStyle=IL", "CopyrightFontSize=11", "CopyrightFont=",
          "LangChords=lang_all", "DisableScreenSaver=1", "QuickfindLength=4", "VideoOverlayEnable=0",
          "TitlePosition=firstpage", "TitleVPosition=50", "ShowTitle=1", "VideoOverlayKeyingColor=0", "Color0=65535",
          "Color1=16777215", "Color2=16743805", "Color3=8454143", "Color4=7457588", "ColorChords=103422",
          "ColorCopyright=65535", "ColorTPreviewLinks=8421440", "ColorTPreviewRechts=12632256"}},
        {"Song", QStringList{"TextPreviewNearSong=0", "CopyrightOnPage=L"}},
        {"Schedule", QStringList{"ScheduleLoadAutoSaveOnStartup=1", "Alignment=2", "WidthPercent=18.8"}},
        {"Bible", QStringList{"ColorTitle=65535", "ColorText=16777215", "ColorVerseNr=255", "ColorCopyright=65535", "MaxFontSize=30",
          "MinFontSize=20", "TitleFontSize=25", "LineSpacing=1.3", "FontName=Arial", "FontName2ndTranslation=",
          "TitleStyle=BUC", "TextStyle=L", "TextStyle2ndTranslation=L", "CopyrightFontSize=20", "BibleCaptionLang=",
          "ShowVerseNr=1", "ShowCopyright=1", "Background=color://$000000", "Name="}},
        {"BackgroundImages", QStringList{"1=", "2=", "3=", "4=", "5=", "6=", "7=", "8=", "9=", "10=", "DefaultBackground=Default.png"}},
        {"NeverShowAgain", QStringList{"DefaultBackgroundChanged=0", "TipsOnStartUp=0"}},
        {"Print", QStringList{"Layout=0", "PrintSelectedLangsOnly=0", "Print2A5PerPage=0", "Print2A5PerPageNotIdentical=0"}},
        {"Display", QStringList{"MonitorPresentationDest=automatic", "MonitorStageDest=disabled", "MonitorAdditionalDest=disabled"}},
        {"Anzeige", QStringList{"NextItemSeconds=6"}},
        {"sonstiges", QStringList{"Logo=", "PowerPointUseAnimations=1"}},
        {"Other", QStringList{"PowerPointHideMousePointer=1"}},
        {"Editor", QStringList{"DragnDrop=0", "RightLinePos=70", "FontName=", "FontSize=9"}},
        {"Message", QStringList{"TextColor=255", "BGColor=128", "TextStyle=", "Transparency=40", "Scroll=0", "FlashIn=0", "FontSize=20",
          "FullWidth=1", "Position=0", "Speed=2", "Font=", "Count=0"}},
        {"Remote", QStringList{"Active=0", "Port=19150", "ClientHost=", "ClientPort=19150"}},
        {"RecentSchedules", QStringList{"1=/s/Sunday.col"}},
    };
    // Each section is a list of [key, value] pairs. Joining them as key=value compares both the
    // set of keys and their written order, section by section.
    const QJsonObject values = parsed["values"].toObject();
    for (auto it = expected.begin(); it != expected.end(); ++it) {
        QStringList got;
        for (const QJsonValue& pair : values[it.key()].toArray())
            got << pair[0].toString() + '=' + pair[1].toString();
        EXPECT_EQ(got, it.value()) << "keys and their order: " << it.key().toStdString();
    }
}

TEST_F(IniDataTest, SavingKeepsTheSectionsAndKeysOfTheFileRead)
{
    // The file's own sections first, in its order, then the new ones; unknown keys stay.
    WriteIni("[editor]\nFontSize=12\n[Custom]\nmine=1\n[Folien]\nMinFontSize=12\nOwnKey=x\n");
    auto d = Load();
    // The lower-case [editor] section is read as Editor.
    EXPECT_EQ(d->Editor_FontSize, 12) << "section names without regard to case";
    d->Save();
    const QJsonObject parsed = ReadWithConfigParser(ReadBytes(IniName()));
    const QStringList order = parsed["order"].toVariant().toStringList();
    ASSERT_GE(order.size(), 4);
    // The file's own sections come first, in its order and with its spelling of names, then the
    // sections new to it starting with General.
    EXPECT_EQ(order.mid(0, 4), QStringList({"editor", "Custom", "Folien", "General"}));
    const QJsonArray folien = parsed["values"].toObject()["Folien"].toArray();
    // The file's key and its unknown key keep the first two places in Folien. Defaults come after
    // them.
    EXPECT_EQ(folien[0][0].toString() + "=" + folien[0][1].toString(), "MinFontSize=12");
    EXPECT_EQ(folien[1][0].toString() + "=" + folien[1][1].toString(), "OwnKey=x");
    EXPECT_EQ(parsed["values"].toObject()["Custom"].toArray()[0][1].toString(), "1");
}

TEST_F(IniDataTest, ClampsAndDerivedValues)
{
    const struct {
        const char* Text;
        std::function<void(const TIniData&)> Check;
    } cases[] = {
        {"[Folien]\nMinFontSize=0\nMaxFontSize=250", [](const TIniData& d) {
             EXPECT_EQ(d.MinFontSize, 1);
             EXPECT_EQ(d.MaxFontSize, 100);
             EXPECT_EQ(d.BibleMaxFontSize, 100) << "the Bible maximum defaults to the limited one";
         }},
        {"[Folien]\nMinFontSize=250\nMaxFontSize=-7", [](const TIniData& d) {
             EXPECT_EQ(d.MinFontSize, 100);
             EXPECT_EQ(d.MaxFontSize, -7) << "no lower limit";
             EXPECT_EQ(d.BibleMinFontSize, 1);
         }},
        {"[Folien]\nMaxFontSize=24\n[Bible]\nMinFontSize=50\nTitleFontSize=99\nLineSpacing=3", [](const TIniData& d) {
             // The Bible minimum is capped at the slide maximum (24) and is at least 1, which is
             // why a slide maximum of -7 gives 1. The Bible title size is limited to 1..60 and the
             // Bible line spacing to 0.5..2.5, and "0,4" is accepted with a comma.
             EXPECT_EQ(d.BibleMinFontSize, 24);
             EXPECT_EQ(d.BibleTitleFontSize, 60);
             EXPECT_EQ(d.BibleLineSpacing, 2.5);
         }},
        {"[Bible]\nLineSpacing=0,4\nTitleFontSize=0", [](const TIniData& d) {
             EXPECT_EQ(d.BibleLineSpacing, 0.5);
             EXPECT_EQ(d.BibleTitleFontSize, 1);
         }},
        {"[Song]\nCopyrightOnPage=f", [](const TIniData& d) { EXPECT_EQ(d.CopyrightOnPage, u'F'); }},
        {"[Song]\nCopyrightOnPage=xy", [](const TIniData& d) { EXPECT_EQ(d.CopyrightOnPage, u'L'); }},
        {"[Song]\nCopyrightOnPage=", [](const TIniData& d) { EXPECT_EQ(d.CopyrightOnPage, u'L'); }},
        {"[Song]\nCopyrightOnPage=#", [](const TIniData& d) { EXPECT_EQ(d.CopyrightOnPage, u'#'); }},
        {"[Folien]\nShowTitle=0", [](const TIniData& d) { EXPECT_EQ(d.TitlePosition, "hidden"); }},
        {"[Folien]\nTitlePosition=everypage\nShowTitle=0", [](const TIniData& d) { EXPECT_EQ(d.TitlePosition, "everypage"); }},
        {"[General]\nVisibleThumbNails=16", [](const TIniData& d) { EXPECT_EQ(d.VisibleThumbnailsPerRow, 4); }},
        {"[General]\nVisibleThumbNails=10", [](const TIniData& d) { EXPECT_EQ(d.VisibleThumbnailsPerRow, 3); }},
        {"[General]\nVisibleThumbNails=-4", [](const TIniData& d) { EXPECT_EQ(d.VisibleThumbnailsPerRow, 0); }},
        {"[General]\nVisibleThumbNails=12", [](const TIniData& d) { EXPECT_EQ(d.VisibleThumbnailsPerRow, 3); }},
        {"[General]\nVisibleThumbNails=16\nVisibleThumbNailsPerRow=5", [](const TIniData& d) { EXPECT_EQ(d.VisibleThumbnailsPerRow, 5); }},
        {"[Folien]\nQuickfindLength=-3\n[Editor]\nFontSize=2", [](const TIniData& d) {
             // QuickfindLength is at least 1, and the editor font size is limited to 5..40.
             EXPECT_EQ(d.QuickfindLength, 1);
             EXPECT_EQ(d.Editor_FontSize, 5);
         }},
        {"[Editor]\nFontSize=41", [](const TIniData& d) { EXPECT_EQ(d.Editor_FontSize, 40); }},
        {"[Folien]\nLineSpacing=1,5\n[Anzeige]\nNextItemSeconds=2.25", [](const TIniData& d) {
             EXPECT_EQ(d.ParagraphLineSpacing(), 1.5);
             EXPECT_EQ(d.NextItemSeconds, 2.25);
         }},
        {"[Folien]\nVideoOverlayKeyingColor=$800000\nColor0=0x1F", [](const TIniData& d) {
             // Both $ and 0x prefixes are read as hexadecimal. $800000 is the second colour of the
             // overlay key table tested below, so its index is 1.
             EXPECT_EQ(d.VideoOverlayKeyingColorIndex(), 1);
             EXPECT_EQ(d.Colors[0], 31) << "hexadecimal values";
         }},
        {"[Print]\nLayout=2", [](const TIniData& d) { EXPECT_EQ(d.PrintLayout, 2); }},
        {"[Print]\nLayout=3", [](const TIniData& d) {
             // Only layouts 0 to 2 exist, so 3 falls back to 0. The print settings list holds
             // three items.
             EXPECT_EQ(d.PrintLayout, 0) << "one of the three layouts";
             EXPECT_THROW(PrintSettingsList()->GetItem(3), EListError);
         }},
        {"[General]\nPresentationSize= 10, 20 ,x,40", [](const TIniData& d) {
             EXPECT_EQ(d.PresentationSize.left(), 10);
             EXPECT_EQ(d.PresentationSize.top(), 20);
             EXPECT_EQ(d.PresentationSize.right(), 0);
             EXPECT_EQ(d.PresentationSize.bottom(), 40);
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Text);
        // The file is rewritten and loaded fresh for every case, so no case sees another case's
        // values.
        WriteIni(QString::fromUtf8(c.Text));
        c.Check(*Load());
    }
}

TEST_F(IniDataTest, ValuesThatDoNotParseFallBackToTheirDefaults)
{
    // Each damaged value falls back to its own default. Integers reject words, exponent notation
    // and values beyond 32 bits. Floats reject nan, inf and text. A boolean rejects "maybe".
    WriteIni("[Folien]\nMinFontSize=ten\nMaxFontSize=99999999999\nLineSpacing=abc\nShowCopyright=maybe\n"
             "[Bible]\nLineSpacing=nan\nMinFontSize=\n[General]\nPresentationSize=1,2,99999999999,4\n"
             "TransitionDuration=1e3\n[Schedule]\nWidthPercent=inf\n[Anzeige]\nNextItemSeconds=--\n"
             "[Remote]\nPort=x\n[Message]\nTransparency=lots\n[PrintSettings - 0]\nCopyrightFontSize=big\nAlign=\n");
    auto d = Load();
    EXPECT_EQ(d->MinFontSize, 10);
    EXPECT_EQ(d->MaxFontSize, 30);
    EXPECT_EQ(d->ParagraphLineSpacing(), 1.3);
    EXPECT_TRUE(d->ShowCopyright);
    EXPECT_EQ(d->BibleLineSpacing, 1.3);
    EXPECT_EQ(d->BibleMinFontSize, 20);
    // One out-of-range part rejects the whole rectangle, unlike the unparsable part at 654.
    EXPECT_EQ(d->PresentationSize, StrToRect("0,0,0,0"));
    EXPECT_EQ(d->TransitionDuration, 768);
    EXPECT_FLOAT_EQ(d->Schedule_WidthPercent, 18.8f);
    EXPECT_EQ(d->NextItemSeconds, 6.0);
    EXPECT_EQ(d->Remote().Port, 19150);
    EXPECT_EQ(d->Msg().BGTransparency(), 40);
    // A damaged key in a print-settings section also falls back, here to 10.5.
    EXPECT_EQ(PrintSettingsList()->GetItem(0).CopyrightFontSize, 10.5);
    EXPECT_EQ(d->Editor_FontSize, 9) << "keys after the damaged ones are still read";
}

TEST_F(IniDataTest, EmptyOrCutFilesGiveTheDefaults)
{
    // The inputs are an empty file, a bare byte-order mark, a single odd byte, a section header
    // cut mid-name, and a complete header with no keys. Each must load the defaults without
    // failing.
    for (const QByteArray& bytes : {QByteArray(), QByteArray("\xFF\xFE"), QByteArray("\xFF"),
                                    QByteArray("\xFF\xFE[\0F\0", 6), QByteArray("\xFF\xFE[\0G\0e\0n\0]\0\n", 13)}) {
        SCOPED_TRACE(bytes.toHex().toStdString());
        WriteBytes(IniName(), bytes);
        auto d = Load();
        EXPECT_EQ(d->MinFontSize, 10);
        EXPECT_EQ(d->TransitionType, 1);
        EXPECT_EQ(d->RecentSchedules().Count(), 0);
    }
}

TEST_F(IniDataTest, Transitions)
{
    const struct {
        const char* Text;
        int16_t Value;
        bool Message;
    } cases[] = {
        {"", 0, false}, {"xfade", 1, false}, {"same", -1, false}, {"random", -2, false}, {"random_extra", -3, false},
        {"17", 17, false}, {"163", 163, false}, {"$A", 10, false}, {"-5", -5, false},
        {"\u0661\u0667", 17, false}, {"\u0967\u096C\u096A", 0, true}, {"-40000", 0, true},
        {"164", 0, true}, {"Xfade", 0, true}, {"fade", 0, true}, {"0x1F", 0, true},
    };
    for (const auto& c : cases) {
        Messages.clear();
        EXPECT_EQ(TextToTransition(QString::fromUtf8(c.Text)), c.Value) << c.Text;
        EXPECT_EQ(Messages.size(), c.Message ? 1 : 0) << c.Text;
        if (c.Message) {
            // The message is the fixed text followed directly by the rejected input.
            EXPECT_EQ(Messages.value(0), QStringLiteral("Unknown Transition :") + QString::fromUtf8(c.Text));
        }
    }
    // Non-negative values are written as numbers, and the negative ones as their names.
    EXPECT_EQ(TransitionToText(17), "17");
    EXPECT_EQ(TransitionToText(-3), "random_extra");

    WriteIni("[General]\nTransition=Xfade\nTransitionText=\nTransitionSlideShow=same\n");
    Messages.clear();
    auto d = Load();
    // While loading, the unknown name gives 0 with one message. The empty TransitionText gives 0
    // without a message.
    EXPECT_EQ(d->TransitionType, 0);
    EXPECT_EQ(d->TransitionTypeSlideShow, -1);
    EXPECT_EQ(Messages.size(), 1);
}

TEST_F(IniDataTest, SavingAgainChangesNothing)
{
    WriteIni("[Schedule]\nWidthPercent=21,37\n[Folien]\nLineSpacing=1.3\nFontNameLang3=Gentium\nFontNameLang4=Noto Sans\n");
    auto d = Load();
    // The comma separator is accepted when reading.
    EXPECT_FLOAT_EQ(d->Schedule_WidthPercent, 21.37f);
    d->Save();
    const QByteArray first = ReadBytes(IniName());
    // The first two bytes are the byte-order mark, so the rest is decoded as UTF-16 code units to
    // search the text.
    EXPECT_TRUE(QString::fromUtf16(reinterpret_cast<const char16_t*>(first.constData() + 2), (first.size() - 2) / 2)
                    .contains("WidthPercent=21.37\n"))
        << "the exact value, not a rounded one";
    auto again = Load();
    EXPECT_EQ(again->Schedule_WidthPercent, d->Schedule_WidthPercent);
    EXPECT_EQ(again->FontNameLang3, "Gentium");
    EXPECT_EQ(again->FontNameLang4, "Noto Sans");
    again->Save();
    // A second load and save must produce exactly the same bytes, so no value drifts through
    // rounding or reordering.
    EXPECT_EQ(ReadBytes(IniName()), first);
}

TEST_F(IniDataTest, FloatsUseTheLocaleSeparator)
{
    const TFormatSettings saved = FormatSettings();
    // Only the save runs with a comma separator. The global is restored before any assertion, so a
    // failure cannot leave the comma set for later tests.
    FormatSettings().DecimalSeparator = u',';
    auto d = Load();
    d->Save();
    FormatSettings() = saved;
    const QJsonObject values = ReadWithConfigParser(ReadBytes(IniName()))["values"].toObject();
    QMap<QString, QString> folien;
    for (const QJsonValue& pair : values["Folien"].toArray())
        folien[pair[0].toString()] = pair[1].toString();
    EXPECT_EQ(folien["LineSpacing"], "1,3");
    // The reader accepts either separator, so "1,3" loads back as 1.3.
    EXPECT_EQ(Load()->ParagraphLineSpacing(), 1.3) << "read back with either separator";
}

TEST_F(IniDataTest, NoSaveSettingsAndUnreadableFilesAreNeverWritten)
{
    // With NoSaveSettings set, both Save and SavePresentationSize leave the file byte for byte as
    // it was, and also leave the in-memory INI untouched.
    WriteIni("[General]\nNoSaveSettings=1\nToolbarsVersion=3\n");
    const QByteArray before = ReadBytes(IniName());
    auto d = Load();
    d->ToolbarsVersion = 9;
    d->PresentationSize = QRect(QPoint(1, 2), QPoint(3, 4));
    d->SavePresentationSize();
    d->Save();
    EXPECT_EQ(ReadBytes(IniName()), before);
    EXPECT_EQ(d->IniFile().ReadString("General", "PresentationSize", "none"), "none");

    d->NoSaveSettings = false;
    d->SavePresentationSize();
    // The rectangle from (1, 2) to (3, 4) is written as left, top, right, bottom, separated by a
    // comma and a space.
    EXPECT_EQ(d->IniFile().ReadString("General", "PresentationSize", ""), "1, 2, 3, 4");

    // A settings file that cannot be read: defaults, an error, and the file is left alone.
    QFile::remove(IniName());
    // A directory at the file's path makes reading fail. The result is defaults, a LoadError, one
    // message, and a Save that does not touch the path.
    QDir().mkpath(IniName());
    Messages.clear();
    auto broken = Load();
    EXPECT_FALSE(broken->LoadError().isEmpty());
    EXPECT_EQ(Messages.size(), 1);
    EXPECT_EQ(broken->MinFontSize, 10);
    broken->Save();
    EXPECT_TRUE(QFileInfo(IniName()).isDir());
}

TEST_F(IniDataTest, AFileThatCannotBeWrittenIsReportedToTheCaller)
{
    // The settings folder cannot be made: a file stands where it should be.
    WriteBytes(Root.filePath("blocker"), "x");
    TIniData d(nullptr, Root.filePath("blocker/Quenvaro.ini"));
    d.ToolbarsVersion = 4;
    EXPECT_THROW(d.Save(), Exception);
    // The failing Save must not write the second settings file into that folder either.
    EXPECT_FALSE(QFileInfo::exists(Root.filePath("blocker/RemoteSecrets.ini")));
}

TEST_F(IniDataTest, RecentSchedules)
{
    QString text = "[RecentSchedules]\n";
    // Keys are written from 12 down to 1 with padded values, and an empty duplicate of key 3
    // follows them. Loading keeps ten entries in key order, with spaces and tabs trimmed.
    for (int n = 12; n >= 1; --n)
        text += QStringLiteral("%1=  /s/%1.col\t\n").arg(n);
    text += "3=\n";
    WriteIni(text);
    auto d = Load();
    ASSERT_EQ(d->RecentSchedules().Count(), 10);
    EXPECT_EQ(d->RecentSchedules()[0], "/s/1.col");
    EXPECT_EQ(d->RecentSchedules()[9], "/s/10.col");
    d->RecentSchedules().Add("/s/x.col");
    d->RecentSchedules().Add("/s/y.col");
    d->Save();
    auto again = Load();
    // Saving writes every entry, 12 in all, with the newest additions last. The older
    // VisibleThumbNails key is not written back.
    EXPECT_EQ(again->IniFile().ReadString("RecentSchedules", "12", ""), "/s/y.col") << "saved without a limit";
    EXPECT_FALSE(again->IniFile().ValueExists("General", "VisibleThumbNails"));
}

TEST_F(IniDataTest, BackgroundPathsAreWrittenRelativeToTheBackgroundFolder)
{
    auto d = Load();
    d->SetFolder_BackgroundImages(Root.filePath("bg/"));
    // The data is installed globally before saving, together with its background folder, because
    // paths are written relative to that folder.
    SetIniData(d.get());
    d->BackgroundImages[1] = Root.filePath("bg/sub/a.jpg");
    d->BackgroundImages[2] = Root.filePath("other/b.jpg");
    d->BibleBackground = "color://$000000";
    d->LogoFileName = Root.filePath("bg/logo.png");
    d->Save();
    auto again = Load();
    EXPECT_EQ(again->BackgroundImages[1], "sub/a.jpg");
    EXPECT_EQ(again->BackgroundImages[2], "../other/b.jpg");
    EXPECT_EQ(again->BibleBackground, "color://$000000");
    EXPECT_EQ(again->LogoFileName, "logo.png");
}

TEST_F(IniDataTest, DefaultBackgroundFolderFollowsWhatExists)
{
    // "Hintergrund" where only that folder exists or the interface is German; "Backgrounds"
    // whenever that folder exists.
    const QString base = Home + "/Documents/Quenvaro/";
    // When neither folder exists, the name depends on the interface language.
    const QString neither = IsGermanUILanguage() ? "Hintergrund" : "Backgrounds";
    EXPECT_EQ(Load()->HintergrundBaseDir, "%My Documents%/Quenvaro/" + neither + "/");
    QDir().mkpath(base + "Hintergrund");
    EXPECT_EQ(Load()->HintergrundBaseDir, "%My Documents%/Quenvaro/Hintergrund/");
    QDir().mkpath(base + "Backgrounds");
    EXPECT_EQ(Load()->HintergrundBaseDir, "%My Documents%/Quenvaro/Backgrounds/");
    WriteIni("[Folders-OSX]\nHintergrundBaseDir=/srv/bg/\n");
    EXPECT_EQ(Load()->HintergrundBaseDir, "/srv/bg/") << "a stored folder wins";
}

TEST_F(IniDataTest, CopyrightTemplateLivesInTheConfigFile)
{
    TGpStructuredStorageEx config(AppData + "QVConfig.sfs4");
    SetLanguageDefaultsGerman();
    CopyrightDisplayTemplate.clear();
    auto d = std::make_unique<TIniData>(&config);
    // A TIniData built on storage that lacks the template sets the global template to the current
    // language's default.
    EXPECT_EQ(CopyrightDisplayTemplate, DefaultCopyrightTemplate) << "missing inner file: the language's default";
    CopyrightDisplayTemplate = "[{TITLE}]\r\nmine";
    d->Save();
    CopyrightDisplayTemplate.clear();
    d = std::make_unique<TIniData>(&config);
    EXPECT_EQ(CopyrightDisplayTemplate, "[{TITLE}]\r\nmine");
    // The template is a global, so it is put back for later tests.
    CopyrightDisplayTemplate = DefaultCopyrightTemplate;
}

TEST_F(IniDataTest, VersionAndOverlayColourIndex)
{
    EXPECT_EQ(VersionText(), "6.04i");
    Messages.clear();
    // CheckVersionConstants raises no message when the constants agree.
    CheckVersionConstants();
    EXPECT_TRUE(Messages.isEmpty());
    auto d = Load();
    const uint32_t colors[] = {0x00FF0000, 0x00800000, 0x00000000, 0x00FFFFFF, 0x00008000};
    for (int n = 0; n < 5; ++n) {
        // Setting an index stores the matching colour from the table, and the colour maps back to
        // the same index.
        d->SetVideoOverlayKeyingColorIndex(n);
        EXPECT_EQ(uint32_t(d->ExternalOverlayKeyColor), colors[n]);
        EXPECT_EQ(d->VideoOverlayKeyingColorIndex(), n);
    }
    d->SetVideoOverlayKeyingColorIndex(5);
    EXPECT_EQ(d->VideoOverlayKeyingColorIndex(), 4) << "an index outside 0..4 changes nothing";
    d->ExternalOverlayKeyColor = 0x123456;
    // A colour outside the table has index -1.
    EXPECT_EQ(d->VideoOverlayKeyingColorIndex(), -1);
}

} // namespace
