// Verses from module lines and the markup of slide pages.
#include "BibleTestSupport.h"

namespace {

// Each test gets BibleTest's setup plus two special codes and a fixed verse-number colour.
class BibleVersesTest : public BibleTest {
protected:
    void SetUp() override
    {
        BibleTest::SetUp();
        // These codes give the labels tested below: the #7 entry makes the label 7a, and the #8
        // entry makes a label with tags, of which <x> must be escaped.
        Codes.AddFromString(QStringLiteral("2B03#7/43/3/7/a"));
        Codes.AddFromString(QStringLiteral("2B03#8/43/3/<b>8/<x>"));
        // Verse numbers are drawn in colour 255 until a test changes it; the markup shows this as
        // <c:255>.
        SetBibleVerseNrColor(255);
    }
    // Verses with the given pages.
    void Paged(TBibleVerses& verses, std::initializer_list<int> pages)
    {
        // Codes 2B0301, 2B0302, … with the text "Vers n", each taking the next page from the list.
        int v = 1;
        for (int page : pages) {
            verses.Add(QStringLiteral("2B03") + BibleHex2(v) + QStringLiteral("Vers ") + QString::number(v), &Codes)->FPage = page;
            ++v;
        }
    }
    static std::vector<int> Pages(const TBibleVerses& verses)
    {
        // The page of each verse in order, for comparing whole page layouts.
        std::vector<int> result;
        for (int i = 0; i < verses.Count(); ++i)
            result.push_back(verses.Items(i)->FPage);
        return result;
    }
    // Passed to every Add that must resolve # labels; nullptr skips them.
    TSpecialCodesCollection Codes;
};

TEST_F(BibleVersesTest, VerseMarkup)
{
    const struct {
        const char* Text;
        const char* Html;
    } cases[] = {
        {"plain", "plain"},
        {"a < b", "a \u2039 b"},
        {"<B>bold</B> and <I>it</i>", "<b>bold</b> and <i>it</i>"},
        {"line<BR>break", "line<br>break"},
        {"<script>x</script>", "\u2039script\u203Ax\u2039/script\u203A"},
        {"<<b>>", "\u2039<b>\u203A"},
        {"<u>under</U>", "<u>under</u>"},
        {"<br/>", "\u2039br/\u203A"},
    };
    // Each raw text goes straight into FVerse. VerseHtml keeps the b, i, u and br tags,
    // lower-casing them, and turns any other < and > into single angle quotation marks, as "<br/>"
    // and "<<b>>" show.
    for (const auto& c : cases) {
        TBibleVerse verse;
        verse.FVerse = QString::fromUtf8(c.Text);
        EXPECT_EQ(verse.VerseHtml(), QString::fromUtf8(c.Html)) << c.Text;
    }
}

TEST_F(BibleVersesTest, LabelsFromCodesAndSpecialItems)
{
    TBibleVerses verses;
    // Verse digits 10 are hex, so the label is 16.
    const TBibleVerse* plain = verses.Add(QStringLiteral("2B0310Denn also"), &Codes);
    EXPECT_EQ(plain->FCode, QStringLiteral("2B0310"));
    EXPECT_EQ(plain->FVerse, QStringLiteral("Denn also"));
    EXPECT_EQ(plain->FVersenr, QStringLiteral("16"));
    EXPECT_EQ(plain->FPage, 0);
    // #7 in the verse place takes its label, 7a, from the special code.
    EXPECT_EQ(verses.Add(QStringLiteral("2B03#7Teil"), &Codes)->FVersenr, QStringLiteral("7a"));
    // A line of only the four-character book and chapter code gives an empty text and needs no
    // codes.
    EXPECT_EQ(verses.Add(QStringLiteral("2B03"), nullptr)->FVerse, QString()); // a short line
    // A label from the module's special codes is escaped like verse text.
    const TBibleVerse* odd = verses.Add(QStringLiteral("2B03#8x"), &Codes);
    // Colour, superscript and bold wrap the label and a non-breaking space. The label's own <b>
    // survives, while <x> is escaped.
    EXPECT_EQ(odd->VerseNrHtml(), QStringLiteral("<c:255><super><b><b>8\u2039x\u203A<&nbsp></b></super></c>"));
    // The colour is read when the markup is built, so the change shows on a verse added earlier.
    SetBibleVerseNrColor(0x00FF00);
    EXPECT_EQ(plain->VerseNrHtml(), QStringLiteral("<c:65280><super><b>16<&nbsp></b></super></c>"));
    // The texts are joined by spaces without labels; the empty verse makes the double space.
    EXPECT_EQ(verses.AsText(), QStringLiteral("Denn also Teil  x"));
    // Each verse becomes its coloured label with a space, then its text, and the verses are joined
    // by spaces. The short line's label is 0.
    EXPECT_EQ(verses.AsHTMLForPreview(), QStringLiteral("<c:255>16 </c>Denn also <c:255>7a </c>Teil <c:255>0 </c> "
                                                        "<c:255><b>8\u2039x\u203A </c>x"));
    TBibleVerses one;
    one.Add(QStringLiteral("2B0310a <b>b</b> < c"), &Codes);
    EXPECT_EQ(one.AsHTMLForPreview(), QStringLiteral("a <b>b</b> < c")); // one verse: the text as it is
    // With no verses the preview is empty.
    EXPECT_EQ(TBibleVerses().AsHTMLForPreview(), QString());
}

TEST_F(BibleVersesTest, Pages)
{
    TBibleVerses verses;
    Paged(verses, {1, 1, 2, 3});
    const QString v1 = verses.Items(0)->VerseNrHtml() + QStringLiteral("Vers 1");
    const QString v2 = verses.Items(1)->VerseNrHtml() + QStringLiteral("Vers 2");
    // Page 1 holds verses 1 and 2, each labelled, joined by a space.
    EXPECT_EQ(verses.Page(1), v1 + QLatin1Char(' ') + v2);
    EXPECT_EQ(verses.Page(3), verses.Items(3)->VerseNrHtml() + QStringLiteral("Vers 4")); // labelled alone too
    // No verse lies on page 9.
    EXPECT_EQ(verses.Page(9), QString());
    EXPECT_EQ(verses.PageFirstVerse(1), v1);
    EXPECT_EQ(verses.PageFirstVerse(9), QString());
    // Three pages: 1, 2 and 3.
    EXPECT_EQ(verses.PageCount(), 3);
    // Every verse has a page here; the unpaged set below, with a page of 0, needs a split.
    EXPECT_FALSE(verses.SplitNeeded());

    Ini->BibleShowVerseNr = false;
    EXPECT_EQ(verses.Page(1), QStringLiteral("Vers 1 Vers 2"));
    EXPECT_EQ(verses.PageFirstVerse(1), v1); // always with its label
    Ini->BibleShowVerseNr = true;

    TBibleVerses single;
    Paged(single, {1});
    EXPECT_EQ(single.Page(1), QStringLiteral("Vers 1")); // a single verse never shows a label

    // An empty set still counts one page.
    EXPECT_EQ(TBibleVerses().PageCount(), 1);
    TBibleVerses unpaged;
    Paged(unpaged, {1, 0});
    EXPECT_TRUE(unpaged.SplitNeeded());

    TBibleVerses four;
    Paged(four, {0, 0, 0, 0});
    // ResetPages puts each verse on its own page, 1 to 4.
    four.ResetPages();
    EXPECT_EQ(Pages(four), (std::vector<int>{1, 2, 3, 4}));
    // Page 3 takes one more verse, giving 1,2,3,3; no page 4 is left, so the next call answers
    // false.
    EXPECT_TRUE(four.IncPageVerses(3));
    EXPECT_EQ(Pages(four), (std::vector<int>{1, 2, 3, 3}));
    EXPECT_FALSE(four.IncPageVerses(4));
    // Page 1 takes verse 2 and the later verses move down a page, giving 1,1,2,2.
    EXPECT_TRUE(four.IncPageVerses(1));
    EXPECT_EQ(Pages(four), (std::vector<int>{1, 1, 2, 2}));
}

TEST_F(BibleVersesTest, AssignAndStreamedProperties)
{
    // Registers the class data that ClassOf<TBibleVerse>()->Properties() lists below.
    RegisterBibleClasses();
    TBibleVerses verses;
    TBibleVerse* verse = verses.Add(QStringLiteral("2B0310Text"), &Codes);
    verse->FPage = 2;
    TBibleVerse copy;
    // Assign copies code, text, page and label from another verse.
    copy.Assign(verse);
    EXPECT_EQ(copy.FCode, QStringLiteral("2B0310"));
    EXPECT_EQ(copy.FVerse, QStringLiteral("Text"));
    EXPECT_EQ(copy.FPage, 2);
    EXPECT_EQ(copy.FVersenr, QStringLiteral("16"));
    QStringList names;
    for (const TPropInfo& p : ClassOf<TBibleVerse>()->Properties())
        names.append(p.Name);
    // The streamed properties, in this order.
    EXPECT_EQ(names, (QStringList{QStringLiteral("Code"), QStringLiteral("Text"), QStringLiteral("Page"), QStringLiteral("VerseNr")}));
}

} // namespace
