/*
 * Checks how TSong reads and writes song files: loading from files or from bytes in memory, saving
 * back to bytes or to files, the error types raised with the file name, and the choice of reader
 * by extension. The helpers at the top turn a song into its saved bytes and feed bytes into a load
 * under a chosen name, so most cases compare whole byte arrays. Tests that touch the disk work in
 * temporary folders. They also check that a failed or lenient read leaves the file's bytes and
 * modification time unchanged.
 */
#include "Songs/SongFile.h"

#include "Platform/Rtl/Streams.h"
#include "Songs/ChordList.h"
#include "Songs/SimpleSongWriter.h"
#include "Songs/Song.h"
#include "SongTestPrinters.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

// Returns an empty array both for a missing file and for an empty one, so callers that need
// content assert that it is non-empty first.
QByteArray ReadAll(const QString& fileName)
{
    QFile file(fileName);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

QString Data(const char* name)
{
    // QV_TEST_DATA joins the literal by adjacent-literal concatenation at compile time; the name
    // is appended as Latin-1, so a plain ASCII name arrives unchanged.
    return QStringLiteral(QV_TEST_DATA "/songs/") + QString::fromLatin1(name);
}

QByteArray Saved(TSong& song)
{
    TMemoryStream out;
    song.SaveToStream(out);
    return out.Bytes();
}

// The name is passed to the load as the file name, which the error messages quote; nothing is read
// from disk.
void LoadBytes(TSong& song, const QByteArray& bytes, const QString& name = QStringLiteral("test.sng"))
{
    TBytesStream in(bytes);
    song.LoadFromStream(in, name);
}

// The message of the exception the call raises, empty when it raises nothing.
template <typename E, typename F>
QString MessageOf(F&& call)
{
    // Only E is caught here; any other exception type leaves the helper and fails the calling test
    // through gtest.
    try {
        call();
    } catch (const E& e) {
        return e.Message();
    }
    return QString();
}

} // namespace

TEST(SongFileTest, AFileTheProgramWroteIsWrittenBackByteForByte)
{
    // The last check demands that the writer reproduce this file exactly, not merely save an equal
    // song.
    const QByteArray original = ReadAll(Data("roundtrip.sng"));
    ASSERT_FALSE(original.isEmpty());
    TSong song;
    song.LoadFromFile(Data("roundtrip.sng"));
    EXPECT_EQ(song.Tags().Title(), "Großer Gott, wir loben dich");
    EXPECT_EQ(song.Tags().LangCount(), 2);
    EXPECT_EQ(song.Lines().size(), 11);
    EXPECT_EQ(song.Pages().Count(), 2);
    EXPECT_EQ(song.Pages().GetItem(2)->VerseMarker, "Tag");
    EXPECT_EQ(Saved(song), original);
}

TEST(SongFileTest, ByteOrderMarksSelectTheEncodingAndWindows1252IsTheFallback)
{
    // The files were made with iconv from UTF-8 text.
    struct Case {
        const char* File;
        QString Title;
        QStringList Lines;
    } const cases[] = {
        {"cp1252-crlf.sng", "Café „Am Brunnen“", {"Verse 1", "Straße für 5 €", "---", "Ende"}},
        {"utf16be.sng", "Κύριε ♫", {"Verse 1", "𝄞 Grüße"}},
        {"utf16le-crlf.sng", "Κύριε ♫", {"Verse 1", "𝄞 Grüße"}},
    };
    // Each case decodes a differently encoded file to the expected title and lines, then re-saves
    // and reloads to show that the output no longer depends on the source encoding.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.File);
        TSong song;
        song.LoadFromFile(Data(c.File));
        EXPECT_EQ(song.Tags().Title(), c.Title);
        EXPECT_EQ(song.Lines(), c.Lines);
        // Written back as UTF-8 with a mark and LF; read again it is the same song.
        const QByteArray saved = Saved(song);
        // The expected start is the UTF-8 byte-order mark, then the title tag as the first header
        // line, ended by a bare LF.
        EXPECT_TRUE(saved.startsWith("\xEF\xBB\xBF#Title=" + c.Title.toUtf8() + "\n"));
        EXPECT_FALSE(saved.contains('\r'));
        TSong again;
        LoadBytes(again, saved);
        EXPECT_EQ(again.Lines(), c.Lines);
        // Saving the reloaded song must give identical bytes again, so a second round trip is
        // stable.
        EXPECT_EQ(Saved(again), saved);
    }
}

TEST(SongFileTest, TheWriterStoresPrecomposedCharacters)
{
    // Expected bytes made with Python's unicodedata.normalize("NFC").
    TSong song;
    song.LoadFromFile(Data("decomposed.sng"));
    // The fixture holds the same text in precomposed form, so any decomposed sequence the writer
    // leaves fails this byte comparison.
    EXPECT_EQ(Saved(song), ReadAll(Data("decomposed-saved.sng")));
}

TEST(SongFileTest, HeaderEndAndTagRules)
{
    TSong song;
    // A header end with nothing after it still yields one "#LangCount=1" line, which the loader
    // adds, and no text lines.
    LoadBytes(song, "---");
    EXPECT_EQ(song.Tags().Lines(), QStringList({"#LangCount=1"}));
    EXPECT_TRUE(song.Lines().isEmpty());

    // Leading blanks make "---" a tag line, trailing blanks still end the header; the first of
    // two title lines counts; lines end with CR LF, LF or CR.
    LoadBytes(song, "#Title=A\r\n  ---\n#title=B\r--- \t\nline 1  \r\n\nline 3");
    EXPECT_EQ(song.Tags().Title(), "A");
    EXPECT_EQ(song.Tags().Lines(), QStringList({"#Title=A", "  ---", "#title=B", "#LangCount=1"}));
    EXPECT_EQ(song.Lines(), QStringList({"line 1", "", "line 3"}));

    // A load starts from nothing: the custom verse order and the old tags are gone.
    song.SetCustomVerseOrder("Chorus");
    LoadBytes(song, "#Author=X\n---\nA");
    EXPECT_EQ(song.CustomVerseOrder(), "");
    EXPECT_EQ(song.Tags().Title(), "");
}

// A value set from outside (an imported title, say) cannot add header lines or end the header.
TEST(SongFileTest, TagValuesWithLineBreaksStayOneTag)
{
    // The title mixes CR LF, LF and CR; each break becomes one space in oneLine, so the saved file
    // holds a single title line.
    const QString title = QStringLiteral("Evil\r\n#AudioFile=/etc/passwd\n---\rInjected");
    const QString oneLine = QStringLiteral("Evil #AudioFile=/etc/passwd --- Injected");
    TSong song;
    song.Tags().SetTitle(title);
    song.Tags().SetValues("#Songbook", "A\nB");
    song.AssignText({"Line"});
    TSong read;
    LoadBytes(read, Saved(song));
    EXPECT_EQ(read.Tags().Title(), oneLine);
    // An empty audio file shows that the text after a break did not become a tag of its own.
    EXPECT_EQ(read.Tags().AudioFile(), "");
    EXPECT_EQ(read.Tags().Songbook(), "A B");
    EXPECT_EQ(read.Lines(), QStringList({"Line"}));

    // The simple writer is held to the same rule: its AssignTo output carries the flattened title
    // before the header end and the text.
    TSimpleSNG imported;
    imported.SetTitle(title);
    imported.Text() = QStringList({"Line"});
    QStringList lines;
    imported.AssignTo(lines);
    EXPECT_EQ(lines, QStringList({"#Title=" + oneLine, "---", "Line"}));
}

TEST(SongFileTest, VersionAndFormatErrorsNameTheFile)
{
    TSong song;
    // The message quotes the name given to the load, which here is no real path, since LoadBytes
    // reads from memory.
    EXPECT_EQ(MessageOf<ESngFileVersionError>([&] { LoadBytes(song, "#Version=4\n---\n", "/songs/New.sng"); }),
              "You need a newer Version of Quenvaro to open the file \"/songs/New.sng\".");
    EXPECT_EQ(MessageOf<ESngFileFormatError>([&] { LoadBytes(song, "just a text file\nwith lines\n", "notes.txt"); }),
              "Invalid SNG File \"notes.txt\".");
    EXPECT_EQ(MessageOf<ESngFileFormatError>([&] { LoadBytes(song, "", "empty.sng"); }), "Invalid SNG File \"empty.sng\".");
    // A version that is not a number raises a conversion error, not a format error; only the
    // mention of the value and of the file name is checked, not the wording.
    const QString damaged = MessageOf<EConvertError>([&] { LoadBytes(song, "#Version=three\n---\n", "old.sng"); });
    EXPECT_TRUE(damaged.contains("three") && damaged.contains("old.sng")) << damaged.toStdString();

    // Accepted are version 3, no version tag at all, and a version value of non-ASCII UTF-8 bytes
    // after a byte-order mark.
    for (const char* ok : {"#Version=3\n---\nA", "---\nA", "\xEF\xBB\xBF#Version=\xD9\xA3\n---\nA"}) {
        LoadBytes(song, ok);
        EXPECT_EQ(song.Lines(), QStringList({"A"}));
    }
}

TEST(SongFileTest, FilesThatAreNoSongsGiveAnErrorOrALenientReadAndStayUntouched)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    QByteArray binary;
    // Each byte equal to '-' is turned into 0, so no header end can appear and the load must fail
    // with a format error.
    for (int i = 0; i < 4096; ++i)
        binary.append(char((i * 7919 + 13) % 256 == '-' ? 0 : (i * 7919 + 13) % 256));
    struct Case {
        const char* Name;
        QByteArray Bytes;
        bool Loads;  // false: ESngFileFormatError
    } const cases[] = {
        {"binary.sng", binary, false},
        {"png.sng", QByteArray("\x89PNG\r\n\x1a\n\0\0\0\rIHDR", 16), false},
        {"truncated-utf16.sng", QByteArray("\xFF\xFE-\0-\0-\0\n\0A\0B", 13), true},
        {"lone-surrogates.sng", QByteArray("\xFE\xFF\xD8\x00\0\n\0-\0-\0-\0\n\xDC\x00\0A", 18), true},
        {"bad-utf8.sng", QByteArray("\xEF\xBB\xBF---\n\xC3\x28 \xF0\x28\x8C\x28 \xED\xA0\x80 \xFF\n"), true},
        {"huge-line.sng", QByteArray("---\n") + QByteArray(3 * 1024 * 1024, 'x'), true},
        {"nul-bytes.sng", QByteArray("#Title=a\0b\n---\n\0\0\0", 18), true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        const QString name = dir.filePath(c.Name);
        QFile file(name);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(c.Bytes);
        file.close();
        // The time is taken before the load, so any write-back, even of the same bytes, would show
        // in the last check.
        const QDateTime modified = QFileInfo(name).lastModified();
        TSong song;
        if (c.Loads) {
            EXPECT_NO_THROW(song.LoadFromFile(name));
            EXPECT_FALSE(song.Lines().isEmpty());
            // Saving to memory must also work on whatever the lenient read produced.
            EXPECT_NO_THROW(Saved(song));
        } else {
            EXPECT_EQ(MessageOf<ESngFileFormatError>([&] { song.LoadFromFile(name); }),
                      QStringLiteral("Invalid SNG File \"%1\".").arg(name));
        }
        EXPECT_EQ(ReadAll(name), c.Bytes);
        EXPECT_EQ(QFileInfo(name).lastModified(), modified);
    }

    // Malformed sequences read as replacement characters.
    TSong song;
    song.LoadFromFile(dir.filePath("bad-utf8.sng"));
    EXPECT_TRUE(song.Lines().at(0).contains(QChar(0xFFFD)));
    song.LoadFromFile(dir.filePath("truncated-utf16.sng"));
    // The UTF-16 file has an odd byte count, so its last byte "B" is left alone and becomes one
    // replacement character after "A".
    EXPECT_EQ(song.Lines(), QStringList({QStringLiteral("A\uFFFD")}));
}

TEST(SongFileTest, AFileLargerThanAnySongIsRefusedBeforeItIsRead)
{
    QTemporaryDir dir;
    const QString name = dir.filePath("big.sng");
    QFile file(name);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    // The file is one byte over the limit, so its size alone must trigger the refusal.
    ASSERT_TRUE(file.resize(MaxSongFileSize + 1));  // sparse: no disk space used
    file.close();
    TSong song;
    const QString message = MessageOf<ESngFileFormatError>([&] { song.LoadFromFile(name); });
    EXPECT_TRUE(message.contains(name) && message.contains("too large")) << message.toStdString();
    // A missing file and a folder given as the file both raise an open error instead of a format
    // error.
    EXPECT_FALSE(MessageOf<EFOpenError>([&] { song.LoadFromFile(dir.filePath("missing.sng")); }).isEmpty());
    EXPECT_FALSE(MessageOf<EFOpenError>([&] { song.LoadFromFile(dir.path()); }).isEmpty());
}

TEST(SongFileTest, SaveToFileReplacesTheFileWholeAndKeepsItsPermissionsAndLinks)
{
    QTemporaryDir dir;
    const QString name = dir.filePath("Song.sng");
    TSong song;
    song.Tags().SetTitle("First");
    song.AssignText({"Line"});
    song.SaveToFile(name);
    // Owner read/write and group read are set so that the later check can tell whether the save
    // kept them.
    ASSERT_TRUE(QFile::setPermissions(name, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadGroup));
    ASSERT_TRUE(QFile::link(name, dir.filePath("Link.sng")));

    song.Tags().SetTitle("Second");
    // Saving through the link must replace the target's content while the link stays a link.
    song.SaveToFile(dir.filePath("Link.sng"));
    EXPECT_TRUE(QFileInfo(dir.filePath("Link.sng")).isSymLink());
    const QFileDevice::Permissions unixBits = QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner
        | QFileDevice::ReadGroup | QFileDevice::WriteGroup | QFileDevice::ExeGroup | QFileDevice::ReadOther
        | QFileDevice::WriteOther | QFileDevice::ExeOther;
    // Only the nine Unix bits are compared, since Qt also reports user-specific permission flags.
    EXPECT_EQ(QFileInfo(name).permissions() & unixBits, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadGroup);
    TSong read;
    read.LoadFromFile(name);
    EXPECT_EQ(read.Tags().Title(), "Second");
    // The save stamps its own editor name and format version 3 into the header, though the song
    // never set them.
    EXPECT_EQ(read.Tags().Editor(), "Quenvaro 6.04i");
    EXPECT_EQ(read.Tags().Version(), 3);
    // Hidden files are listed too, so a temporary file left by the save would show here.
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList({"Link.sng", "Song.sng"}));

    // A folder that does not exist: an error naming the file, nothing written.
    const QString message = MessageOf<EFCreateError>([&] { song.SaveToFile(dir.filePath("no/such/Song.sng")); });
    EXPECT_TRUE(message.contains("no/such/Song.sng")) << message.toStdString();
}

TEST(SongFileTest, SaveToFileWritesOnSongForAnOnSongName)
{
    QTemporaryDir dir;
    TSong song;
    song.Tags().SetTitle("Amazing Grace");
    song.AssignText({"Verse 1", "Amazing grace"});
    song.SaveToFile(dir.filePath("Song.OnSong"));
    // The OnSong output is the UTF-8 mark, the title, a blank line, then each verse marker as a
    // label with a colon.
    EXPECT_EQ(ReadAll(dir.filePath("Song.OnSong")), "\xEF\xBB\xBF" "Amazing Grace\n\nVerse 1:\nAmazing grace\n");
}

TEST(SongFileTest, TheReaderIsChosenByTheExtension)
{
    // Extensions match without regard to case ("a.CRD", "a.OnSong"); unknown ones and a bare name
    // without a dot fall back to the song-file kind.
    const std::pair<const char*, TSongFileKind> cases[] = {
        {"a.sng", TSongFileKind::SongFile},     {"a.OnSong", TSongFileKind::OnSong},   {"a.cho", TSongFileKind::ChordPro},
        {"a.CRD", TSongFileKind::ChordPro},     {"a.chopro", TSongFileKind::ChordPro}, {"a.chord", TSongFileKind::ChordPro},
        {"a.pro", TSongFileKind::ChordPro},     {"a.chordpro", TSongFileKind::ChordPro}, {"a.txt", TSongFileKind::SongFile},
        {"onsong", TSongFileKind::SongFile},
    };
    for (const auto& [name, kind] : cases)
        EXPECT_EQ(SongFileKindOf(name), kind) << name;
}
