// The drag image list: its drag state (index, hot spot, the locked window) and the screen cursor
// it swaps while dragging.
#include "Compat/Graphics/DragImageList.h"

#include "Compat/Controls/AppScreen.h"
#include "Compat/Controls/Controls.h"

#include <gtest/gtest.h>

namespace {

struct DragImageListTest : ::testing::Test {
    TImageList List{16, 16};
    TWinControl Window;
    int16_t Before = 0;
    void SetUp() override
    {
        InitializeAppScreen();
        Before = Screen().Cursor();
        Window.SetBounds(10, 20, 100, 100);
        List.Add(nullptr, nullptr);
        List.Handle();
    }
    void TearDown() override
    {
        List.EndDrag();
        Screen().SetCursor(Before);
    }
};

TEST_F(DragImageListTest, BeginDragStartsOnceAndEndDragRestoresTheScreenCursor)
{
    List.SetDragHotspot({3, 4});
    List.SetDragCursor(crDrag);
    EXPECT_EQ(Screen().Cursor(), Before); // set while idle: the screen keeps its cursor
    ASSERT_TRUE(List.BeginDrag(Window.Handle(), 5, 5));
    EXPECT_TRUE(List.Dragging());
    EXPECT_EQ(List.DragHandle(), Window.Handle());
    EXPECT_EQ(Screen().Cursor(), crDrag);
    // Already dragging and locked to that window: no new start, the screen cursor saved before
    // the first one stays the one to go back to.
    EXPECT_FALSE(List.BeginDrag(Window.Handle(), 6, 6));
    EXPECT_EQ(List.DragHotspot(), (TPoint{3, 4}));
    // A cursor change while dragging shows at once.
    List.SetDragCursor(crNoDrop);
    EXPECT_EQ(Screen().Cursor(), crNoDrop);
    EXPECT_TRUE(List.DragMove(7, 7));
    EXPECT_TRUE(List.EndDrag());
    EXPECT_FALSE(List.Dragging());
    EXPECT_EQ(List.DragHandle(), 0u);
    EXPECT_EQ(List.DragCursor(), -1); // crNone
    EXPECT_EQ(Screen().Cursor(), Before);
    // Ending again: nothing was dragging.
    EXPECT_FALSE(List.EndDrag());
}

TEST_F(DragImageListTest, SetDragImageAndLockingNeedAHandle)
{
    TImageList noHandle;
    EXPECT_FALSE(noHandle.SetDragImage(0, 1, 1));
    EXPECT_FALSE(noHandle.BeginDrag(Window.Handle(), 0, 0));
    EXPECT_FALSE(noHandle.DragLock(Window.Handle(), 0, 0));
    EXPECT_FALSE(noHandle.EndDrag());
    EXPECT_FALSE(noHandle.Dragging());

    EXPECT_TRUE(List.SetDragImage(0, 2, 3));
    EXPECT_TRUE(List.Dragging());
    EXPECT_EQ(List.DragIndex(), 0);
    EXPECT_EQ(List.DragHotspot(), (TPoint{2, 3}));
    EXPECT_TRUE(List.DragLock(Window.Handle(), 0, 0));
    EXPECT_FALSE(List.DragLock(Window.Handle(), 1, 1)); // locked to it already
    List.DragUnlock();
    EXPECT_EQ(List.DragHandle(), 0u);
    // The image list of form resources is a drag image list.
    EXPECT_TRUE(List.InheritsFrom(ClassOf<TDragImageList>()));
}

} // namespace
