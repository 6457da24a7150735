// The sprite scene view of the output windows: scenes of a background video and page pictures
// built node by node and presented with a transition by the compositor, the recently used
// sprites, and the background videos that stay loaded (paused) for later scenes.
// Main thread only.
#pragma once

#include "Compat/Controls/NativeViews.h"

#include <QString>

#include <cstdint>
#include <memory>
#include <vector>

class TBitmap;
class TTimer;
namespace Media {
class TLoopingVideo;
}
namespace Ui {
class TCompositorView;
struct TCompositorScene;
struct TSceneNode;
} // namespace Ui

enum class TSpriteViewTransition : uint8_t {
    None = 0, CrossFade, Doorway, DoorsOpenHorizontal, FlipHorizontal, MoveInUp, RevealDown, PushInUp
};

// A named sprite: a node that covers the scene. Owns its node (shared with the scenes that show it).
class TSpriteLibraryItem {
public:
    // From an image file (a node without picture when the file cannot be read).
    TSpriteLibraryItem(const QString& fileName, int32_t width, int32_t height);
    TSpriteLibraryItem(const QString& name, TBitmap& bitmap, int32_t width, int32_t height);
    // A new picture in the same node: scenes that hold it show it at once.
    void Replace(TBitmap& bitmap);
    const QString& FileName() const { return FFileName; }
    const std::shared_ptr<Ui::TSceneNode>& Sprite() const { return FSprite; }

private:
    QString FFileName;
    std::shared_ptr<Ui::TSceneNode> FSprite;
};

// The most recently used sprites first; names compare without regard to case.
class TSpriteLibrary {
public:
    TSpriteLibrary(int32_t width, int32_t height) : FWidth(width), FHeight(height) {}
    // The entry of the name (moved to the front), or a new one from the image file at the front;
    // entries beyond MaxCount are dropped from the end.
    TSpriteLibraryItem& GetSprite(const QString& fileName);
    // Replaces the entry of the name by one of the bitmap, at the front; no trimming.
    TSpriteLibraryItem& AddSprite(const QString& name, TBitmap& bitmap);
    int32_t Count() const { return int32_t(FItems.size()); }
    const TSpriteLibraryItem& Item(int32_t index) const { return *FItems.at(size_t(index)); }
    static constexpr int32_t MaxCount = 3;

private:
    int32_t FWidth, FHeight;
    std::vector<std::unique_ptr<TSpriteLibraryItem>> FItems;
};

// A background video and its looping player; counts its users.
class TSpriteVideoItem {
public:
    TSpriteVideoItem();
    ~TSpriteVideoItem();
    void LoadFromFile(const QString& fileName);
    void TearDown();
    void Retain() { ++FRetainCount; }
    void Release() { --FRetainCount; }
    int32_t RetainCount() const { return FRetainCount; }
    void Play();
    void Stop();
    bool Playing() const;
    bool Loop() const;
    void SetLoop(bool v);
    int64_t CurrentTime() const;
    void SetCurrentTime(int64_t time100ns);
    int64_t Duration() const;
    float Volume() const;
    void SetVolume(float v);
    const QString& FileName() const { return FFileName; }
    Media::TLoopingVideo& Player() const { return *FPlayer; }
    const std::shared_ptr<Media::TLoopingVideo>& SharedPlayer() const { return FPlayer; }
    bool FIsIncludedInNextScene = false;

private:
    std::shared_ptr<Media::TLoopingVideo> FPlayer;
    QString FFileName;
    int32_t FRetainCount = 0;
};

class TSpriteVideos {
public:
    // Compared after both names are made precomposed; -1 when none.
    int32_t Find(const QString& fileName) const;
    int32_t Count() const { return int32_t(FItems.size()); }
    TSpriteVideoItem& Item(int32_t index) const { return *FItems.at(size_t(index)); }
    TSpriteVideoItem& Add(std::unique_ptr<TSpriteVideoItem> item);
    void Delete(int32_t index) { FItems.erase(FItems.begin() + index); }

private:
    std::vector<std::unique_ptr<TSpriteVideoItem>> FItems;
};

// The control. Its native view is the compositor, made with the window handle; scenes are kept
// here, so a view made again shows the last scene. Owns the library, the videos and the timer.
class TSpriteView : public TOSXControl {
public:
    using inherited = TOSXControl;
    const TClassInfo* ClassType() const override { return ClassOf<TSpriteView>(); }
    explicit TSpriteView(TComponent* owner = nullptr);
    ~TSpriteView() override;

    void Init(int32_t width, int32_t height);
    // The size of the scenes built from now on (the view followed its image view's size).
    void SetSceneSize(int32_t width, int32_t height);
    void PrepareScene();
    void AddBitmap(const QString& name, TBitmap& bitmap);
    void AddBitmap(const QString& fileName);
    void ReplaceBitmap(const QString& name, TBitmap& bitmap);
    TSpriteVideoItem* AddVideo(const QString& fileName);
    TSpriteVideoItem* PrepareVideo(const QString& fileName);
    TSpriteVideoItem* FindVideo(const QString& fileName) const;
    void ReleaseVideo(const QString& fileName);
    // Presents the scene being built; the video of the scene plays, the clean-up tick one
    // duration later pauses the others.
    void PresentScene(TSpriteViewTransition kind, int32_t durationMSecs);
    void transitionToImage(TBitmap& bitmap);
    void SetTransition(TSpriteViewTransition kind, int32_t durationMSecs);
    TSpriteViewTransition DefaultTransition() const { return FDefaultTransition; }
    int32_t DefaultTransitionDurationMSecs() const { return FDefaultTransitionDurationMSecs; }
    // Pauses every video that is not in the scene.
    void CleanUpTick();

    // --- inspection ---
    TSpriteLibrary* SpriteLibrary() const { return FSpriteLibrary.get(); }
    TSpriteVideos& SpriteVideos() const { return *FSpriteVideos; }
    TTimer& CleanUpTimer() const { return *FTimer; }
    const std::shared_ptr<Ui::TCompositorScene>& NextScene() const { return FNextScene; }
    const std::shared_ptr<Ui::TCompositorScene>& PresentedScene() const { return FPresentedScene; }
    TSpriteViewTransition PresentedKind() const { return FPresentedKind; }
    int32_t PresentedDurationMSecs() const { return FPresentedDuration; }
    int32_t PresentCount() const { return FPresentCount; }
    // The compositor (made with the window handle; nil without one).
    Ui::TCompositorView* Compositor() const;

protected:
    void CreateWindowHandle(const TCreateParams& params) override;

private:
    void NodeChanged();
    std::shared_ptr<Ui::TCompositorScene> FNextScene, FPresentedScene;
    int32_t FSceneWidth = 0, FSceneHeight = 0;
    std::unique_ptr<TSpriteLibrary> FSpriteLibrary;
    std::unique_ptr<TSpriteVideos> FSpriteVideos;
    TTimer* FTimer = nullptr; // owned through the component ownership
    TSpriteViewTransition FDefaultTransition = TSpriteViewTransition::None;
    int32_t FDefaultTransitionDurationMSecs = 0;
    TSpriteViewTransition FPresentedKind = TSpriteViewTransition::None;
    int32_t FPresentedDuration = 0;
    int32_t FPresentCount = 0;
};
