// The displays as the program sees them: a stand-in over QScreen that the monitor list and the
// system metrics read. Main thread only.
#pragma once

#include <QRect>
#include <QString>
#include <functional>
#include <optional>
#include <vector>

namespace Ui {

struct TScreenInfo {
    TScreenInfo() = default;
    TScreenInfo(const QRect& bounds, const QString& name, bool primary, const QRect& workArea = QRect())
        : Bounds(bounds), Name(name), Primary(primary), WorkArea(workArea)
    {
    }
    QRect Bounds;          // in the desktop's coordinates (origin top-left, y downwards)
    QString Name;          // the platform's name of the output
    bool Primary = false;
    QRect WorkArea;        // Bounds less the desktop's panels and docks (empty: all of Bounds)
};

// The displays in the platform's order (QGuiApplication::screens()), or the list set for tests.
std::vector<TScreenInfo> Screens();
// Replaces the platform's list (tests); nullopt returns to the platform.
void SetScreensForTesting(std::optional<std::vector<TScreenInfo>> screens);
// Index of the display that contains the point, -1 when none does.
int ScreenIndexAt(const QPoint& point);

// The bounds of the main window, when it exists. The control core installs the provider; the
// monitor list asks it which display to put first.
void SetMainWindowBoundsProvider(std::function<std::optional<QRect>()> provider);
std::optional<QRect> MainWindowBounds();

} // namespace Ui
