/*
 * Hands addresses to the desktop through QDesktopServices and starts detached programs through
 * QProcess, each reporting failure as false.
 */
#include "Platform/Ui/DesktopServices.h"

#include <QDesktopServices>
#include <QProcess>

namespace Ui {

bool OpenUrl(const QUrl& url)
{
    return url.isValid() && QDesktopServices::openUrl(url);
}

bool StartProgram(const QString& program, const QStringList& arguments, const QString& workingFolder)
{
    QProcess process;
    process.setProgram(program);
    process.setArguments(arguments);
    // Without a folder, the program starts in the caller's current folder.
    if (!workingFolder.isEmpty())
        process.setWorkingDirectory(workingFolder);
    return process.startDetached();
}

} // namespace Ui
