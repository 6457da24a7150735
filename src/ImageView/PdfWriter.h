// A PDF document of one picture per page: each page shows a bitmap stretched over the paper as a
// JPEG image (DCTDecode), with its media box and the crop, trim, bleed and art boxes that are not
// empty, and an information dictionary. The document is written through the safe save: the file
// appears whole at ClosePDF, and a document that is never closed leaves no file.
#pragma once

#include "Platform/Rtl/Object.h"

#include <QMap>
#include <QString>
#include <memory>
#include <vector>

class TBitmap;
class TSafeSave;

// A page box in PDF points, bottom-up coordinates: empty when right ≤ left or bottom ≤ top.
struct TPDFBox {
    float Left = 0, Top = 0, Right = 0, Bottom = 0;
    bool Empty() const { return !(Right > Left) || !(Bottom > Top); }
    bool operator==(const TPDFBox&) const = default;
};

class TPDF : public TObject {
public:
    TPDF();
    ~TPDF() override; // an open document is dropped (no file)

    const QString& FileName() const { return FFileName; }
    void SetFileName(const QString& value) { FFileName = value; }
    void SetAuthor(const QString& value) { FAuthor = value; }
    void SetSubject(const QString& value) { FSubject = value; }
    void SetTitle(const QString& value) { FTitle = value; }
    void SetCreator(const QString& value) { FCreator = value; }
    void SetCropBox(const TPDFBox& value) { FCropBox = value; }
    void SetBleedBox(const TPDFBox& value) { FBleedBox = value; }
    void SetArtBox(const TPDFBox& value) { FArtBox = value; }
    const TPDFBox& TrimBox() const { return FTrimBox; }
    void SetTrimBox(const TPDFBox& value) { FTrimBox = value; }
    float PaperWidth() const { return FPaperWidth; }
    void SetPaperWidth(float value) { FPaperWidth = value; }
    float PaperHeight() const { return FPaperHeight; }
    void SetPaperHeight(float value) { FPaperHeight = value; }

    // One page showing the bitmap; the first page starts the document (its information and
    // default media box). A file that cannot be created raises EFCreateError naming it; a bitmap
    // the JPEG encoder refuses raises, and the document stays open for other pages.
    void AddImage(TBitmap& bitmap);
    // Finishes the file (raises, naming it, when it cannot be written); nothing without a document.
    void ClosePDF();
    bool DocumentOpen() const { return FSave != nullptr; }
    // The information handed to the document at its start, by the keys it was given under
    // ("CGPDFContextAuthor", "kCGPDFContextSubject", "kCGPDFContextTitle", "kCGPDFContextCreator").
    const QMap<QString, QString>& DocumentInfo() const { return FInfo; }

private:
    int32_t NewObject();
    void BeginObject(int32_t number);
    void Write(const QByteArray& bytes);
    void Abandon();

    QString FFileName, FAuthor, FSubject, FTitle, FCreator;
    double FMediaBox[4] = {0, 0, 0, 0};
    TPDFBox FBleedBox, FTrimBox, FCropBox, FArtBox;
    float FPaperWidth = 0, FPaperHeight = 0;
    QMap<QString, QString> FInfo;

    std::unique_ptr<TSafeSave> FSave;
    std::vector<int64_t> FOffsets; // of objects 1.., -1 until written
    std::vector<int32_t> FPages;
    int64_t FWritten = 0;
};
