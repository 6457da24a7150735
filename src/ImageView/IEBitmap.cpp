/*
 * Adds image operations to the graphics layer's bitmap, and wraps one such bitmap in a graphic
 * that streams through the image input/output. Pixel work takes one of two routes. Canvas
 * operations (fills, copies, blits) run after ScanLineDone releases any mapping. Direct byte
 * access goes through Map/Unmap or ScanLine, and StretchRectTo and GetSegment leave the bitmap
 * mapped until the next ScanLineDone. TIEGraphicBase owns one TIEBitmap and one TImageEnIO built
 * on it, loads and saves through that component with the file-type code its subclass passes, and
 * stores a byte count followed by the saved picture.
 */
#include "ImageView/IEBitmap.h"

#include "Compat/Graphics/CanvasHelper.h"
#include "Compat/Graphics/Colors.h"
#include "Compat/Graphics/GdiObjects.h"
#include "Compat/Graphics/GraphicsTools.h"
#include "Compat/Graphics/QuartzCanvas.h"
#include "Compat/WinApi/GdiBitmaps.h"
#include "ImageView/ImageEnIO.h"
#include "ImageView/ImagingUtils.h"
#include "ImageView/Resampling.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <vector>

namespace {

// A double rounded half to even and kept inside the 32-bit range (a colour value from a caller
// may be anything).
int32_t RoundToInt32(double value)
{
    // NaN maps to 0; std::clamp would hand NaN back unchanged, and casting that to an integer is
    // undefined.
    if (std::isnan(value))
        return 0;
    // nearbyint follows the current rounding mode, which is half to even by default: 2.5 gives 2
    // and 3.5 gives 4. Values beyond the range end at the limits, so 1e12 gives 2147483647.
    const double r = std::nearbyint(value);
    return int32_t(std::clamp(r, double(std::numeric_limits<int32_t>::min()), double(std::numeric_limits<int32_t>::max())));
}

// Like RoundToInt32, but drops the fraction toward zero: 2.9 gives 2 and -2.9 gives -2.
int32_t TruncToInt32(double value)
{
    if (std::isnan(value))
        return 0;
    return int32_t(std::clamp(std::trunc(value), double(std::numeric_limits<int32_t>::min()),
                              double(std::numeric_limits<int32_t>::max())));
}

} // namespace

// Only the size is applied; the bitmap keeps whatever pixel format it already has.
bool TIEBitmap::Allocate(int32_t imageWidth, int32_t imageHeight, TIEPixelFormat)
{
    SetSize(imageWidth, imageHeight);
    return true;
}

// Rounds where FillRect truncates, so a value of 2.9 fills with colour 3 here and colour 2 there.
void TIEBitmap::Fill(double value)
{
    Clear(TColor(RoundToInt32(value)));
}

void TIEBitmap::FillRect(int32_t x1, int32_t y1, int32_t x2, int32_t y2, double value)
{
    // Mapped scan lines are released before the canvas draws, as every canvas operation in this
    // file does.
    ScanLineDone();
    TKTBrush brush;
    brush.SetStyle(bsSolid);
    brush.SetColor(TColor(TruncToInt32(value)));
    // x2 and y2 are used directly as the right and bottom edges; no width or height is derived
    // from them.
    TCanvasCHelper(Canvas()).FillRect(TRect{x1, y1, x2, y2}, brush);
}

void TIEBitmap::CopyRectTo(TIEBitmap& dest, int32_t srcX, int32_t srcY, int32_t dstX, int32_t dstY,
                           int32_t rectWidth, int32_t rectHeight)
{
    // Both bitmaps release their mapped scan lines before the canvas copy touches their pixels.
    ScanLineDone();
    dest.ScanLineDone();
    TCanvasQuartzEx& canvas = dest.Canvas();
    // Unlike RenderToTIEBitmapEx, this opens a scene around the copy without checking for one
    // already open.
    canvas.BeginScene();
    // Both rectangles use the same width and height, so the copy is one to one: a 5×5 block from
    // (srcX, srcY) lands at (dstX, dstY)–(dstX+5, dstY+5).
    TCanvasCHelper(canvas).CopyRect(TRect{dstX, dstY, dstX + rectWidth, dstY + rectHeight}, Canvas(),
                                    TRect{srcX, srcY, srcX + rectWidth, srcY + rectHeight});
    canvas.EndScene();
}

bool TIEBitmap::IsAllBlack()
{
    ScanLineDone();
    Ui::TBitmapData data;
    // A bitmap that cannot be mapped answers true, just as an all-zero one does.
    if (!Map(Ui::TMapAccess::Read, data))
        return true;
    bool black = true;
    // Only Width pixels of each row are checked, so any row padding is not read; for example, 3
    // pixels of 4 bytes give 12 bytes checked per row.
    const size_t rowBytes = size_t(data.Width) * Ui::PixelFormatBytes(data.PixelFormat);
    // The loop stops after the first row that holds a non-zero byte.
    for (int32_t y = 0; y < data.Height && black; ++y) {
        const uint8_t* row = data.ScanLine(y);
        black = std::all_of(row, row + rowBytes, [](uint8_t b) { return b == 0; });
    }
    // The mapping is released on both outcomes before the answer is returned.
    Unmap(data);
    return black;
}

int32_t TIEBitmap::Rowlen() const
{
    return BytesPerPixel() * Width();
}

bool TIEBitmap::IsEmpty() const
{
    // A pfDevice bitmap counts as empty even when it has a size, and so does one with zero bytes
    // per pixel.
    return Width() == 0 || Height() == 0 || Rowlen() == 0 || PixelFormat() == pfDevice;
}

void TIEBitmap::RemoveAlphaChannel(bool merge, TColor)
{
    // A merge request is refused before any pixel is mapped.
    if (merge)
        throw ENotImplemented(QStringLiteral("RemoveAlphaChannel Merge=True not implemented"));
    ScanLineDone();
    Ui::TBitmapData data;
    if (!Map(Ui::TMapAccess::ReadWrite, data))
        return;
    // Only 4-byte pixels are changed; with any other pixel size the bitmap is mapped and unmapped
    // untouched.
    if (Ui::PixelFormatBytes(data.PixelFormat) == 4) {
        for (int32_t y = 0; y < data.Height; ++y) {
            uint8_t* row = data.ScanLine(y);
            // Byte 3 of each 4-byte pixel becomes 255, and the other three bytes stay as they
            // were.
            for (int32_t x = 0; x < data.Width; ++x)
                row[x * 4 + 3] = 255;
        }
    }
    Unmap(data);
}

void TIEBitmap::Write(const QString& fileName, TObject*)
{
    SaveToFile(fileName);
}

void TIEBitmap::RenderToTIEBitmapEx(TIEBitmap& dest, int32_t xDst, int32_t yDst, int32_t dxDst, int32_t dyDst,
                                    int32_t xSrc, int32_t ySrc, int32_t dxSrc, int32_t dySrc, int32_t,
                                    TResampleFilter, TIERenderOperation, double)
{
    // Both bitmaps release their mapped scan lines before their device contexts are used.
    ScanLineDone();
    dest.ScanLineDone();
    // The flat blit draws inside a scene of the destination; one is opened when the caller has none.
    TCanvasQuartzEx& canvas = dest.Canvas();
    // Because of the short circuit, BeginScene runs only when no scene is open. opened records
    // whether this call must close the scene, so a scene the caller opened stays open.
    const bool opened = canvas.BeginSceneCount() == 0 && canvas.BeginScene();
    // StretchBlt scales the dxSrc × dySrc block onto dxDst × dyDst as a plain source copy.
    StretchBlt(canvas.Handle(), xDst, yDst, dxDst, dyDst, Canvas().Handle(), xSrc, ySrc, dxSrc, dySrc, SRCCOPY);
    if (opened)
        canvas.EndScene();
}

void TIEBitmap::DrawToCanvas(TCanvasQuartzEx& destCanvas, int32_t xDst, int32_t yDst)
{
    // Mapped scan lines are released before the canvas draws this bitmap.
    ScanLineDone();
    TCanvasCHelper(destCanvas).Draw(xDst, yDst, this);
}

void TIEBitmap::StretchRectTo(TIEBitmap& dest, int32_t xDst, int32_t yDst, int32_t dxDst, int32_t dyDst,
                              int32_t xSrc, int32_t ySrc, int32_t dxSrc, int32_t dySrc, TResampleFilter filter,
                              int32_t transparency, double opacity)
{
    // The filtered path runs only when a filter is given and the size actually changes; equal
    // sizes with a filter fall through to the direct copy.
    if (filter != rfNone && (dxSrc != dxDst || dySrc != dyDst)) {
        // A zero or negative side on either rectangle leaves dest unchanged.
        if (dxSrc <= 0 || dySrc <= 0 || dxDst <= 0 || dyDst <= 0)
            return;
        // The source rectangle is first copied into a temporary bitmap of its own size, so the
        // resampler works on exactly that part.
        TIEBitmap part;
        part.Allocate(dxSrc, dySrc);
        CopyRectTo(part, xSrc, ySrc, 0, 0, dxSrc, dySrc);
        TIEBitmap scaled;
        scaled.Allocate(dxDst, dyDst);
        // The resampled bitmap already has the destination size.
        IEResampleBitmap(part, scaled, filter);
        // This recursive call has equal sizes and rfNone, so it takes the direct path at scale
        // 16384 and copies one block per row.
        scaled.StretchRectTo(dest, xDst, yDst, dxDst, dyDst, 0, 0, dxDst, dyDst, rfNone, transparency, opacity);
        // Both temporaries release their mapped scan lines before they are destroyed at the end of
        // the block.
        part.ScanLineDone();
        scaled.ScanLineDone();
        return;
    }
    // A zero destination side would divide by zero in the scales below.
    if (dxDst == 0 || dyDst == 0)
        return;
    // Only the standard 32-bit bitmaps are copied, and only into one (4 bytes a pixel on both sides).
    if (PixelFormat() != pf24bit || dest.PixelFormat() != pf24bit)
        return;
    // Scales are fixed point with 14 fraction bits, where 16384 means 1.0. Copying 100 source
    // columns into 50 gives 32768, so destination column xDst+10 reads source column xSrc+20.
    const int64_t xScale = int64_t(double(dxSrc) / dxDst * 16384);
    const int64_t yScale = int64_t(double(dySrc) / dyDst * 16384);
    // The destination span is clipped to dest: xDst -5 with dxDst 20 on a 10-wide dest gives x1 =
    // 0 and x2 = 9.
    const int32_t x1 = std::max(xDst, 0), y1 = std::max(yDst, 0);
    const int32_t x2 = int32_t(std::min<int64_t>(int64_t(xDst) + dxDst - 1, dest.Width() - 1));
    const int32_t y2 = int32_t(std::min<int64_t>(int64_t(yDst) + dyDst - 1, dest.Height() - 1));
    // Nothing is copied when the span lies wholly outside dest.
    if (x2 < x1 || y2 < y1)
        return;
    // Source column and row of each destination column and row (nearest neighbour); -1 where that
    // falls outside the source bitmap, whose destination pixels stay as they are.
    const auto sourceIndex = [](int64_t d, int64_t origin, int64_t srcOrigin, int64_t scale, int32_t limit) {
        // The offset from the destination origin is scaled, and the shift drops the fraction:
        // scale 32768 and offset 3 give srcOrigin + 6.
        int64_t s = srcOrigin + (((d - origin) * scale) >> 14);
        return s >= 0 && s < limit ? int32_t(s) : -1;
    };
    // Each column and row is mapped once here, so the per-row loop below only looks values up.
    std::vector<int32_t> columns(size_t(x2 - x1 + 1)), rows(size_t(y2 - y1 + 1));
    for (int32_t x = x1; x <= x2; ++x)
        columns[size_t(x - x1)] = sourceIndex(x, xDst, xSrc, xScale, Width());
    for (int32_t y = y1; y <= y2; ++y)
        rows[size_t(y - y1)] = sourceIndex(y, yDst, ySrc, yScale, Height());
    // At unit scale the valid source columns are consecutive, which allows one block move per row.
    const bool oneToOne = xScale == 16384 && yScale == 16384;
    for (int32_t y = y1; y <= y2; ++y) {
        const int32_t sy = rows[size_t(y - y1)];
        if (sy < 0)
            continue;
        // ScanLine leaves both bitmaps mapped; releasing them with ScanLineDone is up to the
        // owner.
        const uint8_t* src = ScanLine(sy);
        uint8_t* dst = dest.ScanLine(y);
        if (oneToOne) {
            // One block of the columns whose source lies inside the source row.
            auto first = std::find_if(columns.begin(), columns.end(), [](int32_t c) { return c >= 0; });
            // Every row uses the same columns, so when no column is valid no row can copy
            // anything, and the loop ends.
            if (first == columns.end())
                break;
            // The block runs from the first valid column to the next invalid one. For example,
            // columns {-1, -1, 0, 1, 2} copy 3 pixels from source column 0 to dest column x1 + 2.
            auto last = std::find_if(first, columns.end(), [](int32_t c) { return c < 0; });
            const size_t count = size_t(last - first);
            const int32_t dx = x1 + int32_t(first - columns.begin());
            // Offsets assume 4 bytes per pixel on both sides; memmove allows the rows to overlap,
            // as they can when dest is this bitmap.
            std::memmove(dst + int64_t(dx) * 4, src + int64_t(*first) * 4, count * 4);
            continue;
        }
        // Scaled copies move pixels one at a time, and columns marked -1 leave dest as it was.
        for (int32_t x = x1; x <= x2; ++x) {
            const int32_t sx = columns[size_t(x - x1)];
            if (sx >= 0)
                std::memmove(dst + int64_t(x) * 4, src + int64_t(sx) * 4, 4);
        }
    }
}

void TIEBitmap::Resize(int32_t newWidth, int32_t newHeight, int32_t, TIEHAlign, TIEVAlign)
{
    // The width is set before the height, each through the graphics layer.
    SetWidth(newWidth);
    SetHeight(newHeight);
}

void TIEBitmap::Resample(int32_t newWidth, int32_t newHeight, TResampleFilter filterType, bool maintainAspectRatio,
                         bool shrinkOnly)
{
    // An empty bitmap, or a request for the current size, returns before the size rule runs.
    if (IsEmpty() || (newWidth == Width() && newHeight == Height()))
        return;
    // IEAdjustResampleSize rewrites newWidth and newHeight in place, using the current size and
    // the aspect flag.
    IEAdjustResampleSize(newWidth, newHeight, Width(), Height(), maintainAspectRatio);
    // A request the rule leaves negative (both sides negative) or at nothing names no size:
    // resizing to it would throw the picture away.
    if (newWidth < 1 || newHeight < 1)
        return;
    // shrinkOnly needs both sides to shrink, so 200×100 to 150×100 is skipped.
    if (shrinkOnly && !(newWidth < Width() && newHeight < Height()))
        return;
    // The adjusted size can equal the current one even when the request did not.
    if (newWidth == Width() && newHeight == Height())
        return;
    IEResampleInPlace(*this, filterType, newWidth, newHeight);
    // The scan lines are released after resampling, as required before any later drawing.
    ScanLineDone();
}

void TIEBitmap::Resample(double scaleBy, TResampleFilter filterType)
{
    // A zero factor returns rather than resizing to nothing.
    if (IsEmpty() || scaleBy == 0)
        return;
    // Sides round half to even, so 0.5 on 301×200 asks for 150×100.
    Resample(RoundToInt32(scaleBy * Width()), RoundToInt32(scaleBy * Height()), filterType, false, false);
}

uint8_t* TIEBitmap::GetSegment(int32_t row, int32_t col, int32_t)
{
    // The byte offset is col times the bytes per pixel: column 10 at 4 bytes starts at byte 40 of
    // the row.
    return ScanLine(row) + int64_t(col) * BytesPerPixel();
}

bool TIEBitmap::CheckFormat(const TIEPixelFormatSet& allowedFormats, bool autoConvert)
{
    // The conversion candidates of each format, seven places, ienull after the candidates.
    static constexpr TIEPixelFormat Candidates[11][7] = {
        /* ienull   */ {ienull, ienull, ienull, ienull, ienull, ienull, ienull},
        /* ie1g     */ {ie8g, ie16g, ie32f, ie24RGB, ienull, ienull, ienull},
        /* ie8p     */ {ie24RGB, ieCMYK, ie48RGB, ieCIELab, ienull, ienull, ienull},
        /* ie8g     */ {ie16g, ie32f, ie24RGB, ieCMYK, ie48RGB, ienull, ienull},
        /* ie16g    */ {ie32f, ie8g, ie48RGB, ie24RGB, ieCMYK, ienull, ienull},
        /* ie24RGB  */ {ieCMYK, ieCIELab, ie48RGB, ie8p, ie16g, ie8g, ienull},
        /* ie32f    */ {ie16g, ie8g, ie24RGB, ie48RGB, ieCIELab, ienull, ienull},
        /* ieCMYK   */ {ie24RGB, ie48RGB, ieCIELab, ie8g, ienull, ienull, ienull},
        /* ie48RGB  */ {ie24RGB, ieCMYK, ieCIELab, ie16g, ienull, ienull, ienull},
        /* ieCIELab */ {ie24RGB, ieCMYK, ie48RGB, ie8g, ienull, ienull, ienull},
        /* ie32RGB  */ {ie24RGB, ieCMYK, ie48RGB, ie8g, ienull, ienull, ienull},
    };
    // The current format indexes Candidates directly, so it has to map to one of the table's
    // eleven rows.
    const TIEPixelFormat current = IEToIEPixelFormat(PixelFormat());
    TIEPixelFormat chosen = current;
    // An empty set accepts any format.
    bool answer = allowedFormats.IsEmpty() || allowedFormats.Contains(current);
    if (!answer && autoConvert) {
        TIEPixelFormat tried = ienull;
        // Candidates are tried in table order and the first allowed one wins; when none is
        // allowed, the loop ends on a trailing ienull.
        for (TIEPixelFormat candidate : Candidates[current]) {
            tried = candidate;
            if (allowedFormats.Contains(candidate))
                break;
        }
        if (tried == ienull) {
            // The fallback is the highest-numbered allowed format, counting down from ie32RGB.
            for (int f = ie32RGB; f >= ienull; --f)
                if (allowedFormats.Contains(TIEPixelFormat(f))) {
                    tried = TIEPixelFormat(f);
                    break;
                }
        }
        chosen = tried;
        answer = true;
    }
    // Setting the format tag is the whole conversion.
    if (answer)
        SetPixelFormat(IEToBitmapPixelFormat(chosen)); // the graphics layer keeps its pixels
    return answer;
}

void TIEBitmap::EncapsulateTBitmap(TBitmap* obj, bool)
{
    // A null source, or this bitmap itself, is ignored; a self copy would resize before reading.
    if (!obj || obj == this)
        return;
    // Size and format are taken before the pixel copy, so the copy rectangle covers the whole
    // source.
    SetWidth(obj->Width());
    SetHeight(obj->Height());
    SetPixelFormat(obj->PixelFormat());
    ScanLineDone();
    CopyFromBitmap(*obj, TRect{0, 0, Width(), Height()}, 0, 0);
}

// ---------------------------------------------------------------------------------------------

TIEGraphicBase::TIEGraphicBase() : TIEGraphicBase(0) {}

// bmp is declared and built before fio, because the input/output component is created around it.
TIEGraphicBase::TIEGraphicBase(int32_t fileType)
    : bmp(std::make_unique<TIEBitmap>()), fFiletype(fileType), fResampleFilter(rfNone)
{
    fio.reset(TImageEnIO::CreateFromBitmap(bmp.get()));
}

TIEGraphicBase::~TIEGraphicBase()
{
    // The input/output component goes first because it was created on bmp; the bitmap then
    // releases its scan lines before its unique_ptr frees it.
    fio.reset();
    if (bmp)
        bmp->ScanLineDone();
}

void TIEGraphicBase::AssignTo(TGraphic* dest) const
{
    // Another image graphic receives a copy into its own bitmap, and a TBitmap is assigned from
    // bmp directly; any other destination raises.
    if (auto* graphic = dynamic_cast<TIEGraphicBase*>(dest)) {
        graphic->bmp->Assign(bmp.get());
        return;
    }
    if (auto* bitmap = dynamic_cast<TBitmap*>(dest)) {
        bitmap->Assign(bmp.get());
        return;
    }
    // The standard assignment error.
    throw EConvertError(QStringLiteral("Cannot assign a %1 to a %2")
                            .arg(ClassName(), dest ? dest->ClassName() : QStringLiteral("nil")));
}

void TIEGraphicBase::Assign(const TGraphic* source)
{
    // Both accepted sources notify through Changed, and any other source goes to the base
    // assignment.
    if (auto* graphic = dynamic_cast<const TIEGraphicBase*>(source)) {
        bmp->Assign(graphic->bmp.get());
        Changed(this);
        return;
    }
    if (auto* bitmap = dynamic_cast<const TBitmap*>(source)) {
        // Asking a bitmap for 24 bits changes nothing in the graphics layer.
        bmp->Assign(bitmap);
        Changed(this);
        return;
    }
    TGraphic::Assign(source);
}

void TIEGraphicBase::Draw(Ui::TPlatformCanvas& canvas, const TRect& rect)
{
    bmp->Draw(canvas, rect);
}

int32_t TIEGraphicBase::GetHeight() const
{
    return bmp->Height();
}

int32_t TIEGraphicBase::GetWidth() const
{
    return bmp->Width();
}

void TIEGraphicBase::SetHeight(int32_t value)
{
    bmp->SetHeight(value);
}

void TIEGraphicBase::SetWidth(int32_t value)
{
    bmp->SetWidth(value);
}

void TIEGraphicBase::ReadData(TStream& stream)
{
    // The count is read as 4 raw bytes into an int32_t, in host byte order.
    int32_t count = 0;
    // A short read, or a zero or negative count, loads nothing, and the bytes already read stay
    // consumed.
    if (stream.Read(&count, 4) != 4 || count <= 0)
        return;
    // The picture is the count's bytes (or what is left of them); the stream may go on with
    // other data after it.
    TBytesStream picture(stream.ReadBytes(std::min<int64_t>(count, stream.Remaining())));
    // The loader works on a separate byte stream, so it cannot read past the picture. A count of
    // 1000 with 600 bytes left passes just those 600.
    LoadFromStream(picture);
}

void TIEGraphicBase::WriteData(TStream& stream)
{
    TMemoryStream picture;
    SaveToStream(picture);
    // The stream is rewound so the copy starts at the first byte of the saved picture.
    picture.SetPosition(0);
    // The size must fit the signed 32-bit prefix that ReadData reads back.
    RtlAssert(picture.Size() <= INT32_MAX, QStringLiteral("A picture of 2 GiB or more cannot be stored"));
    const int32_t count = int32_t(picture.Size());
    stream.WriteBuffer(&count, 4);
    IECopyStream(stream, picture, 0);
}

void TIEGraphicBase::LoadFromStream(TStream& stream)
{
    // fFiletype is the code the subclass passes, such as 3 for TIEJpegImage.
    if (fio)
        fio->LoadFromStreamFormat(stream, fFiletype);
}

void TIEGraphicBase::SaveToStream(TStream& stream)
{
    if (fio)
        fio->SaveToStream(stream, fFiletype);
}

void TIEGraphicBase::LoadFromClipboardFormat(uint16_t, void*, HANDLE)
{
    // Clipboard transfer raises in both directions.
    throw EInvalidGraphicOperation(QStringLiteral("%1 takes no clipboard formats").arg(ClassName()));
}

void TIEGraphicBase::SaveToClipboardFormat(uint16_t&, void*&, HANDLE&)
{
    throw EInvalidGraphicOperation(QStringLiteral("%1 gives no clipboard formats").arg(ClassName()));
}
