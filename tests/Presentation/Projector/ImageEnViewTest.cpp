// The image view's layers: composition (fit, zoom, background, visibility, opacity), the
// automatic zoom, Clear, the video key colour and gamma.
#include "ImageView/ImageEnView.h"

#include "ImageView/ImageEnProc.h"
#include "Presentation/Projector/ProjectorTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>

using namespace TestSupport;

namespace {

class ImageEnViewTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { RegisterProjectorTestClasses(); }
    void SetUp() override
    {
        view = std::make_unique<TImageEnView>();
        view->SetBounds(0, 0, 1920, 1080);
    }
    void SetLayer(int32_t index, int32_t w, int32_t h, QRgb colour)
    {
        std::unique_ptr<TBitmap> b(NewSolid(w, h, colour));
        view->Layer(index).EnsureIEBitmap().Assign(b.get());
    }
    QRgb At(int x, int y) { return ImageOf(view->BackBuffer()).pixel(x, y); }
    std::unique_ptr<TImageEnView> view;
};

TEST_F(ImageEnViewTest, ZoomedLayerIsCentredByTheFitAndSurroundedByTheBackground)
{
    SetLayer(0, 1024, 768, 0xFFFF0000);
    view->SetBackground(clBlue);
    view->SetZoom(1080.0 / 768.0);
    // Layer 0 covers (240, 0)–(1680, 1080) exactly; the background is around it.
    EXPECT_EQ(At(239, 540), 0xFF0000FFu);
    EXPECT_EQ(At(240, 540), 0xFFFF0000u);
    EXPECT_EQ(At(1679, 0), 0xFFFF0000u);
    EXPECT_EQ(At(1679, 1079), 0xFFFF0000u);
    EXPECT_EQ(At(1680, 540), 0xFF0000FFu);

    view->SetBackground(BackgroundNotSet);
    EXPECT_EQ(qAlpha(At(100, 540)), 0) << Hex(At(100, 540));
    EXPECT_EQ(qAlpha(At(1800, 10)), 0);
    EXPECT_EQ(At(960, 540), 0xFFFF0000u);
}

TEST_F(ImageEnViewTest, InvisibleLayersAreSkippedAndOpacityBlends)
{
    SetLayer(0, 1920, 1080, 0xFF000000);
    const int32_t top = view->LayersAdd();
    EXPECT_EQ(top, 1);
    EXPECT_EQ(view->LayersCurrent(), 1);
    SetLayer(top, 1920, 1080, 0xFFFFFFFF);
    view->Layer(top).Visible = false;
    view->Update();
    EXPECT_EQ(At(5, 5), 0xFF000000u);
    view->Layer(top).Visible = true;
    view->Layer(top).Opacity = 0.5f;
    view->Update();
    EXPECT_TRUE(Near(At(5, 5), 0xFF808080u, 1)) << Hex(At(5, 5));
}

TEST_F(ImageEnViewTest, AutoShrinkAndAutoStretchLimitTheZoom)
{
    struct Row {
        int32_t w, h;
        bool shrink, stretch;
        double zoom;
    };
    const Row rows[] = {
        {3840, 2160, true, false, 0.5}, // too large: shrinks
        {960, 540, true, false, 1.0},   // small: never above 1 with shrink only
        {960, 540, false, true, 2.0},   // small: stretches
        {3840, 2160, false, true, 1.0}, // too large: never below 1 with stretch only
        {960, 540, true, true, 2.0},
    };
    for (const Row& r : rows) {
        SetLayer(0, r.w, r.h, 0xFF00FF00);
        view->SetZoom(1.0);
        view->SetAutoShrink(r.shrink);
        view->SetAutoStretch(r.stretch);
        view->Update();
        EXPECT_DOUBLE_EQ(view->Zoom(), r.zoom) << r.w << "x" << r.h << " shrink " << r.shrink << " stretch " << r.stretch;
    }
}

TEST_F(ImageEnViewTest, ClearLeavesOneEmptyLayerAndTheBaseDefaultsHold)
{
    view->LayersAdd();
    view->LayersAdd();
    SetLayer(0, 10, 10, 0xFFFFFFFF);
    view->Clear();
    EXPECT_EQ(view->LayersCount(), 1);
    ASSERT_NE(view->IEBitmap(), nullptr);
    EXPECT_TRUE(view->IsEmpty());
    EXPECT_EQ(view->BorderStyle(), bsSingle);
    view->SetImageEnVersion(QStringLiteral("9"));
    EXPECT_EQ(view->ImageEnVersion(), QStringLiteral("4.00 OSX"));
    // A plain bitmap assigned to the view: no image bitmap, processing still on that bitmap.
    std::unique_ptr<TBitmap> plain(NewSolid(4, 4, 0xFF123456));
    view->SetBitmap(plain.get());
    EXPECT_EQ(view->IEBitmap(), nullptr);
    EXPECT_EQ(view->Proc().AttachedBitmap(), view->Bitmap());
}

TEST(VideoKeyColorTest, ClearsExactlyTheKeyPixelsOfTheBitmapsOwnSize)
{
    // A bitmap narrower than any view, odd-sized: the walk follows its own rows.
    std::unique_ptr<TBitmap> b(NewSolid(7, 3, BGVideoKeyPixel));
    b->SetPixel(0, 0, TColor(0x001000)); // the settings' colour value itself is not the key pixel
    b->SetPixel(6, 2, clBlack);
    EXPECT_EQ(ClearVideoKeyColor(*b), 7 * 3 - 2);
    const QImage image = ImageOf(*b);
    EXPECT_EQ(image.pixel(3, 1), 0u);
    EXPECT_EQ(image.pixel(0, 0), 0xFF001000u);
    EXPECT_EQ(image.pixel(6, 2), 0xFF000000u);
    // The key pixel is what a fill of the key colour produces.
    std::unique_ptr<TBitmap> filled(new TBitmap(2, 2));
    filled->FMXBitmap().Clear(BGVideoKeyAlphaColor);
    EXPECT_EQ(ClearVideoKeyColor(*filled), 4);
}

TEST(GammaCorrectTest, AppliesThePerChannelTable)
{
    std::unique_ptr<TBitmap> b(NewSolid(2, 2, 0xFF804020));
    TImageEnProc proc;
    proc.SetAttachedBitmap(b.get());
    proc.GammaCorrect(2.2, iecAll);
    auto expect = [](int v) { return int(std::lround(255.0 * std::pow(v / 255.0, 1 / 2.2))); };
    const QRgb p = ImageOf(*b).pixel(1, 1);
    EXPECT_EQ(qRed(p), expect(0x80));
    EXPECT_EQ(qGreen(p), expect(0x40));
    EXPECT_EQ(qBlue(p), expect(0x20));
    EXPECT_EQ(qAlpha(p), 255);
    proc.GammaCorrect(-1.0, iecAll); // no table for a gamma of at most 0
    proc.GammaCorrect(0.0, iecAll);
    EXPECT_EQ(ImageOf(*b).pixel(1, 1), p);
}

} // namespace
