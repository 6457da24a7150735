/*
 * Checks how TSongTags reads and rewrites header tag lines: lookup by name, integer and path
 * parsing, alignment words, Base64 comments, language lists, and the defaults that damaged values
 * yield. Most tests fill the list through Fill and then compare either Lines() or single values. A
 * lookup uses the first line whose name matches, whatever its case. A setter overwrites that line
 * in place, appends a new line when none matches, or removes the line when given an empty or
 * default value, as several tests check.
 */
#include "Songs/SongTags.h"

#include "Platform/Rtl/Exceptions.h"
#include "SongTestPrinters.h"

#include <QFile>
#include <QLocale>

#include <gtest/gtest.h>

namespace {

// Clearing first drops the "#LangCount=1" line that a new TSongTags holds, so that Lines()
// afterwards contains exactly the given lines.
void Fill(TSongTags& tags, std::initializer_list<const char*> lines)
{
    tags.Clear();
    for (const char* line : lines)
        tags.Add(QString::fromUtf8(line));
}

} // namespace

TEST(SongTags, NewClearAndAssign)
{
    TSongTags tags;
    EXPECT_EQ(tags.Lines(), QStringList{"#LangCount=1"});
    // Format slots exist apart from FormatCount: slot 3 is written while the count is set to 2,
    // and Assign must carry both over independently.
    tags.Format(3).useColor = true;
    tags.SetFormatCount(2);
    TSongTags copy;
    copy.Assign(tags);
    EXPECT_EQ(copy.Lines(), tags.Lines());
    EXPECT_TRUE(copy.Format(3).useColor);
    EXPECT_EQ(copy.Format(3).Nr(), 3);
    EXPECT_EQ(copy.FormatCount(), 2);
    tags.Clear();
    EXPECT_EQ(tags.Count(), 0);
    // Clear resets the format slots and the count but keeps the slots reachable; index 5 lies
    // outside them and throws, while index 3 does not.
    EXPECT_FALSE(tags.Format(3).useColor);
    EXPECT_EQ(tags.FormatCount(), 0);
    EXPECT_THROW(tags.Format(5), EListError);
}

TEST(SongTags, FirstLineOfANameCountsAndWritesStayInPlace)
{
    TSongTags tags;
    // The second title differs only in case, and "#Author" has no "=", so it is a plain line to
    // the lookup.
    Fill(tags, {"#Title=A", "plain header line", "#Key=C", "#title=B", "#Author"});
    EXPECT_EQ(tags.Title(), "A");
    tags.SetKey("D");
    tags.SetTitle("New");
    tags.SetAuthor("Me");  // "#Author" without "=" is no tag
    // Key and title are rewritten where they stand; the author is appended because the bare
    // "#Author" line never matched.
    EXPECT_EQ(tags.Lines(), QStringList({"#Title=New", "plain header line", "#Key=D", "#title=B", "#Author", "#Author=Me"}));
    tags.SetTitle("");
    // Removing "#Title=New" makes "#title=B" the first match. It moves up to index 2, after "plain
    // header line" at 0 and "#Key=D" at 1.
    EXPECT_EQ(tags.Title(), "B");
    EXPECT_EQ(tags.IndexOfName("#TITLE"), 2);
}

TEST(SongTags, IntegerTags)
{
    TSongTags tags;
    // Each value is bad or unusual in a different way: text where a number belongs, a "$" hex
    // value, a negative number, and 258, which does not fit in 8 bits.
    Fill(tags, {"#LangCount=abc", "#OutlineColor=x", "#Capo=$A", "#Speed=-3", "#DefaultPrimaryLang=258"});
    EXPECT_EQ(tags.LangCount(), 1);
    EXPECT_EQ(tags.OutLineColor(), -1);
    EXPECT_EQ(tags.Capo(), 10);
    EXPECT_EQ(tags.Speed(), -3);
    // 258 is 256 + 2, so only the low byte survives.
    EXPECT_EQ(tags.DefaultPrimaryLang(), 2);  // an 8-bit value
    EXPECT_EQ(tags.ColorChords(), ColorNotSet);
    // DoLoad writes back the value that was read, so the unparsable "abc" becomes "1".
    tags.DoLoad();
    EXPECT_EQ(tags.Values("#LangCount"), "1");

    // A count of 0 is read as 0, but DoLoad then drops the line entirely.
    tags.SetValues("#LangCount", "0");
    EXPECT_EQ(tags.LangCount(), 0);
    tags.DoLoad();
    EXPECT_EQ(tags.IndexOfName("#LangCount"), -1);

    tags.SetColorChords(0xFF);
    EXPECT_EQ(tags.Values("#ColorChords"), "255");
    tags.SetColorChords(ColorNotSet);
    EXPECT_EQ(tags.IndexOfName("#ColorChords"), -1);
    tags.SetOutLineColor(-1);
    EXPECT_EQ(tags.IndexOfName("#OutlineColor"), -1);

    // Digits of other scripts are read as their value (Arabic-Indic 12, full-width 7).
    tags.SetValues("#FontSize", QStringLiteral("\u0661\u0662"));
    tags.SetValues("#Transpose", QStringLiteral("\uFF17"));
    EXPECT_EQ(tags.FontSize(), 12);
    EXPECT_EQ(tags.Transpose(), 7);
}

TEST(SongTags, VersionIsStrictOtherIntegersAreLenient)
{
    TSongTags tags;
    Fill(tags, {"#Version=x", "#ColorChords=red", "#Transpose=up", "#FontSize=12pt"});
    // Version alone throws EConvertError on bad text; the other three fall back to their defaults.
    EXPECT_THROW(tags.Version(), EConvertError);
    EXPECT_EQ(tags.ColorChords(), ColorNotSet);
    EXPECT_EQ(tags.Transpose(), 0);
    EXPECT_EQ(tags.FontSize(), 0);
    tags.SetVersion(0);
    EXPECT_EQ(tags.Version(), 0);
    // DoSave stamps the current version and an editor line. The list ends with the editor line
    // followed by the version line, behind the three other tags.
    tags.DoSave();
    EXPECT_EQ(tags.Version(), 3);
    EXPECT_EQ(tags.Editor(), "Quenvaro 6.04i");
    EXPECT_EQ(tags.Lines().mid(3), QStringList({"#Editor=Quenvaro 6.04i", "#Version=3"}));
}

TEST(SongTags, DamagedOptionalTagsOfAFileReadTheirDefaults)
{
    QFile file(QV_TEST_DATA "/songs/damaged-optional-tags.sng");
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    TSongTags tags;
    tags.Clear();
    // The header ends at the first "---" line; only lines before it are tags.
    for (const QString& line : QString::fromUtf8(file.readAll()).split(u'\n')) {
        if (line == u"---")
            break;
        tags.Add(line);
    }
    EXPECT_EQ(tags.Title(), "Damaged but readable");
    EXPECT_EQ(tags.LangCount(), 2);
    EXPECT_EQ(tags.Version(), 3);
    EXPECT_EQ(tags.ColorChords(), ColorNotSet);
    EXPECT_EQ(tags.Comments(), "");
    EXPECT_EQ(tags.Transpose(), 0);
    EXPECT_EQ(tags.FontSize(), 0);
    EXPECT_EQ(tags.OutLineColor(), -1);
    EXPECT_EQ(tags.Capo(), 3);
    EXPECT_EQ(tags.Tempo(), 90);
    EXPECT_EQ(tags.Author(), "Someone");
    EXPECT_TRUE(tags.CopyrightAvailable());
}

TEST(SongTags, TitleMovesFromTheOldSpelling)
{
    TSongTags tags;
    Fill(tags, {"#Titel=Old", "#Key=G"});
    // Once the title has been read, the old "#Titel" line is gone and a "#Title" line sits at the
    // end.
    EXPECT_EQ(tags.Title(), "Old");
    EXPECT_EQ(tags.Lines(), QStringList({"#Key=G", "#Title=Old"}));
    // Language 1's title is the main title; language 0 has none.
    EXPECT_EQ(tags.GetTitleLangX(1), "Old");
    tags.SetTitleLangX(3, "Drei");
    tags.SetTitleLangX(5, "ignored");
    EXPECT_EQ(tags.Values("#TitleLang3"), "Drei");
    EXPECT_EQ(tags.GetTitleLangX(3), "Drei");
    EXPECT_EQ(tags.GetTitleLangX(0), "");
}

TEST(SongTags, PathsCcliAlignmentAndFlags)
{
    TSongTags tags;
    tags.SetValues("#BackgroundImage", "backgrounds://sky\\blue.jpg");
    // A value containing "//" is left as it is, backslash included. Other values get backslashes
    // read as slashes and written back as backslashes.
    EXPECT_EQ(tags.BackgroundImage(), "backgrounds://sky\\blue.jpg");  // a reference with "//" stays
    tags.SetValues("#BackgroundImage", "Nature\\sky.jpg");
    EXPECT_EQ(tags.BackgroundImage(), "Nature/sky.jpg");
    tags.SetBackgroundImage("Nature/lake.jpg");
    EXPECT_EQ(tags.Values("#BackgroundImage"), "Nature\\lake.jpg");
    tags.SetAudioFile("https://example.org/a/b.mp3");
    EXPECT_EQ(tags.Values("#AudioFile"), "https://example.org/a/b.mp3");
    EXPECT_EQ(tags.AudioFile(), "https://example.org/a/b.mp3");

    // Surrounding blanks and tabs are trimmed before the CCLI number is stored.
    tags.SetCCLI("  1234567 \t");
    EXPECT_EQ(tags.Values("#CCLI"), "1234567");
    tags.SetTextAlign("Center");
    tags.SetTitleAlign("middle");
    // "Center" maps to 2, and the unknown word "middle" maps to 0.
    EXPECT_EQ(tags.TextAlignment(), 2);
    EXPECT_EQ(tags.TitleAlignment(), 0);
    tags.SetOutlinedFont(true);
    EXPECT_TRUE(tags.OutlinedFont());
    tags.SetOutlinedFont(false);
    // false removes the tag rather than storing a value.
    EXPECT_EQ(tags.IndexOfName("#OutlinedFont"), -1);
    EXPECT_FALSE(tags.CopyrightAvailable());
    tags.SetRights("CC BY");
    EXPECT_TRUE(tags.CopyrightAvailable());
}

TEST(SongTags, CommentsInBase64)
{
    TSongTags tags;
    // The stored form is Base64 and carries a mark that tells newer comments from older ones.
    tags.SetComments(QStringLiteral("Grüße"));
    EXPECT_EQ(tags.Values("#Comments"), "77u/R3LDvMOfZQ==");  // coreutils base64 of BOM + UTF-8
    EXPECT_EQ(tags.Comments(), QStringLiteral("Grüße"));
    // A comment of blanks only removes the tag.
    tags.SetComments(" \t ");
    EXPECT_EQ(tags.IndexOfName("#Comments"), -1);

    // Older comments without the mark are single-byte text of the user's language.
    QLocale saved;
    // Unmarked comments are decoded with the single-byte code page of the default locale. German
    // gives 1252, and the saved locale is restored afterwards.
    QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
    tags.SetValues("#Comments", "R3L832U=");  // "Grüße" in 1252
    EXPECT_EQ(tags.Comments(), QStringLiteral("Grüße"));
    QLocale::setDefault(saved);

    // Without its padding the Base64 is rejected, and Comments() returns an empty string.
    tags.SetValues("#Comments", "R3L832U");
    EXPECT_EQ(tags.Comments(), "");
}

TEST(SongTags, KeyTransposedAndDefaultLanguages)
{
    TSongTags tags;
    tags.SetKey("F");
    tags.SetTranspose(1);
    tags.SetTransposeAccidental(1);
    // F transposed up one semitone: accidental 1 spells it with a flat, and 0 with a sharp.
    EXPECT_EQ(tags.Key_Transposed(), "Gb");
    tags.SetTransposeAccidental(0);
    EXPECT_EQ(tags.Key_Transposed(), "F#");
    tags.SetTranspose(0);
    // A transpose of 0 removes the tag, and the key reads back unchanged.
    EXPECT_EQ(tags.IndexOfName("#Transpose"), -1);
    EXPECT_EQ(tags.Key_Transposed(), "F");

    EXPECT_EQ(DefaultLangsFromTags(tags), 0);
    tags.SetValues("#DefaultLang", "1,3 and 9");
    // Each digit names a language bit. In "1,3 and 9" only 1 and 3 count, giving 2 + 8 = 10.
    EXPECT_EQ(DefaultLangsFromTags(tags), (1 << 1) | (1 << 3));
    // Any tag list: the first line of the name counts, whatever its case.
    const QStringList plain{"#Title=x", "#defaultlang=24", "#DefaultLang=1"};
    // The lowercase line comes first, so "24" wins: bits 2 and 4, that is 4 + 16 = 20.
    EXPECT_EQ(DefaultLangsFromTags(plain), (1 << 2) | (1 << 4));
    EXPECT_EQ(DefaultLangsFromTags(QStringList{"#Title=x"}), 0);
}
