// The projector's speed goals: a page broadcast on the hub presented on the window within one
// 60 Hz frame (a cut), and a one-second cross-fade at 1920 × 1080 with the frames it missed.
// Run alone (--benchmark_filter=Projector): the windows need a widget application, which the
// other benchmarks' shared application is not.
#include "Compat/Controls/Forms.h"
#include "Compat/Graphics/Bitmap.h"
#include "Compat/Graphics/IntegerIdents.h"
#include "Core/EventCentral.h"
#include "ImageView/ImageEnView.h"
#include "Output/ProjectorForm.h"
#include "Output/SpriteView.h"
#include "Platform/Rtl/Persistent.h"
#include "Platform/Ui/Compositor.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QImage>
#include <QTimer>

#include <benchmark/benchmark.h>

#include <memory>

namespace {

// Creates the application only when none exists yet and then registers the classes once; if
// another benchmark already made a plain core application, the cast fails and the caller skips.
bool EnsureWidgetApplication()
{
    static int argc = 1;
    static char name[] = "quenvaro_bench";
    static char* argv[] = {name, nullptr};
    if (!QCoreApplication::instance()) {
        // The platform is chosen when QApplication is built, so the variable must be set before
        // it; offscreen needs no display.
        qputenv("QT_QPA_PLATFORM", "offscreen");
        new QApplication(argc, argv);
        RegisterRtlClasses();
        RegisterStreamingIdents();
        InitializeForms();
        RegisterProjectorClasses();
    }
    return qobject_cast<QApplication*>(QCoreApplication::instance()) != nullptr;
}

// Each page is one flat colour, so the work measured is presenting 1920 × 1080 pixels, not drawing
// content.
std::unique_ptr<TBitmap> FullHdPage(QRgb colour)
{
    auto b = std::make_unique<TBitmap>(1920, 1080);
    QImage image(1920, 1080, QImage::Format_ARGB32);
    image.fill(colour);
    b->FMXBitmap().Assign(image);
    return b;
}

std::unique_ptr<TPresentationFormIE> ShownProjector()
{
    std::unique_ptr<TPresentationFormIE> form(TForm::Create<TPresentationFormIE>());
    form->SetBounds(0, 0, 1920, 1080);
    form->Show();
    // The first page with a transition makes the sprite view that presents every later page.
    auto first = FullHdPage(0xFF000000);
    EventCentral().Notify(QVNotify_Presentation, QVAction_Draw, TVariant(int32_t(1)), first.get());
    // Lets the work queued by the first page run, so the sprite view exists before the caller asks
    // for its compositor.
    QCoreApplication::processEvents();
    return form;
}

void BM_ProjectorCutPresented(benchmark::State& state)
{
    if (!EnsureWidgetApplication()) {
        state.SkipWithError("needs a widget application: run with --benchmark_filter=Projector");
        return;
    }
    auto form = ShownProjector();
    Ui::TCompositorView* view = form->PresImg->SpriteView()->Compositor();
    if (!view) {
        state.SkipWithError("no compositor");
        return;
    }
    auto a = FullHdPage(0xFF204060), b = FullHdPage(0xFF604020);
    // Frames already presented during ShownProjector are taken off by counting from here.
    int64_t presentedBefore = view->Clock().PresentedFrames();
    bool flip = false;
    for (auto _ : state) {
        // Alternating a and b makes every iteration show content that differs from the frame
        // before.
        flip = !flip;
        // The 0 here, against the 1 of the cross-fade, is the cut case of the file header.
        EventCentral().Notify(QVNotify_Presentation, QVAction_Draw, TVariant(int32_t(0)), flip ? a.get() : b.get());
        view->repaint(); // presented: the paint of the latest frame
    }
    // presented is the total over all iterations; frame_ms is the 60 Hz budget, 1000 / 60 ≈ 16.7,
    // shown beside the time for comparison.
    state.counters["presented"] = double(view->Clock().PresentedFrames() - presentedBefore);
    state.counters["frame_ms"] = 1000.0 / 60.0;
}
BENCHMARK(BM_ProjectorCutPresented)->Unit(benchmark::kMillisecond);

void BM_ProjectorCrossFadeOneSecond(benchmark::State& state)
{
    if (!EnsureWidgetApplication()) {
        state.SkipWithError("needs a widget application: run with --benchmark_filter=Projector");
        return;
    }
    auto form = ShownProjector();
    Ui::TCompositorView* view = form->PresImg->SpriteView()->Compositor();
    if (!view) {
        state.SkipWithError("no compositor");
        return;
    }
    auto a = FullHdPage(0xFF204060), b = FullHdPage(0xFF604020);
    EventCentral().Notify(QVNotify_Presentation, QVAction_SetTransitionMSecs, TVariant(int32_t(1000)));
    int64_t presented = 0, missed = 0;
    bool flip = false;
    for (auto _ : state) {
        flip = !flip;
        // Resetting the clock per fade makes the frame counts read after the loop belong to this
        // fade only.
        view->Clock().Reset();
        EventCentral().Notify(QVNotify_Presentation, QVAction_Draw, TVariant(int32_t(1)), flip ? a.get() : b.get());
        QEventLoop loop;
        QTimer poll;
        // Polling every millisecond ends the loop once the transition is over; the 5000 ms single
        // shot caps an iteration that never finishes, so a stuck fade shows as about 5 s instead
        // of hanging.
        QObject::connect(&poll, &QTimer::timeout, &loop, [&] {
            if (!view->InTransition())
                loop.quit();
        });
        poll.start(1);
        QTimer::singleShot(5000, &loop, &QEventLoop::quit);
        loop.exec();
        presented += view->Clock().PresentedFrames();
        missed += view->Clock().MissedFrames();
    }
    // kAvgIterations divides the sums by the iteration count, so 180 presented frames over 3 fades
    // reports 60.
    state.counters["frames"] = benchmark::Counter(double(presented), benchmark::Counter::kAvgIterations);
    state.counters["missed"] = benchmark::Counter(double(missed), benchmark::Counter::kAvgIterations);
}
// Fixed at 3 iterations, since each lasts at least the one-second fade.
BENCHMARK(BM_ProjectorCrossFadeOneSecond)->Unit(benchmark::kMillisecond)->Iterations(3);

} // namespace
