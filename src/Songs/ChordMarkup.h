// The chords of a page line as markup for the markup renderer.
#pragma once

#include <QString>

#include <functional>
#include <vector>

class TChordItem;
class TChordList;

// Chords beyond the end of a line are placed with one empty-character tag per missing position;
// the padding of a line (all its chords together) is capped here, so a damaged "#Chords" value
// cannot make a line of gigabytes.
inline constexpr int MaxChordPadding = 1024;

// The text of raw line rawLine with the chords of that line (in list order, which is expected
// sorted) as chord tags at their character positions; markup tags in the text do not count as
// characters. The text unchanged when chords is nil or holds none of the line.
QString ChordMarkupOfLine(const QString& text, int rawLine, const TChordList* chords);
// How chords are written into a line: a chord before the first character, a chord at a
// character, and the filler for one character position a chord beyond the end lies further on.
struct TChordPlacement {
    std::function<QString(const TChordItem&)> BeforeLine;
    std::function<QString(const TChordItem&)> AtCharacter;
    QString EmptyCharacter;
};
// The walk behind ChordMarkupOfLine with the chords written as the placement says.
QString PlaceChordsInLine(const QString& text, int rawLine, const TChordList* chords, const TChordPlacement& placement);
// The same with the chords of the line already picked out, in list order: a writer of a whole
// song picks them out once instead of searching all chords for every line.
QString PlaceChordsInLine(const QString& text, const std::vector<const TChordItem*>& lineChords,
                          const TChordPlacement& placement);

// The chords of a marker line, spaced by blanks.
QString ChordMarkupOfMarkerLine(int rawLine, const TChordList* chords);
