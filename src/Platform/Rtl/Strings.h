// String lists of the run-time library: the abstract TStrings and TStringList with sorting,
// duplicates, case sensitivity, attached objects, name=value pairs and delimited text.
// Not thread-safe: one thread uses a list at a time.
#pragma once

#include "Platform/Rtl/Persistent.h"

#include <QChar>
#include <functional>

class TStream;
class TReader;
class TWriter;

QV_DECLARE_EXCEPTION(EStringListError, EListError);

enum TDuplicates : uint8_t { dupIgnore, dupAccept, dupError };

// An ordered list of strings, each with an optional object. Comparisons (IndexOf, names)
// ignore case with the locale's rules unless a subclass says otherwise. Index errors raise
// EStringListError "List index out of bounds (%d)". Streams as the defined property "Strings".
class TStrings : public TPersistent {
public:
    using inherited = TPersistent;
    const TClassInfo* ClassType() const override { return ClassOf<TStrings>(); }

    virtual int Count() const = 0;
    virtual QString Get(int index) const = 0;
    virtual void Put(int index, const QString& s);
    virtual TObject* GetObject(int index) const { return nullptr; }
    virtual void PutObject(int index, TObject* object) {}
    virtual void Clear() = 0;
    virtual void Delete(int index) = 0;
    virtual void Insert(int index, const QString& s) = 0;
    virtual void InsertObject(int index, const QString& s, TObject* object);
    virtual int Add(const QString& s);
    virtual int AddObject(const QString& s, TObject* object);
    void Append(const QString& s) { Add(s); }
    virtual void AddStrings(const TStrings& strings);
    void AddStrings(const QStringList& strings);
    virtual void Exchange(int index1, int index2);
    virtual void Move(int curIndex, int newIndex);
    virtual int IndexOf(const QString& s) const;
    int IndexOfName(const QString& name) const;
    int IndexOfObject(const TObject* object) const;
    bool Equals(const TStrings& other) const; // same strings in the same order

    QString Strings(int index) const { return Get(index); }
    QString operator[](int index) const { return Get(index); }
    TObject* Objects(int index) const { return GetObject(index); }
    void SetObjects(int index, TObject* object) { PutObject(index, object); }

    // name=value pairs: the name is the text before the first separator.
    QString Names(int index) const;
    QString Values(const QString& name) const;
    void SetValues(const QString& name, const QString& value); // "" removes the pair
    QString ValueFromIndex(int index) const;
    void SetValueFromIndex(int index, const QString& value);
    QChar NameValueSeparator() const { return FNameValueSeparator; }
    void SetNameValueSeparator(QChar c) { FNameValueSeparator = c; }

    QChar Delimiter() const { return FDelimiter; }
    void SetDelimiter(QChar c) { FDelimiter = c; }
    QChar QuoteChar() const { return FQuoteChar; }
    void SetQuoteChar(QChar c) { FQuoteChar = c; }
    bool StrictDelimiter() const { return FStrictDelimiter; }
    void SetStrictDelimiter(bool strict) { FStrictDelimiter = strict; }
    QString DelimitedText() const;
    void SetDelimitedText(const QString& text);
    QString CommaText() const;
    void SetCommaText(const QString& text);
    const QString& LineBreak() const { return FLineBreak; }
    void SetLineBreak(const QString& lineBreak) { FLineBreak = lineBreak; }
    QString Text() const;                // every line followed by LineBreak
    void SetText(const QString& text);   // lines end at CR, LF or CR LF
    QStringList ToStringList() const;

    // Text as UTF-8 without a byte-order mark; loading honours a byte-order mark (UTF-8,
    // UTF-16 LE/BE) and otherwise reads UTF-8.
    void LoadFromStream(TStream& stream);
    void SaveToStream(TStream& stream) const;
    void LoadFromFile(const QString& fileName);
    void SaveToFile(const QString& fileName) const;

    void BeginUpdate();
    void EndUpdate();
    int UpdateCount() const { return FUpdateCount; }

    void Assign(const TPersistent* source) override;
    void DefineProperties(TFiler& filer) override;

    // Compares two strings the way this list does (ignoring case by default).
    virtual int CompareStrings(const QString& s1, const QString& s2) const;

protected:
    virtual void SetUpdateState(bool updating) {}
    void Error(const QString& message, int index) const;
    void AssignTo(TPersistent* dest) const override;

private:
    void ReadData(TReader& reader);
    void WriteData(TWriter& writer) const;

    QChar FNameValueSeparator = u'=';
    QChar FDelimiter = u',';
    QChar FQuoteChar = u'"';
    bool FStrictDelimiter = false;
    QString FLineBreak = QStringLiteral("\n");
    int FUpdateCount = 0;
};

// Locale-aware comparison as the original's list comparisons do it.
int AnsiCompareText(const QString& s1, const QString& s2); // ignoring case
int AnsiCompareStr(const QString& s1, const QString& s2);  // case-sensitive

// The list of strings. Sorted lists keep their order on Add (duplicates by Duplicates) and
// refuse Insert and Put ("Operation not allowed on sorted list"); IndexOf and Find use binary
// search on them. OwnsObjects frees an item's object when the item is deleted or the list
// cleared or freed (not when PutObject replaces it).
class TStringList : public TStrings {
public:
    using inherited = TStrings;
    const TClassInfo* ClassType() const override { return ClassOf<TStringList>(); }

    TStringList() = default;
    explicit TStringList(bool ownsObjects) : FOwnsObjects(ownsObjects) {}
    ~TStringList() override;

    int Count() const override { return int(FList.size()); }
    QString Get(int index) const override;
    void Put(int index, const QString& s) override;
    TObject* GetObject(int index) const override;
    void PutObject(int index, TObject* object) override;
    void Clear() override;
    void Delete(int index) override;
    void Insert(int index, const QString& s) override;
    void InsertObject(int index, const QString& s, TObject* object) override;
    int Add(const QString& s) override;
    int AddObject(const QString& s, TObject* object) override;
    void Exchange(int index1, int index2) override;
    void Move(int curIndex, int newIndex) override; // keeps the item's object (also when owned)
    int IndexOf(const QString& s) const override;
    // Binary search of a sorted list: true and the index when found, else false and the
    // index where s would go. With dupAccept the first equal string is found.
    bool Find(const QString& s, int& index) const;
    virtual void Sort();
    void CustomSort(const std::function<int(TStringList&, int, int)>& compare);

    bool Sorted() const { return FSorted; }
    void SetSorted(bool sorted);
    TDuplicates Duplicates() const { return FDuplicates; }
    void SetDuplicates(TDuplicates duplicates) { FDuplicates = duplicates; }
    bool CaseSensitive() const { return FCaseSensitive; }
    void SetCaseSensitive(bool caseSensitive);
    bool OwnsObjects() const { return FOwnsObjects; }
    void SetOwnsObjects(bool owns) { FOwnsObjects = owns; }

    void Assign(const TPersistent* source) override;
    int CompareStrings(const QString& s1, const QString& s2) const override;

    std::function<void(TObject*)> OnChange;
    std::function<void(TObject*)> OnChanging;

protected:
    virtual void Changed();
    virtual void Changing();
    void SetUpdateState(bool updating) override;

private:
    struct TItem {
        QString S;
        TObject* Obj = nullptr;
    };
    void CheckIndex(int index) const;
    void InsertItem(int index, const QString& s, TObject* object);
    void QuickSort(int l, int r, const std::function<int(TStringList&, int, int)>& compare);
    void ExchangeItems(int index1, int index2);

    std::vector<TItem> FList;
    bool FSorted = false;
    TDuplicates FDuplicates = dupIgnore;
    bool FCaseSensitive = false;
    bool FOwnsObjects = false;
};
