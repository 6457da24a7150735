// Without a save dialog of its own, a song item that needs a new name asks the dialog layer's
// save dialog, which the dialogs' test hook answers.
#include "SongTestSupport.h"

#include "Compat/Dialogs/DialogTestHook.h"
#include "Core/Folders.h"

#include <QFile>

using namespace SongTest;

namespace {

class SongSaveDialogTest : public SongFixture {};

TEST_F(SongSaveDialogTest, ANewSongAsksTheDialogLayersSaveDialog)
{
    // The text is assigned after the tags and starts the song anew: the title comes after it.
    auto song = SongOf({QStringLiteral("Line one")});
    song->Song().Tags().SetTitle(QStringLiteral("Amazing / Grace?"));
    TDialogAnswers answers;
    answers.PushResult(mrCancel);
    EXPECT_FALSE(song->SaveToFile(QString())) << "cancelled";
    ASSERT_EQ(answers.Shown().size(), 1u);
    const TShownDialog& shown = answers.Shown()[0];
    EXPECT_EQ(shown.Kind, TDialogKind::Save);
    EXPECT_EQ(shown.Caption, QStringLiteral("Save Song As"));
    EXPECT_EQ(shown.FileName, QStringLiteral("Amazing  Grace")) << "without the characters a file name cannot hold";
    EXPECT_EQ(shown.DefaultExt, QStringLiteral("sng"));
    EXPECT_EQ(shown.InitialDir, GetSngBaseDirAbsolute());
    EXPECT_TRUE(shown.Filter.contains(QStringLiteral("*.sng")));

    const QString target = TempPath(QStringLiteral("grace.sng"));
    answers.PushText(target);
    EXPECT_TRUE(song->SaveToFile(QString()));
    EXPECT_EQ(song->FileName(), target);
    EXPECT_TRUE(QFile::exists(target));
}

} // namespace
