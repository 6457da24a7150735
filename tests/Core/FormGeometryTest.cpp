// Stored form positions of the layer's forms, through the adapter, on the offscreen platform's
// two screens (800 x 600 at (0, 0), 1024 x 768 at (800, 0)).
#include "Core/FormGeometry.h"

#include "Platform/Ui/Application.h"
#include "Platform/Ui/ChildProcess.h"
#include "Platform/Ui/Screens.h"

#include <gtest/gtest.h>

namespace {

TEST(FormGeometryChild, PositionStoredOnTheSecondScreenIsRestoredThere)
{
    if (!TestSupport::IsChild())
        GTEST_SKIP() << "runs in a child on two offscreen screens";
    InitializeForms();
    const std::vector<Ui::TScreenInfo> screens = Ui::Screens();
    ASSERT_EQ(screens.size(), 2u);
    const QRect second = screens[1].Bounds;
    ASSERT_EQ(second, QRect(800, 0, 1024, 768));

    // The main window on the second screen: the stored positions restore onto its screen.
    std::unique_ptr<TForm> main(TForm::CreateNew());
    main->SetBounds(900, 100, 600, 400);
    Ui::Application().SetMainForm(&main->Window());
    ASSERT_TRUE(Ui::MainWindowBounds().has_value());
    EXPECT_EQ(*Ui::MainWindowBounds(), main->OSXBounds());
    EXPECT_EQ(TFormPositionStorage::RestoreMonitorRect(), second);

    std::unique_ptr<TForm> dialog(TForm::CreateNew());
    dialog->SetBounds(1000, 200, 400, 300);
    TFormPositionStorage storage;
    SaveFormPosition(storage, *dialog, QStringLiteral("Dialog"));
    ASSERT_EQ(storage.Count(), 1);
    const TFormPositionItem* item = storage.GetItem(0);
    EXPECT_EQ(QRect(item->Left, item->Top, item->Width, item->Height), QRect(1000, 200, 400, 300));
    EXPECT_EQ(item->DPI, 96);
    EXPECT_EQ(item->WindowState, wsNormal);

    // A new form restored from it lands on the second screen with the stored size (centred
    // there, as restoring does for a window that is not maximised).
    std::unique_ptr<TForm> again(TForm::CreateNew());
    again->SetBounds(10, 10, 200, 100);
    RestoreFormPosition(storage, *again, QStringLiteral("Dialog"));
    EXPECT_EQ(QSize(again->Width(), again->Height()), QSize(400, 300));
    EXPECT_TRUE(second.contains(QRect(again->Left(), again->Top(), again->Width(), again->Height())))
        << again->Left() << "," << again->Top();
    EXPECT_EQ(again->Window().ScreenIndex(), 1);
    Ui::Application().SetMainForm(nullptr);
}

TEST(FormGeometry, PositionStoredOnTheSecondScreenIsRestoredThere)
{
    const TestSupport::TChildResult r =
        TestSupport::RunSelfOn(QStringLiteral("FormGeometryChild.*"), TestSupport::TwoOffscreenScreens());
    EXPECT_EQ(r.ExitCode, 0) << r.Output.toStdString();
    EXPECT_TRUE(r.Output.contains(QStringLiteral("[  PASSED  ] 1 test"))) << r.Output.toStdString();
}

} // namespace
