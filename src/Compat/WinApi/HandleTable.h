// The kernel's two handle tables (USER and GDI), the last error and the reference-counted handles.
#pragma once

#include "Compat/WinApi/WinTypes.h"
#include "Platform/Rtl/Locks.h"
#include "Platform/Rtl/Object.h"

#include <array>
#include <memory>

// Type codes of the USER table.
constexpr uint16_t USER_TYPE_HWND = 257;
constexpr uint16_t USER_TYPE_TIMER = 258;
constexpr uint16_t USER_TYPE_THREAD = 262;
constexpr uint16_t USER_TYPE_IOCP = 263;
constexpr uint16_t USER_TYPE_MIDI = 264;

// Type codes of the GDI table.
constexpr uint16_t GDI_TYPE_CANVAS_DC = 1;
constexpr uint16_t GDI_TYPE_DC_IMPL = 1026;
constexpr uint16_t GDI_TYPE_REGION = 4;
constexpr uint16_t GDI_TYPE_BITMAP = 5;
constexpr uint16_t GDI_TYPE_BITMAP_IMPL = 6;
constexpr uint16_t GDI_TYPE_FONT = 10;
constexpr uint16_t GDI_TYPE_BRUSH = 16;
constexpr uint16_t GDI_TYPE_PEN = 48;

constexpr uint32_t HANDLE_SLOT_MASK = 0x3FFF;
constexpr uint32_t HANDLE_STOCK_FLAG = 0x800000;

// One slot of a handle table. The slot owns its objects: deleting the handle frees them.
// Tag: bits 0-6 the type's low 7 bits, bit 7 the stock flag, bits 8-15 the generation.
struct THandleSlot {
    TObject* Object = nullptr;
    uint16_t Tag = 0;
    uint16_t Type = 0;        // 0: the slot is free
    TObject* SecondObject = nullptr;
};

// A fixed table of 16,384 slots behind 32-bit handles (slot in bits 0-13, the slot's tag in
// bits 16-31). A handle kept after its slot was freed fails the generation check and is
// answered as invalid, never by a crash. Every operation holds the table's re-entrant lock,
// so any thread may use it; destructors of deleted objects run under the lock.
class THandleTable : public TObject {
public:
    static constexpr int SlotCount = 16384;

    THandleTable();
    ~THandleTable() override; // frees the slots' storage; objects still held are not freed

    // 0 with last error 14 when every slot is taken.
    HANDLE CreateHandle(uint16_t type, TObject* object, TObject* secondObject = nullptr, bool stock = false);
    bool IsHandleValid(HANDLE h);
    bool DeleteHandle(HANDLE h);
    bool DeleteHandleIncludingStockObjects(HANDLE h);
    bool ReleaseHandle(HANDLE h);
    uint16_t GetType(HANDLE h);
    TObject* GetObject(HANDLE h);
    THandleSlot* GetItem(HANDLE h);
    bool IsStockObject(HANDLE h);
    int HandleCount();

    TCriticalSection& Lock() { return FLock; }

protected:
    // Must be called with the lock held.
    bool IsValidLocked(HANDLE h) const;
    // The object of a valid handle of the given type; nil for an invalid handle;
    // EAssertionFailed for a valid handle of another type.
    TObject* GetTypedObject(HANDLE h, uint16_t type);

private:
    enum class TFreeMode { Free, FreeStockToo, Release };
    bool FreeSlot(HANDLE h, TFreeMode mode);

    std::unique_ptr<std::array<THandleSlot, SlotCount>> FItems;
    int32_t FNextPosition = 0;
    TCriticalSection FLock;
};

// The USER table: windows, windowless timers, threads, completion ports, MIDI devices.
class TUserObjects : public THandleTable {
public:
    using THandleTable::GetObject;
    // The object when the handle is valid and of the given type, else nil.
    TObject* GetObject(HANDLE h, uint16_t type);
    // The window object (THWNDImpl); nil for 0; raises EAssertionFailed for a handle of another
    // type. A stale window handle is answered as nil: callers report last error 1400.
    TObject* GetHWND(HWND h);
    // The object the window stands for (its target); nil when GetHWND gives nil.
    TObject* GetHWNDObject(HWND h);
    bool IsHWND(HANDLE h) { return GetType(h) == USER_TYPE_HWND; }
};

// The GDI table: device contexts, regions, bitmaps, fonts, brushes, pens. The typed getters
// raise EAssertionFailed for a handle of another type; the objects are the graphics layer's.
class TGdiTable : public THandleTable {
public:
    bool IsDC(HANDLE h)
    {
        uint16_t t = GetType(h);
        return t == GDI_TYPE_CANVAS_DC || t == GDI_TYPE_DC_IMPL;
    }
    TObject* GetDC(HANDLE h) { return GetTypedObject(h, GDI_TYPE_CANVAS_DC); }
    TObject* GetDC2(HANDLE h) { return GetTypedObject(h, GDI_TYPE_DC_IMPL); }
    TObject* GetFont(HANDLE h) { return GetTypedObject(h, GDI_TYPE_FONT); }
    TObject* GetBrush(HANDLE h) { return GetTypedObject(h, GDI_TYPE_BRUSH); }
    TObject* GetPen(HANDLE h) { return GetTypedObject(h, GDI_TYPE_PEN); }
    TObject* GetBitmap(HANDLE h) { return GetTypedObject(h, GDI_TYPE_BITMAP); }
    TObject* GetBitmap2(HANDLE h) { return GetTypedObject(h, GDI_TYPE_BITMAP_IMPL); }
    TObject* GetRegion(HANDLE h) { return GetTypedObject(h, GDI_TYPE_REGION); }
};

// The program-wide tables, created on first use (the first use is on the main thread at start-up).
TUserObjects& UserObjects();
TGdiTable& GdiTable();

// Frees the layer's program-wide tables at shut-down; objects of open handles are not visited.
void FinalizeHandleTables();

// Base of objects that several handles share; freed when the last TWinInternalHandle goes.
class THandleObject : public TObject {
public:
    int32_t RefCount = 0;
};

// A handle that is a plain object reference (image lists): its address is the handle.
class TWinInternalHandle : public TObject {
public:
    explicit TWinInternalHandle(THandleObject* target);
    ~TWinInternalHandle() override;
    THandleObject* Target() const { return FTarget; }

private:
    THandleObject* FTarget;
};

TWinInternalHandle* NewInternalHandle(THandleObject* object);
// The referred object when value is a TWinInternalHandle, otherwise the value itself.
TObject* InternalHandleTarget(TObject* value);
// Asserts that value is a TWinInternalHandle, frees it and answers whether it was one.
bool FreeInternalHandle(TObject* value);
