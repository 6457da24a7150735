// The glyph of a picture button: the glyph bitmap cut into up to four state images (up,
// disabled, down, exclusive), kept in image lists shared by every glyph of the same cell size,
// and the layout and drawing of glyph and caption on a button face. Main thread only.
#pragma once

#include "Compat/Controls/ActnList.h"
#include "Compat/Controls/Buttons.h"
#include "Compat/Graphics/ImgList.h"

#include <memory>
#include <vector>

class TVCLCanvas;

enum TButtonLayout : uint8_t { blGlyphLeft, blGlyphRight, blGlyphTop, blGlyphBottom };
// 1..4 state images side by side in a glyph bitmap.
using TNumGlyphs = int32_t;

// An image list whose slots are handed out and given back: a freed slot keeps its image and is
// reused by the next AllocateIndex. Owned by the glyph cache.
class TGlyphList : public TImageList {
public:
    using inherited = TImageList;
    const TClassInfo* ClassType() const override { return ClassOf<TGlyphList>(); }
    TGlyphList(int32_t width, int32_t height);

    // The lowest free slot, or a new empty image at the end; marked used.
    int32_t AllocateIndex();
    // A slot with the image masked by maskColor (clDefault: the image's bottom-left pixel).
    int32_t AddMasked(TBitmap* image, TColor maskColor);
    // Frees the slot when it is used; the image stays for reuse.
    void Delete(int32_t index);
    // Slots in use.
    int32_t Count() const { return FCount; }

private:
    std::vector<bool> FUsed;
    int32_t FCount = 0;
};

// The lists of all button glyphs, one per cell size (several when more are made).
class TGlyphCache {
public:
    // The last-made list of that cell size, or a new one.
    TGlyphList* GetList(int32_t width, int32_t height);
    // Frees the list when no slot of it is used.
    void ReturnList(TGlyphList* list);
    bool Empty() const { return FGlyphLists.empty(); }
    int ListCount() const { return int(FGlyphLists.size()); }

private:
    std::vector<std::unique_ptr<TGlyphList>> FGlyphLists;
};

// The program-wide cache: made by the first glyph object, freed by a glyph object's destruction
// when it has become empty. Nil while there is none.
TGlyphCache* GlyphCache();

// A button's glyph. The button owns it; OnChange tells the button of a new picture.
class TButtonGlyph : public TObject {
public:
    TButtonGlyph();
    ~TButtonGlyph() override;
    TButtonGlyph(const TButtonGlyph&) = delete;
    TButtonGlyph& operator=(const TButtonGlyph&) = delete;

    TBitmap* Glyph() const { return FOriginal.get(); }
    // Takes a copy. A picture whose width is a multiple of its height of 1 to 4 sets NumGlyphs
    // (a larger multiple counts as 1). Nil empties the glyph.
    void SetGlyph(TBitmap* value);
    TNumGlyphs NumGlyphs() const { return FNumGlyphs; }
    // 0 and the current value are ignored.
    void SetNumGlyphs(TNumGlyphs value);
    TColor TransparentColor() const { return FTransparentColor; }
    TGlyphList* GlyphList() const { return FGlyphList; }
    int32_t ImageIndex(TButtonState state) const { return FIndexs[state]; }

    // Releases every made state image and gives the list back to the cache.
    void Invalidate();
    // The image of a state in GlyphList, made on first need; −1 for a glyph under 2 pixels.
    int32_t CreateButtonGlyph(TButtonState state);
    // Where glyph and caption go in client (moved by offset). biDiFlags: DT_RIGHT swaps a
    // glyph left and right; the flags also measure the caption.
    void CalcButtonLayout(TVCLCanvas& canvas, const TRect& client, const TPoint& offset, const QString& caption,
                          TButtonLayout layout, int32_t margin, int32_t spacing, TPoint& glyphPos, TRect& textBounds,
                          uint32_t biDiFlags);
    // Lays out and draws glyph and caption; answers the caption's bounds.
    TRect Draw(TVCLCanvas& canvas, const TRect& client, const TPoint& offset, const QString& caption,
               TButtonLayout layout, int32_t margin, int32_t spacing, TButtonState state, bool transparent,
               uint32_t biDiFlags);

    std::function<void(TObject*)> OnChange;

private:
    void GlyphChanged(TObject* sender);
    void DrawButtonGlyph(TVCLCanvas& canvas, const TPoint& glyphPos, TButtonState state, bool transparent);
    void DrawButtonText(TVCLCanvas& canvas, const QString& caption, const TRect& textBounds, TButtonState state,
                        uint32_t biDiFlags);

    std::unique_ptr<TBitmap> FOriginal;
    TGlyphList* FGlyphList = nullptr;
    int32_t FIndexs[4] = {-1, -1, -1, -1};
    TColor FTransparentColor = clOlive;
    TNumGlyphs FNumGlyphs = 1;
};

// The glyph side of a picture button's action link: the glyph follows the image of the
// action's ImageIndex in its list's images while it still shows that image. The button owns
// the link and the glyph object; the link lives no longer than the button.
class TGlyphActionLink : public TControlActionLink {
public:
    TGlyphActionLink(TObject* client, TButtonGlyph* glyph);
    // The action image index the glyph was last taken from; −1 when none.
    int32_t ImageIndex = -1;

    bool IsImageIndexLinked() override;
    void SetImageIndex(int32_t value) override;
    // Whether the glyph shows image index of the action's images (a glyph of exactly their size
    // whose pixels equal the image drawn on fuchsia).
    bool ImageMatches(int32_t index);
    // The glyph becomes image index drawn on fuchsia, which thereby is its transparent colour.
    void CopyImage(TCustomImageList* images, int32_t index);
    // The glyph part of the button's ActionChange.
    void GlyphActionChange(TObject* sender, bool checkDefaults);
    // Whether the glyph is the linked action's image (then form files do not store it).
    bool GlyphFromAction();

protected:
    TCustomImageList* ActionImages() const;
    TButtonGlyph* FGlyph;
};
