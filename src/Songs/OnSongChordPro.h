// OnSong and ChordPro: the plain-text song formats of other applications. The readers and the
// OnSong writer are members of TSong; this unit holds the rules they share with the simple song
// writer.
#pragma once

#include "Songs/ChordList.h"
#include "Songs/SongTextRules.h"

#include <QString>
#include <QStringList>

#include <cstdint>
#include <utility>
#include <vector>

// Where the chords of a line without lyrics go.
enum class TChordOnlyLine : uint8_t {
    AsLyrics,         // by the lyric rule: each at the count of lyric characters before it
    AtSourceColumns,  // each at the column of its "[" in the line, as written
};

// One lyric line with chords in square brackets: answers the text without the chords (trailing
// blanks removed) and appends every chord to chords at raw line rawLine and its character in
// the text. A chord before any text and any other chord that is followed by a blank sits before
// the line (character -1) and the blank is dropped. Blank chord names are skipped; an unclosed
// "[" keeps the rest of the line as text. A line of chords only (its text is empty) places them
// as chordOnly says.
QString ReadBracketChordLine(const QString& line, int rawLine, std::vector<TChordPosition>& chords,
                             TChordOnlyLine chordOnly = TChordOnlyLine::AsLyrics);

// A chord name as OnSong writes it: "<" becomes "b", "=" is dropped, and an upper-case "M"
// becomes "Maj" unless the name already holds "Maj" in any case.
QString ChordToOnSong(const QString& chord);

namespace Internal {

// A ChordPro text split into what the readers use.
struct TChordProText {
    // The header directives in file order: name in lower case, value trimmed.
    std::vector<std::pair<QString, QString>> Directives;
    QStringList Lines;                    // the raw lines of the body
    std::vector<TChordPosition> Chords;   // in line and character order
};

// Which comment directives of the body become marker lines, and whether "{line_wrap}" is taken
// out of lyric lines.
struct TChordProRules {
    bool (*IsMarker)(const QString& line) = nullptr;
    bool RemoveLineWrap = false;
};

// Reads ChordPro text (decoded, any line ends). Lines beginning with "#" are comments. The header
// runs to the first empty line (dropped; empty lines before anything else are skipped); its
// directives are header directives. In the body an empty line becomes "---", a "comment"
// directive a marker line when the rules accept it, other directives are dropped, and every
// other line is a lyric line with bracket chords (a line of chords only keeps the chords at the
// columns the source gives them). Lyrics within the header are not dropped:
// from the first of them on, lines are read as body lines (directives still count for the
// header), and the empty line that ends such a header becomes "---".
TChordProText ParseChordPro(const QString& text, const TChordProRules& rules);

// "{name: value}" of a trimmed line, or "{name value}" when the text holds no ":" and name is a
// known directive: false when the line is no directive.
bool SplitChordProDirective(const QString& line, QString& name, QString& value);
// The directives the readers act on (lower case): those of the header and "comment".
bool IsKnownChordProDirective(const QString& name);

// Sets the header properties of a song's tags or a simple song from the header directives:
// "title" or "t", "artist", "subtitle" (the translation), "key", "tempo", "time", "ccli",
// "copyright", "composer", and "capo" where the target has it. Tempo and capo that are no
// integer literal give 0 (which deletes the tag); other directives are ignored.
template <typename TTarget>
void ApplyChordProDirectives(const TChordProText& parsed, TTarget& target)
{
    for (const auto& [name, value] : parsed.Directives) {
        int number = 0;
        const int numberOrZero = TryStrToInt(value, number) ? number : 0;
        if (name == u"title" || name == u"t")
            target.SetTitle(value);
        else if (name == u"artist")
            target.SetAuthor(value);
        else if (name == u"subtitle")
            target.SetTranslation(value);
        else if (name == u"key")
            target.SetKey(value);
        else if (name == u"tempo")
            target.SetTempo(numberOrZero);
        else if (name == u"time")
            target.SetTime(value);
        else if (name == u"ccli")
            target.SetCCLI(TrimBlanks(value));
        else if (name == u"copyright")
            target.SetCopyright(value);
        else if (name == u"composer")
            target.SetMusik(value);
        else if constexpr (requires { target.SetCapo(0); }) {
            if (name == u"capo")
                target.SetCapo(numberOrZero);
        }
    }
}

} // namespace Internal
