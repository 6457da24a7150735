/*
 * The view control holds a list of layers and composes them into a back buffer. Layers are scaled
 * by the zoom and shifted by the view position. It then either paints the buffer or hands it to a
 * sprite view that shows transitions and a background video. Setters change state and call Update,
 * which sets the automatic zoom, clamps the scroll position, recomputes the extents and marks the
 * buffer stale; BackBuffer recomposes only on demand. Proc and IO attach the current layer's
 * bitmap each time they are asked for. Once PrepareTransition has made the sprite view, Paint
 * draws nothing and each composition reaches the sprite view through HandOver, or through
 * RunTransition while a transition is prepared.
 */
#include "ImageView/ImageEnView.h"

#include "Compat/Controls/ExtCtrls.h"
#include "Compat/Graphics/IntegerIdents.h"
#include "Compat/WinApi/MessageNumbers.h"
#include "ImageView/ImageEnIO.h"
#include "ImageView/ImageEnProc.h"
#include "Output/SpriteView.h"
#include "Platform/Ui/Compositor.h"
#include "Platform/Ui/PlatformBitmap.h"

#include <QRectF>

#include <algorithm>
#include <cmath>

namespace {

const TEnumNames& IEScrollStyleNames()
{
    // Built on the first call and shared by every later one.
    static const TEnumNames names(QStringLiteral("TScrollStyle"), {QStringLiteral("ssNone"), QStringLiteral("ssHorizontal"),
                                                                    QStringLiteral("ssVertical"), QStringLiteral("ssBoth")});
    return names;
}

// Round halves to the even neighbour.
int32_t RoundEven(double v) { return int32_t(std::nearbyint(v)); }

} // namespace

// Sets every 4-byte pixel equal to BGVideoKeyPixel to 0, so the video behind the page shows
// through. It returns how many pixels changed; 0 when mapping fails or pixels are not 4 bytes.
int64_t ClearVideoKeyColor(TBitmap& bitmap)
{
    bitmap.ScanLineDone();
    Ui::TBitmapData data;
    if (!bitmap.Map(Ui::TMapAccess::ReadWrite, data))
        return 0;
    int64_t cleared = 0;
    if (bitmap.BytesPerPixel() == 4) {
        for (int32_t y = 0; y < data.Height; ++y) {
            auto* row = reinterpret_cast<uint32_t*>(data.ScanLine(y));
            for (int32_t x = 0; x < data.Width; ++x) {
                if (row[x] == BGVideoKeyPixel) {
                    row[x] = 0;
                    ++cleared;
                }
            }
        }
    }
    bitmap.Unmap(data);
    return cleared;
}

// --- TLayer ---

TLayer::TLayer() : FBitmap(std::make_unique<TIEBitmap>()) {}
TLayer::~TLayer() = default;

// The layer keeps its own copy, and null leaves it with no bitmap. The copy is a plain TBitmap, so
// IEBitmap then yields null and EnsureIEBitmap would replace it.
void TLayer::SetBitmap(const TBitmap* value)
{
    FBitmap.reset();
    if (!value)
        return;
    auto copy = std::make_unique<TBitmap>(value->Width(), value->Height());
    copy->Assign(value);
    FBitmap = std::move(copy);
}

TIEBitmap* TLayer::IEBitmap() const { return dynamic_cast<TIEBitmap*>(FBitmap.get()); }

// Whatever the layer held, a plain bitmap or none, is dropped for a new, empty image bitmap.
TIEBitmap& TLayer::EnsureIEBitmap()
{
    if (!IEBitmap())
        FBitmap = std::make_unique<TIEBitmap>();
    return *IEBitmap();
}

// A non-zero ResizedWidth overrides the bitmap's own width; with no bitmap the width is 0.
int32_t TLayer::Width() const { return ResizedWidth ? ResizedWidth : (FBitmap ? FBitmap->Width() : 0); }
int32_t TLayer::Height() const { return ResizedHeight ? ResizedHeight : (FBitmap ? FBitmap->Height() : 0); }
// Opacity 0.5 gives 127.5, which rounds to the even 128.
int32_t TLayer::Transparency() const { return RoundEven(double(Opacity) * 255.0); }

// --- TImageEnView ---

void TImageEnView::DeclareProperties(TPropertyList& p)
{
    DeclareControlBounds(p);
    p.Integer("Background", &TImageEnView::Background, &TImageEnView::SetBackground).Named(ColorTypeName).Default(clBtnFace);
    p.Boolean("AutoStretch", &TImageEnView::AutoStretch, &TImageEnView::SetAutoStretch).Default(false);
    p.Boolean("AutoShrink", &TImageEnView::AutoShrink, &TImageEnView::SetAutoShrink).Default(false);
    p.Boolean("DisableInterpolation", &TImageEnView::DisableInterpolation, &TImageEnView::SetDisableInterpolation)
        .Default(false);
    p.Boolean("Center", &TImageEnView::Center, &TImageEnView::SetCenter).Default(false);
    p.Enum("ScrollBars", &TImageEnView::ScrollBars, &TImageEnView::SetScrollBars, IEScrollStyleNames()).Default(ssBoth);
    p.Method("OnMouseDown", &TImageEnView::OnMouseDown);
    p.Method("OnDrawBackBuffer", &TImageEnView::OnDrawBackBuffer);
}

TImageEnView::TImageEnView(TComponent* owner) : TIEView(owner), FImageEnProc(std::make_unique<TImageEnProc>())
{
    // The view starts with one layer, so CurrentLayer always has a layer to return.
    FLayers.push_back(std::make_unique<TLayer>());
}

TImageEnView::~TImageEnView()
{
    // The IO and processing components hold pointers to layer bitmaps, so they go before the
    // layers.
    FIO.reset();
    FBackBuffer.reset();
    FImageEnProc.reset();
    FLayers.clear();
}

void TImageEnView::SetLayersCurrent(int32_t index)
{
    // An index outside the list is ignored.
    if (index >= 0 && index < LayersCount())
        FLayersCurrent = index;
}

TLayer& TImageEnView::CurrentLayer() const
{
    // Clear does not reset FLayersCurrent, so an index beyond the list falls back to layer 0.
    const int32_t i = FLayersCurrent < LayersCount() ? FLayersCurrent : 0;
    return *FLayers[size_t(i)];
}

int32_t TImageEnView::LayersAdd()
{
    FLayers.push_back(std::make_unique<TLayer>());
    // A new layer becomes the current one.
    FLayersCurrent = LayersCount() - 1;
    return FLayersCurrent;
}

void TImageEnView::Clear()
{
    FLayers.clear();
    // The view is never left without a layer.
    FLayers.push_back(std::make_unique<TLayer>());
    Update();
}

void TImageEnView::SetBitmap(const TBitmap* value)
{
    CurrentLayer().SetBitmap(value);
    Update();
}

bool TImageEnView::IsEmpty() const
{
    const TIEBitmap* b = IEBitmap();
    // A bitmap of 1 × 1 or smaller counts as empty too.
    return !b || (b->Width() <= 1 && b->Height() <= 1);
}

TImageEnProc& TImageEnView::Proc()
{
    // The bitmap is attached again on each call, so work goes to whichever layer is current now.
    FImageEnProc->SetAttachedBitmap(CurrentLayer().Bitmap());
    return *FImageEnProc;
}

TImageEnIO& TImageEnView::IO()
{
    // Created on first use and owned by the view.
    if (!FIO)
        FIO = std::make_unique<TImageEnIO>(this);
    FIO->SetAttachedBitmap(CurrentLayer().Bitmap());
    return *FIO;
}

void TImageEnView::SetZoom(double value)
{
    if (value == FZoom)
        return;
    FZoom = value;
    Update();
}

double TImageEnView::GetIdealZoom() const
{
    if (FLayers.empty() || !FLayers[0]->Bitmap())
        return 1.0;
    const TBitmap& b = *FLayers[0]->Bitmap();
    if (b.Width() <= 0 || b.Height() <= 0 || b.GetEmpty())
        return 1.0;
    // Fits layer 0 into the control. An 800 × 600 control with a 1600 × 900 bitmap gives min(0.5,
    // 0.667) = 0.5.
    return std::min(double(Width()) / b.Width(), double(Height()) / b.Height());
}

void TImageEnView::SetBackground(TColor value)
{
    if (value == FBackground)
        return;
    FBackground = value;
    Update();
}

void TImageEnView::SetCenter(bool v)
{
    if (v == FCenter)
        return;
    FCenter = v;
    Update();
}

void TImageEnView::SetScrollBars(TScrollStyle v)
{
    FScrollBars = v;
    IEShowScrollBarOf(*this, SB_VERT, v == ssVertical || v == ssBoth);
    IEShowScrollBarOf(*this, SB_HORZ, v == ssHorizontal || v == ssBoth);
    Update();
}

// A view on a form draws in its client area; one without a parent window has no client area yet.
int32_t TImageEnView::ViewClientWidth() const { return Parent() ? ClientWidth() : 50; }
int32_t TImageEnView::ViewClientHeight() const { return Parent() ? ClientHeight() : 50; }

void TImageEnView::GetMaxViewXY(int32_t& mx, int32_t& my) const
{
    mx = my = 0;
    const TBitmap* b = CurrentLayer().Bitmap();
    if (!b)
        return;
    int32_t w = int32_t(b->Width() * FZoom), h = int32_t(b->Height() * FZoom);
    // When the image overflows the client by more than 10 pixels and scroll bars are allowed, one
    // more pixel is counted. For example, 1000 × 800 at zoom 1 in a 600 × 400 client gives 1001 ×
    // 801, so mx = 401 and my = 401.
    if ((w > ViewClientWidth() + 10 || h > ViewClientHeight() + 10) && FScrollBars != ssNone) {
        w = int32_t((b->Width() + 1) * FZoom);
        h = int32_t((b->Height() + 1) * FZoom);
    }
    if (w > 0 && h > 0) {
        mx = std::max(w - ViewClientWidth(), 0);
        my = std::max(h - ViewClientHeight(), 0);
        // An image that fits inside the whole control does not scroll at all.
        if (w <= Width() && h <= Height())
            mx = my = 0;
    }
}

void TImageEnView::SetViewXY(int32_t x, int32_t y)
{
    int32_t mx, my;
    GetMaxViewXY(mx, my);
    // Out-of-range positions are clamped, and an unchanged position neither marks the buffer nor
    // invalidates.
    x = std::clamp(x, 0, mx);
    y = std::clamp(y, 0, my);
    if (x == FViewX && y == FViewY)
        return;
    FViewX = x;
    FViewY = y;
    FBackBufferNeedsUpdate = true;
    Invalidate();
}

void TImageEnView::UpdateExtents()
{
    if (!FLayers.empty() && FLayers[0]->Bitmap()) {
        // Layer 0's size after zoom, with any resize included; with no bitmap the control's size
        // is used.
        fZZWW = RoundEven(FLayers[0]->Width() * FZoom);
        fZZHH = RoundEven(FLayers[0]->Height() * FZoom);
    } else {
        fZZWW = Width();
        fZZHH = Height();
    }
    fOffX = fOffY = 0;
    fExtX = std::min(fZZWW, ViewClientWidth());
    fExtY = std::min(fZZHH, ViewClientHeight());
    // A narrower image is centred. An 800-pixel client with a 600-pixel extent gives fOffX = 100.
    if (fExtX < ViewClientWidth())
        fOffX = (ViewClientWidth() - fExtX) / 2;
    if (fExtY < ViewClientHeight())
        fOffY = (ViewClientHeight() - fExtY) / 2;
}

void TImageEnView::Update()
{
    if (FAutoStretch || FAutoShrink) {
        double z = GetIdealZoom();
        // AutoStretch alone only enlarges and AutoShrink alone only reduces. An ideal 2.0 under
        // AutoShrink alone stays 1.
        if (!FAutoStretch && z > 1)
            z = 1;
        if (!FAutoShrink && z < 1)
            z = 1;
        FZoom = z;
    }
    int32_t mx, my;
    GetMaxViewXY(mx, my);
    // The scroll position is clamped again because the zoom may just have changed.
    FViewX = std::min(FViewX, mx);
    FViewY = std::min(FViewY, my);
    UpdateExtents();
    FBackBufferNeedsUpdate = true;
    if (FSlideView) {
        // The sprite view never paints from the buffer, so the update is composed now and shown
        // without a transition.
        FSlideView->SetTransition(TSpriteViewTransition::None, 0);
        Compose();
    } else {
        Invalidate();
    }
}

TBitmap& TImageEnView::BackBuffer()
{
    if (!FBackBuffer || FBackBufferNeedsUpdate)
        Compose();
    return *FBackBuffer;
}

void TImageEnView::Compose()
{
    // The flag is cleared first, so anything reading BackBuffer during the composition does not
    // recompose.
    FBackBufferNeedsUpdate = false;
    const int32_t w = std::max(Width(), 1), h = std::max(Height(), 1);
    auto buffer = std::make_unique<TBitmap>(w, h);
    // BackgroundNotSet leaves the buffer transparent. Any other colour is drawn fully opaque.
    if (FBackground == BackgroundNotSet)
        buffer->ClearMakeTransparent();
    else
        buffer->FMXBitmap().Clear(ToAlphaColor(FBackground) | 0xFF000000u);
    if (!FLayers.empty()) {
        // Layer 0 fitted into the control, centred: the origin of every layer.
        QRectF fit(0, 0, w, h);
        if (const TBitmap* base = FLayers[0]->Bitmap(); base && base->Width() > 0 && base->Height() > 0) {
            // An 800 × 600 control with a 1600 × 900 base gives r ≈ 1.78 > 1.33, so fw = 800 and
            // fh = 450, and the fit is (0, 75, 800, 450).
            const double r = double(base->Width()) / base->Height();
            double fw, fh;
            if (r > double(w) / h) {
                fw = w;
                fh = RoundEven(w / r);
            } else {
                fh = h;
                fw = RoundEven(h * r);
            }
            fit = QRectF((w - int32_t(fw)) / 2, (h - int32_t(fh)) / 2, fw, fh);
        }
        Ui::TPlatformCanvas* canvas = buffer->FMXBitmap().Canvas();
        if (canvas->BeginScene()) {
            for (const auto& layer : FLayers) {
                TBitmap* b = layer->Bitmap();
                if (!layer->Visible || !b || b->Width() <= 0 || b->Height() <= 0 || b->GetEmpty())
                    continue;
                const TRectF& c = layer->CropRect;
                // Only a crop with positive width and height selects a source area; otherwise the
                // whole bitmap is drawn.
                const bool cropped = c.Right > c.Left && c.Bottom > c.Top;
                const QRectF src = cropped ? QRectF(c.Left, c.Top, c.Right - c.Left, c.Bottom - c.Top)
                                           : QRectF(0, 0, b->Width(), b->Height());
                // A layer's position is scaled by the zoom and shifted by layer 0's fit origin and
                // the scroll position.
                const QRectF dst((layer->Position.X) * FZoom + fit.left() - FViewX,
                                 (layer->Position.Y) * FZoom + fit.top() - FViewY, src.width() * FZoom,
                                 src.height() * FZoom);
                b->ScanLineDone();
                canvas->DrawBitmap(b->FMXBitmap(), src, dst, layer->Opacity, FDisableInterpolation);
            }
            // Runs while the scene is still open, after every layer is drawn.
            if (OnDrawBackBuffer)
                OnDrawBackBuffer(this);
            canvas->EndScene();
        }
    }
    FBackBuffer = std::move(buffer);
    // While a transition is prepared, the page stays in the back buffer until RunTransition shows
    // it.
    if (FSlideView && !FTransitionPrepared)
        HandOver(true);
}

void TImageEnView::HandOver(bool fromUpdate)
{
    TBitmap& page = *FBackBuffer;
    // A changed background video needs a new scene: the video, if any, then the page as
    // "TextLayer", presented with the default transition.
    if (FNextBGVideo != FCurrentBGVideo) {
        if (fromUpdate)
            ClearVideoKeyColor(page);
        FCurrentBGVideo = FNextBGVideo;
        FSlideView->PrepareScene();
        if (!FCurrentBGVideo.isEmpty())
            FSlideView->AddVideo(FCurrentBGVideo);
        FSlideView->AddBitmap(QStringLiteral("TextLayer"), page);
        FSlideView->PresentScene(FSlideView->DefaultTransition(), FSlideView->DefaultTransitionDurationMSecs());
    } else if (!FCurrentBGVideo.isEmpty()) {
        if (fromUpdate)
            ClearVideoKeyColor(page);
        FSlideView->ReplaceBitmap(QStringLiteral("TextLayer"), page);
    } else {
        // Without a video, the page is shown as a plain image.
        FSlideView->transitionToImage(page);
    }
}

void TImageEnView::PrepareTransition()
{
    // The flag is set before Compose, so that composition is not handed to the sprite view.
    FTransitionPrepared = true;
    if (!FBackBuffer)
        Compose();
    if (FSlideView)
        return;
    // The sprite view is created once as a child filling the control. Its mouse and key events are
    // routed to the view's own handlers.
    FSlideView = new TSpriteView(this);
    FSlideView->SetAlign(Ui::TAlignLayout::Client);
    FSlideView->SetBounds(0, 0, Width(), Height());
    FSlideView->SetParent(this);
    FSlideView->Init(std::max(Width(), 1), std::max(Height(), 1));
    FSlideView->Handle(); // its view, the compositor, comes with the window handle
    FSlideView->OnMouseDown = [this](TObject*, TMouseButton button, TShiftState shift, int32_t x, int32_t y) {
        MouseDown(button, shift, x, y);
    };
    FSlideView->OnMouseUp = [this](TObject*, TMouseButton button, TShiftState shift, int32_t x, int32_t y) {
        MouseUp(button, shift, x, y);
    };
    FSlideView->OnKeyDown = [this](TObject*, uint16_t& key, TShiftState shift) { KeyDown(key, shift); };
    FSlideView->OnKeyUp = [this](TObject*, uint16_t& key, TShiftState shift) { KeyUp(key, shift); };
    FSlideView->transitionToImage(*FBackBuffer);
}

void TImageEnView::RunTransition(int32_t effect, int32_t durationMs)
{
    // The effect number is mapped to a scene transition kind.
    const auto kind = TSpriteViewTransition(uint8_t(Ui::SceneTransitionForEffect(effect)));
    Compose(); // still prepared: the composition does not reach the sprite view
    // From here on, compositions reach the sprite view through HandOver again.
    FTransitionPrepared = false;
    if (!FSlideView)
        return;
    // A page over a background video shows the video through its key colour, whichever way it
    // reaches the scene.
    if (!FNextBGVideo.isEmpty())
        ClearVideoKeyColor(*FBackBuffer);
    // The transition is set before any of the three ways below show the page.
    FSlideView->SetTransition(kind, durationMs);
    if (FNextBGVideo != FCurrentBGVideo) {
        FCurrentBGVideo = FNextBGVideo;
        FSlideView->PrepareScene();
        if (!FCurrentBGVideo.isEmpty())
            FSlideView->AddVideo(FCurrentBGVideo);
        FSlideView->AddBitmap(QStringLiteral("TextLayer"), *FBackBuffer);
        FSlideView->PresentScene(kind, durationMs);
    } else if (!FCurrentBGVideo.isEmpty()) {
        FSlideView->ReplaceBitmap(QStringLiteral("TextLayer"), *FBackBuffer);
    } else {
        FSlideView->transitionToImage(*FBackBuffer);
    }
}

void TImageEnView::Paint()
{
    // Once the sprite view exists it shows the page, so the control paints nothing.
    if (FSlideView || FLayers.empty())
        return;
    Canvas().Draw(0, 0, &BackBuffer());
}

void TImageEnView::Resize()
{
    inherited::Resize();
    // The buffer is only marked stale, and the next BackBuffer call composes at the new size. The
    // scene never gets a size below 1 × 1.
    FBackBufferNeedsUpdate = true;
    if (FSlideView)
        FSlideView->SetSceneSize(std::max(Width(), 1), std::max(Height(), 1));
}
