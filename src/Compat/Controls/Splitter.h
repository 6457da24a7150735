// The splitter: a thin graphic control between an aligned sibling and the rest of its parent
// that the user drags to resize that sibling. The size follows the mouse live, clamped to
// MinSize and to what the parent leaves free; no snapping, no drag line. Main thread only.
#pragma once

#include "Compat/Controls/AppScreen.h"
#include "Compat/Controls/Controls.h"

#include <functional>

class TSplitter : public TGraphicControl {
public:
    using inherited = TGraphicControl;
    const TClassInfo* ClassType() const override { return ClassOf<TSplitter>(); }
    static void DeclareProperties(TPropertyList& p);
    explicit TSplitter(TComponent* owner = nullptr);

    using TSplitterCanResizeEvent = std::function<void(TObject* sender, int32_t& newSize, bool& accept)>;
    // Asked on every size a drag or SplitSize would apply; may change the size or refuse it.
    // Hides the control core's two-dimensional OnCanResize, which a splitter never fires.
    TSplitterCanResizeEvent OnCanResize;
    // After the resized control changed size, and once more when a drag ends.
    TNotifyEvent OnMoved;

    bool AllowDrag() const { return FAllowDrag; }
    void SetAllowDrag(bool v) { FAllowDrag = v; }
    int32_t MinSize() const { return FMinSize; }
    void SetMinSize(int32_t v) { FMinSize = std::max(0, v); }
    int32_t MaxSize() const { return FMaxSize; }
    void SetMaxSize(int32_t v) { FMaxSize = v; }
    // The resized control's width (side splitter) or height (top or bottom one); 0 without one.
    int32_t SplitSize();
    // Resizes the control without firing OnMoved.
    void SetSplitSize(int32_t v);

    // True, then OnCanResize.
    virtual bool CanResize(int32_t& newSize);
    // Raises the size to MinSize when it is at or below it, then asks CanResize.
    virtual bool DoCanResize(int32_t& newSize);
    using TVclControl::CanResize;

    // Left, right, most-left, most-right.
    bool IsHorizontal() const;
    // The sibling the splitter resizes now, nil when none is adjacent.
    Ui::TControl* FindResizeControl() const;

    using TVclControl::MouseDown;
    using TVclControl::MouseMove;
    using TVclControl::MouseUp;
    void MouseDown(TMouseButton button, TShiftState shift, int32_t x, int32_t y) override;
    void MouseMove(TShiftState shift, int32_t x, int32_t y) override;
    void MouseUp(TMouseButton button, TShiftState shift, int32_t x, int32_t y) override;

protected:
    void Paint() override;

private:
    void CalcSplitSize(int32_t x, int32_t y, int32_t& newSize, int32_t& split) const;
    void UpdateControlSize();
    void StopSizing();

    bool FAllowDrag = true;
    bool FPressed = false;
    Ui::TControl* FControl = nullptr;
    TPoint FDownPos{0, 0};
    int32_t FMinSize = 30;
    int32_t FMaxSize = 0;
    int32_t FNewSize = 0, FOldSize = 0, FSplit = 0;
};
