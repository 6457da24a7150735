// The cursor functions of the flat API: cursor objects kept in one program-wide list (a handle is
// the object's address), the current cursor, the mouse position and the unsupported icon
// functions. Main thread.
#pragma once

#include "Compat/WinApi/WinTypes.h"
#include "Platform/Rtl/Object.h"

#include <QCursor>
#include <QString>

#include <memory>
#include <optional>
#include <vector>

struct TPoint;
using HCURSOR = uint64_t;

// A loaded cursor: the number it was asked by (below 0x10000) or its name, and the Qt cursor
// (none when the loader had none for it).
class TCursorObjectImpl : public TObject {
public:
    uint32_t Id = 0;      // when Name is empty
    QString Name;
    std::optional<QCursor> Cursor;
};

// Owns every cursor object until the program ends; DestroyCursor takes none out.
class TCursorInternalList : public TObject {
public:
    // The object of that number or name (exact comparison; the module is no part of the key),
    // loaded and appended on first request.
    TCursorObjectImpl* LoadCursor(uint64_t module, uint32_t id);
    TCursorObjectImpl* LoadCursor(uint64_t module, const QString& name);
    int Count() const { return int(FItems.size()); }

private:
    std::vector<std::unique_ptr<TCursorObjectImpl>> FItems;
};
TCursorInternalList& CursorList();

HCURSOR LoadCursor(uint64_t module, uint32_t id);
HCURSOR LoadCursor(uint64_t module, const QString& name);
// Shows the cursor over all the program's windows (0: the cursor of number 0, which is empty)
// and makes it the current one; answers 0. A cursor object without a Qt cursor shows the arrow.
HCURSOR SetCursor(HCURSOR cursor);
// The cursor last set, or 0.
HCURSOR GetCursor();
BOOL DestroyCursor(HCURSOR cursor); // True; nothing is freed
BOOL GetCursorPos(TPoint& point);   // the mouse position, rounded; True
// Raise EQVMACNotImplemented ("CreateIcon", "DestroyIcon").
uint64_t CreateIcon(uint64_t instance, int32_t width, int32_t height, uint8_t planes, uint8_t bitsPixel,
                    const void* andBits, const void* xorBits);
BOOL DestroyIcon(uint64_t icon);
