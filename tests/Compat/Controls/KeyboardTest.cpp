// Key presses as key messages: made-up Qt key events on the offscreen platform for the rules of
// the current key event, and real keys typed by xdotool on a private Xvfb, with and without
// modifiers and under two keyboard layouts, for the WM_KEYDOWN/WM_CHAR pairs and the key state.
#include "../../Platform/Ui/ChildProcess.h"

#include "Compat/Controls/Keyboard.h"
#include "Compat/WinApi/KeyboardState.h"
#include "Platform/Ui/PlatformEvents.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QKeyEvent>
#include <QProcess>
#include <QWidget>

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// A plain widget that writes what each key press makes: "D<key>" for the WM_KEYDOWN ("a" after
// it when the message carries the Alt bit), " C<char>" for a WM_CHAR; and checks during the event
// that GetKeyState, GetKeyboardState and GetAsyncKeyState agree on the key.
class TKeyRecorder : public QWidget {
public:
    TKeyRecorder() { setFocusPolicy(Qt::StrongFocus); }
    std::vector<std::string> Log;
    std::vector<std::string> Faults;

protected:
    void keyPressEvent(QKeyEvent*) override
    {
        const TKeyEventMessages m = KeyMessagesFromCurrentEvent();
        if (!m.IsKeyEvent || !m.IsKeyDown) {
            Faults.push_back("no key-down event");
            return;
        }
        const TMessage key = m.KeyMessage();
        std::string line = "D" + std::to_string(key.WParam);
        if (key.LParam & 0x20000000)
            line += "a";
        if (m.SendChar)
            line += " C" + std::to_string(m.CharMessage().WParam);
        // Modifier keys alone make no line: they are pressed on the way to the others.
        if (m.Key >= 0x10 && m.Key <= 0x12)
            return;
        if (m.Key == 0x5B || m.Key == 0x5C)
            return;
        Log.push_back(line);
        uint8_t state[256];
        GetKeyboardState(state);
        for (int i = 0; i < 256; ++i)
            if ((GetKeyState(i) & 0xFF) != state[i])
                Faults.push_back(line + ": GetKeyState and GetKeyboardState differ at " + std::to_string(i));
        // The physical key's code (the pad's + is 107 even where its message says 187).
        const uint16_t vk = Ui::CurrentEvent().VirtualKey;
        if (vk != 0 && (GetKeyState(vk) != 0xFF80 || state[vk] != 0x80))
            Faults.push_back(line + ": the key is not down in GetKeyState");
        if (vk != 0 && GetAsyncKeyState(vk) != 0xFF80)
            Faults.push_back(line + ": the key is not down in GetAsyncKeyState");
        const bool shift = (m.Shift & Ui::ssShift) != 0;
        if ((GetKeyState(0x10) == 0xFF80) != shift || (state[0x10] == 0x80) != shift)
            Faults.push_back(line + ": VK_SHIFT disagrees with the event");
        if ((GetKeyState(0x11) == 0xFF80) != ((m.Shift & Ui::ssCtrl) != 0))
            Faults.push_back(line + ": VK_CONTROL disagrees with the event");
        if ((GetKeyState(0x5B) == 0xFF80) != ((m.Shift & Ui::ssCommand) != 0))
            Faults.push_back(line + ": VK_LWIN disagrees with the event");
    }
};

// Sends a made-up key press (and its release) to the widget; the log line it made.
std::string Press(TKeyRecorder& w, int key, Qt::KeyboardModifiers mods, const QString& text)
{
    w.Log.clear();
    QKeyEvent press(QEvent::KeyPress, key, mods, text);
    QApplication::sendEvent(&w, &press);
    QKeyEvent release(QEvent::KeyRelease, key, mods, text);
    QApplication::sendEvent(&w, &release);
    return w.Log.empty() ? std::string("none") : w.Log.front();
}

TEST(KeyboardTest, RulesOfTheCurrentKeyEvent)
{
    Ui::TrackCurrentEvent();
    TKeyRecorder w;
    const struct {
        int Key;
        Qt::KeyboardModifiers Mods;
        const char* Text;
        const char* Expected;
    } cases[] = {
        {Qt::Key_C, Qt::ControlModifier, "\x03", "D67 C3"},    // Ctrl+C: the control character
        {Qt::Key_C, Qt::NoModifier, "c", "D67 C99"},
        {Qt::Key_C, Qt::ShiftModifier, "C", "D67 C67"},
        {Qt::Key_C, Qt::MetaModifier, "c", "D67 C99"},          // Super+C: no control character
        {Qt::Key_C, Qt::AltModifier, "c", "D67a C99"},
        {Qt::Key_C, Qt::ControlModifier | Qt::ShiftModifier, "\x03", "D67 C67"},
        {Qt::Key_Plus, Qt::NoModifier, "+", "D187 C43"},
        {Qt::Key_Plus, Qt::KeypadModifier, "+", "D187 C43"},   // a character's rule before the pad's key
        {Qt::Key_Asterisk, Qt::KeypadModifier, "*", "D106 C42"},
        {Qt::Key_5, Qt::KeypadModifier, "5", "D53 C53"},       // the digit's rule, as for the main keys
        {Qt::Key_Enter, Qt::KeypadModifier, "\r", "D13 C13"},
        {Qt::Key_Backspace, Qt::NoModifier, "\b", "D8 C8"},
        {Qt::Key_Backspace, Qt::ControlModifier, "\b", "D8 C127"},
        {Qt::Key_Escape, Qt::ShiftModifier, "\x1b", "D27 C27"},
        {Qt::Key_F1, Qt::NoModifier, "", "D112"},
        {Qt::Key_Delete, Qt::NoModifier, "\x7f", "D46"},
        {Qt::Key_Left, Qt::ShiftModifier, "", "D37"},
        {Qt::Key_Space, Qt::ControlModifier, " ", "D32 C32"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Press(w, c.Key, c.Mods, QString::fromLatin1(c.Text)), c.Expected) << c.Expected;
    EXPECT_EQ(w.Faults, std::vector<std::string>{});
}

TEST(KeyboardTest, MakeKeyDownMessageAndTheKeyCodes)
{
    Ui::TrackCurrentEvent();
    TKeyRecorder w;
    QKeyEvent press(QEvent::KeyPress, Qt::Key_S, Qt::ControlModifier, QStringLiteral("\x13"));
    uint16_t key = 0;
    TMessage message;
    message.Result = 7;
    bool made = false;
    // From inside the dispatch of the event, as the control layer builds it.
    struct TCatcher : QObject {
        std::function<void()> Run;
        bool eventFilter(QObject*, QEvent* e) override
        {
            if (e->type() == QEvent::KeyPress)
                Run();
            return false;
        }
    } catcher;
    catcher.Run = [&] {
        MakeKeyDownMessage(key, 0, Ui::ssCtrl, message);
        made = true;
    };
    w.installEventFilter(&catcher);
    QApplication::sendEvent(&w, &press);
    ASSERT_TRUE(made);
    EXPECT_EQ(key, 'S');
    EXPECT_EQ(message.Msg, 0x100u);
    EXPECT_EQ(message.WParam, WPARAM('S'));
    EXPECT_EQ(message.Result, 0);

    bool fn = false;
    const struct {
        int KeyCode;
        char16_t Ch;
        uint16_t Vk;
        bool Function;
    } codes[] = {
        {Qt::Key_Z, u'y', 'Y', false}, // the character's letter wins: the layout's letter
        {Qt::Key_F13, 0, 124, true},     {Qt::Key_Tab, 9, 9, true},        {Qt::Key_PageDown, 0, 34, true},
        {int(Qt::Key_Enter) | int(Qt::KeypadModifier), 13, 13, true},                {Qt::Key_NumLock, 0, 144, true},
        {int(Qt::Key_7) | int(Qt::KeypadModifier), u'7', 103, false},                {int(Qt::Key_Slash) | int(Qt::KeypadModifier), u'/', 111, false},
        {Qt::Key_Semicolon, u';', 186, false}, {Qt::Key_QuoteLeft, u'`', 192, false}, {Qt::Key_section, 0, 167, false},
        {Qt::Key_Apostrophe, u'\'', 222, false}, {Qt::Key_Odiaeresis, 0, 0, false},
    };
    for (const auto& c : codes) {
        fn = !c.Function;
        EXPECT_EQ(MacKeyCodeToVirtualKey(c.KeyCode, c.Ch, fn), c.Vk) << c.KeyCode;
        if (c.Vk != 'Y') {
            EXPECT_EQ(fn, c.Function) << c.KeyCode;
        }
    }
}

TEST(KeyboardTest, AsyncStateFollowsPressesAndReleases)
{
    Ui::TrackCurrentEvent();
    TKeyRecorder w;
    QKeyEvent press(QEvent::KeyPress, Qt::Key_Q, Qt::NoModifier, QStringLiteral("q"));
    QApplication::sendEvent(&w, &press);
    EXPECT_EQ(GetAsyncKeyState('Q'), 0xFF80);
    EXPECT_EQ(GetAsyncKeyState('W'), 0);
    QKeyEvent release(QEvent::KeyRelease, Qt::Key_Q, Qt::NoModifier, QStringLiteral("q"));
    QApplication::sendEvent(&w, &release);
    EXPECT_EQ(GetAsyncKeyState('Q'), 0);
    // A key release is no key-down event: only the modifier keys answer then.
    EXPECT_EQ(GetKeyState('Q'), 0);
    QApplication::sendEvent(&w, &press);
    QEvent deactivate(QEvent::ApplicationDeactivate);
    QApplication::sendEvent(qApp, &deactivate);
    EXPECT_EQ(GetAsyncKeyState('Q'), 0); // the release goes to another program
    EXPECT_GT(GetDoubleClickTime(), 0u);
}

// ---- real keys on Xvfb ----

void RunTool(const QString& program, const QStringList& args)
{
    QProcess p;
    p.start(program, args);
    // The program keeps serving its X connection while the tool works.
    QElapsedTimer t;
    t.start();
    while (p.state() != QProcess::NotRunning && t.elapsed() < 15000)
        if (!p.waitForFinished(10))
            QCoreApplication::processEvents();
    if (p.state() != QProcess::NotRunning) {
        p.kill();
        p.waitForFinished();
    }
    EXPECT_EQ(p.exitCode(), 0) << program.toStdString() << " " << args.join(' ').toStdString() << ": "
                               << p.errorString().toStdString() << " " << p.readAllStandardError().toStdString();
}

void Settle()
{
    QElapsedTimer t;
    t.start();
    while (t.elapsed() < 150)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
}

// Types the key (an xdotool key name, a combination or an X key code) and answers its line.
std::string Type(TKeyRecorder& w, const QString& key)
{
    w.Log.clear();
    RunTool(QStringLiteral("xdotool"), {QStringLiteral("key"), key});
    // X events come through the connection when the loop runs: wait for the press (a loaded
    // machine is slow), then a moment for anything more it made.
    QElapsedTimer t;
    t.start();
    while (w.Log.empty() && t.elapsed() < 5000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    Settle();
    if (w.Log.size() != 1)
        return std::to_string(w.Log.size()) + " lines";
    return w.Log.front();
}

TEST(KeyboardXChild, RealKeysGiveTheMessagePairs)
{
    if (!TestSupport::IsChild())
        GTEST_SKIP() << "runs in a child on Xvfb";
    ASSERT_EQ(QGuiApplication::platformName(), QStringLiteral("xcb"));
    Ui::TrackCurrentEvent();
    RunTool(QStringLiteral("setxkbmap"), {QStringLiteral("us")});
    TKeyRecorder w;
    w.resize(200, 100);
    w.show();
    w.activateWindow();
    w.setFocus();
    Settle();
    for (int i = 0; i < 50 && !w.hasFocus(); ++i)
        Settle();
    ASSERT_TRUE(w.hasFocus());

    // Per key: plain, Shift, Ctrl, Alt, Super.
    const struct {
        const char* Key;
        const char* Lines[5];
    } cases[] = {
        {"a", {"D65 C97", "D65 C65", "D65 C1", "D65a C97", "D65 C97"}},
        {"1", {"D49 C49", "D49 C33", "D49 C49", "D49a C49", "D49 C49"}},
        {"F5", {"D116", "D116", "D116", "D116a", "D116"}},
        {"KP_Add", {"D187 C43", "D107 C43", "D107 C43", "D107a C43", "D107 C43"}},
        {"KP_Multiply", {"D106 C42", "D106 C42", "D106 C42", "D106a C42", "D106 C42"}},
        {"KP_Enter", {"D13 C13", "D13 C13", "D13 C13", "D13a C13", "D13 C13"}},
        {"Left", {"D37", "D37", "D37", "D37a", "D37"}},
        {"semicolon", {"D186 C59", "D186 C58", "D186 C59", "D186a C59", "D186 C59"}},
        {"minus", {"D189 C45", "D189 C95", "D189 C45", "D189a C45", "D189 C45"}},
        {"bracketleft", {"D219 C91", "D219 C123", "D219 C91", "D219a C91", "D219 C91"}},
        {"Return", {"D13 C13", "D13 C13", "D13 C13", "D13a C13", "D13 C13"}},
        {"BackSpace", {"D8 C8", "D8 C8", "D8 C127", "D8a C8", "D8 C8"}},
        {"Escape", {"D27 C27", "D27 C27", "D27 C27", "D27a C27", "D27 C27"}},
        {"space", {"D32 C32", "D32 C32", "D32 C32", "D32a C32", "D32 C32"}},
        {"Delete", {"D46", "D46", "D46", "D46a", "D46"}},
    };
    const char* const prefixes[5] = {"", "shift+", "ctrl+", "alt+", "super+"};
    for (const auto& c : cases)
        for (int m = 0; m < 5; ++m) {
            const QString key = QString::fromLatin1(prefixes[m]) + QString::fromLatin1(c.Key);
            EXPECT_EQ(Type(w, key), c.Lines[m]) << key.toStdString();
        }
    EXPECT_EQ(w.Faults, std::vector<std::string>{});
}

TEST(KeyboardXChild, TheSamePhysicalKeyFollowsTheLayout)
{
    if (!TestSupport::IsChild())
        GTEST_SKIP() << "runs in a child on Xvfb";
    Ui::TrackCurrentEvent();
    TKeyRecorder w;
    w.resize(200, 100);
    w.show();
    w.activateWindow();
    w.setFocus();
    for (int i = 0; i < 50 && !w.hasFocus(); ++i)
        Settle();
    ASSERT_TRUE(w.hasFocus());
    // X key code 29 is the key right of T; 16 the key of 7.
    struct TCheck {
        int Down, Up;
    };
    auto check = [&](const char* layout, const char* letterLine, TCheck letter, const char* shiftedSevenLine) {
        RunTool(QStringLiteral("setxkbmap"), {QString::fromLatin1(layout)});
        Settle();
        EXPECT_EQ(Type(w, QStringLiteral("29")), letterLine) << layout;
        // During a press of the key the letter's state is down and the other letter's is not.
        struct TStateCatcher : QObject {
            int Down = 0, Up = 0;
            uint16_t DownState = 0, UpState = 0;
            uint8_t DownByte = 0, UpByte = 0;
            bool eventFilter(QObject*, QEvent* e) override
            {
                if (e->type() == QEvent::KeyPress) {
                    uint8_t state[256];
                    GetKeyboardState(state);
                    DownState = GetKeyState(Down);
                    UpState = GetKeyState(Up);
                    DownByte = state[Down];
                    UpByte = state[Up];
                }
                return false;
            }
        } catcher;
        catcher.Down = letter.Down;
        catcher.Up = letter.Up;
        w.installEventFilter(&catcher);
        Type(w, QStringLiteral("29"));
        w.removeEventFilter(&catcher);
        EXPECT_EQ(catcher.DownState, 0xFF80) << layout;
        EXPECT_EQ(catcher.DownByte, 0x80) << layout;
        EXPECT_EQ(catcher.UpState, 0) << layout;
        EXPECT_EQ(catcher.UpByte, 0) << layout;
        EXPECT_EQ(Type(w, QStringLiteral("shift+16")), shiftedSevenLine) << layout;
    };
    check("de", "D90 C122", {'Z', 'Y'}, "D55 C47"); // German: Z, and Shift+7 types "/"
    check("us", "D89 C121", {'Y', 'Z'}, "D55 C38"); // US: Y, and Shift+7 types "&"
    EXPECT_EQ(w.Faults, std::vector<std::string>{});
}

TEST(KeyboardXTest, RealKeysUnderXvfb)
{
    if (QStandardPaths::findExecutable(QStringLiteral("xdotool")).isEmpty())
        GTEST_SKIP() << "xdotool is not installed (Debian package xdotool)";
    if (QStandardPaths::findExecutable(QStringLiteral("setxkbmap")).isEmpty())
        GTEST_SKIP() << "setxkbmap is not installed (Debian package x11-xkb-utils)";
    TestSupport::TXvfb xvfb;
    if (xvfb.Display().isEmpty())
        GTEST_SKIP() << xvfb.Reason().toStdString();
    // Some seventy keys typed one by one: a loaded machine needs its time.
    const TestSupport::TChildResult r =
        TestSupport::RunSelfOn(QStringLiteral("KeyboardXChild.*"), QStringLiteral("xcb"), xvfb.Display(), 300000);
    EXPECT_EQ(r.ExitCode, 0) << r.Output.toStdString();
    EXPECT_TRUE(r.Output.contains(QStringLiteral("[  PASSED  ] 2 tests"))) << r.Output.toStdString();
}

} // namespace
