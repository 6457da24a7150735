// The small canvas text writer: one line of text with an optional shadow or outline, a formatted
// output driven by command characters introduced by "·" (U+00B7), word wrapping to a width and
// a font save stack. Much simpler than the markup renderer; it draws the error page. The canvas
// must be in a scene while text is drawn. Main thread only.
#pragma once

#include "Compat/Graphics/Colors.h"
#include "Compat/Graphics/GraphicsTools.h"
#include "Platform/Rtl/Object.h"

#include <QString>

#include <memory>
#include <vector>

class TCanvasQuartzEx;
class TMetafile;
class TStringList;

namespace CanvasHelperKT {

// Saved fonts: each entry copies a font when pushed and writes the copy back when popped.
class TRecallStack : public TObject {
public:
    ~TRecallStack() override;
    // A font gets a recall pushed; other objects are ignored. Answers AObject.
    TObject* Push(TObject* object);
    // Pops the newest entry (its font gets its saved state back); nothing when empty.
    void ForgetFont();
    size_t Count() const { return FFontStack.size(); }

private:
    std::vector<std::unique_ptr<TFontRecall>> FFontStack;
};

enum TTextOutFlag : uint8_t { toWordWrap, toCalcSize };
// A set of TTextOutFlag: bit n stands for the member of ordinal n.
using TTextOutFlags = uint8_t;
constexpr TTextOutFlags TextOutFlag(TTextOutFlag f) { return TTextOutFlags(1u << f); }

enum TPolyFillMode : uint8_t { pfmReserved, pfmAlternate, pfmWinding, pfmLast };
enum TBKMode : uint8_t { bkmReserved, bkmTransparent, bkmOpaque, bkmLast };

// The command character of TextOutF.
inline constexpr char16_t CommandChar = u'\u00B7';

class TCanvasHelper : public TObject {
public:
    explicit TCanvasHelper(TCanvasQuartzEx& canvas);
    ~TCanvasHelper() override;

    TCanvasQuartzEx& OCanvas() const { return *FCanvas; }

    void FontPush();
    void FontPop();

    // One line at (x, y): only the shadow colour with DrawShadow, only the outline colour with
    // DrawOutLine, else the shadow (when on), then the text plainly or as an outlined path.
    void TextOut(int32_t x, int32_t y, const QString& text);
    // The list's text written with TextOutF at (x, y) over 1024 − x; lineSpace is not used.
    int32_t TextOut(int32_t x, int32_t y, int32_t lineSpace, const TStringList& formatted, TTextOutFlags flags);
    // Formatted output (line breaks and "·" commands); answers the largest x reached. A colour
    // command whose six characters are no hexadecimal number raises EConvertError.
    int32_t TextOutF(int32_t x, int32_t y, int32_t width, const QString& text, TTextOutFlags flags);
    // Text broken at blanks into lines (CR LF between them) narrower than width; a word wider
    // than width stands on a line of its own.
    QString WordWrap(const QString& text, int32_t width);
    // The number of carriage returns in the text.
    static int32_t LineCount(const QString& text);
    int32_t TextWidth(const QString& text);

    TColor OutlineBorderColor() const { return FOutlineBorderColor; }
    void SetOutlineBorderColor(TColor v) { FOutlineBorderColor = v; }
    bool OutLine() const { return FOutLine; }
    void SetOutLine(bool v) { FOutLine = v; }
    int32_t FontAngle() const { return FFontAngle; }
    void SetFontAngle(int32_t v)
    {
        FFontAngle = v;
        UpdateFont();
    }
    int32_t FontWidth() const { return FFontWidth; }
    void SetFontWidth(int32_t v)
    {
        FFontWidth = v;
        UpdateFont();
    }
    bool Shadow() const { return FShadow; }
    void SetShadow(bool v) { FShadow = v; }
    TColor ShadowColor() const { return FShadowColor; }
    void SetShadowColor(TColor v) { FShadowColor = v; }
    int32_t LastHeight() const { return FLastHeight; }
    bool DrawShadow() const { return FDrawShadow; }
    void SetDrawShadow(bool v) { FDrawShadow = v; }
    bool DrawOutLine() const { return FDrawOutLine; }
    void SetDrawOutLine(bool v) { FDrawOutLine = v; }

private:
    // The font's angle and width are kept only.
    void UpdateFont() {}
    void PlainTextOut(int32_t x, int32_t y, const QString& text);
    void ColoredTextOut(int32_t x, int32_t y, const QString& text, TColor color);

    TCanvasQuartzEx* FCanvas;
    bool FPathOpen = false;
    TPolyFillMode FPolyFillMode = pfmReserved;
    TBKMode FBkMode = bkmReserved;
    TColor FOutlineBorderColor = 0;
    bool FOutLine = false;
    int32_t FFontAngle = 0;
    int32_t FFontWidth = 0;
    bool FShadow = false;
    TColor FShadowColor = 0;
    int32_t FLastHeight = 0;
    TRecallStack FRecallStack;
    bool FDrawShadow = false;
    bool FDrawOutLine = false;
};

} // namespace CanvasHelperKT

// The error page of the picture items: "Error " and the message wrapped to the page, in white
// "Arial" of 28 points on a transparent page of the reference size for a 1024 × 768 output.
std::unique_ptr<TMetafile> CreateErrorMetafile(const QString& message);
