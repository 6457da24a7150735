/*
 * Exercises the structured storage: one container file holding inner files and folders, reached
 * through TGpStructuredStorageEx and its Storage() object. The tests cover path rules (leading
 * separators, both slash kinds, lookup that ignores case) and the encodings of texts and string
 * lists. They also cover the .sfs to .sfs4 rename, the fallback to an in-memory store when the
 * file is locked or damaged, and saves failed on purpose through TSafeSave's fault hook. Finally,
 * they check agreement with an external Python reader and the handling of cut or altered images.
 * Each test works in its own QTemporaryDir.
 */
#include "Units/StructuredStorage.h"

#include "Platform/Rtl/Strings.h"
#include "Units/SafeSave.h"
#include "StorageTestSupport.h"
#include "StreamingSamples.h"

#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <zlib.h>
#include <unistd.h>

namespace {

// The independent reader's lines for a file; *ran is false when python3 is absent.
QStringList ListWithPython(const QString& file, bool* ran)
{
    // Runs the fixture script sfs4.py with its list command. RunTool sets *ran to false when
    // python3 is missing, and the empty output then splits into no lines.
    const QByteArray out = RunTool(QStringLiteral("python3"), {kStorageFixtures + QStringLiteral("sfs4.py"), QStringLiteral("list"), file}, ran);
    return QString::fromUtf8(out).split(u'\n', Qt::SkipEmptyParts);
}

} // namespace

TEST(StructuredStorage, NamesAreRootedAndCaseInsensitive)
{
    QTemporaryDir dir;
    // An empty CreationErrorMsg means the file opened normally; later tests read a non-empty one
    // as the fallback to memory.
    TGpStructuredStorageEx s(dir.filePath("QVStorage.sfs4"));
    ASSERT_TRUE(s.CreationErrorMsg().isEmpty()) << s.CreationErrorMsg().toStdString();
    s.SaveWideString("IniSFS.cfg", "one");
    // A leading backslash or slash and a different case all reach the same inner file.
    EXPECT_EQ(s.LoadWideString("\\IniSFS.cfg"), "one");
    EXPECT_EQ(s.LoadWideString("/inisfs.CFG"), "one");
    TStringList list;
    list.Add("a");
    s.SaveStrings("History-Edit\\SongBook.txt", list);
    list.Add("stale");
    // LoadStrings replaces the list's contents, so the "stale" entry is gone.
    s.LoadStrings("History-Edit\\Songbook.txt", list);
    EXPECT_EQ(list.ToStringList(), QStringList{"a"});
    list.Clear();
    list.Add("b");
    s.SaveStrings("History-Edit/SONGBOOK.txt", list); // replaces it, with the new spelling
    EXPECT_EQ(s.Storage().ListFolder("history-edit"), QStringList{"SONGBOOK.txt"});
    s.LoadStrings("History-Edit\\SongBook.txt", list);
    EXPECT_EQ(list.ToStringList(), QStringList{"b"});
    // Folders are listed with a trailing backslash, which sets them apart from files in the same
    // listing.
    EXPECT_EQ(s.Storage().ListFolder(""), (QStringList{"History-Edit\\", "IniSFS.cfg"}));
    EXPECT_TRUE(s.Storage().FolderExists("\\HISTORY-EDIT"));
    // ForceDirectories on a folder that already exists answers true.
    EXPECT_TRUE(s.ForceDirectories("History-Edit"));

    // A name cannot be a file and a folder at once.
    EXPECT_THROW(s.SaveWideString("IniSFS.cfg\\inner", "x"), EArgumentException);
    // Writing to the name of an existing folder is refused, just like writing below a file.
    EXPECT_THROW(s.SaveWideString("History-Edit", "x"), EArgumentException);
    // A name made only of separators leaves no name at all and is refused.
    EXPECT_THROW(s.Storage().WriteFile("\\//", "x"), EArgumentException);
    // Deleting a folder by any case of its name removes the files below it. Deleting a name that
    // does not exist raises nothing.
    s.Storage().Delete("history-edit");
    EXPECT_FALSE(s.Storage().FileExists("History-Edit\\SongBook.txt"));
    s.Storage().Delete("never there");
}

TEST(StructuredStorage, TextsAndStringLists)
{
    QTemporaryDir dir;
    const QString name = dir.filePath("QVConfig.sfs4");
    const QString umlauts = QStringLiteral("Grüße, \u4E2D\u6587 \U0001F3B5");
    {
        TGpStructuredStorageEx s(name);
        s.SaveWideString("CopyrightDisplay.txt", umlauts);
        s.SaveWideString("Empty.txt", "");
        // An empty text is still stored with its two-byte UTF-16 little-endian byte-order mark.
        EXPECT_EQ(s.Storage().ReadFile("Empty.txt"), QByteArray("\xFF\xFE", 2));
        TStringList lines;
        lines.AddStrings(QStringList{"Zeile 1", umlauts, ""});
        s.SaveStrings("History-Edit\\Text.txt", lines);
        s.Storage().WriteFile("NoMark.txt", "plain");
        // A shorter value leaves no tail of the longer one.
        s.SaveWideString("Short.txt", "a much longer text than the next");
        s.SaveWideString("Short.txt", "ab");
        // "ab" takes 6 bytes: the 2-byte mark plus 2 bytes per character. Nothing of the longer
        // earlier value remains.
        EXPECT_EQ(s.Storage().ReadFile("Short.txt").size(), 6);
    }
    TGpStructuredStorageEx s(name); // everything was on disk
    EXPECT_EQ(s.FileName(), name);
    EXPECT_EQ(s.LoadWideString("CopyrightDisplay.txt"), umlauts);
    // An empty stored text comes back empty and is not replaced by the default; only a missing
    // file gives the default.
    EXPECT_EQ(s.LoadWideString("Empty.txt", "default"), "");
    EXPECT_EQ(s.LoadWideString("Missing.txt", "default"), "default");
    EXPECT_EQ(s.LoadWideString("Missing.txt"), "");
    // A file with no mark loads as "" rather than as the default.
    EXPECT_EQ(s.LoadWideString("NoMark.txt", "default"), "");
    EXPECT_EQ(s.LoadWideString("Short.txt"), "ab");
    TStringList list;
    list.Add("stale");
    s.LoadStrings("History-Edit\\Text.txt", list);
    EXPECT_EQ(list.ToStringList(), (QStringList{"Zeile 1", umlauts, ""}));
    s.LoadStrings("History-Edit\\Missing.txt", list);
    // Loading a missing file leaves the list empty.
    EXPECT_EQ(list.Count(), 0);
}

TEST(StructuredStorage, StringListEncodings)
{
    struct Row { QByteArray bytes; QStringList items; };
    // The rows cover a UTF-8 mark, UTF-16 marks in both byte orders, unmarked bytes, blank lines
    // and empty input. \n, \r\n and a lone \r each end a line, and a final line break adds no
    // empty item.
    const Row rows[] = {
        {QByteArray("\xEF\xBB\xBF" "a\xC3\xA4\nb\n"), {"a\u00E4", "b"}},
        {QByteArray("\xFF\xFE" "a\0\n\0b\0", 8), {"a", "b"}},
        {QByteArray("\xFE\xFF\0a\0\r\0\n\0b", 10), {"a", "b"}},
        {QByteArray("Gr\xFC\xDF" "e\r\n\x80\rlast"), {"Grüße", "\u20AC", "last"}}, // no mark: Windows-1252
        {QByteArray("\n\n"), {"", ""}},
        {QByteArray(), {}},
    };
    for (const Row& r : rows)
        EXPECT_EQ(Internal::StringListFromBytes(r.bytes), r.items) << r.bytes.toHex().toStdString();
}

TEST(StructuredStorage, SfsNamesBecomeSfs4)
{
    QTemporaryDir dir;
    struct Row { const char* given; const char* opened; };
    // Only the .sfs extension, in any case, becomes .sfs4; other names open as given. Each file is
    // created on disk when it is opened.
    const Row rows[] = {{"a.sfs", "a.sfs4"}, {"b.SFS", "b.sfs4"}, {"c.sfs4", "c.sfs4"}, {"d.cfg", "d.cfg"}};
    for (const Row& r : rows) {
        TGpStructuredStorageEx s(dir.filePath(r.given));
        EXPECT_EQ(s.FileName(), dir.filePath(r.opened));
        EXPECT_TRUE(QFile::exists(dir.filePath(r.opened)));
    }
}

// Another running instance holds the file: this one works in memory and leaves the file as it is.
TEST(StructuredStorage, FileHeldByAnotherProcessGivesMemoryMode)
{
    QTemporaryDir dir;
    const QString name = dir.filePath("QVConfig.sfs4");
    {
        TGpStructuredStorageEx s(name);
        s.SaveWideString("CopyrightDisplay.txt", "on disk");
    }
    const QByteArray before = ReadTestFile(name);

    // Two pipes coordinate with the child. It writes to ready once it holds the file, then blocks
    // reading release until the parent has finished its checks.
    int ready[2], release[2];
    ASSERT_EQ(::pipe(ready), 0);
    ASSERT_EQ(::pipe(release), 0);
    pid_t pid = ::fork();
    ASSERT_GE(pid, 0);
    // The child reports 'y' if its own open succeeded. _exit ends it without running exit handlers
    // or destructors copied from the parent.
    if (pid == 0) {
        TGpStructuredStorageEx holder(name);
        char c = holder.CreationErrorMsg().isEmpty() ? 'y' : 'n';
        (void)!::write(ready[1], &c, 1);
        (void)!::read(release[0], &c, 1);
        ::_exit(0);
    }
    char c = 0;
    ASSERT_EQ(::read(ready[0], &c, 1), 1);
    ASSERT_EQ(c, 'y');
    {
        // While the child holds the file, this object works on its own in-memory copy: its saves
        // and loads succeed, but none of them reach the file.
        TGpStructuredStorageEx s(name);
        EXPECT_FALSE(s.CreationErrorMsg().isEmpty());
        EXPECT_TRUE(s.CreationErrorMsg().contains("in use")) << s.CreationErrorMsg().toStdString();
        ASSERT_NE(s.CreationException(), nullptr);
        EXPECT_EQ(*s.CreationException(), typeid(EFOpenError));
        EXPECT_TRUE(s.FileName().isEmpty());
        EXPECT_EQ(s.LoadWideString("CopyrightDisplay.txt", "none"), "none");
        s.SaveWideString("CopyrightDisplay.txt", "in memory");
        EXPECT_EQ(s.LoadWideString("CopyrightDisplay.txt"), "in memory");
    }
    EXPECT_EQ(ReadTestFile(name), before);
    (void)!::write(release[1], &c, 1);
    int status = 0;
    ASSERT_EQ(::waitpid(pid, &status, 0), pid);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    for (int fd : {ready[0], ready[1], release[0], release[1]})
        ::close(fd);
    // Even after the child has exited, the file keeps its earlier bytes, because the in-memory
    // object never wrote it.
    EXPECT_EQ(ReadTestFile(name), before);

    // A second object in the same process is refused the same way; after the first one is
    // gone the file opens normally again.
    auto first = std::make_unique<TGpStructuredStorageEx>(name);
    EXPECT_TRUE(first->CreationErrorMsg().isEmpty());
    first->SaveWideString("New.txt", "x"); // saving keeps the lock on the replaced file
    TGpStructuredStorageEx second(name);
    EXPECT_FALSE(second.CreationErrorMsg().isEmpty());
    // Destroying first releases its lock, so third opens the file normally and reads first's save.
    first.reset();
    TGpStructuredStorageEx third(name);
    EXPECT_TRUE(third.CreationErrorMsg().isEmpty());
    EXPECT_EQ(third.LoadWideString("New.txt"), "x");
}

TEST(StructuredStorage, DamagedFileGivesMemoryModeAndStaysUntouched)
{
    QTemporaryDir dir;
    const QString name = dir.filePath("QVStorage.sfs4");
    // Three contents the parser rejects are each written in turn and then opened; each open fails
    // with EReadError.
    for (const QByteArray& bytes : {QByteArray(), QByteArray("not a compound file at all"), QByteArray("QVSS\x01\0\0\0\x05\0\0\0\0\0\0\0", 16)}) {
        QFile f(name);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(bytes);
        f.close();
        TGpStructuredStorageEx s(name);
        ASSERT_NE(s.CreationException(), nullptr);
        EXPECT_EQ(*s.CreationException(), typeid(EReadError));
        EXPECT_TRUE(s.CreationErrorMsg().contains(name)) << s.CreationErrorMsg().toStdString();
        TStringList list;
        list.Add("x");
        s.SaveStrings("History-Edit\\Musik.txt", list);
        // A save in memory mode never writes, so the damaged bytes stay exactly as they were.
        EXPECT_EQ(ReadTestFile(name), bytes);
    }
}

// A save that fails leaves the file and what the object answers at the previous state.
TEST(StructuredStorage, FailedSaveKeepsOldState)
{
    QTemporaryDir dir;
    const QString name = dir.filePath("QVConfig.sfs4");
    TGpStructuredStorageEx s(name);
    s.SaveWideString("A.txt", "old");
    const QByteArray before = ReadTestFile(name);
    for (TSafeSaveStep step : {TSafeSaveStep::ssWrite, TSafeSaveStep::ssFlush, TSafeSaveStep::ssRename}) {
        // The hook is asked at each save step, and a true answer fails that step. Write, flush and
        // rename are failed in turn, and each failure must leave the file and the loaded value at
        // "old".
        TSafeSave::SetFaultHook([step](TSafeSaveStep st) { return st == step; });
        EXPECT_THROW(s.Storage().WriteFile("A.txt", "new"), EWriteError);
        TSafeSave::SetFaultHook({});
        EXPECT_EQ(ReadTestFile(name), before);
        EXPECT_EQ(s.LoadWideString("A.txt"), "old");
    }
    // A failed folder flush: the new state is in place and the lock stays with this object.
    TSafeSave::SetFaultHook([](TSafeSaveStep st) { return st == TSafeSaveStep::ssSyncFolder; });
    EXPECT_THROW(s.SaveWideString("A.txt", "new"), EWriteError);
    TSafeSave::SetFaultHook({});
    EXPECT_EQ(s.LoadWideString("A.txt"), "new");
    // s still holds the lock, so this second object is refused.
    TGpStructuredStorageEx other(name);
    EXPECT_FALSE(other.CreationErrorMsg().isEmpty());
}

TEST(StructuredStorage, LayoutAgreesWithAnIndependentReaderAndWriter)
{
    QTemporaryDir dir;
    const QString copy = dir.filePath("copy.sfs4");
    // The fixture was produced by a separate writer; working on a copy leaves the fixture itself
    // unchanged.
    QFile::copy(kStorageFixtures + "written-by-python.sfs4", copy);
    {
        TGpStructuredStorageEx s(copy);
        ASSERT_TRUE(s.CreationErrorMsg().isEmpty()) << s.CreationErrorMsg().toStdString();
        EXPECT_EQ(s.Storage().ReadFile("IniSFS.cfg"), QByteArray("TPF0"));
        EXPECT_EQ(s.LoadWideString("CopyrightDisplay.txt"), QStringLiteral("A\u00E4"));
        TStringList list;
        // The fixture stores the name as SongBook.txt, and the differently cased name still finds
        // it.
        s.LoadStrings("History-Edit\\Songbook.txt", list);
        EXPECT_EQ(list.ToStringList(), (QStringList{"Lön", "Bb"}));
        s.SaveWideString("CopyrightDisplay.txt", "B");
        s.Storage().Delete("IniSFS.cfg");
    }
    bool ran = false;
    const QStringList lines = ListWithPython(copy, &ran);
    if (!ran)
        GTEST_SKIP() << "python3 is not installed";
    // After the save and the delete, the external reader must list exactly the two remaining
    // files, keeping their stored spellings, with IniSFS.cfg gone.
    EXPECT_EQ(lines, (QStringList{"\\CopyrightDisplay.txt\t4\tfffe4200", "\\History-Edit\\SongBook.txt\t11\tefbbbf4cc3b66e0a42620a"}));
}

// Every cut and every changed byte of a valid image (with its checksum made right again, so
// that the length and name checks are reached) gives a clean error or a valid container.
TEST(StructuredStorage, DamagedImagesFailCleanly)
{
    TGpStructuredStorage::TEntries entries;
    for (const char* n : {"\\a.txt", "\\f\\b.txt", "\\f\\g\\c.bin"})
        entries.insert(QString::fromUtf8(n).toCaseFolded(), {QString::fromUtf8(n), QByteArray(n).repeated(3)});
    const QByteArray image = TGpStructuredStorage::Serialize(entries);
    EXPECT_EQ(TGpStructuredStorage::Parse(image, "x").size(), 3);
    // Every proper prefix of the image, including the empty one, must be rejected.
    for (qsizetype cut = 0; cut < image.size(); ++cut)
        EXPECT_THROW(TGpStructuredStorage::Parse(image.left(cut), "x"), EReadError);
    int errors = 0, loaded = 0;
    // Positions stop before the last four bytes, which are rebuilt from zlib's crc32 of the
    // altered body, lowest byte first.
    for (qsizetype at = 0; at + 4 < image.size(); ++at) {
        for (uchar value : {uchar(0x00), uchar(0xFF), uchar(0x5C), uchar(0x80)}) {
            QByteArray bad = image.left(image.size() - 4);
            bad[at] = char(value);
            const uint32_t crc = uint32_t(::crc32(0, reinterpret_cast<const Bytef*>(bad.constData()), uInt(bad.size())));
            bad.append(char(crc & 0xFF)).append(char((crc >> 8) & 0xFF)).append(char((crc >> 16) & 0xFF)).append(char(crc >> 24));
            try {
                TGpStructuredStorage::Parse(bad, "x");
                ++loaded;
            } catch (const EReadError&) {
                ++errors;
            }
        }
    }
    // Both outcomes must occur: some single-byte changes are rejected, and others still parse.
    EXPECT_GT(errors, 0);
    EXPECT_GT(loaded, 0);
}

TEST(StructuredStorage, ObjectsRoundTrip)
{
    QTemporaryDir dir;
    const QString name = dir.filePath("QVConfig.sfs4");
    TSampleFont saved;
    saved.Name = QStringLiteral("Grüße");
    saved.Size = 90;
    {
        TGpStructuredStorageEx s(name);
        s.SavePersistent("IniSFS.cfg", &saved);
        // The third argument true writes the text form, which starts with "object", instead of the
        // binary form starting "TPF0".
        s.SavePersistent("Text.cfg", &saved, true);
        EXPECT_TRUE(s.Storage().ReadFile("IniSFS.cfg").startsWith("TPF0"));
        EXPECT_TRUE(s.Storage().ReadFile("Text.cfg").startsWith("object SampleFont: TSampleFont"));
        // Damaged.cfg holds the binary form with its last 3 bytes cut off.
        s.Storage().WriteFile("Damaged.cfg", s.Storage().ReadFile("IniSFS.cfg").chopped(3));
    }
    TGpStructuredStorageEx s(name);
    // Both formats load through the same call, under any case and with or without a leading
    // separator.
    for (const char* inner : {"\\inisfs.cfg", "text.CFG"}) {
        TSampleFont loaded;
        EXPECT_TRUE(s.LoadPersistent(inner, &loaded));
        EXPECT_EQ(loaded.Name, saved.Name);
        EXPECT_EQ(loaded.Size, 90);
    }
    TSampleFont untouched;
    untouched.Name = "keep";
    // A missing file answers false, and a damaged one raises. In both cases untouched keeps its
    // name and its default Size of 10, so a failed load changes nothing.
    EXPECT_FALSE(s.LoadPersistent("Missing.cfg", &untouched));
    EXPECT_THROW(s.LoadPersistent("Damaged.cfg", &untouched), EReadError);
    EXPECT_EQ(untouched.Name, "keep");
    EXPECT_EQ(untouched.Size, 10);
}
