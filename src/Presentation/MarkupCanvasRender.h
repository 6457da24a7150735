// The canvas back end of the markup renderer: the drawing state of one text job (box, position,
// text and chord fonts with their stacks, effect switches, variables) and the text output with
// its effects (clipping to the box, frames, coloured blocks, shading boxes, right-to-left,
// drop shadow, offset and path outlines, single-colour and all-white passes, dark mode).
// Main thread only (fonts and canvases).
#pragma once

#include "Compat/Graphics/Colors.h"
#include "Compat/Graphics/GraphicsTools.h"
#include "Compat/Graphics/GraphicsTypes.h"
#include "Platform/Rtl/Object.h"
#include "Platform/Rtl/Persistent.h"

#include <QString>

#include <array>
#include <memory>
#include <vector>

class TCanvasQuartzEx;
class TGraphic;
class QPainterPath;

namespace KTGraphics {

// Saved fonts: each entry copies a font when pushed and writes the copy back when popped.
class TRecallStack : public TObject {
public:
    ~TRecallStack() override;
    // Only a font is accepted (a recall of it is pushed); other objects are ignored. Answers AObject.
    TObject* Push(TObject* object);
    // Pops the newest entry, which restores its font; nothing when empty.
    void ForgetFont();
    // Pops every entry in turn, so each font ends as it was at its first push.
    void Clear();
    size_t Count() const { return FFontStack.size(); }

private:
    std::vector<std::unique_ptr<TFontRecall>> FFontStack;
};

} // namespace KTGraphics

// The metrics of the current font the markup renderer uses.
struct TQVTextMetric {
    int32_t tmAscent = 0, tmDescent = 0, tmHeight = 0, tmAveCharWidth = 0, tmInternalLeading = 0;
    int32_t otmptSubscriptSize = 0, otmptSuperscriptSize = 0, otmptSubscriptOffset = 0, otmptSuperscriptOffset = 0;
};

enum TKTCanvasRenderFlag : uint8_t { crf_AllWhite, crf_ColoredBackgroundInsteadOfText, crf_ShadingOnly };
// A set of TKTCanvasRenderFlag: bit n stands for the member of ordinal n.
using TKTCanvasRenderFlags = uint8_t;
constexpr TKTCanvasRenderFlags CanvasRenderFlag(TKTCanvasRenderFlag f) { return TKTCanvasRenderFlags(1u << f); }

// The colour that means "not set" for font colours and the single-colour pass.
constexpr TColor ColorNotSet = 0x1FFFFFFF;
// The bass colour that switches the colouring of a chord's bass note off.
constexpr TColor ChordColorBassNone = 0x20000000;

// Text alignment of the device context: the y of text output is the bottom of the text (8) or
// its base line (24).
constexpr uint32_t TextAlignBottom = 8;
constexpr uint32_t TextAlignBaseline = 24;

// The 96 markup variables, one per character code 32 to 127.
using TInt26Array = std::array<int16_t, 96>;

// The drawing state of a text job and the operations every back end provides.
class TCanvasRender : public TObject {
public:
    ~TCanvasRender() override;

    // ---- the back end's operations ----
    virtual TFont& GetFont() = 0;
    virtual TKTBrush& GetBrush() = 0;
    virtual TPen& GetPen() = 0;
    // Makes the canvas take over font changes.
    virtual void UpdateFont() = 0;
    // A text run with all effects; (X, Y) by the text alignment.
    virtual void TextOut(int32_t x, int32_t y, const QString& text) = 0;
    virtual void GetQVTextMetrics(TQVTextMetric& metric) = 0;
    virtual int32_t TextWidth(const QString& text) = 0;
    virtual void DrawImage(int32_t x, int32_t y, TGraphic* graphic) = 0;
    virtual void Polyline(const std::vector<TPoint>& points) = 0;
    virtual void SetTextAlign(uint32_t flags) = 0;

    TFont& Font() { return GetFont(); }
    TKTBrush& Brush() { return GetBrush(); }
    TPen& Pen() { return GetPen(); }

    // ---- box, position, tabs ----
    void SetBounds(int32_t left, int32_t top, int32_t width, int32_t height);
    int32_t Left() const { return FLeft; }
    int32_t Top() const { return FTop; }
    int32_t Width() const { return FWidth; }
    int32_t Height() const { return FHeight; }
    bool WordWrapNeeded(int32_t position) const { return position > FWidth; }
    // The stop after position: stops lie every ninth of the box width, at least every pixel.
    int32_t NextTabFromPos(int32_t position) const;
    // Index −1: the next stop after the current x; any other index 0.
    int32_t GetTabs(int32_t index) const;
    void SetTabs(int32_t, int32_t) {}
    int32_t CurX() const { return FCurX; }
    int32_t CurY() const { return FCurY; }
    void SetCurX(int32_t v) { FCurX = v; }
    void SetCurY(int32_t v) { FCurY = v; }
    int32_t LastParagraphStart() const { return FLastParagraphStart; }
    void SetLastParagraphStart(int32_t v) { FLastParagraphStart = v; }
    bool RTL() const { return FRTL; }
    void SetRTL(bool v) { FRTL = v; }

    // ---- variables (characters outside 32..127 count as the nearer end) ----
    int16_t GetVarStore(char16_t index) const;
    void SetVarStore(char16_t index, int16_t value);

    // ---- font stacks ----
    // The whole font saved, and restored (followed by UpdateFont); clearing restores the font as
    // it was at the first push.
    void PushFont();
    void PopFont();
    void ClearFontStack();
    size_t FontStackCount() const { return FRecallStack.Count(); }
    // A popped colour is always applied (black from an empty stack); a popped name only when not
    // empty, a popped height only when not 0.
    void PushFontColor();
    void PopFontColor();
    void PushFontName();
    void PopFontName();
    void PushFontHeight();
    void PopFontHeight();

    // ---- switches ----
    // Subscript and superscript exclude each other; switching one on saves the height, takes the
    // font's script size and remembers the metrics whose offset moves the base line.
    bool SubScript() const { return FSubScript; }
    void SetSubScript(bool value);
    bool SuperScript() const { return FSuperScript; }
    void SetSuperScript(bool value);
    const TQVTextMetric& OutlineTextmetric() const { return FOutlineTextmetric; }
    bool UpperCase() const { return FUppercase; }
    void SetUpperCase(bool v) { FUppercase = v; }
    double TWMulti() const { return FTWMulti; }
    void SetTWMulti(double v) { FTWMulti = v; }
    bool ClearType() const { return FClearType; }
    void SetClearType(bool v) { FClearType = v; }
    bool Frame() const { return FFrame; }
    void SetFrame(bool v) { FFrame = v; }
    int32_t FrameWidth() const { return FFrameWidth; }
    void SetFrameWidth(int32_t v) { FFrameWidth = v; }
    int32_t FramePadding() const { return FFramePadding; }
    void SetFramePadding(int32_t v) { FFramePadding = v; }
    bool Shadow() const { return FShadow; }
    void SetShadow(bool v) { FShadow = v; }
    TColor ShadowColor() const { return FShadowColor; }
    void SetShadowColor(TColor v) { FShadowColor = v; }
    bool OutLine() const { return FOutLine; }
    void SetOutLine(bool v) { FOutLine = v; }
    TColor OutLineColor() const { return FOutLineColor; }
    void SetOutLineColor(TColor v) { FOutLineColor = v; }
    int32_t OutLineWidth() const { return FOutLineWidth; }
    void SetOutLineWidth(int32_t v) { FOutLineWidth = v; }
    bool Shading() const { return FShading; }
    void SetShading(bool v) { FShading = v; }
    TAlphaColor ShadingColor() const { return FShadingColor; }
    void SetShadingColor(TAlphaColor v) { FShadingColor = v; }
    int32_t ShadingPadding() const { return FShadingPadding; }
    void SetShadingPadding(int32_t v) { FShadingPadding = v; }
    int32_t ShadingMinWidth() const { return FShadingMinWidth; }
    void SetShadingMinWidth(int32_t v) { FShadingMinWidth = v; }
    bool DarkMode() const { return FDarkMode; }
    void SetDarkMode(bool v) { FDarkMode = v; }
    TKTCanvasRenderFlags Flags() const { return FFlags; }
    void SetFlags(TKTCanvasRenderFlags v) { FFlags = v; }
    TColor ChordColorBass() const { return FChordColorBass; }
    void SetChordColorBass(TColor v) { FChordColorBass = v; }
    TColor TextOutShadowOnly() const { return FTextOutShadowOnly; }
    void SetTextOutShadowOnly(TColor v) { FTextOutShadowOnly = v; }
    TFont& ChordFont() { return *FChordFont; }

protected:
    TCanvasRender();
    // The part of construction that needs the back end: the chord font as a copy of the canvas
    // font, the first UpdateFont. Called by the concrete constructor.
    void Initialize();

    double FTWMulti = 1.0;
    bool FClearType = false;
    bool FFrame = false;
    int32_t FLastParagraphStart = 0;
    int32_t FCurY = 0, FCurX = 0;
    bool FRTL = false;
    int32_t FLeft = 0, FTop = 0, FWidth = 0, FHeight = 0;
    bool FSubScript = false, FSuperScript = false;
    TQVTextMetric FOutlineTextmetric;
    bool FUppercase = false;
    TColor FChordColorBass = ChordColorBassNone;
    std::unique_ptr<TFont> FChordFont;
    TColor FTextOutShadowOnly = ColorNotSet;
    KTGraphics::TRecallStack FRecallStack;
    std::vector<TColor> FFontColorStack;
    std::vector<QString> FFontNameStack;
    std::vector<int32_t> FFontHeightStack;
    bool FShadow = false, FOutLine = false;
    TColor FOutLineColor = 0, FShadowColor = 0;
    int32_t FOutLineWidth = 0;
    TInt26Array FVarStore{};
    int32_t FFrameWidth = 0, FFramePadding = 0;
    TAlphaColor FShadingColor = 0;
    bool FShading = false;
    TKTCanvasRenderFlags FFlags = 0;
    int32_t FShadingPadding = 4;
    int32_t FShadingMinWidth = 0;
    bool FDarkMode = false;

    friend class TCanvasStateStorage;
};

// The renderer on a canvas of the drawing layer (a bitmap's, a metafile's, a printer's).
class TCanvasRenderGDI : public TCanvasRender {
public:
    explicit TCanvasRenderGDI(TCanvasQuartzEx& canvas);
    ~TCanvasRenderGDI() override;

    TFont& GetFont() override;
    TKTBrush& GetBrush() override;
    TPen& GetPen() override;
    void UpdateFont() override;
    void TextOut(int32_t x, int32_t y, const QString& text) override;
    void GetQVTextMetrics(TQVTextMetric& metric) override;
    int32_t TextWidth(const QString& text) override;
    void DrawImage(int32_t x, int32_t y, TGraphic* graphic) override;
    void Polyline(const std::vector<TPoint>& points) override;
    void SetTextAlign(uint32_t flags) override;

    TCanvasQuartzEx& Canvas() { return *FMasterCanvas; }
    // The number of characters (UTF-16 units) of text kept by the clipping to the box when the
    // run starts at x: the characters that fit, and then one more grapheme cluster, so a
    // surrogate pair or a letter with its marks is never cut in half.
    int32_t ClippedLength(int32_t x, const QString& text);

private:
    // Draws the text plainly at (x, y) in the current font colour.
    void PlainTextOut(int32_t x, int32_t y, const QString& text);
    // Fills and strokes the glyph outlines of the text at (x, y).
    void PathOutline(int32_t x, int32_t y, const QString& text);

    bool FPathOpen = false;
    TCanvasQuartzEx* FMasterCanvas;
};

// A snapshot of the part of a renderer's state that a render pass puts back: its font, pen and
// brush, subscript and superscript with their metrics, the width factor, the clear-type flag and
// upper case. Box, position, switches, stacks, chord font and variables are no part of it.
class TCanvasStateStorage : public TPersistent {
public:
    TCanvasStateStorage();
    ~TCanvasStateStorage() override;
    void Store(TCanvasRender& source);
    void Recall();

private:
    TFont FFont;
    TKTBrush FBrush;
    TPen FPen;
    TCanvasRender* FCanvas = nullptr;
    bool FSuper = false, FSub = false;
    TQVTextMetric FOutlineTextmetric;
    double FTWMulti = 1.0;
    bool FClearType = false, FUpperCase = false;
};

// Stores a renderer's state when made and puts it back when destroyed.
class TCanvasStateRecall {
public:
    explicit TCanvasStateRecall(TCanvasRender& render) { FStorage.Store(render); }
    ~TCanvasStateRecall() { FStorage.Recall(); }
    TCanvasStateRecall(const TCanvasStateRecall&) = delete;
    TCanvasStateRecall& operator=(const TCanvasStateRecall&) = delete;

private:
    TCanvasStateStorage FStorage;
};

// The glyph outlines of a text as the canvas's text output at (x, y) would draw it (by the
// device context's text alignment), in the canvas's current font.
QPainterPath CanvasTextPath(TCanvasQuartzEx& canvas, int32_t x, int32_t y, const QString& text);

// The drop shadow's offset for a font height: 1 up to 10 pixels, 2 up to 36, 3 above.
int32_t MarkupShadowOffset(int32_t fontHeight);
