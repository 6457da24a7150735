/*
 * Builds song files for the importers from a tag list (FTags, read and set through TagValue and
 * SetTagValue), body lines and a chord list. ChordPro input is split by ParseChordPro and its
 * directives are applied to this object. The Format methods tidy pasted text, turning blank runs
 * and bracketed headings into "---" and "$$CHORDS=" lines into chord positions. Saving writes the
 * tags, a "#Chords=" line, "---" and the text, and SaveToDir hands those bytes to a
 * TSongImportBatch under a name made from the title.
 */
#include "Songs/SimpleSongWriter.h"

#include "Platform/Rtl/Exceptions.h"
#include "Platform/Rtl/StrUtils.h"
#include "Platform/Rtl/Streams.h"
#include "Songs/OnSongChordPro.h"
#include "Songs/SongFile.h"
#include "Songs/SongParts.h"
#include "Songs/SongTags.h"
#include "Songs/SongTextRules.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>

#include <initializer_list>

namespace {

bool IsBlank(const QString& line)
{
    return Internal::TrimBlanks(line).isEmpty();
}

// Only leading and trailing blank lines go; inner ones stay for the Format methods to turn into
// separators.
void RemoveBlankEnds(QStringList& lines)
{
    while (!lines.isEmpty() && IsBlank(lines.front()))
        lines.removeFirst();
    while (!lines.isEmpty() && IsBlank(lines.back()))
        lines.removeLast();
}

// A character that may stay in a file name made from a title.
bool IsFileNameCharacter(QChar c)
{
    const char16_t u = c.unicode();
    return u == u' ' || (u >= u'0' && u <= u'9') || (u >= u'A' && u <= u'Z') || (u >= u'a' && u <= u'z')
        || u == u'Ä' || u == u'Ö' || u == u'Ü' || u == u'ß' || u == u'ä' || u == u'ö' || u == u'ü';
}

// One part of a typed chord (between "/"): "H" is B, a lower-case root is minor, German "is" and
// "es" after the root are sharp and flat, "maj" is "M".
QString NormaliseChordPart(const QString& part)
{
    // Example: for "fis7" the lower-case root gives "F" and minor, then "is" is cut from "is7" for
    // "#", giving "F#m7"; "ges" gives "G<m". Only the first "is", or else the first "es", counts.
    QString p = part;
    p.replace(u'H', u'B');
    p.replace(u'h', u'B');
    if (p.isEmpty())
        return p;
    bool minor = false;
    QChar root = p.front();
    if (root >= u'a' && root <= u'g') {
        root = root.toUpper();
        minor = true;
    }
    QString rest = p.mid(1);
    QString accidental;
    if (const qsizetype is = rest.indexOf(u"is"); is >= 0) {
        rest.remove(is, 2);
        accidental = QStringLiteral("#");
    } else if (const qsizetype es = rest.indexOf(u"es"); es >= 0) {
        rest.remove(es, 2);
        accidental = QStringLiteral("<");
    }
    QString result = root + accidental + (minor ? QStringLiteral("m") : QString()) + rest;
    // This runs on the whole result after "m" was added, so "cmaj7" becomes "CmM7" and "Cmaj7"
    // becomes "CM7".
    result.replace(QStringLiteral("maj"), QStringLiteral("M"), Qt::CaseInsensitive);
    return result;
}

QString NormaliseTypedChord(const QString& chord)
{
    // Each part, the bass note after "/" too, is normalised on its own: "G/H" gives "G/B".
    QStringList parts = chord.split(u'/');
    for (QString& part : parts)
        part = NormaliseChordPart(part);
    return parts.join(u'/');
}

// A plain function, so that its address fits TChordProRules::IsMarker in LoadFromStreamChordPro.
bool IsImportMarker(const QString& line)
{
    return IsVerseMarkerLine(line);
}

} // namespace

QString NormaliseSongKey(const QString& key)
{
    // Mode and accidental are first looked up in the whole lower-case text; "moll" is tested after
    // "dur" and "es" after "is", so the later one wins when both occur.
    const QString lower = key.toLower();
    enum { Unknown, Major, Minor } mode = Unknown;
    if (lower.contains(u"dur"))
        mode = Major;
    if (lower.contains(u"moll"))
        mode = Minor;
    QString accidental;
    if (lower.contains(u"is"))
        accidental = QStringLiteral("#");
    if (lower.contains(u"es"))
        accidental = QStringLiteral("b");

    // Only the text before the first "-" or blank names the key. Its characters at indices 1 and 2
    // may then set the accidental or a minor "m". Example: "fis-moll" becomes "fis", minor from
    // "moll", "#" from "is": "F#m". "Cm#" takes minor from index 1 and "#" from index 2: "C#m".
    QString text = key;
    if (const qsizetype dash = text.indexOf(u'-'); dash >= 0)
        text.truncate(dash);
    if (const qsizetype blank = text.indexOf(u' '); blank >= 0)
        text.truncate(blank);
    if (text.isEmpty())
        return QString();
    for (qsizetype i : {1, 2}) {
        if (i >= text.size())
            break;
        const QChar c = text.at(i);
        if (c == u'#' || c == u'b')
            accidental = c;
        else if ((c == u'm' || c == u'M') && mode == Unknown)
            mode = Minor;
    }
    // With no "dur", "moll" or "m", the case of the first letter decides: "e" gives "Em".
    if (mode == Unknown)
        mode = text.front().isLower() ? Minor : Major;
    QChar root = text.front().toUpper();
    if (root == u'H')
        root = u'B';
    return root + accidental + (mode == Minor ? QStringLiteral("m") : QString());
}

bool IsVerseMarkerLine(const QString& line)
{
    if (line.startsWith(u"$$M=", Qt::CaseInsensitive) || line.isEmpty() || line.count(u' ') > 1)
        return false;
    const qsizetype blank = line.indexOf(u' ');
    const QString name = blank < 0 ? line : line.left(blank);
    if (blank >= 0) {
        const QString designator = Internal::TrimBlanks(line.mid(blank + 1));
        const bool partName = IsOneOfText(name, {"Part", "Teil"});
        const bool capital = !designator.isEmpty() && designator.front() >= u'A' && designator.front() <= u'Z';
        int number = 0;
        // The trimmed designator may be empty, an integer literal, or, after "Part" or "Teil",
        // begin with a capital letter: "Verse 2" and "Part B" pass, "Verse B" fails.
        if (!(partName && capital) && !designator.isEmpty() && !Internal::TryStrToInt(designator, number))
            return false;
    }
    // The name must be one of the fixed names or of those VerseMarkerNames gives.
    const TVerseMarkerNames& il = VerseMarkerNames();
    return IsOneOfText(name, {"Pre-Chorus", "Pre-Refrain", "Pre-Bridge", "Pre-Coda", "Refrain", "Chorus", il.Chorus, "Vers",
                          "Verse", "Strophe", il.Verse, "Intro", "Coda", "Ending", il.Intro, il.Coda, il.Ending, "Bridge",
                          "Interlude", "Zwischenspiel", "Misc", il.Bridge, il.Interlude, "Andere", "Part", "Teil", "Hidden",
                          "Invisible", "Comment", "Unbenannt", "Untitled", "Unbekannt", "Unknown", "Dummy"});
}

// --- TSimpleSNG ---

QString TSimpleSNG::Values(const QString& name) const
{
    return TagValue(FTags, name);
}

void TSimpleSNG::SetValues(const QString& name, const QString& value)
{
    SetTagValue(FTags, name, value);
}

int TSimpleSNG::IntValue(const char* name, int defaultValue) const
{
    int value = 0;
    return Internal::TryStrToInt(Values(name), value) ? value : defaultValue;
}

QString TSimpleSNG::Title()
{
    // Reading moves a value found only under the old "#Titel" to "#Title" and sets "#Titel" empty,
    // so this changes the tags.
    QString title = Values("#Title");
    if (title.isEmpty()) {
        const QString old = Values("#Titel");
        if (!old.isEmpty()) {
            SetValues("#Title", old);
            SetValues("#Titel", QString());
            title = old;
        }
    }
    return title;
}

void TSimpleSNG::Clear()
{
    FTags.clear();
    FText.clear();
    FChords.Clear();
}

void TSimpleSNG::AssignTo(QStringList& dest) const
{
    dest = FTags;
    dest.append(QStringLiteral("---"));
    dest.append(FText);
}

QByteArray TSimpleSNG::FileBytes() const
{
    QStringList lines = FTags;
    // Always appended after the tag lines, whatever the chord list holds; AssignTo leaves it out.
    lines.append(QStringLiteral("#Chords=") + FChords.SaveToMime());
    lines.append(QStringLiteral("---"));
    lines.append(FText);
    return SongTextBytes(lines, false);
}

void TSimpleSNG::SaveToFile(const QString& fileName)
{
    // This class answers true; a derived class can override OverwriteQuestion to keep the existing
    // file.
    if (QFileInfo::exists(fileName) && !OverwriteQuestion(fileName))
        return;
    Internal::SaveBytesToFile(fileName, FileBytes());
}

bool TSimpleSNG::OverwriteQuestion(const QString&)
{
    return true;
}

QString TSimpleSNG::SaveToDir(const QString& folder)
{
    TSongImportBatch batch;
    // A batch of one song: Finish answers the file names, and value(0) is empty when nothing was
    // queued.
    return SaveToDir(folder, batch) ? batch.Finish().value(0) : QString();
}

bool TSimpleSNG::SaveToDir(const QString& folder, TSongImportBatch& batch)
{
    if (FText.isEmpty())
        return false;
    QString dir = folder;
    if (!dir.endsWith(u'/'))
        dir += u'/';
    if (!QFileInfo(dir).isDir())
        QDir().mkpath(dir);

    // Example: "Großer Gott, wir loben Dich!" keeps "Großer Gott wir loben Dich", dropping the
    // comma and "!".
    QString title = Title();
    if (title.isEmpty())
        title = FText.front();
    QString name;
    for (QChar c : title) {
        if (IsFileNameCharacter(c))
            name += c;
    }
    name.truncate(50);
    // Blanks at the ends would make names like " .sng" or "Song .sng".
    name = name.trimmed();
    // bounded(999999) gives 0 to 999998; a clash with a taken name is left to the batch.
    if (name.isEmpty())
        name = QStringLiteral("Unbenannt ") + QString::number(QRandomGenerator::global()->bounded(999999));
    // Never replaces a different song: the batch numbers a taken name, and keeps a name that
    // already holds this very song.
    batch.Add(dir, name, FileBytes());
    return true;
}

void TSimpleSNG::LoadFromStreamChordPro(TStream& stream)
{
    FTags.clear();
    FText.clear();
    // Chords of an earlier text would sit on lines they never belonged to.
    FChords.Clear();
    // ReadSongText is asked for UTF-8, else code page 1252. Body comments become marker lines only
    // when IsVerseMarkerLine accepts them, and "{line_wrap}" is taken out of lyric lines.
    const Internal::TChordProText parsed = Internal::ParseChordPro(
        ReadSongText(stream, QString(), TSongTextFallback::Utf8ElseCodePage1252), {&IsImportMarker, true});

    // TSimpleSNG has no SetCapo, so the requires test in ApplyChordProDirectives drops "capo".
    Internal::ApplyChordProDirectives(parsed, *this);  // the key is normalised by SetKey
    FText = parsed.Lines;
    if (!parsed.Chords.empty())
        FChords.LoadFromMime(EncodeChordsMime(parsed.Chords));
    SetLangCount(1);
}

void TSimpleSNG::FormatText()
{
    // Example: ["A", "", " ", "B"] becomes ["A", "---", "B"]; the second empty line is skipped as
    // a repeated "---".
    RemoveBlankEnds(FText);
    QStringList result;
    for (const QString& line : FText) {
        QString text = Internal::TrimRightBlanks(line);
        if (text.isEmpty())
            text = QStringLiteral("---");
        if (text == u"---" && !result.isEmpty() && result.back() == u"---")
            continue;
        result.append(text);
    }
    FText = result;
}

void TSimpleSNG::FormatTextBrackets()
{
    RemoveBlankEnds(FText);
    for (QString& line : FText) {
        line = Internal::TrimBlanks(line);
        // A bracketed heading such as "[Chorus]" becomes a separator; "[]" is kept, having only
        // two characters.
        if (line.size() > 2 && line.startsWith(u'[') && line.endsWith(u']'))
            line = QStringLiteral("---");
    }
    // Only one leading separator is removed, so a heading on the first line does not start the
    // text.
    if (!FText.isEmpty() && FText.front() == u"---")
        FText.removeFirst();
}

void TSimpleSNG::FormatChords()
{
    static const QString Prefix = QStringLiteral("$$CHORDS=");
    // i advances only past kept lines, since removing a chord line moves the next line to i.
    for (int i = 0; i < FText.size();) {
        if (!FText.at(i).startsWith(Prefix, Qt::CaseInsensitive)) {
            ++i;
            continue;
        }
        // A chord's column is the index of its first character after the prefix: "$$CHORDS=G   D7"
        // puts "G" at 0 and "D7" at 4 on the following line.
        const QString chordLine = FText.at(i).mid(Prefix.size());
        FText.removeAt(i);
        // The chords belong to the line that followed, which now has the index i.
        QString chord;
        int column = 0;
        auto flush = [&] {
            if (!chord.isEmpty())
                FChords.Add(column, i, false, NormaliseTypedChord(chord));
            chord.clear();
        };
        for (int c = 0; c < chordLine.size(); ++c) {
            const QChar ch = chordLine.at(c);
            // Tab, blank and no-break space end a chord name; a run of them adds no empty chord.
            if (ch == u'\t' || ch == u' ' || ch == QChar(0x00A0)) {
                flush();
                continue;
            }
            if (chord.isEmpty())
                column = c;
            chord += ch;
        }
        flush();
    }
}
