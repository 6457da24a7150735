// The speed button: a non-windowed tool button that paints its face, the glyph of its state and
// its caption. Buttons of one GroupIndex under one parent act as a group of which at most one
// is down. Main thread only; the owner frees it.
#pragma once

#include "Compat/Controls/ButtonGlyphs.h"

class TSpeedButton;

// The action link of a speed button: the glyph, Checked and GroupIndex follow the action.
class TSpeedButtonActionLink : public TGlyphActionLink {
public:
    explicit TSpeedButtonActionLink(TObject* client);
    bool IsCheckedLinked() override;
    bool IsGroupIndexLinked() override;
    void SetChecked(bool value) override;
    void SetGroupIndex(int32_t value) override;

private:
    TSpeedButton* FButton;
};

class TSpeedButton : public TGraphicControl {
public:
    using inherited = TGraphicControl;
    const TClassInfo* ClassType() const override { return ClassOf<TSpeedButton>(); }
    static void DeclareProperties(TPropertyList& p);
    explicit TSpeedButton(TComponent* owner = nullptr);
    ~TSpeedButton() override;

    void Dispatch(TMessage& message) override;
    void Loaded() override;
    void ActionChange(TObject* sender, bool checkDefaults) override;

    bool AllowAllUp() const { return FAllowAllUp; }
    void SetAllowAllUp(bool v);
    int32_t GroupIndex() const { return FGroupIndex; }
    void SetGroupIndex(int32_t v);
    bool Down() const { return FDown; }
    // Without a GroupIndex a button is never down; a down button of a group without AllowAllUp
    // stays down.
    void SetDown(bool v);
    bool Flat() const { return FFlat; }
    void SetFlat(bool v);
    TBitmap* Glyph() const { return FGlyph->Glyph(); }
    void SetGlyph(TBitmap* v);
    TButtonGlyph& ButtonGlyph() const { return *FGlyph; }
    TButtonLayout Layout() const { return FLayout; }
    void SetLayout(TButtonLayout v);
    int32_t Margin() const { return FMargin; }
    // Below −1 and the current value are ignored.
    void SetMargin(int32_t v);
    TNumGlyphs NumGlyphs() const { return FGlyph->NumGlyphs(); }
    void SetNumGlyphs(TNumGlyphs v);
    int32_t Spacing() const { return FSpacing; }
    void SetSpacing(int32_t v);
    bool Transparent() const { return FTransparent; }
    void SetTransparent(bool v);
    TButtonState State() const { return FState; }
    bool MouseInControl() const { return FMouseInControl; }
    bool Dragging() const { return FDragging; }
    std::function<void(TObject*)> OnDblClick;

    using TVclControl::MouseDown;
    using TVclControl::MouseMove;
    using TVclControl::MouseUp;
    void MouseDown(TMouseButton button, TShiftState shift, int32_t x, int32_t y) override;
    void MouseMove(TShiftState shift, int32_t x, int32_t y) override;
    void MouseUp(TMouseButton button, TShiftState shift, int32_t x, int32_t y) override;

    // The caption as Paint shows it, measured on canvas: cut to end in "..." when it does not
    // fit, never below three characters.
    QString FittedCaption(TVCLCanvas& canvas);

protected:
    void Paint() override;
    std::unique_ptr<TBasicActionLink, TActionLinkDeleter> CreateActionLink() override;
    void UpdateExclusive();
    void UpdateTracking();
    bool IsGlyphStored() const;

private:
    friend class TSpeedButtonActionLink;
    bool Inside(int32_t x, int32_t y) const;
    void ButtonPressed(TMessage& m);
    void DialogChar(TMessage& m);

    int32_t FGroupIndex = 0;
    std::unique_ptr<TButtonGlyph> FGlyph;
    bool FDown = false;
    bool FDragging = false;
    bool FAllowAllUp = false;
    TButtonLayout FLayout = blGlyphLeft;
    int32_t FSpacing = 4;
    bool FTransparent = true;
    int32_t FMargin = -1;
    bool FFlat = true;
    bool FMouseInControl = false;
    TButtonState FState = bsUp;
};
