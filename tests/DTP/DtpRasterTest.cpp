// The page drawn by the document against an outside rasteriser (librsvg's rsvg-convert, from an
// SVG that layout_tool.py makes from the same file by the layout's geometry), and its text read
// back by tesseract.
#include "DtpTestSupport.h"

#include <QFile>
#include <gtest/gtest.h>

using namespace QVdtp;

namespace {

// Path of the Python helper, whose svg subcommand draws the same layout as SVG.
const QString Tool = QStringLiteral(QV_SOURCE_DIR "/tests/DTP/layout_tool.py");

// Whether the 3 × 3 neighbourhood of (x, y) holds more than one colour (an edge).
bool NearEdge(const QImage& img, int x, int y)
{
    const QRgb c = img.pixel(x, y);
    for (int dy = -1; dy <= 1; ++dy)
        for (int dx = -1; dx <= 1; ++dx) {
            const int nx = x + dx, ny = y + dy;
            if (nx < 0 || ny < 0 || nx >= img.width() || ny >= img.height())
                continue;
            const QRgb n = img.pixel(nx, ny);
            // The summed absolute channel difference must exceed 24. Neighbours outside the image
            // are skipped, so border pixels compare only with the neighbours they have.
            if (std::abs(qRed(n) - qRed(c)) + std::abs(qGreen(n) - qGreen(c)) + std::abs(qBlue(n) - qBlue(c)) > 24)
                return true;
        }
    return false;
}

TEST(DtpRaster, FiguresMatchLibrsvg)
{
    const QString python = DtpTest::Which(QStringLiteral("python3")), rsvg = DtpTest::Which(QStringLiteral("rsvg-convert"));
    if (python.isEmpty() || rsvg.isEmpty())
        GTEST_SKIP() << "python3 or rsvg-convert is not installed (Debian packages python3, librsvg2-bin)";
    QTemporaryDir dir;
    const QString layout = dir.filePath(QStringLiteral("figures.qvdtp"));
    {
        QFile f(layout);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        // Seven shapes cover fill and border colours, border widths 1 and 3, a line, an arrow
        // whose Top is below its Bottom, a star and a rectangle rotated by 0.4.
        f.write(R"({"Pages": [{"pageclass": "TPage", "Width": 960, "Height": 540, "BackgroundColor": "#F0F0F0", "Shapes": [
  {"shapeclass": "TRectangleShape", "Left": 40, "Top": 40, "Right": 240, "Bottom": 160, "FillColor": "#FFCC00", "Color": "#0000FF", "BorderWidth": 1},
  {"shapeclass": "TRectangleShape", "Left": 300, "Top": 60, "Right": 420, "Bottom": 200, "FillColor": "#00AA00", "Color": "#000000", "BorderWidth": 3},
  {"shapeclass": "TEllipseShape", "Left": 480, "Top": 40, "Right": 700, "Bottom": 180, "FillColor": "#FF0000", "Color": "#000080", "BorderWidth": 1},
  {"shapeclass": "TLineShape", "Left": 40, "Top": 250, "Right": 400, "Bottom": 330, "Color": "#800080"},
  {"shapeclass": "TArrowShape", "Left": 450, "Top": 300, "Right": 700, "Bottom": 260, "Color": "#004040"},
  {"shapeclass": "TStarShape", "Left": 740, "Top": 40, "Right": 920, "Bottom": 220, "FillColor": "#8080FF", "Color": "#000000"},
  {"shapeclass": "TRectangleShape", "Left": 200, "Top": 380, "Right": 400, "Bottom": 500, "FillColor": "#00CCCC", "Color": "#000000", "Rotation": 0.4}
]}]})");
    }
    // Drawn at 1920 by 1080, the size also passed to the svg subcommand, so both pictures can be
    // compared pixel by pixel.
    auto doc = DtpTest::MakeDocument(1920, 1080);
    doc->SetWorkSpaceColor(0x808080);
    doc->LoadFromFile(layout);
    doc->ZoomPageNoAspect();
    const QImage ours = DtpTest::Render(*doc);

    const QString svg = dir.filePath(QStringLiteral("figures.svg")), png = dir.filePath(QStringLiteral("figures.png"));
    ASSERT_EQ(TestSupport::RunToolServingEvents(python, {Tool, QStringLiteral("svg"), layout, QStringLiteral("1920"),
                                                         QStringLiteral("1080"), svg}).ExitCode, 0);
    ASSERT_EQ(TestSupport::RunToolServingEvents(rsvg, {QStringLiteral("-o"), png, svg}).ExitCode, 0);
    QImage theirs(png);
    ASSERT_FALSE(theirs.isNull());
    // Converted to RGB32 so pixel() returns the same form for both images.
    theirs = theirs.convertToFormat(QImage::Format_RGB32);
    // Sizes must match, because the loop reads both images at the same coordinates.
    ASSERT_EQ(theirs.size(), ours.size());

    qint64 differ = 0;
    for (int y = 0; y < ours.height(); ++y)
        for (int x = 0; x < ours.width(); ++x) {
            const QRgb a = ours.pixel(x, y), b = theirs.pixel(x, y);
            // A pixel differs when the summed channel difference exceeds 48 and it lies away from
            // an edge in both images, so differences along outlines are not counted.
            const int d = std::abs(qRed(a) - qRed(b)) + std::abs(qGreen(a) - qGreen(b)) + std::abs(qBlue(a) - qBlue(b));
            if (d > 48 && !NearEdge(ours, x, y) && !NearEdge(theirs, x, y))
                ++differ;
        }
    // Both pictures are written to the working directory when any pixel differs, or always when
    // QV_DTP_KEEP is set.
    if (differ > 0 || qEnvironmentVariableIsSet("QV_DTP_KEEP")) {
        ours.save(QStringLiteral("dtp-raster-ours.png"));
        theirs.save(QStringLiteral("dtp-raster-librsvg.png"));
    }
    // Records the count as a property of the test result.
    RecordProperty("differing", int(differ));
    // Up to 50 differing pixels are tolerated.
    EXPECT_LE(differ, 50) << "pixels that differ away from edges (pictures written beside the test program)";
}

TEST(DtpRaster, TesseractReadsTextAndMarkup)
{
    const QString tesseract = DtpTest::Which(QStringLiteral("tesseract"));
    if (tesseract.isEmpty())
        GTEST_SKIP() << "tesseract is not installed (Debian packages tesseract-ocr, tesseract-ocr-eng)";
    auto doc = DtpTest::MakeDocument(1280, 720);
    TPage& page = *doc->CurrentPage();
    // White text on a black background.
    page.SetBackgroundColor(0x000000);
    auto* text = static_cast<TTextShape*>(page.Shapes().AddShape(ClassOf<TTextShape>()));
    text->SetVisible(true);
    text->SetBounds(TRect{40, 40, 900, 200});
    // DtpTest::Family() supplies the font family for both shapes.
    text->SetFontName(DtpTest::Family());
    text->SetFontSize(40);
    text->SetColor(clWhite);
    text->SetText(QStringLiteral("Amazing grace how sweet"));
    auto* html = static_cast<TQVHtmlTextShape*>(page.Shapes().AddShape(ClassOf<TQVHtmlTextShape>()));
    html->SetVisible(true);
    html->SetBounds(TRect{40, 300, 900, 500});
    // The HTML shape names the same family inside its markup and puts an h:60 tag before its text.
    html->SetHTML(QStringLiteral("<font:") + DtpTest::Family() + QStringLiteral("><h:60>the sound that saved"));
    doc->ZoomPageNoAspect();
    const QImage img = DtpTest::Render(*doc);
    QTemporaryDir dir;
    const QString png = dir.filePath(QStringLiteral("page.png"));
    ASSERT_TRUE(img.save(png));
    // Runs tesseract on the saved PNG, writing the recognised English text to standard output. The
    // third argument sets a longer limit than the other tool calls use.
    const auto r = TestSupport::RunToolServingEvents(tesseract, {png, QStringLiteral("stdout"), QStringLiteral("-l"), QStringLiteral("eng")}, 180000);
    ASSERT_EQ(r.ExitCode, 0);
    // simplified collapses line breaks and runs of spaces, so a phrase matches even when split
    // over lines.
    const QString read = QString::fromUtf8(r.Output).simplified();
    EXPECT_TRUE(read.contains(QStringLiteral("Amazing grace how sweet"))) << read.toStdString();
    EXPECT_TRUE(read.contains(QStringLiteral("the sound that saved"))) << read.toStdString();
    // The page picture is kept in the working directory when the HTML text's opening words are not
    // found.
    if (!read.contains(QStringLiteral("the sound")))
        img.save(QStringLiteral("dtp-tesseract-page.png"));
}

} // namespace
