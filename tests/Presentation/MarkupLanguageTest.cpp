// The markup language as a table of marked-up strings and what they give: the pieces a text is
// cut into, tag names and values, colours, variables, alignment values, textstyle letters, the
// formatting actions on a renderer, chord texts and the song model's chord markup.
#include "Presentation/MarkupLanguage.h"

#include "Core/HtmlRender.h"
#include "MarkupTestSupport.h"
#include "Presentation/MarkupChordText.h"
#include "Presentation/MarkupFormatting.h"
#include "Songs/ChordList.h"
#include "Songs/ChordMarkup.h"

#include <gtest/gtest.h>

using namespace MarkupTest;

namespace {

using T = TMarkupToken;

// What a text shows, element by element: "P" for a new paragraph, "[name]" for an element a
// tag makes, the text of plain pieces and entities as themselves.
QString Shown(const QString& markup)
{
    QString out;
    // Each token adds its text, a P, or a bracketed element name, in order.
    for (const TMarkupToken& t : SplitMarkup(markup)) {
        if (t.Kind == T::Text) {
            out += t.Value;
        } else if (t.Kind == T::LineFeed) {
            out += u'P';
        } else {
            // Names come back from ParseMarkupTag in lower case, so "<B>" shows as "[b]".
            const TMarkupTag tag = ParseMarkupTag(t.Value);
            switch (ClassifyMarkupTag(tag)) {
            case TMarkupTagKind::Paragraph: out += u'P'; break;
            case TMarkupTagKind::EntityText:
            // Entities and the no-break space are replaced by their text through MarkupEntityText.
            case TMarkupTagKind::NoBreakSpace: out += MarkupEntityText(tag.Name); break;
            case TMarkupTagKind::Formatting: {
                TKTFormatting::TActions a = TKTFormatting::ActionOfName(tag.Name);
                // A formatting name with no action shows as "[?]", so an unknown tag is visible in
                // the table.
                out += a == TKTFormatting::Invalid ? QStringLiteral("[?]") : u'[' + tag.Name + u']';
                break;
            }
            // Tab, chord and any other kind show their name in brackets.
            default: out += u'[' + tag.Name + u']'; break;
            }
        }
    }
    return out;
}

struct TRenderDrawing : TDrawing {
    TCanvasRenderGDI Render;
    // The drawing is 200 by 100. Position percentages and bounds below are measured against this
    // box.
    TRenderDrawing() : TDrawing(200, 100), Render(Canvas()) { Render.SetBounds(0, 0, 200, 100); }
    // Applies a formatting tag as a render pass does: measured, then drawn.
    void Apply(const QString& tag)
    {
        // Measuring comes before drawing, in the order of a real pass.
        TKTFormatting f(Render, tag);
        f.Measure();
        f.Draw();
    }
};

} // namespace

TEST(MarkupLanguage, TextsAreCutIntoTextLineFeedsAndTags)
{
    struct {
        const char* Markup;
        const char* Shows;
    } const rows[] = {
        {"one<p>two", "onePtwo"},
        {"one\ntwo", "onePtwo"},
        {"one\r\ntwo", "onePtwo"},
        {"o\rne", "one"},
        {"a<&lt>b", "a<b"},
        {"a&ltb", "a&ltb"},
        {"a>b@c", "a>b@c"},
        {"a<&gt><&at><&nbsp>b", "a>@ b"},
        {"<B>bold</b>", "[b]bold[/b]"},
        {"< b>x", "[?]x"},
        {"<>x", "[?]x"},
        {"<blink>x", "[?]x"},
        {"a\tb", "a[tab]b"},
        {"a<b", "a[b]"},
        {"<chord:B<>la", "[chord]la"},
        {"<O:clRed>x</O>", "[o]x[/o]"},
    };
    // The rows include these cases. A lone "\r" is dropped. An entity counts only inside angle
    // brackets. A tag with a leading space, or an empty tag, shows as "[?]". An unclosed "<b"
    // still makes a tag.
    for (const auto& r : rows)
        EXPECT_EQ(Shown(QString::fromUtf8(r.Markup)), QString::fromUtf8(r.Shows)) << r.Markup;
    // The token list for "a<b" is one text piece and one tag whose value is "b".
    EXPECT_EQ(SplitMarkup("a<b"), (std::vector<T>{{T::Text, "a"}, {T::Tag, "b"}}));
}

TEST(MarkupLanguage, HtmlRenderEscapesReadBackAsTheirText)
{
    THtmlRender html;
    html.Add(QStringLiteral("a<b> c"));
    QString shown = Shown(html.Html());
    // The escaped text comes with closing colour and background tags. They are removed before the
    // text is compared.
    shown.remove(QStringLiteral("[/c]")).remove(QStringLiteral("[/bgcolor]"));
    EXPECT_EQ(shown, QStringLiteral("a<b> c"));
}

TEST(MarkupLanguage, TagNamesAndValues)
{
    TMarkupTag tag = ParseMarkupTag(QStringLiteral("Frame:3,x,9"));
    // The name is lower-cased. The value is everything after the first colon, and FirstPart stops
    // at the first comma.
    EXPECT_EQ(tag.Name, "frame");
    EXPECT_EQ(tag.Value, "3,x,9");
    EXPECT_EQ(tag.FirstPart, "3");
    // The first part is lower-cased for align but keeps its case for a font name.
    EXPECT_EQ(ParseMarkupTag(QStringLiteral("ALIGN:Center,1")).FirstPart, "center");
    EXPECT_EQ(ParseMarkupTag(QStringLiteral("font:Liberation Sans")).FirstPart, "Liberation Sans");
    // Only the first colon splits, so "c:a:b" has the value "a:b".
    EXPECT_EQ(ParseMarkupTag(QStringLiteral("c:a:b")).Value, "a:b");
    int32_t n = 0;
    struct {
        const char* Text;
        bool Ok;
        int32_t Value;
    } const numbers[] = {{"12", true, 12},   {"+7", true, 7},       {"-3", true, -3},           {"$1F", true, 31},
                         {"$FFFFFFFF", true, -1}, {"1.5", false, 0}, {"", false, 0},        {"-", false, 0},
                         {"x1", false, 0},  {"99999999999", false, 0}, {"$", false, 0}};
    // Signs and the $ hex form are accepted, and $FFFFFFFF wraps to -1. Decimals, empty text, a
    // lone sign or $, letters, and numbers beyond 32 bits fail.
    for (const auto& r : numbers) {
        // n is reset each time so a value left from an earlier row cannot pass.
        n = 0;
        EXPECT_EQ(ReadMarkupNumber(QString::fromUtf8(r.Text), n), r.Ok) << r.Text;
        if (r.Ok) {
            EXPECT_EQ(n, r.Value) << r.Text;
        }
    }
    // The comma is the decimal point and dots are dropped, so "1.000.5" reads as 10005. Text that
    // cannot be read gives the default passed in.
    EXPECT_DOUBLE_EQ(ReadMarkupDecimal(QStringLiteral("1,5"), 1.0), 1.5);
    EXPECT_DOUBLE_EQ(ReadMarkupDecimal(QStringLiteral("1.000.5"), 1.0), 10005);
    EXPECT_DOUBLE_EQ(ReadMarkupDecimal(QStringLiteral("wide"), 1.0), 1.0);
}

TEST(MarkupLanguage, ColourForms)
{
    struct {
        const char* Value;
        TColor Colour;
    } const rows[] = {
        {"#FF0000", 0x0000FF}, {"clRed", 0x0000FF}, {"255", 0x0000FF}, {"#E40000", 0x0000E4}, {"#0000FF", 0xFF0000},
        {"$FF0000", 0xFF0000}, {"#FF000", 0},        {"#GG0000", 0},    {"red", 0},             {"", 0},
        {"clYellow", 0x00FFFF},
    };
    // The # form is RRGGBB turned into TColor's order: #E40000 gives 0x0000E4. The $ form and
    // plain numbers are taken as they stand. A short or non-hex #, a lower-case name, or empty
    // text gives 0.
    for (const auto& r : rows)
        EXPECT_EQ(ReadMarkupColor(QString::fromUtf8(r.Value)), r.Colour) << r.Value;
}

TEST(MarkupLanguage, AlignmentValues)
{
    TAlignValue a;
    // A number is a percentage held to 0..1: 150 gives 1.0 and -4 gives 0.0.
    ASSERT_TRUE(ReadAlignValue(QStringLiteral("150"), a));
    EXPECT_EQ(a.Align, paCustom);
    EXPECT_FLOAT_EQ(a.Custom, 1.0f);
    a = {};
    ASSERT_TRUE(ReadAlignValue(QStringLiteral("-4"), a));
    EXPECT_FLOAT_EQ(a.Custom, 0.0f);
    // Both "e" and "c" mean centre, and both "a" and "rtl" mean right-to-left.
    for (auto [text, align] : {std::pair{"l", paLeft}, std::pair{"e", paCenter}, std::pair{"c", paCenter},
                               std::pair{"right", paRight}, std::pair{"rtl", paRTL}, std::pair{"a", paRTL}}) {
        a = {};
        ASSERT_TRUE(ReadAlignValue(QString::fromUtf8(text), a)) << text;
        EXPECT_EQ(a.Align, align) << text;
    }
    a = {};
    a.Align = paRight;
    // "keep" sets the Keep flag and leaves the alignment that was already there.
    ASSERT_TRUE(ReadAlignValue(QStringLiteral("keep"), a));
    EXPECT_TRUE(a.Keep);
    EXPECT_EQ(a.Align, paRight);
    EXPECT_FALSE(ReadAlignValue(QStringLiteral("middle"), a));
    TVerticalAlign v = vaTop;
    float custom = 0;
    EXPECT_TRUE(ReadVAlignValue(QStringLiteral("c"), v, custom));
    EXPECT_EQ(v, vaMiddle);
    // A vertical number is also a percentage: 30 gives 0.3.
    EXPECT_TRUE(ReadVAlignValue(QStringLiteral("30"), v, custom));
    EXPECT_EQ(v, vaCustom);
    EXPECT_FLOAT_EQ(custom, 0.3f);
    EXPECT_FALSE(ReadVAlignValue(QStringLiteral("left"), v, custom));
}

TEST(MarkupLanguage, TextStyleLetters)
{
    using I = TTextStyleItem;
    // In the full kind, letters map either to formatting tags or to alignment. "c" centres, "p"
    // upper-cases, "s" shadows and "a" sets right-to-left.
    EXPECT_EQ(ReadTextStyle(TTextStyleKind::Full, "bh"), (std::vector<I>{{false, paLeft, "b"}, {false, paLeft, "h"}}));
    EXPECT_EQ(ReadTextStyle(TTextStyleKind::Full, "cpsa"),
              (std::vector<I>{{true, paCenter, {}}, {false, paLeft, "uppercase"}, {false, paLeft, "shadow"},
                              {true, paRTL, {}}}));
    // The no-shadow kind keeps only "b" from "sbox".
    EXPECT_EQ(ReadTextStyle(TTextStyleKind::NoShadow, "sbox"), (std::vector<I>{{false, paLeft, "b"}}));
    // The align-only kind keeps "r" and "e" and drops "b".
    EXPECT_EQ(ReadTextStyle(TTextStyleKind::AlignOnly, "bre"),
              (std::vector<I>{{true, paRight, {}}, {true, paCenter, {}}}));
    // "bh": bold, and the height tag without a value gives −1.
    TRenderDrawing d;
    for (const I& item : ReadTextStyle(TTextStyleKind::Full, "bh"))
        d.Apply(item.TagText);
    EXPECT_TRUE(d.Canvas().KTFont().Style() & FontStyleBit(fsBold));
    EXPECT_EQ(d.Canvas().KTFont().Height(), -1);
}

TEST(MarkupLanguage, FormattingActionsAndTheirFallbacks)
{
    TRenderDrawing d;
    TFont& font = d.Canvas().KTFont();
    // The closing tag gives back the colour from before the open tag. Closing again with nothing
    // saved gives black.
    d.Apply(QStringLiteral("c:clRed"));
    d.Apply(QStringLiteral("/c"));
    EXPECT_EQ(font.Color(), 0x00FF00) << "a closed colour comes back";
    d.Apply(QStringLiteral("/c"));
    EXPECT_EQ(font.Color(), 0) << "nothing saved: black";
    d.Apply(QStringLiteral("/h"));
    EXPECT_EQ(font.Height(), -40) << "nothing saved: unchanged";
    // A variable that was never set reads as 0, so the height becomes 0.
    d.Apply(QStringLiteral("h:~Q"));
    EXPECT_EQ(font.Height(), 0) << "an unset variable is 0";
    d.Render.SetVarStore(u'Y', -25);
    d.Apply(QStringLiteral("h:~Y"));
    EXPECT_EQ(font.Height(), -25);
    // Two height tags were open, so two closes return to -40.
    d.Apply(QStringLiteral("/h"));
    d.Apply(QStringLiteral("/h"));
    EXPECT_EQ(font.Height(), -40);
    // Closing "s" restores the height and the name set by the later font tag, so "s" saves the
    // whole font.
    d.Apply(QStringLiteral("s:30"));
    d.Apply(QStringLiteral("font:DejaVu Sans"));
    d.Apply(QStringLiteral("/s"));
    EXPECT_EQ(font.Height(), -40);
    EXPECT_EQ(font.Name(), Family()) << "the whole font comes back";
    d.Apply(QStringLiteral("B"));
    d.Apply(QStringLiteral("b"));
    d.Apply(QStringLiteral("/b"));
    EXPECT_FALSE(font.Style() & FontStyleBit(fsBold)) << "styles are switches";
    d.Apply(QStringLiteral("posx:~Y"));
    EXPECT_EQ(d.Render.CurX(), -2) << "a variable where none is read counts as -2";
    // Percentages are of the box: 50% of the width 200 is 100. 250% of the height comes out as
    // 100, not 250.
    d.Apply(QStringLiteral("posx:50%"));
    EXPECT_EQ(d.Render.CurX(), 100);
    d.Apply(QStringLiteral("posy:250%"));
    EXPECT_EQ(d.Render.CurY(), 100);
    // An unreadable frame value gives a width and padding of 5.
    d.Apply(QStringLiteral("frame:x"));
    EXPECT_EQ(d.Render.FrameWidth(), 5);
    EXPECT_EQ(d.Render.FramePadding(), 5);
    // The $ form keeps its alpha byte, and the padding defaults to 4. The # form has alpha 0, and
    // its second part sets the padding to 9.
    d.Apply(QStringLiteral("shading:$80FF0000"));
    EXPECT_EQ(d.Render.ShadingColor(), 0x80FF0000u);
    EXPECT_EQ(d.Render.ShadingPadding(), 4);
    d.Apply(QStringLiteral("shading:#FF0000,9"));
    EXPECT_EQ(d.Render.ShadingColor() >> 24, 0u) << "the # form has no opacity";
    EXPECT_EQ(d.Render.ShadingPadding(), 9);
    d.Apply(QStringLiteral("outlinewidth:x"));
    EXPECT_EQ(d.Render.OutLineWidth(), -1);
    // Bounds need four parts. With four, an unreadable top becomes 0 and the width 30 is taken.
    d.Apply(QStringLiteral("bounds:1,2,3"));
    EXPECT_EQ(d.Render.Width(), 200) << "three parts: nothing";
    d.Apply(QStringLiteral("bounds:1,x,30,40"));
    EXPECT_EQ(d.Render.Top(), 0);
    EXPECT_EQ(d.Render.Width(), 30);
    // A background colour makes the brush solid, and closing it makes the brush clear again.
    d.Apply(QStringLiteral("bgcolor:clYellow"));
    EXPECT_EQ(d.Canvas().Brush().Style(), bsSolid);
    d.Apply(QStringLiteral("/bgcolor"));
    EXPECT_EQ(d.Canvas().Brush().Style(), bsClear);
    // Once drawn, a shadow stays: no tag switches it off.
    d.Apply(QStringLiteral("shadow:#808080"));
    for (const char* tag : {"/shadow", "/textstyle", "/o", "p", "/c", "textstyle:b"})
        d.Apply(QString::fromUtf8(tag));
    EXPECT_TRUE(d.Render.Shadow());
    EXPECT_EQ(d.Render.ShadowColor(), 0x808080);
    // Switching on subscript ends superscript. Closing subscript brings the height back to -40.
    d.Apply(QStringLiteral("super"));
    d.Apply(QStringLiteral("sub"));
    EXPECT_TRUE(d.Render.SubScript());
    EXPECT_FALSE(d.Render.SuperScript());
    d.Apply(QStringLiteral("/sub"));
    EXPECT_EQ(font.Height(), -40);
}

TEST(MarkupLanguage, ChordTexts)
{
    struct {
        const char* Value;
        const char* Text;
        int Position;
        bool AsText;
    } const rows[] = {
        {"Bb", "Bb", 0, false},          {"B<", "B<", 0, false},         {"CM7", "Cmaj7", 0, false},
        {"AM9/E", "Amaj9/E", 0, false},  {"$$C=CM7", "$$C=CM7", 0, false}, {"G,X", "G", 0, true},
        {"G,x", "G", 0, false},          {"G,-1", "G", -1, false},       {"G,5", "G", 5, false},
        {"G,77", "G", 10, false},        {"G,-9", "G", -1, false},       {"G,a,b", "G", 0, false},
    };
    // "CM7" shows as "Cmaj7". A capital "X" as second part sets ChordAsText. A numeric position is
    // held to -1..10, so 77 gives 10 and -9 gives -1. An unreadable part or a third part gives 0.
    for (const auto& r : rows) {
        const TMarkupChord c = ReadMarkupChord(QString::fromUtf8(r.Value));
        EXPECT_EQ(c.Text, QString::fromUtf8(r.Text)) << r.Value;
        EXPECT_EQ(c.Position, r.Position) << r.Value;
        EXPECT_EQ(c.ChordAsText, r.AsText) << r.Value;
    }
    using P = TChordPiece;
    EXPECT_EQ(ChordTextPieces("Bb", false), (std::vector<P>{{P::Normal, u'B', false}, {P::Normal, u'b', false}}));
    EXPECT_EQ(ChordTextPieces("B<", false), (std::vector<P>{{P::Normal, u'B', false}, {P::Sign, u'<', false}}));
    // The sign pieces show as the flat sign for "<" and the natural sign for "=".
    EXPECT_EQ(ChordPieceText({P::Sign, u'<', false}), QString::fromUtf8("\u266D"));
    EXPECT_EQ(ChordPieceText({P::Sign, u'=', false}), QString::fromUtf8("\u266E"));
    const auto maj7 = ChordTextPieces(ReadMarkupChord("CM7").Text, false);
    ASSERT_EQ(maj7.size(), 5u);
    EXPECT_EQ(maj7.back(), (P{P::Small, u'7', false}));
    // For "$$C=CM7" only the part after "=" becomes pieces: C, M and 7.
    EXPECT_EQ(ChordTextPieces("$$C=CM7", false),
              (std::vector<P>{{P::Normal, u'C', false}, {P::Normal, u'M', false}, {P::Normal, u'7', false}}));
    // With bass colouring on, the pieces from the "/" on are marked Bass, such as "/" at index 1
    // and "#" at index 3. With it off, none are marked.
    const auto bass = ChordTextPieces("D/F#", true);
    EXPECT_FALSE(bass[0].Bass);
    EXPECT_TRUE(bass[1].Bass && bass[3].Bass);
    EXPECT_FALSE(ChordTextPieces("D/F#", false)[2].Bass);

    // Widths: normal letters with a space after them, the small part and the signs.
    TRenderDrawing d;
    TCanvasRender& r = d.Render;
    // Normal letters are measured with a space after them. The small part uses a positive height
    // of 30, and the sign uses the chord sign font at -40.
    const int32_t letters = r.TextWidth(QStringLiteral("Cmaj "));
    r.PushFont();
    r.Font().SetHeight(30); // 75 % of 40
    const int32_t seven = r.TextWidth(QStringLiteral("7"));
    r.Font().SetName(QString::fromUtf16(ChordSignFontName));
    r.Font().SetHeight(-40);
    const int32_t flat = r.TextWidth(QStringLiteral("<"));
    r.PopFont();
    // "Cmaj7" is as wide as "Cmaj " plus the small 7. "B<" is as wide as "B " plus the flat.
    EXPECT_EQ(ChordTextWidth(r, QStringLiteral("Cmaj7")), letters + seven);
    EXPECT_EQ(ChordTextWidth(r, QStringLiteral("B<")), r.TextWidth(QStringLiteral("B ")) + flat);
    // Drawn: the small seven stands raised, its foot above the base line.
    d.Canvas().KTFont().SetColor(0x0000FF);
    // DrawChordText returns where the chord ends: 10 plus the width of C plus the small seven.
    const int32_t end = DrawChordText(r, 10, 80, QStringLiteral("C7"));
    EXPECT_EQ(end, 10 + r.TextWidth(QStringLiteral("C")) + seven);
    const QImage image = d.Image();
    // The picture is cut at the end of the C, so the left slice holds only the C and the right
    // slice only the 7.
    const QRect c = InkBox(image.copy(0, 0, 10 + r.TextWidth(QStringLiteral("C")), 100), MarkupTest::RedInk);
    const QRect s = InkBox(image.copy(10 + r.TextWidth(QStringLiteral("C")), 0, 100, 100), MarkupTest::RedInk);
    // The 7's foot must be more than 5 pixels above the C's, and the 7 must be shorter.
    EXPECT_LT(s.bottom(), c.bottom() - 5);
    EXPECT_LT(s.height(), c.height());
}

TEST(MarkupLanguage, TheSongModelsChordMarkupPlacesItsChords)
{
    // A chord before the line, one over a syllable and one half a character on.
    TChordList list;
    // The chords sit before the line, on the first letter, and at letter 2 with the half-character
    // flag set.
    list.Add(-1, 0, false, "E");
    list.Add(0, 0, false, "A");
    list.Add(2, 0, true, "F#m7");
    list.Sort();
    const QString markup = ChordMarkupOfLine(QStringLiteral("Amazing"), 0, &list);
    TRenderDrawing d;
    TCanvasRender& r = d.Render;
    // Each chord's offset from the start of the syllable that follows it.
    std::vector<std::pair<QString, int32_t>> placed;
    int32_t x = 0;
    // x adds up the widths of the text pieces seen so far. Each chord tag is placed at x plus its
    // letter offset.
    std::vector<TMarkupToken> tokens = SplitMarkup(markup);
    for (size_t i = 0; i < tokens.size(); ++i) {
        if (tokens[i].Kind == T::Text) {
            x += r.TextWidth(tokens[i].Value);
            continue;
        }
        const TMarkupTag tag = ParseMarkupTag(tokens[i].Value);
        ASSERT_EQ(ClassifyMarkupTag(tag), TMarkupTagKind::Chord) << tokens[i].Value.toStdString();
        const TMarkupChord chord = ReadMarkupChord(tag.Value);
        QChar first;
        // The offset depends on the first letter of the next text piece.
        for (size_t j = i + 1; j < tokens.size() && first.isNull(); ++j)
            if (tokens[j].Kind == T::Text)
                first = tokens[j].Value[0];
        placed.emplace_back(chord.Text, x + ChordLetterOffset(r, chord.Position, first));
    }
    const int32_t wX = r.TextWidth(QStringLiteral("X")), wAm = r.TextWidth(QStringLiteral("Am")),
                  wa = r.TextWidth(QStringLiteral("a"));
    // E lies one "X" width before the line and A at 0. F#m7 lies at the width of "Am" plus half an
    // "a", which is two letters in and then half a character on.
    EXPECT_EQ(placed, (std::vector<std::pair<QString, int32_t>>{{"E", -wX}, {"A", 0}, {"F#m7", wAm + wa / 2}}));
}
