/*
 * Turns one markup tag into a change of the renderer's drawing state. The constructor parses the
 * tag text into an action, a first value (a number, a variable to be read later, or −1) and the
 * whole value text. Measure applies the effects that change text size and metrics. Draw applies
 * the colour, box and position effects and hands every other action back to Measure, so the
 * measuring effects are applied again while drawing. Both finish with UpdateFont so the renderer
 * picks up the changed font.
 */
#include "Presentation/MarkupFormatting.h"

#include "Presentation/MarkupLanguage.h"

#include <QStringList>

#include <algorithm>
#include <cmath>

// The names table below is indexed by the enum value, so its length and order must match the enum
// exactly.
static_assert(TKTFormatting::ActionCount == 50, "the formatting actions are fifty");

TKTFormatting::TActions TKTFormatting::ActionOfName(const QString& name)
{
    // Slot 0 stands for Invalid and is never matched, because the search starts at 1.
    static const char16_t* const names[ActionCount] = {
        u"", u"b", u"/b", u"i", u"/i", u"u", u"/u", u"strike", u"/strike", u"h", u"/h", u"s", u"/s", u"sub", u"/sub",
        u"super", u"/super", u"c", u"/c", u"twmulti", u"/twmulti", u"cleartype", u"/cleartype", u"shadow",
        u"chordfonth", u"chordfonti", u"/chordfonti", u"chordfontb", u"/chordfontb", u"chordfont", u"font", u"/font",
        u"outline", u"/outline", u"outlinewidth", u"bgcolor", u"/bgcolor", u"posx", u"posy", u"bounds", u"@",
        u"frame", u"/frame", u"shading", u"/shading", u"shadingminwidth", u"uppercase", u"/uppercase", u"darkmode",
        u"/darkmode"};
    if (name.isEmpty())
        return Invalid;
    if (name == u"o")
        return Outline;
    if (name == u"/o")
        return EndOutline;
    // Linear search; the first equal name gives its index as the action, so "@" yields AtCenter.
    for (int i = 1; i < ActionCount; ++i)
        if (name == QStringView(names[i]))
            return TActions(i);
    return Invalid;
}

TKTFormatting::TKTFormatting(TCanvasRender& render, const QString& formatString) : TKTLineElement(render)
{
    const TMarkupTag tag = ParseMarkupTag(formatString);
    FAction = ActionOfName(tag.Name);
    FAllParams = tag.Value;
    char16_t var = 0;
    int32_t number = 0;
    // A variable is stored as −2 plus its letter and is read only when Param is called. Otherwise
    // the first part is an integer, or −1 when it is not one, for example "abc" or an empty value.
    if (IsMarkupVariable(tag.FirstPart, var)) {
        FP1 = -2;
        FVarStore = var;
    } else if (ReadMarkupNumber(tag.FirstPart, number)) {
        FP1 = number;
    } else {
        FP1 = -1;
    }
}

TKTFormatting::TKTFormatting(TCanvasRender& render, TActions action, int32_t param)
    : TKTLineElement(render), FAction(action), FP1(param), FAllParams(QString::number(param))
{
}

int32_t TKTFormatting::Param() const
{
    // Reads the variable at each call, so a later change to the variable affects the next Measure
    // or Draw. A −2 without a variable letter is returned as it is.
    if (FP1 == -2 && FVarStore != 0)
        return FCanvasRender->GetVarStore(FVarStore);
    return FP1;
}

namespace {

void SetStyleBit(TFont& font, TFontStyle style, bool on)
{
    TFontStyles s = font.Style();
    // Sets or clears only this style's bit and leaves the other style bits as they were.
    s = on ? TFontStyles(s | FontStyleBit(style)) : TFontStyles(s & ~FontStyleBit(style));
    font.SetStyle(s);
}

// The number of a position tag: pixels, or a percentage of the box side after "%".
int32_t PositionValue(const QString& firstPart, int32_t side)
{
    char16_t var = 0;
    // A variable is not resolved here; −2 is passed on as the offset.
    if (IsMarkupVariable(firstPart, var))
        return -2;
    int32_t n = 0;
    if (firstPart.endsWith(u'%')) {
        if (!ReadMarkupNumber(firstPart.chopped(1), n))
            n = 0;
        n = std::clamp(n, 0, std::max(side, 0));
        // Example: "50%" of a side of 200 gives nearbyint(0.5 × 200) = 100 pixels.
        return int32_t(std::nearbyint(n / 100.0 * side));
    }
    // Plain pixels; an unreadable value gives −1.
    return ReadMarkupNumber(firstPart, n) ? n : -1;
}

// A frame or shading part: its number, or the fallback when it is none (or missing).
int32_t PartOr(const QStringList& parts, int index, int32_t fallback)
{
    int32_t n = 0;
    if (index < parts.size() && ReadMarkupNumber(parts[index], n))
        return n;
    return fallback;
}

} // namespace

void TKTFormatting::Measure()
{
    // The base call resets the line number before any effect is applied.
    TKTLineElement::Measure();
    TCanvasRender& r = *FCanvasRender;
    TFont& font = r.Font();
    switch (FAction) {
    case B: SetStyleBit(font, fsBold, true); break;
    case EndB: SetStyleBit(font, fsBold, false); break;
    case I: SetStyleBit(font, fsItalic, true); break;
    case EndI: SetStyleBit(font, fsItalic, false); break;
    case U: SetStyleBit(font, fsUnderline, true); break;
    case EndU: SetStyleBit(font, fsUnderline, false); break;
    case Strike: SetStyleBit(font, fsStrikeOut, true); break;
    case EndStrike: SetStyleBit(font, fsStrikeOut, false); break;
    case H:
        // The height is pushed before it changes, so a later "/h" without a value can restore it.
        // "/h" with a value sets the new height and does not pop.
        r.PushFontHeight();
        font.SetHeight(Param());
        break;
    case EndH:
        if (HasParams())
            font.SetHeight(Param());
        else
            r.PopFontHeight();
        break;
    case S:
        // Same push and pop pairing as for the height, but the whole font is saved for the size
        // tags.
        r.PushFont();
        font.SetSize(Param());
        break;
    case EndS:
        if (HasParams())
            font.SetSize(Param());
        else
            r.PopFont();
        break;
    case Sub: r.SetSubScript(true); break;
    case EndSub: r.SetSubScript(false); break;
    case Super: r.SetSuperScript(true); break;
    case EndSuper: r.SetSuperScript(false); break;
    // An unreadable or missing factor falls back to 1.0, the same value "/twmulti" restores.
    case TWMulti: r.SetTWMulti(ReadMarkupDecimal(MarkupValueParts(FAllParams).value(0), 1.0)); break;
    case EndTWMulti: r.SetTWMulti(1.0); break;
    case ClearType: r.SetClearType(true); break;
    case EndClearType: r.SetClearType(false); break;
    case Shadow:
        r.SetShadow(true);
        if (HasParams())
            r.SetShadowColor(ReadMarkupColor(MarkupValueParts(FAllParams).value(0)));
        break;
    case ChordFontH: r.ChordFont().SetHeight(Param()); break;
    case ChordFontI: SetStyleBit(r.ChordFont(), fsItalic, true); break;
    case EndChordFontI: SetStyleBit(r.ChordFont(), fsItalic, false); break;
    case ChordFontB: SetStyleBit(r.ChordFont(), fsBold, true); break;
    case EndChordFontB: SetStyleBit(r.ChordFont(), fsBold, false); break;
    case ChordFont: font.SetName(FAllParams); break; // an empty name is ignored by the font
    case Font:
        r.PushFontName();
        font.SetName(FAllParams);
        break;
    case EndFont:
        if (HasParams())
            font.SetName(FAllParams);
        else
            r.PopFontName();
        break;
    case Uppercase: r.SetUpperCase(true); break;
    case EndUppercase: r.SetUpperCase(false); break;
    case Bounds: {
        const QStringList parts = MarkupValueParts(FAllParams);
        // The bounds are applied only when exactly four parts are given; each unreadable part
        // counts as 0.
        if (parts.size() == 4)
            r.SetBounds(PartOr(parts, 0, 0), PartOr(parts, 1, 0), PartOr(parts, 2, 0), PartOr(parts, 3, 0));
        break;
    }
    default: break; // drawing-only actions, the centring mark and unrecognised tags
    }
    // Runs for every action, including the ones that change nothing.
    r.UpdateFont();
}

void TKTFormatting::Draw()
{
    TCanvasRender& r = *FCanvasRender;
    TFont& font = r.Font();
    // Split once up front; parts.value returns an empty string for an index past the end, which
    // the readers turn into their defaults.
    const QStringList parts = MarkupValueParts(FAllParams);
    switch (FAction) {
    case C:
        // The colour is pushed so that "/c" without a value can pop back to it, mirroring the
        // height and size tags in Measure.
        r.PushFontColor();
        font.SetColor(ReadMarkupColor(parts.value(0)));
        break;
    case EndC:
        if (HasParams())
            font.SetColor(ReadMarkupColor(parts.value(0)));
        else
            r.PopFontColor();
        break;
    case Outline:
        r.SetOutLine(true);
        if (HasParams())
            r.SetOutLineColor(ReadMarkupColor(parts.value(0)));
        break;
    case EndOutline: r.SetOutLine(false); break;
    case OutlineWidth: r.SetOutLineWidth(FP1); break;
    case BgColor:
        r.Brush().SetColor(ReadMarkupColor(parts.value(0)));
        r.Brush().SetStyle(bsSolid);
        break;
    case EndBgColor: r.Brush().SetStyle(bsClear); break;
    case Frame:
        r.SetFrame(true);
        // A missing frame width or padding, or one that is not a number, falls back to 5.
        r.SetFrameWidth(HasParams() ? PartOr(parts, 0, 5) : 5);
        r.SetFramePadding(HasParams() ? PartOr(parts, 1, 5) : 5);
        break;
    case EndFrame: r.SetFrame(false); break;
    case Shading:
        r.SetShading(true);
        // The shading colour changes only when a first part is written, so "shading:,8" keeps the
        // previous colour and sets the padding to 8. A missing padding falls back to 4.
        if (HasParams() && !parts.value(0).isEmpty())
            r.SetShadingColor(TAlphaColor(ReadMarkupColor(parts.value(0))));
        r.SetShadingPadding(PartOr(parts, 1, 4));
        break;
    case EndShading: r.SetShading(false); break;
    case ShadingMinWidth: {
        int32_t n = 0;
        r.SetShadingMinWidth(ReadMarkupNumber(parts.value(0), n) ? n : 0);
        break;
    }
    case DarkMode: r.SetDarkMode(true); break;
    case EndDarkMode: r.SetDarkMode(false); break;
    // The position is measured from the box's left or top edge; see PositionValue for the
    // percentage form.
    case PosX: r.SetCurX(r.Left() + PositionValue(parts.value(0), r.Width())); break;
    case PosY: r.SetCurY(r.Top() + PositionValue(parts.value(0), r.Height())); break;
    // Every action not handled above goes through Measure, which calls UpdateFont itself; this
    // return skips the second call below.
    default: Measure(); return;
    }
    r.UpdateFont();
}
