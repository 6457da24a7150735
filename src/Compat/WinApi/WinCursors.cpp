/*
 * Cursor handles are the addresses of objects kept in the list that CursorList owns, so a handle
 * from LoadCursor stays valid until the program ends and SetCursor turns it straight back into its
 * object. SetCursor shows the shape through the application's override cursor and remembers the
 * handle for GetCursor.
 */
#include "Compat/WinApi/WinCursors.h"

#include "Compat/Graphics/Cursors.h"
#include "Compat/Graphics/GraphicsTypes.h"

#include <QGuiApplication>

namespace {
// The handle last given to SetCursor, or 0 before the first call.
HCURSOR GCurrent = 0;
}

TCursorObjectImpl* TCursorInternalList::LoadCursor(uint64_t module, uint32_t id)
{
    // An entry with an empty name is a numbered one, so a cursor asked for by number never matches
    // one asked for by name.
    for (const auto& c : FItems)
        if (c->Name.isEmpty() && c->Id == id)
            return c.get();
    auto c = std::make_unique<TCursorObjectImpl>();
    c->Id = id;
    // The entry is appended even when the loader has no cursor for it, so a second request for the
    // same number finds it and does not load again.
    c->Cursor = LoadCursorFromModule(module, id);
    FItems.push_back(std::move(c));
    return FItems.back().get();
}

TCursorObjectImpl* TCursorInternalList::LoadCursor(uint64_t module, const QString& name)
{
    for (const auto& c : FItems)
        if (!c->Name.isEmpty() && c->Name == name)
            return c.get();
    auto c = std::make_unique<TCursorObjectImpl>();
    c->Name = name;
    c->Cursor = LoadCursorFromModule(module, name);
    FItems.push_back(std::move(c));
    return FItems.back().get();
}

TCursorInternalList& CursorList()
{
    // A function-local static, made on first use and freed at program end together with every
    // object it owns.
    static TCursorInternalList list;
    return list;
}

HCURSOR LoadCursor(uint64_t module, uint32_t id) { return HCURSOR(CursorList().LoadCursor(module, id)); }

HCURSOR LoadCursor(uint64_t module, const QString& name)
{
    // An empty name is no name: the loader would read no resource; it is the number 0.
    if (name.isEmpty())
        return LoadCursor(module, 0u);
    return HCURSOR(CursorList().LoadCursor(module, name));
}

HCURSOR SetCursor(HCURSOR cursor)
{
    // Handle 0 stands for the cursor of number 0, which is found or loaded like any other.
    if (cursor == 0)
        cursor = LoadCursor(0, 0u);
    const auto* object = reinterpret_cast<const TCursorObjectImpl*>(cursor);
    const QCursor shape = object->Cursor ? *object->Cursor : QCursor(Qt::ArrowCursor);
    if (qGuiApp) {
        // Changing the top override cursor instead of pushing a new one keeps Qt's override stack
        // at a single entry, however often SetCursor is called.
        if (QGuiApplication::overrideCursor())
            QGuiApplication::changeOverrideCursor(shape);
        else
            QGuiApplication::setOverrideCursor(shape);
    }
    GCurrent = cursor;
    return 0;
}

HCURSOR GetCursor() { return GCurrent; }

BOOL DestroyCursor(HCURSOR) { return TRUE_BOOL; }

BOOL GetCursorPos(TPoint& point)
{
    const QPoint p = QCursor::pos();
    point = TPoint{p.x(), p.y()};
    return TRUE_BOOL;
}

uint64_t CreateIcon(uint64_t, int32_t, int32_t, uint8_t, uint8_t, const void*, const void*)
{
    throw EQVMACNotImplemented(QStringLiteral("CreateIcon"));
}

BOOL DestroyIcon(uint64_t) { throw EQVMACNotImplemented(QStringLiteral("DestroyIcon")); }
