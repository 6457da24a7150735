/*
 * Tests a read-only window over a byte stream, its Mac variant and the byte-wise read and write
 * helpers. The window maps its own positions 0..Size onto the source from its offset on, clamps
 * every seek into that range and positions the source again before a read, so other users of the
 * source do not disturb it. Offsets and sizes near the int64 limits are clamped rather than
 * overflowing.
 */
#include "Platform/Rtl/StreamWindows.h"

#include <gtest/gtest.h>
#include <limits>

namespace {
// Byte i holds the value i, so a byte read at any source offset can be checked by its value.
QByteArray Hundred()
{
    QByteArray b;
    for (int i = 0; i < 100; ++i)
        b.append(char(i));
    return b;
}
} // namespace

TEST(ClippedStream, WindowReadsSeeksAndClamps)
{
    TBytesStream source(Hundred());
    TClippedStream window(source, 10, 10);
    EXPECT_EQ(window.Size(), 10);
    EXPECT_EQ(window.Position(), 0);
    char buf[20] = {};
    EXPECT_EQ(window.Read(buf, 20), 10);
    EXPECT_EQ(QByteArray(buf, 10), Hundred().mid(10, 10));
    EXPECT_EQ(window.Read(buf, 1), 0);
    EXPECT_EQ(window.Seek(0, TSeekOrigin::soEnd), 10);
    // Window position 6 is source offset 16, so the next byte read has the value 16.
    EXPECT_EQ(window.Seek(-4, TSeekOrigin::soEnd), 6);
    EXPECT_EQ(ReadAnsiChar(window), char(16));
    // That read left the position at 7; 7 - 100 clamps to 0, and 500 from the start clamps to the
    // size 10.
    EXPECT_EQ(window.Seek(-100, TSeekOrigin::soCurrent), 0);
    EXPECT_EQ(window.Seek(500, TSeekOrigin::soBeginning), 10);
    // Nothing is written through the window, and the source keeps its bytes.
    EXPECT_EQ(window.Write("x", 1), 0);
    EXPECT_EQ(source.Bytes(), Hundred());

    // The source moved elsewhere between reads: the window positions it again.
    window.SetPosition(2);
    source.SetPosition(90);
    EXPECT_EQ(ReadAnsiChar(window), char(12));
    // A window reaching past the source's end reads what is there.
    TClippedStream tail(source, 95, 10);
    EXPECT_EQ(ReadAnsiStringAll(tail).size(), 5);
}

TEST(ClippedStream, HugeOffsetsAndSizesStayInRange)
{
    // Offsets and sizes of a window may come from a damaged archive: no overflow, only clamping.
    constexpr int64_t Max = std::numeric_limits<int64_t>::max(), Min = std::numeric_limits<int64_t>::min();
    TBytesStream source(Hundred());
    TClippedStream window(source, 10, Max);
    // The size is cut so that offset plus size stays at Max: Max - 10 instead of an overflowing
    // sum.
    EXPECT_EQ(window.Size(), Max - 10);
    EXPECT_EQ(window.Seek(Max, TSeekOrigin::soBeginning), Max - 10);
    EXPECT_EQ(window.Seek(Max, TSeekOrigin::soCurrent), Max - 10);
    EXPECT_EQ(window.Seek(Max, TSeekOrigin::soEnd), Max - 10);
    // Min from the end or from the current position clamps at 0 instead of wrapping.
    EXPECT_EQ(window.Seek(Min, TSeekOrigin::soEnd), 0);
    EXPECT_EQ(window.Seek(Min, TSeekOrigin::soCurrent), 0);
    char buf[200] = {};
    EXPECT_EQ(window.Read(buf, sizeof buf), 90); // what the source holds
    TClippedStream far(source, Max, Max);
    EXPECT_EQ(far.Size(), 0);
    EXPECT_EQ(far.Read(buf, 1), 0);
}

TEST(ClippedStream, MacWindowReadsFromTheSourcePosition)
{
    TBytesStream source(Hundred());
    TQVMacClippedStream window(source, 10, 3);
    source.SetPosition(10);
    char buf[8] = {};
    // Only the 3 bytes of the window are read of the 8 asked for, and the source's own position
    // advances past them.
    EXPECT_EQ(window.Read(buf, 8), 3);
    EXPECT_EQ(QByteArray(buf, 3), Hundred().mid(10, 3));
    EXPECT_EQ(source.Position(), 13);
}

TEST(StreamHelper, ByteFunctions)
{
    TBytesStream s(QByteArray("ab,cd"));
    // The delimiter is consumed and included in the result.
    EXPECT_EQ(ReadAnsiStringUntil(s, ','), QByteArray("ab,"));
    EXPECT_EQ(s.Position(), 3);
    EXPECT_EQ(PeekAnsiChar(s), 'c');
    EXPECT_EQ(s.Position(), 3);
    EXPECT_EQ(ReadAnsiStringUntil(s, ','), QByteArray("cd")); // no delimiter: to the end
    EXPECT_THROW(ReadAnsiChar(s), EReadError);
    EXPECT_THROW(PeekAnsiChar(s), EReadError);

    TBytesStream digits(QByteArray("123x45"));
    TAnsiCharSet set;
    for (char c = '0'; c <= '9'; ++c)
        set.set(static_cast<unsigned char>(c));
    // Reading stops before the first byte outside the set, which stays unread, as the following
    // ReadAnsiChar shows.
    EXPECT_EQ(ReadAnsiStringWhile(digits, set), QByteArray("123"));
    EXPECT_EQ(ReadAnsiChar(digits), 'x');
    EXPECT_EQ(ReadAnsiStringAll(digits), QByteArray("45"));
    EXPECT_EQ(ReadAnsiStringAll(digits), QByteArray());

    TMemoryStream out;
    WriteAnsiChar(out, '\xE4');
    // The explicit length keeps the embedded NUL, so all four bytes are written.
    WriteAnsiString(out, QByteArray("bc\0d", 4));
    EXPECT_EQ(out.Bytes(), QByteArray("\xE4" "bc\0d", 5));
}
