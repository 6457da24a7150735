#include "Songs/SimpleSongWriter.h"

#include "Platform/Rtl/Exceptions.h"
#include "Platform/Rtl/Streams.h"
#include "Songs/Song.h"
#include "Songs/SongFile.h"
#include "SongTestPrinters.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <atomic>
#include <cerrno>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace {

QByteArray ReadAll(const QString& fileName)
{
    QFile file(fileName);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

QStringList ChordsOf(const TChordList& list)
{
    QStringList result;
    for (int i = 0; i < list.Count(); ++i) {
        const TChordItem* c = list.GetItem(i);
        result << QStringLiteral("%1,%2,%3").arg(c->Char).arg(c->Line).arg(c->Chord);
    }
    return result;
}

QStringList FilesIn(const QString& dir)
{
    return QDir(dir).entryList(QDir::Files | QDir::Hidden, QDir::Name);
}

// The process's file mode mask as the system reports it, read without changing it.
mode_t ProcessUmask()
{
    QFile status("/proc/self/status");
    if (status.open(QIODevice::ReadOnly)) {
        for (const QByteArray& line : status.readAll().split('\n'))
            if (line.startsWith("Umask:"))
                return mode_t(line.mid(6).trimmed().toUInt(nullptr, 8));
    }
    ADD_FAILURE() << "no Umask line in /proc/self/status";
    return 0;
}

std::atomic<int> gUmaskCalls{0};

} // namespace

// Every change of the process's mask in this test program is counted (calls from our libraries
// bind to this definition before the C library's).
extern "C" mode_t umask(mode_t mask) noexcept
{
    gUmaskCalls.fetch_add(1);
    return mode_t(::syscall(SYS_umask, mask));
}

TEST(SimpleSongWriterTest, KeyTextsBecomeTheSongNotation)
{
    const std::pair<const char*, const char*> cases[] = {
        {"fis-moll", "F#m"}, {"Es-Dur", "Eb"}, {"e", "Em"},    {"H", "B"},   {"Bb", "Bb"}, {"C#m", "C#m"},
        {"Cm#", "C#m"},      {"h-moll", "Bm"}, {"D Dur", "D"}, {"g", "Gm"},  {"A", "A"},   {"", ""},
        {"Des-Dur", "Db"},   {"cis", "C#m"},
    };
    for (const auto& [text, key] : cases) {
        EXPECT_EQ(NormaliseSongKey(text), key) << text;
        TSimpleSNG song;
        song.SetKey(text);
        EXPECT_EQ(song.Key(), key) << text;
    }
}

TEST(SimpleSongWriterTest, TagsReadAndWriteLikeASongHeader)
{
    TSimpleSNG song;
    song.Tags() = QStringList({"#titel=Old title", "#TEMPO=fast", "#LangCount=x", "#Songbook=Book 1"});
    EXPECT_EQ(song.Tempo(), 0);
    EXPECT_EQ(song.LangCount(), 1);
    EXPECT_EQ(song.SongBook(), "Book 1");
    EXPECT_EQ(song.Title(), "Old title");
    EXPECT_EQ(song.Tags(), QStringList({"#TEMPO=fast", "#LangCount=x", "#Songbook=Book 1", "#Title=Old title"}));
    song.SetTempo(120);
    song.SetSongBook("Book 2");
    song.SetLangCount(0);
    song.SetCCLI(" 123 ");
    song.SetBackgroundImage("C:\\img\\a.jpg");
    song.SetTitle("");
    EXPECT_EQ(song.Tags(), QStringList({"#TEMPO=120", "#Songbook=Book 2", "#CCLI= 123 ", "#BackgroundImage=C:\\img\\a.jpg"}));

    song.Text() = QStringList({"a", "b"});
    QStringList lines;
    song.AssignTo(lines);
    EXPECT_EQ(lines, QStringList({"#TEMPO=120", "#Songbook=Book 2", "#CCLI= 123 ", "#BackgroundImage=C:\\img\\a.jpg", "---",
                                  "a", "b"}));
}

TEST(SimpleSongWriterTest, SaveToFileWritesTheLinesAsTheyStandAndTheSongReaderTakesThem)
{
    QTemporaryDir dir;
    TSimpleSNG song;
    song.SetTitle("Cafe\u0301");  // decomposed: written as it is
    song.Tags().append("#Chords=old");
    song.Text() = QStringList({"Verse 1", "Line"});
    song.Chords().Add(2, 1, false, "G");
    const QString name = dir.filePath("s.sng");
    song.SaveToFile(name);
    const QByteArray expected = QByteArray("\xEF\xBB\xBF") + QStringLiteral("#Title=Cafe\u0301\n").toUtf8() + "#Chords=old\n#Chords="
        + song.Chords().SaveToMime().toLatin1() + "\n---\nVerse 1\nLine\n";
    EXPECT_EQ(ReadAll(name), expected);

    // Without chords the "#Chords=" line is still written, empty.
    song.Tags().removeLast();
    song.Chords().Clear();
    song.SaveToFile(name);
    EXPECT_TRUE(ReadAll(name).contains("\n#Chords=\n---\n"));

    song.Chords().Add(2, 1, false, "G");
    song.SaveToFile(name);
    TSong read;
    read.LoadFromFile(name);
    EXPECT_EQ(read.Tags().Title(), "Cafe\u0301");
    EXPECT_EQ(read.Lines(), QStringList({"Verse 1", "Line"}));
    TChordList chords;
    chords.LoadFromMime(read.Tags().Chords());
    EXPECT_EQ(ChordsOf(chords), QStringList({"2,1,G"}));
}

// A writer whose overwrite question is answered no.
class TCarefulSNG : public TSimpleSNG {
public:
    bool OverwriteQuestion(const QString& fileName) override
    {
        Asked << fileName;
        return false;
    }
    QStringList Asked;
};

TEST(SimpleSongWriterTest, SaveToFileAsksBeforeReplacingAFile)
{
    QTemporaryDir dir;
    const QString name = dir.filePath("s.sng");
    TCarefulSNG careful;
    careful.Text() = QStringList({"new"});
    careful.SaveToFile(name); // nothing there: nothing to ask
    EXPECT_TRUE(careful.Asked.isEmpty());
    const QByteArray first = ReadAll(name);
    careful.Text() = QStringList({"newer"});
    careful.SaveToFile(name);
    EXPECT_EQ(careful.Asked, QStringList{name});
    EXPECT_EQ(ReadAll(name), first); // answered no: the file stays

    TSimpleSNG plain; // the importers' writer answers yes
    plain.Text() = QStringList({"newer"});
    plain.SaveToFile(name);
    EXPECT_TRUE(ReadAll(name).endsWith("---\nnewer\n"));
}

TEST(SimpleSongWriterTest, SaveToDirMakesTheNameFromTheTitle)
{
    QTemporaryDir dir;
    struct Case {
        QString Title, FirstLine, Pattern;
    } const cases[] = {
        {"Großer Gott, wir loben dich!", "x", "^Großer Gott wir loben dich\\.sng$"},
        {"", "Amazing grace, how sweet", "^Amazing grace how sweet\\.sng$"},
        {"?!…", "x", "^Unbenannt \\d{1,6}\\.sng$"},
        {"Святый Боже", "x", "^Unbenannt \\d{1,6}\\.sng$"},
        {QString(60, u'a'), "x", "^a{50}\\.sng$"},
        {"Hallo, Welt !", "x", "^Hallo Welt\\.sng$"},
    };
    for (const Case& c : cases) {
        const QString folder = dir.filePath("songs/" + QString::number(&c - cases));  // made by SaveToDir
        TSimpleSNG song;
        song.SetTitle(c.Title);
        song.Text() = QStringList({c.FirstLine});
        const QString written = song.SaveToDir(folder);
        EXPECT_EQ(written.section(u'/', 0, -2), folder);
        EXPECT_TRUE(QRegularExpression(c.Pattern).match(written.section(u'/', -1)).hasMatch()) << written.toStdString();
        EXPECT_EQ(FilesIn(folder), QStringList({written.section(u'/', -1)}));
    }

    TSimpleSNG empty;
    empty.SetTitle("No text");
    EXPECT_EQ(empty.SaveToDir(dir.filePath("none")), "");
    EXPECT_FALSE(QDir(dir.filePath("none")).exists());
}

TEST(SimpleSongWriterTest, SaveToDirNeverReplacesADifferentSong)
{
    QTemporaryDir dir;
    const QString existing = dir.filePath("Amazing Grace.sng");
    {
        QFile file(existing);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("\xEF\xBB\xBF#Title=Amazing Grace\n---\nThe song the user wrote\n");
    }
    const QByteArray before = ReadAll(existing);

    TSimpleSNG imported;
    imported.SetTitle("Amazing Grace!");
    imported.Text() = QStringList({"Imported text"});
    const QString first = imported.SaveToDir(dir.path());
    EXPECT_EQ(first, dir.filePath("Amazing Grace (2).sng"));
    EXPECT_EQ(ReadAll(existing), before);

    // The same song again: its file is kept, nothing new is made.
    EXPECT_EQ(imported.SaveToDir(dir.path()), first);
    // Another song with the same title takes the next free name.
    imported.Text() = QStringList({"Other text"});
    EXPECT_EQ(imported.SaveToDir(dir.path()), dir.filePath("Amazing Grace (3).sng"));
    EXPECT_EQ(FilesIn(dir.path()), QStringList({"Amazing Grace (2).sng", "Amazing Grace (3).sng", "Amazing Grace.sng"}));
    EXPECT_EQ(ReadAll(existing), before);

    // A link or folder of that name is not replaced either.
    ASSERT_TRUE(QDir(dir.path()).mkdir("Taken.sng"));
    imported.SetTitle("Taken");
    EXPECT_EQ(imported.SaveToDir(dir.path()), dir.filePath("Taken (2).sng"));
    EXPECT_EQ(Internal::SaveBytesToNewFile(dir.filePath("Taken (2).sng"), "x"), false);

    // A new song gets the permissions of any new file, not those of the reserved temporary name.
    struct stat st {};
    ASSERT_EQ(::stat(QFile::encodeName(first).constData(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0666 & ~ProcessUmask());
    EXPECT_EQ(st.st_nlink, 1u);  // the reserved name is gone
}

// The permissions of a new song come from the process's mask, which saving never changes, not
// even for a moment: other threads create files meanwhile (the song index writes "songs.idx"),
// and a file made while the mask is 0 would be writable by everyone.
TEST(SimpleSongWriterTest, SavingNeverChangesTheProcessMask)
{
    const mode_t before = ProcessUmask();
    const auto restore = qScopeGuard([before] { ::syscall(SYS_umask, before); });
    ::syscall(SYS_umask, 027);
    QTemporaryDir dir;
    TSimpleSNG song;
    song.SetTitle("Mask");
    song.Text() = QStringList({"Text"});
    const int callsBefore = gUmaskCalls.load();
    const QString single = song.SaveToDir(dir.path());
    ASSERT_TRUE(Internal::SaveBytesToNewFile(dir.filePath("Bytes.sng"), "x"));
    TSongImportBatch batch;
    for (int i = 0; i < 12; ++i) {
        song.Text() = QStringList({QString::number(i)});
        song.SaveToDir(dir.path(), batch);
    }
    const QStringList names = batch.Finish();
    EXPECT_EQ(gUmaskCalls.load(), callsBefore);
    EXPECT_EQ(ProcessUmask(), 027u);
    for (const QString& name : names + QStringList({single, dir.filePath("Bytes.sng")})) {
        struct stat st {};
        ASSERT_EQ(::stat(QFile::encodeName(name).constData(), &st), 0) << name.toStdString();
        EXPECT_EQ(st.st_mode & 0777, 0640u) << name.toStdString();
    }
}

// An import writes its songs through one batch: every song gets a name of its own, in the order
// the songs came, never in place of another file; nothing has a name before its bytes are
// complete; a batch left without Finish still names its songs.
TEST(SimpleSongWriterTest, ImportBatchNamesEverySongAndReplacesNothing)
{
    QTemporaryDir dir;
    const QString folder = dir.filePath("Import");
    ASSERT_TRUE(QDir().mkpath(folder));
    {
        QFile user(folder + "/Song 3.sng");
        ASSERT_TRUE(user.open(QIODevice::WriteOnly));
        user.write("the user's own song");
    }
    std::vector<QByteArray> written;
    QStringList names;
    {
        TSongImportBatch batch;
        for (int i = 0; i < 24; ++i) {
            TSimpleSNG song;
            song.SetTitle(QStringLiteral("Song %1").arg(i % 10));
            song.Text() = QStringList({i == 20 ? QStringLiteral("Text 0") : QStringLiteral("Text %1").arg(i)});
            ASSERT_TRUE(song.SaveToDir(folder, batch));
        }
        TSimpleSNG empty;
        EXPECT_FALSE(empty.SaveToDir(folder, batch));
        // Until the batch is flushed the songs wait under hidden names of their own.
        const QStringList waiting = FilesIn(folder);
        EXPECT_EQ(waiting.filter(QRegularExpression("^\\.Song \\d\\.sng\\.[A-Za-z0-9]{8}$")).size(), 24);
        EXPECT_EQ(waiting.size(), 25);
        names = batch.Finish();
    }
    ASSERT_EQ(names.size(), 24);
    EXPECT_EQ(names.at(0), folder + "/Song 0.sng");
    EXPECT_EQ(names.at(3), folder + "/Song 3 (2).sng");
    EXPECT_EQ(names.at(10), folder + "/Song 0 (2).sng");
    EXPECT_EQ(names.at(13), folder + "/Song 3 (3).sng");
    EXPECT_EQ(names.at(20), folder + "/Song 0.sng");  // the same bytes as song 0: that file is the song
    EXPECT_EQ(names.at(23), folder + "/Song 3 (4).sng");
    EXPECT_EQ(ReadAll(folder + "/Song 3.sng"), "the user's own song");
    for (int i = 0; i < 24; ++i)
        EXPECT_TRUE(ReadAll(names.at(i)).endsWith(QStringLiteral("---\nText %1\n").arg(i == 20 ? 0 : i).toUtf8())) << i;
    EXPECT_EQ(FilesIn(folder).size(), 24);  // 23 songs and the user's; no hidden file left

    // Destroyed without Finish (an importer that failed half-way): the songs are named all the same.
    {
        TSongImportBatch batch;
        TSimpleSNG song;
        song.SetTitle("Unfinished");
        song.Text() = QStringList({"Text"});
        song.SaveToDir(folder, batch);
    }
    EXPECT_TRUE(ReadAll(folder + "/Unfinished.sng").endsWith("---\nText\n"));
    EXPECT_EQ(FilesIn(folder).size(), 25);
}

// A song that cannot get its name keeps no file; the others of the batch are placed, and then the
// error names the song's file.
TEST(SimpleSongWriterTest, ImportBatchReportsASongThatCannotBePlaced)
{
    const auto realLink = Internal::NewFileLink;
    Internal::NewFileLink = [](const char* from, const char* to) {
        if (QByteArray(to).endsWith("/Broken.sng")) {
            errno = EIO;
            return -1;
        }
        return ::link(from, to);
    };
    const auto restore = qScopeGuard([realLink] { Internal::NewFileLink = realLink; });
    QTemporaryDir dir;
    TSongImportBatch batch;
    for (const char* title : {"First", "Broken", "Last"}) {
        TSimpleSNG song;
        song.SetTitle(title);
        song.Text() = QStringList({"Text"});
        song.SaveToDir(dir.path(), batch);
    }
    try {
        batch.Finish();
        ADD_FAILURE() << "no error";
    } catch (const EFCreateError& e) {
        EXPECT_TRUE(e.Message().contains(dir.filePath("Broken.sng"))) << e.what();
    }
    EXPECT_EQ(batch.Names(), QStringList({dir.filePath("First.sng"), QString(), dir.filePath("Last.sng")}));
    EXPECT_EQ(FilesIn(dir.path()), QStringList({"First.sng", "Last.sng"}));
}

// FAT and exFAT (a songs folder on a USB stick) refuse hard links with EPERM: the new file gets
// its name by a rename that replaces nothing.
TEST(SimpleSongWriterTest, SaveToDirOnAFileSystemWithoutHardLinks)
{
    const auto realLink = Internal::NewFileLink;
    Internal::NewFileLink = [](const char*, const char*) {
        errno = EPERM;
        return -1;
    };
    const auto restore = qScopeGuard([realLink] { Internal::NewFileLink = realLink; });
    QTemporaryDir dir;
    const QString existing = dir.filePath("Psalm 23.sng");
    {
        QFile file(existing);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("user's song");
    }
    TSimpleSNG imported;
    imported.SetTitle("Psalm 23");
    imported.Text() = QStringList({"The Lord is my shepherd"});
    EXPECT_EQ(imported.SaveToDir(dir.path()), dir.filePath("Psalm 23 (2).sng"));
    EXPECT_EQ(imported.SaveToDir(dir.path()), dir.filePath("Psalm 23 (2).sng"));  // the same song is kept
    EXPECT_EQ(ReadAll(existing), "user's song");
    EXPECT_TRUE(ReadAll(dir.filePath("Psalm 23 (2).sng")).endsWith("---\nThe Lord is my shepherd\n"));
    EXPECT_EQ(FilesIn(dir.path()), QStringList({"Psalm 23 (2).sng", "Psalm 23.sng"}));  // no reserved name left

    // Any other failure of the link is an error naming the file.
    Internal::NewFileLink = [](const char*, const char*) {
        errno = EIO;
        return -1;
    };
    imported.SetTitle("Other");
    try {
        imported.SaveToDir(dir.path());
        ADD_FAILURE() << "no error";
    } catch (const EFCreateError& e) {
        EXPECT_TRUE(e.Message().contains("Other.sng")) << e.what();
    }
    EXPECT_EQ(FilesIn(dir.path()), QStringList({"Psalm 23 (2).sng", "Psalm 23.sng"}));
}

TEST(SimpleSongWriterTest, ChordProReaderOfTheImporter)
{
    TSimpleSNG song;
    song.Text() = QStringList({"old"});
    song.Chords().Add(0, 0, false, "Old");
    TBytesStream in(QByteArray("{title: T}\n{key: fis-moll}\n{capo: 2}\n{artist: A}\n\n"
                               "{comment: Verse 1}\n[D]Line {line_wrap}with [G]{LINE_WRAP}wrap\n{comment: Outro}\n"
                               "{comment: Verse a}\n{comment: Part B}\n{comment: $$M=Tag}\n{comment: Pre - Chorus 2}\n"
                               "{comment: schluss}\n\nEnd"));
    song.LoadFromStreamChordPro(in);
    EXPECT_EQ(song.Tags(), QStringList({"#Title=T", "#Key=F#m", "#Author=A", "#LangCount=1"}));
    EXPECT_EQ(song.Text(), QStringList({"Verse 1", "Line with wrap", "Part B", "Pre-Chorus 2", "Ending", "---", "End"}));
    EXPECT_EQ(ChordsOf(song.Chords()), QStringList({"0,1,D", "10,1,G"}));

    // A text without chords leaves no chords of the earlier one behind.
    TBytesStream plain(QByteArray("{title: U}\n\nWords"));
    song.LoadFromStreamChordPro(plain);
    EXPECT_EQ(song.Chords().Count(), 0);
}

TEST(SimpleSongWriterTest, MarkerTestOfTheImporter)
{
    for (const char* yes : {"Verse 1", "verse", "Chorus 12", "Part B", "Teil Ax", "Pre-Coda", "Zwischenspiel", "Comment",
                            "Dummy 2", "Verse "})
        EXPECT_TRUE(IsVerseMarkerLine(yes)) << yes;
    for (const char* no : {"$$M=Tag", "Verse 1b", "Verse A", "Outro", "Instrumental", "Turnaround", "Title", "Copyright",
                           "Chor", "Solo", "My Chorus", "Verse 1 2", ""})
        EXPECT_FALSE(IsVerseMarkerLine(no)) << no;
}

TEST(SimpleSongWriterTest, TextCleanUp)
{
    TSimpleSNG song;
    song.Text() = QStringList({" ", "Verse ", "", "\t", "Line", "---", "", "Last", " "});
    song.FormatText();
    EXPECT_EQ(song.Text(), QStringList({"Verse", "---", "Line", "---", "Last"}));

    song.Text() = QStringList({"", "[Verse 1]", " Line one ", "[]", "[Chorus]", "Line two", "  "});
    song.FormatTextBrackets();
    EXPECT_EQ(song.Text(), QStringList({"Line one", "[]", "---", "Line two"}));

    song.Text() = QStringList({"$$CHORDS=G   D/fis", "Text one", "$$chords=h\u00A0\u00A0e\tAmaj7/Hes", "Text two", "Plain"});
    song.FormatChords();
    EXPECT_EQ(song.Text(), QStringList({"Text one", "Text two", "Plain"}));
    EXPECT_EQ(ChordsOf(song.Chords()), QStringList({"0,0,G", "4,0,D/F#m", "0,1,B", "3,1,Em", "5,1,AM7/B<"}));
}
