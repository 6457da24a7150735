// The clipboard against another X client: under a private Xvfb, xclip reads what the program
// put on the clipboard (text, PNG, file list, stored object) and supplies what it reads back.
#include "Units/TransferObjects.h"

#include "Platform/Ui/ChildProcess.h"

#include <QBuffer>
#include <QEventLoop>
#include <QFile>
#include <QImage>
#include <QTemporaryDir>
#include <QTimer>
#include <QUrl>

#include <cstring>
#include <gtest/gtest.h>

namespace {

using TestSupport::RunXclip;

using TestSupport::TXclipOwner;

// A 3 by 2 PNG with one green pixel; the same bytes must come through xclip unchanged in either
// direction.
QByteArray SamplePng()
{
    QImage image(3, 2, QImage::Format_RGB32);
    image.fill(qRgb(200, 10, 30));
    image.setPixel(1, 1, qRgb(0, 255, 0));
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return png;
}

// Copies the bytes into a newly allocated global block of the same size, for SetClipboardData.
HGLOBAL Block(const QByteArray& bytes)
{
    HGLOBAL b = GlobalAlloc(0x2002, size_t(bytes.size()));
    std::memcpy(GlobalLock(b), bytes.constData(), size_t(bytes.size()));
    return b;
}

TEST(TransferObjectsXChild, XclipSeesWhatWeCopy)
{
    if (!TestSupport::IsChild())
        GTEST_SKIP() << "runs as a child of TransferObjectsX.Xclip";
    // Shared xclip arguments for reading the clipboard selection; each check appends the target
    // type it reads.
    const QStringList read{QStringLiteral("-o"), QStringLiteral("-selection"), QStringLiteral("clipboard"), QStringLiteral("-t")};

    Clipboard().SetAsText(QStringLiteral("Größe ♪ 1"));
    EXPECT_EQ(QString::fromUtf8(RunXclip(read + QStringList{QStringLiteral("UTF8_STRING")})), QStringLiteral("Größe ♪ 1"));

    const QByteArray png = SamplePng();
    OpenClipboard(0);
    // The PNG bytes go in as CF_BITMAP and must reach xclip unchanged as image/png.
    EXPECT_NE(SetClipboardData(CF_BITMAP, Block(png)), nullptr);
    CloseClipboard();
    EXPECT_EQ(RunXclip(read + QStringList{QStringLiteral("image/png")}), png);

    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("Amazing Grace.sng"));
    QFile(file).open(QIODevice::WriteOnly);
    KTClipboard().CopyFilesToClipboard({file});
    const QByteArray uris = RunXclip(read + QStringList{QStringLiteral("text/uri-list")});
    // xclip gets a URI list; trimming drops the line end so the one entry converts back to the
    // same local path.
    EXPECT_EQ(QUrl(QString::fromUtf8(uris).trimmed()).toLocalFile(), file);

    KTClipboard().SaveStoredObject(QStringLiteral("TAblaufPlanItem"), "TPF0...");
    const QByteArray stored = RunXclip(read + QStringList{QStringLiteral("KTFileUtils.Persistent")});
    // X clients see the UTF-16 label "TAblaufPlanItem:", 32 bytes, followed by the stream bytes
    // exactly as given.
    EXPECT_EQ(stored, QByteArray(reinterpret_cast<const char*>(u"TAblaufPlanItem:"), 32) + "TPF0...");
}

TEST(TransferObjectsXChild, XclipSuppliesWhatWeRead)
{
    if (!TestSupport::IsChild())
        GTEST_SKIP() << "runs as a child of TransferObjectsX.Xclip";
    QTemporaryDir dir;
    const QString input = dir.filePath(QStringLiteral("input"));
    {
        // Each owner scope offers bytes under one X target, and its lambda tests for the format
        // the program should see.
        TXclipOwner owner(QStringLiteral("UTF8_STRING"), QStringLiteral("Halleluja ä").toUtf8(), input,
                          [] { return IsClipboardFormatAvailable(CF_UNICODETEXT) != 0; });
        EXPECT_EQ(Clipboard().AsText(), QStringLiteral("Halleluja ä"));
    }
    const QByteArray png = SamplePng();
    {
        TXclipOwner owner(QStringLiteral("image/png"), png, input,
                          [] { return IsClipboardFormatAvailable(CF_BITMAP) != 0; });
        OpenClipboard(0);
        HGLOBAL block = GetClipboardData(CF_BITMAP);
        ASSERT_NE(block, nullptr);
        // The image/png offer reads back as CF_BITMAP holding exactly the PNG bytes, and the
        // picture format is reported as well.
        EXPECT_EQ(QByteArray(static_cast<const char*>(GlobalLock(block)), qsizetype(GlobalSize(block))), png);
        CloseClipboard();
        EXPECT_TRUE(Clipboard().HasFormat(PictureClipboardFormat()));
    }
    const QString song = dir.filePath(QStringLiteral("song one.sng"));
    QFile(song).open(QIODevice::WriteOnly);
    {
        // A CRLF-separated list with one existing and one missing file; only the existing song
        // comes back.
        const QByteArray list = QUrl::fromLocalFile(song).toEncoded() + "\r\n" +
                                QUrl::fromLocalFile(dir.filePath(QStringLiteral("missing.sng"))).toEncoded() + "\r\n";
        TXclipOwner owner(QStringLiteral("text/uri-list"), list, input,
                          [] { return IsClipboardFormatAvailable(CF_HDROP) != 0; });
        QStringList files;
        EXPECT_TRUE(KTClipboard().GetFilesFromClipboard(files));
        EXPECT_EQ(files, QStringList{song});
    }
}

TEST(TransferObjectsX, Xclip)
{
    if (TestSupport::IsChild())
        GTEST_SKIP();
    TestSupport::TChildResult r;
    QString reason;
    // Reruns this binary on a private Xvfb, limited to the child tests and needing xclip; if that
    // cannot be set up, the test is skipped with the reason.
    if (!TestSupport::RunSelfOnXvfb(QStringLiteral("TransferObjectsXChild.*"), {QStringLiteral("xclip")}, r, reason))
        GTEST_SKIP() << reason.toStdString();
    EXPECT_EQ(r.ExitCode, 0) << r.Output.toStdString();
    // Both child tests must pass, as read from the child's gtest summary line.
    EXPECT_TRUE(r.Output.contains(QStringLiteral("[  PASSED  ] 2 tests"))) << r.Output.toStdString();
}

} // namespace
