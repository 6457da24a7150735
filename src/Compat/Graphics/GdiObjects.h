// The objects behind brush, pen, font and pixel-bitmap handles, and the stock objects.
#pragma once

#include "Compat/Graphics/Colors.h"
#include "Compat/WinApi/WinTypes.h"
#include "Platform/Rtl/Object.h"

#include <QString>
#include <vector>

QV_DECLARE_EXCEPTION(ENotImplemented, Exception);
QV_DECLARE_EXCEPTION(EOutOfMemory, Exception);
// An unsupported request of the device-context unit (an unknown stock object, for one).
QV_DECLARE_EXCEPTION(EQVMacWinDCNotImplemented, EQVMACNotImplemented);

// Brush styles (LOGBRUSH lbStyle).
constexpr uint32_t BS_SOLID = 0;
constexpr uint32_t BS_NULL = 1;
constexpr uint32_t BS_HATCHED = 2;
constexpr uint32_t BS_PATTERN = 3;

// Pen styles: line style in the low 4 bits, end cap and join above.
constexpr uint32_t PS_SOLID = 0;
constexpr uint32_t PS_DASH = 1;
constexpr uint32_t PS_DOT = 2;
constexpr uint32_t PS_DASHDOT = 3;
constexpr uint32_t PS_DASHDOTDOT = 4;
constexpr uint32_t PS_NULL = 5;
constexpr uint32_t PS_INSIDEFRAME = 6;
constexpr uint32_t PS_USERSTYLE = 7;
constexpr uint32_t PS_ALTERNATE = 8;
constexpr uint32_t PS_STYLE_MASK = 0xF;

// Kind flags of a brush or pen object.
constexpr uint32_t GDI_ATTR_STOCK = 512;
constexpr uint32_t GDI_ATTR_EXTPEN = 1024;
constexpr uint32_t GDI_ATTR_COSMETIC = 2048;

// Stock object indexes the table holds.
constexpr int WHITE_BRUSH = 0;
constexpr int BLACK_BRUSH = 4;
constexpr int NULL_BRUSH = 5;
constexpr int BLACK_PEN = 7;
constexpr int SYSTEM_FONT = 13;
constexpr int DEFAULT_GUI_FONT = 17;
constexpr int DEFAULT_BITMAP = 21;
constexpr int STOCK_OBJECT_COUNT = 22;

// One object behind an HBRUSH or an HPEN: plain data, drawn by the device contexts. A pattern
// brush owns the bitmap handle in Hatch and deletes it with itself. Stock objects (flag 512)
// ignore every setter.
class TBrushImpl : public TObject {
public:
    TBrushImpl() = default;
    ~TBrushImpl() override;

    TColor Color() const { return FColor; }
    intptr_t Hatch() const { return FHatch; }
    uint32_t Style() const { return FStyle; }
    uint8_t Alpha() const { return FAlpha; }
    const std::vector<uint32_t>& PenPattern() const { return FStyles; }
    uint32_t Flags() const { return FAttrs; }
    uint32_t PenWidth() const { return FPenWidth; }
    uint32_t PenStyle() const { return FPenStyle; }
    bool IsStock() const { return (FAttrs & GDI_ATTR_STOCK) != 0; }

    void SetStyle(uint32_t v) { if (!IsStock()) FStyle = v; }
    void SetColor(TColor v) { if (!IsStock()) FColor = v; }
    void SetHatch(intptr_t v) { if (!IsStock()) FHatch = v; }
    void SetAlpha(uint8_t v) { if (!IsStock()) FAlpha = v; }
    void SetPenStyle(uint32_t v) { if (!IsStock()) FPenStyle = v; }
    void SetPenWidth(uint32_t v) { if (!IsStock()) FPenWidth = v; }
    void SetPenPattern(const std::vector<uint32_t>& v) { if (!IsStock()) FStyles = v; }
    void SetFlags(uint32_t v) { if (!IsStock()) FAttrs = v; }

protected:
    TColor FColor = 0;
    intptr_t FHatch = 0;
    uint32_t FStyle = 0;
    uint8_t FAlpha = 255;
    std::vector<uint32_t> FStyles;
    uint32_t FAttrs = 0;
    uint32_t FPenWidth = 0;
    uint32_t FPenStyle = 0;
};

class TBrushImplStock : public TBrushImpl {
public:
    TBrushImplStock(TColor color, intptr_t hatch, uint32_t style);
};

class TPenImplStock : public TBrushImpl {
public:
    TPenImplStock(TColor color, uint32_t width, uint32_t style);
};

// The LOGFONT behind an HFONT. Height is lfHeight unchanged; the font layout takes it as points.
// The face name is kept whole, whatever its script or length.
class TFontImpl : public TObject {
public:
    QString FaceName() const { return FFaceName; }
    int64_t Height() const { return FHeight; }
    int64_t Width() const { return FWidth; }
    int64_t Escapement() const { return FEscapement; }
    int64_t Orientation() const { return FOrientation; }
    int64_t Weight() const { return FWeight; }
    uint8_t Italic() const { return FItalic; }
    uint8_t Underline() const { return FUnderline; }
    uint8_t StrikeOut() const { return FStrikeOut; }
    uint8_t CharSet() const { return FCharSet; }
    uint8_t OutPrecision() const { return FOutPrecision; }
    uint8_t ClipPrecision() const { return FClipPrecision; }
    uint8_t Quality() const { return FQuality; }
    uint8_t PitchAndFamily() const { return FPitchAndFamily; }

    void SetFaceName(const QString& v) { FFaceName = v; }
    void SetHeight(int64_t v) { FHeight = v; }
    void SetWidth(int64_t v) { FWidth = v; }
    void SetEscapement(int64_t v) { FEscapement = v; }
    void SetOrientation(int64_t v) { FOrientation = v; }
    void SetWeight(int64_t v) { FWeight = v; }
    void SetItalic(uint8_t v) { FItalic = v; }
    void SetUnderline(uint8_t v) { FUnderline = v; }
    void SetStrikeOut(uint8_t v) { FStrikeOut = v; }
    void SetCharSet(uint8_t v) { FCharSet = v; }
    void SetOutPrecision(uint8_t v) { FOutPrecision = v; }
    void SetClipPrecision(uint8_t v) { FClipPrecision = v; }
    void SetQuality(uint8_t v) { FQuality = v; }
    void SetPitchAndFamily(uint8_t v) { FPitchAndFamily = v; }

private:
    uint8_t FOutPrecision = 0;
    int64_t FWidth = 0;
    uint8_t FUnderline = 0;
    QString FFaceName = QStringLiteral("Helvetica");
    uint8_t FCharSet = DEFAULT_CHARSET;
    uint8_t FPitchAndFamily = 0;
    uint8_t FClipPrecision = 0;
    int64_t FEscapement = 0;
    int64_t FWeight = 0;
    uint8_t FQuality = 0;
    uint8_t FItalic = 0;
    uint8_t FStrikeOut = 0;
    int64_t FOrientation = 0;
    int64_t FHeight = 11;
};

// Description of a bitmap to create; WidthBytes is the caller's row pitch of Bits.
struct TBitmapImplInfo {
    int32_t Width = 0, Height = 0, WidthBytes = 0, Planes = 1, BitsPerPixel = 32, Scale = 1;
    const void* Bits = nullptr;
};

struct BITMAPINFOHEADER {
    uint32_t biSize = 40;
    int32_t biWidth = 0, biHeight = 0;
    uint16_t biPlanes = 1, biBitCount = 32;
    uint32_t biCompression = 0, biSizeImage = 0;
    int32_t biXPelsPerMeter = 0, biYPelsPerMeter = 0;
    uint32_t biClrUsed = 0, biClrImportant = 0;
};

constexpr uint32_t DIB_RGB_COLORS = 0;

// Bytes per row of a DIB: rows padded to Align bits; 24-bit pixels are held in 32 bits.
int32_t DIBRowBytes(int32_t pixels, int32_t bitCount, int32_t align = 32);

// A bitmap with its own pixel memory: 32 bits a pixel in the order red, green, blue, ignored,
// so a little-endian TColor stored at a pixel is its colour. 1-bit bitmaps are held the same way
// (a set source bit becomes white). Sizes of 0 or less become 1 × 1.
class TBitmapImpl2 : public TObject {
public:
    static TBitmapImpl2* CreateBitmap(const TBitmapImplInfo& info);
    static TBitmapImpl2* CreateCompatibleBitmap(int32_t width, int32_t height);
    // Usage must be DIB_RGB_COLORS and section and offset 0 (ENotImplemented otherwise).
    static TBitmapImpl2* CreateDIBSection(const TBitmapImplInfo& info, uint32_t usage, void** bits,
                                          HANDLE section, uint32_t offset);

    // Copies NumScans rows from StartScan on (none without bits); another bit count than the bitmap's asserts.
    int32_t SetDIBits(int32_t startScan, int32_t numScans, const void* bits, const BITMAPINFOHEADER& header,
                      uint32_t usage);
    // −1 (all bits set) outside the bitmap.
    uint32_t GetPixel(int32_t x, int32_t y) const;
    void SetPixel(int32_t x, int32_t y, uint32_t color);

    int32_t Width() const { return FWidth; }
    int32_t Height() const { return FHeight; }
    int64_t BitsPerPixel() const { return FBitsPerPixel; }
    int32_t Scale() const { return FScale; }
    int32_t Pitch() const { return FPitch; }
    uint8_t* Data() { return FData.data(); }

private:
    explicit TBitmapImpl2(const TBitmapImplInfo& info); // the fields; 1 × 1 for an empty size
    void Allocate(int32_t pitch);
    bool PixelOffset(int32_t x, int32_t y, size_t& offset) const;

    int32_t FWidth = 1, FHeight = 1;
    int64_t FPlanes = 1, FBitsPerPixel = 32;
    int32_t FScale = 1;
    int32_t FPitch = 4;
    std::vector<uint8_t> FData;
};

// The stock object of an index (0, 4, 5, 7, 13, 17, 21), made and registered on first request
// with the stock flag; EQVMacWinDCNotImplemented "GetStockObject: <index>" for any other index.
HGDIOBJ GetStockObject(int index);
// Deletes the stock objects (shut-down); a later request makes them again.
void DeleteStockObjects();
