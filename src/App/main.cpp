// Quenvaro's entry point. For now: start the Qt application, the units and the program globals,
// report, and shut everything down again in the reverse order.
#include "App/ProgramGlobals.h"
#include "App/Schedule/ScheduleItems.h"
#include "Compat/Controls/AppScreen.h"
#include "Compat/Graphics/GraphicsLayer.h"
#include "Compat/WinApi/Windows.h"
#include "Core/EventCentral.h"
#include "Core/GlobalSettings.h"
#include "Core/Folders.h"
#include "Platform/Rtl/Persistent.h"
#include "Platform/Ui/Application.h"
#include "Platform/Ui/OpenFileForward.h"
#include "Presentation/PresentationImage.h"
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
    // The kinds of presentation item (song, picture, pasted picture) a schedule entry can load.
    RegisterPresentationObjectClasses();
    InitializeGraphicsLayer();
    InitializeAppScreen();
    // A second start hands its file to the running program and ends ("/si" starts another one).
    // The running program takes files from later starts through its open-file handler.
    const TQVGlobalSettings& options = GlobalSettings();
    Ui::TOpenFileServer openFiles;
    if (!options.SecondInstance) {
        if (!options.StartupFileName.isEmpty() &&
            Ui::ForwardToRunningInstance({Ui::ForwardableName(options.StartupFileName)})) {
            std::printf("Quenvaro is running already: the file was handed to it.\n");
            FinalizeAppScreen();
            FinalizeGraphicsLayer();
            FinalizeWinApi();
            return 0;
        }
        openFiles.OnFile = [](const QString& path) {
            if (!Application().OpenFile(path))
                qWarning("Quenvaro: no window took the file %s", qUtf8Printable(path));
        };
        openFiles.OnRefused = [](const QString& name, const QString& reason) {
            qWarning("Quenvaro: refused to open \"%s\" from another start: %s", qUtf8Printable(name), qUtf8Printable(reason));
        };
        openFiles.Listen();
    }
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
    openFiles.Close();
    FinalizeAppScreen();
    FinalizeGraphicsLayer();
    FinalizeWinApi();
    return 0;
}
