// The output window's destination: the exact broadcasts of every operation, the page checks, the
// transition choice, usage recording and the stage's pages, on a recording hub observer.
#include "OutputTestSupport.h"

#include "Presentation/EventPresentationDest.h"
#include "Presentation/OutputServices.h"
#include "Presentation/PresentationImage.h"
#include "Presentation/Presenter.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <set>

using namespace OutputTest;

namespace {

// Each test builds its destinations on the shared presenter. The recording window attaches to the
// hub in its constructor, so every broadcast a destination sends lands in its log. SetUp fixes two
// transition pairs: the general pair (type 1, duration 700) and the text pair (9, 300). The
// expected broadcast strings below are compared against these numbers.
class EventDestTest : public SongTest::SongFixture {
protected:
    void SetUp() override
    {
        SongFixture::SetUp();
        // The hooks and the recorder are installed process-wide by pointer to members of this
        // fixture. TearDown must therefore uninstall them before gtest destroys the fixture, or
        // later code would reach freed members.
        SetScheduleHooks(&Schedule);
        SetUsageRecorder(&Usage);
        // A first page shows with the general pair and a page after a page with the text pair, so
        // 700/1 and 300/9 tell the two cases apart in the logs.
        Ini->TransitionType = 1;
        Ini->TransitionDuration = 700;
        Ini->TransitionTypeText = 9;
        Ini->TransitionDurationText = 300;
    }
    void TearDown() override
    {
        SetScheduleHooks(nullptr);
        SetUsageRecorder(nullptr);
        SongFixture::TearDown();
    }
    // The presenter takes ownership. The returned raw pointer stays valid only until the next
    // SetPresentationObject replaces the item. The default song list ID 17 is what the schedule
    // hook later records as used.
    TPagesItem* LoadPages(int32_t pages = 3, int32_t songListID = 17)
    {
        auto item = std::make_unique<TPagesItem>(pages);
        item->SetSongListID(songListID);
        TPagesItem* raw = item.get();
        Presenter.SetPresentationObject(std::move(item));
        return raw;
    }

    TRecordingScheduleHooks Schedule;
    TRecordingUsageRecorder Usage;
    TPresenter Presenter;
    TRecordingWindow Window;
};

// The window logs a TBitmap32 as "bitmap WxH". 320x180 is its default answer to the size query, so
// every drawn page arrives at the output's size.
const QString Bmp = QStringLiteral("bitmap 320x180");

} // namespace

// The rows run in order on one destination, and each row depends on the state the rows before it
// left. SetPage(2) follows a page, so it takes the text pair. Reset ends with page 0 while the
// status stays at the logo's psLogo.
TEST_F(EventDestTest, BroadcastsOfEachOperation)
{
    LoadPages();
    TQVEventPresentationDest dest(&Presenter, QVNotify_Presentation);
    const QString logo = TempPath("logo.png");
    {
        // A 40x30 picture cleared with 0x0000FF and saved as the logo file. The final checks
        // expect it to read back through QImage as 0xFF0000.
        TBitmap32 picture;
        picture.SetSize(40, 30);
        picture.Clear(0x0000FF);
        picture.SaveToFile(logo);
    }
    struct Row {
        const char* name;
        std::function<void()> call;
        QStringList expected;
        TPresentationState state;
    };
    const std::vector<Row> rows = {
        {"first page: the general transition", [&] { dest.SetPage(1); },
         {"(6, 7, 2, 1, nil)", "(6, 14, True, -, nil)", "(6, 12, 700, -, nil)", "(6, 10, 1, -, " + Bmp + ")"}, psPage},
        {"next page: the text transition", [&] { dest.SetPage(2); },
         {"(6, 7, 2, 2, nil)", "(6, 14, True, -, nil)", "(6, 12, 300, -, nil)", "(6, 10, 9, -, " + Bmp + ")"}, psPage},
        {"black", [&] { dest.Black(); }, {"(6, 12, 700, -, nil)", "(6, 7, 0, 1, nil)"}, psBlack},
        {"black without transition", [&] { dest.BlackNoTransition(); }, {"(6, 7, 0, 0, nil)"}, psBlack},
        {"fade-out", [&] { dest.FadeOut(); }, {"(6, 7, 0, 2, nil)"}, psBlack},
        {"clear", [&] { dest.Clear(); }, {"(6, 9, -, -, nil)"}, psBlack},
        {"background only of an item", [&] { dest.ShowBackgroundOnly(); },
         {"(6, 12, 700, -, nil)", "(6, 7, 1, -, nil)", "(6, 10, 1, -, " + Bmp + ")"}, psBackground},
        {"visitor", [&] { dest.ShowVisitor(Presenter.PresentationObject(), 3); },
         {"(6, 7, 6, -, TPagesItem)", "(6, 12, 700, -, nil)", "(1, 16, -, -, nil)", "(6, 10, 1, -, " + Bmp + ")"}, psPage},
        {"test picture", [&] { dest.ShowTestPicture(); },
         {"(1, 16, -, -, nil)", "(6, 7, 3, -, nil)", "(6, 10, 0, -, TMetafile)"}, psTest},
        {"logo", [&] { dest.ShowLogo(logo); },
         {"(1, 16, -, -, nil)", "(6, 7, 4, -, nil)", "(6, 12, 700, -, nil)", "(6, 10, 1, -, " + Bmp + ")"}, psLogo},
        {"reset", [&] { dest.Reset(); }, {"(6, 8, -, -, nil)"}, psLogo},
    };
    // Take empties the log, so each row is compared only with the broadcasts its own call
    // produced.
    for (const Row& row : rows) {
        row.call();
        EXPECT_EQ(Window.Take(), row.expected) << row.name;
        EXPECT_EQ(dest.GetStatus(), row.state) << row.name;
    }
    EXPECT_EQ(dest.GetPage(), 0); // reset
    // The logo is the picture fitted into the output: red in the middle, black bars at the sides.
    ASSERT_FALSE(Window.LastImage.isNull());
    // Fitting 40x30 into 320x180 scales by 180/30 = 6, giving a 240-wide picture with (320-240)/2
    // = 40-pixel bars. x=160 lies in the picture and x=5 in the left bar.
    EXPECT_EQ(Window.LastImage.pixel(160, 90) & 0xFFFFFF, 0xFF0000u);
    EXPECT_EQ(Window.LastImage.pixel(5, 90) & 0xFFFFFF, 0u);
}

TEST_F(EventDestTest, BackgroundOnlyOfSongsAndWithoutItem)
{
    TQVEventPresentationDest dest(&Presenter, QVNotify_Presentation);
    // The background folder lies under the temp path, so the song's relative "loop.mp4" resolves
    // to TempPath("bg/loop.mp4"), as the check further down expects.
    Ini->SetFolder_BackgroundImages(TempPath("bg/"));

    // No item: black; with the video overlay on, its colour instead.
    dest.ShowBackgroundOnly();
    EXPECT_EQ(Window.Take(), (QStringList{"(6, 12, 700, -, nil)", "(6, 7, 0, 1, nil)"}));
    EXPECT_EQ(dest.GetStatus(), psBlack);
    // With the overlay on and no item, only one broadcast goes out, and it carries the overlay
    // colour. arg prints 0x123456 in decimal, and the status becomes psBackground instead of
    // psBlack.
    Presenter.SetDXOverlay(true);
    Presenter.SetLastOverlayColor(0x123456);
    dest.ShowBackgroundOnly();
    EXPECT_EQ(Window.Take(), (QStringList{QStringLiteral("(6, 35, %1, -, nil)").arg(0x123456)}));
    EXPECT_EQ(dest.GetStatus(), psBackground);
    Presenter.SetDXOverlay(false);

    // A song on a picture: an empty video name, then the background.
    Presenter.SetPresentationObject(SongOf({"Verse 1", "a"}, {"#BackgroundImage=color://$202020"}));
    dest.ShowBackgroundOnly();
    EXPECT_EQ(Window.Take(),
              (QStringList{"(6, 12, 700, -, nil)", "(6, 7, 1, -, nil)", "(6, 40, , -, nil)", "(6, 10, 1, -, " + Bmp + ")"}));

    // A song on a video: the video announced with its full name, drawn on the video key colour.
    Presenter.SetPresentationObject(SongOf({"Verse 1", "a"}, {"#BackgroundImage=loop.mp4"}));
    dest.ShowBackgroundOnly();
    const QStringList log = Window.Take();
    // Four entries as in the picture case; the third carries the video's absolute path.
    ASSERT_EQ(log.size(), 4);
    EXPECT_EQ(log[2], "(6, 40, " + QFileInfo(TempPath("bg/loop.mp4")).absoluteFilePath() + ", -, nil)");
    // The background is drawn on the video key colour, which the check reads back as 0x001000.
    EXPECT_EQ(Window.LastImage.pixel(100, 100) & 0xFFFFFF, 0x001000u) << "key colour 0x00001000: green 0x10";
}

TEST_F(EventDestTest, PagesAreCheckedBeforeAnythingIsStored)
{
    // Two pages, so 3 is one past the count and -1 is below the range.
    Presenter.SetPresentationObject(SongOf({"Verse 1", "first", "---", "Verse 2", "second"}));
    TQVEventPresentationDest dest(&Presenter, QVNotify_Presentation);

    // Page 0 is accepted and stored as 1.
    dest.SetPage(0); // stands for page 1
    EXPECT_EQ(dest.GetPage(), 1);
    EXPECT_TRUE(dest.CurHTML().contains("first"));
    Window.Take();

    // count + 1 and -1 are refused: no broadcast, page and page text unchanged.
    for (int32_t page : {3, -1}) {
        dest.SetPage(page);
        EXPECT_TRUE(Window.Take().isEmpty()) << page;
        EXPECT_EQ(dest.GetPage(), 1) << page;
        EXPECT_TRUE(dest.CurHTML().contains("first")) << page;
    }
}

// A width of 1 still sends the state and transition broadcasts but no draw broadcast, whose
// carried bitmap is missing from the expected list.
TEST_F(EventDestTest, TinyOutputGetsTheStateButNoDraw)
{
    LoadPages();
    TQVEventPresentationDest dest(&Presenter, QVNotify_Presentation);
    Window.Width = 1;
    dest.SetPage(1);
    EXPECT_EQ(Window.Take(), (QStringList{"(6, 7, 2, 1, nil)", "(6, 14, True, -, nil)", "(6, 12, 700, -, nil)"}));
    EXPECT_EQ(dest.GetStatus(), psPage);
    // Nobody answers: the last known size stays.
    Window.Width = 640;
    EXPECT_EQ(dest.GetWidth(), 640);
    Window.AnswerSize = false;
    EXPECT_EQ(dest.GetWidth(), 640);
    // The window never answers QVQuery_CloseOnESC, so this checks that the destination's answer is
    // true when nobody replies.
    EXPECT_FALSE(dest.CloseOnESC() == false);
}

TEST_F(EventDestTest, TransitionChoice)
{
    LoadPages();
    TQVEventPresentationDest dest(&Presenter, QVNotify_Presentation);
    // Seeding makes the random choices for type -2 reproducible across runs.
    dest.SeedRandom(4711);
    const auto showPage = [&] {
        dest.SetPage(1);
        EXPECT_EQ(dest.GetStatus(), psPage);
    };
    struct Row {
        const char* name;
        std::function<void()> before;
        int16_t type;
        int32_t expectedEffect; // -2: any entry of the table
        int32_t expectedDuration;
    };
    // 0x117 keeps only its low byte, 0x17 = 23. After black, the logo, the test picture or a newly
    // loaded item, the requested 22/50 is ignored in favour of the general pair 1/700.
    const std::vector<Row> rows = {
        {"-1 takes the general pair", showPage, -1, 1, 700},
        {"a page after a page takes the given pair", showPage, 22, 22, 50},
        {"the low byte of the type", showPage, 0x117, 0x17, 50},
        {"after black the general pair", [&] { dest.Black(); }, 22, 1, 700},
        {"after the logo the general pair", [&] { dest.ShowLogo(TempPath("none.png")); }, 22, 1, 700},
        {"after the test picture the general pair", [&] { dest.ShowTestPicture(); }, 22, 1, 700},
        {"after loading the general pair",
         [&] {
             showPage();
             Presenter.SetFlags(1u << psNew);
         },
         22, 1, 700},
    };
    for (const Row& row : rows) {
        // The flags are cleared before each row, so the psNew set by the last row cannot leak into
        // the others.
        Presenter.SetFlags(0);
        row.before();
        const TTransitionChoice choice = dest.ChooseTransition(row.type, 50);
        EXPECT_EQ(choice.Effect, row.expectedEffect) << row.name;
        EXPECT_EQ(choice.Duration, row.expectedDuration) << row.name;
    }
    Presenter.SetFlags(0);

    // -2: every entry of the table over a seeded run, nothing else.
    showPage();
    std::set<int> seen;
    // Over 400 seeded draws the effect must cover exactly these seven values and produce no other.
    for (int i = 0; i < 400; ++i)
        seen.insert(dest.ChooseTransition(-2, 50).Effect);
    EXPECT_EQ(seen, (std::set<int>{0, 1, 4, 9, 22, 23, 26}));
    // The same seed, the same choices.
    dest.SeedRandom(7);
    std::vector<int> first, second;
    for (int i = 0; i < 20; ++i)
        first.push_back(dest.ChooseTransition(-2, 50).Effect);
    dest.SeedRandom(7);
    for (int i = 0; i < 20; ++i)
        second.push_back(dest.ChooseTransition(-2, 50).Effect);
    EXPECT_EQ(first, second);

    // No transition requested: effect 0, duration 0.
    Window.Take();
    // psNoTransition makes the duration broadcast carry 0.
    Presenter.SetFlags(1u << psNoTransition);
    dest.SetPage(2);
    EXPECT_TRUE(Window.Take().contains("(6, 12, 0, -, nil)"));
}

// A countdown item re-shown every second: only its first page after loading animates.
class TPresentationObjectTimer : public OutputTest::TPagesItem {
public:
    using inherited = OutputTest::TPagesItem;
    // The override gives this class its own class info, so a class check in the destination sees a
    // timer and not a TPagesItem.
    const TClassInfo* ClassType() const override { return ClassOf<TPresentationObjectTimer>(); }
};

TEST_F(EventDestTest, RunningTimerRefreshesWithoutTransition)
{
    Presenter.SetPresentationObject(std::make_unique<TPresentationObjectTimer>());
    TQVEventPresentationDest dest(&Presenter, QVNotify_Presentation);
    // psNew is set only once. The first SetPage animates with the general type 1, and the repeat
    // of page 1 goes out with effect 0 and duration 0.
    Presenter.SetFlags(1u << psNew);
    dest.SetPage(1);
    EXPECT_EQ(Window.Take().last(), "(6, 10, 1, -, " + Bmp + ")");
    dest.SetPage(1);
    const QStringList log = Window.Take();
    EXPECT_TRUE(log.contains("(6, 12, 0, -, nil)"));
    EXPECT_EQ(log.last(), "(6, 10, 0, -, " + Bmp + ")");
}

TEST_F(EventDestTest, UsageOfTheFirstPageOfANewSong)
{
    Ini->SetFolder_Songs(TempPath("Songs/"));
    Sfs->Song()->CreateSongStatistik = true;
    Ini->CCLIAutomatedReporting = true;
    TQVEventPresentationDest dest(&Presenter, QVNotify_Presentation);
    struct Row {
        const char* ccli;
        QStringList ccliLines;
    };
    // Each entry of the CCLI field is parsed as a number: "$1F" gives 31, while "abc" and an empty
    // field give 0. "-" gives no CCLI line at all.
    const std::vector<Row> rows = {
        {"123, 456", {"ccli 123 Amazing", "ccli 456 Amazing"}},
        {"-", {}},
        {"", {"ccli 0 Amazing"}},
        {" 77 ,$1F, abc", {"ccli 77 Amazing", "ccli 31 Amazing", "ccli 0 Amazing"}},
    };
    for (const Row& row : rows) {
        // The song file is rewritten and reloaded for each row, so each row sets psNew anew and
        // records one usage.
        QDir().mkpath(TempPath("Songs/Hymns"));
        const QString file = TempPath("Songs/Hymns/Amazing.sng");
        QFile out(file);
        ASSERT_TRUE(out.open(QIODevice::WriteOnly | QIODevice::Truncate));
        out.write(QStringLiteral("#Title=Amazing\r\n#Author=John\r\n#(c)=Public\r\n#CCLI=%1\r\n---\r\nVerse 1\r\na\r\n"
                                 "---\r\nVerse 2\r\nb\r\n")
                      .arg(QString::fromUtf8(row.ccli))
                      .toUtf8());
        out.close();
        auto song = std::make_unique<TPresentationSong>();
        ASSERT_TRUE(song->LoadFromFile(file));
        Presenter.SetPresentationObject(std::move(song));
        Presenter.SetFlags(1u << psNew);
        Usage.Log.clear();
        dest.SetPage(1);
        QStringList expected{"statistik Hymns/Amazing.sng"};
        expected += row.ccliLines;
        expected << "vg Hymns/Amazing.sng|Amazing|John|Public|" + QDate::currentDate().toString(Qt::ISODate);
        EXPECT_EQ(Usage.Log, expected) << row.ccli;
        // The second page records nothing: the main output cleared the new-item flag.
        Usage.Log.clear();
        dest.SetPage(2);
        EXPECT_TRUE(Usage.Log.isEmpty()) << row.ccli;
    }
    // Four rows of two SetPage calls each give 8 schedule uses, including the pages that record no
    // usage.
    EXPECT_EQ(Schedule.Used.size(), 8u);
}

TEST_F(EventDestTest, StagePages)
{
    TPagesItem* item = LoadPages(2);
    TQVEventPresentationDest stage(&Presenter, QVNotify_Stage);
    const uint32_t stageFlag = 1u << rf_Stage;

    // Without an options answer nothing is drawn; the state still goes out.
    stage.SetPage(1);
    EXPECT_EQ(Window.Take(), (QStringList{"(9, 7, 2, 1, nil)", "(9, 14, True, -, nil)", "(9, 12, 700, -, nil)"}));
    EXPECT_TRUE(item->Renders.isEmpty());

    // Options answered: the page on its key colour with the flags of its options.
    Window.StageOptions.emplace();
    Window.StageOptions->KeyingColor = 0x00FF00;
    Window.StageOptions->ShowChords = true;
    Window.StageOptions->ShowCopyright = true;
    Window.NextPageOptions.emplace();
    Window.NextPageOptions->ShowCopyright = true;
    stage.SetPage(1);
    // ShowChords and ShowCopyright of the page options add their flags to rf_Stage. The key
    // 0x00FF00 prints as "ff00" in the render log.
    const uint32_t pageFlags = stageFlag | (1u << rf_WithChords) | (1u << rf_StageWithCopyright);
    EXPECT_EQ(item->Renders, (QStringList{QStringLiteral("1 %1 ff00").arg(pageFlags, 0, 16)}));
    EXPECT_EQ(Window.Take().last(), "(9, 10, 9, -, " + Bmp + ")");
    item->Renders.clear();

    // The next page only when the stage answers True to the preview query.
    Window.HasNextPagePreview = false;
    stage.SetPage(1);
    EXPECT_EQ(item->Renders.size(), 1);
    item->Renders.clear();
    Window.Take();
    Window.HasNextPagePreview = true;
    stage.SetPage(1);
    const uint32_t nextFlags = stageFlag | (1u << rf_StageWithCopyright);
    EXPECT_EQ(item->Renders.last(), QStringLiteral("2 %1 1fffffff").arg(nextFlags, 0, 16));
    EXPECT_EQ(Window.Take().last(), "(9, 11, 9, -, " + Bmp + ")");

    // On the last page no nil goes out: the next-page shape gets the item's background alone.
    item->Renders.clear();
    // Page 2 of 2 has no next page. Instead of sending nil, the destination renders page 1 with
    // rf_BackgroundOnly, and the loop below checks that no next-page broadcast carries nil.
    stage.SetPage(2);
    EXPECT_EQ(item->Renders.last(),
              QStringLiteral("1 %1 1fffffff").arg(nextFlags | (1u << rf_BackgroundOnly), 0, 16));
    const QStringList log = Window.Take();
    EXPECT_EQ(log.last(), "(9, 11, 9, -, " + Bmp + ")");
    for (const QString& line : log)
        EXPECT_FALSE(line.endsWith("nil)") && line.contains(", 11, ")) << line.toStdString();

    // A reset on the stage is still announced in the presentation category; the page goes.
    stage.Reset();
    EXPECT_EQ(Window.Take(), (QStringList{"(6, 8, -, -, nil)"}));
    EXPECT_EQ(stage.GetPage(), 0);
    EXPECT_EQ(stage.GetStatus(), psPage);
}

TEST_F(EventDestTest, PageChangedBroadcastAndLiveMode)
{
    LoadPages(3);
    TQVEventPresentationDest main(&Presenter, QVNotify_Presentation);
    TQVEventPresentationDest preview(&Presenter, QVNotify_Preview);
    // A page-changed broadcast sets the page on every destination listening to the presentation
    // category, the preview included, which also takes psPage.
    EventCentral().Notify(QVNotify_Presentation, QVAction_Presentation_PageChanged, int32_t(3));
    EXPECT_EQ(main.GetPage(), 3);
    EXPECT_EQ(preview.GetPage(), 3);
    EXPECT_EQ(preview.GetStatus(), psPage);

    // Live mode: paging the preview pages the outputs (here the main output stands for them).
    Presenter.SetPreview(&preview);
    Presenter.SetSplitDest(&main);
    // Without live mode the preview pages alone, and the main output stays on 3.
    preview.SetPage(2);
    EXPECT_EQ(main.GetPage(), 3);
    Presenter.SetLiveMode(true);
    preview.SetPage(2);
    EXPECT_EQ(main.GetPage(), 2);
    // Only the main output marks the schedule entry used.
    EXPECT_EQ(Schedule.Used, (std::vector<int32_t>{17}));
}
