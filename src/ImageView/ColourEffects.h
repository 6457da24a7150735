// Colour measurement and effects of the image processing: red-eye removal, sharpening, the
// average colour, histograms, the dominant colour's counts, soft shadows, the Gaussian kernel and
// blur of one-byte planes, the automatic equalisation and the small colour conversions.
// Four-byte bitmaps are read by channel name; colour bytes are the graphics layer's
// (premultiplied; for opaque pictures the plain colour).
#pragma once

#include "Compat/Graphics/Colors.h"
#include "Compat/Graphics/GraphicsTypes.h"
#include "ImageView/ImagingDefs.h"
#include "ImageView/ImagingSupport.h"

#include <array>
#include <cstdint>

class TBitmap;

struct THistogramItem {
    uint32_t R = 0, G = 0, B = 0, Gray = 0;
};
using TIEHistogram = std::array<THistogramItem, 256>;

// Half-width n (1..100), the samples and the integer weights (1/65536) for offsets -100..100.
struct TIEGaussKernel {
    uint8_t N = 1;
    double Samples[201] = {};
    int32_t Weights[201] = {};
    int32_t Weight(int offset) const { return Weights[offset + 100]; }
};

void IERemoveRedEyesRect(TBitmap& bitmap, const TRect& rect, const TIEProgressEvent& onProgress = {},
                         TObject* sender = nullptr);
void IESharpen(TBitmap& bitmap, int32_t x1, int32_t y1, int32_t x2, int32_t y2, int32_t intensity,
               int32_t neighbourhood, const TIEProgressEvent& onProgress = {}, TObject* sender = nullptr);
// The window mean of red, green and blue around (x, y), the pixel's own row left out.
void IENeighbourhoodMean(const TIEPlane& plane, int32_t x, int32_t y, int32_t half, int32_t& red, int32_t& green,
                         int32_t& blue);
TRGB IEAverageRGB(TBitmap& bitmap, int32_t x1, int32_t y1, int32_t x2, int32_t y2);
TIEHistogram IEHistogram(TBitmap& bitmap, int32_t x1, int32_t y1, int32_t x2, int32_t y2);
TIEHistogram IEHistogram(const TIEPlane& plane, int32_t x1, int32_t y1, int32_t x2, int32_t y2);
// Clear (counts[0]) and set (counts[1]) pixels of one-bit rows (most significant bit first).
void IECountBlackWhite(const uint8_t* bits, int32_t width, int32_t height, int64_t pitch, int64_t counts[2]);
// The most frequent colour of a four-byte bitmap (alpha 255) and its share in percent; -1 for an
// empty bitmap or another format (color then unchanged).
double IEDominantColor(TBitmap& bitmap, TRGB& color);
double IEDominantColor(const TIEPlane& plane, TRGB& color);
// The soft shadow: the picture's alpha moved by the offsets and blurred with the radius is the
// shadow, composed under the picture in the shadow colour (an alpha colour, 0xAARRGGBB).
void IESoftShadowCompose(TBitmap& bitmap, int32_t offsetX, int32_t offsetY, int32_t intensity, bool adaptSize,
                         TAlphaColor shadowColor, double radius, const TIEProgressEvent& onProgress = {},
                         TObject* sender = nullptr);
void IEGaussKernel(TIEGaussKernel& kernel, double radius);
void IEGaussLine(const TIEGaussKernel& kernel, const uint8_t* src, uint8_t* dst, int32_t count);
// Blurs a one-byte plane inside x1..x2, y1..y2 (inclusive); a radius of 0 or less changes nothing.
void IEGaussBlur8(const TIEPlane& plane, int32_t x1, int32_t y1, int32_t x2, int32_t y2, double radius);
void IEHistAutoEqualize(TBitmap& bitmap, int32_t x1, int32_t y1, int32_t x2, int32_t y2,
                        const TIEProgressEvent& onProgress = {}, TObject* sender = nullptr);

TRGB IECreateRGB(uint8_t red, uint8_t green, uint8_t blue);
int32_t IEClampByte(int64_t value);
TColor IESwapRB(TColor color);
TColor IERGBToTColor(uint8_t red, uint8_t green, uint8_t blue);
// System colours resolved, then 0xFFRRGGBB.
TAlphaColor TColorToAlphaColor(TColor color);
bool IESameRGB(TColor a, TColor b);
