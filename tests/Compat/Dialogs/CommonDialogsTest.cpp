// The common dialogs: what the file, colour and font dialogs offer and take back, through the
// test hook and through the platform's own dialogs answered in their modal loop; a name typed
// into the open dialog on a private Xvfb.
#include "Compat/Dialogs/CommonDialogs.h"
#include "Compat/Dialogs/DialogTestHook.h"
#include "Compat/Graphics/GraphicsTools.h"
#include "Platform/Rtl/Strings.h"
#include "Platform/Ui/ChildProcess.h"
#include "../Controls/WaitUntil.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFontDialog>
#include <QInputDialog>
#include <QLineEdit>
#include <QTemporaryDir>
#include <QTimer>
#include <QWindow>

#include <gtest/gtest.h>

namespace {

// Runs answer on the first modal widget of type T that call opens.
template <class T, class A, class F>
auto AnswerModal(A&& answer, F&& call)
{
    // The timer lives on this stack frame for the whole of call(). Its ticks are served by the
    // modal loop that call() runs, so the answer is given from inside that loop while the dialog
    // is open.
    QTimer timer;
    timer.setInterval(10);
    // Captures by reference, which holds because the timer, and with it the connection, is
    // destroyed before this function returns.
    QObject::connect(&timer, &QTimer::timeout, [&] {
        // Between dialogs there may be no modal widget, or one of another type. qobject_cast then
        // yields null and the tick just waits for the next one.
        if (auto* w = qobject_cast<T*>(QApplication::activeModalWidget())) {
            // Stopped before answering, so the answer runs only once even if a later tick comes
            // while the dialog is closing.
            timer.stop();
            answer(w);
        }
    });
    timer.start();
    // The return type follows call, so here it is the bool that Execute returns.
    return call();
}

TEST(CommonDialogsTest, AnOpenDialogGivenAFullPathOpensInItsFolderWithTheBareName)
{
    // While answers lives, dialogs take their results from its queue instead of opening, and each
    // showing is recorded in Shown() with what it was offered.
    TDialogAnswers answers;
    // Queues an accepting answer whose text becomes the chosen path.
    answers.PushText(QStringLiteral("/srv/songs/Other.sng"));
    TOpenDialog dialog;
    dialog.FileName = QStringLiteral("/home/user/Songs/Amazing Grace.sng");
    dialog.Filter = QStringLiteral("Songs (*.sng)|*.sng");
    ASSERT_TRUE(dialog.Execute());
    ASSERT_EQ(answers.Shown().size(), 1u);
    EXPECT_EQ(answers.Shown()[0].Kind, TDialogKind::Open);
    EXPECT_EQ(answers.Shown()[0].InitialDir, QStringLiteral("/home/user/Songs"));
    EXPECT_EQ(answers.Shown()[0].FileName, QStringLiteral("Amazing Grace.sng"));
    // The answered full path replaces FileName whole.
    EXPECT_EQ(dialog.FileName, QStringLiteral("/srv/songs/Other.sng"));

    // Cancelled: the name stays as the dialog opened with it.
    answers.PushResult(mrCancel);
    // This run starts from the full path the first run left behind, so that path is split again
    // before showing.
    EXPECT_FALSE(dialog.Execute());
    EXPECT_EQ(dialog.FileName, QStringLiteral("Other.sng"));
    // InitialDir keeps the folder that was split off, so the pair still names the same file.
    EXPECT_EQ(dialog.InitialDir, QStringLiteral("/srv/songs"));
}

TEST(CommonDialogsTest, ThePlatformOpenDialogStartsInTheFolderWithTheNameProposed)
{
    // The folder and its file are removed when dir goes out of scope. The file exists so the
    // platform dialog has a real entry to propose.
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    QFile f(dir.filePath(QStringLiteral("Psalm 23.sng")));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.close();
    TOpenDialog dialog;
    dialog.FileName = f.fileName();
    QString folder, proposed;
    const bool ok = AnswerModal<QFileDialog>(
        [&](QFileDialog* d) {
            // absolutePath gives the same spelling as the QDir built at the check below.
            folder = d->directory().absolutePath();
            // If no child of that name exists, proposed stays empty and the check on the proposed
            // name fails instead of crashing.
            if (auto* edit = d->findChild<QLineEdit*>(QStringLiteral("fileNameEdit")))
                proposed = edit->text();
            // accept is virtual, so this still runs the file dialog's own accept, which takes the
            // proposed name as the selection.
            static_cast<QDialog*>(d)->accept();
        },
        [&] { return dialog.Execute(); });
    EXPECT_TRUE(ok);
    EXPECT_EQ(folder, QDir(dir.path()).absolutePath());
    EXPECT_EQ(proposed, QStringLiteral("Psalm 23.sng"));
    // canonicalFilePath resolves symbolic links, for example in the temporary folder's path, so
    // the two spellings compare equal.
    EXPECT_EQ(QFileInfo(dialog.FileName).canonicalFilePath(), QFileInfo(f.fileName()).canonicalFilePath());
}

TEST(CommonDialogsTest, PromptForFileNameOffersAllFilesWithoutAFilter)
{
    TDialogAnswers answers;
    QString name = QStringLiteral("/tmp/list.txt");
    // The first call is cancelled; it is still recorded, as the Open entry checked below.
    answers.PushResult(mrCancel);
    EXPECT_FALSE(PromptForFileName(name));
    EXPECT_EQ(name, QStringLiteral("/tmp/list.txt")) << "a cancel leaves the name";
    answers.PushText(QStringLiteral("/tmp/other.txt"));
    // With the last argument true, the prompt is shown as a Save dialog, as the second entry of
    // Shown() records.
    EXPECT_TRUE(PromptForFileName(name, QString(), QStringLiteral("txt"), QStringLiteral("Export"), QString(), true));
    EXPECT_EQ(name, QStringLiteral("/tmp/other.txt"));
    ASSERT_EQ(answers.Shown().size(), 2u);
    EXPECT_EQ(answers.Shown()[0].Kind, TDialogKind::Open);
    // The first call passed no filter, and the prompt fell back to this all-files filter.
    EXPECT_EQ(answers.Shown()[0].Filter, QStringLiteral("All files (*.*)|*.*"));
    EXPECT_EQ(answers.Shown()[1].Kind, TDialogKind::Save);
    EXPECT_EQ(answers.Shown()[1].Caption, QStringLiteral("Export"));
    EXPECT_EQ(answers.Shown()[1].DefaultExt, QStringLiteral("txt"));
}

TEST(CommonDialogsTest, TheColorDialogWritesAllSixteenCustomColoursAfterOK)
{
    TDialogAnswers answers;
    TColorDialog dialog;
    dialog.SetColor(0x336699);
    TDialogAnswer ok;
    // An answer pushed with only a colour counts as confirmed, as the true result of Execute
    // shows.
    ok.Color = 0x00FF00;
    answers.Push(ok);
    ASSERT_TRUE(dialog.Execute());
    EXPECT_EQ(dialog.Color(), 0x00FF00);
    EXPECT_EQ(answers.Shown()[0].Kind, TDialogKind::Color);
    EXPECT_EQ(answers.Shown()[0].Color, 0x336699u) << "the picker opens on the dialog's colour";
    // After the confirmed run there are 16 lines, ColorA to ColorP, each holding FFFFFFFF.
    ASSERT_EQ(dialog.CustomColors()->Count(), 16);
    for (int i = 0; i < 16; ++i)
        EXPECT_EQ((*dialog.CustomColors())[i], QStringLiteral("Color%1=FFFFFFFF").arg(QChar(u'A' + i)));

    // A cancel leaves the colour and the lines as they were.
    dialog.CustomColors()->SetValues(QStringLiteral("ColorC"), QStringLiteral("ff00"));
    answers.PushResult(mrCancel);
    EXPECT_FALSE(dialog.Execute());
    EXPECT_EQ(dialog.Color(), 0x00FF00);
    EXPECT_EQ(dialog.CustomColors()->Values(QStringLiteral("ColorC")), QStringLiteral("ff00"));
    // A confirmed choice writes the line back in six upper-case digits.
    answers.Push(ok);
    EXPECT_TRUE(dialog.Execute());
    EXPECT_EQ(dialog.CustomColors()->Values(QStringLiteral("ColorC")), QStringLiteral("00FF00"));

    dialog.CustomColors()->SetValues(QStringLiteral("ColorA"), QStringLiteral("blue"));
    // A line that is not hex digits makes Execute throw instead of returning.
    EXPECT_THROW(dialog.Execute(), EConvertError);
}

TEST(CommonDialogsTest, TheFontDialogsCancelAnswersFalseAndKeepsTheFont)
{
    TFontDialog dialog;
    dialog.Font()->SetName(QStringLiteral("DejaVu Sans"));
    // The size set here is what the dialog is shown with, as FontSize 12 below records.
    dialog.Font()->SetSize(12);
    {
        TDialogAnswers answers;
        answers.PushResult(mrCancel);
        EXPECT_FALSE(dialog.Execute());
        EXPECT_EQ(dialog.Font()->Name(), QStringLiteral("DejaVu Sans"));
        EXPECT_EQ(answers.Shown()[0].FontSize, 12);
        // Text carries the family; FontSize and Bold carry the size and style taken back.
        TDialogAnswer chosen;
        chosen.Text = QStringLiteral("DejaVu Serif");
        chosen.FontSize = 20;
        chosen.Bold = true;
        answers.Push(chosen);
        EXPECT_TRUE(dialog.Execute());
        EXPECT_EQ(dialog.Font()->Name(), QStringLiteral("DejaVu Serif"));
        EXPECT_EQ(dialog.Font()->Size(), 20);
        EXPECT_EQ(dialog.Font()->Style(), FontStyleBit(fsBold));
    }
    // The platform's panel: closed without choosing, then confirmed with an odd size and italic.
    const bool cancelled = AnswerModal<QFontDialog>([](QFontDialog* d) { d->reject(); }, [&] { return dialog.Execute(); });
    EXPECT_FALSE(cancelled);
    EXPECT_EQ(dialog.Font()->Name(), QStringLiteral("DejaVu Serif"));
    QFont offered;
    const bool confirmed = AnswerModal<QFontDialog>(
        [&](QFontDialog* d) {
            QFont f = d->currentFont();
            // 13.6 is used so the rounding can be seen: it becomes 14, not 13.
            f.setPointSizeF(13.6);
            f.setItalic(true);
            // Bold is cleared so the expected style rests only on what the panel keeps for the
            // family.
            f.setBold(false);
            d->setCurrentFont(f);
            offered = d->currentFont(); // the style the panel has for the family
            d->accept();
        },
        [&] { return dialog.Execute(); });
    EXPECT_TRUE(confirmed);
    EXPECT_EQ(dialog.Font()->Size(), 14) << "rounded to whole points";
    // The family is compared with the panel's own font, since the panel may offer a different
    // family from the one set.
    EXPECT_EQ(dialog.Font()->Name(), offered.family());
    EXPECT_EQ(dialog.Font()->Style(), TFontStyles((offered.bold() ? FontStyleBit(fsBold) : 0) |
                                                  (offered.italic() ? FontStyleBit(fsItalic) : 0)))
        << "the style is read back";
}

TEST(CommonDialogsTest, InputQueryAndShowMessage)
{
    QString value = QStringLiteral("Instant");
    {
        TDialogAnswers answers;
        answers.PushText(QStringLiteral("Evening service"));
        EXPECT_TRUE(InputQuery(QStringLiteral("Add to schedule"), QStringLiteral("Caption:"), value));
        EXPECT_EQ(value, QStringLiteral("Evening service"));
        // Value records the text the query opened with; Text records the prompt.
        EXPECT_EQ(answers.Shown()[0].Value, QStringLiteral("Instant"));
        EXPECT_EQ(answers.Shown()[0].Text, QStringLiteral("Caption:"));
        // No answer is queued for the message. The hook still records it, as the second entry of
        // Shown(), and returns.
        ShowMessage(QStringLiteral("Saved."));
        EXPECT_EQ(answers.Shown()[1].Kind, TDialogKind::ShowMessage);
        EXPECT_EQ(answers.Shown()[1].Text, QStringLiteral("Saved."));
    }
    // No hook is alive here, so a real QInputDialog is opened and answered.
    const bool ok = AnswerModal<QInputDialog>(
        [](QInputDialog* d) {
            d->setTextValue(QStringLiteral("Morning"));
            d->accept();
        },
        [&] { return InputQuery(QStringLiteral("Caption"), QStringLiteral("Name:"), value); });
    EXPECT_TRUE(ok);
    EXPECT_EQ(value, QStringLiteral("Morning"));
    // A rejected query returns false and leaves value as the previous accepted run set it.
    const bool cancelled = AnswerModal<QInputDialog>([](QInputDialog* d) { d->reject(); },
                                                     [&] { return InputQuery(QStringLiteral("Caption"), QStringLiteral("Name:"), value); });
    EXPECT_FALSE(cancelled);
    EXPECT_EQ(value, QStringLiteral("Morning"));
}

// A name typed into the platform's open dialog and Enter come back as FileName.
TEST(CommonDialogsXTest, ANameTypedIntoTheOpenDialogComesBack)
{
    // The parent process reruns this test binary on a private Xvfb, limited to this suite and
    // needing xdotool. It skips when that cannot be done, and checks the child's exit code.
    if (!TestSupport::IsChild()) {
        TestSupport::TChildResult r;
        QString reason;
        if (!TestSupport::RunSelfOnXvfb(QStringLiteral("CommonDialogsXTest.*"), {QStringLiteral("xdotool")}, r, reason))
            GTEST_SKIP() << reason.toStdString();
        // On failure the child's output is printed to show what went wrong inside.
        EXPECT_EQ(r.ExitCode, 0) << r.Output.toStdString();
        return;
    }
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    // Two files, so the typed name has to pick one of several. Each QFile closes itself at the end
    // of its loop pass.
    for (const char* name : {"Amazing Grace.sng", "Psalm23.sng"}) {
        QFile f(dir.filePath(QString::fromLatin1(name)));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    }
    TOpenDialog dialog;
    // Sets the folder the dialog opens in. The filter lists only the .sng files.
    dialog.InitialDir = dir.path();
    dialog.Filter = QStringLiteral("Songs (*.sng)|*.sng");
    // The zero-delay timer fires once Execute has started its modal loop, and the lambda drives
    // the dialog from inside that loop.
    QTimer::singleShot(0, [] {
        QWidget* modal = nullptr;
        // Typed keys only reach a dialog that is exposed and focused, so the wait covers both
        // before anything is typed.
        if (!TestSupport::WaitUntil([&] {
                modal = QApplication::activeModalWidget();
                if (!modal || !modal->windowHandle() || !modal->windowHandle()->isExposed())
                    return false;
                modal->activateWindow(); // no window manager activates it
                return modal->isActiveWindow() && QApplication::focusWidget();
            })) {
            ADD_FAILURE() << "the open dialog never showed";
            // Closing the dialog lets Execute return, so the test fails instead of hanging.
            if (modal)
                modal->close();
            return;
        }
        // A predicate that is never true makes this a 300 ms pause before typing.
        TestSupport::WaitUntil([] { return false; }, 300);
        // xdotool types the name with 20 ms between keys. The call keeps serving events while the
        // tool runs, so the keys reach the dialog during the run.
        TestSupport::TToolResult r = TestSupport::RunToolServingEvents(
            QStringLiteral("xdotool"), {QStringLiteral("type"), QStringLiteral("--delay"), QStringLiteral("20"), QStringLiteral("Psalm23.sng")});
        EXPECT_EQ(r.ExitCode, 0) << r.Output.toStdString();
        TestSupport::WaitUntil([] { return false; }, 200);
        r = TestSupport::RunToolServingEvents(QStringLiteral("xdotool"), {QStringLiteral("key"), QStringLiteral("Return")});
        EXPECT_EQ(r.ExitCode, 0) << r.Output.toStdString();
        // The active modal widget changes once the dialog ends; the wait gives up after 5 seconds.
        if (!TestSupport::WaitUntil([&] { return QApplication::activeModalWidget() != modal; }, 5000)) {
            ADD_FAILURE() << "Enter did not end the dialog";
            // Closing it makes Execute return false, so the ASSERT below fails rather than the
            // test hanging.
            modal->close();
        }
    });
    ASSERT_TRUE(dialog.Execute());
    EXPECT_EQ(QFileInfo(dialog.FileName).canonicalFilePath(),
              QFileInfo(dir.filePath(QStringLiteral("Psalm23.sng"))).canonicalFilePath());
}

} // namespace
