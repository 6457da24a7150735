// Checks the component streams against Free Pascal's Classes unit (an independent
// implementation of the format): tests/fpc/StreamCheck.pas is compiled and run with fpc.
#include "Units/ComponentStreaming.h"

#include "Platform/Rtl/ObjectText.h"
#include "StreamingSamples.h"
#include "fpc/StreamCheckProgram.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

class FreePascalCrossCheckTest : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        RegisterRtlClasses();
        RegisterStreamingIdents();
        Dir = std::make_unique<QTemporaryDir>();
        SkipReason = BuildStreamCheck(*Dir, Program);
    }
    static void TearDownTestSuite() { Dir.reset(); }

    void SetUp() override
    {
        if (!SkipReason.empty())
            GTEST_SKIP() << SkipReason;
    }

    // Runs StreamCheck without a shell; answers its standard output.
    static QByteArray Run(const QStringList& args)
    {
        QProcess p;
        p.start(Program, args);
        EXPECT_TRUE(p.waitForFinished(20000));
        EXPECT_EQ(p.exitCode(), 0) << p.readAllStandardError().constData();
        return p.readAllStandardOutput();
    }
    static QString Path(const char* name) { return Dir->filePath(QString::fromLatin1(name)); }
    static void WriteFile(const char* name, const QByteArray& bytes)
    {
        QFile f(Path(name));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
    }
    static QByteArray ReadFile(const char* name)
    {
        QFile f(Path(name));
        EXPECT_TRUE(f.open(QIODevice::ReadOnly)) << name;
        return f.readAll();
    }

    static inline std::string SkipReason;
    static inline std::unique_ptr<QTemporaryDir> Dir;
    static inline QString Program;
};

QByteArray Save(TPersistent* obj, bool asText)
{
    TMemoryStream s;
    SavePersistentToStream(obj, s, asText);
    return s.Bytes();
}

const char* const ExpectedDump = "Flag=FALSE\nVisible=FALSE\nCount=200\nBig=5000000000\nKind=2\nKinds=5\n"
                                 "Title=Amazing Grace\nWidth=1.500000\nScale=0.250000\nPrecise=1.300000\n"
                                 "Font.Name=Arial\nFont.Size=24\nItem=Verse 1,-128\nItem=Chorus,40000\n"
                                 "Line=first line\nLine=second\n";

TEST_F(FreePascalCrossCheckTest, BothWritersAgreeAndReadEachOther)
{
    TSample sample;
    sample.Fill();
    Run({"write", Path("fpc.bin")});
    EXPECT_EQ(ReadFile("fpc.bin").toHex(' '), Save(&sample, false).toHex(' '));

    TSample loaded;
    TBytesStream in(ReadFile("fpc.bin"));
    LoadPersistentFromStream(&loaded, in);
    EXPECT_EQ(Save(&loaded, false), Save(&sample, false));

    WriteFile("ours.bin", Save(&sample, false));
    EXPECT_EQ(Run({"dump", Path("ours.bin")}), QByteArray(ExpectedDump));
}

TEST_F(FreePascalCrossCheckTest, TextFormsConvertBothWays)
{
    TSample sample;
    sample.Fill();
    const QByteArray binary = Save(&sample, false);

    // Free Pascal's text of our binary parses back, in our converter, to the same bytes.
    // Its text differs from ours only in layout: floats in exponent form with 21 digits
    // ("1.50000000000000000000E+0000" for our 1.500000000000000000), two spaces after "<"
    // and "end" of collections, and ")" of a list on its own line.
    WriteFile("ours.bin", binary);
    Run({"b2t", Path("ours.bin"), Path("fpc.txt")});
    const QByteArray fpcText = ReadFile("fpc.txt");
    EXPECT_TRUE(fpcText.contains("Width =  1.50000000000000000000E+0000"));
    TBytesStream fpcTextStream(fpcText);
    TMemoryStream reconverted;
    ObjectTextToBinary(fpcTextStream, reconverted);
    EXPECT_EQ(reconverted.Bytes().toHex(' '), binary.toHex(' '));

    // Our text converts in Free Pascal to a stream it reads to the same values, and that we
    // read back to the same object (Precise keeps the 16 digits of our text).
    WriteFile("ours.txt", Save(&sample, true));
    Run({"t2b", Path("ours.txt"), Path("fromtext.bin")});
    EXPECT_EQ(Run({"dump", Path("fromtext.bin")}), QByteArray(ExpectedDump));
    TSample loaded;
    TBytesStream in(ReadFile("fromtext.bin"));
    LoadPersistentFromStream(&loaded, in);
    EXPECT_EQ(loaded.Precise, 1.3L); // Free Pascal reads 16 digits into the nearest 80-bit value
    EXPECT_EQ(Save(&loaded, false), binary);
}

} // namespace
