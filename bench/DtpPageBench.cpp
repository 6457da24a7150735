// The stage monitor's page: painting a stage-like layout at 1920 × 1080 (two pictures of
// 1920 × 1080 stretched over the page, a clock, two text boxes and a marked-up text). The goal
// is under 8 ms a paint, the budget of a page change.
#include "Compat/Graphics/Bitmap.h"
#include "Compat/Graphics/GraphicsLayer.h"
#include "Compat/Graphics/QuartzCanvas.h"
#include "DTP/DtpDocument.h"

#include "BenchApplication.h"

#include <QImage>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>

namespace {

using namespace QVdtp;

void BM_DtpStagePagePaint(benchmark::State& state)
{
    const int64_t parts = state.range(0); // 1 pictures, 2 clock, 4 texts, 8 markup
    EnsureGuiApplication();
    InitializeGraphicsLayer();
    RegisterDtpClasses();
    QTemporaryDir dir;
    QStringList pictures;
    for (int i = 0; i < 2; ++i) {
        QImage img(1920, 1080, QImage::Format_RGB32);
        for (int y = 0; y < img.height(); ++y)
            for (int x = 0; x < img.width(); ++x)
                img.setPixel(x, y, qRgb((x + i * 40) & 255, y & 255, (x ^ y) & 255));
        pictures << dir.filePath(QStringLiteral("p%1.png").arg(i));
        img.save(pictures.back());
    }
    TdtpDocument doc;
    doc.SetBounds(0, 0, 1920, 1080);
    TShapeCollection& shapes = doc.CurrentPage()->Shapes();
    auto add = [&](const TClassInfo* cls, const TRect& r) {
        TShape* s = shapes.AddShape(cls);
        s->SetBounds(r);
        s->SetVisible(true);
        return s;
    };
    if (parts & 1) {
        static_cast<TBitmapShape*>(add(ClassOf<TBitmapShape>(), TRect{0, 0, 480, 540}))->SetImageFileName(pictures[0]);
        static_cast<TBitmapShape*>(add(ClassOf<TBitmapShape>(), TRect{480, 0, 960, 540}))->SetImageFileName(pictures[1]);
    }
    auto* clock = static_cast<TClockShape*>(add(ClassOf<TClockShape>(), TRect{700, 10, 950, 80}));
    clock->SetFontName(QStringLiteral("Liberation Sans"));
    clock->SetColor(clWhite);
    clock->SetVisible(parts & 2);
    for (int i = 0; i < ((parts & 4) ? 2 : 0); ++i) {
        auto* t = static_cast<TTextShape*>(add(ClassOf<TTextShape>(), TRect{20, 100 + 150 * i, 600, 230 + 150 * i}));
        t->SetFontName(QStringLiteral("Liberation Sans"));
        t->SetFontSize(32);
        t->SetColor(clWhite);
        t->SetFillColor(0x202020);
        t->SetText(QStringLiteral("Amazing grace, how sweet the sound that saved a wretch like me"));
    }
    if (parts & 8)
        static_cast<TQVHtmlTextShape*>(add(ClassOf<TQVHtmlTextShape>(), TRect{20, 420, 940, 530}))
            ->SetHTML(QStringLiteral("<font:Liberation Sans><h:40><b>Next:</b> I once was lost, but now am found"));
    doc.ZoomPageNoAspect();
    TBitmap target(1920, 1080);
    target.Canvas().BeginScene();
    doc.PaintTo(target.Canvas()); // pictures decoded once, outside the timing
    for (auto _ : state)
        doc.PaintTo(target.Canvas());
    target.Canvas().EndScene();
}
// The whole page (15), and each part alone.
BENCHMARK(BM_DtpStagePagePaint)->Arg(15)->Arg(1)->Arg(2)->Arg(4)->Arg(8)->Arg(0)->Unit(benchmark::kMillisecond);

} // namespace
