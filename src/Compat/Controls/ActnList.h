// Actions and action links: the contained-action machinery (actions with the common properties,
// the links that carry each change to a client, action lists with their state and shortcuts)
// and the VCL-style actions and control links on top of it. Main thread.
//
// A property change of an action goes first to every link (which compares the client with the
// action's old value, so a client whose caption was edited keeps its own), then is stored, then
// announced by Change. A link detaches itself when its client or its action goes.
#pragma once

#include "Compat/Controls/Controls.h"
#include "Compat/Graphics/CanvasHelper.h"
#include "Compat/Dialogs/ShortCutTexts.h"
#include "Platform/Rtl/Strings.h"

#include <functional>
#include <memory>
#include <vector>

class TBasicActionLink;
class TContainedAction;
class TContainedActionLink;
class TContainedActionList;
class TCustomActionList;
class TCustomImageList;
class TChangeLink;

enum TActionListState : uint8_t { asNormal, asSuspended, asSuspendedEnabled };

using TActionNotifyEvent = std::function<void(TObject* sender)>;
// An action list's or the application's handler: Handled := True stops the search.
using TActionEvent = std::function<void(TBasicAction* action, bool& handled)>;
using THintEvent = std::function<void(QString& hintStr, bool& canShow)>;

// The root of the actions: execute and update handlers and the links of its clients.
class TBasicAction : public TComponent {
public:
    using inherited = TComponent;
    const TClassInfo* ClassType() const override { return ClassOf<TBasicAction>(); }
    static void DeclareProperties(TPropertyList& p);
    explicit TBasicAction(TComponent* owner = nullptr) : TComponent(owner) {}
    ~TBasicAction() override;

    // OnExecute when assigned (True), else False.
    virtual bool Execute();
    // OnUpdate when assigned (True), else False.
    virtual bool Update();
    virtual bool HandlesTarget(TObject*) { return false; }
    virtual void ExecuteTarget(TObject*) {}
    virtual void UpdateTarget(TObject*) {}
    // The component whose link last executed the action.
    TComponent* ActionComponent() const { return FActionComponent; }
    void SetActionComponent(TComponent* c) { FActionComponent = c; }

    const TActionNotifyEvent& OnExecute() const { return FOnExecute; }
    virtual void SetOnExecute(const TActionNotifyEvent& handler);
    TActionNotifyEvent OnUpdate;
    // Raised after every property change, after the links had it (each link is told of each
    // property through its own operation, not of the change as a whole).
    TActionNotifyEvent OnChange;

    // The links of the clients, in registration order.
    const std::vector<TBasicActionLink*>& Clients() const { return FClients; }
    void RegisterChanges(TBasicActionLink* link);
    void UnRegisterChanges(TBasicActionLink* link);

protected:
    virtual void Change();
    TActionNotifyEvent FOnExecute;
    std::vector<TBasicActionLink*> FClients;
    TComponent* FActionComponent = nullptr;
};

// Joins a client to an action; the client's own link class says what the action's changes do.
class TBasicActionLink : public TObject {
public:
    explicit TBasicActionLink(TObject* client) { (void)client; }
    ~TBasicActionLink() override;
    TBasicAction* Action() const { return FAction; }
    void SetAction(TBasicAction* action);
    // Runs the action on behalf of the component; False without an action.
    virtual bool Execute(TComponent* component = nullptr);
    virtual bool Update();
    virtual bool IsOnExecuteLinked() { return true; }
    virtual void SetOnExecute(const TActionNotifyEvent&) {}

protected:
    friend class TBasicAction;
    TBasicAction* FAction = nullptr;
};

// A list of shortcut texts whose objects are the shortcut values.
class TShortCutList : public TStringList {
public:
    using inherited = TStringList;
    const TClassInfo* ClassType() const override { return ClassOf<TShortCutList>(); }
    // Adds the text with its shortcut value; the index.
    int Add(const QString& s) override;
    TShortCut ShortCuts(int index) const;
    // The index of the value, -1 when absent.
    int IndexOfShortCut(TShortCut shortCut) const;
};

// An action with the common properties, in an action list.
class TContainedAction : public TBasicAction {
public:
    using inherited = TBasicAction;
    const TClassInfo* ClassType() const override { return ClassOf<TContainedAction>(); }
    static void DeclareProperties(TPropertyList& p);
    explicit TContainedAction(TComponent* owner = nullptr);
    ~TContainedAction() override;

    TContainedActionList* ActionList() const { return FActionList; }
    void SetActionList(TContainedActionList* list);
    int Index() const;
    // True while the action's list is not in its normal state.
    bool Suspended() const;

    // Update through the list, then the application, then OnUpdate.
    bool Update() override;
    // Execute (used by the shortcut search).
    virtual bool HandleShortCut() { return Execute(); }

    bool AutoCheck() const { return FAutoCheck; }
    void SetAutoCheck(bool v);
    const QString& Caption() const { return FCaption; }
    void SetCaption(const QString& v);
    bool Checked() const { return FChecked; }
    void SetChecked(bool v);
    bool Enabled() const { return FEnabled; }
    void SetEnabled(bool v);
    int32_t GroupIndex() const { return FGroupIndex; }
    void SetGroupIndex(int32_t v);
    int32_t HelpContext() const { return FHelpContext; }
    void SetHelpContext(int32_t v);
    const QString& HelpKeyword() const { return FHelpKeyword; }
    void SetHelpKeyword(const QString& v);
    THelpType HelpType() const { return FHelpType; }
    void SetHelpType(THelpType v);
    const QString& Hint() const { return FHint; }
    void SetHint(const QString& v);
    int32_t ImageIndex() const { return FImageIndex; }
    void SetImageIndex(int32_t v);
    TShortCut ShortCut() const { return FShortCut; }
    void SetShortCut(TShortCut v);
    // Made on first use through CreateShortCutList.
    TShortCutList& SecondaryShortCuts();
    bool HasSecondaryShortCuts() const { return FSecondaryShortCuts && FSecondaryShortCuts->Count() > 0; }
    // The form-file property: the texts ("Ctrl+S"), each read through Add into its shortcut.
    TShortCutList* SecondaryShortCutsObject() const { return &const_cast<TContainedAction*>(this)->SecondaryShortCuts(); }
    void SetSecondaryShortCutsObject(TShortCutList* v);
    bool Visible() const { return FVisible; }
    void SetVisible(bool v);
    bool DisableIfNoHandler() const { return FDisableIfNoHandler; }
    void SetDisableIfNoHandler(bool v) { FDisableIfNoHandler = v; }
    const QString& Category() const { return FCategory; }
    void SetCategory(const QString& v);
    // In a form resource an action is a child of its list.
    bool HasParent() const override { return FActionList != nullptr; }
    TComponent* GetParentComponent() const override;
    void SetParentComponent(TComponent* parent) override;
    void SetOnExecute(const TActionNotifyEvent& handler) override;
    THintEvent OnHint;
    // OnHint's answer (True: the hint may show).
    bool DoHint(QString& hintStr);

protected:
    friend class TContainedActionList;
    virtual std::unique_ptr<TShortCutList> CreateShortCutList() { return std::make_unique<TShortCutList>(); }
    // The links that carry property changes (the contained-action links among the clients).
    template <class F> void ForEachLink(F&& fn);
    // A property change: every link first (it compares its client with the old value), then
    // the value, then Change.
    template <class V, class A> void SetLinkedProperty(V& field, const V& value, void (TContainedActionLink::*linkSetter)(A));

    TContainedActionList* FActionList = nullptr;
    bool FAutoCheck = false;
    QString FCaption;
    bool FChecked = false;
    bool FEnabled = true;
    int32_t FGroupIndex = 0;
    int32_t FHelpContext = 0;
    QString FHelpKeyword;
    THelpType FHelpType = htKeyword;
    QString FHint;
    int32_t FImageIndex = -1;
    TShortCut FShortCut = 0;
    std::unique_ptr<TShortCutList> FSecondaryShortCuts;
    bool FVisible = true;
    bool FDisableIfNoHandler = true;
    QString FCategory;
    bool FCheckedChanging = false;
};

// The link of a contained action: one operation per property, asked before the property changes.
class TContainedActionLink : public TBasicActionLink {
public:
    using TBasicActionLink::TBasicActionLink;
    // Whether the client follows the action at all: the action is a contained action.
    virtual bool DefaultIsLinked();
    virtual bool IsCaptionLinked() { return DefaultIsLinked(); }
    virtual bool IsCheckedLinked() { return DefaultIsLinked(); }
    virtual bool IsEnabledLinked() { return DefaultIsLinked(); }
    virtual bool IsGroupIndexLinked() { return DefaultIsLinked(); }
    virtual bool IsHelpContextLinked() { return DefaultIsLinked(); }
    virtual bool IsHelpLinked() { return DefaultIsLinked(); }
    virtual bool IsHintLinked() { return DefaultIsLinked(); }
    virtual bool IsImageIndexLinked() { return DefaultIsLinked(); }
    virtual bool IsShortCutLinked() { return DefaultIsLinked(); }
    virtual bool IsVisibleLinked() { return DefaultIsLinked(); }
    virtual bool IsStatusActionLinked() { return DefaultIsLinked(); }
    virtual void SetAutoCheck(bool) {}
    virtual void SetCaption(const QString&) {}
    virtual void SetChecked(bool) {}
    virtual void SetEnabled(bool) {}
    virtual void SetGroupIndex(int32_t) {}
    virtual void SetHelpContext(int32_t) {}
    virtual void SetHelpKeyword(const QString&) {}
    virtual void SetHelpType(THelpType) {}
    virtual void SetHint(const QString&) {}
    virtual void SetImageIndex(int32_t) {}
    virtual void SetShortCut(TShortCut) {}
    virtual void SetVisible(bool) {}
    virtual void SetStatusAction(bool) {}
};

// A list of actions (held, not owned: the form owns them) with a state and the list's own
// execute and update handlers.
class TContainedActionList : public TComponent {
public:
    using inherited = TComponent;
    const TClassInfo* ClassType() const override { return ClassOf<TContainedActionList>(); }
    explicit TContainedActionList(TComponent* owner = nullptr) : TComponent(owner) {}
    ~TContainedActionList() override;

    int ActionCount() const { return int(FActions.size()); }
    TContainedAction* Actions(int index) const;   // EListError outside the list
    int IndexOfAction(const TContainedAction* action) const;

    // asSuspended and asSuspendedEnabled stop Execute; asSuspendedEnabled also enables every
    // action (so that menus built while suspended show them usable). OnStateChange on a change.
    TActionListState State() const { return FState; }
    void SetState(TActionListState v);

    // OnExecute / OnUpdate of the list: True when the handler set Handled.
    virtual bool ExecuteAction(TBasicAction* action);
    virtual bool UpdateAction(TBasicAction* action);
    // The action that handles the shortcut: the first whose ShortCut equals it or whose
    // SecondaryShortCuts hold it; its HandleShortCut is the answer. 0 and no such action: False.
    bool HandleShortCut(TShortCut shortCut);

    TActionEvent OnExecute, OnUpdate;
    TActionNotifyEvent OnChange, OnStateChange;
    virtual void Change();
    // The actions are the list's children in a form resource.
    void GetChildren(const std::function<void(TComponent*)>& proc, TComponent* root) override;

protected:
    friend class TContainedAction;
    void AddAction(TContainedAction* action);
    void RemoveAction(TContainedAction* action);
    std::vector<TContainedAction*> FActions;
    TActionListState FState = asNormal;
};

// The application's part in running actions: its handlers are asked after the action list's.
// The application events component installs them; unset, nobody handles.
TActionEvent& ApplicationOnActionExecute();
TActionEvent& ApplicationOnActionUpdate();
bool ApplicationExecuteAction(TBasicAction* action);
bool ApplicationUpdateAction(TBasicAction* action);

// The VCL action list. Images stay for the image lists; IsShortCut reads the modifier keys
// from the keyboard, not from the message.
class TCustomActionList : public TContainedActionList {
public:
    using inherited = TContainedActionList;
    const TClassInfo* ClassType() const override { return ClassOf<TCustomActionList>(); }
    // Published: Images.
    static void DeclareProperties(TPropertyList& p);
    explicit TCustomActionList(TComponent* owner = nullptr);
    ~TCustomActionList() override;
    // The key message's CharCode with the current Shift, Ctrl, Alt and Command keys.
    bool IsShortCut(const TMessage& keyMessage);

    // The image list of the actions' ImageIndex; a change of it is a change of the list.
    TCustomImageList* Images() const { return FImages; }
    void SetImages(TCustomImageList* v);
    void Notification(TComponent* component, TOperation operation) override;

protected:
    std::unique_ptr<TChangeLink> FImageChangeLink;
    TCustomImageList* FImages = nullptr;
};

class TActionList : public TCustomActionList {
public:
    using inherited = TCustomActionList;
    const TClassInfo* ClassType() const override { return ClassOf<TActionList>(); }
    explicit TActionList(TComponent* owner = nullptr) : TCustomActionList(owner) {}
};

class TCustomAction : public TContainedAction {
public:
    using inherited = TContainedAction;
    const TClassInfo* ClassType() const override { return ClassOf<TCustomAction>(); }
    explicit TCustomAction(TComponent* owner = nullptr) : TContainedAction(owner) {}
    TCustomActionList* ActionList() const { return dynamic_cast<TCustomActionList*>(FActionList); }
    // The list's Images; nil without a list.
    TCustomImageList* Images() const { return ActionList() ? ActionList()->Images() : nullptr; }
    // False when suspended; Update; AutoCheck toggles (a checked group member stays checked);
    // False when disabled; then the list, the application, OnExecute.
    bool Execute() override;
};

class TAction : public TCustomAction {
public:
    using inherited = TCustomAction;
    const TClassInfo* ClassType() const override { return ClassOf<TAction>(); }
    explicit TAction(TComponent* owner = nullptr) : TCustomAction(owner) { FDisableIfNoHandler = true; }
};

class THintAction : public TCustomAction {
public:
    using inherited = TCustomAction;
    const TClassInfo* ClassType() const override { return ClassOf<THintAction>(); }
    explicit THintAction(TComponent* owner = nullptr) : TCustomAction(owner) { FDisableIfNoHandler = false; }
};

// The VCL action link of ActnList: every operation as its contained base.
class TActionLink : public TContainedActionLink {
public:
    using TContainedActionLink::TContainedActionLink;
};

// An action that also carries the client's popup and drop-down menus.
class TCustomControlAction : public TCustomAction {
public:
    using inherited = TCustomAction;
    const TClassInfo* ClassType() const override { return ClassOf<TCustomControlAction>(); }
    explicit TCustomControlAction(TComponent* owner = nullptr) : TCustomAction(owner) {}
    TPopupMenuBase* DropdownMenu() const { return FDropdownMenu; }
    void SetDropdownMenu(TPopupMenuBase* v);
    bool EnableDropdown() const { return FEnableDropdown; }
    void SetEnableDropdown(bool v);
    TPopupMenuBase* PopupMenu() const { return FPopupMenu; }
    void SetPopupMenu(TPopupMenuBase* v);

protected:
    void Notification(TComponent* component, TOperation operation) override;
    TPopupMenuBase* FDropdownMenu = nullptr;
    TPopupMenuBase* FPopupMenu = nullptr;
    bool FEnableDropdown = false;
};

class TControlAction : public TCustomControlAction {
public:
    using inherited = TCustomControlAction;
    const TClassInfo* ClassType() const override { return ClassOf<TControlAction>(); }
    explicit TControlAction(TComponent* owner = nullptr) : TCustomControlAction(owner) {}
};

// The link between an action and a control: each property follows the action while the
// control still shows the action's value.
class TControlActionLink : public TActionLink {
public:
    // The client must be a control (EInvalidCast otherwise).
    explicit TControlActionLink(TObject* client);
    TVclControl* Client() const { return FClient; }

    bool IsOnExecuteLinked() override;
    void SetOnExecute(const TActionNotifyEvent& handler) override;
    bool IsCaptionLinked() override;
    bool IsEnabledLinked() override;
    bool IsHelpLinked() override;
    bool IsHintLinked() override;
    bool IsVisibleLinked() override;
    void SetCaption(const QString& v) override;
    void SetEnabled(bool v) override;
    void SetHelpContext(int32_t v) override;
    void SetHelpKeyword(const QString& v) override;
    void SetHelpType(THelpType v) override;
    void SetHint(const QString& v) override;
    void SetVisible(bool v) override;
    virtual bool IsDropdownMenuLinked();
    virtual bool IsEnableDropdownLinked();
    virtual bool IsPopupMenuLinked();
    virtual bool DoShowHint(QString&) { return true; }
    virtual void SetDropdownMenu(TPopupMenuBase*) {}
    virtual void SetEnableDropdown(bool) {}
    virtual void SetPopupMenu(TPopupMenuBase* v);

protected:
    TVclControl* FClient;
};

// The click handler a control gets from its action: running it executes the action through the
// control's link (so Update, AutoCheck and the enabled state apply), as long as the control is
// still linked to that action.
struct TActionClickHandler {
    TVclControl* Client;
    const TBasicAction* Action;
    void operator()(Ui::TControl* sender) const;
};
// Whether the handler is the click handler of that action.
bool IsActionClickHandler(const std::function<void(Ui::TControl*)>& handler, const TBasicAction* action);

void RegisterActionClasses();
