// The event filter of hosted views: mouse and key input reaches the host's handlers in window
// coordinates and no further (unless the view handles input itself); focus that comes with the
// window's activation is no focus change.
#include "Platform/Ui/HostedViews.h"

#include <QApplication>
#include <QFocusEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QWidget>

#include <gtest/gtest.h>

#include <vector>

namespace {

// A widget that notes the input that reaches it.
struct TSeenWidget : QWidget {
    using QWidget::QWidget;
    int Presses = 0, Keys = 0;
    void mousePressEvent(QMouseEvent* e) override
    {
        ++Presses;
        e->ignore(); // a plain view leaves it: Qt would hand it to the parent next
    }
    void keyPressEvent(QKeyEvent* e) override
    {
        ++Keys;
        e->ignore();
    }
};

TEST(HostedViewsTest, InputReachesTheHostOnceAndStopsUnlessTheViewWantsIt)
{
    TSeenWidget window;
    window.resize(300, 200);
    auto* view = new TSeenWidget(&window);
    view->setGeometry(40, 30, 100, 50);
    auto* filter = new Ui::THostedViewFilter(view);
    std::vector<Ui::THostedViewEvent> mouse, keys;
    filter->OnMouse = [&](const Ui::THostedViewEvent& e) { mouse.push_back(e); };
    filter->OnKey = [&](const Ui::THostedViewEvent& e) { keys.push_back(e); };

    QMouseEvent press(QEvent::MouseButtonPress, QPointF(5, 6), QPointF(5, 6), Qt::RightButton, Qt::RightButton, Qt::ShiftModifier);
    QApplication::sendEvent(view, &press);
    QMouseEvent dbl(QEvent::MouseButtonDblClick, QPointF(5, 6), QPointF(5, 6), Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(view, &dbl);
    QKeyEvent key(QEvent::KeyPress, Qt::Key_Plus, Qt::KeypadModifier, QStringLiteral("+"));
    QApplication::sendEvent(view, &key);
    ASSERT_EQ(mouse.size(), 2u);
    EXPECT_EQ(mouse[0].Type, 3);
    EXPECT_EQ(mouse[0].WindowPos, QPointF(45, 36));
    EXPECT_EQ(mouse[0].Shift, Ui::TShiftState(Ui::ssShift));
    EXPECT_EQ(mouse[0].ClickCount, 1);
    EXPECT_EQ(mouse[1].Type, 1);
    EXPECT_EQ(mouse[1].ClickCount, 2);
    ASSERT_EQ(keys.size(), 1u);
    EXPECT_EQ(keys[0].Type, 10);
    EXPECT_EQ(keys[0].QtKey, Qt::Key_Plus | Qt::KeypadModifier);
    EXPECT_EQ(view->Presses + view->Keys + window.Presses + window.Keys, 0);

    // A view that handles input itself gets it after the host.
    filter->PassInput = true;
    QApplication::sendEvent(view, &press);
    QApplication::sendEvent(view, &key);
    EXPECT_EQ(view->Presses, 1);
    EXPECT_EQ(view->Keys, 1);
    EXPECT_EQ(mouse.size(), 3u);
    EXPECT_EQ(keys.size(), 2u);
}

TEST(HostedViewsTest, FocusOfTheWindowsActivationIsNoFocusChange)
{
    QWidget view;
    auto* filter = new Ui::THostedViewFilter(&view);
    std::vector<bool> seen;
    filter->OnFocus = [&](bool in) { seen.push_back(in); };
    QFocusEvent activation(QEvent::FocusIn, Qt::ActiveWindowFocusReason);
    QApplication::sendEvent(&view, &activation);
    QFocusEvent click(QEvent::FocusIn, Qt::MouseFocusReason);
    QApplication::sendEvent(&view, &click);
    QFocusEvent away(QEvent::FocusOut, Qt::OtherFocusReason);
    QApplication::sendEvent(&view, &away);
    EXPECT_EQ(seen, (std::vector<bool>{true, false}));
}

} // namespace
