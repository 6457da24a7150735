// The emulated Windows colour-chooser call: opens the program's colour picker.
#pragma once

#include "Compat/WinApi/WinTypes.h"

#include <cstdint>

using COLORREF = uint32_t;

constexpr DWORD CC_RGBINIT = 0x1;
constexpr DWORD CC_FULLOPEN = 0x2;
constexpr DWORD CC_PREVENTFULLOPEN = 0x4;
constexpr DWORD CC_SHOWHELP = 0x8;
constexpr DWORD CC_ENABLEHOOK = 0x10;
constexpr DWORD CC_SOLIDCOLOR = 0x80;
constexpr DWORD CC_ANYCOLOR = 0x100;

// The colour-chooser record, in the field order of the Windows call.
struct CHOOSECOLORW {
    DWORD lStructSize = sizeof(CHOOSECOLORW);
    HWND hwndOwner = 0;
    HANDLE hInstance = 0;
    COLORREF rgbResult = 0;
    COLORREF* lpCustColors = nullptr; // sixteen colours
    DWORD Flags = 0;
    LPARAM lCustData = 0;
    void* lpfnHook = nullptr;
    const char16_t* lpTemplateName = nullptr;
};

// Shows the colour picker with rgbResult; on OK writes the chosen colour into rgbResult.
// Answers TRUE_BOOL on OK, FALSE_BOOL otherwise. Owner, custom colours, flags and hook are not
// used.
BOOL ChooseColor(CHOOSECOLORW& record);
