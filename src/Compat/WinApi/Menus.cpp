/*
 * Maps the flat menu calls onto Qt menus: a menu handle is the QMenu's address, and each item is a
 * QAction carrying its identifier as data. Items are found by index through ItemByPosition, or by
 * identifier through the platform's native-menu lookup. InsertMenuItem builds each action and
 * connects its trigger to the target's DispatchItem. The check state is also kept in a property on
 * the action, so the trigger handler can undo Qt's own toggle before dispatching.
 */
#include "Compat/WinApi/Menus.h"

#include "Compat/Controls/Controls.h"
#include "Compat/Dialogs/Hotkeys.h"
#include "Compat/Dialogs/ShortCutTexts.h"
#include "Compat/WinApi/Windows.h"
#include "Platform/Ui/NativeMenus.h"

#include <QAction>
#include <QMenu>
#include <QPointer>
#include <QWidget>

#include <algorithm>

namespace {

// The check state the menu code gave an item: a click must not change it on its own.
const char* const CheckedProperty = "qvChecked";

QMenu* MenuOf(HMENU menu) { return reinterpret_cast<QMenu*>(menu); }

[[noreturn]] void RaiseByCommand()
{
    throw EQVMACNotImplemented(QStringLiteral("MF_BYCOMMAND not implemented"));
}

// The item at a position (MF_BYPOSITION), nullptr for other flags or a position outside.
QAction* ItemByPosition(HMENU menu, UINT item, UINT flags)
{
    // MF_BYCOMMAND is 0, so only flags of exactly 0 raise; other flags without MF_BYPOSITION
    // (MF_CHECKED alone, say) give nullptr.
    if (!(flags & MF_BYPOSITION)) {
        if (flags == MF_BYCOMMAND)
            RaiseByCommand();
        return nullptr;
    }
    QMenu* m = MenuOf(menu);
    if (!m)
        return nullptr;
    const QList<QAction*> actions = m->actions();
    // Separators count as positions; with 3 actions, item 3 or above gives nullptr.
    return item < UINT(actions.size()) ? actions[qsizetype(item)] : nullptr;
}

// Only a checkable item shows a check mark; an unchecked one stays plain.
void SetItemChecked(QAction* a, bool checked)
{
    // The trigger handler reads this property back to restore the state after Qt toggled a
    // checkable action.
    a->setProperty(CheckedProperty, checked);
    a->setCheckable(checked);
    a->setChecked(checked);
}

QAction* ItemByCommand(HMENU menu, UINT id) { return Ui::FindNativeMenuCommand(MenuOf(menu), id); }

} // namespace

HMENU CreateMenu() { return reinterpret_cast<HMENU>(Ui::NewNativeMenu(QStringLiteral("(no title)"))); }

HMENU CreatePopupMenu() { return reinterpret_cast<HMENU>(Ui::NewNativeMenu(QStringLiteral("Contextual Menu"))); }

BOOL DestroyMenu(HMENU menu)
{
    QMenu* m = MenuOf(menu);
    if (m) {
        // The submenus belong to their own items: only their entries leave with this menu.
        for (QAction* a : m->actions())
            if (a->menu())
                m->removeAction(a);
        delete m;
    }
    return 1;
}

int32_t GetMenuItemCount(HMENU menu)
{
    QMenu* m = MenuOf(menu);
    return m ? int32_t(m->actions().size()) : -1;
}

BOOL InsertMenuItem(HMENU menu, UINT position, BOOL byPosition, TMenuItemTarget* target, const MENUITEMINFOW& info)
{
    (void)position; // always the end
    if (!byPosition)
        RaiseByCommand();
    // The record must have the 80-byte layout, and the mask must hold state, ID, submenu, check
    // marks, type and data (0x3F), with MIIM_BITMAP optional.
    RtlAssert(info.cbSize == 80);
    RtlAssert((info.fMask & ~MIIM_BITMAP) == 0x3F);
    QMenu* m = MenuOf(menu);
    const QString text = info.dwTypeData ? QString::fromUtf16(info.dwTypeData) : QString();
    // For example "&Open\tCtrl+O" gives the caption "&Open" and the shortcut text "Ctrl+O"; text
    // without a TAB has no shortcut.
    const qsizetype tab = text.indexOf(u'\t');
    const QString caption = tab < 0 ? text : text.left(tab);
    const QString shortCutText = tab < 0 ? QString() : text.mid(tab + 1);
    if (info.fType & (MFT_SEPARATOR | MFT_MENUBARBREAK | MFT_MENUBREAK)) {
        m->addSeparator();
        return 1;
    }
    QAction* a = nullptr;
    QMenu* sub = (info.fMask & MIIM_SUBMENU) ? MenuOf(info.hSubMenu) : nullptr;
    if (sub) {
        // The submenu's own action: Qt finds the shortcuts of a menu bar's submenus through it.
        a = sub->menuAction();
        // The submenu's title loses the hotkey marker, while its action's text still keeps the
        // "&".
        sub->setTitle(StripHotkey(caption));
    } else {
        a = new QAction(m);
    }
    a->setText(caption);
    a->setData(QVariant(info.wID));
    a->setIconVisibleInMenu(true);
    SetItemChecked(a, (info.fState & MFS_CHECKED) != 0);
    // MFS_DISABLED is 3, so either of the two low bits disables the item.
    a->setEnabled((info.fState & 3) == 0);
    if (!sub && !shortCutText.isEmpty())
        a->setShortcut(ShortCutToKeyEquivalent(TextToShortCut(shortCutText)));
    if (!sub && target) {
        QPointer<QAction> action(a);
        // The target as context: the connection ends when the target goes.
        QObject::connect(a, &QAction::triggered, target, [target, action] {
            if (!action)
                return;
            // A checkable action toggled itself; the menu code decides the check state.
            SetItemChecked(action, action->property(CheckedProperty).toBool());
            target->DispatchItem(action);
        });
    }
    m->addAction(a);
    return 1;
}

int32_t GetMenuString(HMENU menu, UINT item, char16_t* buffer, int32_t size, UINT flags)
{
    QAction* a = ItemByPosition(menu, item, flags);
    if (!a)
        return 0;
    const QString title = a->text();
    if (size == 0)
        return int32_t(title.size());
    // For example, the title "Open" with size 3 gives n = 2, the buffer "Op" plus 0, and the
    // answer 2.
    const int32_t n = std::min<int32_t>(int32_t(title.size()), size - 1);
    std::copy_n(reinterpret_cast<const char16_t*>(title.utf16()), n, buffer);
    buffer[n] = 0;
    return n;
}

UINT GetMenuState(HMENU menu, UINT item, UINT flags)
{
    QAction* a = ItemByPosition(menu, item, flags);
    if (!a)
        return UINT(-1);
    UINT state = 0;
    if (a->isChecked())
        state |= MF_CHECKED;
    if (!a->isEnabled())
        state |= MF_DISABLED;
    if (MenuOf(menu)->activeAction() == a)
        state |= MF_HILITE;
    if (a->isSeparator())
        state |= MF_SEPARATOR;
    if (QMenu* sub = a->menu())
        state |= MF_POPUP | (UINT(sub->actions().size()) << 8);
    return state;
}

DWORD CheckMenuItem(HMENU menu, UINT id, UINT check)
{
    RtlAssert(!(check & MF_BYPOSITION), QStringLiteral("MF_BYCOMMAND is required"));
    QAction* a = ItemByCommand(menu, id);
    if (!a)
        return DWORD(-1);
    // Read before SetItemChecked changes it, so the previous state is answered.
    const DWORD was = a->isChecked() ? MF_CHECKED : MF_UNCHECKED;
    SetItemChecked(a, (check & MF_CHECKED) != 0);
    return was;
}

BOOL EnableMenuItem(HMENU menu, UINT id, UINT enable)
{
    RtlAssert(!(enable & MF_BYPOSITION), QStringLiteral("MF_BYCOMMAND is required"));
    QAction* a = ItemByCommand(menu, id);
    if (!a)
        return 0;
    // Only the MF_DISABLED bit decides, so MF_GRAYED (1) alone leaves the item enabled.
    a->setEnabled(!(enable & MF_DISABLED));
    return 1;
}

BOOL RemoveMenu(HMENU menu, UINT position, UINT flags)
{
    QAction* a = ItemByPosition(menu, position, flags);
    // An item that is not there still answers True.
    if (!a)
        return 1;
    MenuOf(menu)->removeAction(a);
    // Only actions owned by this menu are deleted; a submenu's menuAction belongs to that submenu
    // and survives.
    if (a->parent() == MenuOf(menu))
        delete a;
    return 1;
}

BOOL TrackPopupMenu(HMENU menu, UINT flags, int32_t x, int32_t y, int32_t reserved, HWND window, const void* rect)
{
    (void)flags;
    (void)reserved;
    (void)rect;
    // Window 0 uses the active window, and the walk climbs parents until it reaches a form window.
    auto* control = dynamic_cast<TWinControl*>(ObjectFromHWND(window != 0 ? window : GetActiveWindow()));
    while (control && !control->IsFormWindow())
        control = dynamic_cast<TWinControl*>(control->Parent());
    if (!control || !MenuOf(menu))
        return 0;
    Ui::ExecNativeMenu(MenuOf(menu), QPoint(x, y));
    return 1;
}

// Nothing is redrawn here, and both functions answer 0.
BOOL DrawMenuBar(HWND) { return 0; }

BOOL EndMenu() { return 0; }
