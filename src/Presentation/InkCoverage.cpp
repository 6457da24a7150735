/*
 * Composes a text's shadow and outline from one coverage bitmap. Prepare sizes and clears the
 * bitmap, and the caller draws the text onto Bitmap(). ComposeOnto then scans the alpha once for
 * each row's inked columns (FRowLeft, FRowRight) and blends the shadow and the outline onto the
 * target. The outline comes from products of per-pixel transparencies held in reused planes
 * (FThrough, FRows, FColumns, FAlpha) rather than from drawn copies. FInked, set by ComposeOnto,
 * tells the next Prepare which columns to clear, so each page goes Prepare, draw, ComposeOnto.
 */
#include "Presentation/InkCoverage.h"

#include "Compat/Graphics/Colors.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>

namespace {

// A colour as the four channel values of an opaque pixel, in the bitmap's byte order.
struct TChannels {
    uint32_t C[4];
};

// Splits the colour after ColorToRGB into red (low byte), green and blue, and orders them as the
// target stores them. The fourth channel is 255, so Blend treats the colour as opaque.
TChannels ChannelsOf(TColor color, Ui::TPixelFormat format)
{
    const uint32_t rgb = uint32_t(ColorToRGB(color));
    const uint32_t r = rgb & 0xFF, g = (rgb >> 8) & 0xFF, b = (rgb >> 16) & 0xFF;
    if (format == Ui::TPixelFormat::BGRA)
        return TChannels{{b, g, r, 255}};
    return TChannels{{r, g, b, 255}};
}

// pixel = pixel × (1 − a) + colour × a on premultiplied bytes, a in 0 … 255.
inline void Blend(uint8_t* pixel, const TChannels& colour, uint32_t a)
{
    // With the colour's alpha channel at 255, the pixel's alpha becomes its old alpha × (1 − a) +
    // a, as one more copy would add. Example: pixel 0, colour 255, a 255 gives v = 65152, and
    // (65152 + 254) >> 8 = 255.
    const uint32_t keep = 255 - a;
    for (int c = 0; c < 4; ++c) {
        const uint32_t v = uint32_t(pixel[c]) * keep + colour.C[c] * a + 127;
        pixel[c] = uint8_t((v + (v >> 8)) >> 8); // v / 255, rounded
    }
}

// t[a] = 1 − a / 255 is the share of what lies below that a copy with alpha a lets through, built
// once on first use. Alpha 255 gives 0 and alpha 0 gives 1.
const std::array<float, 256>& Transparency()
{
    static const std::array<float, 256> table = [] {
        std::array<float, 256> t{};
        for (int a = 0; a < 256; ++a)
            t[size_t(a)] = 1.0f - float(a) / 255.0f;
        return t;
    }();
    return table;
}

} // namespace

void TInkCoverage::Prepare(int32_t width, int32_t height)
{
    FBitmap.ScanLineDone();
    // An empty bitmap counts as resized, so the first call clears the whole of it.
    const bool resized = FBitmap.Width() != width || FBitmap.Height() != height || FBitmap.Empty();
    if (resized)
        FBitmap.SetSize(width, height);
    Ui::TBitmapData data;
    if (FBitmap.Map(Ui::TMapAccess::Write, data)) {
        // A new size clears every row to transparent zero. Otherwise only the per-row columns are
        // cleared, which relies on FInked and FRowLeft/FRowRight all coming from the last
        // ComposeOnto.
        if (resized) {
            for (int32_t y = 0; y < data.Height; ++y)
                std::memset(data.ScanLine(y), 0, size_t(data.Width) * 4);
        } else if (FInked.Right > FInked.Left) {
            // Only the columns the last page inked in each row.
            for (int32_t y = FInked.Top; y < std::min(FInked.Bottom, data.Height); ++y)
                if (FRowRight[size_t(y)] > FRowLeft[size_t(y)])
                    std::memset(data.ScanLine(y) + int64_t(FRowLeft[size_t(y)]) * 4, 0,
                                size_t(FRowRight[size_t(y)] - FRowLeft[size_t(y)]) * 4);
        }
        FBitmap.Unmap(data);
    }
    // FInked is set again only by ComposeOnto.
    FInked = TRect{};
}

TRect TInkCoverage::ScanInk(const Ui::TBitmapData& data)
{
    // Every row starts empty (left = right = 0) and stays so when all its pixels have alpha 0.
    FRowLeft.assign(size_t(data.Height), 0);
    FRowRight.assign(size_t(data.Height), 0);
    int32_t left = data.Width, right = -1, top = -1, bottom = -1;
    for (int32_t y = 0; y < data.Height; ++y) {
        const uint32_t* row = reinterpret_cast<const uint32_t*>(data.ScanLine(y));
        int32_t x = 0;
        // The alpha is the top byte of the 32-bit pixel.
        while (x < data.Width && (row[x] >> 24) == 0)
            ++x;
        if (x == data.Width)
            continue;
        int32_t last = data.Width - 1;
        // Needs no bound check: pixel x is inked, so the scan from the right stops there at the
        // latest.
        while ((row[last] >> 24) == 0)
            --last;
        FRowLeft[size_t(y)] = x;
        // Right ends are exclusive. Example: ink in columns 3 to 7 gives FRowLeft 3 and FRowRight
        // 8.
        FRowRight[size_t(y)] = last + 1;
        left = std::min(left, x);
        right = std::max(right, last);
        if (top < 0)
            top = y;
        bottom = y;
    }
    // right stays −1 only when no row was inked.
    if (right < 0)
        return TRect{};
    return TRect{left, top, right + 1, bottom + 1};
}

TRect TInkCoverage::InkBox()
{
    FBitmap.ScanLineDone();
    Ui::TBitmapData data;
    if (!FBitmap.Map(Ui::TMapAccess::Read, data))
        return TRect{};
    // The scan also refills the per-row columns.
    const TRect ink = ScanInk(data);
    FBitmap.Unmap(data);
    return ink;
}

void TInkCoverage::ComposeOnto(TBitmap32& target, const TShadowOutline& look)
{
    // Returns before the scan, so FInked stays as Prepare left it.
    if (!look.Shadow && !look.Outline)
        return;
    FBitmap.ScanLineDone();
    target.ScanLineDone();
    Ui::TBitmapData src, dst;
    if (!FBitmap.Map(Ui::TMapAccess::Read, src))
        return;
    const TRect ink = ScanInk(src);
    // Recorded before anything else, so the next Prepare clears these columns even when the target
    // cannot be mapped.
    FInked = ink;
    if (ink.Right <= ink.Left || !target.Map(Ui::TMapAccess::ReadWrite, dst)) {
        FBitmap.Unmap(src);
        return;
    }
    // Rows and columns beyond either bitmap are never written.
    const int32_t W = std::min(src.Width, dst.Width), H = std::min(src.Height, dst.Height);
    const TChannels shadowColour = ChannelsOf(look.ShadowColor, dst.PixelFormat);
    const TChannels outlineColour = ChannelsOf(look.OutlineColor, dst.PixelFormat);
    const std::array<float, 256>& through = Transparency();
    auto inked = [&](int32_t y) { return y >= 0 && y < src.Height && FRowRight[size_t(y)] > FRowLeft[size_t(y)]; };

    // The outline: every copy lets 1 − a of what lies below through, so the twenty copies let
    // the product through. Row by row, over the columns around the ink with a margin of twice
    // the reach k: the coverage's transparency t and, per inked row, the product over its 2k + 1
    // neighbours in the row (Hp), kept for the last 2k + 1 rows; per output row the product
    // over its 2k + 1 rows (Vp). A pixel sees the rows k above and below through Hp and the
    // columns k left and right through Vp (the corners twice, as the copies give them).
    const int32_t k = look.Outline ? std::max(1, look.OutlineReach) : 0;
    // ring is how many rows keep their planes, pw is the plane width and ox is the bitmap column
    // of plane column 0. Example: ink from 10 to 20 with k 2 gives ox 6 and pw 18, so plane
    // columns 0 … 17 cover x 6 … 23.
    const int32_t ring = 2 * k + 1;
    const int32_t ox = ink.Left - 2 * k;
    const int32_t pw = ink.Right - ink.Left + 4 * k;
    // A positive modulo, so rows above the bitmap still get a slot: y −1 with ring 5 gives slot 4.
    auto slotOf = [&](int32_t y) { return size_t(((y % ring) + ring) % ring); };
    if (look.Outline) {
        // Only sized when there is an outline; the planes keep their memory from page to page.
        FThrough.resize(size_t(ring) * size_t(pw));
        FRows.resize(size_t(ring) * size_t(pw));
        FColumns.resize(size_t(pw));
    }
    auto load = [&](int32_t y) {
        // A row without ink is never loaded, and its slot may still hold an older row; that is why
        // every reader checks inked() first.
        if (!inked(y))
            return;
        float* t = &FThrough[slotOf(y) * size_t(pw)];
        float* h = &FRows[slotOf(y) * size_t(pw)];
        const int32_t l = FRowLeft[size_t(y)] - ox, r = FRowRight[size_t(y)] - ox;
        // t is set to 1 for 2k columns either side of the row's ink, the span the horizontal
        // product reads, and inside the ink each column gets the transparency of its alpha. l is
        // never below 2k, because ox lies 2k left of the ink box.
        std::fill(t + l - 2 * k, t + r + 2 * k, 1.0f);
        const uint8_t* row = src.ScanLine(y) + int64_t(ox) * 4 + 3;
        for (int32_t px = l; px < r; ++px)
            t[px] = through[row[int64_t(px) * 4]];
        // h[px] becomes the product of t over px − k … px + k, written for the row's ink widened
        // by k.
        std::fill(h + l - k, h + r + k, 1.0f);
        for (int32_t i = -k; i <= k; ++i)
            for (int32_t px = l - k; px < r + k; ++px)
                h[px] *= t[px + i];
    };

    // Without a shadow the offset is 0.
    const int32_t d = look.Shadow ? look.ShadowOffset : 0;
    std::vector<uint8_t>& outlineAlpha = FAlpha;
    outlineAlpha.resize(size_t(std::max(pw, 0)));
    // The first row either effect can touch: the outline starts k above the ink and the shadow d
    // below its top. An effect that is off contributes H here (and 0 to bottom), so it never wins.
    const int32_t top = std::max(0, std::min(look.Outline ? ink.Top - k : H, look.Shadow ? ink.Top + d : H));
    const int32_t bottom = std::min(H, std::max(look.Outline ? ink.Bottom + k : 0, look.Shadow ? ink.Bottom + d : 0));
    // The last row put into the planes. Starting k + 1 above top makes the first pass load rows
    // top − k … top + k; each later row then loads one more, taking the slot of the row that has
    // left the window.
    int32_t loaded = top - k - 1;
    for (int32_t y = top; y < bottom; ++y) {
        uint8_t* row = dst.ScanLine(y);
        // The shadow: the coverage of the row d above, moved d to the right.
        const int32_t sy = y - d;
        const bool shadowRow = look.Shadow && inked(sy);
        // The outline sees rows y − k … y + k.
        int32_t from = W, to = 0;
        if (look.Outline) {
            while (loaded < y + k)
                load(++loaded);
            // from and to become the union of the inked ranges of these rows, widened by k.
            // Example: only row y − 1 inked, from 10 to 20, with k 1 gives 9 … 21.
            for (int32_t r = y - k; r <= y + k; ++r)
                if (inked(r)) {
                    from = std::min(from, FRowLeft[size_t(r)] - k);
                    to = std::max(to, FRowRight[size_t(r)] + k);
                }
        }
        const bool outlineRow = from < to;
        if (outlineRow) {
            float* v = FColumns.data();
            // v is filled k columns beyond from and to, because each output column reads v[px − k]
            // and v[px + k].
            const int32_t vl = from - k - ox, vr = to + k - ox;
            std::fill(v + vl, v + vr, 1.0f);
            for (int32_t r = y - k; r <= y + k; ++r) {
                if (!inked(r))
                    continue;
                const float* t = &FThrough[slotOf(r) * size_t(pw)];
                // Outside its own inked columns a row lets everything through.
                const int32_t l = std::max(vl, FRowLeft[size_t(r)] - ox), rr = std::min(vr, FRowRight[size_t(r)] - ox);
                for (int32_t px = l; px < rr; ++px)
                    v[px] *= t[px];
            }
            const float* above = nullptr;
            const float* below = nullptr;
            int32_t al = 0, ar = 0, bl = 0, br = 0;
            // Hp of the rows k above and below is read only inside their own widened ink, where
            // load wrote it.
            if (inked(y - k)) {
                above = &FRows[slotOf(y - k) * size_t(pw)];
                al = FRowLeft[size_t(y - k)] - k - ox;
                ar = FRowRight[size_t(y - k)] + k - ox;
            }
            if (inked(y + k)) {
                below = &FRows[slotOf(y + k) * size_t(pw)];
                bl = FRowLeft[size_t(y + k)] - k - ox;
                br = FRowRight[size_t(y + k)] + k - ox;
            }
            for (int32_t px = from - ox; px < to - ox; ++px) {
                // The product over every copy. 1 − p is the outline alpha rounded to a byte; for
                // example p 0.25 gives 191.
                float p = v[px - k] * v[px + k];
                if (above && px >= al && px < ar)
                    p *= above[px];
                if (below && px >= bl && px < br)
                    p *= below[px];
                outlineAlpha[size_t(px)] = uint8_t(int32_t((1.0f - p) * 255.0f + 0.5f));
            }
        }
        // The columns to visit are the union of the moved shadow span and the outline span, then
        // clipped to the shared width.
        int32_t x0 = W, x1 = 0;
        if (shadowRow) {
            x0 = FRowLeft[size_t(sy)] + d;
            x1 = FRowRight[size_t(sy)] + d;
        }
        if (outlineRow) {
            x0 = std::min(x0, from);
            x1 = std::max(x1, to);
        }
        x0 = std::max(x0, 0);
        x1 = std::min(x1, W);
        const uint8_t* shadowSource = shadowRow ? src.ScanLine(sy) : nullptr;
        const int32_t sl = shadowRow ? FRowLeft[size_t(sy)] : 0, sr = shadowRow ? FRowRight[size_t(sy)] : 0;
        // Per pixel, the shadow is blended first and the outline over it.
        for (int32_t x = x0; x < x1; ++x) {
            uint8_t* pixel = row + int64_t(x) * 4;
            if (shadowSource) {
                const int32_t sx = x - d;
                // Only inside the source row's inked columns; outside them the alpha is 0.
                if (sx >= sl && sx < sr) {
                    const uint32_t a = shadowSource[int64_t(sx) * 4 + 3];
                    if (a)
                        Blend(pixel, shadowColour, a);
                }
            }
            if (outlineRow && x >= from && x < to) {
                const uint32_t a = outlineAlpha[size_t(x - ox)];
                if (a)
                    Blend(pixel, outlineColour, a);
            }
        }
    }
    target.Unmap(dst);
    FBitmap.Unmap(src);
}
