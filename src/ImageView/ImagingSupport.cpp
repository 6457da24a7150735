/*
 * Builds plane views of pixel memory, over a bitmap's scan lines or over a caller-owned byte
 * buffer, and implements the hash table and thread pool declared alongside. The hash table keeps
 * one key per bucket in parallel arrays until a second key collides there, then moves both into a
 * heap chain. Callers locate a value by the bucket and item that Insert2 returns and pass them
 * back to SetValue and GetValue. Iteration keeps its cursor in the table itself, so only one walk
 * runs at a time. The thread pool starts threads as they are added and frees them only in Join,
 * which the destructor also calls.
 */
#include "ImageView/ImagingSupport.h"

#include "Compat/Graphics/Bitmap.h"
#include "Platform/Rtl/Exceptions.h"

TIEPlane IEPlaneOf(TBitmap& bitmap)
{
    TIEPlane plane;
    const TPixelFormat format = bitmap.PixelFormat();
    // A 1 × 1 bitmap counts as empty to the graphics layer but has a pixel to work on.
    if ((format != pf24bit && format != pf8bit) || bitmap.Width() <= 0 || bitmap.Height() <= 0)
        return plane;
    plane.BytesPerPixel = bitmap.BytesPerPixel();
    plane.Width = bitmap.Width();
    plane.Height = bitmap.Height();
    plane.Bits = bitmap.ScanLine(0);
    // Pitch is the signed distance between the first two scan lines, so Row(y) follows the
    // bitmap's own row order and padding. A single row has no second line, so its pitch is the
    // packed row, e.g. 10 pixels × 3 bytes = 30.
    plane.Pitch = plane.Height > 1 ? int64_t(bitmap.ScanLine(1) - plane.Bits) : int64_t(plane.Width) * plane.BytesPerPixel;
    return plane;
}

// Negative sizes clamp to 0 and give no bytes, so Plane() then answers an empty plane.
TIEBytePlane::TIEBytePlane(int32_t width, int32_t height, uint8_t value)
    : FWidth(std::max(width, 0)), FHeight(std::max(height, 0)), FBytes(size_t(FWidth) * size_t(FHeight), value)
{
}

TIEPlane TIEBytePlane::Plane()
{
    TIEPlane plane;
    if (FBytes.empty())
        return plane;
    plane.Bits = FBytes.data();
    plane.Width = FWidth;
    plane.Height = FHeight;
    // Rows are packed with no padding at one byte a pixel, so the pitch equals the width.
    plane.Pitch = FWidth;
    plane.BytesPerPixel = 1;
    return plane;
}

// ---------------------------------------------------------------------------------------------

THash1::THash1(int32_t hbits) : FHbits(hbits)
{
    // Bits are limited to 30 so that 1 << hbits fits the 32-bit mask; 0 gives a single bucket in
    // which every key chains.
    if (hbits < 0 || hbits > 30)
        throw EArgumentException(QStringLiteral("THash1: %1 hash bits").arg(hbits));
    const size_t size = size_t(1) << hbits;
    FMask = uint32_t(size - 1);
    FState.assign(size, 0);
    FKey.assign(size, 0);
    FChain.assign(size, nullptr);
    FValue.assign(size, 0);
}

THash1::~THash1()
{
    // Only buckets in state 2 own heap items; state-1 buckets keep their key and value in the
    // arrays.
    for (size_t b = 0; b < FState.size(); ++b)
        if (FState[b] == 2)
            for (THash1Item* item = FChain[b]; item;) {
                THash1Item* next = item->Next;
                delete item;
                item = next;
            }
}

bool THash1::Insert2(int32_t kk, int32_t& bucket, THash1Item*& item)
{
    item = nullptr;
    // Keys are masked as unsigned, so negative keys are accepted: with hbits 4 the mask is 15, key
    // 35 lands in bucket 3 and key -1 in bucket 15.
    bucket = int32_t(uint32_t(kk) & FMask);
    const size_t b = size_t(bucket);
    switch (FState[b]) {
    // First key in the bucket: it is stored in place and item stays null, so its value lives in
    // FValue.
    case 0:
        FState[b] = 1;
        FKey[b] = kk;
        FValue[b] = 0;
        ++FCount;
        return true;
    case 1: {
        // An existing in-place key is not new, and the null item still points callers at FValue.
        if (FKey[b] == kk)
            return false;
        // A collision turns the bucket into a chain: the resident key and its value move into the
        // first item and the new key goes second. FKey and FValue are no longer read for this
        // bucket.
        auto* first = new THash1Item;
        first->Key = FKey[b];
        first->Value = FValue[b];
        auto* second = new THash1Item;
        second->Key = kk;
        first->Next = second;
        FChain[b] = first;
        FState[b] = 2;
        item = second;
        ++FCount;
        return true;
    }
    // A chain always holds at least two items, so last is set whenever the loop ends without a
    // match.
    default: {
        THash1Item* last = nullptr;
        for (THash1Item* p = FChain[b]; p; p = p->Next) {
            if (p->Key == kk) {
                item = p;
                return false;
            }
            last = p;
        }
        auto* added = new THash1Item;
        added->Key = kk;
        last->Next = added;
        item = added;
        ++FCount;
        return true;
    }
    }
}

bool THash1::Insert(int32_t kk)
{
    int32_t bucket = 0;
    THash1Item* item = nullptr;
    return Insert2(kk, bucket, item);
}

bool THash1::KeyPresent(int32_t kk) const
{
    const size_t b = uint32_t(kk) & FMask;
    if (FState[b] == 1)
        return FKey[b] == kk;
    if (FState[b] == 2)
        for (THash1Item* p = FChain[b]; p; p = p->Next)
            if (p->Key == kk)
                return true;
    return false;
}

void THash1::SetValue(int32_t bucket, THash1Item* item, int32_t value)
{
    // A null item means the value sits in the bucket's own slot; the bucket is masked again, so
    // any number derived from a key is accepted.
    if (item)
        item->Value = value;
    else
        FValue[size_t(uint32_t(bucket) & FMask)] = value;
}

int32_t THash1::GetValue(int32_t bucket, THash1Item* item) const
{
    return item ? item->Value : FValue[size_t(uint32_t(bucket) & FMask)];
}

bool THash1::IterateBegin()
{
    FIterBucket = -1;
    FIterItem = nullptr;
    return IterateNext();
}

bool THash1::IterateNext()
{
    // Inside a chain, step to the next item before moving on to later buckets.
    if (FIterItem) {
        FIterItem = FIterItem->Next;
        if (FIterItem)
            return true;
    }
    // Starting from -1, as set by IterateBegin, this begins at bucket 0. Once all buckets are
    // passed, FIterBucket equals the bucket count and IterateGetValue answers 0.
    for (++FIterBucket; FIterBucket < int64_t(FState.size()); ++FIterBucket) {
        const size_t b = size_t(FIterBucket);
        if (FState[b] == 1)
            return true;
        if (FState[b] == 2) {
            FIterItem = FChain[b];
            return true;
        }
    }
    FIterItem = nullptr;
    return false;
}

int32_t THash1::IterateGetValue() const
{
    if (FIterItem)
        return FIterItem->Value;
    if (FIterBucket >= 0 && FIterBucket < int64_t(FState.size()))
        return FValue[size_t(FIterBucket)];
    return 0;
}

// ---------------------------------------------------------------------------------------------

TIEThreadPool::~TIEThreadPool()
{
    // Destroying the pool blocks until every thread ends, then frees each one.
    Join();
}

void TIEThreadPool::Add(Rtl::TThread* thread)
{
    // The thread is stored before it starts, so the pool holds it, and Join waits for it and frees
    // it, even when Start raises.
    FThreads.push_back(thread);
    thread->Start();
}

void TIEThreadPool::WaitFor()
{
    for (Rtl::TThread* t : FThreads)
        t->WaitFor(-1);
}

void TIEThreadPool::Join()
{
    // Threads are waited for and deleted in the order they were added. Clearing the list
    // afterwards leaves no freed pointers, so a second Join or the destructor does nothing.
    for (Rtl::TThread* t : FThreads) {
        t->WaitFor(-1);
        delete t;
    }
    FThreads.clear();
}

Rtl::TThread* TIEThreadPool::GetThreads(int32_t index) const
{
    if (index < 0 || index >= int32_t(FThreads.size()))
        throw EListError(QStringLiteral("List index out of bounds (%1)").arg(index));
    return FThreads[size_t(index)];
}
