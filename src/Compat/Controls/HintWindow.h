// The hint window of the VCL: its interface only. It shows and draws nothing (hints are the
// platform's tool tips), and the program never makes one; a caption still sizes it. Main
// thread only.
#pragma once

#include "Compat/Controls/Controls.h"

class THintWindow : public TCustomControl {
public:
    using inherited = TCustomControl;
    const TClassInfo* ClassType() const override { return ClassOf<THintWindow>(); }
    // Colour 0x80FFFF (the hint's pale yellow).
    explicit THintWindow(TComponent* owner = nullptr);

    void Dispatch(TMessage& message) override;

    virtual void NCPaint(HDC) {}
    virtual void ActivateHint(const TRect&, const QString&) {}
    // Whether a message hides a shown hint: keys, activation changes, application keys and
    // commands, mouse buttons and the wheel, moves over a window's frame (not over its client).
    virtual bool IsHintMsg(const TMessage& message);
    virtual bool ShouldHideHint() { return true; }
    virtual void ActivateHintData(const TRect& rect, const QString& hint, void*) { ActivateHint(rect, hint); }
    // The rectangle a hint needs: (0, 0, maxWidth, 0).
    virtual TRect CalcHintRect(int32_t maxWidth, const QString& hint, void* data);
    void ReleaseHandle() { DestroyHandle(); }

protected:
    // A pop-up window with a border that saves what it covers; a tool window.
    void CreateParams(TCreateParams& params) override;
    void Paint() override {}

private:
    bool FActivating = false;
    [[maybe_unused]] uint32_t FLastActive = 0;
};
