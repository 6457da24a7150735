// A stream over an open POSIX file descriptor, and the self-deleting temporary file built on it.
#pragma once

#include "Platform/Rtl/Streams.h"

// A stream over a file descriptor. Owns the descriptor when told so (closed by the destructor).
// Reads and writes retry on EINTR and partial transfers; Read answers what it could, Write raises
// nothing itself (WriteBuffer does). Not thread-safe.
class THandleStream : public TStream {
public:
    explicit THandleStream(int handle, bool ownsHandle = false);
    ~THandleStream() override;
    int64_t Read(void* buffer, int64_t count) override;
    int64_t Write(const void* buffer, int64_t count) override;
    int64_t Seek(int64_t offset, TSeekOrigin origin) override;
    int64_t Size() override;
    void SetSize(int64_t newSize) override;
    int Handle() const { return FHandle; }
    // Hands the descriptor to the caller: the stream forgets it and no longer closes it.
    int ReleaseHandle();

protected:
    THandleStream() = default;
    int FHandle = -1;
    bool FOwnsHandle = false;
};

// A temporary file whose name is removed from its folder at once: the data lives only as long
// as the stream, and nothing is left behind when the program ends, even by a crash.
// Raises EFCreateError naming the file when it cannot be created.
class TKTTemporaryFile : public THandleStream {
public:
    explicit TKTTemporaryFile(const QString& fileName);
};
