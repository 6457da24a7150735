#include "Units/ObjectFiles.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {
// Points HOME and XDG_DATA_HOME into a folder for the length of a test.
class TEnvGuard {
public:
    TEnvGuard(const char* name, const QByteArray& value) : FName(name), FOld(qgetenv(name)), FHad(qEnvironmentVariableIsSet(name))
    {
        qputenv(name, value);
    }
    ~TEnvGuard() { FHad ? (void)qputenv(FName, FOld) : (void)qunsetenv(FName); }

private:
    const char* FName;
    QByteArray FOld;
    bool FHad;
};
} // namespace

TEST(RecycleFile, MovesToTheFreedesktopTrash)
{
    QTemporaryDir dir;
    QDir(dir.path()).mkpath("home/.local/share");
    TEnvGuard home("HOME", QFile::encodeName(dir.filePath("home")));
    TEnvGuard data("XDG_DATA_HOME", QFile::encodeName(dir.filePath("home/.local/share")));
    const QString name = dir.filePath("home/Bible.bib");
    QFile f(name);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("module");
    f.close();

    EXPECT_TRUE(RecycleFile(name));
    EXPECT_FALSE(QFile::exists(name));
    const QString trash = dir.filePath("home/.local/share/Trash");
    EXPECT_TRUE(QFile::exists(trash + "/files/Bible.bib"));
    QFile info(trash + "/info/Bible.bib.trashinfo");
    ASSERT_TRUE(info.open(QIODevice::ReadOnly));
    const QByteArray text = info.readAll();
    EXPECT_TRUE(text.startsWith("[Trash Info]\n")) << text.toStdString();
    EXPECT_TRUE(text.contains("Path=" + QFile::encodeName(name).toPercentEncoding("/"))) << text.toStdString();
    EXPECT_TRUE(text.contains("DeletionDate=")) << text.toStdString();

    EXPECT_FALSE(RecycleFiles({dir.filePath("home/missing.bib")}));
}
