/*
 * Builds compositor scenes for the sprite view and presents them. A scene starts with
 * PrepareScene, or lazily on the first AddBitmap or AddVideo. Picture nodes come from a sprite
 * library that keeps the most recently used entries first. Video nodes pull frames from looping
 * players whose items count their users through PrepareVideo and ReleaseVideo. PresentScene hands
 * the scene to the compositor, plays the videos flagged for it and arms a one-shot timer whose
 * CleanUpTick pauses every other video.
 */
#include "Output/SpriteView.h"

#include "Compat/Controls/TimerComponent.h"
#include "Compat/Graphics/Bitmap.h"
#include "Platform/Media/LoopingVideo.h"
#include "Platform/Ui/Compositor.h"

#include <QFileInfo>

namespace {

QImage PictureOf(TBitmap& bitmap)
{
    bitmap.ScanLineDone();
    return bitmap.ToImage().convertToFormat(QImage::Format_ARGB32_Premultiplied);
}

} // namespace

// --- TSpriteLibraryItem ---

TSpriteLibraryItem::TSpriteLibraryItem(const QString& fileName, int32_t, int32_t)
    : FFileName(fileName), FSprite(std::make_shared<Ui::TSceneNode>())
{
    // The name is set before loading, so a picture that fails to load still gives a named node
    // with no picture.
    FSprite->Name = fileName;
    try {
        TBitmap picture;
        picture.LoadFromFile(fileName);
        FSprite->Picture = PictureOf(picture);
    } catch (const Exception&) {
        // A picture that cannot be read gives an empty sprite, as a missing texture would.
    }
}

TSpriteLibraryItem::TSpriteLibraryItem(const QString& name, TBitmap& bitmap, int32_t, int32_t)
    : FFileName(name), FSprite(std::make_shared<Ui::TSceneNode>())
{
    FSprite->Name = name;
    FSprite->Picture = PictureOf(bitmap);
}

void TSpriteLibraryItem::Replace(TBitmap& bitmap) { FSprite->Picture = PictureOf(bitmap); }

// --- TSpriteLibrary ---

TSpriteLibraryItem& TSpriteLibrary::GetSprite(const QString& fileName)
{
    // The name is matched without regard to case, and a hit moves to the front: [a,b,c] with
    // GetSprite("B") becomes [b,a,c]. A miss loads a new item at the front and trims the end, so
    // [a,b,c] plus "d" becomes [d,a,b].
    for (size_t i = 0; i < FItems.size(); ++i) {
        if (FItems[i]->FileName().compare(fileName, Qt::CaseInsensitive) == 0) {
            if (i > 0) {
                auto item = std::move(FItems[i]);
                FItems.erase(FItems.begin() + long(i));
                FItems.insert(FItems.begin(), std::move(item));
            }
            return *FItems.front();
        }
    }
    FItems.insert(FItems.begin(), std::make_unique<TSpriteLibraryItem>(fileName, FWidth, FHeight));
    while (FItems.size() > size_t(MaxCount))
        FItems.pop_back();
    return *FItems.front();
}

TSpriteLibraryItem& TSpriteLibrary::AddSprite(const QString& name, TBitmap& bitmap)
{
    // At most one entry is removed, and nothing is trimmed: [a,b,c] with AddSprite("x") becomes
    // [x,a,b,c] until the next miss in GetSprite.
    for (size_t i = 0; i < FItems.size(); ++i) {
        if (FItems[i]->FileName().compare(name, Qt::CaseInsensitive) == 0) {
            FItems.erase(FItems.begin() + long(i));
            break;
        }
    }
    FItems.insert(FItems.begin(), std::make_unique<TSpriteLibraryItem>(name, bitmap, FWidth, FHeight));
    return *FItems.front();
}

// --- TSpriteVideoItem ---

TSpriteVideoItem::TSpriteVideoItem() : FPlayer(std::make_shared<Media::TLoopingVideo>()) {}
TSpriteVideoItem::~TSpriteVideoItem() { TearDown(); }

void TSpriteVideoItem::LoadFromFile(const QString& fileName)
{
    // The previous file's name is cleared before loading, so a load that fails still leaves
    // FileName set to the new file.
    TearDown();
    FFileName = fileName;
    FPlayer->LoadFromFile(fileName);
}

void TSpriteVideoItem::TearDown()
{
    FPlayer->TearDown();
    FFileName.clear();
}

void TSpriteVideoItem::Play() { FPlayer->Play(); }
void TSpriteVideoItem::Stop() { FPlayer->Stop(); }
bool TSpriteVideoItem::Playing() const { return FPlayer->Playing(); }
bool TSpriteVideoItem::Loop() const { return FPlayer->Loop(); }
void TSpriteVideoItem::SetLoop(bool v) { FPlayer->SetLoop(v); }
int64_t TSpriteVideoItem::CurrentTime() const { return FPlayer->CurrentTime(); }
void TSpriteVideoItem::SetCurrentTime(int64_t time100ns) { FPlayer->SetCurrentTime(time100ns); }
int64_t TSpriteVideoItem::Duration() const { return FPlayer->Duration(); }
float TSpriteVideoItem::Volume() const { return FPlayer->Volume(); }
void TSpriteVideoItem::SetVolume(float v) { FPlayer->SetVolume(v); }

// --- TSpriteVideos ---

int32_t TSpriteVideos::Find(const QString& fileName) const
{
    // Both sides are normalized to NFC, so decomposed and precomposed spellings of the same name
    // match. Unlike the sprite library, case still counts here.
    const QString wanted = fileName.normalized(QString::NormalizationForm_C);
    for (size_t i = 0; i < FItems.size(); ++i)
        if (FItems[i]->FileName().normalized(QString::NormalizationForm_C) == wanted)
            return int32_t(i);
    return -1;
}

TSpriteVideoItem& TSpriteVideos::Add(std::unique_ptr<TSpriteVideoItem> item)
{
    // Items are held through unique_ptr, so the returned reference stays valid when the vector
    // grows; only Delete invalidates it.
    FItems.push_back(std::move(item));
    return *FItems.back();
}

// --- TSpriteView ---

TSpriteView::TSpriteView(TComponent* owner) : TOSXControl(owner), FSpriteVideos(std::make_unique<TSpriteVideos>())
{
    // The timer stays off until PresentScene arms it.
    FTimer = new TTimer(this);
    FTimer->SetEnabled(false);
    FTimer->OnTimer = [this](TObject*) { CleanUpTick(); };
}

TSpriteView::~TSpriteView()
{
    // The scenes may still ask the players for frames: they go before the players.
    FNextScene.reset();
    FPresentedScene.reset();
    // Presenting nothing makes the compositor let go of the scene it was showing.
    if (auto* view = Compositor())
        view->PresentScene(nullptr, Ui::TSceneTransition::None, 0);
}

void TSpriteView::CreateWindowHandle(const TCreateParams& params)
{
    inherited::CreateWindowHandle(params);
    auto* view = new Ui::TCompositorView();
    // Each new window handle gets a fresh compositor view.
    SetView(view);
    // A view made again shows the scene of the moment.
    if (FPresentedScene)
        view->PresentScene(FPresentedScene, Ui::TSceneTransition::None, 0);
}

// Returns null until CreateWindowHandle has set the view.
Ui::TCompositorView* TSpriteView::Compositor() const { return static_cast<Ui::TCompositorView*>(NSControl()); }

void TSpriteView::Init(int32_t width, int32_t height)
{
    // The scene being built is dropped and the sprite cache is replaced, but the videos and the
    // presented scene stay.
    FNextScene.reset();
    FSceneWidth = width;
    FSceneHeight = height;
    FSpriteLibrary = std::make_unique<TSpriteLibrary>(width, height);
}

void TSpriteView::SetSceneSize(int32_t width, int32_t height)
{
    // The size only reaches scenes made by the next PrepareScene; the scene being built keeps its
    // size.
    FSceneWidth = width;
    FSceneHeight = height;
}

void TSpriteView::PrepareScene()
{
    FNextScene = std::make_shared<Ui::TCompositorScene>();
    // A size of 0 x 0, as before Init, becomes 1 x 1.
    FNextScene->Size = QSize(std::max(FSceneWidth, 1), std::max(FSceneHeight, 1));
    // Only videos added after this call count as part of the new scene.
    for (int32_t i = 0; i < FSpriteVideos->Count(); ++i)
        FSpriteVideos->Item(i).FIsIncludedInNextScene = false;
}

void TSpriteView::AddBitmap(const QString& name, TBitmap& bitmap)
{
    if (!FSpriteLibrary)
        Init(Width(), Height());
    if (!FNextScene)
        PrepareScene();
    // AddSprite replaces any entry with the same name, so adding a bitmap again under its name
    // overwrites the cached one.
    FNextScene->Nodes.push_back(FSpriteLibrary->AddSprite(name, bitmap).Sprite());
}

void TSpriteView::AddBitmap(const QString& fileName)
{
    // A missing file adds no node and starts no scene; a file that exists but cannot be read still
    // adds a node without a picture.
    if (!QFileInfo::exists(fileName))
        return;
    if (!FSpriteLibrary)
        Init(Width(), Height());
    if (!FNextScene)
        PrepareScene();
    FNextScene->Nodes.push_back(FSpriteLibrary->GetSprite(fileName).Sprite());
}

void TSpriteView::ReplaceBitmap(const QString& name, TBitmap& bitmap)
{
    if (!FSpriteLibrary)
        Init(Width(), Height());
    // An unknown name makes GetSprite try to load it as a file before Replace overwrites the
    // picture; this may trim the library.
    FSpriteLibrary->GetSprite(name).Replace(bitmap);
    NodeChanged();
}

TSpriteVideoItem* TSpriteView::PrepareVideo(const QString& fileName)
{
    // Each call raises the count by one, so two PrepareVideo calls and one ReleaseVideo leave the
    // item loaded with a count of 1.
    TSpriteVideoItem* item = FindVideo(fileName);
    if (!item) {
        item = &FSpriteVideos->Add(std::make_unique<TSpriteVideoItem>());
        item->LoadFromFile(fileName);
        item->Player().OnFrame = [this] { NodeChanged(); };
    }
    item->Retain();
    return item;
}

TSpriteVideoItem* TSpriteView::FindVideo(const QString& fileName) const
{
    const int32_t i = FSpriteVideos->Find(fileName);
    return i < 0 ? nullptr : &FSpriteVideos->Item(i);
}

void TSpriteView::ReleaseVideo(const QString& fileName)
{
    const int32_t i = FSpriteVideos->Find(fileName);
    if (i < 0)
        return;
    TSpriteVideoItem& item = FSpriteVideos->Item(i);
    item.Release();
    if (item.RetainCount() <= 0)
        FSpriteVideos->Delete(i);
}

TSpriteVideoItem* TSpriteView::AddVideo(const QString& fileName)
{
    // A video first loaded here is retained once; one that is already prepared is not retained
    // again.
    if (FSpriteVideos->Find(fileName) < 0)
        PrepareVideo(fileName);
    TSpriteVideoItem* item = FindVideo(fileName);
    if (!item)
        return nullptr;
    if (!FNextScene)
        PrepareScene();
    item->FIsIncludedInNextScene = true;
    auto node = std::make_shared<Ui::TSceneNode>();
    node->Name = fileName;
    // The scene may outlive the item (ReleaseVideo): it then shows no frame.
    std::weak_ptr<Media::TLoopingVideo> player = item->SharedPlayer();
    node->FrameSource = [player] {
        auto p = player.lock();
        return p ? p->LatestFrame() : QImage();
    };
    FNextScene->Nodes.push_back(std::move(node));
    return item;
}

void TSpriteView::PresentScene(TSpriteViewTransition kind, int32_t durationMSecs)
{
    FTimer->SetEnabled(false);
    // An unknown transition, or no scene being built, presents nothing, but the timer below is
    // still armed. The kind is passed to the compositor by its numeric value.
    if (uint8_t(kind) <= uint8_t(TSpriteViewTransition::PushInUp) && FNextScene) {
        // FNextScene stays set, so nodes added without a new PrepareScene go into the scene just
        // shown.
        FPresentedScene = FNextScene;
        FPresentedKind = kind;
        FPresentedDuration = durationMSecs;
        ++FPresentCount;
        // The videos of the scene play while it is shown; the clean-up tick pauses the others.
        for (int32_t i = 0; i < FSpriteVideos->Count(); ++i)
            if (FSpriteVideos->Item(i).FIsIncludedInNextScene)
                FSpriteVideos->Item(i).Play();
        if (auto* view = Compositor())
            view->PresentScene(FPresentedScene, Ui::TSceneTransition(uint8_t(kind)), durationMSecs);
    }
    // A scene shown at once is cleaned up at the next turn of the event loop (a timer of 0 ms
    // would never fire).
    FTimer->SetInterval(std::max(durationMSecs, 1));
    FTimer->SetEnabled(true);
}

void TSpriteView::transitionToImage(TBitmap& bitmap)
{
    PrepareScene();
    // The empty name makes each call replace the previous unnamed sprite in the library.
    AddBitmap(QString(), bitmap);
    PresentScene(FDefaultTransition, FDefaultTransitionDurationMSecs);
}

void TSpriteView::SetTransition(TSpriteViewTransition kind, int32_t durationMSecs)
{
    FDefaultTransition = kind;
    FDefaultTransitionDurationMSecs = durationMSecs;
}

void TSpriteView::CleanUpTick()
{
    // Disabling the timer first makes it fire once per PresentScene.
    FTimer->SetEnabled(false);
    // The flags describe the scene being built, so a PrepareScene before this tick leaves every
    // flag false and pauses all videos.
    for (int32_t i = FSpriteVideos->Count() - 1; i >= 0; --i)
        if (!FSpriteVideos->Item(i).FIsIncludedInNextScene)
            FSpriteVideos->Item(i).Stop();
}

void TSpriteView::NodeChanged()
{
    if (auto* view = Compositor())
        view->SceneChanged();
}
