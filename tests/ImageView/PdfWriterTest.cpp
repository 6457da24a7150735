// The PDF writer through the input/output's PDF operations, checked by qpdf and poppler's pdfinfo
// and pdfimages: structure, page boxes, one JPEG image per page, the document information, the
// paper's whole-point drawing size, and files that cannot be written.
#include "ImageView/PdfWriter.h"

#include "ImageView/IEBitmap.h"
#include "ImageView/ImageEnIO.h"
#include "ImageView/ImagingTestSupport.h"
#include "Platform/Rtl/Streams.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

using namespace TestSupport;

// Returns the whole file, or an empty array when it cannot be opened, so a missing file fails the
// later checks instead of stopping the test.
QByteArray ReadAll(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Returns the standard output of the tool that ToolPath finds. On failure it returns a marker text
// naming the tool, which fails the contains checks and shows up in their messages.
QString ToolOutput(const QString& tool, const QStringList& args)
{
    QByteArray out;
    if (!RunProgram(ToolPath(tool), args, &out))
        return QStringLiteral("(%1 failed)").arg(tool);
    return QString::fromUtf8(out);
}

// "Page    2 TrimBox:  …" lines of pdfinfo -box, spaces squeezed: "2 TrimBox: 10.00 20.00 …".
QStringList Boxes(const QString& path)
{
    QStringList lines;
    // Pages 1 to 9 cover the three-page document. mid(5) drops "Page " so each line starts with
    // the page number.
    const QString out = ToolOutput(QStringLiteral("pdfinfo"), {QStringLiteral("-f"), QStringLiteral("1"), QStringLiteral("-l"),
                                                        QStringLiteral("9"), QStringLiteral("-box"), path});
    for (QString line : out.split(QLatin1Char('\n')))
        if (line.startsWith(QStringLiteral("Page ")) && line.contains(QStringLiteral("Box:")))
            lines << line.mid(5).simplified();
    return lines;
}

// Skips when any of the three tools is missing. Each test gets its own temporary folder, which is
// removed with the fixture.
class PdfWriterTools : public ::testing::Test {
protected:
    void SetUp() override
    {
        for (const char* tool : {"qpdf", "pdfinfo", "pdfimages"})
            if (ToolPath(QString::fromLatin1(tool)).isEmpty())
                GTEST_SKIP() << "no " << tool;
    }
    QTemporaryDir Dir;
};

// The document is built page by page through TImageEnIO. CreatePdfFile names the file, each
// SaveToPdf adds the attached bitmap as a page using the parameters set at that moment, and
// ClosePdfFile writes the file.
TEST_F(PdfWriterTools, ThreePagesOfBitmaps)
{
    const QString path = Dir.filePath(QStringLiteral("pages.pdf"));
    TIEBitmap bitmap;
    TImageEnIO io;
    io.SetAttachedBitmap(&bitmap);
    // 595 x 842 points is the paper size for every page.
    io.Params().SetPDF_PaperWidth(595);
    io.Params().SetPDF_PaperHeight(842);
    io.CreatePdfFile(path);
    const int sizes[3][2] = {{400, 300}, {64, 48}, {33, 70}};
    for (int page = 0; page < 3; ++page) {
        bitmap.Allocate(sizes[page][0], sizes[page][1]);
        // Each page adds 0x10 to the colour, so every page's image is different.
        bitmap.Fill(0x2050A0 + page * 0x10);
        // The crop values set here are never cleared, so they also apply to page 3.
        if (page == 1) {
            io.Params().SetPDF_CropBoxLeft(10);
            io.Params().SetPDF_CropBoxTop(20);
            io.Params().SetPDF_CropBoxRight(500);
            io.Params().SetPDF_CropBoxBottom(800);
        }
        // Only page 3 asks for the bleed and art boxes.
        io.Params().SetPDF_WriteKodakPageBoundaries(page == 2);
        io.SaveToPdf();
        EXPECT_FALSE(QFile::exists(path)) << "the file appears whole at the end";
    }
    io.ClosePdfFile();
    ASSERT_TRUE(QFile::exists(path));
    EXPECT_TRUE(ToolOutput(QStringLiteral("qpdf"), {QStringLiteral("--check"), path})
                    .contains(QStringLiteral("No syntax or stream encoding errors found")));

    const QStringList boxes = Boxes(path);
    // Page 1 has no crop values, so its crop box is the whole paper.
    EXPECT_TRUE(boxes.contains(QStringLiteral("1 MediaBox: 0.00 0.00 595.00 842.00"))) << boxes.join('\n').toStdString();
    EXPECT_TRUE(boxes.contains(QStringLiteral("1 CropBox: 0.00 0.00 595.00 842.00")));
    // The trim box from the crop values measured from the top: (10, 842 - 800, 500, 842 - 20).
    EXPECT_TRUE(boxes.contains(QStringLiteral("2 TrimBox: 10.00 42.00 500.00 822.00")));
    EXPECT_TRUE(boxes.contains(QStringLiteral("3 BleedBox: 0.00 0.00 595.00 842.00")));
    EXPECT_TRUE(boxes.contains(QStringLiteral("3 ArtBox: 0.00 0.00 595.00 842.00")));
    // Bleed and art boxes only on the page that asked for them (pdfinfo shows defaults otherwise).
    const QByteArray raw = ReadAll(path);
    EXPECT_EQ(raw.count("/BleedBox"), 1);
    EXPECT_EQ(raw.count("/ArtBox"), 1);
    EXPECT_EQ(raw.count("/TrimBox"), 2); // pages 2 and 3 (the crop values stay set)

    const QString images = ToolOutput(QStringLiteral("pdfimages"), {QStringLiteral("-list"), path});
    QStringList rows;
    // mid(2) skips the two header lines of the list.
    for (const QString& line : images.split(QLatin1Char('\n')).mid(2))
        if (!line.trimmed().isEmpty()) {
            const QStringList f = line.simplified().split(QLatin1Char(' '));
            rows << QStringList{f[0], f[2], f[3], f[4], f[8]}.join(QLatin1Char(' ')); // page type w h enc
        }
    EXPECT_EQ(rows, (QStringList{QStringLiteral("1 image 400 300 jpeg"), QStringLiteral("2 image 64 48 jpeg"),
                                 QStringLiteral("3 image 33 70 jpeg")}))
        << images.toStdString();
}

// TPDF is used directly. The 595.5 width stays exact in the media box, the empty trim box is left
// out, and only the author that was given reaches the document information.
TEST_F(PdfWriterTools, PaperOfHalfPointsAndTheInformation)
{
    const QString path = Dir.filePath(QStringLiteral("half.pdf"));
    TBitmap bitmap(40, 30);
    TPDF pdf;
    pdf.SetFileName(path);
    pdf.SetAuthor(QStringLiteral("Anna Ørsted"));
    pdf.SetPaperWidth(595.5f);
    pdf.SetPaperHeight(842);
    pdf.SetTrimBox(TPDFBox{10, 20, 10, 50}); // right not beyond left: empty
    pdf.AddImage(bitmap);
    // Before closing, the information map holds only the author key.
    EXPECT_EQ(pdf.DocumentInfo().keys(), (QStringList{QStringLiteral("CGPDFContextAuthor")}));
    pdf.ClosePDF();
    // Closing ends the document, which lets the same object start another one below.
    EXPECT_FALSE(pdf.DocumentOpen());
    const QByteArray raw = ReadAll(path);
    EXPECT_TRUE(raw.contains("596 0 0 842 0 0 cm")) << "drawn over whole points, halves to even";
    EXPECT_FALSE(raw.contains("/TrimBox"));
    EXPECT_TRUE(Boxes(path).contains(QStringLiteral("1 MediaBox: 0.00 0.00 595.50 842.00")));
    // Starting with a newline lets each field be matched as a whole line between two newlines.
    QString info(QLatin1Char('\n'));
    for (const QString& line : ToolOutput(QStringLiteral("pdfinfo"), {path}).split(QLatin1Char('\n')))
        info += line.simplified() + QLatin1Char('\n');
    EXPECT_TRUE(info.contains(QStringLiteral("\nAuthor: Anna Ørsted\n"))) << info.toStdString();
    // Fields that were never set are not written.
    for (const char* absent : {"Title:", "Subject:", "Creator:"})
        EXPECT_FALSE(info.contains(QString::fromLatin1(absent))) << absent;
    // A second document after closing starts afresh at the same name.
    pdf.SetPaperWidth(100);
    pdf.SetPaperHeight(100);
    pdf.AddImage(bitmap);
    pdf.ClosePDF();
    // Page 1 now has the new paper, so the first document was replaced, not continued.
    EXPECT_TRUE(Boxes(path).contains(QStringLiteral("1 MediaBox: 0.00 0.00 100.00 100.00")));
}

// The failure surfaces on AddImage, the first write, and its message carries the path. Afterwards
// no document is open, and the temporary folder holds only the plain file, still empty.
TEST(PdfWriter, UnwritableFolderRaisesAndLeavesNoFile)
{
    // A "folder" that is a file: no one can create anything in it, whatever their rights.
    QTemporaryDir dir;
    const QString folder = dir.filePath(QStringLiteral("plain-file"));
    {
        QFile f(folder);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    }
    const QString path = folder + QStringLiteral("/out.pdf");
    TBitmap bitmap(8, 8);
    TPDF pdf;
    pdf.SetFileName(path);
    pdf.SetPaperWidth(100);
    pdf.SetPaperHeight(100);
    try {
        pdf.AddImage(bitmap);
        FAIL() << "no error for an unwritable folder";
    } catch (const Exception& e) {
        EXPECT_TRUE(e.Message().contains(path)) << e.Message().toStdString();
    }
    EXPECT_FALSE(pdf.DocumentOpen());
    pdf.ClosePDF(); // nothing open: nothing happens
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::NoDotAndDotDot | QDir::AllEntries),
              QStringList{QStringLiteral("plain-file")});
    EXPECT_EQ(QFileInfo(folder).size(), 0);
    // SaveToPdf before CreatePdfFile, and into a folder that does not exist.
    TImageEnIO io;
    io.SetAttachedBitmap(&bitmap);
    // Without CreatePdfFile, SaveToPdf raises EIEException.
    EXPECT_THROW(io.SaveToPdf(), EIEException);
    io.CreatePdfFile(dir.filePath(QStringLiteral("missing/folder/x.pdf")));
    // When the path lies under folders that do not exist, SaveToPdf raises and does not create
    // those folders.
    EXPECT_THROW(io.SaveToPdf(), Exception);
    EXPECT_FALSE(QDir(dir.filePath(QStringLiteral("missing"))).exists());
}

// A TPDF destroyed without ClosePDF leaves nothing in the folder, not even a partial file.
TEST(PdfWriter, DroppedDocumentLeavesNoFile)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("dropped.pdf"));
    {
        TBitmap bitmap(8, 8);
        TPDF pdf;
        pdf.SetFileName(path);
        pdf.SetPaperWidth(50);
        pdf.SetPaperHeight(50);
        pdf.AddImage(bitmap);
    }
    EXPECT_TRUE(QDir(dir.path()).entryList(QDir::NoDotAndDotDot | QDir::AllEntries).isEmpty());
}

} // namespace
