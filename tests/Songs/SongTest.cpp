#include "Songs/Song.h"

#include "Platform/Rtl/Exceptions.h"
#include "Songs/PresentationServices.h"
#include "SongTestPrinters.h"

#include <QFile>

#include <functional>

#include <gtest/gtest.h>

namespace {

// A line as "text:languages!flags", languages as the digits of its language bits.
QString DescribeLine(const TSongLine& l)
{
    // Bits 0 to 7 are listed as digits in order; a line in languages 1 and 2 gives "12".
    QString langs, flags;
    for (int b = 0; b < 8; ++b) {
        if (l.Lang & (1u << b))
            langs += QString::number(b);
    }
    // Flags are always written in this fixed order, whatever order the source used; "#pcau" gives
    // "!PACU".
    const std::pair<bool, char> flagChars[] = {
        {l.Hidden, 'H'}, {l.OnlyPrint, 'P'}, {l.OnlyWhenChordsVisible, 'A'}, {l.KeepXStart, 'C'}, {l.Note, 'N'},
        {bool(l.FontStyles & FontStyleBit(fsBold)), 'B'}, {bool(l.FontStyles & FontStyleBit(fsItalic)), 'I'},
        {bool(l.FontStyles & FontStyleBit(fsUnderline)), 'U'}};
    for (auto [on, c] : flagChars) {
        if (on)
            flags += QChar(c);
    }
    // With no flags the "!" is left out, so a plain line reads "a:1".
    return l.Text + u':' + langs + (flags.isEmpty() ? QString() : u'!' + flags);
}

// A page as "block[S][N]@startline {marker@line}[R][P][B]: line | line".
QString DescribePage(const TSongPage& p)
{
    // Continuation pages have StartLine -1, giving heads such as "1@-1".
    QString head = QString::number(p.TruePageNumber) + (p.StartSequence ? "S" : "") + (p.NewPage ? "N" : "") + u'@'
        + QString::number(p.StartLine);
    if (!p.VerseMarker.isEmpty()) {
        head += " {" + p.VerseMarker + (p.VerseMarkerLineIndex >= 0 ? u'@' + QString::number(p.VerseMarkerLineIndex) : QString())
            + u'}' + (p.Refrain ? "R" : "") + (p.PreRefrain ? "P" : "") + (p.Bridge ? "B" : "");
    }
    QStringList lines;
    for (int i = 0; i < p.Count(); ++i)
        lines << DescribeLine(*p.Lines().GetItem(i));
    return head + u':' + (lines.isEmpty() ? QString() : u' ' + lines.join(" | "));
}

QStringList DescribePages(const TSong& song)
{
    QStringList pages;
    // Pages are numbered from 1; GetItem(0) throws EListError.
    for (int i = 1; i <= song.Pages().Count(); ++i)
        pages << DescribePage(*song.Pages().GetItem(i));
    return pages;
}

// Resets the program-wide shown languages after each test.
struct SongTest : ::testing::Test {
    // Shown languages are global, so a test that sets them would otherwise change the pages built
    // by later tests.
    ~SongTest() override { SetShownLanguages(0); }
};

struct TPageCase {
    const char* Name;
    QStringList Body;
    uint8_t Shown;  // ShownLanguages
    // Runs on the new song before AssignText, because most settings only take effect when the
    // pages are built.
    std::function<void(TSong&)> Setup;
    QStringList Expected;
};

void NoSetup(TSong&) {}

// Language digits and rotation depend on the song having two languages, so the count is set before
// any further setup.
auto TwoLanguages(std::function<void(TSong&)> more = NoSetup)
{
    return [more](TSong& s) {
        s.Tags().SetLangCount(2);
        more(s);
    };
}

// Language n is bit n, matching the digits DescribeLine writes.
const uint8_t Lang1 = 1 << 1, Lang2 = 1 << 2;

} // namespace

TEST_F(SongTest, PageBuilderTable)
{
    // Holds one separator of each kind between single text lines, so each case shows which ones
    // split, which vanish and which remain as text.
    const QStringList separators{"a", "--A", "b", "--P", "c", "--", "d"};
    const QStringList nineLines{"l1", "l2", "l3", "l4", "l5", "l6", "l7", "l8", "l9"};
    // Four blocks separated by "---", each opening with a part marker line.
    const QStringList parts{"Verse 1", "v1", "---", "Chorus", "c1", "c2", "---", "Verse 2", "v2", "---", "Verse 3", "v3"};
    const QStringList twoVerses{"Verse 1", "a", "---", "Verse 2", "b"};
    // Each case gives a body, the shown languages, a setup and the expected pages. A shown value
    // of 0 is the "all languages" case of the table.
    const TPageCase cases[] = {
        {"a body opening with a separator", {"---", "a", "b"}, 0, NoSetup, {"1S@0:", "2S@1: a:1 | b:1"}},
        {"weak, all languages: --A and -- split, --P is text", separators, 0, NoSetup,
         {"1S@0: a:1", "2S@2: b:1 | --P:1 | c:1", "3S@6: d:1"}},
        {"weak, one language: --P splits a new sheet, --A vanishes", separators, Lang1, NoSetup,
         {"1S@0: a:1 | b:1", "2SN@4: c:1", "3S@6: d:1"}},
        {"strong: --P splits, -- and --A vanish", separators, 0, [](TSong& s) { s.SetSeparator(strong); },
         {"1S@0: a:1 | b:1", "2SN@4: c:1 | d:1"}},
        {"twolang with one language shown", separators, Lang1, [](TSong& s) { s.SetSeparator(twolang); },
         {"1S@0: a:1", "2S@2: b:1 | --P:1 | c:1", "3S@6: d:1"}},
        {"sepPage: only --P splits", {"a", "---", "b", "--P", "c"}, 0, [](TSong& s) { s.SetSeparator(sepPage); },
         {"1S@0: a:1 | b:1", "2SN@4: c:1"}},
        {"blanks around --- do not matter, a letter does", {"a", " --- \t", "b", "---x"}, 0, NoSetup,
         {"1S@0: a:1", "2S@2: b:1 | ---x:1"}},
        {"line flags and language digits",
         {"#", "##", "#2H word", "#bi bold italic", "#N note", "#pcau x", "plain", "", "#1 one", "after", "#0 zero"},
         0, TwoLanguages(),
         {"1S@0: :1 | :2 | word:2!H | bold italic:1!BI | note:1234!N | x:2!PACU | plain:1 | :1234 | one:1 | after:1 | zero:0"}},
        {"rotation restarts at a separator, not at a continuation page",
         {"A1", "#H hidden", "A2", "B1", "B2", "---", "C1", "C2"}, 0,
         TwoLanguages([](TSong& s) { s.SetMaxLinesPerPage(2); }),
         {"1S@0: A1:1 | hidden:2!H | A2:1", "1@-1: B1:2 | B2:1", "2S@6: C1:1 | C2:2"}},
        {"limit 4, two languages, one shown: 8 lines a page", nineLines, Lang1,
         TwoLanguages([](TSong& s) { s.SetMaxLinesPerPage(4); }),
         {"1S@0: l1:1 | l2:2 | l3:1 | l4:2 | l5:1 | l6:2 | l7:1 | l8:2", "1@-1: l9:1"}},
        {"limit 4, two languages, both shown: 4 lines a page", nineLines, Lang1 | Lang2,
         TwoLanguages([](TSong& s) { s.SetMaxLinesPerPage(4); }),
         {"1S@0: l1:1 | l2:2 | l3:1 | l4:2", "1@-1: l5:1 | l6:2 | l7:1 | l8:2", "1@-1: l9:1"}},
        {"no continuation page before a separator or after the last line", {"a", "b", "--", "c", "d"}, Lang1,
         [](TSong& s) { s.SetMaxLinesPerPage(2); }, {"1S@0: a:1 | b:1", "2S@3: c:1 | d:1"}},
        {"primary language 2 swaps the languages; lines of all languages keep them",
         {"Verse 1", "D1", "E1", "D2", "E2", "", "D3", "E3", "#N note", "#12 both"}, 0,
         TwoLanguages([](TSong& s) { s.SetPrimaryLang(2); }),
         {"1S@0 {Verse 1@0}: E1:1 | D1:2 | E2:1 | D2:2 | :1234 | E3:1 | D3:2 | note:1234!N | both:12"}},
        {"title page", {"a"}, 0,
         [](TSong& s) {
             s.Tags().SetTitle("Amazing Grace");
             s.SetTitleOnSeparatePage(true);
         },
         {"1S@0 {Title}:", "2S@0: a:1"}},
        {"no title page for a blank title", {"a"}, 0,
         [](TSong& s) {
             // A title of blanks counts as no title.
             s.Tags().SetTitle("  ");
             s.SetTitleOnSeparatePage(true);
         },
         {"1S@0: a:1"}},
        {"copyright page", {"a"}, 0,
         [](TSong& s) {
             s.Tags().SetAuthor("John Newton");
             s.SetShowCopyright(true);
             s.SetCopyrightOnPage("X");
         },
         {"1S@0: a:1", "-1@0 {Copyright}:"}},
        {"no copyright page unless it goes on a page of its own", {"a"}, 0,
         [](TSong& s) {
             s.Tags().SetAuthor("John Newton");
             s.SetShowCopyright(true);
             s.SetCopyrightOnPage("x");
         },
         {"1S@0: a:1"}},
        {"part markers: the later one of a block counts",
         {"Verse 1", "a", "Chorus", "b", "---", "$$M=Ending", "c", "---", "Pre-Chorus", "Bridge", "d", "---", "Pre-Coda 2", "e"},
         0, NoSetup,
         {"1S@0 {Chorus@2}R: a:1 | b:1", "2S@5 {Ending@5}: c:1", "3S@8 {Bridge@9}B: d:1", "4S@12 {Pre-Coda 2@12}P: e:1"}},
        {"verse order with a repeat, a split chorus and STOP", parts, 0,
         [](TSong& s) {
             // Chorus is repeated, and STOP ends the order, so Verse 3 is never shown. A repeated
             // block reproduces all its pages, continuation page included, with the same numbers.
             s.Tags().SetVerseOrder("Verse 1,Chorus,Verse 2,Chorus,STOP,Verse 3");
             // One line per page splits the two-line chorus into a start page and a "2@-1"
             // continuation.
             s.SetMaxLinesPerPage(1);
         },
         {"1S@0 {Verse 1@0}: v1:1", "2S@3 {Chorus@3}R: c1:1", "2@-1: c2:1", "3S@7 {Verse 2@7}: v2:1",
          "2S@3 {Chorus@3}R: c1:1", "2@-1: c2:1"}},
        {"verse order items typed with blanks after the commas", twoVerses, 0,
         [](TSong& s) { s.Tags().SetVerseOrder("Verse 2, verse 1 ,"); },
         {"2S@3 {Verse 2@3}: b:1", "1S@0 {Verse 1@0}: a:1"}},
        {"title first and copyright last though the order names neither", twoVerses, 0,
         [](TSong& s) {
             s.Tags().SetTitle("T");
             s.Tags().SetAuthor("A");
             // The title page takes number 1, which is why Verse 2 is shown as block 3.
             s.Tags().SetVerseOrder("Verse 2");
             s.SetTitleOnSeparatePage(true);
             s.SetShowCopyright(true);
             s.SetCopyrightOnPage("X");
         },
         {"1S@0 {Title}:", "3S@3 {Verse 2@3}: b:1", "-1@0 {Copyright}:"}},
        {"a custom verse order replaces the song's", twoVerses, 0,
         [](TSong& s) {
             s.Tags().SetVerseOrder("Verse 1");
             // The custom order wins over the tag, and an item may repeat.
             s.SetCustomVerseOrder("Verse 2,Verse 2");
         },
         {"2S@3 {Verse 2@3}: b:1", "2S@3 {Verse 2@3}: b:1"}},
        {"verse order switched off", twoVerses, 0,
         [](TSong& s) {
             s.Tags().SetVerseOrder("Verse 2");
             // With the order switched off, blocks appear in text order although the tag is still
             // set.
             s.SetUseVerseOrder(false);
         },
         {"1S@0 {Verse 1@0}: a:1", "2S@3 {Verse 2@3}: b:1"}},
    };
    for (const TPageCase& c : cases) {
        SetShownLanguages(c.Shown);
        TSong song;
        c.Setup(song);
        song.AssignText(c.Body);
        // The case name is streamed so a failure shows which row broke.
        EXPECT_EQ(DescribePages(song), c.Expected) << c.Name;
    }
}

TEST_F(SongTest, EmptySongHasNoPages)
{
    TSong song;
    EXPECT_EQ(song.Pages().Count(), 0);
    EXPECT_EQ(song.Tags().Lines(), QStringList{"#LangCount=1"});
    EXPECT_EQ(song.Separator(), weak);
    // The primary language starts at 1, and the separator strength at weak.
    EXPECT_EQ(song.PrimaryLang(), 1);
    EXPECT_TRUE(song.UseVerseOrder());
}

TEST_F(SongTest, PageRangesAndFind)
{
    TSong song;
    song.SetMaxLinesPerPage(1);
    song.AssignText({"Verse 1", "v1", "---", "Chorus", "c1", "c2", "c3", "---", "Verse 2", "v2"});
    // The five pages are Verse 1, the three chorus lines on one start page and two continuations,
    // then Verse 2.
    ASSERT_EQ(song.Pages().Count(), 5);
    // A range spans the start page and continuations of the block that contains the page, so pages
    // 2 and 3 both give 2 to 4.
    EXPECT_EQ(song.Pages().GetRangeFor(3), std::make_pair(2, 4));
    EXPECT_EQ(song.Pages().GetRangeFor(2), std::make_pair(2, 4));
    EXPECT_EQ(song.Pages().GetRangeFor(1), std::make_pair(1, 1));
    // An index beyond the count does not throw; it returns itself as a range of one.
    EXPECT_EQ(song.Pages().GetRangeFor(9), std::make_pair(9, 9));
    // The search ignores case and returns the page number of the marker.
    EXPECT_EQ(song.Pages().Find("chorus"), 2);
    EXPECT_EQ(song.Pages().Find("Bridge"), -1);
    EXPECT_THROW(song.Pages().GetItem(0), EListError);
}

TEST_F(SongTest, TextAccess)
{
    TSong song;
    song.Tags().SetLangCount(2);
    // The first line carries language 2 and bold plus trailing blanks; "plain <i open" has an
    // unclosed tag; "#BH" has flags but no text.
    song.AssignText({"#2B Hello <b>world</b>  ", "Amazing@1 grace", "Erstaunlich", "plain <i open", "#BH"});
    // The flag prefix and trailing blanks are cut, while markup stays.
    EXPECT_EQ(song.GetTextLines(0), "Hello <b>world</b>");
    EXPECT_EQ(song.GetPlainText(0), "Hello world");
    // An unclosed tag is dropped to the end of the line.
    EXPECT_EQ(song.GetPlainText(3), "plain ");
    EXPECT_EQ(song.GetTextLines(4), "");
    // An index beyond the lines gives an empty string rather than an error; GetSongLine gives
    // nullptr in the same case.
    EXPECT_EQ(song.GetTextLines(99), "");
    EXPECT_EQ(song.GetSongLine(2)->Text, "Erstaunlich");
    EXPECT_EQ(song.GetSongLine(7), nullptr);

    const TSongPage& page = *song.Pages().GetItem(1);
    EXPECT_EQ(page.GetText(0), "Hello <b>world</b>");
    EXPECT_EQ(page.GetTextWithoutTags(0), "Hello world");
    // Raw lines keep their trailing blanks but lose the flag prefix. Each line ends in CR LF, and
    // the "#BH" line does not appear.
    EXPECT_EQ(page.GetAllLines(), "Hello <b>world</b>  \r\nAmazing@1 grace\r\nErstaunlich\r\nplain <i open\r\n");
    // Page-level access throws on a bad index, unlike the song-level calls above.
    EXPECT_THROW(page.GetText(5), EListError);

    // Thumbnail captions: the first line of the language, a second one when the first is short;
    // each cut at "@".
    // Languages: Hello 2 (a digit, but it advances the rotation), Amazing 2, Erstaunlich 1, plain 2, "" 1.
    EXPECT_EQ(page.GetPreviewText(1), "Erstaunlich ");
    EXPECT_EQ(page.GetPreviewText(3), " ");
    song.AssignText({"Oh@x", "Lord", "my God"});
    // Rotation gives Oh:1, Lord:2, my God:1. "Oh@x" is cut to "Oh", which is short, so the next
    // language 1 line is appended.
    EXPECT_EQ(song.Pages().GetItem(1)->GetPreviewText(1), "Oh my God");
    // "Lord" is the only language 2 line; the empty second part leaves a trailing blank.
    EXPECT_EQ(song.Pages().GetItem(1)->GetPreviewText(2), "Lord ");
}

TEST_F(SongTest, PagesShownThroughTheVerseOrderKeepTheirRawLinesAndNotes)
{
    TSong song;
    song.Tags().SetVerseOrder("Verse 2,Verse 1");
    song.AssignText({"Verse 1", "a", "---", "Verse 2", "#N note", "b"});
    ASSERT_EQ(song.Pages().Count(), 2);
    const TSongLine* note = song.GetSongLine(4);
    ASSERT_NE(note, nullptr);
    EXPECT_TRUE(note->Note);
    EXPECT_EQ(note->Text, "note");
    EXPECT_EQ(song.GetSongLine(1)->Text, "a");
    // Index 0 is the "Verse 1" marker line, which belongs to no page.
    EXPECT_EQ(song.GetSongLine(0), nullptr);  // the marker line is no page line
}

TEST_F(SongTest, SettersRebuildOrStore)
{
    TSong song;
    song.Tags().SetLangCount(2);
    song.AssignText({"a", "b", "c"});
    song.SetPrimaryLang(3);  // beyond the languages of the song
    // Both 3, which lies beyond the two languages, and 0 are ignored, leaving 1.
    song.SetPrimaryLang(0);
    EXPECT_EQ(song.PrimaryLang(), 1);
    song.SetPrimaryLang(2);
    // Primary language 2 swaps each pair: a,b become b:1, a:2. The unpaired c keeps language 2.
    EXPECT_EQ(DescribePage(*song.Pages().GetItem(1)), "1S@0: b:1 | a:2 | c:2");

    song.SetMaxLinesPerPage(1);  // stored only
    EXPECT_EQ(song.Pages().Count(), 1);
    song.UpdateLang();
    EXPECT_EQ(song.Pages().Count(), 2);

    TSong copy;
    copy.SetSeparator(strong);
    // Assign copies lines, tags and the line limit, but not the separator or the primary language:
    // copy keeps strong and goes back to 1, so its pages are not swapped.
    copy.Assign(song);
    EXPECT_EQ(copy.Separator(), strong);
    EXPECT_EQ(copy.PrimaryLang(), 1);
    EXPECT_EQ(copy.MaxLinesPerPage(), 1);
    EXPECT_EQ(copy.Lines(), song.Lines());
    EXPECT_EQ(copy.Tags().LangCount(), 2);
    EXPECT_EQ(DescribePages(copy), QStringList({"1S@0: a:1 | b:2", "1@-1: c:1"}));
}

TEST_F(SongTest, ExtremeSettingsFromFilesDoNotOverflow)
{
    TSong song;
    // Values like these can come from files; an overflow in the page arithmetic would show here.
    song.Tags().SetValues("#LangCount", "2000000000");
    song.SetMaxLinesPerPage(2000000000);
    song.AssignText({"a", "b"});
    EXPECT_EQ(song.Pages().Count(), 1);
    song.Tags().SetValues("#LangCount", "-3");
    song.SetMaxLinesPerPage(-7);
    song.UpdateLang();
    // A negative language count acts as one language, and a negative limit acts as no limit: one
    // page of language 1 lines.
    EXPECT_EQ(DescribePages(song), QStringList({"1S@0: a:1 | b:1"}));
}

TEST_F(SongTest, ASongWithDamagedOptionalTagsStillBuildsItsPages)
{
    QFile file(QV_TEST_DATA "/songs/damaged-optional-tags.sng");
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    // Unlike the tag test, empty lines are dropped here, so the body has no blank lines.
    const QStringList lines = QString::fromUtf8(file.readAll()).split(u'\n', Qt::SkipEmptyParts);
    const qsizetype end = lines.indexOf("---");
    TSong song;
    song.Tags().Clear();
    for (const QString& line : lines.mid(0, end))
        song.Tags().Add(line);
    // DoLoad runs before AssignText so the loaded language count shapes the pages.
    song.Tags().DoLoad();
    song.AssignText(lines.mid(end + 1));
    EXPECT_EQ(DescribePages(song), QStringList({"1S@0 {Verse 1@0}: Line one:1 | Zeile eins:2"}));
}
