/*
 * Backs the platform bitmap with a premultiplied QImage whose layout follows the pixel format. It
 * draws on that image, or on another paint device, through a canvas that holds a QPainter only
 * while a scene is open. The bitmap makes its canvas on first request through a process-wide
 * factory and tells it each new size. While a scene is open, resizing and taking another surface
 * are refused, and assigning another bitmap becomes a copy in place, because the painter keeps
 * drawing on the image it began with. Drawing calls do nothing outside a scene, and text is
 * measured with QTextLayout at 72 dots per inch.
 */
#include "Platform/Ui/PlatformBitmap.h"

#include "Platform/Rtl/Exceptions.h"
#include "Platform/Ui/ScaledImageCache.h"

#include <QPainter>
#include <QPen>
#include <QTextLayout>

#include <cstring>
#include <utility>

namespace Ui {

int PixelFormatBytes(TPixelFormat format)
{
    switch (format) {
    case TPixelFormat::RGBA:
    case TPixelFormat::BGRA: return 4;
    case TPixelFormat::A: return 1;
    // None and any other value have no bytes per pixel.
    default: return 0;
    }
}

QImage::Format QtImageFormat(TPixelFormat format)
{
    switch (format) {
    case TPixelFormat::RGBA: return QImage::Format_RGBA8888_Premultiplied;
    // Little-endian 0xAARRGGBB words are the bytes blue, green, red, alpha.
    case TPixelFormat::BGRA: return QImage::Format_ARGB32_Premultiplied;
    case TPixelFormat::A: return QImage::Format_Alpha8;
    default: return QImage::Format_Invalid;
    }
}

namespace {
// One factory for the process; while it is empty, Canvas() makes a plain TPlatformCanvas.
TCanvasFactory& CanvasFactory()
{
    static TCanvasFactory factory;
    return factory;
}

QColor QtColor(TAlphaColor c, float opacity = 1)
{
    QColor q = QColor::fromRgba(c);
    // The opacity is clamped to 0..1 and scales the colour's own alpha: 0x80FF0000 at opacity 0.5
    // ends with alpha about 0.25. An opacity of 1 or more leaves the colour untouched.
    if (opacity < 1)
        q.setAlphaF(q.alphaF() * qBound(0.0f, opacity, 1.0f));
    return q;
}
} // namespace

void SetDefaultCanvasClass(TCanvasFactory factory)
{
    CanvasFactory() = std::move(factory);
}

TPlatformBitmap::TPlatformBitmap() : TPlatformBitmap(1, 1) {}

TPlatformBitmap::TPlatformBitmap(int32_t width, int32_t height, TPixelFormat format) : FFormat(format)
{
    // Sizes below 1 become 1. The fill with 0 makes every pixel transparent, since a new QImage's
    // pixels are uninitialised.
    FImage = QImage(qMax(width, 1), qMax(height, 1), QtImageFormat(format));
    FImage.fill(0);
}

TPlatformBitmap::~TPlatformBitmap()
{
    // The canvas goes first, and its destructor ends a painter still active on FImage.
    FCanvas.reset();
}

void TPlatformBitmap::SetSize(int32_t width, int32_t height)
{
    // The open scene's painter stays bound to the current QImage, so the image may not be swapped
    // under it.
    if (FCanvas && FCanvas->BeginSceneCount() > 0)
        throw EInvalidOperation(QStringLiteral("A bitmap cannot change its size while its canvas draws"));
    width = qMax(width, 1);
    height = qMax(height, 1);
    // The new pixels are not filled. A null image means the allocation failed, and the old image
    // is kept.
    QImage image(width, height, QtImageFormat(FFormat));
    if (image.isNull())
        throw EInvalidOperation(QStringLiteral("Out of memory for a bitmap of %1 × %2 pixels").arg(width).arg(height));
    FImage = std::move(image);
    // The canvas only records the new size, which Clear uses; its painter is untouched.
    if (FCanvas)
        FCanvas->SetSize(width, height);
}

bool TPlatformBitmap::IsBeingWritten() const
{
    return FMapCount > 0 || (FCanvas && FCanvas->BeginSceneCount() > 0);
}

bool TPlatformBitmap::Map(TMapAccess access, TBitmapData& data)
{
    if (FImage.isNull())
        return false;
    // A read mapping must not detach a shared image; a write mapping makes it this bitmap's own.
    data.Data = access == TMapAccess::Read ? const_cast<uint8_t*>(std::as_const(FImage).constBits()) : FImage.bits();
    data.Pitch = int32_t(FImage.bytesPerLine());
    data.Width = FImage.width();
    data.Height = FImage.height();
    data.PixelFormat = FFormat;
    // The count stays raised until Unmap, and IsBeingWritten stays true until then, so DrawBitmap
    // bypasses the scaled-image cache for this bitmap.
    ++FMapCount;
    return data.Data != nullptr;
}

void TPlatformBitmap::Unmap(TBitmapData& data)
{
    // Unmap empties the record, so a second Unmap of the same record does not count down again.
    if (data.Data && FMapCount > 0)
        --FMapCount;
    data = TBitmapData();
}

void TPlatformBitmap::Assign(const TPlatformBitmap& source)
{
    if (&source == this)
        return;
    if (FCanvas && FCanvas->BeginSceneCount() > 0) {
        // Drawing continues on this image: copy into it instead of replacing it.
        QImage converted = source.FImage.convertToFormat(FImage.format());
        // Only the format can be converted here: the painter's image cannot be reallocated, so the
        // sizes must already match.
        if (converted.size() != FImage.size())
            throw EInvalidOperation(QStringLiteral("A bitmap cannot change its size while its canvas draws"));
        std::memcpy(FImage.bits(), converted.constBits(), size_t(FImage.sizeInBytes()));
    } else {
        // With matching formats the image is shared and detaches when either side writes.
        FImage = source.FImage.format() == FImage.format() ? source.FImage
                                                            : source.FImage.convertToFormat(FImage.format());
    }
    // The scale follows the pixels, and the canvas is told the possibly new size.
    FScale = source.FScale;
    if (FCanvas)
        FCanvas->SetSize(Width(), Height());
}

void TPlatformBitmap::Assign(const QImage& surface)
{
    if (FCanvas && FCanvas->BeginSceneCount() > 0)
        throw EInvalidOperation(QStringLiteral("A bitmap cannot take another image while its canvas draws"));
    // A null surface leaves a transparent 1 × 1 image, so the bitmap is never null, as with the
    // constructors.
    FImage = surface.isNull() ? QImage(1, 1, QtImageFormat(FFormat)) : surface.convertToFormat(QtImageFormat(FFormat));
    if (surface.isNull())
        FImage.fill(0);
    if (FCanvas)
        FCanvas->SetSize(Width(), Height());
}

void TPlatformBitmap::Clear(TAlphaColor color)
{
    // fill() stores the premultiplied form of the colour in the image's byte order.
    FImage.fill(QColor::fromRgba(color));
}

TPlatformCanvas* TPlatformBitmap::Canvas()
{
    if (!FCanvas) {
        TCanvasFactory& factory = CanvasFactory();
        // The factory is consulted once per bitmap, when its canvas is first requested; the canvas
        // is then kept.
        FCanvas.reset(factory ? factory(this) : new TPlatformCanvas(this));
    }
    return FCanvas.get();
}

// ---------------------------------------------------------------------------------------------

TPlatformCanvas::TPlatformCanvas(TPlatformBitmap* bitmap)
    : FBitmap(bitmap), FWidth(bitmap ? bitmap->Width() : 0), FHeight(bitmap ? bitmap->Height() : 0)
{
}

// Width and height are taken as given, not read from the device.
TPlatformCanvas::TPlatformCanvas(QPaintDevice* device, int32_t width, int32_t height)
    : FDevice(device), FWidth(width), FHeight(height)
{
}

TPlatformCanvas::~TPlatformCanvas()
{
    if (FPainter && FPainter->isActive())
        FPainter->end();
}

bool TPlatformCanvas::BeginScene()
{
    // Scenes nest: only the outermost begins a QPainter, and SceneBegun runs once per outermost
    // scene. An alpha-only bitmap or a failed begin leaves the count at 0 and returns false.
    if (FSceneCount == 0) {
        QPaintDevice* device = FBitmap ? &FBitmap->Image() : FDevice;
        if (!device || (FBitmap && FBitmap->PixelFormat() == TPixelFormat::A))
            return false;
        auto painter = std::make_unique<QPainter>();
        if (!painter->begin(device))
            return false;
        painter->setRenderHint(QPainter::Antialiasing, true);
        painter->setRenderHint(QPainter::SmoothPixmapTransform, true);
        FPainter = std::move(painter);
    }
    ++FSceneCount;
    if (FSceneCount == 1)
        SceneBegun();
    return true;
}

void TPlatformCanvas::EndScene()
{
    if (FSceneCount <= 0)
        return;
    // Only the end of the outermost scene ends the painter; EndScene with no open scene is
    // ignored.
    if (--FSceneCount == 0 && FPainter) {
        FPainter->end();
        FPainter.reset();
    }
}

void TPlatformCanvas::SetSize(int32_t width, int32_t height)
{
    FWidth = width;
    FHeight = height;
}

void TPlatformCanvas::ReplaceDevice(QPaintDevice* device, int32_t width, int32_t height)
{
    RtlAssert(FBitmap == nullptr, QStringLiteral("A bitmap's canvas cannot be moved to another paint device"));
    // The nesting depth is kept so that the same number of scenes stands open on the new device.
    // If the new device cannot be painted on, no scene stays open.
    const int scenes = FSceneCount;
    if (FPainter) {
        FPainter->end();
        FPainter.reset();
    }
    FSceneCount = 0;
    FDevice = device;
    FWidth = width;
    FHeight = height;
    FFill = TPlatformBrush();
    FStroke = TStrokeBrush();
    FFont = TPlatformFont();
    // BeginScene sets the count to 1 and runs SceneBegun, and then the old depth is restored.
    if (scenes > 0 && BeginScene())
        FSceneCount = scenes;
}

namespace {
// The lines of a text laid out by Qt in the platform font, at 72 dots per inch so that a point
// is a pixel.
template <typename F>
void ForEachTextLine(const TPlatformFont& font, const QString& text, F&& line)
{
    static const QImage device = [] {
        QImage image(1, 1, QImage::Format_ARGB32_Premultiplied);
        image.setDotsPerMeterX(2835); // 72.009 dots per inch, which Qt rounds to 72
        image.setDotsPerMeterY(2835);
        return image;
    }();
    QFont f(font.Family);
    // A size of 0 or below is measured as size 1. With the 72-dpi device a point is one pixel, and
    // without hinting, widths do not snap to the pixel grid.
    f.setPointSizeF(font.Size > 0 ? font.Size : 1);
    f.setHintingPreference(QFont::PreferNoHinting);
    f.setBold(font.Style & pfsBold);
    f.setItalic(font.Style & pfsItalic);
    f.setUnderline(font.Style & pfsUnderline);
    f.setStrikeOut(font.Style & pfsStrikeOut);
    QString t = text;
    // CR LF is replaced first so that it counts as one break: "a\r\nb" gives two lines, not three.
    t.replace(QStringLiteral("\r\n"), QString(QChar::LineSeparator));
    t.replace(u'\r', QChar::LineSeparator);
    t.replace(u'\n', QChar::LineSeparator);
    QTextLayout layout(t, f, &device);
    layout.beginLayout();
    for (QTextLine l = layout.createLine(); l.isValid(); l = layout.createLine()) {
        // A width this large means lines never wrap, so only the separators break them.
        l.setLineWidth(1e9);
        line(l);
    }
    layout.endLayout();
}
} // namespace

float TPlatformCanvas::TextWidth(const QString& text) const
{
    qreal width = 0;
    // The widest line wins: "ab\ncdef" measures the natural width of "cdef".
    ForEachTextLine(FFont, text, [&](const QTextLine& l) { width = qMax(width, l.naturalTextWidth()); });
    return float(width);
}

float TPlatformCanvas::TextHeight(const QString& text) const
{
    qreal height = 0;
    // Line heights add up, so each line break adds one line's height.
    ForEachTextLine(FFont, text, [&](const QTextLine& l) { height += l.height(); });
    return float(height);
}

QBrush TPlatformCanvas::QtBrush(const TPlatformBrush& brush)
{
    switch (brush.Kind) {
    // A Bitmap brush without a bitmap paints nothing, the same as None.
    case TBrushKind::Solid: return QBrush(QtColor(brush.Color));
    case TBrushKind::Bitmap:
        if (brush.Bitmap)
            return QBrush(brush.Bitmap->Image());
        return QBrush(Qt::NoBrush);
    default: return QBrush(Qt::NoBrush);
    }
}

QPen TPlatformCanvas::QtPen(const TStrokeBrush& stroke)
{
    if (stroke.Kind == TBrushKind::None)
        return QPen(Qt::NoPen);
    // A Bitmap-kind stroke is drawn in black, because the pen takes no bitmap. Joins other than
    // Round or Bevel are mitred, and caps other than Round are flat.
    QPen pen(stroke.Kind == TBrushKind::Bitmap ? QBrush(Qt::black) : QBrush(QtColor(stroke.Color)), stroke.Thickness);
    pen.setCapStyle(stroke.Cap == TStrokeCap::Round ? Qt::RoundCap : Qt::FlatCap);
    pen.setJoinStyle(stroke.Join == TStrokeJoin::Round   ? Qt::RoundJoin
                     : stroke.Join == TStrokeJoin::Bevel ? Qt::BevelJoin
                                                          : Qt::MiterJoin);
    switch (stroke.Dash) {
    case TStrokeDash::Solid: pen.setStyle(Qt::SolidLine); break;
    case TStrokeDash::Dash: pen.setStyle(Qt::DashLine); break;
    case TStrokeDash::Dot: pen.setStyle(Qt::DotLine); break;
    case TStrokeDash::DashDot: pen.setStyle(Qt::DashDotLine); break;
    case TStrokeDash::DashDotDot: pen.setStyle(Qt::DashDotDotLine); break;
    case TStrokeDash::Custom: {
        QList<qreal> pattern;
        // Each length is raised to at least 0.001. An odd-length list repeats its last entry to
        // make on/off pairs: {2, 1, 3} becomes {2, 1, 3, 3}. Qt reads the lengths in pen widths.
        for (float f : stroke.CustomDash)
            pattern << qMax<qreal>(f, 0.001);
        if (pattern.size() % 2)
            pattern << pattern.back();
        pen.setDashPattern(pattern);
        pen.setDashOffset(stroke.DashOffset);
        break;
    }
    }
    return pen;
}

void TPlatformCanvas::Clear(TAlphaColor color)
{
    // Covers the canvas's recorded size from the origin, not the device's actual extent.
    ClearRect(QRectF(0, 0, FWidth, FHeight), color);
}

void TPlatformCanvas::ClearRect(const QRectF& r, TAlphaColor color)
{
    if (!FPainter)
        return;
    FPainter->save();
    // Source composition replaces the pixels with the colour, alpha included, instead of blending
    // over them; restore puts the previous mode back.
    FPainter->setCompositionMode(QPainter::CompositionMode_Source);
    FPainter->fillRect(r, QtColor(color));
    FPainter->restore();
}

namespace {
QPainterPath RoundedRect(const QRectF& r, float xr, float yr, uint8_t corners)
{
    QPainterPath path;
    // Radii of 0 or below, or no corners chosen, give a plain rectangle.
    if (xr <= 0 || yr <= 0 || corners == 0) {
        path.addRect(r);
        return path;
    }
    if (corners == crAll) {
        path.addRoundedRect(r, xr, yr);
        return path;
    }
    // Per corner: round corners take an arc, square ones a plain vertex.
    path.moveTo(r.left() + ((corners & crTopLeft) ? xr : 0), r.top());
    // The path runs clockwise. Each arc sweeps −90 degrees from its start angle, so the top-right
    // arc goes from 90 (top) to 0 (right) and ends where the right edge begins.
    if (corners & crTopRight)
        path.arcTo(QRectF(r.right() - 2 * xr, r.top(), 2 * xr, 2 * yr), 90, -90);
    else
        path.lineTo(r.topRight());
    if (corners & crBottomRight)
        path.arcTo(QRectF(r.right() - 2 * xr, r.bottom() - 2 * yr, 2 * xr, 2 * yr), 0, -90);
    else
        path.lineTo(r.bottomRight());
    if (corners & crBottomLeft)
        path.arcTo(QRectF(r.left(), r.bottom() - 2 * yr, 2 * xr, 2 * yr), 270, -90);
    else
        path.lineTo(r.bottomLeft());
    if (corners & crTopLeft)
        path.arcTo(QRectF(r.left(), r.top(), 2 * xr, 2 * yr), 180, -90);
    else
        path.lineTo(r.topLeft());
    path.closeSubpath();
    return path;
}
} // namespace

void TPlatformCanvas::FillRect(const QRectF& r, float xRadius, float yRadius, uint8_t corners, float opacity,
                               const TPlatformBrush& brush)
{
    if (!FPainter || brush.Kind == TBrushKind::None)
        return;
    FPainter->setOpacity(opacity);
    // Corners matter only when both radii are positive. A solid fill passes a colour; other kinds
    // pass a Qt brush.
    if (xRadius <= 0 || yRadius <= 0) {
        if (brush.Kind == TBrushKind::Solid)
            FPainter->fillRect(r, QtColor(brush.Color));
        else
            FPainter->fillRect(r, QtBrush(brush));
    } else {
        FPainter->fillPath(RoundedRect(r, xRadius, yRadius, corners), QtBrush(brush));
    }
    // Each drawing call sets its own opacity and leaves 1 behind.
    FPainter->setOpacity(1);
}

void TPlatformCanvas::DrawRect(const QRectF& r, float xRadius, float yRadius, uint8_t corners, float opacity,
                               const TStrokeBrush& stroke)
{
    if (!FPainter || stroke.Kind == TBrushKind::None)
        return;
    FPainter->setOpacity(opacity);
    if ((xRadius <= 0 || yRadius <= 0 || corners == 0) && stroke.Dash == TStrokeDash::Solid &&
        stroke.Kind == TBrushKind::Solid) {
        // A solid outline with square corners is the ring between the rectangle grown and shrunk
        // by half the thickness: the antialiased stroker leaves its corner pixels partly covered.
        float half = qMax(stroke.Thickness, 1.0f) / 2;
        QPainterPath ring;
        ring.setFillRule(Qt::OddEvenFill);
        ring.addRect(r.adjusted(-half, -half, half, half));
        // The inner rectangle is cut out only when it has area; a thinner rectangle is filled
        // solid. With thickness 2 on a 10 × 10 rectangle, the ring lies between a 12 × 12 and an 8
        // × 8 square.
        if (r.width() > 2 * half && r.height() > 2 * half)
            ring.addRect(r.adjusted(half, half, -half, -half));
        FPainter->fillPath(ring, QtColor(stroke.Color));
    } else {
        // Dashed or bitmap-kind outlines, and rounded ones, go through the pen.
        FPainter->strokePath(RoundedRect(r, xRadius, yRadius, corners), QtPen(stroke));
    }
    FPainter->setOpacity(1);
}

void TPlatformCanvas::FillEllipse(const QRectF& r, float opacity)
{
    // Ellipses and lines use the canvas's own fill or stroke.
    if (!FPainter || FFill.Kind == TBrushKind::None)
        return;
    QPainterPath path;
    path.addEllipse(r);
    FillPath(path, opacity, FFill);
}

void TPlatformCanvas::DrawEllipse(const QRectF& r, float opacity)
{
    QPainterPath path;
    path.addEllipse(r);
    DrawPath(path, opacity, FStroke);
}

void TPlatformCanvas::FillPath(const QPainterPath& path, float opacity, const TPlatformBrush& brush)
{
    if (!FPainter || brush.Kind == TBrushKind::None)
        return;
    FPainter->setOpacity(opacity);
    FPainter->fillPath(path, QtBrush(brush));
    FPainter->setOpacity(1);
}

void TPlatformCanvas::DrawPath(const QPainterPath& path, float opacity, const TStrokeBrush& stroke)
{
    if (!FPainter || stroke.Kind == TBrushKind::None)
        return;
    FPainter->setOpacity(opacity);
    FPainter->strokePath(path, QtPen(stroke));
    FPainter->setOpacity(1);
}

void TPlatformCanvas::DrawLine(const QPointF& a, const QPointF& b, float opacity)
{
    QPainterPath path(a);
    path.lineTo(b);
    DrawPath(path, opacity, FStroke);
}

void TPlatformCanvas::DrawBitmap(const TPlatformBitmap& bitmap, const QRectF& src, const QRectF& dst, float opacity,
                                 bool highSpeed)
{
    if (!FPainter)
        return;
    FPainter->save();
    FPainter->setOpacity(opacity);
    FPainter->setRenderHint(QPainter::SmoothPixmapTransform, !highSpeed);
    // At equal sizes on whole-pixel positions the image is copied one to one, without scaling.
    // Otherwise a bitmap drawn onto itself, or one being written, skips the cache because its
    // pixels may change without a new key. Whenever the cache does not draw, the image is drawn
    // directly.
    if (src.size() == dst.size() && src.topLeft().toPoint() == src.topLeft() && dst.topLeft().toPoint() == dst.topLeft())
        FPainter->drawImage(dst.topLeft(), bitmap.Image(), src);
    // A background scaled to the page is drawn on every page alike: scaled once, then copied.
    else if (&bitmap == FBitmap || bitmap.IsBeingWritten() ||
             !ScaledImageCache::Draw(*FPainter, bitmap.Image(), src, dst, !highSpeed))
        FPainter->drawImage(dst, bitmap.Image(), src);
    FPainter->restore();
}

void TPlatformCanvas::IntersectClipRect(const QRectF& r)
{
    // Outside a scene there is no painter, and the clip is not kept.
    if (FPainter)
        FPainter->setClipRect(r, Qt::IntersectClip);
}

} // namespace Ui
