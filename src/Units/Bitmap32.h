// The colour values of the 32-bit bitmap interface. (The bitmap class itself joins this unit
// once the graphics layer's bitmap exists.)
#pragma once

#include "Units/ColorConversions.h"

#include <cstdint>

// An ARGB value: alpha in the high byte, then red, green, blue in the low byte.
using TColor32 = uint32_t;

// Opaque ARGB of a colour value (red in its low byte; only the low 24 bits count): alpha 0xFF,
// the channels moved to ARGB order, and every channel that is not 0 lowered by 1
// (0xFFFFFF gives 0xFFFEFEFE, 0x0000FF gives 0xFFFE0000).
TColor32 ColorToOpaqueARGB(TColorValue color);

// The low 24 bits of a colour value with min(alpha, 255) in the high byte; a negative alpha
// gives the low 24 bits alone.
uint32_t ColorWithAlpha(TColorValue color, int32_t alpha);
