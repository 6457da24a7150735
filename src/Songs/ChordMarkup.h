// The chords of a page line as markup for the markup renderer.
#pragma once

#include <QString>

class TChordList;

// Chords beyond the end of a line are placed with one empty-character tag per missing position;
// the padding of one chord is capped here, so a damaged "#Chords" value cannot make a line of
// gigabytes.
inline constexpr int MaxChordPadding = 1024;

// The text of raw line rawLine with the chords of that line (in list order, which is expected
// sorted) as chord tags at their character positions; markup tags in the text do not count as
// characters. The text unchanged when chords is nil or holds none of the line.
QString ChordMarkupOfLine(const QString& text, int rawLine, const TChordList* chords);
// The chords of a marker line, spaced by blanks.
QString ChordMarkupOfMarkerLine(int rawLine, const TChordList* chords);
