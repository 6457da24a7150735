// The mouse object: its defaults and settings, the drag state it reports, the panning window it
// owns, and (on a private Xvfb) a pointer move that xdotool sees.
#include "Compat/Controls/Mouse.h"

#include "Compat/Controls/Controls.h"
#include "Compat/WinApi/SystemInfo.h"
#include "Platform/Ui/ChildProcess.h"

#include <gtest/gtest.h>

namespace {

TEST(Mouse, DefaultsAndTheSystemsSettings)
{
    // Mouse() hands back the same object on every call. The defaults are a threshold of 5,
    // immediate drags, and wheel lines equal to the system's SPI_GETWHEELSCROLLLINES value.
    TMouse& m = Mouse();
    EXPECT_EQ(&m, &Mouse());
    EXPECT_EQ(m.DragThreshold(), 5);
    EXPECT_TRUE(m.DragImmediate());
    EXPECT_TRUE(m.MousePresent());
    EXPECT_TRUE(m.WheelPresent());
    UINT lines = 0;
    ASSERT_TRUE(SystemParametersInfo(SPI_GETWHEELSCROLLLINES, 0, &lines, 0));
    EXPECT_EQ(m.WheelScrollLines(), int32_t(lines));
    EXPECT_EQ(m.RegWheelMessage(), 0u);
    // Capture mirrors whatever GetCapture reports.
    EXPECT_EQ(m.Capture(), GetCapture());
    EXPECT_FALSE(m.IsPanning());
    // A setting the object does not know changes nothing; the wheel lines are read again.
    m.SettingChanged(7);
    m.SettingChanged(int32_t(SPI_GETWHEELSCROLLLINES));
    EXPECT_EQ(m.WheelScrollLines(), int32_t(lines));
}

TEST(Mouse, TheThresholdIsWhatControlsDragWith)
{
    TMouse& m = Mouse();
    // A threshold of 8 with DragImmediate off turns BeginAutoDrag into a pending drag. The source
    // reports Dragging, while the mouse does not.
    m.SetDragThreshold(8);
    m.SetDragImmediate(false);
    TWinControl source;
    source.BeginAutoDrag(); // pending: not yet a drag
    EXPECT_TRUE(source.Dragging());
    EXPECT_FALSE(m.IsDragging());
    TPoint start = m.CursorPos();
    // 7 pixels on both axes is about 9.9 pixels of distance, yet it is still no drag, so each axis
    // is compared with the threshold on its own.
    DragTo({start.X + 7, start.Y - 7});
    EXPECT_FALSE(m.IsDragging());
    // 8 pixels on one axis reaches the threshold.
    DragTo({start.X, start.Y + 8});
    EXPECT_TRUE(m.IsDragging());
    source.EndDrag(false);
    EXPECT_FALSE(m.IsDragging());
    // Restores the defaults, because the object from Mouse() is shared by every test.
    m.SetDragThreshold(5);
    m.SetDragImmediate(true);
}

TEST(Mouse, ThePanningWindowIsOwnedAndReplaced)
{
    // Counts live instances through Alive, so the test can see when the mouse deletes a window.
    struct TPanner : TCustomPanningWindow {
        int* Alive;
        explicit TPanner(int* alive) : Alive(alive) { ++*Alive; }
        ~TPanner() override { --*Alive; }
        bool GetIsPanning() override { return false; }
        bool StartPanning(HWND, TObject*) override { return false; }
        void StopPanning() override {}
    };
    int alive = 0;
    {
        // A local TMouse, so the shared one keeps no panning window.
        TMouse m;
        m.CreatePanningWindow(); // no class: nothing
        EXPECT_EQ(m.PanningWindow(), nullptr);
        m.SetPanningWindowClass([&alive] { return new TPanner(&alive); });
        m.CreatePanningWindow();
        TCustomPanningWindow* first = m.PanningWindow();
        EXPECT_NE(first, nullptr);
        // Creating again leaves exactly one instance alive.
        m.CreatePanningWindow();
        EXPECT_NE(m.PanningWindow(), nullptr);
        EXPECT_EQ(alive, 1);
        m.SetPanningWindow(m.PanningWindow()); // the same one stays
        EXPECT_EQ(alive, 1);
    }
    // Destroying the TMouse deleted the window it held.
    EXPECT_EQ(alive, 0);
}

TEST(MouseXTest, CursorPosMovesThePointerThatXSees)
{
    // The parent run starts this test again as a child on a private Xvfb and reports the child's
    // exit code. It skips, with the reason given, when the run cannot be made.
    if (!TestSupport::IsChild()) {
        TestSupport::TChildResult r;
        QString reason;
        if (!TestSupport::RunSelfOnXvfb(QStringLiteral("MouseXTest.*"), {QStringLiteral("xdotool")}, r, reason))
            GTEST_SKIP() << reason.toStdString();
        EXPECT_EQ(r.ExitCode, 0) << r.Output.toStdString();
        return;
    }
    // In the child, the position set here must be the one xdotool reads back in shell form, and
    // CursorPos must report it too.
    Mouse().SetCursorPos({100, 200});
    const TestSupport::TToolResult r =
        TestSupport::RunToolServingEvents(QStringLiteral("xdotool"), {QStringLiteral("getmouselocation"), QStringLiteral("--shell")});
    ASSERT_EQ(r.ExitCode, 0);
    EXPECT_TRUE(r.Output.contains("X=100\n")) << r.Output.toStdString();
    EXPECT_TRUE(r.Output.contains("Y=200\n")) << r.Output.toStdString();
    EXPECT_EQ(Mouse().CursorPos(), (TPoint{100, 200}));
}

} // namespace
