// Interface identifiers and the basic interface (query, add-reference, release).
#pragma once

#include <QString>
#include <QUuid>
#include <cstdint>

using TGUID = QUuid;

constexpr int32_t S_OK_RESULT = 0;
constexpr int32_t E_NOINTERFACE_RESULT = int32_t(0x80004002);

// The basic interface. Objects of this program switch reference counting off (add-reference and
// release answer -1 and do nothing): their owners free them explicitly.
class IInterface {
public:
    virtual int32_t QueryInterface(const TGUID& iid, void** obj) = 0;
    virtual int32_t _AddRef() = 0;
    virtual int32_t _Release() = 0;

protected:
    ~IInterface() = default;
};
