// A read-only buffered stream over another stream: single-byte reads served from memory.
#pragma once

#include "Platform/Rtl/Streams.h"

#include <QByteArray>

// Reads its source through a buffer of BufferSize bytes and refills only when the buffer is used
// up or a seek leaves it. The source is not owned and must outlive the wrapper; its size is taken
// once, at creation. With UseRelativePosition the source's position at creation is position 0 of
// the wrapper, and Position, Seek and Size answer in those terms. Writing raises. One thread at a
// time.
class TIEBufferedReadStream : public TStream {
public:
    // BufferSize below 1 raises EArgumentException.
    TIEBufferedReadStream(TStream& inputStream, int32_t bufferSize, bool useRelativePosition);

    // Delivers what remains when fewer than count bytes are left (OverPosition is then set).
    int64_t Read(void* buffer, int64_t count) override;
    // Raises Exception "TIEBufferedReadStream cannot write!".
    int64_t Write(const void* buffer, int64_t count) override;
    // soEnd counts a positive offset back from the end. A result below 0 becomes 0; one at or
    // beyond the source's size becomes the size and sets OverPosition.
    int64_t Seek(int64_t offset, TSeekOrigin origin) override;
    int64_t Size() override { return FSize - FBaseOffset; }
    void SetSize(int64_t newSize) override; // raises as Write does

    // The last read asked for more than remained, or the last seek reached the end.
    bool OverPosition() const { return FOverPosition; }

private:
    void Fill();

    TStream& FSource;
    int64_t FSize = 0;
    int64_t FPosition = 0;     // absolute, in the source's terms
    int64_t FBaseOffset = 0;
    QByteArray FBuffer;
    int64_t FBufferStart = 0;  // absolute position of FBuffer[0]
    int64_t FFilled = 0;       // bytes of FBuffer that hold source data
    int64_t FIndex = 0;        // read index inside FBuffer
    bool FOverPosition = false;
};
