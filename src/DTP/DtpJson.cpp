/*
 * Holds the engine's own JSON tree and moves it to and from text. Values are tagged unions (bool,
 * 64-bit integer, double, string, or an array or object behind a shared pointer), and objects are
 * ordered member lists. Reading goes ParseDtpJson → FromQt → the tree, and callers then pull
 * members through the Read*, Required* and GetColorValue readers. These clamp coordinates, take
 * integer literals written as strings, and fall back to defaults. Writing fills members through
 * Set and SetColorValue, then WriteDtpJson emits indented UTF-8 through WriteValue and WriteString
 * in member order.
 */
#include "DTP/DtpJson.h"

#include "Compat/WinApi/Monitors.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonValue>
#include <QVariant>
#include <charconv>
#include <cmath>


TDtpJsonValue TDtpJsonValue::Bool(bool v)
{
    TDtpJsonValue r;
    r.FKind = TDtpJsonKind::jkBool;
    r.FBool = v;
    return r;
}

TDtpJsonValue TDtpJsonValue::Integer(int64_t v)
{
    TDtpJsonValue r;
    r.FKind = TDtpJsonKind::jkInteger;
    r.FInteger = v;
    return r;
}

TDtpJsonValue TDtpJsonValue::Number(double v)
{
    TDtpJsonValue r;
    r.FKind = TDtpJsonKind::jkNumber;
    // Non-finite input is stored as 0.0, so NaN or infinity never reaches the writer.
    r.FNumber = std::isfinite(v) ? v : 0.0; // JSON has no NaN or infinity
    return r;
}

TDtpJsonValue TDtpJsonValue::String(const QString& v)
{
    TDtpJsonValue r;
    r.FKind = TDtpJsonKind::jkString;
    r.FText = v;
    return r;
}

TDtpJsonValue TDtpJsonValue::Array(TDtpJsonArray v)
{
    TDtpJsonValue r;
    r.FKind = TDtpJsonKind::jkArray;
    // The array moves into a new shared block; it is not copied element by element.
    r.FArray = std::make_shared<TDtpJsonArray>(std::move(v));
    return r;
}

TDtpJsonValue TDtpJsonValue::Object(TDtpJsonObject v)
{
    TDtpJsonValue r;
    r.FKind = TDtpJsonKind::jkObject;
    r.FObject = std::make_shared<TDtpJsonObject>(std::move(v));
    return r;
}

bool TDtpJsonValue::IsPlain() const
{
    return FKind == TDtpJsonKind::jkBool || IsNumber() || FKind == TDtpJsonKind::jkString;
}

static QString ShortestDouble(double v)
{
    char buf[64];
    auto res = std::to_chars(buf, buf + sizeof buf, v);
    QString text = QString::fromLatin1(buf, int(res.ptr - buf));
    // A number that is a double stays one when read back ("1.0", not the integer 1).
    if (!text.contains(u'.') && !text.contains(u'e'))
        text += QStringLiteral(".0");
    return text;
}

QString TDtpJsonValue::PlainText() const
{
    switch (FKind) {
    case TDtpJsonKind::jkBool: return FBool ? QStringLiteral("true") : QStringLiteral("false");
    case TDtpJsonKind::jkInteger: return QString::number(FInteger);
    case TDtpJsonKind::jkNumber: return ShortestDouble(FNumber);
    case TDtpJsonKind::jkString: return FText;
    // Null, arrays and objects have no plain text; callers check IsPlain first.
    default: return {};
    }
}

// ---------------------------------------------------------------------------------------------

const TDtpJsonValue* TDtpJsonObject::Find(const QString& name) const
{
    // Lookup is linear and ignores ASCII case, and the first matching member wins.
    for (const auto& m : FMembers)
        if (SameTextAscii(m.first, name))
            return &m.second;
    return nullptr;
}

void TDtpJsonObject::Set(const QString& name, TDtpJsonValue value)
{
    // Unlike Find, this matches names exactly. A name that differs only in case is appended as a
    // second member, and Find then still returns the earlier one.
    for (auto& m : FMembers)
        if (m.first == name) {
            m.second = std::move(value);
            return;
        }
    FMembers.emplace_back(name, std::move(value));
}

static int32_t ClampCoordinate(double v)
{
    if (std::isnan(v))
        return 0;
    // Uses the current rounding mode, round-to-nearest-even by default: 2.5 gives 2, 3.5 gives 4.
    // The result is then clamped to ±DtpMaxCoordinate.
    v = std::nearbyint(v); // halves to even, as the engine rounds everywhere
    if (v > DtpMaxCoordinate)
        return DtpMaxCoordinate;
    if (v < -DtpMaxCoordinate)
        return -DtpMaxCoordinate;
    return int32_t(v);
}

// A number member, or a string member holding an integer literal.
static bool NumberOf(const TDtpJsonValue* v, double& out)
{
    if (!v)
        return false;
    if (v->IsNumber()) {
        out = v->AsDouble();
        return true;
    }
    int64_t i = 0;
    // Surrounding spaces are trimmed, so " $FF " gives 255. A string holding "12.5" is not
    // accepted.
    if (v->Kind() == TDtpJsonKind::jkString && ParseIntegerLiteral(v->AsString().trimmed(), i)) {
        out = double(i);
        return true;
    }
    return false;
}

int32_t TDtpJsonObject::ReadInteger(const QString& name, int32_t def) const
{
    double d = 0;
    // A missing or unreadable member gives def; {"w": 12.6} read as "w" gives 13.
    return NumberOf(Find(name), d) ? ClampCoordinate(d) : def;
}

double TDtpJsonObject::ReadNumber(const QString& name, double def) const
{
    double d = 0;
    return NumberOf(Find(name), d) ? d : def;
}

bool TDtpJsonObject::ReadBool(const QString& name, bool def) const
{
    const TDtpJsonValue* v = Find(name);
    // Only a real JSON bool counts; the string "true" returns def.
    return v && v->Kind() == TDtpJsonKind::jkBool ? v->AsBool() : def;
}

QString TDtpJsonObject::ReadString(const QString& name, const QString& def) const
{
    const TDtpJsonValue* v = Find(name);
    // Numbers and bools come back as their text (5 gives "5"). Null, arrays and objects give def.
    return v && v->IsPlain() ? v->PlainText() : def;
}

QString TDtpJsonObject::RequiredString(const QString& name) const
{
    const TDtpJsonValue* v = Find(name);
    if (!v)
        throw EDtpJsonError(QStringLiteral("Member \"%1\" not found").arg(name));
    if (!v->IsPlain())
        throw EDtpJsonError(QStringLiteral("Member \"%1\" is no text").arg(name));
    return v->PlainText();
}

int32_t TDtpJsonObject::RequiredInteger(const QString& name) const
{
    const TDtpJsonValue* v = Find(name);
    if (!v)
        throw EDtpJsonError(QStringLiteral("Member \"%1\" not found").arg(name));
    double d = 0;
    if (!NumberOf(v, d))
        throw EDtpJsonError(QStringLiteral("Member \"%1\" is no integer").arg(name));
    return ClampCoordinate(d);
}

// ---------------------------------------------------------------------------------------------
// Colours

static int HexDigit(char16_t c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    return -1;
}

// Accepts "$" with 1 to 8 hex digits, or an optional sign followed by decimal digits. Spaces and
// anything else are refused. The result is reinterpreted as a signed 32-bit value.
bool ParseIntegerLiteral(const QString& text, int64_t& value)
{
    if (text.isEmpty())
        return false;
    int64_t v = 0;
    if (text[0] == u'$') {
        if (text.size() < 2 || text.size() > 9) // at most eight hexadecimal digits
            return false;
        for (qsizetype i = 1; i < text.size(); ++i) {
            const int d = HexDigit(text[i].unicode());
            if (d < 0)
                return false;
            v = v * 16 + d;
        }
        // $80 gives 128, while $FFFFFFFF wraps to -1.
        value = int64_t(int32_t(uint32_t(v))); // $FFFFFFFF is -1, as a 32-bit colour
        return true;
    }
    qsizetype i = 0;
    bool negative = false;
    if (text[0] == u'+' || text[0] == u'-') {
        negative = text[0] == u'-';
        i = 1;
    }
    if (i == text.size())
        return false;
    for (; i < text.size(); ++i) {
        const char16_t c = text[i].unicode();
        if (c < '0' || c > '9')
            return false;
        v = v * 10 + (c - '0');
        // Stops once the value passes 2^32, which keeps long digit strings from overflowing int64.
        if (v > int64_t(1) << 32)
            return false;
    }
    v = negative ? -v : v;
    // Allows INT32_MIN through UINT32_MAX before wrapping, so 4294967295 also gives -1 and
    // 4294967296 is refused.
    if (v < INT32_MIN || v > int64_t(UINT32_MAX))
        return false;
    value = int64_t(int32_t(uint32_t(v)));
    return true;
}

QString ColorValueToText(TColor color)
{
    const uint32_t v = uint32_t(color);
    // The low byte is written first. So 0x0000FF gives "#FF0000" and 0x123456 gives "#563412".
    if (v <= 0xFFFFFF)
        return QStringLiteral("#%1%2%3")
            .arg(v & 0xFF, 2, 16, QLatin1Char('0'))
            .arg((v >> 8) & 0xFF, 2, 16, QLatin1Char('0'))
            .arg((v >> 16) & 0xFF, 2, 16, QLatin1Char('0'))
            .toUpper();
    // Values above 0xFFFFFF, negative colours included, are written as "$" plus uppercase hex:
    // 0xFF00000C gives "$FF00000C".
    return QLatin1Char('$') + QString::number(v, 16).toUpper();
}

TColor ColorValueFromText(const QString& text)
{
    // Only exactly "#" plus six hex digits is read this way. A bad digit returns 0 and does not
    // fall through to the other forms.
    if (text.size() == 7 && text[0] == u'#') {
        uint32_t rgb = 0;
        for (qsizetype i = 1; i < 7; ++i) {
            const int d = HexDigit(text[i].unicode());
            if (d < 0)
                return 0;
            rgb = rgb * 16 + uint32_t(d);
        }
        // Reverses the byte order ColorValueToText wrote: "#563412" gives rgb 0x563412, which
        // becomes 0x123456.
        return TColor(((rgb >> 16) & 0xFF) | (rgb & 0xFF00) | ((rgb & 0xFF) << 16));
    }
    TColor c = 0;
    if (IdentToColor(text, c))
        return c;
    int64_t v = 0;
    // Text that is neither a colour name nor an integer literal gives 0.
    return ParseIntegerLiteral(text, v) ? TColor(v) : 0;
}

TColor TDtpJsonObject::GetColorValue(const QString& name, TColor def) const
{
    const TDtpJsonValue* v = Find(name);
    if (!v || !v->IsPlain())
        return def;
    const QString text = v->PlainText();
    // Only a missing member, a non-plain value or empty text gives def. Text that cannot be parsed
    // gives 0, and a stored 1.5 also gives 0 because its text "1.5" is no literal.
    return text.isEmpty() ? def : ColorValueFromText(text);
}

void TDtpJsonObject::SetColorValue(const QString& name, TColor color)
{
    SetString(name, ColorValueToText(color));
}

// ---------------------------------------------------------------------------------------------
// Reading and writing text

static TDtpJsonValue FromQt(const QJsonValue& v)
{
    switch (v.type()) {
    case QJsonValue::Bool: return TDtpJsonValue::Bool(v.toBool());
    case QJsonValue::Double: {
        // Integers without fraction or exponent come as 64-bit integers.
        const QVariant var = v.toVariant();
        // Asks the variant whether Qt holds the number as a 64-bit integer, so integer members
        // stay integers instead of becoming doubles.
        if (var.userType() == QMetaType::LongLong)
            return TDtpJsonValue::Integer(var.toLongLong());
        return TDtpJsonValue::Number(v.toDouble());
    }
    case QJsonValue::String: return TDtpJsonValue::String(v.toString());
    case QJsonValue::Array: {
        TDtpJsonArray a;
        const QJsonArray qa = v.toArray();
        a.reserve(size_t(qa.size()));
        for (const QJsonValue& e : qa)
            a.push_back(FromQt(e));
        return TDtpJsonValue::Array(std::move(a));
    }
    case QJsonValue::Object: {
        TDtpJsonObject o;
        const QJsonObject qo = v.toObject();
        for (auto it = qo.begin(); it != qo.end(); ++it)
            o.Set(it.key(), FromQt(it.value()));
        return TDtpJsonValue::Object(std::move(o));
    }
    default: return {};
    }
}

bool ParseDtpJson(const QByteArray& text, TDtpJsonValue& value, QString* error)
{
    QJsonParseError err;
    const QJsonDocument doc = QJsonDocument::fromJson(text, &err);
    // A failed parse leaves value untouched and, when error is given, reports Qt's message and the
    // byte offset.
    if (doc.isNull()) {
        if (error)
            *error = QStringLiteral("%1 at offset %2").arg(err.errorString()).arg(err.offset);
        return false;
    }
    // A successful document that is not an object is read as an array.
    value = doc.isObject() ? FromQt(doc.object()) : FromQt(doc.array());
    return true;
}

static void WriteString(QByteArray& out, const QString& s)
{
    out += '"';
    static const char hex[] = "0123456789abcdef";
    const QByteArray utf8 = s.toUtf8();
    for (char ch : utf8) {
        const auto c = static_cast<unsigned char>(ch);
        switch (c) {
        case '"': out += "\\\""; break;
        case '\\': out += "\\\\"; break;
        case '\b': out += "\\b"; break;
        case '\f': out += "\\f"; break;
        case '\n': out += "\\n"; break;
        case '\r': out += "\\r"; break;
        case '\t': out += "\\t"; break;
        default:
            if (c < 0x20) {
                out += "\\u00";
                out += hex[c >> 4];
                out += hex[c & 15];
            } else {
                out += char(c);
            }
        }
    }
    out += '"';
}

static void WriteValue(QByteArray& out, const TDtpJsonValue& v, int indent)
{
    // Each level indents by two spaces. Members sit one level deeper than their closing bracket.
    const QByteArray pad(indent * 2 + 2, ' '), closePad(indent * 2, ' ');
    switch (v.Kind()) {
    case TDtpJsonKind::jkNull: out += "null"; break;
    case TDtpJsonKind::jkBool:
    case TDtpJsonKind::jkInteger:
    case TDtpJsonKind::jkNumber: out += v.PlainText().toLatin1(); break;
    case TDtpJsonKind::jkString: WriteString(out, v.AsString()); break;
    case TDtpJsonKind::jkArray: {
        const TDtpJsonArray& a = *v.AsArray();
        // Empty arrays and objects are written as [] and {} on one line.
        if (a.empty()) {
            out += "[]";
            break;
        }
        out += "[\n";
        for (size_t i = 0; i < a.size(); ++i) {
            out += pad;
            WriteValue(out, a[i], indent + 1);
            out += i + 1 < a.size() ? ",\n" : "\n";
        }
        out += closePad + ']';
        break;
    }
    case TDtpJsonKind::jkObject: {
        const auto& members = v.AsObject()->Members();
        if (members.empty()) {
            out += "{}";
            break;
        }
        out += "{\n";
        for (size_t i = 0; i < members.size(); ++i) {
            out += pad;
            WriteString(out, members[i].first);
            out += ": ";
            WriteValue(out, members[i].second, indent + 1);
            out += i + 1 < members.size() ? ",\n" : "\n";
        }
        out += closePad + '}';
        break;
    }
    }
}

QByteArray WriteDtpJson(const TDtpJsonValue& value)
{
    QByteArray out;
    WriteValue(out, value, 0);
    // The text always ends with a newline after the top value.
    out += '\n';
    return out;
}
