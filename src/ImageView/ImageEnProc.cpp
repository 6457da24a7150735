#include "ImageView/ImageEnProc.h"

#include "Compat/Graphics/Bitmap.h"
#include "Compat/Graphics/CanvasHelper.h"
#include "ImageView/IEBitmap.h"
#include "ImageView/PixelFilters.h"

void TImageEnProc::FinishWork()
{
    if (OnProgress)
        OnProgress(this, 100);
}

bool TImageEnProc::BeginImageProcessing(TRect& sel, TBitmap*& procBitmap)
{
    if (sel.Width() <= 0 || sel.Height() <= 0 || !FBitmap) {
        procBitmap = FBitmap;
        return true;
    }
    auto* copy = new TBitmap(sel.Width(), sel.Height());
    FBitmap->ScanLineDone();
    copy->CopyFromBitmap(*FBitmap, sel, 0, 0);
    sel = TRect{0, 0, sel.Width(), sel.Height()};
    procBitmap = copy;
    return true;
}

void TImageEnProc::EndImageProcessing(TBitmap* procBitmap, int32_t destX, int32_t destY)
{
    if (procBitmap && procBitmap != FBitmap) {
        procBitmap->ScanLineDone();
        if (FBitmap) {
            FBitmap->ScanLineDone();
            FBitmap->CopyFromBitmap(*procBitmap, TRect{0, 0, procBitmap->Width(), procBitmap->Height()}, destX, destY);
        }
        delete procBitmap;
    }
    Update();
}

void TImageEnProc::RemoveRedEyes(const TRect& sel)
{
    if (!FBitmap)
        return;
    TRect rect = sel;
    TBitmap* proc = nullptr;
    BeginImageProcessing(rect, proc);
    IERemoveRedEyesRect(*proc, rect, OnProgress, this);
    EndImageProcessing(proc, sel.Left, sel.Top);
    FinishWork();
}

void TImageEnProc::Sharpen(int32_t intensity, int32_t neighbourhood)
{
    if (!FBitmap)
        return;
    IESharpen(*FBitmap, 0, 0, FBitmap->Width(), FBitmap->Height(), intensity, neighbourhood, OnProgress, this);
    FinishWork();
}

double TImageEnProc::GetDominantColor(TRGB& color)
{
    if (!FBitmap || int64_t(FBitmap->Width()) * FBitmap->Height() == 0)
        return -1;
    const double answer = IEDominantColor(*FBitmap, color);
    FinishWork();
    return answer;
}

TRGB TImageEnProc::CalcAverageRGB()
{
    TRGB answer;
    if (FBitmap)
        answer = IEAverageRGB(*FBitmap, 0, 0, FBitmap->Width(), FBitmap->Height());
    FinishWork();
    return answer;
}

TIEHistogram TImageEnProc::GetHistogram()
{
    auto* bitmap = dynamic_cast<TIEBitmap*>(FBitmap);
    if (!bitmap)
        throw EInvalidCast(QStringLiteral("Invalid class typecast"));
    return IEHistogram(*bitmap, 0, 0, bitmap->Width(), bitmap->Height());
}

void TImageEnProc::AddSoftShadow(double radius, int32_t offsetX, int32_t offsetY, bool adaptSize, TColor shadowColor,
                                 int32_t intensity)
{
    if (!FBitmap)
        return;
    IESoftShadowCompose(*FBitmap, offsetX, offsetY, intensity, adaptSize, TColorToAlphaColor(shadowColor), radius,
                        OnProgress, this);
    Update();
    FinishWork();
}

void TImageEnProc::WhiteBalance_AutoWhite()
{
    if (!FBitmap)
        return;
    IEAutoWhiteBalance(*FBitmap, OnProgress, this);
    FinishWork();
}
