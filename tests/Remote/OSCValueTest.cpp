/*
 * Tests the conversions the remote layer uses between console units and OSC arguments: the fader
 * law between dB and floats from 0 to 1, step quantizing on linear and logarithmic scales, parsing
 * and formatting of level, number, frequency and node texts, fixed-size blob packing of TOSCValue,
 * typed argument getters on a TOSCMessage, and meter blob writing. Most cases are tables checked
 * row by row, and exact expected values pin down rounding, clamping and fallback results.
 */
#include "Remote/OSCValue.h"

#include "Remote/OSCUtils.h"

#include "OscTools.h"

#include <gtest/gtest.h>
#include <cmath>
#include <limits>

using namespace Remote;

TEST(OSCValue, FaderLawBothWays)
{
    // Steps 0 means a continuous fader; otherwise the float snaps to one of steps positions, so
    // 1024 steps give multiples of 1/1023.
    struct Row {
        int steps;
        double dB;
        double f;
    };
    const Row toFloat[] = {
        {0, -10, 0.5}, {0, 10, 1.0}, {0, -60, 0.0625}, {0, -90, 0}, {0, -30, 0.25},
        {0, -std::numeric_limits<double>::infinity(), 0},
        {1024, -10, 512.0 / 1023}, {1024, 10, 1.0}, {1024, -60, 64.0 / 1023}, {161, -10, 80.0 / 160},
        {161, -30, 40.0 / 160},
    };
    // For -10 dB with 1024 steps, 0.5 × 1023 = 511.5 snaps to 512, giving 512/1023; with 161 steps
    // 0.5 × 160 = 80 is already exact.
    for (const Row& row : toFloat)
        EXPECT_DOUBLE_EQ(LevelToFloat(row.steps, row.dB), row.f) << row.steps << " steps, " << row.dB << " dB";
    // In this direction a float above 1, here 1.5, reads as -90 dB rather than +10.
    const Row toLevel[] = {
        {0, -90, 0}, {0, -60, 0.0625}, {0, -30, 0.25}, {0, -10, 0.5}, {0, 10, 1.0}, {0, -90, 1.5},
        {1025, -10, 0.5}, {161, 10, 1.0}, {161, -30, 0.25},
    };
    for (const Row& row : toLevel)
        EXPECT_NEAR(FloatToLevel(row.steps, row.f), row.dB, 1e-9) << row.steps << " steps, " << row.f;
}

TEST(OSCValue, ScaleConversions)
{
    // 11 steps are positions 0 to 10, so 0.33 × 10 = 3.3 rounds to 3 and gives 0.3; with 1 step
    // the value passes unchanged.
    EXPECT_DOUBLE_EQ(QuantizeFloat(11, 0.33), 0.3);
    EXPECT_DOUBLE_EQ(QuantizeFloat(1, 0.33), 0.33);
    EXPECT_DOUBLE_EQ(QuantizeFloat(3, 0.25), 0.0);   // 0.5 positions: halves to even
    EXPECT_DOUBLE_EQ(QuantizeFloat(3, 0.75), 1.0);   // 1.5 positions
    // On a scale from -100 to 100 in steps of 2 the midpoint is 0, and -37 snaps to -36, so its
    // float is (-36 + 100) / 200 = 0.32.
    EXPECT_DOUBLE_EQ(LinFloatToValue(0.5, -100, 100, 2), 0);
    EXPECT_DOUBLE_EQ(LinValueToFloat(-37, -100, 100, 2), 0.32);   // -18.5 steps to -18
    // Logarithmic: 20 × (20000 / 20)^0.5 = 20 × 31.62 ≈ 632.46 at the midpoint, and the reverse
    // call maps that value back to 0.5.
    EXPECT_NEAR(LogFloatToValue(201, 0.5, 20, 20000), 632.455, 0.01);
    EXPECT_NEAR(LogValueToFloat(0, 632.455532, 20, 20000), 0.5, 1e-9);
}

TEST(OSCValue, Texts)
{
    struct KiloRow {
        const char* text;
        double value;
    };
    // "k" stands in place of the decimal point and scales by 1000, so "1k5" is 1500; four digits
    // after it, two points or no number give the fallback -1.
    const KiloRow kilo[] = {{"1k5", 1500}, {"1k50", 1500}, {"20k0", 20000}, {"1,5", 1.5}, {"1k5000", -1},
                            {"1.5", 1.5}, {"1k5.5", 1500.5}, {"1.2k5.5", -1}, {"x", -1}};
    for (const KiloRow& row : kilo)
        EXPECT_DOUBLE_EQ(ParseKiloFloat(QString::fromLatin1(row.text), -1), row.value) << row.text;
    // Unparseable level text such as "loud" falls back to -90, the same as "-oo".
    EXPECT_EQ(ParseLevelText(QStringLiteral("  -oo ")), -90);
    EXPECT_EQ(ParseLevelText(QStringLiteral("-10")), -10);
    EXPECT_EQ(ParseLevelText(QStringLiteral("loud")), -90);
    // Numbers outside the range clamp to the bounds; unparseable text gives the lower bound.
    EXPECT_EQ(ParseFloatClamped(QStringLiteral(" 150 "), -100, 100), 100);
    EXPECT_EQ(ParseFloatClamped(QStringLiteral("x"), -100, 100), -100);

    struct TextRow {
        QString actual;
        const char* expected;
    };
    // Levels are right-aligned to five characters with a sign and one decimal, and -90 or below
    // prints "-oo"; FormatFloatText adds "+" only when the lower bound is negative; frequencies
    // from 1000 up use "k" with two digits, so 1500 is "1k50".
    const TextRow texts[] = {
        {FormatLevelText(-90), "  -oo"}, {FormatLevelText(-200), "  -oo"}, {FormatLevelText(5), " +5.0"},
        {FormatLevelText(-10), "-10.0"}, {FormatLevelText(10), "+10.0"}, {FormatLevelText(0), " +0.0"},
        {FormatFloatText(0, -100), "+0"}, {FormatFloatText(-36, -100), "-36"}, {FormatFloatText(2.5, 0), "2.5"},
        {FormatFloatText(0.25, -18), "+0.25"},
        {FormatFrequencyText(1500), "1k50"}, {FormatFrequencyText(1000), "1k00"}, {FormatFrequencyText(120.5), "120.5"},
        {FormatFrequencyText(20000), "20k00"}, {FormatFrequencyText(20), "20"},
        {NormalizeNodeText(QStringLiteral("  a   b  ")), "a b"},
        {FloatValue(1234.5f).AsString(), "1,234.50000000"},
        {IntegerValue(-3).AsString(), "-3"}, {ByteValue(7).AsString(), "7"}, {EmptyValue().AsString(), ""},
    };
    for (const TextRow& row : texts)
        EXPECT_EQ(row.actual, QString::fromLatin1(row.expected));

    // A quoted word stays one token with its quotes; an unclosed quote runs to the end of the
    // text.
    EXPECT_EQ(SplitNodeText(QStringLiteral("\"a b\" 1 OFF")), (QStringList{"\"a b\"", "1", "OFF"}));
    EXPECT_EQ(SplitNodeText(QStringLiteral("a \"b c")), (QStringList{"a", "\"b c"}));
    EXPECT_EQ(SplitNodeText(QString()), QStringList());

    struct LinkRow {
        const char* text;
        int link;
    };
    // Only an odd channel followed by the next even one is a link, n-(n+1) giving (n-1)/2, so
    // 31-32 is 15; other pairs, non-numbers and numbers past int range give -1.
    const LinkRow links[] = {{"1-2", 0}, {"31-32", 15}, {"3-4", 1}, {"2-3", -1}, {"3-5", -1}, {"x-y", -1},
                             {"99999999999-100000000000", -1}};
    for (const LinkRow& row : links)
        EXPECT_EQ(ParseLinkPair(QString::fromLatin1(row.text)), row.link) << row.text;
}

TEST(OSCValue, BlobPacking)
{
    struct Row {
        TOSCValue value;
        QByteArray hex;
    };
    // A word value is set field by field.
    TOSCValue word;
    word.ValueType = oscWord;
    word.ValueW = 258;
    // Values pack little-endian at a fixed size per type: 4 bytes for integer, word, byte and
    // float, and 32 for a string padded with NULs; 258 is 0x0102, hence "01020000".
    const Row rows[] = {
        {IntegerValue(1), "01000000"},
        {word, "01020000"},
        {ByteValue(7), "07000000"},
        {FloatValue(1.0f), "0000803f"},
        {StringValue(QStringLiteral("Kick")), "4b69636b" + QByteArray(56, '0')},
    };
    for (const Row& row : rows) {
        const QByteArray bytes = ValueToBlobBytes(row.value);
        EXPECT_EQ(bytes.toHex(), row.hex);
        const TOSCValue back = BlobBytesToValue(bytes, row.value.ValueType);
        EXPECT_EQ(back.ValueType, row.value.ValueType);
        EXPECT_EQ(back.AsString(), row.value.AsString());
        EXPECT_EQ(bytes.size(), BlobValueSize(row.value.ValueType));
    }
    EXPECT_EQ(BlobBytesToValue(ValueToBlobBytes(ByteValue(7)), oscByte).ValueB, 7);
    // A text of 40 characters fills the 32 bytes without a NUL and reads back empty.
    const QByteArray long40 = ValueToBlobBytes(StringValue(QString(40, u'x')));
    EXPECT_EQ(long40, QByteArray(32, 'x'));
    EXPECT_EQ(BlobBytesToValue(long40, oscString).ValueS, QString());
    // Bytes shorter than the type's size decode as nil.
    EXPECT_EQ(BlobBytesToValue(QByteArray(3, '\1'), oscInteger).ValueType, oscNil);
    EXPECT_TRUE(ValueToBlobBytes(EmptyValue()).isEmpty());
}

TEST(OSCValue, ArgumentGetters)
{
    TOSCMessage message(QStringLiteral("/a"));
    message.AddString(QStringLiteral("s"));
    message.AddFloat(2.5f);
    message.AddFloat(3.5f);
    message.AddFloat(std::numeric_limits<float>::quiet_NaN());
    message.AddFloat(std::numeric_limits<float>::infinity());
    message.AddFloat(3e9f);
    message.AddInteger(257);
    int32_t i = 99;
    uint8_t b = 9;
    float f = 9;
    QString s;
    // A string argument is refused as an integer and leaves the call false.
    EXPECT_FALSE(GetIntegerArg(message, 0, i));
    EXPECT_TRUE(GetStringArg(message, 0, s));
    EXPECT_EQ(s, QStringLiteral("s"));
    // Floats round half to even: 2.5 gives 2 and 3.5 gives 4.
    EXPECT_TRUE(GetIntegerArg(message, 1, i));
    EXPECT_EQ(i, 2);
    EXPECT_TRUE(GetIntegerArg(message, 2, i));
    EXPECT_EQ(i, 4);
    // Floats that round to no 32-bit integer are refused.
    for (int index : {3, 4, 5})
        EXPECT_FALSE(GetIntegerArg(message, index, i)) << index;
    // The integer 257 read as a byte yields 1, and an integer is not accepted as a float.
    EXPECT_TRUE(GetByteArg(message, 6, b));
    EXPECT_EQ(b, 1);
    EXPECT_FALSE(GetFloatArg(message, 6, f));
    EXPECT_TRUE(GetFloatArg(message, 1, f));
    EXPECT_EQ(f, 2.5f);
    // Index 7 is one past the seven arguments and -1 is before the first; both return false.
    EXPECT_FALSE(GetStringArg(message, 7, s));
    EXPECT_FALSE(GetStringArg(message, -1, s));
}

TEST(OSCValue, MeterWriting)
{
    TMeterBlob blob;
    // Only the float adds to Count; each word appends two little-endian bytes.
    WriteMeterFloat(blob, 1.0f);
    WriteMeterWord(blob, 0.0 * 65535 - 32768);
    WriteMeterWord(blob, 1.0 * 65535 - 32768);
    // 0 × 65535 − 32768 is "0080", 1 × 65535 − 32768 = 32767 is "ff7f", and 1e30 is clamped to
    // 32767.
    WriteMeterWord(blob, 1e30);
    EXPECT_EQ(blob.Count, 1);
    EXPECT_EQ(blob.Bytes.toHex(), QByteArray("0000803f" "0080" "ff7f" "ff7f"));
}
