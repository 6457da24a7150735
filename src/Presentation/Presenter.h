// The presenter as far as the output destinations need it: the current item, its page count, the
// presenter's flags and its refresh calls. The whole presenter (opening schedule entries, building
// the destinations, thumbnails, remote commands) grows here on top of this.
#pragma once

#include "Compat/Graphics/Colors.h"
#include "Core/EventCentral.h"

#include <cstdint>
#include <functional>
#include <memory>

class TPresentationObject;
class TGeneralPresentationDest;

enum TPresenterFlag : uint8_t { psNew, psVideoLoading, psNoTransition };
using TPresenterFlags = uint8_t; // bit n = flag n

// Owns the current item. Main thread only.
class TPresenter : public TObservedObject {
public:
    TPresenter();
    ~TPresenter() override;

    TPresentationObject* PresentationObject() const { return FPresentationObject.get(); }
    // Takes the item (nil frees the current one).
    void SetPresentationObject(std::unique_ptr<TPresentationObject> item);
    void FreePresentationObject() { FPresentationObject.reset(); }
    // The item's page count, 0 without item.
    int32_t Count() const;
    TPresenterFlags Flags() const { return FFlags; }
    void SetFlags(TPresenterFlags flags) { FFlags = flags; }

    // Live mode: paging the preview pages the outputs too.
    bool LiveMode() const { return FLiveMode; }
    void SetLiveMode(bool value) { FLiveMode = value; }
    // The preview and the split destination of the outputs (not owned; nil when absent).
    TGeneralPresentationDest* Preview() const { return FPreview; }
    void SetPreview(TGeneralPresentationDest* dest) { FPreview = dest; }
    TGeneralPresentationDest* SplitDest() const { return FSplitDest; }
    void SetSplitDest(TGeneralPresentationDest* dest) { FSplitDest = dest; }
    // The video overlay is on, and the colour it last keyed with.
    bool DXOverlay() const { return FDXOverlay; }
    void SetDXOverlay(bool value) { FDXOverlay = value; }
    TColor LastOverlayColor() const { return FLastOverlayColor; }
    void SetLastOverlayColor(TColor value) { FLastOverlayColor = value; }

    // Refreshes the outputs and the slide thumbnails after the item changed.
    virtual void Update() {}
    virtual void UpdateThumbNails(bool withProgress) {}

    void QVBroadcast(TQVBroadCastMessage&) override {}

private:
    std::unique_ptr<TPresentationObject> FPresentationObject;
    TPresenterFlags FFlags = 0;
    bool FLiveMode = false;
    TGeneralPresentationDest* FPreview = nullptr;
    TGeneralPresentationDest* FSplitDest = nullptr;
    bool FDXOverlay = false;
    TColor FLastOverlayColor = 0;
};

// The main window's stop of its automatic advance; the main window sets it (none: nothing).
void SetStopAutoAdvanceTimer(std::function<void()> stop);
void StopAutoAdvanceTimer();
