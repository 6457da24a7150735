// The shadow and the outline composed from the text's coverage must look as the copies they
// replace: the coverage drawn at the shadow's offset in the shadow colour, then at the twenty
// offsets of the outline's ring in the outline colour, each copy blended by the bitmap layer.
#include "Presentation/InkCoverage.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <functional>

namespace {

constexpr int W = 96, H = 64;

// The low 24 bits of a colour value hold red in the low byte.
constexpr TColor Shadow = TColor(0x203040), Outline = TColor(0x0000FF);

void Fill(TBitmap32& b, const std::function<uint32_t(int, int)>& pixel)
{
    Ui::TBitmapData d;
    ASSERT_TRUE(b.Map(Ui::TMapAccess::Write, d));
    for (int y = 0; y < d.Height; ++y)
        for (int x = 0; x < d.Width; ++x)
            reinterpret_cast<uint32_t*>(d.ScanLine(y))[x] = pixel(x, y);
    b.Unmap(d);
}

uint32_t Pixel(TBitmap32& b, int x, int y)
{
    b.ScanLineDone();
    Ui::TBitmapData d;
    EXPECT_TRUE(b.Map(Ui::TMapAccess::Read, d));
    const uint32_t p = reinterpret_cast<const uint32_t*>(d.ScanLine(y))[x];
    b.Unmap(d);
    return p;
}

// Premultiplied RGBA bytes (a little-endian word 0xAABBGGRR) of a colour value at alpha a.
uint32_t Premultiplied(TColor c, int a)
{
    const uint32_t v = uint32_t(c);
    auto ch = [&](int shift) { return uint32_t(std::lround(double((v >> shift) & 0xFF) * a / 255.0)); };
    return ch(0) | ch(8) << 8 | ch(16) << 16 | uint32_t(a) << 24;
}

// Text-like ink: antialiased strokes and blobs with every alpha, one touching the right edge.
int Ink(int x, int y)
{
    const double d1 = std::hypot(x - 20.0, y - 20.0), d2 = std::hypot(x - 55.0, y - 40.0);
    double a = std::clamp(8.5 - d1, 0.0, 1.0) + std::clamp(6.0 - std::abs(d2 - 10.0), 0.0, 1.0);
    if (x >= 90 && y >= 5 && y < 12)
        a = 1;
    if (y == 30 && x >= 30 && x < 40)
        a = (x - 30) / 9.0;
    return int(std::lround(std::clamp(a, 0.0, 1.0) * 255));
}

uint32_t Background(int x, int y) { return 0xFF000000u | uint32_t(x * 2) | uint32_t(y * 3) << 8 | 0x50u << 16; }

// The copies the composition replaces, drawn by the bitmap layer.
void Reference(TBitmap32& page, const TShadowOutline& look)
{
    auto copy = [&](TColor colour, int dx, int dy) {
        TBitmap32 c;
        c.SetSize(W, H);
        Fill(c, [&](int x, int y) { return Premultiplied(colour, Ink(x, y)); });
        page.Draw(TRect{dx, dy, dx + W, dy + H}, TRect{0, 0, W, H}, &c);
    };
    if (look.Shadow)
        copy(look.ShadowColor, look.ShadowOffset, look.ShadowOffset);
    if (look.Outline) {
        const int k = look.OutlineReach;
        for (int i = -k; i <= k; ++i) {
            copy(look.OutlineColor, i, k);
            copy(look.OutlineColor, k, i);
            copy(look.OutlineColor, i, -k);
            copy(look.OutlineColor, -k, i);
        }
    }
}

int LargestDifference(TBitmap32& a, TBitmap32& b)
{
    int worst = 0;
    for (int y = 0; y < H; ++y)
        for (int x = 0; x < W; ++x) {
            const uint32_t p = Pixel(a, x, y), q = Pixel(b, x, y);
            for (int s = 0; s < 32; s += 8)
                worst = std::max(worst, std::abs(int((p >> s) & 0xFF) - int((q >> s) & 0xFF)));
        }
    return worst;
}

} // namespace

TEST(InkCoverage, ComposesAsTheCopiesWould)
{
    const TShadowOutline looks[] = {
        {true, Shadow, 4, true, Outline, 2},
        {true, Shadow, 1, true, Outline, 1},
        {false, Shadow, 0, true, Outline, 2},
        {true, Shadow, 7, false, Outline, 1},
    };
    TInkCoverage coverage;
    for (const TShadowOutline& look : looks) {
        TBitmap32 expected, actual;
        expected.SetSize(W, H);
        actual.SetSize(W, H);
        Fill(expected, Background);
        Fill(actual, Background);
        Reference(expected, look);

        // The coverage is reused: what the last page inked must be gone.
        coverage.Prepare(W, H);
        Fill(coverage.Bitmap(), [](int x, int y) { return Premultiplied(Shadow, Ink(x, y)); });
        coverage.ComposeOnto(actual, look);
        EXPECT_LE(LargestDifference(expected, actual), 2)
            << "shadow " << look.Shadow << " offset " << look.ShadowOffset << " reach " << look.OutlineReach;
    }
}

TEST(InkCoverage, NothingInkedLeavesThePageAndPrepareClearsTheLastInk)
{
    TInkCoverage coverage;
    coverage.Prepare(W, H);
    Fill(coverage.Bitmap(), [](int x, int y) { return x == 10 && y == 10 ? Premultiplied(Shadow, 255) : 0u; });
    EXPECT_EQ(coverage.InkBox().Left, 10);
    TBitmap32 page;
    page.SetSize(W, H);
    Fill(page, Background);
    coverage.ComposeOnto(page, {true, Shadow, 3, true, Outline, 2});
    EXPECT_NE(Pixel(page, 12, 10), Background(12, 10)); // the outline's ring
    EXPECT_EQ(Pixel(page, 11, 11), Background(11, 11));  // inside the ring, where the text goes
    EXPECT_NE(Pixel(page, 13, 13), Background(13, 13)); // the shadow

    coverage.Prepare(W, H);
    const TRect none = coverage.InkBox();
    EXPECT_LE(none.Right, none.Left);
    TBitmap32 untouched;
    untouched.SetSize(W, H);
    Fill(untouched, Background);
    coverage.ComposeOnto(untouched, {true, Shadow, 3, true, Outline, 2});
    EXPECT_EQ(Pixel(untouched, 12, 10), Background(12, 10));
    EXPECT_EQ(Pixel(untouched, 13, 13), Background(13, 13));
}
