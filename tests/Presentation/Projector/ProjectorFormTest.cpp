// The projector window driven through the event hub: pages with and without transitions, black,
// borders, the size query, gamma, the stage category, the cursor; its placement on two screens.
#include "Output/ProjectorForm.h"

#include "Compat/Controls/AppScreen.h"
#include "Compat/Controls/ExtCtrls.h"
#include "ImageView/IEBitmap.h"
#include "ImageView/ImageEnView.h"
#include "Output/SpriteView.h"
#include "Platform/Ui/Compositor.h"
#include "Platform/Ui/Application.h"
#include "Platform/Ui/ChildProcess.h"
#include "Platform/Ui/Form.h"
#include "Presentation/Projector/ProjectorTestSupport.h"

#include <QGuiApplication>
#include <QWidget>

#include <gtest/gtest.h>

#include <cmath>
#include <memory>

using namespace TestSupport;

namespace {

// Each test gets a fresh projector form built from its resource at 640 × 360, and drives it only
// through EventCentral notifications and queries, so what is checked is how the form answers
// messages, read back through its public state.
class ProjectorFormTest : public ::testing::Test {
protected:
    // Runs once per suite, before any form is made: creating the form from its resource needs the
    // RTL classes, streaming identifiers, forms and projector classes registered first.
    static void SetUpTestSuite() { RegisterProjectorTestClasses(); }
    void SetUp() override
    {
        form.reset(TForm::Create<TPresentationFormIE>());
        // With no borders set, PresImg fills the whole window, which the 640 × 360 expectations in
        // later tests rely on.
        form->SetBounds(0, 0, 640, 360);
    }
    // Destroying the form here ends each test with no projector form alive to receive the next
    // test's notifications.
    void TearDown() override { form.reset(); }
    // A page of one colour at the picture's size, sent as the presenter sends it.
    void Draw(QRgb colour, int32_t transition, TQVNotifyActions category = QVNotify_Presentation)
    {
        // The page is sized from PresImg's current size, so after borders shrink the picture the
        // page still maps one to one onto it; it is freed once Notify returns, so checks read the
        // view or the sprite scene instead.
        std::unique_ptr<TBitmap> page(NewSolid(form->PresImg->Width(), form->PresImg->Height(), colour));
        EventCentral().Notify(category, QVAction_Draw, TVariant(transition), page.get());
    }
    // Reads PresImg's composed back buffer, not the screen.
    QRgb Shown(int x, int y) { return ImageOf(form->PresImg->BackBuffer()).pixel(x, y); }
    TRect Bounds(TVclControl* c) { return c->BoundsRect(); }
    std::unique_ptr<TPresentationFormIE> form;
};

TEST_F(ProjectorFormTest, TheFormResourceBuildsABlackBorderlessWindowWithItsLayers)
{
    EXPECT_EQ(form->BorderStyle(), bsNone);
    EXPECT_EQ(form->Color(), clBlack);
    EXPECT_TRUE(form->KeyPreview());
    EXPECT_EQ(form->DefaultMonitor(), dmDesktop);
    ASSERT_NE(form->PresImg, nullptr);
    ASSERT_NE(form->Shape4, nullptr);
    EXPECT_EQ(form->PresImg->Background(), clBlack);
    EXPECT_EQ(form->PresImg->ScrollBars(), ssNone);
    EXPECT_EQ(form->PresImg->LayersCount(), 2);
    EXPECT_FALSE(form->PresImg->Layer(1).Visible);
    EXPECT_EQ(form->PresImg->LayersCurrent(), 0);
    EXPECT_EQ(form->OutputKind(), QVNotify_Presentation);
    EXPECT_EQ(Bounds(form->PresImg), (TRect{0, 0, 640, 360}));
    // The pointer is hidden over the window, its picture and its video panel.
    EXPECT_EQ(form->Window().Widget()->cursor().shape(), Qt::BlankCursor);
    // Transition 1 is a cross-fade, which creates the sprite view; a cut (transition 0) leaves it
    // null, as the next test shows.
    Draw(0xFF000000, 1); // the compositor's view sits in the window from the first transition on
    QWidget* view = form->PresImg->SpriteView()->Compositor();
    ASSERT_NE(view, nullptr);
    EXPECT_EQ(view->cursor().shape(), Qt::BlankCursor);
}

TEST_F(ProjectorFormTest, DrawsReplaceAtOnceOrRunTheirTransition)
{
    // Sets the duration used by transitions that have no fixed length of their own.
    EventCentral().Notify(QVNotify_Presentation, QVAction_SetTransitionMSecs, TVariant(int32_t(250)));
    Draw(0xFF336699, 0);
    // A cut puts the page straight into the back buffer without preparing a sprite view.
    EXPECT_EQ(form->PresImg->SpriteView(), nullptr); // a cut prepares no transition
    EXPECT_EQ(Shown(0, 0), 0xFF336699u);
    EXPECT_EQ(Shown(639, 359), 0xFF336699u);

    Draw(0xFF00FF00, 2); // fade-out: 1536 ms whatever the duration setting says
    TSpriteView* sprites = form->PresImg->SpriteView();
    ASSERT_NE(sprites, nullptr);
    EXPECT_EQ(sprites->PresentedKind(), TSpriteViewTransition::CrossFade);
    EXPECT_EQ(sprites->PresentedDurationMSecs(), 1536);
    EXPECT_EQ(sprites->PresentedScene()->Nodes[0]->Picture.pixel(10, 10), 0xFF00FF00u);

    // 0x0101 has low byte 1, a cross-fade, which takes the 250 ms setting; the high byte has no
    // effect.
    Draw(0xFFFF0000, 0x0101); // only the low byte is the transition
    EXPECT_EQ(sprites->PresentedKind(), TSpriteViewTransition::CrossFade);
    EXPECT_EQ(sprites->PresentedDurationMSecs(), 250);

    // Black with the transition of Param2; other states leave the picture.
    EventCentral().Notify(QVNotify_Presentation, QVAction_PresentationState, TVariant(int32_t(psBlack)),
                          TVariant(int32_t(0x0216)));
    // Param2 0x0216 has low byte 0x16 = 22, which maps to RevealDown; the presented picture is
    // black.
    EXPECT_EQ(sprites->PresentedKind(), TSpriteViewTransition::RevealDown);
    EXPECT_EQ(sprites->PresentedScene()->Nodes[0]->Picture.pixel(10, 10), 0xFF000000u);
    const int presented = sprites->PresentCount();
    EventCentral().Notify(QVNotify_Presentation, QVAction_PresentationState, TVariant(int32_t(psPage)),
                          TVariant(int32_t(1)));
    // psPage does not present anything new; the count stays as it was after black.
    EXPECT_EQ(sprites->PresentCount(), presented);
}

// The same draw, black state, borders and gamma sent under QVNotify_Stage must all be ignored: the
// picture keeps the audience page, the borders stay empty and gamma stays at 0.
TEST_F(ProjectorFormTest, StageCategoryMessagesLeaveTheProjectorAlone)
{
    Draw(0xFF112233, 0);
    Draw(0xFFFFFFFF, 0, QVNotify_Stage);
    EventCentral().Notify(QVNotify_Stage, QVAction_PresentationState, TVariant(int32_t(psBlack)), TVariant(int32_t(0)));
    EventCentral().Notify(QVNotify_Stage, QVAction_Borders, TVariant(QStringLiteral("5,5,5,5")));
    EventCentral().Notify(QVNotify_Stage, QVAction_UpdateGamma, TVariant(2.2));
    EXPECT_EQ(Shown(3, 3), 0xFF112233u);
    EXPECT_EQ(form->PresentationBorders(), TBorders{});
    EXPECT_EQ(form->Gamma(), 0.0f);
}

// Exactly four comma-separated fields are accepted. "$A" reads as hex 10, empty fields read as 0,
// and non-ASCII digits count. Too few or too many fields, a letter or an inner space refuses the
// whole text.
TEST_F(ProjectorFormTest, BorderTextsAreLaidOutOrRefusedWhole)
{
    struct Row {
        const char* text;
        bool accepted;
        TBorders borders;
    };
    const Row rows[] = {
        {"10, 20, 30, 40", true, {10, 20, 30, 40}},
        {"0,0,0,0", true, {0, 0, 0, 0}},
        {"$A,1,1,1", true, {10, 1, 1, 1}},
        {",,,", true, {0, 0, 0, 0}},
        {"\u0661\u0662,0,0,0", true, {12, 0, 0, 0}}, // Arabic-Indic digits
        {"10, 20", false, {}},
        {"1,x,3,4", false, {}},
        {"1,2,3,4,5", false, {}},
        {"1,2 3,3,4", false, {}},
    };
    for (const Row& r : rows) {
        // Borders are reset to 7,7,7,7 before each row, so a refused text shows up as 7s still in
        // place rather than as a leftover from the row before.
        EventCentral().Notify(QVNotify_Presentation, QVAction_Borders, TVariant(QStringLiteral("7,7,7,7")));
        ASSERT_EQ(form->PresentationBorders(), (TBorders{7, 7, 7, 7}));
        const QString text = QString::fromUtf8(r.text);
        // A refused text does not throw; it sets LastError to "borders: " followed by the text.
        EXPECT_NO_THROW(EventCentral().Notify(QVNotify_Presentation, QVAction_Borders, TVariant(text))) << r.text;
        const TBorders expected = r.accepted ? r.borders : TBorders{7, 7, 7, 7};
        EXPECT_EQ(form->PresentationBorders(), expected) << r.text;
        if (!r.accepted)
            EXPECT_EQ(form->LastError(), QStringLiteral("borders: ") + text);
    }
    // In the 640 × 360 window, left 10, top 20, right 30, bottom 40 give a picture from (10, 20)
    // to (640 − 30, 360 − 40) = (610, 320). Shape1 and Shape2 are full-width top and bottom bands,
    // and Shape3 and Shape4 fill the sides between them.
    EventCentral().Notify(QVNotify_Presentation, QVAction_Borders, TVariant(QStringLiteral("10, 20, 30, 40")));
    EXPECT_EQ(Bounds(form->PresImg), (TRect{10, 20, 610, 320}));
    EXPECT_EQ(Bounds(form->VideoPanel()), (TRect{10, 20, 610, 320}));
    EXPECT_EQ(Bounds(form->Shape1), (TRect{0, 0, 640, 20}));
    EXPECT_EQ(Bounds(form->Shape2), (TRect{0, 320, 640, 360}));
    EXPECT_EQ(Bounds(form->Shape3), (TRect{0, 20, 10, 320}));
    EXPECT_EQ(Bounds(form->Shape4), (TRect{610, 20, 640, 320}));
    // Borders that leave less than 10 pixels keep a 10 × 10 picture at their corner.
    EventCentral().Notify(QVNotify_Presentation, QVAction_Borders, TVariant(QStringLiteral("400,200,400,200")));
    // 400 + 400 exceeds the width and 200 + 200 the height, so the picture is kept at 10 × 10 with
    // its top-left at (400, 200).
    EXPECT_EQ(Bounds(form->PresImg), (TRect{400, 200, 410, 210}));
    // A new window size lays the stored borders out again.
    form->SetBounds(0, 0, 1000, 500);
    EventCentral().Notify(QVNotify_Presentation, QVAction_Borders, TVariant(QStringLiteral("0,0,0,0")));
    EXPECT_EQ(Bounds(form->PresImg), (TRect{0, 0, 1000, 500}));
    EXPECT_EQ(form->Shape1->Height(), 0);
}

// Only the category equal to the form's OutputKind gets an answer; another category gets an empty
// variant, and an unknown key such as "x" gets −1.
TEST_F(ProjectorFormTest, SizeQueryAndMonitorAreAnsweredUnderTheWindowsOwnKindOnly)
{
    auto ask = [](TQVNotifyActions category, const char* which) {
        return EventCentral().Query(category, QVQuery_Size, TVariant(QString::fromLatin1(which)));
    };
    EXPECT_EQ(ask(QVNotify_Presentation, "w").AsInteger(), 640);
    EXPECT_EQ(ask(QVNotify_Presentation, "h").AsInteger(), 360);
    EXPECT_EQ(ask(QVNotify_Presentation, "x").AsInteger(), -1);
    EXPECT_TRUE(ask(QVNotify_Presentation2, "w").IsEmpty());
    form->SetOutputKind(QVNotify_Presentation2);
    EXPECT_EQ(ask(QVNotify_Presentation2, "w").AsInteger(), 640);
    EXPECT_TRUE(ask(QVNotify_Presentation, "w").IsEmpty());
    // Pages still come under the audience's category.
    Draw(0xFF445566, 0);
    EXPECT_EQ(Shown(1, 1), 0xFF445566u);
}

// Gammas of 1, 0 and −2 leave the pixels unchanged. 2.2 applies 255·(v/255)^(1/2.2) to each
// channel, e.g. 0x80 = 128 becomes about 186.
TEST_F(ProjectorFormTest, GammaChangesPicturesOnlyThroughTheTable)
{
    for (double gamma : {1.0, 0.0, -2.0}) {
        EventCentral().Notify(QVNotify_Presentation, QVAction_UpdateGamma, TVariant(gamma));
        Draw(0xFF804020, 0);
        EXPECT_EQ(Shown(5, 5), 0xFF804020u) << gamma;
    }
    EventCentral().Notify(QVNotify_Presentation, QVAction_UpdateGamma, TVariant(2.2));
    Draw(0xFF804020, 0);
    auto table = [](int v) { return int(std::lround(255.0 * std::pow(v / 255.0, 1 / 2.2))); };
    EXPECT_EQ(Shown(5, 5), qRgb(table(0x80), table(0x40), table(0x20)));
}

TEST_F(ProjectorFormTest, VisibilityClearAndBackgroundVideo)
{
    // The form is not shown yet, so the visibility query answers false.
    EXPECT_FALSE(EventCentral().Query(QVNotify_Presentation, QVQuery_Visible, TVariant()).AsBoolean());
    Draw(0xFFABCDEF, 0);
    EventCentral().Notify(QVNotify_Presentation, QVAction_Clear);
    // Clear brings the two layers from the resource down to one.
    EXPECT_EQ(form->PresImg->LayersCount(), 1);
    EventCentral().Notify(QVNotify_Presentation, QVAction_BGVideoPrepare, TVariant(QStringLiteral("/v/clip.mp4")));
    EXPECT_EQ(form->PresImg->Background(), BackgroundNotSet);
    EXPECT_EQ(form->PresImg->NextBGVideo(), QStringLiteral("/v/clip.mp4"));
    EventCentral().Notify(QVNotify_Presentation, QVAction_BGVideoPrepare, TVariant(QString()));
    EXPECT_EQ(form->PresImg->Background(), TColor(0));
    // The value is a TColor with red in its low byte, so 0x0000FF reads back as opaque red,
    // filling where Clear left no page.
    EventCentral().Notify(QVNotify_Presentation, QVAction_VideoBGColor, TVariant(int32_t(0x0000FF)));
    EXPECT_EQ(Shown(20, 20), 0xFFFF0000u);
}

// --- placement on two screens (a child on the offscreen platform with two screens) ---

TEST(ProjectorScreensChild, PlacementFocusAndEscape)
{
    // Needs the two-screen offscreen platform; the test at the end of the file runs this binary
    // with that platform and this filter.
    if (!IsChild())
        GTEST_SKIP() << "runs in a child on two offscreen screens";
    RegisterProjectorTestClasses();
    std::unique_ptr<TForm> mainForm(TForm::CreateNew<TForm>());
    mainForm->SetBounds(100, 100, 400, 300);
    Ui::Application().SetMainForm(&mainForm->Window());
    mainForm->Show();
    mainForm->Window().Activate();
    // Waits up to 5 s for the window system to activate the main form; the placement checks below
    // assume it is active.
    ASSERT_TRUE(ServeUntil([&] { return mainForm->Active(); }, 5000));

    std::unique_ptr<TPresentationFormIE> projector(TForm::Create<TPresentationFormIE>());
    EventCentral().Notify(QVNotify_Presentation, QVAction_Monitor, TVariant(int32_t(1)));
    // TRect holds left, top, right, bottom while QRect holds x, y, width, height: both say the
    // second screen, 1024 × 768, starts at x 800.
    EXPECT_EQ(projector->BoundsRect(), (TRect{800, 0, 1824, 768}));
    EXPECT_EQ(projector->OSXBounds(), QRect(800, 0, 1024, 768));
    EXPECT_FALSE(projector->IsOnMainWindowMonitor());
    EventCentral().Notify(QVNotify_Presentation, QVAction_Visible, TVariant(true));
    // Serves events for 200 ms so the show takes effect before visibility and activation are read.
    ServeUntil([] { return false; }, 200);
    EXPECT_TRUE(projector->Visible());
    // Showing the projector must not take activation away from the main form.
    EXPECT_TRUE(mainForm->Active()); // the operator's keys still go to the main window
    EXPECT_FALSE(projector->Active());
    EXPECT_FALSE(EventCentral().Query(QVNotify_Presentation, QVQuery_CloseOnESC, TVariant()).AsBoolean());
    QChar escape(27);
    projector->FormKeyPress(projector.get(), escape);
    // On a screen other than the main window's, CloseOnESC is false and neither Escape nor
    // ClosePresentationIfPrimaryMonitor hides the window.
    EXPECT_TRUE(projector->Visible()); // not on the operator's screen: Escape does nothing
    EventCentral().Notify(QVNotify_General, QVAction_ClosePresentationIfPrimaryMonitor);
    EXPECT_TRUE(projector->Visible());

    // On the main window's screen Escape hides it.
    EventCentral().Notify(QVNotify_Presentation, QVAction_Monitor, TVariant(int32_t(0)));
    EXPECT_EQ(projector->BoundsRect(), (TRect{0, 0, 800, 600}));
    EXPECT_TRUE(projector->IsOnMainWindowMonitor());
    EXPECT_TRUE(EventCentral().Query(QVNotify_Presentation, QVQuery_CloseOnESC, TVariant()).AsBoolean());
    // FormKeyPress takes the key by reference, so the character is set again before the call.
    escape = QChar(27);
    projector->FormKeyPress(projector.get(), escape);
    EXPECT_FALSE(projector->Visible());
    // The key is consumed (set to 0) when Escape hides the window.
    EXPECT_EQ(escape, QChar(0));
    // An index outside the list is ignored.
    EventCentral().Notify(QVNotify_Presentation, QVAction_Monitor, TVariant(int32_t(2)));
    EXPECT_EQ(projector->BoundsRect(), (TRect{0, 0, 800, 600}));
    // The projector goes first and the main form is then unset, so the application holds no
    // pointer to the main window when mainForm is destroyed at the end of scope.
    projector.reset();
    Ui::Application().SetMainForm(nullptr);
}

TEST(ProjectorScreensTest, PlacementOnTwoOffscreenScreens)
{
    const TChildResult r = RunSelfOn(QStringLiteral("ProjectorScreensChild.*"), TwoOffscreenScreens());
    EXPECT_EQ(r.ExitCode, 0) << r.Output.toStdString();
    // Checking for one passed test, not only the exit code, catches a child that skipped or
    // matched no test.
    EXPECT_TRUE(r.Output.contains(QStringLiteral("[  PASSED  ] 1 test"))) << r.Output.toStdString();
}

} // namespace
