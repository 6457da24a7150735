// The one-value record between the console tree, OSC messages and subscription blobs, with the
// console's scale conversions (linear, logarithmic, the fader law in dB) and value texts.
//
// Blobs of subscriptions and meters are little-endian, OSC itself big-endian. Texts use one
// fixed format ("." decimal separator, "," thousands separator) whatever the locale; parsing
// takes "." and "," alike. Arguments of received messages are outside input: a float argument
// that is NaN, infinite or beyond 32 bits is not accepted as an integer.
#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <bitset>
#include <cstdint>

class TStream;

namespace Remote {

class TOSCMessage;
class TX32Value;

enum TOSCValueType : uint8_t {
    oscNil = 0,
    oscString = 1,
    oscInteger = 2,
    oscFloat = 3,
    oscWord = 4,
    oscByte = 5,
    oscBlob = 6,
    oscObject = 7,
};

using TX32Bits = std::bitset<256>;

struct TOSCValue {
    TOSCValueType ValueType = oscNil;
    QString ValueS;
    QByteArray ValueBlob;
    // The overlay of the original record: a, b, c, d are the bytes of the integer, a the lowest
    // (little-endian host), ValueB the same storage as a.
    union {
        int32_t ValueI = 0;
        float ValueF;
        uint16_t ValueW;
        uint8_t ValueB;
        uint8_t Bytes[4];
    };

    QString AsString() const;
    void AddToMsg(TOSCMessage& message) const;
};

TOSCValue StringValue(const QString& value);
TOSCValue IntegerValue(int32_t value);
TOSCValue ByteValue(uint8_t value);
TOSCValue IntegerValueFromByte(uint8_t value);
TOSCValue FloatValue(float value);
TOSCValue SetBitsValue(const TX32Bits& value);
TOSCValue EmptyValue();

QByteArray ValueToBlobBytes(const TOSCValue& value);
// The same bytes appended to target.
void AppendBlobBytes(QByteArray& target, const TOSCValue& value);
TOSCValue BlobBytesToValue(const QByteArray& bytes, TOSCValueType type);
int BlobValueSize(TOSCValueType type);

// Argument getters: False (and the default) for an index outside the arguments or a tag that
// does not fit.
bool GetStringArg(const TOSCMessage& message, int index, QString& result);
bool GetIntegerArg(const TOSCMessage& message, int index, int32_t& result);
bool GetByteArg(const TOSCMessage& message, int index, uint8_t& result);
bool GetFloatArg(const TOSCMessage& message, int index, float& result);

// Nearest integer, halves to the even neighbour.
double RoundHalfEven(double value);
double QuantizeFloat(int steps, double f);
double LinFloatToValue(double f, double min, double max, double step);
double LinValueToFloat(double v, double min, double max, double step);
double LogFloatToValue(int steps, double f, double min, double max);
double LogValueToFloat(int steps, double v, double min, double max);
double LevelToFloat(int steps, double dB);
double FloatToLevel(int steps, double f);

double ParseKiloFloat(const QString& text, double defaultValue);
double ParseLevelText(const QString& text);
double ParseFloatClamped(const QString& text, double min, double max);
QString FormatLevelText(double dB);
QString FormatFloatText(double f, double min);
QString FormatFrequencyText(double hz);
// Fixed-point text in the one format of the console texts.
QString FixedText(double value, int digits, bool trimZeros, bool grouped);

QString NormalizeNodeText(const QString& text);
QStringList SplitNodeText(const QString& text);
int ParseLinkPair(const QString& text);
void TriggerAction(TX32Value& action, bool flag);

// A meter blob being written: its bytes and the number of 32-bit values in it.
struct TMeterBlob {
    QByteArray Bytes;
    int Count = 0;
};
void WriteMeterFloat(TMeterBlob& target, float f);
void WriteMeterWord(TMeterBlob& target, double f);

} // namespace Remote
