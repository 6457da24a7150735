/*
 * Tests the zip component TZipForge and the lower-level TZipFile it exposes. Archives are built in
 * memory or on disk with Build and Add, then read back with Extract, FindFirst and FindNext, or by
 * index. When unzip, zipinfo or python3 are installed, their output is compared with what the
 * component wrote or read. Get16/Get32/Set16/Set32 patch little-endian header fields at fixed
 * offsets, so damaged archives can be made from good ones. Dt and DtText convert between TDateTime
 * day counts and readable text for the date checks.
 */
#include "Compat/WinApi/ZipForge.h"

#include "Platform/Rtl/Streams.h"

#include <QCryptographicHash>
#include <QDate>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTextStream>
#include <ctime>
#include <map>
#include <gtest/gtest.h>
#include <zlib.h>

namespace {

// TDateTime counts days from 1899-12-30, with the time of day as the fraction. For example
// Dt(1899, 12, 31, 12) = 1 + 43200 / 86400 = 1.5.
TDateTime Dt(int y, int m, int d, int h = 0, int n = 0, int s = 0)
{
    return double(QDate(y, m, d).toJulianDay() - QDate(1899, 12, 30).toJulianDay()) + (h * 3600 + n * 60 + s) / 86400.0;
}

QString DtText(TDateTime t)
{
    // Rounds to whole seconds before splitting, so a value just below a second boundary is not
    // shown one second early. For example 1.5 gives 129600 s, which is day 1 (1899-12-31) plus
    // 43200 s, shown as "1899-12-31 12:00:00".
    const int64_t seconds = std::llround(t * 86400.0);
    const QDate date = QDate(1899, 12, 30).addDays(seconds / 86400);
    const int64_t sec = seconds % 86400;
    return QStringLiteral("%1 %2:%3:%4").arg(date.toString(Qt::ISODate))
        .arg(sec / 3600, 2, 10, QLatin1Char('0')).arg(sec / 60 % 60, 2, 10, QLatin1Char('0')).arg(sec % 60, 2, 10, QLatin1Char('0'));
}

// QV_TEST_DATA is a string literal macro, joined at compile time with "/zip/" to give the fixture
// folder.
QString Fixture(const QString& name) { return QStringLiteral(QV_TEST_DATA "/zip/") + name; }

// Runs an outside tool; the test is skipped when the tool is not installed.
struct TToolRun {
    // False when the tool is not on PATH; then ExitCode stays -1 and both outputs stay empty.
    bool Found = false;
    int ExitCode = -1;
    QString Output;
    // The exact bytes the tool printed, for binary comparisons; Output is the same bytes decoded
    // as UTF-8.
    QByteArray Raw;
};
TToolRun RunTool(const QString& tool, const QStringList& args, const QString& workDir = {})
{
    TToolRun run;
    const QString path = QStandardPaths::findExecutable(tool);
    if (path.isEmpty())
        return run;
    run.Found = true;
    QProcess p;
    // stderr is merged into the same channel, so error text shows in the failure messages. It
    // would also land in Raw when a tool writes binary data to stdout.
    p.setProcessChannelMode(QProcess::MergedChannels);
    if (!workDir.isEmpty())
        p.setWorkingDirectory(workDir);
    p.start(path, args);
    // Waits at most 30 seconds; the exit code and output are read whatever the outcome.
    p.waitForFinished(30000);
    run.ExitCode = p.exitCode();
    run.Raw = p.readAll();
    run.Output = QString::fromUtf8(run.Raw);
    return run;
}
// Expands to an if with GTEST_SKIP, which returns from the test, so checks after it run only when
// the tool exists. The tool argument must be a string literal because it is pasted next to another
// literal.
#define REQUIRE_TOOL(run, tool)                                                         \
    if (!(run).Found)                                                                   \
        GTEST_SKIP() << tool " is not installed (Debian packages zip, unzip, python3)"

// Every seventh byte comes from the pseudo-random state and the rest cycle through 'a'..'m', so
// the data compresses only partly. The same size and seed always give the same bytes, which lets
// tests call Pattern twice and compare the results.
QByteArray Pattern(int size, int seed = 1)
{
    QByteArray b(size, Qt::Uninitialized);
    uint32_t x = uint32_t(seed) * 2654435761u;
    for (int i = 0; i < size; ++i) {
        x = x * 1103515245u + 12345u;
        b[i] = char(i % 7 == 0 ? (x >> 16) : 'a' + i % 13);
    }
    return b;
}

// Builds an archive in memory with the component.
QByteArray Build(const std::function<void(TZipForge&)>& fill, TZFCompressionLevel level = clNormal)
{
    // The returned bytes are taken only after CloseArchive. The tests then read the end record
    // from the last 22 bytes of the result.
    TMemoryStream mem;
    TZipForge zip;
    zip.SetCompressionLevel(level);
    zip.OpenArchive(mem, true);
    fill(zip);
    zip.CloseArchive();
    return mem.Bytes();
}

// The default date is a fixed TDateTime day count, so archives built twice come out
// byte-identical.
void Add(TZipForge& zip, const QString& name, const QByteArray& data, TDateTime when = 45000)
{
    TBytesStream s(data);
    // Position 0 and count 0 take the whole stream; a count of 0 means "to the end of the stream".
    zip.AddFromStream(name, s, true, 0, 0, 32, when);
}

QByteArray Extract(TZipForge& zip, const QString& name)
{
    TMemoryStream out;
    zip.ExtractToStream(name, out);
    return out.Bytes();
}

// Little-endian: the low byte comes first, so the bytes 0x08 0x00 read as 8. The caller keeps at
// and at + 1 within b.
uint16_t Get16(const QByteArray& b, qsizetype at) { return uint16_t(uint8_t(b[at]) | uint8_t(b[at + 1]) << 8); }
uint32_t Get32(const QByteArray& b, qsizetype at) { return Get16(b, at) | uint32_t(Get16(b, at + 2)) << 16; }
void Set16(QByteArray& b, qsizetype at, uint16_t v) { b[at] = char(v); b[at + 1] = char(v >> 8); }
void Set32(QByteArray& b, qsizetype at, uint32_t v) { Set16(b, at, uint16_t(v)); Set16(b, at + 2, uint16_t(v >> 16)); }
// Offset of the central directory of an archive without a comment.
qsizetype CentralStart(const QByteArray& b) { return qsizetype(Get32(b, b.size() - 22 + 16)); }

TEST(ZipForgeTest, ArchivesWeWritePassOtherTools)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("out.zip"));
    const QByteArray text = QByteArray("Amazing grace, how sweet the sound\n").repeated(500);
    const QByteArray noise = Pattern(5000);
    {
        TZipForge zip;
        zip.SetFileName(path);
        zip.OpenArchive(fmCreate);
        zip.SetCompressionLevel(clNormal);
        // Backslashes are stored as forward slashes; the tools below see "Songs/" and
        // "Songs/a.sng".
        Add(zip, QStringLiteral("Songs\\"), {}, Dt(2024, 2, 22, 12, 0, 0));
        Add(zip, QStringLiteral("Songs\\a.sng"), text, Dt(2024, 2, 22, 12, 0, 0));
        // The odd second 59 shows the 2-second steps of the MS-DOS time: Python's date_time reads
        // 58. zipinfo -T and the timestamp extra keep 59.
        Add(zip, QStringLiteral("Songs/Grüße ✝.txt"), "Grüße\n", Dt(2019, 12, 31, 23, 59, 59));
        Add(zip, QStringLiteral("empty.txt"), {}, Dt(2001, 9, 8, 7, 6, 4));
        // The level applies to entries added from here on, so only noise.bin is stored (method 0).
        // The folder and the empty file before it are marked deflated (method 8).
        zip.SetCompressionLevel(clNone);
        Add(zip, QStringLiteral("noise.bin"), noise, Dt(1999, 1, 1, 0, 0, 0));
        zip.CloseArchive();
    }

    // unzip -t checks every entry's CRC and exits with 0 when all pass.
    const TToolRun test = RunTool(QStringLiteral("unzip"), {QStringLiteral("-t"), path});
    REQUIRE_TOOL(test, "unzip");
    EXPECT_EQ(test.ExitCode, 0) << test.Output.toStdString();
    EXPECT_TRUE(test.Output.contains(QStringLiteral("No errors detected"))) << test.Output.toStdString();

    // zipinfo shows the date of every entry (-T: decimal; the exact second from the timestamp extra)
    // and the methods.
    const TToolRun info = RunTool(QStringLiteral("zipinfo"), {QStringLiteral("-T"), path});
    REQUIRE_TOOL(info, "zipinfo");
    EXPECT_EQ(info.ExitCode, 0) << info.Output.toStdString();
    // Each row is the method, the date as yyyymmdd.hhmmss, and the name; contains() avoids
    // depending on zipinfo's other columns.
    for (const char* row : {"defN 20240222.120000 Songs/a.sng", "stor 19990101.000000 noise.bin",
                            "defN 20010908.070604 empty.txt", "defN 20191231.235959 Songs/Grüße ✝.txt"})
        EXPECT_TRUE(info.Output.contains(QString::fromUtf8(row))) << row << "\n" << info.Output.toStdString();

    // Python reads the UTF-8 flag, the dates (with the exact second in the timestamp extra) and the bytes.
    const QString script = QStringLiteral(
        "import sys, zipfile, struct\n"
        "z = zipfile.ZipFile(sys.argv[1])\n"
        "assert z.testzip() is None\n"
        "for i in z.infolist():\n"
        "    assert i.extra[:5] == b'UT\\x05\\x00\\x01'\n"
        "    print(i.filename, i.compress_type, '%04d%02d%02d%02d%02d%02d' % i.date_time, len(z.read(i)),"
        " struct.unpack('<i', i.extra[5:9])[0])\n");
    // The script asserts that each entry's extra field starts with the extended timestamp header
    // that holds only the modification time. It prints name, method, MS-DOS date, unpacked length
    // and the signed 32-bit POSIX time.
    const TToolRun py = RunTool(QStringLiteral("python3"), {QStringLiteral("-c"), script, path});
    REQUIRE_TOOL(py, "python3");
    ASSERT_EQ(py.ExitCode, 0) << py.Output.toStdString();
    // mktime reads the fields as local time and, with tm_isdst -1, works out daylight saving
    // itself. The expected POSIX times therefore follow the test machine's time zone, as the
    // component's must.
    auto epoch = [](int y, int m, int d, int h, int n, int s) {
        struct tm tm {};
        tm.tm_year = y - 1900, tm.tm_mon = m - 1, tm.tm_mday = d, tm.tm_hour = h, tm.tm_min = n, tm.tm_sec = s, tm.tm_isdst = -1;
        return QString::number(int64_t(mktime(&tm)));
    };
    // "Grüße\n" is 8 bytes in UTF-8: G, r, two for ü, two for ß, e and the newline. The folder and
    // the empty file still report method 8.
    const QStringList expected = {
        QStringLiteral("Songs/ 8 20240222120000 0 ") + epoch(2024, 2, 22, 12, 0, 0),
        QStringLiteral("Songs/a.sng 8 20240222120000 %1 ").arg(text.size()) + epoch(2024, 2, 22, 12, 0, 0),
        QStringLiteral("Songs/Grüße ✝.txt 8 20191231235958 8 ") + epoch(2019, 12, 31, 23, 59, 59),
        QStringLiteral("empty.txt 8 20010908070604 0 ") + epoch(2001, 9, 8, 7, 6, 4),
        QStringLiteral("noise.bin 0 19990101000000 5000 ") + epoch(1999, 1, 1, 0, 0, 0),
    };
    // trimmed drops the final newline, so the split gives exactly one row per entry. The order
    // must match the order the entries were added in.
    EXPECT_EQ(py.Output.trimmed().split(QLatin1Char('\n')), expected);

    // unzip extracts the same bytes.
    const TToolRun unzip = RunTool(QStringLiteral("unzip"), {QStringLiteral("-q"), path, QStringLiteral("-d"), dir.filePath(QStringLiteral("x"))});
    ASSERT_EQ(unzip.ExitCode, 0) << unzip.Output.toStdString();
    // Only a.sng is compared byte by byte; the other entries are covered by the length and CRC
    // checks above.
    QFile a(dir.filePath(QStringLiteral("x/Songs/a.sng")));
    ASSERT_TRUE(a.open(QIODevice::ReadOnly));
    EXPECT_EQ(a.readAll(), text);
}

// Every entry of archives made by Info-ZIP zip and Python's zipfile (stored and deflated, data
// descriptors, zip64 records, UTF-8 and code-page-437 names, empty files, folders) reads back
// byte-exact with the date Python reads.
TEST(ZipForgeTest, ReadsArchivesOfOtherTools)
{
    // Each row holds five tab-separated fields: fixture archive, entry name, size, SHA-256 in hex,
    // and the date in ISO form with a 'T'.
    QFile manifest(Fixture(QStringLiteral("manifest.tsv")));
    ASSERT_TRUE(manifest.open(QIODevice::ReadOnly));
    int rows = 0;
    for (const QByteArray& line : manifest.readAll().split('\n')) {
        // Blank lines are skipped, including the one after the last newline.
        if (line.isEmpty())
            continue;
        const QStringList f = QString::fromUtf8(line).split(QLatin1Char('\t'));
        ASSERT_EQ(f.size(), 5);
        SCOPED_TRACE((f[0] + QLatin1Char(' ') + f[1]).toStdString());
        // A new component for each row, so each fixture is opened on its own.
        TZipForge zip;
        zip.SetFileName(Fixture(f[0]));
        zip.OpenArchive(fmOpenRead);
        const QByteArray data = Extract(zip, f[1]);
        EXPECT_EQ(data.size(), f[2].toLongLong());
        EXPECT_EQ(QCryptographicHash::hash(data, QCryptographicHash::Sha256).toHex(), f[3].toLatin1());

        TZFArchiveItem item;
        ASSERT_TRUE(zip.FindFirst(f[1], item));
        // The search splits the name into folder and file; joined again, they must give the full
        // entry name.
        EXPECT_EQ(item.StoredPath + item.FileName, f[1]);
        EXPECT_EQ(item.UncompressedSize, f[2].toLongLong());
        // The MS-DOS date word goes in the high 16 bits and the time word in the low 16, the
        // 32-bit form DosDateTimeToDateTime takes.
        const TDateTime when = DosDateTimeToDateTime(uint32_t(item.LastModFileDate) << 16 | item.LastModFileTime);
        // The manifest's ISO 'T' is replaced by a space to match DtText's form.
        EXPECT_EQ(DtText(when), QString(f[4]).replace(QLatin1Char('T'), QLatin1Char(' ')));
        ++rows;
    }
    // A fixed row count makes a shortened or empty manifest fail instead of passing with fewer
    // checks.
    EXPECT_EQ(rows, 27);
}

// Bytes in front of an archive (a self-extractor's stub) whose offsets were not adjusted.
TEST(ZipForgeTest, ReadsArchivesAfterOtherBytes)
{
    QFile f(Fixture(QStringLiteral("python.zip")));
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QByteArray plain = f.readAll();
    TBytesStream original(plain);
    // 100 '#' bytes are put in front while the offsets inside the archive stay as they were.
    // Entries read by index must still give the same bytes as the unshifted copy.
    TBytesStream prefixed(QByteArray(100, '#') + plain);
    TZipForge a, b;
    a.OpenReadOnly(original);
    b.OpenReadOnly(prefixed);
    ASSERT_EQ(b.FileCount(), a.FileCount());
    for (int i = 0; i < a.FileCount(); ++i) {
        TMemoryStream fromA, fromB;
        a.ExtractToStream(i, fromA);
        b.ExtractToStream(i, fromB);
        EXPECT_EQ(fromB.Bytes(), fromA.Bytes());
    }
}

TEST(ZipForgeTest, NamesSeparatorsAndLookup)
{
    TMemoryStream mem;
    TZipForge zip;
    zip.OpenArchive(mem, true);
    Add(zip, QStringLiteral("Songs\\a.sng"), "song");
    Add(zip, QStringLiteral("Songs\\Deep\\b.sng"), "deeper");
    zip.CloseArchive();

    zip.OpenReadOnly(mem);
    EXPECT_EQ(zip.FileCount(), 2);
    // TZipFile reports the stored name, with the backslash written as '/'.
    EXPECT_EQ(zip.ZipFile()->FileName(0), QStringLiteral("Songs/a.sng"));
    TZFArchiveItem item;
    // A mask with a backslash matches the stored forward slash. FindNext then fails because
    // Songs/Deep/b.sng is in another folder.
    ASSERT_TRUE(zip.FindFirst(QStringLiteral("Songs\\*.sng"), item));
    EXPECT_EQ(item.FileName, QStringLiteral("a.sng"));
    EXPECT_EQ(item.StoredPath, QStringLiteral("Songs/"));
    EXPECT_FALSE(zip.FindNext(item)); // the deeper entry is in another folder
    // Lookup by name ignores case here: "songs/A.SNG" finds "Songs/a.sng".
    EXPECT_EQ(Extract(zip, QStringLiteral("songs/A.SNG")), QByteArray("song"));

    // Extracting by the backslash name raises EZFException with native error 6. While the
    // component has no name, the message has no prefix.
    try {
        Extract(zip, QStringLiteral("Songs\\a.sng"));
        FAIL() << "no exception";
    } catch (const EZFException& e) {
        EXPECT_EQ(e.Message(), QStringLiteral("Unexpected nil pointer - Native error: 00006"));
        EXPECT_EQ(e.NativeError, 6);
        EXPECT_NE(e.ErrorCode, 0);
    }
    // Once the component has a name, the same error message starts with that name and ": ".
    zip.SetName(QStringLiteral("ZipForge1"));
    try {
        Extract(zip, QStringLiteral("missing"));
        FAIL() << "no exception";
    } catch (const EZFException& e) {
        EXPECT_EQ(e.Message(), QStringLiteral("ZipForge1: Unexpected nil pointer - Native error: 00006"));
    }
}

// Names that differ only by case are two entries: a walk over the archive extracts each by its
// index and gets its own bytes, where the lookup by name finds the first of them for both.
TEST(ZipForgeTest, EntriesWhoseNamesDifferByCaseKeepTheirOwnBytes)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("case.zip"));
    const QByteArray upper = "<p>Index page</p>", lower = QByteArray("<p>index page, longer</p>").repeated(50);
    {
        TZipForge zip;
        zip.SetFileName(path);
        zip.OpenArchive(fmCreate);
        zip.SetCompressionLevel(clNormal);
        // There is no CloseArchive: the component's destructor at the end of this block closes the
        // archive.
        Add(zip, QStringLiteral("Index.html"), upper);
        Add(zip, QStringLiteral("index.html"), lower);
    }
    TZipForge zip;
    zip.SetFileName(path);
    zip.OpenArchive(fmOpenRead);
    ASSERT_EQ(zip.FileCount(), 2);
    std::map<QString, QByteArray> unpacked;
    TZFArchiveItem item;
    // A walk with "*.*" visits both root entries. Handle.ItemNo is the index of the current entry,
    // so extracting by it keeps the two same-named entries apart.
    for (bool found = zip.FindFirst(QStringLiteral("*.*"), item); found; found = zip.FindNext(item)) {
        TMemoryStream out;
        zip.ExtractToStream(item.Handle.ItemNo, out);
        // The map key keeps the exact case, so the two entries land under two keys.
        unpacked[item.StoredPath + item.FileName] = out.Bytes();
    }
    EXPECT_EQ(unpacked[QStringLiteral("Index.html")], upper);
    EXPECT_EQ(unpacked[QStringLiteral("index.html")], lower);
    // Lookup by name ignores case and stops at the first match, which is Index.html.
    EXPECT_EQ(Extract(zip, QStringLiteral("INDEX.HTML")), upper); // by name: the first that matches
    TMemoryStream out;
    // Index 2 is one past the last of the two entries.
    EXPECT_THROW(zip.ExtractToStream(2, out), EZipException);

    // unzip agrees on both entries.
    const TToolRun test = RunTool(QStringLiteral("unzip"), {QStringLiteral("-t"), path});
    REQUIRE_TOOL(test, "unzip");
    EXPECT_EQ(test.ExitCode, 0) << test.Output.toStdString();
    for (const auto& [name, bytes] : unpacked) {
        // unzip -p writes the entry to stdout; Raw is compared so the bytes are not changed by
        // UTF-8 decoding.
        const TToolRun cat = RunTool(QStringLiteral("unzip"), {QStringLiteral("-p"), path, name});
        EXPECT_EQ(cat.Raw, bytes) << name.toStdString();
    }
}

TEST(ZipForgeTest, CompressionLevelsAndRanges)
{
    const QByteArray text = QByteArray("Holy, holy, holy\n").repeated(200);
    // Builds an archive holding only t.txt, at the given level.
    auto one = [&](TZFCompressionLevel level) { return Build([&](TZipForge& z) { Add(z, QStringLiteral("t.txt"), text); }, level); };
    const QByteArray stored = one(clNone);
    // Offset 8 of the first local header, which starts the archive at 0, holds the method: 0
    // stored, 8 deflated.
    EXPECT_EQ(Get16(stored, 8), 0); // method in the local header
    const QByteArray fastest = one(clFastest);
    EXPECT_EQ(Get16(fastest, 8), 8);
    // The test expects every deflating level to give a byte-identical archive.
    EXPECT_EQ(one(clNormal), fastest);
    EXPECT_EQ(one(clMax), fastest);
    EXPECT_LT(fastest.size(), stored.size());

    // Position 10 and count 0 of a 100-byte stream: bytes 10..99.
    const QByteArray hundred = Pattern(100);
    TMemoryStream mem;
    TZipForge zip;
    zip.OpenArchive(mem, true);
    TBytesStream src(hundred);
    // The same source is used twice with explicit positions. Position 10, count 0 takes the 90
    // bytes 10..99; position 20, count 5 takes bytes 20..24.
    zip.AddFromStream(QStringLiteral("tail"), src, false, 10, 0, 32, 45000);
    zip.AddFromStream(QStringLiteral("middle"), src, false, 20, 5, 32, 45000);
    zip.CloseArchive();
    // Reopens the bytes just written, now for reading.
    zip.OpenReadOnly(mem);
    EXPECT_EQ(Extract(zip, QStringLiteral("tail")), hundred.mid(10));
    EXPECT_EQ(Extract(zip, QStringLiteral("middle")), hundred.mid(20, 5));
}

TEST(ZipForgeTest, SearchRecordAndFolders)
{
    TMemoryStream mem;
    // Build's bytes are copied into mem before the component opens it.
    mem.WriteBytes(Build([](TZipForge& z) {
        Add(z, QStringLiteral("Songs/"), {});
        Add(z, QStringLiteral("Songs/a.sng"), QByteArray(1000, 'x'), Dt(2024, 2, 22, 12, 0, 0));
        Add(z, QStringLiteral("Songs/empty.sng"), {});
        Add(z, QStringLiteral("Songs/Deep/c.sng"), "c");
    }));
    TZipForge zip;
    zip.OpenReadOnly(mem);
    TZFArchiveItem item;
    // A mask without a folder matches only root entries, and every entry here is under Songs. The
    // failed search still leaves its mask in the search record.
    EXPECT_FALSE(zip.FindFirst(QStringLiteral("*.*"), item)); // nothing at the root
    EXPECT_EQ(item.Handle.CFindMask, QStringLiteral("*.*"));

    QStringList found;
    // The lower-case folder matches Songs. The folder entry itself comes back with an empty
    // FileName, and Songs/Deep/c.sng is left out.
    for (bool ok = zip.FindFirst(QStringLiteral("songs/*.*"), item); ok; ok = zip.FindNext(item))
        found << item.StoredPath + QLatin1Char('|') + item.FileName;
    EXPECT_EQ(found, (QStringList {QStringLiteral("Songs/|"), QStringLiteral("Songs/|a.sng"), QStringLiteral("Songs/|empty.sng")}));

    ASSERT_TRUE(zip.FindFirst(QStringLiteral("Songs/a.sng"), item));
    EXPECT_EQ(item.UncompressedSize, 1000);
    // 1000 equal bytes deflate to a few bytes, so the rate is above 90.
    EXPECT_GT(item.CompressionRate, 90.0);
    EXPECT_FALSE(item.Encrypted);
    // ItemNo 1 because a.sng is the second entry added.
    EXPECT_EQ(item.Handle.ItemNo, 1);
    // The CRC is recomputed with zlib over the same 1000 bytes.
    EXPECT_EQ(uint32_t(item.CRC), uint32_t(crc32(0, reinterpret_cast<const Bytef*>(QByteArray(1000, 'x').constData()), 1000)));
    // The standard MS-DOS date and time: 2024-02-22 12:00:00.
    EXPECT_EQ(item.LastModFileDate, (44 << 9) | (2 << 5) | 22);
    EXPECT_EQ(item.LastModFileTime, 12 << 11);
    ASSERT_TRUE(zip.FindFirst(QStringLiteral("Songs/empty.sng"), item));
    // An empty entry reports a rate of 0.0.
    EXPECT_EQ(item.CompressionRate, 0.0);
}

// One row of the table: a mask, a name, and whether the name must match.
struct TMaskCase {
    const char* Mask;
    const char* Name;
    bool Matches;
};

// Folders compare without regard to case; names are case-sensitive patterns with literal brackets.
constexpr TMaskCase MaskCases[] = {
    {"*.*", "a.sng", true},
    {"*.*", "noext", true},
    {"*.*", "Songs/a.sng", false},
    {"Songs/*.*", "Songs/", true},
    {"Songs/*.*", "SONGS/a.sng", true},
    {"Songs/*.*", "Songs/Deep/a.sng", false},
    {"*.sng", "x.sng", true},
    {"*.SNG", "x.sng", false},
    {"a[1].txt", "a[1].txt", true},
    {"a[1].txt", "a1.txt", false},
    {"a?.txt", "ab.txt", true},
    {"a?.txt", "a.txt", false},
    {"*", "", true},
    {"a*", "", false},
    {"Grüße.txt", "Grüße.txt", true},
    {"Gru\xcc\x88\xc3\x9f" "e.txt", "Grüße.txt", true}, // decomposed and precomposed are one name
    {"ÄPFEL/*.txt", "äpfel/x.txt", true},               // folders: Unicode case-insensitive
    {"*.txt", "ä.TXT", false},
    {"Songs/a.sng", "Songs/a.sng", true},
    {"Songs/a.sng", "Songs/b.sng", false},
};

TEST(ZipForgeTest, MaskMatchingTable)
{
    for (const TMaskCase& c : MaskCases)
        EXPECT_EQ(TZipForge::MatchesMask(QString::fromUtf8(c.Mask), QString::fromUtf8(c.Name)), c.Matches)
            << "mask " << c.Mask << " name " << c.Name;
    // Even "*" must not match a 1100-character name.
    const QString longName = QString(1100, QLatin1Char('x'));
    EXPECT_FALSE(TZipForge::MatchesMask(QStringLiteral("*"), longName)); // beyond the file system's name size
}

// Entries that older versions of this program wrote hold a POSIX time in the date field; they read
// back with their real date.
TEST(ZipForgeTest, ReadsOldPosixDates)
{
    struct tm tm {};
    tm.tm_year = 2024 - 1900, tm.tm_mon = 1, tm.tm_mday = 22, tm.tm_hour = 12, tm.tm_isdst = -1;
    // The raw POSIX time of local 2024-02-22 12:00 (about 1708600000) is stored where the MS-DOS
    // date and time go. Its high 16 bits give month 14, not a valid MS-DOS date.
    const uint32_t posix = uint32_t(mktime(&tm));
    // A POSIX time whose bits also form a valid MS-DOS date (2015-07-01 08:30:16).
    const uint32_t posix2 = (35u << 25) | (7u << 21) | (1u << 16) | (8u << 11) | (30u << 5) | 8u;
    // The value is a valid MS-DOS date, so this entry can be read either way.
    ASSERT_NE(DosDateTimeToDateTime(posix2), 0.0);
    const time_t t2 = time_t(posix2);
    // localtime_r gives the local reading of the value as a POSIX time. The seconds are rounded
    // down to even, as an MS-DOS time holds them.
    localtime_r(&t2, &tm);
    const QString expected2 = QStringLiteral("%1-%2-%3 %4:%5:%6").arg(tm.tm_year + 1900).arg(tm.tm_mon + 1, 2, 10, QLatin1Char('0'))
        .arg(tm.tm_mday, 2, 10, QLatin1Char('0')).arg(tm.tm_hour, 2, 10, QLatin1Char('0')).arg(tm.tm_min, 2, 10, QLatin1Char('0'))
        .arg(tm.tm_sec / 2 * 2, 2, 10, QLatin1Char('0'));

    TMemoryStream mem;
    {
        // Entries are written through TZipFile directly, so the headers carry the raw value as
        // given.
        TZipFile old;
        old.Open(&mem, TZipMode::zmWrite);
        for (auto [name, raw] : {std::pair("a.sng", posix), std::pair("b.sng", posix2)}) {
            TZipHeader h; // as the old component prepared it: UTF-8 flag, no extra field, no attributes
            h.Flag = ZipFlagUtf8;
            h.CompressionMethod = ZipMethodDeflate;
            h.ModifiedDateTime = raw;
            h.FileName = name;
            TBytesStream data(QByteArray("old"));
            // Adds 3 bytes from position 0 of the data stream.
            old.Add(data, 0, 3, h);
        }
        old.Close();
    }
    TZipForge zip;
    zip.OpenReadOnly(mem);
    TZFArchiveItem item;
    ASSERT_TRUE(zip.FindFirst(QStringLiteral("a.sng"), item));
    EXPECT_EQ(DtText(DosDateTimeToDateTime(uint32_t(item.LastModFileDate) << 16 | item.LastModFileTime)), QStringLiteral("2024-02-22 12:00:00"));
    // The test expects the POSIX reading for the ambiguous entry as well.
    EXPECT_EQ(DtText(zip.ZipFile()->ModifiedDateTime(1)), expected2);
}

TEST(ZipForgeTest, DosDateConversions)
{
    // 12:00:01 stores a seconds field of 0, since 1 / 2 truncates; the other fields are 44 (2024),
    // 2, 22 and 12.
    EXPECT_EQ(DateTimeToDosDateTime(Dt(2024, 2, 22, 12, 0, 1)), uint32_t((44 << 25) | (2 << 21) | (22 << 16) | (12 << 11)));
    // 2107-12-31 23:59:58 is the largest value the fields hold (year 127 after 1980) and
    // round-trips exactly.
    EXPECT_EQ(DtText(DosDateTimeToDateTime(DateTimeToDosDateTime(Dt(2107, 12, 31, 23, 59, 58)))), QStringLiteral("2107-12-31 23:59:58"));
    // Day 0 (1899-12-30) comes before the MS-DOS range and clamps to its first second.
    EXPECT_EQ(DtText(DosDateTimeToDateTime(DateTimeToDosDateTime(0))), QStringLiteral("1980-01-01 00:00:00")); // clamped
    // 2200 clamps to the largest value.
    EXPECT_EQ(DtText(DosDateTimeToDateTime(DateTimeToDosDateTime(Dt(2200, 1, 1)))), QStringLiteral("2107-12-31 23:59:58"));
    // An impossible date decodes to 0.0 instead of a rolled-over day.
    EXPECT_EQ(DosDateTimeToDateTime((44u << 25) | (2u << 21) | (30u << 16)), 0.0); // 30 February
    EXPECT_EQ(DosDateTimeToDateTime(0), 0.0);
}

TEST(ZipForgeTest, CodePage437MatchesPython)
{
    // All 256 byte values. Decoding then encoding must give the same bytes back, so the mapping is
    // one-to-one.
    QByteArray all(256, Qt::Uninitialized);
    for (int i = 0; i < 256; ++i)
        all[i] = char(i);
    const QString decoded = DecodeCp437(all);
    EXPECT_EQ(EncodeCp437(decoded), all);
    // A character outside code page 437 is written as '?'.
    EXPECT_EQ(EncodeCp437(QStringLiteral("€")), QByteArray("?"));
    // Python decodes the same bytes with its own cp437 codec and prints UTF-8, which must equal
    // the component's decoding.
    const TToolRun py = RunTool(QStringLiteral("python3"),
                                {QStringLiteral("-c"), QStringLiteral("import sys; sys.stdout.buffer.write(bytes(range(256)).decode('cp437').encode('utf-8'))")});
    REQUIRE_TOOL(py, "python3");
    EXPECT_EQ(py.Output, decoded);

    // Names are written in code page 437 when the archive's UTF-8 switch is off.
    TMemoryStream mem;
    TZipFile zip;
    // Turned off before Open. EncodeName then gives ü as byte 0x81 in code page 437, which the raw
    // bytes are searched for.
    zip.SetUTF8Support(false);
    zip.Open(&mem, TZipMode::zmWrite);
    TZipHeader h;
    h.FileName = zip.EncodeName(QStringLiteral("Grün.txt"));
    TBytesStream data(QByteArray("x"));
    zip.Add(data, 0, 1, h);
    zip.Close();
    EXPECT_TRUE(mem.Bytes().contains("Gr\x81n.txt"));
}

struct TUnsafeName {
    const char* Name;
    bool Refused;
};

// ".." inside a name part, as in "a..b" or "..a", is accepted. Parent parts with either separator,
// absolute paths, drive letters and the empty name are refused.
constexpr TUnsafeName UnsafeNames[] = {
    {"Songs/a.sng", false}, {"a..b/c", false}, {"..a", false}, {"Songs/", false},
    {"../evil.txt", true}, {"Songs/../../evil.txt", true}, {"Songs\\..\\..\\evil", true}, {"..", true},
    {"/etc/passwd", true}, {"\\evil", true}, {"C:\\evil", true}, {"c:evil", true}, {"", true},
};

TEST(ZipForgeTest, RefusesNamesThatLeaveTheFolder)
{
    for (const TUnsafeName& c : UnsafeNames) {
        SCOPED_TRACE(c.Name);
        if (!c.Refused) {
            // Accepted names must join to a path below /tmp/out/, folder names included.
            const QString path = ZipEntryTargetPath(QStringLiteral("/tmp/out"), QString::fromUtf8(c.Name));
            EXPECT_TRUE(path.startsWith(QStringLiteral("/tmp/out/"))) << path.toStdString();
            continue;
        }
        try {
            ZipEntryTargetPath(QStringLiteral("/tmp/out"), QString::fromUtf8(c.Name));
            ADD_FAILURE() << "accepted";
        } catch (const EZipUnsafeName& e) {
            // The refusal must quote the offending name.
            EXPECT_TRUE(e.Message().contains(QLatin1Char('"') + QString::fromUtf8(c.Name) + QLatin1Char('"'))) << e.what();
        }
    }
    // An archive made by Python with such a name: the search hands it out, the join refuses it.
    const TToolRun py = RunTool(QStringLiteral("python3"),
                                {QStringLiteral("-c"), QStringLiteral("import zipfile, sys\n"
                                                                      "with zipfile.ZipFile(sys.stdout.buffer, 'w') as z: z.writestr('../evil.txt', 'x')")});
    REQUIRE_TOOL(py, "python3");
    ASSERT_EQ(py.ExitCode, 0);
    TBytesStream mem(py.Raw);
    TZipForge zip;
    zip.OpenReadOnly(mem);
    TZFArchiveItem item;
    // The search returns the entry under "../". Only the join with a target folder refuses it.
    ASSERT_TRUE(zip.FindFirst(QStringLiteral("../*.*"), item));
    EXPECT_THROW(ZipEntryTargetPath(QStringLiteral("/tmp/out"), item.StoredPath + item.FileName), EZipUnsafeName);
}

// One crafted fault: a label, a patch applied to a copy of the good archive, the expected message
// part, and whether opening already fails.
struct TDamage {
    const char* What;
    std::function<void(QByteArray&)> Apply;
    const char* Message; // a part of the message that locates the fault
    bool OnOpen;         // raised by opening, else by extracting
};

// Damaged and crafted archives: a clear error that says what is wrong, no crash, no huge allocation.
TEST(ZipForgeTest, DamagedArchivesGiveClearErrors)
{
    const QByteArray text = QByteArray("Be thou my vision\n").repeated(400);
    const QByteArray good = Build([&](TZipForge& z) {
        Add(z, QStringLiteral("a.txt"), text);
        Add(z, QStringLiteral("b.txt"), "second");
    });
    // Valid only because Build writes no archive comment: the end record is the last 22 bytes,
    // with the directory offset at its byte 16.
    const qsizetype cd = CentralStart(good);
    // a.txt's data starts at 44: a 30-byte local header, the 5-byte name, and a 9-byte timestamp
    // extra (4-byte header, flag byte, 4-byte time).
    const qsizetype dataA = 30 + 5 + 9; // local header, name, timestamp extra
    // End record fields counted from the end: size - 14 and size - 12 hold the entry counts, size
    // - 10 the directory size, size - 6 its offset. In the central header, +8 holds the flags, +10
    // the method, +16 the CRC, +20 the packed size, +24 the unpacked size, +28 the name length,
    // and +42 the local header offset.
    const TDamage cases[] = {
        {"empty", [](QByteArray& b) { b.clear(); }, "too few", true},
        {"no end record", [](QByteArray& b) { b = Pattern(5000); }, "no end of central directory", true},
        {"truncated", [](QByteArray& b) { b = b.left(b.size() / 2); }, "no end of central directory", true},
        {"huge count", [](QByteArray& b) { Set16(b, b.size() - 12, 0xFFFE); Set16(b, b.size() - 14, 0xFFFE); }, "cannot fit", true},
        {"directory offset beyond", [](QByteArray& b) { Set32(b, b.size() - 6, 0x7FFFFFF0); }, "runs past", true},
        {"directory size beyond", [](QByteArray& b) { Set32(b, b.size() - 10, 0x7FFFFFF0); }, "runs past", true},
        {"name length beyond", [cd](QByteArray& b) { Set16(b, cd + 28, 0xFFFF); }, "runs past the directory", true},
        {"entry offset beyond", [cd](QByteArray& b) { Set32(b, cd + 42, 0x7FFFFFF0); }, "beyond the entry data", true},
        {"compressed size beyond", [cd](QByteArray& b) { Set32(b, cd + 20, 0x7FFFFFF0); }, "runs into the central directory", true},
        {"overlapping entries", [cd](QByteArray& b) {
             // The second central header follows the first's 46 fixed bytes, 5-byte name and
             // 9-byte extra. Pointing its local offset to 0 makes it share a.txt's place.
             const qsizetype second = cd + 46 + 5 + 9;
             Set32(b, second + 42, 0);
         }, "overlap", true},
        {"damaged deflate data", [dataA](QByteArray& b) {
             // Overwrites 8 bytes of a.txt's deflate data with 0xFF, starting 2 bytes in.
             for (int i = 0; i < 8; ++i)
                 b[dataA + 2 + i] = char(0xFF);
         }, "a.txt", false},
        {"wrong CRC", [cd](QByteArray& b) { Set32(b, cd + 16, Get32(b, cd + 16) ^ 1); }, "CRC-32", false},
        {"inflates to more than recorded", [cd](QByteArray& b) { Set32(b, cd + 24, 100); }, "more than its recorded 100", false},
        {"inflates to less than recorded", [cd](QByteArray& b) { Set32(b, cd + 24, Get32(b, cd + 24) + 10); }, "a.txt", false},
        {"local header missing", [](QByteArray& b) { b[0] = 'X'; }, "no local header", false},
        {"encrypted", [cd](QByteArray& b) { Set16(b, cd + 8, Get16(b, cd + 8) | 1); }, "encrypted", false},
        {"unknown method", [cd](QByteArray& b) { Set16(b, cd + 10, 14); }, "method 14", false},
    };
    // Each case patches a fresh copy. Cases marked OnOpen must throw from OpenReadOnly; the others
    // must open and then throw on extraction.
    for (const TDamage& c : cases) {
        SCOPED_TRACE(c.What);
        QByteArray bad = good;
        c.Apply(bad);
        TBytesStream mem(bad);
        TZipForge zip;
        try {
            zip.OpenReadOnly(mem);
            ASSERT_FALSE(c.OnOpen) << "opened";
            Extract(zip, QStringLiteral("a.txt"));
            ADD_FAILURE() << "extracted";
        } catch (const EZipFormatError& e) {
            EXPECT_TRUE(e.Message().contains(QString::fromLatin1(c.Message))) << e.what();
        } catch (const EReadError& e) {
            ADD_FAILURE() << "stream error instead of a zip error: " << e.what();
        }
    }
}

// Random damage anywhere in real archives: every failure is one of our exceptions (the sanitizers
// of the test build catch any bad memory access on the way).
TEST(ZipForgeTest, RandomDamageGivesExceptionsOnly)
{
    std::vector<QByteArray> archives;
    for (const char* name : {"infozip.zip", "infozip-streamed.zip", "infozip-zip64.zip", "python-streamed.zip"}) {
        QFile f(Fixture(QString::fromLatin1(name)));
        ASSERT_TRUE(f.open(QIODevice::ReadOnly));
        archives.push_back(f.readAll());
    }
    // A fixed seed gives the same damage on every run, so a failure can be repeated.
    uint32_t x = 9;
    // The comma operator steps the state, then returns its upper 24 bits.
    auto next = [&x] { return x = x * 1664525u + 1013904223u, x >> 8; };
    int opened = 0, failed = 0;
    for (int round = 0; round < 1500; ++round) {
        QByteArray bad = archives[size_t(round) % archives.size()];
        const int flips = 1 + int(next() % 4);
        for (int i = 0; i < flips; ++i) {
            // Every third round damages the last 200 bytes, where the end records lie; the others
            // hit anywhere.
            const qsizetype at = round % 3 == 0 ? bad.size() - 1 - qsizetype(next() % 200) : qsizetype(next() % uint32_t(bad.size()));
            // The new byte may equal the old one, so some changes leave the byte as it was.
            bad[at] = char(next());
        }
        TBytesStream mem(bad);
        TZipForge zip;
        try {
            zip.OpenReadOnly(mem);
            ++opened;
            // Each entry is tried on its own, so one failed entry does not hide the others. An
            // exception not derived from Exception would escape and fail the test.
            for (int i = 0; i < zip.FileCount(); ++i) {
                TMemoryStream out;
                try {
                    zip.ExtractToStream(i, out);
                } catch (const Exception&) {
                    ++failed;
                }
            }
        } catch (const Exception&) {
            ++failed;
        }
    }
    // Both counts must be large: the damage should neither always stop opening nor never cause a
    // failure.
    EXPECT_GT(opened, 100);
    EXPECT_GT(failed, 100);
}

TEST(ZipForgeTest, ExtractionStopsAtTheLimits)
{
    const QByteArray zeros(2 << 20, '\0'); // deflates about 1000 to 1
    TBytesStream mem(Build([&](TZipForge& z) {
        Add(z, QStringLiteral("zeros"), zeros);
        Add(z, QStringLiteral("small"), QByteArray(1000, '\0'));
    }));
    TZipForge zip;
    zip.OpenReadOnly(mem);
    TZipLimits& limits = zip.ZipFile()->Limits();
    // With the default limits the 2 MiB entry extracts in full.
    EXPECT_EQ(Extract(zip, QStringLiteral("zeros")), zeros); // within the default limits

    // Entries larger than 1 MiB now get the ratio check, which the zeros fail. The 1000-byte entry
    // stays below the threshold.
    limits.RatioCheckAbove = 1 << 20;
    EXPECT_THROW(Extract(zip, QStringLiteral("zeros")), EZipLimitExceeded);
    EXPECT_EQ(Extract(zip, QStringLiteral("small")).size(), 1000); // small entries skip the ratio check

    // The defaults are restored so each check changes only one limit.
    limits = TZipLimits {};
    // A 1 MiB cap on a 2 MiB entry; the message must name the entry.
    limits.MaxEntrySize = 1 << 20;
    try {
        Extract(zip, QStringLiteral("zeros"));
        FAIL() << "no exception";
    } catch (const EZipLimitExceeded& e) {
        EXPECT_TRUE(e.Message().contains(QStringLiteral("\"zeros\""))) << e.what();
    }
    limits = TZipLimits {};
    // Resetting Limits does not clear the running total: another 2 MiB would pass 3 MiB.
    limits.MaxTotalSize = 3 << 20; // 2 MiB and 1000 bytes were read already
    EXPECT_THROW(Extract(zip, QStringLiteral("zeros")), EZipLimitExceeded);
}

// An entry whose size is left to a data descriptor (0 in the central directory, flag 3 in the
// local header) is held to the same ratio and archive limits while it is read.
TEST(ZipForgeTest, EntriesOfUnknownSizeStayWithinTheLimits)
{
    const QByteArray zeros(2 << 20, '\0');
    QByteArray bytes = Build([&](TZipForge& z) { Add(z, QStringLiteral("zeros"), zeros); });
    const qsizetype cd = CentralStart(bytes);
    // Sets the data-descriptor flag in the local header (offset 6) and in the central header. The
    // central unpacked size is set to 0, so the size is unknown until the entry is read.
    Set16(bytes, 6, Get16(bytes, 6) | ZipFlagDataDescriptor);
    Set16(bytes, cd + 8, Get16(bytes, cd + 8) | ZipFlagDataDescriptor);
    Set32(bytes, cd + 24, 0);
    TBytesStream mem(bytes);
    TZipForge zip;
    zip.OpenReadOnly(mem);
    TZipLimits& limits = zip.ZipFile()->Limits();
    EXPECT_EQ(Extract(zip, QStringLiteral("zeros")), zeros); // within the default limits

    // The ratio check must apply while reading, though the recorded size is 0.
    limits.RatioCheckAbove = 1 << 20;
    try {
        Extract(zip, QStringLiteral("zeros"));
        FAIL() << "the ratio check was skipped";
    } catch (const EZipLimitExceeded& e) {
        EXPECT_TRUE(e.Message().contains(QStringLiteral("\"zeros\""))) << e.what();
    }
    // What was read counts towards the archive's total: a second read would pass 3 MiB.
    zip.OpenReadOnly(mem); // a new archive object with the default limits
    zip.ZipFile()->Limits().MaxTotalSize = 3 << 20;
    // The first 2 MiB fits under 3 MiB; a second read would reach 4 MiB.
    EXPECT_EQ(Extract(zip, QStringLiteral("zeros")).size(), zeros.size());
    EXPECT_THROW(Extract(zip, QStringLiteral("zeros")), EZipLimitExceeded);
}

TEST(ZipForgeTest, ReadWriteAddsToAnExistingArchive)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("rw.zip"));
    {
        TZipForge zip;
        zip.SetFileName(path);
        zip.OpenArchive(fmCreate);
        Add(zip, QStringLiteral("first.txt"), "first");
    } // the destructor closes it
    {
        TZipForge zip;
        zip.SetFileName(path);
        // With no mode the existing file is opened so entries can be added to it.
        zip.OpenArchive();
        EXPECT_EQ(zip.FileCount(), 1);
        Add(zip, QStringLiteral("second.txt"), Pattern(3000));
        // An entry added in this session can be extracted before the archive is closed.
        EXPECT_EQ(Extract(zip, QStringLiteral("second.txt")), Pattern(3000)); // readable before closing
        zip.CloseArchive();
    }
    TZipForge zip;
    zip.SetFileName(path);
    // Opened for reading only, so adding must throw.
    zip.OpenArchive(fmOpenRead | fmShareDenyWrite);
    EXPECT_EQ(zip.FileCount(), 2);
    EXPECT_EQ(Extract(zip, QStringLiteral("first.txt")), QByteArray("first"));
    EXPECT_EQ(Extract(zip, QStringLiteral("second.txt")), Pattern(3000));
    EXPECT_THROW(Add(zip, QStringLiteral("third.txt"), "x"), EZipException); // opened for reading
    zip.CloseArchive();

    // unzip checks the archive written over two sessions.
    const TToolRun test = RunTool(QStringLiteral("unzip"), {QStringLiteral("-t"), path});
    REQUIRE_TOOL(test, "unzip");
    EXPECT_EQ(test.ExitCode, 0) << test.Output.toStdString();
}

// An archive opened by its file name is named in every message, whether the fault is found
// while opening, extracting or adding.
TEST(ZipForgeTest, MessagesNameTheFileThatWasOpened)
{
    QTemporaryDir dir;
    // Writes the bytes to a file in the temporary folder and returns its path. QFile closes the
    // file when the lambda returns.
    auto write = [&](const char* name, const QByteArray& bytes) {
        const QString path = dir.filePath(QString::fromLatin1(name));
        QFile f(path);
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
        return path;
    };
    const QByteArray good = Build([](TZipForge& z) { Add(z, QStringLiteral("a.txt"), QByteArray("Be thou my vision\n").repeated(40)); });
    QByteArray badCrc = good;
    const qsizetype cd = CentralStart(badCrc);
    // Flips the lowest CRC bit of the only entry in its central header.
    Set32(badCrc, cd + 16, Get32(badCrc, cd + 16) ^ 1);
    const QString notZip = write("notes.txt", "just some text, no archive");
    const QString damaged = write("damaged.zip", badCrc);
    const QString fine = write("fine.zip", good);
    // Returns the message of any Exception the action throws, or a marker text when none is
    // thrown.
    auto messageOf = [](const std::function<void()>& action) -> QString {
        try {
            action();
        } catch (const Exception& e) {
            return e.Message();
        }
        return QStringLiteral("(no exception)");
    };
    TZipForge zip;
    zip.SetFileName(notZip);
    // Opening a file that is not an archive fails, and the message starts with the quoted path.
    const QString m1 = messageOf([&] { zip.OpenArchive(fmOpenRead); });
    EXPECT_TRUE(m1.startsWith(QLatin1Char('"') + notZip + QStringLiteral("\" is not a zip archive"))) << m1.toStdString();
    zip.SetFileName(damaged);
    // The damaged archive opens; its CRC fault shows only on extraction.
    zip.OpenArchive(fmOpenRead);
    const QString m2 = messageOf([&] { Extract(zip, QStringLiteral("a.txt")); });
    EXPECT_TRUE(m2.contains(QLatin1Char('"') + damaged + QLatin1Char('"')) && m2.contains(QStringLiteral("CRC-32"))) << m2.toStdString();
    // The archive is open for reading, so adding fails, and that message must name the file too.
    const QString m3 = messageOf([&] { Add(zip, QStringLiteral("b.txt"), "x"); });
    EXPECT_TRUE(m3.contains(QLatin1Char('"') + damaged + QLatin1Char('"'))) << m3.toStdString();
    zip.SetFileName(fine);
    zip.OpenArchive(fmOpenReadWrite);
    TBytesStream tiny("abc");
    // Position 2 with count 5 asks for bytes past the end of a 3-byte stream. The message must
    // name both the archive and the entry.
    const QString m4 = messageOf([&] { zip.AddFromStream(QStringLiteral("c.txt"), tiny, true, 2, 5, 32, 45000); });
    EXPECT_TRUE(m4.contains(QLatin1Char('"') + fine + QLatin1Char('"')) && m4.contains(QStringLiteral("\"c.txt\""))) << m4.toStdString();
    // Index 7 does not exist in an archive of one entry.
    const QString m5 = messageOf([&] { TMemoryStream out; zip.ExtractToStream(7, out); });
    EXPECT_TRUE(m5.contains(QLatin1Char('"') + fine + QLatin1Char('"'))) << m5.toStdString();
    for (const QString& m : {m1, m2, m3, m4, m5})
        EXPECT_FALSE(m.contains(QStringLiteral("\"stream\""))) << m.toStdString();
    // An archive in a stream of the caller's is still "stream".
    TBytesStream mem(badCrc);
    zip.OpenReadOnly(mem);
    // An archive read from a caller's stream is called "stream" in messages.
    EXPECT_TRUE(messageOf([&] { Extract(zip, QStringLiteral("a.txt")); }).startsWith(QStringLiteral("\"stream\": entry \"a.txt\"")));
}

TEST(ZipForgeTest, OpenErrors)
{
    TZipForge zip;
    // Asking for the count before anything is opened throws.
    EXPECT_THROW(zip.FileCount(), EZipException);
    zip.SetFileName(QStringLiteral("/nonexistent/x.zip"));
    EXPECT_THROW(zip.OpenArchive(fmOpenRead), EFOpenError);
    // fmOpenWrite on its own is rejected.
    EXPECT_THROW(zip.OpenArchive(uint16_t(fmOpenWrite)), EZipException); // not a mode the component opens
    TZFArchiveItem item;
    // After the failed opens the component is still closed, so a search throws.
    EXPECT_THROW(zip.FindFirst(QStringLiteral("*.*"), item), EZipException);
}

// More than 65,535 entries need the zip64 end records; Python and unzip read them.
TEST(ZipForgeTest, ManyEntriesUseZip64EndRecords)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("many.zip"));
    // 70000 is more than the 65535 that the 16-bit count fields of the end record hold.
    constexpr int Count = 70000;
    {
        TZipForge zip;
        zip.SetFileName(path);
        zip.OpenArchive(fmCreate);
        // One empty stream serves every entry, and count 0 takes all of it, so each entry is
        // empty. The names 0..69999 are all different.
        TBytesStream empty;
        for (int i = 0; i < Count; ++i)
            zip.AddFromStream(QString::number(i), empty, false, 0, 0, 32, 45000);
    }
    TZipForge zip;
    zip.SetFileName(path);
    zip.OpenArchive(fmOpenRead);
    EXPECT_EQ(zip.FileCount(), Count);
    zip.CloseArchive();
    const TToolRun py = RunTool(QStringLiteral("python3"),
                                {QStringLiteral("-c"), QStringLiteral("import sys, zipfile; z = zipfile.ZipFile(sys.argv[1]); print(len(z.infolist()), z.testzip())"), path});
    REQUIRE_TOOL(py, "python3");
    // Python must count every entry, and testzip returning None means every CRC checked out.
    EXPECT_EQ(py.Output.trimmed(), QStringLiteral("70000 None"));
}

} // namespace
