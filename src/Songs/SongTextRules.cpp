/*
 * Holds the song model's text rules: blank trimming, folding of non-ASCII decimal digits, 32-bit
 * tag integers, the code page of the running language and strict Base64. StrToInt and StrToIntDef
 * both fold digits first and then call TryStrToInt, which narrows the shared 64-bit conversion to
 * 32 bits.
 */
#include "Songs/SongTextRules.h"

#include "Platform/Rtl/Exceptions.h"
#include "Units/NumberConversions.h"
#include "Units/TextEncodings.h"

#include <QLocale>

#include <limits>

namespace Internal {

QString TrimBlanks(const QString& s)
{
    qsizetype first = 0, last = s.size();
    while (first < last && s.at(first).unicode() <= 0x20)
        ++first;
    while (last > first && s.at(last - 1).unicode() <= 0x20)
        --last;
    return s.mid(first, last - first);
}

QString TrimRightBlanks(const QString& s)
{
    qsizetype last = s.size();
    while (last > 0 && s.at(last - 1).unicode() <= 0x20)
        --last;
    return s.left(last);
}

QString FoldDigits(const QString& s)
{
    QString result = s;
    for (QChar& c : result) {
        // ASCII is left alone; any other character in the decimal-digit category is replaced by
        // its ASCII digit, so full-width "１２" becomes "12".
        if (c.unicode() >= 0x80 && c.category() == QChar::Number_DecimalDigit)
            c = QChar(u'0' + c.digitValue());
    }
    return result;
}

bool TryStrToInt(const QString& s, int& value)
{
    qsizetype start = 0;
    // Only spaces are skipped here, since the shared conversion accepts no leading blanks.
    while (start < s.size() && s.at(start) == u' ')
        ++start;
    const QString literal = s.mid(start);
    const bool negative = literal.startsWith(u'-');
    const qsizetype digits = negative || literal.startsWith(u'+') ? 1 : 0;
    // "0x" is no literal of a tag.
    if (literal.mid(digits, 2).compare(u"0x", Qt::CaseInsensitive) == 0)
        return false;
    int64_t result = 0;
    if (!TryStrToInt64Ex(literal, result))
        return false;
    // Trace: "$FFFFFFFF" converts to 4294967295, which is positive, above the int maximum and
    // within 32 bits, so 2^32 is subtracted and the result is -1. "$FFFFFFFFFFFFFFFF" comes back
    // as -1 with no sign written, so the sign test rejects it.
    if (literal.at(digits) == u'$') {
        // The shared conversion gives hexadecimal the full 64 bits as a two's-complement
        // pattern; a tag's literal has 32: beyond them the sign comes out wrong.
        if (negative ? result > 0 : result < 0)
            return false;
        // All 32 bits may be named ("$FFFFFFFF" is -1); decimal literals must fit.
        if (!negative && result > std::numeric_limits<int>::max() &&
            result <= int64_t(std::numeric_limits<uint32_t>::max()))
            result -= int64_t(1) << 32;
    }
    // Decimal values beyond the int range, such as "4294967295", fail here.
    if (result < std::numeric_limits<int>::min() || result > std::numeric_limits<int>::max())
        return false;
    value = int(result);
    return true;
}

int StrToInt(const QString& s)
{
    int value = 0;
    if (!TryStrToInt(FoldDigits(s), value))
        throw EConvertError(QStringLiteral("'%1' is not a valid integer value").arg(s));
    return value;
}

int StrToIntDef(const QString& s, int defaultValue)
{
    int value = 0;
    return TryStrToInt(FoldDigits(s), value) ? value : defaultValue;
}

uint32_t DefaultAnsiCodePage() { return CodePageOfLocale(QLocale()); }

bool TryDecodeBase64(const QString& text, QByteArray& bytes)
{
    QByteArray compact;
    compact.reserve(text.size());
    for (QChar c : text) {
        if (c.unicode() <= 0x20)
            continue;
        if (c.unicode() > 0x7F)
            return false;
        compact.append(char(c.unicode()));
    }
    // The length test comes before decoding, so unpadded input such as "QQ" fails.
    if (compact.size() % 4 != 0)
        return false;
    auto result = QByteArray::fromBase64Encoding(compact, QByteArray::AbortOnBase64DecodingErrors);
    if (!result)
        return false;
    bytes = *result;
    return true;
}

} // namespace Internal
