// The base control of the image components (a windowed control with a border style) and the
// scroll-bar calls only the views use. Main thread only.
#pragma once

#include "Compat/Controls/Controls.h"
#include "Compat/Controls/Forms.h"

class TIEView : public TCustomControl {
public:
    using inherited = TCustomControl;
    const TClassInfo* ClassType() const override { return ClassOf<TIEView>(); }
    explicit TIEView(TComponent* owner = nullptr) : TCustomControl(owner) {}

    TFormBorderStyle BorderStyle() const { return FBorderStyle; }
    void SetBorderStyle(TFormBorderStyle v) { FBorderStyle = v; }

private:
    TFormBorderStyle FBorderStyle = bsSingle;
};

// The window scroll bars of a view's handle (bar: SB_HORZ, SB_VERT). Nothing happens while the
// control has no handle.
void IESetScrollPosition(TWinControl& control, int32_t bar, int32_t position, bool redraw);
void IESetScrollRange(TWinControl& control, int32_t bar, int32_t minPos, int32_t maxPos, int32_t page, bool redraw);
void IEShowScrollBarOf(TWinControl& control, int32_t bar, bool show);
void IEEnableScrollBarOf(TWinControl& control, int32_t bar, bool enable);
