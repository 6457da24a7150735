// System metrics, colours, locale answers, version answers, arithmetic and the message box.
#include "Compat/WinApi/SystemInfo.h"

#include "Platform/Ui/ChildProcess.h"
#include "Platform/Ui/MessageBoxAnswer.h"
#include "Platform/Ui/Screens.h"

#include <QPushButton>
#include <QApplication>
#include <QMessageBox>
#include <QTimer>

#include <gtest/gtest.h>

namespace {

// Installs a fixed list of screens for the scope's lifetime; the destructor passes std::nullopt so
// later tests read the real screens again.
class ScreensScope {
public:
    explicit ScreensScope(std::vector<Ui::TScreenInfo> screens) { Ui::SetScreensForTesting(std::move(screens)); }
    ~ScreensScope() { Ui::SetScreensForTesting(std::nullopt); }
};

TEST(SystemInfo, MetricsFollowThePrimaryDisplayAndTheVirtualScreen)
{
    // Screen B is flagged primary, so the screen size is its 2560 × 1440. The virtual screen spans
    // both: left -1280, top the smaller of 100 and 0, and width from -1280 to 2560, 3840. Its
    // height runs to the larger bottom, 1440 against 100 + 1024 = 1124.
    ScreensScope scope({{QRect(-1280, 100, 1280, 1024), QStringLiteral("A"), false},
                        {QRect(0, 0, 2560, 1440), QStringLiteral("B"), true}});
    EXPECT_EQ(GetSystemMetrics(SM_CXSCREEN), 2560);
    EXPECT_EQ(GetSystemMetrics(SM_CYSCREEN), 1440);
    EXPECT_EQ(GetSystemMetrics(SM_CMONITORS), 2);
    EXPECT_EQ(GetSystemMetrics(SM_XVIRTUALSCREEN), -1280);
    EXPECT_EQ(GetSystemMetrics(SM_YVIRTUALSCREEN), 0);
    EXPECT_EQ(GetSystemMetrics(SM_CXVIRTUALSCREEN), 3840);
    EXPECT_EQ(GetSystemMetrics(SM_CYVIRTUALSCREEN), 1440);
}

TEST(SystemInfo, MetricsWithoutPrimaryUseTheFirstDisplay)
{
    // With no screen flagged primary, the first in the list, A, counts as primary.
    ScreensScope scope({{QRect(0, 0, 800, 600), QStringLiteral("A"), false},
                        {QRect(800, 0, 1024, 768), QStringLiteral("B"), false}});
    EXPECT_EQ(GetSystemMetrics(SM_CXSCREEN), 800);
}

TEST(SystemInfo, FixedMetricsAndUnknownIndex)
{
    const std::pair<int, int> fixed[] = {{SM_CXVSCROLL, 8}, {SM_CYVSCROLL, 17}, {SM_CXBORDER, 1}, {SM_CXICON, 32},
                                         {SM_SWAPBUTTON, 0}, {SM_CYSIZE, 21}, {SM_CXDRAG, 4}, {SM_CXEDGE, 2},
                                         {SM_CXMENUCHECK, 15}, {SM_MOUSEWHEELPRESENT, 1}, {SM_REMOTESESSION, 0}};
    for (auto [index, value] : fixed)
        EXPECT_EQ(GetSystemMetrics(index), value) << index;
    // An index without an answer raises EQVMACNotImplemented, whose message carries the raw index
    // number.
    try {
        GetSystemMetrics(SM_CYCAPTION);
        FAIL() << "no exception";
    } catch (const EQVMACNotImplemented& e) {
        EXPECT_EQ(e.Message(), QStringLiteral("GetSystemMetrics: 4"));
    }
}

TEST(SystemInfo, SystemParameters)
{
    UINT lines = 0;
    // Both wheel settings write 3 through the pointer and return TRUE_BOOL; other indices, such as
    // 0x2000 or 0x69, raise EQVMACNotImplemented.
    EXPECT_EQ(SystemParametersInfo(SPI_GETWHEELSCROLLLINES, 0, &lines, 0), TRUE_BOOL);
    EXPECT_EQ(lines, 3u);
    UINT chars = 0;
    EXPECT_EQ(SystemParametersInfoW(SPI_GETWHEELSCROLLCHARS, 0, &chars, 0), TRUE_BOOL);
    EXPECT_EQ(chars, 3u);
    EXPECT_THROW(SystemParametersInfoW(0x2000, 0, &chars, 0), EQVMACNotImplemented);
    EXPECT_THROW(SystemParametersInfo(0x68 + 1, 0, &lines, 0), EQVMACNotImplemented);
}

TEST(SystemInfo, LocaleInfoBufferRules)
{
    // Counts include the terminating zero, so "0" needs 2 characters. A buffer of 2 works, and a
    // buffer of 1 gives 0 with ERROR_INSUFFICIENT_BUFFER. A size of 0 only asks for the size: it
    // returns 2 and leaves the buffer alone.
    char16_t buffer[8] = {u'x', u'x', u'x'};
    // German (Germany) measures metrically.
    EXPECT_EQ(GetLocaleInfo(1031, LOCALE_IMEASURE, buffer, 2), 2);
    EXPECT_EQ(QString::fromUtf16(buffer), QStringLiteral("0"));
    SetLastError(0);
    EXPECT_EQ(GetLocaleInfo(1031, LOCALE_IMEASURE, buffer, 1), 0);
    EXPECT_EQ(GetLastError(), ERROR_INSUFFICIENT_BUFFER);
    buffer[0] = u'x';
    EXPECT_EQ(GetLocaleInfo(1031, LOCALE_IMEASURE, buffer, 0), 2);
    EXPECT_EQ(buffer[0], u'x');
    EXPECT_EQ(GetLocaleInfo(1033, LOCALE_IMEASURE, buffer, 8), 2);
    EXPECT_EQ(QString::fromUtf16(buffer), QStringLiteral("1"));
    SetLastError(0);
    // An unknown locale code, an unknown info type and a null buffer with a non-zero size each
    // give 0 with ERROR_INVALID_PARAMETER.
    EXPECT_EQ(GetLocaleInfo(4242, LOCALE_IMEASURE, buffer, 8), 0);
    EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
    SetLastError(0);
    EXPECT_EQ(GetLocaleInfo(1031, 0x1234, buffer, 8), 0);
    EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
    SetLastError(0);
    EXPECT_EQ(GetLocaleInfo(1031, LOCALE_IMEASURE, nullptr, 8), 0);
    EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
}

TEST(SystemInfo, LocaleInfoTexts)
{
    char16_t buffer[64];
    // The returned count includes the terminator, so the text is the first n - 1 characters.
    auto text = [&](LCID lcid, UINT type) {
        const int n = GetLocaleInfo(lcid, type, buffer, 64);
        return n > 0 ? QString::fromUtf16(buffer, n - 1) : QStringLiteral("<error>");
    };
    EXPECT_EQ(text(1031, LOCALE_SABBREVLANGNAME), QStringLiteral("de"));
    EXPECT_EQ(text(2055, LOCALE_ICOUNTRY), QStringLiteral("CH"));
    EXPECT_EQ(text(1031, LOCALE_SLANGUAGE), QStringLiteral("Deutsch (Deutschland)"));
    EXPECT_EQ(text(1036, LOCALE_SABBREVLANGNAME), QStringLiteral("fr"));
    // The paper size follows the user's own locale, so either answer is accepted.
    const QString paper = text(LOCALE_USER_DEFAULT, LOCALE_IPAPERSIZE);
    EXPECT_TRUE(paper == QStringLiteral("1") || paper == QStringLiteral("9"));
}

TEST(SystemInfo, LocaleCodes)
{
    // Underscore and hyphen forms are both read. A region the table lacks falls back to the
    // language's first code, and an unknown language gives 0.
    EXPECT_EQ(Internal::LcidOfLocaleName(QStringLiteral("de_CH")), 2055u);
    EXPECT_EQ(Internal::LcidOfLocaleName(QStringLiteral("en-GB")), 2057u);
    EXPECT_EQ(Internal::LcidOfLocaleName(QStringLiteral("de_BE")), 1031u);   // the language's first
    EXPECT_EQ(Internal::LcidOfLocaleName(QStringLiteral("xx_YY")), 0u);
    EXPECT_EQ(Internal::LocaleNameOfLcid(3079), QStringLiteral("de-AT"));
    // Codes beyond the program's own languages, as Python's locale.windows_locale lists them.
    const std::pair<const char*, LCID> windows[] = {{"ca_ES", 1027}, {"is_IS", 1039}, {"eu_ES", 1069},
                                                    {"gl_ES", 1110}, {"cy_GB", 1106}, {"zh_HK", 3076},
                                                    {"es_CO", 9226}, {"ar_EG", 3073}, {"es_UY", 14346}};
    // Each pair is checked both ways; LocaleNameOfLcid answers with a hyphen, so the underscore is
    // replaced before comparing.
    for (auto [name, lcid] : windows) {
        EXPECT_EQ(Internal::LcidOfLocaleName(QString::fromLatin1(name)), lcid) << name;
        EXPECT_EQ(Internal::LocaleNameOfLcid(lcid), QString::fromLatin1(name).replace(u'_', u'-')) << name;
    }
    char16_t buffer[16];
    // The count 3 is two letters plus the terminator.
    EXPECT_EQ(GetLocaleInfo(1027, LOCALE_SABBREVLANGNAME, buffer, 16), 3);
    EXPECT_EQ(QString::fromUtf16(buffer), QStringLiteral("ca"));
    EXPECT_EQ(GetLocaleInfo(14346, LOCALE_ICOUNTRY, buffer, 16), 3);
    EXPECT_EQ(QString::fromUtf16(buffer), QStringLiteral("UY"));
    EXPECT_NE(GetUserDefaultLCID(), 0u);
}

TEST(SystemInfo, UserInterfaceLanguageIds)
{
    // Tags match regardless of case. An unlisted region falls back to its language, as de-LU gives
    // 1031 and pt-AO gives 1046. An empty tag and unlisted tags such as "zh-Hans", "nb" and "deu"
    // give 1033.
    const std::pair<const char*, int> cases[] = {
        {"de-CH", 2055}, {"de-LU", 1031}, {"pt", 1046}, {"es-MX", 1034}, {"zh-Hans", 1033}, {"en-AU", 3081},
        {"EN-gb", 2057}, {"es-419", 58378}, {"gsw", 2055}, {"pt-PT", 2070}, {"pt-AO", 1046}, {"bg", 1026},
        {"no-NO", 1044}, {"nb", 1033}, {"sl-SI", 1060}, {"", 1033}, {"de", 1031}, {"deu", 1033}};
    for (auto [tag, id] : cases)
        EXPECT_EQ(Internal::LangIdOfTag(QString::fromLatin1(tag)), id) << tag;
}

TEST(SystemInfo, MulDivRoundsHalvesAwayFromZero)
{
    struct Case { int a, b, c, expected; };
    // Halves round away from zero: 1/2 gives 1, 3/2 gives 2 and 7/-2 gives -4, while 10 × 96 / 72
    // = 13.33 gives 13. A zero divisor or a quotient beyond int, such as 65536 × 65536, gives -1.
    // The row 2147483647 × 2 / 2 shows the product itself may exceed int.
    const Case cases[] = {
        {1, 1, 2, 1},  {3, 1, 2, 2},   {-1, 1, 2, -1}, {-3, 1, 2, -2}, {5, 7, 0, -1}, {65536, 65536, 1, -1},
        {10, 96, 72, 13}, {100, 3, -2, -150}, {7, 1, -2, -4}, {2147483647, 1, 1, 2147483647},
        {-2147483647, 1, 1, -2147483647}, {-2147483647 - 1, 1, 1, -1}, {2147483647, 2, 2, 2147483647}, {0, 5, 3, 0}};
    for (const Case& c : cases)
        EXPECT_EQ(MulDiv(c.a, c.b, c.c), c.expected) << c.a << " " << c.b << " " << c.c;
}

TEST(SystemInfo, PackingFunctions)
{
    // RGB puts red in the low byte, so (1, 2, 3) becomes 0x030201; MakeLong keeps only the low 16
    // bits of its first argument, 0x12345 giving 0x2345.
    EXPECT_EQ(RGB(1, 2, 3), 0x030201u);
    EXPECT_EQ(GetGValue(0x030201), 2);
    EXPECT_EQ(MakeLong(0x12345, 0x7), 0x00072345);
    // The low word is x and the high word y, each read as signed 16 bits, so 0xFFFE is -2 and
    // 0x8000 is -32768. Packing does the reverse, turning -1 into 0xFFFF.
    const POINT p = SmallPointToPoint(int32_t(0xFFFE0005u));
    EXPECT_EQ(p.x, 5);
    EXPECT_EQ(p.y, -2);
    EXPECT_EQ(SmallPointToPoint(0x8000).x, -32768);
    EXPECT_EQ(PointToSmallPoint(POINT{-1, 2}), 0x0002FFFF);
    EXPECT_EQ(PackPointParam(POINT{3, -1}), int32_t(0xFFFF0003u));
    EXPECT_EQ(lstrlen(nullptr), 0);
    EXPECT_EQ(lstrlen(u"abc"), 3);
}

TEST(SystemInfo, TimesAndVersions)
{
    SYSTEMTIME st;
    st.wYear = 1970;
    st.wMonth = 1;
    st.wDay = 1;
    FILETIME ft;
    ASSERT_EQ(SystemTimeToFileTime(&st, &ft), TRUE_BOOL);
    // A file time counts 100-nanosecond steps from 1601, so 1970 lies 116444736000000000 steps in.
    EXPECT_EQ((uint64_t(ft.dwHighDateTime) << 32) | ft.dwLowDateTime, 116444736000000000ULL);
    // The fields are year, month, day of week, day, hour, minute, second and milliseconds, so this
    // is 29 February 2024 13:05:07. The expected count ends in whole seconds because the 999 ms
    // are dropped.
    st = SYSTEMTIME{2024, 2, 4, 29, 13, 5, 7, 999};   // milliseconds are not used
    ASSERT_EQ(SystemTimeToFileTime(&st, &ft), TRUE_BOOL);
    EXPECT_EQ((uint64_t(ft.dwHighDateTime) << 32) | ft.dwLowDateTime, 133536855070000000ULL);
    // 2024 is a leap year, so 29 February was accepted, but 30 February gives FALSE_BOOL.
    st.wDay = 30;   // 30 February
    EXPECT_EQ(SystemTimeToFileTime(&st, &ft), FALSE_BOOL);
    // A file time's range: 1601 to 30827. Outside it the count would wrap below 0 or overflow.
    for (auto [year, ok] : {std::pair{1600, false}, {1601, true}, {30827, true}, {30828, false}, {65535, false}}) {
        st = SYSTEMTIME{WORD(year), 1, 0, 1, 0, 0, 0, 0};
        SetLastError(0);
        EXPECT_EQ(SystemTimeToFileTime(&st, &ft), ok ? TRUE_BOOL : FALSE_BOOL) << year;
        EXPECT_EQ(GetLastError(), ok ? 0u : ERROR_INVALID_PARAMETER) << year;
    }
    st = SYSTEMTIME{1601, 1, 1, 1, 0, 0, 0, 0};
    ASSERT_EQ(SystemTimeToFileTime(&st, &ft), TRUE_BOOL);
    EXPECT_EQ((uint64_t(ft.dwHighDateTime) << 32) | ft.dwLowDateTime, 0u);

    GetSystemTime(&st);
    const QDateTime now = QDateTime::currentDateTimeUtc();
    EXPECT_EQ(st.wYear, now.date().year());
    // QDate numbers Monday 1 through Sunday 7, and % 7 turns Sunday into 0 to match wDayOfWeek.
    EXPECT_EQ(st.wDayOfWeek, now.date().dayOfWeek() % 7);

    OSVERSIONINFO info;
    // GetVersionEx fails until dwOSVersionInfoSize is 276, then reports 5.1 on platform 2.
    // CheckWin32Version compares against that version, so 6.0 is false while 5.1 and 4.9 are true.
    EXPECT_EQ(GetVersionEx(&info), FALSE_BOOL);
    info.dwOSVersionInfoSize = 276;
    EXPECT_EQ(GetVersionEx(&info), TRUE_BOOL);
    EXPECT_EQ(info.dwMajorVersion, 5u);
    EXPECT_EQ(info.dwMinorVersion, 1u);
    EXPECT_EQ(info.dwPlatformId, 2u);
    EXPECT_FALSE(CheckWin32Version(6, 0));
    EXPECT_TRUE(CheckWin32Version(5, 1));
    EXPECT_TRUE(CheckWin32Version(4, 9));
    EXPECT_TRUE(CheckMacOSVersion(10, 15));
}

TEST(SystemInfo, FormatMessage)
{
    char16_t buffer[6];
    // The returned 5 counts "Error" without its terminator, which fits the 6-character buffer.
    EXPECT_EQ(FormatMessage(FORMAT_MESSAGE_FROM_SYSTEM, nullptr, 1418, 0, buffer, 6, nullptr), 5u);
    EXPECT_EQ(QString::fromUtf16(buffer), QStringLiteral("Error"));
    // Without FORMAT_MESSAGE_FROM_SYSTEM nothing is formatted; FORMAT_MESSAGE_IGNORE_INSERTS or a
    // non-null source raise EQVMACNotImplemented instead.
    EXPECT_EQ(FormatMessage(0, nullptr, 5, 0, buffer, 6, nullptr), 0u);
    EXPECT_THROW(FormatMessage(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr, 5, 0, buffer, 6,
                               nullptr), EQVMACNotImplemented);
    int source = 0;
    EXPECT_THROW(FormatMessage(FORMAT_MESSAGE_FROM_SYSTEM, &source, 5, 0, buffer, 6, nullptr), EQVMACNotImplemented);
}

// What the message box showed, and which button the test pressed.
using TShownBox = TestSupport::TShownMessageBox;

// Runs MessageBox while its box is inspected and the button with the text press is pressed
// (the default button when empty); the buttons are recorded sorted.
int RunMessageBox(UINT type, const QString& press, TShownBox& shown)
{
    const int result = TestSupport::AnswerMessageBox(press, shown, [&] {
        return MessageBox(0, QStringLiteral("Saved."), QStringLiteral("Caption"), type);
    });
    // Sorting makes the comparison independent of the order in which the box lays out its buttons.
    shown.Buttons.sort();
    return result;
}

TEST(SystemInfo, MessageBoxWithoutIconIsShown)
{
    TShownBox shown;
    // MB_OK alone shows one OK button without an icon, and pressing the default returns IDOK.
    EXPECT_EQ(RunMessageBox(MB_OK, QString(), shown), IDOK);
    EXPECT_TRUE(shown.Shown);
    EXPECT_EQ(shown.Icon, QMessageBox::NoIcon);
    EXPECT_EQ(shown.Buttons, QStringList{QStringLiteral("OK")});
    EXPECT_EQ(shown.Text, QStringLiteral("Saved."));
}

TEST(SystemInfo, MessageBoxButtonSetsIconsAndDefaults)
{
    struct Case {
        UINT Type;
        QStringList Buttons;
        const char* Default;
        QMessageBox::Icon Icon;
        const char* Press;
        int Result;
    };
    const QString ok = QStringLiteral("OK"), cancel = QStringLiteral("Cancel"), yes = QStringLiteral("Yes"),
                  no = QStringLiteral("No"), abort = QStringLiteral("Abort"), retry = QStringLiteral("Retry"),
                  ignore = QStringLiteral("Ignore"), help = QStringLiteral("Help");
    // An empty Press presses the default button, so Result then follows Default. MB_DEFBUTTON3
    // with only OK and Cancel makes Cancel the default. MB_HELP adds a Help button whose press
    // returns 9, and MB_USERICON shows no icon.
    const Case cases[] = {
        {MB_OKCANCEL | MB_ICONHAND, {cancel, ok}, "OK", QMessageBox::Critical, "Cancel", IDCANCEL},
        {MB_OKCANCEL | MB_DEFBUTTON2, {cancel, ok}, "Cancel", QMessageBox::NoIcon, "", IDCANCEL},
        {MB_ABORTRETRYIGNORE | MB_ICONEXCLAMATION, {abort, ignore, retry}, "Abort", QMessageBox::Warning, "Ignore", IDIGNORE},
        {MB_ABORTRETRYIGNORE | MB_DEFBUTTON2, {abort, ignore, retry}, "Retry", QMessageBox::NoIcon, "", IDRETRY},
        {MB_ABORTRETRYIGNORE | MB_DEFBUTTON3, {abort, ignore, retry}, "Ignore", QMessageBox::NoIcon, "", IDIGNORE},
        {MB_YESNOCANCEL | MB_ICONASTERISK, {cancel, no, yes}, "Yes", QMessageBox::Information, "", IDYES},
        {MB_YESNOCANCEL | MB_DEFBUTTON3, {cancel, no, yes}, "Cancel", QMessageBox::NoIcon, "", IDCANCEL},
        {MB_OKCANCEL | MB_DEFBUTTON3, {cancel, ok}, "Cancel", QMessageBox::NoIcon, "OK", IDOK},
        {MB_YESNO | MB_ICONQUESTION | MB_DEFBUTTON2, {no, yes}, "No", QMessageBox::Question, "", IDNO},
        {MB_RETRYCANCEL | MB_DEFBUTTON2, {cancel, retry}, "Cancel", QMessageBox::NoIcon, "Retry", IDRETRY},
        {MB_YESNO | MB_HELP | MB_DEFBUTTON2, {help, no, yes}, "No", QMessageBox::NoIcon, "Help", 9},
        {MB_OK | MB_USERICON, {ok}, "OK", QMessageBox::NoIcon, "", IDOK},
    };
    for (const Case& c : cases) {
        TShownBox shown;
        EXPECT_EQ(RunMessageBox(c.Type, QString::fromLatin1(c.Press), shown), c.Result) << std::hex << c.Type;
        EXPECT_EQ(shown.Buttons, c.Buttons) << std::hex << c.Type;
        EXPECT_EQ(shown.DefaultButton, QString::fromLatin1(c.Default)) << std::hex << c.Type;
        EXPECT_EQ(shown.Icon, c.Icon) << std::hex << c.Type;
    }
}

TEST(SystemInfo, MessageBoxUnknownButtonSetOrIconShowsNothing)
{
    TShownBox shown;
    // Button-set value 7 is not a known set, so MessageBox returns 0 without showing a box.
    EXPECT_EQ(RunMessageBox(7, QString(), shown), 0);
    EXPECT_FALSE(shown.Shown);
    // An icon value that names no icon shows nothing either.
    for (UINT icon : {0x50u, 0x70u, 0xF0u}) {
        EXPECT_EQ(RunMessageBox(MB_YESNO | icon, QString(), shown), 0) << std::hex << icon;
        EXPECT_FALSE(shown.Shown) << std::hex << icon;
    }
}

// Run as a child with two offscreen screens configured: the metrics read the real QScreens.
TEST(SystemInfoChild, TwoOffscreenScreens)
{
    if (!TestSupport::IsChild())
        GTEST_SKIP() << "runs as a child of SystemInfo.RealScreens";
    EXPECT_EQ(GetSystemMetrics(SM_CMONITORS), 2);
    // These values hold only for the screens TwoOffscreenScreens sets up for the child, which is
    // why the test skips in the parent.
    EXPECT_EQ(GetSystemMetrics(SM_CXSCREEN), 800);
    EXPECT_EQ(GetSystemMetrics(SM_CXVIRTUALSCREEN), 1824);
    EXPECT_EQ(GetSystemMetrics(SM_CYVIRTUALSCREEN), 768);
}

TEST(SystemInfo, RealScreens)
{
    // The child runs this test too; skipping there keeps the child from starting a child of its
    // own.
    if (TestSupport::IsChild())
        GTEST_SKIP();
    const TestSupport::TChildResult r =
        TestSupport::RunSelfOn(QStringLiteral("SystemInfoChild.*"), TestSupport::TwoOffscreenScreens());
    EXPECT_EQ(r.ExitCode, 0) << r.Output.toStdString();
    // A skipped child also exits with 0, so the passed-count line confirms the child test really
    // ran.
    EXPECT_TRUE(r.Output.contains(QStringLiteral("[  PASSED  ] 1 test"))) << r.Output.toStdString();
}

} // namespace

namespace {

// Under X: the metrics, locale answers, monitor list and message boxes of the other tests, and
// the one real 1024×768 screen of the private server.
TEST(SystemInfoXChild, RealXScreen)
{
    // Skips outside a child, and in a child that is not on the xcb platform.
    if (!TestSupport::IsChild() || QGuiApplication::platformName() != QStringLiteral("xcb"))
        GTEST_SKIP() << "runs as a child of SystemInfo.UnderXvfb";
    EXPECT_EQ(GetSystemMetrics(SM_CMONITORS), 1);
    EXPECT_EQ(GetSystemMetrics(SM_CXSCREEN), 1024);
    EXPECT_EQ(GetSystemMetrics(SM_CYVIRTUALSCREEN), 768);
}

TEST(SystemInfo, UnderXvfb)
{
    if (TestSupport::IsChild())
        GTEST_SKIP();
    TestSupport::TXvfb xvfb;
    // Without a usable X server the test skips with the reason the helper gives.
    if (xvfb.Display().isEmpty())
        GTEST_SKIP() << xvfb.Reason().toStdString();
    // The child runs the other SystemInfo tests and the Monitors tests on the X display, as well
    // as RealXScreen. The parent-only tests skip themselves there.
    const TestSupport::TChildResult r = TestSupport::RunSelfOn(
        QStringLiteral("SystemInfo.*:Monitors.*:SystemInfoXChild.*"), QStringLiteral("xcb"), xvfb.Display());
    EXPECT_EQ(r.ExitCode, 0) << r.Output.toStdString();
    EXPECT_FALSE(r.Output.contains(QStringLiteral("FAILED"))) << r.Output.toStdString();
    // Looking for the test's name shows RealXScreen was part of the run, not merely that nothing
    // failed.
    EXPECT_TRUE(r.Output.contains(QStringLiteral("SystemInfoXChild.RealXScreen"))) << r.Output.toStdString();
}

} // namespace
