// Pixel routines of the image processing: the automatic white balance, colour adjustments
// (contrast, intensity, HSL and HSV shifts, threshold, levels), the 3 × 3 convolution and its
// filter files, lighting, lens and wave effects, the morphological passes and two helpers of the
// soft shadow. Unless told otherwise a routine works on four-byte bitmaps only, changes the colour
// bytes and leaves alpha alone.
//
// Where a routine speaks of "byte 0, 1, 2" the bytes are blue, green and red (read by name: the
// graphics layer keeps RGBA). A packed colour holds red in bits 16..23, green in 8..15, blue in
// 0..7. A rectangle X1, Y1, X2, Y2 covers columns X1..min(X2, W) - 1 and rows Y1..min(Y2, H) - 1
// (negative X1 or Y1 count as 0). Progress after each row r: trunc(100 / (last - Y1 + 0.5) ·
// (r - Y1 + 1)).
#pragma once

#include "ImageView/ImagingSupport.h"

#include <QString>
#include <array>
#include <cstdint>

class TBitmap;

// A 3 × 3 convolution: Values[r][c] weighs the pixel at column offset c - 1 and row offset r - 1.
struct TGraphFilter {
    int32_t Values[3][3] = {};
    int32_t Divisor = 0;
};
static_assert(sizeof(TGraphFilter) == 40);

// The white-balance steps. Averages and factors are indexed by byte (0 blue, 1 green, 2 red).
void IEAutoWhiteBalance(TBitmap& bitmap, const TIEProgressEvent& onProgress = {}, TObject* sender = nullptr);
void IEGetWhiteAverages(TBitmap& bitmap, double averages[3]);
void IEApplyChannelFactors(TBitmap& bitmap, const double factors[3], const TIEProgressEvent& onProgress = {},
                           TObject* sender = nullptr);
// pixel points at a four-byte pixel; H, S, L in 0..1.
void IERGBToHSL(const uint8_t* pixel, double& h, double& s, double& l);
bool IEIsExcludedHue(double h);
void IEHSLToRGB(uint8_t* pixel, double h, double s, double l);
double IEHueToRGB(double m1, double m2, double h);
// H in degrees 0..359, S and V on 0..99.
void IERGBToHSV(const uint8_t* pixel, int32_t& h, int32_t& s, int32_t& v);
void IEHSVToRGB(uint8_t* pixel, int32_t h, int32_t s, int32_t v);
void IEMinMax3(int32_t a, int32_t b, int32_t c, int32_t& minimum, int32_t& maximum);

// Means of red (c2), green (c1) and blue (c0): row means, then their mean.
void IEAverageChannels(TBitmap& bitmap, int32_t& c2, int32_t& c1, int32_t& c0);
void IEAverageChannels(const TIEPlane& plane, int32_t& c2, int32_t& c1, int32_t& c0);
void IEContrast(TBitmap& bitmap, int32_t mean2, int32_t mean1, int32_t mean0, int32_t x1, int32_t y1, int32_t x2,
                int32_t y2, double contrast, const TIEProgressEvent& onProgress = {}, TObject* sender = nullptr);
void IEIntensity(TBitmap& bitmap, int32_t delta2, int32_t delta1, int32_t delta0, int32_t x1, int32_t y1, int32_t x2,
                 int32_t y2, const TIEProgressEvent& onProgress = {}, TObject* sender = nullptr);
void IEAdjustHSL(TBitmap& bitmap, double hue, double saturation, double lightness, int32_t x1, int32_t y1, int32_t x2,
                 int32_t y2, const TIEProgressEvent& onProgress = {}, TObject* sender = nullptr);
void IEAdjustHSV(TBitmap& bitmap, int32_t hue, int32_t saturation, int32_t value, int32_t x1, int32_t y1, int32_t x2,
                 int32_t y2, const TIEProgressEvent& onProgress = {}, TObject* sender = nullptr);
void IEApplyFilter(TBitmap& bitmap, const TGraphFilter& filter, int32_t x1, int32_t y1, int32_t x2, int32_t y2,
                   const TIEProgressEvent& onProgress = {}, TObject* sender = nullptr);
void IELighting(TBitmap& bitmap, int32_t lightX, int32_t lightY, int32_t sizeX, int32_t sizeY, int32_t percent,
                int32_t color, int32_t x1, int32_t y1, int32_t x2, int32_t y2,
                const TIEProgressEvent& onProgress = {}, TObject* sender = nullptr);
void IELens(TBitmap& bitmap, int32_t centerX, int32_t centerY, int32_t width, int32_t height,
            const TIEProgressEvent& onProgress, TObject* sender, double refraction);
void IELensRefract(double refraction, double a, double b, double dx, double dy, double& sx, double& sy);
// Sets or clears bit index of a one-bit row (the most significant bit is pixel 0).
void IESetPixelBit(uint8_t* row, int32_t index, int32_t value);
int32_t IESoftShadowMargin(int32_t offsetX, int32_t offsetY, double radius);
int32_t IEBilinearSample(uint8_t tl, uint8_t tr, uint8_t bl, uint8_t br, double x, double y);
// Pictures smaller than 2 × 2 are left as they are (there is no 2 × 2 block to sample).
void IEWave(TBitmap& bitmap, int32_t amplitude, int32_t waveLength, int32_t phase, bool reflective,
            const TIEProgressEvent& onProgress = {}, TObject* sender = nullptr);
void IEThreshold(TBitmap& bitmap, int32_t low, int32_t high, int32_t lowNew, int32_t highNew, int32_t x1, int32_t y1,
                 int32_t x2, int32_t y2, const TIEProgressEvent& onProgress = {}, TObject* sender = nullptr);
void IELevels(TBitmap& bitmap, int32_t low, int32_t high, int32_t x1, int32_t y1, int32_t x2, int32_t y2,
              const TIEProgressEvent& onProgress = {}, TObject* sender = nullptr);
// Kind 0: maximum pass; 1: minimum; 2: minimum then maximum; 3: maximum then minimum.
void IEMorphFilterRect(TBitmap& bitmap, int32_t radius, int32_t kind, int32_t x1, int32_t y1, int32_t x2, int32_t y2,
                       const TIEProgressEvent& onProgress = {}, TObject* sender = nullptr);
void IEMorphFilter(TBitmap& bitmap, int32_t radius, int32_t kind, const TIEProgressEvent& onProgress = {},
                   TObject* sender = nullptr);
// Filter files: 1, 3, 3, then the 40 bytes of the filter (little-endian). Loading a file that does
// not start so, or is cut short, leaves filter as it was; a file that cannot be opened or
// created raises.
void IELoadGraphFilter(TGraphFilter& filter, const QString& fileName);
void IESaveGraphFilter(const TGraphFilter& filter, const QString& fileName);
