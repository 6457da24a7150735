/*
 * Keeps the presenter's current item and its page count, plus the main window's hook that stops
 * the automatic advance. StopAutoAdvanceTimer does nothing until SetStopAutoAdvanceTimer has
 * stored a non-empty function.
 */
#include "Presentation/Presenter.h"

#include "Presentation/PresentationObjects.h"

namespace {
std::function<void()> GStopAutoAdvance;
}

TPresenter::TPresenter() = default;
TPresenter::~TPresenter() = default;

void TPresenter::SetPresentationObject(std::unique_ptr<TPresentationObject> item)
{
    FPresentationObject = std::move(item);
}

int32_t TPresenter::Count() const
{
    return FPresentationObject ? FPresentationObject->Count() : 0;
}

void SetStopAutoAdvanceTimer(std::function<void()> stop)
{
    GStopAutoAdvance = std::move(stop);
}

void StopAutoAdvanceTimer()
{
    if (GStopAutoAdvance)
        GStopAutoAdvance();
}
