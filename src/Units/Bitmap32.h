// The 32-bit bitmap of the drawing code (fills with alpha, lines, drawing another bitmap,
// sizing from a graphic or a control) on the graphics layer's bitmap, and its colour values.
#pragma once

#include "Compat/Graphics/Bitmap.h"
#include "Compat/Graphics/GraphicsTypes.h"
#include "Compat/Graphics/ColorConversions.h"

#include <cstdint>
#include <functional>

// An ARGB value: alpha in the high byte, then red, green, blue in the low byte.
using TColor32 = uint32_t;

// Opaque ARGB of a colour value (red in its low byte; only the low 24 bits count): alpha 0xFF,
// the channels moved to ARGB order, and every channel that is not 0 lowered by 1
// (0xFFFFFF gives 0xFFFEFEFE, 0x0000FF gives 0xFFFE0000).
TColor32 ColorToOpaqueARGB(TColorValue color);

// The low 24 bits of a colour value with min(alpha, 255) in the high byte; a negative alpha
// gives the low 24 bits alone.
uint32_t ColorWithAlpha(TColorValue color, int32_t alpha);

enum TStretchFilter : uint8_t { sfNearest, sfDraft, sfLinear, sfCosine, sfSpline, sfLanczos, sfMitchell };
enum TDrawMode : uint8_t { dmOpaque, dmBlend, dmCustom };
enum TCombineMode : uint8_t { cmBlend, cmMerge };

QV_DECLARE_EXCEPTION(EBitmap32Error, Exception);

// Colours of the fills and lines: the low 24 bits are a colour value (red in the low byte), the
// high byte the alpha of the translucent variants.
class TBitmap32 : public TBitmap {
public:
    using inherited = TBitmap;
    const TClassInfo* ClassType() const override { return ClassOf<TBitmap32>(); }
    using TBitmap::TBitmap;

    // A bitmap is copied by the bitmap's assignment; nil sets the size to 0 × 0 (the bitmap
    // layer keeps 1 × 1 pixels and reports it Empty).
    void Assign(const TGraphic* source) override;
    void SetSize(int32_t width, int32_t height) override;
    // A graphic's or a control's size; nil gives 0 × 0; anything else raises EBitmap32Error.
    void SetSizeFrom(const TObject* source);
    TRect BoundsRect() const { return TRect{0, 0, Width(), Height()}; }

    // The whole of src copied to (x, y) without blending (equal pixel formats, else
    // EPixelFormatError); nothing for nil.
    void Draw(int32_t x, int32_t y, TBitmap32* src);
    // srcRect of src drawn scaled into dstRect (blended, opacity 1); nearest-neighbour scaling
    // when src's StretchFilter is sfNearest. An empty src fills dstRect with colour 0.
    void Draw(const TRect& dstRect, const TRect& srcRect, TBitmap32* src);
    // srcRect of this bitmap stretched into dstRect of the device context (copy raster
    // operation); nothing when this bitmap is empty or no canvas is behind dc.
    void DrawTo(HDC dc, const TRect& dstRect, const TRect& srcRect);

    // Opaque fills (the alpha byte is ignored), each in its own scene.
    void FillRectS(int32_t x1, int32_t y1, int32_t x2, int32_t y2, uint32_t color);
    void FillRectS(const TRect& r, uint32_t color) { FillRectS(r.Left, r.Top, r.Right, r.Bottom, color); }
    void FillRect(int32_t x1, int32_t y1, int32_t x2, int32_t y2, uint32_t color) { FillRectS(x1, y1, x2, y2, color); }
    // Translucent fill: the alpha is the colour's high byte.
    void FillRectT(int32_t x1, int32_t y1, int32_t x2, int32_t y2, uint32_t color);
    // The same inside a scene the caller has opened (one is opened when none is).
    void FillRectTS(int32_t x1, int32_t y1, int32_t x2, int32_t y2, uint32_t color);
    // A one-pixel line on row y from x1 up to x2 (x2 itself not drawn, as a pen's line ends);
    // the alpha byte is ignored by both.
    void HorzLineS(int32_t x1, int32_t y, int32_t x2, uint32_t color);
    void HorzLineTS(int32_t x1, int32_t y, int32_t x2, uint32_t color) { HorzLineS(x1, y, x2, color); }

    TStretchFilter StretchFilter() const { return FStretchFilter; }
    void SetStretchFilter(TStretchFilter value) { FStretchFilter = value; }
    TDrawMode DrawMode() const { return FDrawMode; }
    void SetDrawMode(TDrawMode value) { FDrawMode = value; }
    TCombineMode CombineMode() const { return FCombineMode; }
    void SetCombineMode(TCombineMode value) { FCombineMode = value; }

private:
    void Fill(int32_t x1, int32_t y1, int32_t x2, int32_t y2, uint32_t color, float opacity);

    TStretchFilter FStretchFilter = sfNearest;
    TDrawMode FDrawMode = dmOpaque;
    TCombineMode FCombineMode = cmBlend;
};
