/*
 * Parses and formats numbers, sizes, times and rectangles as text. Float parsing is tolerant:
 * TolerantFloatText passes the text through FoldDigits, settles on one decimal separator and
 * rewrites it as the FormatSettings one, and TryTextToFloat then checks a strict grammar before
 * std::from_chars converts it. Float formatting builds decimal digit strings with std::to_chars
 * and rounds them by hand, so the C library's locale never enters. The separators come from
 * FormatSettings() on each call. InitNumberConversions routes TVariant's float-from-string
 * conversion through the tolerant parse.
 */
#include "Units/NumberConversions.h"

#include "Platform/Rtl/FormatSettings.h"
#include "Platform/Rtl/Variant.h"
#include "Units/FileUtils.h"
#include "Units/TextUtils.h"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <limits>

namespace {
// Only ASCII '0'..'9', so TryTextToFloat rejects other digits unless the text was folded first.
bool IsDecimal(QChar c) { return c >= u'0' && c <= u'9'; }

// The message quotes the caller's original text, not the folded literal that failed.
[[noreturn]] void NotAnInteger(const QString& text)
{
    throw EConvertError(QStringLiteral("'%1' is not a valid integer value").arg(text));
}

// The variant's hook has no locale or flags and answers true or false.
bool VariantFloatFromStr(const QString& text, double& value) { return VarR8FromStrTolerant(text, 0, 0, value) == VAR_OK; }
} // namespace

// Installs VariantFloatFromStr as TVariant's hook, so variant string-to-double conversions follow
// the tolerant rules below.
void InitNumberConversions() { TVariant::SetFloatFromStrHook(&VariantFloatFromStr); }

// Both unnamed flags are ignored; on failure value is left untouched and VAR_TYPEMISMATCH is
// returned.
int32_t VarR8FromStrTolerant(const QString& text, uint32_t, uint32_t, double& value)
{
    double parsed = 0;
    if (!TryStrToFloatTolerant(text, parsed))
        return VAR_TYPEMISMATCH;
    value = parsed;
    return VAR_OK;
}

// Same as the double version, but out-of-range magnitudes also fail, via TryStrToSingleTolerant.
int32_t VarR4FromStrTolerant(const QString& text, uint32_t, uint32_t, float& value)
{
    float parsed = 0;
    if (!TryStrToSingleTolerant(text, parsed))
        return VAR_TYPEMISMATCH;
    value = parsed;
    return VAR_OK;
}

// An empty text yields 0 without an error. A text IsIntegerString accepts is parsed as it stands;
// any other text is passed through FoldDigits first.
int64_t StrToIntFolded(const QString& text)
{
    if (text.isEmpty())
        return 0;
    const QString literal = IsIntegerString(text) ? text : FoldDigits(text);
    int64_t value = 0;
    if (!TryStrToInt64Ex(literal, value))
        NotAnInteger(text);
    return value;
}

// Only a text IsIntegerString rejects yields the default; one it accepts but TryStrToInt64Ex
// rejects raises EConvertError.
int64_t StrToIntDefFolded(const QString& text, int64_t defaultValue)
{
    if (!IsIntegerString(text))
        return defaultValue;
    int64_t value = 0;
    if (!TryStrToInt64Ex(text, value))
        NotAnInteger(text);
    return value;
}

// Accepts trimmed text of the form [sign] digits [separator digits] [e|E [sign] digits], with at
// least one mantissa digit and nothing left over. "-1,5E+3" with ',' as separator becomes
// "-1.5e+3", giving -1500. ".5" and "5." pass; "1e" and "." fail.
bool TryTextToFloat(const QString& text, double& value, QChar decimalSeparator)
{
    const QString t = text.trimmed();
    std::string ascii;
    ascii.reserve(size_t(t.size()));
    qsizetype i = 0;
    if (i < t.size() && (t[i] == u'+' || t[i] == u'-'))
        ascii += char(t[i++].unicode());
    int mantissaDigits = 0;
    for (; i < t.size() && IsDecimal(t[i]); ++i, ++mantissaDigits)
        ascii += char(t[i].unicode());
    // Only the given separator counts; with ',' as separator, a '.' stops the scan and the text
    // fails the check at the end.
    if (i < t.size() && t[i] == decimalSeparator) {
        ascii += '.';
        for (++i; i < t.size() && IsDecimal(t[i]); ++i, ++mantissaDigits)
            ascii += char(t[i].unicode());
    }
    if (mantissaDigits == 0)
        return false;
    if (i < t.size() && (t[i] == u'e' || t[i] == u'E')) {
        ascii += 'e';
        ++i;
        if (i < t.size() && (t[i] == u'+' || t[i] == u'-'))
            ascii += char(t[i++].unicode());
        int exponentDigits = 0;
        for (; i < t.size() && IsDecimal(t[i]); ++i, ++exponentDigits)
            ascii += char(t[i].unicode());
        if (exponentDigits == 0)
            return false;
    }
    if (i != t.size())
        return false;
    // from_chars takes no leading '+', so it is skipped. ascii is not empty here because a
    // mantissa digit was required.
    const char* first = ascii.data() + (ascii[0] == '+' ? 1 : 0);
    double parsed = 0;
    const auto [end, error] = std::from_chars(first, ascii.data() + ascii.size(), parsed);
    // A result beyond the double range fails here, through from_chars' error or the finiteness
    // test, so "1e400" is rejected.
    if (error != std::errc() || end != ascii.data() + ascii.size() || !std::isfinite(parsed))
        return false;
    value = parsed;
    return true;
}

namespace {
// Steps 1 to 6 of the tolerant parse: the text with one decimal separator at most, the default one.
QString TolerantFloatText(const QString& text, bool dropRepeated)
{
    // With dropRepeated, a separator that occurs more than once is taken as grouping and removed:
    // "1.234.567" becomes "1234567". Without it, that text keeps both dots and fails to parse.
    QString t = FoldDigits(text);
    if (dropRepeated) {
        if (t.count(u'.') > 1)
            t.remove(u'.');
        if (t.count(u',') > 1)
            t.remove(u',');
    }
    // Positions from 1, 0 when absent, compared as the rule is written.
    const qsizetype pd = t.indexOf(u'.') + 1;
    const qsizetype pc = t.indexOf(u',') + 1;
    // When both separators remain, every copy of the one that comes first is removed: "1.234,5"
    // becomes "1234,5" and "1,234.5" becomes "1234.5". A position of 0 means absent, so a lone
    // separator is never removed.
    if (pd < pc)
        t.remove(u'.');
    if (pc < pd)
        t.remove(u',');
    // The separator that survives is rewritten as the locale's, which is the one TryTextToFloat is
    // told to expect.
    const QChar decimal = FormatSettings().DecimalSeparator;
    for (QChar& c : t) {
        if (c == u'.' || c == u',')
            c = decimal;
    }
    return t;
}
} // namespace

// Does not drop repeated separators, unlike TryStrToFloatTolerant; a failure raises EConvertError
// quoting the original text.
double StrToFloatTolerant(const QString& text)
{
    double value = 0;
    if (!TryTextToFloat(TolerantFloatText(text, false), value, FormatSettings().DecimalSeparator))
        throw EConvertError(QStringLiteral("'%1' is not a valid floating point value").arg(text));
    return value;
}

double StrToFloatDefTolerant(const QString& text, double defaultValue)
{
    double value = 0;
    return TryStrToFloatTolerant(text, value) ? value : defaultValue;
}

bool TryStrToFloatTolerant(const QString& text, double& value)
{
    return TryTextToFloat(TolerantFloatText(text, true), value, FormatSettings().DecimalSeparator);
}

// Magnitudes above the largest float fail instead of becoming infinite; smaller values are
// narrowed from the double.
bool TryStrToSingleTolerant(const QString& text, float& value)
{
    double wide = 0;
    if (!TryStrToFloatTolerant(text, wide) || std::fabs(wide) > double(std::numeric_limits<float>::max()))
        return false;
    value = float(wide);
    return true;
}

QString IntToStrEx(int64_t value) { return QString::number(value); }

namespace {
// The significant digits (trailing zeros dropped) and decimal exponent of |value| rounded to
// `precision` digits: value = 0.d1d2d3... * 10^(exponent + 1).
void SignificantDigits(double value, int precision, std::string& digits, int& exponent)
{
    // to_chars, not printf: the C library's decimal point follows the user's locale once the
    // application object has set it ("2,5e+00" under a German locale).
    char buffer[64];
    // A fraction of precision - 1 digits in scientific form gives exactly precision significant
    // digits: 2.5 with precision 15 yields "2.50000000000000e+00", so digits "2" and exponent 0.
    const auto end = std::to_chars(buffer, buffer + sizeof buffer, std::fabs(value), std::chars_format::scientific,
                                   precision - 1).ptr;
    const std::string s(buffer, end);
    const size_t e = s.find('e');
    digits.clear();
    // Collects the mantissa digits up to the 'e', skipping the '.'.
    for (size_t i = 0; i < e; ++i) {
        if (s[i] >= '0' && s[i] <= '9')
            digits += s[i];
    }
    exponent = std::atoi(s.c_str() + e + 1);
    // At least one digit is kept, so zero comes out as "0".
    while (digits.size() > 1 && digits.back() == '0')
        digits.pop_back();
}

// The decimal digits of |value| to 17 significant places (enough to tell every double apart),
// trailing zeros dropped; exponent is the power of ten of the first digit.
std::string ExactDigits(double value, int& exponent)
{
    std::string digits;
    SignificantDigits(value, 17, digits, exponent);
    return digits;
}

// Rounds a digit string (first digit at 10^exponent) to `keep` digits, half away from zero.
// A carry out of the first digit prepends "1" and raises the exponent.
void RoundDigitsHalfUp(std::string& digits, int& exponent, int keep)
{
    // Only the first dropped digit decides: "1249" kept to 2 gives "12", while "1995" kept to 3
    // gives "200". A carry through all nines, as in "999" kept to 2, gives "100" with the exponent
    // one higher.
    if (keep < 0 || int(digits.size()) <= keep)
        return;
    const bool up = digits[size_t(keep)] >= '5';
    digits.resize(size_t(keep));
    if (!up)
        return;
    int i = keep - 1;
    while (i >= 0 && digits[size_t(i)] == '9') {
        digits[size_t(i)] = '0';
        --i;
    }
    if (i >= 0) {
        ++digits[size_t(i)];
    } else {
        digits.insert(0, 1, '1');
        ++exponent;
    }
}

QString SpecialValueText(double value)
{
    // NaN is tested first because it fails both comparisons that separate INF from -INF.
    if (std::isnan(value))
        return QStringLiteral("NAN");
    return value > 0 ? QStringLiteral("INF") : QStringLiteral("-INF");
}

QString GeneralFormat(double value, int precision)
{
    if (!std::isfinite(value))
        return SpecialValueText(value);
    if (value == 0)
        return QStringLiteral("0");
    std::string digits;
    int exponent = 0;
    SignificantDigits(value, precision, digits, exponent);
    const QChar decimal = FormatSettings().DecimalSeparator;
    QString text = value < 0 ? QStringLiteral("-") : QString();
    // The test uses the exponent after rounding: 999.96 at precision 3 rounds to digits "1",
    // exponent 3, giving "1E3". Values below 0.00001 also take this form: 0.000001 gives "1E-6".
    if (exponent >= precision || std::fabs(value) < 0.00001) {
        text += QChar(digits[0]);
        if (digits.size() > 1)
            text += decimal + QString::fromLatin1(digits.substr(1));
        return text + u'E' + QString::number(exponent);
    }
    // For 0.05 the digits are "5" with exponent -2, giving "0" + separator + one zero + "5".
    if (exponent < 0) {
        text += u'0';
        text += decimal;
        text += QString(-exponent - 1, u'0') + QString::fromLatin1(digits);
        return text;
    }
    // 1200 has digits "12" and 4 whole places, so two zeros are appended; 12.5 splits "125" after
    // two digits.
    const int whole = exponent + 1;
    if (int(digits.size()) <= whole) {
        text += QString::fromLatin1(digits) + QString(whole - int(digits.size()), u'0');
    } else {
        text += QString::fromLatin1(digits.substr(0, size_t(whole)));
        text += decimal;
        text += QString::fromLatin1(digits.substr(size_t(whole)));
    }
    return text;
}
} // namespace

// Fifteen significant digits in general format, so 0.1 prints as "0.1" although its double is not
// exact.
QString FloatToStrInvariant(double value) { return GeneralFormat(value, 15); }

QString FloatToStrFInvariant(double value, int precision, int digits, bool trimZeros, bool grouped)
{
    precision = std::clamp(precision, 1, 18);
    digits = std::clamp(digits, 0, 18);
    if (!std::isfinite(value))
        return SpecialValueText(value);
    std::string significant;
    int exponent = 0;
    SignificantDigits(value, precision, significant, exponent);
    // A value with more whole digits than precision falls back to the general, scientific form.
    if (value != 0 && exponent >= precision)
        return GeneralFormat(value, precision);   // too many whole digits: scientific, as the library does
    // Round to `precision` significant digits first, then to `digits` decimals, both times half
    // away from zero on the decimal digits, as the run-time library's formatting does (so 0.15
    // with one decimal is "0.2", although the double lies just below 0.15).
    std::string d = ExactDigits(value, exponent);
    RoundDigitsHalfUp(d, exponent, precision);
    int wholeDigits = exponent + 1;
    // Values below 1 are padded with leading zeros so that index 0 is the units digit: 0.05
    // becomes "005…", and two decimals then keep "005", which prints as "0.05".
    if (wholeDigits <= 0) {
        d.insert(0, size_t(1 - wholeDigits), '0');
        exponent = 0;
        wholeDigits = 1;
    }
    // This rounding can carry into a new whole digit: 9.96 with one decimal becomes "100" with
    // exponent 1, which is why wholeDigits is computed again before "10.0" is built.
    RoundDigitsHalfUp(d, exponent, wholeDigits + digits);
    wholeDigits = exponent + 1;
    // Exact values run out of digits: 2.5 with three decimals is padded from "25" to "2500".
    if (int(d.size()) < wholeDigits + digits)
        d.append(size_t(wholeDigits + digits) - d.size(), '0');
    std::string wholeText = d.substr(0, size_t(wholeDigits));
    while (wholeText.size() > 1 && wholeText[0] == '0')
        wholeText.erase(0, 1);
    QString fixed = QString::fromLatin1(((value < 0 ? "-" : "") + wholeText).c_str());
    if (digits > 0)
        fixed += u'.' + QString::fromLatin1(d.substr(size_t(wholeDigits), size_t(digits)).c_str());
    // A negative value that rounds to zero loses its sign: -0.001 with two decimals gives "0.00".
    if (fixed == QString::fromLatin1("-0") || (fixed.startsWith(u'-') && fixed.mid(1).remove(u'0').remove(u'.').isEmpty()))
        fixed.remove(0, 1);   // no "-0.00"
    const TFormatSettings& settings = FormatSettings();
    // fixed always uses '.' internally; it is split here so the locale's separators can be put in.
    const qsizetype point = fixed.indexOf(u'.');
    QString whole = point < 0 ? fixed : fixed.left(point);
    const QString fraction = point < 0 ? QString() : fixed.mid(point + 1);
    if (grouped) {
        const qsizetype signLength = whole.startsWith(u'-') ? 1 : 0;
        // Separators go in every three digits from the right, never before the sign: "-1234567"
        // becomes "-1,234,567" when ',' is the thousand separator.
        for (qsizetype at = whole.size() - 3; at > signLength; at -= 3)
            whole.insert(at, settings.ThousandSeparator);
    }
    QString text = whole;
    if (digits > 0)
        text += settings.DecimalSeparator + fraction;
    if (trimZeros && text.contains(settings.DecimalSeparator)) {
        // At most digits + 1 characters are chopped, so only the fraction and its separator can
        // go: "10.00" loses "00" and ".", then stops before the whole part's "0".
        for (int walked = 0; walked < digits + 1 && !text.isEmpty(); ++walked) {
            const QChar c = text.back();
            if (c != u'0' && c != u'.' && c != u',' && c != settings.DecimalSeparator)
                break;
            text.chop(1);
        }
    }
    return text;
}

QString SizeToStr(int64_t size)
{
    // Negative sizes also take this branch.
    if (size <= 1023)
        return QString::number(size) + QStringLiteral(" bytes");
    static const char* const units[] = {" KB", " MB", " GB", " TB", " PB", " EB"};
    int unit = 5;
    // Picks the largest unit in which the size still reaches 1: 1536 bytes gives unit 0 (KB) and v
    // = 1536, and 20971520 gives unit 1 (MB) and v = 20480. v counts the next smaller unit, so the
    // figure below divides it by 1024 once more.
    for (int power = 1; power <= 5; ++power) {
        if ((size >> (10 * power)) <= 1023) {
            unit = power - 1;
            break;
        }
    }
    const int64_t v = size >> (10 * unit);   // Size div 1024^(power - 1)
    const QChar decimal = FormatSettings().DecimalSeparator;
    QString number;
    // Digits are truncated, not rounded: v = 1536 gives 150 hundredths, so "1.50 KB"; v = 20480
    // gives 200 tenths, so "20.0 MB"; larger values print whole.
    if (v < 10 * 1024) {
        const int64_t hundredths = v * 100 / 1024;
        number = QString::number(hundredths / 100) + decimal + QString::number(hundredths % 100).rightJustified(2, u'0');
    } else if (v < 100 * 1024) {
        const int64_t tenths = v * 10 / 1024;
        number = QString::number(tenths / 10) + decimal + QString::number(tenths % 10);
    } else {
        number = QString::number(v / 1024);
    }
    return number + QLatin1String(units[unit]);
}

QString FileSizeText(const QString& fileName) { return SizeToStr(FileSizeByName(fileName)); }

uint16_t EnsureRangeWord(uint16_t value, uint16_t min, uint16_t max)
{
    // std::clamp requires min <= max, so the assertion guards its precondition.
    RtlAssert(min <= max);
    return std::clamp(value, min, max);
}

int32_t IndexFromPos(int32_t pos, int32_t offset, int32_t itemSize, int32_t minIndex)
{
    if (itemSize == 0)
        throw EDivByZero(QStringLiteral("Division by zero"));
    int64_t d = int64_t(pos) - offset;
    // Subtracting one item size before the truncating division moves positions before offset to
    // lower indexes: pos 5, offset 10 and itemSize 4 give d = -9 and index -2, which minIndex may
    // then raise.
    if (d < 0)
        d -= itemSize;
    // 64-bit arithmetic: coordinates far apart would wrap in 32 bits; an index beyond the 32-bit
    // range is the last one it can name.
    const int64_t index = std::max<int64_t>(d / itemSize, minIndex);
    return int32_t(std::min<int64_t>(index, std::numeric_limits<int32_t>::max()));
}

// The result takes the sign of a: FloatMod(-7, 3) is -7 - 3 * -2 = -1. b = 0 gives NaN.
double FloatMod(double a, double b) { return a - b * std::trunc(a / b); }

// Compares element by element; the first difference decides, and equal-length input is asserted.
int CompareIntArrays(const std::vector<int32_t>& a, const std::vector<int32_t>& b)
{
    RtlAssert(a.size() == b.size());
    for (size_t i = 0; i < a.size(); ++i) {
        if (a[i] != b[i])
            return a[i] < b[i] ? -1 : 1;
    }
    return 0;
}

int CompareSingleArrays(const std::vector<float>& a, const std::vector<float>& b)
{
    RtlAssert(a.size() == b.size());
    for (size_t i = 0; i < a.size(); ++i) {
        const double x = a[i], y = b[i];
        // The tolerance is 0.0001, or 0.0001 times the smaller magnitude when that is larger: 1000
        // and 1000.05 differ by less than 0.1 and count as equal.
        const double tolerance = std::max(0.0001, 0.0001 * std::min(std::fabs(x), std::fabs(y)));
        if (std::fabs(x - y) > tolerance)
            return x < y ? -1 : 1;
    }
    return 0;
}

namespace {
constexpr double MSecsPerDay = 86400000.0;

// Pads to at least two digits; longer numbers such as 100 stay whole.
QString TwoDigits(int64_t value) { return QString::number(value).rightJustified(2, u'0'); }

// Date-time values the texts can show: finite, and in milliseconds within 64 bits (some
// 290,000 years); anything else would come out as a wrapped, wrong number.
void CheckDateTime(double value)
{
    if (!std::isfinite(value) || std::fabs(value) >= 1e8)
        throw EConvertError(QStringLiteral("%1 is not a valid date and time value").arg(value));
}
} // namespace

QString TimeToStrHMS(double time)
{
    CheckDateTime(time);
    const double fraction = std::fabs(time - std::trunc(time));
    // Only the fraction of the day counts, with the sign dropped: 0.5 gives 43200000 ms, so
    // "12:00:00". The modulo turns a fraction that rounds up to a full day into 0:00:00.
    const int64_t ms = std::llround(fraction * MSecsPerDay) % int64_t(MSecsPerDay);
    const int64_t seconds = ms / 1000;
    return QString::number(seconds / 3600) + u':' + TwoDigits((seconds / 60) % 60) + u':' + TwoDigits(seconds % 60);
}

QString DurationToStr(double duration)
{
    CheckDateTime(duration);
    // Whole days add to the hours, so 1.5 gives 129600 seconds, "36:00:00". The time is rounded to
    // milliseconds, then truncated to seconds.
    const int64_t seconds = std::llround(std::fabs(duration) * MSecsPerDay) / 1000;
    const QChar separator = FormatSettings().TimeSeparator;
    const QString text = TwoDigits(seconds / 3600) + separator + TwoDigits((seconds / 60) % 60) + separator + TwoDigits(seconds % 60);
    return duration < 0 ? u'-' + text : text;
}

QString RectToStr(const QRect& rect)
{
    // Writes QRect's right() and bottom(), which setCoords in StrToRect takes back, so the text
    // converts back to the same rectangle.
    return QStringLiteral("%1, %2, %3, %4").arg(rect.left()).arg(rect.top()).arg(rect.right()).arg(rect.bottom());
}

QRect StrToRect(const QString& text)
{
    QString rest = text;
    rest.remove(u' ');
    int32_t values[4] = {0, 0, 0, 0};
    // A part that IsIntegerString rejects leaves its coordinate at 0. A part outside the 32-bit
    // range raises EConvertError.
    for (int32_t& value : values) {
        const QString part = FetchToken(rest, u',');
        if (!IsIntegerString(part))
            continue;
        const int64_t v = StrToIntFolded(part);
        if (v < std::numeric_limits<int32_t>::min() || v > std::numeric_limits<int32_t>::max())
            NotAnInteger(part);
        value = int32_t(v);
    }
    QRect rect;
    rect.setCoords(values[0], values[1], values[2], values[3]);
    return rect;
}
