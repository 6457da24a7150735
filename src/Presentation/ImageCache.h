// The background picture cache: the picture for a background or slide name — an image file, an
// entry of a zip archive ("archive.zip->entry.jpg"), a plain colour or vertical gradient
// ("color://$FF0000@0.5,$0000FF"), or a black 800 x 600 placeholder for a video — decoded on the
// caller's thread when asked for with cis_now. The last three pictures stay decoded; a picture
// whose file (or archive) has another modification time is decoded again.
//
// No worker thread exists: every request runs on the caller's thread (the main thread for all
// callers). The lists are guarded by re-entrant locks all the same; the result bitmap is not.
#pragma once

#include "Platform/Rtl/Persistent.h"

#include <QString>

#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

class TBitmap32;

// Request flags: a thumbnail (not supported), queue only, decode now and deliver.
enum TImageCacheFlag : uint8_t { cis_thumbnail = 1, cis_request = 2, cis_now = 4 };
using TImageCacheFlags = uint8_t;

enum TCachedImageStatus : uint8_t { cis_waiting, cis_processing, cis_error, cis_done };

// One requested picture.
class TCachedImage : public TObject {
public:
    TCachedImage(const QString& name, int32_t width, int32_t height, bool thumbNail);
    ~TCachedImage() override;

    // Nil while the picture is being decoded.
    TBitmap32* Bitmap32() const { return FStatus == cis_processing ? nullptr : FBitmap32.get(); }

    std::unique_ptr<TBitmap32> FBitmap32; // nil until done
    int32_t FWidth = 0, FHeight = 0;
    bool FThumbNail = false;
    QString FAbsoluteFileName; // the key
    QString FErrorMsg;
    TCachedImageStatus FStatus = cis_waiting;
    // The file's modification time (the archive's for an entry) when it was read, in
    // milliseconds since 1970; 0 when unknown.
    int64_t FModificationDate = 0;
};

// The pictures, oldest first; owns them.
class TCachedImageList : public TObjectList {
public:
    TCachedImageList() : TObjectList(true) {}
    TCachedImage* Items(int index) const { return static_cast<TCachedImage*>(TObjectList::Items(index)); }
    int IndexOfName(const QString& name) const; // without regard to case; -1 when absent
    int IndexForProcessing() const;             // the first waiting one, or -1
    int IndexOfProcessing() const;              // the first being decoded, or -1
    void SetMax(int maxCount);                  // frees the oldest until at most maxCount remain
};

enum class TCachedDuplicates : uint8_t { dupIgnore, dupAccept, dupError };

// The list with its lock.
class TThreadCachedImageList : public TObject {
public:
    TThreadCachedImageList();
    ~TThreadCachedImageList() override;

    TCachedImageList& LockList();
    void UnlockList();
    void Add(TCachedImage* item);
    void Remove(TCachedImage* item);
    void Delete(int index);
    void Clear();
    bool IsInList(const QString& name);
    bool IsDone(const QString& name); // the picture is decoded or failed
    TCachedDuplicates Duplicates() const { return FDuplicates; }
    void SetDuplicates(TCachedDuplicates value) { FDuplicates = value; }

private:
    std::unique_ptr<TCachedImageList> FList;
    std::recursive_mutex FLock;
    TCachedDuplicates FDuplicates = TCachedDuplicates::dupIgnore;
};

class TImageCache {
public:
    TImageCache();
    ~TImageCache();

    // The picture for the name (relative names are taken in the background folder; width and
    // height are not used). cis_now decodes what is queued, in order, until this picture is
    // done; no flag only queues it. Unless cis_request is given, a done picture is delivered: its
    // error text becomes ErrorMsg and the result bitmap a copy of it (empty after an error). The
    // answer is the result bitmap, which belongs to the cache until the next delivery (callers
    // copy it); a request that delivers nothing answers the previous one (nil before the first).
    // cis_now with cis_request, or the thumbnail flag, are programming errors: a soft assert,
    // nothing changes.
    TBitmap32* RequestImage(const QString& fileName, int32_t width, int32_t height, TImageCacheFlags flags);
    // Forgets the picture.
    void DropImage(const QString& fileName);
    // Forgets every picture.
    void Clear();
    // The error text of the last delivered picture.
    const QString& ErrorMsg() const { return FErrorMsg; }
    // Decodes the first waiting picture, if any.
    void Execute();

    // How many pictures were decoded (a file read, a colour painted) since the cache was made.
    int32_t DecodeCount() const { return FDecodeCount; }

private:
    std::unique_ptr<TThreadCachedImageList> FCachedImageList;
    std::unique_ptr<TThreadCachedImageList> FCachedThumbNailList; // never filled
    std::unique_ptr<TBitmap32> FResultBitmap32;
    QString FErrorMsg;
    int32_t FDecodeCount = 0;
};

// How many pictures stay decoded.
constexpr int ImageCacheMaxPictures = 3;
// The largest archive entry read for a picture.
constexpr uint64_t ImageCacheMaxEntrySize = uint64_t(256) << 20;

// A "color://" list painted as a vertical gradient (or a plain colour) on a bitmap of that size.
void PaintColorList(TBitmap32& bitmap, const QString& colorList);
// The parsed list: colours (red in the low byte) and stops as fractions of the height.
void ParseColorList(const QString& colorList, std::vector<int32_t>& colors, std::vector<double>& stops);
// Blend(A, B, a): per byte T[a][A] + T[255 - a][B] with T[x][y] = Round(x * y / 255); a = 0 gives
// B, a >= 255 gives A.
uint32_t BlendColors(uint32_t a, uint32_t b, int32_t weight);

// The program-wide cache, made on first use; FreeImageCache ends it.
TImageCache& ImageCache();
void FreeImageCache();
