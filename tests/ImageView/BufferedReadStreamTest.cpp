// The buffered read stream: reads and seeks through a small buffer give the source's bytes,
// positions count from where the source stood, the end is reported, and writing is refused.
#include "ImageView/BufferedReadStream.h"

#include <gtest/gtest.h>

namespace {

QByteArray Bytes(int n)
{
    QByteArray b;
    for (int i = 0; i < n; ++i)
        b.append(char(i * 7 + 3));
    return b;
}

// Every read goes to the source stream: counts how often.
class TCountingStream : public TBytesStream {
public:
    using TBytesStream::TBytesStream;
    int64_t Read(void* buffer, int64_t count) override
    {
        ++Reads;
        return TBytesStream::Read(buffer, count);
    }
    int Reads = 0;
};

TEST(BufferedReadStream, ReadsAndSeeksGiveTheSourceBytes)
{
    const QByteArray data = Bytes(100);
    TBytesStream source(data);
    source.SetPosition(10);
    TIEBufferedReadStream stream(source, 7, true);
    EXPECT_EQ(stream.Position(), 0);
    EXPECT_EQ(stream.Size(), 90);
    // A walk of reads and seeks inside, across and outside the buffered window.
    struct Step {
        int64_t seek;        // -1: no seek
        TSeekOrigin origin;
        int64_t count;
        int64_t expectedAt;  // wrapper position before the read
    };
    const Step steps[] = {
        {-1, TSeekOrigin::soCurrent, 1, 0},  {-1, TSeekOrigin::soCurrent, 1, 1},
        {-1, TSeekOrigin::soCurrent, 15, 2}, {3, TSeekOrigin::soBeginning, 4, 3},
        {5, TSeekOrigin::soCurrent, 2, 12},  {50, TSeekOrigin::soBeginning, 1, 50},
        {49, TSeekOrigin::soBeginning, 3, 49}, {10, TSeekOrigin::soEnd, 10, 80},
        {0, TSeekOrigin::soBeginning, 90, 0},
    };
    for (const Step& s : steps) {
        if (s.seek >= 0) {
            EXPECT_EQ(stream.Seek(s.seek, s.origin), s.expectedAt);
        }
        ASSERT_EQ(stream.Position(), s.expectedAt);
        QByteArray got(s.count, '\0');
        EXPECT_EQ(stream.Read(got.data(), s.count), s.count);
        EXPECT_EQ(got, data.mid(10 + s.expectedAt, s.count)) << "at " << s.expectedAt;
        EXPECT_FALSE(stream.OverPosition());
    }
}

TEST(BufferedReadStream, TheEndIsReported)
{
    const QByteArray data = Bytes(20);
    TBytesStream source(data);
    TIEBufferedReadStream stream(source, 8, false);
    stream.Seek(15, TSeekOrigin::soBeginning);
    char buffer[10] = {};
    EXPECT_EQ(stream.Read(buffer, 10), 5); // asks for more than remains: the rest
    EXPECT_TRUE(stream.OverPosition());
    EXPECT_EQ(QByteArray(buffer, 5), data.mid(15));
    EXPECT_EQ(stream.Read(buffer, 1), 0);
    EXPECT_EQ(stream.Read(buffer, 0), 0);
    EXPECT_EQ(stream.Seek(0, TSeekOrigin::soBeginning), 0);
    EXPECT_FALSE(stream.OverPosition());
    EXPECT_EQ(stream.Seek(20, TSeekOrigin::soBeginning), 20); // exactly the end
    EXPECT_TRUE(stream.OverPosition());
    EXPECT_EQ(stream.Seek(500, TSeekOrigin::soBeginning), 20); // beyond: held at the end
    EXPECT_TRUE(stream.OverPosition());
    EXPECT_EQ(stream.Seek(-30, TSeekOrigin::soCurrent), 0);   // before the start: 0
    EXPECT_FALSE(stream.OverPosition());
    EXPECT_EQ(stream.Seek(4, TSeekOrigin::soEnd), 16);        // a positive offset counts back
    EXPECT_EQ(stream.Read(buffer, 1), 1);
    EXPECT_EQ(buffer[0], data[16]);
    EXPECT_THROW(stream.ReadBuffer(buffer, 4), EReadError);
}

TEST(BufferedReadStream, SingleBytesComeFromTheBuffer)
{
    TCountingStream source(Bytes(1000));
    TIEBufferedReadStream stream(source, 256, true);
    const int afterCreate = source.Reads;
    char c = 0;
    for (int i = 0; i < 256; ++i)
        ASSERT_EQ(stream.Read(&c, 1), 1);
    EXPECT_EQ(source.Reads, afterCreate);
    ASSERT_EQ(stream.Read(&c, 1), 1);
    EXPECT_EQ(source.Reads, afterCreate + 1); // one refill for the next 256
    stream.Seek(300, TSeekOrigin::soBeginning); // inside the window: no read
    EXPECT_EQ(source.Reads, afterCreate + 1);
    ASSERT_EQ(stream.Read(&c, 1), 1);
    EXPECT_EQ(c, Bytes(1000)[300]);
}

TEST(BufferedReadStream, WritingIsRefused)
{
    TBytesStream source(Bytes(4));
    TIEBufferedReadStream stream(source, 8192, true);
    try {
        stream.Write("x", 1);
        FAIL() << "no exception";
    } catch (const Exception& e) {
        EXPECT_EQ(e.Message(), QStringLiteral("TIEBufferedReadStream cannot write!"));
    }
    EXPECT_THROW(TIEBufferedReadStream(source, 0, true), EArgumentException);
}

} // namespace
