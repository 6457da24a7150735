// Text encodings: which encoding a stream or file holds (byte-order mark, else a default),
// whether bytes are valid UTF-8, loading lines with the detected encoding, and the conversion
// between texts and Windows code pages (through the C library's iconv).
//
// Encodings are Windows code-page numbers. Stateless and reentrant.
#pragma once

#include "Platform/Rtl/Exceptions.h"

#include <QByteArray>
#include <QLocale>
#include <QString>
#include <QStringList>
#include <cstdint>

class TStream;
class TStrings;

namespace CodePage {
constexpr uint32_t UTF16LE = 1200;
constexpr uint32_t UTF16BE = 1201;
constexpr uint32_t Windows1252 = 1252;
constexpr uint32_t UTF8 = 65001;
} // namespace CodePage

// A code page that iconv does not know.
QV_DECLARE_EXCEPTION(EEncodingError, Exception);

// The Windows code page of a language (1250 Central European, 1251 Cyrillic, 1253 Greek, 1254
// Turkish, 1255 Hebrew, 1256 Arabic, 1257 Baltic, 1258 Vietnamese, 874 Thai, 932 Japanese, 936/950
// Chinese by script, 949 Korean); 1252 for every language without one of its own.
uint32_t CodePageOfLocale(const QLocale& locale);
// The default text code page: that of the user's locale.
uint32_t DefaultTextCodePage();

// The encoding named by a byte-order mark within the next 10 bytes (UTF-8, UTF-16 LE/BE), else
// DefaultTextCodePage(). The stream's position is restored.
uint32_t DetectStreamEncoding(TStream& stream);
// The same for a file (opened for reading); a file that cannot be opened raises EFOpenError.
uint32_t DetectFileEncoding(const QString& fileName);
// Length of the byte-order mark that `bytes` begin with for `codePage` (0 when none).
int PreambleLength(const QByteArray& bytes, uint32_t codePage);

// Valid UTF-8 up to the first zero byte (shortest forms only, no surrogates, at most U+10FFFF);
// an empty buffer is not.
bool IsUTF8Bytes(const QByteArray& bytes);
// IsUTF8Bytes of everything from the position to the end; the position is restored.
bool IsStreamUTF8(TStream& stream);

// Bytes of a code page as text. Bytes a single-byte code page leaves undefined become the
// code point of the same value (as Windows maps them); invalid multi-byte sequences U+FFFD.
QString DecodeText(const QByteArray& bytes, uint32_t codePage);
// Text in a code page, without byte-order mark; characters it cannot hold become "?".
QByteArray EncodeText(const QString& text, uint32_t codePage);

// Splits text into lines at CR LF, LF or CR; a final line end adds no empty line.
QStringList SplitTextLines(const QString& text);

// Lines of the stream from its position (which ends at the end): with the byte-order mark's
// encoding, else Windows-1252. Replaces the content of `strings`.
void LoadStringsDetectEncoding(QStringList& strings, TStream& stream);
void LoadStringsFromFileDetectEncoding(QStringList& strings, const QString& fileName);
// The same into a string list of the run-time library (its objects are dropped with its lines).
void LoadStringsDetectEncoding(TStrings& strings, TStream& stream);
void LoadStringsFromFileDetectEncoding(TStrings& strings, const QString& fileName);
// The stream's lines (byte-order mark honoured, else the default text code page), each ended by
// a line feed.
QString StreamToText(TStream& stream);
