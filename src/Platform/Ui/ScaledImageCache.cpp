#include "Platform/Ui/ScaledImageCache.h"

#include <QPainter>
#include <QPaintDevice>

#include <cmath>
#include <list>
#include <mutex>

namespace Ui::ScaledImageCache {

namespace {

struct TKey {
    qint64 ImageKey = 0;
    QRectF Source;
    QSize Size;
    bool Smooth = false;
    QImage::Format Format = QImage::Format_Invalid;

    bool operator==(const TKey& o) const
    {
        return ImageKey == o.ImageKey && Source == o.Source && Size == o.Size && Smooth == o.Smooth &&
               Format == o.Format;
    }
};

struct TEntry {
    TKey Key;
    QImage Scaled;
};

// The high half of a content key names the picture, the low half counts its writes.
qint64 PictureOf(qint64 imageKey)
{
    return imageKey >> 32;
}

class TCache {
public:
    // Most recently used first.
    std::list<TEntry> Entries;
    int64_t Bytes = 0;
    int64_t BudgetBytes = 96ll << 20;
    int64_t Hits = 0, Misses = 0;
    std::mutex Lock;

    void EvictTo(int64_t budget)
    {
        while (!Entries.empty() && Bytes > budget) {
            Bytes -= Entries.back().Scaled.sizeInBytes();
            Entries.pop_back();
        }
    }
};

TCache& Cache()
{
    static TCache cache;
    return cache;
}

bool IsWhole(double v)
{
    return std::abs(v - std::round(v)) < 1e-6;
}

bool IsOpaque(const QImage& image)
{
    // Alpha is the fourth byte of both four-byte formats used here.
    for (int y = 0; y < image.height(); ++y) {
        const uchar* p = image.constScanLine(y);
        for (int x = 0; x < image.width(); ++x)
            if (p[x * 4 + 3] != 255)
                return false;
    }
    return true;
}

// The picture drawn as the painter would draw it at the origin of a transparent image of the
// target size: the same sampling as drawing at dst, since dst moves it by whole pixels only.
QImage ScaleLikePainter(const QImage& image, const QRectF& src, const QSize& size, QImage::Format format,
                        const QPainter& like)
{
    QImage scaled(size, format);
    if (scaled.isNull())
        return scaled;
    scaled.fill(Qt::transparent);
    QPainter p(&scaled);
    p.setRenderHints(like.renderHints());
    p.setCompositionMode(QPainter::CompositionMode_Source);
    p.drawImage(QRectF(QPointF(0, 0), QSizeF(size)), image, src);
    p.end();
    // An opaque result is marked so (same bytes): the page copy is then a plain block copy instead
    // of a blend of every pixel.
    if (IsOpaque(scaled))
        scaled.reinterpretAsFormat(format == QImage::Format_RGBA8888_Premultiplied ? QImage::Format_RGBX8888
                                                                                   : QImage::Format_RGB32);
    return scaled;
}

} // namespace

bool Draw(QPainter& painter, const QImage& image, const QRectF& src, const QRectF& dst, bool smooth)
{
    if (image.isNull() || dst.isEmpty() || src.isEmpty())
        return false;
    const QTransform& t = painter.transform();
    if (t.type() > QTransform::TxTranslate || !IsWhole(t.dx()) || !IsWhole(t.dy()))
        return false;
    if (!IsWhole(dst.x()) || !IsWhole(dst.y()) || !IsWhole(dst.width()) || !IsWhole(dst.height()))
        return false;
    QPainter::CompositionMode mode = painter.compositionMode();
    if (mode != QPainter::CompositionMode_SourceOver && mode != QPainter::CompositionMode_Source)
        return false;
    // Source mode writes the transparent parts too: a picture with alpha scaled over transparent
    // and then written is the same as written directly only where it is opaque.
    if (mode == QPainter::CompositionMode_Source && image.hasAlphaChannel())
        return false;
    QSize size(int(std::lround(dst.width())), int(std::lround(dst.height())));
    // Same-size copies are already cheap.
    if (size == src.size().toSize() && IsWhole(src.width()) && IsWhole(src.height()))
        return false;

    QImage::Format format = QImage::Format_ARGB32_Premultiplied;
    if (QPaintDevice* device = painter.device(); device && device->devType() == QInternal::Image) {
        QImage::Format deviceFormat = static_cast<QImage*>(device)->format();
        if (deviceFormat == QImage::Format_RGBA8888_Premultiplied || deviceFormat == QImage::Format_ARGB32_Premultiplied)
            format = deviceFormat;
    }
    TCache& cache = Cache();
    int64_t bytes = int64_t(size.width()) * size.height() * 4;
    TKey key{image.cacheKey(), src, size, smooth, format};
    QImage scaled;
    {
        std::lock_guard guard(cache.Lock);
        if (bytes > cache.BudgetBytes / 2)
            return false;
        for (auto it = cache.Entries.begin(); it != cache.Entries.end(); ++it) {
            if (it->Key == key) {
                cache.Entries.splice(cache.Entries.begin(), cache.Entries, it);
                scaled = cache.Entries.front().Scaled;
                ++cache.Hits;
                break;
            }
        }
    }
    if (scaled.isNull()) {
        scaled = ScaleLikePainter(image, src, size, format, painter);
        if (scaled.isNull())
            return false;
        std::lock_guard guard(cache.Lock);
        ++cache.Misses;
        // Copies of an earlier state of this picture can never be found again.
        for (auto it = cache.Entries.begin(); it != cache.Entries.end();) {
            if (PictureOf(it->Key.ImageKey) == PictureOf(key.ImageKey) && it->Key.ImageKey != key.ImageKey) {
                cache.Bytes -= it->Scaled.sizeInBytes();
                it = cache.Entries.erase(it);
            } else {
                ++it;
            }
        }
        cache.Entries.push_front(TEntry{key, scaled});
        cache.Bytes += scaled.sizeInBytes();
        cache.EvictTo(cache.BudgetBytes);
    }
    painter.drawImage(QPointF(dst.x(), dst.y()), scaled);
    return true;
}

void SetBudget(int64_t bytes)
{
    TCache& cache = Cache();
    std::lock_guard guard(cache.Lock);
    cache.BudgetBytes = bytes < 0 ? 0 : bytes;
    cache.EvictTo(cache.BudgetBytes);
}

int64_t Budget()
{
    TCache& cache = Cache();
    std::lock_guard guard(cache.Lock);
    return cache.BudgetBytes;
}

void Clear()
{
    TCache& cache = Cache();
    std::lock_guard guard(cache.Lock);
    cache.Entries.clear();
    cache.Bytes = 0;
    cache.Hits = cache.Misses = 0;
}

TScaledImageCacheStats Stats()
{
    TCache& cache = Cache();
    std::lock_guard guard(cache.Lock);
    return TScaledImageCacheStats{cache.Hits, cache.Misses, int32_t(cache.Entries.size()), cache.Bytes};
}

} // namespace Ui::ScaledImageCache
