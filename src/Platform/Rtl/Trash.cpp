#include "Platform/Rtl/Trash.h"

#include <QFile>
#include <QFileInfo>

bool MoveToTrash(const QString& fileName, QString* trashedPath)
{
    if (fileName.isEmpty() || !QFileInfo(fileName).exists())
        return false;
    // Qt implements the freedesktop layout (home trash under XDG_DATA_HOME, $topdir/.Trash-$uid
    // on other volumes, a unique name in files/ and the .trashinfo written first).
    QString newPath;
    const bool moved = QFile::moveToTrash(fileName, &newPath);
    if (moved && trashedPath)
        *trashedPath = newPath;
    return moved;
}
