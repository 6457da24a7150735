#include "Units/Bitmap32.h"

#include <gtest/gtest.h>

TEST(Bitmap32, ColourValues)
{
    struct Row { TColorValue color; TColor32 argb; };
    const Row opaque[] = {
        {0xFFFFFF, 0xFFFEFEFE}, {0x000000, 0xFF000000}, {0x0000FF, 0xFFFE0000},
        {0xFF0000, 0xFF0000FE}, {0x010203, 0xFF020100}, {0x80FF0000, 0xFF0000FE}, // high byte ignored
    };
    for (const Row& r : opaque)
        EXPECT_EQ(ColorToOpaqueARGB(r.color), r.argb) << std::hex << r.color;

    struct AlphaRow { TColorValue color; int32_t alpha; uint32_t result; };
    const AlphaRow alpha[] = {
        {0xFF0000, 0x80, 0x80FF0000}, {0x123456, 300, 0xFF123456}, {0xFF123456, 0, 0x00123456},
        {0x123456, -1, 0x00123456},
    };
    for (const AlphaRow& r : alpha)
        EXPECT_EQ(ColorWithAlpha(r.color, r.alpha), r.result) << std::hex << r.color << " " << std::dec << r.alpha;
}
