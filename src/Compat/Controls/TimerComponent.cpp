#include "Compat/Controls/TimerComponent.h"

void TTimer::DeclareProperties(TPropertyList& p)
{
    p.Boolean("Enabled", &TTimer::Enabled, &TTimer::SetEnabled).Default(1);
    p.Integer("Interval", &TTimer::Interval, &TTimer::SetInterval).Default(1000);
    p.Method("OnTimer", &TTimer::OnTimer);
}

TTimer::TTimer(TComponent* owner) : TComponent(owner)
{
    FTimer.OnTimer = [this] { Timer(); };
    UpdateTimer();
}

TTimer::~TTimer() { FTimer.Stop(); }

void TTimer::SetEnabled(bool value)
{
    if (value == FEnabled)
        return;
    FEnabled = value;
    UpdateTimer();
}

void TTimer::SetInterval(int32_t value)
{
    if (value == FInterval)
        return;
    FInterval = value;
    UpdateTimer();
}

void TTimer::Loaded()
{
    inherited::Loaded();
    UpdateTimer();
}

void TTimer::Timer()
{
    // A copy: a handler that frees the timer frees OnTimer with it.
    if (const std::function<void(TObject*)> handler = OnTimer)
        handler(this);
}

void TTimer::UpdateTimer()
{
    FTimer.Stop();
    // A form being read starts its timers once every property is in place.
    if (FEnabled && FInterval > 0 && !(ComponentState() & csLoading))
        FTimer.Start(FInterval);
}

void RegisterTimerClasses() { RegisterClass<TTimer>(); }
