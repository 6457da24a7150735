/*
 * Tests TDirectoryScan against a small temporary tree built by the fixture: which entries a scan
 * selects under different options and depths, natural and compare sort orders, the diff list
 * produced by CompareAgainst, case handling of names, and streaming of stored fields. The helpers
 * Names and Diffs turn a scan or a diff list into a QStringList, so each expectation checks both
 * the selection and its order. TDiffList's refusal of foreign objects is tested last.
 */
#include "Platform/Rtl/Streams.h"
#include "Units/ComponentStreaming.h"
#include "Units/DirectoryScan.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>

namespace {

// Parent folders are made first so nested names such as "sub/deeper/e.sng" can be written; an
// ASSERT failure here leaves only this helper, not the calling test.
void WriteFile(const QString& name, const QByteArray& bytes)
{
    QDir().mkpath(QFileInfo(name).absolutePath());
    QFile f(name);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(bytes);
}

// Sets the modification time to whole seconds since 1970.
void SetModified(const QString& name, int64_t seconds)
{
    // Access and modification times are both set with zero nanoseconds, so later rescans see
    // identical whole-second times.
    struct timespec times[2] = {{seconds, 0}, {seconds, 0}};
    ASSERT_EQ(utimensat(AT_FDCWD, QFile::encodeName(name).constData(), times, 0), 0);
}

QStringList Names(const TDirectoryScan& scan)
{
    QStringList names;
    for (int i = 0; i < scan.Count(); ++i)
        names << scan.Items(i)->FFileName;
    return names;
}

QStringList Diffs(TDiffList* diffs)
{
    // Indexed by DiffType, so the words rely on the enum's value order, ending with ddSame.
    static const char* kinds[] = {"new", "deleted", "newer", "older", "changed", "renamed", "same"};
    QStringList out;
    for (int i = 0; i < diffs->Count(); ++i)
        out << QStringLiteral("%1 %2").arg(QString::fromLatin1(kinds[diffs->Items(i)->DiffType]), diffs->Items(i)->FileName);
    return out;
}

class DirectoryScanTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(Dir.isValid());
        // The trailing slash lets paths be built by plain concatenation.
        Root = Dir.path() + u'/';
        WriteFile(Root + "a.sng", "a");
        WriteFile(Root + "B.SNG", "bb");
        WriteFile(Root + "c.txt", "c");
        WriteFile(Root + ".hidden.sng", "h");
        WriteFile(Root + "sub/d.sng", "dd");
        WriteFile(Root + "sub/deeper/e.sng", "e");
    }
    QTemporaryDir Dir;
    QString Root;
};

TEST_F(DirectoryScanTest, ScanOptionsSelectEntries)
{
    TDirectoryScan top;
    // Depth 0 keeps the scan in Root even with dsScanSubDirs; ".sng" also matches "B.SNG", and
    // Sort puts "a.sng" before "B.SNG", so both matching and sorting ignore case here.
    top.Scan(Root, QStringLiteral(".sng"), ScanOptions({dsScanSubDirs, dsRelativePaths}), 0);
    top.Sort();
    EXPECT_EQ(Names(top), (QStringList{"a.sng", "B.SNG"})); // depth 0: the top folder only; hidden skipped

    TDirectoryScan all;
    // A list of extensions is accepted as well; dsIncludeHidden brings in ".hidden.sng", and depth
    // 255 reaches sub/deeper.
    all.Scan(Root, QStringList{".sng"}, ScanOptions({dsScanSubDirs, dsRelativePaths, dsIncludeHidden}), 255);
    all.Sort();
    EXPECT_EQ(Names(all), (QStringList{".hidden.sng", "a.sng", "B.SNG", "sub/d.sng", "sub/deeper/e.sng"}));

    TDirectoryScan withFolders;
    // ".*" selects every file; without dsRelativePaths names are full paths, and FolderCount of 2
    // counts sub and sub/deeper but not Root itself.
    withFolders.Scan(Root, QStringLiteral(".*"), ScanOptions({dsScanSubDirs, dsIncludeFolders, dsIncludeFileID}), 255);
    EXPECT_EQ(withFolders.FolderCount(), 2);
    const QStringList names = Names(withFolders);
    // A folder's contents come before the folder itself.
    EXPECT_LT(names.indexOf(Root + "sub/deeper/e.sng"), names.indexOf(Root + "sub/deeper"));
    EXPECT_LT(names.indexOf(Root + "sub/deeper"), names.indexOf(Root + "sub"));
    const TFileInfo* d = withFolders.FindItem(Root + "sub/d.sng");
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(d->FFileSize, 2);
    EXPECT_NE(d->FFileID, 0);

    TDirectoryScan missing;
    // A root that does not exist yields an empty scan rather than an exception.
    missing.Scan(Root + "nothing-here", QStringLiteral(".*"), ScanOptions({dsScanSubDirs}), 5);
    EXPECT_EQ(missing.Count(), 0);
}

TEST(DirectoryScanSort, NaturalOrder)
{
    // Letters compare without case, digit runs compare by value (2 before 10) so "x07" equals
    // "x7", and a shorter prefix sorts first.
    EXPECT_LT(NaturalCompareNames("A1", "a2"), 0);
    EXPECT_LT(NaturalCompareNames("a2", "a10"), 0);
    EXPECT_EQ(NaturalCompareNames("x07", "x7"), 0);
    EXPECT_LT(NaturalCompareNames("a", "a1"), 0);
    // Ten digits or more compare as text.
    EXPECT_LT(NaturalCompareNames("n10000000000", "n9000000000"), 0);
    TDirectoryScan scan;
    for (const char* n : {"a10", "a2", "A1"})
        scan.Add()->FFileName = QString::fromLatin1(n);
    scan.Sort();
    EXPECT_EQ(Names(scan), (QStringList{"A1", "a2", "a10"}));
    // The compare order reads digits character by character, so "a10" comes before "a2" because
    // '1' is below '2'.
    scan.SortForCompare();
    EXPECT_EQ(Names(scan), (QStringList{"A1", "a10", "a2"}));
}

TEST_F(DirectoryScanTest, CompareFindsEveryKindOfChange)
{
    // e.sng keeps its own time; only these three are pinned for the later older/newer checks.
    SetModified(Root + "a.sng", 1'600'000'000);
    SetModified(Root + "B.SNG", 1'600'000'000);
    SetModified(Root + "sub/d.sng", 1'600'000'000);
    TDirectoryScan before;
    before.Scan(Root, QStringLiteral(".sng"), ScanOptions({dsScanSubDirs}), 255);

    TDirectoryScan empty;
    // Comparing an empty scan against a full one reports each old entry as deleted, one diff per
    // entry.
    EXPECT_EQ(empty.CompareAgainst(&before)->Count(), before.Count()); // every entry deleted
    TDirectoryScan again;
    again.Scan(Root, QStringLiteral(".sng"), ScanOptions({dsScanSubDirs}), 255);
    EXPECT_EQ(again.CompareAgainst(&empty)->Count(), again.Count()); // every entry new
    // An unchanged tree gives no diffs: entries found the same are not listed.
    EXPECT_TRUE(again.CompareAgainst(&before)->Count() == 0);

    // The size grows but the time is set back to the old value, so a.sng is reported as changed
    // rather than newer; the listed order follows the paths ignoring case.
    WriteFile(Root + "a.sng", "a changed, same time");
    SetModified(Root + "a.sng", 1'600'000'000);
    SetModified(Root + "B.SNG", 1'500'000'000);
    SetModified(Root + "sub/d.sng", 1'700'000'000);
    QFile::remove(Root + "sub/deeper/e.sng");
    WriteFile(Root + "new.sng", "n");
    TDirectoryScan after;
    after.Scan(Root, QStringLiteral(".sng"), ScanOptions({dsScanSubDirs}), 255);
    EXPECT_EQ(Diffs(after.CompareAgainst(&before)),
              (QStringList{"changed " + Root + "a.sng", "older " + Root + "B.SNG", "new " + Root + "new.sng",
                           "newer " + Root + "sub/d.sng", "deleted " + Root + "sub/deeper/e.sng"}));
}

TEST_F(DirectoryScanTest, NamesDifferingInCaseAreTwoFiles)
{
    WriteFile(Root + "Song.sng", "1");
    WriteFile(Root + "song.sng", "2");
    TDirectoryScan before;
    // Empty options mean the top folder only and full paths; the test needs a case-sensitive file
    // system.
    before.Scan(Root, QStringLiteral(".sng"), ScanOptions({}), 0);
    ASSERT_TRUE(before.CaseSensitive());
    ASSERT_NE(before.FindItem(Root + "Song.sng"), nullptr);
    EXPECT_EQ(before.FindItem(Root + "Song.sng")->FFileSize, 1);
    // With case sensitivity on, FindItem needs the exact spelling.
    EXPECT_EQ(before.FindItem(Root + "SONG.sng"), nullptr);

    QFile::remove(Root + "Song.sng");
    TDirectoryScan after;
    after.Scan(Root, QStringLiteral(".sng"), ScanOptions({}), 0);
    EXPECT_EQ(Diffs(after.CompareAgainst(&before)), QStringList{"deleted " + Root + "Song.sng"});

    // Where the file system ignores case, the two spellings are one file, renamed.
    TDirectoryScan older;
    // These entries are added by hand without scanning; with newer set case-insensitive,
    // "X/Song.sng" and "X/song.sng" match as one file and are reported as renamed under the new
    // spelling.
    older.Add()->FFileName = "X/Song.sng";
    TDirectoryScan newer;
    newer.SetCaseSensitive(false);
    newer.Add()->FFileName = "X/song.sng";
    EXPECT_EQ(Diffs(newer.CompareAgainst(&older)), QStringList{"renamed X/song.sng"});
}

TEST_F(DirectoryScanTest, StreamsItsStoredFields)
{
    TDirectoryScan scan;
    scan.Scan(Root, QStringLiteral(".sng"), ScanOptions({dsScanSubDirs, dsIncludeFileID}), 255);
    TMemoryStream stream;
    // The stream is rewound before loading so reading starts at the first saved entry.
    SavePersistentToStream(&scan, stream);
    stream.SetPosition(0);
    TDirectoryScan read;
    LoadPersistentFromStream(&read, stream);
    ASSERT_EQ(read.Count(), scan.Count());
    for (int i = 0; i < scan.Count(); ++i) {
        const TFileInfo* a = scan.Items(i);
        const TFileInfo* b = read.Items(i);
        EXPECT_EQ(b->FFileName, a->FFileName);
        EXPECT_EQ(b->FFileSize, a->FFileSize);
        EXPECT_EQ(b->FFileID, a->FFileID);
        EXPECT_EQ(b->FVolumeSerial, a->FVolumeSerial);
        EXPECT_EQ(b->FLastWriteTime, a->FLastWriteTime);
        EXPECT_EQ(b->FCreationTime, a->FCreationTime);
        // TFileInfo::CompareAgainst returns ddSame when the stored fields agree.
        EXPECT_EQ(b->CompareAgainst(a), ddSame);
    }
    // The link count is not stored; SetItem copies every field into the entry in its place.
    ASSERT_GT(scan.Count(), 1);
    EXPECT_EQ(read.GetItem(0)->FNumberOfLinks, 0u);
    // SetItem replaces entry 0 with a copy of scan's entry 1, link count included, and the count
    // stays the same.
    read.SetItem(0, scan.GetItem(1));
    EXPECT_EQ(read.GetItem(0)->FNumberOfLinks, scan.GetItem(1)->FNumberOfLinks);
    EXPECT_EQ(read.GetItem(0)->FFileName, scan.GetItem(1)->FFileName);
    EXPECT_EQ(read.Count(), scan.Count());
}

TEST(DirectoryScanDiffList, RefusesOtherObjects)
{
    TDiffList list;
    list.Add()->FileName = "x";
    // Add rejects an object that is not a diff entry with EListError; since it was never inserted,
    // the test deletes it and the list still holds its one entry.
    TObject* other = new TObject();
    try {
        list.Add(other);
        FAIL();
    } catch (const EListError& e) {
        EXPECT_EQ(e.Message(), "Cannot insert TObject into TDiffList");
    }
    delete other;
    EXPECT_EQ(list.Count(), 1);
}

} // namespace
