/*
 * Gives default implementations of the derived INI operations on top of the abstract ReadString,
 * WriteString, ReadSection and ReadSections. Typed values are stored as text: integers in decimal,
 * booleans as 1 or 0, floats in shortest form. Reading parses that text back and falls back to the
 * caller's default whenever parsing fails.
 */
#include "Platform/Rtl/CustomIniFile.h"

#include "Platform/Rtl/Strings.h"

#include <QLocale>
#include <cmath>

namespace {

bool SameName(const QString& a, const QString& b) { return a.compare(b, Qt::CaseInsensitive) == 0; }

// Accepts one optional sign, then "$" or "0x" for hexadecimal. For example, "-$10" gives -16,
// while "$FFFFFFFF" is taken as a bit pattern and gives -1. "-$FFFFFFFF" gives -4294967295, which
// is out of range, so it answers false.
bool ParseInt(const QString& text, int32_t* value)
{
    QString t = text.trimmed();
    bool negative = false;
    if (t.startsWith(u'-') || t.startsWith(u'+')) {
        negative = t.startsWith(u'-');
        t = t.mid(1);
    }
    int base = 10;
    if (t.startsWith(u'$')) {
        base = 16;
        t = t.mid(1);
    } else if (t.startsWith(QStringLiteral("0x"), Qt::CaseInsensitive)) {
        base = 16;
        t = t.mid(2);
    }
    // Rejects a second sign, as in "+-5" or "$-5", which toLongLong would otherwise accept.
    if (t.isEmpty() || t.startsWith(u'-') || t.startsWith(u'+'))
        return false;
    bool ok = false;
    const qlonglong v = t.toLongLong(&ok, base);
    if (!ok)
        return false;
    const qlonglong signedValue = negative ? -v : v;
    // Hexadecimal texts name bit patterns: "$FFFFFFFF" is -1.
    if (base == 16 && !negative && v <= 0xFFFFFFFFLL) {
        *value = int32_t(uint32_t(v));
        return true;
    }
    // Decimal text and signed hexadecimal text must fit int32_t. "2147483648" fails here, and the
    // caller then answers its default.
    if (signedValue < INT32_MIN || signedValue > INT32_MAX)
        return false;
    *value = int32_t(signedValue);
    return true;
}

} // namespace

void TCustomIniFile::ReadSections(const QString& section, TStrings& strings)
{
    TStringList all;
    ReadSections(all);
    strings.Clear();
    // The backslash is part of the prefix. For "A", this matches "A\B" and "a\b\c" but neither "A"
    // itself nor "AB".
    const QString prefix = section + u'\\';
    for (int i = 0; i < all.Count(); ++i)
        if (all[i].startsWith(prefix, Qt::CaseInsensitive))
            strings.Add(all[i]);
}

// A section that exists but holds no keys answers false here.
bool TCustomIniFile::SectionExists(const QString& section)
{
    TStringList keys;
    ReadSection(section, keys);
    return keys.Count() > 0;
}

bool TCustomIniFile::ValueExists(const QString& section, const QString& ident)
{
    TStringList keys;
    ReadSection(section, keys);
    for (int i = 0; i < keys.Count(); ++i)
        if (SameName(keys[i], ident))
            return true;
    return false;
}

int32_t TCustomIniFile::ReadInteger(const QString& section, const QString& ident, int32_t defaultValue)
{
    int32_t value = 0;
    // A missing key reads as an empty string, which does not parse, so the caller's default is
    // returned.
    return ParseInt(ReadString(section, ident, QString()), &value) ? value : defaultValue;
}

void TCustomIniFile::WriteInteger(const QString& section, const QString& ident, int32_t value)
{
    WriteString(section, ident, QString::number(value));
}

bool TCustomIniFile::ReadBool(const QString& section, const QString& ident, bool defaultValue)
{
    // Any integer other than 0 is true, so "2" reads as true. Text such as "yes" does not parse
    // and yields the default.
    return ReadInteger(section, ident, defaultValue ? 1 : 0) != 0;
}

void TCustomIniFile::WriteBool(const QString& section, const QString& ident, bool value)
{
    WriteString(section, ident, value ? QStringLiteral("1") : QStringLiteral("0"));
}

double TCustomIniFile::ReadFloat(const QString& section, const QString& ident, double defaultValue)
{
    QString text = ReadString(section, ident, QString()).trimmed();
    // Every comma becomes a point, so "1,5" reads as 1.5. "1,000.5" becomes "1.000.5", which does
    // not parse, and the default is returned.
    text.replace(u',', u'.');
    bool ok = false;
    const double value = text.toDouble(&ok);
    // Infinity and NaN are treated like unparsable text and give the default.
    return ok && std::isfinite(value) ? value : defaultValue;
}

void TCustomIniFile::WriteFloat(const QString& section, const QString& ident, double value)
{
    // Writes the shortest text that reads back to the same double; for example 0.1 is written as
    // "0.1".
    WriteString(section, ident, QString::number(value, 'g', QLocale::FloatingPointShortest));
}
