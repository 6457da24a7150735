/*
 * Records painter drawing into pages of operations, plays them back, and stores the result in a
 * metafile as either a recording or PDF bytes. A TMetafileRecorder is the paint device behind a
 * TMetafileCanvas. Its engine turns each draw call into an operation on the last page, tagged with
 * a shared snapshot of the painter state. When the canvas is destroyed, it hands the finished
 * recording to its TMetafile. TMetafile shares one reference-counted image between copies, copies
 * it before any change, converts a recording to PDF only when its bytes are asked for, and draws
 * either by replaying the recording or by rendering a PDF page to an image.
 */
#include "Compat/Graphics/Metafile.h"

#include "Platform/Ui/PdfDocuments.h"
#include "Platform/Ui/TextShaper.h"

#include <QBuffer>
#include <QPageSize>
#include <QPaintEngine>
#include <QPainter>
#include <QPdfWriter>
#include <QPixmap>

#include <cmath>
#include <variant>

namespace {

// The painter state an operation was drawn under; shared by the operations between changes.
struct TRecordedState {
    // The world transform at record time. Play applies it before the page-to-target transform, so
    // operations keep their coordinates as they were drawn.
    QTransform World;
    QPen Pen;
    QBrush Brush;
    QPointF BrushOrigin;
    QBrush Background;
    Qt::BGMode BackgroundMode = Qt::TransparentMode;
    qreal Opacity = 1;
    QPainter::CompositionMode Composition = QPainter::CompositionMode_SourceOver;
    QPainter::RenderHints Hints;
    bool HasClip = false;
    QPainterPath Clip; // in page coordinates
};

struct TPathOp { QPainterPath Path; };
struct TPolygonOp { QPolygonF Points; QPaintEngine::PolygonDrawMode Mode; };
struct TRectsOp { QList<QRectF> Rects; };
struct TLinesOp { QList<QLineF> Lines; };
struct TEllipseOp { QRectF Rect; };
struct TPointsOp { QPolygonF Points; };
struct TImageOp { QRectF Target; QImage Image; QRectF Source; Qt::ImageConversionFlags Flags; };
struct TTiledOp { QRectF Target; QPixmap Pixmap; QPointF Offset; };
// A run of text as the text engine shaped it, with the face that draws it.
struct TTextOp {
    std::shared_ptr<const Ui::TTextFace> Face;
    Ui::TShapedText Shaped; // glyph runs and ascent only
    QPointF Origin;
    double PixelSize = 0;
    QColor Color;
};

using TDrawOperation = std::variant<TPathOp, TPolygonOp, TRectsOp, TLinesOp, TEllipseOp, TPointsOp, TImageOp, TTiledOp, TTextOp>;

// State is shared with the neighbouring operations recorded under the same painter state, so a run
// of draws with no state change stores only one snapshot.
struct TRecordedOp {
    std::shared_ptr<const TRecordedState> State;
    TDrawOperation Op;
};

struct TRecordedPage {
    std::vector<TRecordedOp> Ops;
};

// A transform that only scales and moves, equally in x and y within 1 % (a reference page of
// 1365 × 768 onto 1920 × 1080 is 0.02 % apart); the scale is the vertical one, which the line
// heights follow.
bool IsUniformScale(const QTransform& t, double& scale)
{
    // Any type above TxScale (rotation, shear, projection) and any mirrored or zero axis is
    // rejected, so text under such transforms is drawn through the transform instead of
    // re-rasterised.
    if (t.type() > QTransform::TxScale || t.m11() <= 0 || t.m22() <= 0)
        return false;
    // For example, m11 = 2 and m22 = 1.5 differ by 0.5, which is more than 0.015, so the transform
    // is not treated as uniform.
    if (std::abs(t.m11() - t.m22()) > 0.01 * t.m22())
        return false;
    scale = t.m22();
    return true;
}

// The runs of a recorded text at a pixel size as vector glyphs (for PDF output, where glyph
// images would be pictures).
void DrawRunsAsGlyphs(QPainter& painter, const TTextOp& text, QPointF origin, double pixelSize)
{
    // Positions were shaped at Ui::ShapingPixelSize. If pixelSize is twice that, a glyph at (10,
    // LineAscent) lands at (20, 0) from the origin, which puts the line's ascent at the origin's
    // y.
    double scale = pixelSize / Ui::ShapingPixelSize;
    painter.setPen(text.Color);
    for (const QGlyphRun& run : text.Shaped.Runs) {
        QGlyphRun scaled = run;
        QRawFont font = run.rawFont();
        font.setPixelSize(pixelSize);
        QList<QPointF> positions = run.positions();
        for (QPointF& p : positions)
            p = QPointF(p.x() * scale, (p.y() - text.Shaped.LineAscent) * scale);
        scaled.setRawFont(font);
        scaled.setPositions(positions);
        painter.drawGlyphRun(origin, scaled);
    }
}

} // namespace

class TMetafileRecording {
public:
    int32_t Width = 0, Height = 0;
    std::vector<TRecordedPage> Pages;

    // Draws page pageIndex (0-based) with page coordinates mapped by toTarget (then the
    // painter's own transform). glyphsAsVectors: text as glyph runs, never as glyph images.
    void Play(QPainter& painter, int pageIndex, const QTransform& toTarget, bool glyphsAsVectors) const;
};

// Replays a page in order. Each operation gets a fresh save/restore, so state set for one
// operation never leaks into the next, and the caller's painter is restored at the end.
void TMetafileRecording::Play(QPainter& painter, int pageIndex, const QTransform& toTarget, bool glyphsAsVectors) const
{
    if (pageIndex < 0 || size_t(pageIndex) >= Pages.size())
        return;
    // toTarget comes first, so page coordinates are mapped to the target before the painter's
    // existing transform applies.
    const QTransform base = toTarget * painter.worldTransform();
    painter.save();
    painter.setWorldTransform(base);
    // Nothing drawn outside the page rectangle reaches the target, whatever the recorded clips
    // were.
    painter.setClipRect(QRectF(0, 0, Width, Height), Qt::IntersectClip);
    for (const TRecordedOp& recorded : Pages[size_t(pageIndex)].Ops) {
        const TRecordedState& s = *recorded.State;
        painter.save();
        // The recorded clip is in page coordinates, so it must be set under base alone, before the
        // recorded world transform is combined in.
        painter.setWorldTransform(base);
        if (s.HasClip)
            painter.setClipPath(s.Clip, Qt::IntersectClip);
        const QTransform full = s.World * base;
        painter.setWorldTransform(full);
        painter.setPen(s.Pen);
        painter.setBrush(s.Brush);
        painter.setBrushOrigin(s.BrushOrigin);
        painter.setBackground(s.Background);
        painter.setBackgroundMode(s.BackgroundMode);
        // Opacity multiplies with the caller's, so playing a page into a half-transparent painter
        // keeps the page's own relative opacities.
        painter.setOpacity(painter.opacity() * s.Opacity);
        painter.setCompositionMode(s.Composition);
        // Hints are turned on and then their complement off, so the painter ends up with exactly
        // the recorded set rather than the union with its current hints.
        painter.setRenderHints(s.Hints, true);
        painter.setRenderHints(~s.Hints, false);
        std::visit(
            [&](const auto& op) {
                using T = std::decay_t<decltype(op)>;
                if constexpr (std::is_same_v<T, TPathOp>) {
                    painter.drawPath(op.Path);
                } else if constexpr (std::is_same_v<T, TPolygonOp>) {
                    switch (op.Mode) {
                    case QPaintEngine::PolylineMode:
                        painter.drawPolyline(op.Points);
                        break;
                    case QPaintEngine::WindingMode:
                        painter.drawPolygon(op.Points, Qt::WindingFill);
                        break;
                    case QPaintEngine::ConvexMode:
                        painter.drawConvexPolygon(op.Points);
                        break;
                    default:
                        painter.drawPolygon(op.Points, Qt::OddEvenFill);
                    }
                } else if constexpr (std::is_same_v<T, TRectsOp>) {
                    painter.drawRects(op.Rects.constData(), int(op.Rects.size()));
                } else if constexpr (std::is_same_v<T, TLinesOp>) {
                    painter.drawLines(op.Lines.constData(), int(op.Lines.size()));
                } else if constexpr (std::is_same_v<T, TEllipseOp>) {
                    painter.drawEllipse(op.Rect);
                } else if constexpr (std::is_same_v<T, TPointsOp>) {
                    painter.drawPoints(op.Points);
                } else if constexpr (std::is_same_v<T, TImageOp>) {
                    painter.drawImage(op.Target, op.Image, op.Source, op.Flags);
                } else if constexpr (std::is_same_v<T, TTiledOp>) {
                    painter.drawTiledPixmap(op.Target, op.Pixmap, op.Offset);
                } else if constexpr (std::is_same_v<T, TTextOp>) {
                    double scale = 1;
                    // PDF output takes this branch. The glyph runs go through the full transform,
                    // so the text stays vector outlines in the document.
                    if (glyphsAsVectors) {
                        DrawRunsAsGlyphs(painter, op, op.Origin, op.PixelSize);
                    } else if (IsUniformScale(full, scale)) {
                        // The text drawn anew at the size it has on the target, not scaled.
                        QPointF origin = full.map(op.Origin);
                        // The origin has already been mapped and the size multiplied by the scale,
                        // so the face draws at device size with an identity transform.
                        painter.resetTransform();
                        op.Face->Draw(painter, op.Shaped, origin, op.PixelSize * scale, op.Color);
                    } else {
                        op.Face->Draw(painter, op.Shaped, op.Origin, op.PixelSize, op.Color);
                    }
                }
            },
            recorded.Op);
        painter.restore();
    }
    painter.restore();
}

// The paint device of a metafile canvas and the engine behind it: every painter call becomes an
// operation of the current page.
class TMetafileRecorder : public QPaintDevice, public Ui::TTextRecorder {
public:
    // The recording starts with one empty page, so Add can always append to Pages.back().
    TMetafileRecorder(int32_t width, int32_t height) : FEngine(this)
    {
        FRecording = std::make_shared<TMetafileRecording>();
        FRecording->Width = width;
        FRecording->Height = height;
        FRecording->Pages.emplace_back();
    }
    ~TMetafileRecorder() override = default;

    QPaintEngine* paintEngine() const override { return const_cast<TEngine*>(&FEngine); }
    void NewPage() { FRecording->Pages.emplace_back(); }
    // Moves the recording out. Afterwards Add and RecordText do nothing and metric reports zero
    // width and height.
    std::shared_ptr<const TMetafileRecording> Take() { return std::move(FRecording); }

    void RecordText(QPainter& painter, const Ui::TTextFace& face, const Ui::TShapedText& shaped, QPointF origin,
                    double pixelSize, const QColor& color) override
    {
        if (!FRecording)
            return;
        TTextOp op;
        // Faces are shared by Serial, so recording many runs with one face stores a single copy of
        // it.
        for (const auto& known : FFaces)
            if (known->Serial() == face.Serial())
                op.Face = known;
        if (!op.Face) {
            op.Face = std::make_shared<Ui::TTextFace>(face);
            FFaces.push_back(op.Face);
        }
        op.Shaped.Runs = shaped.Runs;
        op.Shaped.LineAscent = shaped.LineAscent;
        op.Shaped.Width = shaped.Width;
        op.Origin = origin;
        op.PixelSize = pixelSize;
        op.Color = color;
        Add(painter, std::move(op));
    }

protected:
    int metric(PaintDeviceMetric m) const override
    {
        switch (m) {
        case PdmWidth:
            return FRecording ? FRecording->Width : 0;
        case PdmHeight:
            return FRecording ? FRecording->Height : 0;
        case PdmWidthMM:
            // Reports a 96-dpi device. For example, 1920 pixels give 1920 × 25.4 / 96 = 508 mm.
            return FRecording ? int(std::lround(FRecording->Width * 25.4 / 96)) : 0;
        case PdmHeightMM:
            return FRecording ? int(std::lround(FRecording->Height * 25.4 / 96)) : 0;
        case PdmNumColors:
            return INT_MAX;
        case PdmDepth:
            return 32;
        case PdmDpiX:
        case PdmDpiY:
        case PdmPhysicalDpiX:
        case PdmPhysicalDpiY:
            return 96;
        case PdmDevicePixelRatio:
            return 1;
        case PdmDevicePixelRatioScaled:
            return int(devicePixelRatioFScale());
        default:
            return 0;
        }
    }

private:
    class TEngine : public QPaintEngine {
    public:
        // AllFeatures makes QPainter pass every call to this engine as it is, instead of breaking
        // it down into simpler primitives first.
        explicit TEngine(TMetafileRecorder* owner) : QPaintEngine(AllFeatures), FOwner(owner) {}
        bool begin(QPaintDevice*) override { return true; }
        bool end() override { return true; }
        // Only marks the state as stale. The snapshot is taken lazily by the next Add, so several
        // state changes with no draw between them cost nothing.
        void updateState(const QPaintEngineState&) override { FOwner->FStateChanged = true; }
        Type type() const override { return User; }

        void drawPath(const QPainterPath& path) override { FOwner->Add(*painter(), TPathOp{path}); }
        void drawPolygon(const QPointF* points, int count, PolygonDrawMode mode) override
        {
            FOwner->Add(*painter(), TPolygonOp{QPolygonF(QList<QPointF>(points, points + count)), mode});
        }
        void drawPolygon(const QPoint* points, int count, PolygonDrawMode mode) override
        {
            QPolygonF p;
            for (int i = 0; i < count; ++i)
                p << QPointF(points[i]);
            FOwner->Add(*painter(), TPolygonOp{p, mode});
        }
        void drawRects(const QRectF* rects, int count) override
        {
            FOwner->Add(*painter(), TRectsOp{QList<QRectF>(rects, rects + count)});
        }
        void drawRects(const QRect* rects, int count) override
        {
            QList<QRectF> r;
            for (int i = 0; i < count; ++i)
                r << QRectF(rects[i]);
            FOwner->Add(*painter(), TRectsOp{r});
        }
        void drawLines(const QLineF* lines, int count) override
        {
            FOwner->Add(*painter(), TLinesOp{QList<QLineF>(lines, lines + count)});
        }
        void drawLines(const QLine* lines, int count) override
        {
            QList<QLineF> l;
            for (int i = 0; i < count; ++i)
                l << QLineF(lines[i]);
            FOwner->Add(*painter(), TLinesOp{l});
        }
        void drawEllipse(const QRectF& r) override { FOwner->Add(*painter(), TEllipseOp{r}); }
        void drawEllipse(const QRect& r) override { FOwner->Add(*painter(), TEllipseOp{QRectF(r)}); }
        void drawPoints(const QPointF* points, int count) override
        {
            FOwner->Add(*painter(), TPointsOp{QPolygonF(QList<QPointF>(points, points + count))});
        }
        void drawPoints(const QPoint* points, int count) override
        {
            QPolygonF p;
            for (int i = 0; i < count; ++i)
                p << QPointF(points[i]);
            FOwner->Add(*painter(), TPointsOp{p});
        }
        void drawPixmap(const QRectF& r, const QPixmap& pm, const QRectF& sr) override
        {
            // A pixmap is stored as a QImage, so it plays back through the same drawImage path as
            // images.
            FOwner->Add(*painter(), TImageOp{r, pm.toImage(), sr, Qt::AutoColor});
        }
        void drawImage(const QRectF& r, const QImage& image, const QRectF& sr, Qt::ImageConversionFlags flags) override
        {
            // The picture is kept as it is now (QImage shares until the caller writes to it).
            FOwner->Add(*painter(), TImageOp{r, image, sr, flags});
        }
        void drawTiledPixmap(const QRectF& r, const QPixmap& pixmap, const QPointF& s) override
        {
            FOwner->Add(*painter(), TTiledOp{r, pixmap, s});
        }

    private:
        TMetafileRecorder* FOwner;
    };

    void Add(QPainter& painter, TDrawOperation op)
    {
        if (!FRecording)
            return;
        // Builds a new snapshot only after a state change, or on the very first operation. Earlier
        // operations keep pointing at their old snapshot.
        if (FStateChanged || !FState) {
            auto s = std::make_shared<TRecordedState>();
            s->World = painter.worldTransform();
            s->Pen = painter.pen();
            s->Brush = painter.brush();
            s->BrushOrigin = QPointF(painter.brushOrigin());
            s->Background = painter.background();
            s->BackgroundMode = painter.backgroundMode();
            s->Opacity = painter.opacity();
            s->Composition = painter.compositionMode();
            s->Hints = painter.renderHints();
            s->HasClip = painter.hasClipping();
            if (s->HasClip)
                s->Clip = painter.worldTransform().map(painter.clipPath());
            FState = std::move(s);
            FStateChanged = false;
        }
        FRecording->Pages.back().Ops.push_back(TRecordedOp{FState, std::move(op)});
    }

    TEngine FEngine;
    std::shared_ptr<TMetafileRecording> FRecording;
    std::shared_ptr<const TRecordedState> FState;
    bool FStateChanged = true;
    std::vector<std::shared_ptr<const Ui::TTextFace>> FFaces;
};

// ---------------------------------------------------------------------------------------------
// TMetafile


namespace {
// The PDF document of a recording: one page per recorded page, its media box the page size in
// points (a pixel of the page is a point).
QByteArray RecordingToPdf(const TMetafileRecording& recording)
{
    // Builds the PDF into a memory buffer. The writer and painter live in an inner scope so they
    // are finished before the bytes are returned.
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    {
        QPdfWriter writer(&buffer);
        writer.setCreator(QStringLiteral("Quenvaro"));
        // At 72 dpi one page unit is one point, so a 1365 × 768 page becomes a 1365 × 768 pt media
        // box. A zero or negative size is raised to 1.
        writer.setResolution(72);
        writer.setPageSize(QPageSize(QSizeF(std::max(recording.Width, 1), std::max(recording.Height, 1)),
                                     QPageSize::Point, QString(), QPageSize::ExactMatch));
        writer.setPageMargins(QMarginsF(0, 0, 0, 0));
        QPainter painter;
        // If the painter cannot start, the result is empty, and callers see it the same way as no
        // data.
        if (!painter.begin(&writer))
            return {};
        for (size_t i = 0; i < recording.Pages.size(); ++i) {
            if (i > 0)
                writer.newPage();
            recording.Play(painter, int(i), QTransform(), true);
        }
        painter.end();
    }
    return bytes;
}
} // namespace

TMetafile::TMetafile()
{
    FTransparent = true;
    Assign(nullptr);
}

TMetafile::~TMetafile()
{
    if (FImage)
        FImage->Release();
}

// Replaces the shared image with a fresh one owned only by this metafile, and resets the current
// page to the first.
void TMetafile::NewImage()
{
    if (FImage)
        FImage->Release();
    FImage = new TMetafileImage;
    FImage->Reference();
    FCurrentPage = 1;
}

// Copy-on-write: a copy is made only when another metafile also references the image. The
// recording pointer and PDF bytes are shared with the old image, not duplicated.
void TMetafile::UniqueImage()
{
    if (!FImage) {
        NewImage();
        return;
    }
    if (FImage->RefCount() <= 1)
        return;
    auto* copy = new TMetafileImage;
    copy->FRecording = FImage->FRecording;
    copy->FHandle = FImage->FHandle;
    copy->FWidth = FImage->FWidth;
    copy->FHeight = FImage->FHeight;
    copy->FInch = FImage->FInch;
    copy->FTempWidth = FImage->FTempWidth;
    copy->FTempHeight = FImage->FTempHeight;
    copy->Reference();
    FImage->Release();
    FImage = copy;
}

void TMetafile::Assign(const TGraphic* source)
{
    if (!source) {
        NewImage();
        FEnhanced = true;
        Changed(this);
        return;
    }
    // Assigning from another metafile shares its image by reference count. The reference is added
    // before the release, so self-assignment cannot free the image.
    if (auto* other = dynamic_cast<const TMetafile*>(source)) {
        if (other->FImage)
            other->FImage->Reference();
        if (FImage)
            FImage->Release();
        FImage = other->FImage;
        FEnhanced = other->FEnhanced;
        Changed(this);
        return;
    }
    TGraphic::Assign(source);
}

void TMetafile::Clear()
{
    NewImage();
    Changed(this);
}

bool TMetafile::GetEmpty() const
{
    // A metafile with no data but a temporary width or height set still counts as non-empty.
    return !FImage || (!FImage->HasData() && FImage->FTempWidth == 0 && FImage->FTempHeight == 0);
}

QSizeF TMetafile::PageSize() const
{
    if (!FImage)
        return {};
    if (FImage->FRecording) {
        const auto& r = *FImage->FRecording;
        // Every recorded page has the same size. FCurrentPage is 1-based, and a page outside
        // 1..Pages.size() gives an empty size.
        if (FCurrentPage < 1 || size_t(FCurrentPage) > r.Pages.size())
            return {};
        return QSizeF(r.Width, r.Height);
    }
    if (FImage->FHandle.isEmpty())
        return {};
    return Ui::TPdfDocument(FImage->FHandle).PageSize(FCurrentPage - 1);
}

namespace {
// Converts hundredths of a millimetre to 96-dpi pixels, for example 26458 × 96 / 2540 ≈ 999.99,
// which rounds to 1000. Results beyond the 32-bit range give −1.
int32_t ScreenPixelsOf(int32_t mm100)
{
    double v = std::nearbyint(double(mm100) * 96 / 2540);
    return std::abs(v) > 2147483647.0 ? -1 : int32_t(v);
}
int32_t Mm100Of(int32_t pixels)
{
    double v = std::nearbyint(double(pixels) * 2540 / 96);
    return std::abs(v) > 2147483647.0 ? -1 : int32_t(v);
}
} // namespace

int32_t TMetafile::GetWidth() const
{
    if (!FImage)
        return 0;
    // A nonzero FInch makes the stored millimetre size decide the width. Otherwise the current
    // page's size decides it, and with no data the temporary width does.
    if (FImage->FInch != 0)
        return ScreenPixelsOf(FImage->FWidth);
    if (FImage->HasData())
        return int32_t(std::nearbyint(PageSize().width()));
    return FImage->FTempWidth;
}

int32_t TMetafile::GetHeight() const
{
    if (!FImage)
        return 0;
    if (FImage->FInch != 0)
        return ScreenPixelsOf(FImage->FHeight);
    if (FImage->HasData())
        return int32_t(std::nearbyint(PageSize().height()));
    return FImage->FTempHeight;
}

void TMetafile::SetWidth(int32_t value)
{
    if (!FImage)
        NewImage();
    // With data present and FInch 0, the value is ignored, because the page size decides the
    // width.
    if (FImage->FInch != 0)
        SetMMWidth(Mm100Of(value));
    else if (!FImage->HasData()) {
        UniqueImage();
        FImage->FTempWidth = value;
    }
}

void TMetafile::SetHeight(int32_t value)
{
    if (!FImage)
        NewImage();
    if (FImage->FInch != 0)
        SetMMHeight(Mm100Of(value));
    else if (!FImage->HasData()) {
        UniqueImage();
        FImage->FTempHeight = value;
    }
}

int32_t TMetafile::MMWidth() const
{
    return FImage ? FImage->FWidth : 0;
}

int32_t TMetafile::MMHeight() const
{
    return FImage ? FImage->FHeight : 0;
}

void TMetafile::SetMMWidth(int32_t value)
{
    UniqueImage();
    // An explicit millimetre size replaces any temporary width.
    FImage->FTempWidth = 0;
    if (FImage->FWidth != value)
        FImage->FWidth = value;
    Changed(this);
}

void TMetafile::SetMMHeight(int32_t value)
{
    UniqueImage();
    FImage->FTempHeight = 0;
    if (FImage->FHeight != value)
        FImage->FHeight = value;
    Changed(this);
}

QByteArray TMetafile::Handle() const
{
    if (!FImage)
        return {};
    // The recording is converted to PDF on first request and cached in FHandle. SetRecording
    // clears the cache, so a new recording is converted again.
    if (FImage->FHandle.isEmpty() && FImage->FRecording)
        FImage->FHandle = RecordingToPdf(*FImage->FRecording);
    return FImage->FHandle;
}

void TMetafile::SetHandle(const QByteArray& pdf)
{
    UniqueImage();
    FImage->FRecording.reset();
    FImage->FHandle = pdf;
    FImage->FPalette = 0;
    FImage->FTempWidth = 0;
    FImage->FTempHeight = 0;
    // The pages of the old data are no count for the new.
    FImage->FPageCount = 0;
    SetPaletteModified(true);
    Changed(this);
}

void TMetafile::SetRecording(std::shared_ptr<const TMetafileRecording> recording)
{
    UniqueImage();
    FImage->FRecording = std::move(recording);
    FImage->FHandle.clear();
    FImage->FPalette = 0;
    FImage->FTempWidth = 0;
    FImage->FTempHeight = 0;
    FImage->FPageCount = 0;
    SetPaletteModified(true);
    Changed(this);
}

QByteArray TMetafile::ReleaseHandle()
{
    // The image is made unique first, so other metafiles sharing it keep their data when this one
    // drops it.
    UniqueImage();
    QByteArray pdf = Handle();
    FImage->FRecording.reset();
    FImage->FHandle.clear();
    FImage->FPageCount = 0;
    return pdf;
}

int32_t TMetafile::PageCount() const
{
    if (!FImage || !FImage->HasData())
        return 0;
    // Counted once and cached. A document that counts 0 pages is counted again on every call.
    if (FImage->FPageCount == 0)
        FImage->FPageCount = FImage->FRecording ? int32_t(FImage->FRecording->Pages.size())
                                                : Ui::TPdfDocument(FImage->FHandle).PageCount();
    return FImage->FPageCount;
}

void TMetafile::LoadFromStream(TStream& stream)
{
    // Takes everything left in the stream as PDF bytes, into a fresh image that starts again at
    // page 1.
    QByteArray bytes = stream.ReadBytes(stream.Remaining());
    NewImage();
    FImage->FHandle = bytes;
    Changed(this);
}

void TMetafile::SaveToStream(TStream& stream)
{
    QByteArray pdf = Handle();
    if (!pdf.isEmpty())
        stream.WriteBytes(pdf);
}

void TMetafile::LoadFromClipboardFormat(uint16_t, void*, HANDLE)
{
    throw EAbstractError(QStringLiteral("Abstract Error"));
}

void TMetafile::SaveToClipboardFormat(uint16_t&, void*&, HANDLE&)
{
    throw EAbstractError(QStringLiteral("Abstract Error"));
}

void TMetafile::Draw(Ui::TPlatformCanvas& canvas, const TRect& rect)
{
    if (!FImage || !FImage->HasData() || rect.Width() == 0 || rect.Height() == 0)
        return;
    if (!canvas.BeginScene())
        return;
    QPainter& painter = *canvas.Context();
    if (FImage->FRecording) {
        const TMetafileRecording& r = *FImage->FRecording;
        if (r.Width > 0 && r.Height > 0) {
            // Scales the whole page onto rect. For example, a 1365-wide page into a 2730-wide rect
            // has x scale 2.
            QTransform toTarget(double(rect.Width()) / r.Width, 0, 0, double(rect.Height()) / r.Height, rect.Left, rect.Top);
            r.Play(painter, FCurrentPage - 1, toTarget, false);
        }
    } else {
        Ui::TPdfDocument document(FImage->FHandle);
        // The PDF page is rendered at the absolute size of rect and then drawn into rect itself,
        // which may have a negative width or height.
        QSize size(std::abs(rect.Width()), std::abs(rect.Height()));
        QImage page = document.Render(FCurrentPage - 1, size);
        if (!page.isNull())
            painter.drawImage(QRectF(rect.Left, rect.Top, rect.Width(), rect.Height()), page);
    }
    canvas.EndScene();
}

// ---------------------------------------------------------------------------------------------
// TMetafileCanvas

namespace {
Internal::TMetafileRecorderHolder MakeHolder(TMetafile* metafile)
{
    Internal::TMetafileRecorderHolder holder;
    // A negative metafile width or height becomes a 0 page.
    holder.FRecorder = std::make_unique<TMetafileRecorder>(std::max(metafile->Width(), 0), std::max(metafile->Height(), 0));
    return holder;
}
} // namespace

// The holder base is constructed first, so FRecorder already exists when it is passed to
// TCanvasQuartzEx as the paint device.
TMetafileCanvas::TMetafileCanvas(TMetafile* metafile, HDC)
    : Internal::TMetafileRecorderHolder(MakeHolder(metafile)),
      TCanvasQuartzEx(FRecorder.get(), std::max(metafile->Width(), 0), std::max(metafile->Height(), 0)),
      FMetafile(metafile)
{
    int32_t w = Width(), h = Height();
    // A millimetre size still unset is given the canvas size, and setting it makes GetWidth and
    // GetHeight go through the millimetre path from then on.
    if (metafile->MMWidth() == 0)
        metafile->SetMMWidth(w);
    if (metafile->MMHeight() == 0)
        metafile->SetMMHeight(h);
    BeginScene();
}

TMetafileCanvas::~TMetafileCanvas()
{
    // Every open scene is ended before the recording is taken, so all pending drawing has reached
    // the recorder first.
    while (BeginSceneCount() > 0)
        EndScene();
    FMetafile->SetRecording(FRecorder->Take());
}

void TMetafileCanvas::NewPage()
{
    // Scenes are closed while the page changes and then reopened to the same nesting depth, with
    // at least one, so drawing after NewPage goes to the new page.
    int scenes = BeginSceneCount();
    while (BeginSceneCount() > 0)
        EndScene();
    FRecorder->NewPage();
    if (FMetafile->MMWidth() == 0)
        FMetafile->SetMMWidth(Width());
    if (FMetafile->MMHeight() == 0)
        FMetafile->SetMMHeight(Height());
    for (int i = 0; i < std::max(scenes, 1); ++i)
        BeginScene();
}
