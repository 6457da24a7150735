#include "Core/SettingsFiles.h"

#include <QFile>
#include <fcntl.h>
#include <unistd.h>

void PrepareOwnerOnlyFile(const QString& fileName)
{
    const int fd = ::open(QFile::encodeName(fileName).constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd >= 0)
        ::close(fd);
}
