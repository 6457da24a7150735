/*
 * Implements the menu tree. Each TMenuItem owns its children, takes a command identifier from a
 * process-wide pool and builds its native menu lazily through Handle, PopulateMenu and AppendTo.
 * Setters report through MenuChanged, which climbs SubItemChanged to the root and into TMenu's
 * handler. TMenu owns the root item, searches it in merged group order, dispatches commands and
 * resolves shortcuts. TMainMenu puts the root's native menu on a form as its menu bar and merges
 * another main menu. TPopupMenu rethinks hotkeys and lines, rebuilds its menu and tracks it at a
 * point. Actions drive items through TMenuActionLink.
 */
#include "Compat/Dialogs/Menus.h"

#include "Compat/Controls/Forms.h"
#include "Compat/Graphics/ImgList.h"
#include "Compat/WinApi/MessageNumbers.h"
#include "Compat/WinApi/Messages.h"
#include "Platform/Ui/NativeMenus.h"

#include <QCursor>
#include <QLocale>
#include <QMenu>

#include <algorithm>

namespace {

// The command identifiers in use: bit n is identifier n.
std::vector<bool>& CommandPool()
{
    // The pool only grows: a released identifier is marked false and reused by the next
    // allocation.
    static std::vector<bool> pool;
    return pool;
}

uint16_t AllocateCommand()
{
    std::vector<bool>& pool = CommandPool();
    // Takes the lowest free identifier, or appends a new one when none is free. The very first
    // call yields 0, and ReleaseCommand ignores 0, so that identifier stays marked in use.
    const auto free = std::find(pool.begin(), pool.end(), false);
    const size_t n = size_t(free - pool.begin());
    if (free == pool.end())
        pool.push_back(true);
    else
        *free = true;
    return uint16_t(n);
}

void ReleaseCommand(uint16_t command)
{
    std::vector<bool>& pool = CommandPool();
    if (command != 0 && command < pool.size())
        pool[command] = false;
}

// The item variables of running shortcut searches: an item that goes clears them.
std::vector<TMenuItem**>& MenuItemStack()
{
    static std::vector<TMenuItem**> stack;
    return stack;
}

// Registers a variable for the lifetime of a scope, so that TMenuItem's destructor can null it if
// its item dies during a shortcut search. Guards nest, so pop_back removes the one pushed last.
struct TStackedItem {
    explicit TStackedItem(TMenuItem*& var) { MenuItemStack().push_back(&var); }
    ~TStackedItem() { MenuItemStack().pop_back(); }
};

std::vector<TPopupMenu*>& Popups()
{
    static std::vector<TPopupMenu*> list;
    return list;
}

const QString& LineCaption()
{
    // A caption of exactly this text makes AppendTo mark the item as a separator.
    static const QString line = QStringLiteral("-");
    return line;
}

bool IsMiddleEastLocale()
{
    switch (QLocale().language()) {
    case QLocale::Arabic:
    case QLocale::Hebrew:
    case QLocale::Persian:
    case QLocale::Urdu: return true;
    default: return false;
    }
}

bool IsActionHandler(const std::function<void(TObject*)>& handler, const TBasicAction* action)
{
    // Recognises an OnClick that was built from an action and is bound to this very action. A
    // plain handler, or one built for another action, gives false.
    const auto* h = handler.target<TMenuActionExecuteHandler>();
    return h && action && h->Action == action;
}

// Walks the children of two items as one list by group index: a group of menu1 (the merged
// tree) replaces the same group of menu2; True when fn stopped the walk.
template <class F> bool IterateMenus(F&& fn, const TMenuItem* menu1, const TMenuItem* menu2)
{
    const int n1 = menu1 ? menu1->Count() : 0, n2 = menu2 ? menu2->Count() : 0;
    int i1 = 0, i2 = 0;
    // Walks both lists, which are non-decreasing in group. Each round visits the side with the
    // lower next group, then skips the other side's items up to that group. Example: menu1 groups
    // [0,2], menu2 groups [0,1,2,3] are visited as menu1's 0, menu2's 1, menu1's 2, menu2's 3.
    while (i1 < n1 || i2 < n2) {
        const int g1 = i1 < n1 ? menu1->Items(i1)->GroupIndex() : 255;
        const int g2 = i2 < n2 ? menu2->Items(i2)->GroupIndex() : 255;
        // An exhausted list has nothing to give, even against a group 255 of the other.
        const bool first = i1 < n1 && (i2 >= n2 || g1 <= g2);
        const int g = first ? g1 : g2;
        if (first) {
            for (; i1 < n1 && menu1->Items(i1)->GroupIndex() <= g; ++i1)
                if (fn(menu1->Items(i1)))
                    return true;
        } else {
            for (; i2 < n2 && menu2->Items(i2)->GroupIndex() <= g; ++i2)
                if (fn(menu2->Items(i2)))
                    return true;
        }
        // Items of the visited group or a lower one on either side are passed over, since the
        // visited group replaces them.
        while (i1 < n1 && menu1->Items(i1)->GroupIndex() <= g)
            ++i1;
        while (i2 < n2 && menu2->Items(i2)->GroupIndex() <= g)
            ++i2;
    }
    return false;
}

const TEnumNames& AutoFlagNames()
{
    static const TEnumNames names(QStringLiteral("TMenuItemAutoFlag"), {"maAutomatic", "maManual", "maParent"});
    return names;
}

} // namespace

// ---- the click target ----

void TMenuDelegate::DispatchItem(QAction*) { FOwner->Click(); }

// ---- TMenuItem ----

void TMenuItem::DeclareProperties(TPropertyList& p)
{
    static const TEnumNames breaks(QStringLiteral("TMenuBreak"), {"mbNone", "mbBreak", "mbBarBreak"});
    p.Object("Action", &TMenuItem::Action, &TMenuItem::SetAction);
    p.Boolean("AutoCheck", &TMenuItem::AutoCheck, &TMenuItem::SetAutoCheck).Default(0);
    p.Enum("AutoHotkeys", &TMenuItem::AutoHotkeys, &TMenuItem::SetAutoHotkeys, AutoFlagNames()).Default(maParent);
    p.Enum("AutoLineReduction", &TMenuItem::AutoLineReduction, &TMenuItem::SetAutoLineReduction, AutoFlagNames())
        .Default(maParent);
    p.Enum("Break", &TMenuItem::Break, &TMenuItem::SetBreak, breaks).Default(mbNone);
    p.String("Caption", &TMenuItem::Caption, &TMenuItem::SetCaption);
    p.Boolean("Checked", &TMenuItem::Checked, &TMenuItem::SetChecked).Default(0);
    p.Object("SubMenuImages", &TMenuItem::SubMenuImages, &TMenuItem::SetSubMenuImages);
    p.Boolean("Default", &TMenuItem::Default, &TMenuItem::SetDefault).Default(0);
    p.Boolean("Enabled", &TMenuItem::Enabled, &TMenuItem::SetEnabled).Default(1);
    p.Integer("GroupIndex", &TMenuItem::GroupIndex, &TMenuItem::SetGroupIndex).Default(0);
    p.Integer("HelpContext", &TMenuItem::HelpContext, &TMenuItem::SetHelpContext).Default(0);
    p.String("Hint", &TMenuItem::Hint, &TMenuItem::SetHint);
    p.Integer("ImageIndex", &TMenuItem::ImageIndex, &TMenuItem::SetImageIndex).Default(-1);
    p.Boolean("RadioItem", &TMenuItem::RadioItem, &TMenuItem::SetRadioItem).Default(0);
    p.Integer("ShortCut", &TMenuItem::ShortCut, &TMenuItem::SetShortCut).Default(0);
    p.Boolean("Visible", &TMenuItem::Visible, &TMenuItem::SetVisible).Default(1);
    p.String("ShortCutText", &TMenuItem::ShortCutText, &TMenuItem::SetShortCutText).Stored(false);
    p.Method("OnClick", &TMenuItem::OnClick);
}

// Every item gets its own command identifier at construction. The delegate routes a trigger of the
// native item back to Click.
TMenuItem::TMenuItem(TComponent* owner) : TComponent(owner)
{
    FCommand = AllocateCommand();
    FDelegate = std::make_unique<TMenuDelegate>(this);
}

TMenuItem::~TMenuItem()
{
    // Set first so that RebuildHandle, reached when the children below are deleted, returns at
    // once for this item.
    FDestroying = true;
    FDelegate.reset();
    // Any IsShortCut variable that still points here is set to null, so the search notices the
    // item is gone.
    for (TMenuItem** var : MenuItemStack())
        if (*var == this)
            *var = nullptr;
    if (FParent)
        FParent->Remove(this);
    // Each child's destructor removes the child from FItems, so this loop ends once the list is
    // empty.
    while (!FItems.empty())
        delete FItems.front();
    // Unlinks both sides of a merge; the item that had merged this one rebuilds its native menu
    // without it.
    if (FMerged)
        FMerged->FMergedWith = nullptr;
    if (FMergedWith) {
        FMergedWith->FMerged = nullptr;
        FMergedWith->RebuildHandle();
    }
    if (FHandle)
        DestroyMenu(FHandle);
    FActionLink.reset();
    ReleaseCommand(FCommand);
}

void TMenuItem::Insert(int index, TMenuItem* item)
{
    // An item can have only one parent at a time.
    if (item->FParent)
        throw EMenuError(QStringLiteral("Menu inserted twice"));
    if (index < 0 || index > Count())
        throw EListError(QStringLiteral("List index out of bounds (%1)").arg(index));
    // An item inserted after a sibling of a higher group is raised to that group, and
    // VerifyGroupIndex then raises later siblings, so groups stay non-decreasing. Example:
    // siblings [1,3] and a group-2 item inserted at index 2 are stored as [1,3,3].
    if (index - 1 >= 0 && index - 1 < Count() && item->FGroupIndex < FItems[size_t(index - 1)]->FGroupIndex)
        item->SetGroupIndex(FItems[size_t(index - 1)]->FGroupIndex);
    VerifyGroupIndex(index, item->FGroupIndex);
    FItems.insert(FItems.begin() + index, item);
    item->FParent = this;
    // The child reports its changes to this item's SubItemChanged; Delete clears the callback
    // again.
    item->FOnChange = [this](TObject* sender, TMenuItem* source, bool rebuild) { SubItemChanged(sender, source, rebuild); };
    // Without a native menu of its own and without a merge host, nothing is built yet; Handle will
    // build the menu later.
    if (FHandle || FMergedWith)
        RebuildHandle();
    // A rebuild is asked for only when the first child arrives, which turns the item into a
    // submenu.
    MenuChanged(Count() == 1);
}

void TMenuItem::Add(const std::vector<TMenuItem*>& items)
{
    for (TMenuItem* item : items)
        Add(item);
}

void TMenuItem::Delete(int index)
{
    if (index < 0 || index >= Count())
        throw EMenuError(QStringLiteral("Menu index out of range"));
    // The item is only unparented, not destroyed; from here on the caller owns it.
    TMenuItem* item = FItems[size_t(index)];
    FItems.erase(FItems.begin() + index);
    item->FParent = nullptr;
    item->FOnChange = nullptr;
    if (FHandle || FMergedWith)
        RebuildHandle();
    // A rebuild is asked for only when the last child leaves.
    MenuChanged(Count() == 0);
}

void TMenuItem::Remove(TMenuItem* item)
{
    const int i = IndexOf(item);
    if (i < 0)
        throw EMenuError(QStringLiteral("Sub-menu is not in menu"));
    Delete(i);
}

void TMenuItem::Clear()
{
    // Deleting a child removes it from FItems through its destructor; going from the end keeps the
    // remaining indexes valid.
    for (int i = Count() - 1; i >= 0; --i)
        delete FItems[size_t(i)];
}

int TMenuItem::IndexOf(const TMenuItem* item) const
{
    const auto it = std::find(FItems.begin(), FItems.end(), item);
    return it == FItems.end() ? -1 : int(it - FItems.begin());
}

TMenuItem* TMenuItem::Items(int index) const
{
    // An empty item raises EMenuError, while an index outside a non-empty list raises EListError.
    if (FItems.empty())
        throw EMenuError(QStringLiteral("Menu index out of range"));
    if (index < 0 || index >= Count())
        throw EListError(QStringLiteral("List index out of bounds (%1)").arg(index));
    return FItems[size_t(index)];
}

TMenuItem* TMenuItem::Find(const QString& caption) const
{
    // The first child that matches without hotkey markers and without regard to case wins, so
    // "&Open" matches "open".
    for (TMenuItem* item : FItems)
        if (AnsiSameCaption(item->FCaption, caption))
            return item;
    return nullptr;
}

int TMenuItem::MenuIndex() const { return FParent ? FParent->IndexOf(this) : -1; }

void TMenuItem::SetMenuIndex(int value)
{
    if (!FParent)
        return;
    TMenuItem* parent = FParent;
    // The value is clamped against the count before removal, and that value is still a valid
    // insert position after it. Reinserting applies the group rules and rebuilds again.
    value = std::clamp(value, 0, parent->Count() - 1);
    if (value == MenuIndex())
        return;
    parent->Remove(this);
    parent->Insert(value, this);
}

TMenu* TMenuItem::GetParentMenu() const
{
    const TMenuItem* item = this;
    // Only the root item carries FMenu, so a tree that is not attached to a menu yields null.
    while (item->FParent)
        item = item->FParent;
    return item->FMenu;
}

TCustomImageList* TMenuItem::GetImageList() const
{
    // The search starts at the parent, so an item's own SubMenuImages apply to its children, not
    // to the item itself.
    for (const TMenuItem* item = FParent; item; item = item->FParent)
        if (item->FSubMenuImages)
            return item->FSubMenuImages;
    const TMenu* menu = GetParentMenu();
    return menu ? menu->Images() : nullptr;
}

void TMenuItem::VerifyGroupIndex(int position, uint8_t value)
{
    // Throws if an earlier sibling has a higher group. Later siblings below value are raised
    // directly, without their setters. Example: groups [0,2,2,5], position 1, value 3 become
    // [0,3,3,5].
    for (int i = 0; i < Count(); ++i) {
        TMenuItem* child = FItems[size_t(i)];
        if (i < position && child->FGroupIndex > value)
            throw EMenuError(QStringLiteral("GroupIndex cannot be less than a previous menu item's GroupIndex"));
        if (i >= position && child->FGroupIndex < value)
            child->FGroupIndex = value;
    }
}

void TMenuItem::TurnSiblingsOff()
{
    if (!FParent)
        return;
    // Iterates over a copy, because SetChecked runs native-menu side effects on each sibling.
    for (TMenuItem* sibling : std::vector<TMenuItem*>(FParent->FItems))
        if (sibling != this && sibling->FRadioItem && sibling->FGroupIndex == FGroupIndex)
            sibling->SetChecked(false);
}

// ---- properties ----

void TMenuItem::SetCaption(const QString& v)
{
    if (v == FCaption)
        return;
    FCaption = v;
    MenuChanged(true);
}

void TMenuItem::SetChecked(bool v)
{
    if (v == FChecked)
        return;
    FChecked = v;
    // Handle would build the parent's native menu if it does not exist yet. While a form is being
    // read this step is skipped and only the field changes.
    if (FParent && !(ComponentState() & csReading))
        CheckMenuItem(FParent->Handle(), FCommand, v ? MF_CHECKED : MF_UNCHECKED);
    if (v && FRadioItem)
        TurnSiblingsOff();
}

void TMenuItem::SetEnabled(bool v)
{
    if (v == FEnabled)
        return;
    FEnabled = v;
    // A leaf under an unmerged parent is enabled or disabled in place in the native menu. An item
    // with children, or one under a merged parent, asks for a rebuild instead.
    if (FItems.empty() && (!FParent || !FParent->FMerged)) {
        if (FParent && !(ComponentState() & csReading))
            EnableMenuItem(FParent->Handle(), FCommand, v ? MF_ENABLED : MF_DISABLED | MF_GRAYED);
        MenuChanged(false);
    } else {
        MenuChanged(true);
    }
}

void TMenuItem::SetDefault(bool v)
{
    if (v == FDefault)
        return;
    // Only one default item per parent: setting the flag clears it on every sibling, written
    // directly to the field.
    if (v && FParent)
        for (TMenuItem* sibling : FParent->FItems)
            sibling->FDefault = false;
    FDefault = v;
    MenuChanged(true);
}

void TMenuItem::SetRadioItem(bool v)
{
    if (v == FRadioItem)
        return;
    FRadioItem = v;
    if (FChecked && v)
        TurnSiblingsOff();
    MenuChanged(true);
}

void TMenuItem::SetGroupIndex(uint8_t v)
{
    if (v == FGroupIndex)
        return;
    // Checked before the field is assigned, so if it throws the item keeps its old group.
    if (FParent)
        FParent->VerifyGroupIndex(FParent->IndexOf(this), v);
    FGroupIndex = v;
    if (FChecked && FRadioItem)
        TurnSiblingsOff();
}

void TMenuItem::SetImageIndex(int32_t v)
{
    if (v == FImageIndex)
        return;
    FImageIndex = v;
    MenuChanged(true);
}

void TMenuItem::SetBreak(TMenuBreak v)
{
    if (v == FBreak)
        return;
    FBreak = v;
    MenuChanged(true);
}

void TMenuItem::SetVisible(bool v)
{
    if (v == FVisible)
        return;
    FVisible = v;
    MenuChanged(true);
}

void TMenuItem::SetAutoHotkeys(TMenuItemAutoFlag v)
{
    if (v == FAutoHotkeys)
        return;
    FAutoHotkeys = v;
    MenuChanged(true);
}

void TMenuItem::SetAutoLineReduction(TMenuItemAutoFlag v)
{
    if (v == FAutoLineReduction)
        return;
    FAutoLineReduction = v;
    MenuChanged(true);
}

void TMenuItem::SetShortCut(TShortCut v)
{
    // The Windows Ctrl shortcuts of the forms become Command shortcuts, and the other way round.
    if (v & (scCtrl | scCommand)) {
        // Example: scCtrl+S is stored as scCommand+S and scCommand+S as scCtrl+S. A value carrying
        // both flags keeps only scCommand.
        const bool ctrl = (v & scCtrl) != 0;
        v = TShortCut(v & ~(scCtrl | scCommand));
        v = TShortCut(v | (ctrl ? scCommand : scCtrl));
    }
    if (v == FShortCut)
        return;
    FShortCut = v;
    MenuChanged(true);
}

void TMenuItem::SetSubMenuImages(TCustomImageList* v)
{
    if (v == FSubMenuImages)
        return;
    FSubMenuImages = v;
    if (v)
        v->FreeNotification(this);
    // Image lists decide owner drawing in AppendTo, so all native items below are rebuilt.
    UpdateItems();
}

TBasicAction* TMenuItem::Action() const { return FActionLink ? FActionLink->Action() : nullptr; }

void TMenuItem::SetAction(TBasicAction* action)
{
    // Null drops the link but keeps the properties already copied from the action.
    if (!action) {
        FActionLink.reset();
        return;
    }
    if (!FActionLink)
        FActionLink = std::make_unique<TMenuActionLink>(this);
    FActionLink->SetAction(action);
    // While the action is still loading, only the item's default-valued properties are taken from
    // it.
    ActionChange(action, (action->ComponentState() & csLoading) != 0);
    action->FreeNotification(this);
}

void TMenuItem::ActionChange(TObject* sender, bool checkDefaults)
{
    auto* a = dynamic_cast<TCustomAction*>(sender);
    if (!a)
        return;
    // With checkDefaults set, each property is taken from the action only where the item still
    // holds its default (empty caption, unchecked, enabled, context 0 and so on). Without it,
    // every property is overwritten.
    if (!checkDefaults || !FAutoCheck)
        FAutoCheck = a->AutoCheck();
    if (!checkDefaults || FCaption.isEmpty())
        SetCaption(a->Caption());
    if (!checkDefaults || !FChecked)
        SetChecked(a->Checked());
    if (!checkDefaults || FEnabled)
        SetEnabled(a->Enabled());
    if (!checkDefaults || FHelpContext == 0)
        FHelpContext = a->HelpContext();
    if (!checkDefaults || FHint.isEmpty())
        FHint = a->Hint();
    if (FRadioItem && (!checkDefaults || FGroupIndex == 0))
        SetGroupIndex(uint8_t(a->GroupIndex()));
    if (!checkDefaults || FImageIndex == -1)
        SetImageIndex(a->ImageIndex());
    if (!checkDefaults || FShortCut == 0)
        SetShortCut(a->ShortCut());
    if (!checkDefaults || FVisible)
        SetVisible(a->Visible());
    if (!checkDefaults || !OnClick)
        OnClick = TMenuActionExecuteHandler{a, a->OnExecute()};
}

void TMenuItem::Notification(TComponent* component, TOperation operation)
{
    inherited::Notification(component, operation);
    // Drops the references to an action, image list or merged item that is being destroyed.
    if (operation != opRemove)
        return;
    if (FActionLink && component == FActionLink->Action())
        SetAction(nullptr);
    if (component == FSubMenuImages)
        SetSubMenuImages(nullptr);
    if (component == FMerged)
        MergeWith(nullptr);
}

// ---- behaviour ----

void TMenuItem::Click()
{
    if (!FEnabled)
        return;
    // AutoCheck toggles here unless the link reports AutoCheck as linked to the action.
    if (FAutoCheck && (!FActionLink || !FActionLink->IsAutoCheckLinked()))
        SetChecked(!FChecked);
    // A hand-written OnClick wins over the action. An OnClick that is the action's own handler, or
    // no OnClick, runs the action through the link. Only an item without a link runs a plain
    // OnClick.
    if (OnClick && FActionLink && !IsActionHandler(OnClick, FActionLink->Action()))
        OnClick(this);
    else if (FActionLink)
        FActionLink->Execute(this);
    else if (OnClick)
        OnClick(this);
}

void TMenuItem::InitiateAction()
{
    if (FActionLink)
        FActionLink->Update();
}

void TMenuItem::InitiateActions()
{
    // Iterates over a copy, because updating actions may change the list of children.
    for (TMenuItem* item : std::vector<TMenuItem*>(FItems))
        item->InitiateAction();
}

void TMenuItem::MenuChanged(bool rebuild)
{
    // The root of a menu reports a null source, so TMenu sees changes to its root as changes of
    // the menu itself; every other item names itself.
    TMenuItem* source = (!FParent && dynamic_cast<TMenu*>(Owner())) ? nullptr : this;
    if (FOnChange)
        FOnChange(this, source, rebuild);
}

void TMenuItem::SubItemChanged(TObject*, TMenuItem* source, bool rebuild)
{
    // Only this level rebuilds. The change goes up with rebuild false, and at the root of a main
    // menu it becomes ItemChanged.
    if (rebuild && (FHandle || FMergedWith))
        RebuildHandle();
    if (FParent)
        FParent->SubItemChanged(this, source, false);
    else if (auto* mainMenu = dynamic_cast<TMainMenu*>(Owner()); mainMenu && FMenu == mainMenu)
        mainMenu->ItemChanged();
}

HMENU TMenuItem::Handle()
{
    if (!FHandle) {
        // Only a popup menu's root, which alone carries FMenu, gets a popup handle; every other
        // item gets a plain menu, filled at once.
        const bool popup = dynamic_cast<TPopupMenu*>(Owner()) && FMenu;
        FHandle = popup ? CreatePopupMenu() : CreateMenu();
        if (!FHandle)
            throw EMenuError(QStringLiteral("Out of system resources"));
        PopulateMenu();
    }
    return FHandle;
}

void TMenuItem::PopulateMenu()
{
    // Main menus apply automatic hotkeys and line reduction here; popup menus do the same in
    // Popup.
    if (FMenu && dynamic_cast<TMainMenu*>(FMenu)) {
        InternalRethinkHotkeys(false);
        InternalRethinkLines(false);
    }
    const bool rightToLeft = FMenu && FMenu->IsRightToLeft();
    const HMENU menu = FHandle;
    // Items come through IterateMenus, so each group of a merged menu replaces the same group of
    // this one.
    IterateMenus(
        [menu, rightToLeft](TMenuItem* item) {
            item->AppendTo(menu, rightToLeft);
            return false;
        },
        FMerged, this);
}

void TMenuItem::AppendTo(HMENU menu, bool rightToLeft)
{
    // Hidden items leave no native entry at all, which is how line reduction and Visible take
    // effect.
    if (!FVisible)
        return;
    QString caption = FCaption;
    HMENU subMenu = 0;
    if (!FItems.empty()) {
        // A submenu's native menu is built recursively through the child's Handle.
        subMenu = Handle();
    } else if (FShortCut != 0) {
        // A top-level item of a main menu stands in the bar: no key of its own.
        const bool topOfMainMenu = FParent && !FParent->FParent && dynamic_cast<TMainMenu*>(FParent->Owner());
        if (!topOfMainMenu)
            caption += u'\t' + ShortCutToText(FShortCut);
    }
    const TMenu* parentMenu = GetParentMenu();
    // Owner drawing applies when the menu asks for it or when any image list reaches the item.
    const bool ownerDraw = (parentMenu && parentMenu->OwnerDraw()) || GetImageList() != nullptr;
    UINT type = 0;
    if (FBreak == mbBreak)
        type |= MFT_MENUBREAK;
    else if (FBreak == mbBarBreak)
        type |= MFT_MENUBARBREAK;
    if (FRadioItem)
        type |= MFT_RADIOCHECK;
    if (FCaption == LineCaption())
        type |= MFT_SEPARATOR;
    if (rightToLeft)
        type |= MFT_RIGHTORDER | MFT_RIGHTJUSTIFY;
    if (ownerDraw)
        type |= MFT_OWNERDRAW;
    UINT state = FChecked ? MFS_CHECKED : 0;
    state |= FEnabled ? 0 : MFS_DISABLED;
    state |= FDefault ? MFS_DEFAULT : 0;
    MENUITEMINFOW info;
    info.fMask = MIIM_STATE | MIIM_ID | MIIM_SUBMENU | MIIM_CHECKMARKS | MIIM_TYPE | MIIM_DATA;
    info.fType = type;
    info.fState = state;
    info.wID = FCommand;
    info.hSubMenu = subMenu;
    // Points into the local caption, which lives until InsertMenuItem returns.
    info.dwTypeData = reinterpret_cast<const char16_t*>(caption.utf16());
    InsertMenuItem(menu, UINT(-1), 1, FDelegate.get(), info);
}

void TMenuItem::RebuildHandle()
{
    if (FDestroying)
        return;
    // While a form is being read, the rebuild waits for Loaded.
    if (ComponentState() & csReading) {
        FStreamedRebuild = true;
        return;
    }
    // A merged-in item's entries live in its host's native menu, so the host rebuilds instead.
    if (FMergedWith) {
        FMergedWith->RebuildHandle();
        return;
    }
    const HMENU menu = Handle();
    const int count = GetMenuItemCount(menu);
    bool repopulate = count == 0;
    // Going from the end keeps positions valid while entries whose state lacks that bit are
    // removed. If none is removed and the menu was not empty, nothing is repopulated.
    for (int i = count - 1; i >= 0; --i) {
        if (!(GetMenuState(menu, UINT(i), MF_BYPOSITION) & 4)) {
            RemoveMenu(menu, UINT(i), MF_BYPOSITION);
            repopulate = true;
        }
    }
    if (!repopulate)
        return;
    if (FMenu && dynamic_cast<TMainMenu*>(FMenu) && GetMenuItemCount(menu) == 0) {
        // The form installs the menu again on the change and so builds a fresh one.
        DestroyMenu(FHandle);
        FHandle = 0;
    } else {
        PopulateMenu();
    }
    // Notifies without a rebuild, since the native menu has just been refreshed.
    MenuChanged(false);
}

void TMenuItem::MergeWith(TMenuItem* menu)
{
    // Merging the current partner again, or an item that is being destroyed, does nothing; null
    // unmerges.
    if (menu == FMerged || (menu && menu->FDestroying))
        return;
    if (FMerged)
        FMerged->FMergedWith = nullptr;
    FMerged = menu;
    if (menu) {
        menu->FMergedWith = this;
        // Links both ways, watches the new partner for destruction, then rebuilds.
        menu->FreeNotification(this);
    }
    RebuildHandle();
}

void TMenuItem::UpdateItems()
{
    IterateMenus(
        [](TMenuItem* item) {
            // Recurses first, so every level down to the leaves reports a rebuild in merged order.
            item->UpdateItems();
            item->SubItemChanged(item, item, true);
            return false;
        },
        FMerged, this);
}

// ---- automatic hotkeys and lines ----

bool TMenuItem::EffectiveAutoHotkeys() const
{
    // maParent defers to the parent, and a root left on maParent counts as automatic. Example: a
    // maParent child under a maManual root gives false.
    if (FAutoHotkeys == maParent)
        return FParent ? FParent->EffectiveAutoHotkeys() : true;
    return FAutoHotkeys == maAutomatic;
}

bool TMenuItem::EffectiveAutoLineReduction() const
{
    if (FAutoLineReduction == maParent)
        return FParent ? FParent->EffectiveAutoLineReduction() : true;
    return FAutoLineReduction == maAutomatic;
}

bool TMenuItem::InternalRethinkHotkeys(bool force)
{
    // force (RethinkHotkeys) ignores the AutoHotkeys setting.
    if (!force && !EffectiveAutoHotkeys())
        return false;
    struct TPair {
        QString Caption;
        TMenuItem* Item;
    };
    const QString& candidates = HotkeyCandidates();
    const bool farEast = IsFarEastLocale();
    QString available = candidates;
    std::vector<TPair> queue;
    // Queues visible, non-line, captioned children that have no hotkey, or whose hotkey an earlier
    // sibling already took (that caption is stripped at once). A hotkey outside the candidates
    // reserves nothing and stays.
    for (TMenuItem* child : FItems) {
        if (!child->FVisible || child->IsLine() || child->FCaption.isEmpty())
            continue;
        const QString hotkey = GetHotkey(child->FCaption).toUpper();
        if (hotkey.isEmpty()) {
            // Each item goes in at the front, so the backward loop below serves the items in list
            // order.
            queue.insert(queue.begin(), {child->FCaption, child});
        } else if (candidates.contains(hotkey)) {
            if (available.contains(hotkey)) {
                available.remove(hotkey);
            } else {
                child->FCaption = StripHotkey(child->FCaption);
                queue.insert(queue.begin(), {child->FCaption, child});
            }
        }
    }
    // Every pass starts again from the same free candidates.
    const QString start = available;
    std::vector<TPair> best, work, done;
    size_t bestCount = 0;
    QString remaining;
    auto takeBest = [&] {
        best = done;
        for (const TPair& w : work)
            best.push_back({w.Item->FCaption, w.Item});
        remaining = available;
    };
    // Each pass gives every queued item the first free candidate among its caption's characters.
    // Example: "Open" and "Options" with all candidates free become "&Open" and "O&ptions".
    for (size_t pass = 0; pass < queue.size(); ++pass) {
        available = start;
        work = queue;
        done.clear();
        for (int i = int(work.size()) - 1; i >= 0; --i) {
            const QString caption = work[size_t(i)].Caption;
            for (qsizetype j = 0; j < caption.size(); ++j) {
                if (caption[j].isHighSurrogate()) {
                    ++j;
                    continue;
                }
                QChar c = caption[j];
                // Lower-case ASCII is upper-cased to match the candidate list.
                if (c >= u'a' && c <= u'z')
                    c = QChar(c.unicode() - 32);
                if (!available.contains(c))
                    continue;
                available.remove(c);
                QString withHotkey = caption;
                if (farEast)
                    withHotkey = InsertHotkeyFarEastFormat(caption, c, int(j + 1));
                else
                    withHotkey.insert(j, u'&');
                done.push_back({withHotkey, work[size_t(i)].Item});
                work.erase(work.begin() + i);
                break;
            }
        }
        // The pass that placed the most hotkeys is kept, with its leftovers at their current
        // captions.
        if (done.size() > bestCount) {
            takeBest();
            bestCount = done.size();
        }
        if (work.empty())
            break;
        // The ones left over are served first in the next pass.
        for (const TPair& w : work) {
            const auto it = std::find_if(queue.begin(), queue.end(), [&](const TPair& q) { return q.Item == w.Item; });
            TPair moved = *it;
            queue.erase(it);
            queue.push_back(moved);
        }
    }
    // No pass placed anything: best becomes the queue as it stands, or stays empty when nothing
    // was queued.
    if (bestCount == 0)
        takeBest();
    for (TPair& entry : best) {
        // On a far-east locale an item still without '&' gets a "(&X)" group built from the last
        // free candidate, which is then used up.
        if (farEast && !entry.Caption.contains(u'&') && !remaining.isEmpty()) {
            entry.Caption = InsertHotkeyFarEastFormat(entry.Caption, remaining.back(), 0);
            remaining.chop(1);
        }
        entry.Item->FCaption = entry.Caption;
    }
    // True whenever some item was queued, which RethinkHotkeys takes as a change.
    return !best.empty();
}

bool TMenuItem::InternalRethinkLines(bool force)
{
    if (!force && !EffectiveAutoLineReduction())
        return false;
    bool changed = false;
    // Writes FVisible directly without MenuChanged and only records whether anything differed.
    auto show = [&](TMenuItem* item, bool visible) {
        if (item->FVisible != visible) {
            item->FVisible = visible;
            changed = true;
        }
    };
    const int n = Count();
    int first = 0;
    // Hides visible separators before the first visible ordinary item.
    for (; first < n; ++first) {
        TMenuItem* c = FItems[size_t(first)];
        if (!c->FVisible)
            continue;
        if (!c->IsLine())
            break;
        show(c, false);
    }
    // With no visible ordinary item at all, the middle pass scans from the start.
    if (first == n)
        first = 0;
    TMenuItem* lastLine = nullptr;
    int last = 0;
    // In a run of separators with only hidden items between, all but the last are hidden. The last
    // one is shown again if a visible item follows it. Example: [-, A, -, -, B, -] ends up showing
    // A - B.
    for (int i = first; i < n; ++i) {
        TMenuItem* c = FItems[size_t(i)];
        if (c->IsLine()) {
            if (lastLine && lastLine->FVisible)
                show(lastLine, false);
            lastLine = c;
        } else if (c->FVisible) {
            if (lastLine && !lastLine->FVisible)
                show(lastLine, true);
            lastLine = nullptr;
            last = i;
        }
    }
    // Hides visible separators after the last visible ordinary item.
    for (int i = n - 1; i >= last; --i) {
        TMenuItem* c = FItems[size_t(i)];
        if (!c->FVisible)
            continue;
        if (!c->IsLine())
            break;
        show(c, false);
    }
    return changed;
}

bool TMenuItem::RethinkHotkeys()
{
    // Forced, and on a change the native menus are rebuilt through MenuChanged.
    const bool changed = InternalRethinkHotkeys(true);
    if (changed)
        MenuChanged(true);
    return changed;
}

bool TMenuItem::RethinkLines()
{
    const bool changed = InternalRethinkLines(true);
    if (changed)
        MenuChanged(true);
    return changed;
}

int TMenuItem::InsertNewLine(bool before, TMenuItem* item)
{
    const int index = IndexOf(item);
    if (index < 0)
        throw EMenuError(QStringLiteral("Sub-menu is not in menu"));
    // An adjacent separator is made visible and reused rather than adding another. Before the
    // item, the separator's index is returned.
    if (before) {
        if (index > 0 && FItems[size_t(index - 1)]->IsLine()) {
            FItems[size_t(index - 1)]->SetVisible(true);
            return index - 1;
        }
        Insert(index, NewLine());
        return index;
    }
    if (index < Count() - 1 && FItems[size_t(index + 1)]->IsLine())
        FItems[size_t(index + 1)]->SetVisible(true);
    else
        Insert(index + 1, NewLine());
    // After the item, the index just past the separator is returned.
    return index + 2;
}

int TMenuItem::InsertNewLineBefore(TMenuItem* item) { return InsertNewLine(true, item); }
int TMenuItem::InsertNewLineAfter(TMenuItem* item) { return InsertNewLine(false, item); }

int TMenuItem::NewTopLine()
{
    // An empty item simply gets one separator at index 0.
    if (FItems.empty()) {
        Add(NewLine());
        return 0;
    }
    return InsertNewLineBefore(FItems.front());
}

int TMenuItem::NewBottomLine()
{
    if (FItems.empty()) {
        Add(NewLine());
        return 0;
    }
    return InsertNewLineAfter(FItems.back());
}

// ---- form files ----

void TMenuItem::GetChildren(const std::function<void(TComponent*)>& proc, TComponent*)
{
    // Iterates over a copy, because proc may reparent items.
    for (TMenuItem* item : std::vector<TMenuItem*>(FItems))
        proc(item);
}

TComponent* TMenuItem::GetParentComponent() const
{
    // Top-level items name the menu as their parent component, deeper items their parent item;
    // SetParentComponent maps the menu back to its root.
    if (FParent && FParent->FMenu)
        return FParent->FMenu;
    return FParent;
}

void TMenuItem::SetParentComponent(TComponent* parent)
{
    if (FParent)
        FParent->Remove(this);
    if (auto* menu = dynamic_cast<TMenu*>(parent))
        menu->Items()->Add(this);
    else if (auto* item = dynamic_cast<TMenuItem*>(parent))
        item->Add(this);
}

void TMenuItem::SetChildOrder(TComponent* child, int order)
{
    // Only direct children are reordered; any other component is ignored.
    if (auto* item = dynamic_cast<TMenuItem*>(child); item && item->FParent == this)
        item->SetMenuIndex(order);
}

void TMenuItem::Loaded()
{
    inherited::Loaded();
    // After reading, the action only fills properties still at their defaults. Then a rebuild held
    // back during reading runs.
    if (TBasicAction* action = Action())
        ActionChange(action, true);
    if (FStreamedRebuild) {
        FStreamedRebuild = false;
        RebuildHandle();
    }
}

// ---- TMenuActionLink ----

TContainedAction* TMenuActionLink::ContainedAction() const { return dynamic_cast<TContainedAction*>(FAction); }

// Linking applies only to TCustomAction actions. Each Is*Linked below also needs the item's value
// to equal the action's, so a property changed by hand stops following the action.
bool TMenuActionLink::DefaultIsLinked() { return TActionLink::DefaultIsLinked() && dynamic_cast<TCustomAction*>(FAction); }

bool TMenuActionLink::IsCaptionLinked()
{
    // Captions are compared without hotkey markers and case, so a hotkey added by
    // InternalRethinkHotkeys does not unlink the caption.
    return DefaultIsLinked() && AnsiSameCaption(FClient->Caption(), ContainedAction()->Caption());
}
bool TMenuActionLink::IsCheckedLinked() { return DefaultIsLinked() && FClient->Checked() == ContainedAction()->Checked(); }
bool TMenuActionLink::IsEnabledLinked() { return DefaultIsLinked() && FClient->Enabled() == ContainedAction()->Enabled(); }
bool TMenuActionLink::IsGroupIndexLinked()
{
    // The group index follows the action only for radio items.
    return DefaultIsLinked() && FClient->RadioItem() && FClient->GroupIndex() == ContainedAction()->GroupIndex();
}
bool TMenuActionLink::IsHelpContextLinked()
{
    return DefaultIsLinked() && FClient->HelpContext() == ContainedAction()->HelpContext();
}
bool TMenuActionLink::IsHintLinked() { return DefaultIsLinked() && FClient->Hint() == ContainedAction()->Hint(); }
bool TMenuActionLink::IsImageIndexLinked()
{
    return DefaultIsLinked() && FClient->ImageIndex() == ContainedAction()->ImageIndex();
}
bool TMenuActionLink::IsShortCutLinked() { return DefaultIsLinked() && FClient->ShortCut() == ContainedAction()->ShortCut(); }
bool TMenuActionLink::IsVisibleLinked() { return DefaultIsLinked() && FClient->Visible() == ContainedAction()->Visible(); }
// OnExecute is linked only while OnClick is still the handler bound to this action.
bool TMenuActionLink::IsOnExecuteLinked() { return DefaultIsLinked() && IsActionHandler(FClient->OnClick, FAction); }
bool TMenuActionLink::IsAutoCheckLinked()
{
    return DefaultIsLinked() && FClient->AutoCheck() == ContainedAction()->AutoCheck();
}

void TMenuActionLink::SetAutoCheck(bool v)
{
    // Each setter below forwards only while the matching Is*Linked holds.
    if (IsAutoCheckLinked())
        FClient->SetAutoCheck(v);
}
void TMenuActionLink::SetCaption(const QString& v)
{
    if (IsCaptionLinked())
        FClient->SetCaption(v);
}
void TMenuActionLink::SetChecked(bool v)
{
    if (IsCheckedLinked())
        FClient->SetChecked(v);
}
void TMenuActionLink::SetEnabled(bool v)
{
    if (IsEnabledLinked())
        FClient->SetEnabled(v);
}
void TMenuActionLink::SetHelpContext(int32_t v)
{
    if (IsHelpContextLinked())
        FClient->SetHelpContext(v);
}
void TMenuActionLink::SetHint(const QString& v)
{
    if (IsHintLinked())
        FClient->SetHint(v);
}
void TMenuActionLink::SetImageIndex(int32_t v)
{
    if (IsImageIndexLinked())
        FClient->SetImageIndex(v);
}
void TMenuActionLink::SetShortCut(TShortCut v)
{
    if (IsShortCutLinked())
        FClient->SetShortCut(v);
}
void TMenuActionLink::SetVisible(bool v)
{
    if (IsVisibleLinked())
        FClient->SetVisible(v);
}
void TMenuActionLink::SetOnExecute(const TActionNotifyEvent& handler)
{
    if (IsOnExecuteLinked())
        FClient->OnClick = TMenuActionExecuteHandler{FAction, handler};
}

// ---- TMenu ----

void TMenu::DeclareProperties(TPropertyList& p)
{
    p.Object("Images", &TMenu::Images, &TMenu::SetImages);
    p.Boolean("OwnerDraw", &TMenu::OwnerDraw, &TMenu::SetOwnerDraw).Default(0);
    p.Boolean("ParentBiDiMode", &TMenu::ParentBiDiMode, &TMenu::SetParentBiDiMode).Default(1);
    p.Enum("AutoHotkeys", &TMenu::AutoHotkeys, &TMenu::SetAutoHotkeys, AutoFlagNames()).Default(maAutomatic);
    p.Enum("AutoLineReduction", &TMenu::AutoLineReduction, &TMenu::SetAutoLineReduction, AutoFlagNames())
        .Default(maAutomatic);
    p.Method("OnChange", &TMenu::OnChange);
}

TMenu::TMenu(TComponent* owner) : TComponent(owner), FBiDiMode(bdLeftToRight)
{
    // The root is owned by the menu, sends its changes to MenuChanged, carries FMenu (which
    // GetParentMenu and Handle look for) and starts automatic rather than maParent.
    FItems = new TMenuItem(this);
    FItems->FOnChange = [this](TObject* sender, TMenuItem* source, bool rebuild) { MenuChanged(sender, source, rebuild); };
    FItems->FMenu = this;
    FItems->FAutoHotkeys = maAutomatic;
    FItems->FAutoLineReduction = maAutomatic;
}

TMenu::~TMenu()
{
    // Set first so MenuChanged stays silent while the tree is torn down.
    FDestroying = true;
    delete FItems;
    FItems = nullptr;
}

HMENU TMenu::GetHandle() { return FItems->Handle(); }

void TMenu::SetWindowHandle(HWND wnd)
{
    FWindowHandle = wnd;
    // The menu image is refreshed for the new window, or left alone when wnd is 0.
    UpdateImage();
}

void TMenu::SetImages(TCustomImageList* v)
{
    if (v == FImages)
        return;
    FImages = v;
    if (v)
        v->FreeNotification(this);
    UpdateItems();
}

void TMenu::SetOwnerDraw(bool v)
{
    FOwnerDraw = v;
    // Rebuilds even when the value is unchanged.
    UpdateItems();
}

void TMenu::SetBiDiMode(TBiDiMode v)
{
    FBiDiMode = v;
    // An explicit mode stops following the parent.
    FParentBiDiMode = false;
}

bool TMenu::IsRightToLeft() const { return IsMiddleEastLocale() && FBiDiMode != bdLeftToRight; }

// maParent on the root reads and is stored as maAutomatic.
TMenuAutoFlag TMenu::AutoHotkeys() const { return FItems->FAutoHotkeys == maManual ? maManual : maAutomatic; }
void TMenu::SetAutoHotkeys(TMenuAutoFlag v) { FItems->SetAutoHotkeys(v == maManual ? maManual : maAutomatic); }
TMenuAutoFlag TMenu::AutoLineReduction() const { return FItems->FAutoLineReduction == maManual ? maManual : maAutomatic; }
void TMenu::SetAutoLineReduction(TMenuAutoFlag v) { FItems->SetAutoLineReduction(v == maManual ? maManual : maAutomatic); }

TMenuItem* TMenu::FindItem(uintptr_t value, TFindItemKind kind)
{
    // Neither "no shortcut" nor "no handle" names an item.
    if (value == 0 && kind != fkCommand)
        return nullptr;
    // Walks the top-level items in merged order, testing each one and then its subtree depth
    // first; the first match wins and the root itself is never tested.
    auto matches = [&](const TMenuItem* item) {
        switch (kind) {
        case fkCommand: return item->FCommand == value;
        case fkHandle: return item->FHandle == value;
        case fkShortCut: return item->FShortCut == value;
        }
        return false;
    };
    std::function<TMenuItem*(TMenuItem*)> below = [&](TMenuItem* item) -> TMenuItem* {
        for (TMenuItem* child : item->FItems) {
            if (matches(child))
                return child;
            if (TMenuItem* found = below(child))
                return found;
        }
        return nullptr;
    };
    TMenuItem* found = nullptr;
    IterateMenus(
        [&](TMenuItem* item) {
            found = matches(item) ? item : below(item);
            return found != nullptr;
        },
        FItems->FMerged, FItems);
    return found;
}

bool TMenu::DispatchCommand(uint16_t command)
{
    TMenuItem* item = FindItem(command, fkCommand);
    if (!item)
        return false;
    item->Click();
    return true;
}

int32_t TMenu::GetHelpContext(uintptr_t value, bool byCommand)
{
    // Climbs from the found item through its parents, the root included; 0 when nothing is found
    // or no context is set.
    for (TMenuItem* item = FindItem(value, byCommand ? fkCommand : fkHandle); item; item = item->FParent)
        if (item->FHelpContext != 0)
            return item->FHelpContext;
    return 0;
}

bool TMenu::IsShortCut(TMessage& message)
{
    // Disabled: an item on the chain is disabled. Clicked: the chain is enabled and the shortcut
    // stayed put. ShortCutMoved: updating actions changed which item holds the shortcut.
    // ShortCutFreed: no item holds it any more.
    enum TState { Disabled, Clicked, ShortCutMoved, ShortCutFreed };
    const TShortCut shortCut = ShortCutFromMessage(message);
    TMenuItem* root = FItems;
    // If the root item is destroyed while actions update, root becomes null, which ends the loop
    // below.
    TStackedItem stackedRoot(root);
    TMenuItem* shortCutItem = nullptr;
    // The chain from the root down to the item at the level (0: the shortcut item): the actions
    // of each enabled item's children are updated, which may move or free the shortcut.
    std::function<TState(TMenuItem*&, int)> evaluate = [&](TMenuItem*& item, int level) -> TState {
        TStackedItem stackedItem(item);
        TState state = Clicked;
        TMenuItem* parent = item->FParent;
        if (parent) {
            TStackedItem stackedParent(parent);
            // The parent is evaluated first, so actions are updated from the root downwards before
            // this level is checked.
            state = evaluate(parent, level + 1);
            if (state == Disabled || state == ShortCutFreed)
                return state;
            // After a move, the shortcut is found again and level steps are taken up from it. If
            // that does not land under the same parent, the chain changed and the whole search
            // starts over.
            if (state == ShortCutMoved) {
                if (!shortCutItem || shortCutItem->FShortCut != shortCut) {
                    shortCutItem = root ? FindItem(shortCut, fkShortCut) : nullptr;
                    if (!shortCutItem)
                        return ShortCutFreed;
                }
                item = shortCutItem;
                for (int i = 0; i < level && item; ++i)
                    item = item->FParent;
                if (!item || item->FParent != parent)
                    return ShortCutMoved;
                if (level == 0)
                    state = Clicked;
            }
        }
        if (!item)
            return ShortCutMoved;
        if (!item->FEnabled)
            return Disabled;
        item->InitiateActions();
        // Also marked moved when no holder is known, or when a holder above the shortcut item no
        // longer carries the shortcut.
        if (!shortCutItem || (item != shortCutItem && shortCutItem->FShortCut != shortCut))
            state = ShortCutMoved;
        return state;
    };
    TState state = Clicked;
    // Repeats while updates keep moving the shortcut and the root still exists.
    do {
        shortCutItem = FindItem(shortCut, fkShortCut);
        if (!shortCutItem)
            break;
        TMenuItem* item = shortCutItem;
        state = evaluate(item, 0);
    } while (root && state == ShortCutMoved);
    // True when some item holds the shortcut after the updates, or when the root went away during
    // them.
    return shortCutItem != nullptr || root == nullptr;
}

// The item belongs to the menu as owner but is not inserted anywhere.
TMenuItem* TMenu::CreateMenuItem() { return new TMenuItem(this); }

void TMenu::GetChildren(const std::function<void(TComponent*)>& proc, TComponent* root) { FItems->GetChildren(proc, root); }

void TMenu::Loaded()
{
    inherited::Loaded();
    // OnChange fires once after loading, with a null source.
    DoChange(nullptr, false);
}

void TMenu::DoChange(TMenuItem* source, bool rebuild)
{
    if (OnChange)
        OnChange(this, source, rebuild);
}

void TMenu::MenuChanged(TObject*, TMenuItem* source, bool rebuild)
{
    // Changes are swallowed while the menu is being loaded or destroyed.
    if ((ComponentState() & csLoading) || FDestroying)
        return;
    DoChange(source, rebuild);
}

void TMenu::Notification(TComponent* component, TOperation operation)
{
    inherited::Notification(component, operation);
    if (operation == opRemove && component == FImages)
        SetImages(nullptr);
}

void TMenu::UpdateItems()
{
    if (FItems)
        FItems->UpdateItems();
}

bool TMenu::UpdateImage()
{
    // Builds a text image of the top-level entries: each title followed by '$', '@' or '#' for the
    // disabled, break and grayed states, then ';', capped at 512 characters. True when it differs
    // from the stored one, or when the stored one is empty.
    if (!FWindowHandle)
        return false;
    const HMENU menu = Handle();
    QString image;
    const int count = GetMenuItemCount(menu);
    for (int i = 0; i < count && image.size() < 507; ++i) {
        // Asked for the length with a null buffer first, then read into a buffer with room for the
        // terminating zero.
        std::vector<char16_t> title(size_t(GetMenuString(menu, UINT(i), nullptr, 0, MF_BYPOSITION)) + 1);
        GetMenuString(menu, UINT(i), title.data(), int32_t(title.size()), MF_BYPOSITION);
        image += QString::fromUtf16(title.data());
        const UINT state = GetMenuState(menu, UINT(i), MF_BYPOSITION);
        if (state & MF_DISABLED)
            image += u'$';
        if (state & MFT_MENUBREAK)
            image += u'@';
        if (state & MF_GRAYED)
            image += u'#';
        image += u';';
    }
    image.truncate(512);
    if (!FMenuImage.isEmpty() && FMenuImage == image)
        return false;
    FMenuImage = image;
    return true;
}

// ---- TMainMenu ----

void TMainMenu::DeclareProperties(TPropertyList& p)
{
    p.Boolean("AutoMerge", &TMainMenu::GetAutoMerge, &TMainMenu::SetAutoMerge).Default(0);
}

// A null menu unmerges.
void TMainMenu::Merge(TMainMenu* menu) { FItems->MergeWith(menu ? menu->Items() : nullptr); }

void TMainMenu::Unmerge(TMainMenu* menu)
{
    // Unmerges only when the given menu is the one currently merged in.
    if (menu && FItems->Merged() == menu->Items())
        FItems->MergeWith(nullptr);
}

void TMainMenu::SetAutoMerge(bool v)
{
    if (v == AutoMerge)
        return;
    AutoMerge = v;
    // The window is told only while the menu is attached to one.
    if (FWindowHandle)
        SendMessage(FWindowHandle, CM_MENUCHANGED, 0, 0);
}

HMENU TMainMenu::GetHandle() { return inherited::GetHandle(); }

namespace {
// The top-level widget of the form behind a window handle.
QWidget* FormWidget(HWND wnd)
{
    auto* form = dynamic_cast<TForm*>(ObjectFromHWND(wnd));
    return form ? form->Window().Widget() : nullptr;
}
} // namespace

void TMainMenu::SetWindowHandle(HWND wnd)
{
    const HWND old = FWindowHandle;
    inherited::SetWindowHandle(wnd);
    // The bar is taken off the previous form, then the root's native menu is put on the new one.
    if (old && old != wnd)
        Ui::SetWindowMenuBar(FormWidget(old), nullptr);
    if (wnd)
        Ui::SetWindowMenuBar(FormWidget(wnd), reinterpret_cast<QMenu*>(Handle()));
}

void TMainMenu::MenuChanged(TObject* sender, TMenuItem* source, bool rebuild)
{
    if (FWindowHandle && !FDestroying) {
        UpdateImage(); // a changed image asks for a redraw of the bar, which Qt does by itself
        // A change of the root itself (null source) also notifies the window.
        if (!source)
            SendMessage(FWindowHandle, CM_MENUCHANGED, 0, 0);
    }
    inherited::MenuChanged(sender, source, rebuild);
}

void TMainMenu::ItemChanged()
{
    // Reached when a change climbs to the root of the tree: refreshes the image and notifies
    // OnChange and the window with a null source.
    MenuChanged(nullptr, nullptr, false);
    if (FWindowHandle && !FDestroying)
        SendMessage(FWindowHandle, CM_MENUCHANGED, 0, 0);
}

// ---- TPopupMenu ----

void TPopupMenu::DeclareProperties(TPropertyList& p)
{
    static const TEnumNames alignments(QStringLiteral("TPopupAlignment"), {"paLeft", "paRight", "paCenter"});
    static const TEnumNames buttons(QStringLiteral("TTrackButton"), {"tbRightButton", "tbLeftButton"});
    p.Enum("Alignment", &TPopupMenu::Alignment, &TPopupMenu::SetAlignment, alignments).Default(paLeft);
    p.Boolean("AutoPopup", &TPopupMenu::GetAutoPopup, &TPopupMenu::SetAutoPopup).Default(1);
    p.Integer("HelpContext", &TPopupMenu::HelpContext, &TPopupMenu::SetHelpContext).Default(0);
    p.Enum("TrackButton", &TPopupMenu::TrackButton, &TPopupMenu::SetTrackButton, buttons).Default(tbRightButton);
    p.Method("OnPopup", &TPopupMenu::OnPopup);
}

TPopupMenu::TPopupMenu(TComponent* owner) : TPopupMenuBase(owner)
{
    // A click on the root fires OnPopup; the menu also registers itself in the list that PopupList
    // returns.
    FItems->OnClick = [this](TObject* sender) { DoPopup(sender); };
    AutoPopup = true;
    Popups().push_back(this);
}

TPopupMenu::~TPopupMenu()
{
    auto& list = Popups();
    list.erase(std::remove(list.begin(), list.end(), this), list.end());
}

int32_t TPopupMenu::HelpContext() const { return FItems->HelpContext(); }
void TPopupMenu::SetHelpContext(int32_t v) { FItems->SetHelpContext(v); }

int32_t TPopupMenu::GetHelpContext(uintptr_t value, bool byCommand)
{
    // HasHandle is checked first, since Handle would otherwise build the native menu just to
    // compare it.
    if (!byCommand && FItems->HasHandle() && FItems->Handle() == value)
        return HelpContext();
    return inherited::GetHelpContext(value, byCommand);
}

void TPopupMenu::DoPopup(TObject* sender)
{
    if (OnPopup)
        OnPopup(sender);
}

void TPopupMenu::Popup(int32_t x, int32_t y)
{
    FPopupPoint = {x, y};
    // OnPopup runs first so that handlers can change the items. Hotkeys and lines are then
    // rethought per the flags, and the native menu is rebuilt before tracking.
    DoPopup(this);
    FItems->InternalRethinkHotkeys(false);
    FItems->InternalRethinkLines(false);
    FItems->RebuildHandle();
    UINT flags = FAlignment == paRight ? TPM_RIGHTALIGN : FAlignment == paCenter ? TPM_CENTERALIGN : 0;
    flags |= FTrackButton == tbRightButton ? TPM_RIGHTBUTTON : TPM_LEFTBUTTON;
    flags |= UINT(FMenuAnimation) << 10;
    // The list's window is always 0: the active form shows the menu.
    TrackPopupMenu(FItems->Handle(), flags, x, y, 0, 0, nullptr);
}

void TPopupMenu::PopupFromCursorPos()
{
    const QPoint p = QCursor::pos();
    Popup(p.x(), p.y());
}

// ---- unit functions ----

const std::vector<TPopupMenu*>& PopupList() { return Popups(); }

TMenuItem* NewLine()
{
    // An item without an owner and with the separator caption; the caller inserts it and owns it.
    auto* item = new TMenuItem(nullptr);
    item->SetCaption(LineCaption());
    return item;
}

bool MenuCommandInUse(uint16_t command)
{
    const std::vector<bool>& pool = CommandPool();
    // Identifiers beyond the pool have never been handed out.
    return command < pool.size() && pool[command];
}

void RegisterMenuClasses()
{
    RegisterClass<TMenuItem>();
    RegisterClass<TMainMenu>();
    RegisterClass<TPopupMenu>();
}
