/*
 * Answers interface queries for the memory stream: the stream-persistence identifier and the base
 * interface identifier both give this object, and any other clears the out-pointer and fails.
 */
#include "Units/PersistMemoryStream.h"

const TGUID& IStreamPersist::IID()
{
    static const TGUID iid(QStringLiteral("{80F2D1B2-4DD2-4BF8-9AA8-FE4D282B3FF6}"));
    return iid;
}

int32_t TPersistMemoryStream::QueryInterface(const TGUID& iid, void** obj)
{
    if (iid == IStreamPersist::IID()) {
        *obj = static_cast<IStreamPersist*>(this);
        return S_OK_RESULT;
    }
    static const TGUID iunknown(QStringLiteral("{00000000-0000-0000-C000-000000000046}"));
    if (iid == iunknown) {
        *obj = static_cast<IInterface*>(static_cast<IStreamPersist*>(this));
        return S_OK_RESULT;
    }
    *obj = nullptr;
    return E_NOINTERFACE_RESULT;
}
