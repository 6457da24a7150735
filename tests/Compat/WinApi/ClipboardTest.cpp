// The flat clipboard functions and the clipboard object over the pasteboard (offscreen: the
// clipboard of this process).
#include "Compat/WinApi/Clipboard.h"

#include "Compat/Graphics/Bitmap.h"
#include "Compat/WinApi/AtomTable.h"
#include "Platform/Rtl/Persistent.h"
#include "Platform/Ui/ChildProcess.h"
#include "Platform/Ui/Pasteboard.h"

#include <QBuffer>
#include <QClipboard>
#include <QGuiApplication>
#include <QImage>
#include <QImageReader>
#include <QMimeData>

#include <cstring>
#include <functional>
#include <gtest/gtest.h>
#include <zlib.h>

namespace {

// Allocates a block of exactly the bytes' size and copies them in through the lock pointer, with
// no terminator added. The tests free a block themselves only after SetClipboardData refuses it.
HGLOBAL Block(const QByteArray& bytes)
{
    HGLOBAL b = GlobalAlloc(0x2002, size_t(bytes.size()));
    std::memcpy(GlobalLock(b), bytes.constData(), size_t(bytes.size()));
    return b;
}

HGLOBAL TextBlock(const QString& text)
{
    // Includes the terminator: size + 1 UTF-16 units at 2 bytes each, so "ab" gives a 6-byte
    // block.
    return Block(QByteArray(reinterpret_cast<const char*>(text.utf16()), (text.size() + 1) * 2));
}

// Reads the block as UTF-16 up to its terminator.
QString BlockText(HGLOBAL block) { return QString::fromUtf16(static_cast<const char16_t*>(GlobalLock(block))); }

class ClipboardTest : public ::testing::Test {
protected:
    // Each test starts from an empty pasteboard with the standard formats and a private registered
    // format ready.
    void SetUp() override
    {
        RegisterClipboardFormats();
        Ui::TPasteboard::Clear();
        Private = RegisterClipboardFormat(QStringLiteral("Quenvaro Test Data"));
    }
    void TearDown() override
    {
        // Brackets nest, and a failed ASSERT can leave some open. Closing until CloseClipboard
        // fails leaves none open for the next test.
        while (CloseClipboard()) {
        }
    }
    UINT Private = 0;
};

// Writes inside one open/close bracket add up. The first write of a new bracket replaces
// everything, which is why the text is gone after the second bracket.
TEST_F(ClipboardTest, WritesOfOneBracketAddUp)
{
    OpenClipboard(0);
    EXPECT_NE(SetClipboardData(CF_UNICODETEXT, TextBlock(QStringLiteral("Amazing grace"))), nullptr);
    EXPECT_NE(SetClipboardData(Private, Block("\x01\x02\x00\x03")), nullptr);
    CloseClipboard();
    EXPECT_EQ(IsClipboardFormatAvailable(CF_UNICODETEXT), TRUE_BOOL);
    // Only Unicode text was written, yet CF_TEXT is reported as well.
    EXPECT_EQ(IsClipboardFormatAvailable(CF_TEXT), TRUE_BOOL);
    EXPECT_EQ(IsClipboardFormatAvailable(Private), TRUE_BOOL);

    OpenClipboard(0);
    SetClipboardData(Private, Block("x"));
    CloseClipboard();
    EXPECT_EQ(IsClipboardFormatAvailable(CF_UNICODETEXT), FALSE_BOOL);
    OpenClipboard(0);
    HGLOBAL data = GetClipboardData(Private);
    ASSERT_NE(data, nullptr);
    // Block("x") holds a single byte, and reading it back keeps that exact size.
    EXPECT_EQ(GlobalSize(data), 1u);
    CloseClipboard();
}

TEST_F(ClipboardTest, FirstWriteOfNothingEmpties)
{
    Ui::TPasteboard::WriteText(QStringLiteral("old"));
    OpenClipboard(0);
    // A null first write still empties the pasteboard, so the old text is gone and no formats
    // remain.
    EXPECT_EQ(SetClipboardData(0, nullptr), nullptr);
    CloseClipboard();
    EXPECT_EQ(CountClipboardFormats(), 0);
    // A format without a pasteboard type stores nothing; the block stays the caller's.
    OpenClipboard(0);
    HGLOBAL palette = Block("pal");
    EXPECT_EQ(SetClipboardData(CF_PALETTE, palette), nullptr);
    GlobalFree(palette);
    CloseClipboard();
}

TEST_F(ClipboardTest, TextFromAnotherProgram)
{
    // QClipboard takes ownership of the mime data, so it is not deleted here.
    auto* mime = new QMimeData;
    mime->setText(QStringLiteral("Größe"));
    QGuiApplication::clipboard()->setMimeData(mime);
    OpenClipboard(0);
    HGLOBAL wide = GetClipboardData(CF_UNICODETEXT);
    ASSERT_NE(wide, nullptr);
    // "Größe" has five UTF-16 units plus the terminator: 6 * 2 = 12 bytes.
    EXPECT_EQ(GlobalSize(wide), size_t(6 * 2));
    EXPECT_EQ(BlockText(wide), QStringLiteral("Größe"));
    HGLOBAL narrow = GetClipboardData(CF_TEXT);
    ASSERT_NE(narrow, nullptr);
    // CF_TEXT comes back here as the UTF-8 bytes of the text.
    EXPECT_EQ(QByteArray(static_cast<const char*>(GlobalLock(narrow))), QStringLiteral("Größe").toUtf8());
    EXPECT_EQ(GetClipboardData(CF_HDROP), nullptr);
    EXPECT_EQ(GetClipboardData(CF_BITMAP), nullptr);
    CloseClipboard();
}

TEST_F(ClipboardTest, HandedOutBlocksLiveUntilTheOutermostClose)
{
    Clipboard().SetAsText(QStringLiteral("Verse 1"));
    OpenClipboard(0);
    HGLOBAL text = GetClipboardData(CF_UNICODETEXT);
    ASSERT_NE(text, nullptr);
    // Nested and implicit brackets close inside the outer one; the block stays readable.
    OpenClipboard(0);
    CloseClipboard();
    EXPECT_EQ(IsClipboardFormatAvailable(CF_UNICODETEXT), TRUE_BOOL);
    EXPECT_TRUE(Clipboard().HasFormat(CF_UNICODETEXT));
    // Emptying inside the bracket does not free a block that was handed out earlier; it stays
    // readable until the outermost close.
    EXPECT_EQ(EmptyClipboard(), TRUE_BOOL);
    EXPECT_EQ(BlockText(text), QStringLiteral("Verse 1"));
    EXPECT_EQ(CloseClipboard(), TRUE_BOOL);
    // The outer bracket is closed, so one more close fails.
    EXPECT_EQ(CloseClipboard(), FALSE_BOOL);
}

TEST_F(ClipboardTest, CallsWithoutOpenClipboard)
{
    SetLastError(0);
    HGLOBAL b = Block("x");
    EXPECT_EQ(SetClipboardData(CF_UNICODETEXT, b), nullptr);
    EXPECT_EQ(GetLastError(), ERROR_CLIPBOARD_NOT_OPEN);
    GlobalFree(b);
    SetLastError(0);
    EXPECT_EQ(GetClipboardData(CF_UNICODETEXT), nullptr);
    EXPECT_EQ(GetLastError(), ERROR_CLIPBOARD_NOT_OPEN);
    SetLastError(0);
    EXPECT_EQ(EmptyClipboard(), FALSE_BOOL);
    EXPECT_EQ(GetLastError(), ERROR_CLIPBOARD_NOT_OPEN);
    SetLastError(0);
    EXPECT_EQ(EnumClipboardFormats(0), 0u);
    EXPECT_EQ(GetLastError(), ERROR_CLIPBOARD_NOT_OPEN);
}

TEST_F(ClipboardTest, RegisteredFormats)
{
    const UINT id = RegisterClipboardFormat(QStringLiteral("KT Format"));
    EXPECT_GE(id, 0xC000u);
    EXPECT_EQ(RegisterClipboardFormat(QStringLiteral("KT Format")), id);
    // The space and dotted spellings give one id, and the table keeps the dotted name.
    EXPECT_EQ(RegisterClipboardFormat(QStringLiteral("KT.Format")), id);
    EXPECT_EQ(AtomTable().GetName(id), QStringLiteral("KT.Format"));
    // Some names give 0 instead of a new atom, and MIME type names give fixed ids below 0xC000.
    EXPECT_EQ(RegisterClipboardFormat(QStringLiteral("Dummy")), 0u);
    EXPECT_EQ(RegisterClipboardFormat(QStringLiteral("text/plain")), 13u);
    EXPECT_EQ(RegisterClipboardFormat(QStringLiteral("image/png")), 2u);
    EXPECT_EQ(AtomTable().GetName(PictureClipboardFormat()), QStringLiteral("Quenvaro.Picture"));
}

TEST_F(ClipboardTest, EnumeratingFormats)
{
    OpenClipboard(0);
    // An empty pasteboard enumerates nothing, so the first call already returns 0.
    EXPECT_EQ(EnumClipboardFormats(0), 0u);
    CloseClipboard();
    EXPECT_EQ(Clipboard().Formats(0), 0);
    EXPECT_EQ(Clipboard().FormatCount(), 0);

    auto* mime = new QMimeData;
    mime->setData(QStringLiteral("application/x-unknown"), "?");
    mime->setData(QStringLiteral("image/png"), "png");
    mime->setText(QStringLiteral("t"));
    QGuiApplication::clipboard()->setMimeData(mime);
    OpenClipboard(0);
    std::vector<UINT> seen;
    // Each call returns the format after the one passed in, and 0 ends the walk.
    for (UINT f = EnumClipboardFormats(0); f; f = EnumClipboardFormats(f))
        seen.push_back(f);
    CloseClipboard();
    std::sort(seen.begin(), seen.end());
    EXPECT_EQ(seen, (std::vector<UINT>{CF_BITMAP, CF_UNICODETEXT}));   // unknown types passed over
    // FormatCount counts all three pasteboard types, including the unknown one the enumeration
    // skips.
    EXPECT_EQ(Clipboard().FormatCount(), 3);
}

TEST_F(ClipboardTest, PictureFormatFromAnotherProgramsPng)
{
    EXPECT_FALSE(Clipboard().HasFormat(PictureClipboardFormat()));
    auto* mime = new QMimeData;
    // Only the 8-byte PNG header is placed, and that is enough for the picture format to be
    // reported.
    mime->setData(QStringLiteral("image/png"), QByteArray("\x89PNG\r\n\x1a\n", 8));
    QGuiApplication::clipboard()->setMimeData(mime);
    EXPECT_TRUE(Clipboard().HasFormat(PictureClipboardFormat()));
    // Formats no picture class loads do not count.
    Clipboard().SetAsText(QStringLiteral("text"));
    EXPECT_FALSE(Clipboard().HasFormat(PictureClipboardFormat()));
}

QImage Pattern()
{
    QImage image(5, 3, QImage::Format_ARGB32);
    for (int y = 0; y < 3; ++y)
        for (int x = 0; x < 5; ++x)
            image.setPixel(x, y, x == 4 ? qRgba(255, 255 * (y % 2), 0, 128) : qRgba(40 * x, 80 * y, 200, 255));
    return image;
}

void PutOtherProgramsPng(const QByteArray& png)
{
    auto* mime = new QMimeData;
    mime->setData(QStringLiteral("image/png"), png);
    QGuiApplication::clipboard()->setMimeData(mime);
}

TEST_F(ClipboardTest, PicturesToAndFromTheClipboard)
{
    TBitmap bitmap;
    bitmap.FMXBitmap().Assign(Pattern());
    Clipboard().Assign(&bitmap);
    // Another program reads a PNG of the same pixels.
    const QImage other = QImage::fromData(QGuiApplication::clipboard()->mimeData()->data(QStringLiteral("image/png")), "PNG");
    EXPECT_EQ(other.convertToFormat(QImage::Format_ARGB32), Pattern());
    EXPECT_TRUE(Clipboard().HasFormat(PictureClipboardFormat()));
    // Assign opened and closed its own bracket.
    EXPECT_EQ(CloseClipboard(), FALSE_BOOL); // every bracket closed

    TPicture picture;
    // Pasting into a picture makes its graphic a TBitmap that holds the same pixels.
    Clipboard().AssignTo(&picture);
    ASSERT_NE(dynamic_cast<TBitmap*>(picture.Graphic()), nullptr);
    EXPECT_EQ(static_cast<TBitmap*>(picture.Graphic())->ToImage().convertToFormat(QImage::Format_ARGB32), Pattern());
    TBitmap pasted;
    Clipboard().AssignTo(&pasted);
    EXPECT_EQ(pasted.ToImage().convertToFormat(QImage::Format_ARGB32), Pattern());

    // A picture stores its graphic; in one bracket it adds to the text written first.
    Clipboard().Open();
    Clipboard().SetAsText(QStringLiteral("caption"));
    Clipboard().Assign(&picture);
    Clipboard().Close();
    EXPECT_EQ(Clipboard().AsText(), QStringLiteral("caption"));
    EXPECT_TRUE(IsClipboardFormatAvailable(CF_BITMAP));
    // An empty picture stores nothing and empties the clipboard.
    TPicture none;
    // An empty picture writes nothing, and as the first write of its bracket it empties the
    // pasteboard.
    Clipboard().Assign(&none);
    EXPECT_EQ(Clipboard().FormatCount(), 0);
}

// Under a private Xvfb (child run): another X client reads the picture we copied as a PNG.
TEST(ClipboardXChild, XclipReadsOurPicture)
{
    // Runs only as the child that ClipboardX.Xclip starts on a private X server. A direct run
    // skips.
    if (!TestSupport::IsChild())
        GTEST_SKIP() << "runs as a child of ClipboardX.Xclip";
    TBitmap bitmap;
    bitmap.FMXBitmap().Assign(Pattern());
    TPicture picture;
    picture.Assign(&bitmap);
    Clipboard().Assign(&picture);
    // xclip, a separate X client, asks for the clipboard selection as image/png.
    const QByteArray png = TestSupport::RunXclip(
        {QStringLiteral("-o"), QStringLiteral("-selection"), QStringLiteral("clipboard"), QStringLiteral("-t"), QStringLiteral("image/png")});
    EXPECT_EQ(QImage::fromData(png, "PNG").convertToFormat(QImage::Format_ARGB32), Pattern());
}

TEST(ClipboardX, Xclip)
{
    if (TestSupport::IsChild())
        GTEST_SKIP();
    TestSupport::TChildResult r;
    QString reason;
    // Skips with the reason given when the child cannot be run on Xvfb with xclip.
    if (!TestSupport::RunSelfOnXvfb(QStringLiteral("ClipboardXChild.*"), {QStringLiteral("xclip")}, r, reason))
        GTEST_SKIP() << reason.toStdString();
    EXPECT_EQ(r.ExitCode, 0) << r.Output.toStdString();
    // Exit code 0 alone would also pass if the child had skipped. The output must show one test
    // actually passed.
    EXPECT_TRUE(r.Output.contains(QStringLiteral("[  PASSED  ] 1 test"))) << r.Output.toStdString();
}

TEST_F(ClipboardTest, PictureErrorsLeaveTheDestination)
{
    TPicture picture;
    TBitmap bitmap(2, 2);
    picture.Assign(&bitmap);
    // The graphic held before the failures, which must still be held after each one.
    TGraphic* kept = picture.Graphic();
    Clipboard().SetAsText(QStringLiteral("no picture here"));
    struct Case {
        const char* What;
        std::function<void()> Run;
        QString Message;
    };
    // With only text on the clipboard, a picture and a bitmap fail with different messages.
    const Case cases[] = {
        {"picture", [&] { Clipboard().AssignTo(&picture); }, QStringLiteral("Invalid clipboard format")},
        {"bitmap", [&] { Clipboard().AssignTo(&bitmap); }, QStringLiteral("Unsupported clipboard format")},
    };
    for (const Case& c : cases) {
        try {
            c.Run();
            ADD_FAILURE() << c.What << ": no error";
        } catch (const Exception& e) {
            EXPECT_EQ(e.Message(), c.Message) << c.What;
        }
    }
    TIcon icon;
    EXPECT_THROW(Clipboard().AssignTo(&icon), EConvertError);

    // Damaged data and a header that promises a huge image (not decoded) from another program.
    auto be32 = [](uint32_t v) {
        QByteArray bytes;
        for (int shift = 24; shift >= 0; shift -= 8)
            bytes.append(char(v >> shift));
        return bytes;
    };
    // A PNG chunk is the data length, then the type and data, then the CRC-32 of the type and
    // data.
    auto chunk = [&](const QByteArray& type, const QByteArray& data) {
        const QByteArray body = type + data;
        return be32(uint32_t(data.size())) + body +
               be32(uint32_t(crc32(0, reinterpret_cast<const Bytef*>(body.constData()), uInt(body.size()))));
    };
    const QByteArray ihdr("\x00\x01\x86\xa0\x00\x01\x86\xa0\x08\x06\x00\x00\x00", 13); // 100000 x 100000
    QByteArray huge = QByteArray("\x89PNG\r\n\x1a\n", 8) + chunk("IHDR", ihdr) + chunk("IDAT", {}) + chunk("IEND", {});
    QBuffer header(&huge);
    // The reader reports the size from the header alone, so the header is valid and only the size
    // is extreme.
    ASSERT_EQ(QImageReader(&header).size(), QSize(100000, 100000)); // a valid header
    // Both the garbage and the huge image raise EInvalidGraphic. The picture keeps its graphic,
    // the bitmap stays 2 pixels wide, and no bracket is left open.
    for (const QByteArray& png : {QByteArray("\x89PNG\r\n\x1a\ngarbage"), huge}) {
        PutOtherProgramsPng(png);
        EXPECT_THROW(Clipboard().AssignTo(&picture), EInvalidGraphic);
        EXPECT_EQ(picture.Graphic(), kept);
        EXPECT_THROW(Clipboard().AssignTo(&bitmap), EInvalidGraphic);
        EXPECT_EQ(bitmap.Width(), 2);
        EXPECT_EQ(CloseClipboard(), FALSE_BOOL);
    }
}

TEST_F(ClipboardTest, ClipboardObjectText)
{
    Clipboard().SetAsText(QStringLiteral("Hallelujah"));
    EXPECT_EQ(QGuiApplication::clipboard()->text(), QStringLiteral("Hallelujah"));
    EXPECT_EQ(Clipboard().AsText(), QStringLiteral("Hallelujah"));
    char16_t buffer[5];
    // The buffer holds 5 units, so 4 characters plus a terminator are copied and 4 is returned.
    EXPECT_EQ(Clipboard().GetTextBuf(buffer, 5), 4);
    EXPECT_EQ(QString::fromUtf16(buffer), QStringLiteral("Hall"));
    Clipboard().SetTextBuf(u"second");
    EXPECT_EQ(Clipboard().AsText(), QStringLiteral("second"));

    // One bracket: the first write replaces, the second adds.
    Clipboard().Open();
    Clipboard().SetAsText(QStringLiteral("text"));
    Clipboard().SetBuffer(uint16_t(Private), "bytes");
    Clipboard().Close();
    EXPECT_EQ(Clipboard().AsText(), QStringLiteral("text"));
    EXPECT_EQ(Clipboard().GetBuffer(uint16_t(Private)), QByteArray("bytes"));
    // The stored data is 5 bytes, more than the 4 allowed, so an empty array comes back.
    EXPECT_EQ(Clipboard().GetBuffer(uint16_t(Private), 4), QByteArray());   // larger than asked
    // CF_PALETTE has no pasteboard type, so the clipboard object raises EOutOfResources instead of
    // returning null.
    EXPECT_THROW(Clipboard().SetBuffer(CF_PALETTE, "x"), EOutOfResources);
    Ui::TPasteboard::Clear();
    EXPECT_EQ(Clipboard().AsText(), QString());
}

class TClipItem : public TComponent {
public:
    using inherited = TComponent;
    const TClassInfo* ClassType() const override { return ClassOf<TClipItem>(); }
    // Caption is published so that it streams with the component through the clipboard.
    static void DeclareProperties(TPropertyList& p) { p.String("Caption", &TClipItem::Caption); }
    using TComponent::TComponent;
    QString Caption;
};

// A second registered class with no properties, used as the wrong expected class.
class TOtherItem : public TComponent {
public:
    using inherited = TComponent;
    const TClassInfo* ClassType() const override { return ClassOf<TOtherItem>(); }
    using TComponent::TComponent;
};

TEST_F(ClipboardTest, ComponentsOfTheExpectedClassOnly)
{
    RegisterClass<TClipItem>();
    RegisterClass<TOtherItem>();
    TClipItem item;
    item.SetName(QStringLiteral("Item1"));
    item.Caption = QStringLiteral("Shape");
    // Streams the item under the component clipboard format.
    Clipboard().SetComponent(&item);

    TComponent owner;
    // Reads a new copy owned by owner, which must be of the expected class.
    TComponent* copy = Clipboard().GetComponent(&owner, nullptr, ClassOf<TClipItem>());
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(copy->Owner(), &owner);
    EXPECT_EQ(static_cast<TClipItem*>(copy)->Caption, QStringLiteral("Shape"));
    // A different expected class gives null instead of a copy.
    EXPECT_EQ(Clipboard().GetComponent(nullptr, nullptr, ClassOf<TOtherItem>()), nullptr);

    // Another program's damaged stream under the component format: a clear error.
    QByteArray bytes = Clipboard().GetBuffer(ComponentClipboardFormat());
    // Cutting off the last 3 bytes leaves a stream that breaks off part way.
    bytes.chop(3);
    Clipboard().SetBuffer(ComponentClipboardFormat(), bytes);
    EXPECT_THROW(Clipboard().GetComponent(&owner, nullptr, ClassOf<TClipItem>()), EReadError);
    // The failed read added nothing to owner, which still holds only the first copy.
    EXPECT_EQ(owner.ComponentCount(), 1);
}

} // namespace
