// Word, regular-expression and AND searches over a module's verse texts, one hit per call.
#include "Bible/BibleSearch.h"

#include "BibleTestSupport.h"

namespace {

// Fixture over BibleTest, so each test runs with the settings, book names and module passphrase
// that BibleTest::SetUp installs and TearDown removes.
class BibleSearchTest : public BibleTest {
protected:
    // Six verses of Genesis 1, with codes of two hex digits each for book, chapter and verse
    // (010103 is Genesis 1:3). The fourth verse carries a <br> tag and the sixth Cyrillic text,
    // for the tag and case cases below.
    std::unique_ptr<TBible> Sample()
    {
        return Module({QStringLiteral("#Name=Sample"), QStringLiteral("---"), QStringLiteral("1=Genesis·Gen"),
                       QStringLiteral("---"),
                       QStringLiteral("010101In the beginning God created the heaven and the earth."),
                       QStringLiteral("010102And darkness was upon the face of the deep."),
                       QStringLiteral("010103And God said, Let there be Light: and there was light."),
                       QStringLiteral("010104God divided the light from the darkness.<br>Second line"),
                       QStringLiteral("010105light and darkness, in that order."),
                       QStringLiteral("010106Свет и тьма")});
    }
    // Every hit of one search, as "code@position".
    template <typename Search>
    QStringList Hits(const TBible& bible, Search search, const QString& text)
    {
        // Collects the hits in order. It stops at the end marker, so it never makes the extra call
        // that raises the loop error.
        QStringList hits;
        QString result;
        int position = 0;
        // At most 100 calls, so a search that never answers BibleSearchEnd fails the comparison
        // instead of hanging.
        for (int guard = 0; guard < 100; ++guard) {
            // The same result and position go into every call, and the search resumes from what
            // the previous call left there.
            search(bible, result, text, position);
            if (result == BibleSearchEnd)
                break;
            // A hit reads as the verse code, '@' and position, the 1-based index of the verse
            // among the verse lines (010106 gives 6).
            hits << result + QLatin1Char('@') + QString::number(position);
        }
        return hits;
    }
};

// LIGHT in capitals still finds "Light" and "light" in verses 3 to 5.
TEST_F(BibleSearchTest, FindReturnsOneHitPerCallThenTheEndMarkerThenTheLoopError)
{
    const auto bible = Sample();
    QString result;
    int position = 0;
    const QStringList expected{"010103@3", "010104@4", "010105@5"};
    for (const QString& hit : expected) {
        // Position moves to each hit's verse: 3, 4, then 5. Verse 3 holds two matches but yields
        // one hit.
        BibleFind(*bible, result, QStringLiteral("LIGHT"), position);
        EXPECT_EQ(result + QLatin1Char('@') + QString::number(position), hit);
    }
    // No verse after 5 matches, so the end marker comes back and position stays at 5.
    BibleFind(*bible, result, QStringLiteral("LIGHT"), position);
    EXPECT_EQ(result, QStringLiteral("\\"));
    EXPECT_EQ(position, 5); // unchanged without a hit
    // A further call while result still holds the end marker raises EBibleSearchLoop rather than
    // starting over.
    try {
        BibleFind(*bible, result, QStringLiteral("LIGHT"), position);
        FAIL() << "no loop error";
    } catch (const EBibleSearchLoop& e) {
        EXPECT_EQ(e.Message(), QStringLiteral("Loop in Biblesearchfunction detected; aborting..."));
    }
    // A position beyond the verses answers the end marker at once.
    result.clear();
    position = 99;
    BibleFind(*bible, result, QStringLiteral("light"), position);
    EXPECT_EQ(result, QStringLiteral("\\"));
    EXPECT_EQ(position, 99);
}

TEST_F(BibleSearchTest, MatchingRulesOfTheThreeSearches)
{
    const auto bible = Sample();
    // AND joins terms in any case; lower-case "and" is part of one phrase.
    EXPECT_EQ(Hits(*bible, BibleFindBool, QStringLiteral("light AND darkness")), QStringList({"010104@4", "010105@5"}));
    // Lower-case, the whole phrase "light and darkness" occurs only in verse 5.
    EXPECT_EQ(Hits(*bible, BibleFindBool, QStringLiteral("light and darkness")), QStringList({"010105@5"}));
    // An AND with an empty side finds nothing, not every verse that holds the other word.
    EXPECT_TRUE(Hits(*bible, BibleFindBool, QStringLiteral("light AND ")).isEmpty());
    EXPECT_TRUE(Hits(*bible, BibleFindBool, QStringLiteral(" AND light")).isEmpty());
    // Formatting tags are part of the text; the code is not.
    EXPECT_EQ(Hits(*bible, BibleFind, QStringLiteral("br")), QStringList({"010104@4"}));
    // "0101" begins every line but lies in the code, which the search skips.
    EXPECT_TRUE(Hits(*bible, BibleFind, QStringLiteral("0101")).isEmpty());
    // Upper-case Cyrillic finds "Свет", so the case folding also covers Cyrillic letters.
    EXPECT_EQ(Hits(*bible, BibleFind, QStringLiteral("СВЕТ")), QStringList({"010106@6"}));
    // An anchored expression matches at the first character after the code.
    EXPECT_EQ(Hits(*bible, BibleFindRegExpr, QStringLiteral("^and")), QStringList({"010102@2", "010103@3"}));
    // Only verse 5's text starts with the word "light".
    EXPECT_EQ(Hits(*bible, BibleFindRegExpr, QStringLiteral("^light\\b")), QStringList({"010105@5"}));
    // $ anchors at the end of the verse text, where т.ма matches тьма.
    EXPECT_EQ(Hits(*bible, BibleFindRegExpr, QStringLiteral("т.ма$")), QStringList({"010106@6"}));
}

TEST_F(BibleSearchTest, BadExpressionsRaiseInsteadOfSearching)
{
    const auto bible = Sample();
    QString result;
    int position = 0;
    try {
        // An unclosed group: the message names offset 6, the length of the pattern.
        BibleFindRegExpr(*bible, result, QStringLiteral("light("), position);
        FAIL() << "no pattern error";
    } catch (const EBibleRegExpr& e) {
        EXPECT_TRUE(e.Message().contains(QStringLiteral("at offset 6 of the regular expression \"light(\""))) << e.what();
    }
    // Catastrophic backtracking ends with the pattern error, whatever limit the pattern asks for.
    const auto slow = Module({QStringLiteral("#Name=Slow"), QStringLiteral("---"), QStringLiteral("1=Genesis"),
                              QStringLiteral("---"), QStringLiteral("010101") + QString(40, QLatin1Char('a')) + QLatin1Char('!')});
    // The second pattern asks PCRE2 for a higher match limit with an inline (*LIMIT_MATCH=...)
    // setting, and it still ends in the same error.
    for (const QString& pattern : {QStringLiteral("(a+)+$"), QStringLiteral("(*LIMIT_MATCH=100000000)(a+)+$")}) {
        // Reset for each pattern, so both searches start at the first verse.
        result.clear();
        position = 0;
        try {
            BibleFindRegExpr(*slow, result, pattern, position);
            ADD_FAILURE() << "no error for " << pattern.toStdString();
        } catch (const EBibleRegExpr& e) {
            EXPECT_TRUE(e.Message().contains(QStringLiteral("needs too many steps"))) << e.what();
        }
    }
}

} // namespace
