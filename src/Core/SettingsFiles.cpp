/*
 * Helpers for settings files: one creates an empty owner-only file ahead of a save, the other
 * deletes a file and raises when it is still there.
 */
#include "Core/SettingsFiles.h"

#include "Platform/Rtl/Streams.h"

#include <QFile>
#include <QFileInfo>
#include <fcntl.h>
#include <unistd.h>

void PrepareOwnerOnlyFile(const QString& fileName)
{
    // O_EXCL makes the call fail when the name exists, so an existing file is never touched.
    const int fd = ::open(QFile::encodeName(fileName).constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd >= 0)
        ::close(fd);
}

void RemoveSettingsFile(const QString& fileName)
{
    QFile file(fileName);
    if (!file.remove() && QFileInfo::exists(fileName))
        throw EFCreateError(QStringLiteral("Cannot delete file \"%1\". %2").arg(fileName, file.errorString()));
}
