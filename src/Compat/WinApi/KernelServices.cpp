/*
 * Windows kernel services on a POSIX system, built on Qt and the C library. Global memory blocks
 * are malloc'd with a 16-byte header holding their size, and the handle is the address just past
 * it, so GlobalLock returns it unchanged. Temporary files are named in the temporary folder and
 * created exclusively; CopyFile streams through a buffer after refusing to copy a file onto
 * itself; GetDriveType reads the file system type and sysfs; libraries come from dlopen and dlsym.
 * The code-page functions map Windows code pages to iconv names and convert through Convert.
 */
#include "Compat/WinApi/KernelServices.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QStorageInfo>
#include <QUuid>

#include <algorithm>
#include <cstdint>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <dlfcn.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <iconv.h>
#include <unistd.h>
#include <vector>

namespace {
// The header is 8 zero bytes followed by the requested size as a 64-bit value.
constexpr size_t GlobalHeader = 16;

// Walks back from a handle to its malloc'd block; valid only for pointers GlobalAlloc returned.
uint8_t* BlockOf(HGLOBAL mem) { return static_cast<uint8_t*>(mem) - GlobalHeader; }

QString WithSeparator(QString folder)
{
    // Example: "/tmp" becomes "/tmp/"; "/tmp/" stays as it is.
    if (!folder.endsWith(QLatin1Char('/')))
        folder += QLatin1Char('/');
    return folder;
}

// The iconv name of a Windows code page.
QByteArray CodePageName(UINT codePage)
{
    // Example: 1252 gives "CP1252"; a name iconv does not know makes Convert fail.
    switch (codePage) {
    case CP_ACP:
    case 1:         // OEM code page
    case 2:         // Macintosh code page
    case 3:         // thread code page
    case CP_UTF8:
        return "UTF-8"; // the code pages of the running system: UTF-8 on Linux
    case 1200:
        return "UTF-16LE";
    case 1201:
        return "UTF-16BE";
    case 20127:
        return "ASCII";
    case 28591:
        return "ISO-8859-1";
    default:
        return "CP" + QByteArray::number(codePage);
    }
}

// Converts with iconv; -1 when the code page is unknown or the input is invalid.
int64_t Convert(const QByteArray& from, const QByteArray& to, const char* src, size_t srcBytes, std::vector<char>& out)
{
    iconv_t cd = iconv_open(to.constData(), from.constData());
    if (cd == iconv_t(-1))
        return -1;
    // Room for four output bytes per input byte plus 16; output that does not fit makes iconv
    // fail, which also answers -1.
    out.assign(srcBytes * 4 + 16, 0);
    char* in = const_cast<char*>(src);
    size_t inLeft = srcBytes;
    char* o = out.data();
    size_t outLeft = out.size();
    size_t r = iconv(cd, &in, &inLeft, &o, &outLeft);
    iconv_close(cd);
    // A partial or invalid sequence fails the whole call; a positive count of irreversible
    // conversions is accepted.
    if (r == size_t(-1))
        return -1;
    return int64_t(out.size() - outLeft);
}
} // namespace

HGLOBAL GlobalAlloc(UINT, size_t size)
{
    // A size that leaves no room for the header would wrap round to a tiny block whose
    // recorded size is huge.
    if (size > SIZE_MAX - GlobalHeader) {
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return nullptr;
    }
    // At least one byte is allocated so a zero-size request still yields a distinct block; the
    // header still records 0. The flags are ignored.
    auto* block = static_cast<uint8_t*>(std::malloc(GlobalHeader + std::max<size_t>(size, 1)));
    if (!block) {
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return nullptr;
    }
    uint64_t zero = 0, sz = size;
    std::memcpy(block, &zero, 8);
    std::memcpy(block + 8, &sz, 8);
    return block + GlobalHeader;
}

// Blocks never move, so locking hands back the handle itself and unlocking has nothing to do.
void* GlobalLock(HGLOBAL mem) { return mem; }
BOOL GlobalUnlock(HGLOBAL) { return TRUE_BOOL; }

size_t GlobalSize(HGLOBAL mem)
{
    // nil answers 0; any other value must come from GlobalAlloc, as the size is read from the
    // header in front of it.
    if (!mem)
        return 0;
    uint64_t sz;
    std::memcpy(&sz, BlockOf(mem) + 8, 8);
    return size_t(sz);
}

HGLOBAL GlobalFree(HGLOBAL mem)
{
    if (mem)
        std::free(BlockOf(mem));
    return nullptr;
}

DWORD GetTempPath(DWORD bufferLength, char16_t* buffer)
{
    QString path = qEnvironmentVariable("TMPDIR");
    // Without TMPDIR the folder would be empty and temporary files would land in the working
    // folder: fall back to the system's temporary folder.
    if (path.isEmpty())
        path = QDir::tempPath();
    path = WithSeparator(path);
    // The full length with its separator is always returned, so a caller can ask with a small
    // buffer and retry. Example: TMPDIR "/tmp" and bufferLength 3 copy "/tm" without a terminator
    // and return 5.
    DWORD n = std::min<DWORD>(DWORD(path.size()), bufferLength);
    if (buffer) {
        std::copy_n(reinterpret_cast<const char16_t*>(path.utf16()), n, buffer);
        if (n < bufferLength)
            buffer[n] = 0;
    }
    return DWORD(path.size());
}

UINT GetTempFileName(const QString& folder, const QString& prefix, UINT, char16_t* name)
{
    // bounded(65535u) picks a start in 0…65534.
    return Internal::GetTempFileNameFrom(folder, prefix, QRandomGenerator::global()->bounded(65535u), name);
}

UINT Internal::GetTempFileNameFrom(const QString& folder, const QString& prefix, UINT start, char16_t* name)
{
    QString dir = WithSeparator(folder);
    auto tryCreate = [](const QString& file) {
        // O_CREAT with O_EXCL fails when the name exists, so an existing file is never claimed;
        // the new file is left empty with mode 0600.
        int fd = ::open(QFile::encodeName(file).constData(), O_CREAT | O_EXCL | O_WRONLY | O_CLOEXEC, 0600);
        if (fd < 0)
            return false;
        ::close(fd);
        return true;
    };
    QString file;
    UINT result = 0;
    bool made = false;
    for (UINT i = 0; i <= 65535 && !made; ++i) {
        // Names wrap round the four-hex-digit numbers from start. Example: prefix "abc" and n 255
        // give "abc00FF.tmp". The returned value is start + i, not reduced.
        UINT n = (start + i) % 65535;
        file = dir + prefix + QStringLiteral("%1").arg(n, 4, 16, QLatin1Char('0')).toUpper() + QStringLiteral(".tmp");
        if (tryCreate(file)) {
            made = true;
            result = start + i;
        }
    }
    // When every numbered name is taken, one UUID-based name is tried, and 65535 is returned for
    // it.
    if (!made) {
        file = dir + prefix + QUuid::createUuid().toString() + QStringLiteral(".tmp");
        if (!tryCreate(file))
            throw EFCreateError(QStringLiteral("Could not generate unique temporary filename %1, ").arg(file));
        result = 65535;
    }
    if (name) {
        // The name is cut to MAX_PATH − 1 units and terminated, so the buffer must hold MAX_PATH
        // units.
        int n = std::min<int>(int(file.size()), int(MAX_PATH) - 1);
        std::copy_n(reinterpret_cast<const char16_t*>(file.utf16()), n, name);
        name[n] = 0;
    }
    return result;
}

BOOL CopyFile(const QString& source, const QString& target, BOOL failIfExists)
{
    if (failIfExists && QFileInfo::exists(target))
        return FALSE_BOOL;
    // Creating the target truncates it: were it the source itself (the same name, a link or
    // another path to the same file), its content would be gone before it was read.
    struct stat from {}, to {};
    // If either stat fails (the target usually does not exist yet) the check is skipped.
    if (::stat(QFile::encodeName(source).constData(), &from) == 0 &&
        ::stat(QFile::encodeName(target).constData(), &to) == 0 && from.st_dev == to.st_dev &&
        from.st_ino == to.st_ino) {
        SetLastError(ERROR_SHARING_VIOLATION);
        return FALSE_BOOL;
    }
    // The source is read through QFile, which tells a read error (a medium pulled out, a
    // network volume gone) from the end of the file: a cut-off copy must not count as done.
    QFile in(source);
    if (!in.open(QIODevice::ReadOnly))
        throw EFOpenError(QStringLiteral("Cannot open file \"%1\". %2").arg(source, in.errorString()));
    // Created only after the source has opened, so a missing source leaves the target untouched.
    TFileStream out(target, fmCreate);
    std::vector<char> buffer(1 << 20);
    for (;;) {
        const qint64 n = in.read(buffer.data(), qint64(buffer.size()));
        if (n < 0)
            throw EReadError(QStringLiteral("Cannot read file \"%1\". %2").arg(source, in.errorString()));
        if (n == 0)
            break;
        // A short write raises instead of leaving a silently shortened copy.
        if (out.Write(buffer.data(), n) != n)
            throw EWriteError(QStringLiteral("Cannot write to \"%1\"").arg(target));
    }
    return TRUE_BOOL;
}

BOOL DeleteFile(const QString& path) { return ToBOOL(::unlink(QFile::encodeName(path).constData()) == 0); }

UINT GetDriveType(const QString& path)
{
    QStorageInfo info(path);
    if (!info.isValid())
        return DRIVE_UNKNOWN;
    // Compared in lower case against a fixed list of network file systems.
    QByteArray fs = info.fileSystemType().toLower();
    static const char* remote[] = {"nfs", "nfs4", "cifs", "smb3", "smbfs", "fuse.sshfs", "9p", "afs", "ncpfs"};
    for (const char* r : remote)
        if (fs == r)
            return DRIVE_REMOTE;
    // A block device whose sysfs entry says "removable" (USB sticks, card readers).
    QByteArray dev = info.device();
    if (dev.startsWith("/dev/")) {
        QString name = QFileInfo(QString::fromUtf8(dev)).fileName();
        QString block = QStringLiteral("/sys/class/block/") + name;
        // For a partition the removable flag belongs to the parent disk, reached through the
        // canonical sysfs path. Example: /dev/sdb1 reads …/sdb/sdb1/../removable, the flag of sdb.
        QString removable = QFileInfo(block + QStringLiteral("/partition")).exists()
                                ? QFileInfo(block).canonicalFilePath() + QStringLiteral("/../removable")
                                : block + QStringLiteral("/removable");
        QFile f(removable);
        if (f.open(QIODevice::ReadOnly) && f.readAll().trimmed() == "1")
            return DRIVE_REMOVABLE;
    }
    // Anything not shown to be remote or removable, including when the sysfs flag cannot be read,
    // counts as fixed.
    return DRIVE_FIXED;
}

// Symbols resolve lazily; nil when dlopen fails.
HMODULE LoadLibrary(const QString& path) { return ::dlopen(path.toUtf8().constData(), RTLD_LAZY); }

BOOL FreeLibrary(HMODULE module) { return ToBOOL(module && ::dlclose(module) == 0); }

BOOL IsWow64Process(HANDLE, BOOL* wow64)
{
    if (wow64)
        *wow64 = FALSE_BOOL;
    return TRUE_BOOL;
}

FARPROC GetProcAddress(HMODULE module, const char* name)
{
    // Answered locally for any module, even nil, so callers probing for it always find a function,
    // which reports false.
    if (std::strcmp(name, "IsWow64Process") == 0)
        return reinterpret_cast<FARPROC>(&IsWow64Process);
    return module ? ::dlsym(module, name) : nullptr;
}

FARPROC GetProcAddress(HMODULE module, const QString& name) { return GetProcAddress(module, name.toUtf8().constData()); }

// Debug output is discarded.
void OutputDebugString(const QString&) {}

int MultiByteToWideChar(UINT codePage, DWORD, const char* src, int srcLength, char16_t* dest, int destLength)
{
    // A negative length includes the terminating zero in the conversion, so the count returned
    // includes it too.
    size_t bytes = srcLength < 0 ? std::strlen(src) + 1 : size_t(srcLength);
    std::vector<char> out;
    int64_t n = Convert(CodePageName(codePage), "UTF-16LE", src, bytes, out);
    if (n < 0) {
        SetLastError(1113); // ERROR_NO_UNICODE_TRANSLATION
        return 0;
    }
    // Two bytes per UTF-16 unit; a destLength of 0 only asks for the size.
    int units = int(n / 2);
    if (destLength == 0)
        return units;
    if (units > destLength) {
        SetLastError(ERROR_INSUFFICIENT_BUFFER);
        return 0;
    }
    std::memcpy(dest, out.data(), size_t(units) * 2);
    return units;
}

int WideCharToMultiByte(UINT codePage, DWORD, const char16_t* src, int srcLength, char* dest, int destLength,
                        const char*, BOOL* usedDefaultChar)
{
    size_t units = srcLength < 0 ? std::char_traits<char16_t>::length(src) + 1 : size_t(srcLength);
    std::vector<char> out;
    // //TRANSLIT lets iconv approximate characters the code page lacks instead of failing; the
    // default-character argument is ignored and usedDefaultChar is always set false.
    int64_t n = Convert("UTF-16LE", CodePageName(codePage) + "//TRANSLIT", reinterpret_cast<const char*>(src),
                        units * 2, out);
    if (usedDefaultChar)
        *usedDefaultChar = FALSE_BOOL;
    if (n < 0) {
        SetLastError(1113);
        return 0;
    }
    if (destLength == 0)
        return int(n);
    if (n > destLength) {
        SetLastError(ERROR_INSUFFICIENT_BUFFER);
        return 0;
    }
    std::memcpy(dest, out.data(), size_t(n));
    return int(n);
}

QString FoundationStringConst(const QString&) { return QString(); }
