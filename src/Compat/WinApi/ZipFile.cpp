/*
 * Reads and writes zip archives held in a TStream. Opening for reading finds the end record (and
 * any zip64 end record) in the stream's tail, checks every central directory entry, and keeps the
 * headers and decoded names in FFiles and FNames, which all the index-based queries share. Read
 * opens one entry as a forward-only TZipEntryStream that copies or inflates from the shared
 * archive stream, applies the size, ratio and total limits, and checks the CRC-32 at the end. Add
 * writes a local header and its data at FNextOffset, and Close then writes the central directory
 * after the last entry and trims the stream. Helpers convert times between TDateTime, MS-DOS,
 * POSIX and the extended-timestamp extra block, convert names between text and UTF-8 or code page
 * 437, and map entry names to paths under a folder.
 */
#include "Compat/WinApi/ZipFile.h"

#include "Platform/Rtl/Streams.h"

#include <QDate>
#include <QDir>
#include <QStringDecoder>
#include <algorithm>
#include <cmath>
#include <cstring>
#include <ctime>
#include <numeric>
#include <zlib.h>

namespace {

// Signatures of the zip records, as they appear in little-endian order at the start of each local
// header, central header, end record, zip64 end record and zip64 locator.
constexpr uint32_t SigLocal = 0x04034B50;
constexpr uint32_t SigCentral = 0x02014B50;
constexpr uint32_t SigEnd = 0x06054B50;
constexpr uint32_t SigEnd64 = 0x06064B50;
constexpr uint32_t SigEnd64Locator = 0x07064B50;
// Fixed sizes in bytes of those records, without their variable name, extra field and comment
// parts.
constexpr int LocalHeaderSize = 30;
constexpr int CentralHeaderSize = 46;
constexpr int EndSize = 22;
constexpr int End64Size = 56;
constexpr int End64LocatorSize = 20;
// Extra-field block ids: the zip64 sizes block and the extended timestamp block.
constexpr uint16_t ExtraZip64 = 0x0001;
constexpr uint16_t ExtraTimestamp = 0x5455;
// A 32-bit size or offset field, or a 16-bit count or disk field, at this value means the real
// value is held in the zip64 records.
constexpr uint32_t Max32 = 0xFFFFFFFF;
constexpr uint16_t Max16 = 0xFFFF;
// Unit of every streamed read and write: entries up to this size are compressed in one call, and
// the inflater refills its input in pieces of this size.
constexpr int64_t ChunkSize = 256 * 1024;
constexpr double SecondsPerDay = 86400.0;
constexpr int64_t DelphiEpochJulianDay = 2415019; // 1899-12-30

// Little-endian reads from a buffer whose bounds the caller checked.
uint16_t Get16(const char* p) { return uint16_t(uint8_t(p[0]) | uint8_t(p[1]) << 8); }
// Builds wider values from two narrower reads, low half first.
uint32_t Get32(const char* p) { return uint32_t(Get16(p)) | uint32_t(Get16(p + 2)) << 16; }
uint64_t Get64(const char* p) { return uint64_t(Get32(p)) | uint64_t(Get32(p + 4)) << 32; }

// Appends the value's bytes, least significant byte first.
void Put16(QByteArray& b, uint16_t v) { b.append(char(v & 0xFF)).append(char(v >> 8)); }
void Put32(QByteArray& b, uint32_t v) { Put16(b, uint16_t(v)); Put16(b, uint16_t(v >> 16)); }
void Put64(QByteArray& b, uint64_t v) { Put32(b, uint32_t(v)); Put32(b, uint32_t(v >> 32)); }

// The data of the first extra block with this id, or a null array.
QByteArray FindExtra(const QByteArray& extra, uint16_t id)
{
    // Extra data is a run of blocks, each a 2-byte tag, a 2-byte length and that many bytes. A
    // block running past the end stops the search, so a damaged field gives a null array rather
    // than a read out of bounds. Example: a 9-byte field with tag 0x5455 and length 5 returns
    // bytes 4 to 8.
    qsizetype p = 0;
    while (p + 4 <= extra.size()) {
        uint16_t tag = Get16(extra.constData() + p);
        uint16_t len = Get16(extra.constData() + p + 2);
        if (p + 4 + len > extra.size())
            break;
        if (tag == id)
            return extra.mid(p + 4, len);
        p += 4 + len;
    }
    return {};
}

// Copies every block except those with this id. A field that is not a clean run of blocks comes
// back unchanged, so nothing is lost from it.
QByteArray WithoutExtra(const QByteArray& extra, uint16_t id)
{
    QByteArray out;
    qsizetype p = 0;
    while (p + 4 <= extra.size()) {
        uint16_t tag = Get16(extra.constData() + p);
        uint16_t len = Get16(extra.constData() + p + 2);
        if (p + 4 + len > extra.size())
            return extra; // not block-structured: keep it as it came
        if (tag != id)
            out.append(extra.mid(p, 4 + len));
        p += 4 + len;
    }
    // One to three bytes left over after the last whole block also mean the layout does not hold.
    return p == extra.size() ? out : extra;
}

// Calendar fields in local time, with months and days counted from 1; the unit shared by all the
// time conversions below.
struct TBrokenDown {
    int Year, Month, Day, Hour, Minute, Second;
};

// MS-DOS layout: years since 1980 in bits 25 to 31, month in 21 to 24, day in 16 to 20, hour in 11
// to 15, minute in 5 to 10, and seconds divided by two in 0 to 4. Example: 0x00210000 is
// 1980-01-01 00:00:00.
bool ValidDos(uint32_t v)
{
    int month = (v >> 21) & 0x0F, day = (v >> 16) & 0x1F;
    int hour = (v >> 11) & 0x1F, minute = (v >> 5) & 0x3F, second2 = v & 0x1F;
    if (month < 1 || month > 12 || day < 1 || hour > 23 || minute > 59 || second2 > 29)
        return false;
    // Per-month check through QDate, so February 30 or February 29 in a non-leap year is rejected.
    return day <= QDate(1980 + int(v >> 25), month, 1).daysInMonth();
}

// Years outside the 7-bit range are clamped to the first or last value the format can hold.
// Seconds lose their lowest bit, so 12:00:59 is stored as 29 and reads back as 12:00:58.
uint32_t ToDos(const TBrokenDown& t)
{
    if (t.Year < 1980)
        return (1u << 21) | (1u << 16); // 1980-01-01 00:00:00
    if (t.Year > 2107)
        return (127u << 25) | (12u << 21) | (31u << 16) | (23u << 11) | (59u << 5) | 29u;
    return uint32_t(t.Year - 1980) << 25 | uint32_t(t.Month) << 21 | uint32_t(t.Day) << 16 |
           uint32_t(t.Hour) << 11 | uint32_t(t.Minute) << 5 | uint32_t(t.Second / 2);
}

// The integer part counts days from the epoch and the fraction is the time of day, with floor
// keeping the fraction positive for negative values.
TBrokenDown FromDateTime(TDateTime dateTime)
{
    // Rounded to the second first, so that 12:00:59.9996 is 12:01:00 and not 12:00:59.
    double days = std::floor(dateTime);
    // The fraction can round up to a whole day. Example: 0.9999999 gives 86400 seconds, which the
    // next two lines carry into day + 1 at 00:00:00.
    int64_t seconds = std::llround((dateTime - days) * SecondsPerDay);
    int64_t day = int64_t(days) + seconds / 86400;
    seconds %= 86400;
    QDate date = QDate::fromJulianDay(DelphiEpochJulianDay + day);
    return {date.year(), date.month(), date.day(), int(seconds / 3600), int(seconds / 60 % 60), int(seconds % 60)};
}

// An impossible date gives 0 rather than a date QDate cannot represent.
TDateTime ToDateTime(const TBrokenDown& t)
{
    QDate date(t.Year, t.Month, t.Day);
    if (!date.isValid())
        return 0;
    return double(date.toJulianDay() - DelphiEpochJulianDay) + (t.Hour * 3600 + t.Minute * 60 + t.Second) / SecondsPerDay;
}

// Local time through localtime_r, so the result depends on the process's time zone.
TBrokenDown FromPosix(int64_t seconds)
{
    time_t t = time_t(seconds);
    struct tm tm {};
    localtime_r(&t, &tm);
    return {tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday, tm.tm_hour, tm.tm_min, tm.tm_sec};
}

// tm_isdst = -1 lets mktime decide whether daylight time applies to that local time. mktime
// returns -1 when it cannot represent the time.
int64_t ToPosix(const TBrokenDown& b)
{
    struct tm tm {};
    tm.tm_year = b.Year - 1900;
    tm.tm_mon = b.Month - 1;
    tm.tm_mday = b.Day;
    tm.tm_hour = b.Hour;
    tm.tm_min = b.Minute;
    tm.tm_sec = b.Second;
    tm.tm_isdst = -1;
    return int64_t(mktime(&tm));
}

// Entries written by older versions of this program hold a POSIX time in the date field. They
// carry the UTF-8 flag, no extra field and no attributes; tools that write MS-DOS times add an
// extra field or attributes (this program now writes an extended timestamp with every entry).
bool LooksLikeOldPosixEntry(const TZipHeader& h)
{
    // All three conditions must hold, so an entry with any extra field, such as the timestamp
    // block this program now writes, is never treated as a POSIX time.
    return (h.Flag & ZipFlagUtf8) && h.ExternalAttributes == 0 && h.ExtraField.isEmpty();
}

// Unicode code units for bytes 0x80 to 0xFF, indexed by byte minus 0x80; DecodeCp437 reads it
// directly and EncodeCp437 searches it.
constexpr char16_t Cp437High[128] = {
    0x00C7, 0x00FC, 0x00E9, 0x00E2, 0x00E4, 0x00E0, 0x00E5, 0x00E7,
    0x00EA, 0x00EB, 0x00E8, 0x00EF, 0x00EE, 0x00EC, 0x00C4, 0x00C5,
    0x00C9, 0x00E6, 0x00C6, 0x00F4, 0x00F6, 0x00F2, 0x00FB, 0x00F9,
    0x00FF, 0x00D6, 0x00DC, 0x00A2, 0x00A3, 0x00A5, 0x20A7, 0x0192,
    0x00E1, 0x00ED, 0x00F3, 0x00FA, 0x00F1, 0x00D1, 0x00AA, 0x00BA,
    0x00BF, 0x2310, 0x00AC, 0x00BD, 0x00BC, 0x00A1, 0x00AB, 0x00BB,
    0x2591, 0x2592, 0x2593, 0x2502, 0x2524, 0x2561, 0x2562, 0x2556,
    0x2555, 0x2563, 0x2551, 0x2557, 0x255D, 0x255C, 0x255B, 0x2510,
    0x2514, 0x2534, 0x252C, 0x251C, 0x2500, 0x253C, 0x255E, 0x255F,
    0x255A, 0x2554, 0x2569, 0x2566, 0x2560, 0x2550, 0x256C, 0x2567,
    0x2568, 0x2564, 0x2565, 0x2559, 0x2558, 0x2552, 0x2553, 0x256B,
    0x256A, 0x2518, 0x250C, 0x2588, 0x2584, 0x258C, 0x2590, 0x2580,
    0x03B1, 0x00DF, 0x0393, 0x03C0, 0x03A3, 0x03C3, 0x00B5, 0x03C4,
    0x03A6, 0x0398, 0x03A9, 0x03B4, 0x221E, 0x03C6, 0x03B5, 0x2229,
    0x2261, 0x00B1, 0x2265, 0x2264, 0x2320, 0x2321, 0x00F7, 0x2248,
    0x00B0, 0x2219, 0x00B7, 0x221A, 0x207F, 0x00B2, 0x25A0, 0x00A0,
};

// Wraps names in double quotes for the error messages.
QString Quoted(const QString& s) { return QLatin1Char('"') + s + QLatin1Char('"'); }

// The uncompressed bytes of one entry, read forward from the archive's stream. It checks what
// it produces against the recorded size (never more) and the CRC-32 at the end.
class TZipEntryStream : public TStream {
public:
    // An entry of unknown size may grow to maxSize, and adds what it produces to total (shared
    // with the archive object), which must stay within totalLimit.
    TZipEntryStream(TStream& archive, QString where, int64_t dataStart, const TZipHeader& header, QString name,
                    bool sizeKnown, uint64_t maxSize, std::shared_ptr<uint64_t> total, uint64_t totalLimit)
        : FArchive(archive), FInPos(dataStart), FInLeft(header.CompressedSize), FExpected(header.UncompressedSize),
          FExpectedCrc(header.CRC32), FDeflated(header.CompressionMethod == ZipMethodDeflate),
          FSizeKnown(sizeKnown), FMaxSize(maxSize), FTotal(std::move(total)), FTotalLimit(totalLimit), FName(std::move(name)),
          FWhere(std::move(where))
    {
        // Negative window bits select raw deflate data with no zlib header, which is how zip
        // stores it.
        if (FDeflated) {
            if (inflateInit2(&FZ, -MAX_WBITS) != Z_OK)
                throw EZipException(At(QStringLiteral("cannot start inflating entry %1").arg(Quoted(FName))));
            // Set only after a successful init, so the destructor never ends a state that was
            // never started.
            FZInit = true;
        }
    }
    ~TZipEntryStream() override
    {
        if (FZInit)
            inflateEnd(&FZ);
    }

    // The produced bytes are the entry's uncompressed content. Reads after Finish, or with a
    // non-positive count, return 0.
    int64_t Read(void* buffer, int64_t count) override
    {
        if (count <= 0 || FDone)
            return 0;
        // The shared total can already be past the limit, because Read adds each known size up
        // front; min keeps this subtraction from wrapping, so no room is left.
        const uint64_t totalLeft = FTotalLimit - std::min(*FTotal, FTotalLimit);
        // A known size caps output at the recorded size. Example: recorded 1000, 600 already
        // produced and count 4096 gives want 400. An open size is capped by both the entry limit
        // and what the archive total has left.
        uint64_t allowed = FSizeKnown ? FExpected - FOut : std::min(FMaxSize - FOut, totalLeft);
        int64_t want = int64_t(std::min<uint64_t>(uint64_t(count), allowed));
        int64_t got = want > 0 ? (FDeflated ? Inflate(static_cast<Bytef*>(buffer), want) : Copy(buffer, want)) : 0;
        // The CRC runs over the uncompressed bytes, in the order they are handed out.
        FCrc = crc32_z(FCrc, static_cast<const Bytef*>(buffer), size_t(got));
        FOut += uint64_t(got);
        if (!FSizeKnown)
            *FTotal += uint64_t(got); // entries of known size were counted when opened
        // The entry is finished when the recorded size is reached, when the deflate data reports
        // its end, or when stored data has no bytes left. Finish throws if size or CRC disagree.
        if ((FSizeKnown && FOut == FExpected) || FEnded || (!FDeflated && FInLeft == 0))
            Finish();
        else if (!FSizeKnown && FOut >= FMaxSize)
            throw EZipLimitExceeded(At(QStringLiteral("entry %1 grows beyond the limit of %2 bytes").arg(Quoted(FName)).arg(FMaxSize)));
        else if (!FSizeKnown && *FTotal >= FTotalLimit)
            throw EZipLimitExceeded(At(QStringLiteral("entry %1 takes the archive past its limit of %2 bytes").arg(Quoted(FName)).arg(FTotalLimit)));
        return got;
    }
    int64_t Write(const void*, int64_t) override
    {
        throw EWriteError(At(QStringLiteral("entry %1 is open for reading only").arg(Quoted(FName))));
    }
    // Only a seek to the current position succeeds, so asking for Position works but any real move
    // throws.
    int64_t Seek(int64_t offset, TSeekOrigin origin) override
    {
        int64_t target = origin == TSeekOrigin::soCurrent ? int64_t(FOut) + offset
                         : origin == TSeekOrigin::soBeginning ? offset
                                                              : Size() + offset;
        if (target != int64_t(FOut))
            throw EStreamError(At(QStringLiteral("entry %1 can only be read forward").arg(Quoted(FName))));
        return target;
    }
    // The recorded uncompressed size, which is 0 for an entry whose size is left open.
    int64_t Size() override { return int64_t(FExpected); }
    // Always throws, through Write.
    void SetSize(int64_t) override { Write(nullptr, 0); }

private:
    // The archive stream may have been moved by other readers or by the archive object since the
    // last call, so every read seeks to FInPos first.
    int64_t Copy(void* buffer, int64_t count)
    {
        int64_t n = std::min<int64_t>(count, int64_t(FInLeft));
        FArchive.SetPosition(FInPos);
        FArchive.ReadBuffer(buffer, n);
        FInPos += n;
        FInLeft -= uint64_t(n);
        return n;
    }

    // avail_out is a 32-bit uInt, so one call produces at most 1 GiB; Read's callers get a shorter
    // count and ask again.
    int64_t Inflate(Bytef* out, int64_t count)
    {
        const uInt want = uInt(std::min<int64_t>(count, 1 << 30));
        FZ.next_out = out;
        FZ.avail_out = want;
        // Loops until the caller's buffer is full or the deflate stream has ended, refilling input
        // before each inflate call.
        while (FZ.avail_out > 0 && !FEnded) {
            Fill();
            uInt before = FZ.avail_out;
            int rc = inflate(&FZ, Z_NO_FLUSH);
            if (rc == Z_STREAM_END)
                FEnded = true;
            else if (rc == Z_BUF_ERROR && FZ.avail_in == 0 && FInLeft == 0)
                throw EZipFormatError(At(QStringLiteral("entry %1 is truncated: its compressed data ends after %2 of %3 bytes")
                                          .arg(Quoted(FName)).arg(FOut + (before - FZ.avail_out)).arg(FExpected)));
            else if (rc != Z_OK && rc != Z_BUF_ERROR)
                throw EZipFormatError(At(QStringLiteral("entry %1 has damaged compressed data (%2)")
                                          .arg(Quoted(FName), QString::fromLatin1(FZ.msg ? FZ.msg : "inflate error"))));
        }
        // Bytes written into out during this call.
        return int64_t(want - FZ.avail_out);
    }

    // Refills only once zlib has used all of its input, with up to ChunkSize bytes of the entry's
    // remaining compressed data.
    void Fill()
    {
        if (FZ.avail_in > 0 || FInLeft == 0)
            return;
        int64_t n = std::min<int64_t>(ChunkSize, int64_t(FInLeft));
        FIn.resize(qsizetype(n));
        FArchive.SetPosition(FInPos);
        FArchive.ReadBuffer(FIn.data(), n);
        FInPos += n;
        FInLeft -= uint64_t(n);
        FZ.next_in = reinterpret_cast<Bytef*>(FIn.data());
        FZ.avail_in = uInt(n);
    }

    // Prefixes messages with the archive's name, as passed in by the archive object.
    QString At(const QString& what) const { return FWhere + QStringLiteral(": ") + what; }

    // The recorded size was reached (or the data ended): the compressed data must end here too,
    // and the CRC must match.
    void Finish()
    {
        // Set first, so any later Read returns 0 even when a check below throws.
        FDone = true;
        // Asks for one byte beyond the recorded size. If the deflate data still produces it, the
        // entry is longer than recorded. The probe byte goes into a local and is not counted in
        // the CRC.
        if (FDeflated && !FEnded) {
            Bytef extra;
            if (Inflate(&extra, 1) > 0)
                throw EZipFormatError(At(QStringLiteral("entry %1 holds more than its recorded %2 bytes").arg(Quoted(FName)).arg(FExpected)));
        }
        // Catches data that ended early, whether stored bytes ran out or the deflate stream ended.
        if (FSizeKnown && FOut != FExpected)
            throw EZipFormatError(At(QStringLiteral("entry %1 ends after %2 of its recorded %3 bytes").arg(Quoted(FName)).arg(FOut).arg(FExpected)));
        // The last check, run once the whole content has been produced.
        if (FCrc != FExpectedCrc)
            throw EZipFormatError(At(QStringLiteral("entry %1 is damaged: CRC-32 %2 where %3 was recorded")
                                      .arg(Quoted(FName), QString::number(FCrc, 16), QString::number(FExpectedCrc, 16))));
    }

    // Shared with the archive object and with other open entry streams.
    TStream& FArchive;
    // Absolute archive offset of the next compressed byte to read.
    int64_t FInPos;
    // Compressed bytes not yet taken from the archive.
    uint64_t FInLeft;
    uint64_t FExpected;
    uint32_t FExpectedCrc;
    bool FDeflated;
    bool FSizeKnown;
    uint64_t FMaxSize;
    // Uncompressed bytes counted for the whole archive. Entries of open size add to it as they
    // produce; the archive adds known sizes when it opens them.
    std::shared_ptr<uint64_t> FTotal;
    uint64_t FTotalLimit;
    QString FName;
    QString FWhere; // the archive, for messages
    z_stream FZ {};
    bool FZInit = false;
    bool FEnded = false;
    bool FDone = false;
    // Uncompressed bytes handed out so far; FCrc is their running CRC-32.
    uint64_t FOut = 0;
    uint32_t FCrc = 0;
    // Holds the current chunk of compressed input, which FZ.next_in points into.
    QByteArray FIn;
};

} // namespace

uint32_t DateTimeToDosDateTime(TDateTime dateTime) { return ToDos(FromDateTime(dateTime)); }

// An invalid MS-DOS value gives 0 rather than a wrong date. The stored seconds field is doubled
// back to seconds.
TDateTime DosDateTimeToDateTime(uint32_t v)
{
    if (!ValidDos(v))
        return 0;
    return ToDateTime({1980 + int(v >> 25), int(v >> 21) & 0x0F, int(v >> 16) & 0x1F, int(v >> 11) & 0x1F,
                       int(v >> 5) & 0x3F, int(v & 0x1F) * 2});
}

// Builds a 9-byte extended-timestamp block: tag, length 5, flag byte 1 meaning only the
// modification time follows, then the POSIX time. The time is clamped to the signed 32-bit range
// the block holds.
QByteArray ZipTimestampExtra(TDateTime dateTime)
{
    int64_t seconds = std::clamp<int64_t>(ToPosix(FromDateTime(dateTime)), INT32_MIN, INT32_MAX);
    QByteArray block;
    Put16(block, ExtraTimestamp);
    Put16(block, 5);
    block.append(char(1)); // modification time present
    Put32(block, uint32_t(int32_t(seconds)));
    return block;
}

// One character per byte: bytes below 0x80 map to themselves and the rest go through the table.
QString DecodeCp437(const QByteArray& bytes)
{
    QString out(bytes.size(), Qt::Uninitialized);
    for (qsizetype i = 0; i < bytes.size(); ++i) {
        uint8_t c = uint8_t(bytes[i]);
        out[i] = QChar(c < 0x80 ? char16_t(c) : Cp437High[c - 0x80]);
    }
    return out;
}

// Characters below 0x80 pass through. Any other character is searched for in the table and becomes
// '?' when absent; a character outside the BMP is two UTF-16 units, so it gives two question
// marks.
QByteArray EncodeCp437(const QString& text)
{
    QByteArray out;
    out.reserve(text.size());
    for (QChar ch : text) {
        char16_t u = ch.unicode();
        if (u < 0x80) {
            out.append(char(u));
            continue;
        }
        const char16_t* hit = std::find(std::begin(Cp437High), std::end(Cp437High), u);
        out.append(hit == std::end(Cp437High) ? '?' : char(0x80 + (hit - std::begin(Cp437High))));
    }
    return out;
}

// Backslashes become slashes first, so a name such as "a\..\b" is caught by the ".." check. The
// checks run in order and the first failing one names the reason in the exception.
QString ZipEntryTargetPath(const QString& folder, const QString& entryName)
{
    QString name = entryName;
    name.replace(QLatin1Char('\\'), QLatin1Char('/'));
    QString why;
    if (name.isEmpty())
        why = QStringLiteral("it is empty");
    else if (name.contains(QChar(0)))
        why = QStringLiteral("it holds a NUL character");
    else if (name.startsWith(QLatin1Char('/')))
        why = QStringLiteral("it is an absolute path");
    else if (name.size() >= 2 && name[1] == QLatin1Char(':') && name[0].isLetter())
        why = QStringLiteral("it starts with a drive letter");
    else if (name.split(QLatin1Char('/')).contains(QStringLiteral("..")))
        why = QStringLiteral("it holds a \"..\" part");
    if (!why.isEmpty())
        throw EZipUnsafeName(QStringLiteral("Refused zip entry %1: %2, so it would be written outside the folder %3")
                                 .arg(Quoted(entryName), why, Quoted(folder)));
    // cleanPath collapses repeated slashes and "." parts. Example: folder "/tmp/out" and entry
    // "dir\f.txt" give "/tmp/out/dir/f.txt".
    return QDir::cleanPath(folder + QLatin1Char('/') + name);
}

TZipFile::TZipFile() = default;

// Close may write the central directory and throw. A destructor must not let that escape, so the
// error is only logged.
TZipFile::~TZipFile()
{
    try {
        Close();
    } catch (const std::exception& e) {
        qWarning("Closing a zip archive failed: %s", e.what());
    }
}

// Any archive already open is closed first, and its directory is written if needed.
void TZipFile::Open(const QString& fileName, TZipMode mode)
{
    Close();
    uint16_t fileMode = 0;
    switch (mode) {
    case TZipMode::zmRead: fileMode = fmOpenRead | fmShareDenyWrite; break;
    case TZipMode::zmReadWrite: fileMode = fmOpenReadWrite | fmShareDenyWrite; break;
    case TZipMode::zmWrite: fileMode = fmCreate | fmShareDenyWrite; break;
    // The closed mode is refused before any file is opened or created.
    case TZipMode::zmClosed: throw EZipException(QStringLiteral("Invalid zip file open mode for %1").arg(Quoted(fileName)));
    }
    auto stream = std::make_unique<TFileStream>(fileName, fileMode);
    // Named before the central directory is read: its errors name the file the user opened.
    OpenStream(stream.get(), mode, fileName);
    // The file stream is owned only once opening succeeded; if OpenStream throws, the unique_ptr
    // frees the file instead.
    FOwnedStream = std::move(stream);
}

// The caller keeps ownership of the stream and must keep it alive until Close.
void TZipFile::Open(TStream* stream, TZipMode mode)
{
    Close();
    OpenStream(stream, mode, QStringLiteral("stream"));
}

// Both Open overloads call Close first, so FMode is closed here and stays closed if this throws,
// because FMode is set only at the end.
void TZipFile::OpenStream(TStream* stream, TZipMode mode, const QString& archiveName)
{
    if (mode == TZipMode::zmClosed)
        throw EZipException(QStringLiteral("Invalid zip file open mode"));
    if (!stream)
        throw EZipException(QStringLiteral("No stream to open as a zip archive"));
    FStream = stream;
    FArchiveName = archiveName;
    FWriteAtNext = false;
    // A new counter: entry streams still open on the old archive keep theirs.
    FTotalRead = std::make_shared<uint64_t>(0);
    try {
        if (mode == TZipMode::zmWrite) {
            // Writing starts at the stream's current position, so an archive can follow other data
            // already in the stream.
            FStartOffset = FNextOffset = stream->Position();
            FModified = true;
        } else {
            ReadCentralDirectory();
            FModified = false;
        }
    } catch (...) {
        FStream = nullptr;
        FFiles.clear();
        FNames.clear();
        throw;
    }
    FMode = mode;
}

// Closing a closed archive does nothing.
void TZipFile::Close()
{
    if (FMode == TZipMode::zmClosed)
        return;
    // Write mode always gets a central directory. Read/write mode gets one only when Add has
    // changed something.
    bool write = FMode == TZipMode::zmWrite || (FMode == TZipMode::zmReadWrite && FModified);
    // Resetting runs whether writing succeeds or throws, so even a failed Close leaves the archive
    // closed, and any owned file is freed.
    auto reset = [this] {
        FMode = TZipMode::zmClosed;
        FStream = nullptr;
        FOwnedStream.reset();
        FFiles.clear();
        FNames.clear();
        FModified = false;
        FWriteAtNext = false;
    };
    try {
        if (write)
            WriteCentralDirectory();
    } catch (...) {
        reset();
        throw;
    }
    reset();
}

QString TZipFile::Where() const { return FArchiveName.isEmpty() ? QStringLiteral("the zip archive") : Quoted(FArchiveName); }

void TZipFile::CheckOpen() const
{
    if (FMode == TZipMode::zmClosed)
        throw EZipException(QStringLiteral("No zip archive is open"));
}

// For an empty archive the message reads "0..-1".
void TZipFile::CheckIndex(int index) const
{
    CheckOpen();
    if (index < 0 || size_t(index) >= FFiles.size())
        throw EZipException(QStringLiteral("%1: zip entry index %2 out of range (0..%3)").arg(Where()).arg(index).arg(qsizetype(FFiles.size()) - 1));
}

int TZipFile::FileCount() const
{
    CheckOpen();
    return int(FFiles.size());
}

QString TZipFile::FileName(int index) const
{
    CheckIndex(index);
    return FNames[size_t(index)];
}

QStringList TZipFile::FileNames() const
{
    CheckOpen();
    return QStringList(FNames.begin(), FNames.end());
}

QString TZipFile::FileComment(int index) const
{
    CheckIndex(index);
    const TZipHeader& h = FFiles[size_t(index)];
    return DecodeText(h.FileComment, h.Flag);
}

const TZipHeader& TZipFile::FileInfo(int index) const
{
    CheckIndex(index);
    return FFiles[size_t(index)];
}

// Lengths are compared first. Only ASCII letters are folded, so "Readme.TXT" finds "README.txt"
// but accented letters must match exactly. With duplicate names the first entry wins.
int TZipFile::IndexOf(const QString& name) const
{
    CheckOpen();
    auto asciiLower = [](char16_t c) { return c >= u'A' && c <= u'Z' ? char16_t(c + 32) : c; };
    for (size_t i = 0; i < FNames.size(); ++i) {
        const QString& n = FNames[i];
        if (n.size() != name.size())
            continue;
        bool same = true;
        for (qsizetype k = 0; k < n.size() && same; ++k)
            same = asciiLower(n[k].unicode()) == asciiLower(name[k].unicode());
        if (same)
            return int(i);
    }
    return -1;
}

// Normalises the date field to MS-DOS form. Values below Posix1980, the POSIX time of 1980-01-01
// UTC, cannot be POSIX times from this program and are returned unchanged.
uint32_t TZipFile::DosDateTime(int index) const
{
    const TZipHeader& h = FileInfo(index);
    uint32_t raw = h.ModifiedDateTime;
    constexpr uint32_t Posix1980 = 315532800;
    // A raw value counts as an old POSIX time when the entry has the old entries' marks, or when
    // it is no valid MS-DOS value at all.
    if (raw >= Posix1980 && (LooksLikeOldPosixEntry(h) || !ValidDos(raw)))
        return ToDos(FromPosix(int64_t(raw)));
    return raw;
}

// The MS-DOS time is the base result; an extended timestamp replaces it only when the two agree.
TDateTime TZipFile::ModifiedDateTime(int index) const
{
    const TZipHeader& h = FileInfo(index);
    TDateTime dos = DosDateTimeToDateTime(DosDateTime(index));
    QByteArray ut = FindExtra(h.ExtraField, ExtraTimestamp);
    // Bit 0 of the flag byte says a modification time follows. The int32_t cast lets times before
    // 1970 come out negative.
    if (ut.size() >= 5 && (ut[0] & 1)) {
        TDateTime exact = ToDateTime(FromPosix(int64_t(int32_t(Get32(ut.constData() + 1)))));
        // MS-DOS times have 2-second steps, so a timestamp within 2.5 seconds describes the same
        // moment with full precision. One further away, for example from another tool that changed
        // the MS-DOS field, is ignored.
        if (std::abs(exact - dos) <= 2.5 / SecondsPerDay)
            return exact;
    }
    return dos;
}

// Without UTF-8 support names are written as code page 437, and characters it lacks become '?'.
QByteArray TZipFile::EncodeName(const QString& name) const { return FUTF8Support ? name.toUtf8() : EncodeCp437(name); }

// The UTF-8 flag decides first. Without the flag, and when UTF-8 support is on, a strict UTF-8
// decode is tried and any invalid sequence falls back to code page 437. Example: a lone byte 0x81
// is not valid UTF-8, so it decodes through the table.
QString TZipFile::DecodeText(const QByteArray& bytes, uint16_t flag) const
{
    if (flag & ZipFlagUtf8)
        return QString::fromUtf8(bytes);
    if (FUTF8Support) {
        QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
        QString text = decoder(bytes);
        if (!decoder.hasError())
            return text;
    }
    return DecodeCp437(bytes);
}

QString TZipFile::DecodeName(const TZipHeader& header) const { return DecodeText(header.FileName, header.Flag); }

void TZipFile::ReadCentralDirectory()
{
    TStream& s = *FStream;
    const int64_t size = s.Size();
    // Even an empty archive needs its 22-byte end record.
    if (size < EndSize)
        throw EZipFormatError(QStringLiteral("%1 is not a zip archive: %2 bytes are too few").arg(Where()).arg(size));

    // The end record is within the last 22 + 65535 bytes (its comment is at most 65535 bytes).
    const int64_t tailSize = std::min<int64_t>(size, EndSize + Max16);
    // The tail is read once and searched in memory, from the last place an end record can start
    // backwards.
    s.SetPosition(size - tailSize);
    const QByteArray tail = s.ReadBytes(tailSize);
    int64_t endInTail = -1;
    for (int64_t i = tailSize - EndSize; i >= 0; --i) {
        const char* p = tail.constData() + i;
        // The first hit whose comment length fits inside the tail is used. Example: a 100-byte
        // archive with no comment finds its record at 78, since 78 + 22 + 0 <= 100.
        if (Get32(p) == SigEnd && i + EndSize + Get16(p + 20) <= tailSize) {
            endInTail = i;
            break;
        }
    }
    if (endInTail < 0)
        throw EZipFormatError(QStringLiteral("%1 is not a zip archive: no end of central directory record").arg(Where()));
    const int64_t endPos = size - tailSize + endInTail;
    const char* e = tail.constData() + endInTail;
    // End record fields: this disk's number at 4, the directory's disk at 6, the total entry count
    // at 10, the directory size at 12 and its offset at 16.
    uint32_t disk = Get16(e + 4), cdDisk = Get16(e + 6);
    uint64_t count = Get16(e + 10), cdSize = Get32(e + 12), cdOffset = Get32(e + 16);
    // The directory is taken to end right before the record that describes it; the zip64 branch
    // moves this to the zip64 end record.
    int64_t cdEnd = endPos;

    // A zip64 locator right before the end record points at the zip64 end record.
    if (endPos >= End64LocatorSize + End64Size) {
        s.SetPosition(endPos - End64LocatorSize);
        const QByteArray loc = s.ReadBytes(End64LocatorSize);
        if (Get32(loc.constData()) == SigEnd64Locator) {
            uint64_t end64 = Get64(loc.constData() + 8);
            // The recorded offset must leave room for the record before the locator.
            if (end64 > uint64_t(endPos - End64LocatorSize - End64Size))
                throw EZipFormatError(QStringLiteral("%1: the zip64 end record offset %2 lies outside the archive").arg(Where()).arg(end64));
            // Archives with bytes in front point before the record's real place: find it.
            int64_t end64Pos = endPos - End64LocatorSize - End64Size;
            s.SetPosition(int64_t(end64));
            QByteArray rec = s.ReadBytes(End64Size);
            if (Get32(rec.constData()) == SigEnd64)
                end64Pos = int64_t(end64);
            else {
                // No signature at the recorded offset: the record is read from just before the
                // locator instead, and its signature is checked next.
                s.SetPosition(end64Pos);
                rec = s.ReadBytes(End64Size);
            }
            const char* r = rec.constData();
            if (Get32(r) != SigEnd64)
                throw EZipFormatError(QStringLiteral("%1: the zip64 end of central directory record is missing").arg(Where()));
            // The zip64 record's wider fields replace the end record's ones, even where those were
            // not at their maximum.
            disk = Get32(r + 16);
            cdDisk = Get32(r + 20);
            count = Get64(r + 32);
            cdSize = Get64(r + 40);
            cdOffset = Get64(r + 48);
            cdEnd = end64Pos;
        }
    }
    if (disk != 0 || cdDisk != 0)
        throw EZipFormatError(QStringLiteral("%1 is part of a split archive, which is not supported").arg(Where()));
    // The directory must end no later than cdEnd; the comparison is written as a subtraction so
    // huge values cannot wrap.
    if (cdSize > uint64_t(cdEnd) || cdOffset > uint64_t(cdEnd) - cdSize)
        throw EZipFormatError(QStringLiteral("%1: the central directory (offset %2, %3 bytes) runs past its end record at %4")
                                  .arg(Where()).arg(cdOffset).arg(cdSize).arg(cdEnd));
    // Each entry takes at least 46 bytes, which caps the count before the vectors reserve space.
    // Example: 460 bytes allow at most 10 entries.
    if (count > cdSize / CentralHeaderSize)
        throw EZipFormatError(QStringLiteral("%1: %2 entries cannot fit in a central directory of %3 bytes")
                                  .arg(Where()).arg(count).arg(cdSize));
    const int64_t cdStart = cdEnd - int64_t(cdSize);
    // Positive when bytes precede the archive. Example: offset 1000 recorded and found at 1512
    // gives shift 512, which is added to every local header offset below.
    const int64_t shift = cdStart - int64_t(cdOffset); // bytes in front of the archive

    s.SetPosition(cdStart);
    const QByteArray cd = s.ReadBytes(int64_t(cdSize));
    std::vector<TZipHeader> files;
    std::vector<QString> names;
    files.reserve(size_t(count));
    names.reserve(size_t(count));
    qsizetype p = 0;
    for (uint64_t i = 0; i < count; ++i) {
        const char* c = cd.constData() + p;
        // Each entry is bounds-checked before its fields are read, so a short or damaged directory
        // throws instead of reading past cd.
        if (p + CentralHeaderSize > cd.size() || Get32(c) != SigCentral)
            throw EZipFormatError(QStringLiteral("%1: central directory entry %2 at offset %3 is damaged")
                                      .arg(Where()).arg(i).arg(cdStart + p));
        // Lengths of the entry's name, extra field and comment, which follow its fixed 46 bytes.
        const qsizetype n = Get16(c + 28), m = Get16(c + 30), k = Get16(c + 32);
        if (p + CentralHeaderSize + n + m + k > cd.size())
            throw EZipFormatError(QStringLiteral("%1: central directory entry %2 at offset %3 runs past the directory")
                                      .arg(Where()).arg(i).arg(cdStart + p));
        TZipHeader h;
        h.MadeByVersion = Get16(c + 4);
        h.RequiredVersion = Get16(c + 6);
        h.Flag = Get16(c + 8);
        h.CompressionMethod = Get16(c + 10);
        h.ModifiedDateTime = Get32(c + 12);
        h.CRC32 = Get32(c + 16);
        h.CompressedSize = Get32(c + 20);
        h.UncompressedSize = Get32(c + 24);
        uint32_t entryDisk = Get16(c + 34);
        h.InternalAttributes = Get16(c + 36);
        h.ExternalAttributes = Get32(c + 38);
        h.LocalHeaderOffset = Get32(c + 42);
        h.FileName = cd.mid(p + CentralHeaderSize, n);
        h.ExtraField = cd.mid(p + CentralHeaderSize + n, m);
        h.FileComment = cd.mid(p + CentralHeaderSize + n + m, k);
        p += CentralHeaderSize + n + m + k;

        QString name = DecodeName(h);
        auto fail = [&](const QString& what) {
            return EZipFormatError(QStringLiteral("%1: entry %2 %3").arg(Where(), Quoted(name), what));
        };
        // Fields at their maximum are in the zip64 extra block, in this order.
        QByteArray z64 = FindExtra(h.ExtraField, ExtraZip64);
        qsizetype zp = 0;
        auto wide = [&](uint64_t& field) {
            if (zp + 8 > z64.size())
                throw fail(QStringLiteral("lacks the zip64 sizes its header announces"));
            field = Get64(z64.constData() + zp);
            zp += 8;
        };
        if (h.UncompressedSize == Max32)
            wide(h.UncompressedSize);
        if (h.CompressedSize == Max32)
            wide(h.CompressedSize);
        if (h.LocalHeaderOffset == Max32)
            wide(h.LocalHeaderOffset);
        // The zip64 disk number is optional, so a missing one leaves the 0xFFFF value, which then
        // fails the next check.
        if (entryDisk == Max16 && zp + 4 <= z64.size())
            entryDisk = Get32(z64.constData() + zp);
        if (entryDisk != 0)
            throw fail(QStringLiteral("lies on another disk of a split archive"));
        // Checked against the recorded directory offset before the shift is added, so the addition
        // cannot pass the directory.
        if (h.LocalHeaderOffset > uint64_t(cdStart - shift))
            throw fail(QStringLiteral("starts at offset %1, beyond the entry data").arg(h.LocalHeaderOffset));
        h.LocalHeaderOffset += uint64_t(shift);
        const uint64_t room = uint64_t(cdStart) - h.LocalHeaderOffset;
        // The local header, the name and the compressed data must fit before the directory. The
        // local extra length is only known when the entry is opened, so Read checks it again.
        if (room < uint64_t(LocalHeaderSize + n) || h.CompressedSize > room - LocalHeaderSize - n)
            throw fail(QStringLiteral("at offset %1 with %2 compressed bytes runs into the central directory at %3")
                           .arg(h.LocalHeaderOffset).arg(h.CompressedSize).arg(cdStart));
        files.push_back(std::move(h));
        names.push_back(std::move(name));
    }

    // Entries that share data would let a small archive expand many times over.
    std::vector<size_t> order(files.size());
    std::iota(order.begin(), order.end(), size_t(0));
    std::sort(order.begin(), order.end(), [&](size_t a, size_t b) { return files[a].LocalHeaderOffset < files[b].LocalHeaderOffset; });
    for (size_t i = 1; i < order.size(); ++i) {
        const TZipHeader& a = files[order[i - 1]];
        const TZipHeader& b = files[order[i]];
        if (a.LocalHeaderOffset + LocalHeaderSize + uint64_t(a.FileName.size()) + a.CompressedSize > b.LocalHeaderOffset)
            throw EZipFormatError(QStringLiteral("%1: entries %2 and %3 overlap").arg(Where(), Quoted(names[order[i - 1]]), Quoted(names[order[i]])));
    }

    // The archive's state changes only after every check has passed.
    FFiles = std::move(files);
    FNames = std::move(names);
    FCentralStart = cdStart;
    // FStartOffset records the shift of the bytes in front of the archive.
    FStartOffset = shift;
    // In read/write mode new entries start where the old directory was and overwrite it; Close
    // then writes a new one after them.
    FNextOffset = cdStart;
}

std::unique_ptr<TStream> TZipFile::Read(const QString& name, TZipHeader& localHeader)
{
    // Looked up through IndexOf, so the match ignores ASCII case.
    int index = IndexOf(name);
    if (index < 0)
        throw EZipException(QStringLiteral("%1 holds no entry %2").arg(Where(), Quoted(name)));
    return Read(index, localHeader);
}

std::unique_ptr<TStream> TZipFile::Read(int index, TZipHeader& localHeader)
{
    CheckIndex(index);
    // In write mode the stream holds no finished directory to read entries back from.
    if (FMode == TZipMode::zmWrite)
        throw EZipException(QStringLiteral("%1 is open for writing only").arg(Where()));
    const TZipHeader& h = FFiles[size_t(index)];
    const QString& name = FNames[size_t(index)];
    auto fail = [&](const QString& what) { return EZipFormatError(QStringLiteral("%1: entry %2 %3").arg(Where(), Quoted(name), what)); };

    // Bit 0 of the general-purpose flag marks encrypted data.
    if (h.Flag & 0x0001)
        throw fail(QStringLiteral("is encrypted, which is not supported"));
    if (h.CompressionMethod != ZipMethodStored && h.CompressionMethod != ZipMethodDeflate)
        throw fail(QStringLiteral("uses compression method %1; only stored (0) and deflate (8) are supported").arg(h.CompressionMethod));
    if (h.CompressionMethod == ZipMethodStored && h.CompressedSize != h.UncompressedSize)
        throw fail(QStringLiteral("is stored but records %1 compressed and %2 uncompressed bytes").arg(h.CompressedSize).arg(h.UncompressedSize));
    if (h.UncompressedSize > FLimits.MaxEntrySize)
        throw EZipLimitExceeded(QStringLiteral("%1: entry %2 would expand to %3 bytes, more than the limit of %4")
                                    .arg(Where(), Quoted(name)).arg(h.UncompressedSize).arg(FLimits.MaxEntrySize));
    // The ratio is checked only above RatioCheckAbove bytes; the divisor is at least 1, so an
    // entry with no compressed bytes is measured as if it had one.
    if (h.UncompressedSize > FLimits.RatioCheckAbove && h.UncompressedSize / std::max<uint64_t>(h.CompressedSize, 1) > FLimits.MaxRatio)
        throw EZipLimitExceeded(QStringLiteral("%1: entry %2 would expand %3 bytes to %4, more than %5 times")
                                    .arg(Where(), Quoted(name)).arg(h.CompressedSize).arg(h.UncompressedSize).arg(FLimits.MaxRatio));
    // The recorded size is counted against the total before the entry is opened, so an archive of
    // many entries reaches its limit at open time, not during reading.
    if (*FTotalRead + h.UncompressedSize > FLimits.MaxTotalSize)
        throw EZipLimitExceeded(QStringLiteral("%1: reading entry %2 would take the archive past its limit of %3 bytes")
                                    .arg(Where(), Quoted(name)).arg(FLimits.MaxTotalSize));

    FWriteAtNext = false; // reading moves the stream away from where the next entry goes
    FStream->SetPosition(int64_t(h.LocalHeaderOffset));
    const QByteArray lh = FStream->ReadBytes(LocalHeaderSize);
    const char* l = lh.constData();
    if (Get32(l) != SigLocal)
        throw fail(QStringLiteral("has no local header at offset %1").arg(h.LocalHeaderOffset));
    // Fields sit at their local header offsets; only the central offset is carried over, and the
    // central header stays the one used for sizes and CRC.
    localHeader = TZipHeader {};
    localHeader.RequiredVersion = Get16(l + 4);
    localHeader.Flag = Get16(l + 6);
    localHeader.CompressionMethod = Get16(l + 8);
    localHeader.ModifiedDateTime = Get32(l + 10);
    localHeader.CRC32 = Get32(l + 14);
    localHeader.CompressedSize = Get32(l + 18);
    localHeader.UncompressedSize = Get32(l + 22);
    localHeader.LocalHeaderOffset = h.LocalHeaderOffset;
    // The local name and extra lengths can differ from the central ones, and the data starts after
    // the local ones.
    const int64_t n = Get16(l + 26), m = Get16(l + 28);
    const int64_t dataStart = int64_t(h.LocalHeaderOffset) + LocalHeaderSize + n + m;
    if (dataStart > FCentralStart || h.CompressedSize > uint64_t(FCentralStart - dataStart))
        throw fail(QStringLiteral("data at offset %1 with %2 bytes runs into the central directory").arg(dataStart).arg(h.CompressedSize));
    // Name and extra field are read for the caller. The entry stream repositions itself, so where
    // the stream is left does not matter.
    localHeader.FileName = FStream->ReadBytes(n);
    localHeader.ExtraField = FStream->ReadBytes(m);

    // A central size of 0 with the data-descriptor flag leaves the size open: read to the end.
    const bool sizeKnown = !(h.UncompressedSize == 0 && (localHeader.Flag & ZipFlagDataDescriptor));
    // Such an entry may grow as far as the ratio check lets an entry of its compressed size, and
    // what it produces is counted as it is read.
    uint64_t maxSize = FLimits.MaxEntrySize;
    if (!sizeKnown) {
        // The largest size that still passes the ratio check, since integer division floors.
        // Example: MaxRatio 100 and 10 compressed bytes give 1009, as 1009 / 10 = 100 passes and
        // 1010 / 10 = 101 fails. An overflowing product saturates at UINT64_MAX.
        const uint64_t ratioCap = h.CompressedSize == 0 ? 0
                                  : h.CompressedSize > UINT64_MAX / (uint64_t(FLimits.MaxRatio) + 1)
                                      ? UINT64_MAX
                                      : (uint64_t(FLimits.MaxRatio) + 1) * h.CompressedSize - 1;
        // Never below RatioCheckAbove, where no ratio is checked, and never above MaxEntrySize.
        // With no compressed bytes only RatioCheckAbove is left.
        maxSize = std::min(maxSize, std::max(FLimits.RatioCheckAbove, ratioCap));
    }
    *FTotalRead += h.UncompressedSize;
    // The stream refers to FStream, so it must be read before the archive is closed or another
    // entry is read from it.
    return std::make_unique<TZipEntryStream>(*FStream, Where(), dataStart, h, name, sizeKnown, maxSize, FTotalRead,
                                             FLimits.MaxTotalSize);
}

// The deflate state and the buffers of one archive, made by its first deflated entry and reset
// for each further one: a fresh state and fresh 256 KiB buffers per entry cost more than
// compressing a small file does.
struct TZipFile::TDeflater {
    // One raw-deflate state reused across entries, plus input and output buffers that Add also
    // uses for stored entries.
    z_stream Z {};
    bool Ready = false;
    QByteArray In, Out;

    ~TDeflater()
    {
        if (Ready)
            deflateEnd(&Z);
    }
    // False when zlib cannot start (out of memory).
    bool Start()
    {
        // A reset keeps the allocated state and only clears the compression history.
        if (Ready)
            return deflateReset(&Z) == Z_OK;
        Z = z_stream {};
        // Negative window bits give raw deflate data without a zlib header, as zip needs; 8 is
        // zlib's default memory level.
        Ready = deflateInit2(&Z, Z_DEFAULT_COMPRESSION, Z_DEFLATED, -MAX_WBITS, 8, Z_DEFAULT_STRATEGY) == Z_OK;
        return Ready;
    }
    // Grows a buffer to at least size bytes; it never shrinks while the archive is written.
    static char* Room(QByteArray& buffer, int64_t size)
    {
        if (buffer.size() < size)
            buffer.resize(qsizetype(size));
        return buffer.data();
    }
};

// Adds count bytes of data, starting at position, as the next entry. The header supplies name,
// method, time, flags and attributes; sizes, CRC and offset are filled in here.
void TZipFile::Add(TStream& data, int64_t position, int64_t count, const TZipHeader& header)
{
    CheckOpen();
    if (FMode == TZipMode::zmRead)
        throw EZipException(QStringLiteral("%1 is open for reading only").arg(Where()));
    const QString name = DecodeName(header);
    if (header.CompressionMethod != ZipMethodStored && header.CompressionMethod != ZipMethodDeflate)
        throw EZipException(QStringLiteral("Cannot add %1 to %2 with compression method %3").arg(Quoted(name), Where()).arg(header.CompressionMethod));
    // The extra field's limit leaves room for the zip64 block, at most 28 bytes, that
    // WriteCentralDirectory may add in front of it.
    if (header.FileName.size() > Max16 || header.ExtraField.size() > Max16 - 32 || header.FileComment.size() > Max16)
        throw EZipException(QStringLiteral("Cannot add %1 to %2: its name, extra field or comment is too long").arg(Quoted(name), Where()));
    // Written with subtractions, so position + count cannot overflow before the check.
    if (position < 0 || count < 0 || position > data.Size() || count > data.Size() - position)
        throw EReadError(QStringLiteral("Cannot add %1 to %2: bytes %3..%4 lie outside the stream of %5 bytes")
                             .arg(Quoted(name), Where()).arg(position).arg(position + count).arg(data.Size()));
    // The local header stores 32-bit sizes and Add writes no zip64 local block, so entries of 4
    // GiB and more are refused.
    if (uint64_t(count) >= Max32)
        throw EZipException(QStringLiteral("Cannot add %1 to %2: entries of 4 GiB and more are not supported").arg(Quoted(name), Where()));

    TZipHeader h = header;
    // A made-by version of 0 means unset and becomes 20.
    h.MadeByVersion = h.MadeByVersion ? h.MadeByVersion : 20; // MS-DOS attributes, version 2.0
    h.RequiredVersion = std::max<uint16_t>(h.RequiredVersion, 20);
    // Sizes and CRC go into the local header itself, so the data-descriptor flag is cleared.
    h.Flag &= uint16_t(~ZipFlagDataDescriptor);
    h.LocalHeaderOffset = uint64_t(FNextOffset);
    h.UncompressedSize = uint64_t(count);
    const bool deflated = h.CompressionMethod == ZipMethodDeflate;
    if (!FDeflater)
        FDeflater = std::make_unique<TDeflater>();
    TDeflater& d = *FDeflater;
    if (deflated && !d.Start())
        throw EZipException(QStringLiteral("Cannot start deflating %1 for %2").arg(Quoted(name), Where()));
    z_stream& z = d.Z;

    TStream& out = *FStream;
    const int64_t start = FNextOffset;
    const int64_t headerSize = LocalHeaderSize + h.FileName.size() + h.ExtraField.size();
    // Writes the local header at the front of the output buffer.
    auto putLocalHeader = [&](char* at) {
        QByteArray lh;
        lh.reserve(qsizetype(headerSize));
        Put32(lh, SigLocal);
        Put16(lh, h.RequiredVersion);
        Put16(lh, h.Flag);
        Put16(lh, h.CompressionMethod);
        Put32(lh, h.ModifiedDateTime);
        Put32(lh, h.CRC32);
        Put32(lh, uint32_t(h.CompressedSize));
        Put32(lh, uint32_t(h.UncompressedSize));
        Put16(lh, uint16_t(h.FileName.size()));
        Put16(lh, uint16_t(h.ExtraField.size()));
        lh.append(h.FileName).append(h.ExtraField);
        std::memcpy(at, lh.constData(), size_t(lh.size()));
    };
    try {
        // A stream of the caller's may have been moved by the caller between two entries.
        if (!(FWriteAtNext && FOwnedStream))
            out.SetPosition(start);
        // Cleared until the entry is complete, so a throw cannot leave a stale promise of where
        // the stream stands.
        FWriteAtNext = false; // until this entry is complete
        uLong crc = crc32_z(0, nullptr, 0);
        uint64_t written = 0;
        data.SetPosition(position);
        if (count <= ChunkSize) {
            // A small entry is compressed whole in memory and written once, header included, with
            // its CRC and sizes known: no going back to patch the header.
            char* in = TDeflater::Room(d.In, count);
            data.ReadBuffer(in, count);
            crc = crc32_z(crc, reinterpret_cast<const Bytef*>(in), size_t(count));
            // deflateBound is the largest output deflate can make from count bytes, so the single
            // Z_FINISH call below always completes when zlib works.
            const int64_t bound = deflated ? int64_t(deflateBound(&z, uLong(count))) : count;
            // The header is written in front of the compressed data in the same buffer, so a small
            // entry costs one write.
            char* buf = TDeflater::Room(d.Out, headerSize + bound);
            if (deflated) {
                z.next_in = reinterpret_cast<Bytef*>(in);
                z.avail_in = uInt(count);
                z.next_out = reinterpret_cast<Bytef*>(buf + headerSize);
                z.avail_out = uInt(bound);
                if (deflate(&z, Z_FINISH) != Z_STREAM_END)
                    throw EZipException(QStringLiteral("Cannot deflate %1 for %2").arg(Quoted(name), Where()));
                written = uint64_t(bound) - z.avail_out;
            } else {
                std::memcpy(buf + headerSize, in, size_t(count));
                written = uint64_t(count);
            }
            h.CRC32 = uint32_t(crc);
            h.CompressedSize = written;
            putLocalHeader(buf);
            out.WriteBuffer(buf, headerSize + int64_t(written));
        } else {
            // A large one streams through the buffers; its header is patched afterwards.
            char* in = TDeflater::Room(d.In, ChunkSize);
            // At least headerSize bytes, so a header longer than a chunk still fits in the buffer.
            char* buf = TDeflater::Room(d.Out, std::max<int64_t>(ChunkSize, headerSize));
            putLocalHeader(buf); // CRC and sizes 0 for now
            out.WriteBuffer(buf, headerSize);
            int64_t left = count;
            while (left > 0) {
                const int64_t n = std::min<int64_t>(left, ChunkSize);
                data.ReadBuffer(in, n);
                crc = crc32_z(crc, reinterpret_cast<const Bytef*>(in), size_t(n));
                left -= n;
                if (!deflated) {
                    out.WriteBuffer(in, n);
                    written += uint64_t(n);
                    continue;
                }
                // Only the last chunk finishes the deflate stream; earlier ones may leave output
                // pending inside zlib.
                const int flush = left == 0 ? Z_FINISH : Z_NO_FLUSH;
                z.next_in = reinterpret_cast<Bytef*>(in);
                z.avail_in = uInt(n);
                // A completely filled output buffer means deflate may have more to give, so the
                // loop drains until it leaves room.
                do {
                    z.next_out = reinterpret_cast<Bytef*>(buf);
                    z.avail_out = uInt(ChunkSize);
                    deflate(&z, flush);
                    const int64_t produced = ChunkSize - z.avail_out;
                    out.WriteBuffer(buf, produced);
                    written += uint64_t(produced);
                } while (z.avail_out == 0);
            }
            // Checked after the data is written; the catch below puts the stream back at the
            // entry's start.
            if (written >= Max32)
                throw EZipException(QStringLiteral("Cannot add %1 to %2: its compressed data reaches 4 GiB").arg(Quoted(name), Where()));
            h.CRC32 = uint32_t(crc);
            h.CompressedSize = written;
            // CRC, compressed size and uncompressed size sit at offsets 14, 18 and 22 of the local
            // header, so one 12-byte write patches all three.
            QByteArray fix;
            Put32(fix, h.CRC32);
            Put32(fix, uint32_t(h.CompressedSize));
            Put32(fix, uint32_t(h.UncompressedSize));
            out.SetPosition(start + 14);
            out.WriteBytes(fix);
            // Back to the end of the data, where the next entry or the directory goes.
            out.SetPosition(start + headerSize + int64_t(written));
        }
        const int64_t end = start + headerSize + int64_t(written);
        FNextOffset = end;
        FWriteAtNext = true;
        // Raises the bound that Read checks entries against, so entries added in read/write mode
        // can be opened.
        FCentralStart = std::max(FCentralStart, end); // entries added in read/write mode can be read back
    } catch (...) {
        // The next entry or the central directory overwrites what was written; Close trims the rest.
        out.SetPosition(start);
        // The stream stands at start, which equals FNextOffset, so the next entry overwrites the
        // failed one without moving the stream.
        FWriteAtNext = true;
        throw;
    }
    // The entry joins the lists only once all of it is written.
    FFiles.push_back(std::move(h));
    FNames.push_back(name);
    FModified = true;
}

void TZipFile::WriteCentralDirectory()
{
    TStream& out = *FStream;
    QByteArray cd;
    for (const TZipHeader& h : FFiles) {
        // Only fields that do not fit in 32 bits go into the zip64 block, in the order the reader
        // expects.
        QByteArray z64;
        if (h.UncompressedSize >= Max32)
            Put64(z64, h.UncompressedSize);
        if (h.CompressedSize >= Max32)
            Put64(z64, h.CompressedSize);
        if (h.LocalHeaderOffset >= Max32)
            Put64(z64, h.LocalHeaderOffset);
        // Any zip64 block an entry had when read in is dropped, so only the block built here can
        // appear.
        QByteArray extra = WithoutExtra(h.ExtraField, ExtraZip64);
        if (!z64.isEmpty()) {
            QByteArray block;
            Put16(block, ExtraZip64);
            Put16(block, uint16_t(z64.size()));
            extra.prepend(block + z64);
        }
        if (extra.size() > Max16)
            throw EZipException(QStringLiteral("%1: the extra field of %2 is too long").arg(Where(), Quoted(DecodeName(h))));
        Put32(cd, SigCentral);
        Put16(cd, h.MadeByVersion);
        // Version 45 is written as the version needed whenever a zip64 block is present.
        Put16(cd, z64.isEmpty() ? h.RequiredVersion : std::max<uint16_t>(h.RequiredVersion, 45));
        Put16(cd, h.Flag);
        Put16(cd, h.CompressionMethod);
        Put32(cd, h.ModifiedDateTime);
        Put32(cd, h.CRC32);
        // A field held in the zip64 block is written as its maximum, which tells the reader to
        // look there.
        Put32(cd, uint32_t(std::min<uint64_t>(h.CompressedSize, Max32)));
        Put32(cd, uint32_t(std::min<uint64_t>(h.UncompressedSize, Max32)));
        Put16(cd, uint16_t(h.FileName.size()));
        Put16(cd, uint16_t(extra.size()));
        Put16(cd, uint16_t(h.FileComment.size()));
        Put16(cd, 0); // disk
        Put16(cd, h.InternalAttributes);
        Put32(cd, h.ExternalAttributes);
        Put32(cd, uint32_t(std::min<uint64_t>(h.LocalHeaderOffset, Max32)));
        cd.append(h.FileName).append(extra).append(h.FileComment);
    }
    // The directory follows the last entry, whether it was written now or read in.
    const uint64_t cdOffset = uint64_t(FNextOffset);
    const uint64_t cdSize = uint64_t(cd.size());
    const uint64_t count = FFiles.size();
    // Zip64 end records are added when the count, directory size or directory offset does not fit
    // the end record.
    if (count >= Max16 || cdOffset >= Max32 || cdSize >= Max32) {
        const uint64_t end64 = cdOffset + cdSize;
        Put32(cd, SigEnd64);
        // The record size counts neither the 4-byte signature nor this 8-byte size field: 56 - 12
        // = 44.
        Put64(cd, End64Size - 12);
        Put16(cd, 45);
        Put16(cd, 45);
        Put32(cd, 0);
        Put32(cd, 0);
        Put64(cd, count);
        Put64(cd, count);
        Put64(cd, cdSize);
        Put64(cd, cdOffset);
        // The locator names disk 0, the zip64 record's offset and a total of one disk.
        Put32(cd, SigEnd64Locator);
        Put32(cd, 0);
        Put64(cd, end64);
        Put32(cd, 1);
    }
    Put32(cd, SigEnd);
    Put16(cd, 0);
    Put16(cd, 0);
    // Counts, size and offset are cut at their maximum, pointing the reader to the zip64 record.
    Put16(cd, uint16_t(std::min<uint64_t>(count, Max16)));
    Put16(cd, uint16_t(std::min<uint64_t>(count, Max16)));
    Put32(cd, uint32_t(std::min<uint64_t>(cdSize, Max32)));
    Put32(cd, uint32_t(std::min<uint64_t>(cdOffset, Max32)));
    Put16(cd, 0); // comment length
    out.SetPosition(FNextOffset);
    out.WriteBytes(cd);
    const int64_t end = FNextOffset + cd.size();
    // Trims what lies after the new end, such as a longer old directory or the remains of a failed
    // entry.
    if (out.Size() > end)
        out.SetSize(end);
    // Cleared so that a later Close in read/write mode does not write the directory again.
    FModified = false;
}
