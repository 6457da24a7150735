// The projector window on a real X server (a private Xvfb): the screen as ImageMagick's import
// reads it equals the page sent, pixel for pixel, inside the borders; a background video runs
// under the page's key colour.
#include "Output/ProjectorForm.h"

#include "ImageView/ImageEnView.h"
#include "Output/SpriteView.h"
#include "Platform/Ui/Compositor.h"
#include "Platform/Media/LoopingVideo.h"
#include "Platform/Ui/ChildProcess.h"
#include "Platform/Ui/Form.h"
#include "Presentation/Projector/ProjectorTestSupport.h"

#include <QDir>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QWidget>
#include <QWindow>

#include <gtest/gtest.h>

#include <memory>

using namespace TestSupport;

namespace {

// The whole X screen as import reads it (null when it could not).
QImage Screenshot(const QString& file)
{
    const TToolResult r = RunToolServingEvents(QStringLiteral("import"),
                                               {QStringLiteral("-window"), QStringLiteral("root"), file}, 30000);
    if (!r.Finished || r.ExitCode != 0)
        return {};
    return QImage(file).convertToFormat(QImage::Format_RGB32);
}

std::unique_ptr<TPresentationFormIE> ShownFullScreen()
{
    RegisterProjectorTestClasses();
    std::unique_ptr<TPresentationFormIE> form(TForm::Create<TPresentationFormIE>());
    EventCentral().Notify(QVNotify_Presentation, QVAction_Monitor, TVariant(int32_t(0)));
    EventCentral().Notify(QVNotify_Presentation, QVAction_Borders, TVariant(QStringLiteral("10, 20, 30, 40")));
    EventCentral().Notify(QVNotify_Presentation, QVAction_Visible, TVariant(true));
    ServeUntil([&] { return form->Window().Widget()->windowHandle() && form->Window().Widget()->windowHandle()->isExposed(); }, 10000);
    ServeUntil([] { return false; }, 300);
    return form;
}

TEST(ProjectorXChild, ScreenshotInsideTheBordersIsThePageSent)
{
    if (!IsChild())
        GTEST_SKIP() << "runs in a child on Xvfb";
    auto form = ShownFullScreen();
    ASSERT_EQ(form->BoundsRect(), (TRect{0, 0, 1024, 768}));
    const int w = form->PresImg->Width(), h = form->PresImg->Height();
    ASSERT_EQ(w, 1024 - 40);
    ASSERT_EQ(h, 768 - 60);
    QImage pattern(w, h, QImage::Format_ARGB32);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            pattern.setPixel(x, y, qRgb(x & 255, y & 255, (x * 7 + y * 3) & 255));
    std::unique_ptr<TBitmap> page(new TBitmap(w, h));
    page->FMXBitmap().Assign(pattern);
    EventCentral().Notify(QVNotify_Presentation, QVAction_Draw, TVariant(int32_t(0)), page.get());
    ServeUntil([] { return false; }, 500);

    QTemporaryDir dir;
    const QImage shot = Screenshot(dir.filePath(QStringLiteral("screen.png")));
    ASSERT_FALSE(shot.isNull());
    ASSERT_EQ(shot.size(), QSize(1024, 768));
    int64_t differences = 0;
    QString first;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            if ((shot.pixel(10 + x, 20 + y) & 0xFFFFFF) != (pattern.pixel(x, y) & 0xFFFFFF)) {
                if (!differences++)
                    first = QStringLiteral("(%1, %2): %3 instead of %4").arg(x).arg(y)
                                .arg(shot.pixel(10 + x, 20 + y), 0, 16).arg(pattern.pixel(x, y), 0, 16);
            }
    EXPECT_EQ(differences, 0) << first.toStdString();
    // The bands are black.
    for (QPoint p : {QPoint(5, 400), QPoint(500, 10), QPoint(1000, 400), QPoint(500, 740)})
        EXPECT_EQ(shot.pixel(p) & 0xFFFFFF, 0u) << p.x() << "," << p.y();
}

TEST(ProjectorXChild, BackgroundVideoLoopsUnderTheKeyColour)
{
    if (!IsChild())
        GTEST_SKIP() << "runs in a child on Xvfb";
    QTemporaryDir dir;
    const QString clip = dir.filePath(QStringLiteral("clip.mp4"));
    QProcess ffmpeg;
    ffmpeg.start(QStandardPaths::findExecutable(QStringLiteral("ffmpeg")),
                 {QStringLiteral("-loglevel"), QStringLiteral("error"), QStringLiteral("-y"), QStringLiteral("-f"),
                  QStringLiteral("lavfi"), QStringLiteral("-i"), QStringLiteral("testsrc=duration=1:size=320x240:rate=25"),
                  QStringLiteral("-pix_fmt"), QStringLiteral("yuv420p"), clip});
    ASSERT_TRUE(ffmpeg.waitForFinished(60000) && ffmpeg.exitCode() == 0);

    auto form = ShownFullScreen();
    const int w = form->PresImg->Width(), h = form->PresImg->Height();
    // The page: the lower half in the key colour (the video shows there, with the test source's
    // moving gradient), the upper half white.
    QImage pageImage(w, h, QImage::Format_ARGB32);
    pageImage.fill(0xFFFFFFFF);
    for (int y = h / 2; y < h; ++y)
        for (int x = 0; x < w; ++x)
            pageImage.setPixel(x, y, BGVideoKeyPixel);
    std::unique_ptr<TBitmap> page(new TBitmap(w, h));
    page->FMXBitmap().Assign(pageImage);
    EventCentral().Notify(QVNotify_Presentation, QVAction_SetTransitionMSecs, TVariant(int32_t(100)));
    EventCentral().Notify(QVNotify_Presentation, QVAction_BGVideoPrepare, TVariant(clip));
    EventCentral().Notify(QVNotify_Presentation, QVAction_Draw, TVariant(int32_t(1)), page.get());
    TSpriteVideoItem* video = form->PresImg->SpriteView()->FindVideo(clip);
    ASSERT_NE(video, nullptr);
    ASSERT_TRUE(ServeUntil([&] { return video->Player().FrameCount() > 5; }, 20000)) << video->Player().Error().toStdString();
    // Longer than the clip: it loops.
    ServeUntil([] { return false; }, 1500);
    const int64_t framesBefore = video->Player().FrameCount();
    const QImage a = Screenshot(dir.filePath(QStringLiteral("a.png")));
    ServeUntil([] { return false; }, 400);
    const QImage b = Screenshot(dir.filePath(QStringLiteral("b.png")));
    ASSERT_FALSE(a.isNull());
    ASSERT_FALSE(b.isNull());
    EXPECT_TRUE(video->Playing());
    EXPECT_GT(video->Player().FrameCount(), framesBefore);
    // Moving pixels in the key area; the page's white below stays.
    int64_t moved = 0;
    for (int y = 20 + h / 2 + 10; y < 20 + h - 10; y += 3)
        for (int x = 20; x < 10 + w - 10; x += 3)
            moved += a.pixel(x, y) != b.pixel(x, y);
    EXPECT_GT(moved, 50);
    if (moved <= 50 && qEnvironmentVariableIsSet("QV_PROJECTOR_SHOTS")) {
        a.save(QDir::temp().filePath(QStringLiteral("projector-a.png")));
        b.save(QDir::temp().filePath(QStringLiteral("projector-b.png")));
    }
    EXPECT_EQ(a.pixel(500, 40) & 0xFFFFFF, 0xFFFFFFu);
    EXPECT_EQ(b.pixel(500, 40) & 0xFFFFFF, 0xFFFFFFu);
    // Not the key colour itself: the video replaced it.
    EXPECT_NE(a.pixel(500, 20 + h - 100) & 0xFFFFFF, BGVideoKeyPixel & 0xFFFFFF);
}

TEST(ProjectorXTest, UnderXvfb)
{
    for (const char* tool : {"import", "ffmpeg"})
        if (QStandardPaths::findExecutable(QString::fromLatin1(tool)).isEmpty())
            GTEST_SKIP() << tool << " is not installed (Debian packages imagemagick, ffmpeg)";
    TXvfb xvfb;
    if (xvfb.Display().isEmpty())
        GTEST_SKIP() << xvfb.Reason().toStdString();
    // The video frames are converted through the X server's OpenGL driver, which the player loads
    // and unloads again: what it leaks has no module name left to suppress, so the child runs
    // without the leak check (the same code runs with it on the offscreen platform).
    QProcessEnvironment env;
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
    env.insert(QStringLiteral("DISPLAY"), xvfb.Display());
    env.insert(QStringLiteral("ASAN_OPTIONS"), QStringLiteral("detect_leaks=0:intercept_tls_get_addr=0"));
    const TChildResult r = RunSelf(QStringLiteral("ProjectorXChild.*"), env);
    EXPECT_EQ(r.ExitCode, 0) << r.Output.toStdString();
    EXPECT_TRUE(r.Output.contains(QStringLiteral("[  PASSED  ] 2 tests"))) << r.Output.toStdString();
}

} // namespace
