// The layer's message, flag and window-function numbers against the Windows headers of
// mingw-w64 (mingw-w64-common): numbers we took from Win32 must be Win32's.
#include "Compat/WinApi/MessageNumbers.h"

#include "Compat/WinApi/Windows.h"

#include <QFile>
#include <QHash>
#include <QRegularExpression>
#include <gtest/gtest.h>

namespace {

// Fixed install path of the header; when it is absent the test is skipped rather than failed.
const char* const WinUserHeader = "/usr/share/mingw-w64/include/winuser.h";

// The #define lines of the header whose value is a number or an "or" of names defined before.
QHash<QString, int64_t> ReadDefines(const QString& path)
{
    // An unreadable file gives an empty hash, which the caller's size check turns into one failure
    // rather than a report per missing name.
    QHash<QString, int64_t> defines;
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return defines;
    static const QRegularExpression define(QStringLiteral(R"(^\s*#\s*define\s+([A-Z][A-Z0-9_]*)\s+(.+?)\s*(?:/[/*].*)?$)"));
    // Accepts one decimal or 0x number, optionally negative, in parentheses or with u, U, l or L
    // suffixes; (0x10L) leaves 0x10 in capture 1.
    static const QRegularExpression number(QStringLiteral(R"(^\(?\s*(-?(?:0[xX][0-9A-Fa-f]+|\d+))[uUlL]*\s*\)?$)"));
    for (const QByteArray& raw : f.readAll().split('\n')) {
        const auto m = define.match(QString::fromLatin1(raw));
        if (!m.hasMatch())
            continue;
        const QString name = m.captured(1);
        QString value = m.captured(2).trimmed();
        if (value.startsWith(QLatin1String("__MSABI_LONG(")))
            value = value.mid(13); // the header's long-constant wrapper

        if (const auto n = number.match(value); n.hasMatch()) {
            bool ok = false;
            // Base 0 lets the 0x prefix select hexadecimal; a number that fails to convert is left
            // out, and is not retried as an or-expression.
            const int64_t v = n.captured(1).toLongLong(&ok, 0);
            if (ok)
                defines.insert(name, v);
            continue;
        }
        // (A | B | C) of names already known
        QString inner = value;
        inner.remove(QLatin1Char('(')).remove(QLatin1Char(')'));
        int64_t v = 0;
        // A value made only of parentheses leaves nothing to combine, so it is not recorded.
        bool all = !inner.isEmpty();
        for (const QString& part : inner.split(QLatin1Char('|'))) {
            const QString p = part.trimmed();
            if (!defines.contains(p)) {
                all = false;
                break;
            }
            v |= defines.value(p);
        }
        if (all)
            defines.insert(name, v);
    }
    return defines;
}

// One row of the comparison: the name as text and the value the layer defines for it.
struct TNumber {
    const char* Name;
    int64_t Value;
};
// The # operator spells the argument as written, without expanding it, while the second use
// evaluates it, so one token gives both the name looked up in the header and the layer's own
// value.
#define QV_NUMBER(n) TNumber{#n, int64_t(n)}

TEST(MessageNumbersTest, EqualTheWindowsHeaders)
{
    if (!QFile::exists(QString::fromLatin1(WinUserHeader)))
        GTEST_SKIP() << WinUserHeader << " is missing: install mingw-w64-common to compare the numbers with Win32's";
    const QHash<QString, int64_t> win = ReadDefines(QString::fromLatin1(WinUserHeader));
    // More than 1000 entries shows the header was actually parsed before any single name is
    // blamed.
    ASSERT_GT(win.size(), 1000) << "the header was not read";
    const TNumber numbers[] = {
        QV_NUMBER(WM_NULL), QV_NUMBER(WM_CREATE), QV_NUMBER(WM_DESTROY), QV_NUMBER(WM_MOVE), QV_NUMBER(WM_SIZE),
        QV_NUMBER(WM_ACTIVATE), QV_NUMBER(WM_SETFOCUS), QV_NUMBER(WM_KILLFOCUS), QV_NUMBER(WM_ENABLE),
        QV_NUMBER(WM_SETREDRAW), QV_NUMBER(WM_SETTEXT), QV_NUMBER(WM_GETTEXT), QV_NUMBER(WM_GETTEXTLENGTH),
        QV_NUMBER(WM_PAINT), QV_NUMBER(WM_CLOSE), QV_NUMBER(WM_QUIT), QV_NUMBER(WM_ERASEBKGND),
        QV_NUMBER(WM_SYSCOLORCHANGE), QV_NUMBER(WM_SHOWWINDOW), QV_NUMBER(WM_SETTINGCHANGE), QV_NUMBER(WM_CANCELMODE),
        QV_NUMBER(WM_SETCURSOR), QV_NUMBER(WM_MOUSEACTIVATE), QV_NUMBER(WM_DRAWITEM), QV_NUMBER(WM_MEASUREITEM),
        QV_NUMBER(WM_DELETEITEM), QV_NUMBER(WM_SETFONT), QV_NUMBER(WM_GETFONT), QV_NUMBER(WM_WINDOWPOSCHANGING),
        QV_NUMBER(WM_WINDOWPOSCHANGED), QV_NUMBER(WM_NOTIFY), QV_NUMBER(WM_CONTEXTMENU), QV_NUMBER(WM_NCCREATE),
        QV_NUMBER(WM_NCDESTROY), QV_NUMBER(WM_NCCALCSIZE), QV_NUMBER(WM_NCHITTEST), QV_NUMBER(WM_NCPAINT),
        QV_NUMBER(WM_GETDLGCODE), QV_NUMBER(WM_NCMOUSEMOVE), QV_NUMBER(WM_KEYFIRST), QV_NUMBER(WM_KEYDOWN),
        QV_NUMBER(WM_KEYUP), QV_NUMBER(WM_CHAR), QV_NUMBER(WM_DEADCHAR), QV_NUMBER(WM_SYSKEYDOWN),
        QV_NUMBER(WM_SYSKEYUP), QV_NUMBER(WM_SYSCHAR), QV_NUMBER(WM_SYSDEADCHAR), QV_NUMBER(WM_COMMAND),
        QV_NUMBER(WM_SYSCOMMAND), QV_NUMBER(WM_TIMER), QV_NUMBER(WM_HSCROLL), QV_NUMBER(WM_VSCROLL),
        QV_NUMBER(WM_MOUSEFIRST), QV_NUMBER(WM_MOUSEMOVE), QV_NUMBER(WM_LBUTTONDOWN), QV_NUMBER(WM_LBUTTONUP),
        QV_NUMBER(WM_LBUTTONDBLCLK), QV_NUMBER(WM_RBUTTONDOWN), QV_NUMBER(WM_RBUTTONUP), QV_NUMBER(WM_RBUTTONDBLCLK),
        QV_NUMBER(WM_MBUTTONDOWN), QV_NUMBER(WM_MBUTTONUP), QV_NUMBER(WM_MBUTTONDBLCLK), QV_NUMBER(WM_MOUSEWHEEL),
        QV_NUMBER(WM_MOUSEHWHEEL), QV_NUMBER(WM_ENTERMENULOOP), QV_NUMBER(WM_EXITMENULOOP),
        QV_NUMBER(WM_CAPTURECHANGED), QV_NUMBER(WM_DROPFILES), QV_NUMBER(WM_MOUSEHOVER), QV_NUMBER(WM_MOUSELEAVE),
        QV_NUMBER(WM_CUT), QV_NUMBER(WM_COPY), QV_NUMBER(WM_PASTE), QV_NUMBER(WM_CLEAR), QV_NUMBER(WM_UNDO),
        QV_NUMBER(WM_PRINT), QV_NUMBER(WM_PRINTCLIENT), QV_NUMBER(WM_USER), QV_NUMBER(WM_APP),
        QV_NUMBER(SBM_SETSCROLLINFO), QV_NUMBER(SBM_GETSCROLLINFO),
        QV_NUMBER(MK_LBUTTON), QV_NUMBER(MK_RBUTTON), QV_NUMBER(MK_SHIFT), QV_NUMBER(MK_CONTROL), QV_NUMBER(MK_MBUTTON),
        QV_NUMBER(DLGC_WANTARROWS), QV_NUMBER(DLGC_WANTTAB), QV_NUMBER(DLGC_WANTALLKEYS), QV_NUMBER(DLGC_WANTMESSAGE),
        QV_NUMBER(DLGC_HASSETSEL), QV_NUMBER(DLGC_DEFPUSHBUTTON), QV_NUMBER(DLGC_UNDEFPUSHBUTTON),
        QV_NUMBER(DLGC_RADIOBUTTON), QV_NUMBER(DLGC_WANTCHARS), QV_NUMBER(DLGC_STATIC), QV_NUMBER(DLGC_BUTTON),
        QV_NUMBER(BN_CLICKED), QV_NUMBER(BN_PAINT), QV_NUMBER(BN_HILITE), QV_NUMBER(BN_UNHILITE), QV_NUMBER(BN_DISABLE),
        QV_NUMBER(BN_DOUBLECLICKED), QV_NUMBER(BN_SETFOCUS), QV_NUMBER(BN_KILLFOCUS),
        QV_NUMBER(SIF_RANGE), QV_NUMBER(SIF_PAGE), QV_NUMBER(SIF_POS), QV_NUMBER(SIF_DISABLENOSCROLL),
        QV_NUMBER(SIF_TRACKPOS), QV_NUMBER(SIF_ALL), QV_NUMBER(SB_HORZ), QV_NUMBER(SB_VERT), QV_NUMBER(SB_CTL),
        QV_NUMBER(SB_BOTH),
        QV_NUMBER(SWP_NOSIZE), QV_NUMBER(SWP_NOMOVE), QV_NUMBER(SWP_NOZORDER), QV_NUMBER(SWP_NOACTIVATE),
        QV_NUMBER(SWP_FRAMECHANGED), QV_NUMBER(SWP_SHOWWINDOW), QV_NUMBER(SWP_HIDEWINDOW),
        QV_NUMBER(GWL_STYLE), QV_NUMBER(GWL_EXSTYLE), QV_NUMBER(WS_POPUP), QV_NUMBER(WS_CHILD), QV_NUMBER(WS_VISIBLE),
        QV_NUMBER(WS_DISABLED), QV_NUMBER(WS_THICKFRAME), QV_NUMBER(WS_EX_TOOLWINDOW), QV_NUMBER(TME_LEAVE),
    };
    for (const TNumber& n : numbers) {
        const QString name = QString::fromLatin1(n.Name);
        // ASSERT stops at the first name missing from the parsed header, while EXPECT_EQ goes on
        // and reports every differing value.
        ASSERT_TRUE(win.contains(name)) << n.Name << " is not in " << WinUserHeader;
        EXPECT_EQ(n.Value, win.value(name)) << n.Name;
    }
}

} // namespace
