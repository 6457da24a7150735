/*
 * Turns stored font-style letters into a style set, and waits on handles in short slices so the
 * main thread keeps running queued cross-thread calls and events meanwhile.
 */
#include "Compat/Controls/CompatUtils.h"

#include "Platform/Rtl/Threads.h"
#include "Platform/Ui/Application.h"

#include <QElapsedTimer>

TFontStyles FontStyleFromLetters(const QString& text)
{
    TFontStyles styles = 0;
    for (const QChar c : text) {
        // Upper-casing lets "bi" and "BI" both give bold plus italic; a repeated letter only sets
        // the same bit again.
        switch (c.toUpper().unicode()) {
        case u'B': styles |= TFontStyles(1u << fsBold); break;
        case u'I': styles |= TFontStyles(1u << fsItalic); break;
        case u'U': styles |= TFontStyles(1u << fsUnderline); break;
        case u'S': styles |= TFontStyles(1u << fsStrikeOut); break;
        default: break;
        }
    }
    return styles;
}

DWORD WaitWithMessages(DWORD count, const HANDLE* handles, bool waitAll, DWORD timeoutMs)
{
    constexpr DWORD SliceMs = 10;
    QElapsedTimer clock;
    clock.start();
    for (;;) {
        DWORD slice = SliceMs;
        if (timeoutMs != INFINITE) {
            // Signed arithmetic keeps an overrun negative instead of wrapping; with a 25 ms limit
            // and 20 ms elapsed, the last slice is 5 ms.
            const qint64 left = qint64(timeoutMs) - clock.elapsed();
            if (left <= 0)
                return WAIT_TIMEOUT;
            slice = DWORD(std::min<qint64>(left, SliceMs));
        }
        // A handle result (the second handle of an any-wait answers 1) is returned at once: the
        // wait reports no messages, so 1 never means "messages pending" here.
        const DWORD result = WaitForMultipleObjects(count, handles, waitAll, slice);
        if (result != WAIT_TIMEOUT)
            return result;
        Rtl::CheckSynchronize();
        // A GUI application gets the full message pump, a core-only one plain event processing,
        // and with no application only the synchronize step runs.
        if (qobject_cast<QApplication*>(QCoreApplication::instance()))
            Ui::Application().ProcessMessages();
        else if (QCoreApplication::instance())
            QCoreApplication::processEvents();
    }
}
