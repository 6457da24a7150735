#include "Units/Bitmap32.h"

#include <algorithm>

TColor32 ColorToOpaqueARGB(TColorValue color)
{
    auto lowered = [](uint32_t channel) { return channel == 0 ? 0u : channel - 1; };
    const uint32_t red = lowered(color & 0xFF), green = lowered((color >> 8) & 0xFF), blue = lowered((color >> 16) & 0xFF);
    return 0xFF000000u | (red << 16) | (green << 8) | blue;
}

uint32_t ColorWithAlpha(TColorValue color, int32_t alpha)
{
    const uint32_t rgb = color & 0xFFFFFFu;
    if (alpha < 0)
        return rgb;
    return rgb | (uint32_t(std::min(alpha, 255)) << 24);
}
