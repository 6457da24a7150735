// The plain geometry records the drawing layer passes around, laid out as their Win32 twins.
#pragma once

#include <cstdint>

// Integer rectangle with exclusive right and bottom (RECT).
struct TRect {
    int32_t Left = 0, Top = 0, Right = 0, Bottom = 0;
    int32_t Width() const { return Right - Left; }
    int32_t Height() const { return Bottom - Top; }
    bool operator==(const TRect&) const = default;
};

// Floating-point rectangle of the drawing layer.
struct TRectF {
    float Left = 0, Top = 0, Right = 0, Bottom = 0;
    float Width() const { return Right - Left; }
    float Height() const { return Bottom - Top; }
    bool operator==(const TRectF&) const = default;
};

struct TPoint {
    int32_t X = 0, Y = 0;
    bool operator==(const TPoint&) const = default;
};

struct TPointF {
    float X = 0, Y = 0;
    bool operator==(const TPointF&) const = default;
};

struct TSize {
    int32_t cx = 0, cy = 0;
    bool operator==(const TSize&) const = default;
};
