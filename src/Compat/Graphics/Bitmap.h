// The VCL-style bitmap over the platform bitmap, its shared image, the JPEG class and the
// raw pixel copies between platform bitmaps.
#pragma once

#include "Compat/Graphics/Colors.h"
#include "Compat/Graphics/Graphic.h"
#include "Compat/WinApi/KernelServices.h"
#include "Platform/Ui/PlatformBitmap.h"

#include <QImage>

QV_DECLARE_EXCEPTION(EPixelFormatError, Exception);
QV_DECLARE_EXCEPTION(EProgrammerNotFound, Exception);

class TCanvasQuartzEx;

enum TBitmapHandleType : uint8_t { bmDIB, bmDDB };
enum TTransparentMode : uint8_t { tmAuto, tmFixed };
enum TAlphaFormat : uint8_t { afIgnored, afDefined, afPremultiplied };
enum TPixelFormat : uint8_t { pfDevice, pf1bit, pf4bit, pf8bit, pf15bit, pf16bit, pf24bit, pf32bit, pfCustom };

// Raw pixel copies between two platform bitmaps of 4 bytes a pixel (no blending).
namespace TBitmapHelper {
// Copies src (clipped to the source) to (x, y); parts outside the destination are left out,
// a negative destination shifts the source by the clipped amount.
void CopyFromBitmap(Ui::TPlatformBitmap& dest, const Ui::TPlatformBitmap& source, const TRect& srcRect, int32_t x,
                    int32_t y);
void DrawBitmap(Ui::TPlatformBitmap& dest, int32_t x, int32_t y, const Ui::TPlatformBitmap& source);
// right and bottom are the source block's right and bottom edges, not its size.
void DrawBlock(Ui::TPlatformBitmap& dest, int32_t x, int32_t y, int32_t right, int32_t bottom,
               const Ui::TPlatformBitmap& source, int32_t srcX, int32_t srcY);
TPixelFormat PixelFormat(const Ui::TPlatformBitmap& bitmap);
} // namespace TBitmapHelper

// The image a bitmap shares with its copies' handles: the platform bitmap and the two handles.
class TBitmapImage : public TSharedImage {
public:
    TBitmapImage();
    ~TBitmapImage() override;
    std::unique_ptr<Ui::TPlatformBitmap> FMXBitmap;
    HBITMAP FMaskHandle = 0;
    HBITMAP FHandle = 0;

protected:
    void FreeImageHandles() override;
};

// The bitmap every page, background, thumbnail and glyph is. Pixels are premultiplied RGBA
// (a little-endian word reads 0xAABBGGRR), rows top to bottom.
class TBitmap : public TGraphic {
public:
    using inherited = TGraphic;
    const TClassInfo* ClassType() const override { return ClassOf<TBitmap>(); }
    TBitmap();
    TBitmap(int32_t width, int32_t height);
    ~TBitmap() override;
    // A bitmap of the class of cls (its own constructor) with that size.
    static TBitmap* Create(TGraphicClass cls, int32_t width, int32_t height);

    void Assign(const TGraphic* source) override;
    void AssignTo(Ui::TPlatformBitmap& dest) const;
    void Draw(Ui::TPlatformCanvas& canvas, const TRect& rect) override;
    bool GetEmpty() const override;
    int32_t GetHeight() const override;
    int32_t GetWidth() const override;
    void ReadData(TStream& stream) override;
    void WriteData(TStream& stream) override;
    void SetHeight(int32_t value) override;
    void SetWidth(int32_t value) override;
    void SetSize(int32_t width, int32_t height) override;
    void SaveToFile(const QString& fileName) override;
    void LoadFromStream(TStream& stream) override;
    void SaveToStream(TStream& stream) override;
    void LoadFromClipboardFormat(uint16_t format, void* data, HANDLE palette) override;
    void SaveToClipboardFormat(uint16_t& format, void*& data, HANDLE& palette) override;
    virtual HBITMAP GetMaskHandle();
    virtual void SetHandleType(TBitmapHandleType value) { FHandleType = value; }

    Ui::TPlatformBitmap& FMXBitmap() const { return *FImage->FMXBitmap; }
    // The canvas of the platform bitmap (the drawing layer's canvas class).
    TCanvasQuartzEx& Canvas();
    // A pointer to the row; the mapping stays open until ScanLineDone. A row outside the bitmap
    // raises ERangeError.
    uint8_t* ScanLine(int32_t row);
    void ScanLineDone();
    bool ScanLineOpen() const { return FMapping.Data != nullptr; }
    TColor Pixel(int32_t x, int32_t y);
    void SetPixel(int32_t x, int32_t y, TColor value);
    bool Map(Ui::TMapAccess access, Ui::TBitmapData& data) { return FMXBitmap().Map(access, data); }
    void Unmap(Ui::TBitmapData& data) { FMXBitmap().Unmap(data); }
    int BytesPerPixel() const { return FMXBitmap().BytesPerPixel(); }
    bool HasOSXStdPixelFormat() const { return FMXBitmap().PixelFormat() == Ui::TPixelFormat::RGBA; }
    TPixelFormat PixelFormat() const;
    void SetPixelFormat(TPixelFormat) {}
    bool Monochrome() const { return FMonochrome || PixelFormat() == pf1bit; }
    void SetMonochrome(bool value) { FMonochrome = value; }
    Ui::TPixelFormat FMXPixelFormat() const { return FMXBitmap().PixelFormat(); }
    float RetinaScale() const { return FMXBitmap().BitmapScale(); }
    void SetRetinaScale(float v) { FMXBitmap().SetBitmapScale(v); }

    HBITMAP Handle();
    HBITMAP MaskHandle() { return GetMaskHandle(); }
    TBitmapHandleType HandleType() const { return FHandleType; }
    TColor TransparentColor();
    void SetTransparentColor(TColor value);
    TTransparentMode TransparentMode() const { return FTransparentMode; }
    void SetTransparentMode(TTransparentMode value);
    TAlphaFormat AlphaFormat() const { return FAlphaFormat; }
    void SetAlphaFormat(TAlphaFormat v) { FAlphaFormat = v; }
    void Mask(TColor transparentColor);

    void Clear(TColor color);
    void Clear();
    void ClearMakeTransparent();
    void DrawBitmap(int32_t x, int32_t y, TBitmap& bitmap);
    void DrawBlock(int32_t x, int32_t y, int32_t right, int32_t bottom, TBitmap& source, int32_t srcX, int32_t srcY);
    void CopyFromBitmap(TBitmap& source, const TRect& srcRect, int32_t x, int32_t y);

    // Reads size bytes of an image file (any format the codecs read; a palette BMP by the
    // layer's own reader); 0 bytes make a 1 × 1 bitmap. Damaged data raises EInvalidGraphic.
    void ReadStream(TStream& stream, int64_t size);
    void SaveToStreamPng(TStream& stream);
    void SaveToStreamJPG(TStream& stream);
    void SaveToStreamGIF(TStream& stream);
    void SaveToStreamBMP(TStream& stream);
    void LoadThumbnailFromFile(const QString& fileName, float fitWidth, float fitHeight, bool useEmbedded);
    // A program resource (see Ui::FindResource; the instance is not used: the program has one set
    // of resources): the RT_BITMAP resource of that name or number, a device-independent bitmap,
    // else the RT_RCDATA resource read as an image file. When there is neither, Ui::EResNotFound;
    // a damaged resource raises EInvalidGraphic and leaves the bitmap as it was.
    void LoadFromResourceName(HMODULE instance, const QString& resName);
    void LoadFromResourceID(HMODULE instance, uint32_t resID);
    void Dormant() {}
    // Writes the bitmap as PNG into the per-user log folder under a unique name (debug builds
    // only; a release build writes nothing) and answers the file name.
    QString DebugSave(const QString& tag = QString());

    // The bitmap's pixels as a straight-alpha image (for tests, the clipboard and writers).
    QImage ToImage() const;

private:
    void SaveAs(TStream& stream, const char* extension);
    QImage MaskImage(TColor color) const;
    TBitmap* MakeMaskBitmap(TColor color) const;

    Ui::TBitmapData FMapping;
    bool FMaskBitsValid = false, FMaskValid = false;
    TBitmapHandleType FHandleType = bmDIB;
    TColor FTransparentColor = clDefault;
    TTransparentMode FTransparentMode = tmAuto;
    TAlphaFormat FAlphaFormat = afIgnored;
    TBitmapImage* FImage = nullptr;
    bool FMonochrome = false;
    bool FSizeIsZero = false;
};

QV_DECLARE_EXCEPTION(ERangeError, Exception);

// Reads any image format the codecs read and saves like a bitmap.
class TJPEGImage : public TBitmap {
public:
    using inherited = TBitmap;
    const TClassInfo* ClassType() const override { return ClassOf<TJPEGImage>(); }
};

// The class of the bitmaps the flat drawing functions create.
class TBitmapImpl : public TBitmap {
public:
    using inherited = TBitmap;
    const TClassInfo* ClassType() const override { return ClassOf<TBitmapImpl>(); }
    using TBitmap::TBitmap;
};

int32_t BytesPerScanline(int32_t pixelsPerScanline, int32_t bitsPerPixel, int32_t alignment);

// The BMP file of a device-independent bitmap resource (info header, colour masks, palette,
// pixels): a file header is put in front, an OS/2 core header is widened to 40 bytes with its
// palette of three-byte entries widened to four, and the pixels' offset counts the header, the
// masks and the palette actually present. A resource that is already a whole BMP file (it begins
// with "BM") is answered as it is. Cut-off or inconsistent data raises EInvalidGraphic
// ("Bitmap image is not valid: …").
QByteArray DIBResourceToBMPFile(const QByteArray& dib);

// The platform's image of a bitmap, for the places that show one (window and menu icons): straight
// alpha; when the bitmap is Transparent, the pixels of its transparent colour are fully transparent.
QImage BitmapToNSImage(TBitmap& bitmap);

// Registers the bitmap operations the drawing tools need (pattern copies, the checkerboard).
void RegisterBitmapPatternOps();
