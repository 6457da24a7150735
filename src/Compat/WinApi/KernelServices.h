// Small kernel services of the Win32 interface: movable memory, temporary files, file copy and
// delete, drive kinds, dynamic libraries, code-page conversion and a few utilities.
#pragma once

#include "Compat/WinApi/WinTypes.h"
#include "Platform/Rtl/Streams.h"

#include <QString>

using HGLOBAL = void*;
using HMODULE = void*;
using FARPROC = void*;

constexpr DWORD MAX_PATH = 260;
constexpr UINT CP_ACP = 0;
constexpr UINT CP_UTF8 = 65001;
constexpr UINT DRIVE_UNKNOWN = 0;
constexpr UINT DRIVE_REMOVABLE = 2;
constexpr UINT DRIVE_FIXED = 3;
constexpr UINT DRIVE_REMOTE = 4;

// Movable memory: a 16-byte header (the size in its second 8 bytes) before the data; the handle
// is the data's address. The data is not zeroed. A size the header cannot be added to gives
// nil and last error 14.
HGLOBAL GlobalAlloc(UINT flags, size_t size);
void* GlobalLock(HGLOBAL mem);
BOOL GlobalUnlock(HGLOBAL mem);
size_t GlobalSize(HGLOBAL mem);
HGLOBAL GlobalFree(HGLOBAL mem);   // 0 after freeing

// The length of the temporary folder's path; the path (with a trailing "/") is copied into
// buffer, cut to bufferLength. TMPDIR when set, otherwise the system temporary folder.
DWORD GetTempPath(DWORD bufferLength, char16_t* buffer);
// Creates folder/prefixXXXX.tmp exclusively and answers the number used; the name (at most 260
// characters) goes to name. Raises EFCreateError when no name is free.
UINT GetTempFileName(const QString& folder, const QString& prefix, UINT unique, char16_t* name);
constexpr DWORD ERROR_SHARING_VIOLATION = 32;
// Copies the whole file; False when failIfExists and the target exists, and False with last
// error 32 when source and target are one file (nothing is changed). A read error part-way
// raises EReadError (never a cut-off copy reported as done). Raises EStreamError
// (EFOpenError, EFCreateError) when the source cannot be opened or the target created.
namespace Internal {
// GetTempFileName with the first number to try given (the public one draws it at random).
UINT GetTempFileNameFrom(const QString& folder, const QString& prefix, UINT start, char16_t* name);
}
BOOL CopyFile(const QString& source, const QString& target, BOOL failIfExists);
BOOL DeleteFile(const QString& path);
UINT GetDriveType(const QString& path);

HMODULE LoadLibrary(const QString& path);
BOOL FreeLibrary(HMODULE module);
// "IsWow64Process" answers the layer's own IsWow64Process; any other name is looked up.
FARPROC GetProcAddress(HMODULE module, const char* name);
FARPROC GetProcAddress(HMODULE module, const QString& name);
BOOL IsWow64Process(HANDLE process, BOOL* wow64);

void OutputDebugString(const QString& text);
inline bool Succeeded(int32_t status) { return status >= 0; }
inline bool Failed(int32_t status) { return status < 0; }
inline uint8_t HiByte(uint16_t w) { return uint8_t(w >> 8); }
int MultiByteToWideChar(UINT codePage, DWORD flags, const char* src, int srcLength, char16_t* dest, int destLength);
int WideCharToMultiByte(UINT codePage, DWORD flags, const char16_t* src, int srcLength, char* dest, int destLength,
                        const char* defaultChar, BOOL* usedDefaultChar);
// The text of a string constant of the platform's Foundation framework; Linux has none: empty.
QString FoundationStringConst(const QString& name);
