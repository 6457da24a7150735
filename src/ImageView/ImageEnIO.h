// Image input and output: loading pictures from files and streams into a bitmap, whole or at a
// requested size, reading a picture's size without decoding it, and saving a bitmap as JPEG,
// PNG, BMP or GIF.
#pragma once

#include "ImageView/ImagingDefs.h"
#include "Platform/Rtl/Persistent.h"

#include <QByteArray>
#include <QString>
#include <cstdint>
#include <memory>

class TBitmap;
class TStream;
class TPDF;

enum TIOPDFCompression : uint8_t { ioPDF_UNCOMPRESSED, ioPDF_RLE, ioPDF_G4FAX, ioPDF_G3FAX2D, ioPDF_JPEG, ioPDF_LZW };
enum TIOBMPVersion : uint8_t { ioBMP_BM, ioBMP_BM3, ioBMP_BMOS2V1, ioBMP_BMOS2V2, ioBMP_V4, ioBMP_V5 };
enum TIOBMPCompression : uint8_t { ioBMP_UNCOMPRESSED, ioBMP_RLE };

// File-type codes of the input/output.
constexpr int32_t ioUnknown = 0, ioGIF = 2, ioJPEG = 3, ioBMP = 5, ioPNG = 8;

// A parameter: the field f<Name>, the getter <Name>() and the setter Set<Name>(v).
#define QV_IO_PARAM(Type, Name)                                                                   \
public:                                                                                           \
    Type Name() const { return f##Name; }                                                          \
    void Set##Name(Type value) { f##Name = value; }                                                \
                                                                                                  \
private:                                                                                          \
    Type f##Name{};

// The parameters and results of loading and saving. Made zero-filled (every number 0, JPEG_Scale
// ioJPEG_AUTOCALC) until SetDefaultParams runs. Width and Height are the requested size going in
// and the size of the last picture loaded from or saved to a stream coming out; results of one
// load become the requested size of the next unless the caller sets them again.
class TIOParamsVals : public TObject {
    QV_IO_PARAM(TIOJPEGScale, JPEG_Scale)
    QV_IO_PARAM(int32_t, JPEG_Quality)
    QV_IO_PARAM(TIOPDFCompression, PDF_Compression)
    QV_IO_PARAM(int32_t, Width)
    QV_IO_PARAM(int32_t, Height)
    QV_IO_PARAM(QString, PDF_Author)
    QV_IO_PARAM(QString, PDF_Title)
    QV_IO_PARAM(QString, PDF_Subject)
    QV_IO_PARAM(QString, PDF_Creator)
    QV_IO_PARAM(float, PDF_PaperWidth)
    QV_IO_PARAM(float, PDF_PaperHeight)
    QV_IO_PARAM(float, PDF_CropBoxLeft)
    QV_IO_PARAM(float, PDF_CropBoxRight)
    QV_IO_PARAM(float, PDF_CropBoxTop)
    QV_IO_PARAM(float, PDF_CropBoxBottom)
    QV_IO_PARAM(bool, PDF_WriteKodakPageBoundaries)
public:
    double EXIF_XResolution() const { return fEXIF_XResolution; }
    double EXIF_YResolution() const { return fEXIF_YResolution; }

private:
    double fEXIF_XResolution = 0, fEXIF_YResolution = 0;
    QV_IO_PARAM(int32_t, OriginalWidth)
    QV_IO_PARAM(int32_t, OriginalHeight)
    QV_IO_PARAM(bool, JPEG_GetExifThumbnail)
    // Never applied: pictures load as stored, whatever their orientation tag says.
    QV_IO_PARAM(bool, JPEG_EnableAdjustOrientation)
    QV_IO_PARAM(QByteArray, EXIF_DateTimeOriginal)
    QV_IO_PARAM(TIOBMPVersion, BMP_Version)
    QV_IO_PARAM(bool, IsResource)
public:
    int32_t DpiX() const { return fDpiX; }
    void SetDpiX(int32_t value);
    int32_t DpiY() const { return fDpiY; }
    void SetDpiY(int32_t value);

private:
    int32_t fDpiX = 0, fDpiY = 0;
    QV_IO_PARAM(int32_t, ImageCount)
    QV_IO_PARAM(TIOBMPCompression, BMP_Compression)
    QV_IO_PARAM(int32_t, BitsPerSample)
    QV_IO_PARAM(int32_t, SamplesPerPixel)
public:
    bool Image_HasAlpha() const { return fImage_HasAlpha; }
    const void* ColorMap() const { return fColorMap; }
    int32_t ColorMapCount() const { return fColorMapCount; }

private:
    bool fImage_HasAlpha = false;
    QV_IO_PARAM(QString, FileName)
    QV_IO_PARAM(int32_t, FileType)
public:
    // The page and sample defaults: paper 595 × 842 points, 8 bits a sample, 3 samples a pixel,
    // the thumbnail and orientation flags cleared.
    void SetDefaultParams();
    void FreeColorMap();

private:
    void* fColorMap = nullptr;
    int32_t fColorMapCount = 0;
    bool fIsNativePixelFormat = false;
};

#undef QV_IO_PARAM

// The image input/output component. The attached bitmap belongs to the caller and must outlive
// the calls that use it; without one every load and save does nothing. One thread uses a
// component and its bitmap at a time. Unreadable or oversized pictures raise EIEException (the
// bitmap keeps what it had); the graphics layer's own file errors pass through.
class TImageEnIO : public TComponent {
public:
    using inherited = TComponent;
    const TClassInfo* ClassType() const override { return ClassOf<TImageEnIO>(); }

    explicit TImageEnIO(TComponent* owner = nullptr);
    ~TImageEnIO() override;
    // A new component (the caller owns it) attached to bitmap.
    static TImageEnIO* CreateFromBitmap(TBitmap* bitmap);

    TBitmap* AttachedBitmap() const { return FAttachedBitmap; }
    void SetAttachedBitmap(TBitmap* bitmap) { FAttachedBitmap = bitmap; }
    TBitmap* AttachedIEBitmap() const { return FAttachedBitmap; }
    void SetAttachedIEBitmap(TBitmap* bitmap) { FAttachedBitmap = bitmap; }
    TBitmap* Bitmap() const { return FAttachedBitmap; }
    void SetBitmap(TBitmap* bitmap) { FAttachedBitmap = bitmap; }
    TIOParamsVals& Params() const { return *FParams; }

    // The whole file, or (Params Width and Height both non-zero) a picture fitted into that size.
    void LoadFromFile(const QString& fileName);
    // From the stream's position to its end, at the size JPEG_Scale asks for.
    void LoadFromStream(TStream& stream);
    virtual void LoadFromStreamFormat(TStream& stream, int32_t fileFormat);
    void LoadFromStreamPNG(TStream& stream);
    void LoadFromStreamJpeg(TStream& stream);

    // The picture's own size into OriginalWidth/Height and Width/Height, without decoding it.
    virtual void ParamsFromStreamFormat(TStream& stream, int32_t format);
    void ParamsFromStreamOther(TStream& stream);
    void ParamsFromFile(const QString& fileName);

    // JPEG for format 3 or the extensions ".jpg", ".jpeg", ".jpe", ".jif"; PNG for format 8 or
    // ".png" (extensions in any case; -1 chooses by extension). Any other name or format raises
    // EIEException and writes nothing. Files are written through the safe save.
    virtual void SaveToFile(const QString& fileName, int32_t imageFormat = -1);
    void SaveToFileJpeg(const QString& fileName);
    void SaveToFilePNG(const QString& fileName);
    // 2 GIF, 3 JPEG, 5 BMP, 8 PNG; other codes write nothing.
    virtual void SaveToStream(TStream& stream, int32_t fileType);
    void SaveToStreamJpeg(TStream& stream);
    void SaveToStreamPNG(TStream& stream);
    void SaveToStreamBMP(TStream& stream);
    void SaveToStreamGIF(TStream& stream);

    // PDF output, one page per SaveToPdf of the attached bitmap with the PDF_ parameters' paper
    // and boxes (the crop values measured from the page's top left become the trim box).
    // CreatePdfFile names the file; the file appears whole at ClosePdfFile. SaveToPdf before
    // CreatePdfFile, or without a bitmap, raises EIEException.
    void CreatePdfFile(const QString& fileName);
    void SaveToPdf();
    void ClosePdfFile();
    TPDF* Pdf() const { return FPdf.get(); }

protected:
    // Decodes the stream's remaining bytes at the size JPEG_Scale asks for; false (bitmap
    // unchanged) when no picture came of it.
    bool InternalLoadFromStream(TStream& stream);

private:
    TBitmap* FAttachedBitmap = nullptr;
    std::unique_ptr<TIOParamsVals> FParams;
    std::unique_ptr<TPDF> FPdf;
};

// 3 for ".jpg" and ".jpeg" in any case, else 0.
int32_t IEFileTypeFromExtension(const QString& ext);
// Whether the graphics layer has a picture class for the file's extension.
bool IsSupportedImageFile(const QString& fileName);
