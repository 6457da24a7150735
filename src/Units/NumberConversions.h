// Number, size and date conversions: tolerant parsing of integers (digits of other scripts)
// and floats ("." or "," as the decimal separator), float, file-size, duration and time texts,
// rectangles as text and small numeric helpers.
//
// "The default format settings" are FormatSettings() (Platform/Rtl). Date-time values are days
// since 1899-12-30 as doubles. All functions are reentrant.
#pragma once

#include "Compat/Graphics/NumberReaders.h"

#include "Platform/Rtl/Exceptions.h"

#include <QRect>
#include <QString>
#include <cstdint>
#include <vector>

QV_DECLARE_EXCEPTION(EDivByZero, Exception);   // "Division by zero"

// Installs the tolerant text-to-float conversion of string variants (TVariant::AsDouble goes
// through VarR8FromStrTolerant). Called once at start-up, before threads run; never undone.
void InitNumberConversions();

// The variant conversions of a text to a 64-bit and a 32-bit float: TryStrToFloatTolerant
// (TryStrToSingleTolerant); the locale identifier and the flags are ignored. 0 (S_OK) on
// success, 0x80020005 (DISP_E_TYPEMISMATCH) on failure, leaving `value` as it was.
constexpr int32_t VAR_OK = 0;
constexpr int32_t VAR_TYPEMISMATCH = int32_t(0x80020005);
int32_t VarR8FromStrTolerant(const QString& text, uint32_t lcid, uint32_t flags, double& value);
int32_t VarR4FromStrTolerant(const QString& text, uint32_t lcid, uint32_t flags, float& value);

// 0 for an empty text; a text that is no literal is digit-folded first; raises EConvertError
// "'%s' is not a valid integer value".
int64_t StrToIntFolded(const QString& text);
// The value when IsIntegerString accepts the text, else defaultValue. A literal beyond 64 bits
// raises EConvertError.
int64_t StrToIntDefFolded(const QString& text, int64_t defaultValue);

// Tolerant float parsing: "." and "," both read as the decimal separator, the one that comes
// later in the text wins and the other is a thousands separator.
double StrToFloatTolerant(const QString& text);   // raises EConvertError
double StrToFloatDefTolerant(const QString& text, double defaultValue);
bool TryStrToFloatTolerant(const QString& text, double& value);
bool TryStrToSingleTolerant(const QString& text, float& value);
// The conversion of the default format settings itself: blanks around, sign, digits, the decimal
// separator, an exponent. No thousands separators.
bool TryTextToFloat(const QString& text, double& value, QChar decimalSeparator);

QString IntToStrEx(int64_t value);
// General format with up to 15 significant digits and the default decimal separator.
QString FloatToStrInvariant(double value);
// Fixed (or, grouped, number) format with `digits` decimals after rounding to `precision`
// significant digits; trimZeros drops trailing zeros and a bare decimal separator.
QString FloatToStrFInvariant(double value, int precision, int digits, bool trimZeros, bool grouped);

// File-size text in units of 1024 ("1023 bytes", "1.50 KB", "10.0 MB", "512 GB").
QString SizeToStr(int64_t size);
// SizeToStr of FileSizeByName: a missing file reads "-1 bytes".
QString FileSizeText(const QString& fileName);

uint16_t EnsureRangeWord(uint16_t value, uint16_t min, uint16_t max);   // min > max: EAssertionFailed
// Index of the item under pos; computed in 64 bits, an index past the 32-bit range saturates.
int32_t IndexFromPos(int32_t pos, int32_t offset, int32_t itemSize, int32_t minIndex);
double FloatMod(double a, double b);   // remainder with the sign of a
int CompareIntArrays(const std::vector<int32_t>& a, const std::vector<int32_t>& b);
int CompareSingleArrays(const std::vector<float>& a, const std::vector<float>& b);

// Time of day "7:05:09" (literal ":"). Both texts raise EConvertError for a value that is not
// finite or lies beyond 10^8 days.
QString TimeToStrHMS(double time);
// Whole hours (not wrapped at 24), minutes, seconds with at least two digits, joined by the
// default time separator; a negative duration gets one "-".
QString DurationToStr(double duration);

QString RectToStr(const QRect& rect);   // "Left, Top, Right, Bottom"
QRect StrToRect(const QString& text);   // parts that are no integer give 0
