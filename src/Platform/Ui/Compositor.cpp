/*
 * Renders scenes to images and shows them with animated transitions between them. A
 * TCompositorScene paints its nodes into one image, and TCompositorView letterboxes that image to
 * its own size. While a QVariantAnimation runs from 0 to 1, the view blends the frame shown at the
 * moment of presentation into the new scene through ComposeTransitionFrame. Each paint renders the
 * current frame afresh and reports it to TFrameClock. The clock counts presented frames and
 * estimates missed ones from the gaps between consecutive transition paints.
 */
#include "Platform/Ui/Compositor.h"

#include <QElapsedTimer>
#include <QPaintEvent>
#include <QPainter>
#include <QTransform>
#include <QVariantAnimation>

#include <algorithm>
#include <cmath>

namespace Ui {

TSceneTransition SceneTransitionForEffect(int32_t effect)
{
    // Any effect code not listed gives None, which is a cut.
    switch (effect) {
    case 1:
    case 2: // fade-out: a cross-fade rather than a cut
        return TSceneTransition::CrossFade;
    case 4:
        return TSceneTransition::FlipHorizontal;
    case 9:
        return TSceneTransition::DoorsOpenHorizontal;
    case 22:
        return TSceneTransition::RevealDown;
    case 23:
        return TSceneTransition::PushUp;
    case 26:
        return TSceneTransition::Doorway;
    default:
        return TSceneTransition::None;
    }
}

QImage TCompositorScene::Render() const
{
    // An invalid size still yields a 1×1 image, so the painter always has a target.
    QImage image(Size.isValid() ? Size : QSize(1, 1), QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::black);
    QPainter p(&image);
    p.setRenderHint(QPainter::SmoothPixmapTransform, true);
    const QRect target(QPoint(0, 0), image.size());
    for (const auto& node : Nodes) {
        if (!node)
            continue;
        // A node's FrameSource, when set, is called on every render and takes precedence over its
        // stored Picture.
        const QImage picture = node->FrameSource ? node->FrameSource() : node->Picture;
        if (picture.isNull())
            continue;
        // Pictures of another size are stretched to the full image, ignoring their proportions.
        if (picture.size() == image.size())
            p.drawImage(QPoint(0, 0), picture);
        else
            p.drawImage(target, picture);
    }
    return image;
}

QImage FitSceneImage(const QImage& scene, const QSize& frameSize)
{
    // An exact size match returns the input without repainting it.
    if (scene.size() == frameSize)
        return scene;
    QImage frame(frameSize, QImage::Format_ARGB32_Premultiplied);
    frame.fill(Qt::black);
    if (scene.isNull() || scene.width() <= 0 || scene.height() <= 0)
        return frame;
    // Letterboxed: a 200×100 scene in a 100×100 frame becomes 100×50 at y 25, with black bars
    // above and below.
    const QSize fitted = scene.size().scaled(frameSize, Qt::KeepAspectRatio);
    const QRect target(QPoint((frameSize.width() - fitted.width()) / 2, (frameSize.height() - fitted.height()) / 2),
                       fitted);
    QPainter p(&frame);
    p.setRenderHint(QPainter::SmoothPixmapTransform, true);
    p.drawImage(target, scene);
    return frame;
}

QImage ComposeTransitionFrame(const QImage& from, const QImage& to, TSceneTransition kind, double progress)
{
    const double t = std::clamp(progress, 0.0, 1.0);
    // The frame takes the new scene's size; the caller passes a from image already fitted to it.
    const QSize size = to.size();
    if (kind == TSceneTransition::None || t >= 1.0)
        return to;
    QImage frame(size, QImage::Format_ARGB32_Premultiplied);
    frame.fill(Qt::black);
    QPainter p(&frame);
    p.setRenderHint(QPainter::SmoothPixmapTransform, true);
    const int w = size.width(), h = size.height();
    switch (kind) {
    case TSceneTransition::CrossFade:
        p.drawImage(0, 0, from);
        // The new scene is drawn over the old one at opacity t, so at t 0.25 it shows at a quarter
        // strength.
        p.setOpacity(t);
        p.drawImage(0, 0, to);
        break;
    case TSceneTransition::Doorway: {
        // The new scene grows from three quarters to full size behind the two opening halves.
        const double scale = 0.75 + 0.25 * t;
        const QSizeF grown(w * scale, h * scale);
        p.drawImage(QRectF(QPointF((w - grown.width()) / 2, (h - grown.height()) / 2), grown), to);
        // An odd width makes the right half one pixel wider: w 101 gives halves of 50 and 51.
        const int half = w / 2;
        const double shift = t * half;
        p.drawImage(QRectF(-shift, 0, half, h), from, QRectF(0, 0, half, h));
        p.drawImage(QRectF(half + shift, 0, w - half, h), from, QRectF(half, 0, w - half, h));
        break;
    }
    case TSceneTransition::DoorsOpenHorizontal: {
        p.drawImage(0, 0, to);
        const int half = w / 2;
        // Each half slides up to w - half, which clears the frame at t 1; with w 100 at t 0.5,
        // each half is 25 pixels out.
        const int shift = int(std::lround(t * (w - half)));
        p.drawImage(QPoint(-shift, 0), from, QRect(0, 0, half, h));
        p.drawImage(QPoint(half + shift, 0), from, QRect(half, 0, w - half, h));
        break;
    }
    case TSceneTransition::FlipHorizontal: {
        // The first half turns the old scene edge-on, the second half turns the new one face-on.
        const double c = std::cos(t * M_PI);
        const QImage& side = t < 0.5 ? from : to;
        QTransform turn;
        // The scale is applied about the vertical centre line, so the image narrows towards the
        // middle.
        turn.translate(w / 2.0, 0).scale(std::max(std::abs(c), 1e-3), 1).translate(-w / 2.0, 0);
        p.setTransform(turn);
        p.drawImage(0, 0, side);
        break;
    }
    case TSceneTransition::MoveInDown:
        p.drawImage(0, 0, from);
        // The new scene starts one full height above the frame and slides down over the old one.
        p.drawImage(0, int(std::lround((t - 1.0) * h)), to);
        break;
    case TSceneTransition::RevealDown:
        p.drawImage(0, 0, to);
        p.drawImage(0, int(std::lround(t * h)), from);
        break;
    case TSceneTransition::PushUp: {
        // Both scenes move up together by t·h, so the top of the new scene always meets the bottom
        // of the old one.
        const int offset = int(std::lround(t * h));
        p.drawImage(0, -offset, from);
        p.drawImage(0, h - offset, to);
        break;
    }
    case TSceneTransition::None:
        break;
    }
    return frame;
}

void TFrameClock::Reset()
{
    FPresented = FMissed = 0;
    // -1 means there is no previous transition frame to measure a gap from.
    FLastMs = -1;
}

void TFrameClock::Presented(double timeMs, bool inTransition)
{
    ++FPresented;
    // Gaps are measured only between consecutive transition frames; a paint outside a transition
    // resets the reference.
    if (inTransition && FLastMs >= 0) {
        const double gap = timeMs - FLastMs;
        // A gap over 1.5 periods adds the rounded number of periods minus one. With a period of
        // 16.7 ms, a 50 ms gap rounds to 3 periods and adds 2 missed frames.
        if (gap > 1.5 * FramePeriodMs)
            FMissed += int64_t(std::floor(gap / FramePeriodMs + 0.5)) - 1;
    }
    FLastMs = inTransition ? timeMs : -1;
}

namespace {
double MonotonicMs()
{
    // One timer, started on the first call and shared by every view, gives monotonic milliseconds.
    static QElapsedTimer timer = [] {
        QElapsedTimer t;
        t.start();
        return t;
    }();
    return double(timer.nsecsElapsed()) / 1e6;
}
} // namespace

TCompositorView::TCompositorView(QWidget* parent) : QWidget(parent)
{
    // Every paint covers the whole widget, so Qt need not clear the background first.
    setAttribute(Qt::WA_OpaquePaintEvent);
    setAutoFillBackground(false);
    FAnimation = new QVariantAnimation(this);
    FAnimation->setStartValue(0.0);
    FAnimation->setEndValue(1.0);
    connect(FAnimation, &QVariantAnimation::valueChanged, this, [this] { update(); });
    // When the animation ends, the old frame is dropped and later paints show only the new scene.
    connect(FAnimation, &QVariantAnimation::finished, this, [this] {
        FFromFrame = QImage();
        update();
    });
}

TCompositorView::~TCompositorView() = default;

QImage TCompositorView::SceneFrame(const TCompositorScene* scene) const
{
    // An empty widget still renders a 1×1 frame.
    const QSize frameSize = size().isEmpty() ? QSize(1, 1) : size();
    if (!scene) {
        QImage black(frameSize, QImage::Format_ARGB32_Premultiplied);
        black.fill(Qt::black);
        return black;
    }
    return FitSceneImage(scene->Render(), frameSize);
}

void TCompositorView::PresentScene(std::shared_ptr<TCompositorScene> scene, TSceneTransition kind, int32_t durationMs)
{
    // A transition that starts while another runs starts from the frame shown at this moment.
    const QImage shown = CurrentFrame();
    FAnimation->stop();
    FScene = std::move(scene);
    FKind = kind;
    FDurationMs = durationMs;
    FFromFrame = QImage();
    // A None kind or a duration of zero or less makes the change an immediate cut.
    if (kind != TSceneTransition::None && durationMs > 0) {
        FFromFrame = shown;
        FAnimation->setDuration(durationMs);
        // Clears the clock's last time, so the gap before the first transition paint is not
        // counted as missed.
        FClock.Presented(MonotonicMs(), false); // the transition's frames count from here
        FAnimation->start();
    }
    update();
}

bool TCompositorView::InTransition() const { return FAnimation->state() == QAbstractAnimation::Running; }

void TCompositorView::SceneChanged() { update(); }

QImage TCompositorView::CurrentFrame() const
{
    QImage to = SceneFrame(FScene.get());
    // With no running transition or no captured old frame, the new scene is shown alone.
    if (!InTransition() || FFromFrame.isNull())
        return to;
    // The old frame is fitted again because the widget may have been resized since it was
    // captured.
    const QImage from = FitSceneImage(FFromFrame, to.size());
    return ComposeTransitionFrame(from, to, FKind, FAnimation->currentValue().toDouble());
}

void TCompositorView::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.drawImage(QPoint(0, 0), CurrentFrame());
    p.end();
    // The paint counts as a transition frame only while the animation runs, so the final paint
    // after it ends resets the gap reference.
    FClock.Presented(MonotonicMs(), InTransition());
    if (OnFramePresented)
        OnFramePresented();
}

} // namespace Ui
