/*
 * Wraps a zip archive component with file-system helpers. Attributes and modification times are
 * read through QFileInfo and converted to the run-time library's attribute bits and day-count
 * dates before entries are added. Dates are read back from the archive's own records.
 */
#include "Units/ZipHelpers.h"

#include "Platform/Rtl/Streams.h"

#include <QDateTime>
#include <QFileInfo>

namespace {

constexpr int32_t faReadOnly = 0x01;
constexpr int32_t faArchive = 0x20;
constexpr int32_t faHidden = 0x02;
constexpr int32_t faDirectory = 0x10;
constexpr int32_t faSymLink = 0x400;
constexpr int32_t faUnknownBit = 0x10000; // never stored in an archive
constexpr uint32_t ZipLocalSignature = 0x04034B50;

TDateTime ToDateTime(const QDateTime& when)
{
    const QDateTime local = when.toLocalTime();
    const QDate date = local.date();
    const QTime time = local.time();
    // Days since 30 December 1899 plus the fraction of the day, to the second: 31 December 1899 at
    // 12:00:00 gives 1 + 43200/86400 = 1.5.
    return double(date.toJulianDay() - QDate(1899, 12, 30).toJulianDay()) +
           (time.hour() * 3600 + time.minute() * 60 + time.second()) / 86400.0;
}

} // namespace

int32_t TZipHelper::FileGetAttr(const QString& fileName)
{
    QFileInfo info(fileName);
    if (!info.exists()) // follows links
        return -1;
    int32_t attr = 0;
    if (!info.isWritable())
        attr |= faReadOnly;
    if (info.fileName().startsWith(QLatin1Char('.')))
        attr |= faHidden;
    if (info.isDir())
        attr |= faDirectory;
    if (info.isSymLink())
        attr |= faSymLink;
    // A writable, plain file with none of these bits reports the archive bit rather than 0.
    return attr == 0 ? faArchive : attr;
}

bool TZipHelper::FileExists(const QString& fileName)
{
    TZFArchiveItem item;
    return FZip.FindFirst(fileName, item);
}

void TZipHelper::AddFile(const QString& fileName, const QString& fileNameInZip, int32_t attr)
{
    // The file is opened first, so a file that cannot be read fails before any attribute or date
    // work.
    TFileStream file(fileName, fmOpenRead | fmShareDenyWrite);
    const QDateTime modified = QFileInfo(fileName).lastModified(); // follows links
    const TDateTime dateTime = modified.isValid() ? ToDateTime(modified) : 0;
    // There are two fallbacks: -1 asks for the file's own bits, and a failed lookup then falls
    // back to the archive bit.
    if (attr == -1)
        attr = FileGetAttr(fileName);
    if (attr == -1)
        attr = faArchive;
    // The marker bit is cleared whatever its source.
    attr &= ~faUnknownBit;
    FZip.AddFromStream(fileNameInZip, file, FZip.InUpdate(), 0, file.Size(), attr, dateTime);
}

void TZipHelper::AddStream(TStream& stream, const QString& fileNameInZip, TDateTime dateTime, int32_t attr)
{
    if (attr == -1)
        attr = faArchive;
    FZip.AddFromStream(fileNameInZip, stream, FZip.InUpdate(), 0, stream.Size(), attr, dateTime);
}

void TZipHelper::AddFromZip(const QString& srcZipFileName, const QString& srcFileNameInZip, const QString& dstZipFileName,
                            const QString& dstFileNameInZip)
{
    TZipForge source;
    source.SetFileName(srcZipFileName);
    source.OpenArchive(fmOpenRead);
    // The date of the entry whose bytes are copied: the extraction's lookup ignores ASCII case,
    // which a search by mask does not.
    TMemoryStream bytes;
    source.ExtractToStream(srcFileNameInZip, bytes);
    const TDateTime dateTime = source.ZipFile()->ModifiedDateTime(source.ZipFile()->IndexOf(srcFileNameInZip));
    // The copy is rewound after the extraction wrote into it.
    bytes.SetPosition(0);
    AddStream(bytes, dstFileNameInZip, dateTime);
}

TDateTime TZipHelper::FileAgeInZip(const QString& fileName)
{
    TZFArchiveItem item;
    if (!FZip.FindFirst(fileName, item))
        return 0;
    // The date and time halves as the search reports them; the archive refines them to the
    // second when the entry carries an extended timestamp that agrees.
    const uint32_t dos = uint32_t(item.LastModFileDate) << 16 | item.LastModFileTime;
    // Without an archive file object, the DOS pair is decoded, with the date in the high 16 bits
    // and the time in the low 16.
    if (TZipFile* zip = FZip.ZipFile())
        return zip->ModifiedDateTime(item.Handle.ItemNo);
    return DosDateTimeToDateTime(dos);
}

bool TZipHelper::IsZipStream(TStream& stream)
{
    const int64_t position = stream.Position();
    uint8_t head[8];
    const bool full = stream.Read(head, sizeof head) == int64_t(sizeof head);
    stream.SetPosition(position);
    if (!full)
        return false;
    // The first four bytes are read little-endian: 50 4B 03 04 gives 0x04034B50.
    const uint32_t signature = uint32_t(head[0]) | uint32_t(head[1]) << 8 | uint32_t(head[2]) << 16 | uint32_t(head[3]) << 24;
    return signature == ZipLocalSignature;
}
