/*
 * Tests for the OnSong and ChordPro readers of TSong, its OnSong writer, the bracket-chord line
 * reader and the importer's ChordPro reader. Helpers feed bytes to a song through a TBytesStream
 * and turn its chords, decoded from the "#Chords" tag, and its page markers into string lists, so
 * expectations compare as plain text. Several tests load one song more than once, and each load is
 * expected to replace what the song held before. The fixture sets the shown languages to 0 before
 * each test, so every test starts from the same setting. Sample files are read from the
 * "songs/outside" folder of the test data.
 */
#include "Songs/OnSongChordPro.h"

#include "Platform/Rtl/Streams.h"
#include "Songs/ChordList.h"
#include "Songs/PresentationServices.h"
#include "Songs/Song.h"
#include "Songs/SimpleSongWriter.h"
#include "Songs/SongFile.h"
#include "SongTestPrinters.h"

#include <QFile>
#include <QRegularExpression>

#include <gtest/gtest.h>

namespace {

// Gives an empty array when the file cannot be opened, so a missing sample fails in the
// expectations that follow instead of here.
QByteArray ReadAll(const QString& fileName)
{
    QFile file(fileName);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

QByteArray Outside(const char* name)
{
    // QStringLiteral joins QV_TEST_DATA with the folder literal at compile time, so the macro has
    // to expand to a string literal.
    return ReadAll(QStringLiteral(QV_TEST_DATA "/songs/outside/") + QString::fromLatin1(name));
}

// The chords of a "#Chords" value as "char,line,name".
QStringList ChordsOf(const TSong& song)
{
    QStringList result;
    for (const TChordPosition& c : DecodeChordsMime(song.Tags().Chords()))
        result << QStringLiteral("%1,%2,%3").arg(c.Char).arg(c.Line).arg(c.Chord) + (c.HalfStep ? "+" : "");
    return result;
}

QStringList MarkersOf(const TSong& song)
{
    QStringList result;
    // Pages are numbered from 1 to Count inclusive. Each entry is the page's marker, followed by
    // "(R)", "(B)" and "(P)" for the refrain, bridge and pre-refrain flags, in that order.
    for (int p = 1; p <= song.Pages().Count(); ++p) {
        const TSongPage* page = song.Pages().GetItem(p);
        result << page->VerseMarker + (page->Refrain ? "(R)" : "") + (page->Bridge ? "(B)" : "")
                + (page->PreRefrain ? "(P)" : "");
    }
    return result;
}

void LoadOnSong(TSong& song, const QByteArray& bytes)
{
    TBytesStream in(bytes);
    song.LoadFromStreamOnSong(in);
}

void LoadChordPro(TSong& song, const QByteArray& bytes)
{
    TBytesStream in(bytes);
    song.LoadFromStreamChordPro(in);
}

// The OnSong text as UTF-8 text (so that failures print readably); the bytes begin with the mark.
QString OnSongOf(TSong& song)
{
    TMemoryStream out;
    song.SaveToStreamOnSong(out);
    // EXPECT rather than ASSERT, because gtest's ASSERT macros can only be used in functions that
    // return void. The three bytes of the mark are stripped before decoding.
    EXPECT_TRUE(out.Bytes().startsWith("\xEF\xBB\xBF"));
    return QString::fromUtf8(out.Bytes().mid(3));
}

class OnSongChordProTest : public ::testing::Test {
protected:
    // Runs before every test of the fixture.
    void SetUp() override { SetShownLanguages(0); }
};

} // namespace

TEST_F(OnSongChordProTest, BracketChordsGiveTextAndPositions)
{
    struct Case {
        QString Line, Text;
        QStringList Chords;
    } const cases[] = {
        {"[G]Amazing [D]grace", "Amazing grace", {"0,5,G", "8,5,D"}},
        {"[G] Amazing grace", "Amazing grace", {"-1,5,G"}},
        {"[G] [D] Amazing", " Amazing", {"-1,5,G", "0,5,D"}},   // only the first chord sits before the line
        {"x[G] y", "x y", {"1,5,G"}},
        {"Line [ ] with [] blank chords  ", "Line  with  blank chords", {}},
        {"End [C]  [G]   ", "End", {"4,5,C", "6,5,G"}},           // chords beyond the trimmed text stay
        {"[Chorus without close", "[Chorus without close", {}},   // an unclosed bracket is lyrics
        {"a]b", "ab", {}},
    };
    for (const Case& c : cases) {
        std::vector<TChordPosition> chords;
        // ReadBracketChordLine returns the text without brackets and appends the chords it finds
        // to the vector.
        EXPECT_EQ(ReadBracketChordLine(c.Line, 5, chords), c.Text) << c.Line.toStdString();
        QStringList got;
        for (const TChordPosition& p : chords)
            got << QStringLiteral("%1,%2,%3").arg(p.Char).arg(p.Line).arg(p.Chord);
        EXPECT_EQ(got, c.Chords) << c.Line.toStdString();
    }
}

TEST_F(OnSongChordProTest, OnSongSampleFromAnotherProject)
{
    // tests/data/README: the sample song of a public OnSong parser's tests.
    TSong song;
    LoadOnSong(song, Outside("welcome.onsong"));
    EXPECT_EQ(song.Tags().Title(), "Welcome To OnSong");
    EXPECT_EQ(song.Tags().Author(), "OnSong Team");
    EXPECT_EQ(song.Tags().Key(), "C");
    EXPECT_EQ(song.Tags().Tempo(), 85);
    EXPECT_EQ(song.Tags().Time(), "4/4");
    EXPECT_EQ(song.Tags().LangCount(), 1);
    ASSERT_EQ(song.Lines().size(), 31);
    EXPECT_EQ(song.Lines().mid(0, 6), QStringList({"Verse 1", "to get started with OnSong, tap \"Songs\"",
                                                   "you can use this to manage your music",
                                                   "don't forget you can swipe left to right",
                                                   "and simply delete songs you don't like", "---"}));
    EXPECT_EQ(song.Lines().at(24), "Bridge");
    // A line starting with "&red:" is kept as text, prefix and all.
    EXPECT_EQ(song.Lines().at(29), "&red:or make it red");
    EXPECT_EQ(ChordsOf(song), QStringList({"7,1,C", "28,1,F", "8,2,C", "32,2,G", "9,3,C", "27,3,F", "7,4,C", "18,4,G",
                                           "34,4,C"}));
    EXPECT_EQ(MarkersOf(song), QStringList({"Verse 1", "Verse 2", "Verse 3", "Verse 4", "Bridge(B)"}));
}

TEST_F(OnSongChordProTest, OnSongMetadataAndSectionHeaders)
{
    TSong song;
    // Set before the load so that the expectation below can show the OnSong load clearing it.
    song.SetCustomVerseOrder("Chorus");
    LoadOnSong(song, "Amazing Grace\nWords and music: N.N.\nKey: [G]\nkeywords: Praise\nTempo: fast\nCapo: 2\n"
                     "Number: 17\nCCLI:  22025 \nAlbum: ignored\n\n"
                     "Chorus:\n[G]Amazing [D]grace\n2:\n[G] Amazing grace\nTag:\nSaid he:\n\nEnd\n");
    EXPECT_EQ(song.CustomVerseOrder(), "");
    // "Key: [G]" loses its brackets, "keywords" becomes Categories, "Number" becomes ChurchSongID
    // and the CCLI value is trimmed. "Tempo: fast" is not a number and leaves no tag; the "Words
    // and music" and "Album" lines leave none either.
    EXPECT_EQ(song.Tags().Lines(), QStringList({"#Title=Amazing Grace", "#Key=G", "#Categories=Praise", "#Capo=2",
                                                "#ChurchSongID=17", "#CCLI=22025", "#Chords=" + song.Tags().Chords(),
                                                "#LangCount=1"}));
    // "2:" becomes "Verse 2" and "Tag:" becomes a "$$M=" marker line. The empty line between "Said
    // he:" and "End" becomes a "---" page break.
    EXPECT_EQ(song.Lines(), QStringList({"Chorus", "Amazing grace", "Verse 2", "Amazing grace", "$$M=Tag", "$$M=Said he",
                                         "---", "End"}));
    EXPECT_EQ(ChordsOf(song), QStringList({"0,1,G", "8,1,D", "-1,3,G"}));
    EXPECT_EQ(MarkersOf(song), QStringList({"Said he", ""}));  // the last marker of a page counts

    // No empty line: everything is metadata.
    LoadOnSong(song, "Title only\nAuthor\nKey: D");
    EXPECT_EQ(song.Tags().Title(), "Title only");
    EXPECT_TRUE(song.Lines().isEmpty());
    // With no lines the song has no pages at all, not one empty page.
    EXPECT_EQ(song.Pages().Count(), 0);
}

TEST_F(OnSongChordProTest, ReadersDecodeByMarkElseUtf8ElseWindows1252AndPrecompose)
{
    struct Case {
        const char* Name;
        QByteArray Bytes;
    } const cases[] = {
        {"UTF-8 without mark", "Caf\xC3\xA9\n\nCaf\xC3\xA9"},
        {"Windows-1252", "Caf\xE9\n\nCaf\xE9"},
        {"UTF-8 with mark", "\xEF\xBB\xBF" "Caf\xC3\xA9\n\nCaf\xC3\xA9"},
        {"UTF-16 LE", QByteArray("\xFF\xFE" "C\0a\0f\0\xE9\0\r\0\n\0\r\0\n\0C\0a\0f\0\xE9\0", 26)},
        {"decomposed", "Cafe\xCC\x81\n\nCafe\xCC\x81"},
    };
    for (const Case& c : cases) {
        TSong song;
        LoadOnSong(song, c.Bytes);
        EXPECT_EQ(song.Tags().Title(), QStringLiteral("Café")) << c.Name;
        EXPECT_EQ(song.Lines(), QStringList({QStringLiteral("Café")})) << c.Name;
    }
    {
        // A zero byte does not end the UTF-8 check: a byte after it that is no UTF-8 makes it 1252.
        TSong song;
        // Ten bytes are given so that the zero byte and the 0xE9 after it are kept.
        LoadOnSong(song, QByteArray("Caf\xC3\xA9\n\nx\0\xE9", 10));
        // Under Windows-1252 the two UTF-8 bytes of the accented letter become two separate
        // characters.
        EXPECT_EQ(song.Tags().Title(), QString::fromUtf8("Caf\xC3\x83\xC2\xA9"));
    }
    TSong song;
    // Because the whole text is read as 1252, the combining mark's two bytes stay two characters
    // and are not precomposed with the "e".
    LoadChordPro(song, "{title: Cafe\xCC\x81}\n\n[C]Cafe\xCC\x81 cr\xE8me");  // one byte of 1252: all of it is 1252
    EXPECT_EQ(song.Tags().Title(), QString::fromUtf8("Cafe\xC3\x8C\xC2\x81"));
    LoadChordPro(song, "{title: Cafe\xCC\x81}\n\n[C]Cafe\xCC\x81 cr\xC3\xA8me");
    // Valid UTF-8 throughout: the decomposed "e" plus accent is precomposed to a single character.
    EXPECT_EQ(song.Tags().Title(), "Café");
    EXPECT_EQ(song.Lines(), QStringList({"Café crème"}));
}

TEST_F(OnSongChordProTest, ChordProExamplesFromTheFormatsOwnRepository)
{
    // tests/data/README: examples and test files of the ChordPro project and of a ChordPro parser.
    TSong song;
    LoadChordPro(song, Outside("swinglow.cho"));
    EXPECT_EQ(song.Tags().Title(), "Swing Low Sweet Chariot");
    EXPECT_EQ(song.Tags().Translation(), "Traditional");
    EXPECT_EQ(song.Lines(), QStringList({"Swing low, sweet chariot,", "Comin’ for to carry me home.",
                                         "Swing low, sweet chariot,", "Comin’ for to carry me home.", "---",
                                         "I looked over Jordan, and what did I see,", "Comin’ for to carry me home.",
                                         "A band of angels comin’ after me,", "Comin’ for to carry me home.", "---"}));
    // The blank lines of the sample become "---", which makes three pages counting the one after
    // the last separator.
    EXPECT_EQ(ChordsOf(song).mid(0, 4), QStringList({"6,0,D", "17,0,G", "22,0,D", "23,1,A7"}));
    EXPECT_EQ(song.Pages().Count(), 3);

    LoadChordPro(song, Outside("everything.pro"));
    EXPECT_EQ(song.Tags().Lines(), QStringList({"#Title=Everything Song", "#Translation=Showcase of ChordPro Features",
                                                "#Author=The Tester", "#Key=Dm", "#Time=3/4", "#Tempo=75", "#Capo=2",
                                                "#Melody=Composer Name", "#Chords=" + song.Tags().Chords(),
                                                "#LangCount=1"}));
    ASSERT_EQ(song.Lines().size(), 20);
    EXPECT_EQ(song.Lines().mid(0, 5), QStringList({"Welcome to the demo", "This song has all the flair",
                                                   "Every option tested", "Just because we care", "---"}));
    EXPECT_EQ(song.Lines().at(14), "B|----1-----3-----1------|");
    EXPECT_EQ(ChordsOf(song).mid(0, 3), QStringList({"0,0,Dm", "15,0,G7", "5,1,C"}));

    // "{c:...}" and "{st:...}" are short forms this reader does not take; leading blanks stay.
    LoadChordPro(song, Outside("basic01.cho"));
    EXPECT_EQ(song.Tags().Title(), "Swing Low Sweet Chariot");
    EXPECT_EQ(song.Tags().Translation(), "");
    EXPECT_EQ(song.Lines().at(7), "     “Comin’ for to carry me home.”");
    EXPECT_EQ(song.Lines().at(9), "     Comin’ for to carry me home.");
    // The regular expression picks out the chords whose line number is 9.
    EXPECT_EQ(ChordsOf(song).filter(QRegularExpression(",9,")),
              QStringList({"19,9,A7", "28,9,D", "38,9,G", "43,9,D", "48,9,G"}));
}

TEST_F(OnSongChordProTest, ChordProDirectivesCommentsAndMarkers)
{
    TSong song;
    LoadChordPro(song, "# a comment before the header\n\n{Title: T}\n{ subtitle : Sub }\n{key: C#m}\n{tempo: slow}\n"
                       "{capo: 3}\n{ccli: 12 }\n{copyright: 2001 X}\n{comment: not in the header}\nnot a directive?\n"
                       "\n{comment: Pre - Chorus}\nLine\n{comment: Play softly}\n{comment: Outro}\n{c: Chorus}\n"
                       "{comment: schluss}\n{soc}\n# a comment\n\n[C]x\n");
    EXPECT_EQ(song.Tags().Title(), "T");
    EXPECT_EQ(song.Tags().Translation(), "Sub");
    EXPECT_EQ(song.Tags().Key(), "C#m");
    // "slow" is not a number, so the tempo stays 0.
    EXPECT_EQ(song.Tags().Tempo(), 0);
    EXPECT_EQ(song.Tags().Capo(), 3);
    EXPECT_EQ(song.Tags().CCLI(), "12");
    EXPECT_EQ(song.Tags().Copyright(), "2001 X");
    // "Pre - Chorus" loses its blanks around the hyphen, "Play softly" is dropped, "Outro" stays
    // as a line, "schluss" becomes "Ending", and "{c:}", "{soc}" and "#" comments leave nothing.
    // The empty line before "[C]x" becomes "---".
    EXPECT_EQ(song.Lines(), QStringList({"not a directive?", "---", "Pre-Chorus", "Line", "Outro", "Ending", "---", "x"}));
    // The page holding "Outro" and "Ending" shows "Ending", the last marker on that page.
    EXPECT_EQ(MarkersOf(song), QStringList({"", "Ending", ""}));
    EXPECT_EQ(ChordsOf(song), QStringList({"0,7,C"}));

    // Lyrics before the first empty line are kept, and directives there still fill the header.
    LoadChordPro(song, "{title: No blank line}\n[G]Line one\n{comment: Chorus}\n{artist: A}\nLine two");
    EXPECT_EQ(song.Tags().Title(), "No blank line");
    EXPECT_EQ(song.Tags().Author(), "A");
    EXPECT_EQ(song.Lines(), QStringList({"Line one", "Chorus", "Line two"}));
    EXPECT_EQ(ChordsOf(song), QStringList({"0,0,G"}));
    LoadChordPro(song, "Amazing Grace\n{key: G}\n\n[G]Amazing grace");
    EXPECT_EQ(song.Tags().Key(), "G");
    // A first line that is no directive stays as lyrics, and the empty line after the header
    // becomes a page break.
    EXPECT_EQ(song.Lines(), QStringList({"Amazing Grace", "---", "Amazing grace"}));
}

// Seen in public ChordPro files: a directive whose value follows a blank instead of ":", and
// intro or interlude lines of chords only.
TEST_F(OnSongChordProTest, ChordProDirectivesWithABlankAndLinesOfChordsOnly)
{
    const QByteArray text = "{title Amazing  Grace }\n{artist\tJohn Newton}\n{tempo 80}\n{key G}\n{columns 2}\n"
                            "{new_song}\n{Capo 2}\n\n"
                            "{comment Chorus}\n[G] [D] [Em]\n  [C]   [G/B]  \n[G]Amazing [D]grace\n[G] How sweet\n"
                            "{comment Play softly}\n[A][E]\n";
    TSong song;
    LoadChordPro(song, text);
    EXPECT_EQ(song.Tags().Title(), "Amazing  Grace");
    EXPECT_EQ(song.Tags().Author(), "John Newton");
    EXPECT_EQ(song.Tags().Tempo(), 80);
    EXPECT_EQ(song.Tags().Key(), "G");
    EXPECT_EQ(song.Tags().Capo(), 2);
    // Lines made only of chords become empty text lines, and "Play softly" is dropped as before.
    EXPECT_EQ(song.Lines(), QStringList({"Chorus", "", "", "Amazing grace", "How sweet", ""}));
    // Chord-only lines keep the source's spacing past the end of their empty text; lines with
    // lyrics read as before (a first chord followed by a blank still stands before the line).
    EXPECT_EQ(ChordsOf(song), QStringList({"0,1,G", "4,1,D", "8,1,Em", "2,2,C", "8,2,G/B", "0,3,G", "8,3,D", "-1,4,G",
                                           "0,5,A", "3,5,E"}));

    // The importer's reader takes both the same way (its key normalised, no capo).
    TSimpleSNG imported;
    TBytesStream in(text);
    imported.LoadFromStreamChordPro(in);
    EXPECT_EQ(imported.Title(), "Amazing  Grace");
    EXPECT_EQ(imported.Author(), "John Newton");
    EXPECT_EQ(imported.Key(), "G");
    // The importer gives the same text lines as the song reader, in the same order.
    EXPECT_EQ(imported.Text(), song.Lines());
    QStringList importedChords;
    for (int i = 0; i < imported.Chords().Count(); ++i) {
        const TChordItem* c = imported.Chords().GetItem(i);
        importedChords << QStringLiteral("%1,%2,%3").arg(c->Char).arg(c->Line).arg(c->Chord);
    }
    EXPECT_EQ(importedChords, ChordsOf(song));

    // ":" still separates as before; a blank splits only the names the readers know.
    const struct {
        const char* Line;
        const char* Name;
        const char* Value;
    } directives[] = {
        {"{title: A b}", "title", "A b"},       {"{t Short}", "t", "Short"},
        {"{title}", "title", ""},               {"{ Title   Spaced }", "title", "Spaced"},
        {"{start_of_chorus}", "start_of_chorus", ""}, {"{textsize 12}", "textsize 12", ""},
        {"{title x: y}", "title x", "y"},       {"{comment Verse 2}", "comment", "Verse 2"},
    };
    for (const auto& d : directives) {
        QString name, value;
        // The name comes back lower-cased and trimmed. For a name the readers do not know, such as
        // "textsize", the whole inner text stays the name.
        ASSERT_TRUE(Internal::SplitChordProDirective(QString::fromLatin1(d.Line), name, value)) << d.Line;
        EXPECT_EQ(name, d.Name) << d.Line;
        EXPECT_EQ(value, d.Value) << d.Line;
    }

    // OnSong keeps the lyric rule for such lines: its own writer pads chords past the end of a
    // line by lyric characters, and reads back what it wrote.
    LoadOnSong(song, "Title\n\n[G] [D] [Em]\n");
    // Under the lyric rule the blank after G puts G before the line (-1), and the next chords
    // follow at 0 and 1 instead of at their source columns.
    EXPECT_EQ(ChordsOf(song), QStringList({"-1,0,G", "0,0,D", "1,0,Em"}));
}

TEST_F(OnSongChordProTest, OnSongWriterForATwoLanguageSong)
{
    TSong song;
    for (const char* tag : {"#Title=Herr, wir loben dich", "#Author=A. Author", "#Key=F", "#Transpose=2", "#Tempo=90",
                            "#Time=3/4", "#Categories=Lob", "#Capo=1", "#ChurchSongID=12", "#CCLI=123"})
        song.Tags().Add(tag);
    song.Tags().SetLangCount(2);
    song.Tags().SetChords(EncodeChordsMime({{0, 1, false, "F"}, {9, 2, true, "G"}, {0, 8, false, "H"}}));
    song.AssignText({"Verse 1", "Herr, wir loben dich", "Lord, we praise thee", "", "#N Note", "---", "$$M=Tag", "Ende",
                     "End"});
    // With "#Transpose=2" the written key and chords are raised two semitones: F becomes G, G
    // becomes A, H becomes C#. Second-language lines carry "&orange:", the note line is put in
    // parentheses, "---" becomes an empty line and "$$M=Tag" becomes "Tag:".
    EXPECT_EQ(OnSongOf(song),
                              "Herr, wir loben dich\nA. Author\nKey: [G]\nTempo: 90\nTime: 3/4\nKeywords: Lob\nCapo: 1\n"
                              "Number: 12\nCCLI: 123\n\n"
                              "Verse 1:\n[G]Herr, wir loben dich\n&orange:Lord, we [A]praise thee\n&orange:\n(#N Note)\n\n"
                              "Tag:\nEnde\n&orange:[C#]End\n");

    // Written with the primary language the song has; afterwards it is 1 again.
    song.SetPrimaryLang(2);
    // With primary language 2 the prefix moves to the first language's lines.
    EXPECT_TRUE(OnSongOf(song).contains("\n&orange:[G]Herr, wir loben dich\nLord, we [A]praise thee\n"));
    EXPECT_EQ(song.PrimaryLang(), 1);
}

TEST_F(OnSongChordProTest, OnSongWriterPlacesChordsAndNames)
{
    const std::pair<QString, QString> names[] = {{"B<M7", "BbMaj7"}, {"Cmaj7", "Cmaj7"}, {"F#m", "F#m"}, {"B=", "B"},
                                                 {"CM", "CMaj"},     {"AMaj7", "AMaj7"}, {"E<m/B<", "Ebm/Bb"}};
    // "<" is written as "b", "=" is dropped and a bare "M" becomes "Maj".
    for (const auto& [chord, onSong] : names)
        EXPECT_EQ(ChordToOnSong(chord), onSong);

    TSong song;
    song.Tags().SetTitle("T");
    song.Tags().SetChords(EncodeChordsMime(
        {{0, -1, false, "D"}, {-1, 0, false, "B<M7"}, {2, 0, false, "Cmaj7"}, {10, 1, false, "G"}, {5, 2, false, "C"}}));
    song.AssignText({"Text", "abc", "<b>bold</b> x", "Note:"});
    // A chord at line -1 is written on a line of its own, and char -1 puts the chord and a blank
    // before the line. G at char 10 pads "abc" with seven blanks. The HTML tags do not count, so
    // char 5 falls before the "x". "Note:" gets a trailing blank, since the reader takes a line
    // ending in ":" as a section header.
    EXPECT_EQ(OnSongOf(song), "T\n\n[D]\n[BbMaj7] Te[Cmaj7]xt\nabc       [G]\n<b>bold</b> [C]x\nNote: \n");
}

TEST_F(OnSongChordProTest, OnSongWrittenAndReadBackKeepsTheSong)
{
    TSong song;
    song.Tags().SetTitle("Round");
    song.Tags().SetAuthor("Someone");
    song.Tags().SetKey("E<");
    song.Tags().SetCCLI("7");
    song.Tags().SetChords(EncodeChordsMime({{0, 1, false, "E<"}, {6, 1, false, "A<"}, {-1, 2, false, "B<7"}}));
    song.AssignText({"Verse 1", "Lyric line", "Second: line", "---", "$$M=Tag", "Tag words"});
    const QString written = OnSongOf(song);
    TSong read;
    LoadOnSong(read, written.toUtf8());
    EXPECT_EQ(read.Tags().Title(), "Round");
    EXPECT_EQ(read.Tags().Author(), "Someone");
    // The flat sign "<" comes back as "b", in the key and in the chord names.
    EXPECT_EQ(read.Tags().Key(), "Eb");
    EXPECT_EQ(read.Tags().CCLI(), "7");
    EXPECT_EQ(read.Lines(), song.Lines());
    EXPECT_EQ(ChordsOf(read), QStringList({"0,1,Eb", "6,1,Ab", "-1,2,Bb7"}));
    // Writing the song that was read back gives the same text again.
    EXPECT_EQ(OnSongOf(read), written);
}

TEST_F(OnSongChordProTest, TextsThatAreNoSongsReadLenientlyOrAreRefused)
{
    QByteArray binary;
    // 8192 bytes from a multiplicative hash, the same on every run.
    for (int i = 0; i < 8192; ++i)
        binary.append(char((i * 2654435761u) >> 13));
    const QByteArray inputs[] = {
        binary,
        QByteArray("\xFF\xFE[\0G\0]\0\n\0\x00\xD8", 12),               // UTF-16 cut off in a surrogate
        QByteArray("\xEF\xBB\xBFT\n\n[\xC3\x28]\xED\xA0\x80:\n{comment: \xFF}"),  // malformed UTF-8
        QByteArray("T\n\n") + QByteArray(1 << 20, '['),                 // a huge line of brackets
        QByteArray("T\n\n") + QByteArray(1 << 20, ']') + QByteArray(1 << 18, ':'),
        QByteArray("{t:\n\n{}\n{:}\n{comment}\n[") + QByteArray(100000, 'x') + "]",
    };
    for (const QByteArray& input : inputs) {
        TSong song;
        EXPECT_NO_THROW(LoadOnSong(song, input));
        EXPECT_NO_THROW(OnSongOf(song));
        EXPECT_NO_THROW(LoadChordPro(song, input));
        EXPECT_NO_THROW(OnSongOf(song));
    }

    TMemoryStream big;
    // One byte over the limit is enough for the reader to refuse the stream before reading any
    // song text.
    big.SetSize(MaxSongFileSize + 1);
    TSong song;
    try {
        song.LoadFromStreamChordPro(big);
        ADD_FAILURE() << "a text over the limit was read";
    } catch (const ESngFileFormatError& e) {
        EXPECT_TRUE(e.Message().startsWith("The song text is too large")) << e.what();
    }
}
