/*
 * Keeps a chained hash table from string keys to owned objects: strings, integers, doubles,
 * booleans, nested dictionaries and lists. Converting getters read them back, Dump writes them as
 * JSON-like text, and a parser reads JSON-like or XML-like text into them. Insert takes ownership
 * of a value and frees any value it replaces; Erase frees a value only when asked. Recursive
 * lookups find an XML element's text, because the parser stores each element as its attribute
 * dictionary holding a nested "#content" dictionary with "#text". Assign copies by dumping the
 * source and parsing that text into this dictionary.
 */
#include "ImageView/IEDictionary.h"

#include "Compat/Graphics/CanvasHelper.h"
#include "ImageView/ImagingDefs.h"
#include "ImageView/ImagingUtils.h"
#include "Platform/Rtl/Exceptions.h"

#include <limits>

namespace {

// Tries odd divisors from 3 up to the square root, never 2, so 9 and 15 answer true while 7, 8 and
// 16 answer false.
bool HasSmallOddDivisor(uint64_t n)
{
    for (uint64_t d = 3; d * d <= n; d += 2)
        if (n % d == 0)
            return true;
    return false;
}

// A count with no odd divisor is kept; otherwise the next odd count above it that has none is
// used. So 9 gives 11, 15 gives 17, and 8 stays 8.
uint32_t RoundedBucketCount(uint32_t n)
{
    if (n == 0)
        throw EArgumentException(QStringLiteral("A dictionary needs at least one bucket"));
    if (!HasSmallOddDivisor(n))
        return n;
    uint64_t c = n + 1;
    if (c % 2 == 0)
        ++c;
    while (HasSmallOddDivisor(c))
        c += 2;
    // The result saturates at UINT32_MAX instead of wrapping.
    return uint32_t(std::min<uint64_t>(c, std::numeric_limits<uint32_t>::max()));
}

// Optional sign, then decimal digits, or "$"/"0x" and hex digits; within 32 bits.
bool StrictInteger(const QString& text, int32_t& value)
{
    // Surrounding white space is trimmed, and a sign may come before the "$" or "0x" prefix.
    const QString t = text.trimmed();
    qsizetype i = 0;
    bool negative = false;
    if (i < t.size() && (t[i] == u'-' || t[i] == u'+'))
        negative = t[i++] == u'-';
    int base = 10;
    if (i < t.size() && t[i] == u'$') {
        base = 16;
        ++i;
    } else if (i + 1 < t.size() && t[i] == u'0' && (t[i + 1] == u'x' || t[i + 1] == u'X')) {
        base = 16;
        i += 2;
    }
    // A sign or prefix with no digits after it is rejected.
    if (i >= t.size())
        return false;
    int64_t v = 0;
    for (; i < t.size(); ++i) {
        const int digit = t[i].isDigit() ? t[i].unicode() - u'0'
                          : (base == 16 && t[i].toLower() >= u'a' && t[i].toLower() <= u'f') ? t[i].toLower().unicode() - u'a' + 10
                                                                                               : -1;
        if (digit < 0 || digit >= base)
            return false;
        v = v * base + digit;
        // The magnitude is capped at UINT32_MAX after every digit, which keeps v well inside
        // int64.
        if (v > int64_t(std::numeric_limits<uint32_t>::max()))
            return false;
    }
    if (negative)
        v = -v;
    // Decimal text must fit int32 after the sign, so "2147483648" is rejected. Hex may use all 32
    // bits and wraps in the cast, so "$FFFFFFFF" gives -1.
    if (base == 10 && (v < std::numeric_limits<int32_t>::min() || v > std::numeric_limits<int32_t>::max()))
        return false;
    value = int32_t(uint32_t(v));
    return true;
}

QString Escaped(const QString& text)
{
    QString out = text;
    // Only the double quote is escaped, as backslash-quote, which is the one sequence ReadString
    // turns back.
    out.replace(QLatin1Char('"'), QStringLiteral("\\\""));
    return out;
}

QString DumpValue(const TObject* value)
{
    // Strings are written quoted and escaped, other kinds are written bare, and the casts are
    // tried in this order.
    if (auto* s = dynamic_cast<const TIEDictionaryValueWideString*>(value))
        return QLatin1Char('"') + Escaped(s->Value) + QLatin1Char('"');
    if (auto* i = dynamic_cast<const TIEDictionaryValueInteger*>(value))
        return QString::number(i->Value);
    if (auto* d = dynamic_cast<const TIEDictionaryValueDouble*>(value))
        return IEFloatToText(d->Value);
    if (auto* b = dynamic_cast<const TIEDictionaryValueBoolean*>(value))
        return b->Value ? QStringLiteral("true") : QStringLiteral("false");
    if (auto* dict = dynamic_cast<const TIEDictionary*>(value))
        return dict->Dump();
    // Lists recurse through DumpValue, with commas and no spaces between items.
    if (auto* list = dynamic_cast<const TObjectList*>(value)) {
        QString out = QStringLiteral("[");
        for (int i = 0; i < list->Count(); ++i) {
            if (i > 0)
                out += QLatin1Char(',');
            out += DumpValue(list->Items(i));
        }
        return out + QLatin1Char(']');
    }
    // An object of any other class dumps as its bare class name, and null dumps as nothing.
    return value ? value->ClassName() : QString();
}

[[noreturn]] void InvalidCast()
{
    throw EInvalidCast(QStringLiteral("Invalid class typecast"));
}

} // namespace

uint32_t IEDefaultStrHash(const QString& str, uint32_t bucketCount)
{
    // Each character shifts the hash left four bits and is added. A set top nibble is folded into
    // bits 4 to 7 and then cleared, keeping h below 2^28. "AB" gives 65 × 16 + 66 = 1106 before
    // the modulo.
    uint32_t h = 0;
    for (QChar c : str) {
        h = (h << 4) + c.unicode();
        const uint32_t g = h & 0xF0000000u;
        if (g != 0)
            h = (h ^ (g >> 24)) & ~g;
    }
    // bucketCount must not be zero; dictionaries guarantee that through RoundedBucketCount.
    return h % bucketCount;
}

// A null hash function selects IEDefaultStrHash, and the bucket count is rounded first, so
// TIEDictionary(9) has 11 buckets.
TIEDictionary::TIEDictionary(uint32_t buckets, TIEStrHashFunction hashFunction)
    : FBuckets(RoundedBucketCount(buckets), nullptr), FHash(hashFunction ? std::move(hashFunction) : IEDefaultStrHash)
{
}

TIEDictionary::~TIEDictionary()
{
    Clear();
}

void TIEDictionary::Clear()
{
    // Each chain is freed to its end and its head left null, so the dictionary can be reused with
    // the same bucket count.
    for (TIEDictionaryBucket*& head : FBuckets) {
        while (head) {
            TIEDictionaryBucket* next = head->Next;
            delete head;
            head = next;
        }
    }
}

bool TIEDictionary::IsEmpty() const
{
    for (const TIEDictionaryBucket* head : FBuckets)
        if (head)
            return false;
    return true;
}

TIEDictionaryBucket* TIEDictionary::Find(const QString& key) const
{
    // The hash is reduced by the bucket count again here, so a custom hash function may return any
    // value.
    for (TIEDictionaryBucket* b = FBuckets[FHash(key, BucketCount()) % BucketCount()]; b; b = b->Next)
        if (b->Key == key)
            return b;
    return nullptr;
}

bool TIEDictionary::HasKey(const QString& key, bool recursive) const
{
    // The lookup is silent, so a missing key answers false instead of raising.
    return Get(key, true, recursive) != nullptr;
}

TObject* TIEDictionary::Get(const QString& key, bool silent, bool recursive) const
{
    if (TIEDictionaryBucket* b = Find(key))
        return b->Value;
    // The recursive search walks every entry in enumeration order and descends into nested
    // dictionaries, but not into lists; the first hit wins.
    if (recursive) {
        TIEStrStrEnumerator e;
        while (GetNext(e))
            if (auto* nested = dynamic_cast<TIEDictionary*>(e.Current->Value))
                if (TObject* found = nested->Get(key, true, true))
                    return found;
    }
    // Only a missing key with silent false raises.
    if (!silent)
        throw EIEException(QStringLiteral("Key \"%1\" not found").arg(key));
    return nullptr;
}

QString TIEDictionary::GetString(const QString& key, bool recursive) const
{
    // A missing key raises inside Get, before any conversion is tried.
    TObject* v = Get(key, false, recursive);
    if (auto* i = dynamic_cast<TIEDictionaryValueInteger*>(v))
        return QString::number(i->Value);
    if (auto* d = dynamic_cast<TIEDictionaryValueDouble*>(v))
        return IEFloatToText(d->Value);
    // A dictionary value stands for an element: its "#text" is looked up recursively, which
    // reaches the one under "#content".
    if (auto* dict = dynamic_cast<TIEDictionary*>(v))
        return dict->GetString(QStringLiteral("#text"), true);
    if (auto* s = dynamic_cast<TIEDictionaryValueWideString*>(v))
        return s->Value;
    // Booleans and lists cannot be read as strings.
    InvalidCast();
}

int32_t TIEDictionary::GetInteger(const QString& key, bool recursive) const
{
    TObject* v = Get(key, false, recursive);
    if (auto* d = dynamic_cast<TIEDictionaryValueDouble*>(v)) {
        // Doubles truncate toward zero: 3.9 gives 3 and -3.9 gives -3. Values out of range raise
        // EConvertError, and so does NaN, because it fails both comparisons.
        const double t = std::trunc(d->Value);
        if (!(t >= std::numeric_limits<int32_t>::min() && t <= std::numeric_limits<int32_t>::max()))
            throw EConvertError(QStringLiteral("%1 is not within the range of an integer").arg(d->Value));
        return int32_t(t);
    }
    if (auto* s = dynamic_cast<TIEDictionaryValueWideString*>(v)) {
        int32_t value = 0;
        // Strings go through StrictInteger, so " 42 " and "$2A" both give 42, while "4.2" raises.
        if (!StrictInteger(s->Value, value))
            throw EConvertError(QStringLiteral("'%1' is not a valid integer value").arg(s->Value));
        return value;
    }
    if (auto* dict = dynamic_cast<TIEDictionary*>(v))
        return dict->GetInteger(QStringLiteral("#text"), true);
    if (auto* i = dynamic_cast<TIEDictionaryValueInteger*>(v))
        return i->Value;
    // Booleans and lists are rejected.
    InvalidCast();
}

double TIEDictionary::GetDouble(const QString& key, bool recursive) const
{
    TObject* v = Get(key, false, recursive);
    if (auto* i = dynamic_cast<TIEDictionaryValueInteger*>(v))
        return i->Value;
    if (auto* s = dynamic_cast<TIEDictionaryValueWideString*>(v))
        return IETextToFloat(s->Value, 0);
    if (auto* dict = dynamic_cast<TIEDictionary*>(v))
        return dict->GetDouble(QStringLiteral("#text"), true);
    if (auto* d = dynamic_cast<TIEDictionaryValueDouble*>(v))
        return d->Value;
    InvalidCast();
}

bool TIEDictionary::GetBoolean(const QString& key, bool recursive) const
{
    TObject* v = Get(key, false, recursive);
    if (auto* i = dynamic_cast<TIEDictionaryValueInteger*>(v))
        return i->Value != 0;
    if (auto* d = dynamic_cast<TIEDictionaryValueDouble*>(v))
        return d->Value != 0;
    // Only the exact text "true" counts as true; "True" or "1" give false without raising.
    if (auto* s = dynamic_cast<TIEDictionaryValueWideString*>(v))
        return s->Value == QStringLiteral("true");
    if (auto* dict = dynamic_cast<TIEDictionary*>(v))
        return dict->GetBoolean(QStringLiteral("#text"), true);
    if (auto* b = dynamic_cast<TIEDictionaryValueBoolean*>(v))
        return b->Value;
    InvalidCast();
}

TIEDictionary* TIEDictionary::GetDictionary(const QString& key, bool recursive) const
{
    // This raises when the key is missing or holds another kind of value; GetList does the same
    // for lists.
    if (auto* d = dynamic_cast<TIEDictionary*>(Get(key, false, recursive)))
        return d;
    InvalidCast();
}

TObjectList* TIEDictionary::GetList(const QString& key, bool recursive) const
{
    if (auto* l = dynamic_cast<TObjectList*>(Get(key, false, recursive)))
        return l;
    InvalidCast();
}

void TIEDictionary::Insert(const QString& key, TObject* value)
{
    if (!value)
        throw EArgumentException(QStringLiteral("A dictionary value cannot be nil"));
    // An existing key keeps its bucket and its place in the chain. The old value is freed unless
    // it is the very object being inserted, which would otherwise be freed and then stored.
    if (TIEDictionaryBucket* b = Find(key)) {
        if (b->Value != value) {
            delete b->Value;
            b->Value = value;
        }
        return;
    }
    // New buckets go to the end of their chain, so entries in one chain enumerate in insertion
    // order.
    TIEDictionaryBucket*& head = FBuckets[FHash(key, BucketCount()) % BucketCount()];
    auto* bucket = new TIEDictionaryBucket(key, value);
    if (!head) {
        head = bucket;
        return;
    }
    TIEDictionaryBucket* last = head;
    while (last->Next)
        last = last->Next;
    last->Next = bucket;
}

void TIEDictionary::Insert(const QString& key, const QString& value)
{
    // The cast selects the owning TObject* overload rather than the bool one, which a pointer
    // could also convert to.
    Insert(key, static_cast<TObject*>(new TIEDictionaryValueWideString(value)));
}
void TIEDictionary::Insert(const QString& key, int32_t value)
{
    Insert(key, static_cast<TObject*>(new TIEDictionaryValueInteger(value)));
}
void TIEDictionary::Insert(const QString& key, double value)
{
    Insert(key, static_cast<TObject*>(new TIEDictionaryValueDouble(value)));
}
void TIEDictionary::Insert(const QString& key, bool value)
{
    Insert(key, static_cast<TObject*>(new TIEDictionaryValueBoolean(value)));
}

bool TIEDictionary::Erase(const QString& key, bool freeValue)
{
    // link points at whichever pointer refers to the current bucket, so unlinking the head and
    // unlinking a later bucket are the same assignment.
    TIEDictionaryBucket** link = &FBuckets[FHash(key, BucketCount()) % BucketCount()];
    for (; *link; link = &(*link)->Next) {
        TIEDictionaryBucket* b = *link;
        if (b->Key != key)
            continue;
        *link = b->Next;
        // With freeValue false, the bucket drops its value before it is deleted, leaving the value
        // with the caller.
        if (!freeValue)
            b->Value = nullptr;
        delete b;
        return true;
    }
    return false;
}

bool TIEDictionary::GetNext(TIEStrStrEnumerator& current) const
{
    // A fresh enumerator (Current null, Index 0) starts at the first bucket; otherwise the current
    // chain is followed before moving on to later buckets.
    if (current.Current) {
        current.Current = current.Current->Next;
        if (current.Current)
            return true;
        ++current.Index;
    }
    for (; current.Index < BucketCount(); ++current.Index)
        if (FBuckets[current.Index]) {
            current.Current = FBuckets[current.Index];
            return true;
        }
    // At the end the enumerator is reset, so the same one can start a new pass.
    current.Index = 0;
    current.Current = nullptr;
    return false;
}

QString TIEDictionary::Dump() const
{
    // Entries appear in bucket order, not insertion order, with no white space.
    QString out = QStringLiteral("{");
    TIEStrStrEnumerator e;
    bool first = true;
    while (GetNext(e)) {
        if (!first)
            out += QLatin1Char(',');
        first = false;
        out += QLatin1Char('"') + Escaped(e.Current->Key) + QStringLiteral("\":") + DumpValue(e.Current->Value);
    }
    return out + QLatin1Char('}');
}

bool TIEDictionary::Parse(const QString& text)
{
    TIEDictionaryParser parser(text);
    parser.Parse(this);
    // Entries read before an abort stay in the dictionary.
    return !parser.Aborted();
}

void TIEDictionary::Assign(const TIEDictionary& source)
{
    if (&source == this)
        return;
    // The text is taken before Clear, and this dictionary keeps its own bucket count and hash
    // function.
    const QString text = source.Dump();
    Clear();
    Parse(text);
}

// ---------------------------------------------------------------------------------------------

namespace {

bool IsSpace(QChar c)
{
    return c == u' ' || c == u'\t' || c == u'\r' || c == u'\n';
}

} // namespace

TIEDictionaryParser::TIEDictionaryParser(const QString& text) : FText(text)
{
    // The first non-space character chooses the notation; any other character aborts, and Parse
    // then returns without reading.
    const QChar first = PeekChar();
    if (first == u'{')
        FNotation = TNotation::JsonLike;
    else if (first == u'<')
        FNotation = TNotation::Xml;
    else
        FAborted = true;
}

QChar TIEDictionaryParser::NextChar()
{
    // White space is skipped before each character. At the end a space is returned, which matches
    // no structural character, so callers expecting one abort.
    while (FPos < FText.size() && IsSpace(FText[FPos]))
        ++FPos;
    if (FPos >= FText.size())
        return QLatin1Char(' ');
    return FText[FPos++];
}

QChar TIEDictionaryParser::PeekChar()
{
    qsizetype p = FPos;
    while (p < FText.size() && IsSpace(FText[p]))
        ++p;
    return p < FText.size() ? FText[p] : QLatin1Char(' ');
}

bool TIEDictionaryParser::MoreText()
{
    qsizetype p = FPos;
    while (p < FText.size() && IsSpace(FText[p]))
        ++p;
    return p < FText.size();
}

// depth is 1 at the top level and grows by one for each nested object, list or element.
bool TIEDictionaryParser::Enter(int depth)
{
    // Every nested object, list and element recurses: a bound keeps hostile text off the stack.
    if (depth > MaxDepth)
        Abort();
    return !FAborted;
}

TIEDictionary* TIEDictionaryParser::Parse(TIEDictionary* mergeWith)
{
    // Without a merge target, a new 5003-bucket dictionary is made and owned by the caller; it is
    // returned even after an abort.
    TIEDictionary* dict = mergeWith ? mergeWith : new TIEDictionary(5003);
    if (FAborted)
        return dict;
    if (FNotation == TNotation::JsonLike)
        ReadObject(*dict, 1);
    else
        ReadContent(*dict, 1);
    return dict;
}

void TIEDictionaryParser::AddEntry(TIEDictionary& dict, const QString& key, TObject* value)
{
    // The lookup is silent and non-recursive, so only a key repeated at this level is caught.
    TObject* existing = dict.Get(key, true, false);
    if (!existing) {
        dict.Insert(key, value);
        return;
    }
    // A list already under the key, including one read from a JSON array, takes the new value as
    // one more item.
    if (auto* list = dynamic_cast<TObjectList*>(existing)) {
        list->Add(value);
        return;
    }
    // The first value is detached without being freed and moved into a new owning list along with
    // the new one. Three <a/> elements thus end up as one list of three attribute dictionaries.
    dict.Erase(key, false);
    auto* list = new TObjectList(true);
    list->Add(existing);
    list->Add(value);
    dict.Insert(key, list);
}

void TIEDictionaryParser::ReadObject(TIEDictionary& dict, int depth)
{
    if (!Enter(depth))
        return;
    if (NextChar() != u'{') {
        Abort();
        return;
    }
    // The loop ends at "}", at the end of the text, or on an abort. A comma just before "}" is
    // accepted, so {"a":1,} parses.
    while (MoreText() && !FAborted && PeekChar() != u'}') {
        QString key;
        // Keys must be quoted, with either single or double quotes.
        if (!ReadString(key)) {
            Abort();
            return;
        }
        if (NextChar() != u':') {
            Abort();
            return;
        }
        // ReadValue receives the object's depth and adds one when it opens a list or an object.
        TObject* value = ReadValue(depth);
        if (!value)
            return;
        AddEntry(dict, key, value);
        if (FAborted)
            return;
        const QChar c = PeekChar();
        if (c == u',')
            NextChar();
        else if (c != u'}') {
            Abort();
            return;
        }
    }
    if (FAborted)
        return;
    // At the end of the text NextChar gives a space, so an unclosed object aborts here.
    if (NextChar() != u'}')
        Abort();
}

TObject* TIEDictionaryParser::ReadValue(int depth)
{
    const QChar c = PeekChar();
    // Only a double quote starts a string value; single-quoted text goes to ReadLiteral.
    if (c == u'"') {
        QString text;
        ReadString(text);
        return new TIEDictionaryValueWideString(text);
    }
    if (c == u'[')
        return ReadList(depth + 1);
    if (c == u'{') {
        // A nested object is returned even when it aborted, so the caller still stores it and owns
        // it.
        auto* nested = new TIEDictionary(5003);
        ReadObject(*nested, depth + 1);
        return nested;
    }
    return ReadLiteral();
}

TObjectList* TIEDictionaryParser::ReadList(int depth)
{
    // The list is returned on every path, so the caller can store or free it, and items read so
    // far stay in it.
    auto* list = new TObjectList(true);
    if (!Enter(depth))
        return list;
    NextChar(); // "["
    for (;;) {
        // An empty list "[]" ends here.
        if (PeekChar() == u']') {
            NextChar();
            return list;
        }
        if (!MoreText()) {
            Abort();
            return list;
        }
        TObject* value = ReadValue(depth);
        // A value made during an abort is freed rather than added.
        if (FAborted) {
            delete value;
            return list;
        }
        list->Add(value);
        // After each item, only "]" or "," may follow.
        const QChar c = NextChar();
        if (c == u']')
            return list;
        if (c != u',') {
            Abort();
            return list;
        }
    }
}

bool TIEDictionaryParser::ReadString(QString& result)
{
    const QChar quote = NextChar();
    if (quote != u'"' && quote != u'\'')
        return false;
    const qsizetype start = FPos;
    qsizetype p = FPos;
    // The string ends at the first matching quote not preceded by a backslash; if there is none,
    // it runs to the end of the text.
    while (p < FText.size() && !(FText[p] == quote && (p == start || FText[p - 1] != u'\\')))
        ++p;
    result = FText.mid(start, p - start);
    // FPos moves past the closing quote when there is one.
    FPos = p < FText.size() ? p + 1 : p;
    // Only the backslash-quote pair is unescaped, into a plain double quote, whichever quote
    // delimits the string; other backslashes stay.
    result.replace(QStringLiteral("\\\""), QStringLiteral("\""));
    return true;
}

TObject* TIEDictionaryParser::ReadLiteral()
{
    while (FPos < FText.size() && IsSpace(FText[FPos]))
        ++FPos;
    const qsizetype start = FPos;
    static const QString Stops = QStringLiteral("\"{}[]:,");
    // A literal runs up to white space or a structural character, so in [1,2] the first literal is
    // 1.
    while (FPos < FText.size() && !IsSpace(FText[FPos]) && !Stops.contains(FText[FPos]))
        ++FPos;
    const QString literal = FText.mid(start, FPos - start);
    if (literal == QStringLiteral("true"))
        return new TIEDictionaryValueBoolean(true);
    if (literal == QStringLiteral("false"))
        return new TIEDictionaryValueBoolean(false);
    // Any "." makes a double. Other text goes through StrictInteger, and text it refuses, such as
    // null or an empty literal, becomes integer 0.
    if (literal.contains(QLatin1Char('.')))
        return new TIEDictionaryValueDouble(IETextToFloat(literal, 0));
    int32_t value = 0;
    if (!StrictInteger(literal, value))
        value = 0;
    return new TIEDictionaryValueInteger(value);
}

QString TIEDictionaryParser::ReadName()
{
    while (FPos < FText.size() && IsSpace(FText[FPos]))
        ++FPos;
    const qsizetype start = FPos;
    // Names stop at white space, quotes, angle brackets, "/", "=" and "?", so <a x='1'> yields the
    // name a and then x.
    static const QString Stops = QStringLiteral("'\"<>/=?");
    while (FPos < FText.size() && !IsSpace(FText[FPos]) && !Stops.contains(FText[FPos]))
        ++FPos;
    return FText.mid(start, FPos - start);
}

TIEDictionary* TIEDictionaryParser::ReadAttributes()
{
    auto* attributes = new TIEDictionary(5003);
    for (;;) {
        const QChar c = PeekChar();
        // The attribute list ends at one of the tag's closing characters, which is left for the
        // caller.
        if (c == u'>' || c == u'?' || c == u'/')
            return attributes;
        const QString name = ReadName();
        QString value;
        // Each attribute needs "=" and a quoted value; without them the parse aborts, keeping the
        // attributes read so far.
        if (NextChar() != u'=' || !ReadString(value)) {
            Abort();
            return attributes;
        }
        // Attribute values are always stored as strings, and a repeated name replaces the earlier
        // value.
        attributes->Insert(name, value);
    }
}

void TIEDictionaryParser::ReadContent(TIEDictionary& dict, int depth)
{
    if (!Enter(depth))
        return;
    QString text;
    // Text outside tags is gathered character by character, white space included, and all of it at
    // this level is stored once as "#text" at the end.
    while (FPos < FText.size() && !FAborted) {
        if (PeekChar() != u'<') {
            text += FText[FPos++];
            continue;
        }
        NextChar(); // "<", white space before it skipped
        // A closing tag ends this level; FPos steps back onto "<" so the enclosing level can match
        // the tag.
        if (FPos < FText.size() && FText[FPos] == u'/') {
            --FPos; // the caller reads the closing tag
            break;
        }
        // A processing instruction such as <?xml version='1.0'?> becomes an entry named after it
        // that holds its attributes.
        if (FPos < FText.size() && FText[FPos] == u'?') {
            ++FPos;
            const QString name = ReadName();
            TIEDictionary* attributes = ReadAttributes();
            AddEntry(dict, name, attributes);
            if (FAborted)
                break;
            if (NextChar() != u'?' || NextChar() != u'>')
                Abort();
            continue;
        }
        const QString name = ReadName();
        TIEDictionary* attributes = ReadAttributes();
        // An element is stored as its attribute dictionary, and repeated element names collect
        // into a list through AddEntry.
        AddEntry(dict, name, attributes);
        if (FAborted)
            break;
        const QChar c = NextChar();
        // A self-closing tag has no content, and the character after "/" is taken as ">" without
        // being checked.
        if (c == u'/') {
            NextChar(); // ">"
        } else if (c == u'>') {
            // Child elements and text go into a "#content" dictionary inside the attributes, so <a
            // x='1'>hi</a> gives a: {x: "1", #content: {#text: "hi"}}.
            auto* content = new TIEDictionary(5003);
            attributes->Insert(QStringLiteral("#content"), static_cast<TObject*>(content));
            ReadContent(*content, depth + 1);
            if (FAborted)
                break;
            // When "<" is not followed by "/", FPos is put back; a closing tag's ">" is consumed
            // only when its name matches this element.
            if (PeekChar() == u'<' && FPos + 1 < FText.size()) {
                const qsizetype save = FPos;
                NextChar();
                if (FPos < FText.size() && FText[FPos] == u'/') {
                    ++FPos;
                    if (ReadName() == name)
                        NextChar(); // ">"
                } else {
                    FPos = save;
                }
            }
        }
    }
    // The gathered text is trimmed and stored only if something remains, so white space between
    // tags adds no entry.
    text = text.trimmed();
    if (!text.isEmpty())
        dict.Insert(QStringLiteral("#text"), text);
}
