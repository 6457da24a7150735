/*
 * Implements read-only windows over a source stream, and byte-wise reads and writes built on any
 * stream's Read, ReadBuffer and Seek. A window keeps its own absolute position in the source.
 * TClippedStream positions the source before every read, while TQVMacClippedStream reads on from
 * wherever the source stands, so the caller or a Seek must have placed it. The byte-wise readers
 * use Read, so the end of data stops them quietly; ReadAnsiChar and PeekAnsiChar go through
 * ReadBuffer and raise at the end.
 */
#include "Platform/Rtl/StreamWindows.h"

#include <algorithm>
#include <limits>

// The window's end must be a representable position, so the size is cut where StartPos + Size
// would overflow.
TClippedStream::TClippedStream(TStream& source, int64_t startPos, int64_t size)
    : FStartPos(std::max<int64_t>(startPos, 0)),
      FSize(std::min(std::max<int64_t>(size, 0), std::numeric_limits<int64_t>::max() - FStartPos)),
      FPosition(FStartPos), FStream(&source)
{
}

// left is the byte count from the position to the window's end: with start 100, size 50 and
// position 140, a request for 20 reads 10.
int64_t TClippedStream::Read(void* buffer, int64_t count)
{
    const int64_t left = FStartPos + FSize - FPosition;
    if (count <= 0 || FPosition < FStartPos || left <= 0)
        return 0;
    // Because the source is positioned on each read, other use of the source between calls does
    // not shift the window's bytes.
    FStream->SetPosition(FPosition);
    // A short source read advances the position only by what arrived, not by the request.
    const int64_t n = FStream->Read(buffer, std::min(count, left));
    FPosition += n;
    return n;
}

// Continues from the source's current position; only the count is clamped to the window, so the
// bytes come from the right place only when the source stands at FPosition.
int64_t TQVMacClippedStream::Read(void* buffer, int64_t count)
{
    const int64_t left = FStartPos + FSize - FPosition;
    if (count <= 0 || FPosition < FStartPos || left <= 0)
        return 0;
    const int64_t n = FStream->Read(buffer, std::min(count, left));
    FPosition += n;
    return n;
}

// Answering 0 makes WriteBuffer raise EWriteError.
int64_t TClippedStream::Write(const void*, int64_t) { return 0; }

void TClippedStream::SetSize(int64_t) {}

// Origins are resolved against the window's absolute start and end with saturation, then clamped:
// with start 100 and size 50, Seek(-4, soEnd) answers 46 and Seek(1000, soBeginning) answers 50.
int64_t TClippedStream::Seek(int64_t offset, TSeekOrigin origin)
{
    int64_t target = 0;
    switch (origin) {
    case TSeekOrigin::soBeginning: target = SaturatedAdd(FStartPos, offset); break;
    case TSeekOrigin::soCurrent: target = SaturatedAdd(FPosition, offset); break;
    case TSeekOrigin::soEnd: target = SaturatedAdd(FStartPos + FSize, offset); break;
    }
    FPosition = std::clamp(target, FStartPos, FStartPos + FSize);
    // Placing the source here lets TQVMacClippedStream read on from the sought position.
    FStream->SetPosition(FPosition);
    return FPosition - FStartPos;
}

void WriteAnsiChar(TStream& stream, char c) { stream.WriteBuffer(&c, 1); }

void WriteAnsiString(TStream& stream, const QByteArray& s) { stream.WriteBuffer(s.constData(), s.size()); }

char ReadAnsiChar(TStream& stream)
{
    char c = 0;
    stream.ReadBuffer(&c, 1);
    return c;
}

// At the end ReadAnsiChar raises before the step back, so the position is left as it was.
char PeekAnsiChar(TStream& stream)
{
    char c = ReadAnsiChar(stream);
    stream.Seek(-1, TSeekOrigin::soCurrent);
    return c;
}

QByteArray ReadAnsiStringUntil(TStream& stream, char delimiter)
{
    QByteArray result;
    char c = 0;
    // Read, not ReadBuffer: reaching the end finishes the text without an error.
    while (stream.Read(&c, 1) == 1) {
        result.append(c);
        if (c == delimiter)
            break;
    }
    return result;
}

QByteArray ReadAnsiStringWhile(TStream& stream, const TAnsiCharSet& set)
{
    QByteArray result;
    char c = 0;
    while (stream.Read(&c, 1) == 1) {
        if (!set.test(static_cast<unsigned char>(c))) {
            // Steps back over the byte that is outside the set, leaving it for the next read.
            stream.Seek(-1, TSeekOrigin::soCurrent);
            break;
        }
        result.append(c);
    }
    return result;
}

QByteArray ReadAnsiStringAll(TStream& stream)
{
    // Read to the real end: a window or a file may hold fewer bytes than its size says.
    QByteArray result;
    char buffer[8192];
    // Stops at the first read that yields nothing, not at Size().
    for (int64_t n; (n = stream.Read(buffer, sizeof buffer)) > 0;)
        result.append(buffer, qsizetype(n));
    return result;
}
