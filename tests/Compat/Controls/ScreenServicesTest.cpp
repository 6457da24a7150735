// The application and screen services: monitors and the default-monitor rules, the cursor table,
// the font families and the application's own operations.
#include "Compat/Controls/AppScreen.h"

#include "Compat/Graphics/Cursors.h"
#include "Compat/WinApi/Monitors.h"
#include "Compat/WinApi/SystemInfo.h"
#include "Compat/WinApi/SystemMetricIndexes.h"
#include "Platform/Ui/ChildProcess.h"
#include "Platform/Ui/Screens.h"

#include <QFontDatabase>
#include <QGuiApplication>
#include <gtest/gtest.h>

namespace {

// Installs the given displays as the screens the services see for the scope's lifetime. A second
// scope replaces the first one's list while it lives. Its destructor clears the fake list rather
// than restoring the outer one.
class FakeScreens {
public:
    explicit FakeScreens(std::vector<Ui::TScreenInfo> screens) { Ui::SetScreensForTesting(std::move(screens)); }
    ~FakeScreens() { Ui::SetScreensForTesting(std::nullopt); }
};

// The two displays of tests/data/screens/two-screens.json.
std::vector<Ui::TScreenInfo> TwoScreens(bool secondIsPrimary = false)
{
    // The order stays Left then Right, and only the third field moves the primary flag. The right
    // display spans x 800 to 1823 and y 0 to 767.
    return {{QRect(0, 0, 800, 600), QStringLiteral("Left"), !secondIsPrimary},
            {QRect(800, 0, 1024, 768), QStringLiteral("Right"), secondIsPrimary}};
}

// The flat MonitorFromPoint answers with a 1-based display number, and 0 means no display.
TEST(MultiMon, DefaultMonitorRules)
{
    FakeScreens scope(TwoScreens());
    // Null yields 0 off every display, Primary yields the primary's number, and Nearest yields the
    // closest display by distance.
    constexpr uint32_t Null = MONITOR_DEFAULTTONULL, Primary = MONITOR_DEFAULTTOPRIMARY,
                       Nearest = MONITOR_DEFAULTTONEAREST;
    struct TCase {
        POINT P;
        uint32_t Flags;
        int Expect;
    };
    // Right and bottom edges are exclusive, so x 800 already belongs to the right display and x
    // 1824 to none.
    const TCase points[] = {
        {{0, 0}, Null, 1},
        {{799, 599}, Null, 1},
        {{800, 0}, Null, 2},          // the left display's right edge is exclusive
        {{400, 600}, Null, 0},        // its bottom edge too
        {{400, 600}, Nearest, 1},
        {{1823, 767}, Null, 2},
        {{1824, 0}, Null, 0},
        {{1824, 0}, Nearest, 2},      // beside the second display: the second, not the first
        {{1900, 100}, Primary, 1},
        {{900, 700}, Null, 2},
        {{500, 700}, Null, 0},
        {{500, 700}, Nearest, 1},     // 101 below the left display, 300 beside the right one
        {{790, 760}, Nearest, 2},     // 161 below the left one, 10 beside the right one
        {{-50, -10}, Nearest, 1},
    };
    // Streaming the point and flags names the failing case in the output.
    for (const TCase& c : points)
        EXPECT_EQ(MonitorFromPoint(c.P, c.Flags), c.Expect) << c.P.x << "," << c.P.y << " flags " << c.Flags;

    struct TRectCase {
        RECT R;
        uint32_t Flags;
        int Expect;
    };
    // A rectangle is judged by its centre with integer halving: 0..1599 halves to 799 and lands on
    // the left display, while 0..1600 gives 800 and the right one.
    const TRectCase rects[] = {
        {{700, 0, 1000, 100}, Null, 2},        // centre (850, 50)
        {{0, 0, 1599, 100}, Null, 1},          // centre (799, 50)
        {{0, 0, 1600, 100}, Null, 2},          // centre (800, 50)
        {{-1000, -1000, -900, -900}, Null, 0},
        {{-1000, -1000, -900, -900}, Nearest, 1},
        {{3000, 300, 3200, 400}, Nearest, 2},
    };
    for (const TRectCase& c : rects)
        EXPECT_EQ(MonitorFromRect(c.R, c.Flags), c.Expect) << c.R.left << "," << c.R.top;

    // Through the screen object: monitors with 0-based numbers, nil for none.
    EXPECT_EQ(Screen().MonitorFromPoint({1824, 0}, mdNull), nullptr);
    // The screen object numbers from 0, so flat display 2 is MonitorNum 1 here.
    EXPECT_EQ(Screen().MonitorFromPoint({1824, 0}, mdNearest)->MonitorNum(), 1);
    // A rectangle off every display with mdPrimary falls back to the primary, number 0.
    EXPECT_EQ(Screen().MonitorFromRect({2000, 0, 2100, 50}, mdPrimary)->MonitorNum(), 0);
    EXPECT_EQ(Screen().MonitorFromWindow(0, mdNearest), nullptr);   // no window, no frame
}

// With the second display flagged primary, the fallback is flat number 2 and screen number 1,
// whatever the list order.
TEST(MultiMon, PrimaryIsTheDesktopsNotTheFirst)
{
    FakeScreens scope(TwoScreens(true));
    EXPECT_EQ(MonitorFromPoint(POINT{5000, 5000}, MONITOR_DEFAULTTOPRIMARY), 2);
    EXPECT_EQ(Screen().PrimaryMonitor()->MonitorNum(), 1);
    // An empty list: every flat rule answers 0 and every screen query answers null, including
    // index 0.
    FakeScreens none({});
    EXPECT_EQ(MonitorFromPoint(POINT{0, 0}, MONITOR_DEFAULTTONEAREST), 0);
    EXPECT_EQ(MonitorFromPoint(POINT{0, 0}, MONITOR_DEFAULTTOPRIMARY), 0);
    EXPECT_EQ(Screen().MonitorCount(), 0);
    EXPECT_EQ(Screen().PrimaryMonitor(), nullptr);
    EXPECT_EQ(Screen().Monitors(0), nullptr);
}

TEST(ScreenServices, OneScreen)
{
    // QRect takes a width and height, so the work area 0, 32, 1920, 1048 ends at bottom 32 + 1048
    // = 1080.
    FakeScreens scope({{QRect(0, 0, 1920, 1080), QStringLiteral("A"), true, QRect(0, 32, 1920, 1048)}});
    TMonitorRef m = Screen().PrimaryMonitor();
    ASSERT_NE(m, nullptr);
    EXPECT_TRUE(m->Primary());
    EXPECT_EQ(m->Width(), 1920);
    EXPECT_EQ(m->Height(), 1080);
    EXPECT_EQ(m->WorkareaRect(), (TRect{0, 32, 1920, 1080}));
    EXPECT_EQ(Screen().WorkAreaRect(), (TRect{0, 32, 1920, 1080}));
    EXPECT_EQ(Screen().WorkAreaHeight(), 1048);
    // x 1920 is past the exclusive right edge, so only mdNearest finds the display.
    EXPECT_EQ(Screen().MonitorFromPoint({1920, 0}, mdNull), nullptr);
    EXPECT_EQ(Screen().MonitorFromPoint({1920, 0}, mdNearest)->MonitorNum(), 0);
    EXPECT_EQ(Screen().Monitors(1), nullptr);
    // A snapshot: it keeps what the display was.
    FakeScreens later({{QRect(0, 0, 1280, 720), QStringLiteral("A"), true}});
    EXPECT_EQ(m->Width(), 1920);
    // Monitors(0) is read again from the current list and sees the new 1280 width.
    EXPECT_EQ(Screen().Monitors(0)->Width(), 1280);
}

// Restores the cursor state the tests change.
struct CursorScope {
    // Initialize and Finalize bracket the cursor table. The loop pops every override cursor that
    // SetCursor pushed, so the next test starts with none.
    CursorScope() { Screen().Initialize(); }
    ~CursorScope()
    {
        Screen().Finalize();
        while (QGuiApplication::overrideCursor())
            QGuiApplication::restoreOverrideCursor();
    }
};

TEST(ScreenServices, CursorTable)
{
    CursorScope scope;
    // The built-in table has 21 entries; ids added with SetCursors raise the count.
    EXPECT_EQ(Screen().CursorEntryCount(), 21);
    const HCURSOR arrow = LoadCursor(0, IDC_ARROW);
    EXPECT_EQ(Screen().Cursors(crDefault), arrow);
    // A negative id has no entry and reads as a 0 handle, not the default.
    EXPECT_EQ(Screen().Cursors(-1), 0u);
    EXPECT_EQ(Screen().Cursors(crHourGlass), LoadCursor(0, IDC_WAIT));
    EXPECT_EQ(Screen().Cursors(crDrag), LoadCursor(1, 0x7FFEu));
    // crSize and crSizeAll share one handle.
    EXPECT_EQ(Screen().Cursors(crSize), Screen().Cursors(crSizeAll));
    EXPECT_EQ(Screen().PixelsPerInch(), 96);

    // An entry of our own, then taken away again: reading gives the default cursor.
    const HCURSOR hand = LoadCursor(0, IDC_HAND);
    // An id without an entry reads as the default cursor.
    EXPECT_EQ(Screen().Cursors(5), arrow);
    Screen().SetCursors(5, hand);
    EXPECT_EQ(Screen().Cursors(5), hand);
    EXPECT_EQ(Screen().CursorEntryCount(), 22);
    Screen().SetCursors(5, hand);   // replaced, not added twice
    EXPECT_EQ(Screen().CursorEntryCount(), 22);
    // Assigning 0 removes the entry, so the count drops back to 21 and the id reads the arrow
    // again.
    Screen().SetCursors(5, 0);
    EXPECT_EQ(Screen().Cursors(5), arrow);
    EXPECT_EQ(Screen().CursorEntryCount(), 21);
    // Negative ids are never stored.
    Screen().SetCursors(-1, hand);  // ignored
    EXPECT_EQ(Screen().Cursors(-1), 0u);
    EXPECT_EQ(Screen().CursorEntryCount(), 21);
    // The default cursor: a handle of our own, and the arrow again for 0.
    Screen().SetCursors(crDefault, hand);
    // Id 77 has no entry, so it shows whatever the default cursor currently is.
    EXPECT_EQ(Screen().Cursors(77), hand);
    Screen().SetCursors(crDefault, 0);
    EXPECT_EQ(Screen().Cursors(77), arrow);
}

TEST(ScreenServices, CursorAssignmentsShowOnlyChanges)
{
    CursorScope scope;
    // Showing a cursor id sets the platform cursor and pushes a Qt override cursor of the same
    // shape.
    Screen().SetCursor(crHourGlass);
    EXPECT_EQ(GetCursor(), LoadCursor(0, IDC_WAIT));
    ASSERT_NE(QGuiApplication::overrideCursor(), nullptr);
    EXPECT_EQ(QGuiApplication::overrideCursor()->shape(), LoadCursorFromModule(0, IDC_WAIT)->shape());
    // Someone else shows another cursor; the same id again does not call SetCursor.
    SetCursor(LoadCursor(0, IDC_IBEAM));
    Screen().SetCursor(crHourGlass);
    EXPECT_EQ(GetCursor(), LoadCursor(0, IDC_IBEAM));
    EXPECT_EQ(Screen().CursorCount(), 2);
    Screen().SetCursor(crDefault);
    EXPECT_EQ(GetCursor(), LoadCursor(0, IDC_ARROW));
    EXPECT_EQ(Screen().CursorCount(), 3);
}

TEST(ScreenServices, FontFamilies)
{
    // The font list is compared with Qt's families as a set, and its order is checked separately
    // as case-insensitive sorted.
    QStringList expected = QFontDatabase::families();
    expected.sort(Qt::CaseInsensitive);
    const TStringList& fonts = Screen().Fonts();
    // Fonts() returns the same object on each call.
    EXPECT_EQ(&fonts, &Screen().Fonts());   // built once
    QStringList got;
    for (int i = 0; i < fonts.Count(); ++i)
        got << fonts.Strings(i);
    QStringList gotSorted = got;
    gotSorted.sort(Qt::CaseInsensitive);
    EXPECT_EQ(got, gotSorted);
    EXPECT_EQ(QSet<QString>(got.begin(), got.end()), QSet<QString>(expected.begin(), expected.end()));
    EXPECT_TRUE(Screen().DefaultIme().isEmpty());
}

// The application and the screen keep separate presentation options.
TEST(ScreenServices, ApplicationOperations)
{
    ApplicationHelper& app = Application();
    const int before = app.PresentationOptionsChanges();
    app.SetPresentationOptions(true);
    // A second true changes nothing, so the change counter rises only once.
    app.SetPresentationOptions(true);
    EXPECT_EQ(app.PresentationOptions(), 5u);
    EXPECT_EQ(app.PresentationOptionsChanges(), before + 1);
    app.SetPresentationOptions(false);
    EXPECT_EQ(app.PresentationOptions(), 0u);
    EXPECT_EQ(app.PresentationOptionsChanges(), before + 2);
    Screen().SetPresentationOptions(true);
    EXPECT_EQ(Screen().PresentationOptions(), 6u);
    Screen().SetPresentationOptions(false);
    EXPECT_EQ(Screen().PresentationOptions(), 0u);

    EXPECT_EQ(app.ExeName(), QCoreApplication::applicationFilePath());
    EXPECT_FALSE(app.HelpContext(12));
    EXPECT_FALSE(app.UseRightToLeftReading());
    EXPECT_EQ(app.MainFormHandle(), 0u);
    const std::unique_ptr<Ui::TStyleElement> style = app.ActiveStyle();
    ASSERT_NE(style, nullptr);
    EXPECT_EQ(style->StyleName, QStringLiteral("formstyle"));

    // Without a handler, OpenFile answers false.
    EXPECT_FALSE(app.OpenFile(QStringLiteral("/tmp/x.col")));   // no handler
    QStringList opened;
    // The handler's return becomes OpenFile's result; both calls reach it, hence two recorded
    // files.
    app.SetOpenFileHandler([&](const QString& f) {
        opened << f;
        return f.endsWith(QStringLiteral(".col"));
    });
    EXPECT_TRUE(app.OpenFile(QStringLiteral("/tmp/x.col")));
    EXPECT_FALSE(app.OpenFile(QStringLiteral("/tmp/y.txt")));
    EXPECT_EQ(opened.size(), 2);
    // Cleared so later tests start without a handler.
    app.SetOpenFileHandler(nullptr);

    // The shortcut hook answers first; without a main form nothing else does.
    TMessage key;
    // Only WParam is set; the hook and the main-form callback below decide from it.
    key.WParam = 'S';
    EXPECT_FALSE(app.IsShortCut(key));
    app.OnShortCut = [](TMessage& m, bool& handled) { handled = m.WParam == 'S'; };
    // The hook's handled flag is what IsShortCut returns.
    EXPECT_TRUE(app.IsShortCut(key));
    app.OnShortCut = nullptr;
    // With the hook answering 0, the active form handle equals GetActiveWindow().
    app.OnGetActiveFormHandle = [] { return HWND(0); };
    EXPECT_EQ(app.ActiveFormHandle(), GetActiveWindow());
    app.OnGetActiveFormHandle = nullptr;
    EXPECT_EQ(Screen().ActiveCustomForm(), nullptr);
    EXPECT_EQ(Screen().ActiveForm(), nullptr);

    // The main form: its handle, and its shortcut handling once the forms install it.
    std::unique_ptr<TForm> main(TForm::CreateNew());
    // Installing the window as main form ties both MainFormHandle and FormOfWindow to this form.
    Ui::Application().SetMainForm(&main->Window());
    EXPECT_EQ(app.MainFormHandle(), main->Handle());
    EXPECT_EQ(FormOfWindow(&main->Window()), main.get());
    // A main form alone does not make the key a shortcut while no MainFormIsShortCut callback is
    // set.
    EXPECT_FALSE(app.IsShortCut(key));
    TForm* asked = nullptr;
    // The callback receives the main form, and its answer becomes IsShortCut's result.
    app.MainFormIsShortCut = [&](TForm* f, TMessage&) {
        asked = f;
        return true;
    };
    EXPECT_TRUE(app.IsShortCut(key));
    EXPECT_EQ(asked, main.get());
    app.MainFormIsShortCut = nullptr;
    // Cleared before the form is destroyed, so no later test sees a dangling main form.
    Ui::Application().SetMainForm(nullptr);
}

// Reruns this executable filtered to ScreenServicesChild.* on two offscreen screens. It passes
// only if the child exits with 0 and prints the passed marker.
TEST(ScreenServices, TwoOffscreenScreens)
{
    // Keeps a child run from starting a child of its own.
    if (TestSupport::IsChild())
        GTEST_SKIP() << "the parent of ScreenServicesChild.*";
    const TestSupport::TChildResult r =
        TestSupport::RunSelfOn(QStringLiteral("ScreenServicesChild.*"), TestSupport::TwoOffscreenScreens());
    EXPECT_EQ(r.ExitCode, 0) << r.Output.toStdString();
    EXPECT_TRUE(r.Output.contains(QStringLiteral("[  PASSED  ]"))) << r.Output.toStdString();
}

// In a normal run the child tests skip, since they need two real displays.
TEST(ScreenServicesChild, MonitorsAgreeWithTheDisplaysAndTheOrderedList)
{
    if (!TestSupport::IsChild())
        GTEST_SKIP() << "runs as a child of ScreenServices.TwoOffscreenScreens";
    ASSERT_EQ(Screen().MonitorCount(), 2);
    const TMonitorRef left = Screen().Monitors(0), right = Screen().Monitors(1);
    EXPECT_EQ(left->BoundsRect(), (TRect{0, 0, 800, 600}));
    // The right display's right edge is its left plus width: 800 + 1024 = 1824.
    EXPECT_EQ(right->BoundsRect(), (TRect{800, 0, 1824, 768}));
    EXPECT_EQ(right->Left(), 800);
    EXPECT_EQ(right->Width(), 1024);
    EXPECT_EQ(right->Height(), 768);
    EXPECT_TRUE(left->Primary());
    EXPECT_FALSE(right->Primary());
    EXPECT_EQ(Screen().PrimaryMonitor()->MonitorNum(), 0);
    EXPECT_EQ(Screen().WorkAreaRect().Right, 800);

    // The ordered list names the same displays with the same bounds, by their numbers.
    Ui::SetMainWindowBoundsProvider([] { return std::optional<QRect>(QRect(900, 100, 300, 200)); });
    TKTOrderedMonitorList list;
    list.Initialize();
    ASSERT_EQ(list.Count(), Screen().MonitorCount());
    for (int i = 0; i < list.Count(); ++i) {
        const TKTOrderedMonitorItem* item = list.Items(i);
        const TMonitorRef m = Screen().Monitors(item->ScreenMonitorNum());
        ASSERT_NE(m, nullptr);
        // The item's RECT fields are rebuilt into a TRect for comparison.
        EXPECT_EQ(m->BoundsRect(), (TRect{item->BoundsRect().left, item->BoundsRect().top, item->BoundsRect().right,
                                          item->BoundsRect().bottom}));
    }
    // The first ordered item is the display that holds the main window.
    EXPECT_EQ(list.Items(0)->ScreenMonitorNum(), Screen().MonitorFromRect({900, 100, 1200, 300})->MonitorNum());
    // Reset so no later test sees the provider.
    Ui::SetMainWindowBoundsProvider(nullptr);

    // y 700 is still inside the right display, whose bottom is 767.
    EXPECT_EQ(MonitorFromPoint(POINT{1000, 700}, MONITOR_DEFAULTTONULL), 2);
    // y 770 is 3 below both displays' reach on the right, so nearest picks the right one.
    EXPECT_EQ(MonitorFromPoint(POINT{1000, 770}, MONITOR_DEFAULTTONEAREST), 2);
}

TEST(ScreenServicesChild, FormsOnEachScreen)
{
    if (!TestSupport::IsChild())
        GTEST_SKIP() << "runs as a child of ScreenServices.TwoOffscreenScreens";
    std::unique_ptr<TForm> form(TForm::CreateNew());
    // The two columns differ only for a form off every screen: the helper falls back to the first
    // display, nearest to the closest.
    struct TCase {
        TRect Bounds;
        int Helper;    // TFormHelper::Monitor: the display of the centre, else the first
        int Nearest;   // MonitorFromWindow with mdNearest
    };
    const TCase cases[] = {
        {{100, 100, 400, 300}, 0, 0},
        {{1000, 100, 1300, 300}, 1, 1},
        {{650, 0, 1000, 200}, 1, 1},       // centre (825, 100): mostly on the right display
        {{600, 0, 1000, 200}, 1, 1},       // centre (800, 100): the left one's right edge is exclusive
        {{2500, 500, 2600, 600}, 0, 1},    // off every screen, beside the right one
    };
    for (const TCase& c : cases) {
        form->SetBounds(c.Bounds.Left, c.Bounds.Top, c.Bounds.Width(), c.Bounds.Height());
        // Checks the frame really moved, so the monitor expectations test the requested place.
        ASSERT_EQ(form->Window().WindowFrame().topLeft(), QPoint(c.Bounds.Left, c.Bounds.Top));
        EXPECT_EQ(TFormHelper::Monitor(form.get())->MonitorNum(), c.Helper) << c.Bounds.Left;
        EXPECT_EQ(Screen().MonitorFromWindow(form->Handle(), mdNearest)->MonitorNum(), c.Nearest) << c.Bounds.Left;
    }
    EXPECT_EQ(TCustomFormHelper::Handle(&form->Window()), form->Handle());
    EXPECT_EQ(TFormHelper::NSView(form.get()), form->Window().Widget());
    EXPECT_EQ(TFormHelper::NSWin(nullptr), nullptr);
}

} // namespace
