/*
 * Implements the canvas back end of the markup renderer. TCanvasRender keeps a text job's box,
 * position, variables and font stacks, and TCanvasRenderGDI draws through a TCanvasQuartzEx whose
 * font, brush and pen it edits in place. TextOut does most of the work: it maps the colour for
 * dark mode, applies the script offset, uppercases the run and clips it to the box, then draws a
 * frame, a coloured block, a shading box, or the shadow, outline and plain passes, which end in
 * PlainTextOut or PathOutline. TRecallStack undoes whole-font changes on the canvas's own font
 * objects. TCanvasStateStorage saves part of this state and puts it back around a pass.
 */
#include "Presentation/MarkupCanvasRender.h"

#include "Compat/Graphics/FontLayout.h"
#include "Compat/Graphics/Graphic.h"
#include "Compat/Graphics/QuartzCanvas.h"
#include "Compat/WinApi/GdiText.h"
#include "Compat/Graphics/ColorConversions.h"

#include <QPainter>
#include <QPainterPath>
#include <QTextBoundaryFinder>

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace KTGraphics {

TRecallStack::~TRecallStack()
{
    // Entries are popped one at a time, so every saved copy is written back before the stack
    // itself goes away.
    Clear();
}

TObject* TRecallStack::Push(TObject* object)
{
    // Other objects leave the stack unchanged, so the next ForgetFont pops the previous font's
    // recall, not one for this object.
    if (auto* font = dynamic_cast<TFont*>(object))
        FFontStack.push_back(std::make_unique<TFontRecall>(font));
    return object;
}

void TRecallStack::ForgetFont()
{
    if (!FFontStack.empty())
        FFontStack.pop_back(); // the recall writes its copy back into the font
}

void TRecallStack::Clear()
{
    // Popping runs newest first: if one font was pushed twice, its oldest copy is written last and
    // the font ends as it was at the first push.
    while (!FFontStack.empty())
        ForgetFont();
}

} // namespace KTGraphics

QPainterPath CanvasTextPath(TCanvasQuartzEx& c, int32_t x, int32_t y, const QString& text)
{
    c.RequiredState(csHandleValid | csFontValid);
    // The same top left that the canvas's text output takes for (x, y).
    TEXTMETRICW tm;
    c.GetTextMetrics(tm);
    float top = float(y);
    // Baseline (24) is tested first because it contains the bottom bit 8, which the second test
    // would also match; with top alignment y is kept as the top.
    if ((c.TextAlign() & TextAlignBaseline) == TextAlignBaseline)
        top -= float(tm.tmAscent);
    else if (c.TextAlign() & TextAlignBottom)
        top -= float(tm.tmHeight);
    // Example: baseline alignment, y 100 and ascent 12 give a top of 88, rounded to the nearest
    // whole pixel before it is passed on.
    return c.FontLayout()->TextPath(text, x, double(std::lrint(top)));
}

int32_t MarkupShadowOffset(int32_t fontHeight)
{
    const int32_t h = std::abs(fontHeight);
    // The sign of the height is ignored. Example: -14 gives 2, -8 gives 1, 40 gives 3.
    return h <= 10 ? 1 : h <= 36 ? 2 : 3;
}

// ---- TCanvasRender ----

TCanvasRender::TCanvasRender() = default;

TCanvasRender::~TCanvasRender()
{
    // The saved fonts belong to the canvas: they get their saved state back first.
    FRecallStack.Clear();
}

void TCanvasRender::Initialize()
{
    // GetFont is virtual, so this copy and the UpdateFont call need the derived object, which is
    // why a concrete constructor calls Initialize.
    FChordFont = std::make_unique<TFont>();
    FChordFont->Assign(GetFont());
    UpdateFont();
    FTextOutShadowOnly = ColorNotSet;
}

void TCanvasRender::SetBounds(int32_t left, int32_t top, int32_t width, int32_t height)
{
    FLeft = left;
    FTop = top;
    FWidth = width;
    FHeight = height;
}

int32_t TCanvasRender::NextTabFromPos(int32_t position) const
{
    // Example: width 450 gives a step of 50. Position 120 goes to 150, and position 150 goes to
    // 200, so a position exactly on a stop moves on to the next one. A box narrower than 9 pixels
    // gets a step of 1, which keeps the division from being by zero.
    int32_t step = FWidth / 9;
    if (step == 0)
        step = 1;
    return step * (position / step + 1);
}

int32_t TCanvasRender::GetTabs(int32_t index) const
{
    return index == -1 ? NextTabFromPos(FCurX) : 0;
}

int16_t TCanvasRender::GetVarStore(char16_t index) const
{
    // Example: 'A' (65) uses slot 33. Every code below 32 shares slot 0, and every code above 127
    // shares slot 95.
    return FVarStore[size_t(std::clamp<int>(index, 32, 127) - 32)];
}

void TCanvasRender::SetVarStore(char16_t index, int16_t value)
{
    FVarStore[size_t(std::clamp<int>(index, 32, 127) - 32)] = value;
}

void TCanvasRender::PushFont()
{
    FRecallStack.Push(&GetFont());
}

void TCanvasRender::PopFont()
{
    // ForgetFont restores the canvas font object itself; UpdateFont then lets the back end pick up
    // the restored font.
    FRecallStack.ForgetFont();
    UpdateFont();
}

void TCanvasRender::ClearFontStack()
{
    FRecallStack.Clear();
    UpdateFont();
}

void TCanvasRender::PushFontColor()
{
    FFontColorStack.push_back(GetFont().Color());
}

void TCanvasRender::PopFontColor()
{
    TColor color = 0;
    if (!FFontColorStack.empty()) {
        color = FFontColorStack.back();
        FFontColorStack.pop_back();
    }
    GetFont().SetColor(color);
    UpdateFont();
}

void TCanvasRender::PushFontName()
{
    FFontNameStack.push_back(GetFont().Name());
}

void TCanvasRender::PopFontName()
{
    QString name;
    if (!FFontNameStack.empty()) {
        name = FFontNameStack.back();
        FFontNameStack.pop_back();
    }
    if (!name.isEmpty()) {
        GetFont().SetName(name);
        UpdateFont();
    }
}

void TCanvasRender::PushFontHeight()
{
    FFontHeightStack.push_back(GetFont().Height());
}

void TCanvasRender::PopFontHeight()
{
    int32_t height = 0;
    if (!FFontHeightStack.empty()) {
        height = FFontHeightStack.back();
        FFontHeightStack.pop_back();
    }
    if (height != 0) {
        GetFont().SetHeight(height);
        UpdateFont();
    }
}

void TCanvasRender::SetSubScript(bool value)
{
    // Turning superscript off first pops its saved height, so the height pushed below is the
    // normal one and not the superscript size.
    if (value && FSuperScript)
        SetSuperScript(false);
    // A repeated value returns here, which keeps the pushes and pops of the height stack paired.
    if (value == FSubScript)
        return;
    FSubScript = value;
    if (value) {
        // The metrics are read with the normal font before the height changes and then kept,
        // because TextOut takes its base-line offset from them.
        GetQVTextMetrics(FOutlineTextmetric);
        PushFontHeight();
        GetFont().SetHeight(FOutlineTextmetric.otmptSubscriptSize);
        UpdateFont();
    } else {
        PopFontHeight();
    }
}

void TCanvasRender::SetSuperScript(bool value)
{
    // This mirrors SetSubScript with the superscript size; TextOut negates the superscript offset
    // so the run moves up.
    if (value && FSubScript)
        SetSubScript(false);
    if (value == FSuperScript)
        return;
    FSuperScript = value;
    if (value) {
        GetQVTextMetrics(FOutlineTextmetric);
        PushFontHeight();
        GetFont().SetHeight(FOutlineTextmetric.otmptSuperscriptSize);
        UpdateFont();
    } else {
        PopFontHeight();
    }
}

// ---- TCanvasRenderGDI ----

TCanvasRenderGDI::TCanvasRenderGDI(TCanvasQuartzEx& canvas) : FMasterCanvas(&canvas)
{
    FPathOpen = false;
    // Initialize runs here and not in the base constructor because it needs the GetFont and
    // UpdateFont that only this class defines.
    Initialize();
}

TCanvasRenderGDI::~TCanvasRenderGDI() = default;

TFont& TCanvasRenderGDI::GetFont()
{
    // The font, brush and pen are the canvas's own objects, so each change the renderer makes to
    // them is a change to the canvas.
    return FMasterCanvas->KTFont();
}

TKTBrush& TCanvasRenderGDI::GetBrush()
{
    return FMasterCanvas->Brush();
}

TPen& TCanvasRenderGDI::GetPen()
{
    return FMasterCanvas->Pen();
}

void TCanvasRenderGDI::UpdateFont()
{
    // The canvas works on the same font object; its device context selects the font again
    // when it is next needed.
}

void TCanvasRenderGDI::GetQVTextMetrics(TQVTextMetric& metric)
{
    TCanvasQuartzEx& c = *FMasterCanvas;
    c.RequiredState(csHandleValid | csFontValid);
    OUTLINETEXTMETRICW otm;
    // The metric is reset first, so if the query fails every field, including the script sizes and
    // offsets, stays zero.
    metric = TQVTextMetric();
    if (GetOutlineTextMetrics(c.Handle(), 232, &otm) == 0)
        return;
    metric.tmAscent = otm.otmTextMetrics.tmAscent;
    metric.tmDescent = otm.otmTextMetrics.tmDescent;
    metric.tmHeight = otm.otmTextMetrics.tmHeight;
    metric.tmAveCharWidth = int32_t(std::lround(otm.otmTextMetrics.tmAveCharWidth));
    metric.tmInternalLeading = int32_t(std::lround(otm.otmTextMetrics.tmInternalLeading));
    // Only the vertical components are kept: the sizes become font heights and the offsets shift
    // the base line.
    metric.otmptSubscriptSize = otm.otmptSubscriptSize.Y;
    metric.otmptSuperscriptSize = otm.otmptSuperscriptSize.Y;
    metric.otmptSubscriptOffset = otm.otmptSubscriptOffset.Y;
    metric.otmptSuperscriptOffset = otm.otmptSuperscriptOffset.Y;
}

int32_t TCanvasRenderGDI::TextWidth(const QString& text)
{
    UpdateFont();
    TCanvasQuartzEx& c = *FMasterCanvas;
    c.RequiredState(csHandleValid | csFontValid);
    // When FUppercase is set the text is measured in upper case, which matches what TextOut draws.
    return c.GetTextExtentPoint32(FUppercase ? text.toUpper() : text).cx;
}

void TCanvasRenderGDI::DrawImage(int32_t x, int32_t y, TGraphic* graphic)
{
    // Pictures appear only in the plain passes.
    if (!graphic || FShadow || (FOutLine && FOutLineWidth >= 1))
        return;
    // Nothing is drawn when the canvas has no painter context.
    if (FMasterCanvas->Context())
        graphic->Draw(*FMasterCanvas, TRect{x, y, x + graphic->GetWidth(), y + graphic->GetHeight()});
}

void TCanvasRenderGDI::Polyline(const std::vector<TPoint>& points)
{
    // Fewer than two points make no segment.
    if (points.size() < 2)
        return;
    TCanvasQuartzEx& c = *FMasterCanvas;
    c.MoveTo(points[0].X, points[0].Y);
    for (size_t i = 1; i < points.size(); ++i)
        c.LineTo(points[i].X, points[i].Y);
}

void TCanvasRenderGDI::SetTextAlign(uint32_t flags)
{
    FMasterCanvas->SetTextAlign(flags);
}

int32_t TCanvasRenderGDI::ClippedLength(int32_t x, const QString& text)
{
    TCanvasQuartzEx& c = *FMasterCanvas;
    c.RequiredState(csHandleValid | csFontValid);
    int32_t available = FWidth;
    // For a run that starts left of the box, the gap is added so the text may reach the box's
    // right edge. Example: FLeft 10, FWidth 200, x 0 give 210 pixels.
    if (x < FLeft)
        available += FLeft - x;
    int32_t fit = 0;
    TSize size;
    // If the measurement fails the whole text is kept; a negative space is passed as 0.
    if (!GetTextExtentExPoint(c.Handle(), reinterpret_cast<const char16_t*>(text.utf16()), int32_t(text.size()),
                              std::max(available, 0), &fit, nullptr, &size))
        return int32_t(text.size());
    if (fit >= text.size())
        return int32_t(text.size());
    // One more character: the whole grapheme cluster that starts at the cut.
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    // Example: in 'ab' followed by 'e' plus a combining accent, a fit of 3 cuts between the e and
    // its accent, and the next boundary, 4, keeps the whole letter. A fit that falls on a boundary
    // keeps one more cluster.
    finder.setPosition(fit);
    qsizetype end = finder.toNextBoundary();
    // No later boundary (-1), or one not past the cut, keeps the whole text.
    if (end <= fit)
        end = text.size();
    return int32_t(end);
}

void TCanvasRenderGDI::PlainTextOut(int32_t x, int32_t y, const QString& text)
{
    TCanvasQuartzEx& c = *FMasterCanvas;
    c.RequiredState(csHandleValid | csFontValid | csBrushValid);
    c.TextOut(float(x), float(y), text);
}

void TCanvasRenderGDI::PathOutline(int32_t x, int32_t y, const QString& text)
{
    TCanvasQuartzEx& c = *FMasterCanvas;
    QPainter* p = c.Context();
    if (!p)
        return;
    FPathOpen = true;
    const QPainterPath path = CanvasTextPath(c, x, y, text);
    FPathOpen = false;
    auto qcolor = [](TColor color) {
        const TColor v = ColorToRGB(color);
        // ColorToRGB holds red in the low byte, then green, then blue; the lambda unpacks them in
        // that order.
        return QColor(v & 0xFF, (v >> 8) & 0xFF, (v >> 16) & 0xFF);
    };
    // save and restore keep the antialiasing hint and the pen from reaching later drawing on the
    // painter.
    p->save();
    p->setRenderHint(QPainter::Antialiasing, true);
    // The glyphs are filled in the font colour first and then stroked on top in the outline
    // colour.
    p->fillPath(path, qcolor(GetFont().Color()));
    // A pen of width 0 is the thinnest line the device draws: one pixel.
    QPen pen(qcolor(FOutLineColor), std::max(std::abs(FOutLineWidth), 1));
    pen.setJoinStyle(Qt::MiterJoin);
    p->strokePath(path, pen);
    p->restore();
}

void TCanvasRenderGDI::TextOut(int32_t x, int32_t y, const QString& source)
{
    TFont& font = GetFont();
    // A run whose font colour is the not-set value is never drawn, and neither is an empty run.
    if (font.Color() == ColorNotSet || source.isEmpty())
        return;
    // Dark mode: a text over a clear or black brush takes the light counterpart of its colour.
    bool darkMapped = false;
    if (FDarkMode) {
        TKTBrush& brush = GetBrush();
        // Only a clear brush or a solid pure black one triggers the mapping; the old colour is
        // pushed so the end of TextOut can pop it.
        if (brush.Style() == bsClear || (brush.Style() == bsSolid && ColorToRGB(brush.Color()) == 0)) {
            PushFontColor();
            font.SetColor(TColor(ColorForDarkMode(TColorValue(ColorToRGB(font.Color())))));
            darkMapped = true;
        }
    }
    UpdateFont();
    // Example: a superscript offset of 5 gives s = -5 and moves the run 5 pixels up; a subscript
    // offset of 5 moves it 5 pixels down.
    const int32_t s = FSuperScript ? -FOutlineTextmetric.otmptSuperscriptOffset
                      : FSubScript ? FOutlineTextmetric.otmptSubscriptOffset
                                   : 0;
    QString text = FUppercase ? source.toUpper() : source;
    // Uppercasing comes first, so the cut is measured on the text as it is drawn.
    text.truncate(ClippedLength(x, text));
    const int32_t w = TextWidth(text);
    TQVTextMetric metric;
    GetQVTextMetrics(metric);
    const bool allWhite = (FFlags & CanvasRenderFlag(crf_AllWhite)) != 0;

    if (FFrame) {
        TPenRecall savedPen(&GetPen());
        // The last rule that applies wins: the single-colour pass, then all-white, then the shadow
        // colour in a shadow pass, and otherwise the font colour.
        TColor color = FShadow ? FShadowColor : font.Color();
        if (allWhite)
            color = clWhite;
        if (FTextOutShadowOnly != ColorNotSet)
            color = FTextOutShadowOnly;
        GetPen().SetColor(color);
        GetPen().SetWidth(FFrameWidth);
        const int32_t a = metric.tmAscent, p = FFramePadding;
        // Example: x 10, y 50, width 40, ascent 12, padding 2 and s 0 give a rectangle from (8,
        // 31) to (52, 57), reaching 5 pixels beyond the ascent and below y.
        FMasterCanvas->Rectangle(x - p, y - a - p - 5 + s, x + w + p, y + s + 5 + p);
    }

    if (FFlags & CanvasRenderFlag(crf_ColoredBackgroundInsteadOfText)) {
        // A block in the font colour, from the ascent above the run to the descent below it, is
        // drawn in place of the text.
        FMasterCanvas->FillRect2(TRectF{float(x), float(y - metric.tmAscent + s), float(x + w),
                                        float(y + s + metric.tmDescent)},
                                 ToAlphaColor(font.Color()));
    } else if (FFlags & CanvasRenderFlag(crf_ShadingOnly)) {
        if (FShading) {
            TQVTextMetric m;
            GetQVTextMetrics(m);
            // Under baseline alignment the box is moved down by the descent.
            const int32_t b = FMasterCanvas->TextAlign() == TextAlignBaseline ? m.tmDescent : 0;
            const int32_t h = m.tmAscent + m.tmInternalLeading;
            const int32_t q = FShadingPadding;
            int32_t left = x - q - m.tmInternalLeading, right = x + w + q + m.tmInternalLeading;
            // FShadingMinWidth is a percentage of the box width. Example: 50 with a width of 400
            // gives 200, and a narrower box is centred on the box's middle; with FLeft 20 it runs
            // from 120 to 320.
            const int32_t minWidth = int32_t(std::nearbyint(FShadingMinWidth / 100.0 * FWidth));
            if (right - left < minWidth) {
                const int32_t centre = FWidth / 2 + FLeft;
                left = centre - minWidth / 2;
                right = centre + minWidth / 2;
            }
            // Opacity in the top byte, then red, green and blue: the layout of an alpha colour.
            FMasterCanvas->FillRect2(TRectF{float(left), float(y - h - q - 5 + s + b), float(right),
                                            float(y + q + 5 + s + b)},
                                     FShadingColor);
        }
    } else {
        // Frames and shading boxes stay where the run was laid out; the text is mirrored.
        if (FRTL)
            x = FLeft + FWidth - x - w;
        // In the single-colour pass the font colour is overwritten and the run is drawn once, with
        // no shadow and no outline.
        if (FTextOutShadowOnly != ColorNotSet) {
            font.SetColor(FTextOutShadowOnly);
            PlainTextOut(x, y + s, text);
        } else {
            if (allWhite) {
                font.SetColor(clWhite);
                // All-white also sets the outline colour, and it stays white after this call.
                FOutLineColor = clWhite;
            }
            if (FShadow) {
                // The shadow is drawn first, offset right and down, so the text drawn later covers
                // it; PushFont and PopFont put the font colour back.
                const int32_t d = MarkupShadowOffset(font.Height());
                PushFont();
                font.SetColor(FShadowColor);
                PlainTextOut(x + d, y + d + s, text);
                PopFont();
            }
            // An outline comes from copies in the outline colour at the centre and at diagonal
            // offsets of 1 pixel, up to 2 pixels for widths above 1, with the text drawn last on
            // top. Example: width 3 draws 9 outline copies before the final one.
            if (FOutLine && FOutLineWidth >= 1) {
                const TColor remembered = font.Color();
                font.SetColor(allWhite ? clWhite : FOutLineColor);
                PlainTextOut(x, y + s, text);
                const int32_t reach = FOutLineWidth > 1 ? 2 : 1;
                for (int32_t r = 1; r <= reach; ++r)
                    for (auto [dx, dy] : {std::pair{-r, -r}, std::pair{r, -r}, std::pair{-r, r}, std::pair{r, r}})
                        PlainTextOut(x + dx, y + dy + s, text);
                // Under all-white the colour stays white, so the final pass is white as well.
                if (!allWhite)
                    font.SetColor(remembered);
                PlainTextOut(x, y + s, text);
            } else if (FOutLine) {
                // When the width is below 1, the path outline is used instead and the plain text
                // is drawn over it.
                PathOutline(x, y + s, text);
                PlainTextOut(x, y + s, text);
            } else {
                PlainTextOut(x, y + s, text);
            }
        }
    }
    // This pops the colour pushed for dark mode.
    if (darkMapped)
        PopFontColor();
}

// ---- TCanvasStateStorage ----

TCanvasStateStorage::TCanvasStateStorage() = default;
TCanvasStateStorage::~TCanvasStateStorage() = default;

void TCanvasStateStorage::Store(TCanvasRender& source)
{
    // Recall writes back to this renderer, so the storage must not outlive it.
    FCanvas = &source;
    FFont.Assign(source.GetFont());
    FBrush.Assign(source.GetBrush());
    FPen.Assign(source.GetPen());
    FSuper = source.FSuperScript;
    FSub = source.FSubScript;
    FOutlineTextmetric = source.FOutlineTextmetric;
    FTWMulti = source.FTWMulti;
    FClearType = source.FClearType;
    FUpperCase = source.FUppercase;
}

void TCanvasStateStorage::Recall()
{
    // Without an earlier Store there is no renderer, and nothing is restored.
    if (!FCanvas)
        return;
    TCanvasRender& r = *FCanvas;
    r.GetFont().Assign(FFont);
    r.GetBrush().Assign(FBrush);
    r.GetPen().Assign(FPen);
    r.FSuperScript = FSuper;
    r.FSubScript = FSub;
    r.FOutlineTextmetric = FOutlineTextmetric;
    r.FTWMulti = FTWMulti;
    r.FClearType = FClearType;
    r.FUppercase = FUpperCase;
    // UpdateFont comes last, so the back end takes the font only after every field is back.
    r.UpdateFont();
}
