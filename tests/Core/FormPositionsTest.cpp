/*
 * Tests TFormPositionStorage, which saves a form's rectangle, window state and DPI under a name
 * and later restores them onto the monitor that holds the main window. TFakeForm answers
 * IFormGeometry from one rectangle that serves as both its bounds and its native frame, so each
 * test reads back exactly what a restore wrote. The fixture installs two fake screens before each
 * test and removes them, along with any main-window bounds provider, afterwards. Where a test sets
 * no provider, restoring falls back to the primary monitor.
 */
#include "Core/FormPositions.h"

#include "Platform/Ui/Screens.h"

#include <gtest/gtest.h>
#include <limits>

namespace {

// A window as the form layer will present it: its own bounds follow the native frame.
class TFakeForm : public IFormGeometry {
public:
    QString FormClassName() const override { return ClassName; }
    QRect Bounds() const override { return Frame; }
    void SetFormPosition(int left, int top) override { Frame.moveTo(left, top); }
    TWindowState WindowState() const override { return State; }
    void SetWindowState(TWindowState state) override { State = state; }
    bool IsLayerForm() const override { return LayerForm; }
    int PixelsPerInch() const override { return Ppi; }
    QRect NativeFrame() const override { return Frame; }
    void SetNativeFrame(const QRect& frame) override { Frame = frame; }
    // Zooming is derived from State, so a test that sets wsMaximized also makes the form report
    // itself as zoomed, just as a real maximised layer window does.
    bool IsZoomed() const override { return State == wsMaximized; }

    QString ClassName = QStringLiteral("TSongEditorForm");
    QRect Frame{100, 100, 400, 300};
    TWindowState State = wsNormal;
    bool LayerForm = true;
    int Ppi = 96;
};

// Two monitors: the primary at the origin, a second one to its right and lower.
const QRect Primary(0, 0, 1920, 1080);
// The secondary monitor starts 200 pixels lower than the primary, so the expected results also
// check that restoring takes the vertical position from the right monitor.
const QRect Secondary(1920, 200, 1280, 1024);

class FormPositionsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        Ui::SetScreensForTesting(std::vector<Ui::TScreenInfo>{{Primary, QStringLiteral("DP-1"), true},
                                                              {Secondary, QStringLiteral("HDMI-1"), false}});
    }
    void TearDown() override
    {
        // The provider and the fake screens are globals that outlive the fixture, so they must be
        // reset here or the next test would see this test's main window and monitors.
        Ui::SetMainWindowBoundsProvider({});
        Ui::SetScreensForTesting(std::nullopt);
    }
    static void MainWindowOn(const QRect& monitor)
    {
        // The main window is placed 50 pixels inside each edge, so it lies wholly within one
        // monitor and that monitor is the one the restore must choose.
        Ui::SetMainWindowBoundsProvider([monitor] { return std::optional<QRect>(monitor.adjusted(50, 50, -50, -50)); });
    }
    TFormPositionStorage Storage;
};

TEST_F(FormPositionsTest, SavingUnderOneNameInAnyCaseUpdatesOneEntry)
{
    TFakeForm form;
    form.Ppi = 144;
    // The first save is made at 144 DPI. The second save uses the same name in different case, so
    // it must overwrite this entry, not add a new one.
    Storage.SaveForm(form, "Editor");
    form.Frame = QRect(2000, 300, 800, 600);
    form.State = wsMaximized;
    Storage.SaveForm(form, "EDITOR");
    ASSERT_EQ(Storage.Count(), 1);
    const TFormPositionItem* item = Storage.GetItem(0);
    // The entry takes the spelling from the most recent save.
    EXPECT_EQ(item->FormName, "EDITOR");
    EXPECT_EQ(QRect(item->Left, item->Top, item->Width, item->Height), QRect(2000, 300, 800, 600));
    EXPECT_EQ(item->WindowState, wsMaximized);
    EXPECT_EQ(item->DPI, 144);

    // With no name given, the form's class name is the key. That makes a second, separate entry.
    Storage.SaveForm(form); // the class name
    EXPECT_EQ(Storage.Count(), 2);
    EXPECT_TRUE(Storage.ContainsForm(form));
    EXPECT_TRUE(Storage.ContainsForm(form, "editor"));
    EXPECT_FALSE(Storage.ContainsForm(form, "Other"));
    // Add bypasses SaveForm's merging, so it creates a second entry whose name differs from
    // "EDITOR" only in case. RemoveForm must then drop both of them, which takes the count from 3
    // to 1.
    Storage.Add()->FormName = "editor";
    Storage.RemoveForm(form, "Editor");
    ASSERT_EQ(Storage.Count(), 1);
    EXPECT_EQ(Storage.GetItem(0)->FormName, "TSongEditorForm");
    // Reading past the last entry throws EListError rather than returning null.
    EXPECT_THROW(Storage.GetItem(1), EListError);
}

TEST_F(FormPositionsTest, WindowsOutsideTheFormLayerKeepTheirOwnGeometry)
{
    TFakeForm form;
    // For a form outside the layer, saving stores DPI 0 and a normal state, even though this form
    // is at 144 PPI and maximised.
    form.LayerForm = false;
    form.Ppi = 144;
    form.State = wsMaximized;
    Storage.SaveForm(form, "Plain");
    const TFormPositionItem* item = Storage.GetItem(0);
    EXPECT_EQ(item->DPI, 0);
    EXPECT_EQ(item->WindowState, wsNormal) << "only the layer's windows report zooming";

    // Restoring sets the state and leaves the place alone.
    Storage.GetItem(0)->WindowState = wsMinimized;
    // The frame is set to odd values so the test can show that restoring leaves it untouched.
    form.Frame = QRect(5, 6, 70, 80);
    Storage.RestoreForm(form, "Plain");
    EXPECT_EQ(form.State, wsMinimized);
    EXPECT_EQ(form.Frame, QRect(5, 6, 70, 80));
}

TEST_F(FormPositionsTest, WithoutAnEntryANormalWindowIsCentred)
{
    TFakeForm form;
    Storage.RestoreForm(form, "Unknown");
    // With no stored entry, a normal window is centred on the primary monitor at its current size:
    // (1920 - 400) / 2 = 760 and (1080 - 300) / 2 = 390.
    EXPECT_EQ(form.Frame, QRect((1920 - 400) / 2, (1080 - 300) / 2, 400, 300));

    TFakeForm zoomed;
    zoomed.State = wsMaximized;
    Storage.RestoreForm(zoomed, "Unknown");
    // A maximised window without an entry keeps its frame where it was.
    EXPECT_EQ(zoomed.Frame, QRect(100, 100, 400, 300));

    MainWindowOn(Secondary);
    Storage.RestoreForm(form, "Unknown");
    // Once the main window is on the secondary monitor, centring uses that monitor: 1920 + 440 =
    // 2360 and 200 + 362 = 562.
    EXPECT_EQ(form.Frame, QRect(1920 + (1280 - 400) / 2, 200 + (1024 - 300) / 2, 400, 300));
}

TEST_F(FormPositionsTest, StoredDpiScalesTheRectangle)
{
    TFormPositionItem* item = Storage.Add();
    item->FormName = "Scaled";
    item->Left = 10;
    item->Top = 20;
    item->Width = 300;
    item->Height = 200;
    item->DPI = 144;
    item->WindowState = wsMaximized;
    TFakeForm form;
    form.Ppi = 72;
    Storage.RestoreForm(form, "Scaled");
    // The stored rectangle is scaled by the ratio between the stored DPI (144) and the form's PPI
    // (72). Here that ratio is 2, so (10, 20, 300, 200) becomes (20, 40, 600, 400). The item is
    // maximised so that no centring hides the scaling.
    EXPECT_EQ(form.Frame, QRect(20, 40, 600, 400));
}

TEST_F(FormPositionsTest, RestoresOnTheMainWindowsMonitor)
{
    // Saved on the secondary monitor, where the main window is.
    MainWindowOn(Secondary);
    TFakeForm form;
    form.Frame = QRect(2000, 300, 800, 600);
    form.State = wsMaximized;
    Storage.SaveForm(form, "Zoomed");
    form.State = wsNormal;
    Storage.SaveForm(form, "Normal");

    TFakeForm zoomed;
    Storage.RestoreForm(zoomed, "Zoomed");
    EXPECT_EQ(zoomed.State, wsMaximized);
    EXPECT_EQ(zoomed.Frame, QRect(2000, 300, 800, 600)) << "kept in place, not centred";

    TFakeForm normal;
    Storage.RestoreForm(normal, "Normal");
    EXPECT_EQ(normal.State, wsNormal);
    // A normal window keeps only its size and is centred on the main window's monitor: 1920 +
    // (1280 - 800) / 2 = 2160 and 200 + (1024 - 600) / 2 = 412.
    EXPECT_EQ(normal.Frame, QRect(1920 + (1280 - 800) / 2, 200 + (1024 - 600) / 2, 800, 600))
        << "size kept, centred on the secondary monitor";

    // With the main window on the primary monitor the window moves there with its size.
    MainWindowOn(Primary);
    Storage.RestoreForm(zoomed, "Zoomed");
    // A maximised window keeps its place but is pulled back onto the main window's monitor. Its
    // right edge may stand 20 pixels beyond the monitor's right edge, so x = 1920 + 20 - 800 =
    // 1140.
    EXPECT_EQ(zoomed.Frame, QRect(1920 + 20 - 800, 300, 800, 600));
}

TEST_F(FormPositionsTest, LimitToMonitorKeepsTheSize)
{
    // The rows show the limits LimitToMonitor applies: 20 pixels of slack on the left and right,
    // none on the top and bottom. For example, a 3000 x 1100 origin moves to 3200 + 20 - 800 =
    // 2420 and 1224 - 600 = 624. A rectangle wider than the monitor is cut to 1280 + 40 = 1320
    // wide and 1024 high.
    struct {
        QRect stored;
        QRect expected;
    } const rows[] = {
        {{2000, 300, 800, 600}, {2000, 300, 800, 600}},      // inside
        {{1800, 300, 800, 600}, {1900, 300, 800, 600}},      // left edge 20 beyond the monitor's
        {{3000, 1100, 800, 600}, {2420, 624, 800, 600}},     // right and bottom: moved in
        {{-500, -500, 800, 600}, {1900, 200, 800, 600}},     // far outside: onto the monitor
        {{1920, 200, 4000, 3000}, {1900, 200, 1320, 1024}},  // larger than the monitor
        {{2000, 300, 0, 600}, {}},                           // empty stays empty
    };
    // LimitToMonitor is static, so it is checked directly against the secondary monitor without
    // any form.
    for (const auto& row : rows)
        EXPECT_EQ(TFormPositionStorage::LimitToMonitor(row.stored, Secondary), row.expected) << row.stored.x();
}

TEST_F(FormPositionsTest, StoredValuesAtTheLimitsOfTheFieldsStayOnTheMonitor)
{
    // The settings file may hold any 32-bit numbers; none may overflow on the way.
    constexpr int32_t Max = std::numeric_limits<int32_t>::max(), Min = std::numeric_limits<int32_t>::min();
    // The rows pair extreme coordinates and sizes with extreme or zero DPI values. Restoring must
    // neither overflow int arithmetic nor produce a negative or empty size.
    const struct {
        int32_t Left, Top, Width, Height, Dpi;
    } rows[] = {
        {Max, Max, 100, 100, 96}, {Min, Min, Max, Max, 96}, {Max, 0, Max, 100, 0},
        {10, 20, 300, 200, Max}, {10, 20, 300, 200, Min}, {Min, Min, Min, Min, 144},
    };
    for (const auto& row : rows) {
        TFormPositionStorage storage;
        TFormPositionItem* item = storage.Add();
        item->FormName = "Edge";
        item->Left = row.Left;
        item->Top = row.Top;
        item->Width = row.Width;
        item->Height = row.Height;
        item->DPI = row.Dpi;
        item->WindowState = wsMaximized;
        TFakeForm form;
        storage.RestoreForm(form, "Edge");
        // The allowed area is the primary monitor widened by the 20-pixel horizontal slack,
        // because no main window is set and the stored state is maximised.
        EXPECT_TRUE(Primary.adjusted(-20, 0, 20, 0).contains(form.Frame)) << row.Left << " " << row.Width << " " << row.Dpi;
        EXPECT_FALSE(form.Frame.isEmpty());
    }
}

} // namespace
