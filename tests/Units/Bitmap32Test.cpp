#include "Units/Bitmap32.h"

#include "Compat/Controls/Controls.h"

#include "Compat/Graphics/QuartzCanvas.h"

#include <QImage>
#include <cstdlib>
#include <gtest/gtest.h>
#include <memory>

TEST(Bitmap32, ColourValues)
{
    struct Row { TColorValue color; TColor32 argb; };
    const Row opaque[] = {
        {0xFFFFFF, 0xFFFEFEFE}, {0x000000, 0xFF000000}, {0x0000FF, 0xFFFE0000},
        {0xFF0000, 0xFF0000FE}, {0x010203, 0xFF020100}, {0x80FF0000, 0xFF0000FE}, // high byte ignored
    };
    for (const Row& r : opaque)
        EXPECT_EQ(ColorToOpaqueARGB(r.color), r.argb) << std::hex << r.color;

    struct AlphaRow { TColorValue color; int32_t alpha; uint32_t result; };
    const AlphaRow alpha[] = {
        {0xFF0000, 0x80, 0x80FF0000}, {0x123456, 300, 0xFF123456}, {0xFF123456, 0, 0x00123456},
        {0x123456, -1, 0x00123456},
    };
    for (const AlphaRow& r : alpha)
        EXPECT_EQ(ColorWithAlpha(r.color, r.alpha), r.result) << std::hex << r.color << " " << std::dec << r.alpha;
}

namespace {

// Straight-alpha 0xAARRGGBB of a pixel.
QRgb At(const TBitmap& b, int x, int y) { return b.ToImage().pixel(x, y); }

// Whether two straight-alpha pixels differ by at most one in every channel (rounding of blends).
bool Near(QRgb a, QRgb b)
{
    auto close = [](int p, int q) { return std::abs(p - q) <= 1; };
    return close(qAlpha(a), qAlpha(b)) && close(qRed(a), qRed(b)) && close(qGreen(a), qGreen(b)) &&
           close(qBlue(a), qBlue(b));
}

TBitmap32* Solid(int w, int h, Ui::TAlphaColor color)
{
    auto* b = new TBitmap32(w, h);
    b->FMXBitmap().Clear(color);
    return b;
}

} // namespace

TEST(Bitmap32, FillsOpaqueAndTranslucent)
{
    // 0x80FF0000: blue (red in the low byte) with alpha 0x80.
    std::unique_ptr<TBitmap32> b(Solid(8, 6, 0));
    b->FillRectT(1, 1, 4, 3, 0x80FF0000);
    EXPECT_TRUE(Near(At(*b, 1, 1), qRgba(0, 0, 255, 128)));
    EXPECT_TRUE(Near(At(*b, 3, 2), qRgba(0, 0, 255, 128)));
    EXPECT_EQ(At(*b, 4, 2), 0u); // right and bottom edges are outside
    EXPECT_EQ(At(*b, 3, 3), 0u);
    EXPECT_EQ(b->FMXBitmap().Canvas()->BeginSceneCount(), 0);

    b->FillRectS(TRect{5, 0, 8, 2}, 0x80FF0000);
    EXPECT_EQ(At(*b, 5, 0), qRgba(0, 0, 255, 255));
    b->FillRect(0, 4, 2, 6, 0x0000FF);
    EXPECT_EQ(At(*b, 1, 5), qRgba(255, 0, 0, 255));

    // Translucent over opaque white blends.
    std::unique_ptr<TBitmap32> w(Solid(4, 4, 0xFFFFFFFF));
    w->FillRectT(0, 0, 4, 4, 0x80FF0000);
    EXPECT_TRUE(Near(At(*w, 2, 2), qRgba(127, 127, 255, 255))) << std::hex << At(*w, 2, 2);
    // Inside a scene the caller opened; the scene stays open.
    w->Canvas().BeginScene();
    w->FillRectTS(0, 0, 1, 1, 0xFF00FF00);
    EXPECT_EQ(w->Canvas().BeginSceneCount(), 1);
    w->Canvas().EndScene();
    EXPECT_EQ(At(*w, 0, 0), qRgba(0, 255, 0, 255));
    EXPECT_EQ(At(*w, 1, 1), At(*w, 2, 2));
}

TEST(Bitmap32, HorizontalLinesCoverOneRow)
{
    std::unique_ptr<TBitmap32> b(Solid(10, 5, 0xFFFFFFFF));
    b->HorzLineS(2, 2, 7, 0x800000FF); // red, alpha byte ignored
    b->HorzLineTS(0, 4, 3, 0x00FF00);
    for (int x = 0; x < 10; ++x) {
        const bool on = x >= 2 && x < 7;
        EXPECT_EQ(At(*b, x, 2), on ? qRgba(255, 0, 0, 255) : qRgba(255, 255, 255, 255)) << x;
        EXPECT_EQ(At(*b, x, 1), qRgba(255, 255, 255, 255)) << x;
        EXPECT_EQ(At(*b, x, 3), qRgba(255, 255, 255, 255)) << x;
    }
    EXPECT_EQ(At(*b, 2, 4), qRgba(0, 255, 0, 255));
    EXPECT_EQ(At(*b, 3, 4), qRgba(255, 255, 255, 255));
}

TEST(Bitmap32, SizeFromGraphicControlOrNothing)
{
    TBitmap32 b(5, 5);
    EXPECT_EQ(b.BoundsRect(), (TRect{0, 0, 5, 5}));
    TBitmap other(30, 20);
    b.SetSizeFrom(&other);
    EXPECT_EQ(b.BoundsRect(), (TRect{0, 0, 30, 20}));
    b.SetSizeFrom(nullptr);
    EXPECT_TRUE(b.Empty());

    TVclControl control;
    control.SetBounds(0, 0, 200, 100);
    TObject plain;
    b.SetSizeFrom(&control);
    EXPECT_EQ(b.Width(), 200);
    EXPECT_EQ(b.Height(), 100);
    try {
        b.SetSizeFrom(&plain);
        ADD_FAILURE() << "no error";
    } catch (const EBitmap32Error& e) {
        EXPECT_EQ(e.Message(), QStringLiteral("Can't set size from 'TObject'"));
    }

    // Assign: a bitmap's pixels; nil empties.
    std::unique_ptr<TBitmap32> red(Solid(3, 2, 0xFFFF0000));
    b.Assign(red.get());
    EXPECT_EQ(b.BoundsRect(), (TRect{0, 0, 3, 2}));
    EXPECT_EQ(At(b, 2, 1), qRgba(255, 0, 0, 255));
    b.Assign(nullptr);
    EXPECT_TRUE(b.Empty());
}

TEST(Bitmap32, DrawCopiesAndScales)
{
    // A 2 × 2 source of four colours, one of them half transparent.
    std::unique_ptr<TBitmap32> src(Solid(2, 2, 0));
    src->FillRectS(0, 0, 1, 1, 0x0000FF);
    src->FillRectS(1, 0, 2, 1, 0x00FF00);
    src->FillRectS(0, 1, 1, 2, 0xFF0000);
    src->FillRectT(1, 1, 2, 2, 0x80FFFFFF);

    // The plain copy replaces pixels, alpha included; parts outside are left out.
    std::unique_ptr<TBitmap32> dst(Solid(4, 4, 0xFF000000));
    dst->Draw(3, 3, src.get());
    EXPECT_EQ(At(*dst, 3, 3), qRgba(255, 0, 0, 255));
    dst->Draw(1, 1, src.get());
    EXPECT_TRUE(Near(At(*dst, 2, 2), qRgba(255, 255, 255, 128)));
    dst->Draw(0, 0, nullptr);

    // Scaled with nearest neighbours: each source pixel becomes a 2 × 2 block, blended over.
    dst.reset(Solid(4, 4, 0xFF000000));
    dst->Draw(TRect{0, 0, 4, 4}, TRect{0, 0, 2, 2}, src.get());
    EXPECT_EQ(At(*dst, 0, 0), qRgba(255, 0, 0, 255));
    EXPECT_EQ(At(*dst, 1, 1), qRgba(255, 0, 0, 255));
    EXPECT_EQ(At(*dst, 3, 0), qRgba(0, 255, 0, 255));
    EXPECT_EQ(At(*dst, 0, 3), qRgba(0, 0, 255, 255));
    EXPECT_TRUE(Near(At(*dst, 2, 3), qRgba(128, 128, 128, 255))) << std::hex << At(*dst, 2, 3);

    // An empty source fills with colour 0: fully transparent, so nothing shows.
    TBitmap32 empty;
    empty.SetSize(0, 0);
    dst->Draw(TRect{0, 0, 4, 4}, TRect{0, 0, 1, 1}, &empty);
    EXPECT_EQ(At(*dst, 0, 0), qRgba(255, 0, 0, 255));

    // Onto itself: the top-left quarter stretched over the whole.
    dst->Draw(TRect{0, 0, 4, 4}, TRect{0, 0, 2, 2}, dst.get());
    EXPECT_EQ(At(*dst, 3, 3), qRgba(255, 0, 0, 255));
}

TEST(Bitmap32, DrawToDeviceContext)
{
    std::unique_ptr<TBitmap32> src(Solid(2, 1, 0xFF0000FF));
    src->FillRectS(1, 0, 2, 1, 0x00FFFF);
    TBitmap target(6, 3);
    target.FMXBitmap().Clear(0xFFFFFFFF);
    const HDC dc = target.Canvas().Handle();
    src->DrawTo(dc, TRect{0, 0, 4, 2}, TRect{0, 0, 2, 1});
    EXPECT_EQ(At(target, 0, 0), qRgba(0, 0, 255, 255));
    EXPECT_EQ(At(target, 1, 1), qRgba(0, 0, 255, 255));
    EXPECT_EQ(At(target, 3, 1), qRgba(255, 255, 0, 255));
    EXPECT_EQ(At(target, 4, 0), qRgba(255, 255, 255, 255));
    EXPECT_EQ(At(target, 0, 2), qRgba(255, 255, 255, 255));

    TBitmap32 empty;
    empty.SetSize(0, 0);
    empty.DrawTo(dc, TRect{0, 0, 6, 3}, TRect{0, 0, 1, 1});
    src->DrawTo(0, TRect{0, 0, 6, 3}, TRect{0, 0, 1, 1}); // no canvas behind the handle
    EXPECT_EQ(At(target, 5, 2), qRgba(255, 255, 255, 255));
}
