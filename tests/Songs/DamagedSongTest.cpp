// Songs damaged or made to hurt: what fuzzing the song readers (tests/Songs/fuzz) turned up. Each
// song here once took time in the square of its size or memory far beyond it; they must now load,
// page and export like any other song.
#include "Platform/Rtl/Streams.h"
#include "Songs/ChordList.h"
#include "Songs/ChordMarkup.h"
#include "Songs/PresentationServices.h"
#include "Songs/Song.h"

#include <gtest/gtest.h>

namespace {

void LoadSong(TSong& song, const QByteArray& bytes)
{
    TBytesStream in(bytes);
    song.LoadFromStream(in, QStringLiteral("damaged.sng"));
}

int LinesOfAllPages(const TSong& song)
{
    int lines = 0;
    for (int p = 1; p <= song.Pages().Count(); ++p)
        lines += song.Pages().GetItem(p)->Count();
    return lines;
}

// Hidden lines do not count towards the lines of a page; a page of 200,000 of them was once
// counted anew for each line.
TEST(DamagedSong, HiddenLinesDoNotFillAPage)
{
    QByteArray bytes = "#Title=Hidden\n---\nOne\n";
    for (int i = 0; i < 200000; ++i)
        bytes += "#H hidden\n";
    bytes += "Two\nThree\n";
    TSong song;
    song.SetMaxLinesPerPage(2);
    LoadSong(song, bytes);
    ASSERT_EQ(song.Pages().Count(), 2);
    EXPECT_EQ(song.Pages().GetItem(1)->Lines().CountVisible(), 2);  // "One" and "Two"
    EXPECT_EQ(song.Pages().GetItem(1)->Count(), 200002);
    EXPECT_EQ(song.Pages().GetItem(2)->GetText(0), "Three");
}

// A verse order may name a part any number of times: the copies end once they hold more pages
// and lines than MinVerseOrderBudget (or the song itself, when that is larger).
TEST(DamagedSong, VerseOrderRepeatsAreBounded)
{
    QByteArray part = "$$M=V\n";
    for (int i = 0; i < 1000; ++i)
        part += "line\n";
    QByteArray order = "#VerseOrder=";
    for (int i = 0; i < 100000; ++i)
        order += "v,";
    TSong song;
    LoadSong(song, "\xEF\xBB\xBF" + order + "\n---\n" + part + "---\n$$M=Ärger\nlast\n");
    EXPECT_LE(LinesOfAllPages(song), MinVerseOrderBudget + 1000);
    EXPECT_GE(LinesOfAllPages(song), MinVerseOrderBudget - 1001);

    // An ordinary order is shown in full, markers found without regard to case.
    song.SetCustomVerseOrder(QStringLiteral("V,ärger,v,ÄRGER"));
    ASSERT_EQ(song.Pages().Count(), 4);
    EXPECT_EQ(song.Pages().GetItem(2)->VerseMarker, "Ärger");
    EXPECT_EQ(song.Pages().GetItem(3)->Count(), 1000);
    EXPECT_EQ(song.Pages().GetItem(4)->GetText(0), "last");
}

// 30,000 parts looked up by a verse order of 30,000 items: once a search of all pages for each.
TEST(DamagedSong, LongVerseOrderOverManyParts)
{
    QByteArray body, order = "#VerseOrder=";
    for (int i = 0; i < 30000; ++i) {
        body += "$$M=P" + QByteArray::number(i) + "\nx\n---\n";
        order += "p" + QByteArray::number(29999 - i) + ',';
    }
    TSong song;
    LoadSong(song, order + "\n---\n" + body);
    // The empty page after the last separator comes with the part before it.
    ASSERT_EQ(song.Pages().Count(), 30001);
    EXPECT_EQ(song.Pages().GetItem(1)->VerseMarker, "P29999");
    EXPECT_EQ(song.Pages().GetItem(2)->Count(), 0);
    EXPECT_EQ(song.Pages().GetItem(30001)->VerseMarker, "P0");
}

// The OnSong export of a long song with a chord on every line: once a search of all pages and all
// chords for every line.
TEST(DamagedSong, OnSongExportOfALongSongWithChords)
{
    constexpr int Lines = 30000;
    std::vector<TChordPosition> chords;
    QByteArray body;
    for (int i = 0; i < Lines; ++i) {
        body += "la la\n";
        chords.push_back({3, i, false, QStringLiteral("G")});
    }
    TSong song;
    LoadSong(song, "#Chords=" + EncodeChordsMime(chords).toLatin1() + "\n---\n" + body);
    TMemoryStream out;
    song.SaveToStreamOnSong(out);
    const QStringList lines = QString::fromUtf8(out.Bytes().mid(3)).split(u'\n');
    ASSERT_EQ(lines.size(), Lines + 3);  // title, empty line, the song, the final line break
    EXPECT_EQ(lines.at(2), "la [G]la");
    EXPECT_EQ(lines.at(Lines + 1), "la [G]la");
}

// Chords far beyond the end of a line are padded up to MaxChordPadding for the whole line: 1000
// such chords once made a line of a million padding tags.
TEST(DamagedSong, ChordPaddingIsBoundedPerLine)
{
    TChordList chords;
    for (int i = 0; i < 1000; ++i)
        chords.Add(10 + i * 2000, 0, false, QStringLiteral("C"));
    const QString markup = ChordMarkupOfLine(QStringLiteral("ab"), 0, &chords);
    EXPECT_EQ(markup.count(QStringLiteral("<chord:C>")), 1000);
    EXPECT_EQ(markup.count(QStringView(EmptyCharacterTag)), MaxChordPadding);
    EXPECT_EQ(ChordMarkupOfMarkerLine(0, &chords).count(u' '), 2 * MaxChordPadding + 998);
}

} // namespace
