// Image-list streams on fixtures whose BMPs ImageMagick's convert made (tests/data/imagelists,
// make-fixtures.py puts the headers in front): the "IL" stream with 8-, 24- and 32-bit grids and
// 1-bit masks, a 4-bit one-cell strip, the older stream, and one stream a real image list wrote;
// every pixel of every cell compared.
// Damaged data gives the read error and leaves the list as it was.
#include "Compat/Graphics/ImgList.h"
#include "Compat/WinApi/ImageListStreams.h"
#include "Platform/Rtl/Streams.h"

#include <QFile>
#include <gtest/gtest.h>

#include <cstring>
#include <functional>

namespace {

QByteArray Fixture(const char* name)
{
    QFile f(QStringLiteral(QV_TEST_DATA "/imagelists/") + QLatin1String(name));
    EXPECT_TRUE(f.open(QIODevice::ReadOnly)) << name;
    return f.readAll();
}

template <typename F> QString MessageOf(F&& f)
{
    try {
        f();
    } catch (const Exception& e) {
        return e.Message();
    }
    return QString();
}

void Put16(QByteArray& data, int offset, uint16_t value) { std::memcpy(data.data() + offset, &value, 2); }
void Put32(QByteArray& data, int offset, uint32_t value) { std::memcpy(data.data() + offset, &value, 4); }

// The expected colour of pixel x, y of cell k of each fixture kind (see make-fixtures.py).
using TExpected = std::function<QRgb(int k, int x, int y)>;
QRgb Full(int k, int x, int y) { return qRgb(k * 7, x * 16, y * 16); }
QRgb Halves(int k, int x, int y) { return qRgb(k * 7, x >= 8 ? 255 : 0, y >= 8 ? 255 : 0); }
QRgb Strip4(int k, int x, int y) { return qRgb(k * 80, x >= 8 ? 255 : 0, y >= 8 ? 255 : 0); }
bool Transparent(int k, int x, int y) { return x + y < k % 16; }
// A real image list adding an image with its mask stores the transparent pixels black.
QRgb FullMasked(int k, int x, int y) { return Transparent(k, x, y) ? qRgb(0, 0, 0) : Full(k, x, y); }

// Every pixel of the first count cells of the list against the expectation, the mask too; the
// first difference, or empty.
std::string CompareCells(TCustomImageList& list, int count, const TExpected& expected)
{
    TImageListImpl* impl = ImageListOf(list.Handle());
    if (!impl || !impl->Mask)
        return "no handle or no mask";
    const QImage image = impl->Image->ToImage(), mask = impl->Mask->ToImage();
    for (int k = 0; k < count; ++k)
        for (int y = 0; y < 16; ++y)
            for (int x = 0; x < 16; ++x) {
                const QRgb got = image.pixel(x, k * 16 + y) & 0xFFFFFF, want = expected(k, x, y) & 0xFFFFFF;
                if (got != want)
                    return QStringLiteral("cell %1 pixel %2,%3: %4 instead of %5")
                        .arg(k).arg(x).arg(y).arg(got, 6, 16, QChar(u'0')).arg(want, 6, 16, QChar(u'0'))
                        .toStdString();
                const bool clear = qRed(mask.pixel(x, k * 16 + y)) == 255;
                if (clear != Transparent(k, x, y))
                    return QStringLiteral("cell %1 mask %2,%3").arg(k).arg(x).arg(y).toStdString();
            }
    return {};
}

struct TFixtureCase {
    const char* File;
    int Count;
    TExpected Expected;
};

TEST(ImageListStreamsTest, FixturesComeBackInCellOrderWithTheirMasks)
{
    const TFixtureCase cases[] = {
        {"grid24-34.il", 34, Full},   {"grid32-34.il", 34, Full}, {"grid8-34.il", 34, Halves},
        {"strip4-4.il", 4, Strip4}, // one cell wide, flags with the mask flag alone
        {"older-34.bin", 34, Full}, // the older stream
        // Written by the system's own image list (write-with-imagelist.c under Wine): 24-bit
        // cells in a grid of four columns with room for 36, a file-size field of 54.
        {"wine-24-34.il", 34, FullMasked},
    };
    for (const TFixtureCase& c : cases) {
        SCOPED_TRACE(c.File);
        TImageList list;
        TBytesStream stream(Fixture(c.File));
        list.ReadData(stream);
        EXPECT_EQ(list.Count(), c.Count);
        EXPECT_EQ(list.Width(), 16);
        EXPECT_EQ(list.Height(), 16);
        EXPECT_EQ(stream.Position(), stream.Size());
        // The strips hold exactly Count cells.
        TImageListImpl* impl = ImageListOf(list.Handle());
        EXPECT_EQ(impl->Image->GetHeight(), c.Count * 16);
        EXPECT_EQ(impl->Mask->GetHeight(), c.Count * 16);
        EXPECT_EQ(CompareCells(list, c.Count, c.Expected), "");
    }
}

TEST(ImageListStreamsTest, BitmapLengthComesFromThePixelDataNotTheSizeField)
{
    // Writers disagree on the file header's size field (the true size, or the header size 54);
    // the length is the same either way, and one that runs past the data is refused.
    QByteArray bmp = Fixture("grid24.bmp");
    const int64_t size = bmp.size();
    for (uint32_t field : {uint32_t(size), 54u, 0u, 0xFFFFFFFFu}) {
        Put32(bmp, 2, field);
        EXPECT_EQ(EmbeddedBitmapLength(bmp, 0), size) << field;
    }
    EXPECT_EQ(EmbeddedBitmapLength(bmp + QByteArray("trailing"), 0), size);
    EXPECT_EQ(EmbeddedBitmapLength(bmp.left(size - 1), 0), 0);
    QByteArray core = bmp;
    Put32(core, 14, 12); // not the 40-byte info header
    EXPECT_EQ(EmbeddedBitmapLength(core, 0), 0);
    QByteArray rle = Fixture("grid8.bmp");
    Put32(rle, 30, 1); // compressed rows
    EXPECT_EQ(EmbeddedBitmapLength(rle, 0), 0);
    EXPECT_EQ(EmbeddedBitmapLength(bmp, -1), 0);
    EXPECT_EQ(EmbeddedBitmapLength(bmp, size - 10), 0);
}

TEST(ImageListStreamsTest, ImageListReadAnswersNilForOtherData)
{
    const QByteArray good = Fixture("grid24-34.il");
    {
        TBytesStream stream(good);
        HIMAGELIST handle = ImageList_Read(&stream);
        ASSERT_NE(handle, nullptr);
        EXPECT_EQ(ImageList_GetImageCount(handle), 34);
        EXPECT_EQ(stream.Position(), good.size());
        ImageList_Destroy(handle);
    }
    QByteArray version = good;
    Put16(version, 2, 0x0100);
    for (const QByteArray& data : {QByteArray("IL"), version, Fixture("older-34.bin")}) {
        TBytesStream stream(data);
        EXPECT_EQ(ImageList_Read(&stream), nullptr);
        EXPECT_EQ(stream.Position(), 0);
    }
    EXPECT_EQ(ImageList_Read(nullptr), nullptr);
}

TEST(ImageListStreamsTest, DamagedDataGivesTheErrorAndLeavesTheList)
{
    const QByteArray il = Fixture("grid24-34.il"), older = Fixture("older-34.bin");
    struct TDamage {
        const char* Name;
        QByteArray Data;
    };
    std::vector<TDamage> cases;
    for (int cut : {7, 27, 28, 100, 28 + 27702 - 1, int(il.size()) - 1})
        cases.push_back({"IL cut", il.left(cut)});
    auto patched = [](QByteArray data, int offset, uint16_t value) {
        Put16(data, offset, value);
        return data;
    };
    cases.push_back({"zero cell width", patched(il, 10, 0)});
    cases.push_back({"zero cell height", patched(il, 12, 0)});
    // The grid holds 4 × 9 cells.
    cases.push_back({"count beyond the grid", patched(il, 4, 37)});
    cases.push_back({"count far beyond the grid", patched(il, 4, 65535)});
    cases.push_back({"cells wider than the grid", patched(il, 10, 65)});
    cases.push_back({"mask missing", il.left(28 + 27702)});
    cases.push_back({"older cut in the image", older.left(8 + 1000)});
    cases.push_back({"older short", older.left(7)});
    QByteArray olderCount = older;
    Put32(olderCount, 4, 37);
    cases.push_back({"older count beyond the grid", olderCount});
    QByteArray olderLength = older;
    Put32(olderLength, 0, 0x7FFFFFF0);
    cases.push_back({"older length beyond the data", olderLength});
    Put32(olderLength, 0, 0x80000000u);
    cases.push_back({"older negative length", olderLength});

    for (const TDamage& c : cases) {
        SCOPED_TRACE(c.Name);
        TImageList list(16, 16);
        TBitmap image(16, 16);
        image.Clear(clRed);
        list.Add(&image, nullptr);
        list.Add(&image, nullptr);
        const HIMAGELIST before = list.Handle();
        TBytesStream stream(c.Data);
        EXPECT_EQ(MessageOf([&] { list.ReadData(stream); }), QStringLiteral("Failed to read ImageList data from stream"));
        EXPECT_EQ(list.Handle(), before);
        EXPECT_EQ(list.Count(), 2);
        EXPECT_EQ(list.Width(), 16);
    }
}

TEST(ImageListStreamsTest, EveryChangedHeaderByteReadsOrGivesTheError)
{
    // Each byte of the stream header and of both bitmap headers set to 0, 0xFF and one more: the
    // read either builds a list whose strips hold its count or raises the read error.
    const QByteArray il = Fixture("grid8-34.il");
    const int maskStart = 28 + int(Fixture("grid8.bmp").size());
    std::vector<int> offsets;
    for (int i = 0; i < 28 + 54; ++i)
        offsets.push_back(i);
    for (int i = maskStart; i < maskStart + 54; ++i)
        offsets.push_back(i);
    for (int offset : offsets)
        for (int change = 0; change < 3; ++change) {
            QByteArray data = il;
            data[offset] = change == 0 ? char(0) : change == 1 ? char(0xFF) : char(data[offset] + 1);
            TImageList list;
            TBytesStream stream(data);
            const QString error = MessageOf([&] { list.ReadData(stream); });
            if (!error.isEmpty()) {
                EXPECT_EQ(error, QStringLiteral("Failed to read ImageList data from stream")) << offset;
                EXPECT_FALSE(list.HandleAllocated()) << offset;
                continue;
            }
            TImageListImpl* impl = ImageListOf(list.Handle());
            if (list.Count() > 0)
                EXPECT_EQ(impl->Image->GetHeight(), list.Count() * list.Height()) << offset;
        }
}

TEST(ImageListStreamsTest, WritingAlwaysFailsSoAssignBetweenListsRaises)
{
    TImageList source, dest;
    TBytesStream stream(Fixture("grid24-34.il"));
    dest.ReadData(stream);
    TMemoryStream out;
    EXPECT_EQ(MessageOf([&] { source.WriteData(out); }), QStringLiteral("Failed to write ImageList data to stream"));
    EXPECT_EQ(MessageOf([&] { dest.Assign(&source); }), QStringLiteral("Failed to write ImageList data to stream"));
    EXPECT_EQ(dest.Count(), 34);
    dest.Assign(nullptr);
    EXPECT_EQ(dest.Count(), 0);
}

} // namespace
