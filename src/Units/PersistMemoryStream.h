// A memory stream that also offers the stream-persistence interface (load from and save to
// another stream), with reference counting switched off: its owner frees it.
#pragma once

#include "Platform/Rtl/Interfaces.h"
#include "Platform/Rtl/Streams.h"

// The run-time library's stream-persistence interface.
class IStreamPersist : public IInterface {
public:
    static const TGUID& IID();
    virtual void LoadFromStream(TStream& stream) = 0;
    virtual void SaveToStream(TStream& stream) = 0;

protected:
    ~IStreamPersist() = default;
};

class TPersistMemoryStream : public TMemoryStream, public IStreamPersist {
public:
    int32_t QueryInterface(const TGUID& iid, void** obj) override;
    int32_t _AddRef() override { return -1; }
    int32_t _Release() override { return -1; }
    void LoadFromStream(TStream& stream) override { TMemoryStream::LoadFromStream(stream); }
    void SaveToStream(TStream& stream) override { TMemoryStream::SaveToStream(stream); }
};
