// Shared pieces of the image-processing routines: the progress event, a view of a bitmap's pixels
// as one plane, the integer hash table of the colour counts and the pool that runs and joins
// worker threads.
#pragma once

#include "Platform/Rtl/Object.h"
#include "Platform/Rtl/Threads.h"

#include <cstdint>
#include <functional>
#include <vector>

class TBitmap;

// A progress report: the sender and a percentage.
using TIEProgressEvent = std::function<void(TObject* sender, int32_t percent)>;

// The bytes of a pixel of a four-byte bitmap by channel (the graphics layer keeps RGBA).
constexpr int kIERed = 0, kIEGreen = 1, kIEBlue = 2, kIEAlpha = 3;

// The pixels of a bitmap as rows of BytesPerPixel bytes: 4 for the standard bitmaps, 1 for an
// alpha-only plane. An empty plane (no Bits) stands for a format the routines do not handle.
struct TIEPlane {
    uint8_t* Bits = nullptr;
    int32_t Width = 0, Height = 0;
    int64_t Pitch = 0;
    int BytesPerPixel = 0;

    bool Valid() const { return Bits != nullptr && Width > 0 && Height > 0; }
    uint8_t* Row(int32_t y) const { return Bits + y * Pitch; }
    uint8_t* Pixel(int32_t x, int32_t y) const { return Row(y) + int64_t(x) * BytesPerPixel; }
};

// A plane over the bitmap's scan lines (they stay mapped until the bitmap's ScanLineDone); empty
// for a bitmap without pixels or of a format other than four bytes or one byte a pixel.
TIEPlane IEPlaneOf(TBitmap& bitmap);

// One-byte pixels owned by the caller (alpha planes, masks, the Gaussian blur's input).
class TIEBytePlane {
public:
    TIEBytePlane() = default;
    TIEBytePlane(int32_t width, int32_t height, uint8_t value = 0);
    int32_t Width() const { return FWidth; }
    int32_t Height() const { return FHeight; }
    uint8_t& At(int32_t x, int32_t y) { return FBytes[size_t(y) * size_t(FWidth) + size_t(x)]; }
    uint8_t At(int32_t x, int32_t y) const { return FBytes[size_t(y) * size_t(FWidth) + size_t(x)]; }
    TIEPlane Plane();

private:
    int32_t FWidth = 0, FHeight = 0;
    std::vector<uint8_t> FBytes;
};

class THash1Item : public TObject {
public:
    int32_t Key = 0;
    THash1Item* Next = nullptr;
    int32_t Value = 0;
};

// An integer hash table of 2^Hbits buckets; a key's bucket is key and (size - 1), so every key is
// accepted. A bucket holds one key in place or a chain of items. Values are 32-bit integers that
// the caller reads and writes through the position Insert2 answers.
class THash1 : public TObject {
public:
    explicit THash1(int32_t hbits);
    ~THash1() override;
    THash1(const THash1&) = delete;
    THash1& operator=(const THash1&) = delete;

    // True when kk is new (its value is then 0); bucket and item locate its value either way.
    bool Insert2(int32_t kk, int32_t& bucket, THash1Item*& item);
    bool Insert(int32_t kk);
    bool KeyPresent(int32_t kk) const;
    void SetValue(int32_t bucket, THash1Item* item, int32_t value);
    int32_t GetValue(int32_t bucket, THash1Item* item) const;
    int32_t Count() const { return FCount; }

    // Bucket order, then chain order. IterateBegin answers whether there is a first key.
    bool IterateBegin();
    bool IterateNext();
    int32_t IterateGetValue() const;

private:
    int32_t FHbits;
    uint32_t FMask;
    std::vector<uint8_t> FState;        // 0 empty, 1 one key, 2 chained
    std::vector<int32_t> FKey;          // state 1
    std::vector<THash1Item*> FChain;    // state 2
    std::vector<int32_t> FValue;        // state 1
    int32_t FCount = 0;
    int64_t FIterBucket = -1;
    THash1Item* FIterItem = nullptr;
};

// Runs platform threads and waits for them in the order they were added. Owns each thread from
// Add until Join frees it. Used from one thread.
class TIEThreadPool : public TObject {
public:
    TIEThreadPool() = default;
    ~TIEThreadPool() override;
    TIEThreadPool(const TIEThreadPool&) = delete;
    TIEThreadPool& operator=(const TIEThreadPool&) = delete;

    void Add(Rtl::TThread* thread);   // takes the thread and starts it
    void WaitFor();                   // waits for every thread, keeps them
    void Join();                      // waits for every thread, frees it, empties the list
    Rtl::TThread* GetThreads(int32_t index) const;
    int32_t Count() const { return int32_t(FThreads.size()); }

private:
    std::vector<Rtl::TThread*> FThreads;
};
