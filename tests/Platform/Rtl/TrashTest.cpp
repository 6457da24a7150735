/*
 * Checks moving a file to the per-user trash, with HOME and XDG_DATA_HOME pointing into a
 * temporary folder so that no real trash is touched. The file must leave its place, keep its bytes
 * and get a matching .trashinfo, and a second file of the same name must get its own entry.
 */
#include "Platform/Rtl/Trash.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSettings>
#include <QTemporaryDir>
#include <QUrl>
#include <gtest/gtest.h>

namespace {

// A home folder and data folder of the test's own: the file goes to $XDG_DATA_HOME/Trash with a
// .trashinfo in info/ naming its original path, as the freedesktop Trash specification puts it.
TEST(TrashTest, MovesAFileToTheHomeTrashWithItsTrashInfo)
{
    QTemporaryDir root;
    ASSERT_TRUE(root.isValid());
    const QString home = root.filePath(QStringLiteral("home"));
    const QString dataHome = root.filePath(QStringLiteral("home/.local/share"));
    ASSERT_TRUE(QDir().mkpath(dataHome));
    // The old values are restored at the end; whether XDG_DATA_HOME was set at all decides between
    // restoring and unsetting it.
    const QByteArray oldHome = qgetenv("HOME"), oldData = qgetenv("XDG_DATA_HOME");
    const bool hadData = qEnvironmentVariableIsSet("XDG_DATA_HOME");
    qputenv("HOME", QFile::encodeName(home));
    qputenv("XDG_DATA_HOME", QFile::encodeName(dataHome));

    // The blank, the ü and the '#' are chosen so that the Path line needs percent-encoding.
    const QString original = home + QStringLiteral("/Lied \u00FCber #1.sng");
    for (int copy = 0; copy < 2; ++copy) {
        QFile file(original);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("#Title=Test\n");
        file.close();

        // Two seconds of slack, since the deletion date is written in whole seconds.
        const QDateTime before = QDateTime::currentDateTime().addSecs(-2);
        QString trashed;
        EXPECT_TRUE(MoveToTrash(original, &trashed));
        EXPECT_FALSE(QFileInfo::exists(original));
        EXPECT_EQ(QFileInfo(trashed).absolutePath(), dataHome + QStringLiteral("/Trash/files"));
        QFile moved(trashed);
        ASSERT_TRUE(moved.open(QIODevice::ReadOnly));
        EXPECT_EQ(moved.readAll(), QByteArray("#Title=Test\n"));

        // The info file is named after the trashed file's name in files/, which is not the
        // original name for every copy, as two files of one name end up as two entries.
        const QString infoPath = dataHome + QStringLiteral("/Trash/info/") + QFileInfo(trashed).fileName() + QStringLiteral(".trashinfo");
        QFile info(infoPath);
        ASSERT_TRUE(info.open(QIODevice::ReadOnly)) << infoPath.toStdString();
        const QList<QByteArray> lines = info.readAll().trimmed().split('\n');
        ASSERT_EQ(lines.size(), 3);
        EXPECT_EQ(lines[0], QByteArray("[Trash Info]"));
        ASSERT_TRUE(lines[1].startsWith("Path="));
        EXPECT_EQ(QUrl::fromPercentEncoding(lines[1].mid(5)), original);   // an absolute, percent-encoded path
        ASSERT_TRUE(lines[2].startsWith("DeletionDate="));
        const QDateTime deleted = QDateTime::fromString(QString::fromLatin1(lines[2].mid(13)), Qt::ISODate);
        EXPECT_TRUE(deleted.isValid());
        EXPECT_GE(deleted, before);
    }
    // Two files of the same name got two entries.
    EXPECT_EQ(QDir(dataHome + QStringLiteral("/Trash/files")).entryList(QDir::Files).size(), 2);
    EXPECT_FALSE(MoveToTrash(home + QStringLiteral("/missing.sng")));

    qputenv("HOME", oldHome);
    if (hadData)
        qputenv("XDG_DATA_HOME", oldData);
    else
        qunsetenv("XDG_DATA_HOME");
}

} // namespace
