// The flat text functions: formatted text in a rectangle, text at a point, extents and metrics.
#pragma once

#include "Compat/WinApi/DeviceContexts.h"

constexpr uint32_t ETO_GLYPH_INDEX = 0x10;
constexpr uint32_t TA_UPDATECP = 1;

// A count of −1 means the text up to its terminating 0.
QString TextOfCount(const char16_t* text, int32_t count);
// The text with its "&" hot-key markers removed ("&&" stays one "&").
QString RemoveHotkeyMarkers(const QString& text);

int32_t DrawText(HDC dc, const char16_t* text, int32_t count, TRect& r, uint32_t format);
int32_t DrawText(HDC dc, const QString& text, int32_t count, TRect& r, uint32_t format);
int32_t DrawTextEx(HDC dc, const char16_t* text, int32_t count, TRect& r, uint32_t format, void* params);
BOOL ExtTextOut(HDC dc, int32_t x, int32_t y, uint32_t options, const TRect* r, const char16_t* text, int32_t count,
                const int32_t* spacing);
BOOL ExtTextOut(HDC dc, int32_t x, int32_t y, uint32_t options, const TRect* r, const QString& text, int32_t count,
                const int32_t* spacing);
BOOL GetTextExtentPoint32(HDC dc, const char16_t* text, int32_t count, TSize* size);
BOOL GetTextExtentPoint32(HDC dc, const QString& text, int32_t count, TSize* size);
BOOL GetTextExtentPoint32F(HDC dc, const char16_t* text, int32_t count, TSizeF* size);
BOOL GetTextExtentExPoint(HDC dc, const char16_t* text, int32_t count, int32_t maxExtent, int32_t* fit,
                          int32_t* extents, TSize* size);
BOOL GetTextMetrics(HDC dc, TEXTMETRICW* tm);
int32_t GetOutlineTextMetrics(HDC dc, uint32_t size, OUTLINETEXTMETRICW* buffer);
