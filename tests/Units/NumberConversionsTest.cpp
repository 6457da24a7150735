/*
 * Checks the number and text conversions: which strings count as integer literals, integer parsing
 * that also folds other scripts' decimal digits, and float parsing that accepts either separator.
 * It also checks invariant float formatting, size, duration and time texts, rectangles and small
 * helpers. TFormatGuard swaps the process-wide format settings for one test and puts them back, so
 * each test sets its separators explicitly. Python's int() serves as an outside reference for
 * folded digits, and the last two tests run under a German C library locale to show that none of
 * these texts follow it.
 */
#include "Units/NumberConversions.h"

#include "Platform/Rtl/FormatSettings.h"
#include "Platform/Rtl/GermanLocale.h"
#include "Platform/Rtl/Variant.h"
#include "Units/LinkMaps.h"
#include "Units/MachReader.h"
#include "Units/TextEncodings.h"
#include "Units/TextUtils.h"
#include "UnitsTestSupport.h"

#include <QTemporaryDir>
#include <cmath>

#include <gtest/gtest.h>

namespace {

// Sets the default format settings for one test and restores them.
class TFormatGuard {
public:
    // The whole settings object is copied before any field changes, so the destructor restores
    // every field, not only these three. Guards nest: a later one is destroyed first and restores
    // what the earlier one set.
    TFormatGuard(QChar decimal, QChar thousand, QChar time = u':') : FSaved(FormatSettings())
    {
        FormatSettings().DecimalSeparator = decimal;
        FormatSettings().ThousandSeparator = thousand;
        FormatSettings().TimeSeparator = time;
    }
    ~TFormatGuard() { FormatSettings() = FSaved; }

private:
    TFormatSettings FSaved;
};

// Wraps a UTF-16 literal as a QString for the tables below.
QString U(const char16_t* text) { return QString::fromUtf16(text); }

TEST(NumberConversionsTest, IntegerLiterals)
{
    // IsIntegerString wants an optional sign and ASCII decimal digits, or "$" and hex digits. A
    // sign before "$", spaces and other scripts' digits are refused, though StrToIntFolded below
    // accepts some of these.
    const struct {
        const char16_t* Text;
        bool Literal;
    } cases[] = {
        {u"-12", true}, {u"+7", true}, {u"$1F", true}, {u"$ff", true}, {u"0", true},
        {u"99999999999999999999", true},   // no length limit: the conversion decides
        {u"0x1F", false},                  // hexadecimal literals begin with "$"
        {u"", false}, {u"+", false}, {u"-", false}, {u"$", false}, {u"1-2", false}, {u"-$5", false},
        {u"12a", false}, {u" 12", false}, {u"$1G", false}, {u"\u0661\u0662", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(IsIntegerString(U(c.Text)), c.Literal) << QString::fromUtf16(c.Text).toStdString();
}

TEST(NumberConversionsTest, IntegerConversions)
{
    // Folding accepts more than IsIntegerString does: an empty text is 0, "0x" works like "$", a
    // sign may precede "$", and other scripts' digits count as their decimal values.
    const struct {
        const char16_t* Text;
        int64_t Value;
    } folded[] = {
        {u"", 0}, {u"-12", -12}, {u"$1F", 31}, {u"0x1F", 31}, {u"-$10", -16},
        {u"\u0661\u0662", 12}, {u"\u06F3\u06F4", 34}, {u"\u096F\u0966", 90}, {u"-\u0BE7", -1}, {u"\u0C68", 2},
        {u"9223372036854775807", INT64_MAX}, {u"-9223372036854775808", INT64_MIN}, {u"$FFFFFFFFFFFFFFFF", -1},
    };
    // Hex takes all 64 bits as a two's complement pattern, so sixteen F's give -1. Decimal must
    // fit: one past INT64_MAX fails.
    for (const auto& c : folded)
        EXPECT_EQ(StrToIntFolded(U(c.Text)), c.Value) << QString::fromUtf16(c.Text).toStdString();

    // Seventeen hex digits no longer fit 64 bits; every refusal carries the same message with the
    // text quoted.
    for (const char16_t* bad : {u"12a", u"9223372036854775808", u"$", u"1.5", u" 1", u"$10000000000000000"}) {
        try {
            StrToIntFolded(U(bad));
            ADD_FAILURE() << "accepted " << QString::fromUtf16(bad).toStdString();
        } catch (const EConvertError& e) {
            EXPECT_EQ(e.Message(), QStringLiteral("'%1' is not a valid integer value").arg(U(bad)));
        }
    }

    // The Def form neither folds other scripts' digits nor takes "0x", and answers the default for
    // them; an out-of-range number still raises rather than giving the default.
    EXPECT_EQ(StrToIntDefFolded(U(u"\u0661\u0662"), 7), 7);   // other scripts' digits: the default
    EXPECT_EQ(StrToIntDefFolded(QStringLiteral("0x1F"), 7), 7);
    EXPECT_EQ(StrToIntDefFolded(QStringLiteral("$1F"), 7), 31);
    EXPECT_EQ(StrToIntDefFolded(QStringLiteral("-40"), 7), -40);
    EXPECT_THROW(StrToIntDefFolded(QStringLiteral("99999999999999999999"), 7), EConvertError);

    int64_t value = 0;
    // The Ex form accepts an upper-case "0X" and mixed-case digits; a prefix with no digits fails.
    EXPECT_TRUE(TryStrToInt64Ex(QStringLiteral("0X7fffFFFF"), value));
    EXPECT_EQ(value, 0x7FFFFFFF);
    EXPECT_FALSE(TryStrToInt64Ex(QStringLiteral("0x"), value));
}

// Folded digits agree with Python's int(), which reads every script's decimal digits.
TEST(NumberConversionsTest, FoldedDigitsAgreeWithPython)
{
    QStringList texts;
    // Digit i is (i*7+3)%10, which hits each of the ten digits once since 7 and 10 share no
    // factor: 3074185296, plus "-40", all within 64 bits.
    for (char16_t zero : {0x0660, 0x06F0, 0x0966, 0x0BE6, 0x0C66}) {
        QString text;
        for (int i = 0; i < 10; ++i)
            text += QChar(char16_t(zero + (i * 7 + 3) % 10));
        texts << text << QStringLiteral("-") + QChar(char16_t(zero + 4)) + QChar(zero);
    }
    // The script prints int() of each input line.
    const QStringList reference = QString::fromUtf8(RunPython(QStringLiteral(
        "import sys\n"
        "for line in sys.stdin.read().split('\\n'): print(int(line))\n"), texts.join(u'\n').toUtf8())).split(u'\n');
    // The last print ends with a newline, so the split yields at least as many pieces as there are
    // inputs.
    ASSERT_GE(reference.size(), texts.size());
    for (qsizetype i = 0; i < texts.size(); ++i)
        EXPECT_EQ(StrToIntFolded(texts[i]), reference[i].toLongLong()) << texts[i].toStdString();
}

TEST(NumberConversionsTest, TolerantFloats)
{
    TFormatGuard guard(u'.', u',');
    // With both separators present, the last one is the decimal point; with one, it is the decimal
    // point whichever it is. Surrounding spaces, exponents and other scripts' digits are accepted.
    const struct {
        const char16_t* Text;
        double Value;
    } both[] = {
        {u"1.5", 1.5}, {u"1,5", 1.5}, {u"1.234,5", 1234.5}, {u"1,234.5", 1234.5}, {u"-0,25", -0.25},
        {u"  3.0 ", 3.0}, {u"1e3", 1000}, {u"2,5E-2", 0.025}, {u"\u0661,\u0665", 1.5}, {u"\u206E7.5", 7.5},
        {u".5", 0.5}, {u"5.", 5.0}, {u"+4", 4},
    };
    for (const auto& c : both) {
        const QString text = U(c.Text);
        EXPECT_DOUBLE_EQ(StrToFloatTolerant(text), c.Value) << text.toStdString();
        EXPECT_DOUBLE_EQ(StrToFloatDefTolerant(text, -99), c.Value) << text.toStdString();
        double d = 0;
        EXPECT_TRUE(TryStrToFloatTolerant(text, d));
        EXPECT_DOUBLE_EQ(d, c.Value);
        float f = 0;
        EXPECT_TRUE(TryStrToSingleTolerant(text, f));
        // The single-precision form must agree after rounding to float.
        EXPECT_FLOAT_EQ(f, float(c.Value));
    }

    // Repeated separators are thousands separators only in the Def and Try forms.
    EXPECT_DOUBLE_EQ(StrToFloatDefTolerant(QStringLiteral("1.234.567"), 0), 1234567);
    EXPECT_DOUBLE_EQ(StrToFloatDefTolerant(QStringLiteral("1.234.567,8"), 0), 1234567.8);
    EXPECT_DOUBLE_EQ(StrToFloatDefTolerant(QStringLiteral("1,234,567.8"), 0), 1234567.8);
    // The plain form refuses repeated separators of one kind.
    EXPECT_THROW(StrToFloatTolerant(QStringLiteral("1.234.567")), EConvertError);

    // No digits, a dangling exponent, an overflow to infinity or "nan" fail in every form: Def
    // gives its default and Try answers false.
    for (const char16_t* bad : {u"", u"abc", u"1.5x", u"--1", u"e5", u"1e", u"1e999", u"nan", u"."}) {
        EXPECT_THROW(StrToFloatTolerant(U(bad)), EConvertError) << QString::fromUtf16(bad).toStdString();
        EXPECT_EQ(StrToFloatDefTolerant(U(bad), -1.0), -1.0);
        double d = 0;
        EXPECT_FALSE(TryStrToFloatTolerant(U(bad), d));
    }
    float f = 0;
    // 1e300 fits a double but not a float, so the single form refuses it.
    EXPECT_FALSE(TryStrToSingleTolerant(QStringLiteral("1e300"), f));
    try {
        StrToFloatTolerant(QStringLiteral("abc"));
    } catch (const EConvertError& e) {
        // The message quotes the text.
        EXPECT_EQ(e.Message(), QStringLiteral("'abc' is not a valid floating point value"));
    }
}

TEST(NumberConversionsTest, TolerantFloatsWithCommaLocale)
{
    // With "," as the decimal separator, the same texts parse to the same values.
    TFormatGuard guard(u',', u'.');
    EXPECT_DOUBLE_EQ(StrToFloatTolerant(QStringLiteral("1.5")), 1.5);
    EXPECT_DOUBLE_EQ(StrToFloatTolerant(QStringLiteral("1,5")), 1.5);
    EXPECT_DOUBLE_EQ(StrToFloatTolerant(QStringLiteral("1.234,5")), 1234.5);
}

TEST(NumberConversionsTest, StringVariantsConvertTolerantly)
{
    TFormatGuard guard(u'.', u',');
    // After InitNumberConversions, string variants convert tolerantly; the hook is cleared
    // afterwards so later tests see the plain conversion.
    InitNumberConversions();
    EXPECT_DOUBLE_EQ(TVariant(QStringLiteral("1.234,5")).AsDouble(), 1234.5);
    EXPECT_DOUBLE_EQ(TVariant(QStringLiteral("\u0662,5")).AsDouble(), 2.5);
    EXPECT_THROW(TVariant(QStringLiteral("x")).AsDouble(), EConvertError);
    TVariant::SetFloatFromStrHook(nullptr);

    // The conversions behind the hook: S_OK or DISP_E_TYPEMISMATCH, the value untouched on failure.
    double r8 = 7;
    EXPECT_EQ(VarR8FromStrTolerant(QStringLiteral("1.234,5"), 1031, 0, r8), 0);
    EXPECT_DOUBLE_EQ(r8, 1234.5);
    // On failure the output keeps 1234.5 from the previous call.
    EXPECT_EQ(VarR8FromStrTolerant(QStringLiteral("1,2x"), 0, 0, r8), int32_t(0x80020005));
    EXPECT_DOUBLE_EQ(r8, 1234.5);
    float r4 = 7;
    EXPECT_EQ(VarR4FromStrTolerant(QStringLiteral("2,5"), 0, 0, r4), 0);
    EXPECT_FLOAT_EQ(r4, 2.5f);
    EXPECT_EQ(VarR4FromStrTolerant(QStringLiteral("1e39"), 0, 0, r4), int32_t(0x80020005));   // beyond a single
    EXPECT_FLOAT_EQ(r4, 2.5f);
}

TEST(NumberConversionsTest, FloatTexts)
{
    TFormatGuard guard(u'.', u',');
    // Up to 15 significant digits are shown, and trailing zeros and points are dropped. The
    // exponent form starts at 1E15 and below 0.00001. At 15 digits, 0.30000000000000004 becomes
    // 0.3 and 1/3 becomes fifteen 3s.
    const struct {
        double Value;
        const char* Text;
    } general[] = {
        {0, "0"}, {2.5, "2.5"}, {-1234.5, "-1234.5"}, {0.1, "0.1"}, {1.0 / 3, "0.333333333333333"},
        {123456789012345.0, "123456789012345"}, {1e15, "1E15"}, {1.5e20, "1.5E20"}, {0.0001, "0.0001"},
        {0.00001, "0.00001"}, {0.000001, "1E-6"}, {-2.5e-7, "-2.5E-7"}, {100, "100"}, {0.30000000000000004, "0.3"},
    };
    for (const auto& c : general)
        EXPECT_EQ(FloatToStrInvariant(c.Value), QString::fromLatin1(c.Text)) << c.Text;
    // NaN prints as NAN.
    EXPECT_EQ(FloatToStrInvariant(std::nan("")), QStringLiteral("NAN"));

    // After the value come the precision, the decimal places, whether trailing zeros are trimmed
    // and whether thousands are grouped, as the pairs below show.
    EXPECT_EQ(FloatToStrFInvariant(2.5, 15, 3, true, false), QStringLiteral("2.5"));
    EXPECT_EQ(FloatToStrFInvariant(2.5, 15, 3, false, false), QStringLiteral("2.500"));
    EXPECT_EQ(FloatToStrFInvariant(1234.5, 15, 2, true, true), QStringLiteral("1,234.5"));
    EXPECT_EQ(FloatToStrFInvariant(12.5, 15, 3, true, false), QStringLiteral("12.5"));
    EXPECT_EQ(FloatToStrFInvariant(12.0, 15, 3, true, false), QStringLiteral("12"));
    // Halves round away from zero on the decimal digits, after rounding to the precision.
    EXPECT_EQ(FloatToStrFInvariant(12.25, 15, 1, false, false), QStringLiteral("12.3"));
    EXPECT_EQ(FloatToStrFInvariant(0.15, 15, 1, false, false), QStringLiteral("0.2"));
    EXPECT_EQ(FloatToStrFInvariant(9.95, 15, 1, false, false), QStringLiteral("10.0"));
    EXPECT_EQ(FloatToStrFInvariant(-0.05, 15, 1, false, false), QStringLiteral("-0.1"));
    // A result that rounds to zero loses its minus sign.
    EXPECT_EQ(FloatToStrFInvariant(-0.04, 15, 1, false, false), QStringLiteral("0.0"));
    EXPECT_EQ(FloatToStrFInvariant(999.96, 15, 1, false, false), QStringLiteral("1000.0"));
    EXPECT_EQ(FloatToStrFInvariant(0.0, 15, 2, false, false), QStringLiteral("0.00"));
    EXPECT_EQ(FloatToStrFInvariant(10.0, 15, 3, true, false), QStringLiteral("10"));
    EXPECT_EQ(FloatToStrFInvariant(-1234567.891, 15, 2, false, true), QStringLiteral("-1,234,567.89"));
    EXPECT_EQ(FloatToStrFInvariant(1000, 15, 0, true, true), QStringLiteral("1,000")); // no separator: no trim
    EXPECT_EQ(FloatToStrFInvariant(1234.5678, 5, 2, false, false), QStringLiteral("1234.60")); // 5 significant digits first
    EXPECT_EQ(FloatToStrFInvariant(-0.001, 15, 2, false, false), QStringLiteral("0.00"));

    // A second guard switches to "," decimals; the Invariant forms follow FormatSettings, not a
    // fixed ".".
    TFormatGuard comma(u',', u'.');
    EXPECT_EQ(FloatToStrInvariant(2.5), QStringLiteral("2,5"));
    EXPECT_EQ(FloatToStrFInvariant(1234.5, 15, 2, true, true), QStringLiteral("1.234,5"));
}

TEST(NumberConversionsTest, SizeTexts)
{
    TFormatGuard guard(u'.', u',');
    // Below 1024 the bytes are shown as they are. Above that, the unit steps by 1024 and three
    // significant digits are shown, cut rather than rounded: 10239/1024 = 9.999 shows 9.99,
    // 1048575 bytes is 1023.999 KB and shows as 1023 KB, and INT64_MAX shows as 7.99 EB.
    const struct {
        int64_t Size;
        const char* Text;
    } cases[] = {
        {0, "0 bytes"}, {-5, "-5 bytes"}, {1023, "1023 bytes"}, {1024, "1.00 KB"}, {1536, "1.50 KB"},
        {10239, "9.99 KB"}, {10240, "10.0 KB"}, {102399, "99.9 KB"}, {102400, "100 KB"}, {1047552, "1023 KB"},
        {1048575, "1023 KB"}, {1048576, "1.00 MB"}, {1049600, "1.00 MB"}, {1610612736, "1.50 GB"},
        {int64_t(5) << 40, "5.00 TB"}, {int64_t(1) << 50, "1.00 PB"}, {int64_t(1023) << 50, "1023 PB"},
        {int64_t(1) << 60, "1.00 EB"}, {INT64_MAX, "7.99 EB"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(SizeToStr(c.Size), QString::fromLatin1(c.Text)) << c.Size;

    TFormatGuard comma(u',', u'.');
    EXPECT_EQ(SizeToStr(1536), QStringLiteral("1,50 KB"));

    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    WriteTestFile(dir.filePath(QStringLiteral("f.bin")), QByteArray(2048, 'x'));
    // The comma guard is still active, hence "2,00".
    EXPECT_EQ(FileSizeText(dir.filePath(QStringLiteral("f.bin"))), QStringLiteral("2,00 KB"));
    // A missing file is reported as size -1.
    EXPECT_EQ(FileSizeText(dir.filePath(QStringLiteral("missing"))), QStringLiteral("-1 bytes"));
}

TEST(NumberConversionsTest, DurationsAndTimes)
{
    TFormatGuard guard(u'.', u',', u':');
    // Durations and times are days held as doubles; one second is 1/86400 of a day.
    const double second = 1.0 / 86400;
    // Hours do not wrap at 24 (1.5 days is 36 hours), negatives keep their sign, and 59.4 seconds
    // shows as 59.
    const struct {
        double Duration;
        const char* Text;
    } durations[] = {
        {1 + (2 * 3600 + 3 * 60 + 7) * second, "26:03:07"}, {1.5, "36:00:00"}, {-0.5, "-12:00:00"},
        {0, "00:00:00"}, {59.4 * second, "00:00:59"}, {100.0, "2400:00:00"},
    };
    for (const auto& c : durations)
        EXPECT_EQ(DurationToStr(c.Duration), QString::fromLatin1(c.Text)) << c.Text;
    {
        TFormatGuard dots(u',', u'.', u'.');
        // Durations use the TimeSeparator setting.
        EXPECT_EQ(DurationToStr(1.5), QStringLiteral("36.00.00"));
        EXPECT_EQ(TimeToStrHMS((7 * 3600 + 5 * 60 + 9) * second), QStringLiteral("7:05:09")); // literal ":"
    }
    // Only the time of day is kept: 45000.75 is 0.75 of a day, 18:00:00; hours are not padded.
    EXPECT_EQ(TimeToStrHMS(45000.75), QStringLiteral("18:00:00"));
    EXPECT_EQ(TimeToStrHMS(0), QStringLiteral("0:00:00"));
    EXPECT_EQ(TimeToStrHMS(86399 * second), QStringLiteral("23:59:59"));
    // Values whose milliseconds do not fit 64 bits would come out wrapped: a clear error instead.
    for (double bad : {std::nan(""), HUGE_VAL, -HUGE_VAL, 1e20, -1e8}) {
        EXPECT_THROW(DurationToStr(bad), EConvertError) << bad;
        EXPECT_THROW(TimeToStrHMS(bad), EConvertError) << bad;
    }
    // 99999999 days still fits and prints as 2399999976 hours.
    EXPECT_EQ(DurationToStr(99999999.0), QStringLiteral("2399999976:00:00"));
}

TEST(NumberConversionsTest, RectanglesAndHelpers)
{
    // Fields are left, top, right, bottom, joined by ", ".
    EXPECT_EQ(RectToStr(QRect(QPoint(0, 0), QPoint(800, 600))), QStringLiteral("0, 0, 800, 600"));
    // Fields are trimmed and "$" hex is accepted: $20 is 32.
    const QRect r = StrToRect(QStringLiteral(" -5 , 10,$20,x "));
    EXPECT_EQ(r.left(), -5);
    EXPECT_EQ(r.top(), 10);
    EXPECT_EQ(r.right(), 32);
    EXPECT_EQ(r.bottom(), 0);   // "x" is no integer
    // Missing fields stay 0; a number beyond 32 bits raises instead.
    const QRect partial = StrToRect(QStringLiteral("1,2"));
    EXPECT_EQ(partial.right(), 0);
    EXPECT_EQ(partial.bottom(), 0);
    EXPECT_THROW(StrToRect(QStringLiteral("1,2,3,99999999999")), EConvertError);

    // Clamps into [min, max]; a min above the max is an assertion failure.
    EXPECT_EQ(EnsureRangeWord(5, 10, 20), 10);
    EXPECT_EQ(EnsureRangeWord(25, 10, 20), 20);
    EXPECT_THROW(EnsureRangeWord(5, 20, 10), EAssertionFailed);

    EXPECT_EQ(IndexFromPos(5, 10, 20, 0), 0);
    EXPECT_EQ(IndexFromPos(5, 10, 20, -5), -1);
    EXPECT_EQ(IndexFromPos(55, 10, 20, 0), 2);
    // A size of zero raises EDivByZero.
    EXPECT_THROW(IndexFromPos(1, 0, 0, 0), EDivByZero);
    // Coordinates far apart: the difference needs 33 bits and must not wrap.
    EXPECT_EQ(IndexFromPos(INT32_MAX, INT32_MIN, 1, 0), INT32_MAX);
    EXPECT_EQ(IndexFromPos(INT32_MAX, INT32_MIN, 2, 0), INT32_MAX);
    EXPECT_EQ(IndexFromPos(INT32_MIN, INT32_MAX, 1, INT32_MIN), INT32_MIN);
    EXPECT_EQ(IndexFromPos(INT32_MIN, INT32_MAX, 4, 0), 0);

    // The remainder takes the sign of the dividend.
    EXPECT_DOUBLE_EQ(FloatMod(7.5, 2), 1.5);
    EXPECT_DOUBLE_EQ(FloatMod(-7.5, 2), -1.5);
    EXPECT_EQ(CompareIntArrays({1, 2, 3}, {1, 2, 3}), 0);
    // Arrays compare element by element; arrays of different length are an assertion failure.
    EXPECT_EQ(CompareIntArrays({1, 5}, {1, 2}), 1);
    EXPECT_THROW(CompareIntArrays({1}, {1, 2}), EAssertionFailed);
    // The tolerance is not a fixed amount: 1000 and 1000.09 count as equal, 1 and 1.001 do not.
    EXPECT_EQ(CompareSingleArrays({1.0f, 1000.0f}, {1.00005f, 1000.09f}), 0);
    EXPECT_EQ(CompareSingleArrays({1.0f}, {1.001f}), -1);
    // INT64_MIN has no positive int64 counterpart, yet it prints in full.
    EXPECT_EQ(IntToStrEx(INT64_MIN), QStringLiteral("-9223372036854775808"));
}

} // namespace

// The application object hands the user's locale to the C library; number texts of files and
// settings keep "." whatever it is.
TEST(NumberConversionsTest, FloatTextsIgnoreTheCLibraryLocale)
{
    QTemporaryDir dir;
    // A null locale means none was found and none could be built in the temporary directory.
    locale_t german = GermanLocale(dir);
    if (!german)
        GTEST_SKIP() << "no German locale and no localedef to make one";
    TFormatGuard guard(u'.', u',');
    // uselocale switches only this thread's C library locale; the previous one is restored and the
    // German one freed at the end.
    const locale_t previous = uselocale(german);
    EXPECT_EQ(FloatToStrInvariant(2.5), QStringLiteral("2.5"));
    EXPECT_EQ(FloatToStrInvariant(12.3), QStringLiteral("12.3"));
    EXPECT_EQ(FloatToStrInvariant(-2.5e-7), QStringLiteral("-2.5E-7"));
    // Rounded to two places, with "." despite the locale.
    EXPECT_EQ(FloatToStrFInvariant(1234.5678, 15, 2, false, false), QStringLiteral("1234.57"));
    uselocale(previous);
    freelocale(german);
}

// The other texts of the units that files, settings and reports carry, read and written under
// the same German C library locale: none may pick up its "," or its case rules.
TEST(NumberConversionsTest, UnitTextsIgnoreTheCLibraryLocale)
{
    QTemporaryDir dir;
    locale_t german = GermanLocale(dir);
    if (!german)
        GTEST_SKIP() << "no German locale and no localedef to make one";
    TFormatGuard guard(u'.', u',');
    const locale_t previous = uselocale(german);

    EXPECT_DOUBLE_EQ(StrToFloatTolerant(QStringLiteral("1.5")), 1.5);
    EXPECT_DOUBLE_EQ(StrToFloatTolerant(QStringLiteral("1,5")), 1.5);
    EXPECT_DOUBLE_EQ(StrToFloatDefTolerant(QStringLiteral("1.234.567,8"), 0), 1234567.8);
    EXPECT_EQ(FloatToStrFInvariant(1234.5, 15, 2, true, true), QStringLiteral("1,234.5"));
    EXPECT_EQ(SizeToStr(1536), QStringLiteral("1.50 KB"));
    EXPECT_EQ(SizeToStr(10240), QStringLiteral("10.0 KB"));
    EXPECT_EQ(DurationToStr(1.5), QStringLiteral("36:00:00"));
    EXPECT_EQ(RectToStr(StrToRect(QStringLiteral("-5, 10, $20, 800"))), QStringLiteral("-5, 10, 32, 800"));
    EXPECT_EQ(StrToIntFolded(QStringLiteral("$1F")), 31);
    // A true argument prints as -1.
    EXPECT_EQ(ArgsToStr(2.5, 1234567, true, QStringLiteral("x")), QStringLiteral("2.5, 1234567, -1, x"));
    // Text in code page 1252 must convert the same way in both directions.
    EXPECT_EQ(EncodeText(QString::fromUtf16(u"\u00E4\u20AC"), 1252), QByteArray("\xE4\x80"));
    EXPECT_EQ(DecodeText(QByteArray("\xE4\x80"), 1252), QString::fromUtf16(u"\u00E4\u20AC"));

    TDylibVersion version;
    version.SetVersionAsText(QStringLiteral("1500.10.0"));
    EXPECT_EQ(version.Version(), 0x05DC0A00u);
    EXPECT_EQ(version.VersionAsText(), QStringLiteral("1500.10.0"));

    TQVMapFile map;
    map.LoadFromString(QStringLiteral(" Start         Length     Name                   Class\n"
                                      " 0001:00401000 00002000H .text                   CODE\n"
                                      "\n  Address         Publics by Value\n\n"
                                      " 0001:00000010       Unit.Func\n"
                                      "\nLine numbers for Unit(Unit.pas) segment .text\n\n"
                                      "    12 0001:00000010\n"));
    EXPECT_EQ(map.GetFunctionNameWithLineNr(0x40101A), QStringLiteral("Unit.Func [12] + $A"));

    uselocale(previous);
    freelocale(german);
}
