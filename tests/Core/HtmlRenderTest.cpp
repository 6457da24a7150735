/*
 * Tests THtmlRender, which turns plain text into a tagged markup with colour, background and
 * font-style tags. It escapes the user's angle brackets and wraps each search hit in a marking
 * prefix. Hits are found without regard to case and, when the song setting asks for it, without
 * regard to diacritics. The fixture installs a global TIniSFS only when a test needs that setting
 * and removes it afterwards.
 */
#include "Core/HtmlRender.h"

#include "Core/StructuredSettings.h"
#include "Platform/Rtl/Strings.h"

#include <gtest/gtest.h>

namespace {

// Plain is the prefix written before text that is not a hit, and Marked is the prefix written
// before a hit. Expected outputs are built from these two.
const QString Plain = QStringLiteral("</c:clBlack></bgcolor>");
const QString Marked = QStringLiteral("</c:clBlack><bgcolor:65535>");

// The song setting "ignore diacritics" is read through the program's structured settings.
class HtmlRenderTest : public ::testing::Test {
protected:
    // The global pointer is cleared before Settings is destroyed, so later tests never reach freed
    // settings.
    void TearDown() override { SetIniSFS(nullptr); }
    void IgnoreDiacritics(bool on)
    {
        // The settings object is created once per test and installed globally. Later calls only
        // flip the flag, so the loop rows share one object.
        if (!Settings) {
            Settings = std::make_unique<TIniSFS>(nullptr);
            SetIniSFS(Settings.get());
        }
        Settings->Song()->Find_IgnoreDiacritics = on;
    }
    std::unique_ptr<TIniSFS> Settings;
};

TEST_F(HtmlRenderTest, AddEscapesAndHighlights)
{
    struct {
        const char* name;
        bool ignoreDiacritics;
        QStringList words;
        QString text;
        QString expected;
    } const rows[] = {
        {"empty text", false, {"a"}, "", ""},
        {"no words", false, {}, "Amazing grace", Plain + "Amazing grace"},
        {"markup in user text", false, {}, "<B>x</B> & <p>", Plain + "<&lt>B<&gt>x<&lt>/B<&gt> & <&lt>p<&gt>"},
        {"two hits in different case", false, {"herr"}, "Herr, mein HERR!",
         Plain + Marked + "Herr" + Plain + ", mein " + Marked + "HERR" + Plain + "!"},
        {"earliest word wins", false, {"GNADE", "GRACE"}, "grace and Gnade",
         Plain + Marked + "grace" + Plain + " and " + Marked + "Gnade"},
        {"a word never matches inside an escape", false, {"lt"}, "a<b", Plain + "a<&lt>b"},
        {"escaped text inside a hit", false, {"A<B"}, "xa<by", Plain + "x" + Marked + "a<&lt>b" + Plain + "y"},
        {"accents count without the setting", false, {QString::fromUtf8("jesús")}, "Jesus JESÚS",
         Plain + "Jesus " + Marked + QString::fromUtf8("JESÚS")},
        {"accents ignored with the setting", true, {QString::fromUtf8("jesús")}, QString::fromUtf8("Jesus jesús"),
         Plain + Marked + "Jesus" + Plain + " " + Marked + QString::fromUtf8("jesús")},
        {"combining mark goes with its letter", true, {"jesus"}, QString::fromUtf8("Jesu\u0301s!"),
         Plain + Marked + QString::fromUtf8("Jesu\u0301s") + Plain + "!"},
        {"sharp s marks the whole word", true, {"strasse"}, QString::fromUtf8("Die Straße hier"),
         Plain + "Die " + Marked + QString::fromUtf8("Straße") + Plain + " hier"},
        {"sharp s without the setting", false, {QString::fromUtf8("straße")}, QString::fromUtf8("STRASSE und Straße"),
         Plain + Marked + "STRASSE" + Plain + " und " + Marked + QString::fromUtf8("Straße")},
    };
    for (const auto& row : rows) {
        IgnoreDiacritics(row.ignoreDiacritics);
        // A fresh renderer per row keeps earlier highlights and attributes from leaking into the
        // next row.
        THtmlRender r;
        for (const QString& w : row.words)
            r.AddHighlight(w);
        r.Add(row.text);
        EXPECT_EQ(r.Html(), row.expected) << row.name;
    }
}

TEST_F(HtmlRenderTest, FoldingForHighlights)
{
    // FoldHighlightText upper-cases. With its flag set, it also drops accents and expands ß, so
    // Straße folds to STRASSE.
    EXPECT_EQ(FoldHighlightText(QString::fromUtf8("Jesús"), false), QString::fromUtf8("JESÚS"));
    EXPECT_EQ(FoldHighlightText(QString::fromUtf8("Jesús"), true), "JESUS");
    EXPECT_EQ(FoldHighlightText(QString::fromUtf8("Straße"), true), "STRASSE");
    IgnoreDiacritics(true);
    THtmlRender r;
    // The string overload folds the word using the current diacritics setting, giving "GRUSSE".
    // The list overload at 445 stores its entries as given.
    r.AddHighlight(QString::fromUtf8("Grüße"));
    TStringList list;
    list.Add("as is");
    r.AddHighlight(list);
    EXPECT_EQ(r.HighlightList(), QStringList({"GRUSSE", "as is"}));
    r.ClearHighlights();
    EXPECT_TRUE(r.HighlightList().isEmpty());
}

TEST_F(HtmlRenderTest, AttributesAndColours)
{
    THtmlRender r;
    // Only a change writes a tag, so the second SetBold adds nothing. Reset closes the open
    // attributes.
    r.SetBold(true);
    r.SetBold(true);
    EXPECT_EQ(r.Html(), "<B>");
    r.Reset();
    EXPECT_EQ(r.Html(), "<B></B>");

    r.Clear();
    // Tags open in the order bold, underline, italic. Switching to italic alone closes only the
    // bold and underline tags.
    r.SetFontStyle(FontStyleBit(fsBold) | FontStyleBit(fsItalic) | FontStyleBit(fsUnderline));
    EXPECT_EQ(r.Html(), "<B><U><I>");
    r.SetFontStyle(FontStyleBit(fsItalic));
    EXPECT_EQ(r.Html(), "<B><U><I></B></U>");
    EXPECT_EQ(r.FontStyle(), FontStyleBit(fsItalic));

    r.Clear();
    EXPECT_FALSE(r.Italic()) << "Clear drops the attributes without tags";
    r.SetColor(clRed);
    // The background is written as a signed decimal, so this value appears as -16777211.
    r.SetbgColor(int32_t(0xFF000005));
    r.AddLine("x");
    r.Reset();
    r.Add("y");
    r.BR();
    r.AddHTML("<c:#FF0000>");
    // AddLine and BR end with <p>. Reset returns the colour to black and writes the background
    // again. AddHTML is appended raw, without escaping.
    EXPECT_EQ(r.Html(), "<c:255><bgcolor:-16777211>x<p></c:clBlack><bgcolor:-16777211>y<p><c:#FF0000>");
}

} // namespace
