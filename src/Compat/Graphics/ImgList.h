// The VCL-style image list: a component that owns an image-list handle, prepares pictures for
// it, draws enabled and embossed disabled images, and tells its registered change links when it
// changes. Main thread only.
#pragma once

#include "Compat/Graphics/Bitmap.h"
#include "Compat/WinApi/ImageLists.h"
#include "Platform/Rtl/Persistent.h"

#include <functional>
#include <memory>
#include <vector>

class TCanvasQuartzEx;
class TVCLCanvas;
class TCustomImageList;


enum TDrawingStyle : uint8_t { dsFocus, dsSelected, dsNormal, dsTransparent };
enum TImageType : uint8_t { itImage, itMask };
enum TColorDepth : uint8_t { cdDefault, cdDeviceDependent, cd4Bit, cd8Bit, cd16Bit, cd24Bit, cd32Bit };

// The colour of a list towards its handle (clNone → CLR_NONE, clDefault → CLR_DEFAULT, system
// colours resolved) and back.
COLORREF ImageListColorToHandle(TColor color);
TColor ImageListColorFromHandle(COLORREF color);

// Registered with an image list, it hears of every change. Freeing a registered link
// unregisters it.
class TChangeLink : public TObject {
public:
    TChangeLink() = default;
    ~TChangeLink() override;
    TChangeLink(const TChangeLink&) = delete;
    TChangeLink& operator=(const TChangeLink&) = delete;

    TCustomImageList* Sender = nullptr;
    std::function<void(TObject*)> OnChange;
    // OnChange(Sender) when assigned.
    virtual void Change();
};

class TCustomImageList : public TComponent {
public:
    using inherited = TComponent;
    const TClassInfo* ClassType() const override { return ClassOf<TCustomImageList>(); }
    static void DeclareProperties(TPropertyList& p);
    explicit TCustomImageList(TComponent* owner = nullptr);
    // Cells of the given size; EInvalidOperation "Invalid image size" for a size out of range.
    TCustomImageList(int32_t width, int32_t height, TComponent* owner = nullptr);
    ~TCustomImageList() override;

    // --- contents (each change ends with Change) ---
    int32_t Add(TBitmap* image, TBitmap* mask);
    int32_t AddMasked(TBitmap* image, TColor maskColor);
    // Copies image index of the source (every image for −1); −1 for a nil source, else the
    // first new index.
    int32_t AddImage(TCustomImageList* source, int32_t index);
    void AddImages(TCustomImageList* source);
    // Index > Count raises "Invalid ImageList Index".
    void Insert(int32_t index, TBitmap* image, TBitmap* mask);
    void InsertMasked(int32_t index, TBitmap* image, TColor maskColor);
    // "Unable to Replace Image" when the handle refuses.
    void Replace(int32_t index, TBitmap* image, TBitmap* mask);
    void ReplaceMasked(int32_t index, TBitmap* newImage, TColor maskColor);
    // Index ≥ Count raises "Invalid ImageList Index"; −1 removes all.
    void Delete(int32_t index);
    void Clear() { Delete(-1); }
    void Move(int32_t curIndex, int32_t newIndex);
    int32_t Count() const;

    // --- drawing (nothing without a handle) ---
    void Draw(TVCLCanvas& canvas, int32_t x, int32_t y, int32_t index, bool enabled = true);
    void Draw(TCanvasQuartzEx& canvas, int32_t x, int32_t y, int32_t index, bool enabled = true);
    void Draw(TVCLCanvas& canvas, int32_t x, int32_t y, int32_t index, TDrawingStyle style, TImageType type,
              bool enabled);
    void Draw(TCanvasQuartzEx& canvas, int32_t x, int32_t y, int32_t index, TDrawingStyle style, TImageType type,
              bool enabled);
    // With the overlay's bits: raises "DrawIndirect: Unsupported Style".
    void DrawOverlay(TCanvasQuartzEx& canvas, int32_t x, int32_t y, int32_t imageIndex, int32_t overlay,
                     bool enabled = true);
    // Image index at 0, 0 of a bitmap made the list's size; false without a handle or image.
    bool GetBitmap(int32_t index, TBitmap* image);
    // Raise "CommCtrl: not implemented yet" (with an image and a handle).
    void GetIcon(int32_t index, TObject* image);
    bool Overlay(int32_t imageIndex, int32_t overlay);
    HBITMAP GetImageBitmap();
    HBITMAP GetMaskBitmap();
    virtual TPoint GetHotSpot() { return TPoint{0, 0}; }

    // --- handle ---
    bool HandleAllocated() const { return FHandle != nullptr; }
    HIMAGELIST Handle();
    void SetHandle(HIMAGELIST value);

    // --- updates and change links ---
    void BeginUpdate() { ++FUpdateCount; }
    void EndUpdate();
    void RegisterChanges(TChangeLink* link);
    void UnRegisterChanges(TChangeLink* link);
    int ChangeLinkCount() const { return int(FChangeLinks.size()); }
    virtual void Change();

    // --- properties ---
    int32_t Width() const { return FWidth; }
    int32_t Height() const { return FHeight; }
    void SetWidth(int32_t v) { SetSize(v, FHeight); }
    void SetHeight(int32_t v) { SetSize(FWidth, v); }
    void SetSize(int32_t width, int32_t height);
    int32_t AllocBy() const { return FAllocBy; }
    void SetAllocBy(int32_t v) { FAllocBy = v; }
    TColor BkColor() const;
    void SetBkColor(TColor v);
    TColor BlendColor() const { return FBlendColor; }
    void SetBlendColor(TColor v) { FBlendColor = v; }
    TDrawingStyle DrawingStyle() const { return FDrawingStyle; }
    void SetDrawingStyle(TDrawingStyle v);
    TImageType ImageType() const { return FImageType; }
    void SetImageType(TImageType v) { FImageType = v; }
    bool Masked() const { return FMasked; }
    void SetMasked(bool v);
    bool ShareImages() const { return FShareImages; }
    void SetShareImages(bool v) { FShareImages = v; }
    TColorDepth ColorDepth() const { return FColorDepth; }
    void SetColorDepth(TColorDepth v);

    std::function<void(TObject*)> OnChange;

    // --- streams ---
    // The reader of the "Bitmap" property: the list becomes the stored images, exactly Count
    // cells. Damaged data raises EReadError "Failed to read ImageList data from stream" and
    // leaves the list as it was.
    void ReadData(TStream& stream);
    // Image-list data cannot be written here: always EWriteError "Failed to write ImageList data
    // to stream".
    void WriteData(TStream& stream);
    // Nil frees the handle (the list is empty); another image list goes through WriteData and
    // ReadData, so it raises the write failure.
    void Assign(const TPersistent* source) override;

protected:
    // "Bitmap", written when the list has images.
    void DefineProperties(TFiler& filer) override;
    virtual void DoDraw(int32_t index, HDC dc, int32_t x, int32_t y, uint32_t style, bool enabled);
    virtual void Initialize();
    void CreateHandle();
    void FreeHandle();
    // EInvalidOperation "Invalid image size" for an image smaller than a cell.
    void CheckImage(TGraphic* image) const;
    // The bitmap handle a picture goes to the handle with: the work bitmap for none.
    HBITMAP Prepared(TBitmap* image);
    void ResetWorkBitmap();
    void CopyImages(HIMAGELIST source, int32_t index);
    uint32_t StyleBits(TDrawingStyle style, TImageType type) const;
    // Work inside BeginUpdate/EndUpdate, ended also when it raises.
    void Updating(const std::function<void()>& work);
    // Adds with add, then moves the new image to index ("Invalid ImageList Index" past Count).
    void InsertWith(int32_t index, const std::function<void()>& add);

    int32_t FHeight = 16;
    int32_t FWidth = 16;
    int32_t FAllocBy = 4;
    HIMAGELIST FHandle = nullptr;
    TDrawingStyle FDrawingStyle = dsNormal;
    bool FMasked = true;
    bool FShareImages = false;
    TImageType FImageType = itImage;
    TColor FBkColor = clNone;
    TColor FBlendColor = clNone;
    std::vector<TChangeLink*> FChangeLinks;
    std::unique_ptr<TBitmap> FWorkBitmap;
    std::unique_ptr<TBitmap> FDisabledBitmap;
    bool FChanged = false;
    int32_t FUpdateCount = 0;
    TColorDepth FColorDepth = cdDeviceDependent;
};


// Points field at value for a component that follows an image list: the link leaves the old list
// and joins the new one, and follower hears of the new list's destruction. False (and nothing
// done) when value already is the list.
bool SetImageListReference(TCustomImageList*& field, TCustomImageList* value, TChangeLink& link,
                           TComponent& follower);

// Makes the image-list classes known to the component streams.
void RegisterImageListClasses();

// The image list that form resources create (TImageList) is a drag image list.
#include "Compat/Graphics/DragImageList.h"
