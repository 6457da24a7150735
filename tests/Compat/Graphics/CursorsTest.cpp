// Cursor requests as Qt cursors: the table of standard numbers, the built-in images, the
// monochrome resources by the AND/XOR rule, and the cursor list behind LoadCursor.
#include "Compat/Graphics/Cursors.h"
#include "Compat/Graphics/GdiObjects.h"
#include "Compat/WinApi/WinCursors.h"
#include "Platform/Ui/Resources.h"

#include <QBitmap>
#include <QGuiApplication>
#include <QImage>
#include <QtEndian>

#include <gtest/gtest.h>

namespace {

// A cursor resource of the given size and bit count: hot spot, header, colour table, masks. The
// masks are filled by the function of (x, y) (top-down), which answers {and bit, xor bit}.
QByteArray Resource(int width, int height, int bitCount, QPoint hot, const std::function<std::pair<int, int>(int, int)>& bits)
{
    // The header buffer holds 4 bytes of hot spot, a 40-byte bitmap header and 8 zero bytes of
    // colour table.
    QByteArray b(4 + 40 + 8, '\0');
    auto* p = reinterpret_cast<uchar*>(b.data());
    qToLittleEndian<quint16>(quint16(hot.x()), p);
    qToLittleEndian<quint16>(quint16(hot.y()), p + 2);
    qToLittleEndian<quint32>(40, p + 4);
    qToLittleEndian<qint32>(width, p + 8);
    // The stored height is doubled because the two masks lie one above the other.
    qToLittleEndian<qint32>(height * 2, p + 12);
    qToLittleEndian<quint16>(1, p + 16);
    qToLittleEndian<quint16>(quint16(bitCount), p + 18);
    // Both masks use one bit per pixel whatever the bit count, with the row size from DIBRowBytes.
    const int row = DIBRowBytes(width, 1, 32);
    QByteArray xorMask(row * height, '\0'), andMask(row * height, '\0');
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            const auto [a, x1] = bits(x, y);
            // Rows are flipped, and each row keeps its leftmost pixel in the top bit: x = 9 lands
            // in byte 1 under bit 0x40.
            const int at = (height - 1 - y) * row + x / 8; // bottom-up
            if (a)
                andMask[at] = char(andMask[at] | (0x80 >> (x % 8)));
            if (x1)
                xorMask[at] = char(xorMask[at] | (0x80 >> (x % 8)));
        }
    // The XOR mask comes first, then the AND mask.
    return b + xorMask + andMask;
}

TEST(CursorsTest, TheTableOfNumbers)
{
    const struct {
        uint32_t Id;
        Qt::CursorShape Shape;
    } system[] = {
        {IDC_ARROW, Qt::ArrowCursor},       {IDC_IBEAM, Qt::IBeamCursor},     {IDC_HAND, Qt::PointingHandCursor},
        {IDC_CROSS, Qt::CrossCursor},       {IDC_SIZEWE, Qt::SizeHorCursor}, {IDC_SIZENS, Qt::SizeVerCursor},
        {IDC_NO, Qt::ForbiddenCursor},      {32763, Qt::DragCopyCursor},     {32764, Qt::SizeVerCursor},
        {32765, Qt::SizeHorCursor},         {32766, Qt::DragCopyCursor},     {32767, Qt::ForbiddenCursor},
        {12345, Qt::ArrowCursor}, // no entry and no resource "C12345"
    };
    // Numbers without a named constant still map to Qt shapes, and 12345, with neither an entry
    // nor a resource, falls back to the arrow.
    for (const auto& c : system) {
        const std::optional<QCursor> cursor = LoadCursorFromModule(0, c.Id);
        ASSERT_TRUE(cursor) << c.Id;
        EXPECT_EQ(cursor->shape(), c.Shape) << c.Id;
    }
    const struct {
        uint32_t Id;
        QSize Size;
        QPoint Hot;
    } builtIn[] = {
        {IDC_WAIT, {16, 16}, {10, 10}},     {IDC_APPSTARTING, {16, 16}, {10, 10}}, {IDC_SIZE, {16, 16}, {10, 10}},
        {IDC_SIZEALL, {16, 16}, {10, 10}},  {IDC_SIZENWSE, {16, 16}, {10, 10}},    {IDC_SIZENESW, {16, 16}, {10, 10}},
        {IDC_HELP, {18, 18}, {10, 10}},     {0, {16, 16}, {0, 0}},
    };
    // These come as bitmaps of fixed size and hot spot; number 0, the "None" cursor, is 16 × 16
    // with its hot spot at the origin.
    for (const auto& c : builtIn) {
        const std::optional<QCursor> cursor = LoadCursorFromModule(0, c.Id);
        ASSERT_TRUE(cursor) << c.Id;
        EXPECT_EQ(cursor->shape(), Qt::BitmapCursor) << c.Id;
        EXPECT_EQ(cursor->pixmap().size(), c.Size) << c.Id;
        EXPECT_EQ(cursor->hotSpot(), c.Hot) << c.Id;
    }
    // "None" is empty.
    EXPECT_EQ(LoadCursorFromModule(0, 0u)->pixmap().toImage().convertToFormat(QImage::Format_ARGB32).pixel(8, 8) >> 24, 0u);
}

TEST(CursorsTest, UnknownBuiltInNamesAreReportedAndIconFallsBackToTheArrow)
{
    // IDC_ICON prints the same unknown-name message as the lowercase "wait" before falling back to
    // the arrow, so two lines are expected.
    testing::internal::CaptureStdout();
    EXPECT_FALSE(LoadBuiltInCursor(QStringLiteral("wait"))); // exact case
    const std::optional<QCursor> icon = LoadCursorFromModule(0, IDC_ICON);
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_EQ(out, "LoadBuiltInCursor: Unknown Cursor\nLoadBuiltInCursor: Unknown Cursor\n");
    ASSERT_TRUE(icon);
    EXPECT_EQ(icon->shape(), Qt::ArrowCursor);
}

TEST(CursorsTest, MonochromeResourcesByTheAndXorRule)
{
    // Quarters of a 32 × 32 cursor: AND 0 / XOR 0 top left, AND 0 / XOR 1 top right, AND 1 /
    // XOR 0 bottom left, AND 1 / XOR 1 bottom right.
    auto quarters = [](int x, int y) { return std::pair<int, int>{y >= 16, x >= 16}; };
    // Number 32000 is found as the data resource "C32000"; it is unregistered at once so later
    // tests do not see it.
    Ui::RegisterResource(Ui::RT_RCDATA, QStringLiteral("C32000"), Resource(32, 32, 1, {3, 4}, quarters));
    const std::optional<QCursor> cursor = LoadCursorFromModule(0, 32000);
    Ui::UnregisterResource(Ui::RT_RCDATA, QStringLiteral("C32000"));
    ASSERT_TRUE(cursor);
    EXPECT_EQ(cursor->hotSpot(), QPoint(3, 4));
    // ARGB32 makes pixel() comparable with 0xAARRGGBB constants.
    const QImage image = cursor->pixmap().toImage().convertToFormat(QImage::Format_ARGB32);
    ASSERT_EQ(image.size(), QSize(32, 32));
    EXPECT_EQ(image.pixel(2, 2), 0xFF000000u);   // opaque black
    EXPECT_EQ(image.pixel(20, 2), 0xFFFFFFFFu);  // opaque white
    EXPECT_EQ(qAlpha(image.pixel(2, 20)), 0);    // transparent
    EXPECT_EQ(qAlpha(image.pixel(20, 20)), 0);   // transparent white
    // Not at the top: the rows were stored bottom-up.
    auto topRow = [](int, int y) { return std::pair<int, int>{y != 0, 0}; };
    // A bit count of 0 is read like 1; only row 0 has AND 0 and XOR 0.
    const QImage top = CursorFromResource(Resource(32, 32, 0, {0, 0}, topRow))->pixmap().toImage().convertToFormat(QImage::Format_ARGB32);
    EXPECT_EQ(top.pixel(5, 0), 0xFF000000u);
    EXPECT_EQ(qAlpha(top.pixel(5, 31)), 0);

    testing::internal::CaptureStdout();
    // Bit counts above 1 are refused with this message.
    EXPECT_FALSE(CursorFromResource(Resource(32, 32, 4, {0, 0}, quarters)));
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "Cursor.BitCount > 1 is not implemented.\n");
    // Damaged resources give none, not a read past their end.
    const QByteArray whole = Resource(32, 32, 1, {0, 0}, quarters);
    // One byte short, then cut inside the header.
    EXPECT_FALSE(CursorFromResource(whole.left(whole.size() - 1)));
    EXPECT_FALSE(CursorFromResource(whole.left(20)));
    QByteArray huge = whole;
    // A width of 100000 at header offset 8 claims far more mask data than the resource holds.
    qToLittleEndian<qint32>(100000, reinterpret_cast<uchar*>(huge.data()) + 8);
    EXPECT_FALSE(CursorFromResource(huge));
}

TEST(CursorsTest, TheProgramsCursorResourcesRead)
{
    // The program's own cursor resources are found by name; C32761 also by number.
    for (const char* name : {"C32761", "C32762", "crHandPan"}) {
        const std::optional<QCursor> c = LoadCursorFromModule(0, QString::fromLatin1(name));
        ASSERT_TRUE(c) << name;
        EXPECT_EQ(c->shape(), Qt::BitmapCursor) << name;
        EXPECT_EQ(c->pixmap().size(), QSize(32, 32)) << name;
    }
    EXPECT_EQ(LoadCursorFromModule(0, 32761u)->shape(), Qt::BitmapCursor);
    EXPECT_EQ(LoadCursorFromModule(0, QStringLiteral("NoSuchCursor"))->shape(), Qt::ArrowCursor);
}

TEST(CursorsTest, LoadCursorKeepsOneObjectPerNumberOrName)
{
    // LoadCursor keeps one handle per number or name and returns it again.
    const HCURSOR a = LoadCursor(0, IDC_IBEAM);
    EXPECT_EQ(LoadCursor(12, IDC_IBEAM), a); // the module is no part of the key
    const HCURSOR hand = LoadCursor(0, QStringLiteral("crHandPan"));
    EXPECT_NE(hand, a);
    EXPECT_EQ(LoadCursor(0, QStringLiteral("crHandPan")), hand);
    EXPECT_NE(LoadCursor(0, QStringLiteral("CRHANDPAN")), hand); // exact comparison
    // The first SetCursor returns 0 here and sets Qt's override cursor.
    EXPECT_EQ(SetCursor(a), 0u);
    EXPECT_EQ(GetCursor(), a);
    ASSERT_NE(QGuiApplication::overrideCursor(), nullptr);
    EXPECT_EQ(QGuiApplication::overrideCursor()->shape(), Qt::IBeamCursor);
    // After SetCursor(0), GetCursor reports the "None" cursor's handle.
    SetCursor(0);
    EXPECT_EQ(GetCursor(), LoadCursor(0, 0u));
    // DestroyCursor reports success, yet the cached handle is still the one LoadCursor returns.
    EXPECT_EQ(DestroyCursor(a), TRUE_BOOL);
    EXPECT_EQ(LoadCursor(0, IDC_IBEAM), a);
    // Every override is popped so later tests start with none.
    while (QGuiApplication::overrideCursor())
        QGuiApplication::restoreOverrideCursor();
    EXPECT_THROW(CreateIcon(0, 1, 1, 1, 1, nullptr, nullptr), EQVMACNotImplemented);
    EXPECT_THROW(DestroyIcon(0), EQVMACNotImplemented);
}

} // namespace
