// The platform's bitmap and its canvas: pixels in a QImage, drawing through a QPainter.
#pragma once

#include <QImage>
#include <QPainterPath>
#include <QRectF>
#include <QString>
#include <QTransform>

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

class QPainter;
class QPaintDevice;

namespace Ui {

// 0xAARRGGBB, as the drawing colours of the platform.
using TAlphaColor = uint32_t;

// Pixel layouts of a bitmap. RGBA: bytes red, green, blue, alpha, premultiplied (a little-endian
// word reads 0xAABBGGRR); BGRA: bytes blue, green, red, alpha, premultiplied; A: one alpha byte.
enum class TPixelFormat : uint8_t { None, RGBA, BGRA, A };

int PixelFormatBytes(TPixelFormat format);
// The QImage format that holds a pixel layout without conversion.
QImage::Format QtImageFormat(TPixelFormat format);

enum class TMapAccess : uint8_t { Read, Write, ReadWrite };

// A mapping of a bitmap's pixels: rows top to bottom, Pitch bytes each.
struct TBitmapData {
    uint8_t* Data = nullptr;
    int32_t Pitch = 0;
    int32_t Width = 0, Height = 0;
    TPixelFormat PixelFormat = TPixelFormat::None;
    uint8_t* ScanLine(int32_t row) const { return Data + int64_t(row) * Pitch; }
};

class TPlatformCanvas;

// The platform bitmap. The canvas is made on first request and kept across resizes.
class TPlatformBitmap {
public:
    TPlatformBitmap();                                  // 1 × 1, RGBA
    TPlatformBitmap(int32_t width, int32_t height, TPixelFormat format = TPixelFormat::RGBA);
    virtual ~TPlatformBitmap();
    TPlatformBitmap(const TPlatformBitmap&) = delete;
    TPlatformBitmap& operator=(const TPlatformBitmap&) = delete;

    int32_t Width() const { return FImage.width(); }
    int32_t Height() const { return FImage.height(); }
    bool IsEmpty() const { return FImage.isNull() || Width() == 0 || Height() == 0; }
    TPixelFormat PixelFormat() const { return FFormat; }
    int BytesPerPixel() const { return PixelFormatBytes(FFormat); }
    // The new pixels are undefined until cleared; an open scene must have been ended.
    void SetSize(int32_t width, int32_t height);
    float BitmapScale() const { return FScale; }
    void SetBitmapScale(float v) { FScale = v; }

    bool Map(TMapAccess access, TBitmapData& data);
    void Unmap(TBitmapData& data);
    bool IsMapped() const { return FMapCount > 0; }
    // True while the pixels may change without a new content key: mapped, or its canvas drawing.
    bool IsBeingWritten() const;

    // The pixels of source (shared until either side writes).
    void Assign(const TPlatformBitmap& source);
    // Takes a decoded surface, converted to this bitmap's layout at this boundary.
    void Assign(const QImage& surface);
    void Clear(TAlphaColor color);

    TPlatformCanvas* Canvas();
    bool HasCanvas() const { return FCanvas != nullptr; }
    QImage& Image() { return FImage; }
    const QImage& Image() const { return FImage; }

private:
    QImage FImage;
    TPixelFormat FFormat = TPixelFormat::RGBA;
    float FScale = 1.0f;
    int FMapCount = 0;
    std::unique_ptr<TPlatformCanvas> FCanvas;
};

// The canvas class the bitmaps make (the drawing layer registers its own at start-up).
using TCanvasFactory = std::function<TPlatformCanvas*(TPlatformBitmap* bitmap)>;
void SetDefaultCanvasClass(TCanvasFactory factory);

enum class TBrushKind : uint8_t { None, Solid, Bitmap };

struct TPlatformBrush {
    TBrushKind Kind = TBrushKind::Solid;
    TAlphaColor Color = 0xFFFFFFFF;
    const TPlatformBitmap* Bitmap = nullptr; // for Bitmap kind; tiled from the origin
};

enum class TStrokeCap : uint8_t { Flat, Round };
enum class TStrokeJoin : uint8_t { Miter, Round, Bevel };
enum class TStrokeDash : uint8_t { Solid, Dash, Dot, DashDot, DashDotDot, Custom };

struct TStrokeBrush {
    TBrushKind Kind = TBrushKind::Solid;
    TAlphaColor Color = 0xFF000000;
    float Thickness = 1;
    TStrokeCap Cap = TStrokeCap::Flat;
    TStrokeJoin Join = TStrokeJoin::Miter;
    TStrokeDash Dash = TStrokeDash::Solid;
    std::vector<float> CustomDash; // on, off … in units of the thickness
    float DashOffset = 0;
};

enum TPlatformFontStyle : uint8_t { pfsBold = 1, pfsItalic = 2, pfsUnderline = 4, pfsStrikeOut = 8 };
struct TPlatformFont {
    QString Family = QStringLiteral("Helvetica");
    float Size = 12;
    uint8_t Style = 0;
};

// Corners of a rounded rectangle.
enum TCorner : uint8_t { crTopLeft = 1, crTopRight = 2, crBottomLeft = 4, crBottomRight = 8, crAll = 15 };

// A canvas on a bitmap or on another paint device. Drawing happens between BeginScene and
// EndScene; Context() is the painter of the open scene (nil outside one).
class TPlatformCanvas {
public:
    explicit TPlatformCanvas(TPlatformBitmap* bitmap);
    TPlatformCanvas(QPaintDevice* device, int32_t width, int32_t height);
    virtual ~TPlatformCanvas();
    TPlatformCanvas(const TPlatformCanvas&) = delete;
    TPlatformCanvas& operator=(const TPlatformCanvas&) = delete;

    bool BeginScene();
    void EndScene();
    int BeginSceneCount() const { return FSceneCount; }
    QPainter* Context() const { return FPainter.get(); }

    int32_t Width() const { return FWidth; }
    int32_t Height() const { return FHeight; }
    // Told by the bitmap after a resize.
    void SetSize(int32_t width, int32_t height);
    // Switches a canvas made on a paint device to another device and size: the fill, stroke and
    // font start again from their defaults (white fill, black stroke); scenes open on the old
    // device are ended there and begun on the new one. A bitmap's own canvas stays on its bitmap
    // (EAssertionFailed).
    void ReplaceDevice(QPaintDevice* device, int32_t width, int32_t height);
    TPlatformBitmap* Bitmap() const { return FBitmap; }
    QPaintDevice* Device() const { return FDevice; }

    TPlatformBrush& Fill() { return FFill; }
    TStrokeBrush& Stroke() { return FStroke; }
    TPlatformFont& Font() { return FFont; }

    void Clear(TAlphaColor color);
    void ClearRect(const QRectF& r, TAlphaColor color);
    void FillRect(const QRectF& r, float xRadius, float yRadius, uint8_t corners, float opacity,
                  const TPlatformBrush& brush);
    void FillRect(const QRectF& r, float opacity) { FillRect(r, 0, 0, crAll, opacity, FFill); }
    void DrawRect(const QRectF& r, float xRadius, float yRadius, uint8_t corners, float opacity,
                  const TStrokeBrush& stroke);
    void DrawRect(const QRectF& r, float opacity) { DrawRect(r, 0, 0, crAll, opacity, FStroke); }
    void FillEllipse(const QRectF& r, float opacity);
    void DrawEllipse(const QRectF& r, float opacity);
    void FillPath(const QPainterPath& path, float opacity, const TPlatformBrush& brush);
    void FillPath(const QPainterPath& path, float opacity) { FillPath(path, opacity, FFill); }
    void DrawPath(const QPainterPath& path, float opacity, const TStrokeBrush& stroke);
    void DrawPath(const QPainterPath& path, float opacity) { DrawPath(path, opacity, FStroke); }
    void DrawLine(const QPointF& a, const QPointF& b, float opacity);
    // Draws src of the bitmap scaled into dst; without HighSpeed with smooth scaling.
    void DrawBitmap(const TPlatformBitmap& bitmap, const QRectF& src, const QRectF& dst, float opacity,
                    bool highSpeed);
    // Intersects the clip with a rectangle; clip lists replace the clip.
    void IntersectClipRect(const QRectF& r);

    // The platform's own measurement of a text in Font (a font size is pixels), independent of
    // the drawing layer's font layouts: the widest of its lines (CR, LF and CR LF break lines)
    // and the height of all its lines; an empty text is one line high and 0 wide.
    float TextWidth(const QString& text) const;
    float TextHeight(const QString& text) const;

    // Qt's brush and pen of the platform records.
    static QBrush QtBrush(const TPlatformBrush& brush);
    static QPen QtPen(const TStrokeBrush& stroke);

protected:
    virtual void SceneBegun() {}

private:
    TPlatformBitmap* FBitmap = nullptr;
    QPaintDevice* FDevice = nullptr;
    int32_t FWidth = 0, FHeight = 0;
    int FSceneCount = 0;
    std::unique_ptr<QPainter> FPainter;
    TPlatformBrush FFill;
    TStrokeBrush FStroke;
    TPlatformFont FFont;
};

} // namespace Ui
