// The bitmap button: a push button with a glyph beside its caption, in ready-made kinds (OK,
// Cancel, Yes …) that bring caption, modal result and glyph. Main thread only; the owner frees
// it. The kinds' glyphs are the program's RCDATA resources "BBOK" … "BBALL".
#pragma once

#include "Compat/Controls/ButtonGlyphs.h"

enum TBitBtnKind : uint8_t { bkCustom, bkOK, bkCancel, bkHelp, bkYes, bkNo, bkClose, bkAbort, bkRetry, bkIgnore, bkAll };
// The face style of a bitmap button (a name of its own: the push button's TButtonStyle is
// another type). Kept for form files; every style paints alike.
enum TBitBtnStyle : uint8_t { bsAutoDetect, bsWin31, bsNew };

// The action link of a bitmap button: the glyph follows the action's image.
class TBitBtnActionLink : public TGlyphActionLink {
public:
    explicit TBitBtnActionLink(TObject* client);
};

class TBitBtn : public TCustomButton {
public:
    using inherited = TCustomButton;
    const TClassInfo* ClassType() const override { return ClassOf<TBitBtn>(); }
    static void DeclareProperties(TPropertyList& p);
    explicit TBitBtn(TComponent* owner = nullptr);
    ~TBitBtn() override;

    void Dispatch(TMessage& message) override;
    // A bkClose button closes its form and does nothing else.
    void Click() override;
    void ActionChange(TObject* sender, bool checkDefaults) override;

    // A kind whose Default, Cancel, ModalResult or glyph was changed afterwards reads (and then
    // stays) bkCustom.
    TBitBtnKind Kind() const;
    void SetKind(TBitBtnKind v);
    TBitmap* Glyph() const { return FGlyph->Glyph(); }
    void SetGlyph(TBitmap* v);
    TButtonGlyph& ButtonGlyph() const { return *FGlyph; }
    TButtonLayout Layout() const { return FLayout; }
    void SetLayout(TButtonLayout v);
    int32_t Margin() const { return FMargin; }
    void SetMargin(int32_t v);
    TNumGlyphs NumGlyphs() const { return FGlyph->NumGlyphs(); }
    void SetNumGlyphs(TNumGlyphs v);
    int32_t Spacing() const { return FSpacing; }
    void SetSpacing(int32_t v);
    TBitBtnStyle Style() const { return FStyle; }
    void SetStyle(TBitBtnStyle v);

    // The caption of a kind ("OK", "Cancel", "&Help" …; empty for bkCustom).
    static QString KindCaption(TBitBtnKind kind);
    static Ui::TModalResult KindModalResult(TBitBtnKind kind);
    // The glyph of a kind (two cells side by side), loaded from the resources on first use and
    // kept until FreeBitBtnGlyphs; nil for bkCustom. A missing or damaged resource raises.
    static TBitmap* KindGlyph(TBitBtnKind kind);

protected:
    void Paint() override;
    std::unique_ptr<TBasicActionLink, TActionLinkDeleter> CreateActionLink() override;
    bool IsCustom() const;
    bool IsCustomCaption() const;

private:
    std::unique_ptr<TButtonGlyph> FGlyph;
    TBitBtnStyle FStyle = bsAutoDetect;
    mutable TBitBtnKind FKind = bkCustom;
    TButtonLayout FLayout = blGlyphLeft;
    int32_t FSpacing = 4;
    int32_t FMargin = -1;
    bool FModifiedGlyph = false;
};

// Makes the speed button and the bitmap button known to the component streams.
void RegisterGlyphButtonClasses();
// Frees the kinds' glyphs (the unit's shut-down).
void FreeBitBtnGlyphs();
