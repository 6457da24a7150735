// Pictures kept scaled to the size they were last drawn at, so that drawing the same background
// on every page of a presentation copies pixels instead of scaling them again.
#pragma once

#include <QImage>
#include <QRect>

#include <cstdint>

class QPainter;

namespace Ui {

// What the cache did, for tests and benchmarks.
struct TScaledImageCacheStats {
    int64_t Hits = 0;
    int64_t Misses = 0;
    int32_t Entries = 0;
    int64_t Bytes = 0;
};

// A bounded, process-wide cache of scaled pictures, safe to use from any thread.
//
// An entry is found by the picture's content key (QImage::cacheKey, which changes whenever the
// pixels are written through a mapping or a painter), the source rectangle, the target size and
// the scaling quality. A picture whose pixels changed therefore never finds its old scaled copy;
// the old copies of the same picture are dropped when the new one is made, the rest leave in
// least-recently-used order once the byte budget is spent. The cache holds no reference to the
// source, so the source's owner never pays a copy when it writes again.
namespace ScaledImageCache {

// Draws src of image scaled into dst, as QPainter::drawImage(dst, image, src) with the painter's
// current render hints would, through the cache where the result is the same: the painter's
// transform moves by whole pixels only, dst lies on whole pixels and the composition mode is
// source-over or source. Answers false (and draws nothing) where the cache cannot serve, and the
// caller draws directly.
bool Draw(QPainter& painter, const QImage& image, const QRectF& src, const QRectF& dst, bool smooth);

// The byte budget (default 96 MiB: a dozen full-HD pages). Shrinking it evicts at once.
void SetBudget(int64_t bytes);
int64_t Budget();
void Clear();
TScaledImageCacheStats Stats();

} // namespace ScaledImageCache
} // namespace Ui
