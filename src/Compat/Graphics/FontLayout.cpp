/*
 * Lays out and draws text for the drawing layer with faces shaped by the platform's text shaper.
 * TQVFontLayoutManager hands out a TQVFontLayout per name, style and size, kept in the sorted
 * TQVFontLayouts list with least-recently-used eviction. Each layout shares a TQVFontFace that
 * holds the shaper face and a cache of shaped runs. A layout converts the face's unit metrics to
 * pixels once, then measures, breaks and draws text by shaping at the shaper's fixed pixel size
 * and scaling by Scale. The HFONT and canvas entry points first resolve a font handle into a
 * layout; the manager itself is a lazily created global.
 */
#include "Compat/Graphics/FontLayout.h"

#include "Compat/Graphics/GdiObjects.h"
#include "Compat/Graphics/GlyphOutline.h"
#include "Compat/Graphics/CanvasHelper.h"
#include "Compat/WinApi/CharMapping.h"
#include "Compat/WinApi/HandleTable.h"
#include "Platform/Ui/TextShaper.h"

#include <QCache>
#include <QPainter>
#include <QPainterPath>
#include <QTextBoundaryFinder>

#include <algorithm>
#include <cmath>

// Runs are cached per face with their length as cost: about 40 bytes a character, so a face's
// cache stays below 2 MiB.
struct TQVFontFace {
    explicit TQVFontFace(const QString& family, bool bold, bool italic) : Face(family, bold, italic)
    {
        // The cost of a run is its length plus 16, so roughly 32768 characters of shaped text stay
        // cached per face.
        Runs.setMaxCost(32768);
    }
    Ui::TTextFace Face;
    QCache<QString, std::shared_ptr<const Ui::TShapedText>> Runs;
};

namespace {

int32_t RoundEven(double v)
{
    // nearbyint in the default rounding mode rounds halves to even: 2.5 gives 2 and 3.5 gives 4.
    return int32_t(std::nearbyint(v));
}

char16_t FoldAscii(char16_t c)
{
    // Only ASCII letters fold; every other character compares by its raw code unit.
    return c >= u'a' && c <= u'z' ? char16_t(c - 32) : c;
}

bool SizesEqual(float a, float b)
{
    // The tolerance is relative to the smaller size with a floor of 1e-4: 12 and 12.0005 compare
    // equal (tolerance 0.0012), while 0 and 0.001 do not.
    float tolerance = std::max(1e-4f * std::min(std::fabs(a), std::fabs(b)), 1e-4f);
    return std::fabs(a - b) <= tolerance;
}

} // namespace

int CompareFontKeys(const QString& nameA, float sizeA, TFontStyles styleA, const QString& nameB, float sizeB,
                    TFontStyles styleB)
{
    // The order is ASCII-case-folded name, then length, then size within tolerance, then style;
    // "arial" sorts before "ARIALX" because its folded prefix matches and it is shorter.
    qsizetype n = std::min(nameA.size(), nameB.size());
    for (qsizetype i = 0; i < n; ++i) {
        char16_t a = FoldAscii(nameA[i].unicode()), b = FoldAscii(nameB[i].unicode());
        if (a != b)
            return a < b ? -1 : 1;
    }
    if (nameA.size() != nameB.size())
        return nameA.size() < nameB.size() ? -1 : 1;
    if (!SizesEqual(sizeA, sizeB))
        return sizeA < sizeB ? -1 : 1;
    if (styleA != styleB)
        return styleA < styleB ? -1 : 1;
    return 0;
}

QString SubstituteFaceName(const QString& name)
{
    struct TSubstitute {
        const char* From;
        const char* To;
    };
    static constexpr TSubstitute Table[] = {
        {"Arial", "Liberation Sans"}, {"ArialMT", "Liberation Sans"}, {"Helvetica", "Liberation Sans"},
        {"Helvetica Neue", "Liberation Sans"}, {"MS Shell Dlg 2", "DejaVu Sans"}, {"LucidaGrande", "DejaVu Sans"},
        {"Lucida Grande", "DejaVu Sans"}, {"Apple Symbols", "DejaVu Sans"}, {"Times New Roman", "Liberation Serif"},
        {"Times", "Liberation Serif"}, {"Courier New", "Liberation Mono"}, {"Courier", "Liberation Mono"},
    };
    // Matching is case-insensitive; an unknown name comes back unchanged.
    for (const TSubstitute& s : Table)
        if (name.compare(QLatin1String(s.From), Qt::CaseInsensitive) == 0)
            return QLatin1String(s.To);
    return name;
}

// ---- TQVFontLayout ----

QByteArray TQVFontLayout::FontTable(const char* tag) const { return FFace->Face.FontTable(tag); }

TQVFontLayout::TQVFontLayout(const QString& name, TFontStyles style, float size, std::shared_ptr<TQVFontFace> face)
    : FFace(std::move(face)), FFontName(name), FFontSize(size), FFontStyle(style)
{
    const Ui::TFaceMetrics& m = FFace->Face.Metrics();
    // Face units scale by size / unitsPerEm: size 12, 2048 units and an ascender of 1854 give
    // 10.86, so FAscent is 11.
    double k = size / m.UnitsPerEm;
    FAscent = RoundEven(m.Ascender * k);
    FDescent = RoundEven(-m.Descender * k);
    FHeight = FAscent + FDescent;
    FCapHeight = RoundEven(m.CapHeight * k);
    FXHeight = RoundEven(m.XHeight * k);
    FUnitsPerEM = uint64_t(m.UnitsPerEm);
    RtlAssert(FUnitsPerEM != 0);
    // The leading is what the line height adds over the font size, e.g. a height of 14 at size 12
    // gives 2.
    FLeading = RoundEven(FHeight - double(size));
    FExternalLeading = RoundEven(m.LineGap * k);
    FFontFamilyName = m.Family;
    FFontFullName = m.FullName;
    FFontStyleName = m.Style;
    FAveCharWidth = float(m.XBoundsWidth * k);
    FBBox = {RoundEven(m.BBox.left() * k), RoundEven(m.BBox.bottom() * k), RoundEven(m.BBox.right() * k),
             RoundEven(m.BBox.top() * k)};
    FMaxCharWidth = float(m.BBox.width() * k);
    // The italic angle is kept in tenths of a degree, and the overhang is the sideways shift over
    // the full line height at that angle.
    FItalicAngle = RoundEven(m.ItalicAngle * 10);
    FOverhang = float(std::fabs(std::sin(FItalicAngle / 10.0 * M_PI / 180.0) * FHeight));
    // The underline metrics are filled only for an underlined style, and TextOut reads them only
    // then.
    if (style & FontStyleBit(fsUnderline)) {
        FUnderlinePos = RoundEven(m.UnderlinePosition * k);
        FUnderlineThickness = RoundEven(m.UnderlineThickness * k);
    }
}

TQVFontLayout::~TQVFontLayout() = default;

double TQVFontLayout::Scale() const
{
    // Runs are shaped at the shaper's fixed pixel size, so widths and carets are multiplied by
    // this ratio.
    return FFontSize / Ui::ShapingPixelSize;
}

std::shared_ptr<const Ui::TShapedText> TQVFontLayout::Shaped(const QString& text)
{
    // Returns a copy of the cached pointer, so the run outlives a later eviction from the cache.
    if (auto* cached = FFace->Runs.object(text))
        return *cached;
    auto shaped = FFace->Face.Shape(text);
    // The cache owns the new heap pointer; the local copy returned stays valid even if the insert
    // evicts the entry at once.
    FFace->Runs.insert(text, new std::shared_ptr<const Ui::TShapedText>(shaped), int(text.size()) + 16);
    return shaped;
}

QString TQVFontLayout::PrepareText(const QString& text) const
{
    if (text.isEmpty())
        return text;
    const auto* src = reinterpret_cast<const char16_t*>(text.utf16());
    // A first call with no buffer gets the length of the precomposed form, and the second call
    // fills it.
    int needed = FoldString(MAP_PRECOMPOSED, src, int(text.size()), nullptr, 0);
    if (needed == 0) {
        DWORD error = GetLastError();
        if (error == ERROR_NOT_ENOUGH_MEMORY || error == ERROR_INSUFFICIENT_BUFFER)
            throw EOSError(QStringLiteral("System Error. Code: %1.").arg(error));
        return {};
    }
    std::u16string out(size_t(needed), u'\0');
    int written = FoldString(MAP_PRECOMPOSED, src, int(text.size()), out.data(), needed);
    if (written == 0) {
        DWORD error = GetLastError();
        if (error == ERROR_NOT_ENOUGH_MEMORY || error == ERROR_INSUFFICIENT_BUFFER)
            throw EOSError(QStringLiteral("System Error. Code: %1.").arg(error));
        return {};
    }
    return QString::fromUtf16(out.data(), written);
}

float TQVFontLayout::TextWidthF(const QString& text)
{
    // Text that prepares to empty measures 0 without being shaped.
    QString prepared = PrepareText(text);
    if (prepared.isEmpty())
        return 0;
    return float(Shaped(prepared)->Width * Scale());
}

int32_t TQVFontLayout::TextWidth(const QString& text)
{
    return RoundEven(TextWidthF(text));
}

bool TQVFontLayout::GetTextExtentExPoint(const QString& text, int32_t maxExtent, int32_t* fit, std::vector<int32_t>* dx,
                                         TSize& size)
{
    int n = int(text.size());
    if (dx)
        dx->assign(size_t(n), 0);
    if (fit)
        *fit = 0;
    double total = 0;
    if (n > 0) {
        // The text is shaped as given, without PrepareText.
        auto shaped = Shaped(text);
        double k = Scale();
        for (int i = 1; i <= n; ++i) {
            // Caret[i] is the shaped offset after i code units; fit ends as the last count whose
            // rounded offset is within maxExtent, e.g. carets 6, 13, 19 with maxExtent 15 give fit
            // 2.
            int32_t running = RoundEven(shaped->Caret[size_t(i)] * k);
            if (fit && maxExtent >= running)
                *fit = i;
            if (dx)
                (*dx)[size_t(i - 1)] = running;
        }
        total = shaped->Caret[size_t(n)] * k;
    }
    // Empty text still reports one line of height with zero width.
    size = {RoundEven(total), FHeight};
    return true;
}

int32_t TQVFontLayout::BreakPosition(const QString& text, int32_t maxWidth)
{
    int32_t fit = 0;
    TSize size;
    GetTextExtentExPoint(text, maxWidth, &fit, nullptr, size);
    int n = int(text.size());
    if (fit == n)
        return n;
    // Looks back from just past the fit for a space or carriage return and breaks after it: "hello
    // world" with fit 7 finds the space at index 5 and returns 6.
    for (int i = fit + 1; i >= 2; --i) {
        QChar c = text[i - 1];
        if (c == u' ' || c == u'\r')
            return i;
    }
    // With no break character at least one character is taken, so BreakLines always makes
    // progress.
    int32_t cut = std::max(fit, 1);
    // Never cut through a surrogate pair or between a letter and its marks.
    while (cut < n && (text[cut].isLowSurrogate() || text[cut].isMark()))
        ++cut;
    return cut;
}

QStringList TQVFontLayout::BreakLines(const QString& text, int32_t maxWidth, bool wordWrap)
{
    QStringList lines;
    QString rest = text;
    while (!rest.isEmpty()) {
        int n;
        if (wordWrap) {
            n = BreakPosition(rest, maxWidth);
        } else {
            qsizetype cr = rest.indexOf(u'\r');
            // Without word wrap a line ends just after each carriage return, or at the end of the
            // text.
            n = cr < 0 ? int(rest.size()) : int(cr) + 1;
        }
        QString line = rest.left(n);
        // Trailing spaces and control characters, including the carriage return, are trimmed from
        // the line but were still consumed from rest.
        while (!line.isEmpty() && line.back().unicode() <= 32)
            line.chop(1);
        lines.append(line);
        rest.remove(0, n);
    }
    return lines;
}

void TQVFontLayout::MeasureText(TRect& r, const QString& text, bool wordWrap)
{
    int32_t width = 0, height = 0;
    // Empty text gives no lines, so the rectangle collapses to zero width and height at its
    // top-left corner.
    for (const QString& line : BreakLines(text, r.Width(), wordWrap)) {
        height += FHeight;
        width = std::max(width, TextWidth(line));
    }
    r.Right = r.Left + width;
    r.Bottom = r.Top + height;
}

void TQVFontLayout::MeasureText(TRectF& r, const QString& text, bool wordWrap)
{
    int32_t width = 0, height = 0;
    // The width limit is rounded to whole pixels, and the result is in whole pixels too.
    for (const QString& line : BreakLines(text, RoundEven(r.Width()), wordWrap)) {
        height += FHeight;
        width = std::max(width, TextWidth(line));
    }
    r.Right = r.Left + float(width);
    r.Bottom = r.Top + float(height);
}

QPainterPath TQVFontLayout::TextPath(const QString& text, double x, double y)
{
    QString prepared = PrepareText(text);
    if (prepared.isEmpty())
        return QPainterPath();
    // The path is placed with its baseline FAscent below y, where TextOut draws.
    return FFace->Face.TextPath(*Shaped(prepared), QPointF(x, y + FAscent), FFontSize);
}

void TQVFontLayout::TextOut(QPainter& context, int32_t x, int32_t y, const QString& text, TColor color,
                            const std::vector<int32_t>* dx)
{
    QString prepared = PrepareText(text);
    if (prepared.isEmpty())
        return;
    // TColor 0x00BBGGRR becomes an opaque QRgb 0xAARRGGBB by swapping red and blue, reading only
    // the three low bytes: clRed 0x0000FF gives 0xFFFF0000.
    QColor qcolor = QColor::fromRgb(QRgb(0xFF000000u | ((color & 0xFF) << 16) | (color & 0xFF00) | ((color >> 16) & 0xFF)));
    double k = Scale();
    double total = 0;
    context.save();
    // y is the top of the line and the baseline lies FAscent below it; the orientation, in tenths
    // of a degree, turns the text about that baseline point.
    context.translate(x, y + FAscent);
    if (FOrientation != 0)
        context.rotate(-FOrientation / 10.0);
    if (!dx) {
        auto shaped = Shaped(prepared);
        FFace->Face.Draw(context, *shaped, QPointF(0, 0), FFontSize, qcolor);
        total = shaped->Width * k;
    } else {
        // Each cluster at the position the caller's advances give it.
        QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, prepared);
        int start = 0;
        double pos = 0;
        while (start < prepared.size()) {
            // toNextBoundary gives -1 past the last boundary, which the check below turns into the
            // end of the text.
            qsizetype end = finder.toNextBoundary();
            if (end <= start)
                end = prepared.size();
            auto shaped = Shaped(prepared.mid(start, end - start));
            FFace->Face.Draw(context, *shaped, QPointF(pos, 0), FFontSize, qcolor);
            // A cluster past the end of the caller's advances takes its own width.
            double advance = 0;
            // The advances are indexed by code unit, so a cluster of two units adds two entries.
            bool given = size_t(end) <= dx->size();
            for (qsizetype i = start; given && i < end; ++i)
                advance += (*dx)[size_t(i)];
            pos += given ? advance : shaped->Width * k;
            start = int(end);
        }
        total = pos;
    }
    context.restore();
    // The underline is drawn after restore, so it stays horizontal even for rotated text, and it
    // spans total, the advance actually used.
    if (FFontStyle & FontStyleBit(fsUnderline)) {
        context.save();
        QPen pen(qcolor);
        pen.setWidthF(std::max(1, FUnderlineThickness));
        pen.setCapStyle(Qt::FlatCap);
        context.setPen(pen);
        // FUnderlinePos counts up from the baseline; the 0.5 centres a thin pen on a pixel row.
        double yu = y + (FAscent - FUnderlinePos) + 0.5;
        context.drawLine(QPointF(x, yu), QPointF(x + total, yu));
        context.restore();
    }
}

void TQVFontLayout::TextRect(QPainter& context, const TRect& r, const QString& text, bool wordWrap, int hAlign,
                             int vAlign, TColor color)
{
    auto place = [](int align, int32_t lo, int32_t hi, int32_t extent) -> int32_t {
        switch (align) {
        // Centring on 0..100 with extent 30 gives 0 + 50 - 15 = 35; any other alignment value
        // throws.
        case taCenter: return lo + (hi - lo) / 2 - extent / 2;
        case taLeading: return lo;
        case taTrailing: return hi - extent;
        default: throw EQVMACNotImplemented(QStringLiteral("unknown TextAlign"));
        }
    };
    QString prepared = PrepareText(text);
    TRect block = r;
    MeasureText(block, prepared, wordWrap);
    place(hAlign, r.Left, r.Right, block.Width());
    // A block taller than the rectangle starts at its top instead of above it.
    int32_t y = std::max(place(vAlign, r.Top, r.Bottom, block.Height()), r.Top);
    // Lines are broken again with the same width so that each can be aligned by its own width.
    QStringList lines = BreakLines(prepared, r.Width(), wordWrap);
    for (qsizetype i = 0; i < lines.size(); ++i) {
        int32_t x = place(hAlign, r.Left, r.Right, TextWidth(lines[i]));
        TextOut(context, x, y + int32_t(i) * FHeight, lines[i], color);
    }
}

int32_t TQVFontLayout::GetGlyphOutline(char16_t ch, uint32_t bufSize, void* buffer)
{
    TQVTTFPath path;
    auto point = [](const QPointF& p) { return TPointF{float(p.x()), float(p.y())}; };
    for (const Ui::TOutlineElement& e : FFace->Face.GlyphOutline(ch, FFontSize)) {
        switch (e.Kind) {
        case Ui::TOutlineElement::MoveTo: path.MoveTo(point(e.P[0])); break;
        case Ui::TOutlineElement::LineTo: path.LineTo(point(e.P[0])); break;
        case Ui::TOutlineElement::QuadTo: path.QuadCurveTo(point(e.P[0]), point(e.P[1])); break;
        case Ui::TOutlineElement::CubicTo: path.CubicCurveTo(point(e.P[0]), point(e.P[1]), point(e.P[2])); break;
        case Ui::TOutlineElement::Close: path.ClosePath(); break;
        }
    }
    uint32_t size = path.CalcSize();
    // A zero buffer size asks only for the needed size; a buffer that is too small or null gives
    // GDI_ERROR.
    if (bufSize == 0)
        return int32_t(size);
    if (bufSize < size || !buffer)
        return GDI_ERROR;
    path.FillBuffer(static_cast<uint8_t*>(buffer));
    return int32_t(size);
}

// ---- TQVFontLayouts ----

size_t TQVFontLayouts::LowerBound(const QString& name, TFontStyles style, float size) const
{
    // FItems stays sorted by CompareFontKeys, so this binary search finds the first item not less
    // than the key.
    size_t lo = 0, hi = FItems.size();
    while (lo < hi) {
        size_t mid = (lo + hi) / 2;
        const TQVFontLayout& l = *FItems[mid];
        if (CompareFontKeys(l.FontName(), l.FontSize(), l.FontStyle(), name, size, style) < 0)
            lo = mid + 1;
        else
            hi = mid;
    }
    return lo;
}

std::shared_ptr<TQVFontLayout> TQVFontLayouts::Find(const QString& name, TFontStyles style, float size)
{
    auto matches = [&](int32_t idx) {
        if (idx < 0 || size_t(idx) >= FItems.size())
            return false;
        const TQVFontLayout& l = *FItems[size_t(idx)];
        return l.FontName() == name && SizesEqual(l.FontSize(), size) && l.FontStyle() == style;
    };
    int32_t found = -1;
    // The last two hits are tried first and need the exact name, while the search below also
    // accepts names that differ only in ASCII case.
    if (matches(FLastIdx)) {
        found = FLastIdx;
    } else if (matches(FPrevIdx)) {
        found = FPrevIdx;
    } else {
        // Even a miss moves the remembered indexes, with FLastIdx set to where the key would go.
        FPrevIdx = FLastIdx;
        size_t at = LowerBound(name, style, size);
        FLastIdx = int32_t(at);
        if (at < FItems.size()) {
            const TQVFontLayout& l = *FItems[at];
            if (CompareFontKeys(l.FontName(), l.FontSize(), l.FontStyle(), name, size, style) == 0)
                found = int32_t(at);
        }
    }
    if (found < 0)
        return nullptr;
    // LastUse stamps from the shared clock decide which item Add evicts.
    FItems[size_t(found)]->LastUse = ++FClock;
    return FItems[size_t(found)];
}

void TQVFontLayouts::Add(std::shared_ptr<TQVFontLayout> layout)
{
    // At capacity the least recently used layout goes before the new one is inserted at its sorted
    // place; remembered indexes that go stale only miss, since Find checks the key again.
    if (FItems.size() >= Capacity) {
        auto oldest = std::min_element(FItems.begin(), FItems.end(),
                                       [](const auto& a, const auto& b) { return a->LastUse < b->LastUse; });
        FItems.erase(oldest);
    }
    layout->LastUse = ++FClock;
    size_t at = LowerBound(layout->FontName(), layout->FontStyle(), layout->FontSize());
    FItems.insert(FItems.begin() + ptrdiff_t(at), std::move(layout));
    FLastIdx = int32_t(at);
}

// ---- TQVFontLayoutManager ----

TQVFontLayoutManager::TQVFontLayoutManager() = default;
TQVFontLayoutManager::~TQVFontLayoutManager() = default;

std::shared_ptr<TQVFontFace> TQVFontLayoutManager::Face(const QString& family, bool bold, bool italic)
{
    // Faces are matched exactly by family and style flags in a linear search.
    for (TFaceSlot& slot : FFaces)
        if (slot.Bold == bold && slot.Italic == italic && slot.Family == family) {
            slot.LastUse = ++FClock;
            return slot.Face;
        }
    if (FFaces.size() >= FaceCapacity) {
        auto oldest = std::min_element(FFaces.begin(), FFaces.end(),
                                       [](const TFaceSlot& a, const TFaceSlot& b) { return a.LastUse < b.LastUse; });
        // Evicting a slot drops only the manager's reference; layouts still holding the face keep
        // it alive.
        FFaces.erase(oldest);
    }
    auto face = std::make_shared<TQVFontFace>(family, bold, italic);
    FFaces.push_back({family, bold, italic, face, ++FClock});
    return face;
}

std::shared_ptr<TQVFontLayout> TQVFontLayoutManager::GetFontLayout(const QString& name, TFontStyles style, float size)
{
    std::shared_ptr<TQVFontLayout> layout = FLayouts.Find(name, style, size);
    if (!layout) {
        // The layout keeps the requested name for lookup, while its face is built from the
        // substitute family.
        QString family = SubstituteFaceName(name);
        layout = std::make_shared<TQVFontLayout>(
            name, style, size,
            Face(family, (style & FontStyleBit(fsBold)) != 0, (style & FontStyleBit(fsItalic)) != 0));
        FLayouts.Add(layout);
    }
    // Layouts are shared, so the orientation is reset on every lookup, and the font and canvas
    // overloads set their own after this call.
    layout->SetOrientation(0);
    return layout;
}

std::shared_ptr<TQVFontLayout> TQVFontLayoutManager::GetFontLayout(const TFont& font)
{
    auto layout = GetFontLayout(font.Name(), font.Style(), float(font.CocoaSize()));
    layout->SetOrientation(font.Orientation());
    return layout;
}

std::shared_ptr<TQVFontLayout> TQVFontLayoutManager::GetFontLayout(Ui::TPlatformCanvas& canvas)
{
    // Only a TCanvasQuartzEx canvas gives a selected font handle here; any other canvas throws
    // EInvalidCast.
    auto* q = dynamic_cast<TCanvasQuartzEx*>(&canvas);
    if (!q)
        throw EInvalidCast(QStringLiteral("Invalid class typecast"));
    auto* f = dynamic_cast<TFontImpl*>(GdiTable().GetFont(q->GetSelectedFont()));
    RtlAssert(f != nullptr);
    TFont font;
    font.SetHeight(int32_t(f->Height()));
    font.SetName(f->FaceName());
    // A weight of 700 or more counts as bold, and the height goes through TFont so that CocoaSize
    // converts it.
    font.SetStyle(TFontStyles((f->Weight() >= 700 ? FontStyleBit(fsBold) : 0) | (f->Italic() ? FontStyleBit(fsItalic) : 0) |
                              (f->Underline() ? FontStyleBit(fsUnderline) : 0) |
                              (f->StrikeOut() ? FontStyleBit(fsStrikeOut) : 0)));
    auto layout = GetFontLayout(font.Name(), font.Style(), float(font.CocoaSize()));
    layout->SetOrientation(int32_t(f->Orientation()));
    return layout;
}

void TQVFontLayoutManager::TextOut(Ui::TPlatformCanvas& canvas, int32_t x, int32_t y, const QString& text, TColor color)
{
    auto layout = GetFontLayout(canvas);
    // The canvas must be inside a scene so that its painter exists.
    RtlAssert(canvas.Context() != nullptr, QStringLiteral("Missing call to BeginScene"));
    layout->TextOut(*canvas.Context(), x, y, text, color);
}

void TQVFontLayoutManager::TextRect(Ui::TPlatformCanvas& canvas, const TRect& r, const QString& text, bool wordWrap,
                                    int hAlign, int vAlign, TColor color)
{
    auto layout = GetFontLayout(canvas);
    RtlAssert(canvas.Context() != nullptr, QStringLiteral("Missing call to BeginScene"));
    layout->TextRect(*canvas.Context(), r, text, wordWrap, hAlign, vAlign, color);
}

std::shared_ptr<TQVFontLayout> TQVFontLayoutManager::GetFontLayout(HFONT font)
{
    auto* f = static_cast<TFontImpl*>(GdiTable().GetFont(font));
    RtlAssert(f != nullptr);
    TFontStyles style = TFontStyles((f->Weight() >= 700 ? FontStyleBit(fsBold) : 0) | (f->Italic() ? FontStyleBit(fsItalic) : 0)
                                    | (f->Underline() ? FontStyleBit(fsUnderline) : 0)
                                    | (f->StrikeOut() ? FontStyleBit(fsStrikeOut) : 0));
    // A VCL-style font makes handles with a negative (character) height.
    float size = f->Height() == 0 ? 12.0f : float(std::llabs(f->Height()));
    // A height of 0 takes 12, and a height of -16 gives size 16, used directly rather than
    // converted through TFont as the canvas path does.
    return GetFontLayout(f->FaceName(), style, size);
}

void TQVFontLayoutManager::TextOut(HFONT font, QPainter& context, int32_t x, int32_t y, const QString& text, TColor color,
                                   const std::vector<int32_t>* dx)
{
    GetFontLayout(font)->TextOut(context, x, y, text, color, dx);
}

void TQVFontLayoutManager::TextRect(HFONT font, QPainter& context, const TRect& r, const QString& text, bool wordWrap,
                                    int hAlign, int vAlign, TColor color)
{
    GetFontLayout(font)->TextRect(context, r, text, wordWrap, hAlign, vAlign, color);
}

void TQVFontLayoutManager::MeasureText(HFONT font, TRect& r, const QString& text, bool wordWrap)
{
    GetFontLayout(font)->MeasureText(r, text, wordWrap);
}

void TQVFontLayoutManager::MeasureText(HFONT font, TRectF& r, const QString& text, bool wordWrap)
{
    GetFontLayout(font)->MeasureText(r, text, wordWrap);
}

bool TQVFontLayoutManager::GetTextExtentExPoint(HFONT font, const QString& text, int32_t maxExtent, int32_t* fit,
                                                std::vector<int32_t>* dx, TSize& size)
{
    return GetFontLayout(font)->GetTextExtentExPoint(text, maxExtent, fit, dx, size);
}

namespace {
TQVFontLayoutManager* GManager = nullptr;
}

TQVFontLayoutManager& FontLayoutManager()
{
    // Created on first use; after FreeFontLayoutManager the next call makes a fresh manager with
    // empty caches.
    if (!GManager)
        GManager = new TQVFontLayoutManager;
    return *GManager;
}

void FreeFontLayoutManager()
{
    delete GManager;
    GManager = nullptr;
}
