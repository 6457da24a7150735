/*
 * Checks how MessageDlg and settings errors reach the user. Normally they appear as a modal
 * QMessageBox, whose text, icon, buttons and default button TestSupport::AnswerMessageBox captures
 * before pressing the named button. When a hook is set, the message goes to the hook, and a call
 * from outside the application thread shows no dialog at all. SetUp clears the hook before each
 * test, so a hook left behind by one test cannot swallow another test's dialog.
 */
#include "Core/DialogServices.h"
#include "Core/IniData.h"
#include "Platform/Ui/MessageBoxAnswer.h"

#include <QAbstractButton>
#include <QApplication>
#include <QMessageBox>
#include <QPushButton>
#include <QTimer>
#include <gtest/gtest.h>
#include <thread>

namespace {

using TestSupport::TShownMessageBox;

struct MessageDlgTest : ::testing::Test {
    void SetUp() override { SetMessageDlgHook({}); }
};

TEST_F(MessageDlgTest, SettingsErrorsAreShownInAModalDialog)
{
    TShownMessageBox shown;
    // An unknown transition name makes TextToTransition show the error and return 0. The call
    // returns only after AnswerMessageBox presses OK and the modal box closes.
    const int16_t transition = TestSupport::AnswerMessageBox("OK", shown, [] { return TextToTransition("Xfade"); });
    EXPECT_EQ(transition, 0);
    ASSERT_TRUE(shown.Shown) << "the message must reach the user, not only the log";
    EXPECT_EQ(shown.Text, "Unknown Transition :Xfade");
    EXPECT_EQ(shown.Icon, QMessageBox::Critical);
    EXPECT_EQ(shown.Buttons, QStringList{"OK"});
}

TEST_F(MessageDlgTest, ButtonsOfTheSetAndTheAnswer)
{
    TShownMessageBox shown;
    const int32_t answer =
        TestSupport::AnswerMessageBox("Cancel", shown, [] { return MessageDlg("Overwrite?", mtConfirmation, mbOK | mbCancel, 0); });
    // The answer is the dialog's modal result for the pressed button, which for Cancel is 2.
    EXPECT_EQ(answer, 2) << "the modal result of Cancel";
    EXPECT_EQ(shown.Icon, QMessageBox::Question);
    EXPECT_EQ(shown.DefaultButton, "OK") << "the first button of the set";
    EXPECT_EQ(shown.Buttons.size(), 2);
}

TEST_F(MessageDlgTest, HookOrOtherThreadGetNoDialog)
{
    QStringList seen;
    SetMessageDlgHook([&seen](const QString& text, TMsgDlgType) { seen << text; });
    EXPECT_EQ(MessageDlg("to the hook", mtError, mbOK, -1), mrOk);
    EXPECT_EQ(seen, QStringList{"to the hook"});
    SetMessageDlgHook({});

    // No widget may be made outside the application's thread: the message goes to the log.
    int32_t answer = 0;
    // The worker is joined before the checks, so answer is written before it is read. mrOk comes
    // back even though no modal widget was ever opened.
    std::thread worker([&answer] { answer = MessageDlg("from a worker", mtError, mbOK, -1); });
    worker.join();
    EXPECT_EQ(answer, mrOk);
    EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
}

} // namespace
