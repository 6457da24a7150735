// The ordered monitor list over the displays, and the display-mode rules of the device model.
#include "Compat/WinApi/Monitors.h"

#include "Platform/Ui/ChildProcess.h"
#include "Platform/Ui/Screens.h"

#include <gtest/gtest.h>

namespace {

// Installs fake screens and a main-window bounds provider for one test. The destructor clears
// both, so later tests see the real state again.
class ScreensScope {
public:
    ScreensScope(std::vector<Ui::TScreenInfo> screens, std::optional<QRect> mainWindow)
    {
        Ui::SetScreensForTesting(std::move(screens));
        Ui::SetMainWindowBoundsProvider([mainWindow] { return mainWindow; });
    }
    ~ScreensScope()
    {
        Ui::SetScreensForTesting(std::nullopt);
        Ui::SetMainWindowBoundsProvider(nullptr);
    }
};

QStringList Names(const TKTOrderedMonitorList& list)
{
    // Device names in list order, used to compare whole orderings.
    QStringList names;
    for (int i = 0; i < list.Count(); ++i)
        names.append(list.Items(i)->DeviceName());
    return names;
}

TEST(Monitors, MainWindowDisplayComesFirst)
{
    // The main window at x 2000 lies on B (1920 to 3200), so Monitor 1 comes first. B's rect gives
    // right 1920+1280=3200 and bottom 1024.
    ScreensScope scope({{QRect(0, 0, 1920, 1080), QStringLiteral("A"), true},
                        {QRect(1920, 0, 1280, 1024), QStringLiteral("B"), false}},
                       QRect(2000, 100, 600, 400));
    TKTOrderedMonitorList list;
    list.Initialize();
    ASSERT_EQ(Names(list), (QStringList{QStringLiteral("Monitor 1"), QStringLiteral("Monitor 0")}));
    const TKTOrderedMonitorItem* first = list.Items(0);
    EXPECT_EQ(first->ScreenMonitorNum(), 1);
    EXPECT_EQ(first->BoundsRect().left, 1920);
    EXPECT_EQ(first->BoundsRect().right, 3200);
    EXPECT_EQ(first->BoundsRect().bottom, 1024);
    EXPECT_EQ(first->DeviceHandle(), 0u);
    // Lookup by name ignores case, an unknown name gives null, and index 2, past the end, throws.
    EXPECT_EQ(list.FindMonitorByDeviceName(QStringLiteral("monitor 0")), list.Items(1));
    EXPECT_EQ(list.FindMonitorByDeviceName(QStringLiteral("Monitor 2")), nullptr);
    EXPECT_THROW(list.Items(2), EListError);
}

TEST(Monitors, ElevenDisplaysSortByNumber)
{
    std::vector<Ui::TScreenInfo> screens;
    for (int i = 0; i < 11; ++i)
        screens.push_back({QRect(i * 100, 0, 100, 100), QString::number(i), i == 0});
    // Without a main window (none yet) the order is the numbers'.
    ScreensScope scope(screens, std::nullopt);
    TKTOrderedMonitorList list;
    list.Initialize();
    QStringList expected;
    for (int i = 0; i < 11; ++i)
        expected.append(QStringLiteral("Monitor %1").arg(i));
    EXPECT_EQ(Names(list), expected);

    // x 710 lies on screen 7 (700 to 800), which moves to the front while the others keep their
    // number order. The scope's destructor clears this provider.
    Ui::SetMainWindowBoundsProvider([] { return std::optional<QRect>(QRect(710, 10, 50, 50)); });
    list.Initialize();
    expected.move(7, 0);
    EXPECT_EQ(Names(list), expected);
}

TEST(Monitors, NoDisplays)
{
    ScreensScope scope({}, QRect(0, 0, 10, 10));
    TKTOrderedMonitorList list;
    list.Initialize();
    EXPECT_EQ(list.Count(), 0);
}

TEST(Monitors, DeviceModelStaysEmpty)
{
    TKTMonitors monitors;
    // A new model lists no monitors. AddForTesting puts one in by hand.
    EXPECT_EQ(monitors.Count(), 0);
    EXPECT_THROW(monitors.Monitors(0), EListError);
    EXPECT_EQ(monitors.FindMonitor(QStringLiteral("Monitor 0")), -1);
    EXPECT_EQ(monitors.FindMonitorByDeviceName(QStringLiteral("x")), nullptr);
    EXPECT_EQ(monitors.MonitorFromPoint(POINT{0, 0}), nullptr);

    auto m = std::make_unique<TKTMonitor>();
    m->FDeviceName = QStringLiteral("DISPLAY1");
    m->DisplayMode().Width = 800;
    m->DisplayMode().Height = 600;
    TKTMonitor* raw = m.get();
    monitors.AddForTesting(std::move(m));
    EXPECT_EQ(monitors.FindMonitor(QStringLiteral("display1")), -1);   // exact
    // FindMonitorByDeviceName ignores case, whereas FindMonitor does not.
    EXPECT_EQ(monitors.FindMonitorByDeviceName(QStringLiteral("display1")), raw);
    // Only ASCII letters are compared without case: the Kelvin sign folds to "k" in Unicode only.
    raw->FDeviceName = QStringLiteral("KVM1");
    EXPECT_EQ(monitors.FindMonitorByDeviceName(QStringLiteral("kvm1")), raw);
    EXPECT_EQ(monitors.FindMonitorByDeviceName(QStringLiteral("\u212AVM1")), nullptr);
    raw->FDeviceName = QStringLiteral("DISPLAY1");
    raw->FDeviceString = QStringLiteral("Card");
    raw->FMirroringDriver = raw->FAttached = true;
    raw->FMonitorName = QStringLiteral("Beamer");
    EXPECT_EQ(raw->DeviceString(), QStringLiteral("Card"));
    EXPECT_TRUE(raw->PseudeDevice());
    raw->SetAttached(false);   // the state is the system's
    EXPECT_TRUE(raw->Attached());
    EXPECT_TRUE(raw->MonitorName().isEmpty()); // reading Attached refreshed the device
    // The display mode's size is measured from the origin, so 799,599 lies inside 800×600 and x
    // 800 lies outside.
    EXPECT_EQ(monitors.MonitorFromPoint(POINT{799, 599}), raw);
    EXPECT_EQ(monitors.MonitorFromPoint(POINT{800, 0}), nullptr);
    // Refresh drops the hand-added monitor, leaving the count at 0.
    monitors.Refresh();
    EXPECT_EQ(monitors.Count(), 0);
}

TEST(Monitors, MonitorListOwnsAndMovesItsDevices)
{
    TKTMonitorList list;
    EXPECT_THROW(list.First(), EListError);
    // Add returns the raw pointer while the list keeps ownership. Extract hands ownership back and
    // gives null for a device the list no longer holds.
    TKTMonitor* a = list.Add(std::make_unique<TKTMonitor>());
    TKTMonitor* b = list.Add(std::make_unique<TKTMonitor>());
    EXPECT_EQ(list.First(), a);
    EXPECT_EQ(list.Last(), b);
    std::unique_ptr<TKTMonitor> taken = list.Extract(b);
    ASSERT_EQ(taken.get(), b);
    EXPECT_EQ(list.IndexOf(b), -1);
    EXPECT_EQ(list.Extract(b), nullptr);
    list.Insert(0, std::move(taken));
    EXPECT_EQ(list.First(), b);
    EXPECT_EQ(list.Remove(b), 0);   // freed (the leak check would see it otherwise)
    EXPECT_EQ(list.Remove(b), -1);
    EXPECT_EQ(list.Count(), 1);
    // Index 3 is past Count 1, so Insert throws.
    EXPECT_THROW(list.Insert(3, std::make_unique<TKTMonitor>()), EListError);
}

void AddModes(TKTDisplayModeList& list)
{
    // Two sizes in no order, with two depths and two rates at 1024×768.
    list.Add(std::make_unique<TKTDisplayMode>(1024, 768, 32, 75));
    list.Add(std::make_unique<TKTDisplayMode>(800, 600, 32, 60));
    list.Add(std::make_unique<TKTDisplayMode>(1024, 768, 32, 60));
    list.Add(std::make_unique<TKTDisplayMode>(1024, 768, 16, 60));
}

TEST(Monitors, OptimumDisplayMode)
{
    TKTDisplayModeList list;
    // An empty list has no candidate, so the result is -1.
    EXPECT_EQ(list.FindOptimumDisplayMode(1024, 768, 32, 60), -1);
    AddModes(list);
    auto describe = [&](int i) { return i < 0 ? QStringLiteral("none") : list.Items(i)->Description(); };
    // With depth and rate 0, the first 1024×768 mode added (75 Hz) wins. With no 24-bit mode, the
    // 16-bit one is chosen over 32. A request for 70 Hz gives 60 rather than 75, and 8 bits gives
    // 16. 640×480, smaller than any mode, gives 800×600, and 50 Hz still gives that size's only
    // mode at 60 Hz.
    EXPECT_EQ(describe(list.FindOptimumDisplayMode(1024, 768, 0, 0)), QStringLiteral("1024×768 32 75Hz"));
    EXPECT_EQ(describe(list.FindOptimumDisplayMode(1280, 1024, 24, 60)), QStringLiteral("1024×768 16 60Hz"));
    EXPECT_EQ(describe(list.FindOptimumDisplayMode(1024, 768, 32, 70)), QStringLiteral("1024×768 32 60Hz"));
    EXPECT_EQ(describe(list.FindOptimumDisplayMode(1024, 768, 8, 60)), QStringLiteral("1024×768 16 60Hz"));
    EXPECT_EQ(describe(list.FindOptimumDisplayMode(640, 480, 32, 60)), QStringLiteral("800×600 32 60Hz"));
    EXPECT_EQ(describe(list.FindOptimumDisplayMode(800, 600, 32, 50)), QStringLiteral("800×600 32 60Hz"));
}

TEST(Monitors, ResolutionsAndDescriptions)
{
    TKTMonitor monitor;
    AddModes(monitor.DisplayModes());
    monitor.DisplayModes().Sort();
    TKTDisplayModeList& r = monitor.Resolutions();
    // Resolutions merges the modes of each size: 800×600 with {32} and 1024×768 with {16, 32},
    // smallest first.
    ASSERT_EQ(r.Count(), 2);
    EXPECT_EQ(r.Items(0)->Width, 800u);
    EXPECT_EQ(r.Items(0)->ColorDepths, TMonitorColorDepths().set(32));
    EXPECT_EQ(r.Items(1)->ColorDepths, TMonitorColorDepths().set(16).set(32));
    EXPECT_FALSE(monitor.SetResolution(1024, 768, 32, 60));

    // Flags 3 produce both the GRAYSCALE and INTERLACED tags in Description.
    TKTDisplayMode mode(1024, 768, 32, 60, 3);
    EXPECT_EQ(mode.Description(), QStringLiteral("1024×768 32 60Hz [GRAYSCALE] [INTERLACED]"));
    TKTDisplayMode copy(mode);
    EXPECT_EQ(copy.Description(), mode.Description());
    TKTDisplayMode assigned;
    assigned.Assign(&mode);
    EXPECT_EQ(assigned.ColorDepths, mode.ColorDepths);
    // A null source throws EConvertError instead of being ignored.
    EXPECT_THROW(assigned.Assign(nullptr), EConvertError);

    monitor.FDeviceString = QStringLiteral("Card");
    monitor.FMonitorName = QStringLiteral("Beamer");
    monitor.FPrimary = monitor.FMultiDriver = monitor.FRemote = true;
    // Joins device string and monitor name with " - ", then appends the PRIMARY, MULTI and REMOTE
    // tags in this format.
    EXPECT_EQ(monitor.Description(), QStringLiteral("Card - Beamer [PRIMARY][MULTI] [REMOTE]"));
    EXPECT_FALSE(monitor.EDIDData().ValidData);
    monitor.RefreshDisplayModes();   // no device name: emptied, nothing enumerated
    EXPECT_EQ(monitor.DisplayModes().Count(), 0);
}

TEST(MonitorsChild, TwoOffscreenScreens)
{
    if (!TestSupport::IsChild())
        GTEST_SKIP() << "runs as a child of Monitors.RealScreens";
    Ui::SetMainWindowBoundsProvider([] { return std::optional<QRect>(QRect(900, 100, 300, 200)); });
    TKTOrderedMonitorList list;
    list.Initialize();
    ASSERT_EQ(Names(list), (QStringList{QStringLiteral("Monitor 1"), QStringLiteral("Monitor 0")}));
    // In the child, the two offscreen screens are 800 and 1024 wide, side by side. The window at x
    // 900 lies on the second, which therefore comes first.
    EXPECT_EQ(list.Items(0)->BoundsRect().left, 800);
    EXPECT_EQ(list.Items(0)->BoundsRect().right, 1824);
    EXPECT_EQ(list.Items(1)->BoundsRect().right, 800);
    Ui::SetMainWindowBoundsProvider(nullptr);
}

TEST(Monitors, RealScreens)
{
    if (TestSupport::IsChild())
        GTEST_SKIP();
    // Runs this binary again, filtered to MonitorsChild.* with two offscreen screens, and requires
    // exit code 0 and exactly one passed test.
    const TestSupport::TChildResult r =
        TestSupport::RunSelfOn(QStringLiteral("MonitorsChild.*"), TestSupport::TwoOffscreenScreens());
    EXPECT_EQ(r.ExitCode, 0) << r.Output.toStdString();
    EXPECT_TRUE(r.Output.contains(QStringLiteral("[  PASSED  ] 1 test"))) << r.Output.toStdString();
}

} // namespace
