/*
 * Loads and draws picture items. LoadImage fills one of two owned slots: a bitmap for a readable
 * picture, or an error metafile otherwise. DrawImage then places whichever slot is set using
 * TargetRect, and both Render and DrawTextLayerTo end there. The pasted-picture item keeps its
 * decoded picture in FImage and rebuilds the working bitmap from it in its own LoadImage, so
 * reading data and preparing the picture are separate steps. One routine draws the test picture
 * onto either a render bitmap or a reference-size metafile.
 */
#include "Presentation/PresentationImage.h"

#include "Compat/Graphics/Bitmap.h"
#include "Compat/Graphics/CanvasHelper.h"
#include "Compat/Graphics/Metafile.h"
#include "Compat/WinApi/Clipboard.h"
#include "Presentation/CanvasHelperKT.h"
#include "Presentation/DocThumbnails.h"
#include "Presentation/ImageCache.h"
#include "Presentation/PresentationSong.h"
#include "Units/Bitmap32.h"
#include "Units/SafeSave.h"

#include <QFileInfo>

#include <cmath>

const QString rsQuenvaroURL = QStringLiteral("www.quenvaro.org");

namespace {

constexpr int32_t ThumbWidth = 320;
constexpr int32_t ThumbHeight = 240;

// Only the suffix is compared, case-insensitively, so a JPEG stored under another extension takes
// the cache path.
bool IsJpegName(const QString& fileName)
{
    const QString ext = QFileInfo(fileName).suffix().toLower();
    return ext == u"jpg" || ext == u"jpeg";
}

// The JPEG's thumbnail: read from its file when current, else made from the picture (scaled to
// 320 pixels wide) and written for the next time.
std::unique_ptr<TBitmap32> JpegThumbnail(const QString& fileName, const QString& documentFileName)
{
    const TThumbInfo info =
        DocThumbnailManager().GetThumbnail(documentFileName, fileName, ThumbWidth, ThumbHeight, QStringLiteral(".jpg"));
    TBitmap reader;
    // A thumbnail file that exists and is marked current is read as it is; otherwise the thumbnail
    // is rebuilt and saved.
    if (info.Current && QFileInfo::exists(info.FileName)) {
        reader.LoadFromFile(info.FileName);
    } else {
        TBitmap32 full;
        full.LoadFromFile(fileName);
        const int32_t w = ThumbWidth;
        // The height keeps the picture's aspect at 320 pixels wide: a 4000 × 3000 picture gives
        // 240. The max calls stop a zero-width picture from dividing by zero and keep the height
        // at least 1.
        const int32_t h = std::max(1, int32_t(std::lround(double(full.Height()) * w / std::max(1, full.Width()))));
        TBitmap32 small;
        small.SetSize(w, h);
        small.ClearMakeTransparent();
        full.SetStretchFilter(sfLinear);
        small.Draw(TRect{0, 0, w, h}, full.BoundsRect(), &full);
        // The file serves later calls; this call goes on with the in-memory copy.
        SaveFileSafe(info.FileName, [&](TStream& s) { small.SaveToStreamJPG(s); });
        reader.Assign(&small);
    }
    auto bitmap = std::make_unique<TBitmap32>();
    bitmap->Assign(&reader);
    return bitmap;
}

// The test picture's lines: frame, diagonals and the centred version line; the metafile also gets
// the information line and the web address.
void DrawTestPicture(TCanvasCHelper canvas, int32_t w, int32_t h, const QString& version, const QString* info,
                     int32_t frameInset)
{
    auto centred = [&](const QString& text, int32_t y) { canvas.TextOut(w / 2 - canvas.TextWidth(text) / 2, y, text); };
    canvas.Pen().SetColor(0x0000FF);
    canvas.Pen().SetWidth(8);
    canvas.Brush().SetStyle(bsSolid);
    canvas.Brush().SetColor(0);
    // frameInset pulls the frame's right and bottom edges in by that many pixels; the metafile
    // passes 1 and the bitmap 0.
    canvas.Rectangle(0, 0, w - frameInset, h - frameInset);
    canvas.Pen().SetWidth(4);
    canvas.MoveTo(0, 0);
    canvas.LineTo(w, h);
    canvas.MoveTo(0, h);
    canvas.LineTo(w, 0);
    // A clear brush draws the text without a filled box behind it.
    canvas.Brush().SetStyle(bsClear);
    canvas.Font().SetName(QStringLiteral("Arial"));
    canvas.Font().SetColor(0x00FF00);
    canvas.Font().SetHeight(h / 15);
    canvas.Font().SetStyle(FontStyleBit(fsBold));
    // Text positions are fractions of the height: at h = 768 the version line sits at y = 85.
    centred(QStringLiteral("Quenvaro ") + version, int32_t(std::lround(h * 0.111)));
    // The render bitmap passes no info, so drawing stops after the version line.
    if (!info)
        return;
    canvas.Font().SetHeight(h / 25);
    canvas.Font().SetColor(0x0080FF);
    centred(*info, int32_t(std::lround(h * 0.777)));
    canvas.Font().SetColor(0x00E800);
    centred(rsQuenvaroURL, int32_t(std::lround(h * 0.222)));
}

} // namespace

// ---- TPresentationImageBase ------------------------------------------------------------------

TPresentationImageBase::TPresentationImageBase() = default;
TPresentationImageBase::~TPresentationImageBase() = default;

void TPresentationImageBase::FreePictures()
{
    FMyBitmap.reset();
    FMyMetaFile.reset();
}

void TPresentationImageBase::LoadImage(const QString& fileName, const QString& documentFileName, int32_t,
                                       TRenderFlags flags)
{
    // Both slots are emptied first, so only the slot filled below is set afterwards.
    FreePictures();
    if (IsJpegName(fileName) && flags.Has(rf_Thumbnail)) {
        FMyBitmap = JpegThumbnail(fileName, documentFileName);
        return;
    }
    TImageCache& cache = ImageCache();
    TBitmap32* cached = cache.RequestImage(fileName, 0, 0, cis_now);
    auto bitmap = std::make_unique<TBitmap32>();
    if (cached)
        bitmap->Assign(cached);
    // A missing, zero-sized or empty picture gives the error page, built from the cache's current
    // message.
    if (!cached || bitmap->Width() == 0 || bitmap->Height() == 0 || bitmap->Empty()) {
        FMyMetaFile = CreateErrorMetafile(cache.ErrorMsg());
        return;
    }
    FMyBitmap = std::move(bitmap);
}

TRect TPresentationImageBase::TargetRect(int32_t pictureWidth, int32_t pictureHeight, int32_t w, int32_t h,
                                         bool fitToScreen)
{
    if (fitToScreen || pictureWidth <= 0 || pictureHeight <= 0)
        return TRect{0, 0, w, h};
    // Example: a 1600 × 900 picture in 1024 × 768 gives hFit = 576 < 768, so bars of 96 above and
    // below give {0, 96, 1024, 672}. A 600 × 800 picture gives hFit = 1365, so wFit = 576 and the
    // rectangle is {224, 0, 800, 768}.
    const int32_t hFit = int32_t(std::lround(double(w) * pictureHeight / pictureWidth));
    const int32_t wFit = int32_t(std::lround(double(h) * pictureWidth / pictureHeight));
    if (hFit < h)
        return TRect{0, (h - hFit) / 2, w, (h - hFit) / 2 + hFit};
    return TRect{(w - wFit) / 2, 0, (w - wFit) / 2 + wFit, h};
}

void TPresentationImageBase::DrawImage(TBitmap32* bitmap, int32_t w, int32_t h)
{
    if (!bitmap)
        return;
    if (FMyBitmap) {
        const TRect target = TargetRect(FMyBitmap->Width(), FMyBitmap->Height(), w, h, FFitToScreen);
        // The filter is set on the source bitmap before stretching, as the thumbnail code also
        // does.
        FMyBitmap->SetStretchFilter(sfLanczos);
        bitmap->Draw(target, FMyBitmap->BoundsRect(), FMyBitmap.get());
    } else if (FMyMetaFile) {
        const TRect target = TargetRect(FMyMetaFile->GetWidth(), FMyMetaFile->GetHeight(), w, h, FFitToScreen);
        TCanvasCHelper(*bitmap).StretchDraw(target, FMyMetaFile.get());
    }
}

TBitmap32* TPresentationImageBase::Render(int32_t w, int32_t h, int32_t pageNr, TRenderFlags, TColor)
{
    // Page -1 gives no bitmap; any other number draws the same picture.
    if (pageNr == -1)
        return nullptr;
    // The bitmap belongs to the item and replaces the one from the previous Render.
    TBitmap32* bitmap = NewRenderBitmap(w, h);
    bitmap->Clear();
    DrawImage(bitmap, w, h);
    return bitmap;
}

void TPresentationImageBase::DrawTextLayerTo(TBitmap32* bitmap, int32_t w, int32_t h, int32_t, TRenderFlags)
{
    // Draws onto the caller's bitmap without clearing it, so the picture lies over what is already
    // there.
    DrawImage(bitmap, w, h);
}

void TPresentationImageBase::LoadFromGraphic(const TGraphic* graphic)
{
    FreePictures();
    FFileName.clear();
    FCount = 1;
    FMyBitmap = std::make_unique<TBitmap32>();
    FMyBitmap->Assign(graphic);
}

// ---- TPresentationImage ----------------------------------------------------------------------

bool TPresentationImage::LoadFromFile(const QString& fileName)
{
    // Goes through LoadImage, so the base class's stream reading is not used for picture files.
    LoadImage(fileName, QString(), 0, TRenderFlags{});
    FFileName = fileName;
    FCount = 1;
    return true;
}

// ---- TPresentationClipboardImage -------------------------------------------------------------

TPresentationClipboardImage::TPresentationClipboardImage() : FImage(std::make_unique<TBitmap>()) {}

TPresentationClipboardImage::~TPresentationClipboardImage() = default;

void TPresentationClipboardImage::LoadFromStream(TStream& stream)
{
    auto image = std::make_unique<TBitmap>();
    // FImage is replaced only after this call returns, which is how a failure leaves the item
    // unchanged.
    image->LoadFromStream(stream);
    FImage = std::move(image);
    LoadImage(QString(), QString(), 0, TRenderFlags{});
    FCount = 1;
}

void TPresentationClipboardImage::SaveToStream(TStream& stream)
{
    if (FImage && !FImage->Empty())
        FImage->SaveToStreamPng(stream);
}

void TPresentationClipboardImage::LoadImage(const QString&, const QString&, int32_t, TRenderFlags)
{
    FreePictures();
    FMyBitmap = std::make_unique<TBitmap32>();
    FMyBitmap->Assign(FImage.get());
}

bool TPresentationClipboardImage::LoadFromClipboard()
{
    if (!ClipboardHasImage())
        return false;
    auto image = std::make_unique<TBitmap>();
    // Only FImage changes here; the working bitmap is rebuilt the next time LoadImage runs.
    Clipboard().AssignTo(image.get());
    FImage = std::move(image);
    return true;
}

bool TPresentationClipboardImage::ClipboardHasImage() { return Clipboard().HasFormat(PictureClipboardFormat()); }

// ---- TPresentationTestScreen -----------------------------------------------------------------

TBitmap32* TPresentationTestScreen::Render(int32_t w, int32_t h, int32_t, TRenderFlags, TColor)
{
    TBitmap32* bitmap = NewRenderBitmap(w, h);
    bitmap->Clear();
    bitmap->Canvas().BeginScene();
    DrawTestPicture(TCanvasCHelper(*bitmap), w, h, FVersionInfo, nullptr, 0);
    bitmap->Canvas().EndScene();
    return bitmap;
}

TMetafile* TPresentationTestScreen::RenderMetaFile()
{
    std::unique_ptr<TMetafile> metafile;
    {
        // GetMetafileSize may replace the requested 1024 × 768 with the configured aspect ratio.
        // The canvas goes out of scope at the end of this block, before the metafile is stored.
        std::unique_ptr<TMetafileCanvas> canvas = CreateMetafileCanvas(metafile, 1024, 768);
        canvas->BeginScene();
        DrawTestPicture(TCanvasCHelper(*canvas), metafile->GetWidth(), metafile->GetHeight(), FVersionInfo,
                        &FInfoString, 1);
        canvas->EndScene();
    }
    // The previous metafile is freed; the returned pointer stays owned by the item until the next
    // call or DropBitmaps.
    delete FMetaFile;
    FMetaFile = metafile.release();
    return FMetaFile;
}

void RegisterPresentationObjectClasses()
{
    TRegisteredPresentationObjects& registry = RegisteredPresentationObjects();
    // Only these three kinds can be created by class name; the image base and the test picture are
    // not registered.
    registry.RegisterClass(ClassOf<TPresentationSong>());
    registry.RegisterClass(ClassOf<TPresentationImage>());
    registry.RegisterClass(ClassOf<TPresentationClipboardImage>());
}
