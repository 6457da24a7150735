// Both Zefania importers against Python's xml.etree (tests/data/bible/zefania_oracle.py): the
// installed module, read back through the loader, holds exactly the verse lines the oracle builds
// by each importer's rule, every chapter gives the oracle's texts through the passage lookup,
// and word-search hit counts equal the oracle's.
#include "Bible/BibleImport.h"
#include "Bible/BibleSearch.h"

#include "BibleTestSupport.h"
#include "Compat/Dialogs/DialogTestHook.h"
#include "Platform/Rtl/Streams.h"

#include <optional>
#include <QDir>
#include <QFile>
#include <QMap>
#include <QProcess>

namespace {

QStringList RunOracle(const QStringList& args)
{
    QProcess python;
    python.start(QStringLiteral("python3"), QStringList{BibleTestData(QStringLiteral("zefania_oracle.py"))} + args);
    EXPECT_TRUE(python.waitForFinished(120000));
    EXPECT_EQ(python.exitCode(), 0) << python.readAllStandardError().toStdString();
    return QString::fromUtf8(python.readAllStandardOutput()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
}

class BibleZefaniaOracleTest : public BibleTest {
protected:
    void SetUp() override
    {
        BibleTest::SetUp();
        Answers.emplace();
        Internal::SetReplaceAnswer(true);
        List = std::make_unique<TBibles>(Dir.filePath(QStringLiteral("Bibles")));
    }
    void TearDown() override
    {
        Internal::SetReplaceAnswer(std::nullopt);
        Answers.reset();
        List.reset();
        BibleTest::TearDown();
    }
    // The inputs: a synthetic file made by the oracle, and the public files kept under
    // tests/data/bible/public (none yet).
    QStringList Inputs()
    {
        const QString synthetic = Dir.filePath(QStringLiteral("synthetic.xml"));
        RunOracle({QStringLiteral("make"), QStringLiteral("2500"), QStringLiteral("7"), synthetic});
        QStringList inputs{synthetic};
        for (const QString& name : QDir(BibleTestData(QStringLiteral("public"))).entryList({QStringLiteral("*.xml")}))
            inputs << BibleTestData(QStringLiteral("public/") + name);
        return inputs;
    }
    static QStringList VerseLines(const TBible& bible)
    {
        return bible.Text().Lines().mid(bible.BibleStart());
    }
    // Every chapter's verses through the passage lookup, against the oracle's lines of it.
    static void CompareChapters(TBible& bible, const QStringList& expected)
    {
        QMap<QString, QStringList> chapters;
        for (const QString& line : expected)
            chapters[line.left(4)] << line;
        for (auto it = chapters.cbegin(); it != chapters.cend(); ++it) {
            QStringList codes;
            for (const QString& line : it.value())
                codes << line.left(6);
            if (codes.removeDuplicates() > 0)
                continue; // a repeated code names one verse
            TBibleVerses& verses = bible.GetRange(it.key() + QStringLiteral(".."));
            QStringList got;
            for (int i = 0; i < verses.Count(); ++i)
                got << verses.Items(i)->FCode + verses.Items(i)->FVerse;
            EXPECT_EQ(got, it.value()) << it.key().toStdString();
        }
    }

    std::unique_ptr<TBibles> List;
    std::optional<TDialogAnswers> Answers; // answers the dialogs
};

TEST_F(BibleZefaniaOracleTest, InstalledModulesHoldTheOraclesVerses)
{
    for (const QString& input : Inputs()) {
        SCOPED_TRACE(input.toStdString());
        QFile file(input);
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        const QByteArray bytes = file.readAll();

        TBytesStream stream(bytes);
        ASSERT_TRUE(TQVRawBible::ImportFromXML(*List, stream, QStringLiteral("raw.xml")));
        TBible raw(List->BiblesDir() + QStringLiteral("raw.bib"));
        const QStringList rawExpected = RunOracle({QStringLiteral("verses"), input, QStringLiteral("raw")});
        ASSERT_FALSE(rawExpected.isEmpty());
        EXPECT_EQ(VerseLines(raw), rawExpected);
        CompareChapters(raw, rawExpected);

        TBibleXmlDocument document;
        document.LoadFromBytes(bytes);
        ASSERT_TRUE(ImportXmlBible(*List, document, QStringLiteral("partner.xml")));
        TBible partner(List->BiblesDir() + QStringLiteral("partner.bib"));
        const QStringList partnerExpected = RunOracle({QStringLiteral("verses"), input, QStringLiteral("partner")});
        EXPECT_EQ(VerseLines(partner), partnerExpected);
        CompareChapters(partner, partnerExpected);

        // Hit counts of the word search over the first module.
        const QStringList terms{QStringLiteral("faith"), QStringLiteral("love one another"), QStringLiteral("СВЕТ"),
                                QStringLiteral("xyzzy")};
        const QStringList counts = RunOracle(QStringList{QStringLiteral("count"), input, QStringLiteral("raw")} + terms);
        ASSERT_EQ(counts.size(), terms.size());
        for (int t = 0; t < terms.size(); ++t) {
            QString result;
            int position = 0;
            int hits = 0;
            for (;;) {
                BibleFind(raw, result, terms.at(t), position);
                if (result == BibleSearchEnd)
                    break;
                ++hits;
            }
            EXPECT_EQ(QString::number(hits), counts.at(t)) << terms.at(t).toStdString();
        }
    }
}

} // namespace
