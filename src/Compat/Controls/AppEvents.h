// The application-events components and the one multicaster that hands the application's events
// to them (idle, exceptions, action updates), and the tool window with configurable edges, the
// base of tool bars. Main thread only: the multicaster's list has no lock.
#pragma once

#include "Compat/Controls/ActnList.h"
#include "Compat/Controls/Controls.h"

#include <exception>
#include <functional>
#include <vector>

class TMultiCaster;

// Listens to the application's events. Any number may exist; the one created (or activated) last
// hears each event first. Only OnActionUpdate, OnException and OnIdle are passed on; the other
// events are kept for form files. Owned like any component.
class TCustomApplicationEvents : public TComponent {
public:
    using inherited = TComponent;
    const TClassInfo* ClassType() const override { return ClassOf<TCustomApplicationEvents>(); }
    // Makes the multicaster on first use (the platform's application object must exist).
    explicit TCustomApplicationEvents(TComponent* owner = nullptr);
    ~TCustomApplicationEvents() override;

    // Hears events first from now on (after the dispatch that is running, when one is).
    void Activate();
    // The event being dispatched reaches no further component.
    void CancelDispatch();

    using TExceptionEvent = std::function<void(TObject* sender, const std::exception& e)>;
    using TMessageEvent = std::function<void(TMessage& message, bool& handled)>;
    using THelpEvent = std::function<bool(uint16_t command, intptr_t data, bool& callHelp)>;
    using TIdleEvent = std::function<void(TObject* sender, bool& done)>;
    using TNotifyEvent = std::function<void(TObject* sender)>;
    using TShortCutEvent = std::function<void(TMessage& message, bool& handled)>;
    using TShowHintEvent = std::function<void(QString& hintText, bool& canShow)>;
    using TSettingChangeEvent = std::function<void(TObject* sender, int32_t flag, const QString& section, int32_t& result)>;

    TActionEvent OnActionExecute, OnActionUpdate;
    TExceptionEvent OnException;
    TMessageEvent OnMessage;
    THelpEvent OnHelp;
    TNotifyEvent OnHint;
    TIdleEvent OnIdle;
    TNotifyEvent OnDeactivate, OnActivate, OnMinimize, OnRestore;
    TShortCutEvent OnShortCut;
    TShowHintEvent OnShowHint;
    TSettingChangeEvent OnSettingChange;
    TNotifyEvent OnModalBegin, OnModalEnd;
};

// The component of form files: publishes the sixteen events.
class TApplicationEvents : public TCustomApplicationEvents {
public:
    using inherited = TCustomApplicationEvents;
    const TClassInfo* ClassType() const override { return ClassOf<TApplicationEvents>(); }
    static void DeclareProperties(TPropertyList& p);
    explicit TApplicationEvents(TComponent* owner = nullptr) : TCustomApplicationEvents(owner) {}
};

// The program's one multicaster: installed as the application's OnIdle, OnException and action
// update handler, it visits the listening components from the last to the first. Made by the first
// application-events component and kept until the program ends (FinalizeAppEvents).
class TMultiCaster : public TComponent {
public:
    using inherited = TComponent;
    const TClassInfo* ClassType() const override { return ClassOf<TMultiCaster>(); }
    explicit TMultiCaster(TComponent* owner = nullptr);
    ~TMultiCaster() override;

    // The program's instance, nil before the first application-events component.
    static TMultiCaster* Instance();
    // Installs the three handlers on the application (the constructor does; code that replaced
    // one of them may put them back).
    void HookApplication();

    // Appends unless listed.
    void AddAppEvent(TCustomApplicationEvents* component);
    // During a dispatch: remembered until its end; otherwise moved to the end (heard first).
    void Activate(TCustomApplicationEvents* component);
    void CancelDispatch() { FCancelDispatching = true; }
    // True when no dispatch runs; otherwise remembers the component (as Activate does) and
    // answers False.
    bool CheckDispatching(TCustomApplicationEvents* component);
    TCustomApplicationEvents* AppEvents(int index) const { return FAppEvents[size_t(index)]; }
    int Count() const { return int(FAppEvents.size()); }
    // Whether a dispatch is running (its depth).
    int DispatchDepth() const { return FDispatching; }

    void Notification(TComponent* component, TOperation operation) override;

private:
    void DoActionUpdate(TBasicAction* action, bool& handled);
    void DoException(TObject* sender, const std::exception& e);
    void DoIdle(TObject* sender, bool& done);
    void BeginDispatch();
    void EndDispatch();
    template <typename F> void Visit(F&& visit);

    std::vector<TCustomApplicationEvents*> FAppEvents; // not owned; a freed one leaves by itself
    TCustomApplicationEvents* FCacheAppEvent = nullptr;
    bool FCancelDispatching = false;
    int FDispatching = 0;
};

// Frees the multicaster (the program's end); the application's three handlers are cleared.
void FinalizeAppEvents();
// Registers the application-events class for form files.
void RegisterAppEventsClasses();

// ---- the tool window ----

enum TEdgeBorder : uint8_t { ebLeft = 0x1, ebTop = 0x2, ebRight = 0x4, ebBottom = 0x8 };
using TEdgeBorders = uint8_t;
enum TEdgeStyle : uint8_t { esNone, esRaised, esLowered };

// A windowed control with edges on chosen sides, the base of tool bars. The edges take client
// space (one pixel for each of the inner and the outer edge that is not esNone) and are not
// painted. A change of the edges recreates the window.
class TToolWindow : public TWinControl {
public:
    using inherited = TWinControl;
    const TClassInfo* ClassType() const override { return ClassOf<TToolWindow>(); }
    static void DeclareProperties(TPropertyList& p);
    explicit TToolWindow(TComponent* owner = nullptr);

    TEdgeBorders EdgeBorders() const { return FEdgeBorders; }
    void SetEdgeBorders(TEdgeBorders v);
    TEdgeStyle EdgeInner() const { return FEdgeInner; }
    void SetEdgeInner(TEdgeStyle v);
    TEdgeStyle EdgeOuter() const { return FEdgeOuter; }
    void SetEdgeOuter(TEdgeStyle v);
    // The non-client area: nothing is painted.
    virtual void NCPaint(HDC) {}

    void Dispatch(TMessage& message) override;

private:
    TEdgeBorders FEdgeBorders = ebLeft | ebTop | ebRight | ebBottom;
    TEdgeStyle FEdgeInner = esRaised;
    TEdgeStyle FEdgeOuter = esLowered;
};
