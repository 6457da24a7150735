// The settings units report what they cannot read through the program's message dialog.
#include "Compat/Dialogs/DialogTestHook.h"
#include "Core/IniData.h"

#include <gtest/gtest.h>

namespace {

TEST(SettingsMessagesTest, AnUnknownTransitionReachesTheDialogAsAnError)
{
    TDialogAnswers answers;
    EXPECT_EQ(TextToTransition(QStringLiteral("Xfade")), 0);
    ASSERT_EQ(answers.Shown().size(), 1u) << "the message must reach the user, not only the log";
    const TShownDialog& shown = answers.Shown().front();
    EXPECT_EQ(shown.Kind, TDialogKind::Message);
    EXPECT_EQ(shown.Text, QStringLiteral("Unknown Transition :Xfade"));
    EXPECT_EQ(shown.DlgType, mtError);
    EXPECT_EQ(shown.Buttons, mbOK);
    EXPECT_EQ(shown.Caption, QStringLiteral("Error"));
}

} // namespace
