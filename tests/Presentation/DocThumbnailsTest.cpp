// The document thumbnail cache in a temporary data folder.
#include "Presentation/DocThumbnails.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

// Each test gets its own temporary folder. Cache is the thumbnail root and Docs holds the
// documents; both end in '/', so file names are appended to them directly.
class DocThumbnailsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        Cache = Temp.filePath(QStringLiteral("Thumbnails/Documents/"));
        Docs = Temp.filePath(QStringLiteral("docs/"));
        QDir().mkpath(Docs);
    }
    // Creates any subfolders first, so names such as "a/Songs.pdf" can be written.
    QString MakeFile(const QString& name, const QByteArray& bytes = "x")
    {
        QString path = Docs + name;
        QDir().mkpath(QFileInfo(path).absolutePath());
        QFile f(path);
        f.open(QIODevice::WriteOnly);
        f.write(bytes);
        return path;
    }
    // Stands in for the caller that makes the real thumbnail: any content will do, as long as the
    // file exists and gets a fresh time.
    static void Touch(const QString& path, const QString& content = QStringLiteral("y"))
    {
        QFile f(path);
        f.open(QIODevice::WriteOnly);
        f.write(content.toUtf8());
    }
    // The file is opened first because setFileTime works only on an open file.
    static void SetDate(const QString& path, const QDateTime& when)
    {
        QFile f(path);
        f.open(QIODevice::ReadWrite);
        f.setFileTime(when, QFileDevice::FileModificationTime);
    }
    // Each document gets one folder under the cache, so the folder count is the document count.
    QStringList Folders() const { return QDir(Cache).entryList(QDir::Dirs | QDir::NoDotAndDotDot); }

    QTemporaryDir Temp;
    QString Cache, Docs;
};

} // namespace

TEST_F(DocThumbnailsTest, PictureNamesAndTouchedPictures)
{
    // The manager takes the cache root and makes the per-document folders itself.
    TDocThumbnailManager manager(Cache);
    QString doc = MakeFile(QStringLiteral("show.qvss"));
    QString a = MakeFile(QStringLiteral("a.jpg")), b = MakeFile(QStringLiteral("b.jpg"));

    // Sized thumbnails have "WxH" in their name and a size of 0 x 0 leaves it out. Picture IDs are
    // handed out in order of first request: a gets IMG0000 and b gets IMG0001.
    TThumbInfo ta = manager.GetThumbnail(doc, a, 320, 240, QStringLiteral(".jpg"));
    TThumbInfo tb = manager.GetThumbnail(doc, b, 0, 0, QStringLiteral(".png"));
    EXPECT_TRUE(ta.FileName.endsWith(QStringLiteral("/THM 320x240 IMG0000.jpg"))) << ta.FileName.toStdString();
    EXPECT_TRUE(tb.FileName.endsWith(QStringLiteral("/THM IMG0001.png"))) << tb.FileName.toStdString();
    // Current is false because the thumbnail file does not exist yet.
    EXPECT_FALSE(ta.Current);
    EXPECT_EQ(manager.GetThumbnail(doc, a, 0, 0, QStringLiteral(".jpg")).FileName, QFileInfo(ta.FileName).absolutePath() + QStringLiteral("/THM IMG0000.jpg"))
        << "the same picture keeps its name";

    // Thumbnails made by the caller; a second size of picture a as well.
    Touch(ta.FileName);
    Touch(tb.FileName);
    // Another kind of thumbnail for the same picture, stored under the same ID with a different
    // extension.
    QString a2 = manager.GetThumbnail(doc, a, 0, 0, QStringLiteral(".bmp")).FileName;
    Touch(a2);
    // Current once the thumbnail file exists and the picture has not changed since.
    EXPECT_TRUE(manager.GetThumbnail(doc, a, 320, 240, QStringLiteral(".jpg")).Current);

    // A new date on picture a takes its thumbnails of every size and kind, not b's.
    SetDate(a, QDateTime::currentDateTime().addSecs(-3600));
    // a's date no longer matches what the index stored, so every thumbnail file of a is deleted,
    // whatever its size or kind.
    EXPECT_FALSE(manager.GetThumbnail(doc, a, 320, 240, QStringLiteral(".jpg")).Current);
    EXPECT_FALSE(QFileInfo::exists(ta.FileName));
    EXPECT_FALSE(QFileInfo::exists(a2));
    EXPECT_TRUE(QFileInfo::exists(tb.FileName));
    EXPECT_TRUE(manager.GetThumbnail(doc, b, 0, 0, QStringLiteral(".png")).Current);

    // The index is the text form of the component stream.
    QFile index(QFileInfo(ta.FileName).absolutePath() + QStringLiteral("/Index.cfg"));
    ASSERT_TRUE(index.open(QIODevice::ReadOnly));
    QByteArray text = index.readAll();
    EXPECT_TRUE(text.startsWith("object DocThumbnailsInfo: TDocThumbnailsInfo")) << text.left(60).toStdString();
    // Only two IDs were ever handed out: clearing a's thumbnails did not make a new one.
    EXPECT_TRUE(text.contains("NextThumbID = 2"));
    EXPECT_TRUE(text.contains("ThumbName = 'IMG0001'"));
}

TEST_F(DocThumbnailsTest, PageThumbnails)
{
    TDocThumbnailManager manager(Cache);
    QString doc = MakeFile(QStringLiteral("Songs.pdf"));
    // The document gets a date in the past, so thumbnails touched later count as newer.
    SetDate(doc, QDateTime::currentDateTime().addSecs(-60));
    // Page numbers take the place of picture paths. The names become "Page N" with an optional
    // size part.
    TThumbInfo p0 = manager.GetThumbnail(doc, 0, 0, 0, QStringLiteral(".png"));
    TThumbInfo p1 = manager.GetThumbnail(doc, 1, 160, 120, QStringLiteral(".png"));
    EXPECT_TRUE(p0.FileName.endsWith(QStringLiteral("/Page 0.png")));
    EXPECT_TRUE(p1.FileName.endsWith(QStringLiteral("/Page 160x120 1.png")));
    // A count of 0 pages asks for nothing and is always true.
    EXPECT_TRUE(manager.HasAllThumbnails(doc, 0, 0, 0, QStringLiteral(".png")));
    Touch(p0.FileName);
    EXPECT_TRUE(manager.GetThumbnail(doc, 0, 0, 0, QStringLiteral(".png")).Current);
    // Two pages at 0 x 0 are needed, and page 1 only has a 160x120 name so far.
    EXPECT_FALSE(manager.HasAllThumbnails(doc, 2, 0, 0, QStringLiteral(".png")));
    Touch(manager.GetThumbnail(doc, 1, 0, 0, QStringLiteral(".png")).FileName);
    EXPECT_TRUE(manager.HasAllThumbnails(doc, 2, 0, 0, QStringLiteral(".png")));
    // A document newer than its thumbnails makes them stale.
    SetDate(doc, QDateTime::currentDateTime().addSecs(3600));
    EXPECT_FALSE(manager.GetThumbnail(doc, 0, 0, 0, QStringLiteral(".png")).Current);
}

TEST_F(DocThumbnailsTest, DocumentsOfOneNameAndForeignNames)
{
    TDocThumbnailManager manager(Cache);
    QString one = MakeFile(QStringLiteral("a/Songs.pdf")), two = MakeFile(QStringLiteral("b/Songs.pdf"));
    // Two documents named Songs.pdf in different folders must not share a thumbnail folder.
    QString f1 = QFileInfo(manager.GetThumbnail(one, 1, 0, 0, QStringLiteral(".png")).FileName).absolutePath();
    QString f2 = QFileInfo(manager.GetThumbnail(two, 1, 0, 0, QStringLiteral(".png")).FileName).absolutePath();
    EXPECT_NE(f1, f2);
    EXPECT_EQ(Folders().size(), 2);

    // Names from a foreign schedule stay inside the cache folder.
    for (const QString& name : {QStringLiteral(".."), QStringLiteral("."), QStringLiteral("../../x"), QStringLiteral("$$NOFILE_..")}) {
        QString thumb = manager.GetThumbnail(name, QStringLiteral("/nonexistent.jpg"), 0, 0, QStringLiteral(".jpg")).FileName;
        QString folder = QDir::cleanPath(QFileInfo(thumb).absolutePath());
        EXPECT_EQ(QDir::cleanPath(QFileInfo(folder).absolutePath()) + u'/', QDir::cleanPath(Cache) + u'/') << name.toStdString();
    }
    // Building thumbnails for foreign names deletes nothing outside the cache.
    EXPECT_TRUE(QFileInfo::exists(Docs + QStringLiteral("a/Songs.pdf")));
}

TEST_F(DocThumbnailsTest, CleanUp)
{
    QString kept = MakeFile(QStringLiteral("kept.pdf")), gone = MakeFile(QStringLiteral("gone.pdf"));
    {
        TDocThumbnailManager manager(Cache);
        Touch(manager.GetThumbnail(kept, 1, 0, 0, QStringLiteral(".png")).FileName);
        Touch(manager.GetThumbnail(gone, 1, 0, 0, QStringLiteral(".png")).FileName);
        // A $$NOFILE_ name stands for a document without a file. It gets a folder without a
        // thumbnail being touched.
        manager.GetThumbnail(QStringLiteral("$$NOFILE_1234"), QStringLiteral("/x.jpg"), 0, 0, QStringLiteral(".jpg"));
        QString other = QFileInfo(manager.GetThumbnail(QStringLiteral("$$NOFILE_other"), 1, 0, 0, QStringLiteral(".png")).FileName).absolutePath();
        Touch(other + QStringLiteral("/notes.txt")); // a file of another kind keeps its folder
        // Four folders: kept, gone, $$NOFILE_1234 and $$NOFILE_other.
        EXPECT_EQ(Folders().size(), 4);
        QFile::remove(gone);
        // With false, only the folder whose document file is missing is removed.
        manager.CleanUp(false);
        EXPECT_EQ(Folders().size(), 3) << "only the folder of the missing document goes";
        // With true, thumbnails and indexes go, and a folder is dropped once it is empty.
        // notes.txt keeps one folder alive, holding nothing else.
        manager.CleanUp(true);
        QStringList left = Folders();
        ASSERT_EQ(left.size(), 1);
        QStringList files = QDir(Cache + left.first()).entryList(QDir::Files);
        EXPECT_EQ(files, QStringList{"notes.txt"});
    }

    // An index not used for more than 9 days is stale, also for a document without a file.
    TDocThumbnailManager manager(Cache);
    QString folder = QFileInfo(manager.GetThumbnail(QStringLiteral("$$NOFILE_old"), 1, 0, 0, QStringLiteral(".png")).FileName).absolutePath();
    TDocThumbnailsInfo info;
    info.LoadFromFile(folder + QStringLiteral("/Index.cfg"));
    // The index stores the document name exactly as it was given.
    EXPECT_EQ(info.FileName, QStringLiteral("$$NOFILE_old"));
    manager.CleanUp(false);
    EXPECT_TRUE(QFileInfo::exists(folder)) << "used today";
    // LastAccess counts in days, so subtracting 10 makes the index older than the 9-day limit.
    info.LastAccess -= 10;
    info.SaveToFile(folder + QStringLiteral("/Index.cfg"));
    manager.CleanUp(false);
    EXPECT_FALSE(QFileInfo::exists(folder));
}
