// A background scaled once and copied on every later page must look exactly as if it had been
// scaled on each page, and a changed picture must never show its old scaled copy.
#include "Platform/Ui/ScaledImageCache.h"
#include "Platform/Ui/PlatformBitmap.h"

#include <QPainter>
#include <gtest/gtest.h>

#include <cstdlib>

namespace {

using Ui::TPlatformBitmap;
namespace Cache = Ui::ScaledImageCache;

// A picture with smooth gradients, sharp edges and (optionally) a transparent corner.
void Paint(TPlatformBitmap& b, int seed, bool withAlpha)
{
    // Pixels are stored premultiplied: each colour is scaled by alpha/255 and alpha goes in the
    // fourth byte. For example, with seed 1 at x 10, red is 31, alpha is 40, and the stored byte
    // is 31*40/255 = 4.
    Ui::TBitmapData d;
    ASSERT_TRUE(b.Map(Ui::TMapAccess::Write, d));
    for (int y = 0; y < d.Height; ++y)
        for (int x = 0; x < d.Width; ++x) {
            uint8_t* p = d.ScanLine(y) + x * 4;
            // Only the top-left quarter is transparent, with alpha rising along x. For 64 columns
            // that is x 0 to 15, so alpha runs from 0 to 60.
            uint8_t a = withAlpha && x < d.Width / 4 && y < d.Height / 4 ? uint8_t(x * 4) : 255;
            // The seed shifts only red, so two seeds give pictures that differ in red. Blue is a
            // 7-by-7 checkerboard, which gives the sharp edges.
            uint8_t r = uint8_t((x * 3 + seed) & 255), g = uint8_t((y * 5) & 255), bl = ((x / 7 + y / 7) & 1) ? 255 : 0;
            p[0] = uint8_t(r * a / 255);
            p[1] = uint8_t(g * a / 255);
            p[2] = uint8_t(bl * a / 255);
            p[3] = a;
        }
    b.Unmap(d);
}

// The largest difference of any channel of any pixel.
int MaxDifference(const QImage& a, const QImage& b)
{
    // Both images must have the same size and 4 bytes per pixel; raw bytes are compared, not
    // colours.
    int worst = 0;
    for (int y = 0; y < a.height(); ++y)
        for (int x = 0; x < a.width() * 4; ++x)
            worst = std::max(worst, std::abs(int(a.constScanLine(y)[x]) - int(b.constScanLine(y)[x])));
    return worst;
}

struct TDrawCase {
    const char* Name;
    QRectF Source, Target;
    float Opacity;
    bool HighSpeed, WithAlpha;
    QPoint Origin;
    // Cached says whether the draw is expected to go through the cache, as checked against the hit
    // and miss counts.
    bool Cached;
};

// The page drawn through the canvas, and the same page drawn the plain way by Qt.
void DrawBoth(const TPlatformBitmap& picture, const TDrawCase& c, QImage& viaCanvas, QImage& direct)
{
    TPlatformBitmap page(320, 200);
    // The page and the direct image are filled with the same colour, so both drawings start from
    // equal pixels.
    page.Clear(0xFF203040);
    Ui::TPlatformCanvas* canvas = page.Canvas();
    canvas->BeginScene();
    canvas->Context()->translate(c.Origin);
    canvas->DrawBitmap(picture, c.Source, c.Target, c.Opacity, c.HighSpeed);
    canvas->EndScene();
    viaCanvas = page.Image();

    // The direct image takes the page's format, so the byte-by-byte comparison is meaningful.
    direct = QImage(320, 200, page.Image().format());
    direct.fill(QColor::fromRgba(0xFF203040));
    QPainter p(&direct);
    p.translate(c.Origin);
    p.setOpacity(c.Opacity);
    p.setRenderHint(QPainter::Antialiasing, true); // as the canvas draws
    // HighSpeed turns off smooth scaling, matching the canvas's fast path.
    p.setRenderHint(QPainter::SmoothPixmapTransform, !c.HighSpeed);
    p.drawImage(c.Target, picture.Image(), c.Source);
}

} // namespace

TEST(ScaledImageCache, CachedPagesLookLikeScaledPages)
{
    // Moves by whole pixels still hit the cache, even with a negative target and an origin of
    // (7,-3). The 0.5 target offset bypasses it, so that case expects no misses and no hits.
    const TDrawCase cases[] = {
        {"enlarged smoothly", {0, 0, 64, 40}, {0, 0, 320, 200}, 1, false, false, {}, true},
        {"shrunk smoothly", {0, 0, 64, 40}, {10, 20, 37, 23}, 1, false, false, {}, true},
        {"part of the picture", {8, 4, 30, 20}, {5, 5, 300, 190}, 1, false, false, {}, true},
        {"transparent corner", {0, 0, 64, 40}, {0, 0, 320, 200}, 1, false, true, {}, true},
        {"half opacity", {0, 0, 64, 40}, {0, 0, 320, 200}, 0.5f, false, true, {}, true},
        {"fast scaling", {0, 0, 64, 40}, {0, 0, 320, 200}, 1, true, false, {}, true},
        {"moved by whole pixels", {0, 0, 64, 40}, {-10, 0, 320, 200}, 1, false, false, {7, -3}, true},
        {"fractional target", {0, 0, 64, 40}, {0.5, 0, 300, 200}, 1, false, false, {}, false},
    };
    for (const TDrawCase& c : cases) {
        SCOPED_TRACE(c.Name);
        // Clear also resets the counters, since each case checks absolute hit and miss counts.
        Cache::Clear();
        TPlatformBitmap picture(64, 40);
        Paint(picture, 1, c.WithAlpha);
        // Three pages: the first scales and stores the copy (one miss), and the next two copy it
        // (two hits).
        for (int page = 0; page < 3; ++page) {
            QImage viaCanvas, direct;
            DrawBoth(picture, c, viaCanvas, direct);
            // Up to 1 per channel is allowed between the cached and the plain drawing.
            ASSERT_LE(MaxDifference(viaCanvas, direct), 1) << "page " << page;
        }
        Ui::TScaledImageCacheStats s = Cache::Stats();
        EXPECT_EQ(s.Misses, c.Cached ? 1 : 0);
        EXPECT_EQ(s.Hits, c.Cached ? 2 : 0);
    }
}

TEST(ScaledImageCache, AChangedPictureIsScaledAgainAndItsOldCopyDropped)
{
    Cache::Clear();
    TPlatformBitmap picture(64, 40);
    Paint(picture, 1, false);
    const TDrawCase c{"", {0, 0, 64, 40}, {0, 0, 320, 200}, 1, false, false, {}, true};
    QImage before, direct;
    DrawBoth(picture, c, before, direct);

    // Written through a mapping, then through the picture's own canvas.
    Paint(picture, 99, false);
    QImage after;
    DrawBoth(picture, c, after, direct);
    EXPECT_LE(MaxDifference(after, direct), 1);
    // A difference above 50 proves that the new picture is shown.
    EXPECT_GT(MaxDifference(after, before), 50);

    picture.Canvas()->BeginScene();
    // The canvas turns the left half of the source red. Scaling 64 to 320 is five times, so page
    // pixel (10,10) comes from source (2,2), which lies inside that half.
    picture.Canvas()->ClearRect(QRectF(0, 0, 32, 40), 0xFFFF0000);
    picture.Canvas()->EndScene();
    DrawBoth(picture, c, after, direct);
    EXPECT_LE(MaxDifference(after, direct), 1);
    EXPECT_EQ(qRed(after.pixel(10, 10)), 255);

    Ui::TScaledImageCacheStats s = Cache::Stats();
    // Three misses, one for each state of the picture; a single entry means each older copy was
    // dropped.
    EXPECT_EQ(s.Misses, 3);
    EXPECT_EQ(s.Entries, 1);
}

TEST(ScaledImageCache, StaysWithinItsBudget)
{
    Cache::Clear();
    int64_t saved = Cache::Budget();
    // The budget is three scaled copies of 320 by 200 at 4 bytes each, 768000 bytes, so six
    // distinct pictures leave three entries.
    Cache::SetBudget(3 * 320 * 200 * 4);
    std::vector<std::unique_ptr<TPlatformBitmap>> pictures;
    for (int i = 0; i < 6; ++i) {
        pictures.push_back(std::make_unique<TPlatformBitmap>(64, 40));
        Paint(*pictures.back(), i, false);
        QImage a, b;
        DrawBoth(*pictures.back(), {"", {0, 0, 64, 40}, {0, 0, 320, 200}, 1, false, false, {}, true}, a, b);
        EXPECT_LE(Cache::Stats().Bytes, Cache::Budget());
    }
    EXPECT_EQ(Cache::Stats().Entries, 3);
    // The most recent picture is still there; the first was evicted.
    QImage a, b;
    DrawBoth(*pictures.back(), {"", {0, 0, 64, 40}, {0, 0, 320, 200}, 1, false, false, {}, true}, a, b);
    // Every earlier draw was a new picture and so a miss; this single hit shows the last picture
    // is still held.
    EXPECT_EQ(Cache::Stats().Hits, 1);
    // A budget of 0 empties the cache at once.
    Cache::SetBudget(0);
    EXPECT_EQ(Cache::Stats().Entries, 0);
    // The saved budget is restored for later tests.
    Cache::SetBudget(saved);
}
