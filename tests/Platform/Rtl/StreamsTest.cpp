/*
 * Tests the memory and file streams: reading past the end raises EReadError, seeks saturate
 * instead of overflowing, a memory stream does not grow toward a far position, and file streams
 * raise distinct errors for failed opens and failed creates.
 */
#include "Platform/Rtl/Streams.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <limits>

namespace {

TEST(StreamsTest, MemoryStreamReadWriteSeek)
{
    TMemoryStream s;
    s.WriteBytes("hello world");
    EXPECT_EQ(s.Size(), 11);
    s.SetPosition(6);
    EXPECT_EQ(s.ReadBytes(5), "world");
    EXPECT_EQ(s.Remaining(), 0);
    EXPECT_THROW(s.ReadBytes(1), EReadError);
    char c;
    EXPECT_THROW(s.ReadBuffer(&c, 1), EReadError);
    s.SetPosition(0);
    // A request for 2^40 bytes exceeds the 11 bytes held and must raise from the size check.
    EXPECT_THROW(s.ReadBytes(int64_t(1) << 40), EReadError); // no huge allocation first
    s.SetSize(5);
    EXPECT_EQ(s.Bytes(), "hello");
    EXPECT_EQ(s.Position(), 0);
}

TEST(StreamsTest, HugeSeeksSaturateAndWritesFarPastTheEndFail)
{
    // Offsets taken from a damaged file must neither overflow nor allocate without bound.
    constexpr int64_t Max = std::numeric_limits<int64_t>::max();
    TMemoryStream s;
    s.WriteBytes("abc");
    // 3 + Max would overflow; the result saturates at Max.
    EXPECT_EQ(s.Seek(Max, TSeekOrigin::soEnd), Max);
    EXPECT_EQ(s.Seek(Max, TSeekOrigin::soCurrent), Max);
    char c = 'x';
    // At position Max, Write reports 0 bytes while WriteBuffer raises EWriteError; either way the
    // content stays "abc".
    EXPECT_EQ(s.Write(&c, 1), 0);
    EXPECT_THROW(s.WriteBuffer(&c, 1), EWriteError);
    EXPECT_EQ(s.Bytes(), "abc");
    EXPECT_EQ(s.Seek(std::numeric_limits<int64_t>::min(), TSeekOrigin::soCurrent), 0);

    QTemporaryDir dir;
    TFileStream f(dir.filePath("a.bin"), fmCreate);
    f.WriteBytes("abc");
    f.Seek(-1, TSeekOrigin::soCurrent);
    EXPECT_GE(f.Seek(Max, TSeekOrigin::soCurrent), 2); // wherever QFile stops: no overflow
    EXPECT_GE(f.Seek(Max, TSeekOrigin::soEnd), 0);
    // Seeking past the end does not extend the file.
    EXPECT_EQ(f.Size(), 3);
}

TEST(StreamsTest, FileStreamRoundTripAndErrors)
{
    QTemporaryDir dir;
    const QString name = dir.filePath("a.bin");
    {
        // The inner block destroys the stream, closing the file before it is loaded back.
        TFileStream f(name, fmCreate);
        f.WriteBytes("abc");
        EXPECT_TRUE(f.Flush());
    }
    TMemoryStream m;
    m.LoadFromFile(name);
    EXPECT_EQ(m.Bytes(), "abc");
    TStringStream copy;
    // With a count of 0 the whole source ended up copied, as the result shows.
    copy.CopyFrom(m, 0);
    EXPECT_EQ(copy.DataString(), "abc");
    EXPECT_THROW(TFileStream(dir.filePath("missing"), fmOpenRead), EFOpenError);
    EXPECT_THROW(TFileStream(dir.filePath("no/such/dir/x"), fmCreate), EFCreateError);
}

} // namespace
