// System information of the flat API: metrics, system colours, system parameters, locale data,
// version answers, time, the message box and the small arithmetic and packing functions.
// Main thread for the screen, colour and dialog answers; the rest keeps no state.
#pragma once

#include "Compat/Graphics/Colors.h"
#include "Compat/WinApi/SystemMetricIndexes.h"
#include "Compat/WinApi/Windows.h"

#include <QString>

using LCID = uint32_t;
using LANGID = uint16_t;

// System colour indices (the graphics layer's colour unit holds GetSysColor and the rest)
constexpr int COLOR_SCROLLBAR = 0;
constexpr int COLOR_BACKGROUND = 1;
constexpr int COLOR_ACTIVECAPTION = 2;
constexpr int COLOR_INACTIVECAPTION = 3;
constexpr int COLOR_MENU = 4;
constexpr int COLOR_WINDOWFRAME = 6;
constexpr int COLOR_MENUTEXT = 7;
constexpr int COLOR_CAPTIONTEXT = 9;
constexpr int COLOR_ACTIVEBORDER = 10;
constexpr int COLOR_INACTIVEBORDER = 11;
constexpr int COLOR_APPWORKSPACE = 12;
constexpr int COLOR_HIGHLIGHTTEXT = 14;
constexpr int COLOR_GRAYTEXT = 17;
constexpr int COLOR_BTNTEXT = 18;
constexpr int COLOR_INACTIVECAPTIONTEXT = 19;
constexpr int COLOR_BTNHIGHLIGHT = 20;

constexpr UINT SPI_GETWHEELSCROLLLINES = 104;
constexpr UINT SPI_GETWHEELSCROLLCHARS = 108;

constexpr LCID LOCALE_USER_DEFAULT = 1024;
constexpr LCID LOCALE_SYSTEM_DEFAULT = 2048;
constexpr UINT LOCALE_SLANGUAGE = 2;
constexpr UINT LOCALE_SABBREVLANGNAME = 3;
constexpr UINT LOCALE_ICOUNTRY = 5;
constexpr UINT LOCALE_IMEASURE = 13;
constexpr UINT LOCALE_IPAPERSIZE = 0x100A;

// MessageBox types and answers
constexpr UINT MB_OK = 0;
constexpr UINT MB_OKCANCEL = 1;
constexpr UINT MB_ABORTRETRYIGNORE = 2;
constexpr UINT MB_YESNOCANCEL = 3;
constexpr UINT MB_YESNO = 4;
constexpr UINT MB_RETRYCANCEL = 5;
constexpr UINT MB_ICONHAND = 0x10;
constexpr UINT MB_ICONERROR = MB_ICONHAND;
constexpr UINT MB_ICONQUESTION = 0x20;
constexpr UINT MB_ICONEXCLAMATION = 0x30;
constexpr UINT MB_ICONWARNING = MB_ICONEXCLAMATION;
constexpr UINT MB_ICONASTERISK = 0x40;
constexpr UINT MB_ICONINFORMATION = MB_ICONASTERISK;
constexpr UINT MB_USERICON = 0x80;
constexpr UINT MB_DEFBUTTON2 = 0x100;
constexpr UINT MB_DEFBUTTON3 = 0x200;
constexpr UINT MB_HELP = 0x4000;
constexpr int IDOK = 1;
constexpr int IDCANCEL = 2;
constexpr int IDABORT = 3;
constexpr int IDRETRY = 4;
constexpr int IDIGNORE = 5;
constexpr int IDYES = 6;
constexpr int IDNO = 7;
constexpr int IDCONTINUE = 11;

constexpr DWORD FORMAT_MESSAGE_ALLOCATE_BUFFER = 0x100;
constexpr DWORD FORMAT_MESSAGE_IGNORE_INSERTS = 0x200;
constexpr DWORD FORMAT_MESSAGE_FROM_STRING = 0x400;
constexpr DWORD FORMAT_MESSAGE_FROM_HMODULE = 0x800;
constexpr DWORD FORMAT_MESSAGE_FROM_SYSTEM = 0x1000;
constexpr DWORD FORMAT_MESSAGE_ARGUMENT_ARRAY = 0x2000;

struct SYSTEMTIME {
    WORD wYear = 0, wMonth = 0, wDayOfWeek = 0, wDay = 0, wHour = 0, wMinute = 0, wSecond = 0, wMilliseconds = 0;
};
struct FILETIME {
    DWORD dwLowDateTime = 0;
    DWORD dwHighDateTime = 0;
};
struct OSVERSIONINFO {
    DWORD dwOSVersionInfoSize = 0;
    DWORD dwMajorVersion = 0, dwMinorVersion = 0, dwBuildNumber = 0, dwPlatformId = 0;
    char16_t szCSDVersion[128] = {};
};
static_assert(sizeof(OSVERSIONINFO) == 276);

// Metrics of the primary display and fixed values of a standard desktop. An index the program
// never asks for raises EQVMACNotImplemented "GetSystemMetrics: <index>".
int GetSystemMetrics(int index);
// The bounding box of all displays (desktop coordinates, y downwards).
RECT VirtualScreenRect();
// Wheel lines and characters: 3. Any other action raises EQVMACNotImplemented.
BOOL SystemParametersInfo(UINT action, UINT param, void* pvParam, UINT winIni);
// The wide-character entry point: the same answers.
BOOL SystemParametersInfoW(UINT action, UINT param, void* pvParam, UINT winIni);

// Locale answers from QLocale. The text goes to buffer (count characters with the terminating
// 0); count 0 answers the length needed. Last error 87 for an unknown locale or type, 122 when
// the buffer is too small.
int GetLocaleInfo(LCID locale, UINT type, char16_t* buffer, int count);
LCID GetUserDefaultLCID();
LANGID GetUserDefaultUILanguage();

// A modal message box with the buttons and the icon of the type; answers the button pressed
// (IDOK ..), IDCANCEL when closed otherwise, 0 (nothing shown) for an unknown button set or an
// unknown icon value (no icon flag at all shows the box without icon).
// The window and the caption are not used.
int MessageBox(HWND wnd, const QString& text, const QString& caption, UINT type);
BOOL MessageBeep(UINT type);
// Only FORMAT_MESSAGE_FROM_SYSTEM is supported: "Error <id>". Other flags and a source raise.
DWORD FormatMessage(DWORD flags, const void* source, DWORD messageId, DWORD languageId, char16_t* buffer, DWORD size,
                    void* arguments);

// a × b / c rounded to the nearest integer, halves away from zero (as Win32 does); -1 when c is
// 0 or the result does not fit.
int MulDiv(int a, int b, int c);
constexpr COLORREF RGB(uint8_t r, uint8_t g, uint8_t b) { return COLORREF(r) | (COLORREF(g) << 8) | (COLORREF(b) << 16); }
constexpr uint8_t GetRValue(COLORREF c) { return uint8_t(c); }
constexpr uint8_t GetGValue(COLORREF c) { return uint8_t(c >> 8); }
constexpr uint8_t GetBValue(COLORREF c) { return uint8_t(c >> 16); }
constexpr int32_t MakeLong(uint32_t low, uint32_t high) { return int32_t((low & 0xFFFF) | (high << 16)); }
constexpr POINT SmallPointToPoint(int32_t value) { return POINT{int16_t(value & 0xFFFF), value >> 16}; }
constexpr int32_t PointToSmallPoint(const POINT& p) { return int32_t((uint32_t(p.x) & 0xFFFF) | (uint32_t(p.y) << 16)); }
constexpr int32_t PackPointParam(POINT p) { return PointToSmallPoint(p); }
int lstrlen(const char16_t* text);

void GetSystemTime(SYSTEMTIME* time);
// Seconds precision (milliseconds are not used); FALSE with last error 87 for an invalid date or
// a year outside 1601 .. 30827 (a file time's range).
BOOL SystemTimeToFileTime(const SYSTEMTIME* time, FILETIME* fileTime);
// Answers the layer's fixed Windows version 5.1; FALSE when the record's size is not 276.
BOOL GetVersionEx(OSVERSIONINFO* info);
bool CheckWin32Version(int major, int minor);
// The platform version checks of the original answer for the newest system here: always true.
bool CheckMacOSVersion(int major, int minor);

namespace Internal {
// The LANGID of a user-interface language tag ("de-CH" → 2055).
LANGID LangIdOfTag(const QString& tag);
// The Windows locale code of a locale name ("de_DE" or "de-DE"); 0 when unknown.
LCID LcidOfLocaleName(const QString& name);
// The locale name of a Windows locale code ("de-DE"); empty when unknown.
QString LocaleNameOfLcid(LCID lcid);
}
