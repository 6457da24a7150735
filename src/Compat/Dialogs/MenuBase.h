// TMenu: what a main menu and a popup menu share (the root item, the window, the images, the
// search over the items), declared apart from the items so that the controls can name menus.
// The items and the menu classes themselves are in Menus.h. Main thread.
#pragma once

#include "Compat/WinApi/Menus.h"
#include "Compat/WinApi/Windows.h"
#include "Platform/Rtl/Persistent.h"

#include <cstdint>
#include <functional>
#include <memory>

class TMenuItem;
class TCustomImageList;
class TChangeLink;
enum TBiDiMode : uint8_t;

// How an item's (or a menu's) automatic hotkeys and line reduction are decided; a menu takes
// only the first two.
enum TMenuItemAutoFlag : uint8_t { maAutomatic, maManual, maParent };
using TMenuAutoFlag = TMenuItemAutoFlag;
enum TFindItemKind : uint8_t { fkCommand, fkHandle, fkShortCut };

// Sender, the changed item (nil for the menu's own root), whether native menus were rebuilt.
using TMenuChangeEvent = std::function<void(TObject* sender, TMenuItem* source, bool rebuild)>;

class TMenu : public TComponent {
public:
    using inherited = TComponent;
    const TClassInfo* ClassType() const override { return ClassOf<TMenu>(); }
    static void DeclareProperties(TPropertyList& p);
    explicit TMenu(TComponent* owner = nullptr);
    ~TMenu() override;

    // The root item: created and owned by the menu.
    TMenuItem* Items() const { return FItems; }
    // The native menu of the root (built on first use).
    HMENU Handle() { return GetHandle(); }
    virtual HMENU GetHandle();
    // The window that shows the menu; 0 detaches it.
    HWND WindowHandle() const { return FWindowHandle; }
    virtual void SetWindowHandle(HWND wnd);

    TCustomImageList* Images() const { return FImages; }
    void SetImages(TCustomImageList* v);
    bool OwnerDraw() const { return FOwnerDraw; }
    void SetOwnerDraw(bool v);
    TBiDiMode BiDiMode() const { return FBiDiMode; }
    void SetBiDiMode(TBiDiMode v);
    bool ParentBiDiMode() const { return FParentBiDiMode; }
    void SetParentBiDiMode(bool v) { FParentBiDiMode = v; }
    // True on a Middle-East locale when BiDiMode is not left to right.
    bool IsRightToLeft() const;
    // The root item's flags (maParent reads as maAutomatic).
    TMenuAutoFlag AutoHotkeys() const;
    void SetAutoHotkeys(TMenuAutoFlag v);
    TMenuAutoFlag AutoLineReduction() const;
    void SetAutoLineReduction(TMenuAutoFlag v);

    // Depth first over the root's children in merged order, then the plain children below.
    TMenuItem* FindItem(uintptr_t value, TFindItemKind kind);
    // Clicks the item with the command; False when there is none.
    bool DispatchCommand(uint16_t command);
    // The first non-zero help context from the item up (by command, else by native handle).
    virtual int32_t GetHelpContext(uintptr_t value, bool byCommand);
    // Whether an item has the key message's shortcut (its ancestors' actions are updated; no item
    // is clicked: the native item's key sequence runs it).
    virtual bool IsShortCut(TMessage& message);
    // A new item owned by the menu.
    TMenuItem* CreateMenuItem();

    TMenuChangeEvent OnChange;

    void GetChildren(const std::function<void(TComponent*)>& proc, TComponent* root) override;
    void Loaded() override;

protected:
    friend class TMenuItem;
    virtual void DoChange(TMenuItem* source, bool rebuild);
    // The root item's change handler.
    virtual void MenuChanged(TObject* sender, TMenuItem* source, bool rebuild);
    void Notification(TComponent* component, TOperation operation) override;
    // Rebuilds every native menu of the tree (images or owner-draw changed).
    void UpdateItems();
    // Refreshes the text image of the top-level native items; True when it changed.
    bool UpdateImage();

    TMenuItem* FItems = nullptr;
    HWND FWindowHandle = 0;
    bool FOwnerDraw = false;
    TBiDiMode FBiDiMode;
    bool FParentBiDiMode = true;
    TCustomImageList* FImages = nullptr;
    QString FMenuImage;
    bool FDestroying = false;
};
