// The rectangle functions, inversion and focus rectangles on a canvas DC (a second drawing
// restores the pixels), and the caret blinking by inversion on its QTimer.
#include "GdiSurface.h"

#include "Compat/Graphics/GdiObjects.h"
#include "Compat/WinApi/Caret.h"
#include "Compat/WinApi/GdiRects.h"
#include "Compat/WinApi/Windows.h"

#include <QCoreApplication>
#include <QElapsedTimer>

namespace {

class CaretAndRectsTest : public TGdiTest {};

// A surface with a pattern, so that inverting is seen on every colour.
void Paint(TGdiSurface& s)
{
    QImage& image = s.Bitmap.FMXBitmap().Image();
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            image.setPixel(x, y, qRgb(x * 9, y * 9, (x * y) & 0xFF));
}

QImage Pixels(TGdiSurface& s) { return s.Bitmap.FMXBitmap().Image().copy(); }

TEST_F(CaretAndRectsTest, RectangleFunctions)
{
    TRect r;
    EXPECT_EQ(SetRect(r, 1, 2, 11, 22), TRUE_BOOL);
    EXPECT_EQ(r, (TRect{1, 2, 11, 22}));
    OffsetRect(r, -1, 3);
    EXPECT_EQ(r, (TRect{0, 5, 10, 25}));
    InflateRect(r, 2, -1);
    EXPECT_EQ(r, (TRect{-2, 6, 12, 24}));
    const struct {
        TPoint P;
        bool Inside;
    } points[] = {{{-2, 6}, true}, {{11, 23}, true}, {{12, 6}, false}, {{0, 24}, false}, {{-3, 10}, false}};
    for (const auto& c : points)
        EXPECT_EQ(PtInRect(r, c.P) != 0, c.Inside) << c.P.X << "," << c.P.Y;
}

TEST_F(CaretAndRectsTest, InvertAndFocusRectanglesTwiceRestoreThePixels)
{
    TGdiSurface s(24, 20);
    Paint(s);
    const QImage before = Pixels(s);
    const TRect r{3, 2, 15, 12};

    EXPECT_EQ(InvertRect(s.DC, r), TRUE_BOOL);
    QImage once = Pixels(s);
    EXPECT_EQ(once.pixel(3, 2) & 0xFFFFFF, ~before.pixel(3, 2) & 0xFFFFFF);
    EXPECT_EQ(once.pixel(14, 11) & 0xFFFFFF, ~before.pixel(14, 11) & 0xFFFFFF);
    EXPECT_EQ(once.pixel(15, 12), before.pixel(15, 12)); // right and bottom edges are outside
    InvertRect(s.DC, r);
    EXPECT_EQ(Pixels(s), before);

    EXPECT_EQ(DrawFocusRect(s.DC, r), TRUE_BOOL);
    once = Pixels(s);
    // Every other pixel of the edge, from the top-left corner; the inside stays.
    EXPECT_NE(once.pixel(3, 2), before.pixel(3, 2));
    EXPECT_EQ(once.pixel(4, 2), before.pixel(4, 2));
    EXPECT_NE(once.pixel(5, 2), before.pixel(5, 2));
    EXPECT_NE(once.pixel(3, 4), before.pixel(3, 4));
    EXPECT_EQ(once.pixel(8, 6), before.pixel(8, 6));
    DrawFocusRect(s.DC, r);
    EXPECT_EQ(Pixels(s), before);
    s.Save("focus-restored");

    EXPECT_EQ(DrawFocusRect(0, r), FALSE_BOOL);
}

TEST_F(CaretAndRectsTest, FrameRectOutlinesInTheBrushColour)
{
    TGdiSurface s(20, 20);
    LOGBRUSH lb{};
    lb.lbColor = 0x0000FF; // red
    HBRUSH red = CreateBrushIndirect(lb);
    EXPECT_EQ(FrameRect(s.DC, TRect{2, 2, 12, 10}, red), 1);
    EXPECT_EQ(s.At(2, 2), 0x0000FFu);
    EXPECT_EQ(s.At(11, 9), 0x0000FFu);
    EXPECT_EQ(s.At(6, 6), 0xFFFFFFu);
    EXPECT_EQ(s.Ink(), (TRect{2, 2, 12, 10}));
    EXPECT_EQ(FrameRect(s.DC, TRect{2, 2, 12, 10}, 0), 0);
    EXPECT_EQ(FrameRect(0, TRect{2, 2, 12, 10}, red), 0);
    DeleteObject(red);

    const HDC impl = CreateDCImpl(20, 20);
    HBRUSH blue = CreateBrushIndirect(LOGBRUSH{BS_SOLID, 0xFF0000, 0});
    EXPECT_EQ(FrameRect(impl, TRect{1, 1, 5, 5}, blue), 1);
    EXPECT_EQ(GetPixel(impl, 1, 1), 0xFF0000u);
    DeleteObject(blue);
    DeleteDC(impl);
}

// Runs the loop until the caret's phase is the one wanted (a blink of the QTimer).
bool WaitForPhase(const TWinCaret& caret, bool visible)
{
    QElapsedTimer t;
    t.start();
    while (caret.VisiblePhase() != visible && t.elapsed() < 5000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    return caret.VisiblePhase() == visible;
}

TEST_F(CaretAndRectsTest, CaretBlinksByInversion)
{
    TGdiSurface s(30, 20);
    Paint(s);
    const HWND window = AllocateHWnd([](TMessage&) {});
    ASSERT_NE(window, 0u);

    EXPECT_EQ(CreateCaret(window, 0, 2, 10), TRUE_BOOL);
    EXPECT_EQ(SetCaretPos(5, 3), TRUE_BOOL);
    EXPECT_EQ(ShowCaret(window), TRUE_BOOL);
    TWinCaret* caret = CaretOfWindow(window);
    ASSERT_NE(caret, nullptr);
    EXPECT_EQ(CurrentCaret(), caret);
    EXPECT_EQ(caret->Color(), 0xFF000000u);
    EXPECT_GT(caret->IntervalMs(), 0);

    // Each phase painted on the window's pixels as its paint would: visible, hidden, visible.
    for (bool visible : {true, false, true}) {
        ASSERT_TRUE(WaitForPhase(*caret, visible));
        const QImage plain = Pixels(s);
        PaintCaret(window, s.DC);
        const QImage grab = Pixels(s);
        s.Save(visible ? "caret-on" : "caret-off");
        for (int y = 0; y < 20; ++y)
            for (int x = 0; x < 30; ++x) {
                const bool inCaret = visible && x >= 5 && x < 7 && y >= 3 && y < 13;
                const QRgb want = inCaret ? (~plain.pixel(x, y) & 0xFFFFFF) : (plain.pixel(x, y) & 0xFFFFFF);
                ASSERT_EQ(grab.pixel(x, y) & 0xFFFFFF, want) << x << "," << y << (visible ? " on" : " off");
            }
        // The next paint starts from the window's own pixels again.
        if (visible)
            InvertRect(s.DC, caret->Rect());
        ASSERT_EQ(Pixels(s), plain);
    }

    // A new caret for the window keeps the place; without a caret there is no position.
    EXPECT_EQ(CreateCaret(window, 0, 1, 8), TRUE_BOOL);
    TPoint p;
    EXPECT_EQ(GetCaretPos(p), TRUE_BOOL);
    EXPECT_EQ(p, (TPoint{5, 3}));
    EXPECT_EQ(DestroyCaret(), TRUE_BOOL);
    EXPECT_EQ(CaretOfWindow(window), nullptr);
    EXPECT_EQ(GetCaretPos(p), FALSE_BOOL);
    EXPECT_EQ(GetLastError(), 5u);
    EXPECT_EQ(SetCaretPos(1, 1), FALSE_BOOL);
    EXPECT_EQ(DestroyCaret(), TRUE_BOOL);
    DeallocateHWnd(window);
    EXPECT_EQ(CreateCaret(window, 0, 1, 1), FALSE_BOOL); // a window no more
    EXPECT_EQ(GetLastError(), 1400u);
}

} // namespace
