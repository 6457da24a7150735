/*
 * Converts TOSCValue variants to and from message arguments, fixed-size blob slots, text and the
 * console's scaled numbers. ValueType selects which value field AsString, AddToMsg and the blob
 * helpers use, and the constructor helpers set the type with its value. Blob slots are 32 bytes
 * for strings and 4 for everything else, with integers and floats stored little-endian. The
 * Get*Arg functions check an argument's type tag before reading it. The remaining functions map a
 * normalized 0..1 float to linear, logarithmic or dB values and back, and parse or format their
 * text.
 */
#include "Remote/OSCValue.h"

#include "Platform/Rtl/FormatSettings.h"
#include "Remote/OSCUtils.h"
#include "Remote/X32Object.h"
#include "Units/NumberConversions.h"
#include "Units/TextUtils.h"

#include <QtEndian>
#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

namespace Remote {

QString TOSCValue::AsString() const
{
    switch (ValueType) {
    case oscString:
        return ValueS;
    case oscInteger:
        return QString::number(ValueI);
    case oscFloat:
        // Eight decimals, with thousands grouped by commas.
        return FixedText(ValueF, 8, false, true);
    case oscWord:
        return QString::number(ValueW);
    case oscByte:
        return QString::number(ValueB);
    case oscBlob:
        return QString::fromUtf8(ValueBlob);
    default:
        return QString();
    }
}

void TOSCValue::AddToMsg(TOSCMessage& message) const
{
    switch (ValueType) {
    case oscString:
        message.AddString(ValueS);
        break;
    case oscInteger:
        message.AddInteger(ValueI);
        break;
    case oscFloat:
        message.AddFloat(ValueF);
        break;
    case oscWord:
        // Words and bytes travel as OSC integers.
        message.AddInteger(int32_t(ValueW));
        break;
    case oscByte:
        message.AddInteger(int32_t(ValueB));
        break;
    case oscBlob:
        message.AddBlob(ValueBlob);
        break;
    default:
        break;
    }
}

TOSCValue StringValue(const QString& value)
{
    TOSCValue result;
    result.ValueType = oscString;
    result.ValueS = value;
    return result;
}

TOSCValue IntegerValue(int32_t value)
{
    TOSCValue result;
    result.ValueType = oscInteger;
    result.ValueI = value;
    return result;
}

TOSCValue ByteValue(uint8_t value)
{
    TOSCValue result;
    result.ValueType = oscByte;
    result.ValueI = 0;
    result.ValueW = value;
    return result;
}

TOSCValue IntegerValueFromByte(uint8_t value)
{
    return IntegerValue(value);
}

TOSCValue FloatValue(float value)
{
    TOSCValue result;
    result.ValueType = oscFloat;
    result.ValueF = value;
    return result;
}

TOSCValue SetBitsValue(const TX32Bits& value)
{
    uint32_t bits = 0;
    // Bit i of the set becomes bit i of the integer: bits 0 and 3 give 9.
    for (int i = 0; i < 32; ++i)
        if (value.test(size_t(i)))
            bits |= 1u << i;
    return IntegerValue(int32_t(bits));
}

TOSCValue EmptyValue()
{
    return TOSCValue();
}

QByteArray ValueToBlobBytes(const TOSCValue& value)
{
    switch (value.ValueType) {
    case oscString: {
        // The slot is always 32 bytes: "abc" packs to 4 bytes and gets 28 more NULs. Text of 32
        // bytes or more is cut and keeps no NUL.
        QByteArray bytes = PackOSCString(value.ValueS).left(32);
        bytes.append(32 - bytes.size(), '\0');
        return bytes;
    }
    case oscInteger:
    case oscFloat: {
        QByteArray bytes(4, '\0');
        // Integers and floats both write ValueI, low byte first.
        qToLittleEndian(uint32_t(value.ValueI), bytes.data());
        return bytes;
    }
    case oscWord: {
        QByteArray bytes(4, '\0');
        // The word goes high byte first into the first two bytes, followed by two zeros: 0x1234
        // becomes 12 34 00 00.
        bytes[0] = char(value.ValueW >> 8);
        bytes[1] = char(value.ValueW & 0xFF);
        return bytes;
    }
    case oscByte: {
        QByteArray bytes(4, '\0');
        bytes[0] = char(value.ValueB);
        return bytes;
    }
    case oscBlob:
        return value.ValueBlob;
    default:
        return QByteArray();
    }
}

void AppendBlobBytes(QByteArray& target, const TOSCValue& value)
{
    switch (value.ValueType) {
    case oscInteger:
    case oscFloat: {
        char bytes[4];
        qToLittleEndian(uint32_t(value.ValueI), bytes);
        target.append(bytes, 4);
        break;
    }
    case oscByte: {
        // A byte fills the first of its four bytes, as in ValueToBlobBytes.
        const char bytes[4] = {char(value.ValueB), 0, 0, 0};
        target.append(bytes, 4);
        break;
    }
    default:
        target += ValueToBlobBytes(value);
        break;
    }
}

TOSCValue BlobBytesToValue(const QByteArray& bytes, TOSCValueType type)
{
    TOSCValue result;
    const int size = BlobValueSize(type);
    // An unknown type or input shorter than the slot gives an empty TOSCValue.
    if (size == 0 || bytes.size() < size)
        return result;
    switch (type) {
    case oscString: {
        // A slot with no NUL in its first 32 bytes reads as an empty string.
        const qsizetype nul = bytes.left(32).indexOf('\0');
        result = StringValue(nul < 0 ? QString() : QString::fromUtf8(bytes.left(nul)));
        break;
    }
    case oscInteger:
    case oscFloat:
        result.ValueType = type;
        result.ValueI = int32_t(qFromLittleEndian<uint32_t>(bytes.constData()));
        break;
    case oscWord:
        result.ValueType = oscWord;
        result.ValueI = 0;
        // Reverses the layout in ValueToBlobBytes: bytes 12 34 give 0x1234.
        result.ValueW = uint16_t(uint8_t(bytes[0]) * 256 + uint8_t(bytes[1]));
        break;
    case oscByte:
        result.ValueType = oscByte;
        result.ValueI = 0;
        result.ValueB = uint8_t(bytes[0]);
        break;
    default:
        break;
    }
    return result;
}

int BlobValueSize(TOSCValueType type)
{
    switch (type) {
    case oscString:
        return 32;
    case oscInteger:
    case oscFloat:
    case oscWord:
    case oscByte:
        return 4;
    default:
        return 0;
    }
}

namespace {

bool HasArgument(const TOSCMessage& message, int index, QChar& tag)
{
    // The index must fall within both the arguments and the tags after ",", so GetTypeTag cannot
    // throw here.
    if (index < 0 || index >= message.ArgumentCount() || index + 1 >= message.TypeTags().size())
        return false;
    tag = message.GetTypeTag(index);
    return true;
}

} // namespace

bool GetStringArg(const TOSCMessage& message, int index, QString& result)
{
    result.clear();
    QChar tag;
    if (!HasArgument(message, index, tag) || tag != u's')
        return false;
    result = message.GetArgumentAsString(index);
    return true;
}

bool GetIntegerArg(const TOSCMessage& message, int index, int32_t& result)
{
    result = 0;
    QChar tag;
    if (!HasArgument(message, index, tag))
        return false;
    if (tag == u'i') {
        result = message.GetArgumentAsInt(index);
        return true;
    }
    if (tag == u'f') {
        // A float from a client may be anything: only one that rounds into 32 bits is a number.
        const double rounded = RoundHalfEven(message.GetArgumentAsFloat(index));
        if (!std::isfinite(rounded) || rounded < double(std::numeric_limits<int32_t>::min())
            || rounded > double(std::numeric_limits<int32_t>::max()))
            return false;
        result = int32_t(rounded);
        return true;
    }
    return false;
}

bool GetByteArg(const TOSCMessage& message, int index, uint8_t& result)
{
    int32_t value = 0;
    const bool ok = GetIntegerArg(message, index, value);
    // Keeps the low 8 bits (300 gives 44, -1 gives 255), and writes result even when ok is false.
    result = uint8_t(uint32_t(value) & 0xFF);
    return ok;
}

bool GetFloatArg(const TOSCMessage& message, int index, float& result)
{
    result = 0;
    QChar tag;
    if (!HasArgument(message, index, tag) || tag != u'f')
        return false;
    result = message.GetArgumentAsFloat(index);
    return true;
}

double RoundHalfEven(double value)
{
    return std::nearbyint(value);   // the default rounding mode: to nearest, ties to even
}

double QuantizeFloat(int steps, double f)
{
    if (steps < 2)
        return f;
    // Snaps f to one of steps evenly spaced points: steps 5 and f 0.3 give round(1.2) / 4 = 0.25.
    // Fewer than 2 steps leave f unchanged.
    return RoundHalfEven(f * (steps - 1)) / (steps - 1);
}

double LinFloatToValue(double f, double min, double max, double step)
{
    double v = min + (max - min) * f;
    // With min 0, max 10 and step 0.5, f 0.33 gives 3.3, then round(6.6) * 0.5 = 3.5.
    if (step != 0)
        v = RoundHalfEven(v / step) * step;
    return v;
}

double LinValueToFloat(double v, double min, double max, double step)
{
    if (step != 0)
        v = RoundHalfEven(v / step) * step;
    return (v - min) / (max - min);
}

double LogFloatToValue(int steps, double f, double min, double max)
{
    // Geometric interpolation: min 20, max 20000 and f 0.5 give 20 * sqrt(1000), about 632.5.
    return min * std::pow(max / min, QuantizeFloat(steps, f));
}

double LogValueToFloat(int steps, double v, double min, double max)
{
    return QuantizeFloat(steps, std::log(v / min) / std::log(max / min));
}

double LevelToFloat(int steps, double dB)
{
    double f;
    // Four straight segments: -90..-60 dB map to 0..0.0625, -60..-30 to 0.0625..0.25, -30..-10 to
    // 0.25..0.5, and -10..+10 to 0.5..1. Minus infinity gives 0.
    if (std::isinf(dB) && dB < 0)
        f = 0;
    else if (dB < -60)
        f = (dB + 90) / 480;
    else if (dB < -30)
        f = (dB + 70) / 160;
    else if (dB < -10)
        f = (dB + 50) / 80;
    else
        f = (dB + 30) / 40;
    if (steps >= 2)
        f = QuantizeFloat(steps, f);
    return f;
}

double FloatToLevel(int steps, double f)
{
    if (steps > 1)
        f = QuantizeFloat(steps, f);
    // Inverts LevelToFloat's segments: 0.0625 gives -60 and 1 gives +10. Anything above 1, and
    // NaN, falls through to -90.
    if (f <= 0.0625)
        return f / 0.0625 * 30 - 90;
    if (f <= 0.25)
        return (f - 0.0625) / 0.1875 * 30 - 60;
    if (f <= 0.5)
        return (f - 0.25) / 0.25 * 20 - 30;
    if (f <= 1)
        return (f - 0.5) / 0.5 * 20 - 10;
    return -90;
}

double ParseKiloFloat(const QString& text, double defaultValue)
{
    // "k" stands for the thousands point: "1k5" becomes "1" + "500" + "." and gives 1500, while
    // "2k25.5" gives 2250.5. After "k", more than one point or more than three digits before the
    // point answers defaultValue.
    const qsizetype k = text.indexOf(u'k');
    if (k < 0)
        return StrToFloatDefTolerant(text, defaultValue);
    QString t = text;
    t.replace(u',', u'.');
    if (t.count(u'.') > 1)
        return defaultValue;
    const QString thousands = t.left(k);
    QString after = t.mid(k + 1);
    const qsizetype point = after.indexOf(u'.');
    QString fraction = point < 0 ? after : after.left(point);
    const QString rest = point < 0 ? QString() : after.mid(point + 1);
    if (fraction.size() > 3)
        return defaultValue;
    while (fraction.size() < 3)
        fraction += u'0';
    return StrToFloatDefTolerant(thousands + fraction + u'.' + rest, defaultValue);
}

double ParseLevelText(const QString& text)
{
    const QString trimmed = text.trimmed();
    // "-oo" is the text for the -90 floor.
    if (trimmed == QStringLiteral("-oo"))
        return -90;
    return ParseKiloFloat(trimmed, -90);
}

double ParseFloatClamped(const QString& text, double min, double max)
{
    // Text that is not a number, or not finite, gives min; anything else is clamped into min..max.
    const double value = StrToFloatDefTolerant(text.trimmed(), min);
    if (!std::isfinite(value))
        return min;
    return std::clamp(value, min, max);
}

QString FixedText(double value, int digits, bool trimZeros, bool grouped)
{
    QString text = FloatToStrFInvariant(value, 15, digits, trimZeros, false);
    const QChar separator = FormatSettings().DecimalSeparator;
    // The result always uses "." as its decimal point, whatever the locale.
    if (separator != u'.')
        text.replace(separator, u'.');
    if (grouped) {
        const qsizetype point = text.indexOf(u'.');
        const qsizetype wholeEnd = point < 0 ? text.size() : point;
        const qsizetype signLength = text.startsWith(u'-') ? 1 : 0;
        // Commas go in from the right, never directly after a sign: "-1234567.5" becomes
        // "-1,234,567.5", while "-123" is left alone.
        for (qsizetype at = wholeEnd - 3; at > signLength; at -= 3)
            text.insert(at, u',');
    }
    return text;
}

QString FormatLevelText(double dB)
{
    // The negated test also catches NaN; -90 and below print as a five-wide "-oo".
    if (!(dB > -90))
        return QStringLiteral("  -oo");
    QString text = FixedText(dB, 1, false, false);
    if (!text.startsWith(u'-'))
        text.prepend(u'+');
    text.replace(u',', u'.');
    // Padded on the left to five characters: "+3.0" becomes " +3.0".
    return text.rightJustified(5, u' ');
}

QString FormatFloatText(double f, double min)
{
    QString text = FixedText(f, 2, true, false);
    text.replace(u',', u'.');
    // On a signed range, non-negative values get an explicit "+".
    if (min < 0 && !text.startsWith(u'-'))
        text.prepend(u'+');
    return text;
}

QString FormatFrequencyText(double hz)
{
    QString text = FixedText(hz, 1, true, true);
    // Grouping commas become "k" and two digits are kept after the first one: the text 1,500.5
    // becomes 1k500.5 and is cut to 1k50.
    text.replace(u',', u'k');
    const qsizetype k = text.indexOf(u'k');
    if (k >= 0)
        text.truncate(k + 3);
    return text;
}

QString NormalizeNodeText(const QString& text)
{
    QString result = text;
    // Repeats until no double space is left, since one pass only halves longer runs.
    while (result.contains(QStringLiteral("  ")))
        result.replace(QStringLiteral("  "), QStringLiteral(" "));
    return result.trimmed();
}

QStringList SplitNodeText(const QString& text)
{
    QStringList parts;
    // Empty text gives no parts; any other text gives at least one.
    if (text.isEmpty())
        return parts;
    bool quoted = false;
    QString part;
    for (QChar c : text) {
        // Quotes toggle the quoted state and stay in the part, so "a \"b c\"" splits into a and "b
        // c" with its quotes. Two spaces in a row give an empty part.
        if (c == u'"')
            quoted = !quoted;
        if (c == u' ' && !quoted) {
            parts.append(part);
            part.clear();
        } else {
            part += c;
        }
    }
    parts.append(part);
    return parts;
}

int ParseLinkPair(const QString& text)
{
    QString rest = text;
    const QString first = FetchToken(rest, u'-');
    auto number = [](const QString& t) -> int64_t {
        int64_t value = 0;
        // Text that is not an integer counts as 0, which is even and so never forms a pair.
        if (!IsIntegerString(t) || !TryStrToInt64Ex(t, value))
            return 0;
        return value;
    };
    const int64_t a = number(first);
    const int64_t b = number(rest);
    // An odd number followed by the next one gives its pair index: 3-4 gives 1. Testing a < max
    // keeps a + 1 from overflowing.
    if (a % 2 != 0 && a < std::numeric_limits<int64_t>::max() && b == a + 1 && a / 2 <= std::numeric_limits<int>::max()
        && a / 2 >= 0)
        return int(a / 2);
    return -1;
}

void TriggerAction(TX32Value& action, bool flag)
{
    // Nothing happens unless flag is set; otherwise the change is applied and 1 is sent as an
    // integer.
    if (!flag)
        return;
    action.DoChange();
    action.NotifyX32(QString(), IntegerValueFromByte(1));
}

void WriteMeterFloat(TMeterBlob& target, float f)
{
    char bytes[4];
    // Appends the float's four bytes, low byte first, and counts it.
    qToLittleEndian(f, bytes);
    target.Bytes.append(bytes, 4);
    ++target.Count;
}

void WriteMeterWord(TMeterBlob& target, double f)
{
    // Meter values arrive from consoles: anything beyond 16 bits is held at the nearest end.
    double rounded = RoundHalfEven(f);
    // The negated test also sends NaN to -32768; 40000 is held at 32767.
    if (!(rounded >= -32768))
        rounded = -32768;
    if (rounded > 32767)
        rounded = 32767;
    char bytes[2];
    qToLittleEndian(int16_t(rounded), bytes);
    target.Bytes.append(bytes, 2);
}

} // namespace Remote
