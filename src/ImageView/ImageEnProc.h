// The image processing component, as far as the colour analysis and effects need it: the attached
// bitmap, the progress event, the processing bitmap of a selection and the end of an operation.
// The editing operations (undo, rotation, the preview dialog) extend it.
#pragma once

#include "Compat/Graphics/Colors.h"
#include "Compat/Graphics/GraphicsTypes.h"
#include "ImageView/ColourEffects.h"
#include "ImageView/ImagingSupport.h"

class TBitmap;

// The colour channels an operation works on: a set, bit n for the channel of ordinal n.
enum TIEChannel : uint8_t { iecRed, iecGreen, iecBlue };
using TIEChannels = uint8_t;
constexpr TIEChannels iecAll = (1u << iecRed) | (1u << iecGreen) | (1u << iecBlue);

class TImageEnProc : public TObject {
public:
    TImageEnProc() = default;
    ~TImageEnProc() override = default;

    // The bitmap the operations work on; not owned.
    TBitmap* AttachedBitmap() const { return FBitmap; }
    void SetAttachedBitmap(TBitmap* bitmap) { FBitmap = bitmap; }
    TIEProgressEvent OnProgress;

    // Ends every image operation: OnProgress(Self, 100) when assigned.
    virtual void FinishWork();
    // Nothing to repaint without a view.
    virtual void Update() {}
    // The bitmap to process: the attached one for an empty selection, else a copy of the selected
    // area (sel then becomes its whole rectangle). Always true.
    bool BeginImageProcessing(TRect& sel, TBitmap*& procBitmap);
    // A copy made by BeginImageProcessing goes back into the attached bitmap at (destX, destY) and
    // is freed.
    void EndImageProcessing(TBitmap* procBitmap, int32_t destX, int32_t destY);

    void RemoveRedEyes(const TRect& sel);
    void Sharpen(int32_t intensity = 10, int32_t neighbourhood = 4);
    // Percent of the most frequent colour, -1 for an empty bitmap (color then unchanged).
    double GetDominantColor(TRGB& color);
    TRGB CalcAverageRGB();
    // Raises EInvalidCast when the attached bitmap is not an image bitmap.
    TIEHistogram GetHistogram();
    void AddSoftShadow(double radius, int32_t offsetX, int32_t offsetY, bool adaptSize = true,
                       TColor shadowColor = 0, int32_t intensity = 100);
    void WhiteBalance_AutoWhite();
    // Every pixel's chosen channels through the table 255 × (v ÷ 255)^(1 ÷ gamma) (a gamma above 1
    // brightens the mid tones); the alpha stays. A gamma of at most 0 changes nothing.
    void GammaCorrect(double gamma, TIEChannels channels = iecAll);

private:
    TBitmap* FBitmap = nullptr;
};
