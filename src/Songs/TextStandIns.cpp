/*
 * Implements the Internal text helpers with Qt and iconv alone: blank trimming, digit folding,
 * 32-bit tag integers parsed by hand, a code page chosen from the program's language, strict
 * Base64, byte-order-mark detection, UTF-8 checking, decoding and line splitting. Each conversion
 * to or from a code page opens a TIconv for that call and runs Convert over all the input. Convert
 * passes each sequence it cannot convert to a callback, which appends a replacement and says how
 * many bytes to skip. When iconv cannot open the code page, both directions fall back on Latin-1.
 */
#include "Songs/TextStandIns.h"

#include "Platform/Rtl/Exceptions.h"

#include <QLocale>
#include <QStringDecoder>

#include <algorithm>
#include <cerrno>
#include <iconv.h>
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
        if (c.unicode() >= 0x80 && c.category() == QChar::Number_DecimalDigit)
            c = QChar(u'0' + c.digitValue());
    }
    return result;
}

bool TryStrToInt(const QString& s, int& value)
{
    qsizetype i = 0;
    while (i < s.size() && s.at(i) == u' ')
        ++i;
    bool negative = false;
    if (i < s.size() && (s.at(i) == u'-' || s.at(i) == u'+'))
        negative = s.at(i++) == u'-';
    // A "$" after the sign switches to hexadecimal; "0x" is not recognised and fails at the "x".
    int base = 10;
    if (i < s.size() && s.at(i) == u'$') {
        base = 16;
        ++i;
    }
    // An empty string, or a sign or "$" with no digits after it, is not an integer.
    if (i >= s.size())
        return false;
    qint64 magnitude = 0;
    for (; i < s.size(); ++i) {
        const char16_t c = s.at(i).unicode();
        int digit;
        if (c >= u'0' && c <= u'9')
            digit = c - u'0';
        else if (base == 16 && c >= u'a' && c <= u'f')
            digit = c - u'a' + 10;
        else if (base == 16 && c >= u'A' && c <= u'F')
            digit = c - u'A' + 10;
        else
            return false;
        // Parsing stops as soon as the magnitude passes 2^32 - 1, so it never overflows however
        // many digits follow. A trailing blank or any other character fails the parse.
        magnitude = magnitude * base + digit;
        if (magnitude > qint64(std::numeric_limits<quint32>::max()))
            return false;
    }
    // Trace: "$FFFFFFFF" gives 4294967295, which is above the int maximum, so 2^32 is subtracted
    // to give -1. Decimal "4294967295" stays positive and fails below, and so does "-$FFFFFFFF",
    // whose -4294967295 is below the int minimum.
    qint64 result = negative ? -magnitude : magnitude;
    // Hexadecimal literals may name all 32 bits ("$FFFFFFFF" is -1), decimal ones must fit.
    if (base == 16 && !negative && result > std::numeric_limits<int>::max())
        result -= qint64(1) << 32;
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

int DefaultAnsiCodePage()
{
    // The code page follows the language of QLocale(); any language not listed gets 1252.
    switch (QLocale().language()) {
    case QLocale::Czech: case QLocale::Polish: case QLocale::Slovak: case QLocale::Slovenian:
    case QLocale::Hungarian: case QLocale::Croatian: case QLocale::Romanian: case QLocale::Albanian:
    case QLocale::Bosnian: case QLocale::Serbian:
        return 1250;
    case QLocale::Russian: case QLocale::Bulgarian: case QLocale::Ukrainian: case QLocale::Belarusian:
    case QLocale::Macedonian: case QLocale::Kazakh: case QLocale::Kyrgyz: case QLocale::Tatar:
    case QLocale::Mongolian:
        return 1251;
    case QLocale::Greek:
        return 1253;
    case QLocale::Turkish: case QLocale::Azerbaijani: case QLocale::Uzbek:
        return 1254;
    case QLocale::Hebrew:
        return 1255;
    case QLocale::Arabic: case QLocale::Persian: case QLocale::Urdu:
        return 1256;
    case QLocale::Estonian: case QLocale::Latvian: case QLocale::Lithuanian:
        return 1257;
    case QLocale::Japanese:
        return 932;
    // Chinese is split by territory: Taiwan, Hong Kong and Macao get 950, and every other
    // territory gets 936.
    case QLocale::Chinese: {
        const QLocale::Territory t = QLocale().territory();
        return (t == QLocale::Taiwan || t == QLocale::HongKong || t == QLocale::Macao) ? 950 : 936;
    }
    case QLocale::Korean:
        return 949;
    default:
        return 1252;
    }
}

namespace {

// One iconv descriptor for one call; closed on every path.
class TIconv {
public:
    // iconv_open signals failure with (iconv_t)-1, which Valid tests before the destructor closes
    // the handle.
    TIconv(const char* to, const char* from) : FHandle(iconv_open(to, from)) {}
    ~TIconv()
    {
        if (Valid())
            iconv_close(FHandle);
    }
    TIconv(const TIconv&) = delete;
    TIconv& operator=(const TIconv&) = delete;
    bool Valid() const { return FHandle != iconv_t(-1); }

    // Converts all of in; calls onBad(in, left) at a sequence it cannot convert, which must
    // append a replacement and return how many input bytes to skip (at least 1).
    template <typename OnBad>
    QByteArray Convert(const QByteArray& in, OnBad onBad)
    {
        QByteArray out;
        char* src = const_cast<char*>(in.constData());
        size_t srcLeft = size_t(in.size());
        char buffer[1024];
        while (srcLeft > 0) {
            char* dst = buffer;
            size_t dstLeft = sizeof buffer;
            // iconv advances src and dst and counts down both lefts; whatever it produced is
            // appended before its result is checked.
            const size_t rc = iconv(FHandle, &src, &srcLeft, &dst, &dstLeft);
            out.append(buffer, qsizetype(dst - buffer));
            // E2BIG only means the 1024-byte buffer is full, so the loop goes on with a fresh
            // buffer. Any other failure is an invalid or cut-off sequence at src.
            if (rc == size_t(-1) && errno != E2BIG) {
                // Resets the conversion state before skipping past the bad sequence.
                iconv(FHandle, nullptr, nullptr, nullptr, nullptr);
                // The skip is at least 1, so the loop always moves on, and at most what is left,
                // so src never passes the end of the input.
                const size_t skip = std::min(srcLeft, std::max<size_t>(1, onBad(out, src, srcLeft)));
                src += skip;
                srcLeft -= skip;
            }
        }
        return out;
    }

private:
    iconv_t FHandle;
};

QByteArray CodePageName(int codePage)
{
    return "CP" + QByteArray::number(codePage);
}

bool IsSingleByteCodePage(int codePage)
{
    return codePage >= 1250 && codePage <= 1258;
}

} // namespace

QByteArray UnicodeToCodePage(const QString& text, int codePage)
{
    const QByteArray utf8 = text.toUtf8();
    // The input goes to iconv as UTF-8 and comes back in the code page named, for example,
    // "CP1252".
    TIconv cd(CodePageName(codePage).constData(), "UTF-8");
    if (!cd.Valid())
        return text.toLatin1();
    return cd.Convert(utf8, [](QByteArray& out, const char* src, size_t) -> size_t {
        out.append('?');
        // Skip the whole UTF-8 sequence of the character the code page lacks.
        const auto lead = static_cast<unsigned char>(*src);
        // The lead byte gives the sequence length: a lead byte from 0xE0 to 0xEF starts a
        // three-byte sequence, so one character missing from the code page becomes a single "?".
        return lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC0 ? 2 : 1;
    });
}

QString CodePageToUnicode(const QByteArray& bytes, int codePage)
{
    TIconv cd("UTF-8", CodePageName(codePage).constData());
    if (!cd.Valid())
        return QString::fromLatin1(bytes);
    // Only 1250 to 1258 count as single-byte pages here.
    const bool singleByte = IsSingleByteCodePage(codePage);
    return QString::fromUtf8(cd.Convert(bytes, [singleByte](QByteArray& out, const char* src, size_t) -> size_t {
        // In a single-byte page, an unconvertible byte becomes the character with the same number,
        // so byte 0x81 becomes U+0081. Other pages append a fixed replacement sequence for each
        // bad byte.
        if (singleByte)
            out.append(QString(QChar(static_cast<unsigned char>(*src))).toUtf8());
        else
            out.append("\xEF\xBF\xBD");
        return 1;
    }));
}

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
    // Unpadded input fails here.
    if (compact.size() % 4 != 0)
        return false;
    auto result = QByteArray::fromBase64Encoding(compact, QByteArray::AbortOnBase64DecodingErrors);
    if (!result)
        return false;
    bytes = *result;
    return true;
}

TBomEncoding DetectBomEncoding(const QByteArray& bytes, int& bomLength)
{
    // The three-byte UTF-8 mark is tested first, and bomLength is set on every path, 0 when no
    // mark is found.
    if (bytes.startsWith("\xEF\xBB\xBF")) {
        bomLength = 3;
        return TBomEncoding::Utf8;
    }
    if (bytes.startsWith("\xFF\xFE")) {
        bomLength = 2;
        return TBomEncoding::Utf16LE;
    }
    if (bytes.startsWith("\xFE\xFF")) {
        bomLength = 2;
        return TBomEncoding::Utf16BE;
    }
    bomLength = 0;
    return TBomEncoding::None;
}

bool IsValidUtf8(const QByteArray& bytes)
{
    // Stateless, so a sequence cut off at the end counts as an error instead of waiting for more
    // bytes.
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    const QString text = decoder.decode(bytes);
    Q_UNUSED(text);
    return !decoder.hasError();
}

QString DecodeUnicode(const QByteArray& bytes, TBomEncoding encoding, int bomLength)
{
    // Clamped so that a bomLength below 0 or beyond the data cannot place the view outside the
    // bytes.
    const qsizetype skip = std::clamp<qsizetype>(bomLength, 0, bytes.size());
    const QByteArrayView data(bytes.constData() + skip, bytes.size() - skip);
    QStringDecoder::Encoding qtEncoding = QStringDecoder::Utf8;
    if (encoding == TBomEncoding::Utf16LE)
        qtEncoding = QStringDecoder::Utf16LE;
    else if (encoding == TBomEncoding::Utf16BE)
        qtEncoding = QStringDecoder::Utf16BE;
    // Stateless: a sequence cut off at the end is replaced, not kept back for more input.
    QStringDecoder decoder(qtEncoding, QStringDecoder::Flag::Stateless);
    return decoder.decode(data);
}

QStringList SplitLines(const QString& text)
{
    QStringList lines;
    const qsizetype size = text.size();
    const QChar* data = text.constData();
    qsizetype start = 0;
    // A lone CR, a lone LF and a CR LF pair each end one line.
    for (qsizetype i = 0; i < size; ++i) {
        const char16_t c = data[i].unicode();
        if (c != u'\n' && c != u'\r')
            continue;
        lines.append(text.mid(start, i - start));
        if (c == u'\r' && i + 1 < size && data[i + 1] == u'\n')
            ++i;
        start = i + 1;
    }
    // A final break adds no empty line: "a\r\n" gives the single line "a", "a\n\nb" gives "a", an
    // empty line and "b", and an empty text gives no lines.
    if (start < size)
        lines.append(text.mid(start));
    return lines;
}

} // namespace Internal
