// The line elements' common part and the formatting element: one tag of the markup language
// that changes the drawing state (font, colour, effects, box, position) instead of adding text.
#pragma once

#include "Presentation/MarkupCanvasRender.h"

#include <QString>

class TKTLineElementList;

// What every element of a paragraph's line has: its place in the owning list, the renderer,
// the room it takes in the line.
class TKTLineElement : public TObject {
public:
    explicit TKTLineElement(TCanvasRender& render) : FCanvasRender(&render) {}
    // Sets the width, height and metrics and applies the effects that change measuring.
    virtual void Measure() { FLineNr = 0; }
    virtual void Draw() = 0;

    int32_t ListElemIndex() const { return FListElemIndex; }
    void SetListElemIndex(int32_t v) { FListElemIndex = v; }
    TKTLineElementList* ParagraphList() const { return FParagraphList; }
    void SetParagraphList(TKTLineElementList* v) { FParagraphList = v; }
    int32_t Width() const { return FWidth; }
    void SetWidth(int32_t v) { FWidth = v; }
    int32_t Height() const { return FHeight; }
    void SetHeight(int32_t v) { FHeight = v; }
    TCanvasRender& CanvasRender() const { return *FCanvasRender; }

protected:
    int32_t FListElemIndex = 0;
    TCanvasRender* FCanvasRender;
    TKTLineElementList* FParagraphList = nullptr;
    int32_t FLineNr = 0;
    int32_t FWidth = 0, FHeight = 0;
};

// A formatting tag. Measure applies the effects that count for measuring (styles, heights,
// sizes, faces, scripts, shadow, chord font, upper case, box, width factor, clear type); Draw
// applies the drawing-only ones (colour, outline, brush, frame, shading, position, dark mode)
// and the measuring ones again.
class TKTFormatting : public TKTLineElement {
public:
    // The 50 actions, in this order; Invalid (an unrecognised name) does nothing.
    enum TActions : uint8_t {
        Invalid, B, EndB, I, EndI, U, EndU, Strike, EndStrike, H, EndH, S, EndS, Sub, EndSub, Super, EndSuper, C, EndC,
        TWMulti, EndTWMulti, ClearType, EndClearType, Shadow, ChordFontH, ChordFontI, EndChordFontI, ChordFontB,
        EndChordFontB, ChordFont, Font, EndFont, Outline, EndOutline, OutlineWidth, BgColor, EndBgColor, PosX, PosY,
        Bounds, AtCenter, Frame, EndFrame, Shading, EndShading, ShadingMinWidth, Uppercase, EndUppercase, DarkMode,
        EndDarkMode, ActionCount
    };
    // The action of a tag name (lower case; "o" and "/o" are the outline's short names).
    static TActions ActionOfName(const QString& name);

    // From a tag's text: the name selects the action, everything after the first colon is kept,
    // the first comma part is the first value ("~x": −2 and variable x; an integer; else −1).
    TKTFormatting(TCanvasRender& render, const QString& formatString);
    // From an action and a number (the number is also the kept value, as decimal text).
    TKTFormatting(TCanvasRender& render, TActions action, int32_t param);

    void Measure() override;
    void Draw() override;

    TActions Action() const { return FAction; }
    int32_t P1() const { return FP1; }
    char16_t VarStore() const { return FVarStore; }
    const QString& AllParams() const { return FAllParams; }

protected:
    // The first value, a variable read now for the actions that read variables.
    int32_t Param() const;
    bool HasParams() const { return !FAllParams.isEmpty(); }

    TActions FAction = Invalid;
    int32_t FP1 = -1;
    char16_t FVarStore = 0;
    QString FAllParams;
};

// The centring mark "@": the width of a line is measured up to it.
class TKTSpecialCenter : public TKTFormatting {
public:
    using TKTFormatting::TKTFormatting;
    void Measure() override { TKTLineElement::Measure(); }
    void Draw() override {}
};
