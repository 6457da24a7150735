// Frames: reusable scrolling panels with a form resource of their own that the program's dialogs
// and panels embed. A frame class derived from TFrame reads the resources of its class chain
// (ancestors first) when it is made; TFrame itself reads none. Main thread only.
#pragma once

#include "Compat/Controls/ScrollBox.h"

#include <memory>

class TCustomFrame : public TScrollingWinControl {
public:
    using inherited = TScrollingWinControl;
    const TClassInfo* ClassType() const override { return ClassOf<TCustomFrame>(); }
    // TFrame's size (320 × 240) and style; a descendant's resource sets its own bounds.
    explicit TCustomFrame(TComponent* owner = nullptr);

    // A frame of class T made and read from the resources of its class chain up to TFrame.
    // Raises Ui::EResNotFound naming T's class when no class of the chain below TFrame has one,
    // EReadError (EParserError) for a damaged resource.
    template <class T> static T* Create(TComponent* owner = nullptr)
    {
        std::unique_ptr<T> frame(new T(owner));
        frame->InitInheritedComponent();
        return frame.release();
    }
    // Reads the resources of the class chain once (Create's second step).
    void InitInheritedComponent();

    void SetParent(Ui::TControl* parent) override;
    void GetChildren(const std::function<void(TComponent*)>& proc, TComponent* root) override;

protected:
    void PaintWindow(HDC) override {}

private:
    bool FInitialized = false;
};

class TFrame : public TCustomFrame {
public:
    using inherited = TCustomFrame;
    const TClassInfo* ClassType() const override { return ClassOf<TFrame>(); }
    static void DeclareProperties(TPropertyList& p);
    explicit TFrame(TComponent* owner = nullptr) : TCustomFrame(owner) {}
};
