/*
 * Checks how chord positions of one raw line are turned into inline "<chord:…>" markup. Tag
 * characters are not counted as positions. A half step adds ",5", a chord before the first
 * character adds ",-1", and "<cst-x>" pads positions past the end of the text, up to a bound.
 * Page-level calls are also checked: they map a page line index to a raw line, including negative
 * indexes and continuation pages. The file also covers the marker-line chord row and the page
 * separator test.
 */
#include "Songs/ChordMarkup.h"

#include "Songs/ChordList.h"
#include "Songs/PresentationServices.h"
#include "Songs/Song.h"
#include "SongTestPrinters.h"

#include <vector>

#include <gtest/gtest.h>

namespace {

// A Char of -1 places the chord before the first character.
struct TChordAt {
    int Char;
    bool HalfStep;
    const char* Name;
};

// The chords of raw line 3, sorted as the presentation hands them over, with one chord on
// another line that must not show.
void Fill(TChordList& list, std::vector<TChordAt> chords)
{
    // The list is reused across table rows, so it is cleared each time.
    list.Clear();
    list.Add(0, 2, false, "X");
    for (const TChordAt& c : chords)
        list.Add(c.Char, 3, c.HalfStep, c.Name);
    list.Sort();
}

QString Repeat(const QString& s, int n)
{
    QString r;
    for (int i = 0; i < n; ++i)
        r += s;
    return r;
}

} // namespace

TEST(ChordMarkup, LinesWithChords)
{
    struct Row {
        const char* Name;
        const char* Text;
        std::vector<TChordAt> Chords;
        QString Expected;
    };
    // Example: "0123456789" has 10 positions, so G at 20 needs ten pads. D at 22 needs two more
    // pads after G, and it takes ",5" because it is a half step.
    const Row rows[] = {
        {"two chords", "Amazing grace", {{0, false, "G"}, {8, false, "D"}}, "<chord:G>Amazing <chord:D>grace"},
        {"a tag before the chord position does not shift it", "<b>Amazing</b> grace", {{0, false, "G"}, {8, false, "D"}},
         "<chord:G><b>Amazing</b> <chord:D>grace"},
        {"a chord inside a bold word", "Amaz<b>ing</b> grace", {{5, false, "C"}}, "Amaz<b>i<chord:C>ng</b> grace"},
        {"half step and before the first character", "Amazing", {{-1, false, "E"}, {2, true, "F#"}},
         "<chord:E,-1>Am<chord:F#,5>azing"},
        {"chord at the end of the text", "Grace", {{5, false, "A"}}, "Grace<chord:A>"},
        {"chords beyond the end of the text", "0123456789", {{20, false, "G"}, {22, true, "D"}},
         "0123456789" + Repeat("<cst-x>", 10) + "<chord:G>" + Repeat("<cst-x>", 2) + "<chord:D,5>"},
        {"an unclosed tag ends the text", "ab<c", {{3, false, "C"}}, "ab<c<cst-x><chord:C>"},
        {"no chord on the line", "Amazing", {}, "Amazing"},
        {"an empty text", "", {{2, false, "C"}}, "<cst-x><cst-x><chord:C>"},
        {"flats and custom chords pass as named", "la la", {{0, false, "B<"}, {3, false, "$$C=riff"}},
         "<chord:B<>la <chord:$$C=riff>la"},
    };
    TChordList list;
    for (const Row& r : rows) {
        Fill(list, r.Chords);
        EXPECT_EQ(ChordMarkupOfLine(r.Text, 3, &list), r.Expected) << r.Name;
    }
    // With no list, the text comes back unchanged.
    EXPECT_EQ(ChordMarkupOfLine("Amazing", 3, nullptr), "Amazing");
}

TEST(ChordMarkup, DamagedPositionsStayBounded)
{
    TChordList list;
    // The padding stops at MaxChordPadding instead of producing two billion pads.
    Fill(list, {{2000000000, false, "G"}});
    const QString markup = ChordMarkupOfLine("ab", 3, &list);
    EXPECT_EQ(markup, "ab" + Repeat("<cst-x>", MaxChordPadding) + "<chord:G>");
    // A huge negative position puts the chord before the text, but without the ",-1" that only -1
    // gets.
    Fill(list, {{-2000000000, false, "G"}});
    EXPECT_EQ(ChordMarkupOfLine("ab", 3, &list), "<chord:G>ab");
}

TEST(ChordMarkup, PageLinesAndMarkerLines)
{
    TSong song;
    song.AssignText({"Intro", "Amazing grace", "#H hidden", "how sweet"});
    const TSongPage& page = *song.Pages().GetItem(1);
    ASSERT_EQ(page.VerseMarkerLineIndex, 0);
    TChordList list;
    list.Add(0, 0, false, "G");
    list.Add(3, 0, false, "C");
    list.Add(4, 0, false, "D");
    list.Add(0, 1, false, "G");
    list.Add(4, 3, false, "Em");
    list.Sort();

    EXPECT_EQ(page.GetTextWithChords(0, &list), "<chord:G>Amazing grace");
    EXPECT_EQ(page.GetTextWithChords(2, &list), "how <chord:Em>sweet");
    // A negative index addresses a raw line before the page's start line, with an empty text.
    TSong two;
    two.AssignText({"a", "---", "b"});
    EXPECT_EQ(two.Pages().GetItem(2)->GetTextWithChords(-2, &list),
              "<chord:G><cst-x><cst-x><cst-x><chord:C><cst-x><chord:D>");
    EXPECT_EQ(two.Pages().GetItem(2)->GetTextWithChords(-1, &list), "<chord:G>");
    // A continuation page starts at no raw line (-1): the line before it is -2, which holds no
    // chord, not the chords before the first line (-1).
    TSong limited;
    limited.SetMaxLinesPerPage(1);
    limited.AssignText({"one", "two"});
    ASSERT_EQ(limited.Pages().Count(), 2);
    ASSERT_EQ(limited.Pages().GetItem(2)->StartLine, -1);
    list.Add(-1, -1, false, "A");
    list.Sort();
    EXPECT_EQ(limited.Pages().GetItem(2)->GetTextWithChords(-1, &list), "");
    EXPECT_EQ(limited.Pages().GetItem(1)->GetTextWithChords(-1, &list), "<chord:A,-1>");
    // The smallest int as an index still finds no chord.
    EXPECT_EQ(limited.Pages().GetItem(2)->GetTextWithChords(-2147483647 - 1, &list), "");

    // Chords of the marker line, spaced by pairs of blanks.
    EXPECT_EQ(page.VerseMarkerChordsQVHTML(&list), " <chord:G,X>    <chord:C,X> <chord:D,X>");
    EXPECT_EQ(page.VerseMarkerChordsQVHTML(nullptr), "");
}

TEST(ChordMarkup, SeparatorTestAndTags)
{
    // Three or four dashes with surrounding blanks count as a separator, and so does a leading
    // control character. Two or five dashes, or any other text, do not.
    for (const char* yes : {"---", "----", "  --- \t", "\x01----"})
        EXPECT_TRUE(IsPageSeparatorLine(yes)) << yes;
    for (const char* no : {"--", "-----", "--P", "--- x", ""})
        EXPECT_FALSE(IsPageSeparatorLine(no)) << no;
    // Chords on the marker line carry ",X", while chords before a line carry ",-1".
    EXPECT_EQ(ChordTagMarkerLine("A"), "<chord:A,X>");
    EXPECT_EQ(ChordTagBeforeLine("A"), "<chord:A,-1>");
}
