// The compositor's transitions frame by frame at fixed progress values, the mapping of the
// program's transition numbers, scenes, aspect fit and the frame clock.
#include "Platform/Ui/Compositor.h"

#include <gtest/gtest.h>

#include <QEventLoop>
#include <QPainter>
#include <QTimer>

using namespace Ui;

namespace {

QImage Solid(int w, int h, QRgb c)
{
    QImage image(w, h, QImage::Format_ARGB32_Premultiplied);
    image.fill(c);
    return image;
}

// A picture whose rows carry their own number in the red channel: where a row came from.
QImage Rows(int w, int h, int green)
{
    QImage image(w, h, QImage::Format_ARGB32_Premultiplied);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            image.setPixel(x, y, qRgb(y, green, x));
    return image;
}

bool Near(QRgb a, QRgb b, int tolerance)
{
    return std::abs(qRed(a) - qRed(b)) <= tolerance && std::abs(qGreen(a) - qGreen(b)) <= tolerance &&
           std::abs(qBlue(a) - qBlue(b)) <= tolerance;
}

TEST(CompositorTest, ProgramTransitionNumbersMapToSceneTransitions)
{
    const std::pair<int, TSceneTransition> rows[] = {
        {0, TSceneTransition::None},          {1, TSceneTransition::CrossFade},
        {2, TSceneTransition::CrossFade},     {3, TSceneTransition::None},
        {4, TSceneTransition::FlipHorizontal}, {9, TSceneTransition::DoorsOpenHorizontal},
        {22, TSceneTransition::RevealDown},   {23, TSceneTransition::PushUp},
        {26, TSceneTransition::Doorway},      {253, TSceneTransition::None},
    };
    for (const auto& [effect, kind] : rows)
        EXPECT_EQ(int(SceneTransitionForEffect(effect)), int(kind)) << "effect " << effect;
}

TEST(CompositorTest, CrossFadeAtHalfTimeIsTheMeanOfOldAndNew)
{
    const QImage from = Solid(64, 36, qRgb(200, 10, 90));
    const QImage to = Solid(64, 36, qRgb(20, 250, 31));
    const QImage half = ComposeTransitionFrame(from, to, TSceneTransition::CrossFade, 0.5);
    for (QPoint p : {QPoint(0, 0), QPoint(63, 35), QPoint(30, 17)})
        EXPECT_TRUE(Near(half.pixel(p), qRgb(110, 130, 60), 2)) << std::hex << half.pixel(p);
    EXPECT_EQ(ComposeTransitionFrame(from, to, TSceneTransition::CrossFade, 0.0).pixel(5, 5), from.pixel(5, 5));
    EXPECT_EQ(ComposeTransitionFrame(from, to, TSceneTransition::CrossFade, 1.0).pixel(5, 5), to.pixel(5, 5));
}

TEST(CompositorTest, MovingTransitionsPlaceOldAndNewRowsByProgress)
{
    const QImage from = Rows(40, 100, 0);
    const QImage to = Rows(40, 100, 200);
    // Reveal downward at a quarter: the old scene moved 25 rows down over the new one.
    const QImage reveal = ComposeTransitionFrame(from, to, TSceneTransition::RevealDown, 0.25);
    EXPECT_EQ(reveal.pixel(3, 10), to.pixel(3, 10));
    EXPECT_EQ(reveal.pixel(3, 25), from.pixel(3, 0));
    EXPECT_EQ(reveal.pixel(3, 99), from.pixel(3, 74));
    // Push upward at a quarter: the old scene moved 25 rows up, the new one follows below it.
    const QImage push = ComposeTransitionFrame(from, to, TSceneTransition::PushUp, 0.25);
    EXPECT_EQ(push.pixel(3, 0), from.pixel(3, 25));
    EXPECT_EQ(push.pixel(3, 74), from.pixel(3, 99));
    EXPECT_EQ(push.pixel(3, 75), to.pixel(3, 0));
    // Moving in downward at a quarter: the new scene's last 25 rows cover the top.
    const QImage moveIn = ComposeTransitionFrame(from, to, TSceneTransition::MoveInDown, 0.25);
    EXPECT_EQ(moveIn.pixel(3, 0), to.pixel(3, 75));
    EXPECT_EQ(moveIn.pixel(3, 25), from.pixel(3, 25));
    // Doors at half time: each half moved out by a quarter of the width, the new scene between.
    const QImage doors = ComposeTransitionFrame(from, to, TSceneTransition::DoorsOpenHorizontal, 0.5);
    EXPECT_EQ(doors.pixel(0, 7), from.pixel(10, 7));
    EXPECT_EQ(doors.pixel(15, 7), to.pixel(15, 7));
    EXPECT_EQ(doors.pixel(39, 7), from.pixel(29, 7));
    // A flip at a quarter shows the old scene narrowed about the middle, black at the sides.
    const QImage flip = ComposeTransitionFrame(Solid(40, 10, qRgb(255, 0, 0)), Solid(40, 10, qRgb(0, 0, 255)),
                                               TSceneTransition::FlipHorizontal, 0.25);
    EXPECT_EQ(flip.pixel(20, 5), qRgb(255, 0, 0));
    EXPECT_EQ(flip.pixel(1, 5), qRgb(0, 0, 0));
    // Without a transition and at the end the frame is the new scene.
    EXPECT_EQ(ComposeTransitionFrame(from, to, TSceneTransition::None, 0.1), to);
    EXPECT_EQ(ComposeTransitionFrame(from, to, TSceneTransition::Doorway, 1.0), to);
}

TEST(CompositorTest, ScenesDrawNodesInOrderAndFitTheFrame)
{
    TCompositorScene scene;
    scene.Size = QSize(40, 30);
    auto video = std::make_shared<TSceneNode>();
    video->FrameSource = [] { return Solid(20, 15, qRgb(0, 0, 255)); }; // scaled to the scene
    auto page = std::make_shared<TSceneNode>();
    page->Picture = Solid(40, 30, qRgba(0, 0, 0, 0));
    {
        QPainter p(&page->Picture);
        p.fillRect(0, 0, 40, 10, Qt::white);
    }
    scene.Nodes = {video, page};
    const QImage drawn = scene.Render();
    EXPECT_EQ(drawn.pixel(5, 5), qRgb(255, 255, 255));
    EXPECT_EQ(drawn.pixel(39, 29), qRgb(0, 0, 255)); // the video through the transparent page
    // A 40 × 30 scene in a 80 × 30 frame: aspect fit, black bars at the sides.
    const QImage fitted = FitSceneImage(drawn, QSize(80, 30));
    EXPECT_EQ(fitted.pixel(19, 20), qRgb(0, 0, 0));
    EXPECT_EQ(fitted.pixel(20, 20), qRgb(0, 0, 255));
    EXPECT_EQ(fitted.pixel(59, 20), qRgb(0, 0, 255));
    EXPECT_EQ(fitted.pixel(60, 20), qRgb(0, 0, 0));
}

TEST(CompositorTest, FrameClockCountsSkippedPeriodsOfTransitionsOnly)
{
    TFrameClock clock;
    const double period = TFrameClock::FramePeriodMs;
    clock.Presented(0, true);
    clock.Presented(period, true);     // on time
    clock.Presented(4 * period, true); // two periods skipped
    clock.Presented(40 * period, false); // a still picture may wait
    clock.Presented(41 * period, true);  // the wait before a transition does not count
    EXPECT_EQ(clock.PresentedFrames(), 5);
    EXPECT_EQ(clock.MissedFrames(), 2);
}

TEST(CompositorTest, ViewRunsTheAnimationAndEndsOnTheNewScene)
{
    TCompositorView view;
    view.resize(32, 18);
    auto red = std::make_shared<TCompositorScene>();
    red->Size = QSize(32, 18);
    red->Nodes.push_back(std::make_shared<TSceneNode>(TSceneNode{QString(), Solid(32, 18, qRgb(255, 0, 0)), {}}));
    auto blue = std::make_shared<TCompositorScene>();
    blue->Size = QSize(32, 18);
    blue->Nodes.push_back(std::make_shared<TSceneNode>(TSceneNode{QString(), Solid(32, 18, qRgb(0, 0, 255)), {}}));
    view.PresentScene(red, TSceneTransition::None, 0);
    EXPECT_FALSE(view.InTransition());
    EXPECT_EQ(view.CurrentFrame().pixel(3, 3), qRgb(255, 0, 0));
    view.PresentScene(blue, TSceneTransition::CrossFade, 200);
    EXPECT_TRUE(view.InTransition());
    EXPECT_EQ(view.LastDurationMs(), 200);
    QEventLoop loop;
    QTimer::singleShot(5000, &loop, &QEventLoop::quit);
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, &loop, [&] {
        if (!view.InTransition())
            loop.quit();
    });
    poll.start(5);
    loop.exec();
    EXPECT_FALSE(view.InTransition());
    EXPECT_EQ(view.CurrentFrame().pixel(3, 3), qRgb(0, 0, 255));
}

} // namespace
