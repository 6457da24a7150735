/*
 * Reads and writes songs as OnSong and ChordPro text. Both loaders first clear the tags, the song
 * text and the custom verse order. ReadBracketChordLine turns each lyric line with bracketed
 * chords into plain text plus chord positions, using as raw line the index the line is about to
 * get. The loaders then store all positions in the "#Chords" tag, set one language and rebuild the
 * pages. ParseChordPro splits the ChordPro header directives from the body. The OnSong writer
 * decodes and transposes that tag, groups the chords per raw line and writes them back in brackets
 * through PlaceChordsInLine.
 */
#include "Songs/OnSongChordPro.h"

#include "Platform/Rtl/StrUtils.h"
#include "Platform/Rtl/Streams.h"
#include "Songs/ChordMarkup.h"
#include "Songs/Song.h"
#include "Songs/SongFile.h"
#include "Songs/SongParts.h"
#include "Songs/SongTextRules.h"
#include "Units/TextEncodings.h"

#include <QHash>
#include <QSet>

#include <algorithm>
#include <limits>

namespace {

bool IsIntegerLiteral(const QString& s, int& value)
{
    return Internal::TryStrToInt(s, value);
}

// The lines of a song text, each in precomposed form.
QStringList NormalisedLines(const QString& text)
{
    // Precomposed form keeps an accented letter written as two code points to one character, which
    // matters because chord positions are taken from text sizes.
    QStringList lines = SplitTextLines(text);
    for (QString& line : lines)
        line = line.normalized(QString::NormalizationForm_C);
    return lines;
}

// Lines that hold nothing but blanks and control characters count as empty.
bool IsEmptyLine(const QString& line)
{
    return Internal::TrimRightBlanks(line).isEmpty();
}

bool IsRecognisedMarker(const QString& line)
{
    return VerseMarkerKind(line) != TVerseMarkerKind::None;
}

QString OnSongChord(const TChordItem& chord)
{
    return u'[' + ChordToOnSong(chord.Chord) + u']';
}

// The text with the chords of its raw line in brackets at their characters; markup tags in the
// text are copied and do not count; chords beyond the end are placed with blanks.
QString InsertOnSongChords(const QString& text, const std::vector<const TChordItem*>& lineChords)
{
    // A chord before the line is written as its bracket plus a blank, the form
    // ReadBracketChordLine reads back as position -1. A chord past the end is preceded by one
    // blank per missing position.
    static const TChordPlacement brackets{[](const TChordItem& c) { return OnSongChord(c) + u' '; }, &OnSongChord,
                                          QStringLiteral(" ")};
    return PlaceChordsInLine(text, lineChords, brackets);
}

// The chords of each raw line, in list order, picked out once for the whole song.
QHash<int, std::vector<const TChordItem*>> ChordsByLine(const TChordList& chords)
{
    // Chords before the first line gather under key -1. The vectors point into the list, so they
    // are valid only while the list lives and is unchanged.
    QHash<int, std::vector<const TChordItem*>> byLine;
    for (int i = 0; i < chords.Count(); ++i)
        byLine[chords.GetItem(i)->Line].push_back(chords.GetItem(i));
    return byLine;
}

// The text of raw line i for OnSong: separators empty, markers with ":", custom markers without
// "$$M=", chords in brackets.
QString OnSongLineText(const QString& raw, const std::vector<const TChordItem*>& lineChords)
{
    // Separators become empty lines, which the loader reads back as "---". A lyric ending in ":"
    // gets a trailing blank, because the loader takes a line ending in ":" as a section; "Note:"
    // is written as "Note: ".
    QString text = raw == u"---" ? QString() : raw;
    if (text.endsWith(u':'))
        text += u' ';
    if (IsRecognisedMarker(text))
        text += u':';
    if (text.startsWith(u"$$M=", Qt::CaseInsensitive))
        text.remove(0, 4);
    return InsertOnSongChords(text, lineChords);
}

} // namespace

// For "[G] Amazing [D]grace", G is followed by a blank at the start of the line, so it gets
// position -1 and the blank is dropped. D gets 8, the length of "Amazing ". The result is "Amazing
// grace".
QString ReadBracketChordLine(const QString& line, int rawLine, std::vector<TChordPosition>& chords,
                             TChordOnlyLine chordOnly)
{
    QString text;
    QString chord;
    bool inChord = false;
    bool anyChord = false;
    qsizetype chordStart = -1;  // position of the open "[" in the line
    const size_t firstChord = chords.size();
    std::vector<qsizetype> columns;  // where each chord of the line stands in the source
    for (qsizetype i = 0; i < line.size(); ++i) {
        const QChar c = line.at(i);
        if (c == u'[') {
            // For "[[G]", the first "[" becomes lyric text and G is placed at 1.
            if (inChord)
                text += QStringView(line).mid(chordStart, i - chordStart);  // "[[": the first is text
            inChord = true;
            chordStart = i;
            chord.clear();
        } else if (c == u']' && inChord) {
            inChord = false;
            // An empty or blank chord such as "[ ]" vanishes without a position and without text.
            if (Internal::TrimBlanks(chord).isEmpty())
                continue;
            columns.push_back(chordStart);
            if (text.isEmpty() && !anyChord && i + 1 < line.size() && line.at(i + 1) == u' ') {
                chords.push_back({-1, rawLine, false, chord});
                ++i;  // the blank after a chord before the line
            } else {
                // The position is clamped so that very long lines cannot overflow int.
                chords.push_back({int(std::min<qsizetype>(text.size(), std::numeric_limits<int>::max())), rawLine, false, chord});
            }
            anyChord = true;
        } else if (inChord) {
            chord += c;
        } else if (c != u']') {
            text += c;
        }
    }
    if (inChord)
        text += QStringView(line).mid(chordStart);  // an unclosed "[" is lyrics, not a chord
    text = Internal::TrimRightBlanks(text);
    // "[G] [D] [Em]" first gives positions -1, 0 and 1. Its "[" columns 0, 4 and 8 then replace
    // them.
    if (chordOnly == TChordOnlyLine::AtSourceColumns && anyChord && text.isEmpty()) {
        // Chords without lyrics ("[G] [D] [Em]"): counted in lyric characters they would stand
        // one character apart and draw over each other; where the source has them, they keep
        // its spacing, past the end of the empty line.
        for (size_t k = 0; k < columns.size(); ++k)
            chords[firstChord + k].Char = int(std::min<qsizetype>(columns[k], std::numeric_limits<int>::max()));
    }
    return text;
}

QString ChordToOnSong(const QString& chord)
{
    // "<" becomes "b" and "=" is dropped, so "B<M7" becomes "BbMaj7". The "M" to "Maj" replacement
    // is case-sensitive, so a minor "Am" stays as it is.
    QString name = chord;
    name.replace(u'<', u'b');
    name.remove(u'=');
    if (!name.contains(u"Maj", Qt::CaseInsensitive))
        name.replace(u'M', QStringLiteral("Maj"));
    return name;
}

namespace Internal {

// The whole line must be in braces. "{title: Amazing}" gives name "title" and value "Amazing",
// while "{soc}" gives "soc" with an empty value.
bool SplitChordProDirective(const QString& line, QString& name, QString& value)
{
    if (line.size() < 2 || !line.startsWith(u'{') || !line.endsWith(u'}'))
        return false;
    const QString inner = line.mid(1, line.size() - 2);
    const qsizetype separator = inner.indexOf(u':');
    if (separator < 0) {
        // "{title Name}": ChordPro also separates a name from its value by a blank. Only names
        // the readers know are split, so that other directives read as they always did.
        const QString trimmed = TrimBlanks(inner);
        const auto blankAt = std::find_if(trimmed.begin(), trimmed.end(), [](QChar c) { return c == u' ' || c == u'\t'; });
        const qsizetype blank = blankAt - trimmed.begin();
        // Without a blank, find_if returns the end, so blank equals the size and the test fails.
        if (blank > 0 && blank < trimmed.size() && IsKnownChordProDirective(trimmed.left(blank).toLower())) {
            name = trimmed.left(blank).toLower();
            QString rest = trimmed.mid(blank + 1);
            if (const qsizetype close = rest.indexOf(u'}'); close >= 0)
                rest.truncate(close);
            value = TrimBlanks(rest);
            return true;
        }
    }
    // A directive with no ":" that was not split by a blank is returned whole as its name: "{foo
    // bar}" gives name "foo bar" and no value.
    name = TrimBlanks(separator < 0 ? inner : inner.left(separator)).toLower();
    value.clear();
    if (separator >= 0) {
        QString rest = inner.mid(separator + 1);
        const qsizetype close = rest.indexOf(u'}');
        // The value ends at its first "}", so "{c: a}b}" gives "a".
        if (close >= 0)
            rest.truncate(close);
        value = TrimBlanks(rest);
    }
    return true;
}

bool IsKnownChordProDirective(const QString& name)
{
    static const QSet<QString> names{"title",  "t",        "artist", "subtitle", "key",     "tempo",
                                     "time",   "ccli",     "copyright", "capo",  "composer", "comment"};
    return names.contains(name);
}

// The header runs from the first non-empty line to the next empty line. Leading empty lines are
// skipped. Every directive in the header is kept in Directives. In the body, only comments that
// the rules accept as markers become lines.
TChordProText ParseChordPro(const QString& text, const TChordProRules& rules)
{
    TChordProText result;
    bool inHeader = true;
    bool headerStarted = false;
    bool lyricsInHeader = false;  // lyrics before the first empty line: the body has begun

    auto addComment = [&](QString value) {
        value.replace(QStringLiteral("Pre - Chorus"), QStringLiteral("Pre-Chorus"), Qt::CaseInsensitive);
        value.replace(QStringLiteral("Schluss"), QStringLiteral("Ending"), Qt::CaseInsensitive);
        // Comments that are no marker, or all comments when no IsMarker rule is given, are
        // dropped.
        if (rules.IsMarker && rules.IsMarker(value))
            result.Lines.append(value);
    };
    auto addLyric = [&](const QString& line) {
        QString lyric = line;
        if (rules.RemoveLineWrap)
            lyric.remove(QStringLiteral("{line_wrap}"), Qt::CaseInsensitive);
        // The raw line is the index the lyric gets next, so its chords match the line about to be
        // appended.
        result.Lines.append(
            ReadBracketChordLine(lyric, int(result.Lines.size()), result.Chords, TChordOnlyLine::AtSourceColumns));
    };

    for (const QString& line : NormalisedLines(text)) {
        // Only a "#" in the first column makes a line a remark.
        if (line.startsWith(u'#'))
            continue;
        const QString body = TrimRightBlanks(line);
        QString name, value;
        if (inHeader) {
            if (body.isEmpty()) {
                // Once lyrics have appeared in the header, the empty line that ends the header is
                // also a separator.
                if (lyricsInHeader)
                    result.Lines.append(QStringLiteral("---"));
                if (headerStarted)
                    inHeader = false;
                continue;
            }
            headerStarted = true;
            if (SplitChordProDirective(TrimBlanks(line), name, value)) {
                result.Directives.emplace_back(name, value);
                if (lyricsInHeader && name == u"comment")
                    addComment(value);
            } else {
                lyricsInHeader = true;
                addLyric(body);
            }
            continue;
        }
        if (body.isEmpty()) {
            result.Lines.append(QStringLiteral("---"));
        } else if (SplitChordProDirective(body, name, value)) {
            if (name == u"comment")
                addComment(value);
        } else {
            addLyric(body);
        }
    }
    return result;
}

} // namespace Internal

// --- TSong: OnSong and ChordPro ---

void TSong::LoadFromStreamOnSong(TStream& stream)
{
    FTags->Clear();
    FSongText.clear();
    FCustomVerseOrder.clear();
    const QStringList lines = NormalisedLines(ReadSongText(stream, QString(), TSongTextFallback::Utf8ElseCodePage1252));

    std::vector<TChordPosition> chords;
    bool inHeader = true;
    int headerLine = 0;
    for (const QString& line : lines) {
        if (inHeader) {
            if (IsEmptyLine(line)) {
                inHeader = false;
                continue;
            }
            ++headerLine;
            // The first header line is the title. A second line without ":" is the author. Later
            // lines need "Name: value"; unknown names and lines without ":" are ignored.
            if (headerLine == 1) {
                FTags->SetTitle(Internal::TrimBlanks(line));
                continue;
            }
            const qsizetype colon = line.indexOf(u':');
            if (headerLine == 2 && colon < 0) {
                FTags->SetAuthor(Internal::TrimBlanks(line));
                continue;
            }
            if (colon < 0)
                continue;
            const QString name = Internal::TrimBlanks(line.left(colon));
            const QString value = Internal::TrimBlanks(line.mid(colon + 1));
            int number = 0;
            // "Key: [G]" gives the key "G". A Tempo or Capo that is no integer is stored as 0.
            if (SameText(name, QStringLiteral("Key")))
                FTags->SetKey(QString(value).remove(u'[').remove(u']'));
            else if (SameText(name, QStringLiteral("Tempo")))
                FTags->SetTempo(IsIntegerLiteral(value, number) ? number : 0);
            else if (SameText(name, QStringLiteral("Time")))
                FTags->SetTime(value);
            else if (SameText(name, QStringLiteral("Keywords")))
                FTags->SetCategories(value);
            else if (SameText(name, QStringLiteral("Capo")))
                FTags->SetCapo(IsIntegerLiteral(value, number) ? number : 0);
            else if (SameText(name, QStringLiteral("Number")))
                FTags->SetChurchSongID(value);
            else if (SameText(name, QStringLiteral("CCLI")))
                FTags->SetCCLI(value);
            continue;
        }
        const QString body = Internal::TrimRightBlanks(line);
        // The trailing blank the writer adds to a lyric ending in ":" keeps "Note: " as a lyric,
        // because the ":" test reads the untrimmed line.
        if (body.isEmpty()) {
            FSongText.append(QStringLiteral("---"));
        } else if (line.endsWith(u':')) {
            // Untrimmed: the writer adds a blank to a lyric line that ends with ":".
            QString section = line.chopped(1);
            int number = 0;
            // "2:" becomes "Verse 2". An unrecognised section name gets the custom-marker prefix
            // "$$M=".
            if (IsIntegerLiteral(section, number))
                section = QStringLiteral("Verse ") + QString::number(number);
            else if (!IsRecognisedMarker(section))
                section.prepend(QStringLiteral("$$M="));
            FSongText.append(section);
        } else {
            // The song text's current size is the raw index this line receives.
            FSongText.append(ReadBracketChordLine(body, int(FSongText.size()), chords));
        }
    }
    // The "#Chords" tag is written only when at least one chord was read.
    if (!chords.empty())
        FTags->SetChords(EncodeChordsMime(chords));
    FTags->SetLangCount(1);
    FPrimaryLang = 1;
    BuildPages();
}

void TSong::LoadFromStreamChordPro(TStream& stream)
{
    FTags->Clear();
    FSongText.clear();
    FCustomVerseOrder.clear();
    const Internal::TChordProText parsed = Internal::ParseChordPro(
        ReadSongText(stream, QString(), TSongTextFallback::Utf8ElseCodePage1252), {&IsRecognisedMarker, false});

    Internal::ApplyChordProDirectives(parsed, *FTags);
    FSongText = parsed.Lines;
    if (!parsed.Chords.empty())
        FTags->SetChords(EncodeChordsMime(parsed.Chords));
    FTags->SetLangCount(1);
    FPrimaryLang = 1;
    BuildPages();
}

void TSong::SaveToStreamOnSong(TStream& stream)
{
    TChordList chords;
    chords.LoadFromMime(FTags->Chords());
    // The chords and the key are written in the transposed key, so the song's transposition
    // setting is built into the file.
    if (FTags->Transpose() != 0)
        chords.Transpose(FTags->Transpose(), FTags->TransposeAccidental());

    QStringList out;
    out.append(FTags->Title());
    if (!Internal::TrimBlanks(FTags->Author()).isEmpty())
        out.append(FTags->Author());
    if (!FTags->Key().isEmpty())
        out.append(QStringLiteral("Key: [") + FTags->Key_Transposed() + u']');
    if (FTags->Tempo() != 0)
        out.append(QStringLiteral("Tempo: ") + QString::number(FTags->Tempo()));
    if (!FTags->Time().isEmpty())
        out.append(QStringLiteral("Time: ") + FTags->Time());
    if (!FTags->Categories().isEmpty())
        out.append(QStringLiteral("Keywords: ") + FTags->Categories());
    if (FTags->Capo() != 0)
        out.append(QStringLiteral("Capo: ") + QString::number(FTags->Capo()));
    if (!FTags->ChurchSongID().isEmpty())
        out.append(QStringLiteral("Number: ") + FTags->ChurchSongID());
    if (!FTags->CCLI().isEmpty())
        out.append(QStringLiteral("CCLI: ") + FTags->CCLI());
    // The empty line ends the header, as the loader expects.
    out.append(QString());

    // The pages are built before they are walked below, so the page lines reflect the current song
    // text.
    BuildPages();
    const QHash<int, std::vector<const TChordItem*>> chordsByLine = ChordsByLine(chords);
    // Chords before the first line go on a line of their own, holding only brackets.
    if (chordsByLine.contains(-1))
        out.append(InsertOnSongChords(QString(), chordsByLine.value(-1)));
    // GetSongLine for every raw line at once: asked line by line it would search the pages
    // each time, in the square of the song's length.
    std::vector<const TSongLine*> pageLines(size_t(FSongText.size()), nullptr);
    for (int p = 1; p <= FSongPages->Count(); ++p) {
        const TSongLines& lines = FSongPages->GetItem(p)->Lines();
        for (int l = 0; l < lines.Count(); ++l) {
            const TSongLine* line = lines.GetItem(l);
            const int index = line->IndexInFSongText();
            // Indexes outside the song text are skipped. When several page lines share a raw
            // index, the first found in page order wins.
            if (index >= 0 && index < FSongText.size() && !pageLines[size_t(index)])
                pageLines[size_t(index)] = line;
        }
    }
    for (int i = 0; i < FSongText.size(); ++i) {
        const TSongLine* pageLine = pageLines[size_t(i)];
        const bool note = pageLine && pageLine->Note;
        QString line;
        // A line that has text in language 2, 3 or 4 gets the "&orange:" prefix; note lines never
        // get it.
        if (pageLine && !note && (pageLine->HasLang(2) || pageLine->HasLang(3) || pageLine->HasLang(4)))
            line = QStringLiteral("&orange:");
        line += OnSongLineText(FSongText.at(i), chordsByLine.value(i));
        // A note line is wrapped whole, chords included, in parentheses.
        if (note)
            line = u'(' + line + u')';
        out.append(line);
    }
    stream.WriteBytes(SongTextBytes(out, false));
    FPrimaryLang = 1;
    BuildPages();
}
