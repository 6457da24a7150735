// Chords of the markup language: the value of a chord tag (text and position), how its text is
// drawn character by character (small raised digits, flat and natural signs, the bass note in
// its own colour) and how wide it is. The caller has the chord font taken as the current font.
#pragma once

#include "Presentation/MarkupCanvasRender.h"

#include <QString>

#include <cstdint>
#include <vector>

// The font the flat and natural signs are drawn with.
inline constexpr const char16_t* ChordSignFontName = u"Apple Symbols";

// A chord tag's value: the text before the first comma ("M7" and "M9" written "maj7" and
// "maj9" unless the chord is a custom one), and the position after it: "X" (upper case only)
// makes a chord in the text line, a number counts clamped to −1..10, anything else as 0.
struct TMarkupChord {
    QString Text;
    int8_t Position = 0;
    bool ChordAsText = false;
};
TMarkupChord ReadMarkupChord(const QString& value);

// A chord text that begins with "$$C=" (any case) is drawn literally from its fifth character.
bool IsCustomChordText(const QString& text);

// One piece of a chord text as it is drawn.
struct TChordPiece {
    enum TKind : uint8_t {
        Normal, // in the chord font
        Small,  // digits, "+" and "-": at 75 % height, raised by a third of that height
        Sign    // "<" as the flat sign, "=" as the natural sign, in the sign font
    };
    TKind Kind = Normal;
    QChar Char;    // the character as written
    bool Bass = false; // from a "/" on, when the bass has a colour of its own
    bool operator==(const TChordPiece&) const = default;
};
std::vector<TChordPiece> ChordTextPieces(const QString& text, bool bassColoured);
// The character a piece shows (the sign for "<" and "=").
QString ChordPieceText(const TChordPiece& piece);

// The width of a chord text in the current font: its normal characters (and one space after
// them when there are any), its small characters at the reduced height and its signs measured
// as written in the sign font.
int32_t ChordTextWidth(TCanvasRender& render, const QString& text);
// Draws the chord text from (x, y) by the renderer's text alignment, each character advancing
// x by its width; answers the x after the last character.
int32_t DrawChordText(TCanvasRender& render, int32_t x, int32_t y, const QString& text);
// How far a chord starts from its syllable: position −1 one "X" to the left; positions 1 to 10
// half the width of the syllable's first character (0 without one) to the right; 0 none.
int32_t ChordLetterOffset(TCanvasRender& render, int8_t position, QChar syllableFirst);
