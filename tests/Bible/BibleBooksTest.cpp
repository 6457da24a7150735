// Book-name tables, display names and special codes.
#include "Bible/BibleBooks.h"
#include "BibleTestSupport.h"
#include "Platform/Rtl/Streams.h"
#include "Platform/Ui/Resources.h"
#include "Units/TextEncodings.h"

namespace {

class BibleBooksTest : public BibleTest {};

// Every table: its rows in order from 0, its encoding, and the parts of each line.
TEST_F(BibleBooksTest, EveryTableHasItsRowsEncodingAndParts)
{
    // Each table lists its name, its number of CRLF-terminated rows, and whether the file is UTF-8
    // with a byte order mark.
    const struct {
        const char* Name;
        int Rows;
        bool Utf8;
    } tables[] = {{"BibleBooks_DE", 92, false}, {"BibleBooks_EN", 92, false}, {"BibleBooks_ES", 92, false},
                  {"BibleBooks_DE_EN", 90, false}, {"BibleBooks_RU", 92, true}, {"BibleBooks_UA", 92, true},
                  {"BibleBooks_HU", 74, true}, {"BibleBooks_CN", 67, true}, {"BibleBooks_NL", 67, true},
                  {"BibleBooks_ROU", 67, true}};
    GetBibleBookNames().LoadLanguage(QStringLiteral("BibleBooks_DE")); // makes the resources known
    for (const auto& t : tables) {
        SCOPED_TRACE(t.Name);
        const QByteArray bytes = Ui::LoadResource(Ui::RT_RCDATA, QString::fromLatin1(t.Name));
        // EF BB BF is the UTF-8 byte order mark; tables without it are read by encoding detection.
        EXPECT_EQ(bytes.startsWith("\xEF\xBB\xBF"), t.Utf8);
        EXPECT_TRUE(bytes.endsWith("\r\n"));
        // Every row, the last included, ends in CRLF, so the CRLF count equals the row count.
        EXPECT_EQ(bytes.count("\r\n"), t.Rows);
        TBytesStream stream(bytes);
        QStringList lines;
        LoadStringsDetectEncoding(lines, stream);
        ASSERT_EQ(lines.size(), t.Rows);
        for (int row = 0; row < t.Rows; ++row) {
            const QString& line = lines[row];
            EXPECT_TRUE(line.startsWith(QString::number(row) + QLatin1Char('='))) << line.toStdString();
            const int parts = int(line.split(QLatin1Char('/')).size());
            // Rows 0 to 66 of BibleBooks_DE_EN have three slash-separated parts; every other row
            // has two.
            const bool threeParts = QLatin1String(t.Name) == QLatin1String("BibleBooks_DE_EN") && row <= 66;
            EXPECT_EQ(parts, threeParts ? 3 : 2) << line.toStdString();
            // A replacement character would mean the bytes were decoded in the wrong encoding.
            EXPECT_FALSE(line.contains(QChar(0xFFFD))) << line.toStdString();
        }
        // BibleBooks_DE_EN is not loaded, since LoadLanguage rejects three-part tables by
        // assertion.
        if (QLatin1String(t.Name) != QLatin1String("BibleBooks_DE_EN")) {
            TBibleBookNames names;
            names.LoadLanguage(QString::fromLatin1(t.Name));
            EXPECT_EQ(names.Count(), t.Rows);
        }
    }
}

TEST_F(BibleBooksTest, GermanRowsAndBookNameBounds)
{
    TBibleBookNames& names = GetBibleBookNames();
    EXPECT_EQ(names.BookName(0), QStringLiteral("Unbekannt"));
    EXPECT_EQ(names.BookName(11), QStringLiteral("1. Könige"));
    EXPECT_EQ(names.BookName(43), QStringLiteral("Johannes"));
    EXPECT_EQ(names.BookName(91), QStringLiteral("Bel und der Drache (Theodotion)"));
    names.LoadLanguage(QStringLiteral("BibleBooks_EN"));
    // Numbers past the table and negative numbers both answer row 0's text.
    EXPECT_EQ(names.BookName(200), QStringLiteral("Unknown"));
    EXPECT_EQ(names.BookName(-3), QStringLiteral("Unknown")); // a negative number is the unknown book
    EXPECT_EQ(names.BookName(43), QStringLiteral("John"));
    EXPECT_THROW(names.LoadLanguage(QStringLiteral("BibleBooks_XX")), Ui::EResNotFound);
    // A failed load leaves the list empty.
    EXPECT_EQ(names.Count(), 0);
    // The table of the importers has three parts a line: not an interface table.
    EXPECT_THROW(names.LoadLanguage(QStringLiteral("BibleBooks_DE_EN")), EAssertionFailed);
}

// The interface's name for FBookID is used unless BibleCaptionLang is exactly "biblemodule" and
// the book has its own description.
TEST_F(BibleBooksTest, DisplayNameRule)
{
    TBibleBookCollection books;
    TBibleBook* john = books.Add();
    john->FNr = 1;
    john->FBookID = 43;
    john->FDescription = QStringLiteral("Yohane");
    TBibleBook* unnamed = books.Add();
    unnamed->FNr = 2;
    unnamed->FBookID = 40;
    TBibleBook* extra = books.Add();
    extra->FNr = 3;
    extra->FDescription = QStringLiteral("Extra");

    EXPECT_EQ(books.FindName(1), QStringLiteral("Johannes"));
    EXPECT_EQ(books.FindName(3), QStringLiteral("Extra")); // standard number 0: the module's name
    // No book has number 4, so the name is empty.
    EXPECT_EQ(books.FindName(4), QString());
    Ini->BibleCaptionLang = QStringLiteral("biblemodule");
    EXPECT_EQ(books.FindName(1), QStringLiteral("Yohane"));
    EXPECT_EQ(books.FindName(2), QStringLiteral("Matthäus")); // no module name: the interface's
    Ini->BibleCaptionLang = QStringLiteral("BibleModule");     // compared exactly
    EXPECT_EQ(books.FindName(1), QStringLiteral("Johannes"));
}

TEST_F(BibleBooksTest, CodesAndHexValues)
{
    // Hex digits of either case are accepted, along with "..", "#" and "§". An empty code is also
    // valid. A space or a non-hex letter makes the code invalid.
    const struct {
        const char* Code;
        bool Valid;
    } codes[] = {{"2b0310", true}, {"2B0310", true}, {"JOH316", false}, {"", true}, {"2B03..", true},
                 {"0103#1", true}, {"01\xC2\xA7" "B05", true}, {"2B03 1", false}, {"2B0G10", false}};
    for (const auto& c : codes)
        EXPECT_EQ(IsValidBibleCode(QString::fromUtf8(c.Code)), c.Valid) << c.Code;
    // 2B = 2 × 16 + 11 = 43; ".." and an empty text give 0.
    EXPECT_EQ(BibleHexValue(u"2B"), 43);
    EXPECT_EQ(BibleHexValue(u"ff"), 255);
    EXPECT_EQ(BibleHexValue(u""), 0);
    EXPECT_EQ(BibleHexValue(u".."), 0);
    EXPECT_EQ(BibleHexValue(u"\u0661\u0662"), 0x12); // Arabic-Indic digits fold
    EXPECT_EQ(BibleHex2(16), QStringLiteral("10"));
    EXPECT_EQ(BibleHex2(255), QStringLiteral("FF"));
}

TEST_F(BibleBooksTest, SpecialCodes)
{
    TSpecialCodesCollection codes;
    codes.AddFromString(QStringLiteral("1307#1/19/7/1-3/"));
    codes.AddFromString(QStringLiteral("2B0310/43/3/16/a"));
    codes.AddFromString(QStringLiteral("2b0310/43/3/16/b")); // stored as written
    codes.AddFromString(QStringLiteral("2B0310/43/3/16/c"));
    codes.AddFromString(QStringLiteral("too/few/parts"));
    codes.AddFromString(QStringLiteral("a/b/c/d/e/f"));
    // Only lines of five slash-separated parts are kept, so the lines with three and six parts are
    // dropped.
    ASSERT_EQ(codes.Count(), 4);

    // The later of two items of the same code; the code is upper-cased, the items are not.
    EXPECT_EQ(codes.FindCode(QStringLiteral("2b0310"))->FSubVerse, QStringLiteral("c"));
    EXPECT_EQ(codes.FindCode(QStringLiteral("000000")), nullptr);
    // Psalm 19 (book 0x13) chapter 7 verse 1 lies in the range 1-3 of an item without suffix.
    EXPECT_EQ(codes.Match(QStringLiteral("130701")), codes.Items(0));
    EXPECT_EQ(codes.Match(QStringLiteral("130703")), codes.Items(0));
    EXPECT_EQ(codes.Match(QStringLiteral("130704")), nullptr);
    // An item with a suffix never matches a computed code.
    EXPECT_EQ(codes.Match(QStringLiteral("2B0311")), nullptr);

    // AssignFromCode splits a code into book, chapter and verse and drops leading zeros. "01§B05"
    // gives book 1, chapter B and verse 5, and "0103#1" gives verse 0. It also clears FSubVerse.
    const struct {
        const char* Code;
        const char* Book;
        const char* Chapter;
        const char* Verse;
    } assigned[] = {{"01\xC2\xA7" "B05", "1", "B", "5"}, {"0103#1", "1", "3", "0"}, {"2B0310", "43", "3", "16"}};
    for (const auto& a : assigned) {
        TSpecialCodesItem item;
        item.FSubVerse = QStringLiteral("x");
        item.AssignFromCode(QString::fromUtf8(a.Code));
        EXPECT_EQ(item.FBookNr, QLatin1String(a.Book)) << a.Code;
        EXPECT_EQ(item.FChapterNr, QLatin1String(a.Chapter)) << a.Code;
        EXPECT_EQ(item.FVerseNr, QLatin1String(a.Verse)) << a.Code;
        EXPECT_TRUE(item.FSubVerse.isEmpty());
    }
    TSpecialCodesItem ranged;
    int from = 0, to = 0;
    ranged.FVerseNr = QStringLiteral("2-4-9"); // malformed: the outer numbers
    // VerseRange takes the first number as from and the last as to.
    ranged.VerseRange(from, to);
    EXPECT_EQ(from, 2);
    EXPECT_EQ(to, 9);
}

} // namespace
