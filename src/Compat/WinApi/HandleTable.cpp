/*
 * Keeps the last-error value and the program-wide USER and GDI handle tables. A handle packs its
 * slot index into bits 0-13 and the slot's 16-bit tag into bits 16-31. Because freeing a slot
 * bumps the generation in the tag, old handles to a reused slot fail validation. Every creation,
 * lookup and free holds the table's lock. The tables are created on first use and destroyed by
 * FinalizeHandleTables, while TWinInternalHandle counts the references to a shared THandleObject.
 */
#include "Compat/WinApi/HandleTable.h"

#include <atomic>

namespace {
// There is one last-error value for the whole process, not one per thread.
std::atomic<DWORD> LastError{0};
TUserObjects* GUserObjects = nullptr;
TGdiTable* GGdiTable = nullptr;
}

void SetLastError(DWORD code) { LastError.store(code, std::memory_order_relaxed); }
DWORD GetLastError() { return LastError.load(std::memory_order_relaxed); }

THandleTable::THandleTable() : FItems(std::make_unique<std::array<THandleSlot, SlotCount>>()) {}

THandleTable::~THandleTable() = default;

HANDLE THandleTable::CreateHandle(uint16_t type, TObject* object, TObject* secondObject, bool stock)
{
    TLockGuard guard(FLock);
    auto& items = *FItems;
    // Circular search from the cursor: a freed slot is reused only after every other slot
    // was passed, which keeps a stale handle's slot empty for as long as possible.
    for (int n = 0; n < SlotCount; ++n) {
        int i = FNextPosition;
        if (++FNextPosition > SlotCount - 1)
            FNextPosition = 0;
        THandleSlot& slot = items[i];
        if (slot.Type != 0)
            continue;
        slot.Object = object;
        // The generation in the high byte is kept. For example, generation 3, type 257 (low bits
        // 0x01) and no stock flag give tag 0x0301, and slot 5 then gives handle 0x03010005.
        slot.Tag = uint16_t((slot.Tag & 0xFF00) | (stock ? 0x80 : 0) | (type & 0x7F));
        slot.Type = type;
        slot.SecondObject = secondObject;
        return (uint32_t(i) & HANDLE_SLOT_MASK) | (uint32_t(slot.Tag) << 16);
    }
    SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return 0;
}

bool THandleTable::IsValidLocked(HANDLE h) const
{
    const THandleSlot& slot = (*FItems)[h & HANDLE_SLOT_MASK];
    // The whole high half must equal the tag and bits 14-15 must be zero, so a handle from an
    // earlier generation or with stray bits is refused.
    return slot.Type != 0 && (h >> 16) == slot.Tag && (h & 0xC000) == 0;
}

bool THandleTable::IsHandleValid(HANDLE h)
{
    TLockGuard guard(FLock);
    return IsValidLocked(h);
}

bool THandleTable::FreeSlot(HANDLE h, TFreeMode mode)
{
    TLockGuard guard(FLock);
    if (!IsValidLocked(h)) {
        SetLastError(ERROR_INVALID_HANDLE);
        return false;
    }
    // The stock flag is tag bit 7 seen in the handle. A plain delete of a stock handle reports
    // success but leaves the slot and its objects alone.
    if ((h & HANDLE_STOCK_FLAG) && mode != TFreeMode::FreeStockToo)
        return true;
    THandleSlot& slot = (*FItems)[h & HANDLE_SLOT_MASK];
    TObject* object = slot.Object;
    TObject* second = slot.SecondObject;
    // Empty the slot before running destructors: a destructor that looks its own handle up
    // (re-entrant lock, same thread) then finds it already invalid instead of half-freed.
    uint16_t generation = uint16_t(((slot.Tag >> 8) + 1) & 0xFF);
    slot.Object = nullptr;
    slot.SecondObject = nullptr;
    slot.Tag = uint16_t(generation << 8);
    slot.Type = 0;
    // Release empties the slot but leaves the objects to the caller.
    if (mode != TFreeMode::Release) {
        delete object;
        delete second;
    }
    return true;
}

bool THandleTable::DeleteHandle(HANDLE h) { return FreeSlot(h, TFreeMode::Free); }
bool THandleTable::DeleteHandleIncludingStockObjects(HANDLE h) { return FreeSlot(h, TFreeMode::FreeStockToo); }
bool THandleTable::ReleaseHandle(HANDLE h) { return FreeSlot(h, TFreeMode::Release); }

uint16_t THandleTable::GetType(HANDLE h)
{
    TLockGuard guard(FLock);
    return IsValidLocked(h) ? (*FItems)[h & HANDLE_SLOT_MASK].Type : 0;
}

TObject* THandleTable::GetObject(HANDLE h)
{
    TLockGuard guard(FLock);
    return IsValidLocked(h) ? (*FItems)[h & HANDLE_SLOT_MASK].Object : nullptr;
}

THandleSlot* THandleTable::GetItem(HANDLE h)
{
    TLockGuard guard(FLock);
    return IsValidLocked(h) ? &(*FItems)[h & HANDLE_SLOT_MASK] : nullptr;
}

bool THandleTable::IsStockObject(HANDLE h)
{
    TLockGuard guard(FLock);
    return IsValidLocked(h) && (h & HANDLE_STOCK_FLAG) != 0;
}

int THandleTable::HandleCount()
{
    TLockGuard guard(FLock);
    int n = 0;
    for (const THandleSlot& slot : *FItems)
        n += slot.Type != 0;
    return n;
}

TObject* THandleTable::GetTypedObject(HANDLE h, uint16_t type)
{
    TLockGuard guard(FLock);
    if (!IsValidLocked(h))
        return nullptr;
    const THandleSlot& slot = (*FItems)[h & HANDLE_SLOT_MASK];
    RtlAssert(slot.Type == type);
    return slot.Object;
}

TObject* TUserObjects::GetObject(HANDLE h, uint16_t type)
{
    TLockGuard guard(Lock());
    if (!IsValidLocked(h))
        return nullptr;
    const THandleSlot* slot = GetItem(h);
    // Unlike GetTypedObject, a handle of another type answers nil here instead of failing an
    // assertion.
    return slot->Type == type ? slot->Object : nullptr;
}

TObject* TUserObjects::GetHWND(HWND h)
{
    if (h == 0)
        return nullptr;
    TLockGuard guard(Lock());
    if (!IsValidLocked(h)) {
        // A window destroyed a moment earlier: the type bits of the handle still say whether
        // it was meant as a window. Only a handle of another kind is a caller's error.
        RtlAssert(((h >> 16) & 0x7F) == (USER_TYPE_HWND & 0x7F));
        return nullptr;
    }
    return GetTypedObject(h, USER_TYPE_HWND);
}

TUserObjects& UserObjects()
{
    // The table is created without a lock.
    if (!GUserObjects)
        GUserObjects = new TUserObjects;
    return *GUserObjects;
}

TGdiTable& GdiTable()
{
    if (!GGdiTable)
        GGdiTable = new TGdiTable;
    return *GGdiTable;
}

void FinalizeHandleTables()
{
    delete GUserObjects;
    GUserObjects = nullptr;
    delete GGdiTable;
    GGdiTable = nullptr;
}

TWinInternalHandle::TWinInternalHandle(THandleObject* target) : FTarget(target)
{
    if (FTarget)
        ++FTarget->RefCount;
}

TWinInternalHandle::~TWinInternalHandle()
{
    // RefCount counts the TWinInternalHandle objects on the target, and the last one to go deletes
    // it.
    if (FTarget && --FTarget->RefCount <= 0)
        delete FTarget;
}

TWinInternalHandle* NewInternalHandle(THandleObject* object) { return new TWinInternalHandle(object); }

TObject* InternalHandleTarget(TObject* value)
{
    // The dynamic_cast tells an internal handle apart from any other object, which is passed back
    // unchanged.
    if (auto* h = dynamic_cast<TWinInternalHandle*>(value))
        return h->Target();
    return value;
}

bool FreeInternalHandle(TObject* value)
{
    auto* h = dynamic_cast<TWinInternalHandle*>(value);
    RtlAssert(h != nullptr);
    delete h;
    return true;
}
