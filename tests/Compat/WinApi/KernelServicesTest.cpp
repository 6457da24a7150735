/*
 * Exercises the Win32-style kernel calls against real memory, files, the environment and a shared
 * library: movable blocks, the temp path and temp file names, copying and deleting files, loading
 * libraries, code page conversion and a few helpers. The TMPDIR test restores the variable, and
 * the file tests work inside a QTemporaryDir that is removed when the test ends.
 */
#include "Compat/WinApi/KernelServices.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>

namespace {

QString FromBuffer(const char16_t* b) { return QString::fromUtf16(b); }

TEST(KernelServicesTest, MovableMemoryKeepsItsSize)
{
    HGLOBAL h = GlobalAlloc(0x2002, 10);
    ASSERT_NE(h, nullptr);
    EXPECT_EQ(GlobalSize(h), 10u);
    // With the flags passed here GlobalLock hands back the handle value itself as the pointer, and
    // the block is writable up to its last byte, index 9.
    EXPECT_EQ(GlobalLock(h), h);
    static_cast<char*>(GlobalLock(h))[9] = 'x';
    EXPECT_EQ(GlobalUnlock(h), TRUE_BOOL);
    EXPECT_EQ(GlobalFree(h), nullptr);
    // Sizes that would wrap round with the header added are refused, not allocated small.
    for (size_t size : {SIZE_MAX, SIZE_MAX - 15}) {
        SetLastError(0);
        EXPECT_EQ(GlobalAlloc(0, size), nullptr) << size;
        EXPECT_EQ(GetLastError(), ERROR_NOT_ENOUGH_MEMORY);
    }
}

TEST(KernelServicesTest, TempPathFallsBackToTheSystemFolderWithoutTmpdir)
{
    // Both the value and whether it was set are kept, because qgetenv returns an empty array for
    // an unset variable too; the end restores exactly that state.
    QByteArray saved = qgetenv("TMPDIR");
    bool had = qEnvironmentVariableIsSet("TMPDIR");
    char16_t buffer[MAX_PATH];
    qunsetenv("TMPDIR");
    DWORD n = GetTempPath(MAX_PATH, buffer);
    EXPECT_EQ(FromBuffer(buffer), QStringLiteral("/tmp/"));
    // The count is the characters written without the terminator: five for /tmp/.
    EXPECT_EQ(n, 5u);
    qputenv("TMPDIR", "/var/tmp/q/");
    EXPECT_EQ(GetTempPath(MAX_PATH, buffer), 11u);
    EXPECT_EQ(FromBuffer(buffer), QStringLiteral("/var/tmp/q/"));
    char16_t small[4] = {u'#', u'#', u'#', u'#'};
    EXPECT_EQ(GetTempPath(4, small), 11u); // the full length; the text is cut
    // The explicit length reads all four cells, so the check does not depend on whether a
    // terminator was written.
    EXPECT_EQ(QString::fromUtf16(small, 4), QStringLiteral("/var"));
    if (had)
        qputenv("TMPDIR", saved);
    else
        qunsetenv("TMPDIR");
}

TEST(KernelServicesTest, TempFileNameSkipsTakenNames)
{
    QTemporaryDir dir;
    QFile taken(dir.filePath(QStringLiteral("qv00FF.tmp")));
    ASSERT_TRUE(taken.open(QIODevice::WriteOnly));
    taken.close();
    char16_t name[MAX_PATH];
    // Unique number 0xFF is taken by the file made above, so the call moves on to 0x100, creates
    // qv0100.tmp and returns that number.
    EXPECT_EQ(Internal::GetTempFileNameFrom(dir.path(), QStringLiteral("qv"), 0xFF, name), 0x100u);
    EXPECT_EQ(FromBuffer(name), dir.filePath(QStringLiteral("qv0100.tmp")));
    EXPECT_TRUE(QFile::exists(FromBuffer(name)));
    // Numbers wrap at 65,535.
    EXPECT_EQ(Internal::GetTempFileNameFrom(dir.path(), QStringLiteral("qv"), 65535, name), 65535u);
    EXPECT_EQ(FromBuffer(name), dir.filePath(QStringLiteral("qv0000.tmp")));
    UINT n = GetTempFileName(dir.path(), QStringLiteral("r"), 0, name);
    // The name's digits are the number modulo 65535 in four upper-case hex digits, so for example
    // 300 becomes 012C.
    QString digits = QStringLiteral("%1").arg(n % 65535, 4, 16, QLatin1Char('0')).toUpper();
    EXPECT_EQ(FromBuffer(name), dir.filePath(QStringLiteral("r") + digits + QStringLiteral(".tmp")));
}

TEST(KernelServicesTest, CopyAndDeleteFiles)
{
    QTemporaryDir dir;
    QString a = dir.filePath(QStringLiteral("a.bin")), b = dir.filePath(QStringLiteral("b.bin"));
    QByteArray data(3 * 1024 * 1024 + 17, '\0');
    for (int i = 0; i < data.size(); ++i)
        data[i] = char(i * 7);
    QFile f(a);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(data);
    f.close();
    EXPECT_EQ(CopyFile(a, b, TRUE_BOOL), TRUE_BOOL);
    QFile g(b);
    ASSERT_TRUE(g.open(QIODevice::ReadOnly));
    EXPECT_EQ(g.readAll(), data);
    // With the third argument TRUE_BOOL an existing target makes the copy fail; with FALSE_BOOL
    // the target is replaced.
    EXPECT_EQ(CopyFile(a, b, TRUE_BOOL), FALSE_BOOL);
    EXPECT_EQ(CopyFile(a, b, FALSE_BOOL), TRUE_BOOL);
    // A missing source raises EStreamError rather than returning FALSE_BOOL.
    EXPECT_THROW(CopyFile(dir.filePath(QStringLiteral("missing")), b, FALSE_BOOL), EStreamError);
    // A source that opens but cannot be read (here the process's memory file, whose first page
    // is unmapped: EIO) raises instead of leaving an empty copy reported as done.
    EXPECT_THROW(CopyFile(QStringLiteral("/proc/self/mem"), b, FALSE_BOOL), EReadError);
    // A file copied onto itself, by its own name, another spelling or a link, keeps its content.
    const QString link = dir.filePath(QStringLiteral("link.bin"));
    ASSERT_TRUE(QFile::link(a, link));
    for (const QString& same : {a, dir.path() + QStringLiteral("/./a.bin"), link}) {
        SetLastError(0);
        EXPECT_EQ(CopyFile(a, same, FALSE_BOOL), FALSE_BOOL) << same.toStdString();
        EXPECT_EQ(GetLastError(), ERROR_SHARING_VIOLATION);
        EXPECT_EQ(QFileInfo(a).size(), data.size());
    }
    EXPECT_EQ(DeleteFile(b), TRUE_BOOL);
    EXPECT_EQ(DeleteFile(b), FALSE_BOOL);
    EXPECT_NE(GetDriveType(dir.path()), DRIVE_REMOTE);
}

TEST(KernelServicesTest, LibrariesAndTheOwnIsWow64Process)
{
    HMODULE m = LoadLibrary(QStringLiteral("libm.so.6"));
    ASSERT_NE(m, nullptr);
    auto cosine = reinterpret_cast<double (*)(double)>(GetProcAddress(m, "cos"));
    ASSERT_NE(cosine, nullptr);
    EXPECT_DOUBLE_EQ(cosine(0.0), 1.0);
    auto wow = reinterpret_cast<BOOL (*)(HANDLE, BOOL*)>(GetProcAddress(m, QStringLiteral("IsWow64Process")));
    // The flag starts as TRUE_BOOL so that FALSE_BOOL afterwards proves the call wrote it.
    BOOL flag = TRUE_BOOL;
    EXPECT_EQ(wow(0, &flag), TRUE_BOOL);
    EXPECT_EQ(flag, FALSE_BOOL);
    EXPECT_EQ(FreeLibrary(m), TRUE_BOOL);
    EXPECT_EQ(LoadLibrary(QStringLiteral("/no/such/library.so")), nullptr);
}

TEST(KernelServicesTest, CodePageConversionAndSmallUtilities)
{
    // Windows-1252 0x80 is the euro sign, 0x9F is Y with diaeresis (the code page's published table).
    const char cp1252[] = "\x80\x9F" "A";
    char16_t wide[8] = {};
    // A null output buffer with size 0 only asks for the count of wide characters needed.
    EXPECT_EQ(MultiByteToWideChar(1252, 0, cp1252, 3, nullptr, 0), 3);
    EXPECT_EQ(MultiByteToWideChar(1252, 0, cp1252, 3, wide, 8), 3);
    EXPECT_EQ(wide[0], u'\u20AC');
    EXPECT_EQ(wide[1], u'\u0178');
    char back[8] = {};
    EXPECT_EQ(WideCharToMultiByte(1252, 0, wide, 3, back, 8, nullptr, nullptr), 3);
    EXPECT_EQ(QByteArray(back, 3), QByteArray(cp1252, 3));
    EXPECT_EQ(WideCharToMultiByte(CP_UTF8, 0, wide, 1, back, 8, nullptr, nullptr), 3);
    EXPECT_EQ(QByteArray(back, 3), QByteArray("\xE2\x82\xAC"));
    EXPECT_EQ(MultiByteToWideChar(CP_UTF8, 0, "\xE2\x82\xAC", 3, wide, 0), 1);
    SetLastError(0);
    EXPECT_EQ(MultiByteToWideChar(1252, 0, cp1252, 3, wide, 1), 0);
    EXPECT_EQ(GetLastError(), ERROR_INSUFFICIENT_BUFFER);
    EXPECT_TRUE(Succeeded(0));
    // 0x80004005 has its top bit set, so as an int32_t it is negative and counts as a failure.
    EXPECT_TRUE(Failed(int32_t(0x80004005u)));
    EXPECT_EQ(HiByte(0x1234), 0x12);
    EXPECT_TRUE(FoundationStringConst(QStringLiteral("NSFontAttributeName")).isEmpty());
}

} // namespace
