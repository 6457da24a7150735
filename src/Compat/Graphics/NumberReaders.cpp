/*
 * Two value functions for integer text with no shared state. IsIntegerString checks the literal's
 * form character by character and computes no value. TryStrToInt64Ex builds an unsigned magnitude
 * from the sign, prefix and digits, checking for overflow at each digit, and only then applies the
 * sign.
 */
#include "Compat/Graphics/NumberReaders.h"

#include <limits>

namespace {
bool IsDecimal(QChar c) { return c >= u'0' && c <= u'9'; }
bool IsHex(QChar c) { return IsDecimal(c) || (c >= u'a' && c <= u'f') || (c >= u'A' && c <= u'F'); }
} // namespace

bool IsIntegerString(const QString& text)
{
    // A sign or "$" with nothing after it is not a literal. "+$1F" also fails, because after a
    // sign only decimal digits are accepted.
    if (text.isEmpty() || text == u"-" || text == u"+" || text == u"$")
        return false;
    const QChar first = text[0];
    if (first != u'+' && first != u'-' && first != u'$' && !IsDecimal(first))
        return false;
    const bool hex = first == u'$';
    for (qsizetype i = 1; i < text.size(); ++i) {
        if (hex ? !IsHex(text[i]) : !IsDecimal(text[i]))
            return false;
    }
    return true;
}

bool TryStrToInt64Ex(const QString& text, int64_t& value)
{
    qsizetype i = 0;
    bool negative = false;
    if (i < text.size() && (text[i] == u'+' || text[i] == u'-'))
        negative = text[i++] == u'-';
    bool hex = false;
    if (i < text.size() && text[i] == u'$') {
        hex = true;
        ++i;
    } else if (i + 1 < text.size() && text[i] == u'0' && (text[i + 1] == u'x' || text[i + 1] == u'X')) {
        hex = true;
        i += 2;
    }
    // Nothing left after the sign and prefix (for "", "-" or "0x") is refused.
    if (i >= text.size())
        return false;
    uint64_t magnitude = 0;
    for (; i < text.size(); ++i) {
        const QChar c = text[i];
        if (hex) {
            // The check before each shift keeps all 64 bits. For "$FFFFFFFFFFFFFFFF", fifteen
            // digits give exactly max>>4, which is not above the limit, so the sixteenth digit is
            // taken and the text reads as -1. A seventeenth digit fails.
            if (!IsHex(c) || magnitude > (std::numeric_limits<uint64_t>::max() >> 4))
                return false;
            const int digit = IsDecimal(c) ? c.unicode() - u'0' : (c.toLower().unicode() - u'a' + 10);
            magnitude = (magnitude << 4) | uint64_t(digit);
        } else {
            if (!IsDecimal(c))
                return false;
            const uint64_t digit = uint64_t(c.unicode() - u'0');
            // Refuses a digit that would push magnitude*10+digit past the unsigned range.
            if (magnitude > (std::numeric_limits<uint64_t>::max() - digit) / 10)
                return false;
            magnitude = magnitude * 10 + digit;
        }
    }
    if (hex) {
        value = negative ? int64_t(0 - magnitude) : int64_t(magnitude);
        return true;
    }
    // A negative decimal may go one past INT64_MAX. "-9223372036854775808" gives a magnitude of
    // 2^63, and 0 - magnitude wraps to INT64_MIN.
    const uint64_t limit = negative ? uint64_t(std::numeric_limits<int64_t>::max()) + 1 : uint64_t(std::numeric_limits<int64_t>::max());
    if (magnitude > limit)
        return false;
    value = negative ? int64_t(0 - magnitude) : int64_t(magnitude);
    return true;
}
