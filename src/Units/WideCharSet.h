// A set over all 65,536 UTF-16 code units (8,192 bytes, bit c of byte c div 8, least
// significant bit first), with the operators of the original's record and conversion from
// and to a set of 256 byte characters. A value type; not guarded.
#pragma once

#include <QChar>
#include <QString>
#include <bitset>
#include <cstdint>

using TByteCharSet = std::bitset<256>;

class TWideCharSet;

// Walks the members in ascending order; the set itself is left unchanged.
class TWideCharSetEnumerator {
public:
    explicit TWideCharSetEnumerator(const TWideCharSet* list) : FList(list) {}
    bool MoveNext();
    QChar Current() const { return QChar(char16_t(FCurrent)); }

    // Range-for support.
    TWideCharSetEnumerator& operator++() { FDone = !MoveNext(); return *this; }
    QChar operator*() const { return Current(); }
    bool operator!=(const TWideCharSetEnumerator& other) const { return FDone != other.FDone; }

private:
    friend class TWideCharSet;
    int32_t FIndex = -1;               // the current block of 256 characters, -1 before the first
    const TWideCharSet* FList;
    int32_t FCurrent = -1;
    bool FDone = false;
};

class TWideCharSet {
public:
    TWideCharSet() = default;
    TWideCharSet(const TByteCharSet& chars); // NOLINT: converts like the original's implicit operator
    explicit TWideCharSet(const QString& text);

    bool Contains(QChar c) const { return FChars[c.unicode() >> 3] & (1u << (c.unicode() & 7)); }
    void Include(QChar c) { FChars[c.unicode() >> 3] |= uint8_t(1u << (c.unicode() & 7)); }
    void Include(const QString& text);
    void Exclude(QChar c) { FChars[c.unicode() >> 3] &= uint8_t(~(1u << (c.unicode() & 7))); }
    void Exclude(const QString& text);
    TByteCharSet ToByteCharSet() const; // characters from 256 up are dropped
    bool IsEmpty() const;

    friend TWideCharSet operator+(TWideCharSet a, QChar c) { a.Include(c); return a; }
    friend TWideCharSet operator+(TWideCharSet a, const TWideCharSet& b);
    friend TWideCharSet operator-(TWideCharSet a, QChar c) { a.Exclude(c); return a; }
    friend TWideCharSet operator-(TWideCharSet a, const TWideCharSet& b);
    friend TWideCharSet operator*(TWideCharSet a, const TWideCharSet& b);
    friend bool operator==(const TWideCharSet& a, const TWideCharSet& b);
    friend bool operator==(const TWideCharSet& a, const TByteCharSet& b) { return a == TWideCharSet(b); }

    TWideCharSetEnumerator GetEnumerator() const { return TWideCharSetEnumerator(this); }
    TWideCharSetEnumerator begin() const;
    TWideCharSetEnumerator end() const;

private:
    friend class TWideCharSetEnumerator;
    uint8_t FChars[8192] = {};
};
