// The zip archive class under the zip component: reads and writes zip files (stored and deflated
// entries, zip64 records on reading and for large archives) on zlib, with the checks that keep a
// damaged or crafted archive from crashing the program or filling the disk.
#pragma once

#include "Platform/Rtl/Exceptions.h"
#include "Platform/Rtl/Object.h"

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <cstdint>
#include <memory>
#include <vector>

class TStream;

// Days since 1899-12-30, the fraction being the time of day (local time).
using TDateTime = double;

QV_DECLARE_EXCEPTION(EZipException, Exception);          // misuse: wrong mode, nothing open, bad index
QV_DECLARE_EXCEPTION(EZipFormatError, EZipException);    // a damaged or crafted archive
QV_DECLARE_EXCEPTION(EZipLimitExceeded, EZipFormatError); // an entry beyond the extraction limits
QV_DECLARE_EXCEPTION(EZipUnsafeName, EZipException);     // an entry name that would leave its folder

enum class TZipMode : uint8_t { zmClosed, zmRead, zmReadWrite, zmWrite };

constexpr uint16_t ZipMethodStored = 0;
constexpr uint16_t ZipMethodDeflate = 8;
constexpr uint16_t ZipFlagDataDescriptor = 0x0008; // sizes and CRC follow the data
constexpr uint16_t ZipFlagUtf8 = 0x0800;           // name and comment are UTF-8

// One entry's header as the central directory records it (sizes widened from zip64 fields,
// the local-header offset made absolute in the stream). Names and comments are raw bytes.
struct TZipHeader {
    uint16_t MadeByVersion = 0;
    uint16_t RequiredVersion = 0;
    uint16_t Flag = 0;
    uint16_t CompressionMethod = 0;
    uint32_t ModifiedDateTime = 0; // the 32-bit field as stored: MS-DOS date high, time low
    uint32_t CRC32 = 0;
    uint64_t CompressedSize = 0;
    uint64_t UncompressedSize = 0;
    uint16_t InternalAttributes = 0;
    uint32_t ExternalAttributes = 0;
    uint64_t LocalHeaderOffset = 0;
    QByteArray FileName;
    QByteArray ExtraField;
    QByteArray FileComment;
};

// What reading an entry may produce at most. An entry beyond them raises EZipLimitExceeded before
// any byte is written; an entry that inflates to more than its recorded size raises EZipFormatError.
struct TZipLimits {
    uint64_t MaxEntrySize = uint64_t(8) << 30;    // one entry's uncompressed size
    uint64_t MaxTotalSize = uint64_t(32) << 30;   // all entries read from one open archive
    uint64_t RatioCheckAbove = uint64_t(64) << 20; // entries smaller than this skip the ratio check
    uint32_t MaxRatio = 200;                       // uncompressed / compressed
};

// The archive: open on a file (owned stream) or on a caller's stream (not owned), in one mode.
// Read mode lists and reads entries; write mode starts a new archive at the stream's position;
// read/write lists the existing entries and adds new ones in place of the old central directory.
// Close writes the central directory of an archive that was written to. Not thread-safe.
// Bad archives raise EZipFormatError naming what is wrong and where; nothing is allocated
// from a size read from the archive before it was checked against the stream.
class TZipFile : public TObject {
public:
    TZipFile();
    ~TZipFile() override; // closes; errors of that last close are logged, not raised

    void Open(const QString& fileName, TZipMode mode);
    void Open(TStream* stream, TZipMode mode);
    void Close();
    TZipMode Mode() const { return FMode; }

    // Names are written as UTF-8 with flag bit 11 while this is on (the default), as code page
    // 437 otherwise. Reading follows each entry's flag; see DecodeName.
    bool UTF8Support() const { return FUTF8Support; }
    void SetUTF8Support(bool value) { FUTF8Support = value; }

    TZipLimits& Limits() { return FLimits; }

    int FileCount() const;
    QString FileName(int index) const;
    QStringList FileNames() const;
    QString FileComment(int index) const;
    const TZipHeader& FileInfo(int index) const;
    // Index of the entry whose name equals name without regard to ASCII case; -1 when absent.
    int IndexOf(const QString& name) const;

    // The entry's modification time as an MS-DOS date (high half) and time (low half). Entries
    // that older versions of this program wrote with a POSIX time in that field are recognised and
    // converted, so every caller sees the standard form.
    uint32_t DosDateTime(int index) const;
    // The entry's local modification time: the MS-DOS time, refined to the second by the
    // extended-timestamp extra field when that agrees with it.
    TDateTime ModifiedDateTime(int index) const;

    // A stream of the entry's uncompressed bytes (read-only, forward-only). It checks the recorded
    // size and the CRC-32 and raises EZipFormatError when they do not hold. It reads this archive's
    // stream: use it before the next operation on the archive, and free it before closing.
    std::unique_ptr<TStream> Read(int index, TZipHeader& localHeader);
    std::unique_ptr<TStream> Read(const QString& name, TZipHeader& localHeader);

    // Adds count bytes of data from position as a new entry. header supplies the name bytes,
    // flag, method (stored or deflate), date field, attributes and extra field; the CRC, sizes
    // and offset are computed. On failure nothing of the entry remains in the archive.
    void Add(TStream& data, int64_t position, int64_t count, const TZipHeader& header);

    QByteArray EncodeName(const QString& name) const;
    // UTF-8 when the entry's flag bit 11 says so or (with UTF8Support) when the bytes are valid
    // UTF-8, as most tools on this platform write them; code page 437 otherwise.
    QString DecodeName(const TZipHeader& header) const;
    QString DecodeText(const QByteArray& bytes, uint16_t flag) const;

private:
    void OpenStream(TStream* stream, TZipMode mode, const QString& archiveName);
    void ReadCentralDirectory();
    void WriteCentralDirectory();
    void CheckOpen() const;
    void CheckIndex(int index) const;
    QString Where() const;

    TZipMode FMode = TZipMode::zmClosed;
    std::unique_ptr<TStream> FOwnedStream;
    TStream* FStream = nullptr;
    QString FArchiveName; // for messages: the file name, or "stream"
    bool FUTF8Support = true;
    bool FModified = false;
    int64_t FStartOffset = 0;   // where a written archive begins
    int64_t FNextOffset = 0;    // where the next entry (or the central directory) goes
    int64_t FCentralStart = 0;  // the end of entry data when reading
    std::shared_ptr<uint64_t> FTotalRead = std::make_shared<uint64_t>(0); // shared with entries of unknown size
    TZipLimits FLimits;
    std::vector<TZipHeader> FFiles;
    std::vector<QString> FNames;
    struct TDeflater;
    std::unique_ptr<TDeflater> FDeflater; // made by the first entry added, kept until the object goes
    bool FWriteAtNext = false; // the stream stands where the next entry goes (no seek needed)
};

// MS-DOS date and time (local, 2-second steps, 1980..2107; values outside are clamped) to and from
// a date-time. An invalid field gives 0.
uint32_t DateTimeToDosDateTime(TDateTime dateTime);
TDateTime DosDateTimeToDateTime(uint32_t dosDateTime);

// The extended-timestamp extra block (modification time, seconds since 1970 UTC) that goes with
// every entry this program writes: other tools read the exact second from it, and it tells this
// program's entries apart from those of older versions that put a POSIX time in the date field.
QByteArray ZipTimestampExtra(TDateTime dateTime);

// Code page 437, the zip format's name encoding when the UTF-8 flag is off.
QString DecodeCp437(const QByteArray& bytes);
QByteArray EncodeCp437(const QString& text); // characters outside the code page become "?"

// The path where the entry named entryName goes when extracted into folder. Raises EZipUnsafeName
// naming the entry when the name is absolute ("/", "\" or a drive letter), holds a ".." part or a
// NUL, or is empty: such names would write outside the folder ("zip slip").
QString ZipEntryTargetPath(const QString& folder, const QString& entryName);
