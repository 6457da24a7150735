/*
 * Stores pointers by integer index in a two-level table: a directory of fixed-size sections, each
 * allocated only when a non-nil pointer is first stored in it. TSparseList adds a count and
 * shifting insert, delete and move on top. TStringSparseList keeps one heap item per entry,
 * holding its text and object pointer, and allocates and frees these items in its own Put, Insert,
 * Delete and Clear. Walks go through ForAll, which visits non-nil slots in ascending index. GetAt
 * keeps a one-entry cache that every slot creation resets.
 */
#include "Components/SparseLists.h"

#include "Platform/Rtl/Filer.h"

namespace {

// Builds the out-of-bounds message with the offending index and throws; it never returns.
[[noreturn]] void ListIndexError(int64_t index)
{
    throw EListError(QStringLiteral("List index out of bounds (%1)").arg(index));
}

// Count of TStrItem objects constructed minus destroyed, shared by every string sparse list.
int GLiveItems = 0;

} // namespace

// ---- sparse pointer array ----

TSparsePointerArray::TSparsePointerArray(TSPAQuantum quantum)
    : FIndexMask(quantum == SPALarge ? 255 : 15), FSecShift(quantum == SPALarge ? 8 : 4),
      FSectionSize(quantum == SPALarge ? 256 : 16)
{
}

TSparsePointerArray::~TSparsePointerArray() = default;

void* TSparsePointerArray::GetAt(int32_t index)
{
    // A repeated read of the same index answers from the cache; MakeSlot clears the cache before
    // any write, so a cached value cannot outlive a store.
    if (index == FCachedIndex)
        return FCachedValue;
    void* item = nullptr;
    if (index >= 0) {
        // Example with 16-slot sections: index 37 gives section 37 >> 4 = 2 and slot 37 & 15 = 5.
        const uint32_t section = uint32_t(index) >> FSecShift;
        if (section < FSecDir.size() && FSecDir[section])
            item = FSecDir[section][uint32_t(index) & FIndexMask];
    }
    FCachedIndex = index;
    FCachedValue = item;
    return item;
}

void** TSparsePointerArray::MakeSlot(int32_t index)
{
    const uint32_t section = uint32_t(index) >> FSecShift;
    if (section >= FSecDir.size())
        FSecDir.resize(size_t(section) + 1);
    if (!FSecDir[section])
        FSecDir[section] = std::make_unique<void*[]>(size_t(FSectionSize)); // zeroed
    // The bound only grows here; PutAt lowers it through ResetHighBound when a nil is stored.
    if (FHighBound < index)
        FHighBound = index;
    FCachedIndex = -1;
    return &FSecDir[section][uint32_t(index) & FIndexMask];
}

void TSparsePointerArray::PutAt(int32_t index, void* item)
{
    if (index < 0)
        ListIndexError(index);
    // Storing nil where nothing is stored allocates nothing.
    if (!item && !GetAt(index))
        return;
    *MakeSlot(index) = item;
    // Storing nil may have emptied the highest slot, so the bound is recomputed from the remaining
    // non-nil items.
    if (!item)
        ResetHighBound();
}

int32_t TSparsePointerArray::ForAll(const TSPAApply& apply) const
{
    for (size_t s = 0; s < FSecDir.size(); ++s) {
        if (!FSecDir[s])
            continue;
        for (int32_t slot = 0; slot < FSectionSize; ++slot) {
            void* item = FSecDir[s][size_t(slot)];
            if (!item)
                continue;
            // Rebuilds the index from section and slot, e.g. section 2 and slot 5 with shift 4
            // give 37.
            const int32_t index = int32_t((s << FSecShift) + size_t(slot));
            if (const int32_t r = apply(index, item))
                return r;
        }
    }
    return 0;
}

void TSparsePointerArray::ResetHighBound()
{
    const int32_t old = FHighBound;
    int32_t high = -1;
    // Items arrive in ascending order, so the last one seen at or below the old bound is the new
    // highest, and the walk stops at the first index above it; with no items left the bound is -1.
    ForAll([&](int32_t index, void*) {
        if (index > old)
            return 1;
        high = index;
        return 0;
    });
    FHighBound = high;
}

int32_t TSparsePointerArray::AllocatedSections() const
{
    int32_t n = 0;
    for (const auto& s : FSecDir)
        n += s ? 1 : 0;
    return n;
}

// ---- sparse list ----

TSparseList::TSparseList(TSPAQuantum quantum) : FList(std::make_unique<TSparsePointerArray>(quantum)), FQuantum(quantum) {}

void* TSparseList::Get(int32_t index)
{
    if (index < 0)
        ListIndexError(index);
    return FList->GetAt(index);
}

void TSparseList::Put(int32_t index, void* item)
{
    if (index < 0)
        ListIndexError(index);
    FList->PutAt(index, item);
    // The count follows the highest non-nil index, so storing nil at the last entry shortens the
    // list and storing past the end lengthens it.
    FCount = FList->HighBound() + 1;
}

void TSparseList::Insert(int32_t index, void* item)
{
    if (index < 0)
        ListIndexError(index);
    // Shifts each entry from index up by one, starting at the top so nothing is overwritten; for
    // count 3 and index 1, slots 2 and 1 move to 3 and 2.
    for (int32_t i = FCount; i > index; --i)
        FList->PutAt(i, FList->GetAt(i - 1));
    FList->PutAt(index, item);
    // Inserting beyond the end leaves nil entries in between: count 2 and index 5 give count 6.
    if (index > FCount)
        FCount = index;
    ++FCount;
}

void TSparseList::Delete(int32_t index)
{
    if (index < 0 || index >= FCount)
        return;
    // Shifts later entries down one, then nils the old last slot, which also lets PutAt lower the
    // high bound.
    for (int32_t i = index; i < FCount - 1; ++i)
        FList->PutAt(i, FList->GetAt(i + 1));
    FList->PutAt(FCount - 1, nullptr);
    --FCount;
}

void TSparseList::Exchange(int32_t index1, int32_t index2)
{
    // Goes through Get and Put, so negative indexes throw and the count is recomputed after each
    // store.
    void* a = Get(index1);
    void* b = Get(index2);
    Put(index1, b);
    Put(index2, a);
}

void TSparseList::Move(int32_t curIndex, int32_t newIndex)
{
    if (curIndex == newIndex)
        return;
    // A Delete followed by an Insert, so entries between the two positions shift by one: moving 0
    // to 2 in a, b, c gives b, c, a.
    void* item = Get(curIndex);
    Delete(curIndex);
    Insert(newIndex, item);
}

void TSparseList::Clear()
{
    // Replacing the array frees every section at once; the pointed-to items are not touched.
    FList = std::make_unique<TSparsePointerArray>(FQuantum);
    FCount = 0;
}

// ---- string sparse list ----

struct TStringSparseList::TStrItem {
    // Each construction and destruction adjusts the shared live counter.
    TStrItem(const QString& s, TObject* o) : FObject(o), FString(s) { ++GLiveItems; }
    ~TStrItem() { --GLiveItems; }
    TObject* FObject;
    QString FString;
};

int TStringSparseList::LiveItems() { return GLiveItems; }

TStringSparseList::TStringSparseList(TSPAQuantum quantum) : FList(std::make_unique<TSparseList>(quantum)) {}

TStringSparseList::~TStringSparseList()
{
    // Dropping the handler first keeps Clear's change notification from reaching it during
    // destruction.
    OnChange = nullptr;
    Clear();
}

TStringSparseList::TStrItem* TStringSparseList::Item(int index) const { return static_cast<TStrItem*>(FList->Get(index)); }

void TStringSparseList::Changed()
{
    if (OnChange)
        OnChange(this);
}

QString TStringSparseList::Get(int index) const
{
    const TStrItem* item = Item(index);
    return item ? item->FString : QString();
}

TObject* TStringSparseList::GetObject(int index) const
{
    const TStrItem* item = Item(index);
    return item ? item->FObject : nullptr;
}

void TStringSparseList::Put(int index, const QString& s)
{
    TStrItem* old = Item(index);
    TObject* object = old ? old->FObject : nullptr;
    // An entry with no text and no object is stored as nil, freeing its slot; otherwise a new item
    // carries the kept object. The old item is deleted only after the list points elsewhere.
    if (s.isEmpty() && !object)
        FList->Put(index, nullptr);
    else
        FList->Put(index, new TStrItem(s, object));
    delete old;
    Changed();
}

void TStringSparseList::PutObject(int index, TObject* object)
{
    // An existing item is changed in place; a nil object on an empty entry allocates nothing.
    if (TStrItem* item = Item(index))
        item->FObject = object;
    else if (object)
        FList->Put(index, new TStrItem(QString(), object));
    Changed();
}

void TStringSparseList::Insert(int index, const QString& s)
{
    auto* item = new TStrItem(s, nullptr);
    // If the list rejects the index, the new item is freed before the exception propagates.
    try {
        FList->Insert(index, item);
    } catch (...) {
        delete item;
        throw;
    }
    Changed();
}

void TStringSparseList::Delete(int index)
{
    if (index < 0 || index >= FList->Count())
        return;
    // The item is freed before the shift drops its pointer from the list.
    delete Item(index);
    FList->Delete(index);
    Changed();
}

void TStringSparseList::Clear()
{
    // Every item is deleted first; the following FList->Clear then discards all pointers to them.
    FList->ForAll([](int32_t, void* item) {
        delete static_cast<TStrItem*>(item);
        return 0;
    });
    FList->Clear();
    Changed();
}

// Only the pointers are swapped, so each item keeps its own text and object.
void TStringSparseList::Exchange(int index1, int index2) { FList->Exchange(index1, index2); }

void TStringSparseList::DefineProperties(TFiler& filer)
{
    filer.DefineProperty(
        QStringLiteral("List"), [this](TReader& r) { ReadData(r); }, [this](TWriter& w) { WriteData(w); }, true);
}

void TStringSparseList::ReadData(TReader& reader)
{
    // Reading replaces the whole contents.
    Clear();
    const int32_t count = reader.ReadInteger();
    for (int32_t i = 0; i < count; ++i) {
        const int32_t index = reader.ReadInteger();
        // Entries are written in ascending index, so each Insert lands at or beyond the current
        // count and shifts nothing: after index 3 the count is 4, and index 7 then gives 8.
        Insert(index, reader.ReadString());
    }
}

void TStringSparseList::WriteData(TWriter& writer) const
{
    int32_t count = 0;
    // The first walk only counts non-nil items so that the count can precede the entries.
    FList->ForAll([&](int32_t, void*) {
        ++count;
        return 0;
    });
    writer.WriteInteger(count);
    FList->ForAll([&](int32_t index, void* item) {
        writer.WriteInteger(index);
        writer.WriteString(static_cast<TStrItem*>(item)->FString);
        return 0;
    });
}
