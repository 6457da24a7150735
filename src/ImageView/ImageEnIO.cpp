/*
 * TIOParamsVals carries the parameters of loading and saving, and TImageEnIO moves pictures
 * between files or streams and one attached TBitmap, recording the resulting width and height in
 * those parameters. Full-size loads go straight into the bitmap. Scaled loads read the whole
 * stream, probe the picture's size, then decode either whole or fitted into a square box. Saving
 * uses the bitmap's JPEG, PNG, BMP or GIF encoders, and file saves encode into memory before
 * SaveFileSafe writes. PDF output needs CreatePdfFile, then SaveToPdf, then ClosePdfFile.
 */
#include "ImageView/ImageEnIO.h"

#include "Compat/Graphics/Bitmap.h"
#include "ImageView/PdfWriter.h"
#include "Platform/Rtl/Streams.h"
#include "Platform/Ui/ImageCodecs.h"
#include "Units/SafeSave.h"

#include <QFileInfo>
#include <QImage>
#include <QSize>
#include <QSizeF>

#include <algorithm>

void TIOParamsVals::SetDpiX(int32_t value)
{
    // Setting a DPI also sets the matching EXIF resolution, so these setters keep the two equal.
    fDpiX = value;
    fEXIF_XResolution = value;
}

void TIOParamsVals::SetDpiY(int32_t value)
{
    fDpiY = value;
    fEXIF_YResolution = value;
}

void TIOParamsVals::SetDefaultParams()
{
    // Only these seven fields are reset; Width, Height, the crop margins and the rest keep their
    // values.
    fPDF_PaperWidth = 595;
    fPDF_PaperHeight = 842;
    fJPEG_GetExifThumbnail = false;
    fJPEG_EnableAdjustOrientation = false;
    fBitsPerSample = 8;
    fSamplesPerPixel = 3;
    fIsNativePixelFormat = false;
}

void TIOParamsVals::FreeColorMap()
{
    // No reader of this program fills a colour map; the pointer is only ever cleared.
    fColorMap = nullptr;
    fColorMapCount = 0;
}

// ---------------------------------------------------------------------------------------------

TImageEnIO::TImageEnIO(TComponent* owner) : TComponent(owner), FParams(std::make_unique<TIOParamsVals>()) {}

TImageEnIO::~TImageEnIO() = default;

// The new object has no owner, so the caller frees it. An object built by the constructor alone
// has no bitmap, and its loads and saves return at once.
TImageEnIO* TImageEnIO::CreateFromBitmap(TBitmap* bitmap)
{
    auto* io = new TImageEnIO(nullptr);
    io->FAttachedBitmap = bitmap;
    return io;
}

void TImageEnIO::LoadFromFile(const QString& fileName)
{
    if (!FAttachedBitmap)
        return;
    // A nonzero Width and Height ask for a thumbnail of that size instead of the whole picture;
    // the parameters' sizes are not updated here.
    if (FParams->Width() != 0 && FParams->Height() != 0)
        FAttachedBitmap->LoadThumbnailFromFile(fileName, float(FParams->Width()), float(FParams->Height()), true);
    else
        FAttachedBitmap->LoadFromFile(fileName);
    FParams->SetFileName(QString());
}

void TImageEnIO::LoadFromStream(TStream& stream)
{
    if (!FAttachedBitmap)
        return;
    // Full size decodes straight into the bitmap and records its size as both current and
    // original. The other scales need the probed size and go through InternalLoadFromStream.
    if (FParams->JPEG_Scale() == ioJPEG_FULLSIZE) {
        FAttachedBitmap->LoadFromStream(stream);
        FParams->SetWidth(FAttachedBitmap->Width());
        FParams->SetHeight(FAttachedBitmap->Height());
        FParams->SetOriginalWidth(FAttachedBitmap->Width());
        FParams->SetOriginalHeight(FAttachedBitmap->Height());
        return;
    }
    InternalLoadFromStream(stream);
}

bool TImageEnIO::InternalLoadFromStream(TStream& stream)
{
    const int64_t start = stream.Position();
    // Everything from the current position is read. The stream is rewound to start only when the
    // size probe gives a valid size; otherwise it stays at its end.
    const QByteArray data = stream.ReadBytes(stream.Remaining());
    if (data.isEmpty())
        throw EIEException(QStringLiteral("TImageEnIO.InternalLoadFromStream: CGImageSourceCreateWithData failed"));
    // The picture's own size from its header, held to the decoder's limits before anything is
    // decoded: a small file that claims a gigapixel is refused here.
    QSize size;
    QString error;
    if (!Ui::ProbeImageSize(data, size, error))
        throw EIEException(error);
    const bool sized = size.isValid();
    if (sized) {
        FParams->SetOriginalWidth(size.width());
        FParams->SetOriginalHeight(size.height());
        stream.SetPosition(start);
    }
    int32_t w = 0, h = 0;
    // Sets the target size. ioJPEG_HALF turns a 4000×3000 picture into 2000×1500, and other scale
    // values take the Width and Height parameters as given. Without a probed size, the originals
    // are whatever earlier calls left.
    switch (FParams->JPEG_Scale()) {
    case ioJPEG_HALF:
        w = FParams->OriginalWidth() / 2;
        h = FParams->OriginalHeight() / 2;
        break;
    case ioJPEG_QUARTER:
        w = FParams->OriginalWidth() / 4;
        h = FParams->OriginalHeight() / 4;
        break;
    case ioJPEG_EIGHTH:
        w = FParams->OriginalWidth() / 8;
        h = FParams->OriginalHeight() / 8;
        break;
    default:
        w = FParams->Width();
        h = FParams->Height();
        break;
    }
    // The thumbnail keeps the aspect ratio with its longer side at most this; a picture already
    // within it (and a maximum of 0: nothing asked for) is decoded whole, never enlarged.
    const int32_t maxPixelSize = std::max(w, h);
    QImage surface;
    bool decoded;
    // A 4000×3000 picture at half gives a maximum of 2000, larger than its longer side, so it is
    // decoded fitted into a 2000×2000 box, giving 2000×1500.
    if (maxPixelSize <= 0 || (sized && std::max(size.width(), size.height()) <= maxPixelSize))
        decoded = Ui::DecodeImage(data, surface, error);
    else
        decoded = Ui::DecodeImageFitted(data, QSizeF(maxPixelSize, maxPixelSize), surface, error);
    if (!decoded)
        throw EIEException(error);
    FAttachedBitmap->ScanLineDone();
    FAttachedBitmap->FMXBitmap().Assign(surface);
    FAttachedBitmap->Changed(FAttachedBitmap);
    // Width and Height then hold the decoded size, while OriginalWidth and OriginalHeight keep the
    // probed one.
    FParams->SetWidth(surface.width());
    FParams->SetHeight(surface.height());
    return true;
}

void TImageEnIO::LoadFromStreamFormat(TStream& stream, int32_t)
{
    LoadFromStream(stream);
}

void TImageEnIO::LoadFromStreamPNG(TStream& stream)
{
    LoadFromStream(stream);
}

void TImageEnIO::LoadFromStreamJpeg(TStream& stream)
{
    LoadFromStream(stream);
    // The file name is cleared and the type set to JPEG, whatever the stream held.
    FParams->SetFileName(QString());
    FParams->SetFileType(ioJPEG);
}

void TImageEnIO::ParamsFromStreamFormat(TStream& stream, int32_t)
{
    ParamsFromStreamOther(stream);
}

void TImageEnIO::ParamsFromStreamOther(TStream& stream)
{
    FParams->SetDefaultParams();
    const int64_t start = stream.Position();
    const QByteArray data = stream.ReadBytes(stream.Remaining());
    if (data.isEmpty())
        throw EIEException(QStringLiteral("TImageEnIO.ParamsFromStreamOther: CGImageSourceCreateWithData failed"));
    QSize size;
    QString error;
    if (!Ui::ProbeImageSize(data, size, error) || !size.isValid())
        return; // no size to tell: the parameters stay as they were
    FParams->SetOriginalWidth(size.width());
    FParams->SetOriginalHeight(size.height());
    // Rewinding happens only on a successful probe; a failed probe leaves the stream at its end.
    stream.SetPosition(start);
    FParams->SetWidth(size.width());
    FParams->SetHeight(size.height());
}

void TImageEnIO::ParamsFromFile(const QString& fileName)
{
    TFileStream stream(fileName, fmOpenRead | fmShareDenyWrite);
    const QString suffix = QFileInfo(fileName).suffix();
    // The suffix gets its dot back because IEFileTypeFromExtension compares against ".jpg".
    // ParamsFromStreamFormat then ignores the type, and the file stream closes when it leaves
    // scope.
    ParamsFromStreamFormat(stream, IEFileTypeFromExtension(suffix.isEmpty() ? QString() : u'.' + suffix));
}

void TImageEnIO::SaveToFile(const QString& fileName, int32_t imageFormat)
{
    if (fileName.isEmpty())
        return;
    // The extension of the file's name (a "." in a folder's name is none), without regard to
    // case: "PHOTO.JPG" is a JPEG.
    const QString name = QFileInfo(fileName).fileName();
    const qsizetype dot = name.lastIndexOf(u'.');
    const QString ext = dot >= 0 ? name.mid(dot).toLower() : QString();
    // JPEG wins when both match: "x.jpg" saved with ioPNG still becomes JPEG, as does "x.png" with
    // ioJPEG.
    if (imageFormat == ioJPEG || ext == u".jpg" || ext == u".jpeg" || ext == u".jpe" || ext == u".jif")
        SaveToFileJpeg(fileName);
    else if (imageFormat == ioPNG || ext == u".png")
        SaveToFilePNG(fileName);
    else
        throw EIEException(QStringLiteral("Cannot save \"%1\": pictures are saved as JPEG (.jpg, .jpeg, .jpe, .jif) "
                                          "or PNG (.png)")
                               .arg(fileName));
}

void TImageEnIO::SaveToFileJpeg(const QString& fileName)
{
    if (!FAttachedBitmap)
        return;
    // The picture is encoded into memory before SaveFileSafe runs, so an encoder exception never
    // reaches the file. FileName and FileType change only after the write returns.
    TMemoryStream picture;
    FAttachedBitmap->SaveToStreamJPG(picture);
    SaveFileSafe(fileName, [&](TStream& file) { file.WriteBytes(picture.Bytes()); });
    FParams->SetFileName(fileName);
    FParams->SetFileType(ioJPEG);
}

void TImageEnIO::SaveToFilePNG(const QString& fileName)
{
    if (!FAttachedBitmap)
        return;
    TMemoryStream picture;
    // Unlike the JPEG path, this goes through SaveToStreamPNG, which also records the bitmap's
    // width and height.
    SaveToStreamPNG(picture);
    SaveFileSafe(fileName, [&](TStream& file) { file.WriteBytes(picture.Bytes()); });
    FParams->SetFileName(fileName);
    FParams->SetFileType(ioPNG);
}

void TImageEnIO::SaveToStream(TStream& stream, int32_t fileType)
{
    switch (fileType) {
    // Any other file type writes nothing and raises nothing.
    case ioGIF: SaveToStreamGIF(stream); break;
    case ioJPEG: SaveToStreamJpeg(stream); break;
    case ioBMP: SaveToStreamBMP(stream); break;
    case ioPNG: SaveToStreamPNG(stream); break;
    default: break;
    }
}

void TImageEnIO::SaveToStreamJpeg(TStream& stream)
{
    if (!FAttachedBitmap)
        return;
    // A bitmap with no pixels is replaced by a 1×1 picture, so the stream still receives a JPEG,
    // while the parameters record the bitmap's zero size.
    if (FAttachedBitmap->Width() == 0 || FAttachedBitmap->Height() == 0) {
        TBitmap pixel(1, 1);
        pixel.SaveToStreamJPG(stream);
    } else {
        FAttachedBitmap->SaveToStreamJPG(stream);
    }
    FParams->SetWidth(FAttachedBitmap->Width());
    FParams->SetHeight(FAttachedBitmap->Height());
}

void TImageEnIO::SaveToStreamPNG(TStream& stream)
{
    if (!FAttachedBitmap)
        return;
    FAttachedBitmap->SaveToStreamPng(stream);
    FParams->SetWidth(FAttachedBitmap->Width());
    FParams->SetHeight(FAttachedBitmap->Height());
}

void TImageEnIO::SaveToStreamBMP(TStream& stream)
{
    if (!FAttachedBitmap)
        return;
    FAttachedBitmap->SaveToStreamBMP(stream);
    FParams->SetWidth(FAttachedBitmap->Width());
    FParams->SetHeight(FAttachedBitmap->Height());
}

void TImageEnIO::SaveToStreamGIF(TStream& stream)
{
    if (!FAttachedBitmap)
        return;
    FAttachedBitmap->SaveToStreamGIF(stream);
    FParams->SetWidth(FAttachedBitmap->Width());
    FParams->SetHeight(FAttachedBitmap->Height());
}

int32_t IEFileTypeFromExtension(const QString& ext)
{
    // Only ".jpg" and ".jpeg", with the dot and in any case, are recognized; everything else gives
    // ioUnknown.
    return ext.compare(u".jpg", Qt::CaseInsensitive) == 0 || ext.compare(u".jpeg", Qt::CaseInsensitive) == 0 ? ioJPEG
                                                                                                               : ioUnknown;
}

bool IsSupportedImageFile(const QString& fileName)
{
    // The suffix passed here has no leading dot, unlike IEFileTypeFromExtension's input.
    return TPicture::SupportsFileFormat(QFileInfo(fileName).suffix());
}

void TImageEnIO::CreatePdfFile(const QString& fileName)
{
    // A second call keeps the existing TPDF and only changes its file name.
    if (!FPdf)
        FPdf = std::make_unique<TPDF>();
    FPdf->SetFileName(fileName);
}

void TImageEnIO::SaveToPdf()
{
    if (!FPdf)
        throw EIEException(QStringLiteral("SaveToPdf needs CreatePdfFile first"));
    if (!FAttachedBitmap)
        throw EIEException(QStringLiteral("SaveToPdf has no bitmap to write to \"%1\"").arg(FPdf->FileName()));
    const TIOParamsVals& p = *FParams;
    FPdf->SetPaperWidth(p.PDF_PaperWidth());
    FPdf->SetPaperHeight(p.PDF_PaperHeight());
    FPdf->SetCropBox(TPDFBox{0, 0, p.PDF_PaperWidth(), p.PDF_PaperHeight()});
    // The margins count as set when any is nonzero, and all zero leaves an empty trim box. Their
    // vertical values are subtracted from the paper height: paper 842 high with top 100 and bottom
    // 700 gives 142 and 742.
    const bool cropped = p.PDF_CropBoxLeft() != 0 || p.PDF_CropBoxRight() != 0 || p.PDF_CropBoxTop() != 0 ||
                         p.PDF_CropBoxBottom() != 0;
    FPdf->SetTrimBox(cropped ? TPDFBox{p.PDF_CropBoxLeft(), p.PDF_PaperHeight() - p.PDF_CropBoxBottom(),
                                       p.PDF_CropBoxRight(), p.PDF_PaperHeight() - p.PDF_CropBoxTop()}
                             : TPDFBox{});
    // Bleed and art boxes span the whole paper only when Kodak page boundaries are asked for;
    // otherwise both stay empty.
    const TPDFBox whole = p.PDF_WriteKodakPageBoundaries() ? TPDFBox{0, 0, p.PDF_PaperWidth(), p.PDF_PaperHeight()}
                                                           : TPDFBox{};
    FPdf->SetBleedBox(whole);
    FPdf->SetArtBox(whole);
    FPdf->AddImage(*FAttachedBitmap);
}

void TImageEnIO::ClosePdfFile()
{
    // FPdf stays allocated after closing, so a later CreatePdfFile reuses it.
    if (FPdf)
        FPdf->ClosePDF();
}
