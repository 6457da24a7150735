// TTimer: a component that calls OnTimer every Interval milliseconds while Enabled, on the
// platform timer (main thread, also inside modal loops, never after the component is freed).
#pragma once

#include "Platform/Rtl/Persistent.h"
#include "Platform/Ui/PlatformTimer.h"

#include <functional>

class TTimer : public TComponent {
public:
    using inherited = TComponent;
    const TClassInfo* ClassType() const override { return ClassOf<TTimer>(); }
    static void DeclareProperties(TPropertyList& p);
    explicit TTimer(TComponent* owner = nullptr);
    ~TTimer() override;

    bool Enabled() const { return FEnabled; }
    // Each change starts a new countdown while the timer runs.
    void SetEnabled(bool value);
    int32_t Interval() const { return FInterval; }
    void SetInterval(int32_t value);
    // Read when the timer fires: a handler assigned later is called at the next expiry.
    std::function<void(TObject*)> OnTimer;

    // Whether the platform timer runs (Enabled, a positive Interval, not being read).
    bool Running() const { return FTimer.Active(); }

protected:
    void Loaded() override;
    // Calls OnTimer when assigned.
    virtual void Timer();

private:
    void UpdateTimer();
    bool FEnabled = true;
    int32_t FInterval = 1000;
    Ui::TPlatformTimer FTimer;
};

// Makes TTimer known to the component streams.
void RegisterTimerClasses();
