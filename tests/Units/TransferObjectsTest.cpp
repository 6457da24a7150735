// File lists, stored objects and web addresses through the clipboard, and the data object that
// drags offer.
#include "Units/TransferObjects.h"

#include "Compat/WinApi/DataObjectTestSupport.h"

#include "Compat/WinApi/Shell.h"
#include "Platform/Rtl/Persistent.h"
#include "Platform/Ui/Pasteboard.h"

#include <QClipboard>
#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QMimeData>
#include <QTemporaryDir>

#include <cstring>
#include <gtest/gtest.h>

namespace {

using TestSupport::Format;
using TestSupport::TDataObjectRef;

// A stored class with two declared properties, Page defaulting to 0; its name begins with the
// whole name of TAblaufPlan, which the class-name checks below rely on.
class TAblaufPlanItem : public TPersistent {
public:
    using inherited = TPersistent;
    const TClassInfo* ClassType() const override { return ClassOf<TAblaufPlanItem>(); }
    static void DeclareProperties(TPropertyList& p)
    {
        p.String("Caption", &TAblaufPlanItem::Caption);
        p.Integer("Page", &TAblaufPlanItem::Page).Default(0);
    }
    QString Caption;
    int32_t Page = 0;
};

// Its name, TAblaufPlan, is a prefix of TAblaufPlanItem, so a label check has to include the colon
// to tell the two apart.
class TAblaufPlan : public TPersistent {
public:
    using inherited = TPersistent;
    const TClassInfo* ClassType() const override { return ClassOf<TAblaufPlan>(); }
    static void DeclareProperties(TPropertyList& p) { p.String("Caption", &TAblaufPlan::Caption); }
    QString Caption;
};

class TransferObjectsTest : public ::testing::Test {
protected:
    // Every test starts from an empty pasteboard, and the ASSERT ends the test if the temporary
    // directory could not be made.
    void SetUp() override
    {
        ASSERT_TRUE(Dir.isValid());
        Ui::TPasteboard::Clear();
    }
    // Creates an empty file in the temporary directory and returns its full path; QFile closes it
    // on scope exit, and a failed open is reported but the path is still returned.
    QString MakeFile(const QString& name)
    {
        QFile f(Dir.filePath(name));
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        return f.fileName();
    }
    QTemporaryDir Dir;
};

TEST_F(TransferObjectsTest, FileListsRoundTrip)
{
    // On an already empty clipboard an empty list adds no format at all.
    KTClipboard().CopyFilesToClipboard({});
    EXPECT_EQ(CountClipboardFormats(), 0);
    Clipboard().SetAsText(QStringLiteral("kept"));
    KTClipboard().CopyFilesToClipboard({});   // an empty list leaves the clipboard untouched
    EXPECT_EQ(Clipboard().AsText(), QStringLiteral("kept"));

    // Spaces, a '#', a literal '%20' and the directory itself must all read back as the same
    // strings, so names are neither URL-decoded nor limited to files.
    const QStringList files{MakeFile(QStringLiteral("Amazing Grace.sng")), MakeFile(QStringLiteral("a#b%20c.jpg")), Dir.path()};
    KTClipboard().CopyFilesToClipboard(files);
    EXPECT_EQ(Clipboard().AsText(), QString());   // replaced
    EXPECT_EQ(IsClipboardFormatAvailable(CF_HDROP), TRUE_BOOL);
    // read starts with a stale entry yet must end equal to files, so GetFilesFromClipboard
    // replaces the list instead of appending.
    QStringList read{QStringLiteral("stale")};
    EXPECT_TRUE(KTClipboard().GetFilesFromClipboard(read));
    EXPECT_EQ(read, files);
}

TEST_F(TransferObjectsTest, PastedPathsAreUntrusted)
{
    const QString good = MakeFile(QStringLiteral("good.sng"));
    auto* mime = new QMimeData;
    // Only the first entry is an existing file; the missing file, the device path, the web address
    // and the name containing a newline are all dropped.
    mime->setUrls({QUrl::fromLocalFile(good), QUrl::fromLocalFile(Dir.filePath(QStringLiteral("missing.sng"))),
                   QUrl::fromLocalFile(QStringLiteral("/dev/null")), QUrl(QStringLiteral("https://example.org/a.sng")),
                   QUrl::fromLocalFile(Dir.filePath(QStringLiteral("bad\nname.sng")))});
    QGuiApplication::clipboard()->setMimeData(mime);
    QStringList read;
    EXPECT_TRUE(KTClipboard().GetFilesFromClipboard(read));
    EXPECT_EQ(read, QStringList{good});

}

TEST_F(TransferObjectsTest, StoredObjectsOfTheirOwnClassOnly)
{
    TAblaufPlanItem item;
    item.Caption = QStringLiteral("Amazing Grace");
    item.Page = 3;
    KTClipboard().SavePersistentToClipBoard(&item);

    const QByteArray bytes = Clipboard().GetBuffer(KTClipboard().CF_PERSISTENT());
    // "TAblaufPlanItem:" is 16 UTF-16 code units, 32 bytes, and the four bytes "TPF0" follow at
    // offset 32, hence at least 36 bytes.
    ASSERT_GE(bytes.size(), 36);
    EXPECT_EQ(bytes.left(32), QByteArray(reinterpret_cast<const char*>(u"TAblaufPlanItem:"), 32));
    EXPECT_EQ(bytes.mid(32, 4), QByteArray("TPF0"));
    EXPECT_EQ(KTClipboard().PersistentClassName(), QStringLiteral("TAblaufPlanItem"));
    EXPECT_TRUE(KTClipboard().HasFormat(&item));
    EXPECT_FALSE(KTClipboard().HasFormat(ClassOf<TAblaufPlan>()));   // a shorter name: the colon decides

    TAblaufPlanItem copy;
    EXPECT_TRUE(KTClipboard().LoadPersistentFromClipBoard(&copy));
    EXPECT_EQ(copy.Caption, QStringLiteral("Amazing Grace"));
    EXPECT_EQ(copy.Page, 3);

    TAblaufPlan other;
    other.Caption = QStringLiteral("unchanged");
    // Loading into another class fails without touching its properties, and the clipboard still
    // names the original class.
    EXPECT_FALSE(KTClipboard().LoadPersistentFromClipBoard(&other));
    EXPECT_EQ(other.Caption, QStringLiteral("unchanged"));
    EXPECT_EQ(KTClipboard().PersistentClassName(), QStringLiteral("TAblaufPlanItem"));
}

TEST_F(TransferObjectsTest, StoredObjectsFromAnotherProgram)
{
    const QString type = QStringLiteral("KTFileUtils.Persistent");
    // Writes raw bytes under the stored-object MIME type straight through Qt, as another program
    // would.
    auto put = [&](const QByteArray& bytes) {
        auto* mime = new QMimeData;
        mime->setData(type, bytes);
        QGuiApplication::clipboard()->setMimeData(mime);
    };
    auto prefix = [](const char16_t* text) {
        return QByteArray(reinterpret_cast<const char*>(text), qsizetype(std::char_traits<char16_t>::length(text) * 2));
    };
    TAblaufPlanItem target;
    target.Caption = QStringLiteral("before");

    // The label names our class but the stream inside is another class's.
    TAblaufPlan plan;
    plan.Caption = QStringLiteral("x");
    KTClipboard().SavePersistentToClipBoard(&plan);
    // "TAblaufPlan:" is 12 code units, 24 bytes, so mid(24) keeps just the TAblaufPlan stream,
    // which is then relabelled as TAblaufPlanItem.
    QByteArray stream = Clipboard().GetBuffer(KTClipboard().CF_PERSISTENT()).mid(24);
    put(prefix(u"TAblaufPlanItem:") + stream);
    EXPECT_FALSE(KTClipboard().LoadPersistentFromClipBoard(&target));
    EXPECT_EQ(target.Caption, QStringLiteral("before"));

    // A damaged stream: a clear error, the object untouched.
    KTClipboard().SavePersistentToClipBoard(&target);
    QByteArray damaged = Clipboard().GetBuffer(KTClipboard().CF_PERSISTENT());
    // Dropping the last four bytes cuts the stream short; the load must throw EReadError rather
    // than return false.
    damaged.chop(4);
    put(damaged);
    target.Caption = QStringLiteral("kept");
    EXPECT_THROW(KTClipboard().LoadPersistentFromClipBoard(&target), EReadError);
    EXPECT_EQ(target.Caption, QStringLiteral("kept"));

    // Too large to be a stored object: not read at all.
    put(prefix(u"TAblaufPlanItem:") + QByteArray(MaxStoredObjectSize, 'x'));
    // Label plus MaxStoredObjectSize payload bytes is over the limit, so the load returns false,
    // yet the format check still reads the class name from the label.
    EXPECT_FALSE(KTClipboard().LoadPersistentFromClipBoard(&target));
    EXPECT_TRUE(KTClipboard().HasPersistentFormat(QStringLiteral("TAblaufPlanItem")));

    // No colon within the first 255 characters; an odd byte count.
    put(QByteArray(600, 'A'));
    // 600 bytes are 300 code units, more than the 255 searched, so the name comes back empty.
    EXPECT_EQ(KTClipboard().PersistentClassName(), QString());
    // 'T' and ':' as UTF-16 code units plus one stray fifth byte; the name before the colon is
    // still T.
    put(QByteArray("T\0:\0x", 5));
    EXPECT_EQ(KTClipboard().PersistentClassName(), QStringLiteral("T"));
}

TEST_F(TransferObjectsTest, WebAddress)
{
    EXPECT_EQ(KTClipboard().GetURL(), QString());
    auto* mime = new QMimeData;
    // The local path comes first and is passed over; GetURL returns the web address after it.
    mime->setUrls({QUrl::fromLocalFile(QStringLiteral("/tmp")), QUrl(QStringLiteral("https://songselect.example/songs/1"))});
    QGuiApplication::clipboard()->setMimeData(mime);
    EXPECT_EQ(KTClipboard().GetURL(), QStringLiteral("https://songselect.example/songs/1"));
}

TEST_F(TransferObjectsTest, DataObjectWithFileDrop)
{
    TDataObjectRef data;
    const QStringList names{MakeFile(QStringLiteral("one.sng")), MakeFile(QStringLiteral("zwei.sng"))};
    // Two formats are offered, the file group descriptor first and CF_HDROP second.
    data->AddFilesHDrop(names);
    ASSERT_EQ(data->FormatCount(), 2);
    EXPECT_EQ(data->FormatAt(0).cfFormat, RegisterClipboardFormat(QStringLiteral("FileGroupDescriptorW")));
    EXPECT_EQ(data->FormatAt(1).cfFormat, CF_HDROP);

    STGMEDIUM medium;
    ASSERT_EQ(data->GetData(Format(CF_HDROP, TYMED_HGLOBAL), medium), S_OK);
    // The block size starts at 22 bytes and grows by each name's length plus a terminator, two
    // bytes per code unit.
    size_t expected = 22;
    for (const QString& n : names)
        expected += size_t(n.size() + 1) * 2;
    EXPECT_EQ(GlobalSize(medium.hGlobal), expected);
    // Index 0xFFFFFFFF makes DragQueryFile return the number of names, here 2.
    EXPECT_EQ(DragQueryFile(medium.hGlobal, 0xFFFFFFFFu, nullptr, 0), 2u);
    ReleaseStgMedium(&medium);

    ASSERT_EQ(data->GetData(Format(data->FormatAt(0).cfFormat, TYMED_HGLOBAL), medium), S_OK);
    EXPECT_EQ(GlobalSize(medium.hGlobal), 4u);   // a count of 0
    ReleaseStgMedium(&medium);

    // A stream medium alone is declined, a mask that also allows HGLOBAL is accepted, and an
    // unoffered format gives DV_E_FORMATETC.
    EXPECT_EQ(data->QueryGetData(Format(CF_HDROP, TYMED_ISTREAM)), S_FALSE);
    EXPECT_EQ(data->QueryGetData(Format(CF_HDROP, TYMED_HGLOBAL | TYMED_ISTREAM)), S_OK);
    EXPECT_EQ(data->GetData(Format(CF_UNICODETEXT, TYMED_HGLOBAL), medium), DV_E_FORMATETC);

    QStringList files{QStringLiteral("kept")};
    // Unlike the clipboard read, GetFilesFromIDataObject appends, so "kept" stays in front.
    EXPECT_TRUE(KTClipboard().GetFilesFromIDataObject(files, data.Object));
    EXPECT_EQ(files, QStringList{QStringLiteral("kept")} + names);
}

TEST_F(TransferObjectsTest, DroppedNamesAreUntrusted)
{
    TDataObjectRef data;
    // A relative name and a missing file are both rejected, so the call returns false and files
    // stays empty.
    data->AddFilesHDrop({QStringLiteral("relative.sng"), Dir.filePath(QStringLiteral("gone.sng"))});
    QStringList files;
    EXPECT_FALSE(KTClipboard().GetFilesFromIDataObject(files, data.Object));
    EXPECT_TRUE(files.isEmpty());
}

} // namespace
