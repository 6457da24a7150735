// The output compositor: scenes of pictures and video frames, presented in a widget of their own
// with an animated transition from the scene shown before, and a frame clock that counts the
// frames presented and missed. Main thread only.
#pragma once

#include <QImage>
#include <QSize>
#include <QString>
#include <QWidget>

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

class QVariantAnimation;

namespace Ui {

// The scene transitions, by their ordinal.
enum class TSceneTransition : uint8_t {
    None = 0,                // the new scene replaces the old one at once
    CrossFade = 1,
    Doorway = 2,             // the old scene opens like a door while the new one comes forward
    DoorsOpenHorizontal = 3, // the old scene splits in the middle, both halves slide out sideways
    FlipHorizontal = 4,      // the picture turns about its vertical axis
    MoveInDown = 5,          // the new scene moves in from the top, downward, over the old one
    RevealDown = 6,          // the old scene slides down and uncovers the new one
    PushUp = 7,              // the new scene comes up from the bottom and pushes the old one out
};

// The scene transition of a program transition number (the low byte of a page's transition):
// 1 cross-fade, 2 (fade-out) cross-fade, 4 flip, 9 doors, 22 reveal downward, 23 push upward,
// 26 doorway; any other number shows the page at once.
TSceneTransition SceneTransitionForEffect(int32_t effect);

// One node of a scene: a picture, or a source of frames (a video) asked at every frame. A node
// covers the whole scene, anchored at its top-left corner and scaled to the scene's size.
// Nodes are shared: a picture replaced in place shows in the scene that holds the node.
struct TSceneNode {
    QString Name;
    QImage Picture;
    std::function<QImage()> FrameSource;
};

// A scene: a size and its nodes in drawing order (the first lowest). Uncovered parts are black.
struct TCompositorScene {
    QSize Size;
    std::vector<std::shared_ptr<TSceneNode>> Nodes;
    // The scene drawn at its own size, opaque.
    QImage Render() const;
};

// A scene picture aspect-fitted into a frame of the given size (black bars around it).
QImage FitSceneImage(const QImage& scene, const QSize& frameSize);

// One frame of a transition: from and to are the old and new scene pictures at the frame's size,
// progress runs from 0 (all old) to 1 (all new). Pure: tests sample it at fixed progress values.
QImage ComposeTransitionFrame(const QImage& from, const QImage& to, TSceneTransition kind, double progress);

// Counts the frames a view presents; a gap of more than one and a half frame periods between two
// presented frames of a running transition counts the periods that were skipped as missed.
class TFrameClock {
public:
    static constexpr double FramePeriodMs = 1000.0 / 60.0;
    void Reset();
    // A frame was presented at timeMs (a monotonic clock); inTransition says whether a frame was
    // due since the last one.
    void Presented(double timeMs, bool inTransition);
    int64_t PresentedFrames() const { return FPresented; }
    int64_t MissedFrames() const { return FMissed; }

private:
    int64_t FPresented = 0;
    int64_t FMissed = 0;
    double FLastMs = -1;
};

// The widget that presents scenes. Owns its transition animation; the scenes are shared with
// whoever built them. Paints only the latest frame: the scene or transition frame of the moment.
class TCompositorView : public QWidget {
public:
    explicit TCompositorView(QWidget* parent = nullptr);
    ~TCompositorView() override;

    // Shows the scene, with the transition from the scene shown so far over durationMs (a
    // transition of 0 ms or None replaces it at once).
    void PresentScene(std::shared_ptr<TCompositorScene> scene, TSceneTransition kind, int32_t durationMs);
    const std::shared_ptr<TCompositorScene>& CurrentScene() const { return FScene; }
    bool InTransition() const;
    TSceneTransition LastKind() const { return FKind; }
    int32_t LastDurationMs() const { return FDurationMs; }
    // A node of the current scene changed (a new picture, a new video frame): repaint.
    void SceneChanged();
    // The frame that a paint would present now, at the widget's size.
    QImage CurrentFrame() const;
    TFrameClock& Clock() { return FClock; }
    // Called after every presented frame (tests and benchmarks wait on it).
    std::function<void()> OnFramePresented;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QImage SceneFrame(const TCompositorScene* scene) const;
    std::shared_ptr<TCompositorScene> FScene;
    QImage FFromFrame; // the frame shown when the running transition began
    QVariantAnimation* FAnimation = nullptr;
    TSceneTransition FKind = TSceneTransition::None;
    int32_t FDurationMs = 0;
    TFrameClock FClock;
};

} // namespace Ui
