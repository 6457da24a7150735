// "SongSelect.cfg" and the usage queue read and converted by Free Pascal's Classes unit
// (ObjectBinaryToText / ObjectTextToBinary through tests/fpc/StreamCheck.pas), an implementation
// of the component stream that none of us wrote.
#include "SongSelect/AutomatedReporting.h"
#include "SongSelect/SongSelectAPI.h"

#include "Platform/Rtl/Streams.h"
#include "Units/ComponentStreaming.h"
#include "Units/ObjectFiles.h"
#include "fpc/StreamCheckProgram.h"

#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

// Each test shares one temporary directory and one converter program, both built once for the
// suite. If the converter cannot be built, every test is skipped with the reason given.
class StoredFilesFpc : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        Dir = std::make_unique<QTemporaryDir>();
        // BuildStreamCheck returns an empty string on success; any other text is the reason later
        // used by SetUp to skip each test.
        SkipReason = BuildStreamCheck(*Dir, Program);
    }
    static void TearDownTestSuite() { Dir.reset(); }
    void SetUp() override
    {
        if (!SkipReason.empty())
            GTEST_SKIP() << SkipReason;
    }
    // Runs the converter with a mode ("b2t" for binary to text, "t2b" for text to binary), an
    // input path and an output path. It allows 20 seconds and requires exit code 0, printing the
    // converter's stderr and stdout when it fails.
    static void Convert(const char* mode, const QString& in, const QString& out)
    {
        QProcess p;
        p.start(Program, {QString::fromLatin1(mode), in, out});
        ASSERT_TRUE(p.waitForFinished(20000));
        ASSERT_EQ(p.exitCode(), 0) << p.readAllStandardError().constData() << p.readAllStandardOutput().constData();
    }
    // An unreadable file gives an empty array, so the text checks that follow fail instead of
    // throwing.
    static QByteArray Read(const QString& name)
    {
        QFile f(name);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }

    static inline std::string SkipReason;
    static inline std::unique_ptr<QTemporaryDir> Dir;
    static inline QString Program;
};

} // namespace

// Writes the config through the client, converts it to text with Free Pascal, checks that text,
// then converts it back to binary and reads it with the client again.
TEST_F(StoredFilesFpc, LoginStateReadsWithoutPassword)
{
    const QString cfg = Dir->filePath(QStringLiteral("SongSelect.cfg"));
    {
        TSongSelectAPI api{TSongSelectSettings()};
        api.LoadConfig(cfg);
        // The password is set only so the text check can prove it is not written.
        api.Config().Password = QStringLiteral("never-stored");
        api.Config().oauth2_access_token = QStringLiteral("access-abc");
        api.Config().oauth2_refresh_token = QStringLiteral("refresh-def");
        // 46000.75 is exact in binary floating point, so the double comparison after the round
        // trip can be exact.
        api.Config().oauth2_access_token_expiry = 46000.75;
        api.Config().SortAlphabetically = true;
        api.SaveConfig();
    }
    const QString text = Dir->filePath(QStringLiteral("cfg.txt"));
    Convert("b2t", cfg, text);
    const QByteArray t = Read(text);
    EXPECT_TRUE(t.startsWith("object SongSelectConfig: TSongSelectConfig")) << t.constData();
    EXPECT_TRUE(t.contains("oauth2_access_token = 'access-abc'")) << t.constData();
    EXPECT_TRUE(t.contains("SortAlphabetically = True")) << t.constData();
    // The text is checked only for the absence of the property name, so the value is absent as
    // well.
    EXPECT_FALSE(t.contains("Password"));
    EXPECT_FALSE(t.contains("AutomatedReportingAskBeforeUpload")) << "defaults are left out";
    // Free Pascal's text back to binary, read by the client.
    const QString binary = Dir->filePath(QStringLiteral("cfg-fpc.bin"));
    Convert("t2b", text, binary);
    TSongSelectAPI back{TSongSelectSettings()};
    back.LoadConfig(binary);
    // Being logged in after the Free Pascal round trip shows that the OAuth2 tokens survived it.
    EXPECT_TRUE(back.IsLoggedIn());
    EXPECT_DOUBLE_EQ(back.Config().oauth2_access_token_expiry, 46000.75);
}

// The client's queue file goes into the t2b converter, so it must be in the text form of the
// component stream. The test then checks that the client reads both the binary and the text that
// Free Pascal produces.
TEST_F(StoredFilesFpc, QueueTextFormRoundTrip)
{
    const QString name = Dir->filePath(QStringLiteral("queue.QVCCLIReport"));
    {
        TSongSelectAPI api{TSongSelectSettings()};
        // A fixed clock of 46000.5 makes the usage date predictable; the stored Date is expected
        // to be its whole part, 46000.
        api.SetClock([] { return 46000.5; });
        api.AutomatedReporting().LoadFromFile(name);
        api.AutomatedReporting().Add(1001, QStringLiteral("Morning Light"));
        api.AutomatedReporting().Add(0, QStringLiteral("Gro\u00DFer Gott"));
    }
    const QString binary = Dir->filePath(QStringLiteral("queue.bin"));
    const QString text = Dir->filePath(QStringLiteral("queue.txt"));
    Convert("t2b", name, binary);
    Convert("b2t", binary, text);
    // The same checks run on both converted forms, so LoadFromFile must accept either of them.
    for (const QString& file : {binary, text}) {
        TAutomatedReporting queue;
        queue.LoadFromFile(file);
        // Both Add calls fall on the same clock value, so they are expected to share one usage
        // with two songs.
        ASSERT_EQ(queue.Usages()->Count(), 1) << file.toStdString();
        const TSongUsageSongs* songs = queue.Usages()->GetItem(0)->Songs();
        ASSERT_EQ(songs->Count(), 2);
        EXPECT_EQ(queue.Usages()->GetItem(0)->Date, 46000);
        EXPECT_EQ(songs->GetItem(0)->SongNumber, 1001);
        // The non-ASCII title checks that the character survives two conversions by the other
        // implementation.
        EXPECT_EQ(songs->GetItem(1)->SongTitle, QStringLiteral("Gro\u00DFer Gott"));
        EXPECT_FALSE(songs->GetItem(1)->Reported);
    }
}
