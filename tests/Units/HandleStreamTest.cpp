#include "Units/HandleStream.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <gtest/gtest.h>

// The temporary file's name is gone at once; its data lives as long as the stream.
TEST(TemporaryFile, NameVanishesDataStays)
{
    QTemporaryDir dir;
    const QString name = dir.filePath("scratch.tmp");
    {
        TKTTemporaryFile temp(name);
        EXPECT_FALSE(QFile::exists(name));
        temp.WriteBytes(QByteArray("0123456789"));
        EXPECT_EQ(temp.Size(), 10);
        temp.SetPosition(3);
        EXPECT_EQ(temp.ReadBytes(4), QByteArray("3456"));
        temp.SetSize(5);
        EXPECT_EQ(temp.Position(), 5);
        EXPECT_EQ(temp.Remaining(), 0);
        EXPECT_EQ(temp.Seek(-2, TSeekOrigin::soEnd), 3);
    }
    EXPECT_TRUE(QDir(dir.path()).isEmpty());
    // An existing file of that name is neither emptied nor removed; nor is a link's target.
    const QString existing = dir.filePath("keep.txt"), link = dir.filePath("link.tmp");
    {
        QFile f(existing);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("precious");
    }
    ASSERT_TRUE(QFile::link(existing, link));
    for (const QString& taken : {existing, link}) {
        EXPECT_THROW(TKTTemporaryFile{taken}, EFCreateError) << taken.toStdString();
        EXPECT_TRUE(QFileInfo::exists(taken));
    }
    QFile kept(existing);
    ASSERT_TRUE(kept.open(QIODevice::ReadOnly));
    EXPECT_EQ(kept.readAll(), QByteArray("precious"));
    try {
        TKTTemporaryFile missing(dir.filePath("no/such/folder/x.tmp"));
        ADD_FAILURE() << "no error";
    } catch (const EFCreateError& e) {
        EXPECT_TRUE(e.Message().contains("no/such/folder/x.tmp")) << e.Message().toStdString();
    }
}
