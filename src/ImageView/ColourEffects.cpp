/*
 * Pixel effects and measurements over bitmaps, read through TIEPlane views with channels addressed
 * by the kIE offsets. FourBytePlane turns a bitmap whose pixels are not four bytes into an empty
 * plane, so the Valid checks after it also reject other formats and leave the bitmap unchanged.
 * Sharpening and equalisation write into a separate buffer and copy it back afterwards, so
 * neighbourhoods are always read from the unchanged picture. The Gaussian blur builds one kernel
 * with IEGaussKernel and runs IEGaussLine over each row, then each column; the soft shadow blurs a
 * moved copy of the alpha channel that way.
 */
#include "ImageView/ColourEffects.h"

#include "Compat/Graphics/Bitmap.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

namespace {

int32_t GreyOf(int32_t red, int32_t green, int32_t blue)
{
    // The weights 71, 21 and 8 sum to 100 and the division truncates: red 100, green 200, blue 50
    // gives (14200 + 2100 + 400) / 100 = 167, and white stays 255.
    return (71 * green + 21 * red + 8 * blue) / 100;
}

TIEPlane FourBytePlane(TBitmap& bitmap)
{
    TIEPlane plane = IEPlaneOf(bitmap);
    return plane.Valid() && plane.BytesPerPixel == 4 ? plane : TIEPlane{};
}

// Premultiplied colour of a straight colour byte under alpha a (rounded).
uint8_t Premultiply(int32_t c, int32_t a)
{
    // Example: colour 200 under alpha 128 gives (25600 + 127) / 255 = 100.
    return uint8_t((c * a + 127) / 255);
}
// Straight colour of a premultiplied byte under alpha a (0 for a transparent pixel).
int32_t Unpremultiply(int32_t c, int32_t a)
{
    // Example: 100 under alpha 128 gives (25500 + 64) / 128 = 199; a byte larger than its alpha is
    // capped at 255.
    return a == 0 ? 0 : std::min(255, (c * 255 + a / 2) / a);
}

} // namespace

TRGB IECreateRGB(uint8_t red, uint8_t green, uint8_t blue)
{
    // TRGB takes blue first, then green and red; the fourth byte is 0.
    return TRGB{blue, green, red, 0};
}

int32_t IEClampByte(int64_t value)
{
    return int32_t(std::clamp<int64_t>(value, 0, 255));
}

TColor IESwapRB(TColor color)
{
    const uint32_t c = uint32_t(color);
    // Exchanges the lowest and third bytes and drops the top byte, so 0x11223344 becomes
    // 0x00443322.
    return TColor(((c & 0xFF) << 16) | (c & 0xFF00) | ((c >> 16) & 0xFF));
}

TColor IERGBToTColor(uint8_t red, uint8_t green, uint8_t blue)
{
    // Red goes in the low byte: (1, 2, 3) gives 1 + 512 + 196608 = 0x030201.
    return TColor(red + green * 256 + blue * 65536);
}

TAlphaColor TColorToAlphaColor(TColor color)
{
    const uint32_t c = uint32_t(ColorToRGB(color)) & 0xFFFFFF;
    // After ColorToRGB, the low byte moves to bits 16..23 and alpha is forced to 255, so 0x0000FF
    // becomes 0xFFFF0000.
    return 0xFF000000u | ((c & 0xFF) << 16) | (c & 0xFF00) | ((c >> 16) & 0xFF);
}

bool IESameRGB(TColor a, TColor b)
{
    // The top byte is masked off on both sides, so only the three colour bytes are compared.
    return (uint32_t(a) & 0xFFFFFF) == (uint32_t(b) & 0xFFFFFF);
}

// ---------------------------------------------------------------------------------------------

void IERemoveRedEyesRect(TBitmap& bitmap, const TRect& rect, const TIEProgressEvent& onProgress, TObject* sender)
{
    const TIEPlane plane = FourBytePlane(bitmap);
    if (!plane.Valid())
        return;
    // Right and Bottom are exclusive; clipped to the plane, they become the last index handled.
    const int32_t right = std::min(rect.Right, plane.Width) - 1;
    const int32_t bottom = std::min(rect.Bottom, plane.Height) - 1;
    // Progress per row: with Top 0 and bottom 99 the step is 100 / 99.5, and the last row reports
    // int(100.5) = 100.
    const double step = 100 / ((bottom - rect.Top) + 0.5);
    const int32_t lastColumn = std::min(right - rect.Left, plane.Width - 1);
    for (int32_t y = std::max(rect.Top, 0); y <= bottom; ++y) {
        for (int32_t x = 0; x <= lastColumn; ++x) {
            uint8_t* p = plane.Pixel(x, y);
            const double blue = p[kIEBlue], green = p[kIEGreen], red = p[kIERed];
            // e measures red against blue plus green, scaled by the square root of blue/green held
            // to 0.5..1.5; s is at least 1, so a black pixel never divides by zero.
            const double s = std::max(1.0, blue + green);
            const double q = green >= 2 ? blue / green : blue;
            const double k = std::clamp(std::sqrt(q), 0.5, 1.5);
            const double e = red / s * k;
            if (e > 0.7) {
                // The reduction ramps with e. At e = 0.7, f is 1 and the pixel stays as it is.
                // From about e = 2.03, f is 0: red goes to 0, blue halves and green keeps three
                // quarters. Example red 200, green 50, blue 50: e = 2 and G = 0.000625, giving red
                // 0, blue 25, green 38.
                const double f = std::max(0.0, 1.775 - (0.75 * e + 0.25));
                const double G = f * f;
                p[kIERed] = uint8_t(std::nearbyint(G * red));
                p[kIEBlue] = uint8_t(std::nearbyint((1 - (1 - G) / 2) * blue));
                p[kIEGreen] = uint8_t(std::nearbyint((1 - (1 - G) / 4) * green));
            }
        }
        if (onProgress)
            onProgress(sender, int32_t(step * (y - rect.Top + 1)));
    }
}

void IENeighbourhoodMean(const TIEPlane& plane, int32_t x, int32_t y, int32_t half, int32_t& red, int32_t& green,
                         int32_t& blue)
{
    const int32_t c = std::max(0, x - half), e = std::min(plane.Width - 1, x + half);
    const int32_t t = std::max(0, y - half), b = std::min(plane.Height - 1, y + half);
    int64_t sr = 0, sg = 0, sb = 0;
    for (int32_t row = t; row <= b; ++row) {
        if (row == y)
            continue;
        // Columns run from c to e - 1 and row y is skipped, so (e - c) * (b - t) below equals the
        // number of pixels summed. At an inner pixel with half 1, that is columns x - 1 and x on
        // rows y - 1 and y + 1: four pixels.
        for (int32_t col = c; col < e; ++col) {
            const uint8_t* p = plane.Pixel(col, row);
            sr += p[kIERed];
            sg += p[kIEGreen];
            sb += p[kIEBlue];
        }
    }
    const int64_t n = int64_t(e - c) * (b - t);
    // An empty window, as in a plane one pixel wide, leaves the sums at 0, so all three means are
    // 0.
    if (n != 0) {
        sr /= n;
        sg /= n;
        sb /= n;
    }
    red = int32_t(sr);
    green = int32_t(sg);
    blue = int32_t(sb);
}

void IESharpen(TBitmap& bitmap, int32_t x1, int32_t y1, int32_t x2, int32_t y2, int32_t intensity,
               int32_t neighbourhood, const TIEProgressEvent& onProgress, TObject* sender)
{
    const TIEPlane plane = FourBytePlane(bitmap);
    if (!plane.Valid())
        return;
    x1 = std::max(x1, 0);
    y1 = std::max(y1, 0);
    const int32_t right = std::min(x2, plane.Width) - 1, bottom = std::min(y2, plane.Height) - 1;
    const double step = 100 / ((bottom - (y1 + 1)) + 0.5);
    const int32_t half = neighbourhood / 2;
    // Each channel becomes v + factor * (v - mean), truncated and clamped to a byte: intensity 10
    // gives factor 1, so 100 against a mean of 80 becomes 120.
    const double factor = intensity / 10.0;
    // The result starts as a copy so that pixels outside the rectangle keep their value.
    std::vector<uint8_t> result(size_t(plane.Width) * size_t(plane.Height) * 4);
    for (int32_t y = 0; y < plane.Height; ++y)
        std::memcpy(&result[size_t(y) * size_t(plane.Width) * 4], plane.Row(y), size_t(plane.Width) * 4);
    for (int32_t i = y1; i <= bottom; ++i) {
        for (int32_t j = x1; j <= right; ++j) {
            int32_t m[3];
            // The mean is read from the plane, which is not written until the copy-back below, so
            // each pixel sees its original neighbours.
            IENeighbourhoodMean(plane, j, i, half, m[0], m[1], m[2]);
            const uint8_t* p = plane.Pixel(j, i);
            uint8_t* out = &result[(size_t(i) * size_t(plane.Width) + size_t(j)) * 4];
            static constexpr int Channels[3] = {kIERed, kIEGreen, kIEBlue};
            for (int k = 0; k < 3; ++k) {
                const double v = p[Channels[k]];
                out[Channels[k]] = uint8_t(IEClampByte(int64_t(std::trunc(factor * (v - m[k]) + v))));
            }
            out[kIEAlpha] = p[kIEAlpha];
        }
        if (onProgress)
            onProgress(sender, int32_t(step * (i - y1 + 1)));
    }
    // Copies the whole result back to the plane, including the pixels left as they were by the
    // initial copy.
    for (int32_t y = 0; y < plane.Height; ++y)
        std::memcpy(plane.Row(y), &result[size_t(y) * size_t(plane.Width) * 4], size_t(plane.Width) * 4);
}

TRGB IEAverageRGB(TBitmap& bitmap, int32_t x1, int32_t y1, int32_t x2, int32_t y2)
{
    const TIEPlane plane = FourBytePlane(bitmap);
    if (!plane.Valid())
        return TRGB{};
    double r = 0, g = 0, b = 0;
    int64_t n = 0;
    // The bounds are half-open, x1..x2 - 1 and y1..y2 - 1, clipped to the plane.
    for (int32_t y = std::max(y1, 0); y < std::min(y2, plane.Height); ++y)
        for (int32_t x = std::max(x1, 0); x < std::min(x2, plane.Width); ++x) {
            const uint8_t* p = plane.Pixel(x, y);
            r += p[kIERed];
            g += p[kIEGreen];
            b += p[kIEBlue];
            ++n;
        }
    // A region with no pixels inside the plane gives black.
    if (n == 0)
        return IECreateRGB(0, 0, 0);
    // Means are truncated: reds 10, 11 and 11 average 10.67 and give 10.
    return IECreateRGB(uint8_t(r / double(n)), uint8_t(g / double(n)), uint8_t(b / double(n)));
}

TIEHistogram IEHistogram(const TIEPlane& plane, int32_t x1, int32_t y1, int32_t x2, int32_t y2)
{
    TIEHistogram hist{};
    // Only one- and four-byte planes are counted; any other gives the all-zero histogram.
    if (!plane.Valid() || (plane.BytesPerPixel != 4 && plane.BytesPerPixel != 1))
        return hist;
    for (int32_t y = std::max(y1, 0); y < std::min(y2, plane.Height); ++y)
        for (int32_t x = std::max(x1, 0); x < std::min(x2, plane.Width); ++x) {
            const uint8_t* p = plane.Pixel(x, y);
            if (plane.BytesPerPixel == 1) {
                // A one-byte pixel counts as its own level in all four fields.
                THistogramItem& item = hist[p[0]];
                ++item.R, ++item.G, ++item.B, ++item.Gray;
            } else {
                ++hist[p[kIERed]].R;
                ++hist[p[kIEGreen]].G;
                ++hist[p[kIEBlue]].B;
                ++hist[size_t(GreyOf(p[kIERed], p[kIEGreen], p[kIEBlue]))].Gray;
            }
        }
    return hist;
}

TIEHistogram IEHistogram(TBitmap& bitmap, int32_t x1, int32_t y1, int32_t x2, int32_t y2)
{
    return IEHistogram(IEPlaneOf(bitmap), x1, y1, x2, y2);
}

void IECountBlackWhite(const uint8_t* bits, int32_t width, int32_t height, int64_t pitch, int64_t counts[2])
{
    // The table holds the set bits of each nibble value, so 0xF3 counts NibbleBits[3] +
    // NibbleBits[15] = 2 + 4 = 6.
    static constexpr uint8_t NibbleBits[16] = {0, 1, 1, 2, 1, 2, 2, 3, 1, 2, 2, 3, 2, 3, 3, 4};
    counts[0] = counts[1] = 0;
    if (!bits || width <= 0 || height <= 0)
        return;
    const int32_t fullBytes = width / 8, rest = width % 8;
    for (int32_t y = 0; y < height; ++y) {
        // pitch is the byte distance between rows and may exceed the packed width.
        const uint8_t* row = bits + y * pitch;
        int64_t set = 0;
        for (int32_t i = 0; i < fullBytes; ++i)
            set += NibbleBits[row[i] & 15] + NibbleBits[row[i] >> 4];
        // The remaining pixels sit in the high bits of the next byte: width 10 reads bits 7 and 6
        // of row[1].
        for (int32_t i = 0; i < rest; ++i)
            set += (row[fullBytes] >> (7 - i)) & 1;
        counts[1] += set;
        counts[0] += width - set;
    }
}

double IEDominantColor(TBitmap& bitmap, TRGB& color)
{
    // Any format but four bytes per pixel yields an empty plane, so the call returns -1.
    return IEDominantColor(FourBytePlane(bitmap), color);
}

double IEDominantColor(const TIEPlane& plane, TRGB& color)
{
    if (!plane.Valid() || plane.BytesPerPixel != 4)
        return -1;
    const double total = double(plane.Width) * plane.Height;
    // The table maps each packed colour key to a slot in counts and colors, which grow together.
    THash1 table(13);
    std::vector<int32_t> counts;
    std::vector<TColor> colors;
    for (int32_t y = 0; y < plane.Height; ++y)
        for (int32_t x = 0; x < plane.Width; ++x) {
            const uint8_t* p = plane.Pixel(x, y);
            // Alpha is left out of the key: red 1, green 2, blue 3 gives 66051, so pixels that
            // differ only in alpha count as one colour.
            const int32_t key = p[kIERed] * 65536 + p[kIEGreen] * 256 + p[kIEBlue];
            int32_t bucket = 0;
            THash1Item* item = nullptr;
            // A true result from Insert2 is taken as a key seen for the first time, which then
            // receives the next slot number.
            if (table.Insert2(key, bucket, item)) {
                table.SetValue(bucket, item, int32_t(counts.size()));
                counts.push_back(1);
                colors.push_back(IERGBToTColor(p[kIERed], p[kIEGreen], p[kIEBlue]));
            } else {
                ++counts[size_t(table.GetValue(bucket, item))];
            }
        }
    int32_t best = -1;
    for (bool more = table.IterateBegin(); more; more = table.IterateNext()) {
        const int32_t slot = table.IterateGetValue();
        // The strict comparison keeps the first slot met in iteration order when counts tie.
        if (best < 0 || counts[size_t(slot)] > counts[size_t(best)])
            best = slot;
    }
    // The winner goes to 0xFFRRGGBB and is split from the low byte up, matching TRGB's blue,
    // green, red order with alpha 255.
    const TAlphaColor winner = TColorToAlphaColor(colors[size_t(best)]);
    color = TRGB{uint8_t(winner & 0xFF), uint8_t((winner >> 8) & 0xFF), uint8_t((winner >> 16) & 0xFF),
                 uint8_t(winner >> 24)};
    // Share in percent of all pixels: 25 of 100 pixels gives 25.
    return counts[size_t(best)] / total * 100;
}

// ---------------------------------------------------------------------------------------------
// Gaussian kernel and blur

void IEGaussKernel(TIEGaussKernel& kernel, double radius)
{
    double sum = 0;
    // u = i / radius, so radius must be above 0; IEGaussBlur8 checks this before calling.
    for (int i = -100; i <= 100; ++i) {
        const double u = i / radius;
        kernel.Samples[i + 100] = std::exp(-u * u / 2);
        sum += kernel.Samples[i + 100];
    }
    for (int i = -100; i <= 100; ++i)
        kernel.Weights[i + 100] = int32_t(std::nearbyint(kernel.Samples[i + 100] * 65536 / sum));
    int n = 100;
    // N shrinks to the widest offset with a nonzero weight on either side, never below 1. With
    // radius 1, offset 4 still weighs about 9 while offset 5 rounds to 0, so N is 4.
    while (n > 1 && kernel.Weight(n) == 0 && kernel.Weight(-n) == 0)
        --n;
    kernel.N = uint8_t(n);
}

void IEGaussLine(const TIEGaussKernel& kernel, const uint8_t* src, uint8_t* dst, int32_t count)
{
    const int n = kernel.N;
    for (int32_t p = 0; p < count; ++p) {
        // 32768 is half of 65536, so the shift by 16 rounds to nearest.
        int64_t sum = 32768;
        for (int i = -n; i <= n; ++i)
            sum += int64_t(kernel.Weight(i)) * src[std::clamp(p + i, 0, count - 1)];
        // The cap keeps the rounded weights from carrying the sum past 255.
        dst[p] = uint8_t(std::min<int64_t>(sum >> 16, 255));
    }
}

void IEGaussBlur8(const TIEPlane& plane, int32_t x1, int32_t y1, int32_t x2, int32_t y2, double radius)
{
    if (!plane.Valid() || plane.BytesPerPixel != 1 || !(radius > 0))
        return;
    // Bounds are inclusive and clamped into the plane; a rectangle left inverted is ignored.
    x1 = std::clamp(x1, 0, plane.Width - 1);
    x2 = std::clamp(x2, 0, plane.Width - 1);
    y1 = std::clamp(y1, 0, plane.Height - 1);
    y2 = std::clamp(y2, 0, plane.Height - 1);
    if (x2 < x1 || y2 < y1)
        return;
    TIEGaussKernel kernel;
    IEGaussKernel(kernel, radius);
    // Both buffers take the longer side, so the same pair serves rows and columns.
    const int32_t length = std::max(x2 - x1 + 1, y2 - y1 + 1);
    std::vector<uint8_t> a(static_cast<size_t>(length)), b(static_cast<size_t>(length));
    for (int32_t y = y1; y <= y2; ++y) {
        uint8_t* row = plane.Row(y) + x1;
        // IEGaussLine writes to a separate buffer, so each row is blurred into a and then copied
        // back.
        IEGaussLine(kernel, row, a.data(), x2 - x1 + 1);
        std::copy_n(a.data(), x2 - x1 + 1, row);
    }
    for (int32_t x = x1; x <= x2; ++x) {
        // The vertical pass gathers a column into a, blurs it into b and writes it back, reading
        // rows already blurred horizontally.
        for (int32_t y = y1; y <= y2; ++y)
            a[size_t(y - y1)] = plane.Row(y)[x];
        IEGaussLine(kernel, a.data(), b.data(), y2 - y1 + 1);
        for (int32_t y = y1; y <= y2; ++y)
            plane.Row(y)[x] = b[size_t(y - y1)];
    }
}

// ---------------------------------------------------------------------------------------------

void IESoftShadowCompose(TBitmap& bitmap, int32_t offsetX, int32_t offsetY, int32_t intensity, bool adaptSize,
                         TAlphaColor shadowColor, double radius, const TIEProgressEvent& onProgress, TObject* sender)
{
    // Only pf24bit bitmaps of nonzero size proceed; further down, the plane must also show four
    // bytes per pixel.
    if (bitmap.PixelFormat() != pf24bit || bitmap.Width() <= 0 || bitmap.Height() <= 0)
        return;
    if (adaptSize) {
        // Enlarged by the margin on each axis, the picture centred on transparent pixels.
        const int32_t m = std::max(2 * std::max(std::abs(offsetX), std::abs(offsetY)) + int32_t(5 * radius), 1);
        const int32_t w = bitmap.Width(), h = bitmap.Height();
        bitmap.ScanLineDone();
        TBitmap copy;
        // The copy holds the old pixels while the bitmap is resized and cleared.
        copy.Assign(&bitmap);
        bitmap.SetSize(w + m, h + m);
        bitmap.ClearMakeTransparent();
        const TIEPlane from = IEPlaneOf(copy), to = IEPlaneOf(bitmap);
        for (int32_t y = 0; y < h; ++y)
            std::memcpy(to.Pixel(m / 2, y + m / 2), from.Row(y), size_t(w) * 4);
        copy.ScanLineDone();
    }
    const TIEPlane plane = FourBytePlane(bitmap);
    if (!plane.Valid())
        return;
    const int32_t W = plane.Width, H = plane.Height;
    // k runs from 3 at intensity 0 to 1 at 100 and divides the shadow's alpha: intensity 50 gives
    // k = 2, so coverage 200 becomes 100.
    const double k = 3 - 2 * std::clamp(intensity, 0, 100) / 100.0;
    // m: the picture's own coverage; a: that coverage moved by the offsets and blurred.
    TIEBytePlane m(W, H), a(W, H);
    for (int32_t y = 0; y < H; ++y)
        for (int32_t x = 0; x < W; ++x)
            m.At(x, y) = plane.Pixel(x, y)[kIEAlpha];
    for (int32_t y = 0; y < H; ++y)
        for (int32_t x = 0; x < W; ++x) {
            const int32_t sx = x - offsetX, sy = y - offsetY;
            // a at (x, y) takes the coverage at (x - offsetX, y - offsetY), which moves the shadow
            // by the offsets; sources outside the plane give 0.
            a.At(x, y) = sx >= 0 && sx < W && sy >= 0 && sy < H ? m.At(sx, sy) : 0;
        }
    IEGaussBlur8(a.Plane(), 0, 0, W - 1, H - 1, radius);
    // Red, green and blue of 0xAARRGGBB; the shadow colour's alpha byte is not read.
    const int32_t s[3] = {int32_t((shadowColor >> 16) & 0xFF), int32_t((shadowColor >> 8) & 0xFF),
                          int32_t(shadowColor & 0xFF)};
    static constexpr int Channels[3] = {kIERed, kIEGreen, kIEBlue};
    const double step = 100.0 / (H - 0.5);
    for (int32_t y = 0; y < H; ++y) {
        for (int32_t x = 0; x < W; ++x) {
            uint8_t* p = plane.Pixel(x, y);
            const int32_t mv = m.At(x, y);
            int32_t av = a.At(x, y);
            // Fully transparent pixels under the shadow take the shadow colour premultiplied by
            // its coverage.
            if (mv == 0 && av != 0) {
                if (k != 1)
                    av = int32_t(av / k);
                for (int c = 0; c < 3; ++c)
                    p[Channels[c]] = Premultiply(s[c], av);
                p[kIEAlpha] = uint8_t(av);
            } else if (mv > 0 && mv < 255) {
                const double K = mv / 255.0, M = av / 255.0;
                const int32_t out = int32_t((K + (1 - K) * M) * 255);
                for (int c = 0; c < 3; ++c) {
                    // Colour is unpremultiplied first, mixed with the shadow by M and then with
                    // itself by K, and premultiplied again under the new alpha.
                    const int32_t straight = Unpremultiply(p[Channels[c]], mv);
                    const double under = std::trunc((1 - M) * straight + M * s[c]);
                    p[Channels[c]] = Premultiply(IEClampByte(int64_t((1 - K) * under + K * straight)), out);
                }
                p[kIEAlpha] = uint8_t(out);
            }
        }
        if (onProgress)
            onProgress(sender, int32_t(step * (y + 1)));
    }
}

void IEHistAutoEqualize(TBitmap& bitmap, int32_t x1, int32_t y1, int32_t x2, int32_t y2,
                        const TIEProgressEvent& onProgress, TObject* sender)
{
    const TIEPlane plane = FourBytePlane(bitmap);
    if (!plane.Valid())
        return;
    const int32_t W = plane.Width, H = plane.Height;
    x1 = std::max(x1, 0);
    y1 = std::max(y1, 0);
    const int32_t right = std::min(x2, W) - 1, bottom = std::min(y2, H) - 1;
    const double step = 100 / ((bottom - (y1 + 1)) + 0.5);
    const TIEHistogram hist = IEHistogram(plane, 0, 0, W - 1, H - 1);
    // q is one 256th of the pixel count, cutting the cumulative grey count into 256 equal shares.
    const double q = double(W) * H / 256;
    uint8_t lo[256], hi[256];
    int64_t c = 0;
    double acc = 0;
    // lo[i] is the share index before level i is added and hi[i] the one after. Example: with 512
    // pixels q is 2, and 5 pixels at level 0 give lo[0] = 0 and hi[0] = 2, leaving 1 in acc.
    for (int i = 0; i < 256; ++i) {
        lo[i] = uint8_t(IEClampByte(c));
        acc += hist[size_t(i)].Gray;
        while (acc > q) {
            acc -= q;
            ++c;
        }
        hi[i] = uint8_t(IEClampByte(c));
    }
    // Only the rectangle is written here and only the rectangle is copied back, so the zeros
    // elsewhere never reach the plane.
    std::vector<uint8_t> result(size_t(W) * size_t(H) * 4);
    static constexpr int Channels[3] = {kIERed, kIEGreen, kIEBlue};
    for (int32_t i = y1; i <= bottom; ++i) {
        for (int32_t j = x1; j <= right; ++j) {
            int32_t sum[3] = {0, 0, 0};
            // 3x3 mean, with edge pixels repeated.
            for (int32_t dy = -1; dy <= 1; ++dy)
                for (int32_t dx = -1; dx <= 1; ++dx) {
                    const uint8_t* n = plane.Pixel(std::clamp(j + dx, 0, W - 1), std::clamp(i + dy, 0, H - 1));
                    for (int k = 0; k < 3; ++k)
                        sum[k] += n[Channels[k]];
                }
            int32_t mean[3];
            for (int k = 0; k < 3; ++k)
                mean[k] = IEClampByte(sum[k] / 9);
            const uint8_t* p = plane.Pixel(j, i);
            const int32_t gm = GreyOf(mean[0], mean[1], mean[2]);
            const int32_t g0 = GreyOf(p[kIERed], p[kIEGreen], p[kIEBlue]);
            uint8_t* out = &result[(size_t(i) * size_t(W) + size_t(j)) * 4];
            for (int k = 0; k < 3; ++k) {
                const uint8_t v = p[Channels[k]];
                uint8_t nv;
                // If the pixel's grey level crosses no share boundary, each channel maps through
                // lo. If the neighbourhood's grey lies inside that level's range, the mean colour
                // is used; above it, hi is used; below it, lo.
                if (lo[g0] == hi[g0])
                    nv = lo[v];
                else if (gm >= lo[g0] && gm <= hi[g0])
                    nv = uint8_t(mean[k]);
                else if (gm > hi[g0])
                    nv = hi[v];
                else
                    nv = lo[v];
                out[Channels[k]] = nv;
            }
            out[kIEAlpha] = p[kIEAlpha];
        }
        if (onProgress)
            onProgress(sender, int32_t(step * (i - y1 + 1)));
    }
    for (int32_t i = y1; i <= bottom; ++i)
        if (right >= x1)
            std::memcpy(plane.Pixel(x1, i), &result[(size_t(i) * size_t(W) + size_t(x1)) * 4], size_t(right - x1 + 1) * 4);
}
