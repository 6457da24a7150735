/*
 * Implements the string lists. TStrings builds its generic operations (adding, moving, name=value
 * lookup, delimited and line text, streaming and filer persistence) on a few virtual primitives.
 * TStringList supplies those primitives over a vector of string/object items. Bulk operations run
 * inside a TUpdateScope, so BeginUpdate/EndUpdate nest and OnChanging/OnChange fire once around a
 * batch instead of once per item. All comparisons go through CompareStrings, which ends in
 * thread-local collators; a sorted TStringList relies on them for binary search and insertion
 * points.
 */
#include "Platform/Rtl/Strings.h"

#include "Platform/Rtl/Filer.h"
#include "Platform/Rtl/Streams.h"

#include <QCollator>
#include <QStringDecoder>

namespace {

// Keeps one collator per thread and case mode, configured on first use. Results follow collation
// order, not code-unit order.
QCollator& Collator(bool caseSensitive)
{
    thread_local QCollator sensitive = [] {
        QCollator c;
        c.setCaseSensitivity(Qt::CaseSensitive);
        return c;
    }();
    thread_local QCollator insensitive = [] {
        QCollator c;
        c.setCaseSensitivity(Qt::CaseInsensitive);
        return c;
    }();
    return caseSensitive ? sensitive : insensitive;
}

// Keeps BeginUpdate/EndUpdate balanced when an operation raises.
class TUpdateScope {
public:
    explicit TUpdateScope(TStrings& list) : FList(list) { FList.BeginUpdate(); }
    ~TUpdateScope() { FList.EndUpdate(); }
    TUpdateScope(const TUpdateScope&) = delete;
    TUpdateScope& operator=(const TUpdateScope&) = delete;

private:
    TStrings& FList;
};

} // namespace

int AnsiCompareText(const QString& s1, const QString& s2)
{
    const int r = Collator(false).compare(s1, s2);
    // Collator results may be any signed int, so they are clamped to -1, 0 or 1.
    return r < 0 ? -1 : (r > 0 ? 1 : 0);
}

// Falls back to code-unit order when collation ties two distinct strings. This lets a
// case-sensitive sorted list treat only identical strings as duplicates.
int AnsiCompareStr(const QString& s1, const QString& s2)
{
    int r = Collator(true).compare(s1, s2);
    if (r == 0 && s1 != s2) // the collation may call different texts equal; the list may not
        r = QString::compare(s1, s2);
    return r < 0 ? -1 : (r > 0 ? 1 : 0);
}

// --- TStrings -----------------------------------------------------------------------------

void TStrings::Error(const QString& message, int index) const
{
    // The message carries a %1 that is replaced by the index. This always throws.
    throw EStringListError(message.arg(index));
}

// Generic replace that keeps the item's object by deleting the item and reinserting it at the same
// index. TStringList overrides this with an in-place write.
void TStrings::Put(int index, const QString& s)
{
    TObject* object = GetObject(index);
    Delete(index);
    InsertObject(index, s, object);
}

void TStrings::InsertObject(int index, const QString& s, TObject* object)
{
    // The string is inserted first so that the index exists when the object is attached.
    Insert(index, s);
    PutObject(index, object);
}

int TStrings::Add(const QString& s)
{
    // Appends at the end; the returned index is the count before the insert.
    const int index = Count();
    Insert(index, s);
    return index;
}

int TStrings::AddObject(const QString& s, TObject* object)
{
    const int index = Add(s);
    PutObject(index, object);
    return index;
}

void TStrings::AddStrings(const TStrings& strings)
{
    // Strings are added together with the source's object pointers, so both lists then refer to
    // the same objects.
    TUpdateScope update(*this);
    for (int i = 0; i < strings.Count(); ++i)
        AddObject(strings.Get(i), strings.GetObject(i));
}

void TStrings::AddStrings(const QStringList& strings)
{
    TUpdateScope update(*this);
    for (const QString& s : strings)
        Add(s);
}

void TStrings::Exchange(int index1, int index2)
{
    // Strings and objects are swapped inside one update, so listeners see a single change. s1 and
    // o1 are read first because the first Put overwrites index1.
    TUpdateScope update(*this);
    const QString s1 = Get(index1);
    TObject* o1 = GetObject(index1);
    Put(index1, Get(index2));
    PutObject(index1, GetObject(index2));
    Put(index2, s1);
    PutObject(index2, o1);
}

void TStrings::Move(int curIndex, int newIndex)
{
    if (curIndex == newIndex)
        return;
    TUpdateScope update(*this);
    const QString s = Get(curIndex);
    TObject* object = GetObject(curIndex);
    // The object is detached before Delete so that a list which frees objects on delete does not
    // free the one being moved.
    PutObject(curIndex, nullptr);
    Delete(curIndex);
    InsertObject(newIndex, s, object);
}

int TStrings::IndexOf(const QString& s) const
{
    // Linear search with CompareStrings, so by default 'ABC' finds 'abc'. Returns the first match
    // or -1.
    for (int i = 0; i < Count(); ++i)
        if (CompareStrings(Get(i), s) == 0)
            return i;
    return -1;
}

int TStrings::IndexOfName(const QString& name) const
{
    for (int i = 0; i < Count(); ++i) {
        const QString s = Get(i);
        const int p = s.indexOf(FNameValueSeparator);
        // Only lines containing the separator can match. The text before the first separator is
        // compared with CompareStrings, so by default 'key' finds 'Key=1'.
        if (p >= 0 && CompareStrings(s.left(p), name) == 0)
            return i;
    }
    return -1;
}

int TStrings::IndexOfObject(const TObject* object) const
{
    for (int i = 0; i < Count(); ++i)
        if (GetObject(i) == object)
            return i;
    return -1;
}

bool TStrings::Equals(const TStrings& other) const
{
    if (Count() != other.Count())
        return false;
    for (int i = 0; i < Count(); ++i)
        if (Get(i) != other.Get(i))
            return false;
    return true;
}

QString TStrings::Names(int index) const
{
    const QString s = Get(index);
    const int p = s.indexOf(FNameValueSeparator);
    // A line without the separator has an empty name; 'a=b=c' gives 'a'.
    return p >= 0 ? s.left(p) : QString();
}

QString TStrings::Values(const QString& name) const
{
    const int i = IndexOfName(name);
    // The result is empty both for a missing name and for an empty value.
    return i >= 0 ? ValueFromIndex(i) : QString();
}

void TStrings::SetValues(const QString& name, const QString& value)
{
    const int i = IndexOfName(name);
    // A non-empty value replaces the existing pair or appends 'name=value'. An empty value deletes
    // the pair, and does nothing when the name is absent.
    if (!value.isEmpty()) {
        const QString line = name + FNameValueSeparator + value;
        if (i < 0)
            Add(line);
        else
            Put(i, line);
    } else if (i >= 0) {
        Delete(i);
    }
}

QString TStrings::ValueFromIndex(int index) const
{
    const QString s = Get(index);
    const int p = s.indexOf(FNameValueSeparator);
    // Takes everything after the first separator, so 'a=b=c' yields 'b=c'.
    return p >= 0 ? s.mid(p + 1) : QString();
}

void TStrings::SetValueFromIndex(int index, const QString& value)
{
    if (!value.isEmpty()) {
        // A negative index first appends an empty line whose name is empty, giving '=value' with
        // the default separator.
        if (index < 0)
            index = Add(QString());
        Put(index, Names(index) + FNameValueSeparator + value);
    } else if (index >= 0) {
        Delete(index);
    }
}

QString TStrings::DelimitedText() const
{
    // A lone empty item becomes two quote characters, so reading it back yields one empty item
    // rather than none.
    if (Count() == 1 && Get(0).isEmpty())
        return QString(2, FQuoteChar);
    QString result;
    for (int i = 0; i < Count(); ++i) {
        QString s = Get(i);
        bool quote = false;
        for (QChar c : s) {
            // An item is quoted when it holds the quote or the delimiter, or, unless strict, a
            // space or control character (NUL excepted). For example, a b becomes "a b" and x"y
            // becomes "x""y".
            if (c == FQuoteChar || c == FDelimiter || (!FStrictDelimiter && c.unicode() <= u' ' && c.unicode() != 0)) {
                quote = true;
                break;
            }
        }
        if (quote) {
            s.replace(FQuoteChar, QString(2, FQuoteChar));
            s = FQuoteChar + s + FQuoteChar;
        }
        if (i > 0)
            result += FDelimiter;
        result += s;
    }
    return result;
}

// Replaces the contents with items split at the delimiter. Without StrictDelimiter, blanks (codes
// 1 to 32) around items are skipped and also end an unquoted item, so 'a b,c' gives a, b, c. With
// StrictDelimiter only the delimiter splits. Empty text gives an empty list.
void TStrings::SetDelimitedText(const QString& text)
{
    TUpdateScope update(*this);
    Clear();
    const int n = int(text.size());
    auto isBlank = [&](int i) { return i < n && text[i].unicode() >= 1 && text[i].unicode() <= u' '; };
    int p = 0;
    if (!FStrictDelimiter)
        while (isBlank(p))
            ++p;
    while (p < n) {
        QString s;
        if (text[p] == FQuoteChar) {
            // A quoted item: doubled quote characters stand for one; an open quote runs to the end.
            ++p;
            while (p < n) {
                if (text[p] == FQuoteChar) {
                    if (p + 1 < n && text[p + 1] == FQuoteChar) {
                        s += FQuoteChar;
                        p += 2;
                        continue;
                    }
                    ++p;
                    break;
                }
                s += text[p++];
            }
        } else {
            const int start = p;
            while (p < n && (FStrictDelimiter || text[p].unicode() > u' ') && text[p] != FDelimiter)
                ++p;
            s = text.mid(start, p - start);
        }
        Add(s);
        if (!FStrictDelimiter)
            while (isBlank(p))
                ++p;
        // A delimiter as the last character adds a final empty item, so 'a,' gives a and ''.
        // Adjacent delimiters as in 'a,,b' give an empty middle item.
        if (p < n && text[p] == FDelimiter) {
            if (p + 1 == n)
                Add(QString());
            do
                ++p;
            while (!FStrictDelimiter && isBlank(p));
        }
    }
}

QString TStrings::CommaText() const
{
    // If the delimiter and quote are already comma and double quote, the list formats itself.
    // Otherwise a temporary TStringList with those defaults does the formatting, keeping this
    // list's StrictDelimiter.
    if (FDelimiter == u',' && FQuoteChar == u'"')
        return DelimitedText();
    // Comma text always uses the comma and the double quote.
    TStringList copy;
    copy.AddStrings(*this);
    copy.SetStrictDelimiter(FStrictDelimiter);
    return copy.DelimitedText();
}

void TStrings::SetCommaText(const QString& text)
{
    // Switches to comma and double quote only for this parse, restoring the previous pair both on
    // return and on exception.
    const QChar delimiter = FDelimiter, quote = FQuoteChar;
    FDelimiter = u',';
    FQuoteChar = u'"';
    try {
        SetDelimitedText(text);
    } catch (...) {
        FDelimiter = delimiter;
        FQuoteChar = quote;
        throw;
    }
    FDelimiter = delimiter;
    FQuoteChar = quote;
}

QString TStrings::Text() const
{
    // Every line, including the last, is followed by LineBreak. ['a','b'] gives 'a\nb\n' by
    // default, and an empty list gives empty text.
    QString result;
    for (int i = 0; i < Count(); ++i)
        result += Get(i) + FLineBreak;
    return result;
}

void TStrings::SetText(const QString& text)
{
    TUpdateScope update(*this);
    Clear();
    const int n = int(text.size());
    int start = 0;
    // CR LF counts as one break, and a lone CR or LF as one each. A trailing break adds no empty
    // last line: 'a\r\nb\n' gives a, b, while 'a\n\nb' keeps the empty middle line.
    for (int i = 0; i < n; ++i) {
        const QChar c = text[i];
        if (c == u'\r' || c == u'\n') {
            Add(text.mid(start, i - start));
            if (c == u'\r' && i + 1 < n && text[i + 1] == u'\n')
                ++i;
            start = i + 1;
        }
    }
    if (start < n)
        Add(text.mid(start));
}

QStringList TStrings::ToStringList() const
{
    QStringList result;
    result.reserve(Count());
    for (int i = 0; i < Count(); ++i)
        result.append(Get(i));
    return result;
}

void TStrings::LoadFromStream(TStream& stream)
{
    // Reads all remaining bytes. A byte-order mark selects the encoding; without one the bytes are
    // read as UTF-8.
    const QByteArray bytes = stream.ReadBytes(stream.Remaining());
    QStringConverter::Encoding encoding = QStringConverter::Utf8;
    if (auto bom = QStringConverter::encodingForData(bytes))
        encoding = *bom;
    // ConvertInitialBom makes the decoder keep a leading mark as U+FEFF. It is removed next so it
    // never becomes part of the first line.
    QStringDecoder decoder(encoding, QStringConverter::Flag::ConvertInitialBom | QStringConverter::Flag::Stateless);
    QString text = decoder.decode(bytes);
    if (text.startsWith(QChar(0xFEFF)))
        text.remove(0, 1);
    SetText(text);
}

// Writes Text() as UTF-8 with no byte-order mark, using the current LineBreak.
void TStrings::SaveToStream(TStream& stream) const { stream.WriteBytes(Text().toUtf8()); }

void TStrings::LoadFromFile(const QString& fileName)
{
    TFileStream file(fileName, fmOpenRead | fmShareDenyWrite);
    LoadFromStream(file);
}

void TStrings::SaveToFile(const QString& fileName) const
{
    TFileStream file(fileName, fmCreate);
    SaveToStream(file);
}

void TStrings::BeginUpdate()
{
    // Only the outermost BeginUpdate calls SetUpdateState(true), and it does so before the count
    // rises, so the callee still sees a count of zero.
    if (FUpdateCount == 0)
        SetUpdateState(true);
    ++FUpdateCount;
}

void TStrings::EndUpdate()
{
    // An unmatched EndUpdate is ignored. Only the call that brings the count back to zero calls
    // SetUpdateState(false).
    if (FUpdateCount > 0 && --FUpdateCount == 0)
        SetUpdateState(false);
}

void TStrings::Assign(const TPersistent* source)
{
    // Copies separator, delimiter, quote, strictness and line break, then the strings with their
    // object pointers. Assigning a list to itself does nothing; other sources go to TPersistent.
    if (auto* other = dynamic_cast<const TStrings*>(source)) {
        if (other == this)
            return;
        TUpdateScope update(*this);
        Clear();
        FNameValueSeparator = other->FNameValueSeparator;
        FDelimiter = other->FDelimiter;
        FQuoteChar = other->FQuoteChar;
        FStrictDelimiter = other->FStrictDelimiter;
        FLineBreak = other->FLineBreak;
        AddStrings(*other);
        return;
    }
    TPersistent::Assign(source);
}

void TStrings::AssignTo(TPersistent* dest) const
{
    TPersistent::AssignTo(dest);
}

void TStrings::DefineProperties(TFiler& filer)
{
    // The last argument means the property is written only for a non-empty list.
    filer.DefineProperty(QStringLiteral("Strings"), [this](TReader& r) { ReadData(r); },
                         [this](TWriter& w) { WriteData(w); }, Count() > 0);
}

void TStrings::ReadData(TReader& reader)
{
    // The list bracket is read first; the contents are then replaced by strings up to the list
    // end.
    reader.ReadListBegin();
    TUpdateScope update(*this);
    Clear();
    while (!reader.EndOfList())
        Add(reader.ReadString());
    reader.ReadListEnd();
}

void TStrings::WriteData(TWriter& writer) const
{
    writer.WriteListBegin();
    for (int i = 0; i < Count(); ++i)
        writer.WriteString(Get(i));
    writer.WriteListEnd();
}

// Base lists compare ignoring case; TStringList chooses by CaseSensitive.
int TStrings::CompareStrings(const QString& s1, const QString& s2) const { return AnsiCompareText(s1, s2); }

// --- TStringList --------------------------------------------------------------------------

TStringList::~TStringList()
{
    // The handlers are dropped first so destruction never calls back into listeners. Owned objects
    // are freed after that.
    OnChange = nullptr;
    OnChanging = nullptr;
    if (FOwnsObjects)
        for (TItem& item : FList)
            delete item.Obj;
}

void TStringList::CheckIndex(int index) const
{
    // Valid indexes are 0 to Count()-1; anything else throws EStringListError.
    if (index < 0 || index >= Count())
        Error(QStringLiteral("List index out of bounds (%1)"), index);
}

QString TStringList::Get(int index) const
{
    CheckIndex(index);
    return FList[size_t(index)].S;
}

void TStringList::Put(int index, const QString& s)
{
    // Sorted lists refuse Put because the new string could break the order.
    if (FSorted)
        throw EStringListError(QStringLiteral("Operation not allowed on sorted list"));
    CheckIndex(index);
    Changing();
    FList[size_t(index)].S = s;
    Changed();
}

TObject* TStringList::GetObject(int index) const
{
    CheckIndex(index);
    return FList[size_t(index)].Obj;
}

// FSorted is not checked here because objects play no part in the order.
void TStringList::PutObject(int index, TObject* object)
{
    CheckIndex(index);
    Changing();
    FList[size_t(index)].Obj = object; // as in the original: replacing never frees the old one
    Changed();
}

void TStringList::Clear()
{
    // An empty list returns without firing events. The items are swapped into a local vector
    // before owned objects are freed, so the list is already empty while their destructors run.
    if (FList.empty())
        return;
    Changing();
    std::vector<TItem> old;
    old.swap(FList);
    if (FOwnsObjects)
        for (TItem& item : old)
            delete item.Obj;
    Changed();
}

void TStringList::Delete(int index)
{
    CheckIndex(index);
    Changing();
    // The object pointer is taken before the erase and freed after it, once the item has left the
    // list.
    TObject* object = FList[size_t(index)].Obj;
    FList.erase(FList.begin() + index);
    if (FOwnsObjects)
        delete object;
    Changed();
}

void TStringList::Insert(int index, const QString& s) { InsertObject(index, s, nullptr); }

void TStringList::InsertObject(int index, const QString& s, TObject* object)
{
    if (FSorted)
        throw EStringListError(QStringLiteral("Operation not allowed on sorted list"));
    // Unlike CheckIndex, Count() itself is accepted here, meaning append.
    if (index < 0 || index > Count())
        Error(QStringLiteral("List index out of bounds (%1)"), index);
    InsertItem(index, s, object);
}

void TStringList::InsertItem(int index, const QString& s, TObject* object)
{
    Changing();
    FList.insert(FList.begin() + index, TItem{s, object});
    Changed();
}

int TStringList::Add(const QString& s) { return AddObject(s, nullptr); }

int TStringList::AddObject(const QString& s, TObject* object)
{
    int index = Count();
    // On a sorted list Find supplies the position. A match is returned (dupIgnore), raises
    // (dupError), or with dupAccept is inserted before the first equal string. Unsorted lists
    // append at Count().
    if (FSorted && Find(s, index)) {
        switch (FDuplicates) {
        case dupIgnore:
            return index;
        case dupError:
            throw EStringListError(QStringLiteral("String list does not allow duplicates"));
        case dupAccept:
            break;
        }
    }
    InsertItem(index, s, object);
    return index;
}

void TStringList::Exchange(int index1, int index2)
{
    // Allowed on sorted lists too. Whole items are swapped, so objects move with their strings.
    CheckIndex(index1);
    CheckIndex(index2);
    Changing();
    ExchangeItems(index1, index2);
    Changed();
}

void TStringList::Move(int curIndex, int newIndex)
{
    if (curIndex == newIndex)
        return;
    if (FSorted)
        throw EStringListError(QStringLiteral("Operation not allowed on sorted list"));
    CheckIndex(curIndex);
    CheckIndex(newIndex);
    Changing();
    // The item is moved out, erased and reinserted. newIndex refers to the list after the erase,
    // so moving 0 to 2 in [a,b,c] gives [b,c,a].
    TItem item = std::move(FList[size_t(curIndex)]);
    FList.erase(FList.begin() + curIndex);
    FList.insert(FList.begin() + newIndex, std::move(item));
    Changed();
}

void TStringList::ExchangeItems(int index1, int index2) { std::swap(FList[size_t(index1)], FList[size_t(index2)]); }

int TStringList::IndexOf(const QString& s) const
{
    // Binary search only when sorted; otherwise the linear TStrings search.
    if (!FSorted)
        return TStrings::IndexOf(s);
    int index = 0;
    return Find(s, index) ? index : -1;
}

// Binary search over [l,h]. On a match h moves left; unless dupAccept, l is set to the match and
// the loop ends there, while dupAccept keeps going left. Searching b in [a,b,b,c] with dupAccept:
// i=1 matches, h=0; i=0 is smaller, l=1; the result is 1. When nothing matches, l is the insertion
// point.
bool TStringList::Find(const QString& s, int& index) const
{
    bool found = false;
    int l = 0, h = Count() - 1;
    while (l <= h) {
        const int i = (l + h) / 2;
        const int c = CompareStrings(FList[size_t(i)].S, s);
        if (c < 0) {
            l = i + 1;
        } else {
            h = i - 1;
            if (c == 0) {
                found = true;
                if (FDuplicates != dupAccept)
                    l = i;
            }
        }
    }
    index = l;
    return found;
}

void TStringList::Sort()
{
    CustomSort([](TStringList& list, int i, int j) { return list.CompareStrings(list.FList[size_t(i)].S, list.FList[size_t(j)].S); });
}

void TStringList::CustomSort(const std::function<int(TStringList&, int, int)>& compare)
{
    // A list already marked sorted, or one with fewer than two items, is left alone. A real sort
    // fires a single Changing/Changed pair.
    if (FSorted || Count() < 2)
        return;
    Changing();
    QuickSort(0, Count() - 1, compare);
    Changed();
}

void TStringList::QuickSort(int l, int r, const std::function<int(TStringList&, int, int)>& compare)
{
    // The original's in-place quicksort over indexes; equal strings may change order.
    while (l < r) {
        int i = l, j = r;
        // Partitions around the item at p. ExchangeItems moves items, so p follows the pivot
        // whenever it is swapped, keeping comparisons against the same pivot item.
        int p = (l + r) / 2;
        while (i <= j) {
            while (compare(*this, i, p) < 0)
                ++i;
            while (compare(*this, j, p) > 0)
                --j;
            if (i <= j) {
                if (i != j)
                    ExchangeItems(i, j);
                if (p == i)
                    p = j;
                else if (p == j)
                    p = i;
                ++i;
                --j;
            }
        }
        // Recurses into the smaller part and loops on the larger, which keeps recursion depth
        // logarithmic.
        if (j - l < r - i) {
            if (l < j)
                QuickSort(l, j, compare);
            l = i;
        } else {
            if (i < r)
                QuickSort(i, r, compare);
            r = j;
        }
    }
}

void TStringList::SetSorted(bool sorted)
{
    if (sorted == FSorted)
        return;
    if (sorted)
        Sort(); // sorts while still unsorted, then keeps the order
    FSorted = sorted;
}

void TStringList::SetCaseSensitive(bool caseSensitive)
{
    if (caseSensitive == FCaseSensitive)
        return;
    FCaseSensitive = caseSensitive;
    // A sorted list is re-sorted under the new rule: FSorted is cleared so that SetSorted(true)
    // actually sorts.
    if (FSorted) {
        FSorted = false;
        SetSorted(true);
    }
}

void TStringList::Assign(const TPersistent* source)
{
    if (auto* other = dynamic_cast<const TStringList*>(source)) {
        if (other == this)
            return;
        // Take the strings first (the source's order), then its sorting rules.
        const bool sorted = FSorted;
        // With FSorted cleared, the inherited AddStrings appends in source order instead of
        // placing items through Find and applying Duplicates. FSorted is restored if that throws.
        FSorted = false;
        try {
            TStrings::Assign(source);
        } catch (...) {
            FSorted = sorted;
            throw;
        }
        FCaseSensitive = other->FCaseSensitive;
        FDuplicates = other->FDuplicates;
        FSorted = other->FSorted;
        return;
    }
    TStrings::Assign(source);
}

int TStringList::CompareStrings(const QString& s1, const QString& s2) const
{
    return FCaseSensitive ? AnsiCompareStr(s1, s2) : AnsiCompareText(s1, s2);
}

void TStringList::Changed()
{
    // Fires only outside BeginUpdate/EndUpdate; inside, SetUpdateState reports the batch once.
    if (UpdateCount() == 0 && OnChange)
        OnChange(this);
}

void TStringList::Changing()
{
    if (UpdateCount() == 0 && OnChanging)
        OnChanging(this);
}

void TStringList::SetUpdateState(bool updating)
{
    // Called by the outer BeginUpdate with the count still zero, and by the last EndUpdate after
    // the count reaches zero, so these calls are never suppressed.
    if (updating)
        Changing();
    else
        Changed();
}
