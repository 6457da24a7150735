/*
 * Implements actions, their links and action lists. An action keeps a list of raw link pointers,
 * and each link points back at its action, so either side's destructor clears the other's pointer.
 * A property setter first calls every contained link, then stores the value, then raises Change.
 * Execute and Update ask, in order, the action list, the application handlers, the action's own
 * handler and finally an application message, and stop at the first that handles the call.
 * Controls take part through TControlActionLink and TActionClickHandler, which route a click back
 * through the link.
 */
#include "Compat/Controls/ActnList.h"

#include "Compat/Graphics/ImgList.h"

#include "Compat/WinApi/KeyboardState.h"
#include "Compat/WinApi/WinTypes.h"

#include <algorithm>

namespace {
// Virtual-key codes of the modifier keys that IsShortCut folds into a shortcut.
constexpr int VK_SHIFT_KEY = 0x10, VK_CONTROL_KEY = 0x11, VK_MENU_KEY = 0x12, VK_LWIN_KEY = 0x5B, VK_RWIN_KEY = 0x5C;

// GetKeyState sets the high bit while the key is held down.
bool KeyDown(int virtualKey) { return (GetKeyState(virtualKey) & 0x8000) != 0; }
} // namespace

// --- TBasicAction ---

void TBasicAction::DeclareProperties(TPropertyList& p)
{
    p.Method("OnExecute", &TBasicAction::FOnExecute);
    p.Method("OnUpdate", &TBasicAction::OnUpdate);
}

// Clearing each link's action pointer keeps the link's own destructor from later calling
// UnRegisterChanges on this freed action.
TBasicAction::~TBasicAction()
{
    // The clients' links stay with their clients; they only lose the action.
    const std::vector<TBasicActionLink*> links = FClients;
    for (TBasicActionLink* link : links)
        link->FAction = nullptr;
    FClients.clear();
}

// The boolean tells the chain in TCustomAction::Execute whether anyone handled the call.
bool TBasicAction::Execute()
{
    if (!FOnExecute)
        return false;
    FOnExecute(this);
    return true;
}

bool TBasicAction::Update()
{
    if (!OnUpdate)
        return false;
    OnUpdate(this);
    return true;
}

void TBasicAction::SetOnExecute(const TActionNotifyEvent& handler)
{
    // The links run before the field changes. TControlActionLink::IsOnExecuteLinked reads
    // OnExecute(), so it still sees the old handler at that point.
    for (TBasicActionLink* link : std::vector<TBasicActionLink*>(FClients))
        link->SetOnExecute(handler);
    FOnExecute = handler;
    Change();
}

void TBasicAction::RegisterChanges(TBasicActionLink* link)
{
    // A link already registered is not added twice, so each link gets each change once.
    if (std::find(FClients.begin(), FClients.end(), link) == FClients.end())
        FClients.push_back(link);
}

void TBasicAction::UnRegisterChanges(TBasicActionLink* link)
{
    // Removes every occurrence of the link; a link that is not registered is a no-op.
    FClients.erase(std::remove(FClients.begin(), FClients.end(), link), FClients.end());
}

void TBasicAction::Change()
{
    if (OnChange)
        OnChange(this);
}

// --- TBasicActionLink ---

TBasicActionLink::~TBasicActionLink()
{
    if (FAction)
        FAction->UnRegisterChanges(this);
}

// The link leaves the old action before joining the new one. A null action just detaches it.
void TBasicActionLink::SetAction(TBasicAction* action)
{
    if (action == FAction)
        return;
    if (FAction)
        FAction->UnRegisterChanges(this);
    FAction = action;
    if (FAction)
        FAction->RegisterChanges(this);
}

bool TBasicActionLink::Execute(TComponent* component)
{
    if (!FAction)
        return false;
    // The action is kept in a local because the handler may free it, which clears FAction through
    // the action's destructor.
    TBasicAction* action = FAction;
    action->SetActionComponent(component);
    const bool result = action->Execute();
    // A handler that freed the action has detached this link: the action is not touched then.
    if (FAction == action)
        action->SetActionComponent(nullptr);
    return result;
}

bool TBasicActionLink::Update() { return FAction && FAction->Update(); }

// --- TShortCutList ---

int TShortCutList::Add(const QString& s)
{
    const TShortCut value = TextToShortCut(s);
    // The shortcut value is packed into the object pointer slot through uintptr_t; ShortCuts
    // unpacks it. No real object is stored or owned.
    return AddObject(s, reinterpret_cast<TObject*>(uintptr_t(value)));
}

TShortCut TShortCutList::ShortCuts(int index) const { return TShortCut(reinterpret_cast<uintptr_t>(Objects(index))); }

int TShortCutList::IndexOfShortCut(TShortCut shortCut) const
{
    // A linear scan in list order; the first matching index wins.
    for (int i = 0; i < Count(); ++i)
        if (ShortCuts(i) == shortCut)
            return i;
    return -1;
}

// --- TContainedAction ---

void TContainedAction::DeclareProperties(TPropertyList& p)
{
    // The defaults match the field initialisers in the class, so properties still at their initial
    // values are not written.
    p.Boolean("AutoCheck", &TContainedAction::AutoCheck, &TContainedAction::SetAutoCheck).Default(0);
    p.String("Caption", &TContainedAction::Caption, &TContainedAction::SetCaption);
    p.String("Category", &TContainedAction::Category, &TContainedAction::SetCategory);
    p.Boolean("Checked", &TContainedAction::Checked, &TContainedAction::SetChecked).Default(0);
    p.Boolean("Enabled", &TContainedAction::Enabled, &TContainedAction::SetEnabled).Default(1);
    p.Integer("GroupIndex", &TContainedAction::GroupIndex, &TContainedAction::SetGroupIndex).Default(0);
    p.Integer("HelpContext", &TContainedAction::HelpContext, &TContainedAction::SetHelpContext).Default(0);
    p.String("HelpKeyword", &TContainedAction::HelpKeyword, &TContainedAction::SetHelpKeyword);
    static const TEnumNames helpTypes(QStringLiteral("THelpType"), {QStringLiteral("htKeyword"), QStringLiteral("htContext")});
    p.Enum("HelpType", &TContainedAction::HelpType, &TContainedAction::SetHelpType, helpTypes).Default(htKeyword);
    p.String("Hint", &TContainedAction::Hint, &TContainedAction::SetHint);
    p.Integer("ImageIndex", &TContainedAction::ImageIndex, &TContainedAction::SetImageIndex).Default(-1);
    p.Integer("ShortCut", &TContainedAction::ShortCut, &TContainedAction::SetShortCut).Default(0);
    p.Boolean("Visible", &TContainedAction::Visible, &TContainedAction::SetVisible).Default(1);
    // Stored only when there are secondary shortcuts. Reading the property creates an empty list
    // on first use.
    p.Object("SecondaryShortCuts", &TContainedAction::SecondaryShortCutsObject, &TContainedAction::SetSecondaryShortCutsObject)
        .Stored(&TContainedAction::HasSecondaryShortCuts);
}

TContainedAction::TContainedAction(TComponent* owner) : TBasicAction(owner) {}

TContainedAction::~TContainedAction()
{
    // Leaving the list here keeps the list from holding a pointer to a freed action.
    if (FActionList)
        FActionList->RemoveAction(this);
}

void TContainedAction::SetActionList(TContainedActionList* list)
{
    // FActionList is not assigned here: RemoveAction clears it and AddAction sets it.
    if (list == FActionList)
        return;
    if (FActionList)
        FActionList->RemoveAction(this);
    if (list)
        list->AddAction(this);
}

int TContainedAction::Index() const { return FActionList ? FActionList->IndexOfAction(this) : -1; }

bool TContainedAction::Suspended() const { return FActionList && FActionList->State() != asNormal; }

TComponent* TContainedAction::GetParentComponent() const { return FActionList; }

void TContainedAction::SetParentComponent(TComponent* parent)
{
    // A parent that is not an action list is ignored.
    if (auto* list = dynamic_cast<TContainedActionList*>(parent))
        SetActionList(list);
}

// The order is the list's OnUpdate, then the application handler, then the action's own OnUpdate.
// Last comes CM_ACTIONUPDATE with this pointer in LPARAM, where an answer of 1 counts as handled.
bool TContainedAction::Update()
{
    if (FActionList && FActionList->UpdateAction(this))
        return true;
    if (ApplicationUpdateAction(this))
        return true;
    if (TBasicAction::Update())
        return true;
    return SendAppMessage(CM_ACTIONUPDATE, 0, LPARAM(reinterpret_cast<uintptr_t>(this))) == 1;
}

template <class F> void TContainedAction::ForEachLink(F&& fn)
{
    // The clients are copied so a link may unregister while fn runs; links that are not
    // contained-action links are skipped.
    for (TBasicActionLink* link : std::vector<TBasicActionLink*>(FClients))
        if (auto* l = dynamic_cast<TContainedActionLink*>(link))
            fn(l);
}

template <class V, class A>
void TContainedAction::SetLinkedProperty(V& field, const V& value, void (TContainedActionLink::*linkSetter)(A))
{
    // An equal value reaches no link and raises no Change.
    if (value == field)
        return;
    ForEachLink([&](TContainedActionLink* l) { (l->*linkSetter)(value); });
    field = value;
    Change();
}

void TContainedAction::SetAutoCheck(bool v) { SetLinkedProperty(FAutoCheck, v, &TContainedActionLink::SetAutoCheck); }

void TContainedAction::SetCaption(const QString& v) { SetLinkedProperty(FCaption, v, &TContainedActionLink::SetCaption); }

void TContainedAction::SetChecked(bool v)
{
    // FCheckedChanging stops a link from re-entering this setter while the links are told. The
    // guard clears it even if a link throws.
    if (v == FChecked || FCheckedChanging)
        return;
    FCheckedChanging = true;
    struct TGuard {
        bool& F;
        ~TGuard() { F = false; }
    } guard{FCheckedChanging};
    ForEachLink([v](TContainedActionLink* l) { l->SetChecked(v); });
    FChecked = v;
    // Checking a member of a group unchecks the other members of its list.
    if (v && FGroupIndex > 0 && FActionList)
        for (int i = 0; i < FActionList->ActionCount(); ++i) {
            TContainedAction* other = FActionList->Actions(i);
            if (other != this && other->FGroupIndex == FGroupIndex)
                other->SetChecked(false);
        }
    Change();
}

void TContainedAction::SetEnabled(bool v)
{
    if (v == FEnabled)
        return;
    // A list suspended with its actions enabled keeps them so.
    if (!v && FActionList && FActionList->State() == asSuspendedEnabled)
        return;
    ForEachLink([v](TContainedActionLink* l) { l->SetEnabled(v); });
    FEnabled = v;
    Change();
}

void TContainedAction::SetGroupIndex(int32_t v) { SetLinkedProperty(FGroupIndex, v, &TContainedActionLink::SetGroupIndex); }

void TContainedAction::SetHelpContext(int32_t v) { SetLinkedProperty(FHelpContext, v, &TContainedActionLink::SetHelpContext); }

void TContainedAction::SetHelpKeyword(const QString& v) { SetLinkedProperty(FHelpKeyword, v, &TContainedActionLink::SetHelpKeyword); }

void TContainedAction::SetHelpType(THelpType v) { SetLinkedProperty(FHelpType, v, &TContainedActionLink::SetHelpType); }

void TContainedAction::SetHint(const QString& v) { SetLinkedProperty(FHint, v, &TContainedActionLink::SetHint); }

void TContainedAction::SetImageIndex(int32_t v) { SetLinkedProperty(FImageIndex, v, &TContainedActionLink::SetImageIndex); }

void TContainedAction::SetShortCut(TShortCut v) { SetLinkedProperty(FShortCut, v, &TContainedActionLink::SetShortCut); }

void TContainedAction::SetSecondaryShortCutsObject(TShortCutList* v)
{
    // A null list and the action's own list are ignored. Copying the own list would clear it
    // before its texts were read.
    if (!v || v == FSecondaryShortCuts.get())
        return;
    TShortCutList& list = SecondaryShortCuts();
    list.Clear();
    for (int i = 0; i < v->Count(); ++i)
        list.Add(v->Strings(i));
}

TShortCutList& TContainedAction::SecondaryShortCuts()
{
    // Created through the virtual CreateShortCutList, so a subclass can supply its own list type.
    if (!FSecondaryShortCuts)
        FSecondaryShortCuts = CreateShortCutList();
    return *FSecondaryShortCuts;
}

void TContainedAction::SetVisible(bool v) { SetLinkedProperty(FVisible, v, &TContainedActionLink::SetVisible); }

// A category change reaches no link and raises no action Change; only the list is told.
void TContainedAction::SetCategory(const QString& v)
{
    if (v == FCategory)
        return;
    FCategory = v;
    if (FActionList)
        FActionList->Change();
}

void TContainedAction::SetOnExecute(const TActionNotifyEvent& handler) { TBasicAction::SetOnExecute(handler); }

// canShow starts true, so without OnHint the hint shows unchanged. The handler may also rewrite
// hintStr.
bool TContainedAction::DoHint(QString& hintStr)
{
    bool canShow = true;
    if (OnHint)
        OnHint(hintStr, canShow);
    return canShow;
}

// --- TContainedActionLink ---

bool TContainedActionLink::DefaultIsLinked() { return dynamic_cast<TContainedAction*>(FAction) != nullptr; }

// --- TContainedActionList ---

TContainedActionList::~TContainedActionList()
{
    // The back-pointers are cleared so that the actions' destructors do not call RemoveAction on
    // this freed list.
    for (TContainedAction* a : std::vector<TContainedAction*>(FActions))
        a->FActionList = nullptr;
    FActions.clear();
}

TContainedAction* TContainedActionList::Actions(int index) const
{
    if (index < 0 || index >= ActionCount())
        throw EListError(QStringLiteral("List index out of bounds (%1)").arg(index));
    return FActions[size_t(index)];
}

int TContainedActionList::IndexOfAction(const TContainedAction* action) const
{
    const auto it = std::find(FActions.begin(), FActions.end(), action);
    return it == FActions.end() ? -1 : int(it - FActions.begin());
}

// Assumes the action is not in this list yet; SetActionList returns early when it already is.
void TContainedActionList::AddAction(TContainedAction* action)
{
    FActions.push_back(action);
    action->FActionList = this;
    Change();
}

void TContainedActionList::RemoveAction(TContainedAction* action)
{
    const auto it = std::find(FActions.begin(), FActions.end(), action);
    if (it == FActions.end())
        return;
    FActions.erase(it);
    action->FActionList = nullptr;
    // No Change while the list is being destroyed.
    if (!(ComponentState() & csDestroying))
        Change();
}

void TContainedActionList::SetState(TActionListState v)
{
    if (v == FState)
        return;
    FState = v;
    // Every action is enabled on entering asSuspendedEnabled. Returning to asNormal does not
    // disable them again.
    if (v == asSuspendedEnabled)
        for (TContainedAction* a : std::vector<TContainedAction*>(FActions))
            a->SetEnabled(true);
    if (OnStateChange)
        OnStateChange(this);
}

bool TContainedActionList::ExecuteAction(TBasicAction* action)
{
    // handled starts false, so a list without OnExecute never handles the call.
    bool handled = false;
    if (OnExecute)
        OnExecute(action, handled);
    return handled;
}

bool TContainedActionList::UpdateAction(TBasicAction* action)
{
    bool handled = false;
    if (OnUpdate)
        OnUpdate(action, handled);
    return handled;
}

bool TContainedActionList::HandleShortCut(TShortCut shortCut)
{
    // Shortcut 0 never matches any action.
    if (shortCut == 0)
        return false;
    for (TContainedAction* a : std::vector<TContainedAction*>(FActions)) {
        // Only TCustomAction descendants take part.
        if (!dynamic_cast<TCustomAction*>(a))
            continue;
        // The primary shortcut and then the secondary ones are checked. The first matching action
        // in list order gives the answer, even when its HandleShortCut returns false; later
        // actions are not tried.
        if (a->ShortCut() == shortCut ||
            (a->HasSecondaryShortCuts() && a->SecondaryShortCuts().IndexOfShortCut(shortCut) >= 0))
            return a->HandleShortCut();
    }
    return false;
}

void TContainedActionList::Change()
{
    if (OnChange)
        OnChange(this);
}

void TContainedActionList::GetChildren(const std::function<void(TComponent*)>& proc, TComponent* root)
{
    // Only the actions owned by root are reported, in list order.
    for (TContainedAction* a : FActions)
        if (a->Owner() == root)
            proc(a);
}

// --- application ---

TActionEvent& ApplicationOnActionExecute()
{
    // A function-local static: one handler for the whole program, shared by every caller.
    static TActionEvent handler;
    return handler;
}

TActionEvent& ApplicationOnActionUpdate()
{
    static TActionEvent handler;
    return handler;
}

bool ApplicationExecuteAction(TBasicAction* action)
{
    // Only an installed handler that sets handled makes this true.
    bool handled = false;
    if (ApplicationOnActionExecute())
        ApplicationOnActionExecute()(action, handled);
    return handled;
}

bool ApplicationUpdateAction(TBasicAction* action)
{
    bool handled = false;
    if (ApplicationOnActionUpdate())
        ApplicationOnActionUpdate()(action, handled);
    return handled;
}

// --- TCustomActionList, TCustomAction ---

void TCustomActionList::DeclareProperties(TPropertyList& p)
{
    p.Object("Images", &TCustomActionList::Images, &TCustomActionList::SetImages);
}

TCustomActionList::TCustomActionList(TComponent* owner)
    : TContainedActionList(owner), FImageChangeLink(std::make_unique<TChangeLink>())
{
    FImageChangeLink->OnChange = [this](TObject* sender) {
        // Only changes from the current image list count; a link event from any other sender is
        // ignored.
        if (sender && sender == FImages)
            Change();
    };
}

TCustomActionList::~TCustomActionList()
{
    // The link leaves its image list with it.
    FImageChangeLink.reset();
    if (FImages)
        FImages->RemoveFreeNotification(this);
}

void TCustomActionList::SetImages(TCustomImageList* v)
{
    SetImageListReference(FImages, v, *FImageChangeLink, *this);
}

void TCustomActionList::Notification(TComponent* component, TOperation operation)
{
    inherited::Notification(component, operation);
    // The list's own destructor has already let go of the link: only the reference goes.
    if (operation == opRemove && component == FImages) {
        FImages = nullptr;
    }
}

bool TCustomActionList::IsShortCut(const TMessage& keyMessage)
{
    // Only the low byte of WParam is the key. For WParam 0x153 the key is 0x53, and each modifier
    // held at the time ORs in its flag.
    TShortCut shortCut = TShortCut(keyMessage.WParam & 0xFF);
    if (shortCut == 0)
        return false;
    if (KeyDown(VK_SHIFT_KEY))
        shortCut |= scShift;
    if (KeyDown(VK_CONTROL_KEY))
        shortCut |= scCtrl;
    if (KeyDown(VK_MENU_KEY))
        shortCut |= scAlt;
    if (KeyDown(VK_LWIN_KEY) || KeyDown(VK_RWIN_KEY))
        shortCut |= scCommand;
    return HandleShortCut(shortCut);
}

bool TCustomAction::Execute()
{
    if (Suspended())
        return false;
    // Update runs first so its handler can still disable or check the action before the steps
    // below read those fields.
    Update();
    // AutoCheck toggles only an enabled action. A checked action with a nonzero GroupIndex stays
    // checked, so clicking the checked member of a group does not leave the group empty.
    if (FEnabled && FAutoCheck && !(FChecked && FGroupIndex != 0))
        SetChecked(!FChecked);
    if (!FEnabled)
        return false;
    if (FActionList && FActionList->ExecuteAction(this))
        return true;
    if (ApplicationExecuteAction(this))
        return true;
    if (TBasicAction::Execute())
        return true;
    // Same chain as Update: list, application, own handler, then CM_ACTIONEXECUTE, where an answer
    // of 1 counts as handled.
    return SendAppMessage(CM_ACTIONEXECUTE, 0, LPARAM(reinterpret_cast<uintptr_t>(this))) == 1;
}

// --- TCustomControlAction ---

void TCustomControlAction::SetDropdownMenu(TPopupMenuBase* v)
{
    if (v == FDropdownMenu)
        return;
    // The free notification moves with the pointer, so Notification clears it if the new menu is
    // freed.
    if (FDropdownMenu)
        FDropdownMenu->RemoveFreeNotification(this);
    for (TBasicActionLink* link : std::vector<TBasicActionLink*>(FClients))
        if (auto* l = dynamic_cast<TControlActionLink*>(link))
            l->SetDropdownMenu(v);
    FDropdownMenu = v;
    if (v)
        v->FreeNotification(this);
    Change();
}

void TCustomControlAction::SetEnableDropdown(bool v)
{
    if (v == FEnableDropdown)
        return;
    // As with the other properties, the links get the value before it is stored.
    for (TBasicActionLink* link : std::vector<TBasicActionLink*>(FClients))
        if (auto* l = dynamic_cast<TControlActionLink*>(link))
            l->SetEnableDropdown(v);
    FEnableDropdown = v;
    Change();
}

void TCustomControlAction::SetPopupMenu(TPopupMenuBase* v)
{
    if (v == FPopupMenu)
        return;
    if (FPopupMenu)
        FPopupMenu->RemoveFreeNotification(this);
    for (TBasicActionLink* link : std::vector<TBasicActionLink*>(FClients))
        if (auto* l = dynamic_cast<TControlActionLink*>(link))
            l->SetPopupMenu(v);
    FPopupMenu = v;
    if (v)
        v->FreeNotification(this);
    Change();
}

void TCustomControlAction::Notification(TComponent* component, TOperation operation)
{
    inherited::Notification(component, operation);
    // Only the pointer is cleared; no link is told and no Change is raised.
    if (operation != opRemove)
        return;
    if (component == FDropdownMenu)
        FDropdownMenu = nullptr;
    if (component == FPopupMenu)
        FPopupMenu = nullptr;
}

// --- TControlActionLink ---

namespace {
TVclControl* ControlClient(TObject* client)
{
    // Throws before FClient is set, so a link is never built around a client that is not a
    // control.
    auto* control = dynamic_cast<TVclControl*>(client);
    if (!control)
        throw EInvalidCast(QStringLiteral("Invalid class typecast"));
    return control;
}
} // namespace

TControlActionLink::TControlActionLink(TObject* client) : TActionLink(client), FClient(ControlClient(client)) {}

bool TControlActionLink::IsOnExecuteLinked()
{
    // Linked when the control's OnClick is this action's click handler, or when neither the
    // control nor the action has a handler.
    return TActionLink::IsOnExecuteLinked() && (IsActionClickHandler(FClient->OnClick, FAction) ||
                                                (!FClient->OnClick && FAction && !FAction->OnExecute()));
}

void TControlActionLink::SetOnExecute(const TActionNotifyEvent& handler)
{
    // The control's click runs the action, whatever its handler is now.
    if (IsOnExecuteLinked())
        FClient->OnClick = handler ? std::function<void(Ui::TControl*)>(TActionClickHandler{FClient, FAction})
                                   : std::function<void(Ui::TControl*)>();
}

bool TControlActionLink::IsCaptionLinked()
{
    auto* a = dynamic_cast<TContainedAction*>(FAction);
    // This runs before the action stores the new caption. A client still showing the old caption
    // follows the change, while one whose caption was edited keeps it.
    return TActionLink::IsCaptionLinked() && a && FClient->Caption() == a->Caption();
}

bool TControlActionLink::IsEnabledLinked()
{
    auto* a = dynamic_cast<TContainedAction*>(FAction);
    return TActionLink::IsEnabledLinked() && a && FClient->Enabled() == a->Enabled();
}

bool TControlActionLink::IsHelpLinked()
{
    auto* a = dynamic_cast<TContainedAction*>(FAction);
    // All three help values must still match; one mismatch stops all three from following.
    return TActionLink::IsHelpLinked() && a && FClient->HelpContext == a->HelpContext() &&
           FClient->HelpKeyword == a->HelpKeyword() && FClient->HelpType == a->HelpType();
}

bool TControlActionLink::IsHintLinked()
{
    auto* a = dynamic_cast<TContainedAction*>(FAction);
    return TActionLink::IsHintLinked() && a && FClient->Hint == a->Hint();
}

bool TControlActionLink::IsVisibleLinked()
{
    auto* a = dynamic_cast<TContainedAction*>(FAction);
    return TActionLink::IsVisibleLinked() && a && FClient->Visible() == a->Visible();
}

void TControlActionLink::SetCaption(const QString& v)
{
    if (IsCaptionLinked())
        FClient->SetText(v);
}

void TControlActionLink::SetEnabled(bool v)
{
    if (IsEnabledLinked())
        FClient->SetEnabled(v);
}

void TControlActionLink::SetHelpContext(int32_t v)
{
    if (IsHelpLinked())
        FClient->HelpContext = v;
}

void TControlActionLink::SetHelpKeyword(const QString& v)
{
    if (IsHelpLinked())
        FClient->HelpKeyword = v;
}

void TControlActionLink::SetHelpType(THelpType v)
{
    if (IsHelpLinked())
        FClient->HelpType = v;
}

void TControlActionLink::SetHint(const QString& v)
{
    if (IsHintLinked())
        FClient->Hint = v;
}

void TControlActionLink::SetVisible(bool v)
{
    if (IsVisibleLinked())
        FClient->SetVisible(v);
}

// Only the action's type is checked, not the client's current value.
bool TControlActionLink::IsDropdownMenuLinked() { return dynamic_cast<TCustomControlAction*>(FAction) != nullptr; }

bool TControlActionLink::IsEnableDropdownLinked() { return dynamic_cast<TCustomControlAction*>(FAction) != nullptr; }

bool TControlActionLink::IsPopupMenuLinked()
{
    auto* a = dynamic_cast<TCustomControlAction*>(FAction);
    return a && FClient->PopupMenu() == a->PopupMenu();
}

void TControlActionLink::SetPopupMenu(TPopupMenuBase* v)
{
    if (IsPopupMenuLinked())
        FClient->SetPopupMenu(v);
}

// --- the control's side ---

void TActionClickHandler::operator()(Ui::TControl*) const
{
    // A stale handler left on a control now linked to another action, or to none, does nothing.
    TBasicActionLink* link = Client->ActionLink();
    if (link && link->Action() == Action)
        link->Execute(Client);
}

bool IsActionClickHandler(const std::function<void(Ui::TControl*)>& handler, const TBasicAction* action)
{
    // target yields null when the function holds any other callable type.
    const auto* h = handler.target<TActionClickHandler>();
    return h && h->Action == action;
}

void TActionLinkDeleter::operator()(TBasicActionLink* link) const { delete link; }

TBasicAction* TVclControl::Action() const { return FActionLink ? FActionLink->Action() : nullptr; }

std::unique_ptr<TBasicActionLink, TActionLinkDeleter> TVclControl::CreateActionLink()
{
    return std::unique_ptr<TBasicActionLink, TActionLinkDeleter>(new TControlActionLink(this));
}

void TVclControl::SetAction(TBasicAction* action)
{
    // A null action frees the link and clears csActionClient.
    if (!action) {
        FActionLink.reset();
        FControlStyle &= ~TControlStyle(csActionClient);
        return;
    }
    // An existing link is reused and moved to the new action.
    if (!FActionLink)
        FActionLink = CreateActionLink();
    FActionLink->SetAction(action);
    // While the action is still loading, checkDefaults is true, so only properties the control
    // left at their defaults are taken over.
    ActionChange(action, (action->ComponentState() & csLoading) != 0);
    FControlStyle |= csActionClient;
}

void TVclControl::ActionChange(TObject* sender, bool checkDefaults)
{
    auto* action = dynamic_cast<TCustomAction*>(sender);
    // Only TCustomAction descendants carry these properties; other senders change nothing.
    if (!action)
        return;
    // With checkDefaults, a caption is replaced only when it is empty or still equals the
    // control's Name. Enabled, Visible, Hint and OnClick likewise follow the action only while
    // they are still at their defaults.
    if (!checkDefaults || Caption().isEmpty() || Caption() == Name())
        SetCaption(action->Caption());
    if (!checkDefaults || Enabled())
        SetEnabled(action->Enabled());
    if (!checkDefaults || Hint.isEmpty())
        Hint = action->Hint();
    if (!checkDefaults || Visible())
        SetVisible(action->Visible());
    if (!checkDefaults || !OnClick)
        OnClick = action->OnExecute() ? std::function<void(Ui::TControl*)>(TActionClickHandler{this, action})
                                      : std::function<void(Ui::TControl*)>();
}

void RegisterActionClasses()
{
    // Registers the four concrete action classes.
    RegisterClass<TActionList>();
    RegisterClass<TAction>();
    RegisterClass<THintAction>();
    RegisterClass<TControlAction>();
}
