/*
 * Answers folders, paths and a few system facts for code written against Windows identifiers.
 * GetSpecialFolderPath maps each CSIDL value onto an Xdg lookup, and per-user folders pass through
 * UserFolder, which checks them, can create them with ForceDirectoriesEx and adds the trailing
 * slash every folder answer carries. The path functions share NormalisedParts, which resolves "."
 * and "..": ExpandPath, MakeRelativePath and MakeAbsolutePath all build on it. GetDriveKind asks
 * QStorageInfo for the file-system type and, for local devices, reads the kernel's removable flag
 * from sysfs. The last two functions wrap window-message calls of the compatibility layer.
 */
#include "Units/FileUtils.h"

#include "Compat/WinApi/Messages.h"

#include "Platform/Rtl/XdgFolders.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLocale>
#include <QStorageInfo>
#include <QUuid>
#include <cerrno>
#include <sys/stat.h>

namespace {
// Appends "/" only when it is missing, so "/tmp" and "/tmp/" both give "/tmp/"; an empty string
// gives "/".
QString WithSlash(const QString& folder)
{
    return folder.endsWith(u'/') ? folder : folder + u'/';
}

// The directory numbers of the platform lookup the identifiers stand for; error messages name them.
enum TDirectoryNumber { dnApplications = 1, dnDocuments = 9, dnApplicationSupport = 14, dnMovies = 17, dnPictures = 19, dnPublic = 21 };

[[noreturn]] void FolderNotFound(int directoryNumber)
{
    throw EOSError(QStringLiteral("Could not retrieve folder for ID %1").arg(directoryNumber));
}

// A per-user folder must be absolute and non-empty, and a home folder must exist, or the lookup
// raises with the directory number; with create, a folder that cannot be made raises as well.
QString UserFolder(const QString& folder, bool create, int directoryNumber)
{
    if (Xdg::HomeFolder().isEmpty() || folder.isEmpty() || !QDir::isAbsolutePath(folder))
        FolderNotFound(directoryNumber);
    if (create && !ForceDirectoriesEx(folder))
        FolderNotFound(directoryNumber);
    return WithSlash(folder);
}
} // namespace

QString GetSpecialFolderPath(int32_t folderID, bool create)
{
    // The four user folders come from Xdg::UserDir, each with a key and a name, and then go
    // through UserFolder, so an empty or relative answer raises instead of yielding a bad path.
    switch (folderID) {
    case CSIDL_PERSONAL:
        return UserFolder(Xdg::UserDir(QStringLiteral("DOCUMENTS"), QStringLiteral("Documents")), create, dnDocuments);
    case CSIDL_MYVIDEO:
        return UserFolder(Xdg::UserDir(QStringLiteral("VIDEOS"), QStringLiteral("Videos")), create, dnMovies);
    case CSIDL_MYPICTURES:
        return UserFolder(Xdg::UserDir(QStringLiteral("PICTURES"), QStringLiteral("Pictures")), create, dnPictures);
    case CSIDL_COMMON_DOCUMENTS:
        return UserFolder(Xdg::UserDir(QStringLiteral("PUBLICSHARE"), QStringLiteral("Public")), create, dnPublic);
    case CSIDL_APPDATA:
    case CSIDL_LOCAL_APPDATA:
        return UserFolder(Xdg::DataHome(), create, dnApplicationSupport);
    case CSIDL_COMMON_APPDATA:
        // Machine-wide folders belong to the administrator: looked up, never created.
        return WithSlash(Xdg::DataDirs().value(0));
    case CSIDL_PROGRAM_FILES:
        return QStringLiteral("/opt/");
    // The home folder is only looked up, never created, whatever create says; an empty one raises.
    case CSIDL_PROFILE: {
        const QString home = Xdg::HomeFolder();
        if (home.isEmpty())
            FolderNotFound(folderID);
        return WithSlash(home);
    }
    // Unknown identifiers, CSIDL_PROGRAM_FOLDER included, answer the program's folder instead of
    // raising.
    default:
        return GetProgramFolder();
    }
}

QString GetProgramFolder()
{
    // /proc/self/exe names the executable even when it was started through a link or a relative
    // path; when its target cannot be read, Qt's application folder is used, but only while an
    // application object exists.
    QString exe = QFile::symLinkTarget(QStringLiteral("/proc/self/exe"));
    if (exe.isEmpty() && QCoreApplication::instance())
        return WithSlash(QCoreApplication::applicationDirPath());
    return WithSlash(QFileInfo(exe).absolutePath());
}

QString GetLocalAppDataFolder() { return GetSpecialFolderPath(CSIDL_LOCAL_APPDATA, true); }

QString GetUserAppDataFolder(const QString& subFolder)
{
    // The user's data folder is created first; a subfolder is appended with its slash, and
    // ForceDirectoriesEx's answer is not looked at, so the path comes back either way.
    const QString base = GetSpecialFolderPath(CSIDL_APPDATA, true);
    if (subFolder.isEmpty())
        return base;
    const QString folder = base + subFolder + u'/';
    ForceDirectoriesEx(folder);
    return folder;
}

QString GetCommonAppDataFolder(const QString& subFolder)
{
    // Without a subfolder the machine-wide folder itself is answered, or the user's data folder
    // when that lookup comes back empty.
    if (subFolder.isEmpty()) {
        const QString common = GetSpecialFolderPath(CSIDL_COMMON_APPDATA, true);
        return common.isEmpty() ? GetUserAppDataFolder() : common;
    }
    const QString folder = GetSpecialFolderPath(CSIDL_COMMON_APPDATA, true) + subFolder;
    // The machine-wide subfolder is used only if it already exists, since that folder is never
    // created. Otherwise, for subFolder "App", the answer is the user's data folder +
    // "App/ProgramData/", created on the spot.
    if (QFileInfo(folder).isDir())
        return folder + u'/';
    const QString fallback = GetSpecialFolderPath(CSIDL_APPDATA, true) + subFolder + QStringLiteral("/ProgramData/");
    ForceDirectoriesEx(fallback);
    return fallback;
}

QString GetHomeFolder() { return GetSpecialFolderPath(CSIDL_PROFILE, true); }
QString GetPicturesFolder() { return GetSpecialFolderPath(CSIDL_MYPICTURES, true); }
QString GetDocumentsFolder() { return GetSpecialFolderPath(CSIDL_PERSONAL, true); }
QString GetMoviesFolder() { return GetSpecialFolderPath(CSIDL_MYVIDEO, true); }

QString GetTempFolder()
{
    const QString tmp = qEnvironmentVariable("TMPDIR");
    if (QDir::isAbsolutePath(tmp))
        return WithSlash(tmp);
    // Unset or relative: the system's folder, never the current one.
    return QStringLiteral("/tmp/");
}

namespace {
// The parts of a path with "." and ".." resolved; ".." above the root stays at the root, as
// POSIX resolves "/..". A relative path keeps its leading "..".
QStringList NormalisedParts(const QString& path)
{
    // For example "/a/./b/../../.." gives no parts at all (the root), and "../x/.." gives [".."].
    // Empty parts from doubled slashes are skipped.
    QStringList parts;
    const bool absolute = path.startsWith(u'/');
    for (const QString& part : path.split(u'/', Qt::SkipEmptyParts)) {
        if (part == u".")
            continue;
        // A ".." pops the last real part. It is kept only in a relative path with nothing left to
        // pop, and dropped at the root of an absolute one.
        if (part == u"..") {
            if (!parts.isEmpty() && parts.last() != u"..")
                parts.removeLast();
            else if (!absolute)
                parts << part;
            continue;
        }
        parts << part;
    }
    return parts;
}
} // namespace

QString ExpandPath(const QString& path)
{
    QString p = path;
    // Only "~" and "~/…" are expanded; "~name" is left alone and then taken relative to the
    // current folder.
    if (p == u"~" || p.startsWith(u"~/"))
        p = Xdg::HomeFolder() + p.mid(1);
    if (!QDir::isAbsolutePath(p))
        p = QDir::currentPath() + u'/' + p;
    // The result is rebuilt with one leading slash, so doubled and trailing slashes vanish:
    // "/a//b/" gives "/a/b".
    return u'/' + NormalisedParts(p).join(u'/');
}

bool CreateDirWithMode(const QString& dir, mode_t mode)
{
    const QByteArray native = QFile::encodeName(dir);
    // The name goes to mkdir in the file-system encoding. An existing folder makes mkdir fail with
    // EEXIST, and its mode is left untouched.
    return ::mkdir(native.constData(), mode) == 0;
}

bool ForceDirectoriesEx(const QString& dir)
{
    // An empty name raises rather than answering false.
    if (dir.isEmpty())
        throw EInOutError(QStringLiteral("Unable to create directory"), 3);
    QString d = dir;
    // A trailing slash is dropped, except from "/" itself, so QFileInfo and the parent split below
    // see the folder's own name.
    if (d.size() > 1 && d.endsWith(u'/'))
        d.chop(1);
    if (QFileInfo(d).isDir())
        return true;
    const QString expanded = ExpandPath(d);
    if (expanded.isEmpty() || expanded == u"/")
        return true;
    // The walk goes upward: "/a/b/c" asks for "/a/b/", which becomes "/a/b" and asks for "/a/",
    // until "/" answers true. The folders are then made top-down as the calls return, and a
    // failure anywhere stops the chain.
    const QString parent = expanded.left(expanded.lastIndexOf(u'/') + 1);
    if (!ForceDirectoriesEx(parent))
        return false;
    // Another thread or process may have made it meanwhile: an existing folder counts.
    return CreateDirWithMode(expanded) || (errno == EEXIST && QFileInfo(expanded).isDir());
}

int64_t FileSizeByName(const QString& fileName)
{
    if (fileName.isEmpty())
        return -1;
    const QFileInfo info(fileName);
    const QString name = info.fileName();
    // Wildcards count only in the last part of the name. Matches are sorted by name and the first
    // one is measured, so "*.txt" gives the size of the alphabetically first match; a directory
    // gives 0.
    if (name.contains(u'*') || name.contains(u'?')) {
        const QFileInfoList found = QDir(info.path()).entryInfoList(
            QStringList{name}, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Name);
        if (found.isEmpty())
            return -1;
        return found.first().isDir() ? 0 : found.first().size();
    }
    if (!info.exists())
        return -1;
    return info.isDir() ? 0 : info.size();
}

QString ExtractFileNameNoExt(const QString& path)
{
    // The text after the last "/" and before the last ".": "a/b.tar.gz" gives "b.tar", a name
    // without a dot comes back whole, and ".hidden" gives "".
    const QString name = path.mid(path.lastIndexOf(u'/') + 1);
    const qsizetype dot = name.lastIndexOf(u'.');
    return dot < 0 ? name : name.left(dot);
}

QString RemoveInvalidFileNameChars(const QString& text)
{
    // The characters Windows forbids in file names, plus U+00A5. Each is dropped rather than
    // replaced, and so is every character below 32: " a:b?\t" gives "ab".
    static const QString invalid = QStringLiteral(u"\"*/:<>?\\|\u00A5");
    QString result;
    result.reserve(text.size());
    for (QChar ch : text) {
        if (ch.unicode() >= 32 && !invalid.contains(ch))
            result += ch;
    }
    // Trimmed of blanks (and control characters, which are gone already) at both ends.
    qsizetype start = 0, end = result.size();
    while (start < end && result[start].unicode() <= 32)
        ++start;
    while (end > start && result[end - 1].unicode() <= 32)
        --end;
    return result.mid(start, end - start);
}

QString NewGUIDString()
{
    const QUuid id = QUuid::createUuid();
    // A null UUID gives an empty string; otherwise the UUID in braces with upper-case hex digits.
    return id.isNull() ? QString() : id.toString(QUuid::WithBraces).toUpper();
}

QString ToPosixPath(const QString& path)
{
    // A path with a doubled separator, such as a "\\server" share or a "//" after a scheme, is
    // returned unchanged. Otherwise every backslash turns into a slash: "a\b\c" gives "a/b/c".
    if (path.contains(u"//") || path.contains(u"\\\\"))
        return path;
    QString result = path;
    return result.replace(u'\\', u'/');
}

QString ToWindowsPath(const QString& path)
{
    // The same rule the other way: a doubled separator leaves the path as it is, and otherwise
    // every slash becomes a backslash.
    if (path.contains(u"//") || path.contains(u"\\\\"))
        return path;
    QString result = path;
    return result.replace(u'/', u'\\');
}

bool IsRelativePath(const QString& path)
{
    // Absolute means a drive letter followed by ":\", a "\\" share start or a leading slash.
    // "C:/x", "" and "~/x" all count as relative.
    if (path.mid(1, 2) == u":\\" || path.startsWith(u"\\\\") || path.startsWith(u'/'))
        return false;
    return true;
}

namespace {
// A scheme such as "color://" or "songs://": the first ":" at index 2 or later.
bool HasScheme(const QString& path)
{
    return path.indexOf(u':') >= 2;
}

QStringList PathParts(const QString& path)
{
    return NormalisedParts(path);
}
} // namespace

QString MakeRelativePath(const QString& basePath, const QString& path)
{
    // Example: base "/a/b", path "/a/c/d.txt" give the parts [a, b] and [a, c, d.txt]. One part is
    // shared, so one ".." is followed by the rest: "../c/d.txt". A relative path is first taken as
    // lying under the base.
    const QString base = WithSlash(basePath);
    if (HasScheme(path))
        return path;
    const QString full = path.startsWith(u'/') ? path : base + path;
    const QStringList baseParts = PathParts(base);
    const QStringList parts = PathParts(full);
    qsizetype common = 0;
    // Parts are compared case-sensitively, as POSIX names are.
    while (common < baseParts.size() && common < parts.size() && baseParts[common] == parts[common])
        ++common;
    QStringList result;
    for (qsizetype i = common; i < baseParts.size(); ++i)
        result << QStringLiteral("..");
    for (qsizetype i = common; i < parts.size(); ++i)
        result << parts[i];
    QString relative = result.join(u'/');
    // A path ending in "/" keeps that slash, so a folder stays recognisable as one.
    if (!relative.isEmpty() && full.endsWith(u'/'))
        relative += u'/';
    return relative;
}

QString MakeAbsolutePath(const QString& basePath, const QString& path)
{
    const QString base = WithSlash(basePath);
    // An empty base becomes "/" through WithSlash and so also gives "", like a one-character path.
    if (path.size() <= 1 || base.size() <= 1)
        return QString();
    if (HasScheme(path))
        return path;
    const QString full = path.startsWith(u'/') ? path : base + path;
    QString expanded = ExpandPath(full);
    // ExpandPath drops trailing slashes, so one is put back when the given path ended in "/".
    if (path.endsWith(u'/'))
        expanded = WithSlash(expanded);
    return expanded;
}

namespace {
// Whether the block device behind a mount is marked removable by the kernel.
bool IsRemovableDevice(const QByteArray& device)
{
    // "/dev/sda1" is looked up as /sys/class/block/sda1. Its canonical path leads into the sysfs
    // tree of the whole disk, and names that are not device nodes count as not removable.
    if (!device.startsWith("/dev/"))
        return false;
    QString sysPath = QFileInfo(QStringLiteral("/sys/class/block/") + QString::fromLocal8Bit(device.mid(5))).canonicalFilePath();
    if (sysPath.isEmpty())
        return false;
    // A partition has no removable flag of its own: its parent folder is the whole disk, which has
    // one.
    if (QFileInfo::exists(sysPath + QStringLiteral("/partition")))
        sysPath = QFileInfo(sysPath).path();
    QFile flag(sysPath + QStringLiteral("/removable"));
    // Only the first byte of the flag is read; "1" means removable, and an unreadable flag means
    // not removable.
    return flag.open(QIODevice::ReadOnly) && flag.read(1) == "1";
}
} // namespace

int GetDriveKind(const QString& path)
{
    QStorageInfo storage(path);
    // A path QStorageInfo cannot place gives kind 1. Every later branch answers 2 to 6, so kind 0
    // is never returned here.
    if (!storage.isValid() || storage.rootPath().isEmpty())
        return 1;
    const QByteArray type = storage.fileSystemType().toLower();
    // The file-system type decides first: optical formats give 5, memory file systems 6, network
    // and SSH-mounted ones 4. Only what remains is asked about removability.
    if (type == "iso9660" || type == "udf")
        return 5;
    if (type == "tmpfs" || type == "ramfs")
        return 6;
    if (type.startsWith("nfs") || type == "cifs" || type == "smb3" || type == "smbfs" || type == "9p" ||
        type == "fuse.sshfs" || type == "afs" || type == "ceph")
        return 4;
    if (IsRemovableDevice(storage.device()))
        return 2;
    return 3;
}

bool IsRemovableDrive(const QString& path)
{
    const int kind = GetDriveKind(path);
    // Optical drives count as removable along with kind 2.
    return kind == 2 || kind == 5;
}

bool LocaleUsesInches() { return QLocale::system().measurementSystem() == QLocale::ImperialUSSystem; }

bool IsGermanUILanguage()
{
    const QStringList languages = QLocale::system().uiLanguages();
    // The first preferred UI language decides, or the system locale's name when the list is empty.
    // "de" without a territory counts as German, but "de-BE" does not, as Belgium is not listed.
    const QLocale ui(languages.isEmpty() ? QLocale::system().name() : languages.first());
    if (ui.language() != QLocale::German)
        return false;
    switch (ui.territory()) {
    case QLocale::AnyTerritory: case QLocale::Germany: case QLocale::Switzerland:
    case QLocale::Austria: case QLocale::Luxembourg: case QLocale::Liechtenstein:
        return true;
    default:
        return false;
    }
}

bool IsRemoteSession()
{
    // A program shown over an SSH connection (X forwarding) is the remote session here.
    return !qEnvironmentVariableIsEmpty("SSH_CONNECTION") || !qEnvironmentVariableIsEmpty("SSH_CLIENT");
}

POINT GetMessagePosPoint()
{
    // Example: pos 0x0010FFF6 gives x = int16(0xFFF6) = -10 and y = 16. The casts keep the sign
    // that plain masking would lose.
    const DWORD pos = GetMessagePos();
    POINT p;
    p.x = int16_t(pos & 0xFFFF);
    p.y = int16_t(pos >> 16);
    return p;
}

void SetRedraw(HWND Wnd, bool Enabled)
{
    SendMessage(Wnd, WM_SETREDRAW, Enabled ? 1 : 0, 0);
    // The whole client area is invalidated with the erase flag off, on enabling and disabling
    // alike, so the window is repainted without its background being cleared first.
    InvalidateRect(Wnd, nullptr, FALSE_BOOL);
}
