/*
 * Keeps one program-wide drop-target registry, created on first use, and sends the free
 * RegisterDragDrop and RevokeDragDrop calls to it. The registry holds a reference on each
 * registered target until that window is revoked, forgotten by ForgetDropTarget or the registry is
 * deleted by FinalizeWinDragDrop. The COM helpers hand out task memory from malloc.
 * ReleaseStgMedium frees each kind of medium, but deletes a file only when its name pointer is one
 * that CreateOwnFileMedium recorded in a static set.
 */
#include "Compat/WinApi/DropTargets.h"

#include <QFile>
#include <QSet>

#include <cstdlib>
#include <cstring>

namespace {
TWinDragDrop* GWinDragDrop = nullptr;

// Task-memory names of the file media this program made; only their files are deleted.
QSet<const char16_t*>& OwnFileMedia()
{
    // Entries are keyed by address, not by text: only the exact block CreateOwnFileMedium returned
    // is found, and a copy of the same path is not.
    static QSet<const char16_t*> media;
    return media;
}

char16_t* TaskString(const QString& text)
{
    // One extra unit holds the terminating zero; a 38-character CLSID text takes 39 × 2 = 78
    // bytes.
    auto* p = static_cast<char16_t*>(CoTaskMemAlloc(size_t(text.size() + 1) * sizeof(char16_t)));
    if (!p)
        return nullptr;
    std::memcpy(p, text.utf16(), size_t(text.size()) * sizeof(char16_t));
    p[text.size()] = 0;
    return p;
}
} // namespace

TWinDragDrop::~TWinDragDrop()
{
    for (IDropTarget* target : std::as_const(FWindows))
        if (target)
            target->_Release();
}

HRESULT TWinDragDrop::RegisterDragDrop(HWND wnd, IDropTarget* target)
{
    // Registration is checked before the handle, so a window registered twice reports
    // ALREADYREGISTERED even if its handle is no longer a window.
    if (FWindows.contains(wnd))
        return DRAGDROP_E_ALREADYREGISTERED;
    if (!UserObjects().IsHWND(wnd))
        return DRAGDROP_E_INVALIDHWND;
    // A window registered without a target would answer IsRegistered with nothing to call.
    if (!target)
        return E_INVALIDARG;
    // The reference taken here is dropped by RevokeDragDrop or by the destructor.
    target->_AddRef();
    FWindows.insert(wnd, target);
    return S_OK;
}

HRESULT TWinDragDrop::RevokeDragDrop(HWND wnd)
{
    if (!FWindows.contains(wnd))
        return DRAGDROP_E_NOTREGISTERED;
    if (!UserObjects().IsHWND(wnd))
        return DRAGDROP_E_INVALIDHWND;
    // The entry leaves the map before its reference is dropped, so the map never holds a released
    // target.
    IDropTarget* target = FWindows.take(wnd);
    if (target)
        target->_Release();
    return S_OK;
}

TWinDragDrop& WinDragDrop()
{
    if (!GWinDragDrop)
        GWinDragDrop = new TWinDragDrop;
    return *GWinDragDrop;
}

void Internal::ForgetDropTarget(HWND wnd)
{
    if (!GWinDragDrop)
        return;
    // Only the registry's current-window mark is cleared; the target's own DragLeave is not
    // called.
    if (GWinDragDrop->IsCurrentTarget(wnd))
        GWinDragDrop->DragLeave();
    if (GWinDragDrop->IsRegistered(wnd))
        GWinDragDrop->RevokeDragDrop(wnd);
}

void FinalizeWinDragDrop()
{
    delete GWinDragDrop;
    // Resetting the pointer lets a later WinDragDrop call create a fresh, empty registry.
    GWinDragDrop = nullptr;
}

HRESULT RegisterDragDrop(HWND wnd, IDropTarget* target) { return WinDragDrop().RegisterDragDrop(wnd, target); }
HRESULT RevokeDragDrop(HWND wnd) { return WinDragDrop().RevokeDragDrop(wnd); }
HRESULT OleInitialize(void*) { return S_OK; }
void OleUninitialize() {}
HRESULT CoInitialize(void*) { return S_OK; }
void CoUninitialize() {}

HRESULT CoCreateInstance(const TGUID&, IInterface*, DWORD, const TGUID&, void** out)
{
    if (out)
        *out = nullptr;
    return E_NOTIMPL;
}

HRESULT StringFromCLSID(const TGUID& classId, char16_t** text)
{
    *text = TaskString(classId.toString(QUuid::WithBraces).toUpper());
    return *text ? S_OK : E_OUTOFMEMORY;
}

HRESULT ProgIDFromCLSID(const TGUID& classId, char16_t** text) { return StringFromCLSID(classId, text); }

// A zero-size request still gets a real block, so a null result means only that allocation failed.
void* CoTaskMemAlloc(size_t size) { return std::malloc(size ? size : 1); }
void CoTaskMemFree(void* block) { std::free(block); }

STGMEDIUM CreateOwnFileMedium(const QString& path)
{
    STGMEDIUM medium;
    medium.tymed = TYMED_FILE;
    medium.lpszFileName = TaskString(path);
    // A failed allocation is not recorded; its medium has no name and releasing it frees nothing.
    if (medium.lpszFileName)
        OwnFileMedia().insert(medium.lpszFileName);
    return medium;
}

void ReleaseStgMedium(STGMEDIUM* medium)
{
    if (!medium)
        return;
    // With an owner object set, only that owner is released; the handle or file in the medium is
    // left to it.
    if (medium->unkForRelease) {
        medium->unkForRelease->_Release();
    } else {
        switch (medium->tymed) {
        case TYMED_HGLOBAL:
            if (medium->hGlobal)
                GlobalFree(medium->hGlobal);
            break;
        case TYMED_FILE:
            if (medium->lpszFileName) {
                // Only a file this program made is deleted: a medium from a data object of
                // another program names that program's (or the user's) file.
                if (OwnFileMedia().remove(medium->lpszFileName))
                    QFile::remove(QString::fromUtf16(medium->lpszFileName));
                CoTaskMemFree(medium->lpszFileName);
            }
            break;
        case TYMED_ISTREAM:
            if (medium->stm)
                medium->stm->_Release();
            break;
        case TYMED_ISTORAGE:
            if (medium->stg)
                medium->stg->_Release();
            break;
        case TYMED_GDI:
        case TYMED_ENHMF:
            if (medium->hBitmap)
                GdiTable().DeleteHandle(HGDIOBJ(medium->hBitmap));
            break;
        case TYMED_MFPICT:
            if (medium->hMetaFilePict && GlobalLock(medium->hMetaFilePict))
                throw EQVMACNotImplemented(QStringLiteral("ReleaseStgMedium: TYMED_MFPICT not implemented"));
            break;
        default:
            break;
        }
    }
    *medium = STGMEDIUM();
}
