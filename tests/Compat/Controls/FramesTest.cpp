// Frames: TFrame itself reads nothing, a frame class reads the resources of its class chain (or
// fails naming its class), streams its non-visual components after its controls, and keeps its
// controls' window handles when it moves to another parent. A form resource holds a scroll box
// with the older scroll-box properties.
#include "Compat/Controls/Frames.h"

#include "Compat/Controls/Buttons.h"
#include "Compat/Controls/ContainerControls.h"
#include "Compat/Controls/ExtCtrls.h"
#include "Compat/Controls/Forms.h"
#include "Compat/Controls/StdCtrls.h"
#include "Compat/Controls/TimerComponent.h"
#include "FormTestSupport.h"
#include "Platform/Ui/Resources.h"

#include <QApplication>
#include <gtest/gtest.h>

#include <memory>

// The frame classes of the test resources (named as their resources are).
class TBoxesTestFrame : public TFrame {
public:
    using inherited = TFrame;
    // Each test class overrides ClassType so that TCustomFrame::Create and TForm::Create look up
    // resources under this class rather than TFrame or TForm. The missing-frame case checks that
    // this class name appears in the error message.
    const TClassInfo* ClassType() const override { return ClassOf<TBoxesTestFrame>(); }
    explicit TBoxesTestFrame(TComponent* owner = nullptr) : TFrame(owner) {}
};

// Has no resource of its own: its ancestor's builds it.
class TBoxesDerivedFrame : public TBoxesTestFrame {
public:
    using inherited = TBoxesTestFrame;
    const TClassInfo* ClassType() const override { return ClassOf<TBoxesDerivedFrame>(); }
    explicit TBoxesDerivedFrame(TComponent* owner = nullptr) : TBoxesTestFrame(owner) {}
};

// No class of its chain has a resource.
class TBoxesMissingFrame : public TFrame {
public:
    using inherited = TFrame;
    const TClassInfo* ClassType() const override { return ClassOf<TBoxesMissingFrame>(); }
    explicit TBoxesMissingFrame(TComponent* owner = nullptr) : TFrame(owner) {}
};

// A form class whose resource holds ScrollBox1 with Panel1 inside it. The scroll-box test reads
// it.
class TBoxesScrollForm : public TForm {
public:
    using inherited = TForm;
    const TClassInfo* ClassType() const override { return ClassOf<TBoxesScrollForm>(); }
    explicit TBoxesScrollForm(TComponent* owner = nullptr) : TForm(owner) {}
};

namespace {

class FramesTest : public ::testing::Test {
protected:
    // Runs before every test. It registers the classes that the resources and the written form
    // text name (panels, buttons, timers, scroll boxes), so the reader can create them by class
    // name.
    void SetUp() override
    {
        InitializeForms();
        RegisterButtonClasses();
        RegisterExtCtrlsClasses();
        RegisterStdControlClasses();
        RegisterTimerClasses();
        RegisterContainerClasses();
    }
};

TEST_F(FramesTest, TFrameItselfReadsNothing)
{
    // A bare TFrame keeps its constructor's size and control style.
    TFrame frame;
    EXPECT_EQ(frame.Width(), 320);
    EXPECT_EQ(frame.Height(), 240);
    EXPECT_EQ(frame.ControlStyle(), TControlStyle(0x2C00AB));
    // Calling InitInheritedComponent on TFrame itself must not read anything, so no controls
    // appear.
    frame.InitInheritedComponent();
    EXPECT_EQ(frame.ControlCount(), 0);
}

TEST_F(FramesTest, FrameClassesReadTheirClassChainsResources)
{
    // First pass (0) builds the class with its own resource; second pass (1) builds the derived
    // class, which has none. Both must give the same 250 × 120 frame with Panel1 holding Button1,
    // plus Timer1. The static_cast gives both operands of the ternary one pointer type.
    for (int derived = 0; derived < 2; ++derived) {
        SCOPED_TRACE(derived ? "derived" : "own");
        std::unique_ptr<TFrame> frame(derived ? static_cast<TFrame*>(TCustomFrame::Create<TBoxesDerivedFrame>())
                                              : TCustomFrame::Create<TBoxesTestFrame>());
        EXPECT_EQ(frame->Width(), 250);
        EXPECT_EQ(frame->Height(), 120);
        auto* panel = dynamic_cast<TPanel*>(frame->FindComponent(QStringLiteral("Panel1")));
        auto* button = dynamic_cast<TButton*>(frame->FindComponent(QStringLiteral("Button1")));
        auto* timer = dynamic_cast<TTimer*>(frame->FindComponent(QStringLiteral("Timer1")));
        ASSERT_TRUE(panel && button && timer);
        EXPECT_EQ(panel->Parent(), frame.get());
        EXPECT_EQ(button->Parent(), panel);
        EXPECT_EQ(button->Caption(), QStringLiteral("Go"));
        EXPECT_EQ(timer->Interval(), 250);
    }
    try {
        // Create is expected to throw before returning. The delete only matters if it returns, so
        // nothing leaks before FAIL reports it.
        delete TCustomFrame::Create<TBoxesMissingFrame>();
        FAIL() << "no exception";
    } catch (const Ui::EResNotFound& e) {
        EXPECT_TRUE(e.Message().contains(QStringLiteral("TBoxesMissingFrame"))) << e.Message().toStdString();
    }
}

TEST_F(FramesTest, NonVisualComponentsStreamAfterTheControls)
{
    TFrame frame;
    frame.SetName(QStringLiteral("Frame1"));
    // The timer has an owner but no parent, so it stays non-visual. The panel is given the frame
    // as its parent, which makes it a control of the frame.
    auto* timer = new TTimer(&frame); // made first, written last
    timer->SetName(QStringLiteral("Timer1"));
    auto* panel = new TPanel(&frame);
    panel->SetName(QStringLiteral("Panel1"));
    panel->SetParent(&frame);
    panel->SetBounds(0, 0, 50, 20);
    // The frame is written as binary and turned into text. Comparing where each object header
    // starts shows the write order: the panel, made second, must come first.
    const QString text = QString::fromUtf8(FormTestSupport::WriteFormText(&frame));
    const int panelAt = text.indexOf(QStringLiteral("object Panel1: TPanel"));
    const int timerAt = text.indexOf(QStringLiteral("object Timer1: TTimer"));
    ASSERT_GE(panelAt, 0) << text.toStdString();
    ASSERT_GE(timerAt, 0) << text.toStdString();
    EXPECT_LT(panelAt, timerAt) << text.toStdString();
}

TEST_F(FramesTest, MovingAFrameKeepsItsControlsHandles)
{
    // The form is shown so that the panels, and then the frame inside them, can get real window
    // handles.
    std::unique_ptr<TForm> form(TForm::CreateNew());
    form->SetBounds(0, 0, 600, 400);
    form->Show();
    auto* first = new TPanel(form.get());
    first->SetParent(form.get());
    auto* second = new TPanel(form.get());
    second->SetParent(form.get());
    std::unique_ptr<TBoxesTestFrame> frame(TCustomFrame::Create<TBoxesTestFrame>());
    frame->SetParent(first);
    auto* panel = static_cast<TWinControl*>(frame->FindComponent(QStringLiteral("Panel1")));
    auto* button = static_cast<TWinControl*>(frame->FindComponent(QStringLiteral("Button1")));
    // The handles are read only after the first reparenting. Comparing them after the move to the
    // second panel shows that nothing was destroyed and recreated.
    const HWND frameHandle = frame->Handle(), panelHandle = panel->Handle(), buttonHandle = button->Handle();
    frame->SetParent(second);
    EXPECT_EQ(frame->Parent(), second);
    EXPECT_EQ(frame->Handle(), frameHandle);
    EXPECT_EQ(panel->Handle(), panelHandle);
    EXPECT_EQ(button->Handle(), buttonHandle);
    // The mark is only there during the move.
    EXPECT_FALSE(button->ControlState() & csRecreating);
    EXPECT_FALSE(frame->ControlState() & csRecreating);
    frame.reset();
}

TEST_F(FramesTest, AFormResourceWithOlderScrollBoxPropertiesLoads)
{
    // Creating the form reads its resource, which uses the older scroll-box properties.
    std::unique_ptr<TBoxesScrollForm> form(TForm::Create<TBoxesScrollForm>());
    auto* box = dynamic_cast<TScrollBox*>(form->FindComponent(QStringLiteral("ScrollBox1")));
    auto* panel = dynamic_cast<TPanel*>(form->FindComponent(QStringLiteral("Panel1")));
    ASSERT_TRUE(box && panel);
    // Children of a scroll box end up under its Content control, not under the box itself.
    EXPECT_EQ(panel->Parent(), box->Content());
    // The vertical scroll bar's visibility and range come from those older properties in the
    // resource.
    EXPECT_TRUE(box->VScrollBar()->Visible());
    EXPECT_EQ(box->VScrollBar()->Max(), 300);
}

} // namespace
