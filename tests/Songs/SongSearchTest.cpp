#include "Songs/GeneratedSongs.h"
#include "Songs/SongCache.h"
#include "Songs/SongCacheTestSupport.h"

#include <QFileInfo>
#include <QProcess>
#include <QScopeGuard>
#include <QSet>
#include <QThread>
#include <QStandardPaths>

#include <gtest/gtest.h>

namespace {

using namespace SongCacheTesting;

QSet<QString> LinesOf(const QString& result)
{
    QSet<QString> set;
    for (const QString& line : result.split(u'\n', Qt::SkipEmptyParts))
        set.insert(line);
    return set;
}

// --- Against grep and pcre2grep -------------------------------------------------------------

// Python folds the generated songs on its own (upper case, the index's punctuation removed,
// the chord value replaced) into one text file per song, and folds the search phrases read from
// stdin; grep and pcre2grep then search the folded files.
const char* FoldScript = R"PY(
import os, sys
src, dst = sys.argv[1], sys.argv[2]
strip = dict.fromkeys(map(ord, "!',;?\u0092\u2019"))
def fold(t): return t.upper().translate(strip)
for name in os.listdir(src):
    if not name.endswith('.sng'): continue
    lines = open(os.path.join(src, name), encoding='utf-8-sig').read().split('\n')
    out = []
    for line in fold('\n'.join(lines)).split('\n'):
        if line.startswith('#CHORDS=') and len(line) > 8: line = '#CHORDS=#'
        out.append(line)
    open(os.path.join(dst, name[:-4] + '.txt'), 'w', encoding='utf-8').write('\n'.join(out))
for phrase in sys.stdin.read().split('\n'):
    print(fold(phrase))
)PY";

class SongSearchOracle : public SongCacheFixture {
protected:
    void SetUp() override
    {
        SongCacheFixture::SetUp();
        for (const char* tool : {"python3", "grep", "pcre2grep"})
            if (QStandardPaths::findExecutable(QString::fromLatin1(tool)).isEmpty())
                GTEST_SKIP() << tool << " is not installed";
        GeneratedSongs::WriteFolder(Songs, 300);
        Folded = Dir.path() + "/Folded/";
        QDir().mkpath(Folded);
    }

    QStringList FoldWithPython(const QStringList& phrases)
    {
        QProcess p;
        p.start("python3", {"-c", FoldScript, Songs, Folded});
        p.write(phrases.join(u'\n').toUtf8());
        p.closeWriteChannel();
        EXPECT_TRUE(p.waitForFinished(30000));
        EXPECT_EQ(p.exitCode(), 0) << p.readAllStandardError().toStdString();
        QStringList out = QString::fromUtf8(p.readAllStandardOutput()).split(u'\n');
        out.removeLast();
        return out;
    }

    // The song names (file names without ".txt") of the folded files the tool lists.
    QSet<QString> Listed(const QString& tool, const QStringList& args)
    {
        QProcess p;
        p.setWorkingDirectory(Folded);
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("LC_ALL", "C.UTF-8");
        p.setProcessEnvironment(env);
        p.start(tool, args);
        EXPECT_TRUE(p.waitForFinished(30000));
        EXPECT_LE(p.exitCode(), 1) << p.readAllStandardError().toStdString();
        QSet<QString> names;
        for (const QString& line : QString::fromUtf8(p.readAllStandardOutput()).split(u'\n', Qt::SkipEmptyParts))
            names.insert(QFileInfo(line).completeBaseName());
        return names;
    }

    QString Folded;
};

TEST_F(SongSearchOracle, FindAndFindWordsAgreeWithGrep)
{
    const QStringList phrases{"grace", "Love-song", "don't", "well-known holy", "Größe", "über alles", "o'er thee",
                              "NAÏVE", "2024", "Joy! ", "why?", "café light", "Zion", "King hope"};
    const QStringList folded = FoldWithPython(phrases);
    ASSERT_EQ(folded.size(), phrases.size());
    TSongCache cache(Settings());
    RunPass(cache);
    ASSERT_EQ(cache.Count(), 300);
    for (qsizetype i = 0; i < phrases.size(); ++i) {
        const QString text = folded[i];
        const QSet<QString> expected =
            text.trimmed().isEmpty() ? QSet<QString>() : Listed("grep", {"-l", "-F", "-e", text, "-r", "."});
        EXPECT_EQ(LinesOf(cache.Find(phrases[i], false)), expected) << phrases[i].toStdString();

        // Every word: the songs each word's grep lists.
        QSet<QString> all;
        bool first = true;
        for (const QString& word : text.split(u' ', Qt::SkipEmptyParts)) {
            const QSet<QString> found = Listed("grep", {"-l", "-F", "-e", word, "-r", "."});
            all = first ? found : all.intersect(found);
            first = false;
        }
        EXPECT_EQ(LinesOf(cache.FindWords(" " + phrases[i], Songs)), all) << phrases[i].toStdString();
    }
}

TEST_F(SongSearchOracle, FindRegExpAgreesWithPcre2grep)
{
    FoldWithPython({});
    TSongCache cache(Settings());
    RunPass(cache);
    const QStringList expressions{"\\bgrace\\b",      "^light",        "night$",          "\\d{4}",
                                  "(?:holy|spirit) fire", "[a-z]+-known", "^#TITLE=.*\\bKING\\b",
                                  "(?!x)seven\\b",    "\\w+ING\\b",    "GR(A|Ö)",         "dont STOP|thee thou",
                                  "\\p{Lu}{5} \\p{Lu}{5}$"};
    for (const QString& e : expressions) {
        const QSet<QString> expected = Listed("pcre2grep", {"-l", "-i", "-u", "-e", e, "-r", "."});
        EXPECT_EQ(LinesOf(cache.FindRegExp(e)), expected) << e.toStdString();
    }
}

// --- The searches one by one -----------------------------------------------------------------

class SongSearchTest : public SongCacheFixture {
protected:
    void SetUp() override
    {
        SongCacheFixture::SetUp();
        WriteText(Songs + "Amazing.sng", "#Title=Amazing Grace\n#Categories=Worship, Christmas\n#QuickFind=AG1\n"
                                         "#LangCount=2\n---\nAmazing grace how sweet\nErstaunliche Gnade\n"
                                         "Third line not first\n---\nWas blind but now I see\nWar blind\n");
        WriteText(Songs + "Hyphen.sng", "#Title=A well-known song\n#Categories=Anbetung\n#QuickFind=AG12\n---\n"
                                        "A well-known love-song\n");
        WriteText(Songs + "Über.sng", "#Title=Über\n#Categories=Gebäude; Lord's Supper\n---\nÜber alle Berge\n");
        QDir().mkpath(Songs + "Sub");
        WriteText(Songs + "Sub/Notes.onsong", "Title: Notes\n\nA song of grace\n");
        WriteText(Songs + "Sub/Slides.pdf", "%PDF-1.4");
    }
};

TEST_F(SongSearchTest, NamesAndNarrowing)
{
    TSongCache cache(Settings());
    RunPass(cache);
    ASSERT_EQ(cache.Count(), 5);
    EXPECT_EQ(LinesOf(cache.GetAll()),
              (QSet<QString>{"Amazing", "Hyphen", "Über", "Sub/Notes.onsong", "Sub/Slides.pdf"}));
    // The relative form cuts only a real ".sng".
    EXPECT_EQ(LinesOf(cache.FindWords("grace", Songs + "Sub/")), (QSet<QString>{"../Amazing", "Notes.onsong"}));
    EXPECT_EQ(cache.FindWords("   ", Songs), "");

    // A hyphenated word is found; narrowing keeps the songs that matched before.
    EXPECT_EQ(cache.Find("well-known", false), "Hyphen\n");
    EXPECT_EQ(LinesOf(cache.Find("grace", false)), (QSet<QString>{"Amazing", "Sub/Notes.onsong"}));
    EXPECT_EQ(cache.Find("song", true), "Sub/Notes.onsong\n");
    EXPECT_EQ(cache.Find("amazing", true), ""); // Amazing left with the previous narrowing
    cache.ResetTags();
    EXPECT_EQ(cache.Find("amazing", true), "Amazing\n");
    EXPECT_EQ(cache.Find("", false), "");

    EXPECT_EQ(cache.FindFileName("slides", false), "Sub/Slides.pdf\n");
    EXPECT_EQ(cache.FindFileName("sub", false).count(u'\n'), 2); // folders take part
    EXPECT_EQ(cache.FindFileNames({Songs + "Hyphen.sng", Songs + "hyphen.sng"}, false), "Hyphen\n");
}

// An OnSong file without a byte-order mark is indexed as its reader decodes it (UTF-8 here),
// and a song file without one as Windows-1252.
TEST_F(SongSearchTest, TextsWithoutByteOrderMarkDecodeAsTheirReaders)
{
    QFile onsong(Songs + "Plain.onsong");
    ASSERT_TRUE(onsong.open(QIODevice::WriteOnly));
    onsong.write("Title: Plain\n\nDie Gr\xC3\xB6\xC3\x9F" "e Gottes\n");
    onsong.close();
    QFile sng(Songs + "Legacy.sng");
    ASSERT_TRUE(sng.open(QIODevice::WriteOnly));
    sng.write("#Title=Legacy\n---\nSch\xF6pfer der Welt\n");
    sng.close();
    TSongCache cache(Settings());
    RunPass(cache);
    EXPECT_EQ(cache.Find(QString::fromUtf8("größe gottes"), false), "Plain.onsong\n");
    EXPECT_EQ(cache.Find(QString::fromUtf8("schöpfer"), false), "Legacy\n");
}

TEST_F(SongSearchTest, FirstLinesTagsCategoriesAndQuickFind)
{
    TSongCache cache(Settings());
    RunPass(cache);
    // The second language's line of a page counts, the third line does not.
    EXPECT_EQ(cache.FindFirstLine("erstaunliche, Gnade!", Songs, false), "Amazing\n");
    EXPECT_EQ(cache.FindFirstLine("third line", Songs, false), "");
    EXPECT_EQ(cache.FindFirstLine("war blind", Songs, false), "Amazing\n");

    EXPECT_EQ(cache.FindInTag("#Title", "grace", false), "Amazing\n");
    EXPECT_EQ(cache.FindInTagExact("#title", "amazing grace", false), "Amazing\n");
    EXPECT_EQ(cache.FindInTagExact("#Title", "amazing", false), "");

    EXPECT_EQ(cache.FindCategory("christmas", false), "Amazing\n");
    EXPECT_EQ(cache.FindCategory("chr", false), ""); // whole words only
    EXPECT_EQ(cache.FindCategory("ude", false), ""); // "Ä" is part of the word "GEBÄUDE"
    EXPECT_EQ(cache.FindCategory("gebäude", false), "Über\n");
    // The apostrophe leaves phrase and categories alike; the semicolon still separates.
    EXPECT_EQ(cache.FindCategory("lord's supper", false), "Über\n");
    EXPECT_EQ(cache.FindCategory("Lords Supper", false), "Über\n");
    EXPECT_EQ(cache.FindCategory("lord", false), "");

    EXPECT_EQ(cache.FindQ("ag1", Songs), "Hyphen\n"); // the later of two matches
    EXPECT_EQ(cache.FindQ("zz", Songs), "");

    EXPECT_THROW(cache.FindRegExp("(unclosed"), ERegExpError);
}

// A search text that is empty (or becomes empty when folded) is found nowhere, as in Find; a
// "contains" test with it would list every song.
TEST_F(SongSearchTest, EmptySearchTextsFindNothing)
{
    TSongCache cache(Settings());
    RunPass(cache);
    for (const char* empty : {"", "?!"}) {
        SCOPED_TRACE(empty);
        EXPECT_EQ(cache.Find(empty, false), "");
        EXPECT_EQ(cache.FindInTag("#Title", empty, false), "");
        EXPECT_EQ(cache.FindCategory(empty, false), "");
        EXPECT_EQ(cache.FindQ(empty, Songs), "");
        EXPECT_EQ(cache.FindWords(empty, Songs), "");
    }
    EXPECT_EQ(cache.FindFirstLine("1, 2?", Songs, false), ""); // no letters
    EXPECT_EQ(cache.FindFileName("-!", false), "");
    // Every examined song was marked: a narrowing search after it finds nothing.
    EXPECT_EQ(cache.Find("grace", true), "");
}

// The quick-find code is folded and stripped as the indexed value is.
TEST_F(SongSearchTest, QuickFindCodesFoldLikeTheIndex)
{
    WriteText(Songs + "Psalm.sng", "#Title=Psalm\n#QuickFind=Ps'23\n---\nThe Lord is my shepherd\n");
    WriteText(Songs + "Lied.sng", "#Title=Lied\n#QuickFind=Öl7\n---\nText\n");
    IgnoreDiacritics = true;
    TSongCache cache(Settings());
    RunPass(cache);
    EXPECT_EQ(cache.FindQ("ps'23", Songs), "Psalm\n");
    EXPECT_EQ(cache.FindQ("ps23", Songs), "Psalm\n");
    EXPECT_EQ(cache.FindQ("öl7", Songs), "Lied\n");
    EXPECT_EQ(cache.FindQ("ol7", Songs), "Lied\n");
}

// Songs deleted since the last pass are not listed by the searches that answer in the relative
// form: a folder with many hits is listed once, a few hits are looked up one by one.
TEST_F(SongSearchTest, RelativeNamesLeaveOutFilesDeletedSinceThePass)
{
    QDir().mkpath(Songs + "Many");
    for (int n = 0; n < 40; ++n)
        WriteText(Songs + QStringLiteral("Many/Psalm %1.sng").arg(n), "#QuickFind=PS\n---\nShepherd psalm\n");
    TSongCache cache(Settings());
    RunPass(cache);
    ASSERT_TRUE(QFile::remove(Songs + "Many/Psalm 7.sng"));
    ASSERT_TRUE(QFile::remove(Songs + "Hyphen.sng"));
    ASSERT_TRUE(QFile::rename(Songs + "Many/Psalm 9.sng", Songs + "Many/psalm 9.sng"));
    const QSet<QString> psalms = LinesOf(cache.FindWords("shepherd psalm", Songs));
    EXPECT_EQ(psalms.size(), 38);
    EXPECT_FALSE(psalms.contains("Many/Psalm 7"));
    EXPECT_FALSE(psalms.contains("Many/Psalm 9"));  // this file system tells case apart
    EXPECT_TRUE(psalms.contains("Many/Psalm 39"));
    EXPECT_EQ(LinesOf(cache.FindWords("well-known", Songs)), QSet<QString>());
    EXPECT_EQ(LinesOf(cache.FindWords("grace", Songs)), (QSet<QString>{"Amazing", "Sub/Notes.onsong"}));
    // The quick-find code answers the last match whose file still exists.
    EXPECT_EQ(cache.FindQ("ag1", Songs), "Amazing\n");
    const QString psalm = cache.FindQ("ps", Songs);
    ASSERT_FALSE(psalm.isEmpty());
    EXPECT_TRUE(psalms.contains(psalm.chopped(1))) << psalm.toStdString();
}

// A folder with many hits is listed once while it stays unchanged; deleting or renaming a file in
// it makes the next search list it again.
TEST_F(SongSearchTest, FolderListingIsKeptUntilTheFolderChanges)
{
    QDir().mkpath(Songs + "Many");
    for (int n = 0; n < 40; ++n)
        WriteText(Songs + QStringLiteral("Many/Psalm %1.sng").arg(n), "#QuickFind=PS\n---\nShepherd psalm\n");
    TSongCache cache(Settings());
    RunPass(cache);
    const double settle = Internal::FolderListingSettleSeconds;
    Internal::FolderListingSettleSeconds = 0.05;
    QThread::msleep(100); // past the settling time and past the file system's clock tick
    const uint64_t before = Internal::FolderListingsMade();
    EXPECT_EQ(LinesOf(cache.FindWords("shepherd psalm", Songs)).size(), 40);
    EXPECT_EQ(LinesOf(cache.FindWords("shepherd psalm", Songs)).size(), 40);
    EXPECT_EQ(Internal::FolderListingsMade(), before + 1);
    ASSERT_TRUE(QFile::remove(Songs + "Many/Psalm 7.sng"));
    ASSERT_TRUE(QFile::rename(Songs + "Many/Psalm 9.sng", Songs + "Many/Psalm 9.bak"));
    const QSet<QString> psalms = LinesOf(cache.FindWords("shepherd psalm", Songs));
    EXPECT_EQ(psalms.size(), 38);
    EXPECT_FALSE(psalms.contains("Many/Psalm 7"));
    EXPECT_FALSE(psalms.contains("Many/Psalm 9"));
    EXPECT_EQ(Internal::FolderListingsMade(), before + 2);
    Internal::FolderListingSettleSeconds = settle;
}

// The word searches' text finder answers as Qt's own search does, at the start, the end and the
// ends of the eight-place steps, with near misses around.
TEST(SongTextFinder, AgreesWithQtOverRandomTexts)
{
    uint32_t seed = 12345;
    auto next = [&seed] { return seed = seed * 1103515245u + 12345u, (seed >> 16) & 0x7FFF; };
    const QString alphabet = QStringLiteral("ABAB\u00C4\u0100 ");
    for (int round = 0; round < 20000; ++round) {
        QString text, part;
        const int n = int(next() % 40);
        const int m = int(next() % 6);
        for (int i = 0; i < n; ++i)
            text += alphabet[int(next() % alphabet.size())];
        for (int i = 0; i < m; ++i)
            part += alphabet[int(next() % alphabet.size())];
        ASSERT_EQ(Internal::ContainsText(text, part), text.contains(part))
            << text.toStdString() << " / " << part.toStdString();
    }
}

// A tag is a line of the header: lines after its end ("---") are the song's text, even when
// they look like a tag.
TEST_F(SongSearchTest, TagsAreReadFromTheHeaderOnly)
{
    WriteText(Songs + "Body.sng", "#Title=Body\n---  \n#QuickFind=XY\n#Author=In the text\n");
    WriteText(Songs + "Header.sng", "#Author=In the header\n#QuickFind=\n---\n#QuickFind=XY\n");
    TSongCache cache(Settings());
    RunPass(cache);
    EXPECT_EQ(cache.FindQ("xy", Songs), "");
    EXPECT_EQ(cache.FindInTag("#author", "in the", false), "Header\n");
    EXPECT_EQ(cache.FindInTagExact("#QuickFind", "", false), "Header\n");
    EXPECT_EQ(cache.Find("in the text", false), "Body\n");  // still found as text
}

// "#LangCount" is read from the file as it stands: a count near the integer limit takes every
// line after a separator.
TEST_F(SongSearchTest, FirstLinesOfASongWithAHugeLanguageCount)
{
    WriteText(Songs + "Huge.sng", "#LangCount=2147483647\n---\nfirst words\nsecond words\n---\nthird words\n");
    TSongCache cache(Settings());
    RunPass(cache);
    EXPECT_EQ(cache.FindFirstLine("second words", Songs, false), "Huge\n");
    EXPECT_EQ(cache.FindFirstLine("third words", Songs, false), "Huge\n");
}

TEST_F(SongSearchTest, MaxResultsLimitsNamesNotTags)
{
    // Enough songs that the matching is shared between two threads.
    for (int n = 0; n < 300; ++n)
        WriteText(Songs + QStringLiteral("Many %1.sng").arg(n), "---\ncommon phrase\n");
    TSongCache cache(Settings());
    RunPass(cache);
    cache.SetMaxResults(10);
    EXPECT_EQ(cache.Find("common phrase", false).count(u'\n'), 10);
    int untagged = 0;
    for (int i = 0; i < cache.Count(); ++i)
        untagged += cache.GetSongs(i)->Tagged ? 0 : 1;
    EXPECT_EQ(untagged, 300);
    EXPECT_EQ(cache.Find("phrase", true).count(u'\n'), 10);
    EXPECT_EQ(cache.FindRegExp("^COMMON").count(u'\n'), 10);
}

TEST(SongSearchRegExp, FoldingKeepsTheSyntax)
{
    const struct {
        const char* In;
        const char* Out;
    } cases[] = {
        {"\\bgrace\\b", "\\bGRACE\\b"},
        {"\\d+\\s\\w", "\\d+\\s\\w"},
        {"(?!don't)x{2,3}", "(?!DONT)X{2,3}"},
        {"don't, stop!", "DONT STOP"},
        {"(?<name>ab)\\k<name>", "(?<name>AB)\\k<name>"},
        {"\\p{Lu}[[:alpha:]ä]", "\\p{Lu}[[:alpha:]Ä]"},
        {"stra\xC3\x9F" "e", "STRASSE"},
        {"\\Qa.b, c\\E", "\\QA.B C\\E"},
        {"a\\,b", "AB"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Internal::FoldRegExp(QString::fromUtf8(c.In), false), QString::fromUtf8(c.Out)) << c.In;
    EXPECT_EQ(Internal::FoldRegExp(QString::fromUtf8("caf\xC3\xA9"), true), "CAFE");
}

// An expression that backtracks without end stops at RegExpMatchLimit in each song: with PCRE2's
// own limit it took some 50 ms a song, minutes over a large index. The limit follows the
// expression's own settings, so that one of them cannot lift it.
TEST(SongSearchRegExp, MatchLimitFollowsTheExpressionsSettings)
{
    const QString limit = QStringLiteral("(*LIMIT_MATCH=%1)").arg(Internal::RegExpMatchLimit);
    const struct {
        const char* In;
        qsizetype At;
    } cases[] = {{"AB", 0}, {"(*UCP)(*LIMIT_MATCH=99999999)AB", 29}, {"(*CR)(AB)", 5}, {"((*UCP)AB)", 0}};
    for (const auto& c : cases) {
        qsizetype at = -1;
        const QString in = QString::fromLatin1(c.In);
        EXPECT_EQ(Internal::LimitRegExp(in, at), in.left(c.At) + limit + in.mid(c.At)) << c.In;
        EXPECT_EQ(at, c.At) << c.In;
    }
}

TEST_F(SongCacheFixture, FindRegExpIsBoundedPerSongAndAsAWhole)
{
    // Finding "AB" below takes PCRE2 some 500,000 steps of backtracking through "(?:A|A)*C" first.
    WriteText(Songs + "Eighteen.sng", "---\nAAAAAAAAAAAAAAAAAAB\n");
    WriteText(Songs + "Short.sng", "---\nAB\n");
    TSongCache cache(Settings());
    RunPass(cache);
    EXPECT_EQ(LinesOf(cache.FindRegExp("ab")), (QSet<QString>{"Eighteen", "Short"}));
    EXPECT_EQ(LinesOf(cache.FindRegExp("(*LIMIT_MATCH=10000000)(?:A|A)*C|AB")), QSet<QString>{"Short"});
    // An error in the expression is placed in the expression as written.
    try {
        cache.FindRegExp("(*UCP)ab(");
        ADD_FAILURE() << "no error";
    } catch (const ERegExpError& e) {
        EXPECT_TRUE(e.Message().contains("at offset 9 ")) << e.Message().toStdString();
    }

    const uint32_t budget = Internal::RegExpSearchBudgetMs;
    const auto restore = qScopeGuard([budget] { Internal::RegExpSearchBudgetMs = budget; });
    Internal::RegExpSearchBudgetMs = 0;
    EXPECT_THROW(cache.FindRegExp("ab"), ERegExpError);
}

} // namespace
