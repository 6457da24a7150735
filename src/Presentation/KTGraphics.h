// The markup renderer: marked-up text (MarkupLanguage.h) becomes paragraphs of line elements,
// which are measured (chord spacing, line breaking, paragraph width) and drawn (alignment, line
// spacing) through a canvas renderer (MarkupCanvasRender.h), placed in the box by the vertical
// alignment. A helper lives for one drawing job: created, given a box, fed commands, measured
// and/or drawn, released. Main thread only (fonts and canvases).
#pragma once

#include "Presentation/MarkupFormatting.h"
#include "Presentation/MarkupLanguage.h"

#include <QString>

#include <memory>
#include <vector>

class TBitmap;
class TCanvasQuartzEx;
class TKTParagraph;

// The owning list of a paragraph's elements. Adding an element tells it its index and its list.
class TKTLineElementList {
public:
    explicit TKTLineElementList(TKTParagraph* paragraph) : FParagraph(paragraph) {}

    TKTLineElement* Add(std::unique_ptr<TKTLineElement> element);
    void Insert(int32_t index, std::unique_ptr<TKTLineElement> element);
    void Remove(int32_t index);
    int32_t Count() const { return int32_t(FItems.size()); }
    TKTLineElement* Items(int32_t index) const { return FItems[size_t(index)].get(); }
    TKTLineElement* First() const { return FItems.empty() ? nullptr : FItems.front().get(); }
    TKTLineElement* Last() const { return FItems.empty() ? nullptr : FItems.back().get(); }
    TKTParagraph* Paragraph() const { return FParagraph; }

    // The sum of the widths of its texts and pictures.
    int32_t Width() const;
    // The width of the elements from..to (inclusive): the running sum of their widths, a chord
    // counting as sum + its width without adding to the sum; the largest value seen, ended early
    // by a centring mark.
    int32_t LineWidth(int32_t from, int32_t to) const;
    // The index of the next active line break from startIndex on; −1 when there is none.
    int32_t NextActiveLineBreak(int32_t startIndex) const;
    void UpdateListElemIndexes(int32_t startIndex);

private:
    TKTParagraph* FParagraph;
    std::vector<std::unique_ptr<TKTLineElement>> FItems;
};

// Plain text: drawn on the base line, moving the position right by its width.
class TKTText : public TKTLineElement {
public:
    TKTText(TCanvasRender& render, const QString& text) : TKTLineElement(render), FText(text) {}
    void Measure() override;
    void Draw() override;
    // Appends another run: texts joined, widths added, the larger metrics kept.
    void Combine(const TKTText& other);
    const QString& Text() const { return FText; }
    int32_t Ascent() const { return FAscent; }
    int32_t Descent() const { return FDescent; }

private:
    QString FText;
    int32_t FAscent = 0, FDescent = 0;
};

// A picture standing on the line like a word, at its natural size. It reads only files inside
// the program's data, songs and backgrounds folders, through the image components' capped
// loader; a picture refused or unreadable takes no room, draws nothing and says why in the log.
class TKTImage : public TKTLineElement {
public:
    TKTImage(TCanvasRender& render, const QString& fileName);
    ~TKTImage() override;
    void Measure() override { TKTLineElement::Measure(); }
    void Draw() override;
    TBitmap* Image() const { return FImage.get(); }
    // Why no picture came of the name (empty when one did).
    const QString& LoadError() const { return FLoadError; }

private:
    std::unique_ptr<TBitmap> FImage;
    QString FLoadError;
};

// Where the picture of an "img" tag is read from: a folder reference ("backgrounds://…",
// "songs://…") inside its folder, or a relative name inside the songs folder; the result must
// lie in the data, songs or backgrounds folder. False with the reason otherwise.
bool ResolveMarkupImagePath(const QString& name, QString& path, QString& reason);

// A text at a fixed place (a coordinate of −1: centred in the box on that axis) that takes no
// room in the line.
class TKTUnboundText : public TKTLineElement {
public:
    TKTUnboundText(TCanvasRender& render, int32_t posX, int32_t posY, const QString& text)
        : TKTLineElement(render), FText(text), FPosX(posX), FPosY(posY)
    {
    }
    void Measure() override;
    void Draw() override;

private:
    QString FText;
    int32_t FInternalWidth = 0, FInternalHeight = 0, FPosX, FPosY, FInternalAscent = 0, FInternalDescent = 0;
};

// A chord over the following syllable, or (position "X") a chord in the text line.
class TKTGenericChord : public TKTLineElement {
public:
    TKTGenericChord(TCanvasRender& render, const QString& value);
    void Measure() override;
    void Draw() override;
    bool ChordAsText() const { return FChordAsText; }
    int8_t Position() const { return FPosition; }
    int32_t LetterWidth() const { return FLetterWidth; }
    const QString& Text() const { return FText; }
    int32_t Ascent() const { return FAscent; }

private:
    QString FText;
    int32_t FAscent = 0, FDescent = 0, FLetterWidth = 0;
    int8_t FPosition = 0;
    bool FChordAsText = false;
};

enum TKTChordSpacerType : uint8_t { cst_none, cst_space, cst_minus, cst_optionalMinus, cst_X, cst_unknown };

// A gap in the line that a chord above may widen; some kinds show their character when widened.
class TKTChordSpacer : public TKTLineElement {
public:
    TKTChordSpacer(TCanvasRender& render, TKTChordSpacerType type) : TKTLineElement(render), FChordSpacerType(type) {}
    void Measure() override;
    void Draw() override;
    TKTChordSpacerType ChordSpacerType() const { return FChordSpacerType; }
    void SetChordSpacerType(TKTChordSpacerType v) { FChordSpacerType = v; }
    const QString& Text() const { return FText; }

private:
    TKTChordSpacerType FChordSpacerType;
    QString FText = QStringLiteral(" ");
};

// "incposx", "incposy" and "tab": a move of the drawing position that takes room in the line.
class TKTSpacer : public TKTLineElement {
public:
    TKTSpacer(TCanvasRender& render, const QString& formatString) : TKTLineElement(render), FFormatString(formatString) {}
    void Measure() override;
    void Draw() override;
    void SetCurParaWidth(int32_t v) { FCurParaWidth = v; }

private:
    QString FFormatString;
    int32_t FCurParaWidth = 0;
};

enum TKTLineBreakStyle : uint8_t { lbs_WordWrap, lbs_Newline };

// A line break: forced ("br", active) or possible ("wbr" and word wrap, made active by the
// line breaking when needed).
class TKTLineBreak : public TKTLineElement {
public:
    TKTLineBreak(TCanvasRender& render, TKTLineBreakStyle style, bool active)
        : TKTLineElement(render), FStyle(style), FActive(active)
    {
    }
    void Draw() override {}
    TKTLineBreakStyle Style() const { return FStyle; }
    bool Active() const { return FActive; }
    void SetActive(bool v) { FActive = v; }

private:
    TKTLineBreakStyle FStyle;
    bool FActive;
};

// A paragraph: its elements, alignment and line spacing, and its measured size.
class TKTParagraph : public TKTLineElement {
public:
    explicit TKTParagraph(TCanvasRender& render);
    ~TKTParagraph() override;

    void Add(std::unique_ptr<TKTLineElement> element);
    // Appends a chord spacer; one of unknown type takes its type from what precedes it.
    void AddChordSpacer(std::unique_ptr<TKTChordSpacer> spacer);
    // A text or a picture is present.
    bool ContainsText() const;
    void Measure() override;
    void Draw() override;

    TParagraphAlign Align() const { return FAlign; }
    void SetAlign(TParagraphAlign v) { FAlign = v; }
    float AlignCustom() const { return FAlignCustom; }
    void SetAlignCustom(float v) { FAlignCustom = v; }
    bool KeepAlign() const { return FKeepAlign; }
    void SetKeepAlign(bool v) { FKeepAlign = v; }
    float LineSpacing() const { return FLineSpacing; }
    void SetLineSpacing(float v) { FLineSpacing = v; }
    int32_t ParagraphWidth() const { return FParagraphWidth; }
    int32_t ParagraphHeight() const { return FParagraphHeight; }
    int32_t MaxLineHeight() const { return FMaxLineHeight; }
    int32_t MaxAscent() const { return FMaxAscent; }
    int32_t MaxDescent() const { return FMaxDescent; }
    int32_t ChordHeight() const { return FChordHeight; }
    TKTChordSpacerType LastChordSpacerType() const { return FLastChordSpacerType; }
    TKTLineElementList& Elements() { return *FLineElementList; }
    const TKTLineElementList& Elements() const { return *FLineElementList; }

private:
    void MeasureChordSpacing(int32_t& maxHeight, int32_t& maxAscent, int32_t& chordHeight, int32_t& verticalMoves);
    int32_t BreakLines();
    int32_t MeasureWidth();
    void MergeTextRuns();

    TParagraphAlign FAlign = paLeft;
    float FAlignCustom = 0;
    int32_t FParagraphWidth = 0, FParagraphHeight = 0;
    int32_t FMaxLineHeight = 0, FMaxAscent = 0, FMaxDescent = 0;
    float FLineSpacing = 1.0f;
    int32_t FChordHeight = 0;
    bool FKeepAlign = false;
    bool FSpecialCenter = false;
    TKTChordSpacerType FLastChordSpacerType = cst_none;
    std::unique_ptr<TKTLineElementList> FLineElementList;
};

using TKTParagraphList = std::vector<std::unique_ptr<TKTParagraph>>;

// The renderer as its callers use it. Releasing the helper frees it without drawing: a caller
// that wants the text drawn calls Draw.
class ICanvasHelper {
public:
    virtual ~ICanvasHelper() = default;
    // Issues "<wordwrap>" or "</wordwrap>".
    virtual void SetWordWrap(bool value) = 0;
    // Issues "</o>" for ColorNotSet, else "<o:" + the colour in decimal + ">".
    virtual void SetOutLine(TColor value) = 0;
    // The renderer's chord font; callers set its name, height, style and colour directly.
    virtual TFont& GetChordFont() = 0;
    virtual int16_t GetVarStore(char16_t index) = 0;
    virtual void SetVarStore(char16_t index, int16_t value) = 0;
    virtual TColor GetChordColorBass() = 0;
    // ChordColorBassNone switches the colouring of the bass note off.
    virtual void SetChordColorBass(TColor value) = 0;
    // Parses a piece of marked-up text and appends it.
    virtual void Cmd(const QString& text) = 0;
    // Starts a new paragraph, as the tag "p".
    virtual void NewLine() = 0;
    // Starts a new paragraph only when the last one holds text or a picture.
    virtual void NewLineIfNotEmpty() = 0;
    virtual void SetBounds(int32_t left, int32_t top, int32_t width, int32_t height) = 0;
    // The box of the rectangle (its width is Right − Left, its height Bottom − Top).
    virtual void SetBounds(const TRect& rect) = 0;
    // Measures and draws, then clears.
    virtual void Draw() = 0;
    // Measures: true when the text is strictly smaller than the box in both directions.
    virtual bool TryDraw() = 0;
    // Measures: (0, 0) to the measured width and height.
    virtual TRect DrawRect() = 0;
    virtual TSize DrawSize() = 0;
    // Removes all paragraphs (the renderer's state stays).
    virtual void Clear() = 0;
    // Draws everything in one colour without effects; the paragraphs stay.
    virtual void DrawShadow(TColor shadowColor) = 0;
    // Draws everything white; the paragraphs stay.
    virtual void DrawAllWhite() = 0;
    virtual void SetFlags(TKTCanvasRenderFlags flags) = 0;
    // A colour element: ColorNotSet closes (restores the previous colour).
    virtual void Tag_C(TColor color) = 0;
    // A height element: −1 closes (restores the previous height).
    virtual void Tag_H(int32_t height) = 0;
    // A text at (posX, posY), −1 centring it in the box along that axis; it takes no room.
    virtual void Tag_UnboundText(int32_t posX, int32_t posY, const QString& text) = 0;
    virtual void UpdateFont() = 0;
};

namespace KTGraphics {

class TCanvasHelper : public ICanvasHelper {
public:
    // Draws on the canvas through a TCanvasRenderGDI.
    explicit TCanvasHelper(TCanvasQuartzEx& canvas);
    // Draws through the given renderer.
    explicit TCanvasHelper(std::unique_ptr<TCanvasRender> render);
    ~TCanvasHelper() override;

    void SetWordWrap(bool value) override;
    void SetOutLine(TColor value) override;
    TFont& GetChordFont() override { return FCanvasRender->ChordFont(); }
    int16_t GetVarStore(char16_t index) override { return FCanvasRender->GetVarStore(index); }
    void SetVarStore(char16_t index, int16_t value) override { FCanvasRender->SetVarStore(index, value); }
    TColor GetChordColorBass() override { return FCanvasRender->ChordColorBass(); }
    void SetChordColorBass(TColor value) override { FCanvasRender->SetChordColorBass(value); }
    void Cmd(const QString& text) override;
    void NewLine() override { StartParagraph(); }
    void NewLineIfNotEmpty() override;
    void SetBounds(int32_t left, int32_t top, int32_t width, int32_t height) override;
    void SetBounds(const TRect& rect) override;
    void Draw() override;
    bool TryDraw() override;
    TRect DrawRect() override;
    TSize DrawSize() override;
    void Clear() override { FParagraphList.clear(); }
    void DrawShadow(TColor shadowColor) override;
    void DrawAllWhite() override;
    void SetFlags(TKTCanvasRenderFlags flags) override { FCanvasRender->SetFlags(flags); }
    void Tag_C(TColor color) override;
    void Tag_H(int32_t height) override;
    void Tag_UnboundText(int32_t posX, int32_t posY, const QString& text) override;
    void UpdateFont() override { FCanvasRender->UpdateFont(); }

    bool HasChords() const { return FHasChords; }
    void SetHasChords(bool v) { FHasChords = v; }
    TCanvasRender& CanvasRender() { return *FCanvasRender; }
    const TKTParagraphList& Paragraphs() const { return FParagraphList; }
    TVerticalAlign VAlign() const { return FVAlign; }
    int32_t DrawHeight() const { return FDrawHeight; }
    int32_t DrawWidth() const { return FDrawWidth; }

private:
    TKTParagraph& StartParagraph();
    TKTParagraph& LastParagraph();
    void ParseTag(const QString& tagText);
    void AddText(const QString& text);
    void AddChord(const QString& value);
    void RenderPass(bool drawing);

    bool FHasChords = false;
    std::unique_ptr<TCanvasRender> FCanvasRender;
    TKTParagraphList FParagraphList;
    bool FWordWrap = false;
    TVerticalAlign FVAlign = vaTop;
    float FVAlignCustom = 0;
    int32_t FDrawHeight = 0, FDrawWidth = 0;
};

} // namespace KTGraphics

// A helper drawing on the canvas.
std::unique_ptr<ICanvasHelper> CreateCanvasHelper(TCanvasQuartzEx& canvas);
