// The scroll-bar control: its parameters, its turn-over, what its parent hears of a change, and
// the scroll requests of the keys, the step buttons, the track and the thumb.
#include "Compat/Controls/ScrollBars.h"
#include "Compat/WinApi/WindowScrolling.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

// A parent that keeps the scroll messages its children send.
struct TScrollParent : TWinControl {
    using inherited = TWinControl;
    const TClassInfo* ClassType() const override { return ClassOf<TScrollParent>(); }
    std::vector<TMessage> Seen;
    void Dispatch(TMessage& m) override
    {
        if (m.Msg == WM_HSCROLL || m.Msg == WM_VSCROLL)
            Seen.push_back(m);
        inherited::Dispatch(m);
    }
};

TEST(ScrollBarTest, ParamsKindAndTheParentsMessage)
{
    TScrollParent parent;
    parent.SetBounds(0, 0, 300, 200);
    TScrollBar bar;
    bar.SetParent(&parent);
    EXPECT_EQ(bar.Width(), 121);
    EXPECT_EQ(bar.Height(), 8);
    bar.SetKind(sbVertical);
    EXPECT_EQ(bar.Width(), 8);
    EXPECT_EQ(bar.Height(), 121);
    bar.SetKind(sbHorizontal);

    bar.SetParams(50, 0, 10);
    EXPECT_EQ(bar.Position(), 10);
    try {
        bar.SetParams(0, 10, 5);
        ADD_FAILURE() << "no exception";
    } catch (const EInvalidOperation& e) {
        EXPECT_EQ(e.Message(), QStringLiteral("Scrollbar property out of range"));
    }
    EXPECT_EQ(bar.Min(), 0);
    EXPECT_EQ(bar.Max(), 10);

    // A position set by code: OnChange, then the parent's WM_HSCROLL with scPosition.
    int changes = 0;
    bar.OnChange = [&](TObject*) { ++changes; };
    parent.Seen.clear();
    bar.SetPosition(7);
    EXPECT_EQ(changes, 1);
    ASSERT_EQ(parent.Seen.size(), 1u);
    EXPECT_EQ(parent.Seen[0].Msg, WM_HSCROLL);
    EXPECT_EQ(parent.Seen[0].WParam & 0xFFFF, 4u);
    EXPECT_EQ((parent.Seen[0].WParam >> 16) & 0xFFFF, 7u);
    EXPECT_EQ(HWND(parent.Seen[0].LParam), bar.Handle());
    // The same position again changes nothing.
    bar.SetPosition(7);
    EXPECT_EQ(changes, 1);
    // The flat calls see the property values.
    SCROLLINFO si;
    si.fMask = SIF_ALL;
    EXPECT_TRUE(GetScrollInfo(bar.Handle(), SB_CTL, si));
    EXPECT_EQ(si.nPos, 7);
    EXPECT_EQ(si.nMax, 10);
}

TEST(ScrollBarTest, ScrollCodesMoveBySmallAndLargeChange)
{
    TScrollParent parent;
    TScrollBar bar;
    bar.SetParent(&parent);
    bar.SetKind(sbVertical);
    bar.SetSmallChange(3);
    bar.SetLargeChange(20);
    bar.SetPosition(50);
    std::vector<std::pair<TScrollCode, int32_t>> scrolls;
    bar.OnScroll = [&](TObject*, TScrollCode code, int32_t& pos) { scrolls.push_back({code, pos}); };
    struct Case {
        TScrollCode Code;
        int32_t Expected;
    };
    for (const Case& c : {Case{scLineDown, 53}, Case{scLineUp, 50}, Case{scPageDown, 70}, Case{scPageUp, 50},
                          Case{scBottom, 100}, Case{scPageDown, 100}, Case{scTop, 0}, Case{scLineUp, 0}, Case{scEndScroll, 0}}) {
        bar.Perform(CN_VSCROLL, c.Code);
        EXPECT_EQ(bar.Position(), c.Expected) << int(c.Code);
        ASSERT_FALSE(scrolls.empty());
        EXPECT_EQ(scrolls.back().first, c.Code);
        EXPECT_EQ(scrolls.back().second, c.Expected);
    }
    // OnScroll may move the position elsewhere.
    bar.OnScroll = [](TObject*, TScrollCode, int32_t& pos) { pos = 42; };
    bar.Perform(CN_VSCROLL, scLineDown);
    EXPECT_EQ(bar.Position(), 42);
    EXPECT_EQ(parent.Seen.back().Msg, WM_VSCROLL);
}

TEST(ScrollBarTest, StepButtonsTrackAndThumbScrollThroughTheRequests)
{
    TScrollParent parent;
    parent.SetBounds(0, 0, 300, 100);
    TScrollBar bar;
    bar.SetParent(&parent);
    bar.SetBounds(0, 0, 200, 16);
    bar.SetSmallChange(5);
    bar.SetLargeChange(25);
    bar.SetPosition(50);
    std::vector<TScrollCode> codes;
    bar.OnScroll = [&](TObject*, TScrollCode code, int32_t&) { codes.push_back(code); };
    const auto click = [&](int32_t x) {
        bar.Perform(WM_LBUTTONDOWN, MK_LBUTTON, PointToLParam(x, 8));
        bar.Perform(WM_LBUTTONUP, 0, PointToLParam(x, 8));
    };
    click(190); // the forward arrow
    EXPECT_EQ(bar.Position(), 55);
    click(3); // the back arrow
    EXPECT_EQ(bar.Position(), 50);
    click(bar.ThumbStart() + bar.ThumbLength() + 2); // the track after the thumb
    EXPECT_EQ(bar.Position(), 75);
    EXPECT_EQ(codes, (std::vector<TScrollCode>{scLineDown, scLineUp, scPageDown}));
    // Stepping beyond the end stays at the end.
    bar.SetPosition(98);
    click(190);
    EXPECT_EQ(bar.Position(), 100);

    // Dragging the thumb to the start: scTrack while it moves (the parent hears code 5), then
    // scPosition and scEndScroll.
    bar.SetPosition(50);
    codes.clear();
    parent.Seen.clear();
    const int32_t grab = bar.ThumbStart() + 2;
    bar.Perform(WM_LBUTTONDOWN, MK_LBUTTON, PointToLParam(grab, 8));
    bar.Perform(WM_MOUSEMOVE, MK_LBUTTON, PointToLParam(grab - 200, 8));
    EXPECT_TRUE(bar.Tracking());
    EXPECT_EQ(bar.Position(), 0);
    bar.Perform(WM_LBUTTONUP, 0, PointToLParam(grab - 200, 8));
    EXPECT_FALSE(bar.Tracking());
    EXPECT_EQ(codes, (std::vector<TScrollCode>{scTrack, scPosition, scEndScroll}));
    ASSERT_FALSE(parent.Seen.empty());
    EXPECT_EQ(parent.Seen[0].WParam & 0xFFFF, 5u);
}

} // namespace
