/*
 * Stores and edits chords placed on lyric lines, each at a line, a character and an optional half
 * position. Positions travel as base64 text of ANSI-code-page strings: EncodeChordsMime writes the
 * CR-separated current layout and DecodeChordsMime reads it or the older '&'-separated one.
 * TChordList owns TChordItem objects and shifts, finds, highlights, sorts and transposes them;
 * TChordCollection holds TChord persistent items with the same sort order and mime text.
 * Transposition rewrites each root in a chord name token by token and leaves chords marked "$$C="
 * alone.
 */
#include "Songs/ChordList.h"

#include "Core/StructuredSettings.h"
#include "Platform/Rtl/Exceptions.h"
#include "Songs/SongTextRules.h"
#include "Units/TextEncodings.h"

#include <QHash>

#include <algorithm>

namespace {

// SetHighLight compares against NormalChordColor: any other color also makes the label bold.
constexpr uint32_t NormalChordColor = 0xDD0000;
constexpr uint32_t HighlightChordColor = 255;

// The song setting: a transposed natural B is written "B=". Off while the program's settings do
// not exist yet.
bool ChordUseBNatural()
{
    const TIniSFS* settings = IniSFS();
    return settings && settings->Song()->ChordUseBNatural;
}

bool IsCustomChord(const QString& chord)
{
    // Chords with this prefix are exempt from transposition.
    return chord.startsWith(u"$$C=", Qt::CaseInsensitive);
}

// A number of an entry: empty reads as 0, anything else must be an integer.
bool ReadEntryNumber(const QString& text, int& value)
{
    if (text.isEmpty()) {
        value = 0;
        return true;
    }
    // A failed parse makes the decoders drop the whole entry.
    return Internal::TryStrToInt(Internal::FoldDigits(text), value);
}

void AddDecoded(std::vector<TChordPosition>& chords, TChordPosition position)
{
    // Entries whose name is blank after trimming are dropped, as TChordList::Add refuses them too.
    if (!Internal::TrimBlanks(position.Chord).isEmpty())
        chords.push_back(std::move(position));
}

// Old layout: "N%Name&" with N = (Char + 1) + Line * 1024, plus 0x200000 for a half step.
void DecodeOldLayout(const QString& text, std::vector<TChordPosition>& chords)
{
    const QStringList entries = text.split(u'&');
    // Whatever follows the last "&" is no complete entry.
    for (qsizetype i = 0; i + 1 < entries.size(); ++i) {
        const QString& entry = entries.at(i);
        const qsizetype percent = entry.indexOf(u'%');
        int number = 0;
        if (percent < 0 || !ReadEntryNumber(entry.left(percent), number))
            continue;
        const auto n = static_cast<uint32_t>(number);
        AddDecoded(chords, {int(n & 0x3FF) - 1, int((n >> 10) & 0x3FF), (n >> 21) == 1, entry.mid(percent + 1)});
    }
}

// Current layout: "Char[.5],Line,Name" and CR per entry.
void DecodeCurrentLayout(const QString& text, std::vector<TChordPosition>& chords)
{
    // The chord name is all text after the second comma, so it may itself contain commas; a piece
    // without two commas, such as the empty one after the final CR, is skipped.
    for (const QString& entry : text.split(u'\r')) {
        const qsizetype comma1 = entry.indexOf(u',');
        const qsizetype comma2 = comma1 < 0 ? -1 : entry.indexOf(u',', comma1 + 1);
        if (comma2 < 0)
            continue;
        QString charText = entry.left(comma1);
        const bool halfStep = charText.endsWith(u".5");
        if (halfStep)
            charText.chop(2);
        TChordPosition position;
        if (!ReadEntryNumber(charText, position.Char)
            || !ReadEntryNumber(entry.mid(comma1 + 1, comma2 - comma1 - 1), position.Line))
            continue;
        position.HalfStep = halfStep;
        position.Chord = entry.mid(comma2 + 1);
        AddDecoded(chords, std::move(position));
    }
}

// Semitones of the roots and the two spellings of the twelve semitones.
int RootSemitone(QChar root)
{
    switch (root.unicode()) {
    case u'C': return 0;
    case u'D': return 2;
    case u'E': return 4;
    case u'F': return 5;
    case u'G': return 7;
    case u'A': return 9;
    default: return 11;  // B and the German H
    }
}

struct TSpelling {
    char16_t Root;
    char16_t Accidental;  // 0 for none
};
constexpr TSpelling SharpSpelling[12] = {{u'C', 0}, {u'C', u'#'}, {u'D', 0}, {u'D', u'#'}, {u'E', 0}, {u'F', 0},
                                         {u'F', u'#'}, {u'G', 0}, {u'G', u'#'}, {u'A', 0}, {u'A', u'#'}, {u'B', 0}};
// '<' is this notation's flat sign; TransposeToken also reads a lowercase 'b' after the root as
// '<'.
constexpr TSpelling FlatSpelling[12] = {{u'C', 0}, {u'D', u'<'}, {u'D', 0}, {u'E', u'<'}, {u'E', 0}, {u'F', 0},
                                        {u'G', u'<'}, {u'G', 0}, {u'A', u'<'}, {u'A', 0}, {u'B', u'<'}, {u'B', 0}};

int Modulo12(int value)
{
    // Keeps the result within 0 to 11 for negative input too: -13 gives -1, then 11.
    return ((value % 12) + 12) % 12;
}

QString TransposeToken(const QString& token, int halfSteps, int accidental)
{
    // Tokens not starting with a capital A to H, such as "N.C." or an empty token between two
    // separators, come back unchanged.
    if (token.isEmpty() || !((token.at(0) >= u'A' && token.at(0) <= u'H')))
        return token;
    QChar root = token.at(0);
    char16_t sign = 0;
    bool minor = false;
    QString suffix;
    // Sign and minor marks are only read before the first other character; from then on everything
    // is copied to the suffix. "Bmaj7" reads as minor with suffix "aj7" and is written back as "m"
    // plus "aj7".
    for (qsizetype i = 1; i < token.size(); ++i) {
        const QChar c = token.at(i);
        if (!suffix.isEmpty())
            suffix += c;
        else if (c == u'#' || c == u'<' || c == u'=')
            sign = c.unicode();
        else if (c == u'b')
            sign = u'<';
        else if (c == u'm')
            minor = true;
        else
            suffix += c;
    }
    // Example: "Bbm7" up 2 with accidental 0: 11 - 1 = 10, plus 2 is 12, reduced to 0, spelled
    // "C", giving "Cm7".
    int semitone = RootSemitone(root) + (sign == u'#' ? 1 : sign == u'<' ? -1 : 0);
    // Half steps come from "#Transpose" and may be anything: reduced first, the sum cannot overflow.
    semitone = Modulo12(Modulo12(semitone) + Modulo12(halfSteps));
    // Accidental 0 spells with sharps, 1 with flats; a German H comes out as B either way.
    if (accidental == 0 || accidental == 1) {
        const TSpelling& spelling = (accidental == 0 ? SharpSpelling : FlatSpelling)[semitone];
        root = QChar(spelling.Root);
        sign = spelling.Accidental;
    }
    QString result(root);
    // A natural B gets '=' only when the song setting asks for it.
    if (sign == u'#' || sign == u'<')
        result += QChar(sign);
    else if (ChordUseBNatural() && root == u'B')
        result += u'=';
    if (minor)
        result += u'm';
    return result + suffix;
}

// The slot of an owning chord list; an index out of range raises EListError.
template <typename T>
auto& ItemAt(T& items, int index)
{
    if (index < 0 || size_t(index) >= items.size())
        throw EListError(QStringLiteral("Chord index %1 out of range (0 to %2)").arg(index).arg(qsizetype(items.size()) - 1));
    return items[size_t(index)];
}

bool IsChordSeparator(QChar c)
{
    // Separators split a chord name into tokens and are copied through, so "G/B" transposes root
    // and bass separately.
    return c == u' ' || c == u'/' || c == u'|' || c == u'(' || c == u')';
}

} // namespace

QString EncodeChordsMime(const std::vector<TChordPosition>& chords)
{
    // An empty list yields an empty string rather than the base64 of nothing.
    if (chords.empty())
        return QString();
    QString text;
    for (const TChordPosition& c : chords) {
        text += QString::number(c.Char);
        if (c.HalfStep)
            text += QStringLiteral(".5");
        text += u',' + QString::number(c.Line) + u',' + c.Chord + u'\r';
    }
    return QString::fromLatin1(EncodeText(text, Internal::DefaultAnsiCodePage()).toBase64());
}

std::vector<TChordPosition> DecodeChordsMime(const QString& text)
{
    std::vector<TChordPosition> chords;
    QByteArray bytes;
    // Text that is no valid base64 gives an empty list without an error.
    if (!Internal::TryDecodeBase64(text, bytes))
        return chords;
    const QString decoded = DecodeText(bytes, Internal::DefaultAnsiCodePage());
    // The layout is chosen by content: text containing both '&' and '%' is read as the old layout,
    // anything else as the current one.
    if (decoded.contains(u'&') && decoded.contains(u'%'))
        DecodeOldLayout(decoded, chords);
    else
        DecodeCurrentLayout(decoded, chords);
    return chords;
}

bool ChordPositionLess(const TChordPosition& a, const TChordPosition& b)
{
    if (a.Line != b.Line)
        return a.Line < b.Line;
    if (a.Char != b.Char)
        return a.Char < b.Char;
    // On the same line and char the whole position sorts before the half position; two equal
    // positions compare false both ways.
    return !a.HalfStep && b.HalfStep;
}

// --- TChordItem ---

TChordItem::TChordItem(int aChar, int aLine, bool aHalfStep, const QString& aChord)
    : Char(aChar), Line(aLine), HalfStep(aHalfStep), Chord(aChord)
{
}

void TChordItem::SetHighLight(uint32_t color)
{
    // Returns early without a label or when the color is already set, so the font is left
    // untouched.
    if (!FLabel || FLabel->Font().Color() == TColor(color))
        return;
    TFont& font = FLabel->Font();
    font.SetColor(TColor(color));
    const TFontStyles bold = FontStyleBit(fsBold);
    font.SetStyle(color == NormalChordColor ? TFontStyles(font.Style() & ~bold) : TFontStyles(font.Style() | bold));
}

// --- TChordList ---

TChordItem* TChordList::GetItem(int index) const
{
    return ItemAt(FItems, index).get();
}

void TChordList::SetItem(int index, TChordItem* item)
{
    // The item is owned before the index check, so it is freed even when ItemAt raises; the
    // previous occupant is destroyed by the assignment.
    std::unique_ptr<TChordItem> owned(item);
    ItemAt(FItems, index) = std::move(owned);
}

TChordItem* TChordList::Last() const
{
    return FItems.empty() ? nullptr : FItems.back().get();
}

int TChordList::Add(int aChar, int aLine, bool aHalfStep, const QString& aChord)
{
    // A blank chord name is refused with -1 and nothing is added.
    if (Internal::TrimBlanks(aChord).isEmpty())
        return -1;
    FItems.push_back(std::make_unique<TChordItem>(aChar, aLine, aHalfStep, aChord));
    return Count() - 1;
}

void TChordList::Delete(int aChar, int aLine)
{
    // Removes every chord at that spot, whole and half position alike.
    std::erase_if(FItems, [&](const auto& item) { return item->Char == aChar && item->Line == aLine; });
}

void TChordList::DeleteLine(int aLine)
{
    // Chords of the removed line go, and later lines move up by one so they stay with their text.
    std::erase_if(FItems, [&](const auto& item) { return item->Line == aLine; });
    for (auto& item : FItems) {
        if (item->Line > aLine)
            --item->Line;
    }
}

void TChordList::InsertLine(int aLine)
{
    // Only shifts chords at and below the new line; no chord is created.
    for (auto& item : FItems) {
        if (item->Line >= aLine)
            ++item->Line;
    }
}

TChordItem* TChordList::Find(int aChar, int aLine, bool aHalfStep, bool anyHalf) const
{
    // An exact half-step match wins; otherwise the first chord at the spot with the other half
    // step is returned, but only when anyHalf is set.
    TChordItem* other = nullptr;
    for (const auto& item : FItems) {
        if (item->Char != aChar || item->Line != aLine)
            continue;
        if (item->HalfStep == aHalfStep)
            return item.get();
        if (!other)
            other = item.get();
    }
    return anyHalf ? other : nullptr;
}

void TChordList::Highlight(int aChar, int aLine, bool on)
{
    for (auto& item : FItems) {
        const bool here = item->Char == aChar && item->Line == aLine;
        // Every chord is reset to normal, so only the chords at the spot are highlighted, and none
        // when on is false.
        item->SetHighLight(here && on ? HighlightChordColor : NormalChordColor);
    }
}

void TChordList::Sort()
{
    // Stable, so chords at the same position keep their order.
    std::stable_sort(FItems.begin(), FItems.end(),
                     [](const auto& a, const auto& b) { return ChordPositionLess(a->Position(), b->Position()); });
}

void TChordList::LoadFromMime(const QString& text)
{
    // Existing chords are discarded first; decoded entries are sorted because the stored text need
    // not be in order.
    Clear();
    for (TChordPosition& c : DecodeChordsMime(text))
        FItems.push_back(std::make_unique<TChordItem>(c.Char, c.Line, c.HalfStep, c.Chord));
    Sort();
}

QString TChordList::SaveToMime() const
{
    std::vector<TChordPosition> chords;
    chords.reserve(FItems.size());
    for (const auto& item : FItems)
        chords.push_back(item->Position());
    return EncodeChordsMime(chords);
}

void TChordList::Transpose(int halfSteps, int accidental)
{
    // Zero is skipped here, and TransposeChord also returns the name unchanged for any multiple of
    // 12.
    if (halfSteps == 0)
        return;
    for (auto& item : FItems) {
        if (!IsCustomChord(item->Chord))
            item->Chord = TransposeChord(item->Chord, halfSteps, accidental);
    }
}

QString TChordList::TransposeChord(const QString& chord, int halfSteps, int accidental)
{
    if (halfSteps % 12 == 0)
        return chord;
    QString result;
    qsizetype start = 0;
    // The loop runs one past the end so the last token is flushed when i equals the size. Example:
    // "G/B" up 2 with accidental 0 gives "A", "/", "C#", that is "A/C#".
    for (qsizetype i = 0; i <= chord.size(); ++i) {
        if (i < chord.size() && !IsChordSeparator(chord.at(i)))
            continue;
        result += TransposeToken(chord.mid(start, i - start), halfSteps, accidental);
        if (i < chord.size())
            result += chord.at(i);
        start = i + 1;
    }
    return result;
}

// --- TChordCollection ---

void TChord::DeclareProperties(TPropertyList& p)
{
    // Char, HalfStep and Line default to 0; Chord has no declared default.
    p.Integer("Char", &TChord::Char).Default(0);
    p.String("Chord", &TChord::Chord);
    p.Boolean("HalfStep", &TChord::HalfStep).Default(0);
    p.Integer("Line", &TChord::Line).Default(0);
}

void TChord::Assign(const TPersistent* source)
{
    if (auto* chord = dynamic_cast<const TChord*>(source)) {
        Char = chord->Char;
        Chord = chord->Chord;
        HalfStep = chord->HalfStep;
        Line = chord->Line;
        // DesiredPos is copied too, though it is not among the declared properties.
        DesiredPos = chord->DesiredPos;
        return;
    }
    // Any other source is handled by the base class.
    inherited::Assign(source);
}

TChord* TChordCollection::GetItem(int index) const
{
    return static_cast<TChord*>(Items(index));
}

void TChordCollection::SetItem(int index, TChord* item)
{
    TCollectionItem* old = Items(index);
    // Setting the same item again does nothing, which keeps it from being deleted below.
    if (item == old)
        return;
    item->SetCollection(this);
    item->SetIndex(index);
    delete old;  // leaves the collection as it is freed
}

TChord* TChordCollection::Add()
{
    return static_cast<TChord*>(inherited::Add());
}

TChord* TChordCollection::Last() const
{
    // Null for an empty collection.
    return Count() == 0 ? nullptr : GetItem(Count() - 1);
}

void TChordCollection::Sort()
{
    // The quicksort is not stable: the order before sorting breaks ties.
    QHash<const TCollectionItem*, int> before;
    // Each item's index before sorting, keyed by pointer, serves as the tie-break.
    for (int i = 0; i < Count(); ++i)
        before.insert(Items(i), i);
    QuickSort(0, Count() - 1, [&before](TSortableCollection& c, int i1, int i2) {
        const auto* a = static_cast<const TChord*>(c.Items(i1));
        const auto* b = static_cast<const TChord*>(c.Items(i2));
        // Only positions are compared; the chord names are left empty.
        if (ChordPositionLess({a->Char, a->Line, a->HalfStep, {}}, {b->Char, b->Line, b->HalfStep, {}}))
            return -1;
        if (ChordPositionLess({b->Char, b->Line, b->HalfStep, {}}, {a->Char, a->Line, a->HalfStep, {}}))
            return 1;
        // Equal positions keep their earlier order, which makes the result stable.
        return before.value(a) < before.value(b) ? -1 : before.value(a) > before.value(b) ? 1 : 0;
    });
}

QString TChordCollection::MimeText() const
{
    std::vector<TChordPosition> chords;
    chords.reserve(size_t(Count()));
    for (int i = 0; i < Count(); ++i) {
        const TChord* item = GetItem(i);
        chords.push_back({item->Char, item->Line, item->HalfStep, item->Chord});
    }
    // Same encoding as TChordList::SaveToMime, so either class reads what the other writes.
    return EncodeChordsMime(chords);
}

void TChordCollection::SetMimeText(const QString& text)
{
    // Clears first; decoded entries with blank names never reach the collection, and the result is
    // sorted.
    Clear();
    for (TChordPosition& c : DecodeChordsMime(text)) {
        TChord* chord = Add();
        chord->Char = c.Char;
        chord->Line = c.Line;
        chord->HalfStep = c.HalfStep;
        chord->Chord = c.Chord;
    }
    Sort();
}
