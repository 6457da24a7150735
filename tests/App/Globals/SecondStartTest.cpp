// A second start of the program with a file name hands the file to the running program (here a
// server of this test in its place) and ends.
#include "Platform/Ui/ChildProcess.h"
#include "Platform/Ui/OpenFileForward.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

// Sets an environment variable for the scope and puts the old value back.
class EnvironmentScope {
public:
    EnvironmentScope(const char* name, const QByteArray& value) : FName(name), FHad(qEnvironmentVariableIsSet(name))
    {
        FOld = qgetenv(name);
        qputenv(name, value);
    }
    ~EnvironmentScope()
    {
        if (FHad)
            qputenv(FName, FOld);
        else
            qunsetenv(FName);
    }

private:
    const char* FName;
    bool FHad;
    QByteArray FOld;
};

TEST(SecondStart, HandsTheFileToTheRunningProgram)
{
    QTemporaryDir home, runtime;
    ASSERT_TRUE(home.isValid() && runtime.isValid());
    const QString file = home.filePath(QStringLiteral("Sunday.col"));
    QFile f(file);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.close();
    EnvironmentScope homeScope("HOME", home.path().toUtf8());
    EnvironmentScope runtimeScope("XDG_RUNTIME_DIR", runtime.path().toUtf8());
    ASSERT_EQ(Ui::OpenFileSocketPath(), runtime.filePath(QStringLiteral("quenvaro-open")));

    Ui::TOpenFileServer running;
    QStringList opened, refused;
    running.OnFile = [&](const QString& path) { opened << path; };
    running.OnRefused = [&](const QString& name, const QString&) { refused << name; };
    ASSERT_TRUE(running.Listen());

    struct TCase {
        QString Argument;
        QStringList Opened, Refused;
    };
    const QString missing = home.filePath(QStringLiteral("missing.col"));
    const TCase cases[] = {
        {file, {QFileInfo(file).canonicalFilePath()}, {}},
        {missing, {}, {missing}},
        {QStringLiteral("https://example.org/x.col"), {}, {QStringLiteral("https://example.org/x.col")}},
    };
    for (const TCase& c : cases) {
        opened.clear();
        refused.clear();
        const TestSupport::TToolResult r =
            TestSupport::RunToolServingEvents(QStringLiteral(QV_QUENVARO_BINARY), {c.Argument}, 60000);
        EXPECT_TRUE(r.Finished) << c.Argument.toStdString();
        EXPECT_EQ(r.ExitCode, 0) << r.Output.toStdString();
        EXPECT_TRUE(r.Output.contains("handed to it")) << r.Output.toStdString();
        // The second start made no settings of its own: it ended before the program's globals.
        EXPECT_FALSE(r.Output.contains("event hub ready")) << r.Output.toStdString();
        EXPECT_EQ(opened, c.Opened) << c.Argument.toStdString();
        EXPECT_EQ(refused, c.Refused) << c.Argument.toStdString();
    }
}

} // namespace
