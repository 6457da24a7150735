// The chord-name label that a chord item owns, and the font-style set the song model uses.
// Stand-ins until the graphics layer's TFont and the chord editor's label exist: they hold only
// what the song model reads and writes (the label's font colour and style).
#pragma once

#include "Platform/Rtl/Object.h"

#include <cstdint>
#include <initializer_list>

enum TFontStyle : uint8_t { fsBold = 0, fsItalic = 1, fsUnderline = 2, fsStrikeOut = 3 };

// A set of TFontStyle values (bit n = style n).
class TFontStyles {
public:
    constexpr TFontStyles() = default;
    constexpr TFontStyles(std::initializer_list<TFontStyle> styles)
    {
        for (TFontStyle s : styles)
            FBits |= uint8_t(1u << s);
    }
    static constexpr TFontStyles FromBits(uint8_t bits)
    {
        TFontStyles styles;
        styles.FBits = uint8_t(bits & 0x0F);
        return styles;
    }
    constexpr bool Contains(TFontStyle s) const { return FBits & (1u << s); }
    constexpr void Include(TFontStyle s) { FBits |= uint8_t(1u << s); }
    constexpr void Exclude(TFontStyle s) { FBits &= uint8_t(~(1u << s)); }
    constexpr bool Empty() const { return FBits == 0; }
    constexpr uint8_t Bits() const { return FBits; }
    constexpr bool operator==(const TFontStyles&) const = default;

private:
    uint8_t FBits = 0;
};

// The font of a label: colour (red in the low byte) and style.
class TLabelFont {
public:
    uint32_t Color() const { return FColor; }
    void SetColor(uint32_t color) { FColor = color; }
    TFontStyles GetStyle() const { return FStyle; }
    void SetStyle(TFontStyles style) { FStyle = style; }

private:
    uint32_t FColor = 0;
    TFontStyles FStyle;
};

// The chord editor's label showing one chord name. Owned by its TChordItem.
class TMusicLabel : public TObject {
public:
    TLabelFont& Font() { return FFont; }
    const TLabelFont& Font() const { return FFont; }

private:
    TLabelFont FFont;
};
