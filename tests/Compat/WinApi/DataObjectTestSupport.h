// A data object held for a test's scope, and format records to ask it with.
#pragma once

#include "Compat/WinApi/DataObjects.h"

namespace TestSupport {

// Holds a data object for the test's scope.
struct TDataObjectRef {
    TDataObjectRef() : Object(new TKTDataObject) { Object->_AddRef(); }
    ~TDataObjectRef() { Object->_Release(); }
    TKTDataObject* operator->() const { return Object; }
    TKTDataObject* Object;
};

inline FORMATETC Format(uint16_t format, DWORD tymed, int32_t index = -1)
{
    FORMATETC f;
    f.cfFormat = format;
    f.tymed = tymed;
    f.lindex = index;
    return f;
}

} // namespace TestSupport
