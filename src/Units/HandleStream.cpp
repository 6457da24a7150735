/*
 * Presents a POSIX file descriptor as a TStream. Read and Write loop over read and write, Seek
 * maps the origin onto lseek, and Size and SetSize go through fstat and ftruncate. The destructor
 * closes the descriptor only while the stream owns it, and ReleaseHandle ends that ownership.
 * TKTTemporaryFile creates its file exclusively with owner-only access and unlinks the name at
 * once, so only the open descriptor reaches the data.
 */
#include "Units/HandleStream.h"

#include <QFile>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

THandleStream::THandleStream(int handle, bool ownsHandle) : FHandle(handle), FOwnsHandle(ownsHandle) {}

THandleStream::~THandleStream()
{
    if (FOwnsHandle && FHandle >= 0)
        ::close(FHandle);
}

int THandleStream::ReleaseHandle()
{
    // After this the destructor sees -1 and no ownership, so it closes nothing.
    int handle = FHandle;
    FHandle = -1;
    FOwnsHandle = false;
    return handle;
}

int64_t THandleStream::Read(void* buffer, int64_t count)
{
    // The loop ends early at end of file (0) or on an error other than EINTR, and the bytes read
    // so far are still answered.
    int64_t done = 0;
    while (done < count) {
        ssize_t n = ::read(FHandle, static_cast<char*>(buffer) + done, size_t(count - done));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break;
        done += n;
    }
    return done;
}

int64_t THandleStream::Write(const void* buffer, int64_t count)
{
    int64_t done = 0;
    while (done < count) {
        ssize_t n = ::write(FHandle, static_cast<const char*>(buffer) + done, size_t(count - done));
        if (n < 0 && errno == EINTR)
            continue;
        // A write answering 0 also ends the loop, so it cannot spin.
        if (n <= 0)
            break;
        done += n;
    }
    return done;
}

int64_t THandleStream::Seek(int64_t offset, TSeekOrigin origin)
{
    int whence = origin == TSeekOrigin::soBeginning ? SEEK_SET : origin == TSeekOrigin::soCurrent ? SEEK_CUR : SEEK_END;
    off_t pos = ::lseek(FHandle, off_t(offset), whence);
    // A failed seek leaves the offset where it was and answers that position; it answers 0 only
    // when even that query fails.
    if (pos < 0)
        pos = ::lseek(FHandle, 0, SEEK_CUR);
    return pos < 0 ? 0 : int64_t(pos);
}

int64_t THandleStream::Size()
{
    struct stat st {};
    // An fstat failure is reported as size 0, not as an error.
    return ::fstat(FHandle, &st) == 0 ? int64_t(st.st_size) : 0;
}

void THandleStream::SetSize(int64_t newSize)
{
    if (newSize < 0 || ::ftruncate(FHandle, off_t(newSize)) != 0)
        throw EWriteError(QStringLiteral("Cannot resize the file to %1 bytes: %2").arg(newSize).arg(QString::fromLocal8Bit(std::strerror(errno))));
    // ftruncate does not move the file offset, so a position past the new end is pulled back to
    // it.
    if (Position() > newSize)
        Seek(newSize, TSeekOrigin::soBeginning);
}

TKTTemporaryFile::TKTTemporaryFile(const QString& fileName)
{
    const QByteArray path = QFile::encodeName(fileName);
    // Always a new file: the name is removed right after, so an existing file of that name (or
    // the target of a link) would be emptied and deleted.
    FHandle = ::open(path.constData(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (FHandle < 0)
        throw EFCreateError(QStringLiteral("Cannot create file \"%1\". %2").arg(fileName, QString::fromLocal8Bit(std::strerror(errno))));
    // Ownership is taken only after a successful open; if the constructor throws, no descriptor is
    // left to close.
    FOwnsHandle = true;
    ::unlink(path.constData());
}
