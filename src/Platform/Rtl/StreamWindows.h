// Streams that show a range of another stream as a stream of their own, and byte-wise reads and
// writes for any stream.
#pragma once

#include "Platform/Rtl/Streams.h"

#include <QByteArray>
#include <bitset>
#include <cstdint>

// The window StartPos .. StartPos + Size of a source stream, read-only. The source is not owned
// and must outlive the window; positions are relative to the window's start, and a seek is
// clamped to the window. Reads position the source first, so the source may be used elsewhere
// between them. Writes store nothing and answer 0.
class TClippedStream : public TStream {
public:
    TClippedStream(TStream& source, int64_t startPos, int64_t size);
    int64_t Read(void* buffer, int64_t count) override;
    int64_t Write(const void* buffer, int64_t count) override;
    // soEnd counts like every other stream: Seek(-4, soEnd) is four bytes before the window's end.
    int64_t Seek(int64_t offset, TSeekOrigin origin) override;
    int64_t Size() override { return FSize; }
    void SetSize(int64_t newSize) override; // a window's size is fixed: does nothing

protected:
    int64_t FStartPos;
    int64_t FSize;
    int64_t FPosition; // absolute, in the source
    TStream* FStream;
};

// The same window, but reads take the bytes from the source's current position without
// positioning it: the caller positions the source at the window's start first and reads the
// window in one pass.
class TQVMacClippedStream : public TClippedStream {
public:
    using TClippedStream::TClippedStream;
    int64_t Read(void* buffer, int64_t count) override;
};

// Byte-wise functions for every stream. Reading past the end raises EReadError.
using TAnsiCharSet = std::bitset<256>;
void WriteAnsiChar(TStream& stream, char c);
void WriteAnsiString(TStream& stream, const QByteArray& s); // the bytes alone, no length
char ReadAnsiChar(TStream& stream);
char PeekAnsiChar(TStream& stream); // the next byte; the position stays
// The bytes up to and including the first delimiter, or to the end when there is none.
QByteArray ReadAnsiStringUntil(TStream& stream, char delimiter);
// The bytes as long as each is in the set; the first byte outside it stays unread.
QByteArray ReadAnsiStringWhile(TStream& stream, const TAnsiCharSet& set);
QByteArray ReadAnsiStringAll(TStream& stream); // from the position to the end
