/*
 * Sorts the lines of a song body into marker kinds, gives each kind a colour, expands typed short
 * forms into full part names and splits verse-order text. VerseMarkerKind checks the designator
 * after the name and then passes the name to KindOfName. ExpandVerseMarkerAbbreviation uses
 * FullNameForPrefix. Both lookups add the interface words of one shared TVerseMarkerNames to their
 * fixed names. SetVerseMarkerNames replaces those words, so every kind and expansion worked out
 * after the call uses the new words.
 */
#include "Songs/SongParts.h"

#include "Platform/Rtl/StrUtils.h"
#include "Songs/SongTextRules.h"

#include <initializer_list>

namespace {

// The interface words both lookups read: a copy of the names last given to SetVerseMarkerNames, or
// else the struct's English defaults.
TVerseMarkerNames gNames;

TVerseMarkerKind KindOfName(const QString& name)
{
    // The groups are tried in order, and the first group that holds the name decides. An interface
    // word equal to a fixed name of a later group therefore gets the earlier kind, and the
    // pre-forms are tried before the plain ones.
    const TVerseMarkerNames& il = gNames;
    if (IsOneOfText(name, {"Pre-Chorus", "Pre-Refrain", "Pre-Bridge", "Pre-Coda"}))
        return TVerseMarkerKind::PreChorus;
    if (IsOneOfText(name, {"Refrain", "Chorus", il.Chorus}))
        return TVerseMarkerKind::Chorus;
    if (IsOneOfText(name, {"Vers", "Verse", "Strophe", il.Verse}))
        return TVerseMarkerKind::Verse;
    if (IsOneOfText(name, {"Intro", "Coda", "Ending", "Outro", il.Intro, il.Coda, il.Ending}))
        return TVerseMarkerKind::IntroEnding;
    if (IsOneOfText(name, {"Bridge", "Interlude", "Zwischenspiel", "Misc", il.Bridge, il.Interlude, "Andere",
                           "Instrumental", "Turnaround"}))
        return TVerseMarkerKind::Bridge;
    if (IsOneOfText(name, {"Part", "Teil"}))
        return TVerseMarkerKind::Part;
    if (IsOneOfText(name, {"Hidden", "Invisible", "Comment"}))
        return TVerseMarkerKind::Hidden;
    if (IsOneOfText(name, {"Unbenannt", "Untitled", "Unbekannt", "Unknown", "Dummy"}))
        return TVerseMarkerKind::Unnamed;
    if (IsOneOfText(name, {"Title", "Copyright"}))
        return TVerseMarkerKind::TitleCopyright;
    if (IsOneOfText(name, {"Chor", "Solo"}))
        return TVerseMarkerKind::ChoirSolo;
    return TVerseMarkerKind::None;
}

bool IsIntegerLiteral(const QString& s)
{
    int value;
    return Internal::TryStrToInt(s, value);
}

// Only ASCII a to z count here: this is the letter a designator such as "1b" may end in.
bool EndsWithLowerLetter(const QString& s)
{
    return !s.isEmpty() && s.back() >= u'a' && s.back() <= u'z';
}

// A name fits a prefix when it begins with it, without regard to case.
bool Fits(const QString& name, const QString& prefix)
{
    return name.startsWith(prefix, Qt::CaseInsensitive);
}

// This is the reverse of Fits: here the typed text must begin with one of the starts, so a longer
// typed form such as "pchorus" still fits "pcho".
bool BeginsWithAny(const QString& prefix, std::initializer_list<const char*> starts)
{
    for (const char* s : starts) {
        if (prefix.startsWith(QLatin1String(s), Qt::CaseInsensitive))
            return true;
    }
    return false;
}

// The first check that fits wins. With the English words, an empty prefix already fits "Chorus",
// and "p" fits "Part A" before any pre-form is tried. "pcd" is checked against the Pre-Coda starts
// before the Pre-Chorus ones, because it also begins with "pc".
QString FullNameForPrefix(const QString& prefix)
{
    const TVerseMarkerNames& il = gNames;
    for (const QString* name : {&il.Chorus, &il.Verse, &il.Intro}) {
        if (Fits(*name, prefix))
            return *name;
    }
    // Reached when no interface word fits, so that "c" and an empty prefix still give "Chorus"
    // whatever the chorus word of the language is.
    if (Fits(QStringLiteral("c"), prefix))
        return QStringLiteral("Chorus");
    for (const QString* name : {&il.Coda, &il.Ending, &il.Bridge, &il.Interlude}) {
        if (Fits(*name, prefix))
            return *name;
    }
    for (char16_t letter = u'A'; letter <= u'E'; ++letter) {
        if (Fits(QStringLiteral("P") + QChar(letter), prefix))
            return QStringLiteral("Part ") + QChar(letter);
    }
    for (char16_t letter = u'A'; letter <= u'E'; ++letter) {
        if (Fits(QStringLiteral("t") + QChar(letter), prefix))
            return QStringLiteral("Teil ") + QChar(letter);
    }
    if (Fits(QStringLiteral("ch"), prefix))
        return QStringLiteral("Chorus");
    if (Fits(QStringLiteral("cd"), prefix))
        return il.Coda;
    if (BeginsWithAny(prefix, {"pcod", "precd", "pcd"}))
        return QStringLiteral("Pre-Coda");
    if (BeginsWithAny(prefix, {"pcho", "prec", "pc"}))
        return QStringLiteral("Pre-Chorus");
    if (BeginsWithAny(prefix, {"pbri", "preb", "pb"}))
        return QStringLiteral("Pre-Bridge");
    if (BeginsWithAny(prefix, {"pref", "prer", "pr"}))
        return QStringLiteral("Pre-Refrain");
    if (Fits(QStringLiteral("u"), prefix))
        return QStringLiteral("Unknown");
    return QString();
}

} // namespace

const TVerseMarkerNames& VerseMarkerNames()
{
    return gNames;
}

void SetVerseMarkerNames(const TVerseMarkerNames& names)
{
    gNames = names;
}

TVerseMarkerKind VerseMarkerKind(const QString& line)
{
    // "$$M=", in any case, marks a custom name whatever follows, before any other rule is applied.
    if (line.startsWith(u"$$M=", Qt::CaseInsensitive))
        return TVerseMarkerKind::Custom;
    // More than one blank anywhere means the line is no marker, so "Pre Chorus 1" or an ordinary
    // lyric line never counts as one.
    if (line.isEmpty() || line.count(u' ') > 1)
        return TVerseMarkerKind::None;
    const qsizetype blank = line.indexOf(u' ');
    const QString name = blank < 0 ? line : line.left(blank);
    if (blank >= 0) {
        QString designator = Internal::TrimBlanks(line.mid(blank + 1));
        // "Part" and "Teil" accept any designator whose first letter is upper-case, "Part Alpha"
        // included.
        if (name.size() == 4 && IsOneOfText(name, {"Part", "Teil"}) && !designator.isEmpty()
            && designator.front() >= u'A' && designator.front() <= u'Z')
            return TVerseMarkerKind::Part;
        // A trailing lower-case letter must follow an integer: "Verse 1b" keeps "1" and passes,
        // while "Verse ab" leaves "a" and is no marker.
        if (EndsWithLowerLetter(designator)) {
            designator.chop(1);
            if (!IsIntegerLiteral(designator))
                return TVerseMarkerKind::None;
        }
        // What remains must be empty, one upper-case letter or an integer. A line "Verse " with a
        // trailing blank trims to an empty designator and counts as the name alone.
        const bool upperLetter = designator.size() == 1 && designator.front() >= u'A' && designator.front() <= u'Z';
        if (!designator.isEmpty() && !upperLetter && !IsIntegerLiteral(designator))
            return TVerseMarkerKind::None;
    }
    return KindOfName(name);
}

uint32_t VerseMarkerKindColor(TVerseMarkerKind kind)
{
    // Verse and Part share a colour, as do Custom and Unnamed.
    switch (kind) {
    case TVerseMarkerKind::Custom: return 0xFFB062;
    case TVerseMarkerKind::PreChorus: return 0xFF55AA;
    case TVerseMarkerKind::Chorus: return 0xFF0080;
    case TVerseMarkerKind::Verse: return 0xFF8000;
    case TVerseMarkerKind::IntroEnding: return 0x408000;
    case TVerseMarkerKind::Bridge: return 0x0000CC;
    case TVerseMarkerKind::Part: return 0xFF8000;
    case TVerseMarkerKind::Hidden: return 0xC0C0C0;
    case TVerseMarkerKind::Unnamed: return 0xFFB062;
    case TVerseMarkerKind::TitleCopyright: return 0x00FFFF;
    case TVerseMarkerKind::ChoirSolo: return 0xFFB0AA;
    case TVerseMarkerKind::None: break;
    }
    return VerseMarkerNoColor;
}

uint32_t VerseMarkerColor(const QString& line)
{
    return VerseMarkerKindColor(VerseMarkerKind(line));
}

QString ExpandVerseMarkerAbbreviation(const QString& text)
{
    // A blank before the first digit means the text is no short form, so the answer is empty.
    qsizetype firstDigit = -1;
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (text.at(i).isDigit()) {
            firstDigit = i;
            break;
        }
        if (text.at(i) == u' ')
            return QString();
    }
    QString name = FullNameForPrefix(firstDigit < 0 ? text : text.left(firstDigit));
    if (firstDigit < 0)
        return name;
    // Worked example "ch2a": the prefix "ch" fits "Chorus", the number part "2a" loses the letter
    // "a", and the result is "Chorus 2a".
    QString number = text.mid(firstDigit);
    QString letter;
    if (EndsWithLowerLetter(number)) {
        letter = number.back();
        number.chop(1);
    }
    const int value = Internal::StrToInt(number);
    // A number of 0 adds nothing ("v0" gives "Verse"), and no number is added to an empty name.
    if (value != 0 && !name.isEmpty())
        name += u' ' + QString::number(value);
    return name + letter;
}

QString ShortVerseMarker(const QString& name)
{
    // "Pre-Chorus 2" gives "P2". A one-word name gives only its first character, and any words
    // after the second are dropped.
    const QStringList words = name.split(u' ', Qt::SkipEmptyParts);
    if (words.isEmpty())
        return QString();
    return words.at(0).left(1) + words.value(1);
}

QStringList SplitVerseOrder(const QString& verseOrder)
{
    QStringList items;
    for (const QString& item : verseOrder.split(u',')) {
        const QString trimmed = Internal::TrimBlanks(item);
        if (!trimmed.isEmpty())
            items.append(trimmed);
    }
    return items;
}
