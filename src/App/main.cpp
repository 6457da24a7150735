// Quenvaro's entry point. For now: start the Qt application, the units and the program globals,
// report, and shut everything down again in the reverse order.
#include "App/ProgramGlobals.h"
#include "App/Schedule/ScheduleItems.h"
#include "Compat/Graphics/GraphicsLayer.h"
#include "Compat/WinApi/Windows.h"
#include "Core/EventCentral.h"
#include "Core/Folders.h"
#include "Platform/Rtl/Persistent.h"
#include "Platform/Ui/Application.h"
#include "Songs/Song.h"
#include "Compat/Graphics/IntegerIdents.h"
#include "Units/NumberConversions.h"

#include <QApplication>
#include <cstdio>

int main(int argc, char** argv)
{
    // Without a display (a terminal over ssh, a build machine) run on the offscreen platform
    // rather than abort in the platform plug-in.
    if (qEnvironmentVariableIsEmpty("DISPLAY") && qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY")
        && qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    // Qt's application object with the one catch-and-report point around every event.
    Ui::TQtApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Quenvaro"));
    // Unit start-up, in dependency order, before any thread starts.
    InitNumberConversions();
    RegisterRtlClasses();
    RegisterStreamingIdents();
    RegisterSongClasses();
    RegisterScheduleClasses();
    InitializeGraphicsLayer();
    TQVEventCentral& hub = EventCentral();
    // The program's shared objects, before the first form.
    InitializeGlobals();
    std::printf("Quenvaro %s: event hub ready (%d observers), settings in %s; the main window is not built yet.\n",
                QUENVARO_VERSION, hub.ObserverCount(), qUtf8Printable(GetAppDataDir()));
    // What the main window does as it goes, then the globals' own finalisation.
    FinalizeGlobals();
    FinalizeGlobalsUnit();
    FinalizeEventCentral();
    // Shut-down in the reverse order: the graphics layer deletes its stock objects before the
    // kernel's tables go.
    FinalizeGraphicsLayer();
    FinalizeWinApi();
    return 0;
}
