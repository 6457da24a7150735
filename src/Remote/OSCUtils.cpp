/*
 * Encodes and decodes OSC datagrams: the Pack functions build big-endian, four-byte-aligned
 * fields, and the Read functions move a byte offset through a received buffer, refusing any read
 * that would leave it. TOSCPacket::Unpack looks at the first byte and hands off to
 * TOSCBundle::UnpackBundle, which recurses into its elements, or to TOSCMessage::UnpackMessage.
 * UnpackMessage reads only the address and records where the type tags begin, so a received
 * message has no arguments until Decode runs. Messages built for sending collect tags and packed
 * arguments through the Add methods, and ToOSCBytes joins them. MatchAddress pairs MatchOSCPattern
 * with a per-message matched flag that Unmatch clears.
 */
#include "Remote/OSCUtils.h"

#include "Platform/Rtl/Exceptions.h"
#include "Platform/Rtl/FormatSettings.h"
#include "Units/NumberConversions.h"

#include <QtEndian>
#include <cstring>
#include <limits>

namespace Remote {

uint32_t ByteSwap32(uint32_t value)
{
    return qbswap(value);
}

QByteArray PackOSCInt(int32_t value)
{
    QByteArray bytes(4, '\0');
    // Most significant byte first: 1 becomes 00 00 00 01.
    qToBigEndian(value, bytes.data());
    return bytes;
}

QByteArray PackOSCFloat(float value)
{
    uint32_t bits;
    // memcpy copies the IEEE bit pattern without aliasing the float: 1.0f becomes 3F 80 00 00.
    std::memcpy(&bits, &value, 4);
    QByteArray bytes(4, '\0');
    qToBigEndian(bits, bytes.data());
    return bytes;
}

QByteArray PackOSCString(const QString& text)
{
    QByteArray bytes = text.toUtf8();
    // An OSC string always needs a terminator, so a length already a multiple of 4 gets four NULs:
    // "abc" packs to 4 bytes, "abcd" to 8.
    const qsizetype padding = 4 - bytes.size() % 4;   // 1 to 4 NULs
    bytes.append(padding, '\0');
    return bytes;
}

QByteArray PackOSCBlob(const QByteArray& bytes)
{
    QByteArray result = PackOSCInt(int32_t(bytes.size()));
    result += bytes;
    // A blob has no terminator, so the outer % 4 turns a padding of 4 into 0: 5 bytes give 4 + 5 +
    // 3 = 12.
    result.append((4 - bytes.size() % 4) % 4, '\0');
    return result;
}

int32_t OSCIntFromBytes(const QByteArray& bytes)
{
    // Input that is too short answers 0 instead of reading past the end.
    if (bytes.size() < 4)
        return 0;
    return qFromBigEndian<int32_t>(bytes.constData());
}

namespace {

// Whether `length` bytes from pos lie inside bytes (pos may be anywhere, even negative).
bool Fits(const QByteArray& bytes, int pos, int64_t length)
{
    // The sum is taken in 64 bits so a pos near the int limit plus 4 cannot wrap to a small value.
    return pos >= 0 && length >= 0 && int64_t(pos) + length <= bytes.size();
}

} // namespace

QByteArray ReadOSCString(const QByteArray& bytes, int& pos)
{
    // A negative pos is left unchanged. Otherwise it moves to the next multiple of 4 (10 to 12, 12
    // to 16), and the bound keeps that step from overflowing int.
    if (pos < 0 || pos >= bytes.size()) {
        // Nothing left: an empty string; step on as past its NUL so that a caller never loops.
        if (pos >= 0 && pos < std::numeric_limits<int>::max() - 4)
            pos = (pos / 4 + 1) * 4;
        return QByteArray();
    }
    qsizetype end = bytes.indexOf('\0', pos);
    if (end < 0)
        end = bytes.size();
    const QByteArray text = bytes.mid(pos, end - pos);
    // Moves to the first multiple of 4 after the NUL, counted from the start of bytes. "abc\0" at
    // 0 has end 3 and gives pos 4; "abcd" followed by NULs gives pos 8. Without a NUL, pos can
    // land beyond the buffer, and later reads then fail in Fits.
    pos = int((end / 4 + 1) * 4);
    return text;
}

bool ReadOSCRaw4(const QByteArray& bytes, int& pos, QByteArray& value)
{
    if (!Fits(bytes, pos, 4))
        return false;
    // The four bytes stay undecoded; Decode stores both "i" and "f" arguments this way.
    value = bytes.mid(pos, 4);
    pos += 4;
    return true;
}

bool ReadOSCInt(const QByteArray& bytes, int& pos, int32_t& value)
{
    if (!Fits(bytes, pos, 4))
        return false;
    value = qFromBigEndian<int32_t>(bytes.constData() + pos);
    pos += 4;
    return true;
}

bool ReadOSCFloat(const QByteArray& bytes, int& pos, float& value)
{
    if (!Fits(bytes, pos, 4))
        return false;
    const uint32_t bits = qFromBigEndian<uint32_t>(bytes.constData() + pos);
    std::memcpy(&value, &bits, 4);
    pos += 4;
    return true;
}

bool ReadOSCBlob(const QByteArray& bytes, int& pos, QByteArray& value)
{
    // Works on a copy so pos stays put when the length prefix or the data does not fit.
    int at = pos;
    int32_t count = 0;
    // Fits also refuses a negative count, because it requires length >= 0.
    if (!ReadOSCInt(bytes, at, count) || !Fits(bytes, at, count))
        return false;
    value = bytes.mid(at, count);
    const int64_t end = int64_t(at) + count;
    // Rounds the end up to a multiple of 4: at 4 with count 5 ends at 9 and gives pos 12.
    pos = int((end + 3) / 4 * 4);
    return true;
}

// ---- Pattern matching -------------------------------------------------------------------------
//
// The recursive definition (a "*" first tries the rest of the pattern, then eats one more test
// character) answers the same as a sweep over the states (pattern position, test position):
// every step moves to a later test position, or to a later pattern position at the same test
// position, so the states form a graph without cycles that is walked once in that order.

namespace {

// The end of the element that starts at pi ("[...]" or "{...}" included), or -1 when a set or
// list lacks its closing character.
qsizetype ElementEnd(const QString& pattern, qsizetype pi)
{
    // The caller guarantees pi < pattern.size().
    const QChar c = pattern[pi];
    if (c == u'[' || c == u'{') {
        // Sets and lists do not nest: the first matching closer after pi ends the element.
        const qsizetype close = pattern.indexOf(c == u'[' ? u']' : u'}', pi + 1);
        // The result is exclusive: "[ab]x" at 0 gives 4.
        return close < 0 ? -1 : close + 1;
    }
    return pi + 1;
}

bool InSet(const QString& pattern, qsizetype open, qsizetype close, QChar ch)
{
    // open and close are the indexes of the bracket characters, so the members lie strictly
    // between them.
    qsizetype i = open + 1;
    bool negate = false;
    if (i < close && pattern[i] == u'!') {
        negate = true;
        ++i;
    }
    bool found = false;
    while (i < close) {
        // A range needs a character on both sides of "-" before close. So "[a-c]" matches "b",
        // while in "[a-]" both "a" and "-" are literal. Comparison is by UTF-16 code unit.
        if (i + 2 < close && pattern[i + 1] == u'-') {
            if (ch >= pattern[i] && ch <= pattern[i + 2])
                found = true;
            i += 3;
        } else {
            if (ch == pattern[i])
                found = true;
            ++i;
        }
    }
    // Acts as an exclusive or: "[!ab]" with "c" has found false and negate true, so it matches.
    return found != negate;
}

} // namespace

bool MatchOSCPattern(const QString& pattern, const QString& test)
{
    const qsizetype p = pattern.size();
    const qsizetype t = test.size();
    // With an empty pattern only an empty test matches.
    if (p == 0)
        return t == 0;
    // One bit per state; rows by test position.
    const size_t width = size_t(p) + 1;
    // The table holds (p + 1) * (t + 1) bits, indexed as ti * width + pi.
    std::vector<bool> reached(width * (size_t(t) + 1), false);
    auto mark = [&](qsizetype pi, qsizetype ti) { reached[size_t(ti) * width + size_t(pi)] = true; };
    mark(0, 0);
    // Each mark goes to a higher pi in the same row or to a later row, so a state is complete once
    // the sweep reaches it.
    for (qsizetype ti = 0; ti <= t; ++ti) {
        for (qsizetype pi = 0; pi <= p; ++pi) {
            if (!reached[size_t(ti) * width + size_t(pi)])
                continue;
            // A match needs both strings used up; a finished pattern facing unused test text is a
            // dead end.
            if (pi == p) {
                if (ti == t)
                    return true;
                continue;
            }
            const QChar c = pattern[pi];
            if (ti == t) {
                // The test is used up: only a "*" can still match nothing.
                if (c == u'*')
                    mark(pi + 1, ti);
                continue;
            }
            const QChar ch = test[ti];
            switch (c.unicode()) {
            case u'?':
                mark(pi + 1, ti + 1);
                break;
            case u'*':
                // Two moves: the "*" matches nothing, or it consumes one more test character and
                // stays in place.
                mark(pi + 1, ti);
                mark(pi, ti + 1);
                break;
            case u'[': {
                const qsizetype end = ElementEnd(pattern, pi);
                // An unclosed "[" never matches; InSet gets the index of "]" as end - 1.
                if (end >= 0 && InSet(pattern, pi, end - 1, ch))
                    mark(end, ti + 1);
                break;
            }
            case u'{': {
                const qsizetype end = ElementEnd(pattern, pi);
                if (end < 0)
                    break;
                // Each comma-separated alternative is compared literally at ti, and an empty one,
                // as in "{a,}", matches nothing. For "{ab,c}" against a test starting with "c",
                // the second alternative marks (end, ti + 1).
                qsizetype start = pi + 1;
                while (true) {
                    qsizetype comma = pattern.indexOf(u',', start);
                    // A comma beyond the closing brace belongs to later pattern text, so the last
                    // alternative stops at "}".
                    if (comma < 0 || comma > end - 1)
                        comma = end - 1;
                    const qsizetype length = comma - start;
                    // The length check keeps mid inside the test string.
                    if (ti + length <= t
                        && QStringView(pattern).mid(start, length) == QStringView(test).mid(ti, length))
                        mark(end, ti + length);
                    if (comma == end - 1)
                        break;
                    start = comma + 1;
                }
                break;
            }
            // A stray closer matches no character, so that path dies.
            case u']':
            case u'}':
                break;
            default:
                // Literal characters match case-sensitively.
                if (c == ch)
                    mark(pi + 1, ti + 1);
                break;
            }
        }
    }
    return false;
}

// ---- Packets ----------------------------------------------------------------------------------

std::unique_ptr<TOSCPacket> TOSCPacket::Unpack(const QByteArray& bytes, int count)
{
    // The whole buffer from offset 0, with time tag 0 and depth 0.
    return Unpack(bytes, 0, count, 0);
}

std::unique_ptr<TOSCPacket> TOSCPacket::Unpack(const QByteArray& bytes, int offset, int count,
                                               double timeTag, int depth)
{
    if (offset < 0 || offset >= bytes.size())
        return nullptr;
    // Clamping count bounds the bundle loop by the real buffer size.
    count = std::min<int>(count, int(bytes.size()));
    // One "#" is enough to treat the packet as a bundle; the rest of "#bundle" is never compared.
    if (bytes[offset] == '#')
        return TOSCBundle::UnpackBundle(bytes, offset, count, depth);
    // count is not passed on: the message keeps the whole buffer and reads onward from offset.
    return TOSCMessage::UnpackMessage(bytes, offset, timeTag);
}

TOSCMessage::TOSCMessage(const QString& address) : FAddress(address) {}

TOSCMessage::TOSCMessage(const QByteArray& bytes)
{
    FBytes = bytes;
}

std::unique_ptr<TOSCMessage> TOSCMessage::UnpackMessage(const QByteArray& bytes, int offset,
                                                        double timeTag)
{
    // The message shares the whole datagram, so Decode can read from FTypeTagOffset later.
    auto message = std::make_unique<TOSCMessage>(bytes);
    int pos = offset;
    // Latin-1 gives one character per byte. Bytes above 127 become "?", which MatchAddress later
    // reads as a wildcard for any one character, because FAddress is used as the pattern there.
    message->FAddress = QString::fromLatin1(ReadOSCString(bytes, pos));
    // US-ASCII: bytes above 127 are no characters of the address.
    for (QChar& c : message->FAddress)
        if (c.unicode() > 127)
            c = u'?';
    message->FTimeTag = timeTag;
    // pos now sits past the address padding, where the tag string starts.
    message->FTypeTagOffset = pos;
    message->FIsDecoded = false;
    return message;
}

void TOSCMessage::Decode()
{
    if (FIsDecoded)
        return;
    // Set before reading, so a second call does nothing even when the data turned out short.
    FIsDecoded = true;
    if (FBytes.isEmpty())
        return;   // built here for sending: its tags and arguments are already known
    int pos = FTypeTagOffset;
    QString tags = QString::fromLatin1(ReadOSCString(FBytes, pos));
    // Index 0 (normally ",") is skipped without being checked; used counts tag characters kept,
    // including it.
    qsizetype used = 1;
    for (; used < tags.size(); ++used) {
        const QChar tag = tags[used];
        QByteArray value;
        bool fits = true;
        switch (tag.unicode()) {
        case u's': {
            // At the end of the data ReadOSCString would still return an empty string, so a
            // missing string is treated as not fitting instead.
            if (pos >= FBytes.size()) {
                fits = false;
                break;
            }
            value = ReadOSCString(FBytes, pos);
            break;
        }
        case u'i':
        case u'f':
            fits = ReadOSCRaw4(FBytes, pos, value);
            break;
        case u'b':
            fits = ReadOSCBlob(FBytes, pos, value);
            break;
        default:
            // continue still advances used, so these tags stay in FTypeTags with no entry in
            // FArguments.
            continue;   // tags without data (T, F, N, I) and unknown ones consume nothing
        }
        // used stops at the failing tag, so left(used) keeps only the tags read whole. In ",isf"
        // with a truncated string, FTypeTags becomes ",i".
        if (!fits)
            break;
        FArguments.append(value);
    }
    // Non-ASCII tags become "?" only after the switch has used their real value.
    for (QChar& c : tags)
        if (c.unicode() > 127)
            c = u'?';
    FTypeTags = tags.left(used);
    // Happens when no tag string was present: left(1) of an empty string is empty.
    if (FTypeTags.isEmpty())
        FTypeTags = QStringLiteral(",");
}

void TOSCMessage::AddInteger(int32_t value)
{
    // Each Add appends a tag and its packed argument together, which keeps tag order and argument
    // order the same.
    FTypeTags += u'i';
    FArguments.append(PackOSCInt(value));
}

void TOSCMessage::AddFloat(float value)
{
    FTypeTags += u'f';
    FArguments.append(PackOSCFloat(value));
}

void TOSCMessage::AddString(const QString& value)
{
    FTypeTags += u's';
    FArguments.append(PackOSCString(value));
}

void TOSCMessage::AddBlob(const QByteArray& value)
{
    FTypeTags += u'b';
    FArguments.append(PackOSCBlob(value));
}

int TOSCMessage::AddAsBytes(QChar typeTag, const QString& value, const TFormatSettings& settings)
{
    if (typeTag == u'f') {
        double number = 0;
        // Parsed with the caller's decimal separator, then narrowed from double to float.
        if (!TryTextToFloat(value, number, settings.DecimalSeparator))
            return 2;
        AddFloat(float(number));
        return 0;
    }
    if (typeTag == u'i') {
        int64_t number = 0;
        // Parsing in 64 bits catches out-of-range text: "3000000000" answers 2 and adds nothing.
        if (!TryStrToInt64Ex(value.trimmed(), number) || number < std::numeric_limits<int32_t>::min()
            || number > std::numeric_limits<int32_t>::max())
            return 2;
        AddInteger(int32_t(number));
        return 0;
    }
    if (typeTag == u's') {
        AddString(value);
        return 0;
    }
    return 1;
}

void TOSCMessage::CheckIndex(int index) const
{
    if (index < 0 || index >= FArguments.size())
        throw EListError(QStringLiteral("List index out of bounds (%1)").arg(index));
}

QByteArray TOSCMessage::GetArgument(int index) const
{
    CheckIndex(index);
    // Raw argument bytes: padded when built with Add, as cut from the datagram when received.
    return FArguments[index];
}

int32_t TOSCMessage::GetArgumentAsInt(int index) const
{
    CheckIndex(index);
    // An argument shorter than 4 bytes reads as 0.
    return OSCIntFromBytes(FArguments[index]);
}

float TOSCMessage::GetArgumentAsFloat(int index) const
{
    // Reinterprets the raw bits as a float; the index check happens inside GetArgumentAsInt.
    const uint32_t bits = uint32_t(GetArgumentAsInt(index));
    float value;
    std::memcpy(&value, &bits, 4);
    return value;
}

QString TOSCMessage::GetArgumentAsString(int index) const
{
    CheckIndex(index);
    QString text = QString::fromUtf8(FArguments[index]);
    // Strips the padding NULs that PackOSCString added; received strings already end before their
    // NUL.
    while (text.endsWith(QChar(0)))
        text.chop(1);
    return text;
}

QChar TOSCMessage::GetTypeTag(int index) const
{
    // Shifted by one to step over the leading ",".
    if (index < 0 || index + 1 >= FTypeTags.size())
        throw EListError(QStringLiteral("List index out of bounds (%1)").arg(index));
    return FTypeTags[index + 1];
}

QByteArray TOSCMessage::ToOSCBytes() const
{
    QByteArray bytes = PackOSCString(FAddress);
    bytes += PackOSCString(FTypeTags);
    for (const QByteArray& argument : FArguments) {
        bytes += argument;
        // (4 - size % 4) % 4 adds 0 to 3 NULs so the next argument starts aligned; arguments
        // packed by Add need none.
        bytes.append((4 - bytes.size() % 4) % 4, '\0');
    }
    return bytes;
}

TOSCMessage* TOSCMessage::MatchAddress(const QString& address)
{
    // This message's address is the pattern and the argument is the test. An already matched
    // message answers nil, so repeated calls on a bundle reach the later matches.
    if (FMatched || !MatchOSCPattern(FAddress, address))
        return nullptr;
    FMatched = true;
    return this;
}

std::unique_ptr<TOSCBundle> TOSCBundle::UnpackBundle(const QByteArray& bytes, int offset, int count,
                                                     int depth)
{
    auto bundle = std::make_unique<TOSCBundle>(bytes);
    int pos = offset;
    // Skips the bundle name and its padding.
    ReadOSCString(bytes, pos);   // "#bundle", not compared
    int32_t seconds = 0;
    int32_t fraction = 0;
    // A time tag cut short gives an empty bundle with time tag 0.
    if (!ReadOSCInt(bytes, pos, seconds) || !ReadOSCInt(bytes, pos, fraction))
        return bundle;
    // The time tag is 32.32 fixed point, read unsigned: seconds 1 with fraction 0x80000000 gives
    // 1.5.
    bundle->FTimeTag = double(uint32_t(seconds)) + double(uint32_t(fraction)) / 4294967296.0;
    // At the depth limit the bundle keeps its time tag but no elements.
    if (depth >= MaxBundleDepth)
        return bundle;
    while (pos < count) {
        int32_t size = 0;
        // count is an exclusive end offset, so an element must be positive in size and end within
        // it.
        if (!ReadOSCInt(bytes, pos, size) || size <= 0 || int64_t(pos) + size > count)
            break;   // a bad element size ends the bundle
        // The element's end becomes its count. It inherits the bundle's time tag, and a nil
        // element is skipped.
        auto element = Unpack(bytes, pos, pos + size, bundle->FTimeTag, depth + 1);
        if (element)
            bundle->Add(std::move(element));
        // Advances by the declared size, whatever the element actually read.
        pos += size;
    }
    return bundle;
}

QByteArray TOSCBundle::ToOSCBytes() const
{
    QByteArray bytes = PackOSCString(QStringLiteral("#bundle"));
    // Seconds 0, fraction 1.
    bytes.append("\0\0\0\0\0\0\0\1", 8);
    for (const auto& packet : FPackets) {
        const QByteArray element = packet->ToOSCBytes();
        // Each element is preceded by its byte size as an OSC int.
        bytes += PackOSCInt(int32_t(element.size()));
        bytes += element;
    }
    return bytes;
}

TOSCMessage* TOSCBundle::MatchAddress(const QString& address)
{
    // Depth-first; the first unmatched message that matches wins.
    for (const auto& packet : FPackets)
        if (TOSCMessage* message = packet->MatchAddress(address))
            return message;
    return nullptr;
}

void TOSCBundle::Unmatch()
{
    for (const auto& packet : FPackets)
        packet->Unmatch();
}

} // namespace Remote
