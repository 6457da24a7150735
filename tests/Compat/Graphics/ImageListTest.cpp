// Image lists: capacity steps, deleting and moving cells, masked, disabled and unsupported draws
// (pixels on a real bitmap canvas), and the change links.
#include "Compat/Graphics/ImgList.h"

#include "Compat/WinApi/GdiBitmaps.h"
#include "Compat/WinApi/GdiSurface.h"

#include <gtest/gtest.h>

#include <memory>

namespace {

class ImageListTest : public TGdiTest {};

std::unique_ptr<TBitmap> Solid(TColor color, int w = 16, int h = 16)
{
    auto b = std::make_unique<TBitmap>(w, h);
    b->Clear(color);
    return b;
}

// The colour of a pixel of a cell of the list's image strip.
TColor CellPixel(TCustomImageList& list, int index, int x = 1, int y = 1)
{
    TBitmap& strip = *ImageListOf(list.Handle())->Image;
    const TColor c = strip.Pixel(x, index * list.Height() + y);
    strip.ScanLineDone();
    return c;
}

template <typename F>
QString MessageOf(F&& f)
{
    try {
        f();
    } catch (const Exception& e) {
        return e.Message();
    }
    return QString();
}

TEST_F(ImageListTest, CapacityGrowsAFullStepAboveTheImagesItMustHold)
{
    struct TCase {
        const char* What;
        int Initial, Grow, Adds, Capacity;
    };
    // With step 4, room for n images rounds up to the next multiple above n.
    const TCase cases[] = {
        {"bare handle, nothing asked", 0, 4, 0, 4},
        {"bare handle, three images", 0, 4, 3, 4},
        {"bare handle, the fourth image", 0, 4, 4, 8},
        {"room for four at creation", 4, 4, 0, 8},
        {"step above 128 is clamped", 0, 500, 1, 128},
        {"step 0 is taken as 1", 0, 0, 2, 3},
    };
    auto image = Solid(clRed);
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.What);
        HIMAGELIST h = ImageList_Create(16, 16, ILC_MASK, c.Initial, c.Grow);
        for (int i = 0; i < c.Adds; ++i)
            EXPECT_EQ(ImageList_Add(h, image->Handle(), 0), i);
        EXPECT_EQ(ImageListOf(h)->Capacity, c.Capacity);
        EXPECT_EQ(ImageList_GetImageCount(h), c.Adds);
        EXPECT_EQ(ImageList_Destroy(h), TRUE_BOOL);
    }

    // The component: AllocBy 4 gives capacity 8 once the handle exists, 12 with the eighth image.
    TCustomImageList list;
    EXPECT_FALSE(list.HandleAllocated());
    EXPECT_EQ(list.Count(), 0);   // asking does not make the handle
    EXPECT_FALSE(list.HandleAllocated());
    EXPECT_EQ(ImageListOf(list.Handle())->Capacity, 8);
    for (int i = 0; i < 7; ++i)
        list.Add(image.get(), nullptr);
    EXPECT_EQ(ImageListOf(list.Handle())->Capacity, 8);
    list.Add(image.get(), nullptr);
    EXPECT_EQ(ImageListOf(list.Handle())->Capacity, 12);
    // Clear leaves no room at all.
    list.Clear();
    EXPECT_EQ(list.Count(), 0);
    EXPECT_EQ(ImageListOf(list.Handle())->Capacity, 0);
}

TEST_F(ImageListTest, DeletingAndMovingCells)
{
    TCustomImageList list;
    // Deleting everything from an empty list is fine; deleting past the end is not.
    EXPECT_NO_THROW(list.Delete(-1));
    EXPECT_EQ(MessageOf([&] { list.Delete(0); }), QStringLiteral("Invalid ImageList Index"));

    auto red = Solid(clRed), green = Solid(clLime), blue = Solid(clBlue);
    list.Add(red.get(), nullptr);
    list.Add(green.get(), nullptr);
    list.Add(blue.get(), nullptr);
    EXPECT_EQ(MessageOf([&] { list.Delete(3); }), QStringLiteral("Invalid ImageList Index"));

    // Move walks the image through its neighbours: red to the end, then back to the front.
    list.Move(0, 2);
    EXPECT_EQ(CellPixel(list, 0), clLime);
    EXPECT_EQ(CellPixel(list, 1), clBlue);
    EXPECT_EQ(CellPixel(list, 2), clRed);
    list.Move(2, 0);
    EXPECT_EQ(CellPixel(list, 0), clRed);
    EXPECT_EQ(CellPixel(list, 1), clLime);
    EXPECT_EQ(CellPixel(list, 2), clBlue);

    // Deleting the middle cell moves the one below it up.
    list.Delete(1);
    EXPECT_EQ(list.Count(), 2);
    EXPECT_EQ(CellPixel(list, 1), clBlue);

    // Insert puts a new image at the index and moves the others down.
    list.Insert(0, green.get(), nullptr);
    EXPECT_EQ(CellPixel(list, 0), clLime);
    EXPECT_EQ(CellPixel(list, 1), clRed);
    EXPECT_EQ(MessageOf([&] { list.Insert(9, green.get(), nullptr); }), QStringLiteral("Invalid ImageList Index"));

    // Replacing an image that is not there fails instead of writing a cell nobody counts.
    EXPECT_EQ(MessageOf([&] { list.Replace(7, red.get(), nullptr); }), QStringLiteral("Unable to Replace Image"));
    list.Replace(0, blue.get(), nullptr);
    EXPECT_EQ(CellPixel(list, 0), clBlue);

    // Swapping across two lists of one cell size exchanges the images.
    TCustomImageList other;
    other.Add(green.get(), nullptr);
    EXPECT_EQ(ImageList_Copy(other.Handle(), 0, list.Handle(), 2, ILCF_SWAP), TRUE_BOOL);
    EXPECT_EQ(CellPixel(other, 0), clBlue);
    EXPECT_EQ(CellPixel(list, 2), clLime);
    // A cell that does not exist is refused.
    EXPECT_EQ(ImageList_Copy(other.Handle(), 5, list.Handle(), 0, ILCF_SWAP), FALSE_BOOL);

    // A missing picture is a black image with an opaque mask.
    const int index = list.Add(nullptr, nullptr);
    EXPECT_EQ(CellPixel(list, index), clBlack);
    TImageListImpl* impl = ImageListOf(list.Handle());
    ASSERT_TRUE(impl->Mask);
    EXPECT_EQ(impl->Mask->Pixel(3, index * 16 + 3), clBlack);
    impl->Mask->ScanLineDone();
}

TEST_F(ImageListTest, DrawingRespectsTheMaskAndRefusesWhatItCannotDraw)
{
    TCustomImageList list;
    auto red = Solid(clRed);
    // The mask's left half is white: transparent there.
    auto mask = Solid(clBlack);
    mask->Canvas().BeginScene();
    mask->Canvas().FillRect2(TRectF{0, 0, 8, 16}, 0xFFFFFFFF);
    mask->Canvas().EndScene();
    list.Add(red.get(), mask.get());
    ASSERT_EQ(list.BkColor(), clNone);

    TGdiSurface dst(20, 20);
    dst.Canvas.EndScene();
    dst.Bitmap.Clear(clLime);
    dst.Canvas.BeginScene();
    list.Draw(dst.Canvas, 2, 2, 0);
    dst.Save("imagelist-masked");
    EXPECT_EQ(dst.At(4, 8), 0x00FF00u);   // under the white mask: unchanged
    EXPECT_EQ(dst.At(12, 8), 0x0000FFu);  // under the black mask: the image
    EXPECT_EQ(dst.At(1, 8), 0x00FF00u);   // outside the cell

    // Focus and selected looks, and overlays, are not drawn: they raise before anything is.
    for (TDrawingStyle style : {dsFocus, dsSelected}) {
        EXPECT_EQ(MessageOf([&] { list.Draw(dst.Canvas, 0, 0, 0, style, itImage, true); }),
                  QStringLiteral("DrawIndirect: Unsupported Style"));
    }
    EXPECT_EQ(MessageOf([&] { list.DrawOverlay(dst.Canvas, 0, 0, 0, 0); }),
              QStringLiteral("DrawIndirect: Unsupported Style"));
    EXPECT_EQ(dst.At(4, 8), 0x00FF00u);

    // Icons, overlays and resource images are not available.
    const QString notYet = QStringLiteral("CommCtrl: not implemented yet");
    EXPECT_EQ(MessageOf([&] { list.Overlay(0, 0); }), notYet);
    EXPECT_EQ(MessageOf([&] { ImageList_GetIcon(list.Handle(), 0, 0); }), notYet);
    EXPECT_EQ(MessageOf([&] { ImageList_LoadImage(0, QStringLiteral("X"), 16, 4, CLR_NONE, 0, 0); }), notYet);
}

TEST_F(ImageListTest, ADisabledImageIsEmbossedInWhiteAndTheShadowColour)
{
    TCustomImageList list;
    // A black 4 × 4 square at (4, 4) on a clear cell.
    TBitmap image(16, 16);
    image.ClearMakeTransparent();
    image.Canvas().BeginScene();
    image.Canvas().FillRect2(TRectF{4, 4, 8, 8}, 0xFF000000);
    image.Canvas().EndScene();
    list.Add(&image, nullptr);

    TGdiSurface dst(20, 20);
    dst.Canvas.EndScene();
    dst.Bitmap.Clear(clLime);
    dst.Canvas.BeginScene();
    list.Draw(dst.Canvas, 0, 0, 0, false);
    dst.Save("imagelist-disabled");
    const COLORREF shadow = GetSysColor(COLOR_BTNSHADOW);
    EXPECT_EQ(dst.At(4, 4), shadow);        // the square itself: shadow colour on top
    EXPECT_EQ(dst.At(7, 7), shadow);
    EXPECT_EQ(dst.At(8, 8), 0xFFFFFFu);     // one pixel down and right: the white copy
    EXPECT_EQ(dst.At(8, 5), 0xFFFFFFu);
    EXPECT_EQ(dst.At(3, 3), 0x00FF00u);     // around it: untouched
    EXPECT_EQ(dst.At(9, 9), 0x00FF00u);
    EXPECT_EQ(dst.At(12, 12), 0x00FF00u);   // the clear part of the cell draws nothing
}

TEST_F(ImageListTest, ChangeLinksHearEachChangeOnceAndLeaveWhenFreed)
{
    auto list = std::make_unique<TCustomImageList>();
    int a = 0, b = 0, events = 0;
    TChangeLink linkA, linkB;
    linkA.OnChange = [&](TObject* sender) {
        EXPECT_EQ(sender, list.get());
        ++a;
    };
    linkB.OnChange = [&](TObject*) { ++b; };
    list->OnChange = [&](TObject*) { ++events; };
    list->RegisterChanges(&linkA);
    list->RegisterChanges(&linkB);
    EXPECT_EQ(linkA.Sender, list.get());

    auto red = Solid(clRed);
    list->Add(red.get(), nullptr);
    EXPECT_EQ(a, 1);
    EXPECT_EQ(b, 1);
    EXPECT_EQ(events, 1);

    // Inside an update nothing is told; the end tells once, and every later pair once more.
    list->BeginUpdate();
    list->Add(red.get(), nullptr);
    list->Add(red.get(), nullptr);
    EXPECT_EQ(a, 1);
    list->EndUpdate();
    EXPECT_EQ(a, 2);
    list->BeginUpdate();
    list->EndUpdate();
    EXPECT_EQ(a, 3);

    // Setting the size it already has changes nothing.
    list->SetSize(16, 16);
    EXPECT_EQ(a, 3);

    // A link freed while registered unregisters itself (the sanitizer would see a dangling one).
    {
        TChangeLink brief;
        int heard = 0;
        brief.OnChange = [&](TObject*) { ++heard; };
        list->RegisterChanges(&brief);
        EXPECT_EQ(list->ChangeLinkCount(), 3);
    }
    EXPECT_EQ(list->ChangeLinkCount(), 2);
    list->Delete(0);
    EXPECT_EQ(a, 4);

    // A list freed first leaves its links without a sender.
    list.reset();
    EXPECT_EQ(linkA.Sender, nullptr);
    EXPECT_EQ(linkB.Sender, nullptr);
}

TEST_F(ImageListTest, TheFlatFunctionsOnAHandle)
{
    HIMAGELIST h = ImageList_Create(8, 4, ILC_MASK | ILC_COLOR32, 0, 2);
    auto image = Solid(clRed, 8, 4);
    auto mask = Solid(clWhite, 8, 4);
    EXPECT_EQ(ImageList_Add(h, image->Handle(), mask->Handle()), 0);
    EXPECT_EQ(ImageList_Add(h, image->Handle(), 0), 1);

    IMAGEINFO info;
    EXPECT_EQ(ImageList_GetImageInfo(h, 1, &info), TRUE_BOOL);
    EXPECT_NE(info.hbmImage, 0u);
    EXPECT_NE(info.hbmMask, 0u);   // the first image made the mask strip
    EXPECT_EQ(info.rcImage, (TRect{0, 4, 8, 8}));

    // The background colour keeps the handle's values; the component converts none and default.
    EXPECT_EQ(ImageList_GetBkColor(h), CLR_NONE);
    EXPECT_EQ(ImageList_SetBkColor(h, 0x123456), CLR_NONE);
    EXPECT_EQ(ImageList_GetBkColor(h), 0x123456u);
    EXPECT_EQ(ImageListColorToHandle(clNone), CLR_NONE);
    EXPECT_EQ(ImageListColorToHandle(clDefault), CLR_DEFAULT);
    EXPECT_EQ(ImageListColorToHandle(clBtnFace), GetSysColor(COLOR_BTNFACE));
    EXPECT_EQ(ImageListColorFromHandle(CLR_NONE), clNone);
    EXPECT_EQ(ImageListColorFromHandle(CLR_DEFAULT), clDefault);

    // SetImageCount sets the capacity exactly; SetIconSize empties the list.
    EXPECT_EQ(ImageList_SetImageCount(h, 5), 1);
    EXPECT_EQ(ImageList_GetImageCount(h), 5);
    EXPECT_EQ(ImageListOf(h)->Capacity, 5);
    EXPECT_EQ(ImageList_SetIconSize(h, 10, 10), TRUE_BOOL);
    int32_t cx = 0, cy = 0;
    EXPECT_EQ(ImageList_GetIconSize(h, &cx, &cy), TRUE_BOOL);
    EXPECT_EQ(cx, 10);
    EXPECT_EQ(cy, 10);
    EXPECT_EQ(ImageList_GetImageCount(h), 0);

    // Writing image lists is not offered; drags are no business of the list.
    EXPECT_EQ(ImageList_Write(h, nullptr), FALSE_BOOL);
    EXPECT_EQ(ImageList_WriteEx(h, 0, nullptr), E_NOTIMPL);
    EXPECT_EQ(ImageList_BeginDrag(h, 0, 0, 0), TRUE_BOOL);

    // Assign copies the strips and the counts; the copy is its own.
    TImageListImpl copy(1, 1, 0, 0, 1);
    ImageList_SetIconSize(h, 8, 4);
    ImageList_Add(h, image->Handle(), mask->Handle());
    copy.Assign(*ImageListOf(h));
    EXPECT_EQ(copy.Count, 1);
    EXPECT_EQ(copy.Width, 8);
    EXPECT_EQ(copy.BkColor, 0x123456u);
    ASSERT_TRUE(copy.Mask);
    EXPECT_NE(copy.Mask.get(), ImageListOf(h)->Mask.get());
    copy.Assign(copy);
    EXPECT_EQ(copy.Count, 1);

    // No list behind a nil handle: failures, not crashes.
    EXPECT_EQ(ImageList_Destroy(nullptr), FALSE_BOOL);
    EXPECT_EQ(ImageList_Add(nullptr, image->Handle(), 0), -1);
    EXPECT_EQ(ImageList_GetImageCount(nullptr), 0);
    EXPECT_EQ(ImageList_Destroy(h), TRUE_BOOL);
}

TEST_F(ImageListTest, CellSizeOutOfRangeIsRefused)
{
    for (auto [w, h] : {std::pair{0, 16}, std::pair{16, 0}, std::pair{16, 40000}}) {
        EXPECT_EQ(MessageOf([&] { TCustomImageList list(w, h); }), QStringLiteral("Invalid image size"));
    }
    TCustomImageList list(24, 8);
    EXPECT_EQ(list.Width(), 24);
    EXPECT_EQ(list.Height(), 8);
}

} // namespace
