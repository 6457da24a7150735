/*
 * Implements FoldString on a QString copy of the input. Contradictory flags are refused first;
 * then digits of the listed blocks become ASCII digits, Qt normalization composes or decomposes,
 * and the result is copied out with the Win32 size protocol. The character class tests rely on
 * QChar.
 */
#include "Compat/WinApi/CharMapping.h"

#include <QChar>
#include <algorithm>
#include <QString>

namespace {
// Digit blocks folded to ASCII: Arabic-Indic, Extended Arabic-Indic, Devanagari, Tamil, Telugu.
constexpr char16_t FoldedDigitBlocks[] = {0x0660, 0x06F0, 0x0966, 0x0BE6, 0x0C66};
}

int FoldString(DWORD flags, const char16_t* src, int count, char16_t* dest, int destCount)
{
    const bool precomposed = flags & MAP_PRECOMPOSED;
    const bool composite = flags & MAP_COMPOSITE;
    // Precomposed together with composite is rejected, and so is ligature expansion combined with
    // either of them.
    if ((precomposed && composite) || ((flags & MAP_EXPAND_LIGATURES) && (precomposed || composite))) {
        SetLastError(ERROR_INVALID_FLAGS);
        return 0;
    }
    QString text = count < 0 ? QString::fromUtf16(src) : QString::fromUtf16(src, count);

    if (flags & MAP_FOLDDIGITS) {
        for (QChar& ch : text) {
            for (char16_t zero : FoldedDigitBlocks) {
                // Each block holds ten consecutive digits starting at its zero. For example,
                // U+0663 lies 3 above 0x0660 and becomes '3'.
                if (ch.unicode() >= zero && ch.unicode() <= zero + 9) {
                    ch = QChar(u'0' + (ch.unicode() - zero));
                    break;
                }
            }
        }
    }
    // MAP_FOLDCZONE without either composition flag is skipped by this test.
    if ((precomposed || composite) && !text.isEmpty()) {
        if (flags & MAP_FOLDCZONE)
            text = text.normalized(composite ? QString::NormalizationForm_KD : QString::NormalizationForm_KC);
        else if (precomposed)
            text = text.normalized(QString::NormalizationForm_C);
        // MAP_COMPOSITE alone leaves the text as it is.
    }

    // The length is measured after normalization, since composing or decomposing changes the
    // count. For example, "abc" with count -1 needs 4.
    const int length = int(text.size()) + (count < 0 ? 1 : 0);
    if (destCount == 0)
        return length;
    if (destCount < length) {
        SetLastError(ERROR_INSUFFICIENT_BUFFER);
        return 0;
    }
    std::copy(text.utf16(), text.utf16() + text.size(), dest);
    // The terminator is written only when it fits; with an explicit count and a destCount equal to
    // the length, none is added.
    if (text.size() < destCount)
        dest[text.size()] = 0;
    return length;
}

BOOL IsCharAlpha(char16_t c) { return ToBOOL(QChar(c).isLetter()); }

BOOL IsCharAlphaNumeric(char16_t c) { return ToBOOL(QChar(c).isLetterOrNumber()); }

BOOL IsCharUpper(char16_t c)
{
    QChar ch(c);
    // Only letters count: both tests must hold.
    return ToBOOL(ch.isLetter() && ch.isUpper());
}
