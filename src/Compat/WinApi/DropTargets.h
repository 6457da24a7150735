// Drop targets of windows and the COM and OLE entry points the program calls. No COM server
// exists here: creation answers E_NOTIMPL, the initialisers do nothing. The drop-target registry
// records which windows accept drops; the control core asks it during drags. Main thread only.
#pragma once

#include "Compat/WinApi/KernelServices.h"
#include "Compat/WinApi/Windows.h"
#include "Platform/Rtl/Interfaces.h"

#include <QHash>
#include <QString>

using HRESULT = int32_t;
using ULONG = uint32_t;

constexpr HRESULT S_OK = 0;
constexpr HRESULT S_FALSE = 1;
constexpr HRESULT E_NOTIMPL = HRESULT(0x80004001);
constexpr HRESULT E_FAIL = HRESULT(0x80004005);
constexpr HRESULT E_OUTOFMEMORY = HRESULT(0x8007000E);
constexpr HRESULT E_INVALIDARG = HRESULT(0x80070057);
constexpr HRESULT DV_E_FORMATETC = HRESULT(0x80040064);
constexpr HRESULT OLE_E_ADVISENOTSUPPORTED = HRESULT(0x80040003);
constexpr HRESULT DATA_S_SAMEFORMATETC = HRESULT(0x00040130);
constexpr HRESULT DRAGDROP_E_NOTREGISTERED = HRESULT(0x80040100);
constexpr HRESULT DRAGDROP_E_ALREADYREGISTERED = HRESULT(0x80040101);
constexpr HRESULT DRAGDROP_E_INVALIDHWND = HRESULT(0x80040102);

// Medium kinds
constexpr int32_t TYMED_NULL = 0;
constexpr int32_t TYMED_HGLOBAL = 1;
constexpr int32_t TYMED_FILE = 2;
constexpr int32_t TYMED_ISTREAM = 4;
constexpr int32_t TYMED_ISTORAGE = 8;
constexpr int32_t TYMED_GDI = 16;
constexpr int32_t TYMED_MFPICT = 32;
constexpr int32_t TYMED_ENHMF = 64;
constexpr DWORD DVASPECT_CONTENT = 1;
constexpr DWORD DATADIR_GET = 1;

constexpr DWORD STREAM_SEEK_SET = 0;
constexpr DWORD STREAM_SEEK_CUR = 1;
constexpr DWORD STREAM_SEEK_END = 2;

// A stream interface handed out in a medium (released with the medium).
class IStream : public IInterface {
public:
    virtual HRESULT Read(void* buffer, ULONG count, ULONG* read) = 0;
    virtual HRESULT Seek(int64_t offset, DWORD origin, uint64_t* newPosition) = 0;
    // The stream's size (the statistics' size field); E_NOTIMPL when it cannot tell.
    virtual HRESULT StatSize(uint64_t* size) = 0;

protected:
    virtual ~IStream() = default;
};

struct FORMATETC {
    uint16_t cfFormat = 0;
    void* ptd = nullptr;
    DWORD dwAspect = DVASPECT_CONTENT;
    int32_t lindex = -1;
    DWORD tymed = 0;
};

struct STGMEDIUM {
    int32_t tymed = TYMED_NULL;
    union {
        HGLOBAL hGlobal = nullptr;
        char16_t* lpszFileName;
        IStream* stm;
        IInterface* stg;
        HGLOBAL hMetaFilePict;
        uintptr_t hBitmap;
        uintptr_t hEnhMetaFile;
    };
    IInterface* unkForRelease = nullptr;
};

class IEnumFORMATETC : public IInterface {
public:
    virtual HRESULT Next(ULONG count, FORMATETC* out, ULONG* fetched) = 0;
    virtual HRESULT Skip(ULONG count) = 0;
    virtual HRESULT Reset() = 0;
    virtual HRESULT Clone(IEnumFORMATETC** out) = 0;

protected:
    virtual ~IEnumFORMATETC() = default;
};

// The OLE data object: offers data in a set of formats.
class IDataObject : public IInterface {
public:
    virtual HRESULT GetData(const FORMATETC& format, STGMEDIUM& medium) = 0;
    virtual HRESULT GetDataHere(const FORMATETC& format, STGMEDIUM& medium) = 0;
    virtual HRESULT QueryGetData(const FORMATETC& format) = 0;
    virtual HRESULT GetCanonicalFormatEtc(const FORMATETC& in, FORMATETC& out) = 0;
    virtual HRESULT SetData(const FORMATETC& format, STGMEDIUM& medium, BOOL release) = 0;
    virtual HRESULT EnumFormatEtc(DWORD direction, IEnumFORMATETC** out) = 0;
    virtual HRESULT DAdvise(const FORMATETC& format, DWORD advf, IInterface* sink, DWORD* connection) = 0;
    virtual HRESULT DUnadvise(DWORD connection) = 0;
    virtual HRESULT EnumDAdvise(IInterface** out) = 0;

protected:
    virtual ~IDataObject() = default;
};

// The effects a drop target answers.
constexpr DWORD DROPEFFECT_NONE = 0;
constexpr DWORD DROPEFFECT_COPY = 1;
constexpr DWORD DROPEFFECT_MOVE = 2;
constexpr DWORD DROPEFFECT_LINK = 4;

// What a window that accepts drops implements.
class IDropTarget : public IInterface {
public:
    virtual HRESULT DragEnter(IDataObject* data, DWORD keyState, POINT point, DWORD* effect) = 0;
    virtual HRESULT DragOver(DWORD keyState, POINT point, DWORD* effect) = 0;
    virtual HRESULT DragLeave() = 0;
    virtual HRESULT Drop(IDataObject* data, DWORD keyState, POINT point, DWORD* effect) = 0;

protected:
    virtual ~IDropTarget() = default;
};

// Which windows have drop targets, the window under the current drag and its last effect.
// Holds a reference on every registered target. A nil target is refused with E_INVALIDARG (after
// the registration and window checks): a registered window must have a target to call.
class TWinDragDrop : public TObject {
public:
    ~TWinDragDrop() override;
    HRESULT RegisterDragDrop(HWND wnd, IDropTarget* target);
    HRESULT RevokeDragDrop(HWND wnd);
    bool IsRegistered(HWND wnd) const { return FWindows.contains(wnd); }
    IDropTarget* Target(HWND wnd) const { return FWindows.value(wnd, nullptr); }
    void InitDrag(HWND wnd) { FCurTarget = wnd; }
    bool IsCurrentTarget(HWND wnd) const { return FCurTarget == wnd; }
    void DragLeave() { FCurTarget = 0; }
    void FinalizeDrag()
    {
        FCurTarget = 0;
        FDropEffect = 0;
    }
    int32_t DropEffect() const { return FDropEffect; }
    void SetDropEffect(int32_t effect) { FDropEffect = effect; }

private:
    QHash<HWND, IDropTarget*> FWindows;
    HWND FCurTarget = 0;
    int32_t FDropEffect = 0;
};

// The program-wide registry, created on first use.
TWinDragDrop& WinDragDrop();
namespace Internal {
// DestroyWindow: a window that goes takes its drop target with it (released, no longer the
// current target). Afterwards RevokeDragDrop could not find it: its handle is no window.
void ForgetDropTarget(HWND wnd);
}
void FinalizeWinDragDrop();

HRESULT RegisterDragDrop(HWND wnd, IDropTarget* target);
HRESULT RevokeDragDrop(HWND wnd);
HRESULT OleInitialize(void* reserved);
void OleUninitialize();
HRESULT CoInitialize(void* reserved);
void CoUninitialize();
// Nothing can be created: out is set to nil, the answer is E_NOTIMPL.
HRESULT CoCreateInstance(const TGUID& classId, IInterface* outer, DWORD context, const TGUID& interfaceId, void** out);
// "{XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX}" in task memory (free it with CoTaskMemFree).
HRESULT StringFromCLSID(const TGUID& classId, char16_t** text);
// No registry of program identifiers exists here: the answer is StringFromCLSID's text.
HRESULT ProgIDFromCLSID(const TGUID& classId, char16_t** text);
void* CoTaskMemAlloc(size_t size);
void CoTaskMemFree(void* block);

// A file medium for a file this program made: releasing the medium deletes the file. A file
// medium that came from elsewhere only names a file, which releasing leaves alone.
STGMEDIUM CreateOwnFileMedium(const QString& path);
// Frees what the medium holds (see CreateOwnFileMedium for files) and clears it. A metafile
// picture raises EQVMACNotImplemented.
void ReleaseStgMedium(STGMEDIUM* medium);
