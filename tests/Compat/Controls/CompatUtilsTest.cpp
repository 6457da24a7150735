// The COM exceptions, the printer information and the class-less utilities: their texts and
// fixed answers as the program's callers expect them, and the wait that keeps the main thread
// serving other threads' calls.
#include "Compat/Controls/ComObj.h"
#include "Compat/Controls/CompatUtils.h"
#include "Compat/Controls/QVPrinter.h"
#include "Platform/Rtl/Threads.h"
#include "../WinApi/ThreadGate.h"

#include <QApplication>
#include <QProcess>
#include <QTimer>
#include <QWidget>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

namespace {

using TestSupport::TGate;
using TestSupport::WaitAtGate;

// Thread procedure that returns at once, so its thread handle is signalled almost immediately; it
// serves as the handle that has already ended.
DWORD EndAtOnce(void*) { return 0; }

TEST(ComObjTest, MessagesCodesAndTheCallsThatRaise)
{
    // With an empty message the text falls back to "OLE error" and the code in hexadecimal;
    // 80004001 is the well-known value of E_NOTIMPL.
    const EOleSysError notImplemented(QString(), E_NOTIMPL, 0);
    EXPECT_EQ(notImplemented.Message(), QStringLiteral("OLE error 80004001"));
    EXPECT_EQ(notImplemented.ErrorCode(), E_NOTIMPL);
    EXPECT_EQ(EOleSysError(QStringLiteral("Given"), E_FAIL, 7).Message(), QStringLiteral("Given"));

    // TrimPunctuation strips trailing dots, whitespace and control characters, even when they are
    // mixed, as in "a.\r\n.\t" giving "a"; a string of only dots becomes empty.
    const struct {
        QString In, Out;
    } trims[] = {
        {QStringLiteral("Failure. "), QStringLiteral("Failure")},
        {QStringLiteral("a.\r\n.\t"), QStringLiteral("a")},
        {QStringLiteral("..."), QString()},
        {QStringLiteral("Smile \U0001F600"), QStringLiteral("Smile \U0001F600")}, // a final pair stays
        {QStringLiteral("x") + QChar(0) + QChar(31), QStringLiteral("x")},
    };
    // The input is streamed on failure so that the failing row can be identified.
    for (const auto& t : trims)
        EXPECT_EQ(TrimPunctuation(t.In), t.Out) << t.In.toStdString();
    // EOleException runs its message through the same trim, while source and help file are kept as
    // given.
    const EOleException ole(QStringLiteral("Failure. "), E_FAIL, QStringLiteral("src"), QStringLiteral("help"), 3);
    EXPECT_EQ(ole.Message(), QStringLiteral("Failure"));
    EXPECT_EQ(ole.Source(), QStringLiteral("src"));
    EXPECT_EQ(ole.HelpFile(), QStringLiteral("help"));

    // By the HRESULT convention, 0 and 1 are successes and must not throw; only a negative code
    // such as E_FAIL raises.
    EXPECT_NO_THROW(OleCheck(0));
    EXPECT_NO_THROW(OleCheck(1));
    try {
        OleCheck(E_FAIL);
        ADD_FAILURE() << "no exception";
    } catch (const EOleSysError& e) {
        EXPECT_EQ(e.ErrorCode(), E_FAIL);
    }
    try {
        // Any fresh class ID is expected to fail with E_NOTIMPL rather than produce an object.
        CreateComObject(TGUID::createUuid());
        ADD_FAILURE() << "no exception";
    } catch (const EOleSysError& e) {
        EXPECT_EQ(e.ErrorCode(), E_NOTIMPL);
    }
}

TEST(ComObjTest, ProgramIdentifierIsTheBracedTextThatPythonReadsBack)
{
    const TGUID id = TGUID::createUuid();
    const QString text = ClassIDToProgID(id);
    EXPECT_TRUE(text.startsWith(u'{') && text.endsWith(u'}')) << text.toStdString();
    // Python's uuid module parses the braced text; its unbraced output must match the ID, which
    // shows the text round-trips outside this program.
    QProcess python;
    python.start(QStringLiteral("python3"),
                 {QStringLiteral("-c"), QStringLiteral("import sys, uuid; print(uuid.UUID(sys.argv[1]))"), text});
    ASSERT_TRUE(python.waitForFinished(30000));
    EXPECT_EQ(QString::fromLatin1(python.readAllStandardOutput()).trimmed(), id.toString(QUuid::WithoutBraces));
}

TEST(CompatUtilsTest, FontStyleLettersAndFixedAnswers)
{
    // Each style sets the bit whose index is its enumerator value; for example, {fsBold, fsItalic}
    // gives (1 << fsBold) | (1 << fsItalic).
    const auto set = [](std::initializer_list<TFontStyle> styles) {
        TFontStyles s = 0;
        for (TFontStyle f : styles)
            s |= TFontStyles(1u << f);
        return s;
    };
    EXPECT_EQ(FontStyleFromLetters(QStringLiteral("bi")), set({fsBold, fsItalic}));
    EXPECT_EQ(FontStyleFromLetters(QStringLiteral("BIUS")), set({fsBold, fsItalic, fsUnderline, fsStrikeOut}));
    EXPECT_EQ(FontStyleFromLetters(QString()), 0);
    // Unknown letters are skipped and case does not matter, as "bi" and "BIUS" show.
    EXPECT_EQ(FontStyleFromLetters(QStringLiteral("xb")), set({fsBold}));
    EXPECT_FALSE(IsDarkModeActive());

    TQVPrinterInfo& info = PrinterInfo();
    // PrinterInfo hands back one shared object on every call.
    EXPECT_EQ(&info, &PrinterInfo());
    EXPECT_EQ(info.Status(), 0);
    EXPECT_TRUE(info.StatusText().isEmpty());
    EXPECT_FALSE(info.Offline());
    const auto sources = info.PaperSources();
    ASSERT_EQ(sources.size(), 1u);
    EXPECT_TRUE(sources[0].Name.isEmpty());
    EXPECT_EQ(sources[0].Id, 0);
    // The settings dialog is modal; closed from the event loop it still answers True.
    QTimer::singleShot(200, [] {
        if (QWidget* modal = QApplication::activeModalWidget())
            modal->close();
    });
    EXPECT_TRUE(info.PrinterPropertiesDialog());
}

TEST(CompatUtilsTest, WaitServesOtherThreadsAndAnswersHandleResultsAtOnce)
{
    TGate gate;
    // This thread stays at the gate until Release, so its handle remains unsignalled through both
    // limited waits.
    HANDLE never = CreateThread(nullptr, 0, &WaitAtGate, &gate, 0, nullptr);
    ASSERT_NE(never, 0u);

    // A worker hands a call to the main thread while the main thread waits.
    std::atomic<bool> ran{false};
    // Synchronize returns only after the main thread has run the call, so ran can be true only if
    // WaitWithMessages serves such calls while it waits.
    std::thread worker([&] { Rtl::Synchronize([&] { ran = true; }); });
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(WaitWithMessages(1, &never, true, 50), WAIT_TIMEOUT);
    EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(50));
    worker.join();
    EXPECT_TRUE(ran);

    // Any of two where the second has ended: 1 at once, not a wait to the limit.
    HANDLE ended = CreateThread(nullptr, 0, &EndAtOnce, nullptr, 0, nullptr);
    // The thread must have ended before the any-wait starts, or the test would time the thread
    // rather than the wait.
    ASSERT_EQ(WaitForSingleObject(ended, 5000), WAIT_OBJECT_0);
    HANDLE both[2] = {never, ended};
    const auto anyStart = std::chrono::steady_clock::now();
    // With waitAll false, the result is the index of the signalled handle: 1.
    EXPECT_EQ(WaitWithMessages(2, both, false, 10000), 1u);
    EXPECT_LT(std::chrono::steady_clock::now() - anyStart, std::chrono::seconds(5));

    // After Release both handles end, and wait-all answers 0, the first index.
    gate.Release();
    EXPECT_EQ(WaitWithMessages(2, both, true, 10000), 0u);
    CloseHandle(never);
    CloseHandle(ended);
}

} // namespace
