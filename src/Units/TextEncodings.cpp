/*
 * Maps locales to Windows code pages, detects a byte-order mark, checks bytes for UTF-8, and
 * converts between bytes and text. Loading works as a pipeline: DecodeWithPreamble reads every
 * remaining byte, picks the encoding from a mark in the first 10 bytes (else a fallback), strips
 * the mark through PreambleLength, and passes the rest to DecodeText. SplitTextLines then cuts the
 * text into lines. UTF-8 and UTF-16 are handled by Qt or by hand; every other code page goes
 * through an iconv descriptor that TIconv opens and closes within one call, so no conversion state
 * is shared between calls.
 */
#include "Units/TextEncodings.h"

#include "Platform/Rtl/Streams.h"
#include "Platform/Rtl/Strings.h"

#include <cerrno>
#include <iconv.h>

// The language decides the code page; for some languages the script chooses between Latin and
// Cyrillic. For example, Polish in Cyrillic script gives 1251 and in any other script 1250;
// Chinese gives 950 only for Traditional script, else 936.
uint32_t CodePageOfLocale(const QLocale& locale)
{
    switch (locale.language()) {
    case QLocale::Czech: case QLocale::Polish: case QLocale::Slovak: case QLocale::Slovenian:
    case QLocale::Hungarian: case QLocale::Croatian: case QLocale::Romanian: case QLocale::Albanian:
    case QLocale::Bosnian: case QLocale::LowerSorbian: case QLocale::UpperSorbian:
        return locale.script() == QLocale::CyrillicScript ? 1251 : 1250;
    case QLocale::Serbian:
        // Serbian is the reverse of the group above: 1251 unless the script is Latin.
        return locale.script() == QLocale::LatinScript ? 1250 : 1251;
    case QLocale::Russian: case QLocale::Bulgarian: case QLocale::Ukrainian: case QLocale::Belarusian:
    case QLocale::Macedonian: case QLocale::Kazakh: case QLocale::Kyrgyz: case QLocale::Tatar:
    case QLocale::Mongolian: case QLocale::Bashkir:
        return 1251;
    case QLocale::Greek:
        return 1253;
    case QLocale::Turkish:
        return 1254;
    case QLocale::Azerbaijani: case QLocale::Uzbek:
        return locale.script() == QLocale::CyrillicScript ? 1251 : 1254;
    case QLocale::Hebrew: case QLocale::Yiddish:
        return 1255;
    case QLocale::Arabic: case QLocale::Persian: case QLocale::Urdu:
        return 1256;
    case QLocale::Estonian: case QLocale::Latvian: case QLocale::Lithuanian:
        return 1257;
    case QLocale::Vietnamese:
        return 1258;
    case QLocale::Thai:
        return 874;
    case QLocale::Japanese:
        return 932;
    case QLocale::Korean:
        return 949;
    case QLocale::Chinese:
        return locale.script() == QLocale::TraditionalChineseScript ? 950 : 936;
    default:
        return CodePage::Windows1252;
    }
}

uint32_t DefaultTextCodePage() { return CodePageOfLocale(QLocale::system()); }

namespace {
// The marks are tested in order and cannot overlap, so at most one matches; bytes without a mark
// give the caller's fallback.
uint32_t EncodingOfPreamble(const QByteArray& head, uint32_t fallback)
{
    if (head.startsWith("\xEF\xBB\xBF"))
        return CodePage::UTF8;
    if (head.startsWith("\xFF\xFE"))
        return CodePage::UTF16LE;
    if (head.startsWith("\xFE\xFF"))
        return CodePage::UTF16BE;
    return fallback;
}

// Reads at most count bytes, clamped to what remains, and puts the position back; a negative count
// gives an empty array. For example, a count of 10 with 4 bytes left gives 4 bytes.
QByteArray PeekBytes(TStream& stream, int64_t count)
{
    const int64_t start = stream.Position();
    QByteArray bytes(qsizetype(std::max<int64_t>(0, std::min(count, stream.Remaining()))), '\0');
    const int64_t got = bytes.isEmpty() ? 0 : stream.Read(bytes.data(), bytes.size());
    stream.SetPosition(start);
    // Read may deliver fewer bytes than asked for, so the array is cut to what actually arrived.
    bytes.truncate(qsizetype(std::max<int64_t>(0, got)));
    return bytes;
}

// An iconv descriptor that closes itself.
class TIconv {
public:
    // iconv_open signals failure with iconv_t(-1), which Valid tests; copying is deleted so the
    // descriptor is closed exactly once.
    TIconv(const char* to, const char* from) : FHandle(iconv_open(to, from)) {}
    ~TIconv()
    {
        if (Valid())
            iconv_close(FHandle);
    }
    TIconv(const TIconv&) = delete;
    TIconv& operator=(const TIconv&) = delete;
    bool Valid() const { return FHandle != iconv_t(-1); }
    iconv_t Handle() const { return FHandle; }

private:
    iconv_t FHandle;
};

QByteArray IconvName(uint32_t codePage) { return "CP" + QByteArray::number(codePage); }

// Decides how DecodeText replaces an undefined byte: in these code pages it becomes the code point
// of the same value.
bool IsSingleByteCodePage(uint32_t codePage)
{
    return codePage == 874 || (codePage >= 1250 && codePage <= 1258);
}

// Raises when the iconv library does not know the code page, so a converter is used only after
// this check.
TIconv& OpenOrRaise(TIconv& converter, uint32_t codePage)
{
    if (!converter.Valid())
        throw EEncodingError(QStringLiteral("Code page %1 is not supported").arg(codePage));
    return converter;
}
} // namespace

uint32_t DetectStreamEncoding(TStream& stream)
{
    return EncodingOfPreamble(PeekBytes(stream, 10), DefaultTextCodePage());
}

uint32_t DetectFileEncoding(const QString& fileName)
{
    TFileStream file(fileName, fmOpenRead | fmShareDenyWrite);
    return DetectStreamEncoding(file);
}

// Counts only the mark that belongs to codePage. EF BB BF with code page 1252 gives 0, so those
// bytes stay part of the text.
int PreambleLength(const QByteArray& bytes, uint32_t codePage)
{
    if (codePage == CodePage::UTF8 && bytes.startsWith("\xEF\xBB\xBF"))
        return 3;
    if ((codePage == CodePage::UTF16LE && bytes.startsWith("\xFF\xFE")) ||
        (codePage == CodePage::UTF16BE && bytes.startsWith("\xFE\xFF")))
        return 2;
    return 0;
}

// Decodes one sequence per pass. The lead byte sets the number of continuation bytes, each
// continuation must be 10xxxxxx, and the value must be at most U+10FFFF and not a surrogate. A
// zero byte, or the end of the buffer, ends the check with success.
bool IsUTF8Bytes(const QByteArray& bytes)
{
    if (bytes.isEmpty())
        return false;
    const auto* p = reinterpret_cast<const uint8_t*>(bytes.constData());
    const qsizetype n = bytes.size();
    qsizetype i = 0;
    // Past the end reads as zero, as the zero-padded buffer of the check does.
    auto at = [&](qsizetype k) -> uint8_t { return k < n ? p[k] : 0; };
    while (true) {
        const uint8_t lead = at(i);
        if (lead == 0)
            return true;
        int extra;
        uint32_t value;
        if (lead < 0x80) { extra = 0; value = lead; }
        else if ((lead & 0xE0) == 0xC0) { extra = 1; value = lead & 0x1F; }
        else if ((lead & 0xF0) == 0xE0) { extra = 2; value = lead & 0x0F; }
        else if ((lead & 0xF8) == 0xF0) { extra = 3; value = lead & 0x07; }
        else return false;
        for (int k = 1; k <= extra; ++k) {
            const uint8_t next = at(i + k);
            if ((next & 0xC0) != 0x80)
                return false;
            value = (value << 6) | (next & 0x3F);
        }
        if (value > 0x10FFFF || (value >= 0xD800 && value <= 0xDFFF))
            return false;
        // Rejects overlong forms. C3 A9 decodes to 0xE9, whose shortest form uses 1 extra byte, so
        // it is accepted; C0 80 decodes to 0, whose shortest form uses 0 extra bytes, so it fails.
        const int shortest = value < 0x80 ? 0 : value < 0x800 ? 1 : value < 0x10000 ? 2 : 3;
        if (shortest != extra)
            return false;
        i += extra + 1;
    }
}

// The whole rest of the stream is read into memory for the check.
bool IsStreamUTF8(TStream& stream)
{
    return IsUTF8Bytes(PeekBytes(stream, stream.Remaining()));
}

QString DecodeText(const QByteArray& bytes, uint32_t codePage)
{
    if (codePage == CodePage::UTF8)
        return QString::fromUtf8(bytes);
    // An odd final byte is dropped, since there are size / 2 units; 5 bytes give 2 characters.
    if (codePage == CodePage::UTF16LE || codePage == CodePage::UTF16BE) {
        QString text;
        text.resize(bytes.size() / 2);
        const auto* p = reinterpret_cast<const uint8_t*>(bytes.constData());
        for (qsizetype i = 0; i < text.size(); ++i) {
            const uint8_t a = p[2 * i], b = p[2 * i + 1];
            text[i] = QChar(codePage == CodePage::UTF16LE ? char16_t(a | (b << 8)) : char16_t((a << 8) | b));
        }
        return text;
    }
    TIconv converter("UTF-16LE", IconvName(codePage).constData());
    OpenOrRaise(converter, codePage);
    const bool singleByte = IsSingleByteCodePage(codePage);
    QString text;
    // The output buffer holds 4 bytes per input byte plus 16. When it is still too small, iconv
    // reports E2BIG, the part already converted is flushed, and the loop continues with the rest.
    QByteArray out(bytes.size() * 4 + 16, '\0');
    char* in = const_cast<char*>(bytes.constData());
    size_t inLeft = size_t(bytes.size());
    auto flush = [&](char* outStart, char* outEnd) {
        text += QString::fromUtf16(reinterpret_cast<const char16_t*>(outStart), (outEnd - outStart) / 2);
    };
    char* outPtr = nullptr;
    size_t outLeft = 0;
    while (inLeft > 0) {
        outPtr = out.data();
        outLeft = size_t(out.size());
        const size_t r = iconv(converter.Handle(), &in, &inLeft, &outPtr, &outLeft);
        const int error = errno;   // before the text grows: allocating may change errno
        flush(out.data(), outPtr);
        // Any result other than -1 means all input was converted.
        if (r != size_t(-1))
            break;
        if (error == E2BIG)
            continue;
        // An undefined byte (EILSEQ) or a sequence cut off at the end (EINVAL). A letter held
        // back for a combining mark comes first: flush it (this also resets the state).
        outPtr = out.data();
        outLeft = size_t(out.size());
        iconv(converter.Handle(), nullptr, nullptr, &outPtr, &outLeft);
        flush(out.data(), outPtr);
        // The failing byte is skipped on its own. In a single-byte code page, byte 0x81 becomes
        // U+0081; otherwise it becomes U+FFFD.
        text += singleByte ? QChar(char16_t(uint8_t(*in))) : QChar(QChar::ReplacementCharacter);
        ++in;
        --inLeft;
    }
    // Code pages with combining marks (1255, 1258) hold back the last letter until they know
    // whether a mark follows: flush it.
    outPtr = out.data();
    outLeft = size_t(out.size());
    iconv(converter.Handle(), nullptr, nullptr, &outPtr, &outLeft);
    flush(out.data(), outPtr);
    return text;
}

QByteArray EncodeText(const QString& text, uint32_t codePage)
{
    if (codePage == CodePage::UTF8)
        return text.toUtf8();
    if (codePage == CodePage::UTF16LE || codePage == CodePage::UTF16BE) {
        QByteArray bytes;
        bytes.reserve(text.size() * 2);
        for (QChar ch : text) {
            // Splits each unit into its two bytes: U+20AC gives AC 20 in LE and 20 AC in BE.
            const char lo = char(ch.unicode() & 0xFF), hi = char(ch.unicode() >> 8);
            bytes.append(codePage == CodePage::UTF16LE ? lo : hi);
            bytes.append(codePage == CodePage::UTF16LE ? hi : lo);
        }
        return bytes;
    }
    TIconv converter(IconvName(codePage).constData(), "UTF-16LE");
    OpenOrRaise(converter, codePage);
    QByteArray result;
    char* in = const_cast<char*>(reinterpret_cast<const char*>(text.utf16()));
    size_t inLeft = size_t(text.size()) * 2;
    QByteArray out(text.size() * 4 + 16, '\0');
    while (inLeft > 0) {
        char* outPtr = out.data();
        size_t outLeft = size_t(out.size());
        const size_t r = iconv(converter.Handle(), &in, &inLeft, &outPtr, &outLeft);
        const int error = errno;   // before the result grows: allocating may change errno
        result.append(out.constData(), outPtr - out.data());
        if (r != size_t(-1))
            break;
        if (error == E2BIG)
            continue;
        // A character the code page cannot hold (or a lone surrogate): "?" in its place.
        const char16_t unit = char16_t(uint8_t(in[0]) | (uint8_t(in[1]) << 8));
        size_t skip = 2;
        if (QChar::isHighSurrogate(unit) && inLeft >= 4) {
            const char16_t next = char16_t(uint8_t(in[2]) | (uint8_t(in[3]) << 8));
            if (QChar::isLowSurrogate(next))
                skip = 4;
        }
        result.append('?');
        in += skip;
        inLeft -= std::min(skip, inLeft);
        // Resets the conversion state after the skipped character, before converting the rest.
        iconv(converter.Handle(), nullptr, nullptr, nullptr, nullptr);
    }
    // Shift-state code pages end with their reset sequence.
    char* outPtr = out.data();
    size_t outLeft = size_t(out.size());
    iconv(converter.Handle(), nullptr, nullptr, &outPtr, &outLeft);
    result.append(out.constData(), outPtr - out.data());
    return result;
}

// CR LF counts as one break, while a lone CR or LF each break once. "a\r\nb\n" gives ["a", "b"],
// "a\n\nb" gives ["a", "", "b"], and "" gives no line.
QStringList SplitTextLines(const QString& text)
{
    QStringList lines;
    qsizetype start = 0;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar ch = text[i];
        if (ch != u'\r' && ch != u'\n')
            continue;
        lines << text.mid(start, i - start);
        if (ch == u'\r' && i + 1 < text.size() && text[i + 1] == u'\n')
            ++i;
        start = i + 1;
    }
    // Text after the last break forms a line of its own.
    if (start < text.size())
        lines << text.mid(start);
    return lines;
}

namespace {
// Leaves the stream at its end. The mark is removed only when it matches the chosen code page.
QString DecodeWithPreamble(TStream& stream, uint32_t fallback)
{
    const QByteArray bytes = stream.ReadBytes(stream.Remaining());
    const uint32_t codePage = EncodingOfPreamble(bytes.left(10), fallback);
    return DecodeText(bytes.mid(PreambleLength(bytes, codePage)), codePage);
}
} // namespace

void LoadStringsDetectEncoding(QStringList& strings, TStream& stream)
{
    // The fallback here is Windows-1252, not the locale's code page used by DetectStreamEncoding
    // and StreamToText.
    strings = SplitTextLines(DecodeWithPreamble(stream, CodePage::Windows1252));
}

void LoadStringsFromFileDetectEncoding(QStringList& strings, const QString& fileName)
{
    TFileStream file(fileName, fmOpenRead | fmShareDenyWrite);
    LoadStringsDetectEncoding(strings, file);
}

void LoadStringsDetectEncoding(TStrings& strings, TStream& stream)
{
    // Decodes into a local list first, so when decoding raises, the caller's list keeps its
    // content.
    QStringList lines;
    LoadStringsDetectEncoding(lines, stream);
    strings.BeginUpdate();
    strings.Clear();
    strings.AddStrings(lines);
    strings.EndUpdate();
}

void LoadStringsFromFileDetectEncoding(TStrings& strings, const QString& fileName)
{
    TFileStream file(fileName, fmOpenRead | fmShareDenyWrite);
    LoadStringsDetectEncoding(strings, file);
}

// Every line, the last included, gets a line feed: "a\r\nb" gives "a\nb\n", and an empty stream
// gives "".
QString StreamToText(TStream& stream)
{
    QString text;
    for (const QString& line : SplitTextLines(DecodeWithPreamble(stream, DefaultTextCodePage())))
        text += line + u'\n';
    return text;
}
