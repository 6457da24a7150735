// The sprite scene view under the image view: transitions handed to the compositor, scenes with
// a background video and "TextLayer", the sprite library and the clean-up tick.
#include "Output/SpriteView.h"

#include "Compat/Controls/TimerComponent.h"
#include "ImageView/ImageEnView.h"
#include "Platform/Media/LoopingVideo.h"
#include "Platform/Ui/Compositor.h"
#include "Presentation/Projector/ProjectorTestSupport.h"

#include <QDir>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <memory>

using namespace TestSupport;

namespace {

class SpriteViewTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { RegisterProjectorTestClasses(); }
    void SetUp() override
    {
        view = std::make_unique<TImageEnView>();
        view->SetBounds(0, 0, 320, 180);
        Page(0xFF102030);
    }
    void Page(QRgb colour)
    {
        std::unique_ptr<TBitmap> b(NewSolid(320, 180, colour));
        view->Layer(0).EnsureIEBitmap().Assign(b.get());
    }
    // The projector's order: prepare, put the page, update, run.
    void ShowPage(QRgb colour, int effect, int ms)
    {
        view->SetLayersCurrent(0);
        view->PrepareTransition();
        Page(colour);
        view->Update();
        view->RunTransition(effect, ms);
    }
    TSpriteView& Sprites() { return *view->SpriteView(); }
    std::unique_ptr<TImageEnView> view;
};

TEST_F(SpriteViewTest, RunTransitionPresentsTheMappedKindAndDuration)
{
    view->PrepareTransition();
    TSpriteView* first = view->SpriteView();
    ASSERT_NE(first, nullptr);
    view->PrepareTransition();
    EXPECT_EQ(view->SpriteView(), first); // made once
    EXPECT_EQ(first->Owner(), view.get());

    struct Row {
        int effect, ms;
        TSpriteViewTransition kind;
    };
    const Row rows[] = {
        {22, 1000, TSpriteViewTransition::RevealDown},
        {2, 1536, TSpriteViewTransition::CrossFade}, // fade-out is a cross-fade, not a cut
        {1, 700, TSpriteViewTransition::CrossFade},
        {9, 500, TSpriteViewTransition::DoorsOpenHorizontal},
        {23, 500, TSpriteViewTransition::PushInUp},
        {7, 500, TSpriteViewTransition::None},
    };
    for (const Row& r : rows) {
        const int before = Sprites().PresentCount();
        ShowPage(0xFF000000u + uint32_t(r.effect), r.effect, r.ms);
        EXPECT_EQ(Sprites().PresentCount(), before + 1) << r.effect;
        EXPECT_EQ(int(Sprites().PresentedKind()), int(r.kind)) << r.effect;
        EXPECT_EQ(Sprites().PresentedDurationMSecs(), r.ms) << r.effect;
        // The presented scene holds the page as composed.
        const auto& scene = Sprites().PresentedScene();
        ASSERT_EQ(scene->Nodes.size(), 1u);
        EXPECT_EQ(scene->Nodes[0]->Picture.pixel(5, 5), 0xFF000000u + uint32_t(r.effect));
    }
    // transitionToImage twice left one unnamed sprite in the library.
    int unnamed = 0;
    for (int i = 0; i < Sprites().SpriteLibrary()->Count(); ++i)
        unnamed += Sprites().SpriteLibrary()->Item(i).FileName().isEmpty();
    EXPECT_EQ(unnamed, 1);
}

TEST_F(SpriteViewTest, AnUpdateHandsThePictureOverAtOnce)
{
    ShowPage(0xFF0000FF, 1, 800);
    const int before = Sprites().PresentCount();
    Page(0xFF00FF00);
    view->Update();
    EXPECT_EQ(Sprites().PresentCount(), before + 1);
    EXPECT_EQ(int(Sprites().PresentedKind()), 0);
    EXPECT_EQ(Sprites().PresentedDurationMSecs(), 0);
    EXPECT_EQ(Sprites().PresentedScene()->Nodes[0]->Picture.pixel(1, 1), 0xFF00FF00u);
}

TEST(SpriteLibraryTest, KeepsThreeRecentFilesAndOneEntryPerName)
{
    RegisterProjectorTestClasses();
    QTemporaryDir dir;
    QStringList files;
    for (int i = 0; i < 4; ++i) {
        files << dir.filePath(QStringLiteral("p%1.png").arg(i));
        QImage image(4, 4, QImage::Format_ARGB32);
        image.fill(qRgb(i * 60, 0, 0));
        ASSERT_TRUE(image.save(files.last()));
    }
    TSpriteLibrary library(16, 9);
    library.GetSprite(files[0]);
    library.GetSprite(files[1]);
    library.GetSprite(files[2]);
    ASSERT_EQ(library.Count(), 3);
    // A hit on the second entry moves it to the front and drops nothing.
    TSpriteLibraryItem& hit = library.GetSprite(files[1].toUpper());
    EXPECT_EQ(&hit, &library.Item(0));
    EXPECT_EQ(library.Item(0).FileName(), files[1]);
    EXPECT_EQ(library.Count(), 3);
    EXPECT_EQ(qRed(hit.Sprite()->Picture.pixel(0, 0)), 60);
    // A fourth name drops the least recently used (files[0]).
    library.GetSprite(files[3]);
    ASSERT_EQ(library.Count(), 3);
    EXPECT_EQ(library.Item(0).FileName(), files[3]);
    for (int i = 0; i < 3; ++i)
        EXPECT_NE(library.Item(i).FileName(), files[0]);
    // Names compare without regard to case; AddSprite replaces and does not trim.
    std::unique_ptr<TBitmap> b(NewSolid(2, 2, 0xFFFFFFFF));
    library.AddSprite(QStringLiteral("TextLayer"), *b);
    library.AddSprite(QStringLiteral("textlayer"), *b);
    EXPECT_EQ(library.Count(), 4);
    EXPECT_EQ(library.Item(0).FileName(), QStringLiteral("textlayer"));
}

// A short test clip made by ffmpeg's test source; empty when ffmpeg is missing.
QString MakeClip(const QTemporaryDir& dir, const QString& name, double seconds)
{
    const QString ffmpeg = QStandardPaths::findExecutable(QStringLiteral("ffmpeg"));
    if (ffmpeg.isEmpty())
        return {};
    const QString file = dir.filePath(name);
    QProcess p;
    p.start(ffmpeg, {QStringLiteral("-loglevel"), QStringLiteral("error"), QStringLiteral("-y"), QStringLiteral("-f"),
                     QStringLiteral("lavfi"), QStringLiteral("-i"),
                     QStringLiteral("testsrc=duration=%1:size=160x90:rate=25").arg(seconds), QStringLiteral("-pix_fmt"),
                     QStringLiteral("yuv420p"), file});
    if (!p.waitForFinished(60000) || p.exitCode() != 0)
        return {};
    return file;
}

TEST_F(SpriteViewTest, BackgroundVideoScenesKeepTheVideoAndReplaceOnlyTheTextLayer)
{
    QTemporaryDir dir;
    const QString a = MakeClip(dir, QStringLiteral("a.mp4"), 1);
    const QString b = MakeClip(dir, QStringLiteral("b.mp4"), 1);
    if (a.isEmpty() || b.isEmpty())
        GTEST_SKIP() << "ffmpeg is not installed (Debian package ffmpeg)";

    // First page with video A: a new scene of the video and "TextLayer", with the transition.
    view->SetNextBGVideo(a);
    ShowPage(BGVideoKeyPixel, 1, 400);
    ASSERT_EQ(Sprites().PresentedScene()->Nodes.size(), 2u);
    EXPECT_TRUE(bool(Sprites().PresentedScene()->Nodes[0]->FrameSource));
    EXPECT_EQ(Sprites().PresentedScene()->Nodes[1]->Name, QStringLiteral("TextLayer"));
    EXPECT_EQ(int(Sprites().PresentedKind()), 1);
    TSpriteVideoItem* itemA = Sprites().FindVideo(a);
    ASSERT_NE(itemA, nullptr);
    EXPECT_TRUE(itemA->Playing()); // the scene's video plays
    // The key colour of the page turned transparent: the video shows there.
    EXPECT_EQ(qAlpha(Sprites().PresentedScene()->Nodes[1]->Picture.pixel(3, 3)), 0);

    // Next page, same video: only "TextLayer" changes, no new scene.
    const int presented = Sprites().PresentCount();
    const auto scene = Sprites().PresentedScene();
    ShowPage(0xFFFFFFFF, 1, 400);
    EXPECT_EQ(Sprites().PresentCount(), presented);
    EXPECT_EQ(Sprites().PresentedScene(), scene);
    EXPECT_EQ(scene->Nodes[1]->Picture.pixel(3, 3), 0xFFFFFFFFu);

    // Video B, then a page without video: new scenes with the transition; the tick pauses what
    // is not in the scene.
    view->SetNextBGVideo(b);
    ShowPage(BGVideoKeyPixel, 22, 300);
    EXPECT_EQ(Sprites().PresentCount(), presented + 1);
    TSpriteVideoItem* itemB = Sprites().FindVideo(b);
    ASSERT_NE(itemB, nullptr);
    EXPECT_TRUE(itemB->Playing());
    Sprites().CleanUpTick();
    EXPECT_FALSE(itemA->Playing());
    EXPECT_TRUE(itemB->Playing());
    view->SetNextBGVideo(QString());
    ShowPage(0xFF00FF00, 23, 300);
    EXPECT_EQ(Sprites().PresentCount(), presented + 2);
    EXPECT_EQ(Sprites().PresentedScene()->Nodes.size(), 1u);
    EXPECT_EQ(int(Sprites().PresentedKind()), 7);
    EXPECT_TRUE(Sprites().CleanUpTimer().Enabled());
    EXPECT_EQ(Sprites().CleanUpTimer().Interval(), 300);
    ASSERT_TRUE(ServeUntil([&] { return !itemB->Playing(); }, 10000)); // the tick, one duration later
    EXPECT_FALSE(Sprites().CleanUpTimer().Enabled());
    EXPECT_EQ(Sprites().SpriteVideos().Count(), 2); // paused, still loaded

    // Users: one release frees an item of one user; an unknown name does nothing.
    Sprites().ReleaseVideo(QStringLiteral("/no/such.mp4"));
    Sprites().ReleaseVideo(a);
    EXPECT_EQ(Sprites().FindVideo(a), nullptr);
    EXPECT_EQ(Sprites().SpriteVideos().Count(), 1);
}

TEST(LoopingVideoTest, DurationMatchesFfprobeAndFramesArrive)
{
    QTemporaryDir dir;
    const QString clip = MakeClip(dir, QStringLiteral("clip.mp4"), 2);
    const QString ffprobe = QStandardPaths::findExecutable(QStringLiteral("ffprobe"));
    if (clip.isEmpty() || ffprobe.isEmpty())
        GTEST_SKIP() << "ffmpeg is not installed (Debian package ffmpeg)";
    QProcess p;
    p.start(ffprobe, {QStringLiteral("-v"), QStringLiteral("error"), QStringLiteral("-show_entries"),
                      QStringLiteral("format=duration"), QStringLiteral("-of"),
                      QStringLiteral("default=noprint_wrappers=1:nokey=1"), clip});
    ASSERT_TRUE(p.waitForFinished(30000));
    const double probed = p.readAllStandardOutput().trimmed().toDouble();
    ASSERT_GT(probed, 1.5);

    Media::TLoopingVideo video;
    video.LoadFromFile(clip);
    video.SetVolume(0);
    video.Play();
    ASSERT_TRUE(ServeUntil([&] { return video.Duration() > 0 && video.FrameCount() > 3; }, 20000)) << video.Error().toStdString();
    // Milliseconds in 100-ns units, as the player reports them.
    EXPECT_NEAR(double(video.Duration()) / 1e7, probed, 0.001);
    EXPECT_FALSE(video.LatestFrame().isNull());
    video.Stop();
    EXPECT_FALSE(video.Playing());
}

} // namespace
