/*
 * Draws text onto a TCanvasQuartzEx. TextOut writes single lines and may first draw a shadow, or
 * render the glyphs as a filled and stroked path. TextOutF walks a string of line breaks and "·"
 * commands, changing the canvas font as it goes and handing each plain run to TextOut. WordWrap
 * measures with TextWidth and returns CR LF separated text that TextOutF can lay out, as
 * CreateErrorMetafile does. Font changes made by TextOutF stay on the canvas font; FontPush and
 * FontPop, backed by TRecallStack, let a caller save and restore it around such output.
 */
#include "Presentation/CanvasHelperKT.h"

#include "Compat/Graphics/FontLayout.h"
#include "Compat/Graphics/Metafile.h"
#include "Compat/Graphics/QuartzCanvas.h"
#include "Platform/Rtl/Exceptions.h"
#include "Platform/Rtl/Strings.h"
#include "Presentation/MarkupCanvasRender.h"
#include "Presentation/PresentationObjects.h"

#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace CanvasHelperKT {

TRecallStack::~TRecallStack()
{
    // Newest first, so every font ends as it was when it was first saved.
    while (!FFontStack.empty())
        ForgetFont();
}

TObject* TRecallStack::Push(TObject* object)
{
    // Only TFont objects are recorded; the argument is returned unchanged, so the call can sit
    // inside an expression.
    if (auto* font = dynamic_cast<TFont*>(object))
        FFontStack.push_back(std::make_unique<TFontRecall>(font));
    return object;
}

void TRecallStack::ForgetFont()
{
    if (!FFontStack.empty())
        FFontStack.pop_back();
}

TCanvasHelper::TCanvasHelper(TCanvasQuartzEx& canvas) : FCanvas(&canvas) {}

TCanvasHelper::~TCanvasHelper() = default;

void TCanvasHelper::FontPush()
{
    // Saves the canvas font as it is now for the matching FontPop; a pop without a push does
    // nothing, since ForgetFont ignores an empty stack.
    FRecallStack.Push(&FCanvas->KTFont());
}

void TCanvasHelper::FontPop()
{
    FRecallStack.ForgetFont();
}

int32_t TCanvasHelper::TextWidth(const QString& text)
{
    // The canvas needs a valid handle and a selected font before measuring; only the width (cx) of
    // the extent is used.
    FCanvas->RequiredState(csHandleValid | csFontValid);
    return FCanvas->GetTextExtentPoint32(text).cx;
}

void TCanvasHelper::PlainTextOut(int32_t x, int32_t y, const QString& text)
{
    // Drawing also needs a valid brush state, unlike measuring.
    FCanvas->RequiredState(csHandleValid | csFontValid | csBrushValid);
    FCanvas->TextOut(float(x), float(y), text);
}

void TCanvasHelper::ColoredTextOut(int32_t x, int32_t y, const QString& text, TColor color)
{
    TFont& font = FCanvas->KTFont();
    // The font colour is swapped for this one call and put back afterwards, so shadow and outline
    // passes leave the caller's colour as it was.
    const TColor saved = font.Color();
    font.SetColor(color);
    PlainTextOut(x, y, text);
    font.SetColor(saved);
}

void TCanvasHelper::TextOut(int32_t x, int32_t y, const QString& text)
{
    // Empty text returns before any shadow or outline state is touched.
    if (text.isEmpty())
        return;
    if (FDrawShadow) {
        ColoredTextOut(x, y, text, FShadowColor);
        return;
    }
    if (FDrawOutLine) {
        ColoredTextOut(x, y, text, FOutlineBorderColor);
        return;
    }
    TCanvasQuartzEx& c = *FCanvas;
    if (FShadow) {
        // The offset is derived from the font height rounded to an integer, and the shadow moves
        // by it on both axes.
        const int32_t e = MarkupShadowOffset(int32_t(std::lrint(double(c.KTFont().Height()))));
        ColoredTextOut(x + e, y + e, text, FShadowColor);
    }
    if (!FOutLine) {
        PlainTextOut(x, y, text);
        return;
    }
    // The glyphs as one path, stroked in the outline colour and filled in the font colour.
    TKTBrush& brush = c.Brush();
    TPen& pen = c.Pen();
    // Styles and colours of brush and pen are saved here and all four are restored at the end,
    // because the path drawing below changes the colours.
    const TBrushStyle brushStyle = brush.Style();
    const TPenStyle penStyle = pen.Style();
    const TColor penColor = pen.Color(), brushColor = brush.Color();
    // The helper records transparent background and winding fill, and FPathOpen is true only while
    // CanvasTextPath builds the path.
    FBkMode = bkmTransparent;
    c.SetBkMode(TRANSPARENT);
    FPolyFillMode = pfmWinding;
    FPathOpen = true;
    const QPainterPath path = CanvasTextPath(c, x, y, text);
    FPathOpen = false;
    pen.SetColor(FOutlineBorderColor);
    brush.SetColor(c.KTFont().Color());
    // Without a painter context the path is built but nothing is painted; the colours are still
    // restored below.
    if (QPainter* p = c.Context()) {
        // ColorToRGB's low byte is red, then green, then blue in bits 16 to 23; for example
        // 0x0000FF gives pure red.
        auto qcolor = [](TColor color) {
            const TColor v = ColorToRGB(color);
            return QColor(v & 0xFF, (v >> 8) & 0xFF, (v >> 16) & 0xFF);
        };
        // The painter state is saved and restored so the antialiasing hint does not reach later
        // drawing; fill goes first, stroke on top, and the pen is at least one pixel wide.
        p->save();
        p->setRenderHint(QPainter::Antialiasing, true);
        p->fillPath(path, qcolor(brush.Color()));
        p->strokePath(path, QPen(qcolor(pen.Color()), std::max(pen.Width(), 1)));
        p->restore();
    }
    pen.SetColor(penColor);
    brush.SetColor(brushColor);
    brush.SetStyle(brushStyle);
    pen.SetStyle(penStyle);
}

int32_t TCanvasHelper::TextOut(int32_t x, int32_t y, int32_t, const TStringList& formatted, TTextOutFlags flags)
{
    // The list's lines go on as one string with width 1024 − x; for example x = 100 gives 924.
    return TextOutF(x, y, 1024 - x, formatted.Text(), flags);
}

namespace {

// Only a digit or an upper-case A–F begins a colour; anything else after "·C" leaves the colour
// unchanged and is printed as text.
bool IsHexStart(QChar c)
{
    return (c >= u'0' && c <= u'9') || (c >= u'A' && c <= u'F');
}

} // namespace

int32_t TCanvasHelper::TextOutF(int32_t x, int32_t y, int32_t width, const QString& source, TTextOutFlags flags)
{
    TCanvasQuartzEx& c = *FCanvas;
    TFont& font = c.KTFont();
    // The gap is 30% of the absolute font height, rounded: height −20 gives 6, and with a layout
    // text height of 23 each line advances 29.
    const int32_t gap = int32_t(std::nearbyint(0.3 * std::abs(font.Height())));
    c.RequiredState(csHandleValid | csFontValid);
    const int32_t lineHeight = c.FontLayout()->TextHeight() + gap;
    // Alignment starts left on each call and lasts until another command; Centre places a run at
    // width/2 − w/2 and Right at width − w, independent of x.
    enum { Left, Centre, Right } align = Left;
    int32_t cx = x, cy = y, result = 0;
    QString text = source;
    // Sets or clears one style bit on the canvas font; the change outlasts this call.
    auto style = [&font](TFontStyle s, bool on) {
        const TFontStyles v = font.Style();
        font.SetStyle(on ? TFontStyles(v | FontStyleBit(s)) : TFontStyles(v & ~FontStyleBit(s)));
    };
    auto styleOf = [](QChar letter, TFontStyle& s) {
        if (letter == u'B')
            s = fsBold;
        else if (letter == u'I')
            s = fsItalic;
        else if (letter == u'U')
            s = fsUnderline;
        else
            return false;
        return true;
    };
    // With toCalcSize nothing is drawn, but cx and result advance just as when drawing. cx grows
    // from x even for centred or right runs, and result is the largest cx.
    auto output = [&](const QString& segment) {
        const int32_t w = TextWidth(segment);
        if (!(flags & TextOutFlag(toCalcSize))) {
            const int32_t at = align == Left ? cx : align == Centre ? width / 2 - w / 2 : width - w;
            TextOut(at, cy, segment);
        }
        cx += w;
        result = std::max(result, cx);
    };
    while (!text.isEmpty()) {
        const QChar first = text[0];
        if (first == u'\r' || first == u'\n') {
            // A CR LF pair is one line break.
            text.remove(0, (first == u'\r' && text.size() > 1 && text[1] == u'\n') ? 2 : 1);
            cy += lineHeight;
            cx = x;
            continue;
        }
        // After "·" one character is the command: B, I, U set a style; "/" plus one of them clears
        // it; C colour, H height, L, E, R alignment, N line break; a second "·" prints one; other
        // letters are dropped. A "·" at the very end stops output.
        if (first == CommandChar) {
            text.remove(0, 1);
            if (text.isEmpty())
                break;
            const QChar command = text[0];
            text.remove(0, 1);
            TFontStyle s;
            if (styleOf(command, s)) {
                style(s, true);
            } else if (command == u'/') {
                if (!text.isEmpty() && styleOf(text[0], s)) {
                    style(s, false);
                    text.remove(0, 1);
                }
            } else if (command == u'C') {
                // Six characters are taken, e.g. "·C00FF00" gives 0x00FF00; fewer than six because
                // the text ends, or any non-hex character among them, raises EConvertError.
                if (!text.isEmpty() && IsHexStart(text[0])) {
                    const QString digits = text.left(6);
                    text.remove(0, digits.size());
                    bool ok = digits.size() == 6;
                    const uint32_t value = ok ? digits.toUInt(&ok, 16) : 0;
                    if (!ok)
                        throw EConvertError(QStringLiteral("'$%1' is not a valid integer value").arg(digits));
                    font.SetColor(TColor(value));
                }
            } else if (command == u'H') {
                // The height runs up to the next ">", e.g. "·H24>Text" sets 24 and prints "Text";
                // without ">" the whole rest is the number, and a non-number is dropped silently.
                qsizetype close = text.indexOf(u'>');
                const QString number = close < 0 ? text : text.left(close);
                text.remove(0, close < 0 ? text.size() : close + 1);
                bool ok = false;
                const int32_t height = number.toInt(&ok);
                if (ok)
                    font.SetHeight(height);
            } else if (command == u'L') {
                align = Left;
            } else if (command == u'E') {
                align = Centre;
            } else if (command == u'R') {
                align = Right;
            } else if (command == u'N') {
                cy += lineHeight;
                cx = x;
            } else if (command == CommandChar) {
                output(QString(CommandChar));
            }
            continue;
        }
        // A plain run ends at the next command character or line break.
        qsizetype end = 0;
        while (end < text.size() && text[end] != CommandChar && text[end] != u'\r' && text[end] != u'\n')
            ++end;
        output(text.left(end));
        text.remove(0, end);
    }
    // The y just below the last line: start y 20, one line break and line height 29 give 78.
    FLastHeight = cy + lineHeight;
    return result;
}

QString TCanvasHelper::WordWrap(const QString& source, int32_t width)
{
    // line starts empty, so the first candidate is " word"; the leading blank disappears when the
    // line is trimmed on append.
    QString text = source, line, result;
    auto append = [&result](const QString& l) {
        if (!result.isEmpty())
            result += QStringLiteral("\r\n");
        result += l.trimmed();
    };
    while (!text.isEmpty()) {
        // Each single blank splits, so two blanks in a row give an empty word that adds a blank to
        // the line.
        const qsizetype blank = text.indexOf(u' ');
        const QString word = blank < 0 ? text : text.left(blank);
        text = blank < 0 ? QString() : text.mid(blank + 1);
        const QString longer = line + u' ' + word;
        // The candidate must be strictly narrower than width. Example: width 100 and " aa bb"
        // measuring 60 keep both words on one line.
        if (TextWidth(longer) < width) {
            line = longer;
        } else {
            append(line);
            line = word;
        }
    }
    if (!line.isEmpty())
        append(line);
    return result;
}

int32_t TCanvasHelper::LineCount(const QString& text)
{
    // Only CR counts, so WordWrap output of n lines gives n − 1, and LF-only breaks count as none.
    return int32_t(text.count(u'\r'));
}

} // namespace CanvasHelperKT

// metafile is handed to CreateMetafileCanvas with a 1024 × 768 size; the helper lives only between
// BeginScene and EndScene, and the canvas is released before metafile is returned.
std::unique_ptr<TMetafile> CreateErrorMetafile(const QString& message)
{
    std::unique_ptr<TMetafile> metafile;
    {
        std::unique_ptr<TMetafileCanvas> canvas = CreateMetafileCanvas(metafile, 1024, 768);
        canvas->BeginScene();
        {
            CanvasHelperKT::TCanvasHelper writer(*canvas);
            canvas->KTFont().SetColor(0xFFFFFF);
            canvas->Pen().SetColor(0);
            canvas->Brush().SetColor(0);
            canvas->KTFont().SetName(QStringLiteral("Arial"));
            canvas->KTFont().SetSize(28);
            // Heading and message are separate calls at fixed y 20 and 90; the message is wrapped
            // to 1004 pixels, the width also passed for layout.
            writer.TextOutF(10, 20, 1004, QStringLiteral("Error "), 0);
            writer.TextOutF(10, 90, 1004, writer.WordWrap(message, 1004), 0);
        }
        canvas->EndScene();
    }
    return metafile;
}
