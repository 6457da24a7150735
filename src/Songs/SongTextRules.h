// How the song model reads its texts where the shared text units read them differently: which
// characters are blanks, what an integer of a tag is, strict Base64 and the code page of
// "#Chords" and "#Comments". Everything else (code-page conversion, byte-order marks, line
// splitting) is the shared TextEncodings unit.
#pragma once

#include <QByteArray>
#include <QString>

#include <cstdint>

namespace Internal {

// Removes blanks and control characters (everything up to U+0020) at both ends / at the end.
// Unlike QString::trimmed, a no-break space and other Unicode spaces are text and stay.
QString TrimBlanks(const QString& s);
QString TrimRightBlanks(const QString& s);

// Turns the decimal digits of every other script (Arabic-Indic, Devanagari, full-width ...) into
// ASCII. The shared FoldDigits folds only five digit blocks, and songs typed on a Japanese or
// Chinese keyboard carry full-width digits in their tags.
QString FoldDigits(const QString& s);

// An integer of a tag: optional blanks in front, an optional sign, then decimal digits or "$"
// and hexadecimal digits; nothing after it; must fit 32 bits ("$FFFFFFFF" is -1). Built on the
// shared TryStrToInt64Ex, which reads 64 bits, also "0x" and no leading blanks.
bool TryStrToInt(const QString& s, int& value);
// TryStrToInt after FoldDigits; raises EConvertError naming the text when it is no integer.
int StrToInt(const QString& s);
// TryStrToInt after FoldDigits, the default when the text is no integer.
int StrToIntDef(const QString& s, int defaultValue);

// The code page of "#Chords" and "#Comments": the Windows code page of the language of
// QLocale() (the language the program runs in, which the program may set), not the system
// locale that the shared DefaultTextCodePage follows.
uint32_t DefaultAnsiCodePage();

// Standard-alphabet Base64 with "=" padding. Blanks and control characters are ignored; false
// when the rest is not a multiple of 4 long or holds a character outside the alphabet.
bool TryDecodeBase64(const QString& text, QByteArray& bytes);

} // namespace Internal
