/*
 * Turns a button's source bitmap, made of up to four cells side by side with the cell chosen by
 * state, into one image per state. These images live in image lists shared across the program, and
 * the file also lays out and draws the glyph with its caption. A program-wide TGlyphCache keeps
 * one TGlyphList per cell size. Each TButtonGlyph takes a list and slots lazily, and hands them
 * back on Invalidate, which every change to the source triggers. The cache is freed when the last
 * glyph is destroyed and no list remains. TGlyphActionLink keeps a button's glyph in step with its
 * action's image list.
 */
#include "Compat/Controls/ButtonGlyphs.h"

#include "Compat/Graphics/QuartzCanvas.h"
#include "Compat/Graphics/Themes.h"
#include "Compat/Graphics/VclCanvas.h"
#include "Compat/WinApi/GdiBitmaps.h"
#include "Compat/WinApi/DeviceContexts.h"
#include "Compat/WinApi/GdiText.h"

namespace {

// The program-wide cache and how many glyph objects exist.
std::unique_ptr<TGlyphCache>& CacheHolder()
{
    // Null until the first TButtonGlyph is constructed.
    static std::unique_ptr<TGlyphCache> cache;
    return cache;
}

TGlyphCache& EnsureCache()
{
    auto& cache = CacheHolder();
    if (!cache)
        cache = std::make_unique<TGlyphCache>();
    return *cache;
}

void FreeCacheWhenEmpty()
{
    auto& cache = CacheHolder();
    if (cache && cache->Empty())
        cache.reset();
}

// Draws with a solid brush selected into the context and the text and background colours of a
// monochrome-to-colour transfer; everything is put back afterwards.
void BlitWithBrush(HDC dc, int32_t x, int32_t y, int32_t width, int32_t height, HDC source, TColor brushColor)
{
    LOGBRUSH lb;
    lb.lbStyle = BS_SOLID;
    lb.lbColor = COLORREF(ColorToRGB(brushColor));
    const HBRUSH brush = CreateBrushIndirect(lb);
    const HGDIOBJ oldBrush = SelectObject(dc, brush);
    // Fixed text and background colours decide how the monochrome source maps to colour during the
    // transfer; all the previous values are restored below.
    const COLORREF oldText = SetTextColor(dc, clBlack);
    const COLORREF oldBk = SetBkColor(dc, clWhite);
    BitBlt(dc, x, y, width, height, source, 0, 0, ROP_DSPDxax);
    SetBkColor(dc, oldBk);
    SetTextColor(dc, oldText);
    SelectObject(dc, oldBrush);
    DeleteObject(brush);
}

// A monochrome picture of a cell of the source in the form our BitBlt transfers as it is: white
// where selected(colour) holds (where the brush is to go), black elsewhere.
template <typename F>
void MakeMonochrome(TBitmap& mono, TBitmap& source, const TRect& cell, F&& selected)
{
    // Resized on every call, so one monochrome bitmap can be reused across the recolouring passes.
    mono.SetSize(cell.Width(), cell.Height());
    mono.SetMonochrome(true);
    for (int32_t y = 0; y < cell.Height(); ++y)
        for (int32_t x = 0; x < cell.Width(); ++x) {
            // Alpha is masked off so that only RGB takes part in the comparison.
            const TColor c = source.Pixel(cell.Left + x, cell.Top + y) & 0xFFFFFF;
            mono.SetPixel(x, y, selected(c) ? clWhite : clBlack);
        }
    source.ScanLineDone();
    mono.ScanLineDone();
}

// The ink of a glyph that a disabled button shows embossed: its dark pixels (each channel below
// the middle), never its transparent colour.
bool IsInk(TColor c, TColor transparent)
{
    if (c == (transparent & 0xFFFFFF))
        return false;
    // For example, 0x404040 is ink but 0x808080 is not, because a channel equal to 0x80 is not
    // below the middle.
    return (c & 0xFF) < 0x80 && ((c >> 8) & 0xFF) < 0x80 && ((c >> 16) & 0xFF) < 0x80;
}

} // namespace

// ---- TGlyphList ----

TGlyphList::TGlyphList(int32_t width, int32_t height) : TImageList(width, height) {}

int32_t TGlyphList::AllocateIndex()
{
    // The lowest freed slot is reused first. For example, with slots used as [yes, no, yes], slot
    // 1 is returned.
    int32_t index = -1;
    for (size_t i = 0; i < FUsed.size(); ++i)
        if (!FUsed[i]) {
            index = int32_t(i);
            break;
        }
    if (index < 0) {
        // With no free slot, an empty image is appended and FUsed grows to cover its index.
        index = TImageList::Add(nullptr, nullptr);
        if (size_t(index) >= FUsed.size())
            FUsed.resize(size_t(index) + 1, false);
    }
    FUsed[size_t(index)] = true;
    return index;
}

int32_t TGlyphList::AddMasked(TBitmap* image, TColor maskColor)
{
    const int32_t index = AllocateIndex();
    ReplaceMasked(index, image, maskColor);
    // FCount counts live slots, not images in the list; a freed slot keeps its image until it is
    // reused.
    ++FCount;
    return index;
}

void TGlyphList::Delete(int32_t index)
{
    // Out-of-range or already-free indexes are ignored, so deleting the same slot twice counts it
    // down only once.
    if (index >= 0 && size_t(index) < FUsed.size() && FUsed[size_t(index)]) {
        FUsed[size_t(index)] = false;
        --FCount;
    }
}

// ---- TGlyphCache ----

TGlyphList* TGlyphCache::GetList(int32_t width, int32_t height)
{
    // Searches newest first and returns the list matching the size, creating one only when none
    // exists.
    for (auto it = FGlyphLists.rbegin(); it != FGlyphLists.rend(); ++it)
        if ((*it)->Width() == width && (*it)->Height() == height)
            return it->get();
    FGlyphLists.push_back(std::make_unique<TGlyphList>(width, height));
    return FGlyphLists.back().get();
}

void TGlyphCache::ReturnList(TGlyphList* list)
{
    // A null list, or one that still holds live slots, stays in the cache; an empty one is removed
    // and freed here.
    if (!list || list->Count() != 0)
        return;
    std::erase_if(FGlyphLists, [&](const std::unique_ptr<TGlyphList>& l) { return l.get() == list; });
}

TGlyphCache* GlyphCache() { return CacheHolder().get(); }

// ---- TButtonGlyph ----

TButtonGlyph::TButtonGlyph() : FOriginal(std::make_unique<TBitmap>())
{
    // Any change to the source bitmap, including Assign, reaches GlyphChanged.
    FOriginal->OnChange = [this](TObject* sender) { GlyphChanged(sender); };
    EnsureCache();
}

TButtonGlyph::~TButtonGlyph()
{
    // The callback is cleared first so that destroying the bitmap does not call back into a
    // half-destroyed glyph.
    FOriginal->OnChange = nullptr;
    FOriginal.reset();
    // Returns this glyph's slots before checking whether the cache can go.
    Invalidate();
    FreeCacheWhenEmpty();
}

void TButtonGlyph::Invalidate()
{
    // Frees the slots of all states; each state's image is rebuilt on its next draw.
    for (int32_t& index : FIndexs) {
        if (index != -1 && FGlyphList)
            FGlyphList->Delete(index);
        index = -1;
    }
    if (FGlyphList)
        if (TGlyphCache* cache = GlyphCache())
            cache->ReturnList(FGlyphList);
    FGlyphList = nullptr;
}

void TButtonGlyph::GlyphChanged(TObject* sender)
{
    // Only changes of FOriginal count; other senders are ignored.
    if (sender != FOriginal.get())
        return;
    // An empty bitmap has no pixel to take the automatic colour from.
    if (!FOriginal->Empty()) {
        FTransparentColor = FOriginal->TransparentColor();
        FOriginal->ScanLineDone(); // reading the automatic colour maps the pixels
    }
    Invalidate();
    if (OnChange)
        OnChange(this);
}

void TButtonGlyph::SetGlyph(TBitmap* value)
{
    // Old images are released before the source changes. Assign also fires GlyphChanged through
    // the bitmap's OnChange.
    Invalidate();
    if (value)
        FOriginal->Assign(value);
    else
        FOriginal->SetSize(0, 0);
    if (value && value->Height() > 0) {
        FTransparentColor = value->TransparentColor();
        value->ScanLineDone();
        // The cell count is guessed only when the width is a multiple of the height. For example,
        // 64x16 gives 4, 80x16 gives 5 which becomes 1, and 50x16 leaves the count as it was.
        if (value->Width() % value->Height() == 0) {
            TNumGlyphs n = value->Width() / value->Height();
            if (n > 4)
                n = 1;
            SetNumGlyphs(n);
        }
    }
}

void TButtonGlyph::SetNumGlyphs(TNumGlyphs value)
{
    // Zero is ignored. A real change invalidates and then announces itself through GlyphChanged,
    // which calls OnChange.
    if (value == 0 || value == FNumGlyphs)
        return;
    Invalidate();
    FNumGlyphs = value;
    GlyphChanged(FOriginal.get());
}

int32_t TButtonGlyph::CreateButtonGlyph(TButtonState state)
{
    // A down state without its own cell, meaning fewer than 3 cells, uses the up picture and its
    // cached slot.
    if (state == bsDown && FNumGlyphs < 3)
        state = bsUp;
    if (FIndexs[state] != -1)
        return FIndexs[state];
    TBitmap& original = *FOriginal;
    // The bitwise or is below 2 only when both sides are, such as 1x1 or 0x0; a 1x16 bitmap gets
    // past this check.
    if ((original.Width() | original.Height()) < 2)
        return -1;
    // For example, a 32x16 source with 2 cells gives 16x16 images.
    const int32_t iWidth = original.Width() / FNumGlyphs, iHeight = original.Height();
    if (iWidth < 1)
        return -1;
    // Taken once per glyph, because all states share one cell size.
    if (!FGlyphList)
        FGlyphList = EnsureCache().GetList(iWidth, iHeight);
    TBitmap image(iWidth, iHeight);
    // A state with no cell of its own falls back to the first cell; for example, bsExclusive with
    // 2 cells uses column 0.
    const int32_t column = int32_t(state) >= FNumGlyphs ? 0 : int32_t(state);
    const TRect cell{column * iWidth, 0, (column + 1) * iWidth, iHeight};
    int32_t index = -1;
    switch (state) {
    case bsUp:
    case bsDown:
    case bsExclusive:
        image.CopyFromBitmap(original, cell, 0, 0);
        // The source's fixed transparent colour becomes the mask; in any other transparent mode
        // clDefault is passed.
        index = FGlyphList->AddMasked(&image, original.TransparentMode() == tmFixed ? (FTransparentColor & 0xFFFFFF)
                                                                                     : clDefault);
        break;
    case bsDisabled: {
        TBitmap mono;
        if (FNumGlyphs < 2) {
            // No disabled picture given: the glyph's ink embossed, white one pixel down and
            // right under the shadow colour, on the button face.
            const TColor transparent = FTransparentColor;
            MakeMonochrome(mono, original, TRect{0, 0, iWidth, iHeight},
                           [&](TColor c) { return IsInk(c, transparent); });
            // The face goes down first, then white offset by one pixel, then the shadow over it,
            // so white shows only along the lower-right edges of the ink.
            image.Clear(clBtnFace);
            TCanvasQuartzEx& canvas = image.Canvas();
            const HDC dc = canvas.Handle();
            const HDC monoDC = mono.Canvas().Handle();
            canvas.BeginScene();
            BlitWithBrush(dc, 1, 1, iWidth, iHeight, monoDC, clWhite);
            BlitWithBrush(dc, 0, 0, iWidth, iHeight, monoDC, clBtnShadow);
            canvas.EndScene();
        } else {
            // The given disabled picture, recoloured for this face: white stays white, grey
            // becomes the shadow colour and the transparent colour the face.
            image.CopyFromBitmap(original, cell, 0, 0);
            struct TPass {
                TColor From, To;
            };
            // Every pass tests the source's original colours rather than the image, so one pass's
            // output is never matched again by a later pass.
            const TPass passes[] = {{clWhite, clWhite}, {clGray, clBtnShadow}, {FTransparentColor & 0xFFFFFF, clBtnFace}};
            TCanvasQuartzEx& canvas = image.Canvas();
            const HDC dc = canvas.Handle();
            for (const TPass& pass : passes) {
                MakeMonochrome(mono, original, cell, [&](TColor c) { return c == pass.From; });
                const HDC monoDC = mono.Canvas().Handle();
                canvas.BeginScene();
                BlitWithBrush(dc, 0, 0, iWidth, iHeight, monoDC, pass.To);
                canvas.EndScene();
            }
        }
        // Disabled images are added with clDefault as their mask colour.
        index = FGlyphList->AddMasked(&image, clDefault);
        break;
    }
    }
    FIndexs[state] = index;
    return index;
}

void TButtonGlyph::CalcButtonLayout(TVCLCanvas& canvas, const TRect& client, const TPoint& offset,
                                    const QString& caption, TButtonLayout layout, int32_t margin, int32_t spacing,
                                    TPoint& glyphPos, TRect& textBounds, uint32_t biDiFlags)
{
    // In right-to-left text the glyph swaps sides; top and bottom layouts stay as they are.
    if (biDiFlags & DT_RIGHT) {
        if (layout == blGlyphLeft)
            layout = blGlyphRight;
        else if (layout == blGlyphRight)
            layout = blGlyphLeft;
    }
    const TPoint clientSize{client.Right - client.Left, client.Bottom - client.Top};
    // The glyph size is one cell of the source.
    const TPoint glyphSize{FOriginal->Width() / FNumGlyphs, FOriginal->Height()};
    TPoint textSize{0, 0};
    if (!caption.isEmpty()) {
        textBounds = TRect{0, 0, clientSize.X, 0};
        canvas.RequiredState(csHandleValid | csFontValid);
        // Measures the caption wrapped within the client width; the result's size is then moved
        // into place at the end.
        DrawText(canvas.Handle(), caption, -1, textBounds, DT_CALCRECT | biDiFlags);
        textSize = TPoint{textBounds.Right - textBounds.Left, textBounds.Bottom - textBounds.Top};
    } else {
        textBounds = TRect{0, 0, 0, 0};
    }
    const bool horizontal = layout == blGlyphLeft || layout == blGlyphRight;
    if (horizontal)
        glyphPos.Y = (clientSize.Y - glyphSize.Y + 1) / 2;
    else
        glyphPos.X = (clientSize.X - glyphSize.X + 1) / 2;
    // Without both a caption and a glyph there is no gap between them.
    if (textSize.X == 0 || glyphSize.X == 0)
        spacing = 0;
    const int32_t clientAxis = horizontal ? clientSize.X : clientSize.Y;
    const int32_t glyphAxis = horizontal ? glyphSize.X : glyphSize.Y;
    const int32_t textAxis = horizontal ? textSize.X : textSize.Y;
    if (margin == -1) {
        if (spacing == -1) {
            // Both automatic: the free space is split in thirds. For example, client 90, glyph 16
            // and text 44 give margin = spacing = 10.
            margin = spacing = (clientAxis - glyphAxis - textAxis) / 3;
        } else {
            // Automatic margin only: the whole group is centred. For example, with spacing 4 the
            // margin is (90-64+1)/2 = 13.
            margin = (clientAxis - (glyphAxis + spacing + textAxis) + 1) / 2;
        }
    } else if (spacing == -1) {
        // Automatic spacing only: half of what is left after the margin. For example, with margin
        // 5 the spacing is (90-5-16-44)/2 = 12.
        spacing = ((clientAxis - margin - glyphAxis) - textAxis) / 2;
    }
    TPoint textPos;
    textPos.Y = (clientSize.Y - textSize.Y + 1) / 2;
    switch (layout) {
    case blGlyphLeft:
        glyphPos.X = margin;
        textPos.X = glyphPos.X + glyphSize.X + spacing;
        break;
    case blGlyphRight:
        glyphPos.X = clientSize.X - margin - glyphSize.X;
        textPos.X = glyphPos.X - spacing - textSize.X;
        break;
    case blGlyphTop:
        textPos.X = (clientSize.X - textSize.X + 1) / 2;
        glyphPos.Y = margin;
        textPos.Y = glyphPos.Y + glyphSize.Y + spacing;
        break;
    case blGlyphBottom:
        textPos.X = (clientSize.X - textSize.X + 1) / 2;
        glyphPos.Y = clientSize.Y - margin - glyphSize.Y;
        textPos.Y = glyphPos.Y - spacing - textSize.Y;
        break;
    }
    // Positions so far are relative to the client area; here they are moved by its origin and by
    // the offset.
    glyphPos = TPoint{glyphPos.X + client.Left + offset.X, glyphPos.Y + client.Top + offset.Y};
    const int32_t dx = textPos.X + client.Left + offset.X, dy = textPos.Y + client.Top + offset.Y;
    textBounds = TRect{textBounds.Left + dx, textBounds.Top + dy, textBounds.Right + dx, textBounds.Bottom + dy};
}

void TButtonGlyph::DrawButtonGlyph(TVCLCanvas& canvas, const TPoint& glyphPos, TButtonState state, bool transparent)
{
    // A source below 2 pixels in either dimension draws nothing.
    if (FOriginal->Width() < 2 || FOriginal->Height() < 2)
        return;
    const int32_t index = CreateButtonGlyph(state);
    if (index < 0 || !FGlyphList)
        return;
    canvas.RequiredState(csHandleValid);
    const HDC dc = canvas.Handle();
    // Both branches draw transparently; the opaque branch lays the face first.
    if (transparent || state == bsExclusive)
        ImageList_DrawEx(FGlyphList->Handle(), index, dc, glyphPos.X, glyphPos.Y, 0, 0, CLR_NONE, CLR_NONE,
                         ILD_TRANSPARENT);
    else {
        // On the button face: the list's draw with a background colour leaves the masked part
        // as it is, so the face is laid first and the image drawn over it.
        canvas.Brush().SetColor(clBtnFace);
        canvas.FillRect(TRect{glyphPos.X, glyphPos.Y, glyphPos.X + FGlyphList->Width(),
                              glyphPos.Y + FGlyphList->Height()});
        ImageList_DrawEx(FGlyphList->Handle(), index, dc, glyphPos.X, glyphPos.Y, 0, 0, CLR_NONE, CLR_NONE,
                         ILD_TRANSPARENT);
    }
}

void TButtonGlyph::DrawButtonText(TVCLCanvas& canvas, const QString& caption, const TRect& textBounds,
                                  TButtonState state, uint32_t biDiFlags)
{
    canvas.Brush().SetStyle(bsClear);
    canvas.RequiredState(csHandleValid | csFontValid | csBrushValid);
    const HDC dc = canvas.Handle();
    const uint32_t flags = DT_CENTER | DT_VCENTER | biDiFlags;
    TRect r = textBounds;
    // Disabled text is embossed the same way as the glyph: white one pixel down and right, with
    // the shadow colour in place.
    if (state == bsDisabled) {
        const COLORREF old = SetTextColor(dc, clWhite);
        TRect shifted{r.Left + 1, r.Top + 1, r.Right + 1, r.Bottom + 1};
        DrawText(dc, caption, -1, shifted, flags);
        SetTextColor(dc, COLORREF(ColorToRGB(clBtnShadow)));
        DrawText(dc, caption, -1, r, flags);
        SetTextColor(dc, old);
    } else {
        DrawText(dc, caption, -1, r, flags);
    }
}

TRect TButtonGlyph::Draw(TVCLCanvas& canvas, const TRect& client, const TPoint& offset, const QString& caption,
                         TButtonLayout layout, int32_t margin, int32_t spacing, TButtonState state, bool transparent,
                         uint32_t biDiFlags)
{
    TPoint glyphPos;
    TRect textBounds;
    CalcButtonLayout(canvas, client, offset, caption, layout, margin, spacing, glyphPos, textBounds, biDiFlags);
    DrawButtonGlyph(canvas, glyphPos, state, transparent);
    if (!caption.isEmpty())
        DrawButtonText(canvas, caption, textBounds, state, biDiFlags);
    // The caption's rectangle in canvas coordinates, empty when there is no caption.
    return textBounds;
}

// ---- TGlyphActionLink ----

TGlyphActionLink::TGlyphActionLink(TObject* client, TButtonGlyph* glyph) : TControlActionLink(client), FGlyph(glyph) {}

TCustomImageList* TGlyphActionLink::ActionImages() const
{
    auto* action = dynamic_cast<TCustomAction*>(FAction);
    return action ? action->Images() : nullptr;
}

bool TGlyphActionLink::IsImageIndexLinked()
{
    auto* action = dynamic_cast<TCustomAction*>(FAction);
    // Linked only while the stored ImageIndex still equals the action's index.
    return TControlActionLink::IsImageIndexLinked() && action && ImageIndex == action->ImageIndex();
}

bool TGlyphActionLink::ImageMatches(int32_t index)
{
    TCustomImageList* images = ActionImages();
    TBitmap* glyph = FGlyph->Glyph();
    // A glyph whose size differs from the list's images can never match.
    if (!images || index < 0 || index >= images->Count() || glyph->Width() != images->Width() ||
        glyph->Height() != images->Height())
        return false;
    TBitmap image;
    image.SetSize(images->Width(), images->Height());
    // Both this comparison and CopyImage draw on fuchsia, so an unchanged copied glyph compares
    // equal pixel for pixel.
    image.Clear(clFuchsia);
    {
        TCanvasQuartzEx& canvas = image.Canvas();
        canvas.BeginScene();
        images->Draw(canvas, 0, 0, index, true);
        canvas.EndScene();
    }
    bool same = true;
    for (int32_t y = 0; same && y < image.Height(); ++y)
        for (int32_t x = 0; same && x < image.Width(); ++x)
            same = (image.Pixel(x, y) & 0xFFFFFF) == (glyph->Pixel(x, y) & 0xFFFFFF);
    image.ScanLineDone();
    glyph->ScanLineDone();
    return same;
}

void TGlyphActionLink::CopyImage(TCustomImageList* images, int32_t index)
{
    TBitmap image;
    image.SetSize(images->Width(), images->Height());
    image.Clear(clFuchsia);
    {
        TCanvasQuartzEx& canvas = image.Canvas();
        canvas.BeginScene();
        images->Draw(canvas, 0, 0, index, true);
        canvas.EndScene();
    }
    FGlyph->SetGlyph(&image);
}

void TGlyphActionLink::SetImageIndex(int32_t value)
{
    TBitmap* glyph = FGlyph->Glyph();
    // A glyph the user set, which is not empty and not linked, is kept; only the index is
    // recorded.
    if (!IsImageIndexLinked() && !glyph->Empty()) {
        ImageIndex = value;
        return;
    }
    if (TCustomImageList* images = ActionImages()) {
        // An out-of-range index clears the glyph. An index in range copies its image only when the
        // glyph is empty or still shows the old index's image.
        if (value < 0 || value >= images->Count())
            FGlyph->SetGlyph(nullptr);
        else if (ImageMatches(ImageIndex) || glyph->Empty())
            CopyImage(images, value);
    }
    ImageIndex = value;
    FGlyph->Invalidate();
}

void TGlyphActionLink::GlyphActionChange(TObject* sender, bool checkDefaults)
{
    auto* action = dynamic_cast<TCustomAction*>(sender);
    if (!action)
        return;
    TBitmap* glyph = FGlyph->Glyph();
    // With checkDefaults, a user glyph that differs from the action's image is left alone.
    if (checkDefaults && !ImageMatches(ImageIndex) && !glyph->Empty())
        return;
    // A real index from the action clears the glyph so that the copy below fills it from the
    // action's list.
    if (!(ImageIndex == -1 && action->ImageIndex() == -1)) {
        ImageIndex = action->ImageIndex();
        if (ImageIndex != -1)
            FGlyph->SetGlyph(nullptr);
    }
    TCustomImageList* images = action->Images();
    if (FGlyph->Glyph()->Empty() && images && images->Count() > 0 && action->ImageIndex() >= 0 &&
        action->ImageIndex() < images->Count())
        CopyImage(images, action->ImageIndex());
}

// The glyph counts as the action's only while it shows exactly the image at the linked index.
bool TGlyphActionLink::GlyphFromAction() { return ImageIndex != -1 && ImageMatches(ImageIndex); }
