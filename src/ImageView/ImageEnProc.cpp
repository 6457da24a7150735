/*
 * Runs colour analysis and effects on the attached bitmap. Most operations return at once without
 * a bitmap, pass the bitmap to a pixel filter along with OnProgress and the component, and end
 * with FinishWork so progress reaches 100. A selection-based operation first calls
 * BeginImageProcessing to get the bitmap to work on, either the attached one or a copy of the
 * selected area. It then calls EndImageProcessing, which writes a copy back, frees it and calls
 * Update. GammaCorrect maps the pixels and changes them itself instead of calling a filter.
 */
#include "ImageView/ImageEnProc.h"

#include "Compat/Graphics/Bitmap.h"
#include "Compat/Graphics/CanvasHelper.h"
#include "ImageView/IEBitmap.h"
#include "ImageView/PixelFilters.h"

#include <algorithm>
#include <cmath>

void TImageEnProc::FinishWork()
{
    if (OnProgress)
        OnProgress(this, 100);
}

bool TImageEnProc::BeginImageProcessing(TRect& sel, TBitmap*& procBitmap)
{
    // With an empty selection or no bitmap, the work happens in place on the attached bitmap, so
    // procBitmap is null when none is attached.
    if (sel.Width() <= 0 || sel.Height() <= 0 || !FBitmap) {
        procBitmap = FBitmap;
        return true;
    }
    auto* copy = new TBitmap(sel.Width(), sel.Height());
    FBitmap->ScanLineDone();
    copy->CopyFromBitmap(*FBitmap, sel, 0, 0);
    // The copy has its own coordinates. A 100 × 50 selection at (40, 30) becomes (0, 0, 100, 50),
    // so the filter covers the whole copy.
    sel = TRect{0, 0, sel.Width(), sel.Height()};
    procBitmap = copy;
    return true;
}

void TImageEnProc::EndImageProcessing(TBitmap* procBitmap, int32_t destX, int32_t destY)
{
    // Only a copy is written back and deleted. When procBitmap is the attached bitmap, the filter
    // has already changed it in place. Without an attached bitmap a copy is still freed.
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
    // sel stays untouched, so its Left and Top still say where the processed copy goes back.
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
    // The area is taken in 64 bits so that a large width times height cannot overflow before the
    // test. The early -1 skips FinishWork.
    if (!FBitmap || int64_t(FBitmap->Width()) * FBitmap->Height() == 0)
        return -1;
    const double answer = IEDominantColor(*FBitmap, color);
    FinishWork();
    return answer;
}

TRGB TImageEnProc::CalcAverageRGB()
{
    TRGB answer;
    // Without a bitmap, a default TRGB comes back and FinishWork still runs.
    if (FBitmap)
        answer = IEAverageRGB(*FBitmap, 0, 0, FBitmap->Width(), FBitmap->Height());
    FinishWork();
    return answer;
}

TIEHistogram TImageEnProc::GetHistogram()
{
    // A plain TBitmap or no bitmap at all raises here, before any progress is reported.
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
    // Update comes before FinishWork, so a view has repainted by the time progress reports 100.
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

void TImageEnProc::GammaCorrect(double gamma, TIEChannels channels)
{
    // A NaN gamma also fails the test. A channel set with none of the three bits changes nothing.
    if (!FBitmap || !(gamma > 0) || !(channels & iecAll))
        return;
    uint8_t table[256];
    // With gamma 2, v = 64 gives 255 × √(64 ÷ 255) ≈ 127.75, rounded to 128.
    for (int v = 0; v < 256; ++v)
        table[v] = uint8_t(std::clamp(std::lround(255.0 * std::pow(v / 255.0, 1.0 / gamma)), 0L, 255L));
    FBitmap->ScanLineDone();
    Ui::TBitmapData data;
    // When mapping fails, the call returns without reporting progress.
    if (!FBitmap->Map(Ui::TMapAccess::ReadWrite, data))
        return;
    if (FBitmap->BytesPerPixel() == 4) {
        // Premultiplied pixels: the table applies to the colour, not to the colour times alpha.
        for (int32_t y = 0; y < data.Height; ++y) {
            uint8_t* p = data.ScanLine(y);
            for (int32_t x = 0; x < data.Width; ++x, p += 4) {
                const int a = p[3];
                // A fully transparent pixel stores colour 0 and has no straight colour to correct.
                if (a == 0)
                    continue;
                for (int c = 0; c < 3; ++c) {
                    // Byte c of the pixel is tested against bit c of the channel set.
                    if (!(channels & (1u << c)))
                        continue;
                    if (a == 255) {
                        p[c] = table[p[c]];
                    } else {
                        // Un-premultiplies with rounding, and the min keeps a byte above alpha
                        // inside the table. For example, p = 100 with a = 128 gives 199; with
                        // gamma 1, (199 × 128 + 127) ÷ 255 = 100 again.
                        const int straight = std::min(255, (p[c] * 255 + a / 2) / a);
                        p[c] = uint8_t((table[straight] * a + 127) / 255);
                    }
                }
            }
        }
    }
    FBitmap->Unmap(data);
    FinishWork();
}
