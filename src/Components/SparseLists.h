// Sparse storage of the string grid: TSparsePointerArray (a two-level array of pointers that
// allocates a section only when something non-nil is stored in it), TSparseList (a pointer list
// with insert, delete and move on top of it) and TStringSparseList (a string list whose entries
// live in a sparse list, each entry nil or an item of its own). The lists do not own what the
// pointers point to, except TStringSparseList, which owns its items (never their objects).
// Main thread only. Negative indexes raise EListError "List index out of bounds (%d)".
#pragma once

#include "Platform/Rtl/Strings.h"

#include <functional>
#include <memory>
#include <vector>

enum TSPAQuantum : uint8_t { SPASmall, SPALarge }; // sections of 16 or 256 slots

// The function ForAll calls for every non-nil item in ascending index order; a non-zero answer
// stops the walk and becomes its result.
using TSPAApply = std::function<int32_t(int32_t index, void* item)>;

// The directory count is 32 bits wide, so every non-negative 32-bit index can be stored.
class TSparsePointerArray {
public:
    explicit TSparsePointerArray(TSPAQuantum quantum);
    ~TSparsePointerArray();
    TSparsePointerArray(const TSparsePointerArray&) = delete;
    TSparsePointerArray& operator=(const TSparsePointerArray&) = delete;

    void* GetAt(int32_t index);
    void PutAt(int32_t index, void* item);
    int32_t ForAll(const TSPAApply& apply) const;
    void ResetHighBound();
    int32_t HighBound() const { return FHighBound; }
    int32_t SectionSize() const { return FSectionSize; }
    // How many sections hold memory now.
    int32_t AllocatedSections() const;

private:
    void** MakeSlot(int32_t index);
    std::vector<std::unique_ptr<void*[]>> FSecDir;
    uint32_t FIndexMask;
    uint32_t FSecShift;
    int32_t FHighBound = -1;
    int32_t FSectionSize;
    int32_t FCachedIndex = -1;
    void* FCachedValue = nullptr;
};

class TSparseList {
public:
    explicit TSparseList(TSPAQuantum quantum);
    void* Get(int32_t index);
    void Put(int32_t index, void* item);
    void Insert(int32_t index, void* item);
    void Delete(int32_t index);
    void Exchange(int32_t index1, int32_t index2);
    void Move(int32_t curIndex, int32_t newIndex);
    void Clear();
    int32_t ForAll(const TSPAApply& apply) const { return FList->ForAll(apply); }
    int32_t Count() const { return FCount; }
    const TSparsePointerArray& Array() const { return *FList; }

private:
    std::unique_ptr<TSparsePointerArray> FList;
    int32_t FCount = 0;
    TSPAQuantum FQuantum;
};

// A string list in a sparse list: an entry with empty text and no object takes no item.
class TStringSparseList : public TStrings {
public:
    using inherited = TStrings;
    const TClassInfo* ClassType() const override { return ClassOf<TStringSparseList>(); }
    explicit TStringSparseList(TSPAQuantum quantum);
    ~TStringSparseList() override;

    int Count() const override { return FList->Count(); }
    QString Get(int index) const override;
    void Put(int index, const QString& s) override;
    TObject* GetObject(int index) const override;
    void PutObject(int index, TObject* object) override;
    void Clear() override;
    void Delete(int index) override;
    void Insert(int index, const QString& s) override;
    void Exchange(int index1, int index2) override;
    TSparseList& List() { return *FList; }

    // The stored "List": the number of written entries, then index and text of each.
    void DefineProperties(TFiler& filer) override;
    void ReadData(TReader& reader);
    void WriteData(TWriter& writer) const;

    std::function<void(TObject*)> OnChange;

    // Items alive across all lists (for tests of ownership).
    static int LiveItems();

private:
    struct TStrItem;
    TStrItem* Item(int index) const;
    void Changed();
    std::unique_ptr<TSparseList> FList;
};
