// The song page: its markup, the auto-size search with its three cached sizes, and what a drawn
// page shows (copyright, song number, title), seen in the colours of the drawn ink.
#include "SongTestSupport.h"

#include "Presentation/SongLanguageRanks.h"
#include "Platform/Rtl/Strings.h"
#include "Platform/Rtl/Streams.h"
#include "Songs/SongParts.h"

#include <QRegularExpression>

using namespace SongTest;

namespace {

// Each line ends in its own index, so no two lines are equal; 200 such lines are far more than a
// 768-high page holds at any size, which forces the size search down to its floor.
QStringList ManyLines(int n, const QString& word = QStringLiteral("Lorem ipsum dolor sit amet"))
{
    QStringList lines;
    for (int i = 0; i < n; ++i)
        lines << QStringLiteral("%1 %2").arg(word).arg(i);
    return lines;
}

// Counts non-overlapping occurrences; the markup tests use it to count spacer and height tags.
int Count(const QString& text, const QString& what) { return int(text.count(what)); }

// The alpha floor of 128 drops faint anti-aliased edge pixels, and the loose channel limits still
// accept blended ink. Colours below are set as 0xBBGGRR, so 0x0000FF is the ink this test calls
// red.
bool IsRed(QRgb p) { return qAlpha(p) > 128 && qRed(p) > 150 && qGreen(p) < 90 && qBlue(p) < 90; }
bool IsGreen(QRgb p) { return qAlpha(p) > 128 && qGreen(p) > 150 && qRed(p) < 90 && qBlue(p) < 90; }

class SongPageTest : public SongFixture {
protected:
    void SetUp() override
    {
        SongFixture::SetUp();
        Ini->MinFontSize = 20;
        Ini->MaxFontSize = 60;
        Sfs->Output()->SongsMinFontSize = 20;
        Sfs->Output()->SongsMaxFontSize = 30;
        Ini->TextPreview = false;
        Ini->ShowCopyright = false;
    }
    // The page size given to every size search and render below.
    static constexpr int W = 1024, H = 768;
};

} // namespace

// Set is a bit mask with bit n for language n, so 0x06 means languages 1 and 2 and 0x14 means 2
// and 4. Rank[n] is the shown position of language n, or -1 when it is hidden. First is the lowest
// shown language. In every row Rank[0] is 0.
TEST(SongLanguageRanks, FromTheShownSet)
{
    struct {
        uint8_t Set;
        int LangCount;
        int First, ShownCount;
        std::array<int32_t, 5> Rank;
    } rows[] = {
        {0x00, 2, 1, 2, {0, 1, 2, 3, 4}},    // nothing chosen: every language in its own rank
        {0x06, 2, 1, 2, {0, 1, 2, -1, -1}},  // languages 1 and 2
        {0x04, 2, 2, 1, {0, -1, 1, -1, -1}}, // language 2 alone takes the first rank
        {0x14, 4, 2, 2, {0, -1, 1, -1, 2}},  // 2 and 4: ranks 1 and 2
        {0x08, 2, 1, 1, {0, 1, -1, -1, -1}}, // only a language above the count: {1} is shown
    };
    // Each expectation streams the mask, so a failure names its row.
    for (const auto& r : rows) {
        const TSongLanguageRanks ranks(r.Set, r.LangCount);
        EXPECT_EQ(ranks.First, r.First) << int(r.Set);
        EXPECT_EQ(ranks.ShownCount, r.ShownCount) << int(r.Set);
        EXPECT_EQ(ranks.Rank, r.Rank) << int(r.Set);
    }
    // Language 3 lies above a count of 2, so the shown set falls back to language 1 alone, that is
    // bit 0x02.
    EXPECT_EQ(TSongLanguageRanks(0x08, 2).Shown, 0x02);
}

// ---- auto-size ----

TEST_F(SongPageTest, AutoSizeNeverReturnsTheUpperBoundForPageOne)
{
    // Three short pages each get 59, one below MaxFontSize 60. AutoSize caches that value. The
    // chord and stage caches stay 0 because only the plain flags were asked for.
    auto song = SongOf({"Short", "---", "Also short", "---", "Short again"});
    for (int page = 1; page <= 3; ++page)
        EXPECT_EQ(song->PageFontSize(page, W, H, {}), 59) << page;
    EXPECT_EQ(song->AutoSize(), 59);
    EXPECT_EQ(song->AutoSizeChords(), 0);
    EXPECT_EQ(song->AutoSizeStage(), 0);
}

// With UseMaxFontSizeOnEveryPage on, the short second page may take the full 60, page one still
// gets at most 59, and the twelve-line third page gets a size of its own between 20 and 59.
TEST_F(SongPageTest, AutoSizeOnEveryPage)
{
    Ini->UseMaxFontSizeOnEveryPage = true;
    QStringList body{"Short", "---", "Short"};
    body << "---" << ManyLines(12);
    auto song = SongOf(body);
    const int first = song->PageFontSize(1, W, H, {});
    const int second = song->PageFontSize(2, W, H, {});
    const int third = song->PageFontSize(3, W, H, {});
    EXPECT_LE(first, 59);
    EXPECT_EQ(second, 60);
    EXPECT_LT(third, 59);
    EXPECT_GT(third, 20);
    // The long page's own size: it fits there and not one size above.
    EXPECT_EQ(third, song->CalcPageFontSize(3, 60, W, H, {}));
}

// Lowering the output's minimum to 15 lets the bare search go down to 15. PageFontSize still gives
// 20, the MinFontSize set in SetUp.
TEST_F(SongPageTest, AutoSizeOfAPageThatNeverFits)
{
    Sfs->Output()->SongsMinFontSize = 15;
    auto song = SongOf(ManyLines(200));
    // The search ends at the smaller minimum; the render clamps it to the output's.
    EXPECT_EQ(song->CalcSongFontSize(W, H, {}), 15);
    EXPECT_EQ(song->PageFontSize(1, W, H, {}), 20);
}

// A #FontSize tag is only clamped into 20 to 60: 80 gives 60 and 5 gives 20. No search runs, even
// for 200 lines, so AutoSize and CalcFontSize stay 0.
TEST_F(SongPageTest, FontSizeTagNeverSearches)
{
    struct {
        const char* Tag;
        int Expected;
    } rows[] = {{"#FontSize=40", 40}, {"#FontSize=80", 60}, {"#FontSize=5", 20}};
    for (const auto& r : rows) {
        auto song = SongOf(ManyLines(200), {QString::fromLatin1(r.Tag)});
        EXPECT_EQ(song->PageFontSize(1, W, H, {}), r.Expected) << r.Tag;
        EXPECT_EQ(song->AutoSize(), 0) << r.Tag;
        EXPECT_EQ(song->CalcFontSize(), 0) << r.Tag;
    }
}

// Plain, chord and stage renders each fill a separate cache. Each of Update, Assign from a song
// item, Assign from a plain TSong and LoadFromStream empties them again.
TEST_F(SongPageTest, CachedSizesApartAndReset)
{
    auto song = SongOf({"Short"});
    song->PageFontSize(1, W, H, {});
    EXPECT_EQ(song->AutoSize(), 59);
    EXPECT_EQ(song->AutoSizeChords(), 0);
    song->PageFontSize(1, W, H, {rf_WithChords});
    EXPECT_EQ(song->AutoSizeChords(), 59);
    EXPECT_EQ(song->AutoSizeStage(), 0);
    song->PageFontSize(1, W, H, {rf_Stage, rf_WithChords});
    EXPECT_EQ(song->AutoSizeStage(), 59); // stage: upper bound max(MaxFontSize, 50)

    song->Update();
    // Summing the three caches checks all of them at once.
    EXPECT_EQ(song->AutoSize() + song->AutoSizeChords() + song->AutoSizeStage(), 0);

    song->PageFontSize(1, W, H, {});
    auto other = SongOf({"Other"});
    song->Assign(other.get());
    EXPECT_EQ(song->AutoSize(), 0);
    EXPECT_EQ(song->CalcFontSize(), 0);

    song->PageFontSize(1, W, H, {});
    TSong plain;
    plain.AssignText({"Plain"});
    song->Assign(&plain);
    EXPECT_EQ(song->AutoSize(), 0);

    song->PageFontSize(1, W, H, {});
    TMemoryStream stream;
    other->SaveToStream(stream);
    stream.SetPosition(0);
    song->LoadFromStream(stream);
    EXPECT_EQ(song->AutoSize(), 0);
}

// ---- page markup ----

TEST_F(SongPageTest, PageMarkupOfInterleavedLanguages)
{
    // The lines alternate, A for language 1 and B for language 2, so the page holds four lines in
    // two languages.
    auto song = SongOf({"A1", "B1", "A2", "B2"}, {"#LangCount=2"});
    song->MixProfile({});
    // The spacer tag that the counts below look for.
    const QString spacer = QStringLiteral("<incposy:~Y>");
    // Equal heights: every line after the first gets the spacer; smaller translations only a
    // first-language line after another language's.
    EXPECT_EQ(Count(song->GetPageHTML(1, HtmlFlag(rf_AlwaysUseLineSpacer), 0x06), spacer), 3);
    const QString smaller = song->GetPageHTML(1, 0, 0x06);
    EXPECT_EQ(Count(smaller, spacer), 1);
    EXPECT_LT(smaller.indexOf(u"B1"), smaller.indexOf(spacer));
    EXPECT_LT(smaller.indexOf(spacer), smaller.indexOf(u"A2"));
    // Heights: further languages "t".
    EXPECT_EQ(Count(smaller, QStringLiteral("</h:~t>")), 2);
    // One language shown: no spacers, only its lines.
    const QString second = song->GetPageHTML(1, HtmlFlag(rf_AlwaysUseLineSpacer), 0x04);
    EXPECT_EQ(Count(second, spacer), 0);
    EXPECT_FALSE(second.contains(u"A1"));
    EXPECT_TRUE(second.contains(u"B2"));
}

TEST_F(SongPageTest, PageMarkupChordsNotesAndRightParts)
{
    // With LangChords set to "lang_1", the second language's chord is written as "< chord:G>" with
    // a blank. Once it is cleared, the same line keeps "<chord:G>".
    Ini->LangChords = QStringLiteral("lang_1");
    auto song = SongOf({"A<chord:C>1", "B<chord:G>1", "#N the band", "Left @Right"}, {"#LangCount=2"});
    song->MixProfile({});
    const QString with = song->GetPageHTML(1, HtmlFlag(rf_Chords), 0x06);
    EXPECT_TRUE(with.contains(u"A<chord:C>1"));
    EXPECT_TRUE(with.contains(u"B< chord:G>1"));
    // A #N line appears only when rf_Chords is set, in a fixed colour and style.
    EXPECT_TRUE(with.contains(u"<textstylens:><c:#E40000>the band"));
    // The text after "@" becomes a right part, separated by the "<@>" tag and three blanks.
    EXPECT_TRUE(with.contains(u"Left<@>   Right"));
    const QString without = song->GetPageHTML(1, 0, 0x06);
    EXPECT_FALSE(without.contains(u"the band"));
    Ini->LangChords.clear();
    EXPECT_TRUE(song->GetPageHTML(1, HtmlFlag(rf_Chords), 0x06).contains(u"B<chord:G>1"));
}

TEST_F(SongPageTest, PageMarkupTrailingBreaks)
{
    // Only the markup for mask 0 ends in "<p>"; for mask 0x02 it does not, with the same visible
    // line and the same "#H" line.
    auto song = SongOf({"Shown", "#H hidden"});
    song->MixProfile({});
    EXPECT_FALSE(song->GetPageHTML(1, 0, 0x02).endsWith(u"<p>"));
    EXPECT_TRUE(song->GetPageHTML(1, 0, 0).endsWith(u"<p>"));
}

TEST_F(SongPageTest, PageMarkupFramesShadingHeadingsAndJoinedPages)
{
    // These values reappear in the tags as shading:colour,padding, shadingminwidth, and
    // frame:width,padding.
    Ini->FrameWidth = 3;
    Ini->FramePadding = 7;
    Ini->ShadingPadding = 4;
    Ini->ShadingMinWidth = 9;
    auto song = SongOf({"Chorus", "Line one", "Line two", "Line three", "Line four"});
    song->MixProfile({});
    song->BG().Frame = true;
    song->BG().Shading = true;
    song->BG().ShadingColor = 0x123456;
    song->BG().VerseTagColor = 0x20000000; // none: the part kind's colour
    // With rf_Tags the "Chorus" part name is written in its colour. With VerseTagColor 0x20000000
    // that colour is VerseMarkerColor of "Chorus", with 0x00FF00 it is that value, and without
    // rf_Tags there is no coloured name at all.
    const QString html = song->GetPageHTML(1, HtmlFlag(rf_Tags), 0);
    EXPECT_TRUE(html.contains(QStringLiteral("<shading:%1,4><shadingminwidth:9><frame:3,7>Line one</frame></shading>")
                                  .arg(0x123456)))
        << qPrintable(html);
    const uint32_t chorusColor = VerseMarkerColor(QStringLiteral("Chorus"));
    EXPECT_TRUE(html.contains(QStringLiteral("<c:%1>Chorus</c><br></textstyle>").arg(chorusColor))) << qPrintable(html);
    song->BG().VerseTagColor = 0x00FF00;
    EXPECT_TRUE(song->GetPageHTML(1, HtmlFlag(rf_Tags), 0).contains(QStringLiteral("<c:%1>Chorus").arg(0x00FF00)));
    EXPECT_FALSE(song->GetPageHTML(1, 0, 0).contains(u"Chorus</c>"));

    // Two pages of one part made by the line limit: joined, both pages' lines.
    song->BG().Frame = song->BG().Shading = false;
    // A limit of two lines per page splits the part into exactly two pages.
    song->Song().SetMaxLinesPerPage(2);
    song->Song().UpdateLang();
    ASSERT_EQ(song->Count(), 2);
    // Page 2 with rf_JoinPages also holds page 1's lines; without the flag it does not.
    const QString joined = song->GetPageHTML(2, HtmlFlag(rf_JoinPages), 0);
    EXPECT_TRUE(joined.contains(u"Line one"));
    EXPECT_TRUE(joined.contains(u"Line four"));
    EXPECT_FALSE(song->GetPageHTML(2, 0, 0).contains(u"Line one"));
}

TEST(SongPagePreview, CutWordByWord)
{
    // Width is 10 per character, so "Amazing grace, how" is 180 and fits 200, while the full
    // 24-character line is 240 and does not. At 140, "Amazing grace," fits exactly, yet the
    // trailing comma is dropped.
    const auto tenPerCharacter = [](const QString& t) { return int32_t(t.size() * 10); };
    struct {
        const char* Text;
        int Width;
        const char* Expected;
    } rows[] = {
        {"Amazing grace, how sweet", 300, "Amazing grace, how sweet"},
        {"Amazing grace, how sweet", 200, "Amazing grace, how"},
        {"Amazing grace, how sweet", 140, "Amazing grace"},  // the comma goes
        {"Amazing grace. How sweet", 140, "Amazing grace"},  // and the full stop
        {"Amazinggracehowsweet", 100, ""},                   // no blank: nothing
        {"Amazing , . ", 500, "Amazing"},
    };
    // The cut ends at the last blank that fits and drops trailing punctuation and blanks. Text
    // without any blank gives an empty result.
    for (const auto& r : rows)
        EXPECT_EQ(CutPagePreview(QString::fromUtf8(r.Text), r.Width, tenPerCharacter), QString::fromUtf8(r.Expected))
            << r.Text << " " << r.Width;
}

TEST_F(SongPageTest, TitleOfTheFirstShownLanguage)
{
    auto song = SongOf({"A", "B"}, {"#LangCount=2", "#Title=Eins", "#TitleLang2=Two"});
    // PageTitle(1) gives #Title and PageTitle(2) gives #TitleLang2. SetPrimaryLang(2) swaps them,
    // and without #TitleLang2 the argument 2 falls back to #Title.
    EXPECT_EQ(song->PageTitle(1), QStringLiteral("Eins"));
    EXPECT_EQ(song->PageTitle(2), QStringLiteral("Two"));
    song->Song().SetPrimaryLang(2);
    EXPECT_EQ(song->PageTitle(1), QStringLiteral("Two"));
    EXPECT_EQ(song->PageTitle(2), QStringLiteral("Eins"));
    auto plain = SongOf({"A", "B"}, {"#LangCount=2", "#Title=Eins"});
    EXPECT_EQ(plain->PageTitle(2), QStringLiteral("Eins"));
}

// ---- what a drawn page shows ----

namespace {

class DrawnPageTest : public SongPageTest {
protected:
    void SetUp() override
    {
        SongPageTest::SetUp();
        Master().Shadow = Master().Outline = false;
        TBGProfilesItem& colours = *Background->BGMixer()->Profiles()->ForceItem(ProfileDefault);
        colours.CopyrightColor = 0x0000FF; // red
        colours.TitleColor = 0x00FF00;     // green
        colours.Lang1Color = 0xFFFFFF;
        CopyrightDisplayTemplate = QStringLiteral("{(c)}");
        Ini->TitlePosition = QStringLiteral("hidden");
    }
    // Rendering with the transparent key leaves the background at a low alpha, so the alpha floors
    // in the pixel tests select only ink.
    QImage Page(TPresentationSong& song, int page, TRenderFlags flags = {})
    {
        return ImageOf(song.Render(W, H, page, flags, BGKeyTransparent));
    }
};

} // namespace

TEST_F(DrawnPageTest, CopyrightOnWhichPages)
{
    Ini->ShowCopyright = true;
    auto song = SongOf({"One", "---", "Two", "---", "Three"}, {"#(c)=2024 Someone"});
    struct {
        char Where;
        bool Pages[3];
    } rows[] = {{'E', {true, true, true}}, {'F', {true, false, false}}, {'L', {false, false, true}},
                {'X', {false, false, true}}, {'Q', {false, false, false}}};
    for (const auto& r : rows) {
        Ini->CopyrightOnPage = QChar(r.Where);
        for (int page = 1; page <= 3; ++page)
            EXPECT_EQ(!MarkupTest::InkBox(Page(*song, page), IsRed).isEmpty(), r.Pages[page - 1])
                << r.Where << " page " << page;
        // Never on the stage.
        EXPECT_TRUE(MarkupTest::InkBox(Page(*song, 3, {rf_Stage}), IsRed).isEmpty()) << r.Where;
    }
}

TEST_F(DrawnPageTest, BottomRightSongNumberWithTheFooterWhenLong)
{
    Ini->ShowCopyright = true;
    Ini->CopyrightOnPage = u'E';
    Sfs->Song()->ChurchSongID_Show = true;
    Sfs->Song()->ChurchSongID_Position = QStringLiteral("bottomright");
    for (const char* number : {"12345", "1234"}) {
        auto song = SongOf({"Text"}, {"#(c)=2024 Someone", QStringLiteral("#ChurchSongID=%1").arg(QLatin1String(number))});
        const QImage image = Page(*song, 1);
        const QRect copyright = MarkupTest::InkBox(image, IsRed), id = MarkupTest::InkBox(image, IsGreen);
        ASSERT_FALSE(copyright.isEmpty());
        ASSERT_FALSE(id.isEmpty());
        if (strlen(number) >= 5)
            EXPECT_LT(id.bottom(), copyright.top()) << "drawn above the footer, in its block";
        else
            EXPECT_GT(id.bottom(), copyright.top()) << "drawn alone at the bottom";
    }
}

// An empty TitlePosition shows the title only on page 1, near the top. With "everypage" and
// TitleVPosition 50, page 2's title sits below a quarter of the height.
TEST_F(DrawnPageTest, TitleRules)
{
    auto song = SongOf({"One", "---", "Title", "Two"}, {"#Title=The Song"});
    auto titleBox = [&](int page) { return MarkupTest::InkBox(Page(*song, page), IsGreen); };
    Ini->TitlePosition = QStringLiteral("hidden");
    EXPECT_TRUE(titleBox(1).isEmpty());
    Ini->TitlePosition.clear();
    const QRect first = titleBox(1);
    EXPECT_FALSE(first.isEmpty());
    EXPECT_TRUE(titleBox(2).isEmpty());
    Ini->TitlePosition = QStringLiteral("everypage");
    // The title page puts its title at TitleVPosition per cent of the free height.
    Ini->TitleVPosition = 50;
    const QRect onTitlePage = titleBox(2);
    ASSERT_FALSE(onTitlePage.isEmpty());
    EXPECT_LT(first.center().y(), H / 4);
    EXPECT_GT(onTitlePage.center().y(), H / 4);
}

namespace {
// The high floor of 200 keeps pale blended edges out of the text box that the shadow and outline
// are measured against.
bool IsWhite(QRgb p) { return qAlpha(p) > 200 && qRed(p) > 200 && qGreen(p) > 200 && qBlue(p) > 200; }
bool IsBlue(QRgb p) { return qAlpha(p) > 128 && qBlue(p) > 150 && qRed(p) < 90 && qGreen(p) < 90; }
} // namespace

TEST_F(DrawnPageTest, ShadowAndOutlinePasses)
{
    // 0xFF0000 in 0xBBGGRR order is the blue that IsBlue finds, and 0x0000FF is the red that IsRed
    // finds.
    TBGProfilesItem& colours = *Background->BGMixer()->Profiles()->ForceItem(ProfileDefault);
    colours.ShadowColor = 0xFF0000;  // blue
    colours.OutlineColor = 0x0000FF; // red
    auto song = SongOf({"Amazing grace", "how sweet the sound"});
    struct {
        bool Shadow, Outline;
        int ShadowDepth, OutlineWidth;
        // A depth of -1 gives 3, which is 3/1024 of the 1024-pixel width. A depth of 5 gives 5,
        // and an outline under the shadow adds 2, giving 5.
        int Offset; // of the shadow's right and bottom edge from the text's
        int Border; // of the outline around the text
    } rows[] = {
        // The depth follows the size: 3 (for a large size) / 1024 of the width.
        {true, false, -1, 2, 3, 0},
        {true, false, 5, 2, 5, 0},
        {false, true, -1, 2, 0, 2},
        {false, true, -1, 7, 0, 2}, // the offset copies go no further than 2
        {false, true, -1, 1, 0, 1},
        {true, true, -1, 2, 5, 2},  // the outline moves the shadow out by 2
    };
    // Offsets are allowed one pixel of play for anti-aliasing. The outline's right edge is checked
    // only without a shadow, since the shadow lies to the right and below.
    for (const auto& r : rows) {
        Master().Shadow = r.Shadow;
        Master().Outline = r.Outline;
        Ini->ShadowDepth = r.ShadowDepth;
        Ini->OutlineWidth = r.OutlineWidth;
        const QImage image = Page(*song, 1);
        const QRect text = MarkupTest::InkBox(image, IsWhite);
        ASSERT_FALSE(text.isEmpty());
        if (r.Shadow) {
            const QRect shadow = MarkupTest::InkBox(image, IsBlue);
            ASSERT_FALSE(shadow.isEmpty());
            EXPECT_NEAR(shadow.right() - text.right(), r.Offset, 1) << r.ShadowDepth << " " << r.Outline;
            EXPECT_NEAR(shadow.bottom() - text.bottom(), r.Offset, 1) << r.ShadowDepth << " " << r.Outline;
        }
        if (r.Outline) {
            const QRect outline = MarkupTest::InkBox(image, IsRed);
            ASSERT_FALSE(outline.isEmpty());
            EXPECT_NEAR(text.left() - outline.left(), r.Border, 1) << r.OutlineWidth;
            EXPECT_NEAR(text.top() - outline.top(), r.Border, 1) << r.OutlineWidth;
            if (!r.Shadow)
                EXPECT_NEAR(outline.right() - text.right(), r.Border, 1) << r.OutlineWidth;
        }
    }
}
