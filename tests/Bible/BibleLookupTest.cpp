// Verse lookup on a small module with a prologue, a missing verse and special codes, and
// chapter counts and neighbours on the full generated module.
#include "BibleTestSupport.h"
#include "GeneratedBible.h"

#include <QSet>

namespace {

class BibleLookupTest : public BibleTest {
protected:
    void SetUp() override
    {
        BibleTest::SetUp();
        Small = Module({QStringLiteral("#Name=Small"), QStringLiteral("#SpecialCodeCount=3"),
                        QStringLiteral("#SpecialCode0=0302#1/3/2/3-5/"), QStringLiteral("#SpecialCode1=0303#A/3/3/3/a"),
                        QStringLiteral("#SpecialCode2=0303#B/3/3/3/b"), QStringLiteral("---"),
                        QStringLiteral("1=1. Mose\u00B71Mo\u00B7"), QStringLiteral("70=Sirach\u00B7Sir\u00B7"),
                        QStringLiteral("43=Johannes\u00B7Joh\u00B7"), QStringLiteral("---"),
                        // line 10 onwards
                        QStringLiteral("010101a"), QStringLiteral("010102b"), QStringLiteral("010103c"),
                        QStringLiteral("010201d"), QStringLiteral("010202e"),
                        QStringLiteral("020001Prolog 1"), QStringLiteral("020002Prolog 2"),
                        QStringLiteral("020101f"), QStringLiteral("020102g"), QStringLiteral("020103h"),
                        QStringLiteral("020104i"), QStringLiteral("020106j"), // verse 5 is missing
                        QStringLiteral("020201k"), QStringLiteral("020202l"),
                        QStringLiteral("030101m"), QStringLiteral("030102n"), QStringLiteral("030103o"),
                        QStringLiteral("030201p"), QStringLiteral("030202q"),
                        QStringLiteral("030301r"), QStringLiteral("030302s"), QStringLiteral("030304t")}); // 3 missing
        ASSERT_EQ(Small->BibleStart(), 10);
    }
    QString LineKey(int line) const { return line < 0 ? QStringLiteral("-1") : Small->Text().GetStrings(line).left(6); }

    std::unique_ptr<TBible> Small;
};

TEST_F(BibleLookupTest, FindVerseLine)
{
    const struct {
        const char* Code;
        const char* Expected; // the key of the line found, or "-1"
    } cases[] = {
        {"010102", "010102"}, {"020106", "020106"}, {"030304", "030304"}, {"030101", "030101"},
        {"010100", "010101"},                         // before the first line: the first line
        {"000001", "-1"},     {"FF0101", "-1"},       {"ff0101", "-1"}, // book 00, book "not present"
        {"040101", "030304"},                         // after the last line: the last line
        {"020100", "020101"}, {"0201FF", "020106"},   // chapter start and end
        {"020200", "020201"}, {"0200FF", "020002"},
        {"020105", "020106"},                         // missing verse, next chapter opens with 1
        {"030305", "030304"},                         // beyond the module's last chapter
        {"030303", "030301"},                         // missing inside the last chapter: the bisection's line
        {"010401", "-1"},                             // a chapter the book does not have
        {"0101", "-1"},                               // too short
    };
    for (const auto& c : cases)
        EXPECT_EQ(LineKey(Small->FindVerseLine(QString::fromLatin1(c.Code))), QLatin1String(c.Expected)) << c.Code;
}

TEST_F(BibleLookupTest, SpecialCodeOrder)
{
    EXPECT_EQ(Small->CompareSpecialCodes(QStringLiteral("030203"), QStringLiteral("0302#1")), 1);
    EXPECT_EQ(Small->CompareSpecialCodes(QStringLiteral("0302#1"), QStringLiteral("030203")), -1);
    EXPECT_EQ(Small->CompareSpecialCodes(QStringLiteral("0303#A"), QStringLiteral("0303#B")), -1); // 3a before 3b
    EXPECT_EQ(Small->CompareSpecialCodes(QStringLiteral("0303#b"), QStringLiteral("0303#a")), 1);  // codes upper-cased
    EXPECT_EQ(Small->CompareSpecialCodes(QStringLiteral("030306"), QStringLiteral("0302#1")), 1);
    EXPECT_EQ(Small->CompareSpecialCodes(QStringLiteral("030303"), QStringLiteral("030303")), 0);
}

TEST_F(BibleLookupTest, ChaptersNeighboursAndRandomVerses)
{
    EXPECT_EQ(Small->FirstChapter(1), 1);
    EXPECT_EQ(Small->FirstChapter(2), 0); // Sirach with its prologue
    EXPECT_EQ(Small->ChapterCount(1), 2);
    EXPECT_EQ(Small->ChapterCount(2), 3); // the prologue counts as a chapter
    EXPECT_EQ(Small->ChapterCount(3), 3);

    const struct {
        const char* Code;
        const char* Next;
        const char* Prev;
    } steps[] = {
        {"010103", "010201", "010102"},              // across a chapter
        {"010202", "020001", "010201"},              // across a book
        {"020001", "020002", "010202"},
        {"010101", "010102", "010101"},              // nothing before the first verse
        {"030304", "030304", "030302"},              // nothing after the last
        {"030101-030103", "030201", "030102"},       // a range: from its end code
        {"000000", "000000", "000000"},              // not found: unchanged
    };
    for (const auto& s : steps) {
        EXPECT_EQ(Small->GetNextVerseCode(QLatin1String(s.Code)), QLatin1String(s.Next)) << s.Code;
        EXPECT_EQ(Small->GetPrevVerseCode(QLatin1String(s.Code)), QLatin1String(s.Prev)) << s.Code;
    }

    QSet<QString> drawn;
    for (int i = 0; i < 400; ++i)
        drawn.insert(Small->RandomCode());
    EXPECT_FALSE(drawn.contains(QStringLiteral("010101")));
    EXPECT_EQ(drawn.size(), 21); // every other verse line
    auto two = Module({QStringLiteral("---"), QStringLiteral("---"), QStringLiteral("010101a"), QStringLiteral("010102b")});
    EXPECT_EQ(two->RandomCode(), QStringLiteral("010102"));
    auto one = Module({QStringLiteral("---"), QStringLiteral("---"), QStringLiteral("010101a")});
    EXPECT_EQ(one->RandomCode(), QString());
}

TEST_F(BibleLookupTest, ChapterCountOfEveryBookOfAFullModule)
{
    auto full = Module(GeneratedBible::ModuleLines(QStringLiteral("BibleBooks_DE")));
    ASSERT_EQ(full->BookCount(), 66);
    ASSERT_EQ(full->Text().Count() - full->BibleStart(), GeneratedBible::TotalVerses);
    for (int b = 1; b <= 66; ++b)
        EXPECT_EQ(full->ChapterCount(b), GeneratedBible::ChapterCounts[b - 1]) << b;
    // Every verse is found where it stands.
    for (int line = full->BibleStart(); line < full->Text().Count(); line += 97)
        EXPECT_EQ(full->FindVerseLine(full->Text().GetStrings(line).left(6)), line);
    EXPECT_EQ(full->FindVerseLine(full->Text().GetStrings(full->Text().Count() - 1).left(6)), full->Text().Count() - 1);
}

} // namespace
