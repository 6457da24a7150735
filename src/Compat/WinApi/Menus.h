// The flat menu functions on Qt menus: a menu handle is the QMenu itself (in no handle table),
// an item a QAction whose data is its identifier (wID). Functions by command find items by that
// identifier, functions by position by their index. Only what the menu classes use exists.
// Main thread.
#pragma once

#include "Compat/WinApi/WinTypes.h"
#include "Platform/Rtl/Exceptions.h"

#include <QObject>

#include <cstdint>

class QAction;

using HMENU = uintptr_t;

// Item flags and states.
constexpr UINT MF_BYCOMMAND = 0, MF_BYPOSITION = 0x400;
constexpr UINT MF_UNCHECKED = 0, MF_ENABLED = 0, MF_GRAYED = 1, MF_DISABLED = 2, MF_CHECKED = 8, MF_POPUP = 0x10,
               MF_HILITE = 0x80, MF_SEPARATOR = 0x800;
constexpr UINT MFT_MENUBARBREAK = 0x20, MFT_MENUBREAK = 0x40, MFT_RADIOCHECK = 0x200, MFT_SEPARATOR = 0x800,
               MFT_OWNERDRAW = 0x100, MFT_RIGHTORDER = 0x2000, MFT_RIGHTJUSTIFY = 0x4000;
constexpr UINT MFS_CHECKED = 8, MFS_DISABLED = 3, MFS_DEFAULT = 0x1000;
constexpr UINT MIIM_STATE = 1, MIIM_ID = 2, MIIM_SUBMENU = 4, MIIM_CHECKMARKS = 8, MIIM_TYPE = 0x10, MIIM_DATA = 0x20,
               MIIM_BITMAP = 0x80;
// TrackPopupMenu flags.
constexpr UINT TPM_LEFTBUTTON = 0, TPM_RIGHTBUTTON = 2, TPM_CENTERALIGN = 4, TPM_RIGHTALIGN = 8;

// The item record of InsertMenuItem (the 80 bytes of its 64-bit layout).
struct MENUITEMINFOW {
    UINT cbSize = 80;
    UINT fMask = 0;
    UINT fType = 0;
    UINT fState = 0;
    UINT wID = 0;
    HMENU hSubMenu = 0;
    uint64_t hbmpChecked = 0;
    uint64_t hbmpUnchecked = 0;
    uint64_t dwItemData = 0;
    const char16_t* dwTypeData = nullptr; // the caption, then TAB and the shortcut text
    UINT cch = 0;
    uint64_t hbmpItem = 0;
};

// The object a chosen item reports to (the menu item's click target).
class TMenuItemTarget : public QObject {
public:
    virtual void DispatchItem(QAction* sender) = 0;
};

HMENU CreateMenu();
HMENU CreatePopupMenu();
// Frees the menu and its items (not the submenus of its items); True.
BOOL DestroyMenu(HMENU menu);
int32_t GetMenuItemCount(HMENU menu);
// Appends the item (position is always the end; byPosition False raises). Separators and column
// breaks become separators; other items take the caption before the TAB (the "&" marking the
// mnemonic), the identifier, the checked and disabled state, the submenu and, when a shortcut
// text follows the TAB, the key sequence of that shortcut. A chosen item calls the target's
// DispatchItem for as long as the target lives. True.
BOOL InsertMenuItem(HMENU menu, UINT position, BOOL byPosition, TMenuItemTarget* target, const MENUITEMINFOW& info);
// By position only; 0 without the item; size 0 gives the title's length; else the title is
// copied with a terminating 0 (cut to size - 1 characters) and its length answered.
int32_t GetMenuString(HMENU menu, UINT item, char16_t* buffer, int32_t size, UINT flags);
// By position only; -1 without the item, else MF_CHECKED, MF_DISABLED, MF_HILITE, MF_SEPARATOR
// and, for a submenu, MF_POPUP plus its item count shifted left by 8.
UINT GetMenuState(HMENU menu, UINT item, UINT flags);
// By command only; -1 without the item; the previous MF_CHECKED or MF_UNCHECKED.
DWORD CheckMenuItem(HMENU menu, UINT id, UINT check);
// By command only; 0 without the item; disabled only by MF_DISABLED (MF_GRAYED alone enables).
BOOL EnableMenuItem(HMENU menu, UINT id, UINT enable);
// By position only: takes the item out (a submenu stays with its owner); True.
BOOL RemoveMenu(HMENU menu, UINT position, UINT flags);
// Shows the menu as a context menu at the screen point over the window (0: the active form)
// and returns once it has closed; 0 without a form window.
BOOL TrackPopupMenu(HMENU menu, UINT flags, int32_t x, int32_t y, int32_t reserved, HWND window, const void* rect);
// Nothing to do here; 0.
BOOL DrawMenuBar(HWND window);
BOOL EndMenu();
