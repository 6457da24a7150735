/*
 * Keeps one process-wide multicaster that takes over the application's idle, exception and
 * action-update slots and passes each of those events to every registered application-events
 * component, with the most recently added or activated component heard first. Components register
 * themselves when constructed and leave the list through free notifications, so the list owns none
 * of them. A dispatch depth counter makes Activate wait until the outermost walk ends before
 * reordering, and a cancel flag stops the current walk. The tool window shrinks its client
 * rectangle by the border width and edge thickness, and recreates its window when an edge setting
 * changes.
 */
#include "Compat/Controls/AppEvents.h"

#include "Compat/WinApi/MessageNumbers.h"
#include "Platform/Rtl/Exceptions.h"
#include "Platform/Ui/Application.h"

#include <QCoreApplication>

#include <algorithm>
#include <memory>

namespace {
// A function-local static gives the constructor, Instance and FinalizeAppEvents the same owning
// slot, which stays empty until the first component is built.
std::unique_ptr<TMultiCaster>& GMultiCaster()
{
    static std::unique_ptr<TMultiCaster> instance;
    return instance;
}
} // namespace

// ---- TCustomApplicationEvents ----

TCustomApplicationEvents::TCustomApplicationEvents(TComponent* owner) : TComponent(owner)
{
    if (!GMultiCaster()) {
        // The multicaster's constructor hooks handlers onto the application object, so that object
        // has to exist before the multicaster is made.
        RtlAssert(QCoreApplication::instance() != nullptr, QStringLiteral("Assertion failure (src/Compat/Controls/AppEvents.cpp)"));
        GMultiCaster() = std::make_unique<TMultiCaster>();
    }
    // Each component registers, including those built after the multicaster exists; AddAppEvent
    // ignores a component that is already listed.
    GMultiCaster()->AddAppEvent(this);
}

TCustomApplicationEvents::~TCustomApplicationEvents() = default; // the multicaster's free notification forgets it

void TCustomApplicationEvents::Activate()
{
    // Instance is null after FinalizeAppEvents, and then activating does nothing.
    if (TMultiCaster* m = TMultiCaster::Instance())
        m->Activate(this);
}

void TCustomApplicationEvents::CancelDispatch()
{
    if (TMultiCaster* m = TMultiCaster::Instance())
        m->CancelDispatch();
}

void TApplicationEvents::DeclareProperties(TPropertyList& p)
{
    p.Method("OnActionExecute", &TApplicationEvents::OnActionExecute);
    p.Method("OnActionUpdate", &TApplicationEvents::OnActionUpdate);
    p.Method("OnException", &TApplicationEvents::OnException);
    p.Method("OnMessage", &TApplicationEvents::OnMessage);
    p.Method("OnHelp", &TApplicationEvents::OnHelp);
    p.Method("OnHint", &TApplicationEvents::OnHint);
    p.Method("OnIdle", &TApplicationEvents::OnIdle);
    p.Method("OnDeactivate", &TApplicationEvents::OnDeactivate);
    p.Method("OnActivate", &TApplicationEvents::OnActivate);
    p.Method("OnMinimize", &TApplicationEvents::OnMinimize);
    p.Method("OnRestore", &TApplicationEvents::OnRestore);
    p.Method("OnShortCut", &TApplicationEvents::OnShortCut);
    p.Method("OnShowHint", &TApplicationEvents::OnShowHint);
    p.Method("OnSettingChange", &TApplicationEvents::OnSettingChange);
    p.Method("OnModalBegin", &TApplicationEvents::OnModalBegin);
    p.Method("OnModalEnd", &TApplicationEvents::OnModalEnd);
}

// ---- TMultiCaster ----

TMultiCaster::TMultiCaster(TComponent* owner) : TComponent(owner) { HookApplication(); }

TMultiCaster::~TMultiCaster()
{
    // Drops each component's free-notification link to the multicaster, so no component later
    // notifies the freed multicaster.
    for (TCustomApplicationEvents* c : FAppEvents)
        c->RemoveFreeNotification(this);
    // The three handlers capture this, so they are cleared before the multicaster is gone.
    Ui::Application().OnIdle = nullptr;
    Ui::Application().OnException = nullptr;
    ApplicationOnActionUpdate() = nullptr;
}

TMultiCaster* TMultiCaster::Instance() { return GMultiCaster().get(); }

void TMultiCaster::HookApplication()
{
    Ui::Application().OnIdle = [this](TObject* sender, bool& done) { DoIdle(sender, done); };
    Ui::Application().OnException = [this](TObject* sender, const std::exception& e) { DoException(sender, e); };
    ApplicationOnActionUpdate() = [this](TBasicAction* action, bool& handled) { DoActionUpdate(action, handled); };
}

void TMultiCaster::AddAppEvent(TCustomApplicationEvents* component)
{
    if (std::find(FAppEvents.begin(), FAppEvents.end(), component) != FAppEvents.end())
        return;
    FAppEvents.push_back(component);
    component->FreeNotification(this);
}

void TMultiCaster::Activate(TCustomApplicationEvents* component)
{
    if (!CheckDispatching(component))
        return;
    auto it = std::find(FAppEvents.begin(), FAppEvents.end(), component);
    // Nothing changes when the component is unlisted or already last. Example: [A,B,C] with
    // Activate(A) becomes [B,C,A], so A is visited first.
    if (it == FAppEvents.end() || it + 1 == FAppEvents.end())
        return;
    FAppEvents.erase(it);
    FAppEvents.push_back(component);
}

bool TMultiCaster::CheckDispatching(TCustomApplicationEvents* component)
{
    if (FDispatching == 0)
        return true;
    // Only one deferred component is kept, so a second call during the same dispatch replaces the
    // first.
    FCacheAppEvent = component;
    return false;
}

void TMultiCaster::Notification(TComponent* component, TOperation operation)
{
    inherited::Notification(component, operation);
    if (operation != opRemove)
        return;
    // Removes every entry for the freed component and forgets it as the deferred one, so
    // EndDispatch never activates a freed component.
    FAppEvents.erase(std::remove(FAppEvents.begin(), FAppEvents.end(), component), FAppEvents.end());
    if (FCacheAppEvent == component)
        FCacheAppEvent = nullptr;
}

void TMultiCaster::BeginDispatch() { ++FDispatching; }

void TMultiCaster::EndDispatch()
{
    --FDispatching;
    // Ending any walk, nested or not, clears the flag, so a cancel lasts only until the innermost
    // running walk ends.
    FCancelDispatching = false;
    // The deferred reorder runs only once the outermost walk has finished, so the list is never
    // reordered under a running loop.
    if (FDispatching == 0 && FCacheAppEvent) {
        TCustomApplicationEvents* c = FCacheAppEvent;
        FCacheAppEvent = nullptr;
        Activate(c);
    }
}

template <typename F> void TMultiCaster::Visit(F&& visit)
{
    BeginDispatch();
    try {
        // From the last to the first; a handler may free components, so the list is read anew
        // at each step (a freed one has left it).
        for (int i = Count() - 1; i >= 0 && !FCancelDispatching; --i) {
            // Example: with Count 3, i=2 is visited and its handler frees two components, leaving
            // Count 1. Then i=1 is skipped here and i=0 is still visited.
            if (i >= Count())
                continue;
            visit(FAppEvents[size_t(i)]);
        }
    } catch (...) {
        // Keeps the depth counter balanced when a handler throws, then rethrows the exception.
        EndDispatch();
        throw;
    }
    EndDispatch();
}

void TMultiCaster::DoActionUpdate(TBasicAction* action, bool& handled)
{
    // Setting handled does not stop the walk; every remaining component with a handler still runs,
    // and only CancelDispatch ends the walk early.
    Visit([&](TCustomApplicationEvents* c) {
        if (c->OnActionUpdate)
            c->OnActionUpdate(action, handled);
    });
}

void TMultiCaster::DoIdle(TObject* sender, bool& done)
{
    // All components share the same done flag, so a later handler can overwrite what an earlier
    // one set.
    Visit([&](TCustomApplicationEvents* c) {
        if (c->OnIdle)
            c->OnIdle(sender, done);
    });
}

void TMultiCaster::DoException(TObject* sender, const std::exception& e)
{
    if (dynamic_cast<const EAbort*>(&e))
        return; // silent by definition: no handler hears it, nothing is shown
    // When no component has an OnException handler, the application's default exception message is
    // shown instead.
    bool anyHandler = false;
    Visit([&](TCustomApplicationEvents* c) {
        if (c->OnException) {
            anyHandler = true;
            c->OnException(sender, e);
        }
    });
    if (!anyHandler)
        Ui::Application().ShowExceptionMessage(e);
}

// Resetting the pointer runs the destructor, which clears the application's three handlers;
// Instance then returns null.
void FinalizeAppEvents() { GMultiCaster().reset(); }

void RegisterAppEventsClasses()
{
    RegisterClass<TApplicationEvents>();
    RegisterClass<TToolWindow>();
}

// ---- TToolWindow ----

namespace {
const TEnumNames& EdgeBorderNames()
{
    static const TEnumNames names(QStringLiteral("TEdgeBorder"), {"ebLeft", "ebTop", "ebRight", "ebBottom"});
    return names;
}
const TEnumNames& EdgeStyleNames()
{
    static const TEnumNames names(QStringLiteral("TEdgeStyle"), {"esNone", "esRaised", "esLowered"});
    return names;
}

// The record of WM_NCCALCSIZE: the proposed client rectangle first.
struct TNCCalcSizeRecord {
    // rgrc[0] holds the proposed client rectangle, which is shrunk in place.
    RECT rgrc[3];
    void* lppos = nullptr;
};
} // namespace

void TToolWindow::DeclareProperties(TPropertyList& p)
{
    // The defaults given here match the field initializers in TToolWindow.
    p.Set("EdgeBorders", &TToolWindow::EdgeBorders, &TToolWindow::SetEdgeBorders, EdgeBorderNames())
        .Default(ebLeft | ebTop | ebRight | ebBottom);
    p.Enum("EdgeInner", &TToolWindow::EdgeInner, &TToolWindow::SetEdgeInner, EdgeStyleNames()).Default(esRaised);
    p.Enum("EdgeOuter", &TToolWindow::EdgeOuter, &TToolWindow::SetEdgeOuter, EdgeStyleNames()).Default(esLowered);
}

TToolWindow::TToolWindow(TComponent* owner) : TWinControl(owner) { FControlStyle |= csPannable; }

void TToolWindow::SetEdgeBorders(TEdgeBorders v)
{
    // Unchanged values return early, so the window is not recreated for nothing.
    if (v == FEdgeBorders)
        return;
    FEdgeBorders = v;
    RecreateWnd();
}

void TToolWindow::SetEdgeInner(TEdgeStyle v)
{
    if (v == FEdgeInner)
        return;
    FEdgeInner = v;
    RecreateWnd();
}

void TToolWindow::SetEdgeOuter(TEdgeStyle v)
{
    if (v == FEdgeOuter)
        return;
    FEdgeOuter = v;
    RecreateWnd();
}

void TToolWindow::Dispatch(TMessage& m)
{
    switch (m.Msg) {
    case WM_NCCALCSIZE: {
        // A null LParam skips the shrinking, but the inherited computation still runs.
        if (auto* p = reinterpret_cast<TNCCalcSizeRecord*>(intptr_t(m.LParam))) {
            RECT& r = p->rgrc[0];
            r.left += FBorderWidth;
            r.top += FBorderWidth;
            r.right -= FBorderWidth;
            r.bottom -= FBorderWidth;
            // With esRaised inner and esLowered outer, edge is 2. With FBorderWidth 3 and all four
            // sides set, left moves right by 5 before the inherited step.
            const int32_t edge = (FEdgeInner != esNone ? 1 : 0) + (FEdgeOuter != esNone ? 1 : 0);
            if (FEdgeBorders & ebLeft) r.left += edge;
            if (FEdgeBorders & ebTop) r.top += edge;
            if (FEdgeBorders & ebRight) r.right -= edge;
            if (FEdgeBorders & ebBottom) r.bottom -= edge;
        }
        // The windowed control's own computation: the border width a second time, bevels.
        inherited::Dispatch(m);
        return;
    }
    // Returning without calling inherited skips the default non-client painting.
    case WM_NCPAINT: return; // nothing is painted
    case CM_BORDERCHANGED:
        // The window is recreated so that the non-client size is computed again with the new
        // border.
        RecreateWnd();
        inherited::Dispatch(m);
        return;
    case CM_CTL3DCHANGED:
        inherited::Dispatch(m);
        // The window is recreated only when at least one edge side is set.
        if (FEdgeBorders != 0)
            RecreateWnd();
        return;
    default: inherited::Dispatch(m);
    }
}
