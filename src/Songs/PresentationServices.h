// What the song model needs of the presentation core: the page-separator test, the program-wide
// set of shown languages and the markup tags of chords. Stand-ins until the presentation core
// exists; it takes them over unchanged.
#pragma once

#include <QString>

#include <cstdint>

// True when the line, trimmed of blanks and control characters at both ends, is "---" or "----".
bool IsPageSeparatorLine(const QString& line);

// The languages chosen for display, bit n = language n; 0 means all languages of the song.
// Program-wide; read by every page rebuild. Main thread only.
uint8_t ShownLanguages();
void SetShownLanguages(uint8_t languages);

// Chord tags of the markup renderer. The chord name is in the song notation.
QString ChordTag(const QString& chord);               // "<chord:Name>": at this character
QString ChordTagHalfStep(const QString& chord);       // "<chord:Name,5>": half a character right
QString ChordTagBeforeLine(const QString& chord);     // "<chord:Name,-1>": before the first character
QString ChordTagMarkerLine(const QString& chord);     // "<chord:Name,X>": on a marker line
inline constexpr const char16_t* EmptyCharacterTag = u"<cst-x>";  // one empty character position
