/*
 * Checks TZipHelper against real archives built in temporary folders: signature sniffing on
 * streams, adding files, streams and entries of other archives with their dates kept, lookup by
 * path and wildcard, and file attributes. Each test writes with one TZipForge, lets it go out of
 * scope, then reopens the file to check entries, dates and contents. Python's zipfile reads the
 * stored date as an outside reader.
 */
#include "Units/ZipHelpers.h"

#include "Platform/Rtl/Streams.h"

#include <QDate>
#include <QDateTime>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

// Builds a TDateTime as days since 1899-12-30 plus the time as a fraction of a day; for example
// 1899-12-31 12:00:00 gives 1 + 43200 / 86400 = 1.5.
TDateTime Dt(int y, int m, int d, int h, int n, int s)
{
    return double(QDate(y, m, d).toJulianDay() - QDate(1899, 12, 30).toJulianDay()) + (h * 3600 + n * 60 + s) / 86400.0;
}

// Rounds to whole seconds so that dates compare equal despite floating-point error in the day
// fraction.
int64_t Seconds(TDateTime t) { return std::llround(t * 86400.0); }

// Uses EXPECT rather than ASSERT so it can return the path from a non-void function; a failed open
// still fails the test.
QString WriteFile(const QTemporaryDir& dir, const QString& name, const QByteArray& bytes)
{
    const QString path = dir.filePath(name);
    QFile f(path);
    EXPECT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(bytes);
    return path;
}

TEST(ZipHelpersTest, IsZipStream)
{
    // Twelve bytes beginning with the local-header signature; the explicit length keeps the
    // embedded zero bytes.
    TBytesStream zipLike(QByteArray("PK\x03\x04\x14\x00\x00\x00rest", 12));
    EXPECT_TRUE(TZipHelper::IsZipStream(zipLike));
    EXPECT_EQ(zipLike.Position(), 0);
    zipLike.SetPosition(5); // 7 bytes left, and not at a signature
    EXPECT_FALSE(TZipHelper::IsZipStream(zipLike));
    // The check reads ahead but puts the stream back where it found it, whether or not it matches.
    EXPECT_EQ(zipLike.Position(), 5);

    TBytesStream shortOne(QByteArray("PK\x03\x04\x14\x00\x00", 7)); // fewer than 8 bytes
    EXPECT_FALSE(TZipHelper::IsZipStream(shortOne));
    EXPECT_EQ(shortOne.Position(), 0);

    TBytesStream slideShow(QByteArray("<?xml version=\"1.0\"?>"));
    EXPECT_FALSE(TZipHelper::IsZipStream(slideShow));
    // A real archive from Python's zipfile.
    TMemoryStream fixture;
    fixture.LoadFromFile(QStringLiteral(QV_TEST_DATA "/zip/python.zip"));
    EXPECT_TRUE(TZipHelper::IsZipStream(fixture));
}

TEST(ZipHelpersTest, AddFileKeepsTheFileDate)
{
    QTemporaryDir dir;
    const QByteArray song = QByteArray("#Title=Amazing Grace\n").repeated(50);
    const QString file = WriteFile(dir, QStringLiteral("song.sng"), song);
    QFile f(file);
    ASSERT_TRUE(f.open(QIODevice::ReadWrite));
    const QDateTime when(QDate(2023, 5, 6), QTime(7, 8, 9));
    ASSERT_TRUE(f.setFileTime(when, QFileDevice::FileModificationTime));
    f.close();

    const QString archive = dir.filePath(QStringLiteral("package.zip"));
    {
        TZipForge zip;
        zip.SetFileName(archive);
        zip.OpenArchive(fmCreate);
        TZipHelper helper(zip);
        helper.AddFile(file, QStringLiteral("Songs\\song.sng"));
        helper.AddFile(file, QStringLiteral("Songs/copy.sng"), 0x10021); // the 0x10000 bit is not stored
        // A missing source throws EFOpenError and adds nothing, so the archive ends with two
        // entries.
        EXPECT_THROW(helper.AddFile(dir.filePath(QStringLiteral("missing")), QStringLiteral("x")), EFOpenError);
        zip.CloseArchive();
    }
    TZipForge zip;
    zip.SetFileName(archive);
    zip.OpenArchive(fmOpenRead);
    TZipHelper helper(zip);
    EXPECT_EQ(zip.FileCount(), 2);
    EXPECT_TRUE(helper.FileExists(QStringLiteral("Songs/song.sng")));
    // Backslashes match like slashes and a wildcard matches within the folder, but "*.sng" finds
    // nothing because the entries sit in Songs.
    EXPECT_TRUE(helper.FileExists(QStringLiteral("Songs\\*.sng")));
    EXPECT_FALSE(helper.FileExists(QStringLiteral("*.sng")));
    EXPECT_EQ(Seconds(helper.FileAgeInZip(QStringLiteral("Songs/song.sng"))), Seconds(Dt(2023, 5, 6, 7, 8, 9)));
    // An absent entry yields 0.0 instead of throwing.
    EXPECT_EQ(helper.FileAgeInZip(QStringLiteral("absent")), 0.0);
    TMemoryStream out;
    zip.ExtractToStream(QStringLiteral("Songs/copy.sng"), out);
    EXPECT_EQ(out.Bytes(), song);

    // Python reads the MS-DOS date (2-second steps) that other tools show.
    const QString python = QStandardPaths::findExecutable(QStringLiteral("python3"));
    // The checks above still count; only the Python comparison is skipped.
    if (python.isEmpty())
        GTEST_SKIP() << "python3 is not installed";
    QProcess p;
    p.start(python, {QStringLiteral("-c"), QStringLiteral("import sys, zipfile; print(zipfile.ZipFile(sys.argv[1]).getinfo('Songs/song.sng').date_time)"), archive});
    ASSERT_TRUE(p.waitForFinished(30000));
    // The DOS field keeps only even seconds, so 9 becomes 8, while FileAgeInZip above still
    // reports 9.
    EXPECT_EQ(p.readAll().trimmed(), QByteArray("(2023, 5, 6, 7, 8, 8)"));
}

TEST(ZipHelpersTest, AddStreamAndAddFromZipKeepDates)
{
    QTemporaryDir dir;
    const QString source = dir.filePath(QStringLiteral("source.zip"));
    const TDateTime when = Dt(2024, 2, 22, 12, 0, 1); // an odd second survives
    {
        TZipForge zip;
        zip.SetFileName(source);
        zip.SetCompressionLevel(clNormal);
        zip.OpenArchive(fmCreate);
        TBytesStream data(QByteArray("<slideshow/>").repeated(30));
        data.SetPosition(100); // added from position 0 all the same
        TZipHelper(zip).AddStream(data, QStringLiteral("SlideShow.qvss"), when);
    }
    const QString copy = dir.filePath(QStringLiteral("copy.zip"));
    {
        TZipForge zip;
        zip.SetFileName(copy);
        zip.OpenArchive(fmCreate);
        // The entry is found regardless of case, and it is stored under the new name in Files.
        TZipHelper(zip).AddFromZip(source, QStringLiteral("slideshow.QVSS"), QStringLiteral("ignored.zip"), QStringLiteral("Files/show.qvss"));
    }
    TZipForge zip;
    zip.SetFileName(copy);
    zip.OpenArchive(fmOpenRead);
    TZipHelper helper(zip);
    EXPECT_EQ(Seconds(helper.FileAgeInZip(QStringLiteral("Files/show.qvss"))), Seconds(when));
    TMemoryStream out;
    zip.ExtractToStream(QStringLiteral("Files/show.qvss"), out);
    EXPECT_EQ(out.Bytes(), QByteArray("<slideshow/>").repeated(30));

    TZipForge other;
    other.SetFileName(copy);
    other.OpenArchive(fmOpenReadWrite);
    // Asking for an entry that the source archive lacks throws EZFException.
    EXPECT_THROW(TZipHelper(other).AddFromZip(source, QStringLiteral("absent"), {}, QStringLiteral("x")), EZFException);
}

TEST(ZipHelpersTest, FileAttributes)
{
    QTemporaryDir dir;
    const QString file = WriteFile(dir, QStringLiteral("plain.txt"), "x");
    EXPECT_EQ(TZipHelper::FileGetAttr(file), 0x20);
    // Only the 0x10 bit is compared for a directory, while a plain file must give exactly 0x20 and
    // a missing path -1.
    EXPECT_EQ(TZipHelper::FileGetAttr(dir.path()) & 0x10, 0x10);
    EXPECT_EQ(TZipHelper::FileGetAttr(dir.filePath(QStringLiteral("missing"))), -1);
}

} // namespace
