// Copy and paste of shapes through the X clipboard: under a private Xvfb, a shape copied in one
// document is read off the clipboard by xclip, offered again by xclip as another X client, and
// pasted into a second document; file lists make picture shapes of pictures only; a stored
// object naming a class that is no shape, or a shape stream naming another class, is refused.
#include "DtpTestSupport.h"

#include "Compat/WinApi/Clipboard.h"
#include "Platform/Ui/ChildProcess.h"
#include "Units/TransferObjects.h"

#include <QEventLoop>
#include <QFile>
#include <QTimer>
#include <QUrl>
#include <gtest/gtest.h>

using namespace QVdtp;

namespace {

const QString StoredTarget = QStringLiteral("KTFileUtils.Persistent");

using TestSupport::TXclipOwner;

QByteArray ReadTarget(const QString& target)
{
    return TestSupport::RunXclip({QStringLiteral("-o"), QStringLiteral("-selection"), QStringLiteral("clipboard"),
                                  QStringLiteral("-t"), target});
}

TEST(DtpClipboardXChild, ShapeThroughTheXClipboard)
{
    if (!TestSupport::IsChild())
        GTEST_SKIP() << "runs as a child of DtpClipboardX.Xvfb";
    QTemporaryDir dir;
    auto a = DtpTest::MakeDocument();
    auto* text = static_cast<TTextShape*>(a->CurrentPage()->Shapes().AddShape(ClassOf<TTextShape>()));
    text->SetBounds(TRect{10, 20, 210, 120});
    text->SetText(QStringLiteral("Kopie ♪"));
    text->SetRotation(0.3);
    a->SetSelectedShape(text);
    a->Copy();
    const QByteArray stored = ReadTarget(StoredTarget);
    ASSERT_TRUE(stored.startsWith(QByteArray(reinterpret_cast<const char*>(u"TTextShape:"), 22))) << stored.toHex().toStdString();

    Clipboard().SetAsText(QStringLiteral("something else")); // our own copy is gone
    auto b = DtpTest::MakeDocument();
    {
        TXclipOwner owner(StoredTarget, stored, dir.filePath(QStringLiteral("shape")), [&] { return b->CanPaste(); });
        ASSERT_TRUE(b->CanPaste());
        b->Paste();
    }
    ASSERT_EQ(b->CurrentPage()->Shapes().Count(), 1);
    auto* pasted = dynamic_cast<TTextShape*>(b->CurrentPage()->Shapes().Items(0));
    ASSERT_NE(pasted, nullptr);
    EXPECT_EQ(pasted->Text(), QStringLiteral("Kopie ♪"));
    EXPECT_EQ(pasted->Bounds(), (TRect{0, 0, 200, 100}));
    EXPECT_EQ(pasted->Rotation(), 0.3);

    // A stored object of a class that is no shape is not pasted; nor is a shape label whose
    // stream names another class.
    QByteArray foreign = stored;
    foreign.replace(QByteArray(reinterpret_cast<const char*>(u"TTextShape:"), 22),
                    QByteArray(reinterpret_cast<const char*>(u"TPageCollection:"), 32));
    {
        TXclipOwner owner(StoredTarget, foreign, dir.filePath(QStringLiteral("foreign")),
                          [] { return !KTClipboard().PersistentClassName().isEmpty(); });
        EXPECT_EQ(KTClipboard().PersistentClassName(), "TPageCollection");
        EXPECT_FALSE(b->CanPaste());
        b->Paste();
    }
    QByteArray relabelled = stored;
    relabelled.replace(QByteArray(reinterpret_cast<const char*>(u"TTextShape:"), 22),
                       QByteArray(reinterpret_cast<const char*>(u"TStarShape:"), 22));
    {
        TXclipOwner owner(StoredTarget, relabelled, dir.filePath(QStringLiteral("relabelled")),
                          [] { return KTClipboard().PersistentClassName() == QLatin1String("TStarShape"); });
        EXPECT_TRUE(b->CanPaste()) << "the label names a shape";
        b->Paste();
    }
    EXPECT_EQ(b->CurrentPage()->Shapes().Count(), 1) << "neither made a shape";

    // File lists: a picture becomes a picture shape; other files do not.
    const QString song = dir.filePath(QStringLiteral("song.sng")), fake = dir.filePath(QStringLiteral("fake.png"));
    const QString picture = dir.filePath(QStringLiteral("picture.png"));
    QFile(song).open(QIODevice::WriteOnly);
    {
        QFile f(fake);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("no picture");
    }
    QImage img(8, 4, QImage::Format_RGB32);
    img.fill(Qt::blue);
    ASSERT_TRUE(img.save(picture));
    auto uris = [](const QStringList& files) {
        QByteArray list;
        for (const QString& f : files)
            list += QUrl::fromLocalFile(f).toEncoded() + "\r\n";
        return list;
    };
    {
        TXclipOwner owner(QStringLiteral("text/uri-list"), uris({song, fake}), dir.filePath(QStringLiteral("l1")), [] {
            QStringList f;
            return KTClipboard().GetFilesFromClipboard(f);
        });
        b->Paste();
    }
    EXPECT_EQ(b->CurrentPage()->Shapes().Count(), 1) << "no picture among the files";
    {
        TXclipOwner owner(QStringLiteral("text/uri-list"), uris({song, picture}), dir.filePath(QStringLiteral("l2")), [] {
            QStringList f;
            return KTClipboard().GetFilesFromClipboard(f) && f.size() == 2;
        });
        b->Paste();
    }
    ASSERT_EQ(b->CurrentPage()->Shapes().Count(), 2);
    auto* pic = dynamic_cast<TBitmapShape*>(b->CurrentPage()->Shapes().Items(1));
    ASSERT_NE(pic, nullptr);
    EXPECT_EQ(pic->ImageFileName(), picture);
    EXPECT_EQ(pic->Bounds(), (TRect{0, 0, 200, 200}));
}

TEST(DtpClipboardX, Xvfb)
{
    if (TestSupport::IsChild())
        GTEST_SKIP();
    TestSupport::TChildResult r;
    QString reason;
    if (!TestSupport::RunSelfOnXvfb(QStringLiteral("DtpClipboardXChild.*"), {QStringLiteral("xclip")}, r, reason))
        GTEST_SKIP() << reason.toStdString();
    EXPECT_EQ(r.ExitCode, 0) << r.Output.toStdString();
    EXPECT_TRUE(r.Output.contains(QStringLiteral("[  PASSED  ] 1 test"))) << r.Output.toStdString();
}

} // namespace
