/*
 * Converts a component stream between its binary form and its text form, in both directions,
 * through the TStreamHandler events. For binary to text, TReader::ReadObjectTo feeds TTextPrinter,
 * which builds UTF-8 text in Out. For text to binary, TTextParser reads the text one token ahead
 * and feeds the same events to a TWriter, which picks the binary codes. FormatExtended writes
 * numbers with 16 significant digits: the printer uses it for extended and double values, and the
 * parser uses it to tell whether a number's text came from a double. Both conversions stop right
 * after one root object, so the input may hold more.
 */
#include "Platform/Rtl/ObjectText.h"

#include "Platform/Rtl/Filer.h"

#include <QLocale>
#include <array>
#include <charconv>
#include <cmath>
#include <cstring>
#include <limits>
#include <vector>

namespace {

constexpr int LineLength = 64;    // characters of a string per text line
constexpr int BytesPerLine = 32;  // bytes of binary data per text line

// Character classes of the tokenizer (ASCII rules whatever the user's locale).
enum : uint8_t { ccIdentStart = 1, ccIdent = 2, ccDigit = 4, ccHex = 8 };
// Built at compile time. Bytes from 0x80 up count as identifier letters, so UTF-8 names read as
// one symbol. Digits and '.' may follow the first character but not start it, so "Font.Name" is
// one symbol and "1.5" is a number.
constexpr auto CharClasses = [] {
    std::array<uint8_t, 256> t{};
    for (int c = 0; c < 256; ++c) {
        const bool letter = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
        if (letter || c == '_' || c >= 0x80)
            t[c] |= ccIdentStart | ccIdent;
        if (c >= '0' && c <= '9')
            t[c] |= ccDigit | ccIdent | ccHex;
        if ((c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'))
            t[c] |= ccHex;
    }
    t['.'] |= ccIdent;
    return t;
}();

bool IsDigit(uint8_t c) { return CharClasses[c] & ccDigit; }
bool IsHexDigit(uint8_t c) { return CharClasses[c] & ccHex; }

// The text of 80-bit and double values (see FormatExtendedText) into buf; answers its length.
int FormatExtended(long double value, char* buf);

// --- binary to text -----------------------------------------------------------------------

// Prints the events of the binary reader as the text form.
class TTextPrinter final : public TStreamHandler {
public:
    // The text printed so far, as UTF-8. ObjectBinaryToText takes it once the reader is done.
    QByteArray Out;

    // Prints the header that the parser's ConvertObject reads back: "object Name: TClass [3]", or
    // only the class when the name is empty. ffInherited wins over ffInline when both are set. The
    // Record context makes each property indent one level deeper and end its own line.
    void BeginObject(int flags, int32_t childPos, QByteArrayView className, QByteArrayView objectName) override
    {
        Indent();
        Put(flags & ffInherited ? "inherited " : (flags & ffInline ? "inline " : "object "));
        if (!objectName.isEmpty()) {
            Put(objectName);
            Put(": ");
        }
        Put(className);
        if (flags & ffChildPos) {
            Put(" [");
            PutNumber(childPos);
            Put("]");
        }
        Put("\n");
        Enter(TContext::Record);
    }
    // Leaves before indenting, so "end" lines up with its header. No text marks the end of the
    // properties, because the parser tells a child apart from a property by its keyword.
    void EndObject() override
    {
        Leave();
        Indent();
        Put("end\n");
    }
    // The value follows on the same line, and its EndValue supplies the line break.
    void PropertyName(QByteArrayView name) override
    {
        Indent();
        Put(name);
        Put(" = ");
    }
    void Scalar(const TStreamScalar& v) override
    {
        BeginValue();
        char buf[64];
        switch (v.Type) {
        case vaInt8:
        case vaInt16:
        case vaInt32:
        case vaInt64: PutNumber(v.Integer); break;
        case vaExtended: Out.append(buf, FormatExtended(ExtendedToLongDouble(v.Extended), buf)); break;
        case vaDouble: Out.append(buf, FormatExtended(v.Double, buf)); break;
        // A finite single gets the suffix s, which ReadNumber turns back into vaSingle.
        case vaSingle:
            // Infinities and NaN have no single form that the parser reads: as extended values.
            if (std::isfinite(v.Single))
                Put(FormatSingleText(v.Single) + u's');
            else
                Out.append(buf, FormatExtended(v.Single, buf));
            break;
        // Prints the integer part by truncating division, then up to four decimals with trailing
        // zeros dropped. For example, 15000 prints "1.5c", and -12345 gives -1 with frac 2345, so
        // "-1.2345c". For -5000 the division yields 0, so the minus sign is added by hand:
        // "-0.5c".
        case vaCurrency: {
            const int64_t c = v.Integer;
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
        // Dates print their shortest round-trip text with the suffix d, which ConvertFloat reads
        // as vaDate.
        case vaDate: Put(FormatShortestText(v.Double) + u'd'); break;
        case vaString:
        case vaLString:
        case vaUTF8String:
            // Printable ASCII bytes print as they are. Any other byte, including one inside a
            // non-ASCII character, sends the string through ToString so that each UTF-16 unit is
            // judged on its own.
            if (IsPrintableAscii(v.Bytes)) {
                PutString(v.Bytes, int(v.Bytes.size()));
                break;
            }
            [[fallthrough]];
        case vaWString: {
            const QString s = v.ToString();
            PutString(s, int(s.size()));
            break;
        }
        case vaIdent: Put(v.Bytes); break;
        case vaFalse:
        case vaTrue:
        case vaNil:
        // These codes carry no payload. ToString gives their identifier names, which the parser
        // hands back as identifiers and the writer turns into these codes again.
        case vaNull: Put(v.ToString()); break;
        case vaBinary: PutBinary(v.Bytes); break;
        default: break; // lists, sets and collections come as their own events
        }
        EndValue();
    }
    // A list opens on the current line, and each element starts a new line one level deeper.
    // EndList leaves first, so ")" follows the last element directly; it then ends the property's
    // line.
    void BeginList() override
    {
        BeginValue();
        Put("(");
        Enter(TContext::List);
    }
    void EndList() override
    {
        Leave();
        Put(")");
        EndValue();
    }
    // Members are only names and sets do not nest, so one flag is enough to place the commas. No
    // context is entered, and the set stays on one line.
    void BeginSet() override
    {
        BeginValue();
        Put("[");
        FFirstMember = true;
    }
    void SetMember(QByteArrayView name) override
    {
        if (!FFirstMember)
            Put(", ");
        Put(name);
        FFirstMember = false;
    }
    void EndSet() override
    {
        Put("]");
        EndValue();
    }
    // Each item starts on a new line one level in, with its properties one level further. ">"
    // follows the last item's "end", and an empty collection prints "<>".
    void BeginCollection() override
    {
        BeginValue();
        Put("<");
        Enter(TContext::Collection);
    }
    // An index, when the item has one, prints as "item [n]", which ConvertCollection reads back
    // through ExpectIndex.
    void BeginItem(const int32_t* index) override
    {
        NewLine();
        Put("item");
        if (index) {
            Put(" [");
            PutNumber(*index);
            Put("]");
        }
        Put("\n");
        Enter(TContext::Record);
    }
    // No line break after "end": the next item's NewLine or the collection's ">" continues from
    // here.
    void EndItem() override
    {
        Leave();
        Indent();
        Put("end");
    }
    void EndCollection() override
    {
        Leave();
        Put(">");
        EndValue();
    }

private:
    enum class TContext : uint8_t { Record, List, Collection };

    void Put(const char* s) { Out.append(s); }
    void Put(QByteArrayView s) { Out.append(s.data(), s.size()); }
    void Put(const QString& s) { Out.append(s.toUtf8()); }
    void PutNumber(int64_t v)
    {
        char buf[24];
        const auto r = std::to_chars(buf, buf + sizeof buf, v);
        Out.append(buf, r.ptr - buf);
    }
    // Two spaces per level.
    void Indent() { Out.append(qsizetype(FLevel) * 2, ' '); }
    void NewLine()
    {
        Out.append('\n');
        Indent();
    }
    // FLevel normally equals the context depth. PutString and PutBinary raise it without a
    // context, only to indent their continuation lines.
    void Enter(TContext context)
    {
        FContexts.push_back(context);
        ++FLevel;
    }
    void Leave()
    {
        FContexts.pop_back();
        --FLevel;
    }
    // A list puts each element on a line of its own; a property record ends its line.
    void BeginValue()
    {
        if (!FContexts.empty() && FContexts.back() == TContext::List)
            NewLine();
    }
    // Acts only in a Record context. Inside a list the next element's NewLine starts the next
    // line, and inside a collection the next item's does.
    void EndValue()
    {
        if (!FContexts.empty() && FContexts.back() == TContext::Record)
            Out.append('\n');
    }

    // Code units from space up to 127, except the apostrophe. An apostrophe therefore prints as
    // #39 and never needs doubling.
    static bool Printable(char16_t c) { return c >= u' ' && c != u'\'' && c <= 127; }
    static bool IsPrintableAscii(QByteArrayView bytes)
    {
        for (char c : bytes)
            if (!Printable(uint8_t(c)))
                return false;
        return true;
    }

    // Printable runs in apostrophes, every other UTF-16 code unit as #n; wrapped after 64
    // characters with " +"; a string longer than 64 starts on a new line. Units is a QString
    // or (for printable ASCII) the bytes themselves.
    template <class Units> void PutString(const Units& s, int n)
    {
        if (n == 0) {
            Put("''");
            return;
        }
        auto unit = [&](int i) { return Unit(s, i); };
        // Continuation lines sit one level deeper than the property.
        ++FLevel;
        if (n > LineLength)
            NewLine();
        // i is the next unit and k is where the current text line began; a quoted run stops once
        // 64 units are on the line. For example, 100 printable units start on a new line, print 64
        // in quotes, then " +" and the remaining 36.
        int i = 0, k = 0;
        while (i < n) {
            bool lineBreak = false;
            if (Printable(unit(i))) {
                const int j = i;
                do
                    ++i;
                while (i < n && Printable(unit(i)) && i - k < LineLength);
                if (i - k >= LineLength)
                    lineBreak = true;
                Out.append('\'');
                for (int m = j; m < i; ++m)
                    Out.append(char(unit(m)));
                Out.append('\'');
            } else {
                // Each non-printable unit, written as decimal #n, counts as one of the line's 64
                // units.
                Out.append('#');
                PutNumber(unit(i));
                ++i;
                if (i - k >= LineLength)
                    lineBreak = true;
            }
            // The i < n test keeps " +" off the end of the last piece.
            if (lineBreak && i < n) {
                Put(" +");
                NewLine();
                k = i;
            }
        }
        --FLevel;
    }
    static char16_t Unit(const QString& s, int i) { return s[i].unicode(); }
    static char16_t Unit(QByteArrayView s, int i) { return uint8_t(s[i]); }

    // Writes two uppercase hex digits per byte. Fewer than 32 bytes stay beside "{". From 32 bytes
    // on, each chunk of 32 takes its own line one level deeper, so 40 bytes give lines of 32 and 8
    // with "}" right after the last.
    void PutBinary(QByteArrayView bytes)
    {
        static const char hex[] = "0123456789ABCDEF";
        Put("{");
        ++FLevel;
        const bool multiLine = bytes.size() >= BytesPerLine;
        for (qsizetype at = 0; at < bytes.size(); at += BytesPerLine) {
            if (multiLine)
                NewLine();
            const qsizetype end = std::min<qsizetype>(bytes.size(), at + BytesPerLine);
            for (qsizetype i = at; i < end; ++i) {
                Out.append(hex[uint8_t(bytes[i]) >> 4]);
                Out.append(hex[uint8_t(bytes[i]) & 15]);
            }
        }
        --FLevel;
        Put("}");
    }

    // The innermost context is last. The stack is empty only before the first object begins.
    std::vector<TContext> FContexts;
    int FLevel = 0;
    bool FFirstMember = false;
};

// --- text to binary -----------------------------------------------------------------------

enum class TToken { Eof, Symbol, String, Integer, Float, Char };

// Parses the text form into the events of the stream grammar. Views handed out point into
// the text, which outlives the parser.
class TTextParser {
public:
    // Skips a UTF-8 byte-order mark, which ObjectBinaryToText may write, and reads the first
    // token. From here on FToken always holds the token not yet consumed.
    TTextParser(QByteArrayView text, TStreamHandler& out) : FText(text.data()), FLen(text.size()), FOut(out)
    {
        if (text.startsWith("\xEF\xBB\xBF"))
            FPos = 3;
        Next();
    }

    // One object with its children; answers the offset right after its "end".
    qsizetype ParseObject()
    {
        ConvertObject(true);
        return FEnd;
    }

private:
    // FLine counts the line breaks passed, starting at 1.
    [[noreturn]] void Error(const QString& what) const
    {
        throw EParserError(QStringLiteral("%1 on line %2").arg(what).arg(FLine));
    }
    // ConvertObject and ConvertValue each count one level while they run, so a root object's
    // property value is level 2 and each nested list adds one. Past 200 the parse stops before the
    // stack grows further.
    void Enter()
    {
        if (++FDepth > MaxStreamNesting)
            Error(QStringLiteral("Nesting deeper than %1 levels").arg(MaxStreamNesting));
    }

    static bool IsIdentStart(uint8_t c) { return CharClasses[c] & ccIdentStart; }
    static bool IsIdentChar(uint8_t c) { return CharClasses[c] & ccIdent; }
    // Returns the byte unsigned, so bytes from 0x80 index the class table correctly and compare
    // above ' ' as non-blank.
    uint8_t At(qsizetype i) const { return uint8_t(FText[i]); }

    // Reads the next token: symbols (identifiers, dotted), strings ('..', #n, joined), numbers.
    void Next()
    {
        // Every byte up to ' ', control characters included, counts as white space.
        while (FPos < FLen && At(FPos) <= ' ') {
            if (FText[FPos] == '\n')
                ++FLine;
            ++FPos;
        }
        if (FPos >= FLen) {
            FToken = TToken::Eof;
            return;
        }
        const uint8_t c = At(FPos);
        if (IsIdentStart(c)) {
            const qsizetype start = FPos;
            while (FPos < FLen && IsIdentChar(At(FPos)))
                ++FPos;
            FToken = TToken::Symbol;
            FSymbol = QByteArrayView(FText + start, FPos - start);
            return;
        }
        if (c == '\'' || c == '#') {
            ReadStringToken();
            return;
        }
        // A sign starts a number only when a digit follows, so "-INF" arrives as the character '-'
        // and ConvertValue reads the rest.
        if (IsDigit(c) || ((c == '-' || c == '+') && FPos + 1 < FLen && IsDigit(At(FPos + 1))) || c == '$') {
            ReadNumber();
            return;
        }
        FToken = TToken::Char;
        FChar = char(c);
        ++FPos;
    }

    // A string of one quoted run of ASCII without doubled apostrophes stays a view of the
    // text; anything else is put together in FString.
    void ReadStringToken()
    {
        bool simple = true;
        FStringView = QByteArrayView();
        FString.clear();
        // Moves the text gathered so far from the view into FString the first time it is needed,
        // so later pieces can append. For example, 'a'#13 keeps 'a' as a view until #13 arrives;
        // FString then becomes "a" followed by unit 13.
        auto toText = [&] {
            if (simple) {
                FString = QString::fromUtf8(FStringView);
                simple = false;
            }
        };
        // Pieces written directly next to each other join without '+', so 'a'#13'b' is one string.
        for (bool first = true;; first = false) {
            if (FPos < FLen && FText[FPos] == '\'') {
                ++FPos;
                const qsizetype start = FPos;
                bool plain = true;
                for (;;) {
                    // A quoted run cannot cross a line; longer strings continue with '+'.
                    if (FPos >= FLen || FText[FPos] == '\n' || FText[FPos] == '\r')
                        Error(QStringLiteral("Unterminated string"));
                    if (FText[FPos] == '\'') {
                        if (FPos + 1 < FLen && FText[FPos + 1] == '\'') {
                            plain = false;
                            FPos += 2;
                            continue;
                        }
                        break;
                    }
                    // A byte from 0x80 makes the run not plain, so it is decoded as UTF-8 into
                    // FString.
                    plain = plain && At(FPos) < 0x80;
                    ++FPos;
                }
                const QByteArrayView run(FText + start, FPos - start);
                ++FPos;
                if (first && plain) {
                    FStringView = run;
                } else {
                    toText();
                    QByteArray unquoted = run.toByteArray();
                    unquoted.replace("''", "'");
                    FString += QString::fromUtf8(unquoted);
                }
            } else if (FPos < FLen && FText[FPos] == '#') {
                toText();
                ++FPos;
                int base = 10;
                if (FPos < FLen && FText[FPos] == '$') {
                    base = 16;
                    ++FPos;
                }
                const qsizetype start = FPos;
                while (FPos < FLen && (base == 16 ? IsHexDigit(At(FPos)) : IsDigit(At(FPos))))
                    ++FPos;
                uint32_t code = 0;
                const auto r = std::from_chars(FText + start, FText + FPos, code, base);
                // Each #n is one UTF-16 unit, so codes above 0xFFFF are refused. A character
                // outside that range comes as two #n, which is how the printer writes it. #$41 is
                // hexadecimal.
                if (start == FPos || r.ec != std::errc() || code > 0xFFFF)
                    Error(QStringLiteral("Invalid character code"));
                FString += QChar(char16_t(code));
            } else {
                // A "+" between pieces continues the string on the next line.
                qsizetype look = FPos;
                // Looks ahead without moving FPos, and takes the counted lines only when a piece
                // follows the '+'. Otherwise the string ends before the white space, and the '+'
                // is read later as a token of its own.
                int line = FLine;
                while (look < FLen && At(look) <= ' ')
                    line += FText[look++] == '\n';
                if (look < FLen && FText[look] == '+') {
                    qsizetype after = look + 1;
                    while (after < FLen && At(after) <= ' ')
                        line += FText[after++] == '\n';
                    if (after < FLen && (FText[after] == '\'' || FText[after] == '#')) {
                        toText();
                        FPos = after;
                        FLine = line;
                        continue;
                    }
                }
                break;
            }
        }
        // Tells ConvertValue whether the text is in FStringView or in FString.
        FSimpleString = simple;
        FToken = TToken::String;
    }

    // A leading $ starts a hexadecimal integer without a sign. Otherwise the number is decimal,
    // with an optional sign, fraction and exponent. A fraction or an exponent makes it a float,
    // and so does a suffix s, c or d in either case, even on a whole number: "5c" is currency 5
    // and "3s" is a single.
    void ReadNumber()
    {
        const qsizetype start = FPos;
        if (FText[FPos] == '$') {
            ++FPos;
            while (FPos < FLen && IsHexDigit(At(FPos)))
                ++FPos;
            const auto r = std::from_chars(FText + start + 1, FText + FPos, FInteger, 16);
            if (FPos == start + 1 || r.ec != std::errc())
                Error(QStringLiteral("Invalid number"));
            FToken = TToken::Integer;
            return;
        }
        if (FText[FPos] == '-' || FText[FPos] == '+')
            ++FPos;
        bool isFloat = false;
        while (FPos < FLen && IsDigit(At(FPos)))
            ++FPos;
        if (FPos < FLen && FText[FPos] == '.') {
            isFloat = true;
            ++FPos;
            while (FPos < FLen && IsDigit(At(FPos)))
                ++FPos;
        }
        if (FPos < FLen && (FText[FPos] == 'e' || FText[FPos] == 'E')) {
            isFloat = true;
            ++FPos;
            if (FPos < FLen && (FText[FPos] == '-' || FText[FPos] == '+'))
                ++FPos;
            while (FPos < FLen && IsDigit(At(FPos)))
                ++FPos;
        }
        FNumber = QByteArrayView(FText + start, FPos - start);
        FFloatType = 0;
        if (FPos < FLen) {
            // The | 0x20 folds 'S', 'C' and 'D' to lower case. FNumber was fixed before this step,
            // so it excludes the suffix.
            const char suffix = char(FText[FPos] | 0x20);
            if (suffix == 's' || suffix == 'c' || suffix == 'd') {
                FFloatType = suffix;
                isFloat = true;
                ++FPos;
            }
        }
        if (isFloat) {
            FToken = TToken::Float;
            return;
        }
        // from_chars rejects a leading '+', so it is skipped. A value outside int64 raises an
        // error instead of wrapping.
        const char* first = FNumber.data() + (FNumber.startsWith('+') ? 1 : 0);
        const auto r = std::from_chars(first, FNumber.data() + FNumber.size(), FInteger);
        if (r.ec != std::errc() || r.ptr != FNumber.data() + FNumber.size())
            Error(QStringLiteral("Invalid integer %1").arg(QString::fromLatin1(FNumber)));
        FToken = TToken::Integer;
    }

    // Compares the whole symbol, ignoring case, so "END" and "End" both match "end".
    bool IsSymbol(QLatin1StringView word) const
    {
        return FToken == TToken::Symbol && FSymbol.size() == word.size() &&
               QLatin1StringView(FSymbol.data(), FSymbol.size()).compare(word, Qt::CaseInsensitive) == 0;
    }
    bool IsChar(char c) const { return FToken == TToken::Char && FChar == c; }
    void ExpectChar(char c)
    {
        if (!IsChar(c))
            Error(QStringLiteral("'%1' expected").arg(QChar(c)));
        Next();
    }
    QByteArrayView ExpectSymbol()
    {
        if (FToken != TToken::Symbol)
            Error(QStringLiteral("Identifier expected"));
        const QByteArrayView s = FSymbol;
        Next();
        return s;
    }
    // An index must fit 32 bits, as an item index does in the binary form.
    int32_t ExpectIndex()
    {
        if (FToken != TToken::Integer || !FitsItemIndex(FInteger))
            Error(QStringLiteral("Integer expected"));
        const int32_t value = int32_t(FInteger);
        Next();
        return value;
    }
    // The property records end at "end" or at the keyword of a child object.
    bool AtObjectEnd() const
    {
        if (FToken != TToken::Symbol)
            return false;
        using namespace Qt::Literals::StringLiterals;
        return IsSymbol("end"_L1) || IsSymbol("object"_L1) || IsSymbol("inherited"_L1) || IsSymbol("inline"_L1);
    }

    // Reads "object Name: TClass [n]", with inherited or inline in place of object. A header with
    // one name, "object TClass", gives the class and an empty object name, the way the printer
    // writes a nameless object. Properties run until the end or the first child, then the children
    // run until "end".
    void ConvertObject(bool root)
    {
        using namespace Qt::Literals::StringLiterals;
        Enter();
        int flags = 0;
        if (IsSymbol("inherited"_L1))
            flags = ffInherited;
        else if (IsSymbol("inline"_L1))
            flags = ffInline;
        else if (!IsSymbol("object"_L1))
            Error(QStringLiteral("'object' expected"));
        Next();
        QByteArrayView objectName = ExpectSymbol();
        QByteArrayView className;
        if (IsChar(':')) {
            Next();
            className = ExpectSymbol();
        } else {
            className = objectName;
            objectName = QByteArrayView();
        }
        int32_t childPos = -1;
        if (IsChar('[')) {
            Next();
            childPos = ExpectIndex();
            flags |= ffChildPos;
            ExpectChar(']');
        }
        FOut.BeginObject(flags, childPos, className, objectName);
        while (!AtObjectEnd())
            ConvertProperty();
        FOut.EndProperties();
        while (!IsSymbol("end"_L1))
            ConvertObject(false);
        FOut.EndObject();
        // The root object ends with its "end" and the line break the writer puts after it:
        // what follows belongs to whoever reads on (another object, in either form).
        if (root) {
            FEnd = FPos;
            if (FEnd < FLen && FText[FEnd] == '\r')
                ++FEnd;
            if (FEnd < FLen && FText[FEnd] == '\n')
                ++FEnd;
        } else
            Next();
        --FDepth;
    }

    void ConvertProperty()
    {
        // The name may be dotted, such as "Font.Name", since '.' is an identifier character.
        FOut.PropertyName(ExpectSymbol());
        ExpectChar('=');
        ConvertValue();
    }

    // Maps each token to one event. Strings go out as vaString and integers as vaInt64, and the
    // writer picks the stored code by its text rule and smallest-integer rule. NAN and INF, the
    // words FormatExtended prints, become extended values. Any other word, True or nil among them,
    // becomes an identifier.
    void ConvertValue()
    {
        using namespace Qt::Literals::StringLiterals;
        Enter();
        TStreamScalar v;
        switch (FToken) {
        case TToken::String:
            v.Type = vaString;
            if (FSimpleString)
                v.Bytes = FStringView;
            else
                v.Text = &FString;
            FOut.Scalar(v);
            Next();
            break;
        case TToken::Integer:
            v.Type = vaInt64;
            v.Integer = FInteger;
            FOut.Scalar(v);
            Next();
            break;
        case TToken::Float: ConvertFloat(); Next(); break;
        case TToken::Symbol:
            if (IsSymbol("NAN"_L1)) {
                WriteExtended(std::numeric_limits<long double>::quiet_NaN());
            } else if (IsSymbol("INF"_L1)) {
                WriteExtended(std::numeric_limits<long double>::infinity());
            } else {
                v.Type = vaIdent;
                v.Bytes = FSymbol;
                FOut.Scalar(v);
            }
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
            else if (IsChar('-') && FPos + 3 <= FLen &&
                     QLatin1StringView(FText + FPos, 3).compare("INF"_L1, Qt::CaseInsensitive) == 0) {
                // FPos is on the raw character after '-'. The three letters never became a token,
                // so they are skipped by hand.
                FPos += 3;
                WriteExtended(-std::numeric_limits<long double>::infinity());
                Next();
            } else
                Error(QStringLiteral("Invalid property value"));
            break;
        case TToken::Eof: Error(QStringLiteral("Unexpected end of file"));
        }
        --FDepth;
    }

    void WriteExtended(long double value)
    {
        TStreamScalar v;
        v.Type = vaExtended;
        LongDoubleToExtended(value, v.Extended);
        FOut.Scalar(v);
    }

    void ConvertFloat()
    {
        // The C library's conversions follow the user's locale (a German one reads "1.5" as 1):
        // from_chars never does. A number out of its type's range is refused: read as 0 it
        // would silently replace the value the text names.
        const char* first = FNumber.data() + (FNumber.startsWith('+') ? 1 : 0);
        const char* last = FNumber.data() + FNumber.size();
        auto invalid = [&] {
            Error(QStringLiteral("Invalid floating point number %1").arg(QString::fromLatin1(FNumber)));
        };
        TStreamScalar v;
        switch (FFloatType) {
        case 's':
            v.Type = vaSingle;
            if (std::from_chars(first, last, v.Single).ec != std::errc())
                invalid();
            break;
        case 'd':
            v.Type = vaDate;
            if (std::from_chars(first, last, v.Double).ec != std::errc())
                invalid();
            break;
        case 'c': {
            long double extended = 0;
            if (std::from_chars(first, last, extended).ec != std::errc())
                invalid();
            // Currency is stored as the value times 10000, rounded, so "1.5c" stores 15000. The
            // 9.2e18 bound keeps the result inside int64, whose limit is about 9.22e18.
            const long double scaled = std::round(extended * 10000);
            if (!(std::fabs(scaled) < 9.2e18L))
                Error(QStringLiteral("Invalid currency value"));
            v.Type = vaCurrency;
            v.Integer = int64_t(scaled);
            break;
        }
        default: {
            // Our text holds 16 significant digits. When the number is exactly what a double
            // prints as, it came from a double (every stored property of the program is one)
            // and reads back as that double; any other text reads as the nearest extended.
            double value = 0;
            long double extended = 0;
            char buf[64];
            // For example, FormatExtended prints 0.1 as "0.100000000000000000". That text parses
            // to the double 0.1 and formats back to itself, so the double is stored widened rather
            // than the extended nearest to 0.1, which can differ. The text "0.1" does not match
            // and is read as the nearest extended.
            if (std::from_chars(first, last, value).ec == std::errc() &&
                QByteArrayView(buf, FormatExtended(value, buf)) == FNumber)
                extended = value;
            else if (std::from_chars(first, last, extended).ec != std::errc())
                invalid();
            WriteExtended(extended);
            return;
        }
        }
        FOut.Scalar(v);
    }

    // Reads "[a, b]" or "[]": names separated by commas. The final Next consumes ']'.
    void ConvertSet()
    {
        Next();
        FOut.BeginSet();
        if (!IsChar(']')) {
            for (;;) {
                FOut.SetMember(ExpectSymbol());
                if (IsChar(']'))
                    break;
                ExpectChar(',');
            }
        }
        Next();
        FOut.EndSet();
    }

    void ConvertList()
    {
        Next();
        FOut.BeginList();
        // Elements have no separators. The Eof check gives the clearer message "')' expected".
        while (!IsChar(')')) {
            if (FToken == TToken::Eof)
                Error(QStringLiteral("')' expected"));
            ConvertValue();
        }
        Next();
        FOut.EndList();
    }

    void ConvertBinary()
    {
        // Scans the raw text up to "}" (hex digits and white space only).
        QByteArray bytes;
        // The current token is '{' and FPos is just past it, so the raw text is scanned here
        // rather than by Next. high holds a pending first nibble. White space may fall anywhere,
        // even inside a byte, but an odd count of digits is refused.
        int high = -1;
        while (FPos < FLen && FText[FPos] != '}') {
            const uint8_t c = At(FPos++);
            if (c == '\n')
                ++FLine;
            if (c <= ' ')
                continue;
            if (!IsHexDigit(c))
                Error(QStringLiteral("Invalid binary value"));
            // (c | 0x20) folds A-F to a-f, so 'B' gives 11.
            const int nibble = IsDigit(c) ? c - '0' : (c | 0x20) - 'a' + 10;
            if (high < 0) {
                high = nibble;
            } else {
                bytes.append(char(high << 4 | nibble));
                high = -1;
            }
        }
        if (FPos >= FLen)
            Error(QStringLiteral("'}' expected"));
        ++FPos;
        if (high >= 0)
            Error(QStringLiteral("Invalid binary value"));
        TStreamScalar v;
        v.Type = vaBinary;
        // The view points at the local bytes and is valid only during the Scalar call, as
        // TStreamScalar allows.
        v.Bytes = bytes;
        FOut.Scalar(v);
        Next();
    }

    // Reads "<item [n] ... end item ... end>". Each item's properties run to its "end", and "<>"
    // gives an empty collection.
    void ConvertCollection()
    {
        using namespace Qt::Literals::StringLiterals;
        Next();
        FOut.BeginCollection();
        while (!IsChar('>')) {
            if (!IsSymbol("item"_L1))
                Error(QStringLiteral("'item' expected"));
            Next();
            if (IsChar('[')) {
                Next();
                const int32_t index = ExpectIndex();
                ExpectChar(']');
                FOut.BeginItem(&index);
            } else {
                FOut.BeginItem(nullptr);
            }
            while (!IsSymbol("end"_L1))
                ConvertProperty();
            Next();
            FOut.EndItem();
        }
        Next();
        FOut.EndCollection();
    }

    // FPos is the next unread byte. FToken, with FSymbol, FStringView or FString, FInteger,
    // FNumber with FFloatType, or FChar, describes the current token. FEnd is set only by the root
    // object.
    const char* FText;
    qsizetype FLen;
    TStreamHandler& FOut;
    qsizetype FPos = 0;
    qsizetype FEnd = 0;
    int FLine = 1;
    int FDepth = 0;
    TToken FToken = TToken::Eof;
    QByteArrayView FSymbol;
    QByteArrayView FStringView;
    QString FString;
    bool FSimpleString = true;
    int64_t FInteger = 0;
    QByteArrayView FNumber;
    char FFloatType = 0;
    char FChar = 0;
};

// Uses the fixed form with exactly 18 decimals when the exponent is from -3 to 15; otherwise it
// writes d.dddE±x with 16 digits. For example, 1.5 gives sci "1.500000000000000e+00", exponent 0,
// and "1.500000000000000000", while 1E20 gives "1.000000000000000E+20". Negative zero compares
// equal to 0 and prints without a sign.
int FormatExtended(long double value, char* buf)
{
    auto put = [&](const char* s) {
        const int n = int(std::strlen(s));
        std::memcpy(buf, s, size_t(n));
        return n;
    };
    if (std::isnan(value))
        return put("NAN");
    if (std::isinf(value))
        return put(value < 0 ? "-INF" : "INF");
    if (value == 0)
        return put("0.000000000000000000");
    // 16 significant digits; to_chars, unlike printf, ignores the user's locale. A value that
    // is a double takes the (faster) double conversion, which gives the same digits.
    char sci[48];
    const long double magnitude = std::fabs(value);
    const double asDouble = double(magnitude);
    const auto written = static_cast<long double>(asDouble) == magnitude
                             ? std::to_chars(sci, sci + sizeof sci, asDouble, std::chars_format::scientific, 15)
                             : std::to_chars(sci, sci + sizeof sci, magnitude, std::chars_format::scientific, 15);
    // sci is "d.ddddddddddddddde±x": 16 digits, then the exponent.
    char digits[16];
    digits[0] = sci[0];
    std::memcpy(digits + 1, sci + 2, 15);
    int exponent = 0;
    // The exponent starts after the 'e' at offset 17, which follows one digit, '.', and 15 digits.
    // from_chars accepts '-' but not '+'.
    std::from_chars(sci + 18 + (sci[18] == '+' ? 1 : 0), written.ptr, exponent);
    char* out = buf;
    if (value < 0)
        *out++ = '-';
    // Exponent form where 18 decimals cannot show all 16 digits: more integer digits than the
    // precision, or a value below 0.001, whose digits would fall off the 18th decimal (1E-20
    // would be written as 0 and read back as 0).
    if (exponent >= 16 || exponent < -3) {
        *out++ = digits[0];
        *out++ = '.';
        std::memcpy(out, digits + 1, 15);
        out += 15;
        *out++ = 'E';
        if (exponent >= 0)
            *out++ = '+';
        out = std::to_chars(out, out + 8, exponent).ptr;
        return int(out - buf);
    }
    // For example, exponent 2 copies three integer digits, then the other 13 digits and 5 zeros.
    if (exponent >= 0) {
        std::memcpy(out, digits, size_t(exponent + 1));
        out += exponent + 1;
        *out++ = '.';
        const int rest = 15 - exponent; // digits after the point, then zeros up to 18
        std::memcpy(out, digits + exponent + 1, size_t(rest));
        std::memset(out + rest, '0', size_t(18 - rest));
        out += 18;
    } else {
        *out++ = '0';
        *out++ = '.';
        // For exponents -3 to -1, such as 0.00123 with exponent -3, two zeros and the 16 digits
        // fill the 18 decimals.
        const int zeros = -exponent - 1;
        std::memset(out, '0', size_t(zeros)); // zeros is at most 2: 16 digits fit
        std::memcpy(out + zeros, digits, 16);
        std::memset(out + zeros + 16, '0', size_t(2 - zeros));
        out += 18;
    }
    return int(out - buf);
}

} // namespace

QString FormatExtendedText(long double value)
{
    char buf[64];
    return QString::fromLatin1(buf, FormatExtended(value, buf));
}

// Returns the shortest text that reads back as the same double, upper-cased so the exponent is
// written E as in FormatExtended.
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

// The reader lives in its own scope, so its destructor leaves the input right after the object
// before the text is written. A byte-order mark is added only when the text holds a byte from
// 0x80; pure ASCII text gets none, and the parser accepts both.
void ObjectBinaryToText(TStream& input, TStream& output)
{
    TTextPrinter printer;
    {
        TReader reader(input, 4096);
        reader.ReadSignature();
        reader.ReadObjectTo(printer);
    }
    QByteArray& text = printer.Out;
    for (char c : text) {
        if (uint8_t(c) >= 0x80) {
            text.prepend("\xEF\xBB\xBF");
            break;
        }
    }
    output.WriteBytes(text);
}

// A memory stream's bytes are parsed in place from the current position, while any other stream
// has its remainder read into copy. The signature goes out before any event, since the parser's
// constructor only reads the first token. Afterwards the input is set right after the root
// object's "end" line, however much was read.
void ObjectTextToBinary(TStream& input, TStream& output)
{
    const int64_t start = input.Position();
    QByteArray copy;
    QByteArrayView text;
    if (auto* memory = dynamic_cast<TMemoryStream*>(&input); memory && start >= 0 && start <= memory->Size()) {
        text = QByteArrayView(memory->Memory() + start, qsizetype(memory->Size() - start));
    } else {
        copy = input.ReadBytes(input.Remaining());
        text = copy;
    }
    qsizetype end = 0;
    {
        TWriter writer(output, 4096);
        TTextParser parser(text, writer);
        writer.WriteSignature();
        end = parser.ParseObject();
        writer.FlushBuffer();
    }
    // The text form, like the binary one, ends with its object: a second object may follow.
    input.SetPosition(start + end);
}
