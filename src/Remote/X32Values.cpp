/*
 * Implements the tree's typed leaves (integers, enumerations, bit sets, switches, floats, strings
 * and triggers) plus arrays of channel-link switches and plain object lists. Each leaf answers
 * only the empty address, and its value is read or written three ways: a native setter, the
 * node-text form, and the first OSC message argument. Most native setters ignore a value equal to
 * the stored one. Otherwise they store it, run the change handlers (except in the NoChangeEvent
 * form), and announce it to the root through NotifyX32.
 */
#include "Remote/X32Values.h"

#include "Remote/OSCUtils.h"

#include <cmath>

namespace Remote {

namespace {

bool TextIsOn(const QString& text, bool& on)
{
    // Matching ignores case. Any other text returns false and leaves on untouched.
    const QString upper = text.toUpper();
    if (upper == QStringLiteral("ON") || upper == QStringLiteral("TRUE") || upper == QStringLiteral("1")) {
        on = true;
        return true;
    }
    if (upper == QStringLiteral("OFF") || upper == QStringLiteral("FALSE") || upper == QStringLiteral("0")) {
        on = false;
        return true;
    }
    return false;
}

} // namespace

// ---- Integer -----------------------------------------------------------------------------------

void TX32Int::SetValue(int32_t value)
{
    // An unchanged value runs no handlers and sends no notice.
    if (value == FValue)
        return;
    FValue = value;
    DoChange();
    NotifyX32(QString(), IntegerValue(FValue));
}

void TX32Int::SetValueForceNotify(int32_t value)
{
    // Runs handlers and notifies even when the value is unchanged.
    FValue = value;
    DoChange();
    NotifyX32(QString(), IntegerValue(FValue));
}

void TX32Int::SetValueNoChangeEvent(int32_t value)
{
    if (value == FValue)
        return;
    FValue = value;
    NotifyX32(QString(), IntegerValue(FValue));
}

QString TX32Int::GetValueAsString()
{
    return QString::number(FValue);
}

void TX32Int::SetValueAsString(const QString& text)
{
    // Empty text counts as 0.
    if (text.isEmpty()) {
        SetValue(0);
        return;
    }
    int64_t value = 0;
    // Text that is not a plain integer literal goes through FoldDigits before parsing.
    const QString literal = IsIntegerString(text) ? text : FoldDigits(text);
    // Parsed in 64 bits so that out-of-range text is caught: "3000000000" exceeds INT32_MAX and
    // throws.
    if (!TryStrToInt64Ex(literal, value) || value < INT32_MIN || value > INT32_MAX)
        throw EConvertError(QStringLiteral("'%1' is not a valid integer value").arg(text));
    SetValue(int32_t(value));
}

TOSCValue TX32Int::GetValue(const QString& address)
{
    return address.isEmpty() ? IntegerValue(FValue) : EmptyValue();
}

bool TX32Int::SetValue(const QString& address, const TOSCMessage& message)
{
    int32_t value = 0;
    if (!address.isEmpty() || !GetIntegerArg(message, 0, value))
        return false;
    SetValue(value);
    return true;
}

// ---- Enumeration -------------------------------------------------------------------------------

void TX32Enum::SetValue(uint8_t value)
{
    if (value == FValue)
        return;
    FValue = value;
    DoChange();
    NotifyX32(QString(), ByteValue(FValue));
}

void TX32Enum::SetValueForceNotify(uint8_t value)
{
    FValue = value;
    DoChange();
    NotifyX32(QString(), IntegerValue(FValue));
}

void TX32Enum::SetValueNoChangeEvent(uint8_t value)
{
    if (value == FValue)
        return;
    FValue = value;
    NotifyX32(QString(), ByteValue(FValue));
}

void TX32Enum::SetEnumValues(const QStringList& values)
{
    // Names must not contain a space or U+2010, since a space would split a name when node text is
    // broken into parts.
    for (const QString& text : values)
        RtlAssert(!text.contains(u' ') && !text.contains(QChar(0x2010)));
    FStringValues = values;
}

QString TX32Enum::GetValueAsString()
{
    // An index past the names gives an empty string.
    return FValue < FStringValues.size() ? FStringValues[FValue] : QString();
}

void TX32Enum::SetValueAsString(const QString& text)
{
    // Only the first 256 names can match, since the index must fit uint8_t. Unknown text is
    // ignored without an error.
    for (qsizetype i = 0; i < FStringValues.size() && i < 256; ++i) {
        if (FStringValues[i].compare(text, Qt::CaseInsensitive) == 0) {
            SetValue(uint8_t(i));
            return;
        }
    }
}

TOSCValue TX32Enum::GetValue(const QString& address)
{
    return address.isEmpty() ? IntegerValue(FValue) : EmptyValue();
}

bool TX32Enum::SetValue(const QString& address, const TOSCMessage& message)
{
    if (!address.isEmpty())
        return false;
    uint8_t value = 0;
    // A byte argument is tried first, then a string argument read as a name. An unknown name still
    // returns true.
    if (GetByteArg(message, 0, value)) {
        SetValue(value);
        return true;
    }
    QString text;
    if (GetStringArg(message, 0, text)) {
        SetValueAsString(text);
        return true;
    }
    return false;
}

TX32Color::TX32Color(TX32Object* parent, const QString& addressPart) : TX32Enum(parent, addressPart)
{
    // A colour's index is its position in this list: OFF is 0, WH is 7 and WHi is 15.
    SetEnumValues({QStringLiteral("OFF"), QStringLiteral("RD"), QStringLiteral("GN"), QStringLiteral("YE"),
                   QStringLiteral("BL"), QStringLiteral("MG"), QStringLiteral("CY"), QStringLiteral("WH"),
                   QStringLiteral("OFFi"), QStringLiteral("RDi"), QStringLiteral("GNi"), QStringLiteral("YEi"),
                   QStringLiteral("BLi"), QStringLiteral("MGi"), QStringLiteral("CYi"), QStringLiteral("WHi")});
}

// ---- Bit set -----------------------------------------------------------------------------------

void TX32BitSet::SetValue(const TX32Bits& value)
{
    if (value == FValue)
        return;
    FValue = value;
    DoChange();
    NotifyX32(QString(), SetBitsValue(FValue));
}

QString TX32BitSet::GetValueAsString()
{
    RtlAssert(FMaxBitCount > 0);
    // Most significant bit first: with FMaxBitCount 4 and bits 0 and 2 set, the text is "%0101".
    QString text = QStringLiteral("%");
    for (int bit = FMaxBitCount - 1; bit >= 0; --bit)
        text += FValue.test(size_t(bit)) ? u'1' : u'0';
    return text;
}

void TX32BitSet::SetValueAsString(const QString& text)
{
    if (!text.startsWith(u'%'))
        return;
    TX32Bits bits;
    const qsizetype digits = text.size() - 1;
    // Reads from the right end, so the last digit is bit 0, and at most 256 digits are read. Any
    // character other than '1' counts as clear, so "%0101" sets bits 0 and 2.
    for (qsizetype bit = 0; bit < digits && bit < 256; ++bit)
        if (text[text.size() - 1 - bit] == u'1')
            bits.set(size_t(bit));
    SetValue(bits);
}

TOSCValue TX32BitSet::GetValue(const QString& address)
{
    return address.isEmpty() ? SetBitsValue(FValue) : EmptyValue();
}

bool TX32BitSet::SetValue(const QString& address, const TOSCMessage& message)
{
    int32_t value = 0;
    if (!address.isEmpty() || !GetIntegerArg(message, 0, value))
        return false;
    TX32Bits bits;
    // The int is read as unsigned and its 32 bits are copied: 5 sets bits 0 and 2.
    for (int bit = 0; bit < 32; ++bit)
        if (uint32_t(value) & (1u << bit))
            bits.set(size_t(bit));
    SetValue(bits);
    return true;
}

// ---- Switch ------------------------------------------------------------------------------------

void TX32Bool::SetValue(bool value)
{
    if (value == FValue)
        return;
    FValue = value;
    DoChange();
    NotifyX32(QString(), ByteValue(FValue ? 1 : 0));
}

void TX32Bool::SetValueNoChangeEvent(bool value)
{
    if (value == FValue)
        return;
    FValue = value;
    NotifyX32(QString(), ByteValue(FValue ? 1 : 0));
}

QString TX32Bool::GetValueAsString()
{
    return FValue ? QStringLiteral("ON") : QStringLiteral("OFF");
}

void TX32Bool::SetValueAsString(const QString& text)
{
    bool on = false;
    if (!TextIsOn(text, on))
        throw EX32Exception(QStringLiteral("X32Bool.SetValueAsString: invalid value: ") + text);
    SetValue(on);
}

TOSCValue TX32Bool::GetValue(const QString& address)
{
    return address.isEmpty() ? ByteValue(FValue ? 1 : 0) : EmptyValue();
}

bool TX32Bool::SetValue(const QString& address, const TOSCMessage& message)
{
    uint8_t value = 0;
    // Any non-zero byte turns the switch on.
    if (!address.isEmpty() || !GetByteArg(message, 0, value))
        return false;
    SetValue(value != 0);
    return true;
}

// ---- Float -------------------------------------------------------------------------------------

namespace {

bool SameSingle(double a, double b)
{
    // Relative tolerance when both magnitudes exceed 1, absolute otherwise. 1000 and 1000.05 count
    // as equal (0.05 ≤ 0.1), and so do 0.5 and 0.50005.
    const double difference = std::fabs(a - b);
    if (std::fabs(a) > 1 && std::fabs(b) > 1)
        return difference <= 0.0001 * std::min(std::fabs(a), std::fabs(b));
    return difference <= 0.0001;
}

} // namespace

void TX32Float::Store(float value, bool runHandlers)
{
    // NaN and infinities are dropped without any handler or notice.
    if (!std::isfinite(value))
        return;
    double f = value;
    // Quantized before comparing, so two inputs that land on the same step count as one value.
    if (FSteps > 1)
        f = QuantizeFloat(FSteps, f);
    // A value within tolerance changes nothing: no handlers, no notice, and no push to the linked
    // object.
    if (SameSingle(f, FValue))
        return;
    FValue = float(f);
    if (runHandlers)
        DoChange();
    NotifyX32(QString(), FloatValue(FValue));
    // The linked object receives the stored, already quantized value.
    if (FLinkedTo)
        FLinkedTo->SetValue(FValue);
}

void TX32Float::SetValue(float value)
{
    Store(value, true);
}

void TX32Float::SetValueNoChangeEvent(float value)
{
    Store(value, false);
}

void TX32Float::SetLogF(float min, float max, int steps)
{
    FMode = fmLogf;
    FMin = min;
    FMax = max;
    FSteps = steps;
}

void TX32Float::SetLinf(float min, float max, float stepSize)
{
    FMode = fmLinf;
    FMin = min;
    FMax = max;
    FStepSize = stepSize;
}

void TX32Float::SetLevelType(int steps)
{
    // Only the mode and step count change; FMin and FMax keep their earlier values.
    FMode = fmLevel;
    FSteps = steps;
}

double TX32Float::DisplayValue() const
{
    // Converts the stored float into display units for the current mode. With no mode set the
    // result is 0.
    switch (FMode) {
    case fmLogf:
        return LogFloatToValue(FSteps, FValue, FMin, FMax);
    case fmLinf:
        return LinFloatToValue(FValue, FMin, FMax, FStepSize);
    case fmLevel:
        return FloatToLevel(FSteps, FValue);
    default:
        return 0;
    }
}

void TX32Float::SetDisplayValue(double value)
{
    switch (FMode) {
    case fmLogf:
        SetValue(float(LogValueToFloat(FSteps, value, FMin, FMax)));
        break;
    case fmLinf:
        SetValue(float(LinValueToFloat(value, FMin, FMax, FStepSize)));
        break;
    case fmLevel:
        SetValue(float(LevelToFloat(FSteps, value)));
        break;
    default:
        break;
    }
}

QString TX32Float::GetValueAsString()
{
    switch (FMode) {
    case fmLogf:
        return FormatFrequencyText(DisplayValue());
    case fmLinf:
        return FormatFloatText(DisplayValue(), FMin);
    case fmLevel:
        return FormatLevelText(DisplayValue());
    default:
        return QString();
    }
}

void TX32Float::SetValueAsString(const QString& text)
{
    switch (FMode) {
    case fmLogf: {
        double value = ParseKiloFloat(text.trimmed(), FMin);
        // The bounds are ordered so that a range given high to low still clamps. For example, a
        // parsed 30000 with range 20..20000 becomes 20000.
        const double low = std::min(FMin, FMax);
        const double high = std::max(FMin, FMax);
        // Unparsable text falls back to FMin.
        if (!std::isfinite(value))
            value = FMin;
        SetDisplayValue(std::clamp(value, low, high));
        break;
    }
    case fmLinf:
        SetDisplayValue(ParseFloatClamped(text, FMin, FMax));
        break;
    case fmLevel:
        SetDisplayValue(ParseLevelText(text));
        break;
    default:
        break;
    }
}

TOSCValue TX32Float::GetValue(const QString& address)
{
    return address.isEmpty() ? FloatValue(FValue) : EmptyValue();
}

bool TX32Float::SetValue(const QString& address, const TOSCMessage& message)
{
    if (!address.isEmpty() || message.ArgumentCount() < 1)
        return false;
    float value = 0;
    QString text;
    // A float argument is tried first, then a string argument read as node text.
    if (GetFloatArg(message, 0, value))
        SetValue(value);
    else if (GetStringArg(message, 0, text))
        SetValueAsString(text);
    // Returns true whenever there is at least one argument, even when it was neither a float nor a
    // string.
    return true;
}

// ---- Text --------------------------------------------------------------------------------------

void TX32String::SetValue(const QString& value)
{
    if (value == FValue)
        return;
    FValue = value;
    DoChange();
    NotifyX32(QString(), StringValue(FValue));
}

void TX32String::SetValueNoChangeEvent(const QString& value)
{
    if (value == FValue)
        return;
    FValue = value;
    NotifyX32(QString(), StringValue(FValue));
}

QString TX32String::GetValueAsString()
{
    // Wrapped in quotes without escaping any quote inside the value.
    return u'"' + FValue + u'"';
}

void TX32String::SetValueAsString(const QString& text)
{
    if (text.startsWith(u'"')) {
        QString inner;
        // Inside a quoted text a doubled quote stands for one quote: the text "a""b" x sets a"b.
        for (qsizetype i = 1; i < text.size(); ++i) {
            if (text[i] != u'"') {
                inner += text[i];
                continue;
            }
            if (i + 1 < text.size() && text[i + 1] == u'"') {
                inner += u'"';
                ++i;
                continue;
            }
            SetValue(inner);   // the closing quote; what follows it is dropped
            return;
        }
    }
    // Unquoted text, or a quoted text with no closing quote, is stored exactly as given, leading
    // quote included.
    SetValue(text);
}

TOSCValue TX32String::GetValue(const QString& address)
{
    return address.isEmpty() ? StringValue(FValue) : EmptyValue();
}

bool TX32String::SetValue(const QString& address, const TOSCMessage& message)
{
    QString value;
    if (!address.isEmpty() || !GetStringArg(message, 0, value))
        return false;
    SetValue(value);
    return true;
}

// ---- Trigger -----------------------------------------------------------------------------------

void TX32Action::SetValueAsString(const QString& text)
{
    bool on = false;
    if (!TextIsOn(text, on))
        throw EX32Exception(QStringLiteral("X32Action.SetValueAsString: invalid value: ") + text);
    TriggerAction(*this, on);
}

TOSCValue TX32Action::GetValue(const QString& address)
{
    // A trigger has no stored state and always reads as 1.
    return address.isEmpty() ? ByteValue(1) : EmptyValue();
}

bool TX32Action::SetValue(const QString& address, const TOSCMessage& message)
{
    uint8_t value = 0;
    if (!address.isEmpty() || !GetByteArg(message, 0, value))
        return false;
    TriggerAction(*this, value != 0);
    return true;
}

// ---- Arrays ------------------------------------------------------------------------------------

QString JoinItemTexts(const std::vector<TX32Object*>& items)
{
    // Space-separated texts of the items, which must all be non-null.
    QString text;
    for (TX32Object* item : items) {
        if (!text.isEmpty())
            text += u' ';
        text += item->GetValueAsString();
    }
    return text;
}

TX32ArrayChLink::TX32ArrayChLink(TX32Object* parent, const QString& addressPart, int minRange, int maxRange)
    : TX32Object(parent, addressPart), FMinRange(minRange), FMaxRange(maxRange)
{
    // With minRange 1 and maxRange 32 this builds 16 switches named "1-2" through "31-32". The
    // switches are not put into the registry.
    RtlAssert(minRange % 2 != 0 && maxRange % 2 == 0);
    for (int i = minRange; i < maxRange; i += 2)
        FItems.push_back(new TX32Bool(this, QStringLiteral("%1-%2").arg(i).arg(i + 1)));
}

TX32ArrayChLink::~TX32ArrayChLink()
{
    // Frees the switches created in the constructor. Registry entries are not freed here.
    for (TX32Bool* item : FItems)
        delete item;
}

TX32Bool* TX32ArrayChLink::GetItem(int index) const
{
    return index >= 0 && index < int(FItems.size()) ? FItems[size_t(index)] : nullptr;
}

TX32Object* TX32ArrayChLink::Route(QString& rest)
{
    const QString first = CutFirstComponent(rest);
    // Tries the component as a link pair first, then falls back to any registry entry with that
    // exact name. The fallback skips the firmware check that FindChild applies.
    if (TX32Bool* link = GetItem(ParseLinkPair(first)))
        return link;
    for (const auto& entry : FRegisteredItems.Items())
        if (entry.FName == first && entry.FItem)
            return entry.FItem;
    return nullptr;
}

TX32Object* TX32ArrayChLink::GetObjectFromAddress(const QString& address)
{
    QString rest = address;
    // One leading '/' is removed, and an address that is then empty names this array.
    if (rest.startsWith(u'/'))
        rest.remove(0, 1);
    if (rest.isEmpty())
        return this;
    TX32Object* item = Route(rest);
    return item ? item->GetObjectFromAddress(rest) : nullptr;
}

TOSCValue TX32ArrayChLink::GetValue(const QString& address)
{
    QString rest = address;
    TX32Object* item = Route(rest);
    return item ? item->GetValue(rest) : EmptyValue();
}

bool TX32ArrayChLink::SetValue(const QString& address, const TOSCMessage& message)
{
    QString rest = address;
    TX32Object* item = Route(rest);
    return item && item->SetValue(rest, message);
}

QString TX32ArrayChLink::GetValueAsString()
{
    return JoinItemTexts(std::vector<TX32Object*>(FItems.begin(), FItems.end()));
}

void TX32ArrayChLink::SetValueAsString(const QString& text)
{
    const QStringList parts = SplitString(NormalizeNodeText(text), u' ');
    // The text must hold exactly one part per link switch, in order.
    if (parts.size() != qsizetype(FItems.size()))
        throw EX32Exception(QStringLiteral("Error Message"));
    for (size_t i = 0; i < FItems.size(); ++i)
        FItems[i]->SetValueAsString(parts[qsizetype(i)]);
}

TX32ObjectList::TX32ObjectList(TX32Object* parent, const QString& addressPart, bool ownsObjects)
    : TX32Object(parent, addressPart), FOwnsObjects(ownsObjects)
{
}

TX32ObjectList::~TX32ObjectList()
{
    // ownsObjects decides whether the registered objects are freed or only unlinked.
    if (FOwnsObjects)
        FRegisteredItems.FreeAll();
    else
        FRegisteredItems.Clear();
}

void TX32ObjectList::Add(TX32Object* item)
{
    // The item is registered under its own address part and value type, so it can also be reached
    // by address.
    FItems.push_back(item);
    FRegisteredItems.AddItem(item);
}

TX32Object* TX32ObjectList::GetItem(int index) const
{
    return index >= 0 && index < int(FItems.size()) ? FItems[size_t(index)] : nullptr;
}

} // namespace Remote
