/*
 * Implements the stream classes. TStream builds all-or-nothing reads and writes, exact-size byte
 * reads and copying on the virtual Read, Write and Seek that each subclass supplies. The memory
 * stream keeps its bytes and position itself, lets the position go past the end and grows the data
 * on write. The file stream passes each call to a QFile it opens in the constructor, and turns
 * Qt's failures into counts of 0 or into stream exceptions. Positions computed from an offset go
 * through SaturatedAdd, and the memory and file streams raise a negative result to 0.
 */
#include "Platform/Rtl/Streams.h"

#include <QFile>
#include <algorithm>
#include <cstring>
#include <limits>
#include <unistd.h>

// Measures by seeking to the end and back, so a subclass's Seek must answer the new position; the
// former position is restored afterwards.
int64_t TStream::Size()
{
    int64_t pos = Seek(0, TSeekOrigin::soCurrent);
    int64_t size = Seek(0, TSeekOrigin::soEnd);
    Seek(pos, TSeekOrigin::soBeginning);
    return size;
}

void TStream::ReadBuffer(void* buffer, int64_t count)
{
    // A count of 0 succeeds without calling Read; a negative count or a short read raises.
    if (count < 0 || (count > 0 && Read(buffer, count) != count))
        throw EReadError(QStringLiteral("Stream read error"));
}

void TStream::WriteBuffer(const void* buffer, int64_t count)
{
    if (count < 0 || (count > 0 && Write(buffer, count) != count))
        throw EWriteError(QStringLiteral("Stream write error"));
}

QByteArray TStream::ReadBytes(int64_t count)
{
    // Checking against Remaining first keeps a damaged length from allocating a huge buffer: with
    // 10 bytes left, asking for 1000000 raises before any memory is taken.
    if (count < 0 || count > Remaining())
        throw EReadError(QStringLiteral("Stream read error: %1 bytes asked at offset %2, %3 left")
                             .arg(count).arg(Position()).arg(Remaining()));
    QByteArray bytes(qsizetype(count), Qt::Uninitialized);
    ReadBuffer(bytes.data(), count);
    return bytes;
}

int64_t TStream::CopyFrom(TStream& source, int64_t count)
{
    // A count of 0 rewinds the source and copies all of it, so the answer is then the source's
    // size.
    if (count == 0) {
        source.SetPosition(0);
        count = source.Size();
    }
    int64_t left = count;
    char buffer[64 * 1024];
    // Copies in 64 KiB chunks; a source that runs out raises EReadError, and the chunks already
    // copied stay written.
    while (left > 0) {
        int64_t n = std::min<int64_t>(left, sizeof buffer);
        source.ReadBuffer(buffer, n);
        WriteBuffer(buffer, n);
        left -= n;
    }
    return count;
}

int64_t TMemoryStream::Read(void* buffer, int64_t count)
{
    // A position past the end gives a negative difference, clamped to 0: with 10 bytes, position 7
    // and count 5, n is 3.
    int64_t n = std::clamp<int64_t>(FData.size() - FPosition, 0, std::max<int64_t>(count, 0));
    if (n > 0)
        std::memcpy(buffer, FData.constData() + FPosition, size_t(n));
    FPosition += n;
    return n;
}

int64_t TMemoryStream::Write(const void* buffer, int64_t count)
{
    if (count <= 0)
        return 0;
    // A position far past the end (a seek to a damaged offset) cannot be filled up to: nothing is
    // written, which WriteBuffer reports.
    constexpr int64_t MaxBytes = std::numeric_limits<qsizetype>::max() / 2; // beyond any allocation
    // With count above MaxBytes the right side is negative, so any position fails; the subtraction
    // cannot overflow because count is positive.
    if (FPosition > MaxBytes - count)
        return 0;
    // Writing past the end grows the data up to the new end, including the gap before the
    // position.
    if (FPosition + count > FData.size())
        FData.resize(qsizetype(FPosition + count));
    std::memcpy(FData.data() + FPosition, buffer, size_t(count));
    FPosition += count;
    return count;
}

int64_t TMemoryStream::Seek(int64_t offset, TSeekOrigin origin)
{
    switch (origin) {
    // The offset is taken as is, so the position may stand past the end until a write fills the
    // gap.
    case TSeekOrigin::soBeginning: FPosition = offset; break;
    case TSeekOrigin::soCurrent: FPosition = SaturatedAdd(FPosition, offset); break;
    case TSeekOrigin::soEnd: FPosition = SaturatedAdd(FData.size(), offset); break;
    }
    if (FPosition < 0)
        FPosition = 0;
    return FPosition;
}

void TMemoryStream::SetSize(int64_t newSize)
{
    // A negative size empties the data; shrinking moves a position beyond the new end back onto
    // it.
    FData.resize(qsizetype(std::max<int64_t>(newSize, 0)));
    if (FPosition > FData.size())
        FPosition = FData.size();
}

void TMemoryStream::Clear()
{
    FData.clear();
    FPosition = 0;
}

void TMemoryStream::LoadFromStream(TStream& source)
{
    source.SetPosition(0);
    int64_t size = source.Size();
    // The data is replaced only after the whole source has been read, so a failed read leaves this
    // stream as it was.
    QByteArray data(qsizetype(size), Qt::Uninitialized);
    source.ReadBuffer(data.data(), size);
    FData = std::move(data);
    FPosition = 0;
}

void TMemoryStream::SaveToStream(TStream& dest)
{
    dest.WriteBuffer(FData.constData(), FData.size());
}

void TMemoryStream::LoadFromFile(const QString& fileName)
{
    TFileStream file(fileName, fmOpenRead | fmShareDenyWrite);
    LoadFromStream(file);
}

void TMemoryStream::SaveToFile(const QString& fileName)
{
    TFileStream file(fileName, fmCreate);
    SaveToStream(file);
}

TFileStream::TFileStream(const QString& fileName, uint16_t mode) : FFileName(fileName), FFile(std::make_unique<QFile>(fileName))
{
    QIODevice::OpenMode qmode;
    // The top byte selects creation; otherwise the low two bits pick the access, and the sharing
    // flags take no part.
    if (mode == fmCreate || (mode & 0xFF00) == fmCreate)
        qmode = QIODevice::ReadWrite | QIODevice::Truncate;
    else if ((mode & 3) == fmOpenWrite)
        qmode = QIODevice::WriteOnly | QIODevice::ExistingOnly;
    else if ((mode & 3) == fmOpenReadWrite)
        qmode = QIODevice::ReadWrite | QIODevice::ExistingOnly;
    else
        qmode = QIODevice::ReadOnly;
    if (!FFile->open(qmode)) {
        const QString message = QStringLiteral("Cannot %1 file \"%2\". %3")
                                    .arg((mode & 0xFF00) == fmCreate ? QStringLiteral("create") : QStringLiteral("open"),
                                         fileName, FFile->errorString());
        if ((mode & 0xFF00) == fmCreate)
            throw EFCreateError(message);
        throw EFOpenError(message);
    }
}

TFileStream::~TFileStream() = default;

int64_t TFileStream::Read(void* buffer, int64_t count)
{
    // QFile answers -1 on error; it becomes 0, which ReadBuffer reports as a short read.
    int64_t n = FFile->read(static_cast<char*>(buffer), count);
    return n < 0 ? 0 : n;
}

int64_t TFileStream::Write(const void* buffer, int64_t count)
{
    int64_t n = FFile->write(static_cast<const char*>(buffer), count);
    // As with Read, an error becomes 0, so WriteBuffer raises EWriteError.
    return n < 0 ? 0 : n;
}

int64_t TFileStream::Seek(int64_t offset, TSeekOrigin origin)
{
    int64_t target = offset;
    if (origin == TSeekOrigin::soCurrent)
        target = SaturatedAdd(offset, FFile->pos());
    else if (origin == TSeekOrigin::soEnd)
        target = SaturatedAdd(offset, FFile->size());
    // Answers the position QFile reports after the seek rather than the computed target.
    FFile->seek(std::max<int64_t>(target, 0));
    return FFile->pos();
}

int64_t TFileStream::Size() { return FFile->size(); }

void TFileStream::SetSize(int64_t newSize)
{
    if (!FFile->resize(newSize))
        throw EWriteError(QStringLiteral("Cannot resize \"%1\": %2").arg(FFileName, FFile->errorString()));
}

bool TFileStream::Flush()
{
    // Qt's buffer goes to the system first, then fsync asks the system to write it to the disk; if
    // either step fails, the answer is false.
    return FFile->flush() && ::fsync(FFile->handle()) == 0;
}
