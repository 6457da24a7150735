// The page control on a shown form: the tab layout (single line, full size, several rows, dots,
// none), page activation and its events, the search for the next page, captions, children going
// into the active page, dialog keys and Tab inside the active page, and the slide transition.
#include "Compat/Controls/PageControl.h"

#include "Compat/Controls/Buttons.h"
#include "Compat/Controls/Edits.h"
#include "Compat/Controls/ExtCtrls.h"
#include "Compat/Controls/Forms.h"

#include <QAbstractAnimation>
#include <QApplication>
#include <QTimer>
#include <gtest/gtest.h>

#include <memory>

namespace {

// Each test gets a shown 500 by 400 form holding a 300 by 200 page control at the origin. The
// pending events are processed once before the test body runs.
class PageControlTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        InitializeForms();
        Form.reset(TForm::CreateNew());
        Form->SetBounds(0, 0, 500, 400);
        Form->Show();
        Pages = new TPageControl(Form.get());
        Pages->SetParent(Form.get());
        Pages->SetBounds(0, 0, 300, 200);
        QApplication::processEvents();
    }
    void TearDown() override { Form.reset(); }

    // A page whose tab is width pixels wide (0: sized to its caption).
    TTabSheet* AddPage(const QString& caption, int32_t width = 80)
    {
        auto* t = new TTabSheet(Form.get());
        t->SetCaption(caption);
        if (width > 0) {
            t->SetTabAutoSize(false);
            t->SetBounds(0, 0, width, 20);
        }
        t->SetPageControl(Pages);
        return t;
    }

    std::unique_ptr<TForm> Form;
    TPageControl* Pages = nullptr;
};

// Five 80-wide tabs share a 300-wide control. On a single line, three fit (0 to 240); the fourth
// would end at 320, so it and the fifth keep their X but get Top 65535. Full size splits 300 into
// five tabs of 60. Several rows put three tabs on the first row, widened to 100 each, and two on
// the second, widened to 150.
TEST_F(PageControlTest, TabsAreLaidOutByPosition)
{
    std::vector<TTabSheet*> tabs;
    for (int i = 0; i < 5; ++i)
        tabs.push_back(AddPage(QStringLiteral("Page %1").arg(i)));
    struct TCase {
        const char* What;
        TTabPosition Position;
        bool FullSize, MultiLine;
        std::vector<TRect> Bounds;
        int32_t Rows;
    };
    const TCase cases[] = {
        {"single line: the tabs past the edge go out of sight", tpTop, false, false,
         {{0, 0, 80, 20}, {80, 0, 160, 20}, {160, 0, 240, 20}, {240, 65535, 320, 65555}, {320, 65535, 400, 65555}}, 1},
        {"full size: five equal tabs", tpTop, true, false,
         {{0, 0, 60, 20}, {60, 0, 120, 20}, {120, 0, 180, 20}, {180, 0, 240, 20}, {240, 0, 300, 20}}, 1},
        {"several rows, each widened to the width", tpTop, false, true,
         {{0, 0, 100, 20}, {100, 0, 200, 20}, {200, 0, 300, 20}, {0, 20, 150, 40}, {150, 20, 300, 40}}, 2},
        {"none: every tab out of sight", tpNone, false, false,
         {{0, 65535, 80, 65555}, {0, 65535, 80, 65555}, {0, 65535, 80, 65555}, {0, 65535, 80, 65555}, {0, 65535, 80, 65555}},
         1},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.What);
        // Full size and several rows widen the tabs they lay out (a tab's set width is its
        // width): the widths are reset under a single line, which keeps them.
        Pages->SetFullSize(false);
        Pages->SetMultiLine(false);
        Pages->SetTabPosition(tpTop);
        for (size_t i = 0; i < tabs.size(); ++i)
            tabs[i]->SetBounds(0, 0, 80, 20);
        Pages->SetTabPosition(c.Position);
        Pages->SetFullSize(c.FullSize);
        Pages->SetMultiLine(c.MultiLine);
        Pages->RealignTabs();
        for (size_t i = 0; i < tabs.size(); ++i)
            EXPECT_EQ(tabs[i]->BoundsRect(), c.Bounds[i]) << i;
        EXPECT_EQ(Pages->TabRows(), c.Rows);
        // The strip is 20 pixels per row, or 0 with no tabs.
        const int32_t strip = c.Position == tpNone ? 0 : 20 * c.Rows;
        EXPECT_EQ(Pages->TabStrip()->Height(), strip);
        // The active page's panel fills the rest.
        Pages->SetActivePageIndex(0);
        // Activating a page places its content from the strip's bottom down to 300 by 200, and
        // leaves the other pages' content hidden.
        EXPECT_EQ(tabs[0]->Content()->BoundsRect(), (TRect{0, strip, 300, 200}));
        EXPECT_TRUE(tabs[0]->Content()->Visible());
        EXPECT_FALSE(tabs[1]->Content()->Visible());
    }
}

// In a 200 by 150 control, the three 8 by 8 dots sit 10 apart from Left 86 to Right 114, centred
// on 100. Their top is at 131, and the tab strip collapses to an empty rectangle.
TEST_F(PageControlTest, DotsSitCentredAtTheBottom)
{
    Pages->SetBounds(0, 0, 200, 150);
    for (int i = 0; i < 3; ++i)
        AddPage(QStringLiteral("P%1").arg(i));
    Pages->SetTabPosition(tpDots);
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(Pages->Pages(i)->BoundsRect(), (TRect{86 + 10 * i, 131, 94 + 10 * i, 139})) << i;
    EXPECT_EQ(Pages->TabStrip()->BoundsRect(), (TRect{0, 0, 0, 0}));
    // With pages present, the content shown when there are no pages stays hidden.
    EXPECT_FALSE(Pages->NoItemsContent()->Visible());
}

TEST_F(PageControlTest, AStyleTabHeightHoldsAgainstLaterSettings)
{
    AddPage(QStringLiteral("A"));
    // A plain setting applies until a style sets the height.
    Pages->SetTabHeight(26);
    EXPECT_EQ(Pages->TabStrip()->Height(), 26);
    Ui::TStyleElement style(QStringLiteral("TabControlStyle"));
    style.Add(QStringLiteral("TabHeight"))->Text = QStringLiteral("30");
    // The style's TabHeight of 30 marks the height fixed, so the later request for 50 is ignored.
    Pages->ApplyTabStyle(&style);
    EXPECT_TRUE(Pages->FixedTabHeight());
    Pages->SetTabHeight(50);
    EXPECT_EQ(Pages->TabHeight(), 30);
    EXPECT_EQ(Pages->TabStrip()->Height(), 30);
}

TEST_F(PageControlTest, ActivationFiresOnChangeOnlyOnChanges)
{
    TTabSheet* a = AddPage(QStringLiteral("&General"));
    TTabSheet* b = AddPage(QStringLiteral("Other"));
    // The accelerator "&" is not part of the stored caption.
    EXPECT_EQ(a->Caption(), QStringLiteral("General"));
    EXPECT_EQ(Pages->ActivePage(), nullptr);
    int changes = 0;
    // OnChange fires only when the active page really changes. Choosing b counts once, choosing
    // tab 1 again does not count, and an index equal to PageCount deactivates every page and
    // counts a second time.
    Pages->OnChange = [&](TObject*) { ++changes; };
    Pages->SetActivePage(b);
    EXPECT_EQ(Pages->TabIndex(), 1);
    EXPECT_TRUE(b->IsSelected());
    EXPECT_EQ(changes, 1);
    Pages->SetTabIndex(1);
    EXPECT_EQ(changes, 1);
    Pages->SetActivePageIndex(Pages->PageCount());
    EXPECT_EQ(Pages->ActivePage(), nullptr);
    EXPECT_EQ(Pages->ActivePageIndex(), -1);
    EXPECT_FALSE(b->IsSelected());
    EXPECT_FALSE(b->Content()->Visible());
    EXPECT_EQ(changes, 2);
    // Hiding the active tab leaves no page active.
    Pages->SetActivePage(a);
    a->SetTabVisible(false);
    EXPECT_EQ(Pages->ActivePage(), nullptr);
    EXPECT_FALSE(a->Content()->Visible());
    // A click on a tab shows its page.
    b->MouseDown(mbLeft, Ui::ssLeft, 2, 2);
    EXPECT_EQ(Pages->ActivePage(), b);
}

TEST_F(PageControlTest, FindNextPageWrapsAndSkipsHiddenTabs)
{
    TTabSheet* p[4];
    for (int i = 0; i < 4; ++i)
        p[i] = AddPage(QStringLiteral("P%1").arg(i));
    // With p2 hidden, the table checks wrapping at both ends and skipping the hidden tab. It also
    // checks that the hidden tab counts when the check flag is false, and that with no start page
    // the search begins at the first or last tab.
    p[2]->SetTabVisible(false);
    struct TCase {
        const char* What;
        TTabSheet* From;
        bool Forward, Check;
        TTabSheet* Result;
    };
    const TCase cases[] = {
        {"forward from the last wraps to the first", p[3], true, true, p[0]},
        {"backward from the first wraps to the last", p[0], false, true, p[3]},
        {"forward skips the hidden", p[1], true, true, p[3]},
        {"backward skips the hidden", p[3], false, true, p[1]},
        {"without the check the hidden counts", p[1], true, false, p[2]},
        {"no current page going forward: the first", nullptr, true, true, p[0]},
        {"no current page going backward: the last", nullptr, false, true, p[3]},
    };
    for (const TCase& c : cases)
        EXPECT_EQ(Pages->FindNextPage(c.From, c.Forward, c.Check), c.Result) << c.What;
    for (TTabSheet* t : {p[0], p[1], p[3]})
        t->SetTabVisible(false);
    // With every other tab hidden, the search returns its own start page even though that page is
    // hidden too. A control with no pages returns nullptr.
    EXPECT_EQ(Pages->FindNextPage(p[1], true, true), p[1]); // none else qualifies: the start page
    TPageControl empty;
    EXPECT_EQ(empty.FindNextPage(nullptr, true, true), nullptr);
}

TEST_F(PageControlTest, ChildrenGoIntoTheActivePage)
{
    auto* stray = new TPanel(Form.get());
    // Before any page exists, a child given to the control lands in its no-items content.
    stray->SetParent(Pages);
    EXPECT_EQ(stray->Parent(), Pages->NoItemsContent());
    TTabSheet* a = AddPage(QStringLiteral("A"));
    TTabSheet* b = AddPage(QStringLiteral("B"));
    Pages->SetActivePage(b);
    auto* button = new TButton(Form.get());
    // Once a page is active, a child given to the control goes into that page's content.
    button->SetParent(Pages);
    EXPECT_EQ(button->Parent(), b->Content());
    EXPECT_EQ(b->ControlCount(), 1);
    auto* edit = new TEdit(Form.get());
    // A child given to a sheet goes into that sheet's content.
    edit->SetParent(a);
    EXPECT_EQ(edit->Parent(), a->Content());
    EXPECT_EQ(a->PageControl(), Pages);
    EXPECT_EQ(a->PageIndex(), 0);
    // Moving b to index 0 reorders the pages and keeps b active.
    b->SetPageIndex(0);
    EXPECT_EQ(Pages->Pages(0), b);
    EXPECT_EQ(Pages->ActivePage(), b);
}

// Records the dialog keys it is offered; takes Escape.
class TKeyRecorder : public TPanel {
public:
    using TPanel::TPanel;
    // Dialog keys are recorded and never passed on to TPanel, and Escape alone is marked as taken.
    // Every other message goes on to TPanel.
    void Dispatch(TMessage& m) override
    {
        if (m.Msg == CM_DIALOGKEY) {
            Keys.push_back(int(m.WParam));
            if (m.WParam == VK_ESCAPE)
                m.Result = 1;
            return;
        }
        TPanel::Dispatch(m);
    }
    std::vector<int> Keys;
};

TEST_F(PageControlTest, DialogKeysReachEveryControlOfASheetAndTabStaysInTheActivePage)
{
    TTabSheet* a = AddPage(QStringLiteral("A"));
    TTabSheet* b = AddPage(QStringLiteral("B"));
    auto* first = new TKeyRecorder(Form.get());
    first->SetParent(a);
    auto* second = new TKeyRecorder(Form.get());
    second->SetParent(a);
    // Return is taken by neither recorder, so both are offered it.
    a->Perform(CM_DIALOGKEY, VK_RETURN);
    EXPECT_EQ(first->Keys, std::vector<int>{VK_RETURN});
    EXPECT_EQ(second->Keys, std::vector<int>{VK_RETURN});
    // Escape stops at the first recorder, which takes it, and the sheet returns 1.
    EXPECT_EQ(a->Perform(CM_DIALOGKEY, VK_ESCAPE), 1);
    EXPECT_EQ(second->Keys, std::vector<int>{VK_RETURN}); // the first took it

    auto* e1 = new TEdit(Form.get());
    e1->SetParent(a);
    auto* e2 = new TEdit(Form.get());
    e2->SetParent(a);
    auto* hidden = new TEdit(Form.get());
    hidden->SetParent(b);
    Pages->SetActivePage(a);
    QApplication::processEvents();
    std::vector<TWinControl*> visited;
    TWinControl* at = e1;
    // Four steps from e1 alternate between e2 and e1 only. The edit on page b never comes up.
    for (int i = 0; i < 4; ++i) {
        at = Form->FindNextControl(at, true, true, false);
        visited.push_back(at);
    }
    EXPECT_EQ(visited, (std::vector<TWinControl*>{e2, e1, e2, e1}));
}

// An animation driver the test advances by hand.
class TStepDriver : public QAnimationDriver {
public:
    // Animation time is Now, so animations move only when Step is called.
    qint64 elapsed() const override { return Now; }
    // Adds ms to the clock and calls advance() to update the running animations.
    void Step(qint64 ms)
    {
        Now += ms;
        advance();
    }
    qint64 Now = 0;
};

TEST_F(PageControlTest, ASlideEndsWithTheNewPageInPlace)
{
    TTabSheet* a = AddPage(QStringLiteral("A"));
    TTabSheet* b = AddPage(QStringLiteral("B"));
    Pages->SetActivePage(a);
    TStepDriver driver;
    driver.install();
    std::vector<int32_t> lefts;
    bool bothShown = true;
    QTimer stepper;
    stepper.setInterval(1);
    // Every timer tick during the slide records b's Left, checks that both pages stay visible, and
    // advances 100 ms. The timer can only fire while the call below processes events, so the call
    // returns only after the slide has ended.
    QObject::connect(&stepper, &QTimer::timeout, [&] {
        if (!Pages->TransitionRunning())
            return;
        lefts.push_back(b->Content()->Left());
        bothShown = bothShown && a->Content()->Visible() && b->Content()->Visible();
        driver.Step(100);
    });
    stepper.start();
    Pages->SetActiveTabWithTransition(b, TTabTransition::Slide);
    stepper.stop();
    // Uninstalling the driver restores normal animation timing for later tests.
    driver.uninstall();
    EXPECT_EQ(Pages->ActivePage(), b);
    EXPECT_EQ(b->Content()->Left(), 0);
    EXPECT_FALSE(a->Content()->Visible());
    EXPECT_TRUE(bothShown);
    ASSERT_GE(lefts.size(), 3u);
    // b starts one control width (300) to the right and moves left at each step until it reaches
    // 0.
    EXPECT_EQ(lefts.front(), 300);
    EXPECT_GT(lefts[1], lefts[2]); // moving left, step by step
}

} // namespace
