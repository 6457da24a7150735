// The image view with layers: visible layers composed, zoomed and scrolled into a back buffer the
// size of the control, painted one to one or handed to a sprite view that presents it with a
// transition (over a running background video where the page carries the video key colour).
#pragma once

#include "Compat/Graphics/Colors.h"
#include "Compat/Graphics/GraphicsTypes.h"
#include "ImageView/IEBitmap.h"
#include "Compat/Controls/Edits.h"
#include "ImageView/IEView.h"

#include <QString>

#include <functional>
#include <memory>
#include <vector>

class TImageEnIO;
class TImageEnProc;
class TSpriteView;

// The pixel a background video shows through: opaque, red 0, green 15, blue 0. Page renderers
// fill the video area with it (BGVideoKeyAlphaColor through the graphics layer); the view turns
// exactly these pixels transparent. The colour value $001000 of the settings reaches it through
// ColorToOpaqueARGB's lowering of every channel by one.
constexpr uint32_t BGVideoKeyPixel = 0xFF000F00;
constexpr TAlphaColor BGVideoKeyAlphaColor = TAlphaColor(BGVideoKeyPixel);
// The background colour that leaves the uncovered back buffer transparent ("not set").
constexpr TColor BackgroundNotSet = TColor(0x1FFFFFFF);

// Turns every pixel of exactly BGVideoKeyPixel fully transparent, walking the bitmap's own rows
// through its stride. Answers the number of pixels cleared.
int64_t ClearVideoKeyColor(TBitmap& bitmap);

// One layer: a bitmap (owned; an image bitmap at creation), its offset, crop rectangle,
// visibility and opacity.
class TLayer {
public:
    TLayer();
    ~TLayer();
    TLayer(const TLayer&) = delete;
    TLayer& operator=(const TLayer&) = delete;

    // The bitmap, nil after nil was assigned. Assigning copies the value into a plain bitmap.
    TBitmap* Bitmap() const { return FBitmap.get(); }
    void SetBitmap(const TBitmap* value);
    // The bitmap when it is an image bitmap, else nil.
    TIEBitmap* IEBitmap() const;
    // The image bitmap, a new empty one in place of a plain bitmap or none.
    TIEBitmap& EnsureIEBitmap();
    int32_t Width() const;
    int32_t Height() const;
    void SetWidth(int32_t v) { ResizedWidth = v; }
    void SetHeight(int32_t v) { ResizedHeight = v; }
    int32_t PosX() const { return Position.X; }
    int32_t PosY() const { return Position.Y; }
    void SetPosX(int32_t v) { Position.X = v; }
    void SetPosY(int32_t v) { Position.Y = v; }
    int32_t Transparency() const;
    void SetTransparency(int32_t v) { Opacity = float(v) / 255.0f; }

    int32_t ResizedWidth = 0, ResizedHeight = 0;
    TRectF CropRect; // empty: the whole bitmap
    TPoint Position;
    bool Visible = true;
    float Opacity = 1.0f;
    TIERenderOperation Operation = ielNormal;

private:
    std::unique_ptr<TBitmap> FBitmap;
};

// The view. Owns its layers, back buffer, processing and input/output components and, from the
// first prepared transition, its sprite view. Main thread only.
class TImageEnView : public TIEView {
public:
    using inherited = TIEView;
    const TClassInfo* ClassType() const override { return ClassOf<TImageEnView>(); }
    static void DeclareProperties(TPropertyList& p);
    explicit TImageEnView(TComponent* owner = nullptr);
    ~TImageEnView() override;

    // --- layers ---
    int32_t LayersCount() const { return int32_t(FLayers.size()); }
    TLayer& Layer(int32_t index) const { return *FLayers.at(size_t(index)); }
    int32_t LayersCurrent() const { return FLayersCurrent; }
    // Out-of-range indexes are refused (the current layer stays).
    void SetLayersCurrent(int32_t index);
    // The current layer; layer 0 when the index lies beyond the last one (after Clear).
    TLayer& CurrentLayer() const;
    // Adds a layer on top and makes it current; its index.
    int32_t LayersAdd();
    // One empty layer remains; then Update.
    void Clear();
    void Blank() { Clear(); }
    TBitmap* Bitmap() const { return CurrentLayer().Bitmap(); }
    void SetBitmap(const TBitmap* value);
    TIEBitmap* IEBitmap() const { return CurrentLayer().IEBitmap(); }
    // The current image bitmap's width and height both at most 1 (also without an image bitmap).
    bool IsEmpty() const;
    TImageEnProc& Proc();
    TImageEnIO& IO();

    // --- view settings ---
    double Zoom() const { return FZoom; }
    void SetZoom(double value);
    double GetIdealZoom() const;
    void Fit() { SetZoom(GetIdealZoom()); }
    TColor Background() const { return FBackground; }
    void SetBackground(TColor value);
    bool AutoStretch() const { return FAutoStretch; }
    void SetAutoStretch(bool v) { FAutoStretch = v; }
    bool AutoShrink() const { return FAutoShrink; }
    void SetAutoShrink(bool v) { FAutoShrink = v; }
    bool DisableInterpolation() const { return FDisableInterpolation; }
    void SetDisableInterpolation(bool v) { FDisableInterpolation = v; }
    bool Center() const { return FCenter; }
    void SetCenter(bool v);
    TScrollStyle ScrollBars() const { return FScrollBars; }
    void SetScrollBars(TScrollStyle v);
    int32_t ViewX() const { return FViewX; }
    int32_t ViewY() const { return FViewY; }
    void SetViewXY(int32_t x, int32_t y);
    void GetMaxViewXY(int32_t& mx, int32_t& my) const;
    QString ImageEnVersion() const { return QStringLiteral("4.00 OSX"); }
    void SetImageEnVersion(const QString&) {}

    // Recomputes zoom (AutoStretch/AutoShrink), scroll limits and extents and marks the picture
    // dirty; with a sprite view composes at once and hands the picture over without transition.
    void Update();
    // The composed picture (composed first when dirty).
    TBitmap& BackBuffer();
    // Width and height the view draws in (50 while it has no window).
    int32_t ViewClientWidth() const;
    int32_t ViewClientHeight() const;

    // --- transitions ---
    // Creates the sprite view on the first call (covering the view); until RunTransition,
    // compositions do not reach it.
    void PrepareTransition();
    // Composes and presents the picture with the transition of the program's number effect
    // over durationMs; without a prepared sprite view, the picture is only updated.
    void RunTransition(int32_t effect, int32_t durationMs);
    const QString& NextBGVideo() const { return FNextBGVideo; }
    void SetNextBGVideo(const QString& v) { FNextBGVideo = v; }
    const QString& CurrentBGVideo() const { return FCurrentBGVideo; }
    TSpriteView* SpriteView() const { return FSlideView; }

    TNotifyEvent OnDrawBackBuffer;

protected:
    void Paint() override;
    void Resize() override;

private:
    void Compose();
    void HandOver(bool fromUpdate);
    void UpdateExtents();

    std::vector<std::unique_ptr<TLayer>> FLayers;
    int32_t FLayersCurrent = 0;
    double FZoom = 1.0;
    TColor FBackground = clBtnFace;
    bool FAutoStretch = false, FAutoShrink = false, FDisableInterpolation = false, FCenter = false;
    TScrollStyle FScrollBars = ssBoth;
    int32_t FViewX = 0, FViewY = 0;
    int32_t fZZWW = 0, fZZHH = 0, fOffX = 0, fOffY = 0, fExtX = 0, fExtY = 0;
    std::unique_ptr<TBitmap> FBackBuffer;
    bool FBackBufferNeedsUpdate = true;
    std::unique_ptr<TImageEnProc> FImageEnProc;
    std::unique_ptr<TImageEnIO> FIO;
    TSpriteView* FSlideView = nullptr; // owned through the component ownership
    bool FTransitionPrepared = false;
    QString FNextBGVideo, FCurrentBGVideo;
};
