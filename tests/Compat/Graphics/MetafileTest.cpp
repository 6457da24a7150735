// Metafiles: what a metafile canvas records plays back as the same calls drawn straight onto a
// bitmap, text is drawn anew at the target's size, pages are kept apart, and the PDF bytes are
// checked by qpdf and poppler.
#include "Compat/Graphics/Metafile.h"

#include "Compat/Graphics/Bitmap.h"
#include "Compat/Graphics/CanvasHelper.h"
#include "Compat/Graphics/FontLayout.h"
#include "Platform/Ui/TextShaper.h"

#include <QDir>
#include <QImage>
#include <QPainter>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cmath>

namespace {

QString TestFamily()
{
    // The font file is registered only once per process, and the family name it returns is reused.
    // An empty name means registration failed, which only the first playback test asserts against.
    static const QString family =
        Ui::AddApplicationFontFile(QStringLiteral("/usr/share/fonts/truetype/liberation/LiberationSans-Regular.ttf"));
    return family;
}

// A page of shapes, a picture and text in two sizes (one drawn through the glyph images above
// 64 px, one through Qt's glyphs), drawn with the canvas operations a page uses.
void DrawSamplePage(TCanvasQuartzEx& canvas, double k = 1)
{
    canvas.BeginScene();
    // The background covers the whole page scaled by k, so no pixel is left unpainted at any
    // scale.
    canvas.FillRect2(TRectF{0, 0, float(800 * k), float(600 * k)}, 0xFF203040);
    canvas.Fill().Color = 0xFFE0A020;
    canvas.FillEllipse(QRectF(50 * k, 40 * k, 200 * k, 120 * k), 1);
    canvas.Stroke().Color = 0xFF20C040;
    canvas.Stroke().Thickness = float(3 * k);
    canvas.DrawLine(QPointF(10 * k, 500 * k), QPointF(700 * k, 560 * k), 1);
    Ui::TPlatformBitmap picture(4, 4);
    picture.Clear(0xFF0000FF);
    // The 4 × 4 source is stretched twenty times, onto an 80 × 80 square.
    canvas.DrawBitmap(picture, QRectF(0, 0, 4, 4), QRectF(600 * k, 50 * k, 80 * k, 80 * k), 1, true);
    auto big = FontLayoutManager().GetFontLayout(TestFamily(), 0, float(72 * k));
    // Text is drawn on the canvas's context rather than through a canvas method, so recording has
    // to capture what reaches the context directly as well. With k = 1, lround gives the exact
    // integer positions.
    big->TextOut(*canvas.Context(), int(std::lround(40 * k)), int(std::lround(200 * k)), QStringLiteral("Amazing Grace"), clWhite);
    auto small = FontLayoutManager().GetFontLayout(TestFamily(), 0, float(24 * k));
    small->TextOut(*canvas.Context(), int(std::lround(40 * k)), int(std::lround(360 * k)), QStringLiteral("how sweet the sound"), clYellow);
    canvas.EndScene();
}

// The metafile of one sample page of 800 × 600.
std::unique_ptr<TMetafile> SampleMetafile()
{
    auto metafile = std::make_unique<TMetafile>();
    metafile->SetWidth(800);
    metafile->SetHeight(600);
    {
        // The braces destroy the canvas before the metafile is returned, so playback only starts
        // after recording has ended.
        TMetafileCanvas canvas(metafile.get(), 0);
        DrawSamplePage(canvas);
    }
    return metafile;
}

QImage Play(TMetafile& metafile, int w, int h)
{
    TBitmap bitmap(w, h);
    bitmap.Canvas().BeginScene();
    // Play starts from opaque black, so a page that draws nothing reads as black.
    bitmap.Canvas().Clear(0xFF000000);
    bitmap.Canvas().EndScene();
    TCanvasCHelper(bitmap.Canvas()).StretchDraw(TRect{0, 0, w, h}, &metafile);
    // The result is converted to ARGB32 because QImage equality also compares formats.
    return bitmap.ToImage().convertToFormat(QImage::Format_ARGB32);
}

// Mean absolute difference of the channels, 0..255.
double MeanDifference(const QImage& a, const QImage& b)
{
    QImage x = a.convertToFormat(QImage::Format_ARGB32), y = b.convertToFormat(QImage::Format_ARGB32);
    // Images of different sizes return the maximum, 255, so any threshold check fails.
    if (x.size() != y.size())
        return 255;
    double sum = 0;
    for (int row = 0; row < x.height(); ++row) {
        auto* p = reinterpret_cast<const QRgb*>(x.constScanLine(row));
        auto* q = reinterpret_cast<const QRgb*>(y.constScanLine(row));
        for (int col = 0; col < x.width(); ++col)
            sum += std::abs(qRed(p[col]) - qRed(q[col])) + std::abs(qGreen(p[col]) - qGreen(q[col])) +
                   std::abs(qBlue(p[col]) - qBlue(q[col]));
    }
    return sum / (3.0 * x.width() * x.height());
}

QString RunTool(const QString& program, const QStringList& args, int* rc = nullptr)
{
    QProcess p;
    p.start(program, args);
    // The wait is capped at 60 seconds. A crashed tool reports −1 instead of an exit code.
    p.waitForFinished(60000);
    if (rc)
        *rc = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
    // Standard output and standard error are joined, so a failing check prints the tool's
    // complaint.
    return QString::fromUtf8(p.readAllStandardOutput() + p.readAllStandardError());
}

} // namespace

TEST(Metafile, PlaybackAtOneToOneGivesThePixelsOfDirectDrawing)
{
    ASSERT_FALSE(TestFamily().isEmpty());
    auto metafile = SampleMetafile();
    TBitmap direct(800, 600);
    direct.Canvas().BeginScene();
    direct.Canvas().Clear(0xFF000000);
    direct.Canvas().EndScene();
    DrawSamplePage(direct.Canvas());
    QImage expected = direct.ToImage().convertToFormat(QImage::Format_ARGB32);
    QImage played = Play(*metafile, 800, 600);
    // The comparison is exact. The mean difference is only there to explain a failure.
    EXPECT_EQ(played, expected) << "mean difference " << MeanDifference(played, expected);
}

TEST(Metafile, TextIsDrawnAnewAtTheTargetSize)
{
    // Recorded at 1365 × 768, played at 1920 × 1080: the text must look as if drawn at the larger
    // size, not as a stretched raster.
    const double k = 1080.0 / 768.0;
    auto metafile = std::make_unique<TMetafile>();
    metafile->SetWidth(1365);
    metafile->SetHeight(768);
    auto layout = FontLayoutManager().GetFontLayout(TestFamily(), 0, 56);
    {
        TMetafileCanvas canvas(metafile.get(), 0);
        layout->TextOut(*canvas.Context(), 64, 256, QStringLiteral("Great is thy faithfulness"), clWhite);
    }
    QImage played = Play(*metafile, 1920, 1080);

    TBitmap direct(1920, 1080);
    direct.Canvas().BeginScene();
    direct.Canvas().Clear(0xFF000000);
    auto scaled = FontLayoutManager().GetFontLayout(TestFamily(), 0, float(56 * k));
    // The same baseline: (256 + ascent) scaled, less the scaled font's own ascent.
    int y = int(std::lround((256 + layout->Ascent()) * k - scaled->Ascent()));
    scaled->TextOut(*direct.Canvas().Context(), int(std::lround(64 * 1920.0 / 1365)), y, QStringLiteral("Great is thy faithfulness"), clWhite);
    direct.Canvas().EndScene();
    QImage expected = direct.ToImage().convertToFormat(QImage::Format_ARGB32);

    // The page recorded as pixels at the reference size and stretched: what a raster recording gives.
    TBitmap small(1365, 768);
    small.Canvas().BeginScene();
    small.Canvas().Clear(0xFF000000);
    layout->TextOut(*small.Canvas().Context(), 64, 256, QStringLiteral("Great is thy faithfulness"), clWhite);
    small.Canvas().EndScene();
    // Smooth scaling of the small page is the best a pixel recording could do, and it serves as
    // the reference the played text must beat.
    QImage raster = small.ToImage().scaled(1920, 1080, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);

    double playedDiff = MeanDifference(played, expected);
    double rasterDiff = MeanDifference(raster, expected);
    EXPECT_LT(playedDiff, 0.5);
    // The played text must be close to the direct drawing in absolute terms and also at least
    // twice as close as the stretched raster.
    EXPECT_LT(playedDiff, rasterDiff / 2) << playedDiff << " vs " << rasterDiff;
}

TEST(Metafile, ASquarePageFillsAWideRectangle)
{
    auto metafile = std::make_unique<TMetafile>();
    metafile->SetWidth(100);
    metafile->SetHeight(100);
    {
        TMetafileCanvas canvas(metafile.get(), 0);
        canvas.FillRect2(TRectF{0, 0, 50, 100}, 0xFFFF0000);
        canvas.FillRect2(TRectF{50, 0, 100, 100}, 0xFF0000FF);
    }
    // The square page is stretched, not letterboxed: red fills x 0..99 and blue fills 100..199
    // over the full height.
    QImage played = Play(*metafile, 200, 100);
    EXPECT_EQ(played.pixel(5, 50), qRgb(255, 0, 0));
    EXPECT_EQ(played.pixel(95, 50), qRgb(255, 0, 0));
    EXPECT_EQ(played.pixel(105, 50), qRgb(0, 0, 255));
    EXPECT_EQ(played.pixel(195, 99), qRgb(0, 0, 255));
}

TEST(Metafile, PagesAndThePdfBytes)
{
    auto metafile = std::make_unique<TMetafile>();
    metafile->SetWidth(800);
    metafile->SetHeight(600);
    // MMWidth stays 0 until a canvas is opened; the canvas then takes it from Width and Height.
    EXPECT_EQ(metafile->MMWidth(), 0);
    {
        TMetafileCanvas canvas(metafile.get(), 0);
        EXPECT_EQ(metafile->MMWidth(), 800);
        EXPECT_EQ(metafile->MMHeight(), 600);
        DrawSamplePage(canvas);
        // Each NewPage starts one more page, so the recording ends with three pages.
        canvas.NewPage();
        canvas.FillRect2(TRectF{0, 0, 800, 600}, 0xFF00FF00);
        canvas.NewPage();
        canvas.FillRect2(TRectF{0, 0, 800, 600}, 0xFFFF00FF);
    }
    EXPECT_EQ(metafile->Width(), 800);
    EXPECT_EQ(metafile->Height(), 600);
    EXPECT_EQ(metafile->PageCount(), 3);
    // Pages are numbered from 1. Page 4 is past the end, so Play's black background shows through.
    metafile->SetCurrentPage(3);
    EXPECT_EQ(Play(*metafile, 80, 60).pixel(40, 30), qRgb(255, 0, 255));
    metafile->SetCurrentPage(2);
    EXPECT_EQ(Play(*metafile, 80, 60).pixel(40, 30), qRgb(0, 255, 0));
    metafile->SetCurrentPage(4);
    EXPECT_EQ(Play(*metafile, 80, 60).pixel(40, 30), qRgb(0, 0, 0)) << "a page that is not there draws nothing";
    // Page 1 is restored so that the playback compared with poppler below is the first page.
    metafile->SetCurrentPage(1);

    QTemporaryDir dir;
    const QString pdf = dir.filePath(QStringLiteral("page.pdf"));
    {
        // The stream is scoped so that the file is closed before the tools read it.
        TFileStream out(pdf, fmCreate);
        metafile->SaveToStream(out);
    }
    int rc = -1;
    QString check = RunTool(QStringLiteral("qpdf"), {QStringLiteral("--check"), pdf}, &rc);
    EXPECT_EQ(rc, 0) << check.toStdString();
    QString info = RunTool(QStringLiteral("pdfinfo"), {pdf});
    EXPECT_TRUE(info.contains(QRegularExpression(QStringLiteral("Pages:\\s+3\\b")))) << info.toStdString();
    // 800 × 600 points means one point per pixel, which is why pdftoppm at 72 dpi gives an 800 ×
    // 600 image.
    EXPECT_TRUE(info.contains(QRegularExpression(QStringLiteral("Page size:\\s+800 x 600 pts")))) << info.toStdString();

    // Poppler's rendering of page 1 matches our playback.
    RunTool(QStringLiteral("pdftoppm"), {QStringLiteral("-r"), QStringLiteral("72"), QStringLiteral("-f"), QStringLiteral("1"),
                                     QStringLiteral("-l"), QStringLiteral("1"), QStringLiteral("-png"), pdf,
                                     dir.filePath(QStringLiteral("p"))});
    QStringList pngs = QDir(dir.path()).entryList({QStringLiteral("p*.png")});
    ASSERT_EQ(pngs.size(), 1);
    QImage poppler(dir.filePath(pngs.first()));
    ASSERT_EQ(poppler.size(), QSize(800, 600));
    // The tolerance of 2.0 allows for differences between two rasterizers.
    EXPECT_LT(MeanDifference(poppler, Play(*metafile, 800, 600)), 2.0);

    // Saved and loaded: the same bytes and pages, drawn through the PDF renderer.
    TMemoryStream saved;
    metafile->SaveToStream(saved);
    saved.SetPosition(0);
    TMetafile loaded;
    loaded.LoadFromStream(saved);
    TMemoryStream again;
    loaded.SaveToStream(again);
    // Identical bytes on saving again show that loading keeps the PDF data unchanged.
    EXPECT_EQ(again.Bytes(), saved.Bytes());
    EXPECT_EQ(loaded.PageCount(), 3);
    EXPECT_EQ(loaded.Width(), 800);
    loaded.SetCurrentPage(2);
    EXPECT_EQ(Play(loaded, 80, 60).pixel(40, 30), qRgb(0, 255, 0));
}

TEST(Metafile, EmptyAndReplacedData)
{
    // A new metafile is empty and draws and streams without raising.
    TMetafile empty;
    EXPECT_TRUE(empty.Empty());
    TBitmap bitmap(10, 10);
    EXPECT_NO_THROW(TCanvasCHelper(bitmap.Canvas()).Draw(0, 0, &empty));
    TMemoryStream nothing;
    empty.SaveToStream(nothing);
    // An empty metafile writes nothing at all.
    EXPECT_EQ(nothing.Size(), 0);
    empty.SetWidth(20);
    // Setting a width alone is enough to make the metafile non-empty.
    EXPECT_FALSE(empty.Empty());

    // Replacing the data of an unshared metafile counts its pages anew.
    auto three = std::make_unique<TMetafile>();
    three->SetWidth(10);
    three->SetHeight(10);
    {
        TMetafileCanvas canvas(three.get(), 0);
        canvas.NewPage();
        // Two NewPage calls give three pages even though nothing is drawn on any of them.
        canvas.NewPage();
    }
    auto one = std::make_unique<TMetafile>();
    one->SetWidth(10);
    one->SetHeight(10);
    { TMetafileCanvas canvas(one.get(), 0); }
    EXPECT_EQ(three->PageCount(), 3);
    // The handle is the PDF byte data, as the QByteArray passed to SetHandle below also shows.
    three->SetHandle(one->Handle());
    EXPECT_EQ(three->PageCount(), 1);

    // A shared image is copied before it changes.
    TMetafile shared;
    shared.Assign(one.get());
    // Assign left shared the data of one, so changing shared must not reach one. Bytes that are
    // not a PDF count as zero pages.
    shared.SetHandle(QByteArray("not a pdf"));
    EXPECT_EQ(one->PageCount(), 1);
    EXPECT_EQ(shared.PageCount(), 0);
    // A metafile with zero pages still draws without raising.
    EXPECT_NO_THROW(TCanvasCHelper(bitmap.Canvas()).Draw(0, 0, &shared));
}
