// The TIFF tag directories that JPEG pictures carry: entries, directories with typed getters and
// display listings, and the Exif, Exif-attribute and interoperability directories.
#pragma once

#include "Platform/Rtl/Exceptions.h"
#include "Platform/Rtl/Object.h"

#include <QByteArray>
#include <QString>
#include <cstdint>
#include <memory>
#include <vector>

class TStream;
class TStrings;

// The error of the picture metadata reader: bad or unexpected data in a picture file.
QV_DECLARE_EXCEPTION(EMPOFormatException, Exception);

enum class TEndian : uint8_t { little = 0, big = 1 };

// TIFF value types.
namespace TiffType {
constexpr uint16_t Byte = 1, Ascii = 2, Short = 3, Long = 4, Rational = 5, SByte = 6, Undefined = 7,
                   SShort = 8, SLong = 9, SRational = 10, Float = 11, Double = 12;
}

// Bytes per value of a TIFF type; 0 for a type TIFF does not define.
uint32_t TiffTypeSize(uint16_t dataType);

struct TRational {
    int64_t inum = -1;
    int64_t iden = -1;
    bool Valid = false;
};

struct TSRational {
    int64_t inum = -1;
    int64_t iden = -1;
};

// A pointer tag's count and offset, converted to host order.
struct TMPDataPosLen {
    uint32_t Len = 0;
    uint32_t Offset = 0;
};

// "inum/iden" when valid and not (-1, -1), else empty.
QString RationalFractionText(const TRational& value);
// The value in number format with up to 8 decimals, "N/A" when there is none.
QString RationalFloatText(const TRational& value);
// "1/x" for values below 0.1, else the value; empty when not valid.
QString RationalExposureText(const TRational& value);
// inum/iden; 0 for a zero denominator or for the "no value" record.
double SRationalFloat(const TSRational& value);
// The value in number format with up to 8 decimals, "N/A" for the "no value" record.
QString SRationalFloatText(const TSRational& value);
// Number format (thousands separators) with at most 8 decimals, trailing zeros removed.
QString NumberText8(double value);

// One 12-byte directory entry, its fields kept exactly as stored (in the file's byte order).
// Its value lies in DataPos when DataLength() is at most 4; otherwise in a buffer the entry owns,
// read from the file. An entry whose data lay beyond the end of the stream is kept without a
// buffer (HasData() false): its element accessors answer 0.
class TTiffTagEx : public TObject {
public:
    uint16_t IdTag = 0;
    uint16_t DataType = 0;
    int32_t DataNum = 0;
    uint32_t DataPos = 0;

    // count × type size in 64 bits (a count from a file must not wrap).
    uint64_t DataLength() const { return FDataLength; }
    bool ValueInDataPos() const { return FDataLength <= 4; }
    // The value is there: in DataPos, or read into the buffer.
    bool HasData() const { return FDataLength <= 4 || uint64_t(FData.size()) == FDataLength; }
    const QByteArray& Data() const { return FData; }

    // Element i as stored (no byte-order conversion); 0 outside the value.
    uint8_t ByteX(uint32_t i) const;
    uint16_t WordX(uint32_t i) const; // raises EAssertionFailed when 2 × i is not below DataLength()
    uint32_t LongX(uint32_t i) const;
    int32_t SLongX(uint32_t i) const;
    double DoubleX(uint32_t i) const;

    // Works out the data length from the stored type and the count converted by endian.
    void SetLength(TEndian endian);
    // Sets the value bytes (stored order); for a length of at most 4 they go into DataPos.
    void SetData(const QByteArray& data, TEndian endian);

private:
    friend class TTiffTagList;
    uint64_t FDataLength = 0;
    QByteArray FData;
};

// One image file directory: an owning list of entries, kept in ascending tag order when built
// through SetTag. Entries keep the file's byte order; Endian says how to convert them. Getters
// of an absent tag answer 0, the "no value" record or the empty text unless stated; a getter that
// meets a type it cannot read raises EMPOFormatException. Used by one thread at a time.
class TTiffTagList : public TObject {
public:
    TTiffTagList() = default;
    ~TTiffTagList() override;
    TTiffTagList(const TTiffTagList&) = delete;
    TTiffTagList& operator=(const TTiffTagList&) = delete;

    TEndian Endian = TEndian::little;
    uint32_t OffsetOfNextIFD() const { return Conv32(FOffsetOfNextIFD); }

    int Count() const { return int(FItems.size()); }
    TTiffTagEx* Items(int index) const { return FItems.at(size_t(index)).get(); }
    void Clear();

    // Reads a directory at the stream's position; value offsets count from baseOffset. A count
    // above 4096 leaves the list empty. Data beyond the stream's end is logged and left out.
    // A stream that ends inside the entries raises EReadError.
    void ReadIFDBlock(TStream& stream, int64_t baseOffset);
    // Writes the directory and then its data (word-aligned) at the stream's position.
    void WriteIFDBlock(TStream& stream, int64_t baseOffset, bool isLast);

    TTiffTagEx* GetTag(uint16_t tag) const;
    bool HasTag(uint16_t tag) const { return GetTag(tag) != nullptr; }
    // Takes ownership of entry; replaces (and frees) an entry of the same tag.
    void SetTag(uint16_t tag, TTiffTagEx* entry);
    void SetValueLong(uint16_t tag, uint32_t value);

    uint32_t GetValueLong(uint16_t tag) const;
    uint32_t GetValueLongX(uint16_t tag, uint32_t index) const;
    double GetValueFloat(uint16_t tag) const;
    TRational GetValueRational(uint16_t tag) const;
    TSRational GetValueSRational(uint16_t tag) const;
    QByteArray GetValueAnsiString(uint16_t tag) const;
    TMPDataPosLen GetValueDataPosLen(uint16_t tag) const; // absent: raises
    QString RAWDisplayValue(uint16_t tag) const;          // absent: raises
    virtual void GetAsStrings(TStrings& strings) const;

    // Host-order value of a stored 16/32-bit field.
    uint16_t Conv16(uint16_t v) const { return Endian == TEndian::big ? __builtin_bswap16(v) : v; }
    uint32_t Conv32(uint32_t v) const { return Endian == TEndian::big ? __builtin_bswap32(v) : v; }
    // A new entry with the tag, type and count in this list's byte order (no value yet).
    TTiffTagEx* NewEntry(uint16_t tag, uint16_t dataType, uint32_t count) const;

protected:
    // How many values of the entry are really there (DataNum, at most what the buffer holds).
    uint32_t ValuesHeld(const TTiffTagEx& entry) const;
    // The index-th BYTE, SHORT or LONG value, converted; 0 when it is not there.
    uint32_t IntegerValue(const TTiffTagEx& entry, uint32_t index) const;
    static QString HexTag(uint16_t tag);

private:
    std::vector<std::unique_ptr<TTiffTagEx>> FItems;
    uint32_t FOffsetOfNextIFD = 0;
};

// IFD0 of an Exif segment.
class TExifTiffTagList : public TTiffTagList {
public:
    TMPDataPosLen ExifIFDOffset() const { return GetValueDataPosLen(0x8769); }
    TMPDataPosLen GPSIFDOffset() const { return GetValueDataPosLen(0x8825); }
    QString Make() const;
    QString Model() const;
    bool HasExifIFD() const { return HasTag(0x8769); }
    void GetRawAsStrings(TStrings& strings) const;
    void GetAsStrings(TStrings& strings) const override;
};

// The Exif attribute directory.
class TExifAttributesList : public TTiffTagList {
public:
    TMPDataPosLen MakerNoteOffset() const { return GetValueDataPosLen(0x927C); }
    QString EXIFVersion() const;
    TMPDataPosLen InterOperabilityIFDOffset() const { return GetValueDataPosLen(0xA005); }
    TRational ExposureTime() const { return GetValueRational(0x829A); }
    TRational FNumber() const { return GetValueRational(0x829D); }
    TRational FocalLength() const { return GetValueRational(0x920A); }
    QString WhiteBalanceMode() const;
    uint16_t PhotographicSensitivity() const { return uint16_t(GetValueLong(0x8827)); }
    bool HasMakerNote() const { return HasTag(0x927C); }
    bool HasInterOperabilityIFD() const { return HasTag(0xA005); }
    void GetAsStrings(TStrings& strings) const override;
};

// The interoperability directory.
class TInterOperabilityList : public TTiffTagList {
public:
    QString InteroperabilityIndex() const { return QString::fromLatin1(GetValueAnsiString(0x0001)); }
    QString InteroperabilityVersion() const { return QString::fromLatin1(GetValueAnsiString(0x0002)); }
};
