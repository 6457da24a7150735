/*
 * Wraps a TZipFile archive object in a component. Open first closes and drops any earlier archive,
 * then builds a new one on FileName or on a caller's stream. Every other operation reaches the
 * archive through Zip(), which throws while no object exists. Adding builds a header and hands a
 * range of a stream to the archive, and extracting copies an entry's stream in blocks. FindFirst
 * and FindNext scan entries in index order, keeping the position and mask in the record's Handle
 * between calls.
 */
#include "Compat/WinApi/ZipForge.h"

#include "Platform/Rtl/Streams.h"

#include <fnmatch.h>

namespace {

struct TZFMessage {
    int32_t NativeError;
    int32_t ErrorCode;
    const char* Text;
};

// The messages of the native codes this component raises.
constexpr TZFMessage ZFMessages[] = {
    {6, 1, "Unexpected nil pointer"},
};

// Scans the whole table, so with duplicate codes the last match wins. For code 6 and a component
// named "Zip1" the result is "Zip1: Unexpected nil pointer - Native error: 00006", because the
// code is padded to five digits.
QString ZFMessage(int32_t nativeError, const TZipForge* component)
{
    QString text = QStringLiteral("Unknown error");
    for (const TZFMessage& m : ZFMessages)
        if (m.NativeError == nativeError)
            text = QString::fromLatin1(m.Text);
    if (component && !component->Name().isEmpty())
        text = QStringLiteral("%1: %2").arg(component->Name(), text);
    return text + QStringLiteral(" - Native error: ") + QStringLiteral("%1").arg(nativeError, 5, 10, QLatin1Char('0'));
}

// Unlike ZFMessage, this returns the first match. An unknown code gives 0.
int32_t ZFErrorCode(int32_t nativeError)
{
    for (const TZFMessage& m : ZFMessages)
        if (m.NativeError == nativeError)
            return m.ErrorCode;
    return 0;
}

// Splits at the last "/": the folder keeps its "/".
std::pair<QString, QString> SplitEntry(const QString& name)
{
    // lastIndexOf gives -1 when there is no "/", so the folder is left(0), which is "", and the
    // name is the whole string. For example, "a/b/c.txt" splits into "a/b/" and "c.txt".
    qsizetype slash = name.lastIndexOf(QLatin1Char('/'));
    return {name.left(slash + 1), name.mid(slash + 1)};
}

// The file system's form of a name for fnmatch: decomposed UTF-8, at most 1,023 bytes.
bool ToFileSystemName(const QString& name, QByteArray& out)
{
    // fnmatch reads a NUL-terminated string, so a name holding a NUL would be cut short there.
    // Such a name matches nothing instead.
    if (name.contains(QChar(0)))
        return false;
    out = name.normalized(QString::NormalizationForm_D).toUtf8();
    // A name of 1,024 bytes or more fails the conversion, so it matches no mask.
    return out.size() < 1024;
}

} // namespace

EZFException::EZFException(int32_t nativeError, const TZipForge* component)
    : Exception(ZFMessage(nativeError, component)), ErrorCode(ZFErrorCode(nativeError)), NativeError(nativeError)
{
}

TZipForge::TZipForge(TComponent* owner) : TComponent(owner) {}
TZipForge::~TZipForge() = default;

void TZipForge::Open(TZipMode mode, TStream* stream)
{
    if (FZip) {
        // Close runs before reset. If Close throws, FZip still holds the old object and no new
        // archive is opened.
        FZip->Close(); // an archive being written gets its central directory; errors surface here
        FZip.reset();
    }
    FZip = std::make_unique<TZipFile>();
    if (stream)
        FZip->Open(stream, mode);
    else
        FZip->Open(FFileName, mode);
}

void TZipForge::OpenArchive() { Open(TZipMode::zmReadWrite, nullptr); }

void TZipForge::OpenArchive(uint16_t fileMode)
{
    TZipMode mode = TZipMode::zmClosed;
    // Clearing bits 0x30 keeps those flag bits from changing which mode is chosen.
    switch (fileMode & 0xFFCF) {
    case fmCreate: mode = TZipMode::zmWrite; break;
    case fmOpenRead: mode = TZipMode::zmRead; break;
    case fmOpenReadWrite: mode = TZipMode::zmReadWrite; break;
    default: break; // the archive object rejects the closed mode
    }
    Open(mode, nullptr);
}

void TZipForge::OpenArchive(TStream& stream, bool create) { Open(create ? TZipMode::zmWrite : TZipMode::zmReadWrite, &stream); }

void TZipForge::OpenReadOnly(TStream& stream) { Open(TZipMode::zmRead, &stream); }

// Keeps the archive object, so Zip() and ZipFile() still return it after the close.
void TZipForge::CloseArchive()
{
    if (FZip)
        FZip->Close();
}

TZipFile& TZipForge::Zip() const
{
    if (!FZip)
        throw EZipException(QStringLiteral("No zip archive is open"));
    return *FZip;
}

int TZipForge::FileCount() const { return Zip().FileCount(); }

void TZipForge::AddFromStream(const QString& fileName, TStream& stream, bool copyToBuffer, int64_t position,
                              int64_t count, int32_t attr, TDateTime dateTime)
{
    TZipFile& zip = Zip();
    QString name = fileName;
    name.replace(QLatin1Char('\\'), QLatin1Char('/'));
    TZipHeader header;
    // Every level other than clNone deflates.
    header.CompressionMethod = FCompressionLevel == clNone ? ZipMethodStored : ZipMethodDeflate;
    if (zip.UTF8Support())
        header.Flag |= ZipFlagUtf8;
    header.FileName = zip.EncodeName(name);
    // The standard MS-DOS local date and time, and the exact second beside it.
    header.ModifiedDateTime = DateTimeToDosDateTime(dateTime);
    header.ExtraField = ZipTimestampExtra(dateTime);
    // A count of 0 takes the rest of the stream. For example, a size of 100 at position 30 adds 70
    // bytes.
    if (count == 0)
        count = stream.Size() - position;
    zip.Add(stream, position, count, header);
}

void TZipForge::ExtractToStream(const QString& fileName, TStream& dest)
{
    const int index = Zip().IndexOf(fileName);
    if (index < 0)
        throw EZFException(6, this);
    ExtractToStream(index, dest);
}

// Copies in blocks of at most 1 MiB and at least one byte. For example, a 3 MiB entry takes three
// reads. An entry of size 0 with no data descriptor writes nothing.
void TZipForge::ExtractToStream(int index, TStream& dest)
{
    TZipFile& zip = Zip();
    TZipHeader local;
    std::unique_ptr<TStream> entry = zip.Read(index, local);
    const int64_t size = int64_t(zip.FileInfo(index).UncompressedSize);
    QByteArray block(qsizetype(std::min<int64_t>(size > 0 ? size : 1, 1 << 20)), Qt::Uninitialized);
    if (size == 0 && (local.Flag & ZipFlagDataDescriptor)) {
        // The size is in a data descriptor only: everything up to the end of the entry.
        block.resize(1 << 20);
        // Read returns 0 at the end of the entry, which ends the loop.
        while (int64_t n = entry->Read(block.data(), block.size()))
            dest.WriteBuffer(block.constData(), n);
        return;
    }
    for (int64_t left = size; left > 0;) {
        int64_t n = std::min<int64_t>(left, block.size());
        entry->ReadBuffer(block.data(), n);
        dest.WriteBuffer(block.constData(), n);
        left -= n;
    }
}

bool TZipForge::MatchesMask(const QString& mask, const QString& entryName)
{
    auto [maskFolder, maskName] = SplitEntry(mask);
    auto [folder, name] = SplitEntry(entryName);
    if (QString::compare(maskFolder, folder, Qt::CaseInsensitive) != 0)
        return false;
    if (maskName == QLatin1String("*.*"))
        return true;
    // With flags 0, fnmatch treats a backslash as an escape, so "\[" and "\]" match literal
    // brackets. Both sides are decomposed, so composed and decomposed spellings of a name compare
    // equal.
    maskName.replace(QLatin1Char('['), QLatin1String("\\[")).replace(QLatin1Char(']'), QLatin1String("\\]"));
    QByteArray pattern, subject;
    if (!ToFileSystemName(maskName, pattern) || !ToFileSystemName(name, subject))
        return false;
    return fnmatch(pattern.constData(), subject.constData(), 0) == 0;
}

bool TZipForge::Walk(int from, TZFArchiveItem& searchRec)
{
    TZipFile& zip = Zip();
    const QString mask = searchRec.Handle.CFindMask;
    const int count = zip.FileCount();
    // ItemNo is set for every examined index, so a failed FindNext leaves it at the last entry.
    for (int i = from; i < count; ++i) {
        searchRec.Handle.ItemNo = i;
        const QString name = zip.FileName(i);
        if (!MatchesMask(mask, name))
            continue;
        const TZipHeader& h = zip.FileInfo(i);
        auto [folder, file] = SplitEntry(name);
        // The record is cleared between matches so that no field of the previous match survives.
        // The search state is saved first and restored afterwards.
        const TInternalSearchRec handle = searchRec.Handle;
        searchRec = TZFArchiveItem {};
        searchRec.Handle = handle;
        searchRec.FileName = file;
        searchRec.StoredPath = folder;
        searchRec.CompressedSize = int64_t(h.CompressedSize);
        searchRec.UncompressedSize = int64_t(h.UncompressedSize);
        // For example, 250 compressed bytes from 1,000 uncompressed bytes gives 75.
        if (h.UncompressedSize > 0)
            searchRec.CompressionRate = (1.0 - double(h.CompressedSize) / double(h.UncompressedSize)) * 100.0;
        const uint32_t dos = zip.DosDateTime(i);
        // The date is in the high 16 bits and the time in the low 16 bits.
        searchRec.LastModFileDate = uint16_t(dos >> 16);
        searchRec.LastModFileTime = uint16_t(dos & 0xFFFF);
        searchRec.CRC = int32_t(h.CRC32);
        searchRec.ExternalFileAttributes = h.ExternalAttributes;
        searchRec.Comment = zip.FileComment(i);
        return true;
    }
    return false;
}

bool TZipForge::FindFirst(const QString& fileMask, TZFArchiveItem& searchRec)
{
    QString mask = fileMask;
    mask.replace(QLatin1Char('\\'), QLatin1Char('/'));
    searchRec = TZFArchiveItem {};
    searchRec.Handle.CFindMask = mask;
    // On a miss, the record is cleared but keeps the mask.
    if (Walk(0, searchRec))
        return true;
    searchRec = TZFArchiveItem {};
    searchRec.Handle.CFindMask = mask;
    return false;
}

// Resumes after ItemNo, so the record must not be changed between calls.
bool TZipForge::FindNext(TZFArchiveItem& searchRec) { return Walk(searchRec.Handle.ItemNo + 1, searchRec); }
