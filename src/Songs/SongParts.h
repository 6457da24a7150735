// Part markers of a song body (verse, chorus, bridge ...), their colours, short forms and the
// verse order text.
#pragma once

#include <QString>
#include <QStringList>

#include <cstdint>

// The kind of a marker line, in the order names are looked up.
enum class TVerseMarkerKind : uint8_t {
    None,
    Custom,       // "$$M=" followed by any name
    PreChorus,
    Chorus,
    Verse,
    IntroEnding,
    Bridge,
    Part,
    Hidden,
    Unnamed,
    TitleCopyright,
    ChoirSolo,
};

// Colour of a line that is no marker.
inline constexpr uint32_t VerseMarkerNoColor = 0x1FFFFFFF;

// The part names of the interface language, recognised besides the fixed names. English until
// the translation unit sets the words of another interface language (stand-in for the
// program's translatable texts).
struct TVerseMarkerNames {
    QString Chorus = QStringLiteral("Chorus");
    QString Verse = QStringLiteral("Verse");
    QString Intro = QStringLiteral("Intro");
    QString Coda = QStringLiteral("Coda");
    QString Ending = QStringLiteral("Ending");
    QString Bridge = QStringLiteral("Bridge");
    QString Interlude = QStringLiteral("Interlude");
};
const TVerseMarkerNames& VerseMarkerNames();
void SetVerseMarkerNames(const TVerseMarkerNames& names);

// The kind of a raw line: "$$M=" and a name, or a part name optionally followed by one blank
// and a designator (an upper-case letter, an integer, an integer and a lower-case letter; any
// designator starting with an upper-case letter after "Part" and "Teil").
TVerseMarkerKind VerseMarkerKind(const QString& line);
// The marker colour of a raw line (red in the low byte), VerseMarkerNoColor for no marker.
uint32_t VerseMarkerColor(const QString& line);
uint32_t VerseMarkerKindColor(TVerseMarkerKind kind);

// The full part name of a short form typed by the user: "v1" "Verse 1", "c2" "Chorus 2",
// "pcho1" "Pre-Chorus 1", "v1b" "Verse 1b"; empty when nothing fits or a blank comes before the
// first digit. A number part that is no integer raises EConvertError.
QString ExpandVerseMarkerAbbreviation(const QString& text);
// The short name of a part: first character of the first word and the second word ("V1").
QString ShortVerseMarker(const QString& name);

// The items of a verse order: split at ",", each trimmed of blanks (so "Verse 1, Chorus" names
// both parts); empty items are dropped. The caller stops at "STOP".
QStringList SplitVerseOrder(const QString& verseOrder);
