// Private text helpers of the song model: trimming, tolerant integers, the default code page and
// strict Base64. Stand-ins until the shared text utilities and text encodings of Units exist;
// each one is named like the shared function it waits for, so it can be swapped one by one.
#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

namespace Internal {

// Removes blanks and control characters (everything up to U+0020) at both ends / at the end.
QString TrimBlanks(const QString& s);
QString TrimRightBlanks(const QString& s);

// Turns decimal digits of other scripts (Arabic-Indic, Devanagari, full-width ...) into ASCII.
QString FoldDigits(const QString& s);

// An integer literal: optional blanks in front, an optional sign, then decimal digits or "$"
// and hexadecimal digits; nothing after it; must fit 32 bits.
bool TryStrToInt(const QString& s, int& value);
// TryStrToInt after FoldDigits; raises EConvertError naming the text when it is no integer.
int StrToInt(const QString& s);
// TryStrToInt after FoldDigits, the default when the text is no integer.
int StrToIntDef(const QString& s, int defaultValue);

// The Windows code page of the language of the user's locale (QLocale(), which is the system
// locale unless the program chose another): 1250 Central European, 1251 Cyrillic, 1253 Greek,
// 1254 Turkish, 1255 Hebrew, 1256 Arabic, 1257 Baltic, 932 Japanese, 936/950 Chinese,
// 949 Korean, 1252 for every other language.
int DefaultAnsiCodePage();
// Text to and from the bytes of a Windows code page. A character the page lacks becomes "?";
// a byte sequence the page does not define becomes U+FFFD (single-byte pages: the byte's
// Latin-1 character, as the platform maps the unused bytes of 1252).
QByteArray UnicodeToCodePage(const QString& text, int codePage);
QString CodePageToUnicode(const QByteArray& bytes, int codePage);

// Standard-alphabet Base64 with "=" padding. Blanks and control characters are ignored; false
// when the rest is not a multiple of 4 long or holds a character outside the alphabet.
bool TryDecodeBase64(const QString& text, QByteArray& bytes);

// The encoding a byte-order mark at the start of the bytes selects, and the mark's length.
enum class TBomEncoding { None, Utf8, Utf16LE, Utf16BE };
TBomEncoding DetectBomEncoding(const QByteArray& bytes, int& bomLength);
// True when all of the bytes are well-formed UTF-8 (no overlong forms, surrogates or sequences
// cut off at the end).
bool IsValidUtf8(const QByteArray& bytes);
// The bytes after the mark as text of a Unicode encoding; malformed sequences become U+FFFD.
QString DecodeUnicode(const QByteArray& bytes, TBomEncoding encoding, int bomLength);

// Splits a text into lines at CR LF, LF and CR. A line end at the very end makes no empty last
// line; an empty text has no lines.
QStringList SplitLines(const QString& text);

} // namespace Internal
