// Handing web addresses, documents and folders to the desktop, and starting programs: a
// stand-in over QDesktopServices and QProcess. Nothing here goes through a shell.
#pragma once

#include <QString>
#include <QStringList>
#include <QUrl>

namespace Ui {

// Hands the address to the desktop's handler for its scheme; false when none took it.
bool OpenUrl(const QUrl& url);
// Starts the program with the argument list, detached, in the folder (the current one when
// empty); false when it could not be started.
bool StartProgram(const QString& program, const QStringList& arguments, const QString& workingFolder);

} // namespace Ui
