/*
 * Implements the bulk work of the 65,536-bit character set: iteration that skips empty
 * 256-character blocks, conversion to and from the 256-bit byte set, and byte-wise union,
 * difference and intersection over all 8,192 bytes.
 */
#include "Units/WideCharSet.h"

#include <cstring>

bool TWideCharSetEnumerator::MoveNext()
{
    // From the character after the current one; whole empty blocks of 256 are skipped.
    int32_t c = FCurrent + 1;
    while (c < 65536) {
        const int32_t block = c >> 8;
        const uint8_t* bytes = FList->FChars + block * 32;
        bool any = false;
        // Example: after 0x1234 the block is 0x12 and the byte test starts at byte 6 of it. That
        // byte also holds bits below the start, so a block may pass the test yet hold nothing
        // later, and the scan then runs on into the next block.
        for (int i = (c & 255) >> 3; i < 32; ++i)
            if (bytes[i]) {
                any = true;
                break;
            }
        if (!any) {
            c = (block + 1) << 8;
            continue;
        }
        for (; c < (block + 1) << 8; ++c) {
            if (FList->FChars[c >> 3] & (1u << (c & 7))) {
                FIndex = block;
                FCurrent = c;
                return true;
            }
        }
    }
    // Past the end both fields sit beyond every member, so further calls keep answering false.
    FIndex = 256;
    FCurrent = 65536;
    return false;
}

TWideCharSet::TWideCharSet(const TByteCharSet& chars)
{
    for (int c = 0; c < 256; ++c)
        if (chars[size_t(c)])
            Include(QChar(char16_t(c)));
}

TWideCharSet::TWideCharSet(const QString& text) { Include(text); }

void TWideCharSet::Include(const QString& text)
{
    for (QChar c : text)
        Include(c);
}

void TWideCharSet::Exclude(const QString& text)
{
    for (QChar c : text)
        Exclude(c);
}

TByteCharSet TWideCharSet::ToByteCharSet() const
{
    TByteCharSet result;
    for (int c = 0; c < 256; ++c)
        result[size_t(c)] = Contains(QChar(char16_t(c)));
    return result;
}

bool TWideCharSet::IsEmpty() const
{
    for (uint8_t b : FChars)
        if (b)
            return false;
    return true;
}

TWideCharSet operator+(TWideCharSet a, const TWideCharSet& b)
{
    for (int i = 0; i < 8192; ++i)
        a.FChars[i] |= b.FChars[i];
    return a;
}

TWideCharSet operator-(TWideCharSet a, const TWideCharSet& b)
{
    for (int i = 0; i < 8192; ++i)
        a.FChars[i] &= uint8_t(~b.FChars[i]);
    return a;
}

TWideCharSet operator*(TWideCharSet a, const TWideCharSet& b)
{
    for (int i = 0; i < 8192; ++i)
        a.FChars[i] &= b.FChars[i];
    return a;
}

bool operator==(const TWideCharSet& a, const TWideCharSet& b) { return std::memcmp(a.FChars, b.FChars, sizeof a.FChars) == 0; }

TWideCharSetEnumerator TWideCharSet::begin() const
{
    TWideCharSetEnumerator e(this);
    // begin primes the enumerator with the first member; end differs from it only in FDone, which
    // is all operator!= compares.
    e.FDone = !e.MoveNext();
    return e;
}

TWideCharSetEnumerator TWideCharSet::end() const
{
    TWideCharSetEnumerator e(this);
    e.FDone = true;
    return e;
}
