// Rectangle normalisation of the page-layout engine: Left ≤ Right and Top ≤ Bottom by swapping.
// Value functions without state; any thread may call them.
#pragma once

#include "Units/Geometry.h"

// The rectangle with its corners swapped where Right < Left or Bottom < Top.
TRect NormalizeRect(const TRect& r);
TFloatRect NormalizeRectF(const TFloatRect& r);
// The centre of a rectangle as the layout engine takes it: Left + (Right − Left) div 2.
TPoint RectCenter(const TRect& r);
