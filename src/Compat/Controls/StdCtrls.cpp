/*
 * Implements labels, static text and group boxes: their published properties, their painting and
 * their sizing to fit their text. Labels and static text each have a DoDrawText that measures when
 * DT_CALCRECT is among the flags and draws otherwise. Paint and AdjustBounds both go through it.
 * AdjustBounds resizes the control to the measured text only while AutoSize is on and the control
 * is not being read or loaded. For that reason Loaded and the font or text change messages call it
 * again. The group box reserves its caption line inside the client rectangle and breaks its frame
 * with the caption's background.
 */
#include "Compat/Controls/StdCtrls.h"

#include "Compat/Controls/Edits.h"
#include "Compat/Controls/ScrollBars.h"
#include "Compat/Graphics/CanvasHelper.h"
#include "Compat/Graphics/Colors.h"
#include "Compat/WinApi/DeviceContexts.h"
#include "Compat/WinApi/GdiText.h"
#include "Compat/WinApi/SystemInfo.h"
#include "Compat/WinApi/SystemMetricIndexes.h"

#include <cstdlib>

namespace {

// Each name table is built once, on first use, as a function-local static.
const TEnumNames& AlignmentNames()
{
    static const TEnumNames names(QStringLiteral("TAlignment"),
                                  {QStringLiteral("taLeftJustify"), QStringLiteral("taRightJustify"), QStringLiteral("taCenter")});
    return names;
}
const TEnumNames& TextLayoutNames()
{
    static const TEnumNames names(QStringLiteral("TTextLayout"), {QStringLiteral("tlTop"), QStringLiteral("tlCenter"), QStringLiteral("tlBottom")});
    return names;
}
const TEnumNames& EllipsisNames()
{
    static const TEnumNames names(QStringLiteral("TEllipsisPosition"),
                                  {QStringLiteral("epNone"), QStringLiteral("epPathEllipsis"), QStringLiteral("epEndEllipsis"),
                                   QStringLiteral("epWordEllipsis")});
    return names;
}
const TEnumNames& StaticBorderNames()
{
    static const TEnumNames names(QStringLiteral("TStaticBorderStyle"),
                                  {QStringLiteral("sbsNone"), QStringLiteral("sbsSingle"), QStringLiteral("sbsSunken")});
    return names;
}

// Bounds and caption, as every published control of the unit has them.
void DeclareBoundsAndCaption(TPropertyList& p)
{
    DeclareControlBounds(p);
    p.String("Caption", &TVclControl::Caption, &TVclControl::SetCaption);
}

// Paint indexes this by size_t(FAlignment), so its order is left, right, center, the same order
// AlignmentNames uses.
constexpr uint32_t AlignmentFlags[] = {DT_LEFT, DT_RIGHT, DT_CENTER};

// A canvas on a screen device context for measuring outside a paint.
class TMeasuringCanvas {
public:
    TMeasuringCanvas() : FDC(GetDC(0)) { FCanvas.SetHandle(FDC); }
    ~TMeasuringCanvas()
    {
        FCanvas.SetHandle(0);
        ReleaseDC(0, FDC);
    }
    TVCLCanvas& Canvas() { return FCanvas; }

private:
    HDC FDC;
    TVCLCanvas FCanvas;
};

} // namespace

// ---- label ----

TCustomLabel::TCustomLabel(TComponent* owner) : TGraphicControl(owner)
{
    // Clearing csOpaque leaves a new label transparent.
    FControlStyle &= ~TControlStyle(csOpaque);
    SetBounds(0, 0, 65, 17);
    FAutoSize = true;
    // DrawTextProc is what every measuring and drawing call in DoDrawText uses, so replacing it
    // changes both together.
    DrawTextProc = [](HDC dc, const QString& text, TRect& r, uint32_t flags) { return DrawText(dc, text, -1, r, flags); };
}

// While painting, the paint canvas is used. Otherwise, as when AdjustBounds measures, a temporary
// screen canvas is used instead.
template <class F> void TCustomLabel::WithTextDC(F&& use)
{
    if (PaintingCanvas()) {
        use(static_cast<TVCLCanvas&>(Canvas()));
        return;
    }
    TMeasuringCanvas m;
    use(m.Canvas());
}

void TCustomLabel::SetAlignment(TAlignment v)
{
    if (v == FAlignment)
        return;
    FAlignment = v;
    Invalidate();
}

void TCustomLabel::SetAutoSize(bool v)
{
    if (v == FAutoSize)
        return;
    FAutoSize = v;
    // Switching AutoSize either way clears the ellipsis, and SetEllipsisPosition clears AutoSize,
    // so the two are never active together.
    FEllipsisPosition = epNone;
    AdjustBounds();
}

void TCustomLabel::SetEllipsisPosition(TEllipsisPosition v)
{
    if (v == FEllipsisPosition)
        return;
    FEllipsisPosition = v;
    FAutoSize = false; // no adjusting: the label keeps its size and cuts the text
    Invalidate();
}

void TCustomLabel::SetFocusControl(TWinControl* v)
{
    if (FFocusControl)
        FFocusControl->RemoveFreeNotification(this);
    FFocusControl = v;
    if (v)
        v->FreeNotification(this);
}

void TCustomLabel::SetGlowSize(int32_t v)
{
    if (v == FGlowSize)
        return;
    FGlowSize = v;
    Invalidate();
}

void TCustomLabel::SetLayout(TTextLayout v)
{
    if (v == FLayout)
        return;
    FLayout = v;
    Invalidate();
}

void TCustomLabel::SetShowAccelChar(bool v)
{
    if (v == FShowAccelChar)
        return;
    FShowAccelChar = v;
    Invalidate();
}

void TCustomLabel::SetTransparent(bool v)
{
    if (v != Transparent()) {
        if (v)
            FControlStyle &= ~TControlStyle(csOpaque);
        else
            FControlStyle |= csOpaque;
        Invalidate();
    }
    // Any explicit assignment is recorded, even one that changes nothing. The Transparent
    // property's Stored predicate uses this, so only a value that was set gets streamed.
    FTransparentSet = true;
}

void TCustomLabel::SetWordWrap(bool v)
{
    if (v == FWordWrap)
        return;
    FWordWrap = v;
    AdjustBounds();
    Invalidate();
}

void TCustomLabel::Notification(TComponent* component, TOperation operation)
{
    inherited::Notification(component, operation);
    // This drops the pointer when the focus control is freed; SetFocusControl registered for that
    // notice.
    if (operation == opRemove && component == FFocusControl)
        FFocusControl = nullptr;
}

void TCustomLabel::Loaded()
{
    inherited::Loaded();
    AdjustBounds();
}

void TCustomLabel::Dispatch(TMessage& m)
{
    inherited::Dispatch(m);
    // A new font or caption can change the text's extent, so the label is repainted and, with
    // AutoSize on, resized.
    if (m.Msg == CM_FONTCHANGED || m.Msg == CM_TEXTCHANGED) {
        Invalidate();
        AdjustBounds();
    }
}

void TCustomLabel::DoDrawText(TRect& r, uint32_t flags)
{
    QString text = GetLabelText();
    // An empty label keeps one line of height.
    if ((flags & DT_CALCRECT) && (text.isEmpty() || (FShowAccelChar && text == QStringLiteral("&"))))
        text += u' ';
    // With ShowAccelChar off, "&" is shown as itself instead of underlining the next character.
    if (!FShowAccelChar)
        flags |= DT_NOPREFIX;
    flags = DrawTextBiDiModeFlags(flags);
    WithTextDC([&](TVCLCanvas& canvas) {
        canvas.Font().Assign(Font());
        QString shown = text;
        // Ellipsis flags apply only to a label that keeps its size, that is, with AutoSize off.
        if (FEllipsisPosition != epNone && !FAutoSize) {
            flags &= ~DT_EXPANDTABS;
            flags |= FEllipsisPosition == epPathEllipsis  ? DT_PATH_ELLIPSIS
                     : FEllipsisPosition == epEndEllipsis ? DT_END_ELLIPSIS
                                                          : DT_WORD_ELLIPSIS;
            if (FWordWrap && (FEllipsisPosition == epEndEllipsis || FEllipsisPosition == epWordEllipsis)) {
                // A wrapped text that is too high loses words at its end until it fits.
                const QString ellipsis = QStringLiteral("...");
                TSize dots;
                GetTextExtentPoint32(canvas.Handle(), ellipsis, int32_t(ellipsis.size()), &dots);
                const int32_t fontHeight = std::abs(canvas.Font().Height());
                QString rest = text;
                // Each pass measures the shown text in a width reduced by the width of "...". The
                // loop stops once the height fits the client area or is down to one font line.
                // Otherwise the text is cut at its last space or tab, or by one character when it
                // has none, and "..." is appended. Example: "one two three" becomes "one two...",
                // then "one...", then "on...", and so on until the text is empty.
                while (true) {
                    TRect measured = r;
                    measured.Right -= dots.cx;
                    DrawTextProc(canvas.Handle(), shown, measured, flags | DT_CALCRECT);
                    const int32_t height = measured.Bottom - measured.Top;
                    if (height <= ClientHeight() || height <= fontHeight)
                        break;
                    const qsizetype space = std::max(rest.lastIndexOf(u' '), rest.lastIndexOf(u'\t'));
                    rest = space >= 0 ? rest.left(space) : rest.left(rest.size() - 1);
                    // A trailing high surrogate is dropped as well, so a surrogate pair is never
                    // split.
                    if (!rest.isEmpty() && rest.back().isHighSurrogate())
                        rest.chop(1);
                    shown = rest + ellipsis;
                    if (rest.isEmpty())
                        break;
                }
            }
        }
        // Measuring returns here with the size of the text after any ellipsis cut, and draws
        // nothing.
        if (flags & DT_CALCRECT) {
            DrawTextProc(canvas.Handle(), shown, r, flags);
            return;
        }
        if (!Enabled()) {
            // Engraved: a white copy one pixel down and right, the shadow colour on top.
            r.Left += 1;
            r.Top += 1;
            r.Right += 1;
            r.Bottom += 1;
            canvas.Font().SetColor(clWhite);
            DrawTextProc(canvas.Handle(), shown, r, flags);
            // The rectangle is shifted back so that the shadow-coloured pass and the caller see
            // the original position.
            r.Left -= 1;
            r.Top -= 1;
            r.Right -= 1;
            r.Bottom -= 1;
            canvas.Font().SetColor(clBtnShadowColor);
            DrawTextProc(canvas.Handle(), shown, r, flags);
        } else {
            DrawTextProc(canvas.Handle(), shown, r, flags);
        }
    });
}

void TCustomLabel::Paint()
{
    TControlCanvas& canvas = Canvas();
    if (!Transparent()) {
        canvas.Brush().SetColor(Color());
        canvas.Brush().SetStyle(bsSolid);
        canvas.FillRect(ClientRect());
    }
    canvas.Brush().SetStyle(bsClear);
    TRect rect = ClientRect();
    const uint32_t flags = DT_EXPANDTABS | (FWordWrap ? DT_WORDBREAK : 0) | AlignmentFlags[size_t(FAlignment)];
    // The text is measured first and then moved down. Example: client height 40 and measured
    // bottom 16 give a shift of 12 for tlCenter and 24 for tlBottom.
    if (FLayout != tlTop) {
        // The text is placed within the label's own client area.
        TRect measured = rect;
        DoDrawText(measured, flags | DT_CALCRECT);
        const int32_t shift = FLayout == tlBottom ? ClientHeight() - measured.Bottom : (ClientHeight() - measured.Bottom) / 2;
        rect.Top += shift;
        rect.Bottom += shift;
    }
    DoDrawText(rect, flags);
}

void TCustomLabel::AdjustBounds()
{
    // Calls made while reading or loading do nothing; Loaded calls this again once the properties
    // are in place.
    if (Reading() || Loading() || !FAutoSize)
        return;
    TRect r = ClientRect();
    DoDrawText(r, DT_EXPANDTABS | DT_CALCRECT | (FWordWrap ? DT_WORDBREAK : 0));
    int32_t x = Left();
    TAlignment alignment = FAlignment;
    // In right-to-left mode, left and right alignment swap, so the edge kept fixed is the visual
    // one.
    if (UseRightToLeftAlignment() && alignment != TAlignment::taCenter)
        alignment = alignment == TAlignment::taLeftJustify ? TAlignment::taRightJustify : TAlignment::taLeftJustify;
    // A right-aligned label keeps its right edge. Example: Left 10, Width 65, text width 40 gives
    // x = 10 + 65 − 40 = 35, and the right edge stays at 75.
    if (alignment == TAlignment::taRightJustify)
        x += Width() - r.Right;
    // The measured rectangle starts at the client origin, so its Right and Bottom are the new
    // width and height.
    SetBounds(x, Top(), r.Right, r.Bottom);
}

void TLabel::DeclareProperties(TPropertyList& p)
{
    DeclareBoundsAndCaption(p);
    p.Enum("Alignment", &TLabel::Alignment, &TLabel::SetAlignment, AlignmentNames()).Default(int64_t(TAlignment::taLeftJustify));
    p.Boolean("AutoSize", &TLabel::AutoSize, &TLabel::SetAutoSize).Default(true);
    p.Enum("EllipsisPosition", &TLabel::EllipsisPosition, &TLabel::SetEllipsisPosition, EllipsisNames()).Default(epNone);
    p.Integer("GlowSize", &TLabel::GlowSize, &TLabel::SetGlowSize).Default(0);
    p.Enum("Layout", &TLabel::Layout, &TLabel::SetLayout, TextLayoutNames()).Default(tlTop);
    p.Boolean("ShowAccelChar", &TLabel::ShowAccelChar, &TLabel::SetShowAccelChar).Default(true);
    p.Boolean("Transparent", &TLabel::Transparent, &TLabel::SetTransparent).Stored(&TLabel::TransparentSet);
    p.Boolean("WordWrap", &TLabel::WordWrap, &TLabel::SetWordWrap).Default(false);
}

// ---- static text ----

TCustomStaticText::TCustomStaticText(TComponent* owner) : TCustomControl(owner)
{
    // The style is replaced outright, not added to, and it leaves out csOpaque, which matches the
    // Transparent default of true.
    FControlStyle = csCaptureMouse | csClickEvents | csSetCaption | csDoubleClicks | csReplicatable | csGestures;
    SetBounds(0, 0, 65, 17);
    FAutoSize = true;
    // This may return without resizing, because AdjustBounds does nothing while reading or
    // loading.
    AdjustBounds();
}

void TCustomStaticText::SetAlignment(TAlignment v)
{
    if (v == FAlignment)
        return;
    FAlignment = v;
    Invalidate();
}

void TCustomStaticText::SetAutoSize(bool v)
{
    if (v == FAutoSize)
        return;
    FAutoSize = v;
    // Turning AutoSize off keeps the current size.
    if (v)
        AdjustBounds();
}

void TCustomStaticText::SetFocusControl(TWinControl* v)
{
    if (FFocusControl)
        FFocusControl->RemoveFreeNotification(this);
    FFocusControl = v;
    if (v)
        v->FreeNotification(this);
}

void TCustomStaticText::SetShowAccelChar(bool v)
{
    if (v == FShowAccelChar)
        return;
    FShowAccelChar = v;
    Invalidate();
}

void TCustomStaticText::SetTransparent(bool v)
{
    if (v == Transparent())
        return;
    if (v)
        FControlStyle &= ~TControlStyle(csOpaque);
    else
        FControlStyle |= csOpaque;
    Invalidate();
}

void TCustomStaticText::Notification(TComponent* component, TOperation operation)
{
    inherited::Notification(component, operation);
    if (operation == opRemove && component == FFocusControl)
        FFocusControl = nullptr;
}

void TCustomStaticText::Loaded()
{
    inherited::Loaded();
    AdjustBounds();
}

void TCustomStaticText::Dispatch(TMessage& m)
{
    // When the character is the caption's accelerator, the focus control takes the focus and
    // Result 1 marks the message as handled. A match whose control cannot take the focus still
    // ends here, and the message is not passed to the inherited handler.
    if (m.Msg == CM_DIALOGCHAR) {
        if (FFocusControl && Enabled() && FShowAccelChar && IsAccel(QChar(char16_t(m.WParam)), Caption())) {
            if (FFocusControl->CanFocus()) {
                FFocusControl->SetFocus();
                m.Result = 1;
            }
            return;
        }
    }
    inherited::Dispatch(m);
    if (m.Msg == CM_FONTCHANGED)
        AdjustBounds();
    else if (m.Msg == CM_TEXTCHANGED) {
        AdjustBounds();
        Invalidate();
    }
}

void TCustomStaticText::DoDrawText(TRect& r, uint32_t flags)
{
    QString text = Caption();
    if ((flags & DT_CALCRECT) && (text.isEmpty() || (FShowAccelChar && text == QStringLiteral("&"))))
        text += u' ';
    if (!FShowAccelChar)
        flags |= DT_NOPREFIX;
    flags = DrawTextBiDiModeFlags(flags);
    TVCLCanvas& canvas = Canvas();
    canvas.Font().Assign(Font());
    // When disabled, a white copy is drawn one pixel down and right, and the font is left in the
    // shadow colour for the main pass below.
    if (!Enabled() && !(flags & DT_CALCRECT)) {
        TRect shifted{r.Left + 1, r.Top + 1, r.Right + 1, r.Bottom + 1};
        canvas.Font().SetColor(clWhite);
        DrawText(canvas.Handle(), text, -1, shifted, flags);
        canvas.Font().SetColor(clBtnShadowColor);
    }
    DrawText(canvas.Handle(), text, -1, r, flags);
}

void TCustomStaticText::Paint()
{
    TControlCanvas& canvas = Canvas();
    if (!Transparent()) {
        canvas.Brush().SetColor(Color());
        canvas.Brush().SetStyle(bsSolid);
        canvas.FillRect(ClientRect());
    }
    canvas.Brush().SetStyle(bsClear);
    TRect rect = ClientRect();
    const uint32_t flags = AlignmentFlags[size_t(FAlignment)] | DT_EXPANDTABS | DT_WORDBREAK;
    const int32_t shift = (ClientHeight() - rect.Bottom) / 2;
    rect.Top += shift;
    rect.Bottom += shift;
    DoDrawText(rect, flags);
}

void TCustomStaticText::AdjustBounds()
{
    if (Reading() || Loading() || !FAutoSize)
        return;
    // Only the single-line extent of the caption is measured; wrapping and tabs are not taken into
    // account.
    HDC dc = GetDC(0);
    TVCLCanvas canvas;
    canvas.SetHandle(dc);
    canvas.Font().Assign(Font());
    TSize size;
    const QString text = Caption();
    GetTextExtentPoint32(canvas.Handle(), text, int32_t(text.size()), &size);
    canvas.SetHandle(0);
    ReleaseDC(0, dc);
    // Two border widths are added on each side. Example: text 50 by 15 with one-pixel borders
    // gives 54 by 19.
    SetBounds(Left(), Top(), size.cx + 4 * GetSystemMetrics(SM_CXBORDER), size.cy + 4 * GetSystemMetrics(SM_CYBORDER));
}

void TStaticText::DeclareProperties(TPropertyList& p)
{
    DeclareBoundsAndCaption(p);
    p.Enum("Alignment", &TStaticText::Alignment, &TStaticText::SetAlignment, AlignmentNames()).Default(int64_t(TAlignment::taLeftJustify));
    p.Boolean("AutoSize", &TStaticText::AutoSize, &TStaticText::SetAutoSize).Default(true);
    p.Enum("BorderStyle", &TStaticText::BorderStyle, &TStaticText::SetBorderStyle, StaticBorderNames()).Default(sbsNone);
    p.Boolean("ShowAccelChar", &TStaticText::ShowAccelChar, &TStaticText::SetShowAccelChar).Default(true);
    p.Boolean("Transparent", &TStaticText::Transparent, &TStaticText::SetTransparent).Default(true);
}

// ---- group box ----

TCustomGroupBox::TCustomGroupBox(TComponent* owner) : TCustomTextControl(owner)
{
    FControlStyle = csAcceptsControls | csCaptureMouse | csClickEvents | csSetCaption | csDoubleClicks | csReplicatable |
                    csParentBackground | csGestures;
    SetBounds(0, 0, 185, 105);
    SetStyleLookup(QStringLiteral("groupboxstyle"));
}

// The client area starts below a caption line as high as "0" in the box's font. It is then inset
// on every side by 2 with Ctl3D and by 1 without.
void TCustomGroupBox::AdjustClientRect(TRect& rect)
{
    inherited::AdjustClientRect(rect);
    TMeasuringCanvas m;
    m.Canvas().Font().Assign(Font());
    TSize zero;
    GetTextExtentPoint32(m.Canvas().Handle(), QStringLiteral("0"), 1, &zero);
    rect.Top += zero.cy;
    const int32_t inset = FCtl3D ? 2 : 1;
    rect.Left += inset;
    rect.Top += inset;
    rect.Right -= inset;
    rect.Bottom -= inset;
}

void TCustomGroupBox::Paint()
{
    TControlCanvas& canvas = Canvas();
    canvas.Font().Assign(Font());
    TSize zero;
    GetTextExtentPoint32(canvas.Handle(), QStringLiteral("0"), 1, &zero);
    // The frame runs through the middle of the caption line.
    const int32_t top = zero.cy / 2;
    canvas.Brush().SetStyle(bsClear);
    canvas.Pen().SetColor(clBtnShadowColor);
    canvas.Rectangle(0, top, Width(), Height());
    const QString text = Caption();
    if (text.isEmpty())
        return;
    // The caption is placed 8 pixels in from either side and measured as a single line. In
    // right-to-left mode it is moved to end at the right limit.
    TRect r{8, 0, Width() - 8, zero.cy};
    TRect measured = r;
    DrawText(canvas.Handle(), text, -1, measured, DT_SINGLELINE | DT_CALCRECT | DrawTextBiDiModeFlagsReadingOnly());
    if (UseRightToLeftAlignment())
        measured = {r.Right - (measured.Right - measured.Left), r.Top, r.Right, measured.Bottom};
    // The caption's background interrupts the frame.
    canvas.Brush().SetColor(Color());
    canvas.Brush().SetStyle(bsSolid);
    // The background is filled 2 pixels wider than the text on each side, leaving a gap in the
    // frame around the caption.
    canvas.FillRect(TRect{measured.Left - 2, measured.Top, measured.Right + 2, measured.Bottom});
    canvas.Brush().SetStyle(bsClear);
    if (!Enabled())
        canvas.Font().SetColor(clBtnShadowColor);
    DrawText(canvas.Handle(), text, -1, measured, DT_SINGLELINE | DrawTextBiDiModeFlagsReadingOnly());
}

void TGroupBox::DeclareProperties(TPropertyList& p)
{
    DeclareBoundsAndCaption(p);
    // A group box takes part in the tab order (the focus passes into it) without being a stop.
    p.Integer("TabOrder", &TWinControl::TabOrder, &TWinControl::SetTabOrder);
}

// These are the classes this unit registers with RegisterClass.
void RegisterStdControlClasses()
{
    RegisterClass<TLabel>();
    RegisterClass<TStaticText>();
    RegisterClass<TGroupBox>();
    RegisterClass<TScrollBar>();
    RegisterClass<TEdit>();
    RegisterClass<TMemo>();
}
