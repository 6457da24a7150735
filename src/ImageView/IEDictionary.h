// A string-keyed hash table of typed values (texts, integers, doubles, Booleans, nested
// dictionaries and lists) with a one-line JSON-like text form, and the parser of that form and of
// a small XML notation whose elements, attributes and text become nested dictionaries.
#pragma once

#include "Platform/Rtl/Object.h"
#include "Platform/Rtl/Persistent.h"

#include <QString>
#include <cstdint>
#include <functional>
#include <vector>

class TIEDictionaryValueWideString : public TObject {
public:
    explicit TIEDictionaryValueWideString(const QString& value) : Value(value) {}
    QString Value;
};
class TIEDictionaryValueInteger : public TObject {
public:
    explicit TIEDictionaryValueInteger(int32_t value) : Value(value) {}
    int32_t Value;
};
class TIEDictionaryValueDouble : public TObject {
public:
    explicit TIEDictionaryValueDouble(double value) : Value(value) {}
    double Value;
};
class TIEDictionaryValueBoolean : public TObject {
public:
    explicit TIEDictionaryValueBoolean(bool value) : Value(value) {}
    bool Value;
};

// One entry; freeing it frees its value.
class TIEDictionaryBucket : public TObject {
public:
    TIEDictionaryBucket(const QString& key, TObject* value) : Key(key), Value(value) {}
    ~TIEDictionaryBucket() override { delete Value; }
    QString Key;
    TObject* Value;
    TIEDictionaryBucket* Next = nullptr;
};

// The position of a walk over a dictionary (bucket order, then chain order).
class TIEStrStrEnumerator : public TObject {
public:
    uint32_t Index = 0;
    TIEDictionaryBucket* Current = nullptr;
};

using TIEStrHashFunction = std::function<uint32_t(const QString& str, uint32_t bucketCount)>;
// The ELF hash of the UTF-16 code units, modulo the bucket count.
uint32_t IEDefaultStrHash(const QString& str, uint32_t bucketCount);

class TIEDictionary : public TObject {
public:
    // A bucket count with an odd divisor d (3 ≤ d, d·d ≤ n) grows to the next odd count without
    // one; 0 raises EArgumentException.
    explicit TIEDictionary(uint32_t buckets = 5003, TIEStrHashFunction hashFunction = IEDefaultStrHash);
    ~TIEDictionary() override;
    TIEDictionary(const TIEDictionary&) = delete;
    TIEDictionary& operator=(const TIEDictionary&) = delete;

    uint32_t BucketCount() const { return uint32_t(FBuckets.size()); }
    void Clear();
    bool IsEmpty() const;
    bool HasKey(const QString& key, bool recursive = false) const;
    // The value, or nil when silent; otherwise a missing key raises EIEException "Key "…" not found".
    // Recursive looks into nested dictionaries (enumeration order) when this one lacks the key.
    TObject* Get(const QString& key, bool silent = false, bool recursive = false) const;
    // Typed reads with conversions; a missing key raises, a value of the wrong kind raises
    // EInvalidCast, a text that is no integer EConvertError.
    QString GetString(const QString& key, bool recursive = false) const;
    int32_t GetInteger(const QString& key, bool recursive = false) const;
    double GetDouble(const QString& key, bool recursive = false) const;
    bool GetBoolean(const QString& key, bool recursive = false) const;
    TIEDictionary* GetDictionary(const QString& key, bool recursive = false) const;
    TObjectList* GetList(const QString& key, bool recursive = false) const;

    // Takes the value (never nil); an existing key's value is freed and replaced.
    void Insert(const QString& key, TObject* value);
    void Insert(const QString& key, const QString& value);
    void Insert(const QString& key, int32_t value);
    void Insert(const QString& key, double value);
    void Insert(const QString& key, bool value);
    void Insert(const QString& key, const char* value) = delete; // not a Boolean by accident
    // Unlinks the entry; its value is freed only with freeValue (else it passes to the caller).
    bool Erase(const QString& key, bool freeValue = true);
    bool GetNext(TIEStrStrEnumerator& current) const;

    QString Dump() const;
    // Merges the text's entries into this dictionary; false when the text broke the grammar
    // (what was read before stays).
    bool Parse(const QString& text);
    void Assign(const TIEDictionary& source);

private:
    TIEDictionaryBucket* Find(const QString& key) const;
    std::vector<TIEDictionaryBucket*> FBuckets;
    TIEStrHashFunction FHash;
};

// Reads the JSON-like notation (text starting with "{") or the XML notation (starting with "<");
// other text makes a parser that is Aborted from the start. Nesting deeper than 200 levels aborts.
class TIEDictionaryParser : public TObject {
public:
    explicit TIEDictionaryParser(const QString& text);
    // Into mergeWith, or (nil) a new dictionary of 5003 buckets the caller owns; the dictionary
    // that received the entries.
    TIEDictionary* Parse(TIEDictionary* mergeWith = nullptr);
    bool Aborted() const { return FAborted; }

    static constexpr int MaxDepth = 200;

private:
    enum class TNotation { JsonLike, Xml };
    QChar NextChar();
    QChar PeekChar();
    bool MoreText();
    void Abort() { FAborted = true; }
    bool Enter(int depth);

    void ReadObject(TIEDictionary& dict, int depth);
    TObject* ReadValue(int depth);
    TObjectList* ReadList(int depth);
    bool ReadString(QString& result);
    TObject* ReadLiteral();
    void ReadContent(TIEDictionary& dict, int depth);
    QString ReadName();
    TIEDictionary* ReadAttributes();
    static void AddEntry(TIEDictionary& dict, const QString& key, TObject* value);

    QString FText;
    qsizetype FPos = 0;
    bool FAborted = false;
    TNotation FNotation = TNotation::JsonLike;
};
