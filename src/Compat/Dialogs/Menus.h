// Menus: the tree of TMenuItem under a TMainMenu (a form's menu bar) or a TPopupMenu (a context
// menu), shown through native menus (Compat/WinApi/Menus.h on Qt). The tree is the model: every
// change rebuilds the native menu of the parent, except the checked and enabled states, which are
// pushed into the native item by its command. A chosen native item clicks its tree item; an
// item's key sequence is its native item's, so a shortcut runs through Qt's shortcut map once.
// Automatic hotkeys and separator reduction run on a submenu before its native menu is filled.
// Main thread.
#pragma once

#include "Compat/Controls/ActnList.h"
#include "Compat/Controls/Controls.h"
#include "Compat/Dialogs/Hotkeys.h"
#include "Compat/Dialogs/MenuBase.h"
#include "Compat/Dialogs/ShortCutTexts.h"

#include <functional>
#include <memory>
#include <vector>

class TMenuItem;
class TMenuActionLink;

enum TMenuBreak : uint8_t { mbNone, mbBreak, mbBarBreak };
enum TPopupAlignment : uint8_t { paLeft, paRight, paCenter };
enum TTrackButton : uint8_t { tbRightButton, tbLeftButton };
enum TMenuAnimations : uint8_t { maLeftToRight = 1, maRightToLeft = 2, maTopToBottom = 4, maBottomToTop = 8, maNone = 16 };
using TMenuAnimation = uint8_t;

// Raised for a wrong use of the tree; the tree is unchanged then.
class EMenuError : public Exception {
public:
    using Exception::Exception;
};

// An item's click target: a chosen native item calls it for as long as the item lives.
class TMenuDelegate : public TMenuItemTarget {
public:
    explicit TMenuDelegate(TMenuItem* owner) : FOwner(owner) {}
    void DispatchItem(QAction* sender) override;

private:
    TMenuItem* FOwner;
};

class TMenuItem : public TComponent {
public:
    using inherited = TComponent;
    const TClassInfo* ClassType() const override { return ClassOf<TMenuItem>(); }
    static void DeclareProperties(TPropertyList& p);
    explicit TMenuItem(TComponent* owner = nullptr);
    ~TMenuItem() override;

    // ---- the tree ----
    // Raises "Menu inserted twice" for an item that has a parent; raises the item's group index
    // to the one before it; the group index error when a later group would stand before it.
    void Insert(int index, TMenuItem* item);
    void Add(TMenuItem* item) { Insert(Count(), item); }
    void Add(const std::vector<TMenuItem*>& items);
    // "Menu index out of range" outside the children.
    void Delete(int index);
    // "Sub-menu is not in menu" for an item that is no child.
    void Remove(TMenuItem* item);
    // Frees the children, the last first.
    void Clear();
    int IndexOf(const TMenuItem* item) const;
    int Count() const { return int(FItems.size()); }
    // "Menu index out of range" without children; an index outside raises the list's error.
    TMenuItem* Items(int index) const;
    // The first child whose caption is the same without hotkey markers and case.
    TMenuItem* Find(const QString& caption) const;
    TMenuItem* Parent() const { return FParent; }
    // The position in the parent, -1 without one; setting it clamps to the children.
    int MenuIndex() const;
    void SetMenuIndex(int value);
    // The menu of the root item above.
    TMenu* GetParentMenu() const;
    // SubMenuImages of the nearest ancestor that has them, else the menu's Images.
    TCustomImageList* GetImageList() const;
    bool IsLine() const { return FCaption == QStringLiteral("-"); }

    // ---- properties ----
    const QString& Caption() const { return FCaption; }
    void SetCaption(const QString& v);
    bool Checked() const { return FChecked; }
    void SetChecked(bool v);
    bool Enabled() const { return FEnabled; }
    void SetEnabled(bool v);
    bool Default() const { return FDefault; }
    void SetDefault(bool v);
    bool RadioItem() const { return FRadioItem; }
    void SetRadioItem(bool v);
    bool Visible() const { return FVisible; }
    void SetVisible(bool v);
    uint8_t GroupIndex() const { return FGroupIndex; }
    void SetGroupIndex(uint8_t v);
    int32_t ImageIndex() const { return FImageIndex; }
    void SetImageIndex(int32_t v);
    TMenuBreak Break() const { return FBreak; }
    void SetBreak(TMenuBreak v);
    TMenuItemAutoFlag AutoHotkeys() const { return FAutoHotkeys; }
    void SetAutoHotkeys(TMenuItemAutoFlag v);
    TMenuItemAutoFlag AutoLineReduction() const { return FAutoLineReduction; }
    void SetAutoLineReduction(TMenuItemAutoFlag v);
    // Stored with Ctrl and Command exchanged: Ctrl+X becomes Command+X, Command+X becomes Ctrl+X,
    // Ctrl+Command+X becomes Command+X.
    TShortCut ShortCut() const { return FShortCut; }
    void SetShortCut(TShortCut v);
    // The form-file "ShortCutText": read through TextToShortCut.
    QString ShortCutText() const { return ShortCutToText(FShortCut); }
    void SetShortCutText(const QString& v) { SetShortCut(TextToShortCut(v)); }
    TCustomImageList* SubMenuImages() const { return FSubMenuImages; }
    void SetSubMenuImages(TCustomImageList* v);
    int32_t HelpContext() const { return FHelpContext; }
    void SetHelpContext(int32_t v) { FHelpContext = v; }
    const QString& Hint() const { return FHint; }
    void SetHint(const QString& v) { FHint = v; }
    bool AutoCheck() const { return FAutoCheck; }
    void SetAutoCheck(bool v) { FAutoCheck = v; }
    uint16_t Command() const { return FCommand; }
    TBasicAction* Action() const;
    void SetAction(TBasicAction* action);
    TMenuActionLink* ActionLink() const { return FActionLink.get(); }
    std::function<void(TObject*)> OnClick;

    // The native menu of the children (built on first use; "Out of system resources" when the
    // platform gives none).
    HMENU Handle();
    bool HasHandle() const { return FHandle != 0; }

    // ---- behaviour ----
    // Disabled: nothing. AutoCheck toggles (unless the action does); then OnClick when it is not
    // the action's handler, else the action through the link, else OnClick.
    virtual void Click();
    virtual void InitiateAction();
    virtual void MenuChanged(bool rebuild);
    // Shows another item's children in place of the groups of this item's children that they
    // share (nil ends the merge).
    void MergeWith(TMenuItem* menu);
    TMenuItem* Merged() const { return FMerged; }
    void RebuildHandle();
    void UpdateItems();

    // ---- automatic hotkeys and separator lines ----
    bool InternalRethinkHotkeys(bool force);
    bool InternalRethinkLines(bool force);
    bool RethinkHotkeys();
    bool RethinkLines();
    int InsertNewLineBefore(TMenuItem* item);
    int InsertNewLineAfter(TMenuItem* item);
    int NewTopLine();
    int NewBottomLine();

    // ---- form files ----
    void GetChildren(const std::function<void(TComponent*)>& proc, TComponent* root) override;
    bool HasParent() const override { return true; }
    TComponent* GetParentComponent() const override;
    void SetParentComponent(TComponent* parent) override;
    void SetChildOrder(TComponent* child, int order);
    void Loaded() override;

protected:
    friend class TMenu;
    friend class TMenuActionLink;
    void Notification(TComponent* component, TOperation operation) override;
    virtual void ActionChange(TObject* sender, bool checkDefaults);
    // Each child's change handler: rebuilds and passes the change up.
    void SubItemChanged(TObject* sender, TMenuItem* source, bool rebuild);
    void VerifyGroupIndex(int position, uint8_t value);
    void TurnSiblingsOff();
    void PopulateMenu();
    void AppendTo(HMENU menu, bool rightToLeft);
    void InitiateActions();
    bool EffectiveAutoHotkeys() const;
    bool EffectiveAutoLineReduction() const;
    int InsertNewLine(bool before, TMenuItem* item);

private:
    std::unique_ptr<TMenuDelegate> FDelegate;
    QString FCaption;
    bool FChecked = false;
    bool FEnabled = true;
    bool FDefault = false;
    TMenuItemAutoFlag FAutoHotkeys = maParent;
    TMenuItemAutoFlag FAutoLineReduction = maParent;
    bool FRadioItem = false;
    bool FVisible = true;
    uint8_t FGroupIndex = 0;
    int32_t FImageIndex = -1;
    std::unique_ptr<TMenuActionLink> FActionLink;
    TMenuBreak FBreak = mbNone;
    uint16_t FCommand = 0;
    int32_t FHelpContext = 0;
    QString FHint;
    std::vector<TMenuItem*> FItems;
    TShortCut FShortCut = 0;
    TMenuItem* FParent = nullptr;
    TMenuItem* FMerged = nullptr;
    TMenuItem* FMergedWith = nullptr;
    TMenu* FMenu = nullptr;
    bool FStreamedRebuild = false;
    bool FDestroying = false;
    TCustomImageList* FSubMenuImages = nullptr;
    TMenuChangeEvent FOnChange;
    bool FAutoCheck = false;
    HMENU FHandle = 0;
};

// The link of a menu item to its action: each property follows the action while the item still
// shows the action's value.
class TMenuActionLink : public TActionLink {
public:
    explicit TMenuActionLink(TMenuItem* client) : TActionLink(client), FClient(client) {}
    TMenuItem* Client() const { return FClient; }
    bool DefaultIsLinked() override;
    bool IsCaptionLinked() override;
    bool IsCheckedLinked() override;
    bool IsEnabledLinked() override;
    bool IsGroupIndexLinked() override;
    bool IsHelpContextLinked() override;
    bool IsHintLinked() override;
    bool IsImageIndexLinked() override;
    bool IsShortCutLinked() override;
    bool IsVisibleLinked() override;
    bool IsOnExecuteLinked() override;
    virtual bool IsAutoCheckLinked();
    void SetAutoCheck(bool v) override;
    void SetCaption(const QString& v) override;
    void SetChecked(bool v) override;
    void SetEnabled(bool v) override;
    void SetHelpContext(int32_t v) override;
    void SetHint(const QString& v) override;
    void SetImageIndex(int32_t v) override;
    void SetShortCut(TShortCut v) override;
    void SetVisible(bool v) override;
    void SetOnExecute(const TActionNotifyEvent& handler) override;

private:
    TContainedAction* ContainedAction() const;
    TMenuItem* FClient;
};

// An item's click handler taken from its action: it runs the action's execute handler, and
// marks the handler as the action's own.
struct TMenuActionExecuteHandler {
    const TBasicAction* Action;
    TActionNotifyEvent Handler;
    void operator()(TObject* sender) const
    {
        if (Handler)
            Handler(sender);
    }
};

class TMainMenu : public TMainMenuBase {
public:
    using inherited = TMainMenuBase;
    const TClassInfo* ClassType() const override { return ClassOf<TMainMenu>(); }
    static void DeclareProperties(TPropertyList& p);
    explicit TMainMenu(TComponent* owner = nullptr) : TMainMenuBase(owner) {}

    // Shows the other menu's groups in place of this menu's same groups (nil ends it).
    void Merge(TMainMenu* menu);
    void Unmerge(TMainMenu* menu);
    bool GetAutoMerge() const { return AutoMerge; }
    void SetAutoMerge(bool v);
    HMENU GetHandle() override;
    void SetWindowHandle(HWND wnd) override;
    // A change that reached the root item: the window installs the menu again.
    void ItemChanged();

protected:
    void MenuChanged(TObject* sender, TMenuItem* source, bool rebuild) override;
};

class TPopupMenu : public TPopupMenuBase {
public:
    using inherited = TPopupMenuBase;
    const TClassInfo* ClassType() const override { return ClassOf<TPopupMenu>(); }
    static void DeclareProperties(TPropertyList& p);
    explicit TPopupMenu(TComponent* owner = nullptr);
    ~TPopupMenu() override;

    // OnPopup, the automatic hotkeys and lines, a rebuild, then the menu at the screen point until
    // it closes (a chosen item is clicked meanwhile).
    void Popup(int32_t x, int32_t y) override;
    void PopupFromCursorPos();
    void CloseMenu() {}
    TPoint PopupPoint() const { return FPopupPoint; }
    TPopupAlignment Alignment() const { return FAlignment; }
    void SetAlignment(TPopupAlignment v) { FAlignment = v; }
    TTrackButton TrackButton() const { return FTrackButton; }
    void SetTrackButton(TTrackButton v) { FTrackButton = v; }
    TMenuAnimation MenuAnimation() const { return FMenuAnimation; }
    void SetMenuAnimation(TMenuAnimation v) { FMenuAnimation = v; }
    bool GetAutoPopup() const { return AutoPopup; }
    void SetAutoPopup(bool v) { AutoPopup = v; }
    int32_t HelpContext() const;
    void SetHelpContext(int32_t v);
    int32_t GetHelpContext(uintptr_t value, bool byCommand) override;
    std::function<void(TObject*)> OnPopup;

protected:
    virtual void DoPopup(TObject* sender);

private:
    TPoint FPopupPoint{-1, -1};
    TPopupAlignment FAlignment = paLeft;
    TTrackButton FTrackButton = tbRightButton;
    TMenuAnimation FMenuAnimation = 0;
};

// Every live popup menu.
const std::vector<TPopupMenu*>& PopupList();
// A new item without owner whose caption is "-".
TMenuItem* NewLine();
// The command identifiers in use (tests: whether a number is taken).
bool MenuCommandInUse(uint16_t command);

// Makes the menu classes known to the component streams.
void RegisterMenuClasses();
