#include "Units/ObjectFiles.h"

#include <QFile>

bool RecycleFiles(const QStringList& names, HWND)
{
    bool all = true;
    for (const QString& name : names) {
        QFile file(name);
        if (!file.moveToTrash())
            all = false;
    }
    return all;
}

bool RecycleFile(const QString& name, HWND owner) { return RecycleFiles(QStringList{name}, owner); }
