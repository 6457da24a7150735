#include "Units/PlatformShims.h"

#include "Compat/WinApi/DeviceContexts.h"

#include "UnitsTestSupport.h"

#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QStringList>
#include <QTemporaryDir>
#include <QUrl>
#include <algorithm>
#include <gtest/gtest.h>

namespace {

// Each row must give the same sign from the QString version and the char16_t version. For example,
// "file9" against "file10" compares the runs 9 and 10 by value and gives -1, although '9' sorts
// after '1' as a character. "a" against "B" gives -1, so letters compare without case. The
// 23-digit and 24-digit rows show that runs too long for 64 bits still compare by value.
TEST(PlatformShimsTest, LogicalComparisonComparesDigitRunsByValue)
{
    const struct {
        const char16_t* A;
        const char16_t* B;
        int Order;
    } cases[] = {
        {u"file9", u"file10", -1}, {u"file10", u"file9", 1}, {u"same", u"same", 0}, {u"a", u"B", -1},
        {u"B", u"a", 1}, {u"song 2 (live)", u"song 12", -1}, {u"x2y10", u"x2y9", 1}, {u"v1.10", u"v1.9", 1},
        {u"abc", u"abcd", -1}, {u"", u"a", -1}, {u"99999999999999999999999", u"100000000000000000000000", -1},
        {u"img\u0662", u"img10", -1},   // digits of other scripts count by value too
    };
    for (const auto& c : cases) {
        const QString a = QString::fromUtf16(c.A), b = QString::fromUtf16(c.B);
        EXPECT_EQ(StrCmpLogical(a, b), c.Order) << a.toStdString() << " vs " << b.toStdString();
        EXPECT_EQ(DImports::StrCmpLogicalW(c.A, c.B), c.Order) << a.toStdString() << " vs " << b.toStdString();
    }
    // "a01" and "a1" have equal digit values, yet they must not compare as 0, or a sort could not
    // tell them apart.
    EXPECT_NE(StrCmpLogical(QStringLiteral("a01"), QStringLiteral("a1")), 0);   // a total order

    QStringList names = {QStringLiteral("Folie 10.jpg"), QStringLiteral("folie 2.jpg"), QStringLiteral("Folie 1.jpg"),
                         QStringLiteral("Folie 100.jpg"), QStringLiteral("Folie 20.jpg")};
    // Sorting with "compare < 0" places "folie 2.jpg" between 1 and 10 despite its lower-case
    // start, because case is ignored and 2 lies between 1 and 10 by value.
    std::sort(names.begin(), names.end(), [](const QString& a, const QString& b) { return StrCmpLogical(a, b) < 0; });
    EXPECT_EQ(names, (QStringList{QStringLiteral("Folie 1.jpg"), QStringLiteral("folie 2.jpg"), QStringLiteral("Folie 10.jpg"),
                                  QStringLiteral("Folie 20.jpg"), QStringLiteral("Folie 100.jpg")}));
}

TEST(PlatformShimsTest, FallbacksAnswerAsSpecified)
{
    using namespace DImports;
    EXPECT_EQ(GetUserDefaultUILanguage(), 0);
    WORD glyphs[4] = {7, 7, 7, 7};
    // The glyph fallbacks return all bits set and leave the output array alone; glyphs[0] keeps
    // its preset 7.
    EXPECT_EQ(GetGlyphIndicesW(0, u"abc", 3, glyphs, 0), 0xFFFFFFFFu);
    EXPECT_EQ(glyphs[0], 7);
    EXPECT_EQ(GetGlyphIndicesA(0, "abc", 3, glyphs, 0), 0xFFFFFFFFu);
    EXPECT_EQ(SetThreadExecutionState(0x80000003), 0u);
    EXPECT_EQ(PrintWindow(1, 2, 0), FALSE_BOOL);
    // The out-pointer is preset to a non-null value so the test can see the shim clear it to null.
    void* item = reinterpret_cast<void*>(1);
    EXPECT_EQ(SHCreateItemFromParsingName(u"/x", nullptr, TGUID(), &item), E_NOTIMPL_RESULT);
    EXPECT_EQ(item, nullptr);
    DWORD taskIndex = 0;
    EXPECT_EQ(AvSetMmThreadCharacteristicsW(u"Audio", &taskIndex), 0u);
    EXPECT_NE(AvRevertMmThreadCharacteristics(0), FALSE_BOOL);
    RevertMmThreadCharacteristics(0);
    EXPECT_EQ(ILCreateFromPathW(u"/x"), nullptr);
    EXPECT_EQ(ILClone(nullptr), nullptr);
    EXPECT_EQ(ILRemoveLastID(nullptr), FALSE_BOOL);
    ILFree(nullptr);
    // The state is preset to 5 to show that the notification-state fallback does not write it.
    int32_t state = 5;
    EXPECT_EQ(SHQueryUserNotificationState(&state), E_NOTIMPL_RESULT);
    EXPECT_EQ(state, 5);
    // x2 and y2 start at 1 so that matching x1 and y1 proves they were written. The monitor handle
    // and DPI type are ignored: both calls give the screen device context's LOGPIXELS values.
    UINT x1 = 0, y1 = 0, x2 = 1, y2 = 1;
    EXPECT_EQ(GetDpiForMonitor(0, MDT_Effective_DPI, &x1, &y1), 0);
    EXPECT_EQ(GetDpiForMonitor(42, MDT_Raw_DPI, &x2, &y2), 0);
    EXPECT_EQ(x1, x2);
    EXPECT_EQ(y1, y2);
    EXPECT_GT(x1, 0u);
    const HDC screen = ::GetDC(0);
    EXPECT_EQ(x1, UINT(GetDeviceCaps(screen, LOGPIXELSX)));
    EXPECT_EQ(y1, UINT(GetDeviceCaps(screen, LOGPIXELSY)));
    ReleaseDC(0, screen);
    // The preset 9 must come back as 0 even though creating the string is not implemented.
    uintptr_t string = 9;
    EXPECT_EQ(WindowsCreateString(u"x", 1, &string), E_NOTIMPL_RESULT);
    EXPECT_EQ(string, 0u);
    EXPECT_EQ(WindowsDeleteString(0), E_NOTIMPL_RESULT);
    IInterface* factory = nullptr;
    EXPECT_EQ(RoGetActivationFactory(0, TGUID(), &factory), E_NOTIMPL_RESULT);
    EXPECT_EQ(factory, nullptr);

    // CompareStringOrdinal: whole texts, lengths ignored; 1 less, 2 equal, 3 greater.
    EXPECT_EQ(CompareStringOrdinal(u"abc", 1, u"abc", 3, 0), 2);
    // A nonzero last argument ignores case: "abc" equals "ABC" here, but not in the next line,
    // where the flag is 0.
    EXPECT_EQ(CompareStringOrdinal(u"abc", 3, u"ABC", 3, 1), 2);
    EXPECT_NE(CompareStringOrdinal(u"abc", 3, u"ABC", 3, 0), 2);
    EXPECT_EQ(CompareStringOrdinal(u"abc", 3, u"abd", 3, 0), 1);
    EXPECT_EQ(CompareStringOrdinal(u"b", 1, u"a", 1, 1), 3);

    EXPECT_FALSE(IsSystemDarkMode());
    EXPECT_EQ(GetDXVersion(), 1.0);
    EXPECT_EQ(GetDXInfoText(), QStringLiteral("N/A"));
}

TEST(PlatformShimsTest, TaskBarListTracksProgressSafely)
{
    {
        // Without a real task bar list the object still tracks its own state. SetProgress makes it
        // active, and EndProgress makes it inactive again.
        TTaskBarList list;
        EXPECT_FALSE(list.HasTaskbarList());
        EXPECT_FALSE(list.Active());
        list.SetProgress(5, 10);
        EXPECT_TRUE(list.Active());
        list.EndProgress();
        EXPECT_FALSE(list.Active());
        // EndProgress runs before each call, so each of Pause, Resume, Error and Indeterminate is
        // shown to make the list active again on its own.
        for (void (TTaskBarList::*call)() : {&TTaskBarList::Pause, &TTaskBarList::Resume, &TTaskBarList::Error, &TTaskBarList::Indeterminate}) {
            list.EndProgress();
            (list.*call)();
            EXPECT_TRUE(list.Active());
        }
        list.MarkFullScreenWindow(0, true);
    }   // destroyed while active: ends the progress, nothing else happens
}

// A private message bus with dbus-monitor listening, so that a test sees the calls made on it.
class TPrivateBus {
public:
    // Returns false when dbus-daemon, dbus-monitor or dbus-send is missing, so the caller can skip
    // the test instead of failing it.
    bool Start(const QString& folder)
    {
        const QString daemon = QStandardPaths::findExecutable(QStringLiteral("dbus-daemon"));
        const QString monitor = QStandardPaths::findExecutable(QStringLiteral("dbus-monitor"));
        if (daemon.isEmpty() || monitor.isEmpty() || QStandardPaths::findExecutable(QStringLiteral("dbus-send")).isEmpty())
            return false;
        // Our own configuration: no service files, so no file manager of the machine is started.
        const QString config = folder + QStringLiteral("/bus.conf");
        QFile file(config);
        if (!file.open(QIODevice::WriteOnly))
            return false;
        // The bus listens on a socket in the given folder, uses EXTERNAL authentication, and
        // allows eavesdropping, so the monitor sees calls addressed to other names.
        file.write("<!DOCTYPE busconfig PUBLIC \"-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN\"\n"
                   " \"http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd\">\n"
                   "<busconfig><type>session</type><listen>unix:dir=" + QFile::encodeName(folder) + "</listen>"
                   "<auth>EXTERNAL</auth><policy context=\"default\"><allow send_destination=\"*\" eavesdrop=\"true\"/>"
                   "<allow eavesdrop=\"true\"/><allow own=\"*\"/></policy></busconfig>\n");
        file.close();
        // --nofork keeps the daemon as this process's child so that kill reaches it.
        // --print-address=1 writes the address to standard output, and the first line of that
        // output is taken as Address.
        FDaemon.start(daemon, {QStringLiteral("--config-file=") + config, QStringLiteral("--nofork"), QStringLiteral("--print-address=1")});
        if (!FDaemon.waitForReadyRead(10000))
            return false;
        Address = QString::fromUtf8(FDaemon.readLine().trimmed());
        FMonitor.start(monitor, {QStringLiteral("--address"), Address});
        // The monitor is listening once it reports its own name.
        for (int i = 0; i < 50 && !FOutput.contains("NameAcquired"); ++i) {
            FMonitor.waitForReadyRead(200);
            FOutput += FMonitor.readAllStandardOutput();
        }
        return FOutput.contains("NameAcquired");
    }
    // Polls up to 25 × 200 ms for the marker and returns all output gathered so far, whether or
    // not the marker arrived, so a failing check can print what was seen.
    QByteArray Seen(const QByteArray& until)
    {
        for (int i = 0; i < 25 && !FOutput.contains(until); ++i) {
            FMonitor.waitForReadyRead(200);
            FOutput += FMonitor.readAllStandardOutput();
        }
        return FOutput;
    }
    ~TPrivateBus()
    {
        // The monitor is stopped before the daemon, and each stop waits up to 5 seconds.
        for (QProcess* p : {&FMonitor, &FDaemon}) {
            p->kill();
            p->waitForFinished(5000);
        }
    }
    QString Address;

private:
    QProcess FDaemon;
    QProcess FMonitor;
    QByteArray FOutput;
};

TEST(PlatformShimsTest, ShowItemsAsksTheFileManagerOnTheBus)
{
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    TPrivateBus bus;
    if (!bus.Start(folder.path()))
        GTEST_SKIP() << "dbus-daemon, dbus-monitor or dbus-send is not installed";
    const QString file = folder.filePath(QStringLiteral("Lied, neu \u00e4.sng"));
    // No file manager on this bus: the call goes out and is reported as not taken (the caller
    // then opens the folder).
    EXPECT_FALSE(Internal::ShowItemsInFileManager(file, bus.Address));
    // The expected URI is percent-encoded like the one on the bus, with the comma also escaped. As
    // the last check shows, the space becomes %20 and "ä" becomes its UTF-8 bytes %C3%A4.
    const QByteArray uri = QUrl::fromLocalFile(file).toEncoded().replace(',', "%2C");
    const QByteArray seen = bus.Seen("ServiceUnknown");
    EXPECT_TRUE(seen.contains("interface=org.freedesktop.FileManager1; member=ShowItems")) << seen.toStdString();
    EXPECT_TRUE(seen.contains("path=/org/freedesktop/FileManager1;")) << seen.toStdString();
    // The monitor prints the arguments as an array holding the one file URI, followed by an empty
    // string argument.
    EXPECT_TRUE(seen.contains("array [\n      string \"" + uri + "\"\n   ]\n   string \"\"")) << seen.toStdString();
    EXPECT_TRUE(uri.contains("Lied%2C%20neu%20%C3%A4.sng")) << uri.toStdString();
}

} // namespace
