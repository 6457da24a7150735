/*
 * Maps VCL colour and charset identifiers to values and back through two fixed tables. It resolves
 * system colours through a fixed palette in GetSysColor and converts between TColor (red in the
 * low byte), TAlphaColor (opaque, red in bits 16..23) and QColor. Lookups scan a table in order
 * and match names case-insensitively. GetSysColor is the palette behind both ToAlphaColor and
 * ColorToRGB, so changing a system colour there changes both.
 */
#include "Compat/Graphics/Colors.h"

#include <QColor>

namespace {

struct TIdent {
    int32_t Value;
    const char* Name;
};

// Named colours; system colours carry their index in the low byte under clSystemColor, and index
// 25 has no entry.
constexpr TIdent ColorIdents[] = {
    {clBlack, "clBlack"}, {clMaroon, "clMaroon"}, {clGreen, "clGreen"}, {clOlive, "clOlive"},
    {clNavy, "clNavy"}, {clPurple, "clPurple"}, {clTeal, "clTeal"}, {clGray, "clGray"},
    {clSilver, "clSilver"}, {clRed, "clRed"}, {clLime, "clLime"}, {clYellow, "clYellow"},
    {clBlue, "clBlue"}, {clFuchsia, "clFuchsia"}, {clAqua, "clAqua"}, {clWhite, "clWhite"},
    {0xC0DCC0, "clMoneyGreen"}, {0xF0CAA6, "clSkyBlue"}, {0xF0FBFF, "clCream"}, {0xA4A0A0, "clMedGray"},
    {clNone, "clNone"}, {clDefault, "clDefault"},
    {clSystemColor | 0, "clScrollBar"}, {clSystemColor | 1, "clBackground"},
    {clSystemColor | 2, "clActiveCaption"}, {clSystemColor | 3, "clInactiveCaption"},
    {clSystemColor | 4, "clMenu"}, {clSystemColor | 5, "clWindow"}, {clSystemColor | 6, "clWindowFrame"},
    {clSystemColor | 7, "clMenuText"}, {clSystemColor | 8, "clWindowText"}, {clSystemColor | 9, "clCaptionText"},
    {clSystemColor | 10, "clActiveBorder"}, {clSystemColor | 11, "clInactiveBorder"},
    {clSystemColor | 12, "clAppWorkSpace"}, {clSystemColor | 13, "clHighlight"},
    {clSystemColor | 14, "clHighlightText"}, {clSystemColor | 15, "clBtnFace"},
    {clSystemColor | 16, "clBtnShadow"}, {clSystemColor | 17, "clGrayText"}, {clSystemColor | 18, "clBtnText"},
    {clSystemColor | 19, "clInactiveCaptionText"}, {clSystemColor | 20, "clBtnHighlight"},
    {clSystemColor | 21, "cl3DDkShadow"}, {clSystemColor | 22, "cl3DLight"}, {clSystemColor | 23, "clInfoText"},
    {clSystemColor | 24, "clInfoBk"}, {clSystemColor | 26, "clHotLight"},
    {clSystemColor | 27, "clGradientActiveCaption"}, {clSystemColor | 28, "clGradientInactiveCaption"},
    {clSystemColor | 29, "clMenuHighlight"}, {clSystemColor | 30, "clMenuBar"},
};

// Charset numbers as fonts store them; a number not listed here has no identifier.
constexpr TIdent CharsetIdents[] = {
    {0, "ANSI_CHARSET"}, {1, "DEFAULT_CHARSET"}, {2, "SYMBOL_CHARSET"}, {77, "MAC_CHARSET"},
    {128, "SHIFTJIS_CHARSET"}, {129, "HANGEUL_CHARSET"}, {130, "JOHAB_CHARSET"}, {134, "GB2312_CHARSET"},
    {136, "CHINESEBIG5_CHARSET"}, {161, "GREEK_CHARSET"}, {162, "TURKISH_CHARSET"}, {177, "HEBREW_CHARSET"},
    {178, "ARABIC_CHARSET"}, {186, "BALTIC_CHARSET"}, {204, "RUSSIAN_CHARSET"}, {222, "THAI_CHARSET"},
    {238, "EASTEUROPE_CHARSET"}, {255, "OEM_CHARSET"},
};

template <size_t N>
bool IdentToValue(const TIdent (&table)[N], const QString& ident, int32_t& value)
{
    // The first name that matches case-insensitively wins; on no match, value is left untouched
    // and false comes back.
    for (const TIdent& e : table)
        if (ident.compare(QLatin1String(e.Name), Qt::CaseInsensitive) == 0) {
            value = e.Value;
            return true;
        }
    return false;
}

template <size_t N>
bool ValueToIdent(const TIdent (&table)[N], int32_t value, QString& ident)
{
    // A value listed twice would give the first name in table order.
    for (const TIdent& e : table)
        if (e.Value == value) {
            ident = QLatin1String(e.Name);
            return true;
        }
    return false;
}

} // namespace

COLORREF GetSysColor(int index)
{
    // Fixed by the interface: window, button face, shadow, text and highlight; the rest follow a
    // light desktop (black text on white, a blue selection).
    switch (index) {
    case 0: return 0xC2C2C2;                 // scroll bar
    case 1: case 12: return 0xFFFFFF;        // control background, application work space
    case 2: return 0x000000;                 // window frame text
    case 3: case 19: return 0x8C8C8C;        // disabled control text
    case 4: case 6: case 10: case 11: return 0xAAAAAA; // window frame
    case 5: return 0xFFFFFF;
    case 7: return 0xFFFFFF;                 // selected menu item text
    case 8: return 0x000000;                 // text
    case 9: case 17: return 0x000000;        // control text
    case 13: return 0xD7D7D7;                // control highlight
    case 14: return 0x000000;                // selected text
    case 15: return 0xF0F0F0;
    case 16: return 0xA0A0A0;
    case 18: return 0x000000;
    case 20: return 0xFFFFFF;
    case 29: return 0xE16300;                // selected menu item (blue)
    // Indexes not listed above, 21 through 28 and 30 among them, give black.
    default: return 0x000000;
    }
}

TAlphaColor ToAlphaColor(TColor color)
{
    uint32_t c = uint32_t(color);
    uint32_t rgb;
    // System values 0xFF000001 through 0xFF00001E take the palette entry of their low byte; clNone
    // and clDefault become black.
    if (c >= 0xFF000001u && c <= 0xFF00001Eu)
        rgb = GetSysColor(int(c & 0xFF));
    else if (color == clNone || color == clDefault)
        rgb = 0;
    else
        rgb = c & 0xFFFFFF;
    // Red and blue change places and alpha is forced to 0xFF: 0x0080FF becomes 0xFFFF8000.
    uint32_t r = rgb & 0xFF, g = (rgb >> 8) & 0xFF, b = (rgb >> 16) & 0xFF;
    return 0xFF000000u | (r << 16) | (g << 8) | b;
}

TColor ColorToRGB(TColor color)
{
    // A negative TColor has its top bit set, and its low byte picks the palette entry; any other
    // value passes through as an RGB colour.
    return color < 0 ? TColor(GetSysColor(color & 0xFF)) : color;
}

TColor AlphaColorToColor(TAlphaColor color)
{
    // Alpha is dropped and red and blue swap back: 0xFF112233 becomes 0x332211.
    uint32_t r = (color >> 16) & 0xFF, g = (color >> 8) & 0xFF, b = color & 0xFF;
    return TColor(r | (g << 8) | (b << 16));
}

QColor ToQColor(TColor color)
{
    // QColor::fromRgba reads 0xAARRGGBB, the layout ToAlphaColor builds, so the colour is opaque.
    return QColor::fromRgba(ToAlphaColor(color));
}

bool IdentToColor(const QString& ident, TColor& color)
{
    return IdentToValue(ColorIdents, ident, color);
}

bool ColorToIdent(TColor color, QString& ident)
{
    return ValueToIdent(ColorIdents, color, ident);
}

bool IdentToCharset(const QString& ident, int32_t& charset)
{
    return IdentToValue(CharsetIdents, ident, charset);
}

bool CharsetToIdent(int32_t charset, QString& ident)
{
    return ValueToIdent(CharsetIdents, charset, ident);
}
