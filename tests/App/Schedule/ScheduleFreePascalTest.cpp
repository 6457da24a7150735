// The schedule file against Free Pascal's Classes unit, an independent implementation of the
// component stream: its converters read what we write in either form, and we read what they
// make of it. Skipped where fpc is not installed.
#include "ScheduleTestSupport.h"

#include "Units/PersistMemoryStream.h"
#include "fpc/StreamCheckProgram.h"

#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>

namespace {

class ScheduleFreePascalTest : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        Dir = std::make_unique<QTemporaryDir>();
        SkipReason = BuildStreamCheck(*Dir, Program);
    }
    static void TearDownTestSuite() { Dir.reset(); }
    void SetUp() override
    {
        RegisterScheduleTestClasses();
        if (!SkipReason.empty())
            GTEST_SKIP() << SkipReason;
    }

    // Converts bytes with StreamCheck ("b2t" or "t2b"), without a shell.
    static QByteArray Convert(const char* mode, const QByteArray& input)
    {
        const QString in = Dir->filePath(QStringLiteral("in")), out = Dir->filePath(QStringLiteral("out"));
        QFile f(in);
        EXPECT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(input);
        f.close();
        QProcess p;
        p.start(Program, {QString::fromLatin1(mode), in, out});
        EXPECT_TRUE(p.waitForFinished(30000));
        EXPECT_EQ(p.exitCode(), 0) << p.readAllStandardError().constData();
        QFile result(out);
        EXPECT_TRUE(result.open(QIODevice::ReadOnly));
        return result.readAll();
    }

    static inline std::string SkipReason;
    static inline std::unique_ptr<QTemporaryDir> Dir;
    static inline QString Program;
};

// 200 entries with every stored value, data streams, languages and loop marks. Characters
// outside the Basic Multilingual Plane are left out: Free Pascal's binary-to-text converter
// writes one as a single wrong number (U+1F3B5 as #4322229), which no reader accepts.
void Fill(TAblaufPlanItems& items, bool asciiOnly)
{
    const QString special = asciiOnly ? QStringLiteral("plain") : QString::fromUtf8("Gr\xC3\xBC\xC3\x9F" "e \xE6\x97\xA5\xE6\x9C\xAC \xC2\xA9");
    for (int i = 0; i < 200; ++i) {
        TAblaufPlanItem* e = items.Add();
        e->SetCaption(QStringLiteral("Entry %1 %2 'quoted'").arg(i).arg(special));
        if (i % 3 == 0)
            e->SetCaptionFmtValue(QString::number(i));
        e->SetColor(i % 4 == 0 ? ScheduleColorNone : i * 4099);
        if (i % 5 == 0)
            e->SetBGColor(0x00C0C0C0);
        if (i % 2 == 0)
            e->SetBGFileName(QStringLiteral("backgrounds/bg%1.jpg").arg(i));
        e->SetFileName(i % 7 == 0 ? QString() : QStringLiteral("Songs/Song %1.sng").arg(i));
        e->Video_Bookmarks = i % 11 == 0 ? QStringLiteral("10;20;30") : QString();
        e->DVDStartPos = i % 13 == 0 ? QStringLiteral("1:2") : QString();
        e->Video_MarkIn = i * 1000;
        e->Video_MarkOut = -i;
        e->DVD_MarkOutTitle = i % 3;
        e->Content = QString(i % 9 == 0 ? 300 : 0, QChar(u'c'));
        e->SetStreamClass(i % 7 == 0 ? QStringLiteral("TPresentationText") : QString());
        e->PrimaryLang = uint8_t(1 + i % 4);
        e->GUID = QStringLiteral("{%1}").arg(i, 8, 16, QChar(u'0'));
        e->VerseOrder = i % 6 == 0 ? QStringLiteral("1,C,2,C") : QString();
        e->SetProps(TAblaufplanItemProps(i % 4));
        e->SetLoopsRemaining(i % 4 == 2 ? 3 : 0);
        e->Languages = uint8_t((i % 16) << 1);
        if (i % 7 == 0) {
            QByteArray data;
            for (int b = 0; b < i + 1; ++b)
                data.append(char(b * 37));
            // What a presentation object would have written.
            struct TWriterObj : IStreamPersist {
                QByteArray Bytes;
                int32_t QueryInterface(const TGUID&, void**) override { return -1; }
                int32_t _AddRef() override { return -1; }
                int32_t _Release() override { return -1; }
                void SaveToStream(TStream& s) override { s.WriteBytes(Bytes); }
                void LoadFromStream(TStream&) override {}
            } obj;
            obj.Bytes = data;
            e->SaveStream(&obj);
        }
    }
}

TEST_F(ScheduleFreePascalTest, BothFormsGoThroughItsConvertersAndReadBack)
{
    TAblaufPlanItems items;
    Fill(items, false);
    const QByteArray binary = SaveSchedule(items, true);
    const QByteArray text = SaveSchedule(items, false);

    // Our binary → its text → read by us.
    TAblaufPlanItems fromItsText;
    LoadSchedule(fromItsText, Convert("b2t", binary));
    EXPECT_FALSE(fromItsText.Binary());
    ASSERT_EQ(fromItsText.Count(), 200);
    EXPECT_EQ(SaveSchedule(fromItsText, true).toHex(), binary.toHex());

    // Our text → its binary → read by us.
    TAblaufPlanItems fromItsBinary;
    LoadSchedule(fromItsBinary, Convert("t2b", text));
    EXPECT_TRUE(fromItsBinary.Binary());
    ASSERT_EQ(fromItsBinary.Count(), 200);
    EXPECT_EQ(SaveSchedule(fromItsBinary, true).toHex(), binary.toHex());
}

TEST_F(ScheduleFreePascalTest, AsciiScheduleTextGivesOurBinaryByteForByte)
{
    TAblaufPlanItems items;
    Fill(items, true);
    const QByteArray binary = SaveSchedule(items, true);
    EXPECT_EQ(Convert("t2b", SaveSchedule(items, false)).toHex(), binary.toHex());
}

} // namespace
