// The program's tagged value: empty, null, Boolean, 8-bit unsigned, 32-bit and 64-bit integer,
// floating point or string, with the conversions senders and listeners rely on.
#pragma once

#include <QString>
#include <cstdint>
#include <variant>

class TVariant {
public:
    enum class TKind : uint8_t { Empty, Null, Boolean, Byte, Integer, Int64, UInt64, Double, String };

    TVariant() = default;                      // empty (unassigned)
    TVariant(bool v) : FValue(v) {}
    TVariant(uint8_t v) : FValue(v) {}
    TVariant(int32_t v) : FValue(v) {}
    TVariant(int64_t v) : FValue(v) {}
    TVariant(uint64_t v) : FValue(v) {}
    TVariant(double v) : FValue(v) {}
    TVariant(const QString& v) : FValue(v) {}
    TVariant(const char* v) : FValue(QString::fromUtf8(v)) {}
    static TVariant Null() { TVariant v; v.FValue = NullTag{}; return v; }

    TKind Kind() const { return TKind(FValue.index()); }
    bool IsEmpty() const { return Kind() == TKind::Empty; }
    bool IsNull() const { return Kind() == TKind::Null; }
    // Empty or null: holds no value.
    bool IsUnassigned() const { return IsEmpty() || IsNull(); }

    // Conversions. A string that is no number, or converting empty/null to a number or
    // Boolean, raises EConvertError ("Could not convert variant ...").
    bool AsBoolean() const;
    int32_t AsInteger() const;
    int64_t AsInt64() const;
    double AsDouble() const;
    QString AsString() const;   // empty and null give ""

    bool operator==(const TVariant& other) const { return FValue == other.FValue; }

    // The conversion of a string to a double that AsDouble uses (answers false on invalid
    // text). Units above may install a tolerant one at start-up, before threads run; nullptr
    // restores the built-in conversion.
    using TFloatFromStrHook = bool (*)(const QString& text, double& value);
    static void SetFloatFromStrHook(TFloatFromStrHook hook);

private:
    struct NullTag {
        bool operator==(const NullTag&) const { return true; }
    };
    std::variant<std::monostate, NullTag, bool, uint8_t, int32_t, int64_t, uint64_t, double, QString> FValue;
};
