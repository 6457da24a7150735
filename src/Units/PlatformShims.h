// The small platform shims of the program's component library: the table of late-bound
// Windows entry points with the fallbacks that answer on this platform, the task-bar progress
// helper, showing a file in the file manager, and the graphics-driver version answers.
#pragma once

#include "Compat/WinApi/WinTypes.h"
#include "Platform/Rtl/Interfaces.h"
#include "Platform/Rtl/Object.h"

#include <QString>
#include <cstdint>

using HRESULT = int32_t;
constexpr HRESULT E_NOTIMPL_RESULT = HRESULT(0x80004001);

// Late-bound entry points. Each is a procedure variable that callers call directly. The
// libraries that would provide them do not exist here, so every entry starts as its fallback.
// Texts are null-terminated UTF-16.
namespace DImports {

using TGetUserDefaultUILanguageProc = WORD (*)();
using TGetGlyphIndicesAProc = DWORD (*)(HANDLE dc, const char* text, int count, WORD* glyphs, DWORD flags);
using TGetGlyphIndicesWProc = DWORD (*)(HANDLE dc, const char16_t* text, int count, WORD* glyphs, DWORD flags);
using TSetThreadExecutionState = DWORD (*)(DWORD esFlags);
using TPrintWindow = BOOL (*)(HWND sourceWindow, HANDLE destination, UINT flags);
using TStrCmpLogicalW = int (*)(const char16_t* s1, const char16_t* s2);
using TSHCreateItemFromParsingName = HRESULT (*)(const char16_t* path, void* bindContext, const TGUID& iid, void** item);
using TAvSetMmThreadCharacteristicsW = HANDLE (*)(const char16_t* taskName, DWORD* taskIndex);
using TAvRevertMmThreadCharacteristics = BOOL (*)(HANDLE avrtHandle);
using TILCreateFromPathW = void* (*)(const char16_t* path);
using TILClone = void* (*)(const void* idList);
using TILRemoveLastID = BOOL (*)(void* idList);
using TILFree = void (*)(void* idList);
using TCompareStringOrdinal = int (*)(const char16_t* s1, int count1, const char16_t* s2, int count2, BOOL ignoreCase);
using TSHQueryUserNotificationState = HRESULT (*)(int32_t* state);
enum Monitor_DPI_Type { MDT_Effective_DPI = 0, MDT_Angular_DPI = 1, MDT_Raw_DPI = 2 };
using TGetDpiForMonitor = HRESULT (*)(HANDLE monitor, Monitor_DPI_Type dpiType, UINT* dpiX, UINT* dpiY);
using TRoGetActivationFactory = HRESULT (*)(uintptr_t classId, const TGUID& iid, IInterface** factory);
using TWindowsCreateString = HRESULT (*)(const char16_t* source, uint32_t length, uintptr_t* string);
using TWindowsDeleteString = HRESULT (*)(uintptr_t string);

extern TGetUserDefaultUILanguageProc GetUserDefaultUILanguage;   // 0
extern TGetGlyphIndicesAProc GetGlyphIndicesA;                   // GDI_ERROR, nothing written
extern TGetGlyphIndicesWProc GetGlyphIndicesW;                   // GDI_ERROR, nothing written
extern TSetThreadExecutionState SetThreadExecutionState;         // 0, no effect
extern TPrintWindow PrintWindow;                                 // 0, nothing drawn
extern TStrCmpLogicalW StrCmpLogicalW;                           // logical comparison, see StrCmpLogical
extern TSHCreateItemFromParsingName SHCreateItemFromParsingName; // nil, E_NOTIMPL
extern TAvSetMmThreadCharacteristicsW AvSetMmThreadCharacteristicsW; // 0
extern TAvRevertMmThreadCharacteristics AvRevertMmThreadCharacteristics; // True, no effect
extern TILCreateFromPathW ILCreateFromPathW;                     // nil
extern TILClone ILClone;                                         // nil
extern TILRemoveLastID ILRemoveLastID;                           // False
extern TILFree ILFree;                                           // nothing
extern TCompareStringOrdinal CompareStringOrdinal;               // 1 less, 2 equal, 3 greater
extern TSHQueryUserNotificationState SHQueryUserNotificationState; // E_NOTIMPL
extern TGetDpiForMonitor GetDpiForMonitor;                       // the screen's logical DPI, S_OK
extern TRoGetActivationFactory RoGetActivationFactory;           // nil, E_NOTIMPL
extern TWindowsCreateString WindowsCreateString;                 // 0, E_NOTIMPL
extern TWindowsDeleteString WindowsDeleteString;                 // E_NOTIMPL

} // namespace DImports

// Logical comparison of file names (-1, 0, 1): runs of digits compare by their value
// ("file9" before "file10"), the rest locale-aware with case counting ("a" before "B").
int StrCmpLogical(const QString& s1, const QString& s2);
// Leaves a thread's multimedia scheduling class; does nothing here.
void RevertMmThreadCharacteristics(HANDLE handle);

// Progress on the application's task-bar button. No task-bar list exists on this platform
// (FTaskbarList stays nil), so the methods only track FActive; all calls are safe.
// Owned by its dialog or window; main thread only.
class TTaskBarList : public TObject {
public:
    static constexpr int TBPF_NOPROGRESS = 0;
    static constexpr int TBPF_INDETERMINATE = 1;
    static constexpr int TBPF_NORMAL = 2;
    static constexpr int TBPF_ERROR = 4;
    static constexpr int TBPF_PAUSED = 8;

    TTaskBarList();
    ~TTaskBarList() override;
    void SetProgress(int64_t completed, int64_t total);
    void EndProgress();
    void Pause();
    void Resume();
    void Error();
    void Indeterminate();
    void MarkFullScreenWindow(HWND wnd, bool fullScreen);
    bool Active() const { return FActive; }
    bool HasTaskbarList() const { return FTaskbarList != nullptr; }

private:
    IInterface* FTaskbarList = nullptr;
    bool FActive = false;
};

// Shows the file selected in a window of the desktop's file manager (the freedesktop
// FileManager1 "ShowItems" call on the session bus); where no file manager takes the call, its
// folder is opened instead. Blocks for at most a few seconds; main thread.
void OpenFolderAndSelectFile(const QString& fileName);
namespace Internal {
// The "ShowItems" call for the file on the D-Bus at busAddress (empty: the session bus), made with
// dbus-send (arguments as a list, no shell). True when a file manager answered without error.
bool ShowItemsInFileManager(const QString& fileName, const QString& busAddress);
} // namespace Internal
// Following the system's colour scheme gives the light scheme.
bool IsSystemDarkMode();
double GetDXVersion();      // 1.0
QString GetDXInfoText();    // "N/A"
