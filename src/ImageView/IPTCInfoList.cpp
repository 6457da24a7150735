/*
 * Keeps IPTC datasets as an ordered vector of record number, dataset number and raw bytes. It
 * converts that vector to and from two byte forms: a little-endian stream of its own, and the IIM
 * dataset sequence, optionally inside a Photoshop image-resource header. In the IIM form each
 * dataset starts with a $1C tag, then the record and dataset bytes, then a big-endian length.
 * Every change sets UserChanged, and only LoadFromStandardBuffer clears it. Checked raises
 * EListError for a bad index, while the raw getters answer an out-of-range index with empty
 * values.
 */
#include "ImageView/IPTCInfoList.h"

#include "Platform/Rtl/Exceptions.h"
#include "Platform/Rtl/Streams.h"
#include "Units/TextEncodings.h"

#include <cstring>

namespace {

// Least significant byte first: 0x01020304 is appended as 04 03 02 01.
void PutLE32(QByteArray& out, int32_t v)
{
    for (int k = 0; k < 4; ++k)
        out.append(char((uint32_t(v) >> (8 * k)) & 0xFF));
}

// Most significant byte first over the given count: 0x1234 with two bytes gives 12 34, and bytes
// above the count are dropped.
void PutBE(QByteArray& out, uint32_t v, int bytes)
{
    for (int k = bytes - 1; k >= 0; --k)
        out.append(char((v >> (8 * k)) & 0xFF));
}

// A short read raises EReadError instead of returning a partial number, so LoadFromStream never
// builds an item out of missing bytes.
int32_t ReadLE32(TStream& stream)
{
    uint8_t b[4];
    if (stream.Read(b, 4) != 4)
        throw EReadError(QStringLiteral("The IPTC list ends before its data"));
    return int32_t(uint32_t(b[0]) | uint32_t(b[1]) << 8 | uint32_t(b[2]) << 16 | uint32_t(b[3]) << 24);
}

} // namespace

// Shared bounds check; the setters call it only for its exception and then index FItems directly.
const TIEIPTCInfoList::TItem& TIEIPTCInfoList::Checked(int32_t index) const
{
    if (index < 0 || index >= Count())
        throw EListError(QStringLiteral("List index out of bounds (%1)").arg(index));
    return FItems[size_t(index)];
}

int32_t TIEIPTCInfoList::AddStringItem(int32_t recordNumber, int32_t dataSet, const QByteArray& value)
{
    FItems.push_back(TItem{recordNumber, dataSet, value});
    UserChanged = true;
    return Count() - 1;
}

int32_t TIEIPTCInfoList::AddBufferItem(int32_t recordNumber, int32_t dataSet, const void* buffer, int32_t bufferLength)
{
    // A null buffer or a non-positive length still adds an item, with empty bytes, which
    // SaveToStandardBuffer later leaves out.
    const QByteArray value = buffer && bufferLength > 0
                                 ? QByteArray(static_cast<const char*>(buffer), bufferLength)
                                 : QByteArray();
    return AddStringItem(recordNumber, dataSet, value);
}

void TIEIPTCInfoList::InsertStringItem(int32_t index, int32_t recordNumber, int32_t dataSet, const QByteArray& value)
{
    // index may equal Count, which appends.
    if (index < 0 || index > Count())
        throw EListError(QStringLiteral("List index out of bounds (%1)").arg(index));
    FItems.insert(FItems.begin() + index, TItem{recordNumber, dataSet, value});
    UserChanged = true;
}

void TIEIPTCInfoList::Clear()
{
    FItems.clear();
    UserChanged = true;
}

int32_t TIEIPTCInfoList::IndexOf(int32_t recordNumber, int32_t dataSet) const
{
    for (int32_t i = 0; i < Count(); ++i)
        if (FItems[size_t(i)].RecordNumber == recordNumber && FItems[size_t(i)].DataSet == dataSet)
            return i;
    return -1;
}

void TIEIPTCInfoList::DeleteItem(int32_t index)
{
    Checked(index);
    FItems.erase(FItems.begin() + index);
    UserChanged = true;
}

void TIEIPTCInfoList::Assign(const TIEIPTCInfoList* source)
{
    // Assigning from null or from the list itself returns early and leaves UserChanged untouched.
    if (!source || source == this)
        return;
    FItems = source->FItems;
    UserChanged = true;
}

const uint8_t* TIEIPTCInfoList::GetItemData(int32_t index) const
{
    if (index < 0 || index >= Count())
        return nullptr;
    // Points into the item's stored bytes, so it is valid only until that item or the list
    // changes.
    return reinterpret_cast<const uint8_t*>(FItems[size_t(index)].Value.constData());
}

int32_t TIEIPTCInfoList::GetItemLength(int32_t index) const
{
    return index < 0 || index >= Count() ? 0 : int32_t(FItems[size_t(index)].Value.size());
}

QByteArray TIEIPTCInfoList::GetItemBytes(int32_t index) const
{
    return index < 0 || index >= Count() ? QByteArray() : FItems[size_t(index)].Value;
}

QString TIEIPTCInfoList::GetStrings(int32_t index) const
{
    if (index < 0 || index >= Count())
        return QString();
    return DecodeText(FItems[size_t(index)].Value, DefaultTextCodePage());
}

void TIEIPTCInfoList::SetStrings(int32_t index, const QString& value)
{
    Checked(index);
    FItems[size_t(index)].Value = EncodeText(value, DefaultTextCodePage());
    UserChanged = true;
}

int32_t TIEIPTCInfoList::GetRecordNumber(int32_t index) const
{
    return Checked(index).RecordNumber;
}

void TIEIPTCInfoList::SetRecordNumber(int32_t index, int32_t value)
{
    Checked(index);
    FItems[size_t(index)].RecordNumber = value;
    UserChanged = true;
}

int32_t TIEIPTCInfoList::GetDataSet(int32_t index) const
{
    return Checked(index).DataSet;
}

void TIEIPTCInfoList::SetDataSet(int32_t index, int32_t value)
{
    Checked(index);
    FItems[size_t(index)].DataSet = value;
    UserChanged = true;
}

void TIEIPTCInfoList::SaveToStream(TStream& stream) const
{
    QByteArray out;
    PutLE32(out, 0);
    PutLE32(out, Count());
    for (const TItem& item : FItems) {
        PutLE32(out, item.RecordNumber);
        PutLE32(out, item.DataSet);
        PutLE32(out, int32_t(item.Value.size()));
        out += item.Value;
    }
    stream.WriteBytes(out);
}

void TIEIPTCInfoList::LoadFromStream(TStream& stream)
{
    // The version number is read and ignored.
    ReadLE32(stream); // version
    const int32_t count = ReadLE32(stream);
    // Every count and length is checked against what the stream still holds before anything is
    // allocated: each item takes at least its 12 bytes of numbers.
    if (count < 0 || int64_t(count) * 12 > stream.Remaining())
        throw EReadError(QStringLiteral("The IPTC list claims %1 items, more than its data holds").arg(count));
    // Items are built in a local vector and replace FItems only after all of them were read, so a
    // throw part-way leaves FItems as it was.
    std::vector<TItem> items;
    items.reserve(size_t(count));
    for (int32_t i = 0; i < count; ++i) {
        TItem item;
        item.RecordNumber = ReadLE32(stream);
        item.DataSet = ReadLE32(stream);
        const int32_t length = ReadLE32(stream);
        if (length < 0 || length > stream.Remaining())
            throw EReadError(QStringLiteral("An IPTC value claims %1 bytes, more than its data holds").arg(length));
        item.Value = stream.ReadBytes(length);
        if (item.Value.size() != length)
            throw EReadError(QStringLiteral("The IPTC list ends before its data"));
        items.push_back(std::move(item));
    }
    FItems = std::move(items);
    UserChanged = true;
}

QByteArray TIEIPTCInfoList::SaveToStandardBuffer(bool writeHeader) const
{
    if (FItems.empty())
        return QByteArray();
    QByteArray out;
    // The header is 26 bytes: the 13-character signature and a NUL (14), the 8BIM marker with its
    // resource id (20), an empty padded name (22), and a 4-byte size placeholder at offsets 22 to
    // 25, filled in at the end.
    if (writeHeader) {
        out.append("Photoshop 3.0", 13);
        out.append('\0');
        out.append("8BIM\x04\x04", 6);
        out.append("\0\0", 2);
        out.append("\0\0\0\0", 4);
    } else {
        out.append("\x1C\x02\x00\x00\x02\x00\x02", 7);
    }
    // prefix marks where the datasets start, so the resource size counts only them.
    const qsizetype prefix = out.size();
    for (const TItem& item : FItems) {
        if ((item.RecordNumber == 2 && item.DataSet == 0) || item.Value.isEmpty())
            continue;
        out.append(char(0x1C));
        out.append(char(item.RecordNumber & 0xFF));
        out.append(char(item.DataSet & 0xFF));
        // Values under 32768 bytes take a two-byte length. Longer ones use the extended form,
        // where 80 04 says four length bytes follow: a 40000-byte value is written 1C rr dd 80 04
        // 00 00 9C 40.
        if (item.Value.size() < 0x8000) {
            PutBE(out, uint32_t(item.Value.size()), 2);
        } else {
            out.append("\x80\x04", 2);
            PutBE(out, uint32_t(item.Value.size()), 4);
        }
        out += item.Value;
    }
    // The size is taken before the pad byte is added, so it excludes the padding.
    const uint32_t datasets = uint32_t(out.size() - prefix);
    if (out.size() % 2 != 0)
        out.append('\0');
    // Writes the size big-endian over the placeholder at offsets 22 to 25; 300 bytes of datasets
    // gives 00 00 01 2C.
    if (writeHeader)
        for (int k = 0; k < 4; ++k)
            out[22 + k] = char((datasets >> (8 * (3 - k))) & 0xFF);
    return out;
}

bool TIEIPTCInfoList::LoadFromStandardBuffer(const void* buffer, int64_t bufferLength)
{
    // The list is cleared before any check, so a null or empty buffer also empties it and returns
    // false with UserChanged set.
    FItems.clear();
    UserChanged = true;
    if (!buffer || bufferLength <= 0)
        return false;
    const auto* p = static_cast<const uint8_t*>(buffer);
    const int64_t n = bufferLength;
    int64_t pos = 0;
    // With the Photoshop signature, the first 8BIM $0404 marker is searched for; if there is none,
    // pos becomes n and no dataset is read.
    if (n >= 13 && std::memcmp(p, "Photoshop 3.0", 13) == 0) {
        static const uint8_t Marker[6] = {'8', 'B', 'I', 'M', 0x04, 0x04};
        pos = n;
        for (int64_t i = 0; i + 6 <= n; ++i)
            if (std::memcmp(p + i, Marker, 6) == 0) {
                pos = i + 6;
                break;
            }
        // Past the resource's name (a Pascal string padded to even length) and its size: a size
        // byte of $1C would otherwise be taken for the first dataset.
        if (pos + 1 <= n) {
            // A name length byte of 0 gives 2 bytes, and one of 3 gives 4.
            const int64_t nameBytes = (1 + int64_t(p[pos]) + 1) & ~int64_t(1);
            if (pos + nameBytes + 4 <= n)
                pos += nameBytes + 4;
        }
    }
    // Reading starts at the first $1C byte from pos on.
    while (pos < n && p[pos] != 0x1C)
        ++pos;
    // Within a run of $1C bytes, the last one is taken as the tag.
    while (pos + 1 < n && p[pos + 1] == 0x1C)
        ++pos;
    // Each dataset needs at least six bytes from its tag. Reading ends at the first byte that is
    // not $1C, such as the pad byte SaveToStandardBuffer appends.
    while (pos < n && p[pos] == 0x1C && pos + 6 <= n) {
        const int32_t record = p[pos + 1];
        const int32_t dataSet = p[pos + 2];
        int64_t length;
        int64_t start;
        // Bit $80 of the first length byte selects the extended form: the length sits in the four
        // bytes after pos+4, and the data starts nine bytes after the tag. Otherwise the two
        // length bytes are big-endian, so 01 00 is 256 and the data starts at pos+5.
        if (p[pos + 3] & 0x80) {
            if (pos + 9 > n)
                break;
            length = int64_t(uint32_t(p[pos + 5]) << 24 | uint32_t(p[pos + 6]) << 16 | uint32_t(p[pos + 7]) << 8 |
                             uint32_t(p[pos + 8]));
            start = pos + 9;
        } else {
            length = (int64_t(p[pos + 3]) << 8) | p[pos + 4];
            start = pos + 5;
        }
        length = length < 0 ? -length : length;
        // A length reaching past the buffer ends reading, keeping the datasets read before it.
        if (length > n - start)
            break;
        FItems.push_back(TItem{record, dataSet, QByteArray(reinterpret_cast<const char*>(p + start), qsizetype(length))});
        pos = start + length;
    }
    // UserChanged ends false whenever a non-empty buffer was given, even if no dataset was found.
    UserChanged = false;
    return !FItems.empty();
}
