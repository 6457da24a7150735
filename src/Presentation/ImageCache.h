// The least background image cache the items need: a picture file or a "color://" source made at
// once on the caller's thread. The cache of the backgrounds subsystem (kept pictures, queued
// requests, zip entries, gradients, videos) replaces it; the names and the calls stay.
#pragma once

#include <QString>

#include <cstdint>
#include <memory>

class TBitmap32;

// Request flags: queue only; make the picture now and deliver it.
enum TImageCacheFlag : uint8_t { cis_thumbnail = 1, cis_request = 2, cis_now = 4 };
using TImageCacheFlags = uint8_t;

// Main thread only.
class TImageCache {
public:
    TImageCache();
    ~TImageCache();

    // With cis_now: the picture (a relative name is taken in the backgrounds folder) or the plain
    // colour of "color://$BBGGRR" (1024 × 768; an empty list is black), at its own size (width
    // and height are not used). The bitmap belongs to the cache until the next request; callers
    // copy it. A picture that cannot be made gives an empty bitmap and its reason in ErrorMsg.
    // Without cis_now nothing is made and the previous result comes back.
    TBitmap32* RequestImage(const QString& fileName, int32_t width, int32_t height, TImageCacheFlags flags);
    const QString& ErrorMsg() const { return FErrorMsg; }
    // How many pictures were decoded (a file read or a colour filled) since the cache was made.
    int32_t DecodeCount() const { return FDecodeCount; }

private:
    std::unique_ptr<TBitmap32> FResultBitmap32;
    QString FErrorMsg;
    int32_t FDecodeCount = 0;
};

// The program-wide cache, made on first use; FreeImageCache ends it.
TImageCache& ImageCache();
void FreeImageCache();
