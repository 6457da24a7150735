// The canvases: the device-context canvas, the VCL operations on it and the VCL canvas on a
// handle, checked pixel by pixel where the drawing is exact, and a full-HD page drawn through
// all of them (written as a PNG to $QV_CANVAS_PAGE when set, for looking at).
#include "Compat/Graphics/CanvasHelper.h"
#include "Compat/Graphics/FontLayout.h"
#include "Compat/Graphics/GdiObjects.h"
#include "Compat/Graphics/QuartzCanvas.h"
#include "Compat/Graphics/VclCanvas.h"
#include "Compat/WinApi/HandleTable.h"

#include <QImage>
#include <QPainter>
#include <gtest/gtest.h>

#include <thread>

namespace {

constexpr TColor White = clWhite;

// A bitmap of the given size cleared to white with an open scene on its canvas.
struct TPage {
    TBitmap Bitmap;
    TCanvasQuartzEx& Canvas;
    TCanvasCHelper C;
    TPage(int w, int h) : Bitmap(w, h), Canvas(Bitmap.Canvas()), C(Bitmap)
    {
        Bitmap.Clear(White);
        EXPECT_TRUE(Canvas.BeginScene());
    }
    ~TPage()
    {
        while (Canvas.BeginSceneCount() > 0)
            Canvas.EndScene();
    }
    TColor At(int x, int y)
    {
        QRgb c = Bitmap.FMXBitmap().Image().pixel(x, y);
        return TColor(qRed(c) | (qGreen(c) << 8) | (qBlue(c) << 16));
    }
    // Pixels of the rectangle that are not the colour.
    int Other(const TRect& r, TColor colour)
    {
        int n = 0;
        for (int y = r.Top; y < r.Bottom; ++y)
            for (int x = r.Left; x < r.Right; ++x)
                n += At(x, y) != colour;
        return n;
    }
};

// A canvas that never obtains a device context.
class THandlelessCanvas : public TVCLCanvas {};

// A VCL canvas drawing through a bitmap canvas's handle.
class TBitmapVclCanvas : public TVCLCanvas {
public:
    explicit TBitmapVclCanvas(TCanvasQuartzEx& canvas) : FCanvas(canvas) {}
    void Detach() { SetHandle(0); }

protected:
    void CreateHandle() override { SetHandle(FCanvas.Handle()); }

private:
    TCanvasQuartzEx& FCanvas;
};

} // namespace

TEST(QuartzCanvas, PenPositionAndStockSelection)
{
    TPage page(20, 20);
    page.Canvas.MoveTo(10, 10);
    EXPECT_EQ(page.Canvas.GetLastPoint(), (TPoint{10, 10}));
    page.Canvas.MoveTo(11, 11);
    EXPECT_EQ(page.Canvas.GetCurrentPosition(), (TPoint{11, 11}));
    EXPECT_EQ(page.Canvas.GetSelectedPen(), GetStockObject(BLACK_PEN));
    EXPECT_EQ(page.Canvas.GetSelectedBrush(), GetStockObject(BLACK_BRUSH));
    EXPECT_EQ(page.Canvas.GetSelectedFont(), GetStockObject(SYSTEM_FONT));
    EXPECT_FALSE(page.Canvas.Arc(0, 0, 10, 10, 0, 0, 10, 10));
    EXPECT_EQ(page.Other({0, 0, 20, 20}, White), 0);
    HDC dc = page.Canvas.Handle();
    EXPECT_EQ(GdiTable().GetDC(dc), static_cast<TObject*>(&page.Canvas));
}

TEST(QuartzCanvas, FontSizesFromHandles)
{
    TPage page(4, 4);
    for (auto [height, size] : {std::pair{-16, 16.0f}, std::pair{26, 20.0f}, std::pair{0, 0.0f}}) {
        page.C.Font().SetHeight(height);
        page.Canvas.RequiredState(csHandleValid | csFontValid);
        EXPECT_FLOAT_EQ(page.Canvas.Font().Size, size) << height;
        // The text of the canvas is measured in the font of its device context, keyed as a
        // VCL-style font of that height (0 reads as 17 points).
        EXPECT_FLOAT_EQ(FontLayoutManager().GetFontLayout(page.Canvas)->FontSize(), height == 0 ? 17.0f : size);
    }
    Ui::TPlatformBitmap plain(2, 2);
    Ui::TPlatformCanvas other(&plain);
    EXPECT_THROW(FontLayoutManager().GetFontLayout(other), EInvalidCast);
}

TEST(QuartzCanvas, RectanglesArePixelExact)
{
    TPage page(40, 30);
    page.C.Pen().SetColor(clBlack);
    page.C.Brush().SetColor(clRed);
    page.C.Rectangle(10, 10, 20, 20);
    EXPECT_EQ(page.Other({10, 10, 20, 11}, clBlack), 0); // top edge
    EXPECT_EQ(page.Other({10, 19, 20, 20}, clBlack), 0); // bottom edge
    EXPECT_EQ(page.Other({10, 10, 11, 20}, clBlack), 0);
    EXPECT_EQ(page.Other({19, 10, 20, 20}, clBlack), 0);
    EXPECT_EQ(page.Other({11, 11, 19, 19}, clRed), 0);
    EXPECT_EQ(page.Other({0, 0, 40, 10}, White), 0); // nothing outside
    EXPECT_EQ(page.Other({20, 0, 40, 30}, White), 0);
    // A clear pen fills only; a clear brush outlines only.
    page.C.Pen().SetStyle(psClear);
    page.C.Rectangle(22, 2, 30, 8);
    EXPECT_EQ(page.Other({22, 2, 30, 8}, clRed), 0);
    page.C.Pen().SetStyle(psSolid);
    page.C.Brush().SetStyle(bsClear);
    page.C.Rectangle(31, 2, 39, 8);
    EXPECT_EQ(page.At(31, 2), clBlack);
    EXPECT_EQ(page.Other({32, 3, 38, 7}, White), 0);
}

TEST(QuartzCanvas, DashedOutlinesShowTheBackgroundWhenOpaque)
{
    TPage page(60, 20);
    page.C.Pen().SetStyle(psDash);
    page.C.Brush().SetStyle(bsClear); // transparent: the gaps keep what was there
    page.C.Rectangle(2, 2, 28, 18);
    int gaps = 0;
    for (int x = 2; x < 28; ++x)
        gaps += page.At(x, 2) == White;
    EXPECT_GT(gaps, 0);
    page.C.Brush().SetColor(clLime); // solid: opaque, the gaps take the background colour
    page.C.Rectangle(32, 2, 58, 18);
    for (int x = 32; x < 58; ++x)
        EXPECT_NE(page.At(x, 2), White) << x;
}

TEST(QuartzCanvas, TextAlignmentAndOpaqueBackground)
{
    TPage page(300, 100);
    page.C.Font().SetName(QStringLiteral("Liberation Sans"));
    page.C.Font().SetHeight(-20);
    page.C.Font().SetColor(clBlack);
    page.C.Brush().SetColor(clYellow);
    page.Canvas.RequiredState(csAllValid);
    page.Canvas.SetTextAlign(TA_CENTER);
    page.C.TextOut(150, 10, QStringLiteral("Amazing Grace"));
    TSizeF size = page.Canvas.GetTextExtentPoint32F(QStringLiteral("Amazing Grace"));
    int left = int(std::ceil(150 - size.cx / 2)), right = int(std::floor(150 + size.cx / 2));
    // The background box lies exactly under the centred text.
    EXPECT_EQ(page.At(left + 1, 11), clYellow);
    EXPECT_EQ(page.At(right - 2, 11), clYellow);
    EXPECT_EQ(page.At(left - 2, 15), White);
    EXPECT_EQ(page.At(right + 2, 15), White);
    EXPECT_GT(page.Other({left, 10, right, 10 + int(size.cy)}, clYellow), 20); // ink
    // Baseline alignment: the cell starts at Y − ascent, no ink below the descent.
    TEXTMETRICW tm;
    ASSERT_TRUE(page.Canvas.GetTextMetrics(tm));
    EXPECT_EQ(tm.tmHeight, tm.tmAscent + tm.tmDescent);
    page.Canvas.SetTextAlign(TA_BASELINE);
    page.C.Brush().SetStyle(bsClear);
    page.Canvas.RequiredState(csAllValid);
    page.Canvas.SetTextAlign(TA_BASELINE);
    page.C.TextOut(10, 80, QStringLiteral("HHH"));
    EXPECT_EQ(page.Other({0, 80 - tm.tmAscent - 3, 300, 80 - tm.tmAscent + 1}, White), 0);
    EXPECT_GT(page.Other({10, 80 - tm.tmAscent, 60, 80}, White), 20);
    EXPECT_EQ(page.Other({0, 81, 300, 100}, White), 0); // "H" has no descender
}

TEST(QuartzCanvas, ClipRectsClipThisCanvasOnly)
{
    TPage a(20, 20), b(20, 20);
    TRect box;
    EXPECT_EQ(a.Canvas.GetClipBox(box), 2);
    EXPECT_EQ(box, (TRect{0, 0, 20, 20}));
    EXPECT_EQ(a.C.ClipRect(), (TRect{0, 0, 20, 20}));
    a.Canvas.SetClipRects({TRect{5, 5, 10, 10}, TRect{12, 12, 15, 15}});
    a.C.Brush().SetColor(clBlue);
    b.C.Brush().SetColor(clBlue);
    a.C.FillRect(TRect{0, 0, 20, 20});
    b.C.FillRect(TRect{0, 0, 20, 20});
    EXPECT_EQ(a.Other({5, 5, 10, 10}, clBlue), 0);
    EXPECT_EQ(a.Other({12, 12, 15, 15}, clBlue), 0);
    EXPECT_EQ(a.At(11, 11), White);
    EXPECT_EQ(a.At(0, 0), White);
    EXPECT_EQ(b.Other({0, 0, 20, 20}, clBlue), 0); // the other canvas is not clipped
    EXPECT_EQ(a.C.ClipRect(), (TRect{5, 5, 15, 15}));
    // An empty clip: NULLREGION and the rectangle untouched.
    a.Canvas.SetClipRects({TRect{3, 3, 3, 3}});
    TRect keep{1, 2, 3, 4};
    EXPECT_EQ(a.Canvas.GetClipBox(keep), 1);
    EXPECT_EQ(keep, (TRect{1, 2, 3, 4}));
    a.Canvas.SetClipRects({});
    EXPECT_EQ(a.C.ClipRect(), (TRect{0, 0, 20, 20}));
}

TEST(CanvasHelper, ShapesAndEdgeCases)
{
    TPage page(30, 30);
    page.C.Pen().SetColor(clBlack);
    page.C.Brush().SetColor(clRed);
    page.C.Ellipse(0, 0, 10, 10); // inside (0.5, 0.5, 9.5, 9.5): pixels 0 to 9
    EXPECT_NE(page.At(0, 5), White);
    EXPECT_NE(page.At(9, 5), White);
    EXPECT_EQ(page.At(10, 5), White);
    EXPECT_EQ(page.At(5, 5), clRed);
    page.C.Polygon(std::vector<TPoint>{{20, 20}}); // one point: nothing
    page.C.Polyline(std::vector<TPoint>{{20, 20}});
    EXPECT_EQ(page.Other({15, 15, 30, 30}, White), 0);
    page.C.Polygon(std::vector<TPoint>{{12, 12}, {28, 12}, {28, 28}, {12, 28}});
    EXPECT_EQ(page.Other({14, 14, 27, 27}, clRed), 0);
    EXPECT_EQ(page.At(12, 20), clBlack);
    TRectF zw{5, 5, 50, 50};
    page.C.MeasureText(zw, QString(QChar(0x200B)), false);
    EXPECT_EQ(zw, TRectF{});
    TRectF empty{5, 5, 5, 5};
    page.C.MeasureText(empty, QString(), false);
    EXPECT_GE(empty.Right, 5.0f);
    // Draw opens a scene only when none is open.
    TBitmap small(2, 2);
    small.Clear(clLime);
    page.Canvas.EndScene();
    EXPECT_EQ(page.Canvas.BeginSceneCount(), 0);
    page.C.Draw(1, 20, &small);
    EXPECT_EQ(page.Canvas.BeginSceneCount(), 0);
    EXPECT_EQ(page.At(2, 21), clLime);
    page.Canvas.BeginScene();
    page.C.Draw(4, 20, &small);
    EXPECT_EQ(page.Canvas.BeginSceneCount(), 1);
    page.C.Draw(7.5f, 20.4f, &small); // at (8, 20): positions round halves to even
    EXPECT_EQ(page.At(7, 21), White);
    EXPECT_EQ(page.At(8, 20), clLime);
    EXPECT_EQ(page.At(9, 21), clLime);
    EXPECT_EQ(page.At(10, 20), White);
    // Operations that need a scene say so.
    page.Canvas.EndScene();
    EXPECT_THROW(page.C.FillRect(TRect{0, 0, 1, 1}), EAssertionFailed);
    EXPECT_THROW(page.C.LineTo(3, 3), EAssertionFailed);
    // Another canvas class.
    Ui::TPlatformBitmap plain(4, 4);
    Ui::TPlatformCanvas other(&plain);
    try {
        TCanvasCHelper(other).Brush();
        FAIL();
    } catch (const EQVMACNotImplemented& e) {
        EXPECT_EQ(e.Message(), QStringLiteral("Canvas is wrong class"));
    }
    EXPECT_THROW(TCanvasCHelper(other).FillRect(TRectF{0, 0, 1, 1}), EInvalidCast);
    EXPECT_EQ(TCanvasCHelper(other).ClipRect(), TRect{});
}

TEST(CanvasHelper, InheritedMeasurementIsThePlatformCanvasOwn)
{
    TPage page(40, 40);
    page.C.Font().SetName(QStringLiteral("Liberation Sans"));
    page.C.Font().SetHeight(-40);
    const float layout = FontLayoutManager().GetFontLayout(QStringLiteral("Liberation Sans"), 0, 20)->TextWidthF(QStringLiteral("Hello"));
    EXPECT_NEAR(page.C.TextWidth(QStringLiteral("Hello")), 2 * layout, 1.0f); // the VCL font: 40 px
    // Drawing the VCL way made the platform font the VCL font's; here it is set on its own.
    page.Canvas.Font().Family = QStringLiteral("Liberation Sans");
    page.Canvas.Font().Size = 20;
    const float inherited = page.C.InheritedTextWidth(QStringLiteral("Hello"));
    // Qt's own layout of the platform font agrees with the font layouts' shaping of the same face.
    EXPECT_NEAR(inherited, layout, 0.5f);
    const float line = page.C.InheritedTextHeight(QStringLiteral("Hello"));
    EXPECT_GT(line, 20.0f);
    EXPECT_LT(line, 30.0f);
    EXPECT_FLOAT_EQ(page.C.InheritedTextHeight(QStringLiteral("He\r\nllo")), 2 * line);
    EXPECT_FLOAT_EQ(page.C.InheritedTextHeight(QStringLiteral("He\nl\rlo")), 3 * line);
    EXPECT_FLOAT_EQ(page.C.InheritedTextWidth(QStringLiteral("Hello\nHe")), inherited);
    EXPECT_EQ(page.C.InheritedTextWidth(QString()), 0.0f);
    EXPECT_FLOAT_EQ(page.C.InheritedTextHeight(QString()), line);
    // Any canvas class measures so.
    Ui::TPlatformBitmap plain(4, 4);
    Ui::TPlatformCanvas other(&plain);
    other.Font() = page.Canvas.Font();
    EXPECT_FLOAT_EQ(TCanvasCHelper(other).InheritedTextWidth(QStringLiteral("Hello")), inherited);
    // The painter of the open scene.
    EXPECT_EQ(page.C.GetCGContext(), page.Canvas.Context());
    page.Canvas.EndScene();
    EXPECT_EQ(page.C.GetCGContext(), nullptr);
}

TEST(QuartzCanvas, ReplaceContextMovesToAnotherDevice)
{
    QImage first(10, 10, QImage::Format_ARGB32_Premultiplied), second(20, 5, QImage::Format_ARGB32_Premultiplied);
    first.fill(Qt::white);
    second.fill(Qt::white);
    TCanvasImpl canvas(&first, 10, 10);
    canvas.Fill().Color = 0xFFFF0000;
    canvas.SetBkMode(TRANSPARENT);
    ASSERT_TRUE(canvas.BeginScene());
    canvas.ReplaceContext(&second, 20, 5);
    EXPECT_EQ(canvas.Width(), 20);
    EXPECT_EQ(canvas.Height(), 5);
    EXPECT_EQ(canvas.BeginSceneCount(), 1); // the scene goes on, on the new device
    EXPECT_EQ(canvas.Fill().Color, 0xFFFFFFFFu); // the platform state starts again
    EXPECT_EQ(canvas.BkMode(), TRANSPARENT);     // the device context's state stays
    canvas.FillRect2(TRectF{0, 0, 20, 5}, 0xFF0000FF);
    canvas.EndScene();
    EXPECT_EQ(second.pixel(19, 4), qRgb(0, 0, 255));
    EXPECT_EQ(first.pixel(5, 5), qRgb(255, 255, 255));
    // A bitmap's canvas stays on its bitmap.
    TBitmap b(2, 2);
    EXPECT_THROW(b.Canvas().ReplaceContext(&second, 20, 5), EAssertionFailed);
    EXPECT_EQ(b.Canvas().Bitmap(), &b.FMXBitmap());
}

TEST(CanvasHelper, TextFormatFlagsBothWays)
{
    TTextFormat set = TextFormatBit(tfCenter) | TextFormatBit(tfWordBreak) | TextFormatBit(tfCalcRect);
    TTextFormatFlags f = TTextFormatFlags::FromSet(set);
    EXPECT_EQ(f.FValue, DT_CENTER | DT_WORDBREAK | DT_CALCRECT);
    EXPECT_EQ(f.ToSet(), set | TextFormatBit(tfLeft) | TextFormatBit(tfTop));
}

TEST(VclCanvas, HandlesToolsAndLocks)
{
    THandlelessCanvas none;
    try {
        none.FillRect(TRect{0, 0, 1, 1});
        FAIL();
    } catch (const EInvalidOperation& e) {
        EXPECT_EQ(e.Message(), QStringLiteral("Canvas does not allow drawing"));
    }
    EXPECT_THROW(none.MoveTo(1, 1), EInvalidOperation);

    TBitmap bitmap(20, 10);
    bitmap.Clear(White);
    TBitmapVclCanvas canvas(bitmap.Canvas());
    canvas.Brush().SetColor(clRed);
    canvas.FillRect(TRect{0, 0, 5, 5});
    canvas.Brush().SetColor(clBlue); // the next call selects the new brush
    canvas.FillRect(TRect{5, 0, 10, 5});
    EXPECT_EQ(bitmap.Pixel(2, 2), clRed);
    EXPECT_EQ(bitmap.Pixel(7, 2), clBlue);
    bitmap.ScanLineDone();
    canvas.MoveTo(7, 3);
    canvas.Detach();
    EXPECT_FALSE(canvas.HandleAllocated());
    EXPECT_EQ(canvas.PenPos(), (TPoint{7, 3})); // kept through the handle change
    QString text = QStringLiteral("x");
    TRect r{0, 0, 10, 10};
    try {
        canvas.TextRect(r, text, TextFormatBit(tfComposited));
        FAIL();
    } catch (const EInvalidOperation& e) {
        EXPECT_EQ(e.Message(), QStringLiteral("Text format flag 'tfComposited' not supported"));
    }
    // TryLock from another thread fails at once while this thread holds the lock.
    canvas.Lock();
    bool other = true;
    std::thread([&] { other = canvas.TryLock(); }).join();
    EXPECT_FALSE(other);
    canvas.Unlock();
    EXPECT_TRUE(canvas.TryLock());
    canvas.Unlock();
}

TEST(VclCanvas, ArcsCurvesAndFillsGoToTheFlatFunctions)
{
    TBitmap bitmap(40, 40);
    bitmap.Clear(White);
    TBitmapVclCanvas canvas(bitmap.Canvas());
    int changing = 0, changed = 0;
    canvas.OnChanging = [&](TObject*) { ++changing; };
    canvas.OnChange = [&](TObject*) { ++changed; };
    canvas.MoveTo(0, 5);
    // On a canvas's device context ArcTo draws the line to the first radial point and moves to
    // the second.
    canvas.ArcTo(10, 10, 30, 30, 10, 5, 20, 10);
    EXPECT_EQ(canvas.PenPos(), (TPoint{20, 10}));
    EXPECT_EQ(bitmap.Pixel(5, 5), clBlack);
    bitmap.ScanLineDone();
    EXPECT_EQ(changing, 1);
    EXPECT_EQ(changed, 1);
    // What a canvas's device context does not draw raises, as the flat functions do.
    const std::vector<TPoint> curve{{0, 0}, {10, 0}, {10, 10}, {20, 10}};
    EXPECT_THROW(canvas.Chord(0, 0, 10, 10, 0, 0, 10, 10), EAbstractError);
    EXPECT_THROW(canvas.Pie(0, 0, 10, 10, 0, 0, 10, 10), EQVMACNotImplemented);
    EXPECT_THROW(canvas.PolyBezier(curve), EAssertionFailed);
    EXPECT_THROW(canvas.PolyBezierTo(curve), EAssertionFailed);
    EXPECT_THROW(canvas.AngleArc(20, 20, 5, 0, 90), EAssertionFailed);
    EXPECT_THROW(canvas.FloodFill(20, 20, clBlack, fsBorder), EAssertionFailed);
    EXPECT_EQ(bitmap.Canvas().BeginSceneCount(), 0); // the scenes those calls opened are closed
    // Transparent colours set on a bitmap carry the flag, system colours resolved.
    bitmap.SetTransparentColor(clBtnFace);
    EXPECT_EQ(bitmap.TransparentColor(), TColor(ColorToRGB(clBtnFace) | 0x02000000));
}

TEST(CanvasHelper, TextRectDrawsAsTheVclCanvasDoes)
{
    const QString text = QStringLiteral("Hi there");
    const TTextFormat format = TextFormatBit(tfCenter) | TextFormatBit(tfVerticalCenter) | TextFormatBit(tfSingleLine);
    TPage helper(120, 40);
    helper.C.Font().SetName(QStringLiteral("Liberation Sans"));
    helper.C.Font().SetHeight(-20);
    helper.C.Brush().SetColor(clYellow); // a solid brush: the text's background is filled
    TRect r{0, 0, 120, 40};
    QString t = text;
    helper.C.TextRect(r, t, format);
    helper.Canvas.EndScene();

    TBitmap vclPage(120, 40);
    vclPage.Clear(White);
    TBitmapVclCanvas vcl(vclPage.Canvas());
    vcl.Font().SetName(QStringLiteral("Liberation Sans"));
    vcl.Font().SetHeight(-20);
    vcl.Brush().SetColor(clYellow);
    TRect r2{0, 0, 120, 40};
    QString t2 = text;
    vcl.TextRect(r2, t2, format);
    EXPECT_EQ(helper.Bitmap.ToImage(), vclPage.ToImage());
    int yellow = 0;
    for (int y = 0; y < 40; ++y)
        for (int x = 0; x < 120; ++x)
            yellow += helper.At(x, y) == clYellow;
    EXPECT_GT(yellow, 100); // the background behind the text
    EXPECT_EQ(helper.At(1, 1), White);

    // Measuring needs no scene and draws nothing.
    TRect measure{5, 5, 6, 6};
    QString m = text;
    helper.C.TextRect(measure, m, TextFormatBit(tfCalcRect) | TextFormatBit(tfSingleLine));
    EXPECT_EQ(measure.Left, 5);
    EXPECT_EQ(measure.Width(), helper.C.TextWidth(text));
    EXPECT_EQ(measure.Height(), helper.C.TextHeight(text));
}

TEST(VclCanvas, DrawAndStretchDrawCopyPixels)
{
    TBitmap page(30, 20), picture(2, 2);
    page.Clear(White);
    picture.Clear(clRed);
    picture.SetPixel(1, 1, clBlue);
    picture.ScanLineDone();
    TBitmapVclCanvas canvas(page.Canvas());
    canvas.Draw(1, 1, &picture);
    canvas.StretchDraw(TRect{10, 0, 30, 20}, &picture);
    EXPECT_EQ(page.Pixel(1, 1), clRed);
    EXPECT_EQ(page.Pixel(2, 2), clBlue);
    EXPECT_EQ(page.Pixel(3, 3), White);
    EXPECT_EQ(page.Pixel(11, 1), clRed);
    EXPECT_EQ(page.Pixel(28, 18), clBlue);
    page.ScanLineDone();
    // Drawing through the context's own tools and through this canvas alternately: each way
    // keeps its own brush.
    TCanvasCHelper own(page.Canvas());
    own.Brush().SetColor(clBlue);
    canvas.Brush().SetColor(clYellow);
    canvas.Pen().SetStyle(psClear);
    canvas.Polygon(std::vector<TPoint>{{0, 14}, {8, 14}, {8, 20}, {0, 20}});
    page.Canvas().BeginScene();
    own.FillRect(TRect{0, 0, 3, 3});
    page.Canvas().EndScene();
    canvas.Rectangle(4, 0, 8, 4);
    EXPECT_EQ(page.Pixel(4, 16), clYellow);
    EXPECT_EQ(page.Pixel(1, 1), clBlue);
    EXPECT_EQ(page.Pixel(6, 2), clYellow);
    page.ScanLineDone();
    // BrushCopy paints the key colour with the brush.
    canvas.Brush().SetColor(clLime);
    canvas.BrushCopy(TRect{0, 10, 2, 12}, &picture, TRect{0, 0, 2, 2}, clRed);
    EXPECT_EQ(page.Pixel(0, 10), clLime);
    EXPECT_EQ(page.Pixel(1, 11), clBlue);
    page.ScanLineDone();
    // A source reaching past the bitmap's top left: the key stays where the picture lies.
    canvas.BrushCopy(TRect{20, 10, 23, 13}, &picture, TRect{-1, -1, 2, 2}, clRed);
    EXPECT_EQ(page.Pixel(21, 11), clLime);
    EXPECT_NE(page.Pixel(20, 10), clLime);
    EXPECT_EQ(page.Pixel(22, 12), clBlue);
    page.ScanLineDone();
}

TEST(Canvases, FullHdPage)
{
    // A projector page: a background picture stretched, filled bands, shapes, a polygon,
    // aligned text and a clipped region, drawn through all three ways of drawing.
    TBitmap background(64, 36);
    for (int y = 0; y < 36; ++y)
        for (int x = 0; x < 64; ++x)
            background.SetPixel(x, y, TColor((x * 4) | (40 << 8) | ((200 - y * 4) << 16)));
    background.ScanLineDone();
    TPage page(1920, 1080);
    page.C.StretchDraw(TRect{0, 0, 1920, 1080}, &background);
    page.C.Brush().SetColor(TColor(0x202020));
    page.C.FillRect(TRect{0, 900, 1920, 1080}); // the lower band
    page.C.Pen().SetColor(clWhite);
    page.C.Pen().SetWidth(1);
    page.C.Brush().SetColor(TColor(0x603000));
    page.C.Rectangle(100, 100, 500, 300);
    page.C.Brush().SetColor(clYellow);
    page.C.Polygon(std::vector<TPoint>{{1500, 100}, {1800, 100}, {1800, 400}});
    page.C.Ellipse(1500, 500, 1700, 700);
    page.C.Font().SetName(QStringLiteral("Liberation Sans"));
    page.C.Font().SetHeight(-72); // above 64 pixels glyphs are blitted from rendered images
    page.C.Font().SetColor(clWhite);
    page.C.FillText(TRectF{0, 380, 1920, 880},
                    QStringLiteral("Amazing grace, how sweet the sound, that saved a wretch like me. I once was lost, "
                                   "but now am found, was blind, but now I see."),
                    true, 1, 0, taCenter, taCenter);
    page.Canvas.SetClipRects({TRect{600, 920, 1320, 1060}});
    page.C.Brush().SetColor(clRed);
    page.C.FillRect(TRect{0, 900, 1920, 1080});
    page.Canvas.SetClipRects({});
    TBitmapVclCanvas vcl(page.Canvas);
    vcl.Font().SetName(QStringLiteral("Liberation Sans"));
    vcl.Font().SetHeight(-32);
    vcl.Font().SetColor(clBlack);
    vcl.Brush().SetStyle(bsClear);
    vcl.TextOut(620, 960, QStringLiteral("Verse 1 / 3"));
    page.Canvas.EndScene();

    // Exact parts: the bands and the clip's edges, the rectangle's frame and fill.
    EXPECT_EQ(page.Other({0, 900, 600, 1080}, TColor(0x202020)), 0);
    EXPECT_EQ(page.Other({1320, 900, 1920, 1080}, TColor(0x202020)), 0);
    EXPECT_EQ(page.Other({600, 900, 1320, 920}, TColor(0x202020)), 0);
    EXPECT_EQ(page.Other({600, 920, 1320, 950}, clRed), 0);
    EXPECT_EQ(page.Other({100, 100, 500, 101}, clWhite), 0);
    EXPECT_EQ(page.Other({101, 101, 499, 299}, TColor(0x603000)), 0);
    EXPECT_EQ(page.Other({1700, 110, 1790, 120}, clYellow), 0); // inside the triangle
    EXPECT_EQ(page.At(1600, 600), clYellow);                     // the ellipse's centre
    EXPECT_GT(page.Other({620, 960, 900, 1000}, clRed), 100);    // the black caption
    EXPECT_GT(page.Other({0, 380, 1920, 880}, clWhite), 100000); // the background shows around the text
    EXPECT_GT(page.Other({200, 400, 1720, 860}, 0), 0);
    QByteArray out = qgetenv("QV_CANVAS_PAGE");
    if (!out.isEmpty()) {
        EXPECT_TRUE(page.Bitmap.ToImage().save(QString::fromLocal8Bit(out)));
    }
}
