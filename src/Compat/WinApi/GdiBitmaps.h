// The flat bitmap and raster functions: bitmaps and their pixel data, block transfers with
// raster operations, alpha blending, rectangle fills, 3-D edges and frame controls.
#pragma once

#include "Compat/WinApi/DeviceContexts.h"

// Raster operations (the ternary code in bits 16-23 decides every pixel bit).
constexpr uint32_t SRCPAINT = 0x00EE0086, SRCAND = 0x008800C6, SRCINVERT = 0x00660046, SRCERASE = 0x00440328,
                   NOTSRCCOPY = 0x00330008, NOTSRCERASE = 0x001100A6, MERGECOPY = 0x00C000CA,
                   MERGEPAINT = 0x00BB0226, PATCOPY = 0x00F00021, PATPAINT = 0x00FB0A09, PATINVERT = 0x005A0049,
                   DSTINVERT = 0x00550009, BLACKNESS = 0x00000042, WHITENESS = 0x00FF0062;
// Paints the brush where the (monochrome) source is white and keeps the destination where it
// is black: how disabled images and glyphs are drawn.
constexpr uint32_t ROP_DSPDxax = 0x00E20746;

struct RGBQUAD {
    uint8_t rgbBlue = 0, rgbGreen = 0, rgbRed = 0, rgbReserved = 0;
};
struct BITMAPINFO {
    BITMAPINFOHEADER bmiHeader;
    RGBQUAD bmiColors[1];
};

struct BLENDFUNCTION {
    uint8_t BlendOp = 0, BlendFlags = 0, SourceConstantAlpha = 255, AlphaFormat = 0;
};
constexpr uint8_t AC_SRC_OVER = 0, AC_SRC_ALPHA = 1;
constexpr uint32_t CBM_INIT = 4;

// DrawEdge edges and sides.
constexpr uint32_t BDR_RAISEDOUTER = 1, BDR_SUNKENOUTER = 2, BDR_RAISEDINNER = 4, BDR_SUNKENINNER = 8;
constexpr uint32_t EDGE_RAISED = 5, EDGE_SUNKEN = 10, EDGE_ETCHED = 6, EDGE_BUMP = 9;
constexpr uint32_t BF_LEFT = 1, BF_TOP = 2, BF_RIGHT = 4, BF_BOTTOM = 8, BF_RECT = 15, BF_MIDDLE = 0x800;
// DrawFrameControl types and states.
constexpr uint32_t DFC_SCROLL = 3, DFC_BUTTON = 4;
constexpr uint32_t DFCS_BUTTONCHECK = 0, DFCS_BUTTONPUSH = 0x10, DFCS_SCROLLUP = 0, DFCS_SCROLLDOWN = 1,
                   DFCS_SCROLLLEFT = 2, DFCS_SCROLLRIGHT = 3, DFCS_PUSHED = 0x200, DFCS_FLAT = 0x4000,
                   DFCS_ADJUSTRECT = 0x2000;

// The 8-bit ternary operation of a raster operation on colour words: result bits from the
// pattern, source and destination bits. Exposed for tests.
uint32_t Rop3(uint8_t code, uint32_t p, uint32_t s, uint32_t d);

BOOL BitBlt(HDC dest, int32_t x, int32_t y, int32_t width, int32_t height, HDC source, int32_t srcX, int32_t srcY,
            uint32_t rop);
BOOL StretchBlt(HDC dest, int32_t x, int32_t y, int32_t width, int32_t height, HDC source, int32_t srcX,
                int32_t srcY, int32_t srcWidth, int32_t srcHeight, uint32_t rop);
BOOL PatBlt(HDC dc, int32_t x, int32_t y, int32_t width, int32_t height, uint32_t rop);
BOOL AlphaBlend(HDC dest, int32_t x, int32_t y, int32_t width, int32_t height, HDC source, int32_t srcX,
                int32_t srcY, int32_t srcWidth, int32_t srcHeight, BLENDFUNCTION blend);
int32_t FillRect(HDC dc, const TRect& r, HBRUSH brush);

HBITMAP CreateBitmap(int32_t width, int32_t height, uint32_t planes, uint32_t bitCount, const void* bits);
int32_t CreateBitmap_SetBitmapBits(HBITMAP bitmap, uint32_t byteCount, uint32_t bitCount, const void* bits);
HBITMAP CreateCompatibleBitmap(HDC dc, int32_t width, int32_t height);
HBITMAP CreateDIBitmap(HDC dc, const BITMAPINFOHEADER& header, uint32_t init, const void* bits,
                       const BITMAPINFO* info, uint32_t usage);
int32_t SetDIBits(HDC dc, HBITMAP bitmap, uint32_t start, uint32_t lines, const void* bits, const BITMAPINFO* info,
                  uint32_t usage);
int32_t GetDIBits(HDC dc, HBITMAP bitmap, uint32_t start, uint32_t lines, void* bits, BITMAPINFO* info,
                  uint32_t usage);
int32_t GetBitmapBits(HBITMAP bitmap, int32_t count, void* bits);

BOOL DrawEdge(HDC dc, TRect& r, uint32_t edge, uint32_t flags);
BOOL DrawFrameControl(HDC dc, TRect& r, uint32_t type, uint32_t state);
// The same with the rectangle by value (DFCS_ADJUSTRECT then changes only the copy).
BOOL DrawFrameControl(HDC dc, const TRect& r, uint32_t type, uint32_t state);
BOOL DrawIconEx(HDC, int32_t, int32_t, HANDLE, int32_t, int32_t, uint32_t, HBRUSH, uint32_t);
HANDLE CopyIcon(HANDLE);
BOOL GetIconInfo(HANDLE, void*);
uint32_t RealizePalette(HDC);
HANDLE SelectPalette(HDC, HANDLE, BOOL);
