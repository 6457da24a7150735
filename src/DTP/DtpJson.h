// The JSON object model of the stage layout: ordered values (members keep the order they were
// added in, so the writer keeps the file's member order), a reader that parses UTF-8 text, a
// writer of UTF-8 text, and the typed member readers with their defaults, including the colour
// encoding (GetColorValue / SetColorValue). Values are plain data: one thread uses one at a time.
#pragma once

#include "Compat/Graphics/Colors.h"
#include "Platform/Rtl/Exceptions.h"

#include <QByteArray>
#include <QString>
#include <memory>
#include <utility>
#include <vector>

// A required member that is missing or cannot be read: "Member \"Width\" not found".
QV_DECLARE_EXCEPTION(EDtpJsonError, Exception);

class TDtpJsonObject;
class TDtpJsonValue;
using TDtpJsonArray = std::vector<TDtpJsonValue>;

enum class TDtpJsonKind : uint8_t { jkNull, jkBool, jkInteger, jkNumber, jkString, jkArray, jkObject };

class TDtpJsonValue {
public:
    TDtpJsonValue() = default;
    static TDtpJsonValue Bool(bool v);
    static TDtpJsonValue Integer(int64_t v);
    static TDtpJsonValue Number(double v);
    static TDtpJsonValue String(const QString& v);
    static TDtpJsonValue Array(TDtpJsonArray v);
    static TDtpJsonValue Object(TDtpJsonObject v);

    TDtpJsonKind Kind() const { return FKind; }
    bool IsNumber() const { return FKind == TDtpJsonKind::jkInteger || FKind == TDtpJsonKind::jkNumber; }
    bool IsPlain() const; // string, number or boolean
    bool AsBool() const { return FBool; }
    double AsDouble() const { return FKind == TDtpJsonKind::jkInteger ? double(FInteger) : FNumber; }
    int64_t AsInteger() const { return FInteger; }
    const QString& AsString() const { return FText; }
    // The text of a plain value: strings as they are, numbers in their shortest exact form,
    // booleans "true" / "false"; other kinds give "".
    QString PlainText() const;
    const TDtpJsonArray* AsArray() const { return FArray.get(); }
    TDtpJsonArray* AsArray() { return FArray.get(); }
    const TDtpJsonObject* AsObject() const { return FObject.get(); }
    TDtpJsonObject* AsObject() { return FObject.get(); }

private:
    TDtpJsonKind FKind = TDtpJsonKind::jkNull;
    bool FBool = false;
    int64_t FInteger = 0;
    double FNumber = 0;
    QString FText;
    std::shared_ptr<TDtpJsonArray> FArray;
    std::shared_ptr<TDtpJsonObject> FObject;
};

// An object whose members keep their order. Names are looked up without regard to ASCII case;
// when two members differ only in case, the first is found.
class TDtpJsonObject {
public:
    const std::vector<std::pair<QString, TDtpJsonValue>>& Members() const { return FMembers; }
    const TDtpJsonValue* Find(const QString& name) const;
    // Appends a member (or replaces the value of one of the same name, keeping its place).
    void Set(const QString& name, TDtpJsonValue value);
    void SetInteger(const QString& name, int64_t v) { Set(name, TDtpJsonValue::Integer(v)); }
    void SetNumber(const QString& name, double v) { Set(name, TDtpJsonValue::Number(v)); }
    void SetBool(const QString& name, bool v) { Set(name, TDtpJsonValue::Bool(v)); }
    void SetString(const QString& name, const QString& v) { Set(name, TDtpJsonValue::String(v)); }

    // Typed readers (see DESIGN.md): the default when the member is missing or of a kind that
    // does not give the type; a number where an integer is expected is rounded; a string that
    // holds an integer literal serves where a number is expected. Integers are kept within
    // ±DtpMaxCoordinate.
    int32_t ReadInteger(const QString& name, int32_t def) const;
    double ReadNumber(const QString& name, double def) const;
    bool ReadBool(const QString& name, bool def) const;
    QString ReadString(const QString& name, const QString& def) const;
    // Required members raise EDtpJsonError when missing or unreadable.
    QString RequiredString(const QString& name) const;
    int32_t RequiredInteger(const QString& name) const;

    // The colour encoding of the layout file.
    TColor GetColorValue(const QString& name, TColor def) const;
    void SetColorValue(const QString& name, TColor color);

private:
    std::vector<std::pair<QString, TDtpJsonValue>> FMembers;
};

// Integers read from a layout lie within ±1,000,000: far beyond any page, and small enough that
// sums and differences of coordinates never overflow 32 bits.
constexpr int32_t DtpMaxCoordinate = 1000000;

// Parses UTF-8 JSON text. False (and no value) when the text is no JSON; the value may be of any
// kind. Nesting deeper than the parser's limit is no JSON.
bool ParseDtpJson(const QByteArray& text, TDtpJsonValue& value, QString* error = nullptr);
// Writes the value as UTF-8 JSON text (RFC 8259 escapes, numbers in their shortest exact form,
// members in their order), indented by two spaces.
QByteArray WriteDtpJson(const TDtpJsonValue& value);

// The colour texts: "#RRGGBB" for values 0 … $FFFFFF, "$" and the upper-case hexadecimal digits
// otherwise; and the reading of such a text (identifiers, "#RRGGBB", integer literals; else 0).
QString ColorValueToText(TColor color);
TColor ColorValueFromText(const QString& text);
// An integer literal: decimal digits with an optional sign, or "$" and hexadecimal digits.
// False for anything else and for values outside the 32-bit range.
bool ParseIntegerLiteral(const QString& text, int64_t& value);
