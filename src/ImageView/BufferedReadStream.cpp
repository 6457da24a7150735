/*
 * Serves reads of a source stream from a memory buffer. The constructor records the source's size
 * and position once and fills the buffer. Read copies out of the buffer and calls Fill whenever it
 * is used up. Seek only moves the read index when the target lies inside the filled window, and
 * otherwise refills at the target. FPosition stays in the source's absolute terms; FBaseOffset is
 * subtracted only in what Seek and Size answer.
 */
#include "ImageView/BufferedReadStream.h"

#include <algorithm>
#include <cstring>

TIEBufferedReadStream::TIEBufferedReadStream(TStream& inputStream, int32_t bufferSize, bool useRelativePosition)
    : FSource(inputStream)
{
    if (bufferSize < 1)
        throw EArgumentException(QStringLiteral("TIEBufferedReadStream: buffer size %1 is below 1").arg(bufferSize));
    FSize = FSource.Size();
    FPosition = FSource.Position();
    FBaseOffset = useRelativePosition ? FPosition : 0;
    FBuffer.resize(bufferSize);
    Fill();
}

void TIEBufferedReadStream::Fill()
{
    // Fill seeks the source itself, so it does not depend on where the source's position was left;
    // a negative Read result counts as 0 bytes filled.
    FSource.SetPosition(FPosition);
    FBufferStart = FPosition;
    FFilled = std::max<int64_t>(0, FSource.Read(FBuffer.data(), FBuffer.size()));
    FIndex = 0;
}

int64_t TIEBufferedReadStream::Read(void* buffer, int64_t count)
{
    FOverPosition = false;
    // Example: size 100, position 95 and count 10 give count 5 and set OverPosition; a position
    // past the size gives 0, not a negative count.
    const int64_t remaining = std::max<int64_t>(0, FSize - FPosition);
    if (remaining < count) {
        FOverPosition = true;
        count = remaining;
    }
    if (count < 1)
        return 0;
    auto* out = static_cast<char*>(buffer);
    if (count == 1) {
        if (FIndex >= FFilled) {
            Fill();
            if (FFilled == 0)
                return 0; // the source delivered less than its size promised
        }
        *out = FBuffer.constData()[FIndex++];
        ++FPosition;
        return 1;
    }
    int64_t delivered = 0;
    while (delivered < count) {
        if (FIndex >= FFilled) {
            Fill();
            // An empty fill ends the loop early, so the result can be below count while
            // OverPosition stays false.
            if (FFilled == 0)
                break;
        }
        const int64_t n = std::min(count - delivered, FFilled - FIndex);
        std::memcpy(out + delivered, FBuffer.constData() + FIndex, size_t(n));
        FIndex += n;
        delivered += n;
        FPosition += n;
    }
    return delivered;
}

int64_t TIEBufferedReadStream::Write(const void*, int64_t)
{
    throw Exception(QStringLiteral("TIEBufferedReadStream cannot write!"));
}

void TIEBufferedReadStream::SetSize(int64_t)
{
    throw Exception(QStringLiteral("TIEBufferedReadStream cannot write!"));
}

int64_t TIEBufferedReadStream::Seek(int64_t offset, TSeekOrigin origin)
{
    FOverPosition = false;
    int64_t target = 0;
    switch (origin) {
    case TSeekOrigin::soBeginning: target = SaturatedAdd(offset, FBaseOffset); break;
    case TSeekOrigin::soCurrent: target = SaturatedAdd(offset, FPosition); break;
    // soEnd subtracts the offset from the size. The smallest int64 cannot be negated, so it maps
    // to the largest value, which the clamp below turns into the size.
    case TSeekOrigin::soEnd: target = offset == std::numeric_limits<int64_t>::min() ? std::numeric_limits<int64_t>::max() : SaturatedAdd(FSize, -offset); break;
    }
    if (target < 0)
        target = 0;
    if (target >= FSize) {
        target = FSize;
        FOverPosition = true;
    }
    if (target != FPosition) {
        // Example: buffer start 1000 with 512 filled bytes serves targets 1000 to 1511 without
        // touching the source.
        if (target >= FBufferStart && target < FBufferStart + FFilled) {
            FIndex = target - FBufferStart;
            FPosition = target;
        } else {
            FPosition = target;
            Fill();
        }
    }
    return FPosition - FBaseOffset;
}
