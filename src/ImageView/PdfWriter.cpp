/*
 * Writes a PDF file of JPEG pages in one pass. Each object is appended as it is produced, with its
 * byte offset recorded by object number, and ClosePDF adds the page tree, the cross-reference
 * table and the trailer. The first AddImage opens the safe save and writes the catalog and the
 * information objects under the fixed numbers 1 and 3. It keeps number 2 for the page tree, whose
 * kids are known only at the end. Each page takes three new objects, and any failure drops the
 * whole document through Abandon.
 */
#include "ImageView/PdfWriter.h"

#include "Compat/Graphics/Bitmap.h"
#include "ImageView/ImagingDefs.h"
#include "Units/SafeSave.h"

#include <cmath>

namespace {

// These numbers match the order in which the first AddImage reserves the objects; the catalog and
// the trailer refer to them literally.
constexpr int32_t CatalogObject = 1, PagesObject = 2, InfoObject = 3;

// A number as PDF writes it: no exponent, no locale, no trailing zeros.
QByteArray Number(double v)
{
    if (!std::isfinite(v))
        v = 0;
    // Fixed notation with four decimals, then trailing zeros and a bare point are removed.
    // Example: 12.5 gives "12.5000", then "12.5"; -0.00001 gives "-0.0000", then "-0", which is
    // written as "0".
    QByteArray text = QByteArray::number(v, 'f', 4);
    if (text.contains('.')) {
        while (text.endsWith('0'))
            text.chop(1);
        if (text.endsWith('.'))
            text.chop(1);
    }
    return text == "-0" ? QByteArray("0") : text;
}

QByteArray BoxArray(double x, double y, double w, double h)
{
    // PDF rectangles are corner pairs, so x, y, width and height become [x y x+w y+h].
    return '[' + Number(x) + ' ' + Number(y) + ' ' + Number(x + w) + ' ' + Number(y + h) + ']';
}

// Any text as a PDF text string: UTF-16BE with its byte-order mark, in hex (nothing to escape).
QByteArray TextString(const QString& text)
{
    // A byte-order mark comes first, then each UTF-16 code unit high byte first; "A" becomes
    // <FEFF0041>.
    QByteArray bytes("\xFE\xFF", 2);
    for (QChar c : text) {
        bytes.append(char(c.unicode() >> 8));
        bytes.append(char(c.unicode() & 0xFF));
    }
    return '<' + bytes.toHex().toUpper() + '>';
}

struct TJpegFrame {
    int32_t Width = 0, Height = 0, Components = 0;
};

// The size and component count of a JPEG's frame header.
bool ReadJpegFrame(const QByteArray& data, TJpegFrame& frame)
{
    const auto* p = reinterpret_cast<const uint8_t*>(data.constData());
    const int64_t n = data.size();
    // The data must begin with the start-of-image marker; the marker segments are then walked one
    // by one.
    if (n < 4 || p[0] != 0xFF || p[1] != 0xD8)
        return false;
    int64_t i = 2;
    while (i + 4 <= n) {
        if (p[i] != 0xFF)
            return false;
        const uint8_t marker = p[i + 1];
        // Any number of 0xFF fill bytes may come before a marker.
        if (marker == 0xFF) {
            ++i;
            continue;
        }
        const int64_t length = (int64_t(p[i + 2]) << 8) | p[i + 3];
        // The SOF markers are 0xC0–0xCF except 0xC4, 0xC8 and 0xCC, which share that range for
        // other segments.
        const bool sof = marker >= 0xC0 && marker <= 0xCF && marker != 0xC4 && marker != 0xC8 && marker != 0xCC;
        if (sof) {
            if (i + 10 > n)
                return false;
            // After the marker and length, the frame header holds the sample precision, then
            // height, width and component count, all big-endian.
            frame.Height = (p[i + 5] << 8) | p[i + 6];
            frame.Width = (p[i + 7] << 8) | p[i + 8];
            frame.Components = p[i + 9];
            return true;
        }
        if (length < 2)
            return false;
        // The length counts its own two bytes but not the marker, so the next marker starts 2 +
        // length bytes on.
        i += 2 + length;
    }
    return false;
}

} // namespace

TPDF::TPDF() = default;

TPDF::~TPDF() = default;

int32_t TPDF::NewObject()
{
    FOffsets.push_back(-1);
    // Object numbers start at 1, so the new object's number is the vector's new size and its
    // offset sits at number - 1.
    return int32_t(FOffsets.size());
}

void TPDF::Write(const QByteArray& bytes)
{
    FSave->Stream().WriteBytes(bytes);
    FWritten += bytes.size();
}

void TPDF::BeginObject(int32_t number)
{
    // The offset is the count of bytes written so far, which is where the object header begins;
    // the cross-reference table needs it.
    FOffsets[size_t(number - 1)] = FWritten;
    Write(QByteArray::number(number) + " 0 obj\n");
}

void TPDF::Abandon()
{
    FSave.reset(); // cancels: the temporary file goes, the target is untouched
    // Clearing the object list, the pages and the byte count lets the next AddImage start a fresh
    // document.
    FOffsets.clear();
    FPages.clear();
    FWritten = 0;
}

void TPDF::AddImage(TBitmap& bitmap)
{
    // The picture first: a bitmap the encoder refuses adds no page and breaks no document.
    TMemoryStream jpeg;
    bitmap.SaveToStreamJPG(jpeg);
    const QByteArray jpegBytes = jpeg.Bytes();
    TJpegFrame frame;
    if (!ReadJpegFrame(jpegBytes, frame) || (frame.Components != 1 && frame.Components != 3 && frame.Components != 4))
        throw EIEException(QStringLiteral("The JPEG encoder gave no usable picture for a page of \"%1\"").arg(FFileName));

    if (!FSave) {
        FInfo.clear();
        if (!FAuthor.isEmpty())
            FInfo.insert(QStringLiteral("CGPDFContextAuthor"), FAuthor);
        if (!FSubject.isEmpty())
            FInfo.insert(QStringLiteral("kCGPDFContextSubject"), FSubject);
        if (!FTitle.isEmpty())
            FInfo.insert(QStringLiteral("kCGPDFContextTitle"), FTitle);
        if (!FCreator.isEmpty())
            FInfo.insert(QStringLiteral("kCGPDFContextCreator"), FCreator);
        // The media box is taken from the paper size once, at the first page, and serves every
        // page of the document.
        FMediaBox[0] = 0;
        FMediaBox[1] = 0;
        FMediaBox[2] = FPaperWidth;
        FMediaBox[3] = FPaperHeight;
        try {
            FSave = std::make_unique<TSafeSave>(FFileName);
        } catch (const Exception& e) {
            throw EFCreateError(QStringLiteral("Cannot create the PDF file \"%1\": %2").arg(FFileName, e.Message()));
        }
        // Objects 1 to 3 are reserved in this order so their numbers match CatalogObject,
        // PagesObject and InfoObject.
        try {
            NewObject(); // catalog
            NewObject(); // page tree, written at the end
            NewObject(); // information
            Write(QByteArray("%PDF-1.4\n%\xE2\xE3\xCF\xD3\n"));
            BeginObject(CatalogObject);
            Write("<< /Type /Catalog /Pages 2 0 R >>\nendobj\n");
            BeginObject(InfoObject);
            static const std::pair<const char*, const char*> Names[] = {
                {"CGPDFContextAuthor", "/Author"},
                {"kCGPDFContextSubject", "/Subject"},
                {"kCGPDFContextTitle", "/Title"},
                {"kCGPDFContextCreator", "/Creator"},
            };
            QByteArray info("<<");
            // Entries go out in this fixed order and only for the keys present, each value as a
            // hex text string.
            for (const auto& [key, name] : Names)
                if (FInfo.contains(QString::fromLatin1(key)))
                    info += ' ' + QByteArray(name) + ' ' + TextString(FInfo.value(QString::fromLatin1(key)));
            Write(info + " >>\nendobj\n");
        } catch (...) {
            // A failed start leaves no half-written document, and the next AddImage opens a new
            // one.
            Abandon();
            throw;
        }
    }
    try {
        // Each page takes the next three numbers. They are allocated before anything is written,
        // so the page can refer to its content and image.
        const int32_t page = NewObject(), content = NewObject(), image = NewObject();
        QByteArray dict = "<< /Type /Page /Parent 2 0 R /MediaBox " +
                          BoxArray(FMediaBox[0], FMediaBox[1], FMediaBox[2], FMediaBox[3]);
        const std::pair<const char*, const TPDFBox*> boxes[] = {
            {"/CropBox", &FCropBox}, {"/TrimBox", &FTrimBox}, {"/BleedBox", &FBleedBox}, {"/ArtBox", &FArtBox}};
        // Only non-empty boxes are written, each as [Left Top Right Bottom].
        for (const auto& [name, box] : boxes)
            if (!box->Empty())
                dict += ' ' + QByteArray(name) + ' ' +
                        BoxArray(box->Left, box->Top, double(box->Right) - box->Left, double(box->Bottom) - box->Top);
        dict += " /Resources << /XObject << /Im0 " + QByteArray::number(image) +
                " 0 R >> /ProcSet [/PDF /ImageB /ImageC] >> /Contents " + QByteArray::number(content) + " 0 R >>";
        BeginObject(page);
        Write(dict + "\nendobj\n");

        // The picture fills the whole paper, its size taken to whole points (halves to even).
        const double w = std::nearbyint(double(FPaperWidth)), h = std::nearbyint(double(FPaperHeight));
        // The matrix scales the image's unit square to w × h points from the origin, so the
        // picture fills the paper.
        const QByteArray ops = "q " + Number(w) + " 0 0 " + Number(h) + " 0 0 cm /Im0 Do Q\n";
        BeginObject(content);
        // Length is the exact byte count of the operators, the final newline included.
        Write("<< /Length " + QByteArray::number(ops.size()) + " >>\nstream\n" + ops + "endstream\nendobj\n");

        // The component count checked above chooses the colour space: 1 grey, 3 RGB, 4 CMYK.
        const char* space = frame.Components == 1 ? "/DeviceGray" : frame.Components == 3 ? "/DeviceRGB" : "/DeviceCMYK";
        BeginObject(image);
        Write("<< /Type /XObject /Subtype /Image /Width " + QByteArray::number(frame.Width) + " /Height " +
              QByteArray::number(frame.Height) + " /ColorSpace " + space +
              " /BitsPerComponent 8 /Filter /DCTDecode /Length " + QByteArray::number(jpegBytes.size()) +
              " >>\nstream\n");
        // The JPEG bytes are written unchanged, and the DCTDecode filter tells the reader to
        // decode them.
        Write(jpegBytes);
        Write("\nendstream\nendobj\n");
        // The page joins the page tree only after all three of its objects are written.
        FPages.push_back(page);
    } catch (const Exception& e) {
        // A write failure drops the whole document, earlier pages included, and raises EWriteError
        // naming the file.
        Abandon();
        throw EWriteError(QStringLiteral("Cannot write the PDF file \"%1\": %2").arg(FFileName, e.Message()));
    }
}

void TPDF::ClosePDF()
{
    if (!FSave)
        return;
    try {
        // The page tree goes last, when all pages are known; its offset lands in slot 2 whatever
        // its position in the file.
        BeginObject(PagesObject);
        QByteArray kids;
        for (int32_t p : FPages)
            kids += (kids.isEmpty() ? "" : " ") + QByteArray::number(p) + " 0 R";
        Write("<< /Type /Pages /Kids [" + kids + "] /Count " + QByteArray::number(qsizetype(FPages.size())) +
              " >>\nendobj\n");
        // startxref must give the byte offset of the table, so that offset is taken before the
        // table is written.
        const int64_t xref = FWritten;
        // The table has one entry per object plus the free entry 0, and each offset is written as
        // ten digits, e.g. 15 as 0000000015.
        QByteArray table = "xref\n0 " + QByteArray::number(qsizetype(FOffsets.size() + 1)) + "\n0000000000 65535 f \n";
        for (int64_t offset : FOffsets)
            table += QByteArray::number(offset).rightJustified(10, '0') + " 00000 n \n";
        Write(table);
        Write("trailer\n<< /Size " + QByteArray::number(qsizetype(FOffsets.size() + 1)) +
              " /Root 1 0 R /Info 3 0 R >>\nstartxref\n" + QByteArray::number(xref) + "\n%%EOF\n");
        FSave->Commit();
    } catch (const Exception& e) {
        Abandon();
        throw EWriteError(QStringLiteral("Cannot write the PDF file \"%1\": %2").arg(FFileName, e.Message()));
    }
    // After a successful commit, the state is reset so the object can start another document.
    Abandon();
}
