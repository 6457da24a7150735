/*
 * Checks the Mach-O reader and patcher against fixture executables. The library list and UUID it
 * loads are compared with committed llvm-objdump listings, and the symbol table it prints is
 * compared with llvm-nm listings. Its resource and symbol moves, library patching and error
 * handling are checked on copies of the fixtures. Helper functions turn tool text into plain
 * structs and maps, and the fixture class gives each test a fresh temporary directory, so
 * rewritten files are never the committed originals. Where an installed llvm tool is found, its
 * fresh output is compared too; without one, those checks are skipped.
 */
#include "Units/MachReader.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QtEndian>
#include <csignal>
#include <sys/resource.h>
#include <map>
#include <gtest/gtest.h>

// The fixtures are Mach-O executables linked by ld64.lld (Debian's lld) and joined by llvm-lipo;
// the .objdump.txt and .nm.txt files beside them are what llvm-objdump and llvm-nm print for
// them. tests/data/macho/make-fixtures.sh made all of them.

namespace {

// QV_TEST_DATA is spliced in at compile time; the trailing slash lets fixture names be appended
// directly.
const QString Dir = QStringLiteral(QV_TEST_DATA "/macho/");

// A file that cannot be opened only fails the expectation and yields an empty array, so the
// calling test goes on.
QByteArray ReadAll(const QString& path)
{
    QFile f(path);
    EXPECT_TRUE(f.open(QIODevice::ReadOnly)) << qPrintable(path);
    return f.readAll();
}

// The ASSERT returns from this helper only, not from the calling test. Truncate keeps a shorter
// write from leaving the tail of an earlier, longer one.
void WriteAll(const QString& path, const QByteArray& bytes)
{
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(bytes);
}

struct TListedDylib {
    QString Name, Current, Compatibility;
};

struct TListing {
    QString UUID; // upper case, as llvm-objdump prints it
    std::vector<TListedDylib> Dylibs;
};

// The UUID and libraries of one architecture in an llvm-objdump --private-headers listing.
// `arch` picks the section "(architecture …)" of a universal file; empty for a thin file.
TListing ParseObjdump(const QString& text, const QString& arch = {})
{
    // Without an architecture the whole text is parsed.
    QString part = text;
    if (!arch.isEmpty()) {
        const qsizetype start = text.indexOf(QStringLiteral("(architecture %1):").arg(arch));
        EXPECT_GE(start, 0) << qPrintable(arch);
        // Searching from start + 10 begins inside the current "(architecture " header, so the next
        // header is found; with none, end is -1 and mid takes the rest of the text.
        const qsizetype end = text.indexOf(QStringLiteral("(architecture "), start + 10);
        part = text.mid(start, end < 0 ? -1 : end - start);
    }
    TListing listing;
    const QStringList lines = part.split('\n');
    // Static so the pattern is compiled once; it captures the path between "name " and " (offset
    // N)".
    static const QRegularExpression name(QStringLiteral("^\\s*name (.*) \\(offset \\d+\\)$"));
    for (qsizetype i = 0; i < lines.size(); ++i) {
        const QString line = lines[i].trimmed();
        // Each uuid line overwrites the previous one, so the last in the part wins.
        if (line.startsWith(QLatin1String("uuid ")))
            listing.UUID = line.mid(5);
        // The block is read by position: the second line after the command holds the name, and the
        // last words of the fourth and fifth lines hold the current and compatibility versions.
        // The bound check keeps a cut-off block from indexing past the end.
        if (line == QLatin1String("cmd LC_LOAD_DYLIB") && i + 5 < lines.size()) {
            TListedDylib d;
            d.Name = name.match(lines[i + 2]).captured(1);
            d.Current = lines[i + 4].trimmed().section(' ', -1);
            d.Compatibility = lines[i + 5].trimmed().section(' ', -1);
            listing.Dylibs.push_back(d);
        }
    }
    return listing;
}

void ExpectMatchesListing(TMachPatcher& patcher, const TListing& listing)
{
    // An empty UUID means the listing did not parse, which would make every comparison below
    // meaningless.
    ASSERT_FALSE(listing.UUID.isEmpty());
    // The listing is upper case, GetUUID lower case.
    EXPECT_EQ(patcher.GetUUID(), listing.UUID.toLower());
    // Fatal on a count mismatch so the loop never indexes past the listing; entries must match in
    // order.
    ASSERT_EQ(patcher.DylibInfos().Count(), int(listing.Dylibs.size()));
    for (int i = 0; i < patcher.DylibInfos().Count(); ++i) {
        const TDylibInfo& info = patcher.DylibInfos().Items(i);
        EXPECT_EQ(info.FileName(), listing.Dylibs[size_t(i)].Name);
        EXPECT_EQ(info.CurrentVersion().VersionAsText(), listing.Dylibs[size_t(i)].Current);
        EXPECT_EQ(info.CompatibilityVersion().VersionAsText(), listing.Dylibs[size_t(i)].Compatibility);
    }
}

QString LlvmTool(const QString& name)
{
    // A versioned install directory is tried first, then PATH; the result is empty when neither
    // has the tool.
    QString path = QStandardPaths::findExecutable(name, {QStringLiteral("/usr/lib/llvm-14/bin")});
    return path.isEmpty() ? QStandardPaths::findExecutable(name) : path;
}

QString RunTool(const QString& tool, const QStringList& args)
{
    QProcess p;
    p.start(tool, args);
    // A timeout only fails this expectation, and whatever standard output is buffered is still
    // returned; standard error is not read.
    EXPECT_TRUE(p.waitForFinished(30000));
    return QString::fromUtf8(p.readAllStandardOutput());
}

// The symbols llvm-nm listed: name → value.
std::map<QString, uint64_t> ParseNm(const QString& text)
{
    // Only lines with exactly three fields (hex value, type, name) count. A line without a value
    // has fewer and is dropped, and a repeated name keeps its last value.
    std::map<QString, uint64_t> symbols;
    for (const QString& line : text.split('\n', Qt::SkipEmptyParts)) {
        const QStringList f = line.split(' ', Qt::SkipEmptyParts);
        if (f.size() == 3)
            symbols[f[2]] = f[0].toULongLong(nullptr, 16);
    }
    return symbols;
}

std::map<QString, uint64_t> ParsePrinted(const QString& text)
{
    // Reads the "name value" lines PrintLCSymtab writes, value in decimal; a value that does not
    // parse becomes 0.
    std::map<QString, uint64_t> symbols;
    for (const QString& line : text.split('\n', Qt::SkipEmptyParts))
        symbols[line.section(' ', 0, 0)] = line.section(' ', 1).toULongLong();
    return symbols;
}

// gtest builds a new fixture object per test, so FTemp and everything copied into it vanish with
// each test.
class MachReaderTest : public ::testing::Test {
protected:
    QString Copy(const QString& fixture)
    {
        const QString path = FTemp.filePath(fixture);
        // QFile::copy does not overwrite, so a copy left from an earlier call in the same test is
        // removed first.
        QFile::remove(path);
        EXPECT_TRUE(QFile::copy(Dir + fixture, path));
        // Owner read and write are set so the later in-place rewrites succeed whatever permissions
        // the copy carried.
        QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner);
        return path;
    }
    QTemporaryDir FTemp;
};

TEST_F(MachReaderTest, LibrariesAndUUIDAsLlvmObjdumpListsThem)
{
    struct {
        const char* File;
        const char* Listing;
        const char* Arch;
    } rows[] = {
        {"hello-x86_64", "hello-x86_64.objdump.txt", ""},
        {"hello-armv7", "hello-armv7.objdump.txt", ""},
        // A universal file is read from its 32-bit slice, wherever it stands.
        {"hello-fat", "hello-fat.objdump.txt", "armv7"},
        // A universal file without a 32-bit slice is read from its first slice.
        {"hello-fat64", "hello-fat64.objdump.txt", ""},
    };
    for (const auto& row : rows) {
        // The trace names the fixture in every failure inside the loop.
        SCOPED_TRACE(row.File);
        TMachPatcher patcher;
        patcher.LoadFromFile(Dir + row.File);
        ExpectMatchesListing(patcher, ParseObjdump(QString::fromUtf8(ReadAll(Dir + row.Listing)), row.Arch));
        // FileName keeps the path exactly as passed.
        EXPECT_EQ(patcher.FileName(), Dir + row.File);
    }
    TMachPatcher patcher;
    patcher.LoadFromFile(Dir + "hello-x86_64");
    // Item 1 is libz in this fixture; the text puts two spaces before "Compatibility".
    EXPECT_EQ(patcher.DylibInfos().Items(1).AsText(),
              "/usr/lib/libz.1.dylib: Current: 1.2.11  Compatibility: 1.0.0");
    // Find ignores case and returns nullptr for a name not in the list.
    ASSERT_NE(patcher.DylibInfos().Find("/USR/LIB/LIBZ.1.DYLIB"), nullptr);
    EXPECT_EQ(patcher.DylibInfos().Find("/usr/lib/libnone.dylib"), nullptr);
}

TEST_F(MachReaderTest, ListingsAreWhatLlvmObjdumpPrintsToday)
{
    // Only the UUIDs of the thin files are compared, so other changes in the tool's listing layout
    // do not fail this test.
    const QString objdump = LlvmTool("llvm-objdump");
    if (objdump.isEmpty())
        GTEST_SKIP() << "llvm-objdump is not installed: the committed listings are used as they are";
    for (const char* f : {"hello-x86_64", "hello-armv7"})
        EXPECT_EQ(ParseObjdump(RunTool(objdump, {"--macho", "--private-headers", Dir + f})).UUID,
                  ParseObjdump(QString::fromUtf8(ReadAll(Dir + f + QString(".objdump.txt")))).UUID);
}

TEST_F(MachReaderTest, NotMachOAndMissingFiles)
{
    TMachPatcher patcher;
    const QString text = FTemp.filePath("notes.txt");
    // The text is long enough that its size alone cannot be what rejects it, so this message comes
    // from the content check.
    WriteAll(text, "This is plainly not an executable file, but long enough.");
    try {
        patcher.LoadFromFile(text);
        FAIL() << "no error";
    } catch (const EReadError& e) {
        EXPECT_EQ(e.Message(), "Invalid File: " + text);
    }
    const QString tiny = FTemp.filePath("tiny");
    // Four bytes are too short for any header, so the read must fail with EReadError.
    WriteAll(tiny, "\xCF\xFA\xED\xFE");
    EXPECT_THROW(patcher.LoadFromFile(tiny), EReadError);
    // A missing file fails to open, which raises a different type than the read errors above.
    EXPECT_THROW(patcher.LoadFromFile(FTemp.filePath("missing")), EFOpenError);
    // No load succeeded, so the patcher still shows its initial UUID and an empty list.
    EXPECT_EQ(patcher.GetUUID(), "00000000-0000-0000-0000-000000000000");
    EXPECT_EQ(patcher.DylibInfos().Count(), 0);
}

TEST_F(MachReaderTest, UUIDBytesInFileOrder)
{
    const QString path = Copy("hello-x86_64");
    QByteArray bytes = ReadAll(path);
    TMachPatcher patcher;
    patcher.LoadFromFile(path);
    // The UUID text without dashes, turned back into 16 bytes, must occur in the file; ASSERT_GT
    // also rules out a miss (-1).
    const QByteArray uuid = QByteArray::fromHex(patcher.GetUUID().remove('-').toLatin1());
    const qsizetype at = bytes.indexOf(uuid);
    ASSERT_GT(at, 0);
    // Bytes 0 to 15 make any swap or reordering visible in the printed text.
    for (int i = 0; i < 16; ++i)
        bytes[at + i] = char(i);
    WriteAll(path, bytes);
    patcher.LoadFromFile(path);
    EXPECT_EQ(patcher.GetUUID(), "00010203-0405-0607-0809-0a0b0c0d0e0f");
}

TEST_F(MachReaderTest, DamagedFilesRaiseCleanErrors)
{
    // Offsets follow the Mach-O layouts. In the universal header, the count is at 4 and 20-byte
    // architecture entries start at 8, so 8 + 20 + 8 is the second entry's offset field. In the
    // slice at 16384, ncmds is at 16, sizeofcmds at 20, and the first command's size at 28 + 4.
    const QByteArray good = ReadAll(Dir + "hello-fat");
    const QString path = FTemp.filePath("damaged");
    // Each damaged variant gets a fresh patcher, and any exception derived from Exception counts
    // as a clean refusal.
    auto expectError = [&](const QByteArray& bytes, const char* what) {
        WriteAll(path, bytes);
        TMachPatcher patcher;
        EXPECT_THROW(patcher.LoadFromFile(path), Exception) << what;
    };
    // Both helpers take the array by value, so good stays intact for the next case.
    auto be32 = [](QByteArray b, int at, uint32_t v) {
        qToBigEndian(v, b.data() + at);
        return b;
    };
    auto le32 = [](QByteArray b, qsizetype at, uint32_t v) {
        qToLittleEndian(v, b.data() + at);
        return b;
    };
    expectError(good.left(100), "architecture table cut");
    // The cut falls 200 bytes into the slice, inside its load commands.
    expectError(good.left(16384 + 200), "load commands cut");
    expectError(be32(good, 4, 0), "no architectures");
    expectError(be32(good, 4, 0x10000000), "absurd architecture count");
    expectError(be32(good, 8 + 20 + 8, 0x7FFFFFF0), "slice offset past the end");
    const int slice = 16384;
    expectError(le32(good, slice + 16, 0x7FFFFFFF), "absurd command count");
    expectError(le32(good, slice + 20, 0x7FFFFFFF), "absurd command size total");
    expectError(le32(good, slice + 28 + 4, 0), "command size 0");
    expectError(le32(good, slice + 28 + 4, 3), "command size below a header");

    // Every byte of the header and load commands of the thin file set to 0xFF, then to 0x80,
    // through every task that reads: each either works or raises one of ours.
    const QByteArray thin = ReadAll(Dir + "hello-x86_64");
    int failures = 0;
    // Every byte from the file's start through the 32-byte header and the command area the bound
    // covers is damaged in turn, with two values per byte.
    for (int at = 0; at < 32 + 936; ++at) {
        for (char value : {char(0xFF), char(0x80)}) {
            QByteArray bytes = thin;
            bytes[at] = value;
            WriteAll(path, bytes);
            TMachPatcher patcher;
            // All three readers run on every variant; the first that throws ends that variant, and
            // anything not derived from Exception escapes and fails the test.
            try {
                patcher.LoadFromFile(path);
                patcher.ExtractResources64(path);
                QString out;
                patcher.PrintLCSymtab(path, out);
            } catch (const Exception&) {
                ++failures;
            }
        }
    }
    // At least one variant must have been refused, or the loop proved nothing.
    EXPECT_GT(failures, 0);
}

TEST_F(MachReaderTest, SymbolTableAsLlvmNmListsIt)
{
    for (const char* f : {"hello-x86_64", "hello-armv7"}) {
        SCOPED_TRACE(f);
        TMachPatcher patcher;
        QString out;
        patcher.PrintLCSymtab(Dir + f, out);
        const auto printed = ParsePrinted(out);
        const auto listed = ParseNm(QString::fromUtf8(ReadAll(Dir + f + QString(".nm.txt"))));
        ASSERT_FALSE(listed.empty());
        // Every symbol llvm-nm listed must appear with the same value; extra printed symbols are
        // allowed.
        for (const auto& [name, value] : listed) {
            ASSERT_TRUE(printed.count(name)) << qPrintable(name);
            EXPECT_EQ(printed.at(name), value) << qPrintable(name);
        }
    }
}

TEST_F(MachReaderTest, ExtractResources)
{
    struct {
        const char* File;
        bool Segments64;
        const char* Text;
    } rows[] = {
        {"hello-x86_64", true, "QVRESOURCES-x86_64"},
        {"hello-armv7", false, "QVRESOURCES-armv7"},
        {"hello-fat", false, "QVRESOURCES-armv7"}, // from the slice, not from the file's start
    };
    for (const auto& row : rows) {
        TMachPatcher patcher;
        if (row.Segments64)
            patcher.ExtractResources64(Dir + row.File);
        else
            patcher.ExtractResources(Dir + row.File);
        // The expected bytes include the text's terminating zero.
        EXPECT_EQ(patcher.Resources().Bytes(), QByteArray(row.Text, qsizetype(strlen(row.Text) + 1))) << row.File;
    }
    // The plain variant looks at 32-bit segments only: a 64-bit file has none.
    TMachPatcher patcher;
    patcher.ExtractResources(Dir + "hello-x86_64");
    EXPECT_EQ(patcher.Resources().Size(), 0);
}

TEST_F(MachReaderTest, UpdateResourcesMovesThemBehindEverything)
{
    for (bool segments64 : {true, false}) {
        const QString path = Copy(segments64 ? "hello-x86_64" : "hello-armv7");
        const int64_t oldSize = QFileInfo(path).size();
        TMachPatcher patcher;
        // That makes 5005 bytes, more than one 4096-byte page, so the resource area needs two
        // pages, 8192 bytes.
        QByteArray fresh(5000, 'R');
        fresh.prepend("FRESH");
        patcher.Resources().WriteBytes(fresh);
        if (segments64)
            patcher.UpdateResources64(path);
        else
            patcher.UpdateResources(path);
        // The resources are expected as the last 8192 bytes of the address space, so MaxVMAddr
        // less that size is where they start, and it must be page-aligned.
        const uint64_t newAddress = (patcher.MaxVMAddr() - 8192);
        EXPECT_EQ(newAddress % 4096, 0u);
        // The old end is rounded up to a page and two pages are appended: an old size of 10000
        // gives 12288 + 8192 = 20480.
        EXPECT_EQ(QFileInfo(path).size(), (oldSize + 4095) / 4096 * 4096 + 8192);

        TMachPatcher check;
        if (segments64)
            check.ExtractResources64(path);
        else
            check.ExtractResources(path);
        // The extracted area is the whole 8192 bytes, with the fresh data at its start.
        EXPECT_EQ(check.Resources().Size(), 8192);
        EXPECT_TRUE(check.Resources().Bytes().startsWith(fresh));
        QString out;
        check.PrintLCSymtab(path, out);
        // _SysinitResSym follows the moved data to its new address.
        EXPECT_EQ(ParsePrinted(out).at("_SysinitResSym"), newAddress);
        check.LoadFromFile(path);
        // The move keeps the library list: three in the 64-bit fixture, two in the 32-bit one.
        EXPECT_EQ(check.DylibInfos().Count(), segments64 ? 3 : 2);

        const QString objdump = LlvmTool("llvm-objdump");
        if (!objdump.isEmpty()) {
            const QString listing = RunTool(objdump, {"--macho", "--private-headers", path});
            // The new segment's file offset is the old size rounded up to a page.
            EXPECT_TRUE(listing.contains(QStringLiteral("fileoff %1").arg((oldSize + 4095) / 4096 * 4096)))
                << qPrintable(listing);
        }
    }
    TMachPatcher patcher;
    // Only thin files can be updated this way.
    EXPECT_THROW(patcher.UpdateResources(Copy("hello-fat")), ENotSupportedException);
}

// Values that would wrap are refused before anything is written: a section's file offset has
// 32 bits also in 64-bit files, and a segment may not end past the 64-bit address space.
TEST_F(MachReaderTest, OffsetsAndAddressesThatWouldWrapAreRefused)
{
    const QString big = Copy("hello-x86_64");
    const QByteArray original = ReadAll(big);
    // One byte past 4 GiB, so data appended at the end would lie at a file offset that 32 bits
    // cannot hold.
    const qint64 bigSize = (qint64(1) << 32) + 1;
    {
        QFile f(big);
        ASSERT_TRUE(f.resize(bigSize)); // sparse: the tail takes no room
    }
    TMachPatcher patcher;
    patcher.Resources().WriteBytes(QByteArray("FRESH"));
    // The refusal must come before any write: the size is unchanged and the original bytes are
    // still at the start.
    EXPECT_THROW(patcher.UpdateResources64(big), EWriteError);
    EXPECT_EQ(QFileInfo(big).size(), bigSize);
    {
        QFile f(big);
        ASSERT_TRUE(f.open(QIODevice::ReadOnly));
        EXPECT_EQ(f.read(original.size()), original);
    }
    QFile::remove(big);

    const QString path = Copy("hello-x86_64");
    QByteArray bytes = ReadAll(path);
    // In a 64-bit segment command the 16-byte name starts at byte 8, vmaddr at 24 and vmsize at
    // 32; the first "__RSRC" in the file is taken as the segment's name.
    const qsizetype segment = bytes.indexOf(QByteArray("__RSRC")) - 8; // the segment command's start
    ASSERT_GT(segment, 0);
    // 0xFFFFFFFFFFFFF000 + 0x2000 is 2^64 + 0x1000, so the segment's end wraps past the 64-bit
    // address space.
    qToLittleEndian<quint64>(0xFFFFFFFFFFFFF000ull, bytes.data() + segment + 24); // vmaddr
    qToLittleEndian<quint64>(0x2000, bytes.data() + segment + 32);                // vmsize
    WriteAll(path, bytes);
    TMachPatcher wrapped;
    EXPECT_THROW(wrapped.ExtractResources64(path), EReadError);
    EXPECT_THROW(wrapped.UpdateResources64(path), EReadError);
    // The refused update left the file byte for byte as written.
    EXPECT_EQ(ReadAll(path), bytes);
    wrapped.LoadFromFile(path); // the libraries and UUID do not depend on the segments
    EXPECT_EQ(wrapped.DylibInfos().Count(), 3);
}

// A file that cannot grow (a file-size limit here, a full disk in the field) fails the task,
// and the load commands still describe the data where it was.
TEST_F(MachReaderTest, MovesThatCannotBeWrittenFailAndKeepTheCommands)
{
    // Both tasks grow the file, so each must fail under the size limit.
    for (bool merge : {false, true}) {
        SCOPED_TRACE(merge ? "MergeSymbolsFroMapFile" : "UpdateResources64");
        const QString path = Copy("hello-x86_64");
        const QByteArray before = ReadAll(path);
        TMachPatcher patcher;
        patcher.Resources().WriteBytes(QByteArray(5000, 'R'));
        QString error;
        {
            // No file of the process may grow past the fixture's size while this holds.
            struct TFileSizeLimit {
                // SIGXFSZ is ignored while the limit holds, so a write past it fails with an error
                // instead of ending the process; the old handler is kept for the destructor.
                explicit TFileSizeLimit(rlim_t size) : FHandler(std::signal(SIGXFSZ, SIG_IGN))
                {
                    getrlimit(RLIMIT_FSIZE, &FSaved);
                    rlimit limited = FSaved;
                    // Only the soft limit is lowered, so the destructor can raise it back to the
                    // saved value.
                    limited.rlim_cur = size;
                    setrlimit(RLIMIT_FSIZE, &limited);
                }
                ~TFileSizeLimit()
                {
                    setrlimit(RLIMIT_FSIZE, &FSaved);
                    std::signal(SIGXFSZ, FHandler);
                }
                rlimit FSaved{};
                void (*FHandler)(int);
            } limit(rlim_t(before.size()));
            // EWriteError is caught first; any other Exception records its message, so the failing
            // comparison below shows what was raised.
            try {
                if (merge)
                    patcher.MergeSymbolsFroMapFile(path);
                else
                    patcher.UpdateResources64(path);
            } catch (const EWriteError&) {
                error = QStringLiteral("EWriteError");
            } catch (const Exception& e) {
                error = e.Message();
            }
        }
        EXPECT_EQ(error, QStringLiteral("EWriteError"));
        // Bytes past the old end may exist, but everything up to it, load commands included, must
        // be untouched.
        EXPECT_EQ(ReadAll(path).left(before.size()), before);
    }
}

TEST_F(MachReaderTest, MergeSymbolsMovesTheTableToTheEnd)
{
    const QString path = Copy("hello-x86_64");
    TMachPatcher patcher;
    QString before, after;
    patcher.PrintLCSymtab(path, before);
    const int64_t oldSize = QFileInfo(path).size();
    patcher.MergeSymbolsFroMapFile(path);
    // The symbol table lands behind the page-rounded old end, so the file grows past it.
    EXPECT_GT(QFileInfo(path).size(), (oldSize + 4095) / 4096 * 4096);
    patcher.PrintLCSymtab(path, after);
    // Moving the table changes no symbol or value that PrintLCSymtab shows.
    EXPECT_EQ(after, before);
    const QString nm = LlvmTool("llvm-nm");
    if (!nm.isEmpty()) {
        // Only defined symbols are listed, in file order, and compared with the committed listing.
        EXPECT_EQ(ParseNm(RunTool(nm, {"--no-sort", "--defined-only", path})),
                  ParseNm(QString::fromUtf8(ReadAll(Dir + "hello-x86_64.nm.txt"))));
    }
}

TEST_F(MachReaderTest, PatchFileRewritesNamedLibraries)
{
    for (const char* f : {"hello-x86_64", "hello-fat"}) {
        SCOPED_TRACE(f);
        const QString path = Copy(f);
        TMachPatcher patcher;
        patcher.LoadFromFile(path);
        TDylibInfo* z = patcher.DylibInfos().Find("/usr/lib/libz.1.dylib");
        ASSERT_NE(z, nullptr);
        z->CurrentVersion().SetVersionAsText("1.3.1");
        z->CompatibilityVersion().SetVersionAsText("1.2.0");
        // Writes the changed versions back into the file's load commands, in the thin file and in
        // the slice of the universal one.
        patcher.PatchFile(path);

        TMachPatcher check;
        check.LoadFromFile(path);
        EXPECT_EQ(check.DylibInfos().Find("/usr/lib/libz.1.dylib")->AsText(),
                  "/usr/lib/libz.1.dylib: Current: 1.3.1  Compatibility: 1.2.0");
        // Library 0 was not touched and keeps its version.
        EXPECT_EQ(check.DylibInfos().Items(0).CurrentVersion().VersionAsText(), "1311.100.3");
        // Patching versions leaves the UUID as it was.
        EXPECT_EQ(check.GetUUID(), patcher.GetUUID());
        const QString objdump = LlvmTool("llvm-objdump");
        // Only the thin file is compared, since this parse takes no architecture.
        if (!objdump.isEmpty() && QString(f) == "hello-x86_64")
            ExpectMatchesListing(check, ParseObjdump(RunTool(objdump, {"--macho", "--private-headers", path})));
    }
    // The default list holds the system libraries and patches the ones the file links.
    const QString path = Copy("hello-x86_64");
    TMachPatcher patcher;
    // LoadDefaults fills the list with 18 entries instead of reading a file.
    patcher.LoadDefaults();
    EXPECT_EQ(patcher.DylibInfos().Count(), 18);
    patcher.DylibInfos().Find("/usr/lib/libSystem.B.dylib")->CurrentVersion().SetVersionAsText("1345.0.0");
    // The version set on libSystem lands in library 0 of the fixture.
    patcher.PatchFile(path);
    TMachPatcher check;
    check.LoadFromFile(path);
    EXPECT_EQ(check.DylibInfos().Items(0).CurrentVersion().VersionAsText(), "1345.0.0");
    EXPECT_EQ(check.DylibInfos().Items(2).CurrentVersion().VersionAsText(), "2113.20.111"); // AppKit
}

TEST(DylibVersionTest, PackedParts)
{
    // A version packs major into the upper 16 bits and minor and patch into one byte each:
    // 0x05DC0A00 is 0x05DC = 1500, 0x0A = 10, 0x00 = 0.
    TDylibVersion v;
    v.SetVersion(0x05DC0A00);
    EXPECT_EQ(v.VersionAsText(), "1500.10.0");
    // Parts are numbered 0 to 2; index 3 raises an Exception with this message.
    try {
        (void)v.Versions(3);
        FAIL() << "no error";
    } catch (const Exception& e) {
        EXPECT_EQ(e.Message(), "Version Idx out of bounds");
    }
    // An index below 0 changes nothing.
    v.SetVersions(-1, 7);
    EXPECT_EQ(v.Version(), 0x05DC0A00u);
    v.SetVersions(1, 0x1FF); // minor and patch keep their low 8 bits
    v.SetVersions(2, 0x102);
    v.SetVersions(0, 3);
    // 3 in the upper half, 0x1FF cut to 0xFF, 0x102 cut to 0x02: 0x0003FF02.
    EXPECT_EQ(v.Version(), 0x0003FF02u);
    v.SetVersionAsText("1.2"); // not three parts: ignored
    // Four parts are ignored too, so the value stays 3.255.2.
    v.SetVersionAsText("1.2.3.4");
    EXPECT_EQ(v.VersionAsText(), "3.255.2");
    v.SetVersionAsText(QString::fromUtf16(u"10.\u0663.4")); // Arabic-Indic three
    EXPECT_EQ(v.VersionAsText(), "10.3.4");
    // Parts that are not numbers raise EConvertError and leave the value unchanged.
    EXPECT_THROW(v.SetVersionAsText("a.b.c"), EConvertError);
    EXPECT_EQ(v.VersionAsText(), "10.3.4");
}

} // namespace
