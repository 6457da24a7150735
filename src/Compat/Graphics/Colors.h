// Colour values of the drawing layer: TColor, alpha colours, system colours, colour and charset names.
#pragma once

#include <QString>
#include <cstdint>

class QColor;

// 0x00BBGGRR (red in the low byte); 0xFF0000nn is system colour nn; see clNone and clDefault.
using TColor = int32_t;
// 0xAARRGGBB, as the platform's drawing colours.
using TAlphaColor = uint32_t;
using COLORREF = uint32_t;

constexpr TColor clNone = 0x1FFFFFFF;     // no colour; program code also reads it as "not set"
constexpr TColor clDefault = 0x20000000;
constexpr TColor clBlack = 0x000000;
constexpr TColor clMaroon = 0x000080;
constexpr TColor clGreen = 0x008000;
constexpr TColor clOlive = 0x008080;
constexpr TColor clNavy = 0x800000;
constexpr TColor clPurple = 0x800080;
constexpr TColor clTeal = 0x808000;
constexpr TColor clGray = 0x808080;
constexpr TColor clSilver = 0xC0C0C0;
constexpr TColor clRed = 0x0000FF;
constexpr TColor clLime = 0x00FF00;
constexpr TColor clYellow = 0x00FFFF;
constexpr TColor clBlue = 0xFF0000;
constexpr TColor clFuchsia = 0xFF00FF;
constexpr TColor clAqua = 0xFFFF00;
constexpr TColor clWhite = 0xFFFFFF;
constexpr TColor clSystemColor = TColor(0xFF000000);
constexpr TColor clWindow = clSystemColor | 5;
constexpr TColor clWindowText = clSystemColor | 8;
constexpr TColor clBtnFace = clSystemColor | 15;

// COLOR_* indexes of the Windows interface.
constexpr int COLOR_WINDOW = 5;
constexpr int COLOR_WINDOWTEXT = 8;
constexpr int COLOR_HIGHLIGHT = 13;
constexpr int COLOR_BTNFACE = 15;
constexpr int COLOR_BTNSHADOW = 16;
constexpr int COLOR_MENUHILIGHT = 29;

// The COLORREF of a system colour index: the fixed values of the Windows desktop where the
// interface fixes them, the light desktop appearance for the rest, black for unknown indexes.
COLORREF GetSysColor(int index);

// Opaque alpha colour of a TColor: system colours 1..30 resolved, clNone and clDefault black,
// every other value by its three low bytes (0xFF000000, system colour 0, stays black).
TAlphaColor ToAlphaColor(TColor color);
// Negative values are system colours, resolved by their low byte; others unchanged.
TColor ColorToRGB(TColor color);
// Red and blue swapped, alpha dropped.
TColor AlphaColorToColor(TAlphaColor color);
// The platform colour of ToAlphaColor (opaque).
QColor ToQColor(TColor color);

// Colour identifiers ("clRed", "clBtnFace", "clNone" …) as the component streams write them.
bool IdentToColor(const QString& ident, TColor& color);
bool ColorToIdent(TColor color, QString& ident);

// Font charset identifiers ("ANSI_CHARSET" …, "OEM_CHARSET").
constexpr uint8_t ANSI_CHARSET = 0;
constexpr uint8_t DEFAULT_CHARSET = 1;
constexpr uint8_t SYMBOL_CHARSET = 2;
bool IdentToCharset(const QString& ident, int32_t& charset);
bool CharsetToIdent(int32_t charset, QString& ident);
