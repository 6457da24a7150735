/*
 * Tests the file helpers: CSIDL folder ids resolved to freedesktop user folders under a private
 * HOME, folder creation with owner-only modes under the umask, the temp folder, file size and name
 * helpers, path forms, relative and absolute paths cross-checked against Python's os.path.relpath,
 * SSH session detection and drive kinds. Environment variables go through TEnvGuard so each test's
 * changes are undone, and the folder fixture saves and restores the umask. The folder tests check
 * both the path returned and whether the folder was created.
 */
#include "Units/FileUtils.h"

#include "UnitsTestSupport.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QCoreApplication>
#include <QRegularExpression>
#include <QStorageInfo>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <sys/stat.h>

namespace {

// Masks off the file type and keeps permission, setuid, setgid and sticky bits; after a failed
// stat the zeroed struct gives 0.
mode_t ModeOf(const QString& path)
{
    struct stat info {};
    EXPECT_EQ(::stat(QFile::encodeName(path).constData(), &info), 0) << path.toStdString();
    return info.st_mode & 07777;
}

// A home folder of its own, with user-dirs.dirs naming some folders and leaving others out.
class FileUtilsFolders : public testing::Test {
protected:
    // user-dirs.dirs names documents relative to $HOME, pictures absolutely outside home and the
    // public folder with a relative path, and leaves videos out, so each lookup path gets
    // exercised.
    void SetUp() override
    {
        ASSERT_TRUE(FRoot.isValid());
        FHome = FRoot.filePath(QStringLiteral("home"));
        ASSERT_TRUE(QDir().mkpath(FHome + QStringLiteral("/.config")));
        WriteTestFile(FHome + QStringLiteral("/.config/user-dirs.dirs"),
                      "# written by xdg-user-dirs-update\n"
                      "XDG_DOCUMENTS_DIR=\"$HOME/Dokumente\"\n"
                      "XDG_PICTURES_DIR=\"" + QFile::encodeName(FRoot.filePath(QStringLiteral("Bilder"))) + "\"\n"
                      "XDG_PUBLICSHARE_DIR=\"relative/ignored\"\n");
        FEnv.Set("HOME", QFile::encodeName(FHome));
        // With XDG_CONFIG_HOME unset, user-dirs.dirs is looked up under $HOME/.config.
        FEnv.Unset("XDG_CONFIG_HOME");
        FEnv.Set("XDG_DATA_HOME", QFile::encodeName(FRoot.filePath(QStringLiteral("data"))));
        // The first entry of XDG_DATA_DIRS is the one expected for machine-wide data.
        FEnv.Set("XDG_DATA_DIRS", QFile::encodeName(FRoot.filePath(QStringLiteral("system"))) + ":/usr/share");
        // A umask of 022 would allow 0755, so the 0700 modes expected below must come from the
        // code itself.
        FOldUmask = ::umask(022);
    }
    void TearDown() override { ::umask(FOldUmask); }

    QTemporaryDir FRoot;
    QString FHome;
    TEnvGuard FEnv;
    mode_t FOldUmask = 022;
};

TEST_F(FileUtilsFolders, SpecialFoldersResolveToTheFreedesktopFolders)
{
    const struct {
        int32_t ID;
        QString Folder;
    } cases[] = {
        {CSIDL_PERSONAL, FHome + QStringLiteral("/Dokumente/")},
        {CSIDL_MYVIDEO, FHome + QStringLiteral("/Videos/")},               // not in user-dirs.dirs
        {CSIDL_MYPICTURES, FRoot.filePath(QStringLiteral("Bilder/"))},
        {CSIDL_COMMON_DOCUMENTS, FHome + QStringLiteral("/Public/")},      // a relative entry is ignored
        {CSIDL_APPDATA, FRoot.filePath(QStringLiteral("data/"))},
        {CSIDL_LOCAL_APPDATA, FRoot.filePath(QStringLiteral("data/"))},
        {CSIDL_PROFILE, FHome + u'/'},
    };
    // CSIDL_PROFILE is home, which exists already, and CSIDL_LOCAL_APPDATA shares data/ with
    // CSIDL_APPDATA, which comes earlier in the table and creates it; every other folder must not
    // exist until asked for with true.
    for (const auto& c : cases) {
        EXPECT_EQ(GetSpecialFolderPath(c.ID, false), c.Folder) << c.ID;
        EXPECT_FALSE(c.ID != CSIDL_PROFILE && c.ID != CSIDL_LOCAL_APPDATA && QFileInfo::exists(c.Folder))
            << "created without being asked: " << c.ID;
        EXPECT_EQ(GetSpecialFolderPath(c.ID, true), c.Folder) << c.ID;
        EXPECT_TRUE(QFileInfo(c.Folder).isDir()) << c.ID;
        if (c.ID != CSIDL_PROFILE) {
            EXPECT_EQ(ModeOf(c.Folder), mode_t(0700)) << "per-user folders are owner-only: " << c.ID;
        }
    }
    // The machine-wide data folder comes from XDG_DATA_DIRS and is not created even when creation
    // is asked for.
    EXPECT_EQ(GetSpecialFolderPath(CSIDL_COMMON_APPDATA, true), FRoot.filePath(QStringLiteral("system/")));
    EXPECT_FALSE(QFileInfo::exists(FRoot.filePath(QStringLiteral("system"))));   // machine-wide: never created
    // Id 0 and CSIDL_PROGRAM_FOLDER both give the executable's folder with a trailing slash.
    EXPECT_EQ(GetSpecialFolderPath(0, false), GetProgramFolder());
    EXPECT_EQ(GetSpecialFolderPath(CSIDL_PROGRAM_FOLDER, false), GetProgramFolder());
    EXPECT_EQ(GetProgramFolder(), QFileInfo(QCoreApplication::applicationFilePath()).absolutePath() + u'/');
    EXPECT_EQ(GetDocumentsFolder(), FHome + QStringLiteral("/Dokumente/"));
    EXPECT_EQ(GetHomeFolder(), FHome + u'/');

    // Without XDG_DATA_HOME the data folder falls back to $HOME/.local/share; GetUserAppDataFolder
    // appends the name and creates that folder owner-only.
    FEnv.Unset("XDG_DATA_HOME");
    EXPECT_EQ(GetLocalAppDataFolder(), FHome + QStringLiteral("/.local/share/"));
    EXPECT_EQ(GetUserAppDataFolder(QStringLiteral("Quenvaro")), FHome + QStringLiteral("/.local/share/Quenvaro/"));
    EXPECT_EQ(ModeOf(FHome + QStringLiteral("/.local/share/Quenvaro")), mode_t(0700));
}

TEST_F(FileUtilsFolders, FolderThatCannotBeMadeRaisesWithTheDirectoryNumber)
{
    // A plain file where the folder belongs makes creation fail, and the EOSError message carries
    // the folder id as a number.
    WriteTestFile(FHome + QStringLiteral("/Dokumente"), "a file where the folder belongs");
    try {
        GetSpecialFolderPath(CSIDL_PERSONAL, true);
        ADD_FAILURE() << "no exception";
    } catch (const EOSError& e) {
        EXPECT_EQ(e.Message(), QStringLiteral("Could not retrieve folder for ID 9"));
    }
}

TEST_F(FileUtilsFolders, CommonAppDataFallsBackToAPerUserProgramDataFolder)
{
    // With no program folder under any XDG_DATA_DIRS entry, a ProgramData folder under the
    // per-user data folder is made and returned; once system/Quenvaro exists it is returned
    // instead.
    const QString fallback = FRoot.filePath(QStringLiteral("data/Quenvaro/ProgramData/"));
    EXPECT_EQ(GetCommonAppDataFolder(QStringLiteral("Quenvaro")), fallback);
    EXPECT_TRUE(QFileInfo(fallback).isDir());
    ASSERT_TRUE(QDir().mkpath(FRoot.filePath(QStringLiteral("system/Quenvaro"))));
    EXPECT_EQ(GetCommonAppDataFolder(QStringLiteral("Quenvaro")), FRoot.filePath(QStringLiteral("system/Quenvaro/")));
    EXPECT_EQ(GetCommonAppDataFolder(), FRoot.filePath(QStringLiteral("system/")));
    // With XDG_DATA_DIRS unset, the freedesktop default list applies, whose first entry is
    // /usr/local/share.
    FEnv.Unset("XDG_DATA_DIRS");
    EXPECT_EQ(GetSpecialFolderPath(CSIDL_COMMON_APPDATA, true), QStringLiteral("/usr/local/share/"));
}

TEST(FileUtilsTest, TempFolderNeverTheCurrentFolder)
{
    TEnvGuard env;
    // An absolute TMPDIR is used with a trailing slash; a relative or missing one falls back to
    // /tmp/.
    env.Set("TMPDIR", "/var/tmp/qv");
    EXPECT_EQ(GetTempFolder(), QStringLiteral("/var/tmp/qv/"));
    env.Set("TMPDIR", "relative");
    EXPECT_EQ(GetTempFolder(), QStringLiteral("/tmp/"));
    env.Unset("TMPDIR");
    EXPECT_EQ(GetTempFolder(), QStringLiteral("/tmp/"));
}

TEST(FileUtilsTest, ForceDirectoriesCreatesOwnerOnlyAndLeavesExistingModes)
{
    QTemporaryDir root;
    ASSERT_TRUE(root.isValid());
    const mode_t oldMask = ::umask(027);
    const QString existing = root.filePath(QStringLiteral("shared"));
    // mkdir's 0755 is cut to 0750 by the 027 umask, so chmod sets the exact mode whose survival is
    // checked.
    ASSERT_EQ(::mkdir(QFile::encodeName(existing).constData(), 0755), 0);
    ::chmod(QFile::encodeName(existing).constData(), 0755);

    // An existing folder counts as success with or without a trailing slash, while
    // CreateDirWithMode reports false for it.
    EXPECT_TRUE(ForceDirectoriesEx(existing));
    EXPECT_TRUE(ForceDirectoriesEx(existing + u'/'));
    EXPECT_FALSE(CreateDirWithMode(existing));   // exists: mkdir fails, the mode stays
    EXPECT_EQ(ModeOf(existing), mode_t(0755));

    const QString chain = existing + QStringLiteral("/a/b/c/");
    EXPECT_TRUE(ForceDirectoriesEx(chain));
    EXPECT_TRUE(QFileInfo(chain).isDir());
    EXPECT_EQ(ModeOf(existing), mode_t(0755));
    // New folders are asked for as 0700, and 0700 masked by 027 stays 0700.
    EXPECT_EQ(ModeOf(existing + QStringLiteral("/a")), mode_t(0700));
    EXPECT_EQ(ModeOf(existing + QStringLiteral("/a/b/c")), mode_t(0700));

    ::umask(0277);   // the umask is respected
    EXPECT_TRUE(ForceDirectoriesEx(existing + QStringLiteral("/masked")));
    // 0700 masked by 0277 leaves 0500.
    EXPECT_EQ(ModeOf(existing + QStringLiteral("/masked")), mode_t(0500));
    ::umask(oldMask);

    // A parent that is a file: failure, reported through the result.
    WriteTestFile(root.filePath(QStringLiteral("file")), "x");
    // A file in the parent chain gives false, but an empty name raises EInOutError with code 3;
    // "/" already exists and succeeds.
    EXPECT_FALSE(ForceDirectoriesEx(root.filePath(QStringLiteral("file/sub/deeper"))));
    try {
        ForceDirectoriesEx(QString());
        ADD_FAILURE() << "an empty folder name was accepted";
    } catch (const EInOutError& e) {
        EXPECT_EQ(e.Message(), QStringLiteral("Unable to create directory"));
        EXPECT_EQ(e.ErrorCode(), 3);
    }
    EXPECT_TRUE(ForceDirectoriesEx(QStringLiteral("/")));

    // Relative names and "~" are expanded.
    const QString oldCurrent = QDir::currentPath();
    ASSERT_TRUE(QDir::setCurrent(root.path()));
    // The name is cleaned to rel/y before creation, so rel/x is never made; the current folder is
    // restored before the checks run.
    EXPECT_TRUE(ForceDirectoriesEx(QStringLiteral("rel/./x/../y")));
    QDir::setCurrent(oldCurrent);
    EXPECT_TRUE(QFileInfo(root.filePath(QStringLiteral("rel/y"))).isDir());
    EXPECT_FALSE(QFileInfo::exists(root.filePath(QStringLiteral("rel/x"))));
}

TEST(FileUtilsTest, FileHelpers)
{
    QTemporaryDir root;
    ASSERT_TRUE(root.isValid());
    WriteTestFile(root.filePath(QStringLiteral("song.v2.sng")), QByteArray(1234, 'x'));
    // A wildcard pattern is accepted and gives the size of the one matching file; no match, a
    // missing file or an empty name give -1.
    EXPECT_EQ(FileSizeByName(root.filePath(QStringLiteral("song.v2.sng"))), 1234);
    EXPECT_EQ(FileSizeByName(root.filePath(QStringLiteral("*.sng"))), 1234);
    EXPECT_EQ(FileSizeByName(root.filePath(QStringLiteral("*.txt"))), -1);
    EXPECT_EQ(FileSizeByName(root.filePath(QStringLiteral("missing"))), -1);
    EXPECT_EQ(FileSizeByName(QString()), -1);

    const struct {
        const char* Path;
        const char* Name;
    } names[] = {{"/x/song.v2.sng", "song.v2"}, {"/x/.hidden", ""}, {"/x/plain", "plain"}, {"rel.txt", "rel"}, {"/x.y/z", "z"}};
    for (const auto& c : names)
        EXPECT_EQ(ExtractFileNameNoExt(QString::fromUtf8(c.Path)), QString::fromUtf8(c.Name)) << c.Path;

    // Removing the punctuation, the yen sign, tab and control character leaves single spaces
    // between words, and trimming drops the outer spaces; "ß" survives, so letters beyond ASCII
    // are kept.
    EXPECT_EQ(RemoveInvalidFileNameChars(QString::fromUtf16(u"  What: a \"Friend\"? <We> Have|\\/*\u00A5\t\x01 ")),
              QStringLiteral("What a Friend We Have"));
    EXPECT_EQ(RemoveInvalidFileNameChars(QString::fromUtf16(u"Gro\u00DFer Gott")), QString::fromUtf16(u"Gro\u00DFer Gott"));

    // Braces around uppercase 8-4-4-4-12 hex groups; a second call must differ.
    const QString guid = NewGUIDString();
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^\\{[0-9A-F]{8}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{12}\\}$")).match(guid).hasMatch())
        << guid.toStdString();
    EXPECT_NE(NewGUIDString(), guid);
}

TEST(FileUtilsTest, PathForms)
{
    // Backslashes and slashes swap between forms, but UNC names stay as given in the POSIX form
    // and URLs stay unchanged in both; drive letters, UNC names and a leading slash count as
    // absolute, while URLs and the empty string count as relative.
    const struct {
        const char* Path;
        const char* Posix;
        const char* Windows;
        bool Relative;
    } cases[] = {
        {"C:\\Songs\\a.sng", "C:/Songs/a.sng", "C:\\Songs\\a.sng", false},
        {"\\\\server\\share\\a", "\\\\server\\share\\a", "\\\\server\\share\\a", false},
        {"/home/a/b", "/home/a/b", "\\home\\a\\b", false},
        {"http://x/y", "http://x/y", "http://x/y", true},
        {"songs\\a.sng", "songs/a.sng", "songs\\a.sng", true},
        {"", "", "", true},
    };
    for (const auto& c : cases) {
        const QString path = QString::fromUtf8(c.Path);
        EXPECT_EQ(ToPosixPath(path), QString::fromUtf8(c.Posix)) << c.Path;
        EXPECT_EQ(ToWindowsPath(path), QString::fromUtf8(c.Windows)) << c.Path;
        EXPECT_EQ(IsRelativePath(path), c.Relative) << c.Path;
    }
}

TEST(FileUtilsTest, RelativeAndAbsolutePaths)
{
    const struct {
        const char* Base;
        const char* Path;
        const char* Relative;
    } relative[] = {
        {"/a/b", "/a/b/c/d.txt", "c/d.txt"}, {"/a/b/", "/a/x/y", "../x/y"}, {"/a/b", "/a/b", ""}, {"/a/b", "/a/b/", ""},
        {"/a/b", "color://$000000", "color://$000000"}, {"/a/b", "songs://x.sng", "songs://x.sng"},
        {"/a/b", "c/d", "c/d"}, {"/a/b", "/a/b/sub/", "sub/"}, {"/", "/etc/x", "etc/x"},
    };
    for (const auto& c : relative)
        EXPECT_EQ(MakeRelativePath(QString::fromUtf8(c.Base), QString::fromUtf8(c.Path)), QString::fromUtf8(c.Relative))
            << c.Base << " " << c.Path;

    const struct {
        const char* Base;
        const char* Path;
        const char* Absolute;
    } absolute[] = {
        {"/a/b", "c/d.txt", "/a/b/c/d.txt"}, {"/a/b", "../x/", "/a/x/"}, {"/a/b", "x", ""}, {"", "c/d.txt", ""},
        {"/", "c/d.txt", ""}, {"/a/b", "color://$FF", "color://$FF"}, {"/a/b/", "/abs/./p/../q", "/abs/q"},
        {"/a/b", "../../../../x", "/x"},
    };
    for (const auto& c : absolute)
        EXPECT_EQ(MakeAbsolutePath(QString::fromUtf8(c.Base), QString::fromUtf8(c.Path)), QString::fromUtf8(c.Absolute))
            << c.Base << " " << c.Path;
}

// Relative paths agree with Python's os.path.relpath, and MakeAbsolutePath inverts them, on a
// table of folders that share more or less of their leading parts.
TEST(FileUtilsTest, RelativePathsAgreeWithPythonRelpath)
{
    // "/a/bc" shares a textual prefix with "/a/b" without being inside it; "/a/./b/../b" is
    // unnormalized; spaces and "ä" test encoding.
    const QStringList folders = {
        QStringLiteral("/"), QStringLiteral("/a"), QStringLiteral("/a/b"), QStringLiteral("/a/b/c"), QStringLiteral("/a/bc"),
        QStringLiteral("/a/b/c/d/e"), QStringLiteral("/x/y"), QStringLiteral("/a/./b/../b"), QStringLiteral("/home/user/Songs"),
        QStringLiteral("/home/user/Songs/Neue Lieder"), QStringLiteral("/home/user2/S\u00E4nge"),
    };
    QByteArray input;
    QList<std::pair<QString, QString>> pairs;
    for (const QString& base : folders) {
        for (const QString& path : folders) {
            // Root is special-cased so the file is "/f.sng" rather than "//f.sng".
            const QString file = path == u"/" ? QStringLiteral("/f.sng") : path + QStringLiteral("/f.sng");
            pairs.append({base, file});
            // Each pair travels as hex-encoded UTF-8 so spaces and umlauts survive the
            // space-separated line format; Python answers one hex line per pair in the same order.
            input += base.toUtf8().toHex() + ' ' + file.toUtf8().toHex() + '\n';
        }
    }
    const QList<QByteArray> reference = RunPython(QStringLiteral(
        "import sys, os.path\n"
        "for line in sys.stdin.read().split('\\n'):\n"
        "    if line:\n"
        "        base, path = (bytes.fromhex(x).decode() for x in line.split(' '))\n"
        "        print(os.path.relpath(path, base).encode().hex())\n"), input).trimmed().split('\n');
    ASSERT_EQ(reference.size(), pairs.size());
    for (qsizetype i = 0; i < pairs.size(); ++i) {
        const auto& [base, path] = pairs[i];
        const QString expected = QString::fromUtf8(QByteArray::fromHex(reference[i]));
        const QString got = MakeRelativePath(base, path);
        EXPECT_EQ(got, expected) << base.toStdString() << " " << path.toStdString();
        // The round trip is skipped for base "/", for which MakeAbsolutePath gives an empty result
        // as the table above shows.
        if (base.size() > 1) {
            EXPECT_EQ(MakeAbsolutePath(base, got), QDir::cleanPath(path)) << base.toStdString() << " " << got.toStdString();
        }
    }
}

TEST(FileUtilsTest, RemoteSessionMeansAnSshSession)
{
    TEnvGuard env;
    // Both variables are cleared first so the check starts from no session; SSH_CONNECTION alone
    // then makes it remote.
    env.Unset("SSH_CONNECTION");
    env.Unset("SSH_CLIENT");
    EXPECT_FALSE(IsRemoteSession());
    env.Set("SSH_CONNECTION", "10.0.0.2 51000 10.0.0.1 22");
    EXPECT_TRUE(IsRemoteSession());
}

TEST(FileUtilsTest, DriveKinds)
{
    QTemporaryDir root;
    ASSERT_TRUE(root.isValid());
    // Kind 1 is returned for a path that does not exist; /dev/shm is checked for kind 6 only where
    // it is mounted as tmpfs.
    const int kind = GetDriveKind(root.path());
    EXPECT_TRUE(kind >= 2 && kind <= 6) << kind;
    EXPECT_EQ(GetDriveKind(QStringLiteral("/no/such/folder/at/all")), 1);
    EXPECT_FALSE(IsRemovableDrive(QStringLiteral("/no/such/folder/at/all")));
    if (QStorageInfo(QStringLiteral("/dev/shm")).fileSystemType() == "tmpfs") {
        EXPECT_EQ(GetDriveKind(QStringLiteral("/dev/shm")), 6);
    }
}

} // namespace
