// The shadow and the outline of a page's text, composed from the text's coverage: the text is
// drawn once in one colour onto a transparent bitmap, and both effects are worked out from its
// alpha instead of drawing the text again for the shadow and twenty times for the outline.
#pragma once

#include "Compat/Graphics/GraphicsTypes.h"
#include "Units/Bitmap32.h"

#include <cstdint>
#include <vector>

struct TShadowOutline {
    bool Shadow = false;
    TColor ShadowColor = 0;
    // The shadow is the coverage moved right and down by this many pixels.
    int32_t ShadowOffset = 0;
    bool Outline = false;
    TColor OutlineColor = 0;
    // The outline is the coverage drawn at every offset on the square ring of this reach
    // (4 × (2 × reach + 1) copies, the corners twice) in the outline colour.
    int32_t OutlineReach = 1;
};

// Kept from page to page: its bitmap and work planes keep their memory, and only the part the
// last page inked is cleared again.
class TInkCoverage {
public:
    // Makes the bitmap a transparent one of the page's size to draw the text onto.
    void Prepare(int32_t width, int32_t height);
    TBitmap32& Bitmap() { return FBitmap; }

    // The shadow, then the outline, blended onto target (of the same size) as the copies would
    // be: each copy of one colour with alpha a over the pixel, so the copies of one colour add
    // up to the alpha 1 − Π(1 − a).
    void ComposeOnto(TBitmap32& target, const TShadowOutline& look);

    // The smallest rectangle holding every pixel of the bitmap whose alpha is not 0; empty
    // when none has.
    TRect InkBox();

private:
    // The ink box of the mapped bitmap, and every row's inked columns.
    TRect ScanInk(const Ui::TBitmapData& data);

    TBitmap32 FBitmap;
    TRect FInked{};
    std::vector<int32_t> FRowLeft, FRowRight;
    std::vector<float> FThrough, FRows, FColumns;
    std::vector<uint8_t> FAlpha;
};
