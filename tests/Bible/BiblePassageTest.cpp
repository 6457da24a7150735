// Typed passages → code lists → verses → passage texts, with the German, English and Spanish
// interfaces on modules with German, English and Russian book names; and the round trip of
// passage texts back to their code lists.
#include "BibleTestSupport.h"
#include "GeneratedBible.h"

#include <QRandomGenerator>

namespace {

// The fixture builds one full generated module per book-name table, enciphered and read back, and
// shares it across all tests.
class BiblePassageTest : public BibleTest {
protected:
    // One full module per book-name table, made once for all tests.
    static TBible& ModuleOf(const QString& table)
    {
        // The static map keeps each module alive for the whole test program, so later tests and
        // language passes reuse it unchanged.
        static std::map<QString, std::unique_ptr<TBible>> modules;
        auto& slot = modules[table];
        if (!slot) {
            QStringList lines = GeneratedBible::ModuleLines(table);
            // The special-code lines go in after the first line, inside the header; they give the
            // special item that "Joh 3,16a" resolves to.
            lines.insert(1, QStringLiteral("#SpecialCodeCount=1"));
            lines.insert(2, QStringLiteral("#SpecialCode0=2B03#1/43/3/16/a"));
            // The lines are enciphered and loaded from bytes, so every module passes through the
            // full cipher path; the table name serves as the file name.
            slot = std::make_unique<TBible>(TBible::EncipherLines(lines), table);
        }
        return *slot;
    }
    // Keeps the second space-separated field of each verse; in the generated module that is the
    // "chapter:verse" label.
    static QStringList VerseTexts(TBibleVerses& verses)
    {
        QStringList result;
        for (int i = 0; i < verses.Count(); ++i)
            result.append(verses.Items(i)->FVerse.section(QLatin1Char(' '), 1));
        return result;
    }
};

// One typed passage with the code list it must give, the verse labels GetRange must return for
// that list, and the text Code2Text must make of it.
struct TPassageCase {
    const char* Typed;
    const char* Codes;
    QStringList Verses; // "chapter:verse" of each verse of GetRange
    const char* Text;   // Code2Text of the codes
};

void CheckPassages(TBible& bible, const std::vector<TPassageCase>& cases)
{
    for (const TPassageCase& c : cases) {
        SCOPED_TRACE(c.Typed);
        // The computed code list feeds both GetRange and Code2Text, so a wrong list also shows up
        // in the verse and text checks.
        const QString codes = bible.MultiPassageToCode(QString::fromUtf8(c.Typed));
        EXPECT_EQ(codes, QString::fromUtf8(c.Codes));
        QStringList verses;
        TBibleVerses& range = bible.GetRange(codes);
        for (int i = 0; i < range.Count(); ++i)
            verses.append(range.Items(i)->FVerse.section(QLatin1Char(' '), 1));
        EXPECT_EQ(verses, c.Verses);
        EXPECT_EQ(bible.Code2Text(codes), QString::fromUtf8(c.Text));
    }
}

QStringList V(std::initializer_list<const char*> items)
{
    QStringList result;
    for (const char* i : items)
        result.append(QLatin1String(i));
    return result;
}

// Labels chapter:from through chapter:to inclusive; when from is greater than to, the list is
// empty.
QStringList Chapter(int chapter, int from, int to)
{
    QStringList result;
    for (int v = from; v <= to; ++v)
        result.append(QStringLiteral("%1:%2").arg(chapter).arg(v));
    return result;
}

// Every verse from chapter:verse to chapter:verse of a book of the generated module.
QStringList Through(int book, int chapter1, int verse1, int chapter2, int verse2)
{
    // VerseCounts is one flat list over all chapters of all books; a book's first chapter sits
    // after the chapter counts of every earlier book, so book 2 starts at index ChapterCounts[0].
    const std::vector<int> verses = GeneratedBible::VerseCounts();
    int index = 0;
    for (int b = 1; b < book; ++b)
        index += GeneratedBible::ChapterCounts[b - 1];
    QStringList result;
    for (int c = chapter1; c <= chapter2; ++c)
        result += Chapter(c, c == chapter1 ? verse1 : 1, c == chapter2 ? verse2 : verses[index + c - 1]);
    return result;
}

TEST_F(BiblePassageTest, GermanInterface)
{
    TBible& bible = ModuleOf(QStringLiteral("BibleBooks_DE"));
    CheckPassages(bible, {
        {"Joh 3,16", "2B0310", V({"3:16"}), "Johannes 3, 16"},
        {"joh 3,16", "2B0310", V({"3:16"}), "Johannes 3, 16"},
        {"Joh 3,16-18", "2B0310-2B0312", V({"3:16", "3:17", "3:18"}), "Johannes 3, 16 – 18"},
        {"Joh 3,16.18", "2B0310+2B0312", V({"3:16", "3:18"}), "Johannes 3, 16 + 18"},
        {"Joh 3,16,18", "2B0310+2B0312", V({"3:16", "3:18"}), "Johannes 3, 16 + 18"},
        {"Joh 3,16+4,2", "2B0310+2B0402", V({"3:16", "4:2"}), "Johannes 3, 16 + 4, 2"},
        {"Joh 3,16-18.20", "2B0310-2B0312+2B0314", V({"3:16", "3:17", "3:18", "3:20"}), "Johannes 3, 16 – 18 + 20"},
        // A range across chapters: the end's chapter and verse.
        {"Joh 3,16-4,2", "2B0310-2B0402", Chapter(3, 16, 26) + V({"4:1", "4:2"}), "Johannes 3, 16 – 4, 2"},
        {"Johannes 3, 16 – 4, 2", "2B0310–2B0402", Chapter(3, 16, 26) + V({"4:1", "4:2"}), "Johannes 3, 16 – 4, 2"},
        {"Joh 3,16-4:2", "2B0310-2B0402", Chapter(3, 16, 26) + V({"4:1", "4:2"}), "Johannes 3, 16 – 4, 2"},
        {"Joh 3,16-18,20", "2B0310-2B1214", Through(43, 3, 16, 18, 20), "Johannes 3, 16 – 18, 20"}, // 3:16 to 18:20
        {"Joh 3", "2B03..", Chapter(3, 1, 26), "Johannes 3"},
        {"1 Mo 1,1", "010101", V({"1:1"}), "1. Mose 1, 1"},
        {"1. Mose 1,1", "010101", V({"1:1"}), "1. Mose 1, 1"},
        {"Offb 23,1", "421701", V({"22:26"}), "Offenbarung 23, 1"}, // beyond the last verse: the last
        {"?", "", {}, ""},
        {"3", "", {}, ""},
        {"2B0310", "2B0310", V({"3:16"}), "Johannes 3, 16"},
        {"Joh 256,1", "", {}, ""},
        {"Joh 1000,1", "", {}, ""},
        {"Joh 3,256", "", {}, ""},
        {"Joh 3,16+300", "", {}, ""},      // a later number beyond a code pair
        {"Joh 3,16-256,1", "", {}, ""},
        // The special item's code; the module holds no line of it, so the chapter's last verse.
        {"Joh 3,16a", "2B03#1", V({"3:26"}), "Johannes 3, 16a"},
        {"Joh 3,17a", "2B0311", V({"3:17"}), "Johannes 3, 17"}, // no special item: the verse
        {"Xyz 3,16", "", {}, ""},
    });
    // The table only: the whole chapter of Psalm 119 (176 verses).
    EXPECT_EQ(bible.GetRange(bible.MultiPassageToCode(QStringLiteral("Ps 119"))).Count(), 176);
}

TEST_F(BiblePassageTest, EnglishInterface)
{
    SetLanguage(QStringLiteral("English"), QStringLiteral("BibleBooks_EN"));
    TBible& bible = ModuleOf(QStringLiteral("BibleBooks_EN"));
    CheckPassages(bible, {
        {"John 3:16", "2B0310", V({"3:16"}), "John 3:16"},
        {"Jn 3:16-18", "2B0310-2B0312", V({"3:16", "3:17", "3:18"}), "John 3:16–18"},
        {"John 3:16-18,20", "2B0310-2B0312+2B0314", V({"3:16", "3:17", "3:18", "3:20"}), "John 3:16–18+20"},
        {"John 3:16-4:2", "2B0310-2B0402", Chapter(3, 16, 26) + V({"4:1", "4:2"}), "John 3:16–4:2"},
        {"John 3:16+4:2", "2B0310+2B0402", V({"3:16", "4:2"}), "John 3:16+4:2"},
        {"John 3:16,18", "2B0310+2B0312", V({"3:16", "3:18"}), "John 3:16+18"},
        {"1 John 1:1", "3E0101", V({"1:1"}), "1 John 1:1"},
        {"Ps 119", "1377..", Chapter(119, 1, 176), "Psalms 119"},
        {"Song of Solomon 2:1", "160201", V({"2:1"}), "Song of Solomon 2:1"},
    });
}

TEST_F(BiblePassageTest, SpanishInterfaceOnRussianNames)
{
    SetLanguage(QStringLiteral("Español"), QStringLiteral("BibleBooks_ES"));
    // The interface uses Spanish names while the module holds Russian ones; both the module's
    // abbreviations and the interface's names are accepted, and the texts come out in Spanish.
    TBible& bible = ModuleOf(QStringLiteral("BibleBooks_RU"));
    CheckPassages(bible, {
        {"ин 3:16", "2B0310", V({"3:16"}), "Juan 3:16"},            // a Cyrillic abbreviation typed in lower case
        {"Ин 3:16-18", "2B0310-2B0312", V({"3:16", "3:17", "3:18"}), "Juan 3:16–18"},
        {"Juan 3:16", "2B0310", V({"3:16"}), "Juan 3:16"},          // the interface's name
        {"1Цар 2:3", "090203", V({"2:3"}), "1 Samuel 2:3"},
        {"откр 22:21", "421615", V({"22:21"}), "Apocalipsis 22:21"},
    });
    // With the module's own names shown, its full names are typed too.
    Ini->BibleCaptionLang = QStringLiteral("biblemodule");
    CheckPassages(bible, {{"от иоанна 3:16", "2B0310", V({"3:16"}), "От Иоанна 3:16"}});
}

TEST_F(BiblePassageTest, RangesTextsAndBookNumbers)
{
    TBible& bible = ModuleOf(QStringLiteral("BibleBooks_DE"));
    // A reversed range gives only its start verse.
    EXPECT_EQ(VerseTexts(bible.GetRange(QStringLiteral("2B0312-2B0310"))), V({"3:18"}));
    EXPECT_EQ(VerseTexts(bible.GetRange(QStringLiteral("2B03..+2B0401"))), Chapter(3, 1, 26));
    // In a chain of three codes, each neighbouring pair forms its own range, so some verses appear
    // twice.
    EXPECT_EQ(VerseTexts(bible.GetRange(QStringLiteral("2B0310-2B0312-2B0314"))),
              V({"3:16", "3:17", "3:18", "3:17", "3:18", "3:19", "3:20"}));
    // The part joined by "*" adds no verses of its own, and a chapter code without a verse inside
    // a list is dropped.
    EXPECT_EQ(VerseTexts(bible.GetRange(QStringLiteral("2B0310*2B0312+2B0314"))), V({"3:16", "3:20"}));
    EXPECT_EQ(VerseTexts(bible.GetRange(QStringLiteral("2B0310+2B03"))), V({"3:16"}));
    EXPECT_EQ(bible.GetRange(QStringLiteral("2B03")).Count(), 0);
    EXPECT_EQ(bible.GetRange(QStringLiteral("000101")).Count(), 0);

    // Verse 00 is shown as 0; a list that spans two books gives "Invalid request.", and a book the
    // module lacks gives "Book doesn't exist.".
    EXPECT_EQ(bible.Code2Text(QStringLiteral("2B0300")), QStringLiteral("Johannes 3, 0"));
    EXPECT_EQ(bible.Code2Text(QStringLiteral("2B0310+2C0101")), QStringLiteral("Invalid request."));
    EXPECT_EQ(bible.Code2Text(QStringLiteral("FE0101")), QStringLiteral("Book doesn't exist."));
    // A code that is not hex gives an empty text, and a trailing part with a non-hex verse is left
    // out of the text.
    EXPECT_EQ(bible.Code2Text(QStringLiteral("JOH316")), QString());
    EXPECT_EQ(bible.Code2Text(QString()), QString());
    EXPECT_EQ(bible.Code2Text(QStringLiteral("2B0310+2B03XY")), QStringLiteral("Johannes 3, 16"));

    EXPECT_EQ(bible.Book2Number(QString()), 0);
    EXPECT_EQ(bible.Book2Number(QStringLiteral("joh")), 43);
    EXPECT_EQ(bible.Book2Number(QStringLiteral("Johannes")), 43);
    EXPECT_EQ(bible.Book2Number(QStringLiteral("1. Johannes")), 62);
    // "Ph" is a prefix of two books' abbreviations; the earlier book, 50, wins.
    EXPECT_EQ(bible.Book2Number(QStringLiteral("Ph")), 50);  // prefix of two books' abbreviations: the earlier
    EXPECT_EQ(bible.Book2Number(QStringLiteral("Offenb")), 66);
    EXPECT_EQ(bible.Book2Number(QStringLiteral("Apostelg")), 44); // a prefix of a name
    EXPECT_EQ(bible.Book2Number(QStringLiteral("Qq")), 0);
    EXPECT_EQ(bible.SinglePassageToCode(QStringLiteral("Joh 3")), QStringLiteral("2B03.."));
}

// Plain code lists of one book (verses, ranges within and across chapters, lists of these, a
// whole chapter) written as passage texts read back as the same lists, in German and English.
TEST_F(BiblePassageTest, PassageTextsParseBack)
{
    // Each language pass uses its own module and a fixed seed (1 or 2), so the same 300 lists come
    // back on every run.
    for (const bool german : {true, false}) {
        if (german)
            SetLanguage(QStringLiteral("Deutsch"), QStringLiteral("BibleBooks_DE"));
        else
            SetLanguage(QStringLiteral("English"), QStringLiteral("BibleBooks_EN"));
        TBible& bible = ModuleOf(german ? QStringLiteral("BibleBooks_DE") : QStringLiteral("BibleBooks_EN"));
        QRandomGenerator random(german ? 1 : 2);
        const std::vector<int> verses = GeneratedBible::VerseCounts();
        auto chapterIndex = [](int book, int chapter) {
            int index = 0;
            for (int b = 1; b < book; ++b)
                index += GeneratedBible::ChapterCounts[b - 1];
            return index + chapter - 1;
        };
        // Every tenth list is a whole chapter; the others start with one verse and add up to three
        // parts.
        for (int n = 0; n < 300; ++n) {
            const int book = 1 + int(random.bounded(66));
            const int chapters = GeneratedBible::ChapterCounts[book - 1];
            auto code = [&](int chapter, int verse) { return BibleHex2(book) + BibleHex2(chapter) + BibleHex2(verse); };
            auto anyVerse = [&](int chapter) { return 1 + int(random.bounded(verses[chapterIndex(book, chapter)])); };
            QString list;
            if (n % 10 == 0) {
                list = BibleHex2(book) + BibleHex2(1 + int(random.bounded(chapters))) + QStringLiteral("..");
            } else {
                int chapter = 1 + int(random.bounded(chapters));
                list = code(chapter, anyVerse(chapter));
                const int parts = int(random.bounded(4));
                for (int p = 0; p < parts; ++p) {
                    const int kind = int(random.bounded(3));
                    // When no later chapter exists, kind 2 falls through to the "+" branch below,
                    // since kind is not 1.
                    if (kind == 2 && chapter < chapters) {
                        // The new chapter lies strictly after the current one, from chapter + 1 up
                        // to the last chapter.
                        chapter += 1 + int(random.bounded(chapters - chapter));
                        list += QLatin1Char('-') + code(chapter, anyVerse(chapter)); // across chapters
                    } else if (kind == 1) {
                        // The end verse is drawn anew, so a range within a chapter may end before
                        // it starts.
                        list += QLatin1Char('-') + code(chapter, anyVerse(chapter)); // within
                    } else {
                        chapter = 1 + int(random.bounded(chapters));
                        list += QLatin1Char('+') + code(chapter, anyVerse(chapter));
                    }
                }
            }
            const QString text = bible.Code2Text(list);
            QString back = bible.MultiPassageToCode(text);
            // Passage texts mark ranges with an en dash, and it survives parsing, so it is turned
            // back into "-" before the comparison.
            back.replace(QChar(0x2013), QLatin1Char('-'));
            EXPECT_EQ(back, list) << text.toStdString();
        }
    }
}

} // namespace
