// Edits and memos: the typed-character filter, password mode, SelText, the change events and the
// dialog codes. Typing goes through the key messages the form's routing sends (WM_KEYDOWN and
// WM_CHAR); the Xvfb test types real keys.
#include "Compat/Controls/Edits.h"
#include "Platform/Ui/ChildProcess.h"
#include "Compat/Controls/WaitUntil.h"
#include "Platform/Ui/Form.h"

#include <QElapsedTimer>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QWidget>
#include <QWindow>
#include <gtest/gtest.h>

namespace {

// Sends only the character message, as the character code, straight to the control.
void Type(TWinControl& c, QChar ch)
{
    c.Perform(WM_CHAR, ch.unicode());
}

TEST(EditsTest, TheCharacterFilter)
{
    struct Case {
        QChar In;
        TEditCharCase Case;
        bool Numbers;
        QChar Out;
    };
    // With numbers only, 'a' is dropped and '5' passes. Of the control codes 8, 13, 27 and 9, only
    // 8 passes. Case conversion goes beyond ASCII: ä becomes Ä and Ä becomes ä, while ß is kept
    // with ecNormal.
    for (const Case& c : {Case{u'a', ecNormal, true, QChar()}, Case{u'5', ecNormal, true, u'5'}, Case{QChar(8), ecNormal, true, QChar(8)},
                          Case{QChar(13), ecNormal, true, QChar()}, Case{QChar(27), ecNormal, true, QChar()},
                          Case{QChar(9), ecNormal, true, QChar()}, Case{u'ä', ecUpperCase, false, u'Ä'},
                          Case{u'Ä', ecLowerCase, false, u'ä'}, Case{u'ß', ecNormal, false, u'ß'}})
        EXPECT_EQ(FilterEditChar(c.In, c.Case, c.Numbers), c.Out) << int(c.In.unicode());
}

TEST(EditsTest, TypingThroughTheKeyMessages)
{
    TEdit edit;
    int changes = 0;
    edit.OnChange = [&](TObject*) { ++changes; };
    edit.SetNumbersOnly(true);
    // The rejected 'a' changes neither the text nor the change count. Each accepted character adds
    // one, and code 8 removes the last character, "57" becoming "5", for a third change.
    Type(edit, u'a');
    EXPECT_EQ(edit.Text(), QString());
    EXPECT_EQ(changes, 0);
    Type(edit, u'5');
    Type(edit, u'7');
    EXPECT_EQ(edit.Text(), QStringLiteral("57"));
    EXPECT_EQ(changes, 2); // once per change, while typing
    Type(edit, QChar(8));
    EXPECT_EQ(edit.Text(), QStringLiteral("5"));
    EXPECT_EQ(changes, 3);

    edit.SetNumbersOnly(false);
    edit.SetCharCase(ecUpperCase);
    // The filter runs before insertion, so lowercase ä lands as Ä after "5".
    Type(edit, u'ä');
    EXPECT_EQ(edit.Text(), QStringLiteral("5Ä"));
    // OnKeyPress sees the filtered character and may drop it.
    edit.OnKeyPress = [](TObject*, QChar& key) { key = QChar(); };
    Type(edit, u'b');
    EXPECT_EQ(edit.Text(), QStringLiteral("5Ä"));
    edit.OnKeyPress = nullptr;
    // Read-only: nothing typed reaches the text.
    edit.SetReadOnly(true);
    Type(edit, u'c');
    EXPECT_EQ(edit.Text(), QStringLiteral("5Ä"));
}

TEST(EditsTest, PasswordCharSelTextAndReplaceRange)
{
    TEdit edit;
    // Any set character reads back as '*' and switches the line edit to password echo. Setting a
    // null character clears it.
    edit.SetPasswordChar(u'#');
    EXPECT_EQ(edit.PasswordChar(), QChar(u'*'));
    EXPECT_EQ(edit.NativeEdit()->echoMode(), QLineEdit::Password);
    edit.SetPasswordChar(QChar());
    EXPECT_EQ(edit.PasswordChar(), QChar());

    int changes = 0;
    edit.OnChange = [&](TObject*) { ++changes; };
    edit.SetText(QStringLiteral("Hello World"));
    EXPECT_EQ(changes, 1);
    // At the caret SelText inserts; caret and selection stay where they were.
    edit.SetSelStart(5);
    edit.SetSelLength(0);
    edit.SetSelText(QStringLiteral(","));
    EXPECT_EQ(edit.Text(), QStringLiteral("Hello, World"));
    EXPECT_EQ(edit.SelStart(), 5);
    EXPECT_EQ(changes, 2);
    // A selection is replaced.
    edit.SetSelStart(0);
    edit.SetSelLength(5);
    EXPECT_EQ(edit.SelText(), QStringLiteral("Hello"));
    edit.SetSelText(QStringLiteral("Bye"));
    EXPECT_EQ(edit.Text(), QStringLiteral("Bye, World"));
    // A selection to the left of SelStart.
    edit.SetSelStart(10);
    edit.SetSelLength(-5);
    EXPECT_EQ(edit.SelStart(), 5);
    EXPECT_EQ(edit.SelLength(), 5);
    EXPECT_EQ(edit.SelText(), QStringLiteral("World"));
    edit.SetSelText(QStringLiteral("All"));
    EXPECT_EQ(edit.Text(), QStringLiteral("Bye, All"));
    // Ranges beyond the text are cut to it; a limit keeps what fits.
    edit.ReplaceRange(100, 5, QStringLiteral("!"));
    EXPECT_EQ(edit.Text(), QStringLiteral("Bye, All!"));
    edit.SetMaxLength(10);
    edit.ReplaceRange(0, 0, QStringLiteral(">>>"));
    EXPECT_EQ(edit.Text(), QStringLiteral(">Bye, All!"));
    edit.DeleteSelection(); // nothing selected: nothing happens
    EXPECT_EQ(edit.Text(), QStringLiteral(">Bye, All!"));
}

TEST(EditsTest, MemoDialogCodesFilterAndSelText)
{
    TMemo memo;
    // The default is 0x8D. Turning WantReturns off takes away 4, giving 0x89, and turning WantTabs
    // on adds 2, giving 0x8F.
    EXPECT_EQ(memo.Perform(WM_GETDLGCODE), 0x8D);
    memo.SetWantReturns(false);
    EXPECT_EQ(memo.Perform(WM_GETDLGCODE), 0x89);
    memo.SetWantReturns(true);
    memo.SetWantTabs(true);
    EXPECT_EQ(memo.Perform(WM_GETDLGCODE), 0x8F);
    EXPECT_EQ(TEdit().Perform(WM_GETDLGCODE) & DLGC_WANTALLKEYS, 0);

    int changes = 0;
    memo.OnChange = [&](TObject*) { ++changes; };
    // The lines are joined with '\n'. Only at least one change is required, not an exact count.
    memo.SetLines({QStringLiteral("one"), QStringLiteral("two")});
    EXPECT_EQ(memo.Text(), QStringLiteral("one\ntwo"));
    EXPECT_GE(changes, 1);
    // Position 3 is the end of "one", so "!" lands on the first line.
    memo.SetSelStart(3);
    memo.SetSelLength(0);
    memo.SetSelText(QStringLiteral("!"));
    EXPECT_EQ(memo.Lines(), (QStringList{QStringLiteral("one!"), QStringLiteral("two")}));
    memo.SetSelStart(6);
    EXPECT_EQ(memo.GetCaretPos().X, 1);
    EXPECT_EQ(memo.GetCaretPos().Y, 1);
    // The key press filters the character the memo gets.
    memo.SetCharCase(ecUpperCase);
    QChar key = u'x';
    // KeyPress applies the same filter in place: uppercase turns x into X, and numbers only clears
    // it.
    memo.KeyPress(key);
    EXPECT_EQ(key, QChar(u'X'));
    memo.SetNumbersOnly(true);
    key = u'x';
    memo.KeyPress(key);
    EXPECT_EQ(key, QChar());
}

// ---- real keys under Xvfb ----

using TestSupport::WaitUntil;

TEST(EditsXTest, TypedKeysReachTheEditThroughTheForm)
{
    if (!TestSupport::IsChild()) {
        TestSupport::TChildResult r;
        QString reason;
        if (!TestSupport::RunSelfOnXvfb(QStringLiteral("EditsXTest.*"), {QStringLiteral("xdotool")}, r, reason))
            GTEST_SKIP() << reason.toStdString();
        EXPECT_EQ(r.ExitCode, 0) << r.Output.toStdString();
        return;
    }
    // A platform form hosts the edit and memo so real key events from xdotool are routed through
    // it.
    Ui::TForm form;
    form.SetBounds(100, 100, 300, 200);
    TEdit edit;
    edit.SetParent(&form);
    edit.SetBounds(10, 10, 200, 24);
    edit.SetNumbersOnly(true);
    QStringList seen;
    edit.OnChange = [&](TObject*) { seen << edit.Text(); };
    TMemo memo;
    memo.SetParent(&form);
    memo.SetBounds(10, 50, 200, 100);
    memo.SetCharCase(ecUpperCase);
    int memoChanges = 0;
    memo.OnChange = [&](TObject*) { ++memoChanges; };
    form.Show();
    ASSERT_TRUE(WaitUntil([&] { return form.Widget()->windowHandle() && form.Widget()->windowHandle()->isExposed(); }));
    form.Widget()->activateWindow();
    edit.SetFocus();
    ASSERT_TRUE(WaitUntil([&] { return edit.NativeEdit()->hasFocus(); }));
    // Types "1a2" with 50 ms between keys. The numbers-only filter drops 'a', so the text becomes
    // "12" after two changes, seen as "1" and then "12".
    const TestSupport::TToolResult typed = TestSupport::RunToolServingEvents(
        QStringLiteral("xdotool"), {QStringLiteral("type"), QStringLiteral("--delay"), QStringLiteral("50"), QStringLiteral("1a2")});
    ASSERT_EQ(typed.ExitCode, 0) << typed.Output.toStdString();
    ASSERT_TRUE(WaitUntil([&] { return edit.Text() == QStringLiteral("12"); })) << edit.Text().toStdString();
    EXPECT_EQ(seen, (QStringList{QStringLiteral("1"), QStringLiteral("12")}));
    // The exit code of this call is not checked; the text dropping to "1" is the only check.
    TestSupport::RunToolServingEvents(QStringLiteral("xdotool"), {QStringLiteral("key"), QStringLiteral("BackSpace")});
    ASSERT_TRUE(WaitUntil([&] { return edit.Text() == QStringLiteral("1"); })) << edit.Text().toStdString();

    // The memo: the key press changes the character it gets; Return stays its own key.
    memo.SetFocus();
    ASSERT_TRUE(WaitUntil([&] { return memo.NativeMemo()->hasFocus(); }));
    // "ab", Return and "c" are expected as "AB\nC": uppercase applies to the letters while Return
    // still breaks the line. At least four changes are required, not an exact count.
    TestSupport::RunToolServingEvents(QStringLiteral("xdotool"), {QStringLiteral("type"), QStringLiteral("--delay"), QStringLiteral("50"), QStringLiteral("ab")});
    TestSupport::RunToolServingEvents(QStringLiteral("xdotool"), {QStringLiteral("key"), QStringLiteral("Return")});
    TestSupport::RunToolServingEvents(QStringLiteral("xdotool"), {QStringLiteral("type"), QStringLiteral("c")});
    ASSERT_TRUE(WaitUntil([&] { return memo.Text() == QStringLiteral("AB\nC"); })) << memo.Text().toStdString();
    EXPECT_GE(memoChanges, 4);
    form.Hide();
}

} // namespace
