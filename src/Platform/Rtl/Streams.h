// Byte streams of the run-time library: the abstract stream, memory, bytes, string and file streams.
#pragma once

#include "Platform/Rtl/Exceptions.h"
#include "Platform/Rtl/Object.h"

#include <QByteArray>
#include <QString>
#include <cstdint>
#include <limits>
#include <memory>

// a + b kept inside the 64-bit range: stream offsets and sizes read from a damaged file must not
// overflow.
inline int64_t SaturatedAdd(int64_t a, int64_t b)
{
    int64_t sum = 0;
    if (!__builtin_add_overflow(a, b, &sum))
        return sum;
    return b > 0 ? std::numeric_limits<int64_t>::max() : std::numeric_limits<int64_t>::min();
}

class QFile;

QV_DECLARE_EXCEPTION(EFOpenError, EStreamError);
QV_DECLARE_EXCEPTION(EFCreateError, EStreamError);

enum class TSeekOrigin { soBeginning, soCurrent, soEnd };

// Abstract stream. Read/Write move what they can and answer the count; ReadBuffer/WriteBuffer
// move all or raise (EReadError "Stream read error", EWriteError "Stream write error").
// Not thread-safe: one thread uses a stream at a time.
class TStream : public TObject {
public:
    virtual int64_t Read(void* buffer, int64_t count) = 0;
    virtual int64_t Write(const void* buffer, int64_t count) = 0;
    virtual int64_t Seek(int64_t offset, TSeekOrigin origin) = 0;
    virtual int64_t Size();
    virtual void SetSize(int64_t newSize) = 0;

    int64_t Position() { return Seek(0, TSeekOrigin::soCurrent); }
    void SetPosition(int64_t pos) { Seek(pos, TSeekOrigin::soBeginning); }
    // Bytes left between the position and the end: what a reader may still ask for.
    int64_t Remaining() { return Size() - Position(); }

    void ReadBuffer(void* buffer, int64_t count);
    void WriteBuffer(const void* buffer, int64_t count);
    void WriteBytes(const QByteArray& bytes) { WriteBuffer(bytes.constData(), bytes.size()); }
    // Reads exactly count bytes, after checking that they are there (no allocation first).
    QByteArray ReadBytes(int64_t count);
    // Copies count bytes from source (0: the whole source from its start); answers the count.
    int64_t CopyFrom(TStream& source, int64_t count);
};

// A stream over memory it owns. Memory() stays valid until the next write or SetSize.
class TMemoryStream : public TStream {
public:
    int64_t Read(void* buffer, int64_t count) override;
    int64_t Write(const void* buffer, int64_t count) override;
    int64_t Seek(int64_t offset, TSeekOrigin origin) override;
    int64_t Size() override { return FData.size(); }
    void SetSize(int64_t newSize) override;

    const char* Memory() const { return FData.constData(); }
    char* Memory() { return FData.data(); }
    const QByteArray& Bytes() const { return FData; }
    void Clear();
    void LoadFromStream(TStream& source);
    void SaveToStream(TStream& dest);
    void LoadFromFile(const QString& fileName);
    void SaveToFile(const QString& fileName); // direct write; safe saves go through the object-file helpers

protected:
    QByteArray FData;
    int64_t FPosition = 0;
};

// A memory stream made from bytes.
class TBytesStream : public TMemoryStream {
public:
    TBytesStream() = default;
    explicit TBytesStream(const QByteArray& bytes) { FData = bytes; }
};

// A memory stream whose bytes are the UTF-8 form of a text.
class TStringStream : public TMemoryStream {
public:
    TStringStream() = default;
    explicit TStringStream(const QString& text) { FData = text.toUtf8(); }
    QString DataString() const { return QString::fromUtf8(FData); }
};

// File modes of TFileStream.
constexpr uint16_t fmCreate = 0xFF00;
constexpr uint16_t fmOpenRead = 0x0000;
constexpr uint16_t fmOpenWrite = 0x0001;
constexpr uint16_t fmOpenReadWrite = 0x0002;
constexpr uint16_t fmShareDenyWrite = 0x0020; // sharing flags are accepted and have no effect
constexpr uint16_t fmShareDenyNone = 0x0040;

// A stream over a file. fmCreate creates or truncates; opening failures raise EFOpenError or
// EFCreateError naming the file and the reason.
class TFileStream : public TStream {
public:
    TFileStream(const QString& fileName, uint16_t mode);
    ~TFileStream() override;
    int64_t Read(void* buffer, int64_t count) override;
    int64_t Write(const void* buffer, int64_t count) override;
    int64_t Seek(int64_t offset, TSeekOrigin origin) override;
    int64_t Size() override;
    void SetSize(int64_t newSize) override;
    const QString& FileName() const { return FFileName; }
    bool Flush(); // to the disk (fsync): the bytes survive a power cut

private:
    QString FFileName;
    std::unique_ptr<QFile> FFile;
};
