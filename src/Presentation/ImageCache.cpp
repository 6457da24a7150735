#include "Presentation/ImageCache.h"

#include "Core/Folders.h"
#include "Platform/Ui/ImageCodecs.h"
#include "Units/Bitmap32.h"

#include <QFile>

namespace {
TImageCache* GImageCache = nullptr;

// "$BBGGRR" (hexadecimal, red in the low byte) to a colour; false for anything else.
bool ParseColor(const QString& text, TColor& color)
{
    QString t = text.trimmed();
    if (t.isEmpty()) {
        color = 0;
        return true;
    }
    if (!t.startsWith(u'$'))
        return false;
    bool ok = false;
    uint v = t.mid(1).toUInt(&ok, 16);
    if (!ok)
        return false;
    color = TColor(v & 0xFFFFFF);
    return true;
}
} // namespace

TImageCache::TImageCache() = default;
TImageCache::~TImageCache() = default;

TBitmap32* TImageCache::RequestImage(const QString& fileName, int32_t, int32_t, TImageCacheFlags flags)
{
    if (!(flags & cis_now)) {
        if (!FResultBitmap32)
            FResultBitmap32 = std::make_unique<TBitmap32>();
        return FResultBitmap32.get();
    }
    auto result = std::make_unique<TBitmap32>();
    result->SetSize(0, 0);
    FErrorMsg.clear();
    ++FDecodeCount;
    if (fileName.startsWith(u"color://", Qt::CaseInsensitive)) {
        TColor color = 0;
        if (ParseColor(fileName.mid(8), color)) {
            result->SetSize(1024, 768);
            result->FillRectS(0, 0, 1024, 768, color);
        } else {
            FErrorMsg = QStringLiteral("Invalid color: ") + fileName;
        }
    } else {
        QString path;
        try {
            path = ResolveItemPath(fileName, GetBackgroundBaseDirAbsolute());
        } catch (const Exception& e) {
            FErrorMsg = e.Message();
        }
        if (FErrorMsg.isEmpty()) {
            QFile file(path);
            if (!file.open(QIODevice::ReadOnly)) {
                FErrorMsg = QStringLiteral("Cannot open file ") + path;
            } else {
                QImage surface;
                QString error;
                // The decoder refuses a picture beyond its limits before anything is allocated.
                if (Ui::DecodeImage(file.readAll(), surface, error))
                    result->FMXBitmap().Assign(surface);
                else
                    FErrorMsg = error;
            }
        }
    }
    FResultBitmap32 = std::move(result);
    return FResultBitmap32.get();
}

TImageCache& ImageCache()
{
    if (!GImageCache)
        GImageCache = new TImageCache;
    return *GImageCache;
}

void FreeImageCache()
{
    delete GImageCache;
    GImageCache = nullptr;
}
