/*
 * Implements the text helpers on QString, with positions counted in UTF-16 code units throughout.
 * Token cutting consumes the caller's variable, and every case-ignoring comparison goes through
 * one lazily built QCollator per thread and case mode. Unicode clean-up runs through the
 * FoldString layer or Qt's normalization. LogLine writes each line to stdout, and the stopwatch
 * reports through it. A reversible digit-group encoding decodes into a fixed template buffer. The
 * stopwatch's start tick is the file's only shared mutable global, so SpeedMeasureStart and
 * SpeedMeasure belong to one thread.
 */
#include "Units/TextUtils.h"

#include "Compat/WinApi/CharMapping.h"
#include "Compat/WinApi/Clocks.h"
#include "Platform/Rtl/TypeInfo.h"
#include "Units/TextEncodings.h"

#include <QCollator>
#include <QFile>
#include <QLocale>
#include <cerrno>
#include <cstdio>
#include <cxxabi.h>
#include <memory>

// Returns the text before the first separator and removes that text and the separator from the
// variable: "a,b" gives "a" and leaves "b".
QString FetchToken(QString& text, QChar separator)
{
    const qsizetype at = text.indexOf(separator);
    if (at < 0) {
        QString all = text;
        text.clear();
        return all;
    }
    QString token = text.left(at);
    text.remove(0, at + 1);
    return token;
}

QString FetchUntil(QString& text, const QString& separator)
{
    // An empty separator counts as not found, so the result is "" and text stays unchanged. A
    // longer separator is removed whole: "key=>val" with "=>" gives "key" and leaves "val".
    const qsizetype at = separator.isEmpty() ? -1 : text.indexOf(separator);
    if (at < 0)
        return QString();
    QString token = text.left(at);
    text.remove(0, at + separator.size());
    return token;
}

QString CutStr(QString& text, qsizetype index, qsizetype count)
{
    if (index < 0 || count <= 0 || index >= text.size())
        return QString();
    // mid clips count at the end, and remove uses the clipped size, so only what is returned is
    // cut: "abcdef", 4, 10 gives "ef" and leaves "abcd".
    QString part = text.mid(index, count);
    text.remove(index, part.size());
    return part;
}

QString CopyBeforeChar(const QString& text, QChar ch)
{
    const qsizetype at = text.indexOf(ch);
    return at < 0 ? text : text.left(at);
}

QString RemoveLastChars(const QString& text, qsizetype count)
{
    // A count at or past the length gives "": "abc" with 5 gives "".
    return count <= 0 ? text : text.left(std::max<qsizetype>(0, text.size() - count));
}

QStringList SplitString(const QString& text, QChar separator)
{
    // Without this test, "" would split into one empty part. Inner empty parts stay: "a,,b" gives
    // three parts.
    if (text.isEmpty())
        return {};
    return text.split(separator, Qt::KeepEmptyParts);
}

QStringList SplitStringTokens(const QString& text, QChar separator)
{
    QStringList parts;
    if (text.isEmpty())
        return parts;
    // There is one token more than separators, and the last FetchToken takes the rest: "a," gives
    // "a" and "", the same parts as SplitString.
    const int count = CountChar(text, separator) + 1;
    QString rest = text;
    for (int i = 0; i < count; ++i)
        parts << FetchToken(rest, separator);
    return parts;
}

QString RemoveChars(const QString& text, const QString& chars)
{
    QString result;
    result.reserve(text.size());
    for (QChar ch : text) {
        if (!chars.contains(ch))
            result += ch;
    }
    return result;
}

TCharSet8 MakeCharSet8(const QByteArray& members)
{
    TCharSet8 set{};
    for (char c : members)
        set[uint8_t(c)] = true;
    return set;
}

QString RemoveCharsInSet(const QString& text, const TCharSet8& charSet)
{
    QString result;
    result.reserve(text.size());
    for (QChar ch : text) {
        // The range test comes first, so the 256-entry set is never indexed past its end and
        // characters from 256 up are always kept.
        if (ch.unicode() >= 256 || !charSet[ch.unicode()])
            result += ch;
    }
    return result;
}

namespace {
// Slot 0 is case-sensitive and slot 1 ignores case. The locale is read once per thread, at the
// first use of the slot, so a later change of the system locale is not seen by that thread.
QCollator& Collator(bool ignoreCase)
{
    // One collator per thread and mode: QCollator is not safe to share between threads.
    thread_local std::unique_ptr<QCollator> collators[2];
    auto& slot = collators[ignoreCase ? 1 : 0];
    if (!slot) {
        // The C locale would compare code points ("B" before "a"); it means "no locale chosen",
        // so the texts are collated alphabetically by the English rules.
        QLocale locale = QLocale::system();
        if (locale.language() == QLocale::C)
            locale = QLocale(QLocale::English, QLocale::UnitedStates);
        slot = std::make_unique<QCollator>(locale);
        slot->setCaseSensitivity(ignoreCase ? Qt::CaseInsensitive : Qt::CaseSensitive);
    }
    return *slot;
}
} // namespace

int CompareTextLocale(const QString& a, const QString& b, bool ignoreCase)
{
    const int c = Collator(ignoreCase).compare(a, b);
    // QCollator::compare may return any negative or positive number; it is narrowed to -1, 0 or 1.
    return c < 0 ? -1 : (c > 0 ? 1 : 0);
}

// Prefix comes first. Only the first prefix.size() units of text are collated against it with case
// ignored, so an empty prefix matches every text.
bool StartsWithText(const QString& prefix, const QString& text)
{
    if (text.size() < prefix.size())
        return false;
    return CompareTextLocale(text.left(prefix.size()), prefix, true) == 0;
}

bool StartsWithAnyText(const QString& text, const QStringList& items)
{
    for (const QString& item : items) {
        // Each item is tried as a prefix of text; the loop stops at the first match, and an empty
        // list gives false.
        if (StartsWithText(item, text))
            return true;
    }
    return false;
}

int IndexOfText(const QString& text, const QStringList& items)
{
    for (int i = 0; i < items.size(); ++i) {
        // Linear scan with case ignored. With duplicates, the lowest index wins.
        if (CompareTextLocale(text, items[i], true) == 0)
            return i;
    }
    return -1;
}

bool TextInArray(const QString& text, const QStringList& items) { return IndexOfText(text, items) != -1; }

qsizetype PosText(const QString& subText, const QString& text)
{
    const QLocale locale = QLocale::system();
    const QString upper = locale.toUpper(text);
    const qsizetype found = upper.indexOf(locale.toUpper(subText));
    // -1 (absent) and 0 need no mapping. Equal lengths are taken to mean that each character kept
    // its size under upper-casing, so found already counts in text.
    if (found <= 0 || upper.size() == text.size())
        return found;
    // Upper case is longer where a letter becomes two ("ß" → "SS"): the position is counted in
    // the caller's text, so the upper-cased letters are mapped back to the letters they came from.
    qsizetype upperPos = 0;
    // This adds up the upper-cased length of each character, keeping a surrogate pair together.
    // The first character whose upper-cased span passes found holds the match. Example: "straße x"
    // and "X" give found 8 in "STRASSE X". The running lengths are 1,2,3,4,6,7,8 and then 9 at
    // i=7, so the result is 7.
    for (qsizetype i = 0; i < text.size();) {
        const qsizetype units = text[i].isHighSurrogate() && i + 1 < text.size() && text[i + 1].isLowSurrogate() ? 2 : 1;
        upperPos += locale.toUpper(text.mid(i, units)).size();
        if (upperPos > found)
            return i;
        i += units;
    }
    return found;
}

qsizetype FirstPosOfAny(const QString& chars, const QString& text)
{
    // chars is used as a set; an empty chars or no hit gives -1.
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (chars.contains(text[i]))
            return i;
    }
    return -1;
}

qsizetype LastPosOfChar(QChar ch, const QString& text) { return text.lastIndexOf(ch); }

int CountChar(const QString& text, QChar ch) { return int(text.count(ch)); }

// QChar(0) also stands for an empty text, so an empty text cannot be told apart from one starting
// with NUL. The same holds for LastChar and FirstCharCode.
QChar FirstChar(const QString& text) { return text.isEmpty() ? QChar(0) : text.front(); }
QChar LastChar(const QString& text) { return text.isEmpty() ? QChar(0) : text.back(); }
int FirstCharCode(const QString& text) { return FirstChar(text).unicode(); }
QString FirstCharStr(const QString& text) { return text.left(1); }

int CommonPrefixLengthExact(const QString& a, const QString& b)
{
    const qsizetype n = std::min(a.size(), b.size());
    qsizetype i = 0;
    // Compares code units, so a surrogate pair can match by its first half only.
    while (i < n && a[i] == b[i])
        ++i;
    return int(i);
}

int CommonPrefixLength(const QString& a, const QString& b)
{
    const qsizetype n = std::min(a.size(), b.size());
    qsizetype i = 0;
    // Each pair of units is compared exactly first. Only on a difference is the collator asked, on
    // the two single units with case ignored: "Abc" and "aBd" give 2.
    while (i < n && (a[i] == b[i] || CompareTextLocale(QString(a[i]), QString(b[i]), true) == 0))
        ++i;
    return int(i);
}

bool IsAsciiOrGermanText(const QString& text)
{
    static const QString german = QStringLiteral(u"ÄÖÜäöüß");
    for (QChar ch : text) {
        // Every character below 128 passes, and above it only the seven listed letters do; an
        // empty text is true.
        if (ch.unicode() >= 128 && !german.contains(ch))
            return false;
    }
    return true;
}

bool StrIsTrue(const QString& text)
{
    // "-1" matches the text ArgText gives for true. Surrounding spaces or other words such as
    // "yes" give false.
    return text == u"1" || text == u"-1" || text.compare(u"true", Qt::CaseInsensitive) == 0;
}

namespace {
// FoldString's two-call protocol: ask for the length, then fold into a buffer of that size.
QString Fold(const QString& text, DWORD flags)
{
    const auto* src = reinterpret_cast<const char16_t*>(text.utf16());
    // The first call, with no buffer, returns the length needed. Zero or less, which includes an
    // empty text, gives "".
    const int needed = FoldString(flags, src, int(text.size()), nullptr, 0);
    if (needed <= 0)
        return QString();
    // The buffer holds one unit more than the length reported.
    std::vector<char16_t> buffer(size_t(needed) + 1);
    const int written = FoldString(flags, src, int(text.size()), buffer.data(), int(buffer.size()));
    if (written == 0) {
        const DWORD error = GetLastError();
        // Only a lack of memory or buffer room raises EOSError; any other failure of the second
        // call gives "".
        if (error == ERROR_NOT_ENOUGH_MEMORY || error == ERROR_INSUFFICIENT_BUFFER)
            throw EOSError(QStringLiteral("System Error.  Code: %1.").arg(error));
        return QString();
    }
    return QString::fromUtf16(buffer.data(), written);
}
} // namespace

QString FoldDigits(const QString& text)
{
    QString cleaned = text;
    // Both characters are dropped before folding, so they never reach FoldString.
    cleaned.remove(QChar(0x206E)).remove(QChar(0x206F));
    return Fold(cleaned, MAP_FOLDDIGITS);
}

QString PrecomposeString(const QString& text) { return Fold(text, MAP_PRECOMPOSED); }

// The layer's FoldString leaves MAP_COMPOSITE texts as they are; decomposing is what callers
// (accent removal above all) need, so this asks Qt's Unicode tables for the canonical form D.
QString DecomposeString(const QString& text) { return text.normalized(QString::NormalizationForm_D); }

QString RemoveDiacritics(const QString& text)
{
    QString decomposed = DecomposeString(text);
    QString stripped;
    stripped.reserve(decomposed.size());
    for (qsizetype i = 0; i < decomposed.size(); ++i) {
        char32_t code = decomposed[i].unicode();
        qsizetype units = 1;
        // A surrogate pair is joined into one code point, so that non-spacing marks outside the
        // basic plane are recognized too.
        if (decomposed[i].isHighSurrogate() && i + 1 < decomposed.size() && decomposed[i + 1].isLowSurrogate()) {
            code = QChar::surrogateToUcs4(decomposed[i], decomposed[i + 1]);
            units = 2;
        }
        if (QChar::category(code) != QChar::Mark_NonSpacing)
            stripped += decomposed.mid(i, units);
        // Together with the loop's ++i, this steps past both units of a pair.
        i += units - 1;
    }
    // Example: "é" decomposes to "e" plus U+0301. The mark is dropped and "e" is precomposed
    // again, while letters without marks keep their composed form.
    return PrecomposeString(stripped);
}

// Both sides go through MAP_PRECOMPOSED and are then compared exactly, so case still matters.
bool SameStrPrecomposed(const QString& a, const QString& b) { return PrecomposeString(a) == PrecomposeString(b); }

QString ReplaceTextCF(const QString& text, const QString& oldPattern, const QString& newPattern)
{
    // An empty pattern would match at every position, so the text is returned unchanged.
    if (oldPattern.isEmpty())
        return text;
    QString result = text;
    // The case is ignored here by Qt's case folding, not by the locale collator the other
    // functions use.
    return result.replace(oldPattern, newPattern, Qt::CaseInsensitive);
}

void LogLine(const QString& text)
{
    const QByteArray line = text.toUtf8() + '\n';
    // Each line is flushed at once. A short write or a failed flush raises EInOutError with the
    // errno value.
    if (std::fwrite(line.constData(), 1, size_t(line.size()), stdout) != size_t(line.size()) || std::fflush(stdout) != 0) {
        const int error = errno;
        throw EInOutError(QStringLiteral("I/O error %1").arg(error), error);
    }
}

void LogInt(int64_t value) { LogLine(QString::number(value)); }

namespace {
uint32_t SpeedMeasureStartTick = 0;   // main thread only
}

void SpeedMeasureStart() { SpeedMeasureStartTick = timeGetTime(); }

uint32_t SpeedMeasure(const QString& name)
{
    const uint32_t now = timeGetTime();
    // The unsigned subtraction gives the right milliseconds even when the tick counter wraps
    // between the two calls.
    const uint32_t elapsed = now - SpeedMeasureStartTick;
    if (!name.isEmpty())
        LogLine(QStringLiteral("SpeedMeasure (%1) %2").arg(name).arg(elapsed));
    else
        LogLine(QStringLiteral("SpeedMeasure: %1").arg(elapsed));
    // The start is reset, so consecutive calls measure laps. Without SpeedMeasureStart, the first
    // lap counts from tick 0.
    SpeedMeasureStartTick = now;
    return elapsed;
}

QString LoadResourceText(const QString& name)
{
    const QByteArray bytes = Ui::LoadResource(Ui::RT_RCDATA, name);
    // The three-byte UTF-8 byte-order mark is stripped; any other content is decoded as code page
    // 1252.
    if (bytes.startsWith("\xEF\xBB\xBF"))
        return QString::fromUtf8(bytes.mid(3));
    return DecodeText(bytes, 1252);
}

namespace {
// The work buffer's template and the constant added to every group: values of this program,
// chosen so that an unused tail of the buffer is never mistaken for text.
constexpr uint8_t DigitGroupTemplate[36] = {
    0x00, 0x5A, 0x13, 0xC7, 0x2E, 0x91, 0x44, 0xB8, 0x0D, 0x6F, 0xE2, 0x37,
    0x85, 0x1C, 0xF4, 0x50, 0xA9, 0x3B, 0x77, 0xD6, 0x08, 0x62, 0xCE, 0x19,
    0x9E, 0x41, 0xB3, 0x2A, 0x7C, 0xE5, 0x06, 0x58, 0xDB, 0x34, 0x8F, 0x21};
constexpr uint32_t DigitGroupConstant = 23817;
constexpr int DigitGroupMax = 18;
} // namespace

QString DigitGroupsToStr(const QByteArray& literal)
{
    // The message never shows the literal: it may hide a credential.
    auto fail = [](const char* why) { throw EConvertError(QStringLiteral("Invalid digit-group literal: %1").arg(QLatin1String(why))); };
    // Five digits per group: a 15-byte literal has 3 groups, and 91 bytes fail here.
    if (literal.size() % 5 != 0)
        fail("its length is not a multiple of five");
    if (literal.size() / 5 > DigitGroupMax)
        fail("it has more than 18 groups");
    uint8_t buffer[36];
    // Bytes that no group overwrites keep the template's values.
    std::copy(std::begin(DigitGroupTemplate), std::end(DigitGroupTemplate), buffer);
    for (int group = 0; group < literal.size() / 5; ++group) {
        uint32_t value = 0;
        for (int i = 0; i < 5; ++i) {
            const char c = literal[group * 5 + i];
            if (c < '0' || c > '9')
                fail("it holds a character that is no decimal digit");
            value = value * 10 + uint32_t(c - '0');
        }
        // The sum is cut to 16 bits. "00000" gives 23817, and the largest group, 99999, gives
        // 123816 - 65536 = 58280. Each group fills two bytes, low byte first.
        const uint16_t word = uint16_t(value + DigitGroupConstant);
        buffer[group * 2] = uint8_t(word & 0xFF);
        buffer[group * 2 + 1] = uint8_t(word >> 8);
    }
    // The first byte is the text's length, and the text follows it; a length above 35 would read
    // past the 36-byte buffer.
    const int length = buffer[0];
    if (length > int(sizeof buffer) - 1)
        fail("its length byte points past the buffer");
    return DecodeText(QByteArray(reinterpret_cast<const char*>(buffer + 1), length), 1252);
}

namespace Internal {
QByteArray StrToDigitGroups(const QByteArray& codePage1252Text)
{
    // 35 text bytes plus the length byte fill the 36-byte buffer, which is 18 groups.
    RtlAssert(codePage1252Text.size() <= 35, QStringLiteral("StrToDigitGroups: text longer than 35 bytes"));
    QByteArray bytes;
    bytes.append(char(codePage1252Text.size()));
    bytes.append(codePage1252Text);
    if (bytes.size() % 2)
        bytes.append(char(DigitGroupTemplate[bytes.size()]));
    QByteArray literal;
    for (qsizetype i = 0; i < bytes.size(); i += 2) {
        const uint16_t word = uint16_t(uint8_t(bytes[i]) | (uint8_t(bytes[i + 1]) << 8));
        // Subtracting modulo 2^16 reverses the decoder's addition. The result is at most 65535, so
        // five digits after zero padding always suffice.
        const uint16_t group = uint16_t(word - DigitGroupConstant);
        literal.append(QByteArray::number(group).rightJustified(5, '0'));
    }
    return literal;
}

QString ObjectClassName(const TObject& object)
{
    // Classes that are not registered answer TObject's description: name them by their C++ type.
    if (object.ClassType() == ClassOf<TObject>() && typeid(object) != typeid(TObject))
        return ClassNameOf(typeid(object));
    return object.ClassName();
}

QString ArgText(const QByteArray& v) { return DecodeText(v, DefaultTextCodePage()); }

QString ClassInfoName(const TClassInfo* classInfo) { return classInfo ? classInfo->ClassName() : QString(); }

QString ClassNameOf(const std::type_info& type)
{
    int status = 0;
    // On success __cxa_demangle returns a malloc'ed buffer with status 0. Otherwise the mangled
    // name is kept, and freeing a null pointer does nothing.
    char* demangled = abi::__cxa_demangle(type.name(), nullptr, nullptr, &status);
    QString name = status == 0 && demangled ? QString::fromLatin1(demangled) : QString::fromLatin1(type.name());
    std::free(demangled);
    return name;
}
} // namespace Internal
