#include "Units/SafeSave.h"

#include "Compat/WinApi/WinTypes.h"
#include "Units/HandleStream.h"

#include <QFile>
#include <QFileInfo>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Last-error codes of the replace-file calls.
constexpr DWORD kErrorFileNotFound = 2;
constexpr DWORD kErrorAccessDenied = 5;
constexpr DWORD kErrorUnableToRemoveReplaced = 1175;
constexpr DWORD kErrorUnableToMoveReplacement = 1176;

TSafeSave::TFaultHook& FaultHook()
{
    static TSafeSave::TFaultHook hook;
    return hook;
}

// True when the test hook wants this step to fail; errno is then set as a refused call would.
bool Injected(TSafeSaveStep step)
{
    if (FaultHook() && FaultHook()(step)) {
        errno = EIO;
        return true;
    }
    return false;
}

QString ErrnoText(int error) { return QString::fromLocal8Bit(std::strerror(error)); }

QByteArray Native(const QString& name) { return QFile::encodeName(name); }

bool Exists(const QString& name)
{
    struct stat st {};
    return ::lstat(Native(name).constData(), &st) == 0;
}

// The one rename that puts a new file in place; atomic on every local file system.
bool RenameOver(const QString& from, const QString& to)
{
    if (Injected(TSafeSaveStep::ssRename))
        return false;
    return ::rename(Native(from).constData(), Native(to).constData()) == 0;
}

} // namespace

namespace Internal {

bool SyncFolderOf(const QString& fileName)
{
    if (Injected(TSafeSaveStep::ssSyncFolder))
        return false;
    QString folder = QFileInfo(fileName).absolutePath();
    int fd = ::open(Native(folder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        return false;
    // File systems that cannot sync a folder answer EINVAL: nothing more can be done there.
    bool ok = ::fsync(fd) == 0 || errno == EINVAL;
    ::close(fd);
    return ok;
}

} // namespace Internal

QString TSafeSave::TempNameFor(const QString& fileName)
{
    const qsizetype slash = fileName.lastIndexOf(u'/');
    const qsizetype dot = fileName.lastIndexOf(u'.');
    return (dot > slash ? fileName.left(dot) : fileName) + QStringLiteral(".$$$");
}

void TSafeSave::SetFaultHook(TFaultHook hook) { FaultHook() = std::move(hook); }

TSafeSave::TSafeSave(const QString& fileName, const QString& tempName, TSafeSaveSync sync)
    : FFileName(fileName), FTempName(tempName.isEmpty() ? TempNameFor(fileName) : tempName), FSync(sync)
{
    if (FTempName == FFileName)
        FTempName += QStringLiteral(".$$$");
    int fd = -1;
    if (!Injected(TSafeSaveStep::ssCreate)) {
        // A temporary file left by an earlier, interrupted save is garbage: it is removed, never
        // opened. Opening it could follow a link left under that name and overwrite the file
        // it points to; a new file of our own (O_EXCL) cannot be anything else.
        const QByteArray temp = Native(FTempName);
        ::unlink(temp.constData());
        fd = ::open(temp.constData(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    }
    if (fd < 0)
        throw EFCreateError(QStringLiteral("Cannot create file \"%1\". %2").arg(FTempName, ErrnoText(errno)));
    struct stat st {};
    if (::stat(Native(FFileName).constData(), &st) == 0 && S_ISREG(st.st_mode))
        (void)::fchmod(fd, st.st_mode & 07777);
    FStream = std::make_unique<THandleStream>(fd, true);
}

TSafeSave::~TSafeSave()
{
    if (!FDone)
        Cancel();
    if (FKeptHandle >= 0)
        ::close(FKeptHandle);
}

int TSafeSave::TakeHandle()
{
    int handle = FKeptHandle;
    FKeptHandle = -1;
    return handle;
}

TStream& TSafeSave::Stream()
{
    RtlAssert(!FDone && FStream, QStringLiteral("The save of \"%1\" is already finished").arg(FFileName));
    return *FStream;
}

int TSafeSave::Handle() const { return FStream ? FStream->Handle() : -1; }

void TSafeSave::Cancel()
{
    if (FDone)
        return;
    FDone = true;
    FStream.reset();
    ::unlink(Native(FTempName).constData());
}

void TSafeSave::Commit() { Finish(false); }

int TSafeSave::CommitKeepOpen()
{
    Finish(true);
    return TakeHandle();
}

int TSafeSave::Finish(bool keepOpen)
{
    RtlAssert(!FDone && FStream, QStringLiteral("The save of \"%1\" is already finished").arg(FFileName));
    auto fail = [this](const QString& step) {
        const int error = errno;
        Cancel();
        throw EWriteError(QStringLiteral("Cannot save \"%1\": %2 failed. %3").arg(FFileName, step, ErrnoText(error)));
    };
    if (Injected(TSafeSaveStep::ssWrite))
        fail(QStringLiteral("writing"));
    if (FSync == TSafeSaveSync::Durable && (Injected(TSafeSaveStep::ssFlush) || ::fsync(FStream->Handle()) != 0))
        fail(QStringLiteral("flushing to disk"));
    int handle = FStream->ReleaseHandle();
    FStream.reset();
    if (!keepOpen) {
        int closed = ::close(handle);
        handle = -1;
        if (closed != 0)
            fail(QStringLiteral("closing the temporary file"));
    }
    if (!RenameOver(FTempName, FFileName)) {
        const int error = errno;
        if (handle >= 0)
            ::close(handle);
        errno = error;
        fail(QStringLiteral("renaming \"%1\" over it").arg(FTempName));
    }
    FDone = true;
    FKeptHandle = handle;
    if (FSync == TSafeSaveSync::Durable && !Internal::SyncFolderOf(FFileName)) {
        const int error = errno;
        throw EWriteError(QStringLiteral("Saved \"%1\", but flushing its folder to disk failed. %2").arg(FFileName, ErrnoText(error)));
    }
    return FKeptHandle;
}

void SaveFileSafe(const QString& fileName, const std::function<void(TStream&)>& write, const QString& tempName,
                  TSafeSaveSync sync)
{
    TSafeSave save(fileName, tempName, sync);
    write(save.Stream());
    save.Commit();
}

bool ReplaceFile(const QString& replaced, const QString& replacement, const QString& backup)
{
    if (!Exists(replaced)) {
        SetLastError(kErrorFileNotFound);
        return false;
    }
    if (!backup.isEmpty()) {
        // The old file stays under its name until the rename: the backup is a second link to
        // it, or a copy where the file system has no links.
        ::unlink(Native(backup).constData());
        if (::link(Native(replaced).constData(), Native(backup).constData()) != 0 && !QFile::copy(replaced, backup)) {
            SetLastError(kErrorAccessDenied);
            return false;
        }
    }
    if (!RenameOver(replacement, replaced)) {
        const int error = errno;
        if (!backup.isEmpty())
            ::unlink(Native(backup).constData());
        const bool targetRefused = error == EISDIR || error == EBUSY || error == EPERM || error == ETXTBSY;
        SetLastError(targetRefused ? kErrorUnableToRemoveReplaced : kErrorUnableToMoveReplacement);
        return false;
    }
    Internal::SyncFolderOf(replaced);
    return true;
}

bool ReplaceFileSafe(const QString& fileName, const QString& newFileName, const QString& backupFileName)
{
    if (Exists(fileName))
        return ReplaceFile(fileName, newFileName, backupFileName);
    if (!RenameOver(newFileName, fileName)) {
        SetLastError(kErrorUnableToMoveReplacement);
        return false;
    }
    Internal::SyncFolderOf(fileName);
    return true;
}
