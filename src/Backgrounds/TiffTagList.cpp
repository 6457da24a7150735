/*
 * Reads, queries, writes and lists the TIFF directories (IFDs) of an Exif block. ReadIFDBlock
 * copies each 12-byte entry exactly as stored and loads values longer than four bytes into the
 * entry's own buffer. The getters then convert fields to host order through Conv16 and Conv32,
 * which use the list's Endian. WriteIFDBlock writes the entries back with the directory first and
 * its value area right after it. The listing methods turn each entry into a "label=value" line
 * through RAWDisplayValue and the label tables.
 */
#include "Backgrounds/TiffTagList.h"

#include "Platform/Rtl/Streams.h"
#include "Platform/Rtl/Strings.h"
#include "Units/NumberConversions.h"
#include "Units/TextUtils.h"

#include <algorithm>
#include <bit>
#include <cstring>

// The X accessors copy stored bytes straight into integers, so shifting a little-endian host word
// by 8*i gives stored byte i; a big-endian host would pick the wrong bytes.
static_assert(std::endian::native == std::endian::little, "entries keep the stored bytes and read them as little-endian words");

namespace {

// Pairs a host-order tag number with the line prefix used when listing it; each label already ends
// in "=".
struct TTagLabel {
    uint16_t Tag;
    const char* Label;
};

// Labels for IFD0 tags. Make, Model and the Exif and GPS pointers are handled before this table is
// searched.
constexpr TTagLabel Ifd0Labels[] = {
    {0x0100, "Image Width="}, {0x0101, "Image Height="}, {0x0102, "BitsPerSample="},
    {0x0103, "Compression="}, {0x0106, "PhotometricInterpretation="},
    {0x010E, "Image Description (Title)="}, {0x0111, "Image data location="},
    {0x0112, "Orientation="}, {0x0115, "Number of Components="}, {0x0116, "RowsPerStrip="},
    {0x0117, "StripByteCounts="}, {0x011A, "XResolution="}, {0x011B, "YResolution="},
    {0x011C, "PlanarConfiguration="}, {0x0128, "ResolutionUnit="}, {0x012D, "TransferFunction="},
    {0x0131, "Software Used="}, {0x0132, "DateTime="}, {0x013B, "Artist="}, {0x013E, "WhitePoint="},
    {0x013F, "PrimaryChromaticities="}, {0x0201, "Offset to JPEG SOI="},
    {0x0202, "Bytes of JPEG data="}, {0x0211, "YCbCrCoefficients="}, {0x0212, "YCbCrSubSampling="},
    {0x0213, "YCbCrPositioning="}, {0x0214, "ReferenceBlackWhite="}, {0x8298, "Copyright Holder="},
    {0xC4A5, "Print image matching="},
};

// Labels for the Exif attribute directory. Exposure time, F number, ISO, maker notes, user comment
// and interoperability are handled before this table is searched.
constexpr TTagLabel ExifLabels[] = {
    {0x8822, "Exposure Program="}, {0x8824, "Spectral Sensitivity="},
    {0x8828, "Optoelectric conversion factor (OECF)="}, {0x8830, "Sensitivity Type="},
    {0x8831, "Standard Output Sensitivity="}, {0x8832, "Recommended ExposureIndex="},
    {0x8833, "ISO Speed="}, {0x8834, "ISO Speed Latitude yyy="}, {0x8835, "ISO Speed Latitude zzz="},
    {0x9000, "EXIF Version="}, {0x9003, "Date and time of original data generation="},
    {0x9004, "Date and time of digital data generation="}, {0x9101, "Meaning of each component="},
    {0x9102, "Image compression mode="}, {0x9201, "Shutter speed="}, {0x9202, "Aperture="},
    {0x9203, "Brightness="}, {0x9204, "Exposure bias="}, {0x9205, "Maximum lens aperture="},
    {0x9206, "Subject distance="}, {0x9207, "Metering mode="}, {0x9208, "Light source="},
    {0x9209, "Flash="}, {0x920A, "Lens focal length="}, {0x9214, "Subject area="},
    {0x9290, "DateTime subseconds="}, {0x9291, "DateTimeOriginal subseconds="},
    {0x9292, "DateTimeDigitized subsecondse="}, {0xA000, "Supported Flashpix Version="},
    {0xA001, "Color space information="}, {0xA002, "Valid image width="},
    {0xA003, "Valid image height="}, {0xA004, "Related audio file="}, {0xA20B, "Flash energy="},
    {0xA20C, "Spatial frequency response="}, {0xA20E, "Focal plane X resolution="},
    {0xA20F, "Focal plane Y resolution="}, {0xA210, "Focal plane resolution unit="},
    {0xA214, "Subject location="}, {0xA215, "Exposure index="}, {0xA217, "Sensing method="},
    {0xA300, "File source="}, {0xA301, "Scene type="}, {0xA302, "CFA pattern="},
    {0xA401, "Custom image processing="}, {0xA402, "Exposure mode="}, {0xA403, "White balance="},
    {0xA404, "Digital zoom ratio="}, {0xA405, "Focal length in 35 mm film="},
    {0xA406, "Scene capture type="}, {0xA407, "Gain control="}, {0xA408, "Contrast="},
    {0xA409, "Saturation="}, {0xA40A, "Sharpness="}, {0xA40B, "Device settings description="},
    {0xA40C, "Subject distance range="}, {0xA420, "Unique image ID="},
    {0xA430, "Camera Owner name="}, {0xA431, "Body Serial Number="},
    {0xA432, "Lens Specification="}, {0xA433, "Lens Make="}, {0xA434, "Lens Model="},
    {0xA435, "Lens Serial Number="}, {0xA500, "Gamma="},
};

// Linear search that returns the first matching row's label, or nullptr so the caller can fall
// back to the "$hex=" form.
template <size_t N>
const char* FindLabel(const TTagLabel (&table)[N], uint16_t tag)
{
    for (const TTagLabel& row : table)
        if (row.Tag == tag)
            return row.Label;
    return nullptr;
}

// Uppercase hex, zero-padded to at least the given number of digits but never cut: Hex(0xA, 2)
// gives "0A" and Hex(0x10F, 2) gives "10F".
QString Hex(uint32_t value, int digits) { return QString::number(value, 16).toUpper().rightJustified(digits, u'0'); }

// The prefix flag only changes the message; the value getters pass true and GetValueLong and
// GetValueLongX pass false.
[[noreturn]] void RaiseWrongType(uint16_t tag, uint16_t type, bool mpoPrefix)
{
    throw EMPOFormatException(QStringLiteral("%1Tag %2 has wrong datatype %3")
                                  .arg(mpoPrefix ? QStringLiteral("MPO: ") : QString(), Hex(tag, 1))
                                  .arg(type));
}

} // namespace

// Bytes per value of a TIFF type. An unknown type gives 0, so its entry gets a data length of 0
// and is treated as inline.
uint32_t TiffTypeSize(uint16_t dataType)
{
    switch (dataType) {
    case TiffType::Byte: case TiffType::Ascii: case TiffType::SByte: case TiffType::Undefined: return 1;
    case TiffType::Short: case TiffType::SShort: return 2;
    case TiffType::Long: case TiffType::SLong: case TiffType::Float: return 4;
    case TiffType::Rational: case TiffType::SRational: case TiffType::Double: return 8;
    default: return 0;
    }
}

QString NumberText8(double value) { return FloatToStrFInvariant(value, 15, 8, true, true); }

// An invalid value, or the pair -1/-1, gives an empty text instead of a fraction.
QString RationalFractionText(const TRational& value)
{
    if (!value.Valid || (value.inum == -1 && value.iden == -1))
        return QString();
    return QStringLiteral("%1/%2").arg(value.inum).arg(value.iden);
}

// A zero denominator counts as 1, so 5/0 prints as 5.
QString RationalFloatText(const TRational& value)
{
    if (!value.Valid)
        return QStringLiteral("N/A");
    // A zero denominator counts as 1, as the float getter does.
    return NumberText8(double(value.inum) / double(value.iden == 0 ? 1 : value.iden));
}

// Values below 0.1 are shown as a reciprocal. For example 10/2500 is 0.004, so it prints as "1/"
// followed by 2500/10, that is "1/250"; 1/2 prints as 0.5 and 0/1 prints as 0.
QString RationalExposureText(const TRational& value)
{
    if (!value.Valid)
        return QString();
    const double den = double(value.iden == 0 ? 1 : value.iden);
    if (value.inum != 0 && double(value.inum) / den < 0.1)
        return QStringLiteral("1/") + NumberText8(den / double(value.inum));
    return NumberText8(double(value.inum) / den);
}

// A zero denominator and the -1/-1 pair both give 0, whereas GetValueFloat divides by 1 when the
// denominator is 0.
double SRationalFloat(const TSRational& value)
{
    if (value.iden == 0 || (value.inum == -1 && value.iden == -1))
        return 0;
    return double(value.inum) / double(value.iden);
}

QString SRationalFloatText(const TSRational& value)
{
    if (value.inum == -1 && value.iden == -1)
        return QStringLiteral("N/A");
    return NumberText8(SRationalFloat(value));
}

// ---- TTiffTagEx

uint8_t TTiffTagEx::ByteX(uint32_t i) const
{
    // Values of up to four bytes live in the DataPos field itself, and byte i is its i-th stored
    // byte. An index past the data gives 0.
    if (FDataLength <= 4 && i <= 3)
        return uint8_t(DataPos >> (8 * i));
    if (i < uint64_t(FData.size()))
        return uint8_t(FData[qsizetype(i)]);
    return 0;
}

uint16_t TTiffTagEx::WordX(uint32_t i) const
{
    // Unlike ByteX, an index outside the declared length throws instead of giving 0. The word is
    // returned in stored order, so the caller applies Conv16.
    if (!(2 * uint64_t(i) < FDataLength))
        throw EAssertionFailed(QStringLiteral("Assertion failure (Backgrounds/TiffTagList.cpp)"));
    // Inline words: for a two-value Short, word 0 is the low half of DataPos and word 1 is the
    // high half.
    if (FDataLength <= 4 && i <= 1)
        return uint16_t(DataPos >> (16 * i));
    uint16_t v = 0;
    if (2 * uint64_t(i) + 2 <= uint64_t(FData.size()))
        std::memcpy(&v, FData.constData() + 2 * size_t(i), 2);
    return v;
}

// Only index 0 can be inline, since a second Long already needs more than four bytes. Indexes past
// the loaded bytes give 0.
uint32_t TTiffTagEx::LongX(uint32_t i) const
{
    if (FDataLength <= 4 && i == 0)
        return DataPos;
    uint32_t v = 0;
    if (4 * uint64_t(i) + 4 <= uint64_t(FData.size()))
        std::memcpy(&v, FData.constData() + 4 * size_t(i), 4);
    return v;
}

// Reads only the loaded buffer, which suits the 8-byte SRational values; an inline entry therefore
// gives 0.
int32_t TTiffTagEx::SLongX(uint32_t i) const
{
    int32_t v = 0;
    if (4 * uint64_t(i) + 4 <= uint64_t(FData.size()))
        std::memcpy(&v, FData.constData() + 4 * size_t(i), 4);
    return v;
}

double TTiffTagEx::DoubleX(uint32_t i) const
{
    double v = 0;
    if (8 * uint64_t(i) + 8 <= uint64_t(FData.size()))
        std::memcpy(&v, FData.constData() + 8 * size_t(i), 8);
    return v;
}

// Type and count are still in file order, so they are swapped back for a big-endian list before
// multiplying. The 64-bit product cannot overflow: a count of 0xFFFFFFFF with 8-byte values gives
// about 34 GB.
void TTiffTagEx::SetLength(TEndian endian)
{
    const bool big = endian == TEndian::big;
    const uint16_t type = big ? __builtin_bswap16(DataType) : DataType;
    const uint32_t count = big ? __builtin_bswap32(uint32_t(DataNum)) : uint32_t(DataNum);
    FDataLength = uint64_t(count) * TiffTypeSize(type);
}

void TTiffTagEx::SetData(const QByteArray& data, TEndian)
{
    // Short values go into DataPos with the unused bytes zeroed, and the buffer is emptied. Longer
    // data keeps at most the declared length, or less when fewer bytes are given.
    if (FDataLength <= 4) {
        DataPos = 0;
        std::memcpy(&DataPos, data.constData(), size_t(std::min<qsizetype>(4, data.size())));
        FData.clear();
    } else {
        FData = data.left(qsizetype(FDataLength));
    }
}

// ---- TTiffTagList

TTiffTagList::~TTiffTagList() = default;

void TTiffTagList::Clear()
{
    // The next-IFD offset is reset as well, so a directory that is rejected or empty reports 0.
    FItems.clear();
    FOffsetOfNextIFD = 0;
}

void TTiffTagList::ReadIFDBlock(TStream& stream, int64_t baseOffset)
{
    // The stream must be at the directory's 2-byte entry count. baseOffset is the stream position
    // that value offsets count from, usually the TIFF header.
    Clear();
    uint16_t rawCount = 0;
    stream.ReadBuffer(&rawCount, 2);
    const uint16_t count = Conv16(rawCount);
    // A count over 4096 leaves the list empty and the stream just past the count.
    if (count > 4096)
        return;
    const QByteArray entries = stream.ReadBytes(int64_t(count) * 12);
    FItems.reserve(count);
    for (int i = 0; i < count; ++i) {
        auto entry = std::make_unique<TTiffTagEx>();
        const char* p = entries.constData() + 12 * i;
        std::memcpy(&entry->IdTag, p, 2);
        std::memcpy(&entry->DataType, p + 2, 2);
        std::memcpy(&entry->DataNum, p + 4, 4);
        // Fields are kept in file byte order; SetLength converts only what it needs to size the
        // value.
        std::memcpy(&entry->DataPos, p + 8, 4);
        entry->SetLength(Endian);
        FItems.push_back(std::move(entry));
    }
    // Stored as read, in file order, like the entry fields.
    stream.ReadBuffer(&FOffsetOfNextIFD, 4);
    const int64_t size = stream.Size();
    // Values of one directory take at most as many bytes as the stream holds: 4096 entries that
    // all point at the same large region would otherwise take thousands of copies of it.
    uint64_t budget = uint64_t(std::max<int64_t>(0, size));
    for (auto& entry : FItems) {
        // Values of four bytes or fewer were already read inside DataPos.
        if (entry->FDataLength < 5)
            continue;
        const int64_t at = baseOffset + int64_t(Conv32(entry->DataPos));
        // Skips any value that starts before the stream or runs past its end. For example, in a
        // 1000-byte stream two 600-byte values are both in range, but the second exceeds the 400
        // bytes of budget left and is logged and skipped.
        if (at < 0 || entry->FDataLength > uint64_t(std::max<int64_t>(0, size - at)) || entry->FDataLength > budget) {
            // A skipped entry keeps an empty buffer, so ValuesHeld counts it as holding nothing.
            LogLine(QStringLiteral("EXIF bytelen for tag %1 exceeds file size").arg(Hex(Conv16(entry->IdTag), 1)));
            continue;
        }
        budget -= entry->FDataLength;
        // Jumps to each value in turn, so the stream ends wherever the last read value ended;
        // callers must set the position themselves before reading further.
        stream.SetPosition(at);
        entry->FData = stream.ReadBytes(int64_t(entry->FDataLength));
    }
}

void TTiffTagList::WriteIFDBlock(TStream& stream, int64_t baseOffset, bool isLast)
{
    // Ascending tag numbers as TIFF asks, whatever the byte order. An entry kept without its
    // data has no value to write and is left out.
    std::vector<TTiffTagEx*> written;
    for (auto& entry : FItems)
        if (entry->HasData())
            written.push_back(entry.get());
    std::stable_sort(written.begin(), written.end(),
                     [this](const TTiffTagEx* a, const TTiffTagEx* b) { return Conv16(a->IdTag) < Conv16(b->IdTag); });
    const uint16_t count = Conv16(uint16_t(written.size()));
    const int64_t start = stream.Position();
    stream.WriteBuffer(&count, 2);
    // The value area begins right after the count, the entries and the next-IFD offset. For
    // example, with the directory at 8 and three entries it starts at 8+2+36+4 = 50.
    int64_t dataPos = start + 2 + 12 * int64_t(written.size()) + 4;
    for (TTiffTagEx* entry : written) {
        if (entry->FDataLength > 4) {
            // Rewrites the entry's offset in place, relative to baseOffset and in the list's byte
            // order, so the list keeps the offsets of this write.
            entry->DataPos = Conv32(uint32_t(dataPos - baseOffset));
            // Odd lengths get one pad byte so every value starts on a word boundary: a 5-byte
            // value at 50 moves the next one to 56.
            dataPos += int64_t(entry->FDataLength) + int64_t(entry->FDataLength & 1);
        }
        char raw[12];
        std::memcpy(raw, &entry->IdTag, 2);
        std::memcpy(raw + 2, &entry->DataType, 2);
        std::memcpy(raw + 4, &entry->DataNum, 4);
        std::memcpy(raw + 8, &entry->DataPos, 4);
        stream.WriteBuffer(raw, 12);
    }
    // When more directories follow, the next one is expected to start right after this one's value
    // area.
    const uint32_t next = Conv32(isLast ? 0 : uint32_t(dataPos - baseOffset));
    stream.WriteBuffer(&next, 4);
    // Values are written in the same order as their offsets were assigned, so each one lands where
    // its entry points.
    for (TTiffTagEx* entry : written) {
        if (entry->FDataLength <= 4)
            continue;
        stream.WriteBytes(entry->FData);
        if (entry->FDataLength & 1) {
            const char zero = 0;
            stream.WriteBuffer(&zero, 1);
        }
    }
}

TTiffTagEx* TTiffTagList::GetTag(uint16_t tag) const
{
    // Linear search by host-order tag; only the first entry with that tag is found.
    for (const auto& entry : FItems)
        if (Conv16(entry->IdTag) == tag)
            return entry.get();
    return nullptr;
}

void TTiffTagList::SetTag(uint16_t tag, TTiffTagEx* entry)
{
    // The list takes ownership of the entry, which NewEntry allocates. Replacing an entry deletes
    // the old one, so earlier GetTag pointers to it must not be used afterward.
    std::unique_ptr<TTiffTagEx> owned(entry);
    for (auto& item : FItems) {
        if (Conv16(item->IdTag) == tag) {
            // A replaced entry keeps its place in the list, so no re-sort is needed.
            item = std::move(owned);
            return;
        }
    }
    FItems.push_back(std::move(owned));
    // A new tag is kept in ascending order; stable_sort leaves equal tags in their current order.
    std::stable_sort(FItems.begin(), FItems.end(),
                     [this](const auto& a, const auto& b) { return Conv16(a->IdTag) < Conv16(b->IdTag); });
}

// Fields are stored in the list's byte order, as if read from the file. The caller owns the result
// until it is passed to SetTag.
TTiffTagEx* TTiffTagList::NewEntry(uint16_t tag, uint16_t dataType, uint32_t count) const
{
    auto* entry = new TTiffTagEx;
    entry->IdTag = Conv16(tag);
    entry->DataType = Conv16(dataType);
    entry->DataNum = int32_t(Conv32(count));
    entry->SetLength(Endian);
    return entry;
}

void TTiffTagList::SetValueLong(uint16_t tag, uint32_t value)
{
    // A single Long fits in DataPos, so no data buffer is needed.
    TTiffTagEx* entry = NewEntry(tag, TiffType::Long, 1);
    entry->DataPos = Conv32(value);
    SetTag(tag, entry);
}

uint32_t TTiffTagList::ValuesHeld(const TTiffTagEx& entry) const
{
    // Zero when HasData is false, for example a long value that ReadIFDBlock skipped; otherwise
    // the declared count.
    if (!entry.HasData())
        return 0;
    return Conv32(uint32_t(entry.DataNum));
}

uint32_t TTiffTagList::IntegerValue(const TTiffTagEx& entry, uint32_t index) const
{
    // An index past the held count, or a non-integer type, gives 0 rather than an error.
    if (index >= ValuesHeld(entry))
        return 0;
    switch (Conv16(entry.DataType)) {
    case TiffType::Byte: return entry.ByteX(index);
    case TiffType::Short: return Conv16(entry.WordX(index));
    case TiffType::Long: return Conv32(entry.LongX(index));
    default: return 0;
    }
}

QString TTiffTagList::HexTag(uint16_t tag) { return Hex(tag, 2); }

// Reads only the value inside DataPos. Byte takes the first stored byte and Short the first stored
// word.
uint32_t TTiffTagList::GetValueLong(uint16_t tag) const
{
    const TTiffTagEx* entry = GetTag(tag);
    if (!entry)
        return 0;
    const uint16_t type = Conv16(entry->DataType);
    // An absent tag gives 0, but a present tag of another type throws.
    if (type != TiffType::Byte && type != TiffType::Short && type != TiffType::Long)
        RaiseWrongType(tag, type, false);
    if (!entry->HasData())
        return 0;
    switch (type) {
    case TiffType::Byte: return uint8_t(entry->DataPos);
    case TiffType::Short: return Conv16(uint16_t(entry->DataPos));
    default: return Conv32(entry->DataPos);
    }
}

// Unlike GetValueLong, this uses IntegerValue, so it can read any index of a multi-value entry.
uint32_t TTiffTagList::GetValueLongX(uint16_t tag, uint32_t index) const
{
    const TTiffTagEx* entry = GetTag(tag);
    if (!entry)
        return 0;
    const uint16_t type = Conv16(entry->DataType);
    if (type != TiffType::Byte && type != TiffType::Short && type != TiffType::Long)
        RaiseWrongType(tag, type, false);
    return IntegerValue(*entry, index);
}

double TTiffTagList::GetValueFloat(uint16_t tag) const
{
    const TTiffTagEx* entry = GetTag(tag);
    if (!entry)
        return 0;
    const uint16_t type = Conv16(entry->DataType);
    switch (type) {
    // Rational and SRational read numerator and denominator from the 8-byte buffer; a zero
    // denominator divides by 1.
    case TiffType::Rational: {
        if (ValuesHeld(*entry) < 1)
            return 0;
        const uint32_t den = Conv32(entry->LongX(1));
        return double(Conv32(entry->LongX(0))) / double(den == 0 ? 1 : den);
    }
    case TiffType::SRational: {
        if (ValuesHeld(*entry) < 1)
            return 0;
        const int32_t den = int32_t(Conv32(uint32_t(entry->SLongX(1))));
        return double(int32_t(Conv32(uint32_t(entry->SLongX(0))))) / double(den == 0 ? 1 : den);
    }
    case TiffType::Float: {
        // Converted like every 32-bit field: a big-endian float read as stored is another number.
        const uint32_t bits = Conv32(entry->DataPos);
        float f = 0;
        std::memcpy(&f, &bits, 4);
        return f;
    }
    // Double is swapped as a whole 64-bit word because Conv32 only covers 32 bits.
    case TiffType::Double: {
        if (ValuesHeld(*entry) < 1)
            return 0;
        uint64_t bits = 0;
        std::memcpy(&bits, entry->Data().constData(), 8);
        if (Endian == TEndian::big)
            bits = __builtin_bswap64(bits);
        double d = 0;
        std::memcpy(&d, &bits, 8);
        return d;
    }
    // Any other type throws, with the MPO prefix.
    default: RaiseWrongType(tag, type, true);
    }
}

TRational TTiffTagList::GetValueRational(uint16_t tag) const
{
    const TTiffTagEx* entry = GetTag(tag);
    if (!entry)
        return {};
    const uint16_t type = Conv16(entry->DataType);
    if (type != TiffType::Rational)
        RaiseWrongType(tag, type, true);
    // An entry whose value was not loaded gives the same default as an absent tag.
    if (ValuesHeld(*entry) < 1)
        return {};
    return {int64_t(Conv32(entry->LongX(0))), int64_t(Conv32(entry->LongX(1))), true};
}

TSRational TTiffTagList::GetValueSRational(uint16_t tag) const
{
    const TTiffTagEx* entry = GetTag(tag);
    if (!entry)
        return {};
    const uint16_t type = Conv16(entry->DataType);
    if (type != TiffType::SRational)
        RaiseWrongType(tag, type, true);
    if (ValuesHeld(*entry) < 1)
        return {};
    return {int32_t(Conv32(uint32_t(entry->SLongX(0)))), int32_t(Conv32(uint32_t(entry->SLongX(1))))};
}

QByteArray TTiffTagList::GetValueAnsiString(uint16_t tag) const
{
    const TTiffTagEx* entry = GetTag(tag);
    if (!entry)
        return {};
    // An empty string has count 0. Up to four bytes are taken from the stored bytes of DataPos,
    // and more come from the loaded buffer.
    const uint32_t count = Conv32(uint32_t(entry->DataNum));
    QByteArray text;
    if (count == 0)
        return text;
    if (entry->ValueInDataPos())
        text = QByteArray(reinterpret_cast<const char*>(&entry->DataPos), qsizetype(std::min<uint32_t>(count, 4)));
    else if (entry->HasData())
        text = entry->Data();
    // Only Ascii stops at the first NUL; Undefined keeps every byte, embedded NULs included.
    if (Conv16(entry->DataType) == TiffType::Ascii) {
        const qsizetype zero = text.indexOf('\0');
        if (zero >= 0)
            text.truncate(zero);
    }
    return text;
}

TMPDataPosLen TTiffTagList::GetValueDataPosLen(uint16_t tag) const
{
    const TTiffTagEx* entry = GetTag(tag);
    if (!entry)
        throw EMPOFormatException(QStringLiteral("Tag %1 does not exist").arg(Hex(tag, 1)));
    // Returns the raw count and offset in host order without any type check, for values the caller
    // reads itself.
    return {Conv32(uint32_t(entry->DataNum)), Conv32(entry->DataPos)};
}

QString TTiffTagList::RAWDisplayValue(uint16_t tag) const
{
    const TTiffTagEx* entry = GetTag(tag);
    if (!entry)
        throw EMPOFormatException(QStringLiteral("Tag %1 does not exist").arg(Hex(tag, 1)));
    const uint16_t type = Conv16(entry->DataType);
    switch (type) {
    case TiffType::Byte:
    case TiffType::Short:
    case TiffType::Long: {
        const uint32_t count = Conv32(uint32_t(entry->DataNum));
        const uint32_t held = ValuesHeld(*entry);
        if (count == 0 || held == 0)
            return QString();
        // A single integer prints bare, and several print as a list such as "(1, 2, 3)". Only
        // loaded values are listed.
        if (count == 1)
            return QString::number(IntegerValue(*entry, 0));
        QString text = QStringLiteral("(");
        for (uint32_t i = 0; i < held; ++i) {
            if (i > 0)
                text += QStringLiteral(", ");
            text += QString::number(IntegerValue(*entry, i));
        }
        return text + u')';
    }
    case TiffType::Ascii:
    case TiffType::Undefined: return QString::fromLatin1(GetValueAnsiString(tag));
    case TiffType::Rational: return RationalFloatText(GetValueRational(tag));
    case TiffType::SRational: return SRationalFloatText(GetValueSRational(tag));
    // Other types fall back to showing their type number instead of throwing.
    default: return QStringLiteral("?? DataType = ") + QString::number(type);
    }
}

void TTiffTagList::GetAsStrings(TStrings& strings) const
{
    for (const auto& entry : FItems) {
        const uint16_t tag = Conv16(entry->IdTag);
        // The tag is shown in decimal, for example "274=1" for tag 0x0112.
        strings.Add(QString::number(tag) + u'=' + RAWDisplayValue(tag));
    }
}

// ---- TExifTiffTagList

QString TExifTiffTagList::Make() const { return QString::fromLatin1(GetValueAnsiString(0x010F)); }
QString TExifTiffTagList::Model() const { return QString::fromLatin1(GetValueAnsiString(0x0110)); }

void TExifTiffTagList::GetRawAsStrings(TStrings& strings) const
{
    // Lists only the decimal tag numbers, one per line, with no values.
    for (int i = 0; i < Count(); ++i)
        strings.Add(QString::number(Conv16(Items(i)->IdTag)));
}

void TExifTiffTagList::GetAsStrings(TStrings& strings) const
{
    for (int i = 0; i < Count(); ++i) {
        const uint16_t tag = Conv16(Items(i)->IdTag);
        // Make and Model are listed as text. The two pointer tags only note that their directory
        // exists, because their value is an offset.
        if (tag == 0x010F)
            strings.Add(QStringLiteral("Make=") + Make());
        else if (tag == 0x0110)
            strings.Add(QStringLiteral("Model=") + Model());
        else if (tag == 0x8769)
            strings.Add(QStringLiteral("Attribute IFD exists"));
        else if (tag == 0x8825)
            strings.Add(QStringLiteral("GPS IFD exists"));
        else if (const char* label = FindLabel(Ifd0Labels, tag))
            strings.Add(QString::fromLatin1(label) + RAWDisplayValue(tag));
        else
            strings.Add(u'$' + HexTag(tag) + u'=' + RAWDisplayValue(tag));
    }
}

// ---- TExifAttributesList

QString TExifAttributesList::EXIFVersion() const { return QString::fromLatin1(GetValueAnsiString(0x9000)); }

QString TExifAttributesList::WhiteBalanceMode() const
{
    // Absence gives empty text; so does any value other than 0 or 1.
    if (!HasTag(0xA403))
        return QString();
    switch (GetValueLong(0xA403)) {
    case 0: return QStringLiteral("Auto");
    case 1: return QStringLiteral("Manual");
    default: return QString();
    }
}

void TExifAttributesList::GetAsStrings(TStrings& strings) const
{
    for (int i = 0; i < Count(); ++i) {
        const uint16_t tag = Conv16(Items(i)->IdTag);
        switch (tag) {
        case 0x829A: strings.Add(QStringLiteral("Exposure Time=") + RationalFractionText(ExposureTime())); break;
        case 0x829D: strings.Add(QStringLiteral("F Number=") + RationalFloatText(FNumber())); break;
        case 0x8827:
            // Version strings compare as text: "0220" sorts before "0230" and is labelled ISO
            // Speed Ratings, while "0230" and later use the newer label. A missing version gives
            // an empty string, which also sorts first.
            strings.Add((EXIFVersion() < QStringLiteral("0230") ? QStringLiteral("ISO Speed Ratings=")
                                                                : QStringLiteral("Photographic Sensitivity="))
                        + RAWDisplayValue(tag));
            break;
        case 0x927C: strings.Add(QStringLiteral("Maker Notes exist")); break;
        case 0x9286: strings.Add(QStringLiteral("User Comments exist")); break;
        case 0xA005: strings.Add(QStringLiteral("Interoperability Pointer exists")); break;
        default:
            // Tags in neither the switch nor the table are listed by hex number with a "$" prefix.
            if (const char* label = FindLabel(ExifLabels, tag))
                strings.Add(QString::fromLatin1(label) + RAWDisplayValue(tag));
            else
                strings.Add(u'$' + HexTag(tag) + u'=' + RAWDisplayValue(tag));
        }
    }
}
