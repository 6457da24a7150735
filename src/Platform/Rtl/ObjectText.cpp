#include "Platform/Rtl/ObjectText.h"

#include "Platform/Rtl/Filer.h"

#include <QLocale>
#include <cctype>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>

namespace {

constexpr int LineLength = 64;    // characters of a string per text line
constexpr int BytesPerLine = 32;  // bytes of binary data per text line
constexpr int MaxNesting = 200;

// --- binary to text -----------------------------------------------------------------------

class TBinaryToText {
public:
    TBinaryToText(TStream& input) : FReader(input) {}

    QByteArray Convert()
    {
        FReader.ReadSignature();
        ConvertObject();
        return FOut;
    }

private:
    void Put(const QByteArray& s) { FOut += s; }
    void Put(const QString& s) { FOut += s.toUtf8(); }
    void Put(const char* s) { FOut += s; }
    void Indent() { FOut += QByteArray(FLevel * 2, ' '); }
    void NewLine()
    {
        FOut += '\n';
        Indent();
    }
    void Enter()
    {
        if (++FDepth > MaxNesting)
            throw EReadError(QStringLiteral("Invalid stream format: nesting deeper than %1 levels at offset %2")
                                 .arg(MaxNesting).arg(FReader.Position()));
    }

    void ConvertObject()
    {
        Enter();
        int flags, childPos;
        FReader.ReadPrefix(flags, childPos);
        const QString className = FReader.ReadStr();
        const QString objectName = FReader.ReadStr();
        Indent();
        Put(flags & ffInherited ? "inherited " : (flags & ffInline ? "inline " : "object "));
        if (!objectName.isEmpty()) {
            Put(objectName);
            Put(": ");
        }
        Put(className);
        if (flags & ffChildPos)
            Put(QStringLiteral(" [%1]").arg(childPos));
        Put("\n");
        ++FLevel;
        while (!FReader.EndOfList())
            ConvertProperty();
        FReader.ReadListEnd();
        while (!FReader.EndOfList())
            ConvertObject();
        FReader.ReadListEnd();
        --FLevel;
        Indent();
        Put("end\n");
        --FDepth;
    }

    void ConvertProperty()
    {
        Indent();
        Put(FReader.ReadStr());
        Put(" = ");
        ConvertValue();
        Put("\n");
    }

    void ConvertValue()
    {
        Enter();
        uint8_t b[10];
        const TValueType type = FReader.NextValue();
        switch (type) {
        case vaList:
            FReader.ReadValue();
            Put("(");
            ++FLevel;
            while (!FReader.EndOfList()) {
                NewLine();
                ConvertValue();
            }
            FReader.ReadListEnd();
            --FLevel;
            Put(")");
            break;
        case vaInt8:
        case vaInt16:
        case vaInt32:
        case vaInt64: Put(QByteArray::number(qlonglong(FReader.ReadInt64()))); break;
        case vaExtended:
            FReader.ReadValue();
            FReader.Read(b, 10);
            Put(FormatExtendedText(ExtendedToLongDouble(b)));
            break;
        case vaDouble: {
            FReader.ReadValue();
            double d;
            FReader.Read(&d, 8);
            Put(FormatExtendedText(d));
            break;
        }
        case vaSingle: {
            FReader.ReadValue();
            float f;
            FReader.Read(&f, 4);
            // Infinities and NaN have no single form that the parser reads: as extended values.
            Put(std::isfinite(f) ? FormatSingleText(f) + u's' : FormatExtendedText(f));
            break;
        }
        case vaCurrency: {
            FReader.ReadValue();
            int64_t c;
            FReader.Read(&c, 8);
            QString text = QString::number(qlonglong(c / 10000));
            if (c < 0 && c > -10000)
                text.prepend(u'-');
            if (const int64_t frac = c < 0 ? -(c % 10000) : c % 10000) {
                QString digits = QString::number(qlonglong(frac)).rightJustified(4, u'0');
                while (digits.endsWith(u'0'))
                    digits.chop(1);
                text += u'.' + digits;
            }
            Put(text + u'c');
            break;
        }
        case vaDate: {
            FReader.ReadValue();
            double d;
            FReader.Read(&d, 8);
            Put(FormatShortestText(d) + u'd');
            break;
        }
        case vaString:
        case vaLString:
        case vaWString:
        case vaUTF8String: ConvertString(FReader.ReadString()); break;
        case vaIdent:
        case vaFalse:
        case vaTrue:
        case vaNil:
        case vaNull: Put(FReader.ReadIdent()); break;
        case vaBinary: ConvertBinary(); break;
        case vaSet: {
            FReader.ReadValue();
            Put("[");
            bool first = true;
            for (QString name = FReader.ReadStr(); !name.isEmpty(); name = FReader.ReadStr()) {
                if (!first)
                    Put(", ");
                Put(name);
                first = false;
            }
            Put("]");
            break;
        }
        case vaCollection:
            FReader.ReadValue();
            Put("<");
            ++FLevel;
            while (!FReader.EndOfList()) {
                NewLine();
                Put("item");
                const TValueType next = FReader.NextValue();
                if (next == vaInt8 || next == vaInt16 || next == vaInt32) {
                    Put(" [");
                    Put(QByteArray::number(FReader.ReadInteger()));
                    Put("]");
                }
                Put("\n");
                FReader.ReadListBegin();
                ++FLevel;
                while (!FReader.EndOfList())
                    ConvertProperty();
                FReader.ReadListEnd();
                --FLevel;
                Indent();
                Put("end");
            }
            FReader.ReadListEnd();
            --FLevel;
            Put(">");
            break;
        default:
            throw EReadError(QStringLiteral("Invalid stream format: unknown value code %1 at offset %2")
                                 .arg(int(type)).arg(FReader.Position()));
        }
        --FDepth;
    }

    // Printable runs in apostrophes, every other UTF-16 code unit as #n; wrapped after 64
    // characters with " +"; a string longer than 64 starts on a new line.
    void ConvertString(const QString& s)
    {
        const int n = int(s.size());
        if (n == 0) {
            Put("''");
            return;
        }
        auto printable = [&](int i) { return s[i].unicode() >= u' ' && s[i] != u'\'' && s[i].unicode() <= 127; };
        ++FLevel;
        if (n > LineLength)
            NewLine();
        int i = 0, k = 0;
        while (i < n) {
            bool lineBreak = false;
            if (printable(i)) {
                const int j = i;
                do
                    ++i;
                while (i < n && printable(i) && i - k < LineLength);
                if (i - k >= LineLength)
                    lineBreak = true;
                Put("'");
                Put(s.mid(j, i - j).toLatin1());
                Put("'");
            } else {
                Put("#");
                Put(QByteArray::number(s[i].unicode()));
                ++i;
                if (i - k >= LineLength)
                    lineBreak = true;
            }
            if (lineBreak && i < n) {
                Put(" +");
                NewLine();
                k = i;
            }
        }
        --FLevel;
    }

    void ConvertBinary()
    {
        FReader.ReadValue();
        int64_t count = FReader.ReadLength();
        Put("{");
        ++FLevel;
        const bool multiLine = count >= BytesPerLine;
        while (count > 0) {
            if (multiLine)
                NewLine();
            const int64_t n = std::min<int64_t>(count, BytesPerLine);
            Put(FReader.ReadBytes(n).toHex().toUpper());
            count -= n;
        }
        --FLevel;
        Put("}");
    }

    TReader FReader;
    QByteArray FOut;
    int FLevel = 0;
    int FDepth = 0;
};

// --- text to binary -----------------------------------------------------------------------

enum class TToken { Eof, Symbol, String, Integer, Float, Char };

class TTextToBinary {
public:
    TTextToBinary(const QByteArray& text, TWriter& writer) : FText(text), FWriter(writer)
    {
        if (FText.startsWith("\xEF\xBB\xBF"))
            FPos = 3;
        Next();
    }

    void Convert()
    {
        FWriter.WriteSignature();
        ConvertObject();
    }

private:
    [[noreturn]] void Error(const QString& what) const
    {
        throw EParserError(QStringLiteral("%1 on line %2").arg(what).arg(FLine));
    }
    void Enter()
    {
        if (++FDepth > MaxNesting)
            Error(QStringLiteral("Nesting deeper than %1 levels").arg(MaxNesting));
    }

    bool IsIdentStart(uint8_t c) const { return c == '_' || std::isalpha(c) || c >= 0x80; }
    bool IsIdentChar(uint8_t c) const { return IsIdentStart(c) || std::isdigit(c) || c == '.'; }

    // Reads the next token: symbols (identifiers, dotted), strings ('..', #n, joined), numbers.
    void Next()
    {
        const int n = int(FText.size());
        while (FPos < n && uint8_t(FText[FPos]) <= ' ') {
            if (FText[FPos] == '\n')
                ++FLine;
            ++FPos;
        }
        FTokenLine = FLine;
        if (FPos >= n) {
            FToken = TToken::Eof;
            return;
        }
        const uint8_t c = uint8_t(FText[FPos]);
        if (IsIdentStart(c)) {
            const int start = FPos;
            while (FPos < n && IsIdentChar(uint8_t(FText[FPos])))
                ++FPos;
            FToken = TToken::Symbol;
            FSymbol = QString::fromUtf8(FText.mid(start, FPos - start));
            return;
        }
        if (c == '\'' || c == '#') {
            ReadStringToken();
            return;
        }
        if (std::isdigit(c) || ((c == '-' || c == '+') && FPos + 1 < n && std::isdigit(uint8_t(FText[FPos + 1]))) || c == '$') {
            ReadNumber();
            return;
        }
        FToken = TToken::Char;
        FChar = char(c);
        ++FPos;
    }

    void ReadStringToken()
    {
        const int n = int(FText.size());
        QString s;
        for (;;) {
            if (FPos < n && FText[FPos] == '\'') {
                ++FPos;
                QByteArray run;
                for (;;) {
                    if (FPos >= n || FText[FPos] == '\n' || FText[FPos] == '\r')
                        Error(QStringLiteral("Unterminated string"));
                    if (FText[FPos] == '\'') {
                        if (FPos + 1 < n && FText[FPos + 1] == '\'') {
                            run += '\'';
                            FPos += 2;
                            continue;
                        }
                        ++FPos;
                        break;
                    }
                    run += FText[FPos++];
                }
                s += QString::fromUtf8(run);
            } else if (FPos < n && FText[FPos] == '#') {
                ++FPos;
                int base = 10;
                if (FPos < n && FText[FPos] == '$') {
                    base = 16;
                    ++FPos;
                }
                const int start = FPos;
                while (FPos < n && std::isxdigit(uint8_t(FText[FPos])) && (base == 16 || std::isdigit(uint8_t(FText[FPos]))))
                    ++FPos;
                bool ok = false;
                const uint code = FText.mid(start, FPos - start).toUInt(&ok, base);
                if (!ok || code > 0xFFFF)
                    Error(QStringLiteral("Invalid character code"));
                s += QChar(char16_t(code));
            } else {
                // A "+" between pieces continues the string on the next line.
                int look = FPos, line = FLine;
                while (look < n && uint8_t(FText[look]) <= ' ')
                    line += FText[look++] == '\n';
                if (look < n && FText[look] == '+') {
                    int after = look + 1;
                    while (after < n && uint8_t(FText[after]) <= ' ')
                        line += FText[after++] == '\n';
                    if (after < n && (FText[after] == '\'' || FText[after] == '#')) {
                        FPos = after;
                        FLine = line;
                        continue;
                    }
                }
                break;
            }
        }
        FToken = TToken::String;
        FString = s;
    }

    void ReadNumber()
    {
        const int n = int(FText.size());
        const int start = FPos;
        if (FText[FPos] == '$') {
            ++FPos;
            while (FPos < n && std::isxdigit(uint8_t(FText[FPos])))
                ++FPos;
            bool ok = false;
            FInteger = FText.mid(start + 1, FPos - start - 1).toLongLong(&ok, 16);
            if (!ok)
                Error(QStringLiteral("Invalid number"));
            FToken = TToken::Integer;
            return;
        }
        if (FText[FPos] == '-' || FText[FPos] == '+')
            ++FPos;
        bool isFloat = false;
        while (FPos < n && std::isdigit(uint8_t(FText[FPos])))
            ++FPos;
        if (FPos < n && FText[FPos] == '.') {
            isFloat = true;
            ++FPos;
            while (FPos < n && std::isdigit(uint8_t(FText[FPos])))
                ++FPos;
        }
        if (FPos < n && (FText[FPos] == 'e' || FText[FPos] == 'E')) {
            isFloat = true;
            ++FPos;
            if (FPos < n && (FText[FPos] == '-' || FText[FPos] == '+'))
                ++FPos;
            while (FPos < n && std::isdigit(uint8_t(FText[FPos])))
                ++FPos;
        }
        FNumber = FText.mid(start, FPos - start);
        FFloatType = 0;
        if (FPos < n && (FText[FPos] == 's' || FText[FPos] == 'c' || FText[FPos] == 'd' || FText[FPos] == 'S' ||
                         FText[FPos] == 'C' || FText[FPos] == 'D')) {
            FFloatType = char(std::tolower(uint8_t(FText[FPos])));
            isFloat = true;
            ++FPos;
        }
        if (isFloat) {
            FToken = TToken::Float;
            return;
        }
        bool ok = false;
        FInteger = FNumber.toLongLong(&ok);
        if (!ok)
            Error(QStringLiteral("Invalid integer %1").arg(QString::fromLatin1(FNumber)));
        FToken = TToken::Integer;
    }

    bool IsSymbol(const char* word) const
    {
        return FToken == TToken::Symbol && FSymbol.compare(QLatin1String(word), Qt::CaseInsensitive) == 0;
    }
    bool IsChar(char c) const { return FToken == TToken::Char && FChar == c; }
    void ExpectChar(char c)
    {
        if (!IsChar(c))
            Error(QStringLiteral("'%1' expected").arg(QChar(c)));
        Next();
    }
    QString ExpectSymbol()
    {
        if (FToken != TToken::Symbol)
            Error(QStringLiteral("Identifier expected"));
        QString s = FSymbol;
        Next();
        return s;
    }

    void ConvertObject()
    {
        Enter();
        int flags = 0;
        if (IsSymbol("inherited"))
            flags = ffInherited;
        else if (IsSymbol("inline"))
            flags = ffInline;
        else if (!IsSymbol("object"))
            Error(QStringLiteral("'object' expected"));
        Next();
        QString objectName = ExpectSymbol();
        QString className;
        if (IsChar(':')) {
            Next();
            className = ExpectSymbol();
        } else {
            className = objectName;
            objectName.clear();
        }
        int64_t childPos = -1;
        if (IsChar('[')) {
            Next();
            if (FToken != TToken::Integer)
                Error(QStringLiteral("Integer expected"));
            childPos = FInteger;
            flags |= ffChildPos;
            Next();
            ExpectChar(']');
        }
        if (flags) {
            const uint8_t prefix = uint8_t(0xF0 | flags);
            FWriter.Write(&prefix, 1);
            if (flags & ffChildPos)
                FWriter.WriteInteger(childPos);
        }
        FWriter.WriteStr(className);
        FWriter.WriteStr(objectName);
        while (!IsSymbol("end") && !IsSymbol("object") && !IsSymbol("inherited") && !IsSymbol("inline"))
            ConvertProperty();
        FWriter.WriteListEnd();
        while (!IsSymbol("end"))
            ConvertObject();
        FWriter.WriteListEnd();
        Next();
        --FDepth;
    }

    void ConvertProperty()
    {
        FWriter.WriteStr(ExpectSymbol());
        ExpectChar('=');
        ConvertValue();
    }

    void ConvertValue()
    {
        Enter();
        switch (FToken) {
        case TToken::String: FWriter.WriteString(FString); Next(); break;
        case TToken::Integer: FWriter.WriteInteger(FInteger); Next(); break;
        case TToken::Float: ConvertFloat(); Next(); break;
        case TToken::Symbol:
            if (IsSymbol("NAN"))
                FWriter.WriteFloat(std::numeric_limits<long double>::quiet_NaN());
            else if (IsSymbol("INF"))
                FWriter.WriteFloat(std::numeric_limits<long double>::infinity());
            else
                FWriter.WriteIdent(FSymbol);
            Next();
            break;
        case TToken::Char:
            if (IsChar('['))
                ConvertSet();
            else if (IsChar('('))
                ConvertList();
            else if (IsChar('{'))
                ConvertBinary();
            else if (IsChar('<'))
                ConvertCollection();
            else if (IsChar('-') && FPos + 3 <= FText.size() && FText.mid(FPos, 3).toUpper() == "INF") {
                FPos += 3;
                FWriter.WriteFloat(-std::numeric_limits<long double>::infinity());
                Next();
            }
            else
                Error(QStringLiteral("Invalid property value"));
            break;
        case TToken::Eof: Error(QStringLiteral("Unexpected end of file"));
        }
        --FDepth;
    }

    void ConvertFloat()
    {
        const QByteArray number = FNumber;
        // The C library's conversions follow the user's locale (a German one reads "1.5" as 1):
        // from_chars never does.
        const char* first = number.constData() + (number.startsWith('+') ? 1 : 0);
        const char* last = number.constData() + number.size();
        long double extended = 0;
        double value = 0;
        float single = 0;
        // A number out of its type's range is refused: read as 0 it would silently replace the
        // value the text names.
        const bool extendedOk = std::from_chars(first, last, extended).ec == std::errc();
        const bool valueOk = std::from_chars(first, last, value).ec == std::errc();
        const bool singleOk = std::from_chars(first, last, single).ec == std::errc();
        if (!(FFloatType == 's' ? singleOk : FFloatType == 'd' ? valueOk : extendedOk))
            Error(QStringLiteral("Invalid floating point number %1").arg(QString::fromLatin1(number)));
        switch (FFloatType) {
        case 's': FWriter.WriteSingle(single); return;
        case 'd': FWriter.WriteDate(value); return;
        case 'c': {
            const long double scaled = std::round(extended * 10000);
            if (!(std::fabs(scaled) < 9.2e18L))
                Error(QStringLiteral("Invalid currency value"));
            FWriter.WriteCurrency(int64_t(scaled));
            return;
        }
        default:
            // Our text holds 16 significant digits. When the number is exactly what a double
            // prints as, it came from a double (every stored property of the program is one)
            // and reads back as that double; any other text reads as the nearest extended.
            FWriter.WriteFloat(FormatExtendedText(value) == QString::fromLatin1(number) ? static_cast<long double>(value)
                                                                                        : extended);
        }
    }

    void ConvertSet()
    {
        Next();
        FWriter.WriteValue(vaSet);
        if (!IsChar(']')) {
            for (;;) {
                FWriter.WriteStr(ExpectSymbol());
                if (IsChar(']'))
                    break;
                ExpectChar(',');
            }
        }
        Next();
        FWriter.WriteStr(QString());
    }

    void ConvertList()
    {
        Next();
        FWriter.WriteListBegin();
        while (!IsChar(')')) {
            if (FToken == TToken::Eof)
                Error(QStringLiteral("')' expected"));
            ConvertValue();
        }
        Next();
        FWriter.WriteListEnd();
    }

    void ConvertBinary()
    {
        // Scans the raw text up to "}" (hex digits and white space only).
        QByteArray hex;
        const int n = int(FText.size());
        while (FPos < n && FText[FPos] != '}') {
            const uint8_t c = uint8_t(FText[FPos++]);
            if (c == '\n')
                ++FLine;
            if (c <= ' ')
                continue;
            if (!std::isxdigit(c))
                Error(QStringLiteral("Invalid binary value"));
            hex += char(c);
        }
        if (FPos >= n)
            Error(QStringLiteral("'}' expected"));
        ++FPos;
        if (hex.size() % 2)
            Error(QStringLiteral("Invalid binary value"));
        FWriter.WriteBinary(QByteArray::fromHex(hex));
        Next();
    }

    void ConvertCollection()
    {
        Next();
        FWriter.WriteValue(vaCollection);
        while (!IsChar('>')) {
            if (!IsSymbol("item"))
                Error(QStringLiteral("'item' expected"));
            Next();
            if (IsChar('[')) {
                Next();
                if (FToken != TToken::Integer)
                    Error(QStringLiteral("Integer expected"));
                FWriter.WriteInteger(FInteger);
                Next();
                ExpectChar(']');
            }
            FWriter.WriteListBegin();
            while (!IsSymbol("end"))
                ConvertProperty();
            Next();
            FWriter.WriteListEnd();
        }
        Next();
        FWriter.WriteListEnd();
    }

    const QByteArray& FText;
    TWriter& FWriter;
    int FPos = 0;
    int FLine = 1;
    int FTokenLine = 1;
    int FDepth = 0;
    TToken FToken = TToken::Eof;
    QString FSymbol;
    QString FString;
    int64_t FInteger = 0;
    QByteArray FNumber;
    char FFloatType = 0;
    char FChar = 0;
};

} // namespace

QString FormatExtendedText(long double value)
{
    if (std::isnan(value))
        return QStringLiteral("NAN");
    if (std::isinf(value))
        return value < 0 ? QStringLiteral("-INF") : QStringLiteral("INF");
    if (value == 0)
        return QStringLiteral("0.000000000000000000");
    char buf[64];
    // 16 significant digits; to_chars, unlike printf, ignores the user's locale.
    const auto written = std::to_chars(buf, buf + sizeof buf, std::fabs(value), std::chars_format::scientific, 15);
    const QByteArray text(buf, written.ptr - buf);
    const int e = text.indexOf('e');
    const QByteArray digits = text.left(1) + text.mid(2, e - 2);
    const int exponent = text.mid(e + 1).toInt();
    const QString sign = value < 0 ? QStringLiteral("-") : QString();
    // Exponent form where 18 decimals cannot show all 16 digits: more integer digits than the
    // precision, or a value below 0.001, whose digits would fall off the 18th decimal (1E-20
    // would be written as 0 and read back as 0).
    if (exponent >= 16)
        return sign + QString::fromLatin1(digits.left(1) + '.' + digits.mid(1)) + QStringLiteral("E+%1").arg(exponent);
    if (exponent < -3)
        return sign + QString::fromLatin1(digits.left(1) + '.' + digits.mid(1)) + QStringLiteral("E%1").arg(exponent);
    QByteArray intPart, fracPart;
    if (exponent >= 0) {
        intPart = digits.left(exponent + 1);
        fracPart = digits.mid(exponent + 1);
    } else {
        intPart = "0";
        fracPart = QByteArray(-exponent - 1, '0') + digits;
    }
    fracPart = fracPart.leftJustified(18, '0', true);
    return sign + QString::fromLatin1(intPart + '.' + fracPart);
}

QString FormatShortestText(double value)
{
    return QString::number(value, 'g', QLocale::FloatingPointShortest).toUpper();
}

QString FormatSingleText(float value)
{
    // The shortest text that reads back as this single (0.1 rather than the digits of the
    // single widened to a double).
    char buf[64];
    const auto written = std::to_chars(buf, buf + sizeof buf, value);
    return QString::fromLatin1(buf, written.ptr - buf).toUpper();
}

void ObjectBinaryToText(TStream& input, TStream& output)
{
    QByteArray text;
    {
        TBinaryToText converter(input);
        text = converter.Convert();
    }
    for (char c : text) {
        if (uint8_t(c) >= 0x80) {
            text.prepend("\xEF\xBB\xBF");
            break;
        }
    }
    output.WriteBytes(text);
}

void ObjectTextToBinary(TStream& input, TStream& output)
{
    const QByteArray text = input.ReadBytes(input.Remaining());
    TWriter writer(output, 4096);
    TTextToBinary converter(text, writer);
    converter.Convert();
    writer.FlushBuffer();
}
