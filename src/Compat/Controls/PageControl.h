// The page control: a windowed control with a strip of tabs and one page per tab. Each page is
// a TTabSheet, the tab item in the strip, which holds its controls in a content panel shown below
// (or above) the strip while the page is active. The page control lays the tabs out itself:
// single line, full size, several rows, or dots. Main thread only.
#pragma once

#include "Compat/Controls/TextControls.h"
#include "Compat/Graphics/ImgList.h"

#include <functional>
#include <memory>

class TPageControl;

enum TTabStyle : uint8_t { tsTabs, tsButtons, tsFlatButtons };
enum TTabPosition : uint8_t { tpTop, tpBottom, tpLeft, tpRight, tpNone, tpDots };
enum class TTabTransition : uint8_t { None, Slide };
enum class TTabTransitionDirection : uint8_t { Normal, Reversed };

// The vertical position a tab that does not fit is moved to (out of sight).
constexpr float TabOutOfSight = 65535;

// A page's content panel: the page's controls live here.
class TTabItemContent : public TWinControlContent {
public:
    using inherited = TWinControlContent;
    const TClassInfo* ClassType() const override { return ClassOf<TTabItemContent>(); }
    explicit TTabItemContent(TComponent* owner = nullptr) : TWinControlContent(owner) {}
};

// A tab icon at two scales: index 0 the normal and index 1 the double-resolution picture (PNG
// bytes, empty for none). A change re-applies the tab's icon.
class TCustomIconMultiResBitmap {
public:
    explicit TCustomIconMultiResBitmap(class TTabSheet* tab) : FTabItem(tab) {}
    const QByteArray& Png(int scaleIndex) const { return FPng[scaleIndex & 1]; }
    void SetPng(int scaleIndex, const QByteArray& png);
    bool IsEmpty() const { return FPng[0].isEmpty() && FPng[1].isEmpty(); }

private:
    class TTabSheet* FTabItem;
    QByteArray FPng[2];
};

class TTabSheet : public TCustomTextControl {
public:
    using inherited = TCustomTextControl;
    const TClassInfo* ClassType() const override { return ClassOf<TTabSheet>(); }
    static void DeclareProperties(TPropertyList& p);
    explicit TTabSheet(TComponent* owner = nullptr);
    ~TTabSheet() override;

    TWinControl* InsertionTarget(TVclControl* child) override;
    void SetParent(Ui::TControl* parent) override;
    void Dispatch(TMessage& message) override;
    void GetChildren(const std::function<void(TComponent*)>& proc, TComponent* root) override;
    void DefineProperties(TFiler& filer) override;

    // The nearest page control among the ancestors; setting it makes the sheet its page.
    TPageControl* PageControl() const { return FTabControl; }
    void SetPageControl(TPageControl* v);
    int32_t PageIndex() const;
    void SetPageIndex(int32_t v);
    // The tab text; hotkey markers are removed when it is set.
    QString Caption() const { return GetText(); }
    void SetCaption(const QString& v);
    bool TabVisible() const { return FTabVisible; }
    void SetTabVisible(bool v);
    bool IsSelected() const { return FIsSelected; }
    void SetIsSelected(bool v);
    bool TabAutoSize() const { return FAutoSize; }
    void SetTabAutoSize(bool v);
    int32_t ImageIndex() const { return FImageIndex; }
    void SetImageIndex(int32_t v);
    TCustomIconMultiResBitmap& CustomIcon() { return *FCustomIcon; }
    TWinControl* Content() const { return FContent; }
    // The sheet's direct child controls (those of its content panel).
    int ControlCount() const;
    TNotifyEvent OnShow;

    // The tab's natural size: text plus the tab style's text margins (computed on demand).
    float TabWidth();
    float TabHeight();
    void CalcSize();
    // Re-applies the tab's icon (from the custom icon, else the page control's image list).
    void UpdateIcon();

    using TVclControl::MouseDown;
    void MouseDown(TMouseButton button, TShiftState shift, int32_t x, int32_t y) override;

protected:
    void Paint() override;

private:
    friend class TPageControl;
    TPageControl* FTabControl = nullptr;
    TTabItemContent* FContent = nullptr;
    float FAutoWidth = 0, FAutoHeight = 0;
    bool FAutoSize = true;
    float FLeftOffset = 0, FRightOffset = 0;
    bool FIsSelected = false;
    bool FSizeCalculating = false;
    std::unique_ptr<TCustomIconMultiResBitmap> FCustomIcon;
    int32_t FImageIndex = -1;
    bool FTabVisible = true;
    TPoint FDesignSize{0, 0};
};

// The strip the tab sheets live in, in page order.
class TPageControlContent : public TWinControl {
public:
    using inherited = TWinControl;
    const TClassInfo* ClassType() const override { return ClassOf<TPageControlContent>(); }
    explicit TPageControlContent(TComponent* owner = nullptr);
    TPageControl* PageControl() const;

protected:
    void InsertChild(TVclControl* child) override;
    void RemoveChild(TVclControl* child) override;
};

class TCustomTabControl : public TWinControl {
public:
    using inherited = TWinControl;
    const TClassInfo* ClassType() const override { return ClassOf<TCustomTabControl>(); }
    explicit TCustomTabControl(TComponent* owner = nullptr) : TWinControl(owner) {}
    TTabStyle Style() const { return FStyle; }
    void SetStyle(TTabStyle v);

private:
    TTabStyle FStyle = tsTabs;
};

class TPageControl : public TCustomTabControl {
public:
    using inherited = TCustomTabControl;
    const TClassInfo* ClassType() const override { return ClassOf<TPageControl>(); }
    static void DeclareProperties(TPropertyList& p);
    explicit TPageControl(TComponent* owner = nullptr);
    ~TPageControl() override;

    TWinControl* InsertionTarget(TVclControl* child) override;
    void GetChildren(const std::function<void(TComponent*)>& proc, TComponent* root) override;
    // Tab moves through the active page's controls only.
    void GetTabOrderList(std::vector<TVclControl*>& list) override;
    void Realign() override;
    void Loaded() override;
    void Notification(TComponent* component, TOperation operation) override;

    int32_t PageCount() const;
    TTabSheet* GetTabItem(int32_t index) const;
    TTabSheet* Pages(int32_t index) const { return GetTabItem(index); }
    TTabSheet* ActivePage() const { return GetTabItem(FTabIndex); }
    void SetActivePage(TTabSheet* page);
    int32_t ActivePageIndex() const { return ActivePage() ? FTabIndex : -1; }
    // An index outside 0 … PageCount − 1 deactivates every page.
    void SetActivePageIndex(int32_t v);
    int32_t TabIndex() const { return FTabIndex; }
    void SetTabIndex(int32_t v);
    bool HasActiveTab() const { return ActivePage() != nullptr; }
    float TabHeight() const { return FTabHeight; }
    void SetTabHeight(float v);
    bool FullSize() const { return FFullSize; }
    void SetFullSize(bool v);
    bool MultiLine() const { return FMultiLine; }
    void SetMultiLine(bool v);
    TTabPosition TabPosition() const { return FTabPosition; }
    void SetTabPosition(TTabPosition v);
    TCustomImageList* Images() const { return FImages; }
    void SetImages(TCustomImageList* v);
    TPageControlContent* TabStrip() const { return FContent; }
    TWinControl* NoItemsContent() const { return FNoItemsContent; }
    // The strip's rows after the last layout.
    int32_t TabRows() const { return FRows; }
    // Whether the style fixes the tab height (then TabHeight settings are ignored).
    bool FixedTabHeight() const { return FFixedTabHeight; }
    // Applies a style's "FullSize" and "TabHeight" elements (a style element named "TabHeight"
    // holds its height as text).
    void ApplyTabStyle(Ui::TStyleElement* style);

    // The next page from current, wrapping round; with checkTabVisible only visible tabs count.
    TTabSheet* FindNextPage(TTabSheet* current, bool goForward, bool checkTabVisible) const;
    // With a slide, the new page slides in over 0.5 s (the call waits, the event loop running).
    void SetActiveTabWithTransition(TTabSheet* page, TTabTransition transition,
                                    TTabTransitionDirection direction = TTabTransitionDirection::Normal);
    bool TransitionRunning() const { return FTransitionRunning; }

    virtual void RealignTabs();
    virtual void DoChange();
    TNotifyEvent OnChange;

protected:
    void Paint(Ui::TPlatformCanvas& canvas, const QRectF& dirty) override;

private:
    friend class TPageControlContent;
    friend class TTabSheet;
    void PagesChanged();
    void PlaceContents();
    void ReapplyIcons();

    TPageControlContent* FContent = nullptr;
    TWinControl* FNoItemsContent = nullptr;
    int32_t FTabIndex = -1;
    float FTabHeight = 0;
    bool FFullSize = false;
    bool FRealigningTabs = false;
    TTabPosition FTabPosition = tpTop;
    bool FFixedTabHeight = false;
    bool FTransitionRunning = false;
    TTabSheet* FTransitionTabs[2] = {nullptr, nullptr};
    TCustomImageList* FImages = nullptr;
    std::unique_ptr<TChangeLink> FImageChangeLink;
    bool FMultiLine = false;
    float FStripHeight = 0;
    int32_t FRows = 1;
    class TDotsOverlay;
    std::unique_ptr<TDotsOverlay> FDots;
};
