// The image bitmap every image component works on (the graphics layer's bitmap with image
// operations) and the graphic classes through which pictures stream with the image input/output.
#pragma once

#include "Compat/Graphics/Bitmap.h"
#include "ImageView/ImagingDefs.h"

#include <QString>
#include <cstdint>
#include <memory>

class TCanvasQuartzEx;
class TImageEnIO;

// How a layer is combined when rendered (read by no operation of the bitmap).
enum TIERenderOperation : uint8_t { ielNormal };

class TIEBaseBitmap : public TBitmap {
public:
    using inherited = TBitmap;
    const TClassInfo* ClassType() const override { return ClassOf<TIEBaseBitmap>(); }
    // Gives the bitmap a size (and, where the format is kept, a format); answers success.
    virtual bool Allocate(int32_t imageWidth, int32_t imageHeight, TIEPixelFormat imagePixelFormat) = 0;
};

// The image bitmap. Its pixels are the graphics layer's (premultiplied RGBA, 4 bytes each); read
// channels by name. Owned by whoever made it; one thread uses it at a time. GetSegment and
// StretchRectTo leave the pixels mapped until ScanLineDone, which owners call before drawing,
// resizing or freeing.
class TIEBitmap : public TIEBaseBitmap {
public:
    using inherited = TIEBaseBitmap;
    const TClassInfo* ClassType() const override { return ClassOf<TIEBitmap>(); }
public:
    TIEBitmap() = default;

    int32_t PaletteUsed() const { return FPaletteUsed; }
    void SetPaletteUsed(int32_t value) { FPaletteUsed = value; }
    void* UndoInfo() const { return fUndoInfo; }
    void SetUndoInfo(void* value) { fUndoInfo = value; }
    bool HasAlphaChannel() const { return true; }

    // SetSize; the format is ignored. Always true.
    bool Allocate(int32_t imageWidth, int32_t imageHeight, TIEPixelFormat imagePixelFormat = ie24RGB) override;
    // The whole bitmap in one opaque colour (value rounded to a TColor).
    void Fill(double value);
    // The rectangle (x1, y1)–(x2, y2) through the canvas with a solid brush of Trunc(value); the
    // caller holds a drawing scene open (outside one the canvas raises).
    void FillRect(int32_t x1, int32_t y1, int32_t x2, int32_t y2, double value);
    // Copies the rectangle unscaled onto dest through the canvases.
    void CopyRectTo(TIEBitmap& dest, int32_t srcX, int32_t srcY, int32_t dstX, int32_t dstY, int32_t rectWidth,
                    int32_t rectHeight);
    // Every byte of every pixel (alpha too) 0; also true when the pixels cannot be mapped.
    bool IsAllBlack();
    int32_t Rowlen() const;
    bool IsEmpty() const;
    // Merge raises ENotImplemented; otherwise every pixel's alpha becomes 255.
    void RemoveAlphaChannel(bool merge, TColor backgroundColor = 0);
    // The graphics layer's SaveToFile; ioParams is not read.
    void Write(const QString& fileName, TObject* ioParams = nullptr);
    // A scaling source-copy blit between the two bitmaps' device contexts.
    void RenderToTIEBitmapEx(TIEBitmap& dest, int32_t xDst, int32_t yDst, int32_t dxDst, int32_t dyDst, int32_t xSrc,
                             int32_t ySrc, int32_t dxSrc, int32_t dySrc, int32_t transparency = 255,
                             TResampleFilter filter = rfNone, TIERenderOperation renderOperation = ielNormal,
                             double opacity = 1.0);
    void DrawToCanvas(TCanvasQuartzEx& destCanvas, int32_t xDst, int32_t yDst);
    // Copies (xSrc, ySrc, dxSrc × dySrc) scaled into (xDst, yDst, dxDst × dyDst) of dest: with a
    // filter through a resampled copy, otherwise nearest pixels on the scan lines. Both rectangles
    // are clipped to their bitmaps; destination pixels whose source lies outside the source
    // bitmap are left as they were. Only a standard 32-bit source is copied.
    void StretchRectTo(TIEBitmap& dest, int32_t xDst, int32_t yDst, int32_t dxDst, int32_t dyDst, int32_t xSrc,
                       int32_t ySrc, int32_t dxSrc, int32_t dySrc, TResampleFilter filter = rfNone,
                       int32_t transparency = 255, double opacity = 1.0);
    // Width first, then height.
    void Resize(int32_t newWidth, int32_t newHeight, int32_t alphaValue = 255, TIEHAlign horizAlign = iehLeft,
                TIEVAlign vertAlign = ievTop);
    // To a new size by the resampling size rule (-1 derives a side, 0 keeps it).
    void Resample(int32_t newWidth, int32_t newHeight, TResampleFilter filterType = rfNone,
                  bool maintainAspectRatio = false, bool shrinkOnly = false);
    void Resample(double scaleBy, TResampleFilter filterType = rfNone);
    // The address of pixel col of row; leaves the bitmap mapped.
    uint8_t* GetSegment(int32_t row, int32_t col, int32_t width = 0);
    // Whether the bitmap is, or could be, in one of the allowed formats (the pixels never change).
    bool CheckFormat(const TIEPixelFormatSet& allowedFormats, bool autoConvert);
    // Copies obj in; obj stays the caller's.
    void EncapsulateTBitmap(TBitmap* obj, bool doFreeImage = false);

private:
    int32_t FPaletteUsed = 0;
    void* fUndoInfo = nullptr;
};

// A picture of the graphics layer that loads and saves through the image input/output. Owns its
// bitmap and its input/output component. Stored picture data: a 32-bit little-endian byte count,
// then the picture as SaveToStream writes it.
class TIEGraphicBase : public TGraphic {
public:
    using inherited = TGraphic;
    const TClassInfo* ClassType() const override { return ClassOf<TIEGraphicBase>(); }
public:
    TIEGraphicBase();
    ~TIEGraphicBase() override;

    TImageEnIO& IO() const { return *fio; }
    TIEBitmap& IEBitmap() const { return *bmp; }
    int32_t FileType() const { return fFiletype; }
    TResampleFilter ResampleFilter() const { return fResampleFilter; }
    void SetResampleFilter(TResampleFilter value) { fResampleFilter = value; }

    // Into another image graphic (its bitmap takes a copy) or a bitmap; anything else raises the
    // assignment error.
    void AssignTo(TGraphic* dest) const;
    void Assign(const TGraphic* source) override;
    void Draw(Ui::TPlatformCanvas& canvas, const TRect& rect) override;
    bool GetEmpty() const override { return false; }
    int32_t GetHeight() const override;
    int32_t GetWidth() const override;
    void ReadData(TStream& stream) override;
    void SetHeight(int32_t value) override;
    void SetWidth(int32_t value) override;
    void WriteData(TStream& stream) override;
    void LoadFromStream(TStream& stream) override;
    void SaveToStream(TStream& stream) override;
    void LoadFromClipboardFormat(uint16_t format, void* data, HANDLE palette) override;
    void SaveToClipboardFormat(uint16_t& format, void*& data, HANDLE& palette) override;

protected:
    explicit TIEGraphicBase(int32_t fileType);

private:
    std::unique_ptr<TIEBitmap> bmp;
    std::unique_ptr<TImageEnIO> fio;
    int32_t fFiletype = 0;
    TResampleFilter fResampleFilter = rfNone;
};

#define QV_IE_GRAPHIC(ClassName, Code)                                                            \
    class ClassName : public TIEGraphicBase {                                                     \
    public:                                                                                       \
        using inherited = TIEGraphicBase;                                                         \
        const TClassInfo* ClassType() const override { return ClassOf<ClassName>(); }             \
    public:                                                                                       \
        ClassName() : TIEGraphicBase(Code) {}                                                     \
    };

QV_IE_GRAPHIC(TIETIFFImage, 1)
QV_IE_GRAPHIC(TIEGIFImage, 2)
QV_IE_GRAPHIC(TIEJpegImage, 3)
QV_IE_GRAPHIC(TIEPCXImage, 4)
QV_IE_GRAPHIC(TIEBMPImage, 5)
QV_IE_GRAPHIC(TIEICOImage, 6)
QV_IE_GRAPHIC(TIETGAImage, 11)
QV_IE_GRAPHIC(TIEPXMImage, 12)
QV_IE_GRAPHIC(TIEPSDImage, 24)

#undef QV_IE_GRAPHIC
