/*
 * Answers display queries either from a list set for tests or from the live QGuiApplication
 * screens, and relays the main window's bounds through a provider installed from outside. Both
 * overrides live in function-local statics, so they exist from first use and last until replaced.
 */
#include "Platform/Ui/Screens.h"

#include <QGuiApplication>
#include <QScreen>

namespace Ui {
namespace {
std::optional<std::vector<TScreenInfo>>& FakeScreens()
{
    static std::optional<std::vector<TScreenInfo>> screens;
    return screens;
}
std::function<std::optional<QRect>()>& MainWindowProvider()
{
    static std::function<std::optional<QRect>()> provider;
    return provider;
}
} // namespace

std::vector<TScreenInfo> Screens()
{
    // A list that has been set, even an empty one, takes precedence over the platform's screens.
    if (FakeScreens())
        return *FakeScreens();
    std::vector<TScreenInfo> result;
    // Without a GUI application (no instance, or a core-only one) the result is empty and
    // QGuiApplication is never touched.
    if (!qobject_cast<QGuiApplication*>(QCoreApplication::instance()))
        return result;
    const QScreen* primary = QGuiApplication::primaryScreen();
    for (const QScreen* s : QGuiApplication::screens())
        result.push_back({s->geometry(), s->name(), s == primary, s->availableGeometry()});
    return result;
}

void SetScreensForTesting(std::optional<std::vector<TScreenInfo>> screens)
{
    FakeScreens() = std::move(screens);
}

int ScreenIndexAt(const QPoint& point)
{
    const std::vector<TScreenInfo> list = Screens();
    // When bounds overlap, the first display in list order wins.
    for (size_t i = 0; i < list.size(); ++i)
        if (list[i].Bounds.contains(point))
            return int(i);
    return -1;
}

void SetMainWindowBoundsProvider(std::function<std::optional<QRect>()> provider)
{
    MainWindowProvider() = std::move(provider);
}

std::optional<QRect> MainWindowBounds()
{
    // An empty std::function means no provider has been installed, so the answer is nullopt.
    if (MainWindowProvider())
        return MainWindowProvider()();
    return std::nullopt;
}

} // namespace Ui
