/*
 * Implements the Win32-style text calls on the canvas layer: DrawText and DrawTextEx lay text out
 * in a rectangle, ExtTextOut draws it at a point according to the canvas's text-alignment mode,
 * and the extent and metrics calls answer measurements. Most calls first resolve the HDC,
 * forwarding handles of a TDCImpl to that object and otherwise working on the TCanvasQuartzEx
 * behind the handle. Measuring goes through Measure, which selects the font before asking the font
 * layout. Drawing needs an active scene (a non-null Context) and asserts without one; only
 * DrawText with DT_CALCRECT borrows the shared 1×1 bitmap's scene instead.
 */
#include "Compat/WinApi/GdiText.h"

#include "Compat/Graphics/FontLayout.h"
#include "Compat/WinApi/GdiBitmaps.h"

#include <QPainter>

#include <cmath>
#include <cstring>

QString TextOfCount(const char16_t* text, int32_t count)
{
    if (!text)
        return QString();
    // A negative count means the text runs up to its terminating zero; for example, "ab" followed
    // by 0 with a count of -1 gives 2.
    if (count < 0) {
        count = 0;
        while (text[count])
            ++count;
    }
    return QString::fromUtf16(text, count);
}

// For example, "&File" becomes "File" and "a&&b" becomes "a&b"; a lone "&" at the end is dropped.
QString RemoveHotkeyMarkers(const QString& text)
{
    QString out;
    out.reserve(text.size());
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (text[i] == QLatin1Char('&')) {
            if (i + 1 < text.size() && text[i + 1] == QLatin1Char('&'))
                out += QLatin1Char('&');
            // Steps over the marker; a following "&" was already appended above and must not be
            // appended twice.
            ++i;
            if (i < text.size() && text[i] != QLatin1Char('&'))
                out += text[i];
            continue;
        }
        out += text[i];
    }
    return out;
}

namespace {

// The shared measuring canvas for measuring outside a scene.
TBitmap& MeasuringBitmap()
{
    // The bitmap is allocated once and never freed, so every measurement made outside a scene
    // shares the same one for the life of the program.
    static TBitmap* bitmap = new TBitmapImpl(1, 1);
    return *bitmap;
}

// Measures as the canvas helper does: left and top kept, width and height of the laid-out text
// (a width of 0 or less is taken as 1 first); an empty text gives (0, 0, 0, 0).
void Measure(TCanvasQuartzEx& c, TRect& r, const QString& text, bool wrap)
{
    if (text.isEmpty()) {
        r = TRect();
        return;
    }
    // A positive width and height are forced so the layout always gets a real area to wrap within.
    if (r.Width() <= 0)
        r.Right = r.Left + 1;
    if (r.Height() <= 0)
        r.Bottom = r.Top + 1;
    c.ApplySelectedFont();
    c.FontLayout()->MeasureText(r, text, wrap);
}

// A size placed in a rectangle at an alignment (leading, centre, trailing), one axis.
void Place(int32_t& lo, int32_t& hi, int32_t size, int align)
{
    // For example, with lo 0, hi 100 and size 40: centre gives 30..70, trailing gives 60..100, and
    // leading keeps 0..40.
    if (align == taCenter)
        lo = lo + (hi - lo) / 2 - size / 2;
    else if (align == taTrailing)
        lo = hi - size;
    hi = lo + size;
}

void FillSolid(TCanvasQuartzEx& c, const TRect& r, TColor color)
{
    if (r.Width() <= 0 || r.Height() <= 0)
        return;
    // The alpha byte is forced to 0xFF, so the background is always painted fully opaque.
    c.Context()->fillRect(QRectF(r.Left, r.Top, r.Width(), r.Height()), QColor::fromRgba(ToAlphaColor(color) | 0xFF000000u));
}

int HAlign(uint32_t format)
{
    // When both flags are set, DT_RIGHT wins over DT_CENTER.
    return (format & DT_RIGHT) ? taTrailing : (format & DT_CENTER) ? taCenter : taLeading;
}
int VAlign(uint32_t format)
{
    // When both flags are set, DT_VCENTER wins over DT_BOTTOM.
    return (format & DT_VCENTER) ? taCenter : (format & DT_BOTTOM) ? taTrailing : taLeading;
}

} // namespace

int32_t DrawText(HDC dc, const QString& source, int32_t count, TRect& r, uint32_t format)
{
    QString text = count >= 0 ? source.left(count) : source;
    // Line feeds are removed before anything else, including the forwarding to a TDCImpl.
    text.remove(QLatin1Char('\n'));
    if (TDCImpl* d = DCImplOf(dc))
        return d->DrawText(text, r, format);
    TCanvasQuartzEx* c = CanvasOfDC(dc);
    if (!c) {
        SetLastError(ERROR_INVALID_HANDLE);
        return 0;
    }
    // Measuring without a scene: the selected font and font are copied onto the shared bitmap, and
    // the call repeats on its handle. The count is already applied, so -1 is passed.
    if (!c->Context() && (format & DT_CALCRECT)) {
        TCanvasQuartzEx& m = MeasuringBitmap().Canvas();
        m.SetSelectedFont(c->GetSelectedFont());
        m.Font() = c->Font();
        RtlAssert(m.BeginScene() && m.Context() != nullptr, MissingSceneMessage());
        int32_t result = 0;
        // EndScene has to run even when the inner call throws, or the shared bitmap's scene would
        // stay open for the next measurement.
        try {
            result = DrawText(m.Handle(), text, -1, r, format);
        } catch (...) {
            m.EndScene();
            throw;
        }
        m.EndScene();
        return result;
    }
    if (!c->Context())
        RtlAssert(false, MissingSceneMessage());
    int h = HAlign(format), v = VAlign(format);
    if (format & DT_SINGLELINE)
        text.remove(QLatin1Char('\r'));
    if (!(format & DT_NOPREFIX))
        text = RemoveHotkeyMarkers(text);
    bool wrap = (format & DT_WORDBREAK) != 0;
    // Measure overwrites r, so area keeps the caller's rectangle. r then goes back to the caller
    // holding the measured size, with its left and top kept.
    TRect area = r;
    Measure(*c, r, text, wrap);
    int32_t height = r.Height();
    if (format & DT_CALCRECT)
        return height;
    // The text is aligned inside the caller's rectangle; a text larger than the rectangle
    // overflows it at the alignment.
    TRect box = area;
    // The box moves only when the text is larger than the area. For example, area 0..100 with text
    // 140 wide and centred gives -20..120.
    if (r.Width() > area.Width())
        Place(box.Left, box.Right, r.Width(), h);
    if (r.Height() > area.Height())
        Place(box.Top, box.Bottom, r.Height(), v);
    // The background is the measured size placed inside box at the same alignment; when box
    // already has that size, Place leaves it unchanged.
    if (c->BkMode() == OPAQUE) {
        TRect back = box;
        Place(back.Left, back.Right, r.Width(), h);
        Place(back.Top, back.Bottom, r.Height(), v);
        FillSolid(*c, back, c->BkColor());
    }
    c->FillText(box, text, wrap, 1, c->TextColor(), 0, h, v);
    return height;
}

int32_t DrawText(HDC dc, const char16_t* text, int32_t count, TRect& r, uint32_t format)
{
    return DrawText(dc, TextOfCount(text, count), -1, r, format);
}

// Unlike DrawText, the text keeps its line feeds and "&" markers, and there is no fallback to the
// measuring bitmap.
int32_t DrawTextEx(HDC dc, const char16_t* source, int32_t count, TRect& r, uint32_t format, void* params)
{
    QString text = TextOfCount(source, count);
    if (TDCImpl* d = DCImplOf(dc))
        return d->DrawTextEx(text, r, format, params);
    TCanvasQuartzEx* c = CanvasOfDC(dc);
    if (!c) {
        SetLastError(ERROR_INVALID_HANDLE);
        return 0;
    }
    int h = HAlign(format), v = VAlign(format);
    bool wrap = (format & DT_WORDBREAK) != 0;
    // With DT_CALCRECT the measurement goes straight into r and needs no scene.
    if (format & DT_CALCRECT) {
        Measure(*c, r, text, wrap);
        return r.Height();
    }
    TRect measured = r;
    Measure(*c, measured, text, wrap);
    RtlAssert(c->Context() != nullptr, MissingSceneMessage());
    if (c->BkMode() == OPAQUE) {
        TRect back = r;
        Place(back.Left, back.Right, measured.Width(), h);
        Place(back.Top, back.Bottom, measured.Height(), v);
        // The background rectangle is cut back to r, so it never paints outside the caller's
        // rectangle.
        back = {std::max(back.Left, r.Left), std::max(back.Top, r.Top), std::min(back.Right, r.Right),
                std::min(back.Bottom, r.Bottom)};
        FillSolid(*c, back, c->BkColor());
    }
    TRect box = r;
    TEXTMETRICW tm;
    // The full-mask comparison comes first because a baseline setting also passes the TA_BOTTOM
    // bit test. Moving the box up by the ascent makes the given top act as the baseline.
    if ((c->TextAlign() & TA_BASELINE) == TA_BASELINE) {
        c->GetTextMetrics(tm);
        box.Top -= tm.tmAscent;
        box.Bottom -= tm.tmAscent;
    } else if (c->TextAlign() & TA_BOTTOM) {
        c->GetTextMetrics(tm);
        box.Top -= tm.tmHeight;
        box.Bottom -= tm.tmHeight;
    }
    // Centred text wider than r is drawn from the leading edge instead.
    if (h == taCenter && c->GetTextExtentPoint32(text).cx > r.Width())
        h = taLeading;
    c->FillText(box, text, wrap, 1, c->TextColor(), 0, h, v);
    return measured.Height();
}

BOOL ExtTextOut(HDC dc, int32_t x, int32_t y, uint32_t options, const TRect* rect, const QString& source,
                int32_t count, const int32_t* spacing)
{
    auto* c = TypedCanvas(dc);
    RtlAssert(c != nullptr && c->Context() != nullptr, MissingSceneMessage());
    QString text = count >= 0 ? source.left(count) : source;
    QPainter* p = c->Context();
    // TRestore restores the painter state on every return and on any exception thrown below.
    p->save();
    struct TRestore {
        QPainter* P;
        ~TRestore() { P->restore(); }
    } restore{p};
    c->ApplySelectedFont();
    // Without a rectangle there is nothing to clip to, so the clipping option is dropped.
    if (!rect)
        options &= ~ETO_CLIPPED;
    uint32_t align = c->TextAlign();
    if (align & TA_UPDATECP) {
        TPoint cp = c->GetCurrentPosition();
        x = cp.X;
        y = cp.Y;
    }
    TEXTMETRICW tm;
    c->GetTextMetrics(tm);
    TRect box;
    // box comes from rect or, without glyph indices, from the text's extent at (x, y). It is then
    // normalised, so the later containment tests see left <= right and top <= bottom.
    if (options & (ETO_OPAQUE | ETO_CLIPPED)) {
        if (rect) {
            box = *rect;
        } else if (!(options & ETO_GLYPH_INDEX)) {
            TSize s = c->GetTextExtentPoint32(text);
            box = {x, y, x + s.cx, y + s.cy};
        }
        if (box.Left > box.Right)
            std::swap(box.Left, box.Right);
        if (box.Top > box.Bottom)
            std::swap(box.Top, box.Bottom);
    }
    if (rect && (options & ETO_OPAQUE)) {
        c->ApplySelectedBrush();
        c->Ui::TPlatformCanvas::FillRect(QRectF(box.Left, box.Top, box.Width(), box.Height()), 1);
    }
    if (text.isEmpty())
        return TRUE_BOOL;
    // With glyph indices the width is taken as 0, since the text cannot be measured as characters.
    int32_t w = (options & ETO_GLYPH_INDEX) ? 0 : std::abs(c->GetTextExtentPoint32(text).cx);
    int32_t ascent = std::abs(tm.tmAscent), descent = std::abs(tm.tmDescent);
    // The current position, when it is updated, ends at the new left edge for right alignment and
    // at x + w for left alignment; centred text leaves it unchanged.
    if ((align & TA_CENTER) == TA_CENTER) {
        x -= w / 2;
    } else if (align & TA_RIGHT) {
        x -= w;
        if (align & TA_UPDATECP)
            c->MoveTo(x, y);
    } else if (align & TA_UPDATECP) {
        c->MoveTo(x + w, y);
    }
    // y becomes the baseline. For top alignment with y 10 and ascent 12, the baseline is 22 and
    // textBox starts at 10.
    if ((align & TA_BASELINE) == TA_BASELINE) {
    } else if (align & TA_BOTTOM) {
        y -= descent;
    } else {
        y += ascent;
    }
    TRect textBox{x, y - ascent, x + w, y + descent};
    // True when the opaque rectangle already covers the whole text box, so no separate background
    // fill is needed.
    bool opaqueHoldsText = (options & ETO_OPAQUE) && rect && box.Left <= textBox.Left && box.Top <= textBox.Top &&
                           box.Right >= textBox.Right && box.Bottom >= textBox.Bottom;
    // The text background is filled unless the mode is transparent, both ETO_CLIPPED and
    // ETO_OPAQUE are set, or the opaque rectangle already holds the text.
    if (c->BkMode() != TRANSPARENT && (options & (ETO_CLIPPED | ETO_OPAQUE)) != (ETO_CLIPPED | ETO_OPAQUE) &&
        !opaqueHoldsText) {
        TRect fill = textBox;
        if (options & ETO_CLIPPED)
            fill = {std::max(fill.Left, box.Left), std::max(fill.Top, box.Top), std::min(fill.Right, box.Right),
                    std::min(fill.Bottom, box.Bottom)};
        if (fill.Width() > 0 && fill.Height() > 0) {
            c->ApplySelectedBrush();
            c->Ui::TPlatformCanvas::FillRect(QRectF(fill.Left, fill.Top, fill.Width(), fill.Height()), 1);
        }
    }
    if (spacing)
        throw EQVMACNotImplemented(QStringLiteral("ExtTextOut Dx"));
    TRect drawRect = box;
    // An empty box, for example no rect and no options, is replaced by the text's own laid-out
    // area, measured from its top-left with ample room and one pixel added to the bottom.
    if (box.Width() == 0 || box.Height() == 0) {
        drawRect = {x, y - ascent, x + 10000, y + 10000};
        c->FontLayout()->MeasureText(drawRect, text, false);
        drawRect.Bottom += 1;
    }
    if (c->BkMode() == OPAQUE)
        FillSolid(*c, drawRect, c->BkColor());
    // The text is drawn from its top-left corner, which is the baseline minus the ascent.
    c->FillText(x, y - ascent, drawRect, text, c->TextColor());
    return TRUE_BOOL;
}

BOOL ExtTextOut(HDC dc, int32_t x, int32_t y, uint32_t options, const TRect* r, const char16_t* text, int32_t count,
                const int32_t* spacing)
{
    return ExtTextOut(dc, x, y, options, r, TextOfCount(text, count), -1, spacing);
}

BOOL GetTextExtentPoint32(HDC dc, const QString& text, int32_t count, TSize* size)
{
    TCanvasQuartzEx* c = CanvasOfDC(dc);
    if (!c || !size)
        return FALSE_BOOL;
    c->ApplySelectedFont();
    *size = c->GetTextExtentPoint32(count >= 0 ? text.left(count) : text);
    return TRUE_BOOL;
}

BOOL GetTextExtentPoint32(HDC dc, const char16_t* text, int32_t count, TSize* size)
{
    return GetTextExtentPoint32(dc, TextOfCount(text, count), -1, size);
}

BOOL GetTextExtentPoint32F(HDC dc, const char16_t* text, int32_t count, TSizeF* size)
{
    TCanvasQuartzEx* c = CanvasOfDC(dc);
    if (!c || !size)
        return FALSE_BOOL;
    c->ApplySelectedFont();
    *size = c->GetTextExtentPoint32F(TextOfCount(text, count));
    return TRUE_BOOL;
}

BOOL GetTextExtentExPoint(HDC dc, const char16_t* text, int32_t count, int32_t maxExtent, int32_t* fit,
                          int32_t* extents, TSize* size)
{
    TCanvasQuartzEx* c = CanvasOfDC(dc);
    if (!c)
        return FALSE_BOOL;
    c->ApplySelectedFont();
    QString s = TextOfCount(text, count);
    std::vector<int32_t> dx;
    TSize sz;
    // The per-character extents are gathered only when the caller asked for them, and at most one
    // entry per character is copied out.
    bool ok = FontLayoutManager().GetTextExtentExPoint(*c, s, maxExtent, fit, extents ? &dx : nullptr, sz);
    if (extents)
        std::copy(dx.begin(), dx.begin() + std::min<qsizetype>(qsizetype(dx.size()), s.size()), extents);
    if (size)
        *size = sz;
    return ToBOOL(ok);
}

BOOL GetTextMetrics(HDC dc, TEXTMETRICW* tm)
{
    TCanvasQuartzEx* c = CanvasOfDC(dc);
    if (!c || !tm)
        return FALSE_BOOL;
    c->ApplySelectedFont();
    return ToBOOL(c->GetTextMetrics(*tm));
}

int32_t GetOutlineTextMetrics(HDC dc, uint32_t size, OUTLINETEXTMETRICW* buffer)
{
    constexpr uint32_t kSize = 232;
    if (TDCImpl* d = DCImplOf(dc))
        return d->GetOutlineTextMetrics(size, buffer);
    if (!GdiTable().IsHandleValid(dc)) {
        SetLastError(ERROR_INVALID_HANDLE);
        return 0;
    }
    TCanvasQuartzEx* c = CanvasOfDC(dc);
    if (!c)
        return 0;
    // Called with size 0 and no buffer, the function only answers the size the buffer needs.
    if (size == 0 && !buffer)
        return int32_t(kSize);
    // Otherwise the caller must pass a buffer of exactly that size.
    RtlAssert(size == kSize && buffer != nullptr);
    *buffer = OUTLINETEXTMETRICW();
    c->ApplySelectedFont();
    if (!c->GetOutlineTextMetrics(*buffer))
        return 0;
    buffer->otmSize = kSize;
    return int32_t(kSize);
}
