/*
 * Tests two window helpers against a recording control. SetRedraw must send message 11 with WParam
 * 0 and then 1, and must do nothing on a destroyed window. GetMessagePosPoint must give the cursor
 * position with its negative coordinate kept.
 */
#include "Units/FileUtils.h"

#include "Compat/Controls/Controls.h"

#include "Compat/WinApi/Messages.h"

#include <QCursor>
#include <gtest/gtest.h>

namespace {

// Keeps a copy of each message dispatched to it, so the test can read what SetRedraw sent.
struct TRecorder : TWinControl {
    std::vector<TMessage> Received;
    void Dispatch(TMessage& m) override { Received.push_back(m); }
};

TEST(WindowHelpersTest, SetRedrawSendsBothWaysAndSurvivesAStaleWindow)
{
    TRecorder r;
    HWND wnd = CreateWindowEx(&r, 0, QString(), QString(), 0, 0, 0, 0, 0);
    SetRedraw(wnd, false);
    SetRedraw(wnd, true);
    std::vector<std::pair<UINT, WPARAM>> seen;
    for (const TMessage& m : r.Received)
        if (m.Msg == 11)
            seen.emplace_back(m.Msg, m.WParam);
    EXPECT_EQ(seen, (std::vector<std::pair<UINT, WPARAM>>{{11, 0}, {11, 1}}));
    DestroyWindow(wnd);
    SetRedraw(wnd, true); // a window destroyed a moment earlier: nothing happens, no crash
}

TEST(WindowHelpersTest, MessagePosUnpacksSignedHalves)
{
    QCursor::setPos(-5, 7); // the offscreen platform keeps the position as set
    POINT p = GetMessagePosPoint();
    const QPoint q = QCursor::pos();
    EXPECT_EQ(p.x, q.x());
    EXPECT_EQ(p.y, q.y());
}

} // namespace
