/*
 * Implements TVariant's conversions. Each As* method switches on the held kind and reads the
 * matching alternative of FValue directly; other kinds fall back on AsInt64, so Boolean, Integer
 * and most Double conversions pass through it. Failures raise EConvertError, whose message names
 * the source kind. A process-wide hook set through SetFloatFromStrHook can take over
 * string-to-double parsing.
 */
#include "Platform/Rtl/Variant.h"

#include "Platform/Rtl/Exceptions.h"

#include <cmath>

namespace {
// Gives the kind's name for error messages; "?" covers a value outside the enumeration.
const char* KindName(TVariant::TKind kind)
{
    switch (kind) {
    case TVariant::TKind::Empty: return "Empty";
    case TVariant::TKind::Null: return "Null";
    case TVariant::TKind::Boolean: return "Boolean";
    case TVariant::TKind::Byte: return "Byte";
    case TVariant::TKind::Integer: return "Integer";
    case TVariant::TKind::Int64: return "Int64";
    case TVariant::TKind::UInt64: return "UInt64";
    case TVariant::TKind::Double: return "Double";
    case TVariant::TKind::String: return "String";
    }
    return "?";
}

// Shared by every TVariant and read without any lock; null selects the built-in parsing in
// AsDouble.
TVariant::TFloatFromStrHook FloatFromStrHook = nullptr;

// Marked noreturn, so the switch defaults that call it need no return statement after it.
[[noreturn]] void CannotConvert(TVariant::TKind from, const char* to)
{
    throw EConvertError(QStringLiteral("Could not convert variant of type (%1) into type (%2)")
                            .arg(QLatin1String(KindName(from)), QLatin1String(to)));
}
}

void TVariant::SetFloatFromStrHook(TFloatFromStrHook hook) { FloatFromStrHook = hook; }

int64_t TVariant::AsInt64() const
{
    switch (Kind()) {
    // True maps to -1 (all bits set), false to 0.
    case TKind::Boolean: return std::get<bool>(FValue) ? -1 : 0;
    case TKind::Byte: return std::get<uint8_t>(FValue);
    case TKind::Integer: return std::get<int32_t>(FValue);
    case TKind::Int64: return std::get<int64_t>(FValue);
    // Values above INT64_MAX keep their bits, so 18446744073709551615 comes back as -1.
    case TKind::UInt64: return int64_t(std::get<uint64_t>(FValue));
    case TKind::Double: {
        double d = std::get<double>(FValue);
        // The bounds are ±2^63: exactly -2^63 still fits int64, while 2^63 and above does not; NaN
        // and infinities are rejected as well.
        if (!std::isfinite(d) || d >= 9.2233720368547758e18 || d < -9.2233720368547758e18)
            CannotConvert(Kind(), "Int64");
        // Rounds half away from zero: 2.5 gives 3, -2.5 gives -3.
        return int64_t(std::llround(d));
    }
    case TKind::String: {
        bool ok = false;
        // Surrounding whitespace is ignored and only base-10 integers parse, so " 42 " gives 42
        // while "4.2" raises.
        int64_t v = std::get<QString>(FValue).trimmed().toLongLong(&ok);
        if (!ok)
            throw EConvertError(QStringLiteral("Could not convert variant of type (String) into type (Int64): '%1'")
                                    .arg(std::get<QString>(FValue)));
        return v;
    }
    // Empty and Null end here.
    default: CannotConvert(Kind(), "Int64");
    }
}

int32_t TVariant::AsInteger() const
{
    // Int64 and UInt64 keep only their low 32 bits without a range check, so 4294967297 gives 1;
    // every other kind is range-checked below.
    if (Kind() == TKind::UInt64 || Kind() == TKind::Int64)
        return int32_t(AsInt64()); // truncation, as an ordinal conversion does
    int64_t v = AsInt64();
    if (v < INT32_MIN || v > INT32_MAX)
        CannotConvert(Kind(), "Integer");
    return int32_t(v);
}

bool TVariant::AsBoolean() const
{
    switch (Kind()) {
    case TKind::Boolean: return std::get<bool>(FValue);
    case TKind::String: {
        // The words match case-insensitively after trimming; any other text must parse as an
        // integer, so "2" is true and "yes" raises.
        QString s = std::get<QString>(FValue).trimmed();
        if (s.compare(QLatin1String("true"), Qt::CaseInsensitive) == 0)
            return true;
        if (s.compare(QLatin1String("false"), Qt::CaseInsensitive) == 0)
            return false;
        return AsInt64() != 0;
    }
    // Tested without rounding, so 0.4 is true even though AsInt64 would round it to 0.
    case TKind::Double: return std::get<double>(FValue) != 0.0;
    case TKind::Empty:
    case TKind::Null: CannotConvert(Kind(), "Boolean");
    default: return AsInt64() != 0;
    }
}

double TVariant::AsDouble() const
{
    switch (Kind()) {
    case TKind::Double: return std::get<double>(FValue);
    case TKind::String: {
        double v = 0;
        // The hook receives the untrimmed text, and its own rules decide what parses.
        if (FloatFromStrHook) {
            if (!FloatFromStrHook(std::get<QString>(FValue), v))
                CannotConvert(Kind(), "Double");
            return v;
        }
        bool ok = false;
        QString s = std::get<QString>(FValue).trimmed();
        // A comma is read as the decimal point, so "1,5" gives 1.5.
        s.replace(QLatin1Char(','), QLatin1Char('.'));
        v = s.toDouble(&ok);
        if (!ok)
            CannotConvert(Kind(), "Double");
        return v;
    }
    // Handled here because going through AsInt64 would make values above 2^63 negative.
    case TKind::UInt64: return double(std::get<uint64_t>(FValue));
    // Boolean true gives -1.0; Empty and Null raise inside AsInt64.
    default: return double(AsInt64());
    }
}

QString TVariant::AsString() const
{
    switch (Kind()) {
    case TKind::Empty:
    case TKind::Null: return QString();
    // AsBoolean reads these words back case-insensitively.
    case TKind::Boolean: return std::get<bool>(FValue) ? QStringLiteral("True") : QStringLiteral("False");
    case TKind::Byte: return QString::number(std::get<uint8_t>(FValue));
    case TKind::Integer: return QString::number(std::get<int32_t>(FValue));
    case TKind::Int64: return QString::number(std::get<int64_t>(FValue));
    case TKind::UInt64: return QString::number(std::get<uint64_t>(FValue));
    // Fifteen significant digits, so 0.1 prints as "0.1".
    case TKind::Double: return QString::number(std::get<double>(FValue), 'g', 15);
    case TKind::String: return std::get<QString>(FValue);
    }
    return QString();
}
