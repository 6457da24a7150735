// Files around the component stream: object files saved through a temporary file, the
// configuration-object base class, and moving files to the Trash.
#pragma once

#include "Compat/WinApi/WinTypes.h"

#include <QString>
#include <QStringList>

// Moves the files to the Trash (the freedesktop Trash: files/ and info/*.trashinfo of the home
// trash, or of the volume's trash for other volumes). Owner is the window that asks, kept for
// the callers' form; nothing is shown. Answers true only when every file was moved; a file that
// could not be moved stays where it was.
bool RecycleFiles(const QStringList& names, HWND owner = 0);
bool RecycleFile(const QString& name, HWND owner = 0);
