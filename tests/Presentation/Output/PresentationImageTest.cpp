// The picture items: fitting into the output, the error page (read back by tesseract), the
// clipboard picture's stream, and the test picture's geometry.
#include "../SongTestSupport.h"

#include "Platform/Rtl/Streams.h"
#include "Presentation/PresentationImage.h"

#include <QProcess>
#include <QStandardPaths>

using SongTest::ImageOf;

namespace {

// Fixture whose Picture helper writes solid-colour files into the fixture's temporary folder, so
// each test loads real files through LoadFromFile.
class PresentationImageTest : public SongTest::SongFixture {
protected:
    // A picture file of w × h: blue, so the bars (black) stand out.
    QString Picture(const QString& name, int32_t w, int32_t h)
    {
        TBitmap32 picture;
        picture.SetSize(w, h);
        // The colour value has red in the low byte, as the NDI test's own comment states, so
        // 0xFF0000 is the blue that IsBlue accepts.
        picture.Clear(0xFF0000);
        const QString file = TempPath(name);
        picture.SaveToFile(file);
        return file;
    }
};

// Tolerant check: any strongly blue pixel passes. IsBlack ignores alpha and demands that all three
// channels be exactly zero.
bool IsBlue(QRgb p) { return qBlue(p) > 200 && qRed(p) < 50 && qGreen(p) < 50; }
bool IsBlack(QRgb p) { return (p & 0xFFFFFF) == 0; }

// Saves the image and runs tesseract on it, returning the text it read. After a two-minute timeout
// it kills the process and returns a marker text, so the contains checks fail and show that marker
// instead of hanging.
QString Ocr(const QImage& image, const QString& file)
{
    image.save(file);
    QProcess p;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // Keeps tesseract's OpenMP work to a single thread.
    env.insert(QStringLiteral("OMP_THREAD_LIMIT"), QStringLiteral("1"));
    p.setProcessEnvironment(env);
    // The "stdout" output base makes tesseract print the recognised text instead of writing it to
    // a file.
    p.start(QStringLiteral("tesseract"), {file, QStringLiteral("stdout"), QStringLiteral("-l"), QStringLiteral("eng")});
    if (!p.waitForFinished(120000)) {
        p.kill();
        p.waitForFinished(5000);
        return QStringLiteral("<timed out>");
    }
    return QString::fromUtf8(p.readAllStandardOutput());
}

} // namespace

// Worked numbers: 400×300 into 320×180 scales by 180/300 = 0.6 to 240 wide, leaving (320−240)/2 =
// 40 on each side. 1600×900 into 400×300 scales by 0.25 to 225 high; the top (300−225)/2 = 37.5 is
// kept as 37 and the bottom is 37+225 = 262. With fit set, the rectangle is the whole output
// whatever the aspect.
TEST(PresentationImageFit, TargetRectangles)
{
    struct Row {
        const char* name;
        int32_t pw, ph, w, h;
        bool fit;
        TRect expected;
    };
    const Row rows[] = {
        {"4:3 on 16:9: bars left and right", 400, 300, 320, 180, false, {40, 0, 280, 180}},
        {"16:9 on 4:3: bars above and below", 1600, 900, 400, 300, false, {0, 37, 400, 262}},
        {"same aspect fills", 640, 360, 320, 180, false, {0, 0, 320, 180}},
        {"fit to screen fills", 400, 300, 320, 180, true, {0, 0, 320, 180}},
    };
    for (const Row& r : rows) {
        const TRect got = TPresentationImageBase::TargetRect(r.pw, r.ph, r.w, r.h, r.fit);
        EXPECT_EQ(std::tuple(got.Left, got.Top, got.Right, got.Bottom),
                  std::tuple(r.expected.Left, r.expected.Top, r.expected.Right, r.expected.Bottom))
            << r.name;
    }
}

TEST_F(PresentationImageTest, PicturesOnOutputs)
{
    TPresentationImage wide;
    ASSERT_TRUE(wide.LoadFromFile(Picture("wide.png", 160, 90)));
    EXPECT_EQ(wide.Count(), 1);
    // Page −1 gives no bitmap at all. Page 7 below still renders, although Count is 1.
    EXPECT_EQ(wide.Render(400, 300, -1, {}, BGKeyNotSet), nullptr);

    // 16:9 on 4:3: black above and below, the picture between.
    QImage out = ImageOf(wide.Render(400, 300, 1, {}, BGKeyNotSet));
    // 160×90 into 400×300 becomes 400×225, lying between rows 37 and 262. So rows 10 and 290 are
    // bars, and column 2 is picture because the width is filled.
    EXPECT_TRUE(IsBlack(out.pixel(200, 10)));
    EXPECT_TRUE(IsBlue(out.pixel(200, 150)));
    EXPECT_TRUE(IsBlack(out.pixel(200, 290)));
    EXPECT_TRUE(IsBlue(out.pixel(2, 150)));

    // 4:3 on 16:9: black left and right.
    TPresentationImage square;
    square.LoadFromFile(Picture("square.png", 120, 90));
    out = ImageOf(square.Render(320, 180, 7, {}, BGKeyNotSet));
    // 120×90 into 320×180 becomes 240×180, from x 40 to 280. So columns 10 and 310 are bars, and
    // row 2 is picture because the height is filled.
    EXPECT_TRUE(IsBlack(out.pixel(10, 90)));
    EXPECT_TRUE(IsBlue(out.pixel(160, 90)));
    EXPECT_TRUE(IsBlack(out.pixel(310, 90)));
    EXPECT_TRUE(IsBlue(out.pixel(160, 2)));

    // Fit to screen: every pixel is the picture.
    square.SetFitToScreen(true);
    out = ImageOf(square.Render(320, 180, 1, {}, BGKeyNotSet));
    // The corners, and the points where the bars would be with fitting off, all show the picture,
    // because 120×90 is stretched to 320×180.
    for (QPoint p : {QPoint(0, 0), QPoint(319, 179), QPoint(5, 90), QPoint(314, 90)})
        EXPECT_TRUE(IsBlue(out.pixel(p))) << p.x() << "," << p.y();
}

TEST_F(PresentationImageTest, MissingPictureShowsTheErrorPage)
{
    const QString tesseract = QStandardPaths::findExecutable(QStringLiteral("tesseract"));
    ASSERT_FALSE(tesseract.isEmpty()) << "tesseract-ocr (scripts/deps.txt) is not installed";
    TPresentationImage image;
    // A file that does not exist still loads as one item. It then holds no bitmap but a metafile,
    // the error page, and the image cache keeps the message.
    ASSERT_TRUE(image.LoadFromFile(TempPath("vanished-picture.png")));
    EXPECT_EQ(image.Count(), 1);
    ASSERT_EQ(image.MyBitmap(), nullptr);
    ASSERT_NE(image.MyMetaFile(), nullptr);
    const QString message = ImageCache().ErrorMsg();
    ASSERT_FALSE(message.isEmpty());

    const QImage page = ImageOf(image.Render(1024, 768, 1, {}, BGKeyNotSet));
    // White text on the black output.
    int white = 0;
    // Samples every second pixel in both directions, 512×384 samples on the 1024×768 page. More
    // than 50 pure white samples show that text was drawn.
    for (int y = 0; y < page.height(); y += 2)
        for (int x = 0; x < page.width(); x += 2)
            white += (page.pixel(x, y) & 0xFFFFFF) == 0xFFFFFF;
    EXPECT_GT(white, 50);
    const QString read = Ocr(page, TempPath("error.png"));
    EXPECT_TRUE(read.contains(QStringLiteral("Error"))) << read.toStdString();
    // The message's longest word, which holds the file name the cache names.
    EXPECT_TRUE(read.contains(QStringLiteral("vanished-picture"))) << "read: " << read.toStdString()
                                                                   << "\nmessage: " << message.toStdString();
}

// The pasted data is written as BMP but saved back as PNG, which is checked by the eight-byte PNG
// signature. Reloaded into a second item, the PNG must give the same pixels.
TEST_F(PresentationImageTest, ClipboardPictureStreamsAsPng)
{
    TBitmap32 source;
    source.SetSize(30, 20);
    source.Clear(0x00FF00);
    // In TBitmap32's colour order, 0x0000FF is red and 0x00FF00 is green. Hence QRgb 0xFF0000 at
    // (2,2) in the filled left strip and 0x00FF00 at (20,2).
    source.FillRectS(0, 0, 10, 20, 0x0000FF);
    TMemoryStream pasted;
    source.SaveToStreamBMP(pasted); // read back whatever format the graphics layer detects
    pasted.SetPosition(0);

    TPresentationClipboardImage item;
    item.LoadFromStream(pasted);
    EXPECT_EQ(item.Count(), 1);
    TMemoryStream saved;
    item.SaveToStream(saved);
    // More than 8 bytes are needed so the 8-byte read from Memory below stays inside the data.
    ASSERT_GT(saved.Size(), 8);
    EXPECT_EQ(QByteArray(saved.Memory(), 8), QByteArray("\x89PNG\r\n\x1A\n", 8));

    saved.SetPosition(0);
    TPresentationClipboardImage back;
    back.LoadFromStream(saved);
    const QImage a = item.Image()->ToImage().convertToFormat(QImage::Format_ARGB32);
    const QImage b = back.Image()->ToImage().convertToFormat(QImage::Format_ARGB32);
    EXPECT_EQ(a, b);
    EXPECT_EQ(b.pixel(2, 2) & 0xFFFFFF, 0xFF0000u);
    EXPECT_EQ(b.pixel(20, 2) & 0xFFFFFF, 0x00FF00u);

    // An empty item writes nothing; damaged data leaves the item as it was.
    TPresentationClipboardImage empty;
    TMemoryStream none;
    empty.SaveToStream(none);
    EXPECT_EQ(none.Size(), 0);
    TMemoryStream damaged;
    // A valid PNG signature followed by junk. Loading it must throw, and the item keeps its former
    // picture, which is compared against b afterwards.
    damaged.WriteBytes(QByteArray("\x89PNG\r\n\x1A\nbroken", 14));
    damaged.SetPosition(0);
    EXPECT_ANY_THROW(back.LoadFromStream(damaged));
    EXPECT_EQ(back.Image()->ToImage().convertToFormat(QImage::Format_ARGB32), b);
}

TEST_F(PresentationImageTest, TestPictureGeometry)
{
    TPresentationTestScreen screen;
    screen.SetVersionInfo(QStringLiteral("6.04i"));
    for (const QSize size : {QSize(1500, 900), QSize(1024, 768)}) {
        const QImage out = ImageOf(screen.Render(size.width(), size.height(), 5, {}, BGKeyNotSet));
        const int h = size.height();
        // Green text only: the version line.
        const QRect text = MarkupTest::InkBox(out, [](QRgb p) { return qGreen(p) > 200 && qRed(p) < 80 && qBlue(p) < 80; });
        ASSERT_FALSE(text.isEmpty());
        // For 900 high: top = round(99.9) = 100, bottom limit 100+60+2 = 162, least text height
        // 30. For 768 high: top = round(85.248) = 85, limit 85+51+2 = 138, least height 25. The
        // centre may be off by width/50, that is 30 or 20 pixels.
        const int top = int(std::lround(h * 0.111));
        EXPECT_GE(text.top(), top) << size.width();
        EXPECT_LE(text.bottom(), top + h / 15 + 2) << size.width();
        EXPECT_GE(text.height(), h / 15 / 2) << "capitals of a font 1/15 of the height";
        EXPECT_NEAR(text.center().x(), size.width() / 2, size.width() / 50);
        // The red frame and diagonals.
        EXPECT_GT(qRed(out.pixel(1, h / 2)), 200);
        // (w/4, h/4) lies on the diagonal from the top-left to the bottom-right corner; (1, h/2)
        // lies on the left edge of the frame.
        EXPECT_GT(qRed(out.pixel(size.width() / 4, h / 4)), 200);
    }
    // RenderMetaFile returns the same pointer that MetaFile then reports.
    TMetafile* meta = screen.RenderMetaFile();
    ASSERT_NE(meta, nullptr);
    EXPECT_EQ(meta, screen.MetaFile());
}

// A pasted picture kept in a schedule entry comes back through the class registry by its name.
TEST_F(PresentationImageTest, ClipboardPictureIsRecreatedByItsClassName)
{
    RegisterPresentationObjectClasses();
    // Registration must run first; finding the song class shows that the registry is filled.
    EXPECT_GE(RegisteredPresentationObjects().Find(QStringLiteral("TPresentationSong")), 0);
    TBitmap32 source;
    source.SetSize(8, 6);
    source.Clear(0x00FFFF);
    TMemoryStream png;
    source.SaveToStreamPng(png);
    png.SetPosition(0);
    TPresentationClipboardImage pasted;
    pasted.LoadFromStream(png);
    TMemoryStream entry;
    pasted.SaveToStream(entry);
    // The object is built from the class name and the saved entry stream alone, with no reference
    // to the pasted item.
    std::unique_ptr<TPresentationObject> item = CreatePresentationObject(QStringLiteral("TPresentationClipboardImage"), entry);
    ASSERT_TRUE(item);
    EXPECT_EQ(item->ClassName(), QStringLiteral("TPresentationClipboardImage"));
    const QImage out = ImageOf(item->Render(16, 12, 1, {}, BGKeyNotSet));
    // 0x00FFFF is yellow in TBitmap32 order and reads back as QRgb 0xFFFF00. The 8×6 picture fills
    // 16×12 because the aspects match, so the centre (8,6) is picture.
    EXPECT_EQ(out.pixel(8, 6) & 0xFFFFFF, 0xFFFF00u);
}
