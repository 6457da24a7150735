/*
 * Turns the chords of one raw song line into markup for a page line. ChordsOfLine picks a line's
 * chords out of a chord list, keeping list order. PlaceChordsInLine walks the text, copies markup
 * tags whole without counting them, and writes each chord through a TChordPlacement: before the
 * line, at a character, or after filler positions past the end. ChordMarkupOfLine uses that walk
 * with chord tags, ChordMarkupOfMarkerLine spaces a marker line's chords with blanks, and the two
 * TSongPage methods feed them the page's lines.
 */
#include "Songs/ChordMarkup.h"

#include "Songs/ChordList.h"
#include "Songs/PresentationServices.h"
#include "Songs/Song.h"

#include <algorithm>
#include <limits>
#include <vector>

namespace {

// Scans the whole list on every call; a nil list gives no chords.
std::vector<const TChordItem*> ChordsOfLine(int rawLine, const TChordList* chords)
{
    std::vector<const TChordItem*> result;
    if (!chords)
        return result;
    for (int i = 0; i < chords->Count(); ++i) {
        const TChordItem* item = chords->GetItem(i);
        if (item->Line == rawLine)
            result.push_back(item);
    }
    return result;
}

QString ChordTagOf(const TChordItem& chord)
{
    return chord.HalfStep ? ChordTagHalfStep(chord.Chord) : ChordTag(chord.Chord);
}

} // namespace

QString PlaceChordsInLine(const QString& text, int rawLine, const TChordList* chords, const TChordPlacement& placement)
{
    return PlaceChordsInLine(text, ChordsOfLine(rawLine, chords), placement);
}

QString PlaceChordsInLine(const QString& text, const std::vector<const TChordItem*>& lineChords,
                          const TChordPlacement& placement)
{
    if (lineChords.empty())
        return text;

    QString out;
    size_t next = 0;
    // Only the first chord is checked for -1. In a sorted list, any further chord at -1 reaches
    // the loop with a distance below zero, which take clamps to 0, so it is written at the start
    // with AtCharacter.
    if (lineChords.front()->Char == -1)
        out += placement.BeforeLine(*lineChords[next++]);

    QStringView rest(text);
    qint64 emitted = 0;  // characters of the text emitted, markup not counted
    while (next < lineChords.size() && !rest.isEmpty()) {
        const TChordItem& chord = *lineChords[next];
        const qint64 distance = qint64(chord.Char) - emitted;
        const qsizetype tag = rest.indexOf(u'<');
        // A chord at the character where a tag starts stays before the tag. For "a<b>c", a chord
        // at 1 has distance 1 and tag 1, so "a", the chord and then "<b>c" are written. A chord at
        // 2 first copies "a<b>", leaving emitted at 1.
        if (tag >= 0 && distance >= tag + 1) {
            // A tag before the chord: copy the characters before it and the whole tag.
            const qsizetype close = rest.indexOf(u'>', tag + 1);
            // A "<" without a closing ">" takes the rest of the text as markup.
            const qsizetype end = close < 0 ? rest.size() : close + 1;
            out += rest.left(end);
            rest = rest.mid(end);
            emitted += tag;
            continue;
        }
        // The rest of the text is appended below, and this chord and the later ones are placed by
        // the padding loop.
        if (distance > rest.size())
            break;  // the chord lies beyond the text
        const qsizetype take = qsizetype(std::max<qint64>(distance, 0));
        out += rest.left(take);
        rest = rest.mid(take);
        emitted += take;
        out += placement.AtCharacter(chord);
        ++next;
    }
    out += rest;
    emitted += rest.size();
    qint64 padded = 0;
    for (; next < lineChords.size(); ++next) {
        const TChordItem& chord = *lineChords[next];
        // Filler counts into emitted but chord output does not. For text "ab" with chords at 5 and
        // 6, the output is three fillers, the first chord, one filler, then the second chord.
        const qint64 missing = std::min<qint64>(qint64(chord.Char) - emitted, MaxChordPadding - padded);
        for (qint64 k = 0; k < missing; ++k) {
            out += placement.EmptyCharacter;
            ++emitted;
            ++padded;
        }
        out += placement.AtCharacter(chord);
    }
    return out;
}

QString ChordMarkupOfLine(const QString& text, int rawLine, const TChordList* chords)
{
    static const TChordPlacement tags{[](const TChordItem& c) { return ChordTagBeforeLine(c.Chord); }, &ChordTagOf,
                                      QStringView(EmptyCharacterTag).toString()};
    return PlaceChordsInLine(text, rawLine, chords, tags);
}

QString ChordMarkupOfMarkerLine(int rawLine, const TChordList* chords)
{
    QString out;
    qint64 previous = 0;
    qint64 padded = 0;
    for (const TChordItem* chord : ChordsOfLine(rawLine, chords)) {
        // Each chord stands Char - previous - 1 positions after the one before. That gap is
        // written as two blanks per position, or as one blank when it is zero or less. Chords at 0
        // and 3 give one blank, the first chord, four blanks, then the second chord.
        const qint64 gap = std::min<qint64>(qint64(chord->Char) - previous - 1, MaxChordPadding - padded);
        padded += std::max<qint64>(gap, 0);
        out += gap > 0 ? QString(qsizetype(gap) * 2, u' ') : QStringLiteral(" ");
        out += ChordTagMarkerLine(chord->Chord);
        previous = chord->Char;
    }
    return out;
}

QString TSongPage::GetTextWithChords(int lineIndex, const TChordList* chords) const
{
    if (lineIndex < 0) {
        // Raw line numbers beyond the range of a chord's line hold no chords (and must not be
        // folded onto another line, such as the chords before the first line at -1).
        const qint64 rawLine = qint64(StartLine) + lineIndex;
        if (rawLine < std::numeric_limits<int>::min())
            return QString();
        return ChordMarkupOfLine(QString(), int(rawLine), chords);
    }
    return ChordMarkupOfLine(GetText(lineIndex), FLines.GetItem(lineIndex)->LineIndex, chords);
}

QString TSongPage::VerseMarkerChordsQVHTML(const TChordList* chords) const
{
    return ChordMarkupOfMarkerLine(VerseMarkerLineIndex, chords);
}
