// The container controls on a private Xvfb with real input from xdotool: wheel notches, a thumb
// drag and a press-drag on a scroll box; a splitter drag; clicks on a radio group that may not
// change and on a page control's tab. A screenshot of a tabbed dialog with a radio group is
// saved for a person to look at.
#include "Compat/Controls/AppScreen.h"
#include "Compat/Controls/ExtCtrls.h"
#include "Compat/Controls/Forms.h"
#include "Compat/Controls/PageControl.h"
#include "Compat/Controls/RadioGroup.h"
#include "Compat/Controls/ScrollBox.h"
#include "Compat/Controls/Splitter.h"
#include "Compat/Controls/StdCtrls.h"
#include "Platform/Rtl/Strings.h"
#include "Platform/Ui/ChildProcess.h"
#include "WaitUntil.h"

#include <QDir>
#include <QWidget>
#include <QWindow>

#include <gtest/gtest.h>

#include <memory>

namespace {

using TestSupport::WaitUntil;

// xdotool with the event loop served; fails the test on a non-zero exit.
void Xdo(const QStringList& arguments)
{
    const TestSupport::TToolResult r = TestSupport::RunToolServingEvents(QStringLiteral("xdotool"), arguments);
    EXPECT_EQ(r.ExitCode, 0) << arguments.join(u' ').toStdString() << ": " << r.Output.toStdString();
}

// The screen point of a control's client point.
QPoint ScreenPoint(Ui::TControl& control, int x, int y)
{
    return control.LocalToScreen(QPointF(x, y)).toPoint();
}

void MoveTo(const QPoint& p) { Xdo({QStringLiteral("mousemove"), QString::number(p.x()), QString::number(p.y())}); }

// A press at from, moves in steps to to, a release there.
void DragXdo(const QPoint& from, const QPoint& to)
{
    MoveTo(from);
    Xdo({QStringLiteral("mousedown"), QStringLiteral("1")});
    for (int i = 1; i <= 4; ++i)
        MoveTo(from + (to - from) * i / 4);
    Xdo({QStringLiteral("mouseup"), QStringLiteral("1")});
    WaitUntil([] { return false; }, 100);
}

std::unique_ptr<TForm> ShownForm(int w, int h)
{
    std::unique_ptr<TForm> form(TForm::CreateNew());
    form->SetBounds(50, 50, w, h);
    form->Show();
    QWidget* window = form->Widget()->window();
    EXPECT_TRUE(WaitUntil([&] { return window->windowHandle() && window->windowHandle()->isExposed(); }));
    window->activateWindow();
    WaitUntil([&] { return window->isActiveWindow(); }, 2000);
    WaitUntil([] { return false; }, 200);
    return form;
}

class TFixedGroup : public TRadioGroup {
public:
    using TRadioGroup::TRadioGroup;
    bool CanModify() override { return false; }
};

TEST(ContainersXTest, RealInputScrollsDragsAndClicks)
{
    if (!TestSupport::IsChild()) {
        TestSupport::TChildResult r;
        QString reason;
        if (!TestSupport::RunSelfOnXvfb(QStringLiteral("ContainersXTest.*"), {QStringLiteral("xdotool")}, r, reason))
            GTEST_SKIP() << reason.toStdString();
        EXPECT_EQ(r.ExitCode, 0) << r.Output.toStdString();
        return;
    }
    InitializeAppScreen();

    {
        SCOPED_TRACE("scroll box");
        std::unique_ptr<TForm> form = ShownForm(400, 300);
        auto* box = new TScrollBox(form.get());
        box->SetParent(form.get());
        box->SetBounds(0, 0, 300, 200);
        // A tall strip on the left and a small panel far right: 600 × 400 of content with empty
        // room between them for presses on the box itself.
        auto* tall = new TPanel(form.get());
        tall->SetBounds(0, 0, 50, 400);
        tall->SetParent(box);
        auto* far = new TPanel(form.get());
        far->SetBounds(550, 0, 50, 50);
        far->SetParent(box);
        WaitUntil([] { return false; }, 200);
        Ui::TScrollBar* v = box->VScrollBar();
        ASSERT_TRUE(v->Visible());
        ASSERT_EQ(v->SmallChange(), (200 - 16) / 5.0);
        const double notch = v->SmallChange() / 2;
        // Two notches down over the tall strip, one up.
        MoveTo(ScreenPoint(*tall, 20, 50));
        Xdo({QStringLiteral("click"), QStringLiteral("5")});
        EXPECT_TRUE(WaitUntil([&] { return v->Value() > 0; }, 3000));
        Xdo({QStringLiteral("click"), QStringLiteral("5")});
        WaitUntil([&] { return v->Value() >= 2 * notch; }, 3000);
        EXPECT_NEAR(v->Value(), 2 * notch, 0.01);
        Xdo({QStringLiteral("click"), QStringLiteral("4")});
        WaitUntil([&] { return v->Value() <= notch; }, 3000);
        EXPECT_NEAR(v->Value(), notch, 0.01);

        // The thumb dragged down by 40 pixels moves the content with it.
        box->SetViewportPosition({0, 0});
        const QRectF thumb = v->ThumbRect();
        const QPoint grip = v->LocalToScreen(thumb.center()).toPoint();
        DragXdo(grip, grip + QPoint(0, 40));
        EXPECT_GT(v->Value(), 0);
        EXPECT_EQ(box->Content()->Top(), -int32_t(std::lrint(v->Value())));

        // A press-drag on the box's empty room pans it.
        box->SetViewportPosition({0, 0});
        WaitUntil([] { return false; }, 100);
        DragXdo(ScreenPoint(*box, 150, 100), ScreenPoint(*box, 120, 60));
        EXPECT_EQ(box->ViewportPosition(), QPointF(30, 40));
    }
    {
        SCOPED_TRACE("splitter");
        std::unique_ptr<TForm> form = ShownForm(600, 300);
        auto* panel = new TPanel(form.get());
        panel->SetParent(form.get());
        panel->SetBounds(0, 0, 200, 300);
        panel->SetAlign(Ui::TAlignLayout::Left);
        auto* splitter = new TSplitter(form.get());
        splitter->SetParent(form.get());
        splitter->SetBounds(200, 0, 4, 300);
        splitter->SetAlign(Ui::TAlignLayout::Left);
        form->Realign();
        WaitUntil([] { return false; }, 200);
        ASSERT_EQ(splitter->Left(), 200);
        // Just right of the panel's edge: on the splitter.
        const QPoint at = ScreenPoint(*panel, 201, 100);
        DragXdo(at, at - QPoint(50, 0));
        EXPECT_EQ(panel->Width(), 150);
        const QPoint again = ScreenPoint(*panel, 151, 100);
        DragXdo(again, again - QPoint(140, 0));
        EXPECT_EQ(panel->Width(), 30);
    }
    {
        SCOPED_TRACE("tabbed dialog with a radio group");
        std::unique_ptr<TForm> form = ShownForm(420, 320);
        form->SetCaption(QStringLiteral("Settings"));
        auto* pages = new TPageControl(form.get());
        pages->SetParent(form.get());
        pages->SetBounds(8, 8, 400, 290);
        auto* general = new TTabSheet(form.get());
        general->SetCaption(QStringLiteral("&General"));
        general->SetPageControl(pages);
        auto* output = new TTabSheet(form.get());
        output->SetCaption(QStringLiteral("Output"));
        output->SetPageControl(pages);
        pages->SetActivePage(general);
        auto* group = new TFixedGroup(form.get());
        group->SetParent(general);
        group->SetCaption(QStringLiteral("Language"));
        group->SetBounds(10, 10, 360, 120);
        for (const char* item : {"English", "Deutsch", "Français", "Español", "Nederlands"})
            group->Items()->Add(QString::fromUtf8(item));
        group->SetColumns(2);
        group->SetItemIndex(0);
        auto* label = new TLabel(form.get());
        label->SetParent(output);
        label->SetBounds(10, 10, 200, 20);
        label->SetCaption(QStringLiteral("Projector output"));
        WaitUntil([] { return false; }, 300);
        form->Widget()->window()->grab().save(QDir::temp().filePath(QStringLiteral("quenvaro-test-tabs.png")));

        // A click on a button of a group that may not change leaves it as it was.
        TGroupButton* second = group->Buttons(1);
        MoveTo(ScreenPoint(*second, 8, second->Height() / 2));
        Xdo({QStringLiteral("click"), QStringLiteral("1")});
        WaitUntil([] { return false; }, 200);
        EXPECT_EQ(group->ItemIndex(), 0);
        EXPECT_FALSE(second->Checked());

        // A click on the second tab shows its page.
        MoveTo(ScreenPoint(*output, output->Width() / 2, output->Height() / 2));
        Xdo({QStringLiteral("click"), QStringLiteral("1")});
        EXPECT_TRUE(WaitUntil([&] { return pages->ActivePage() == output; }, 3000));
        EXPECT_TRUE(output->Content()->Visible());
        EXPECT_FALSE(general->Content()->Visible());
    }
}

} // namespace
