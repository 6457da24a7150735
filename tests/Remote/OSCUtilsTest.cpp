/*
 * Tests the OSC codec and address matching against outside references: each packed message must
 * equal a hand-written OSC 1.0 byte layout, the bytes liblo's oscsend and python3-liblo write, and
 * what tshark's dissector reads. Messages are built with Add* calls and serialized with
 * ToOSCBytes, while datagrams come back through TOSCPacket::Unpack as a TOSCMessage or TOSCBundle.
 * The tests call Decode before reading an unpacked message's arguments. Further tests cover bundle
 * time tags, the matching state kept by MatchAddress and Unmatch, MatchOSCPattern's wildcard rules
 * and cost, and damaged datagrams.
 */
#include "Remote/OSCUtils.h"

#include "OscTools.h"
#include "Platform/Rtl/Exceptions.h"
#include "Platform/Rtl/FormatSettings.h"

#include <QFile>
#include <QtEndian>
#include <gtest/gtest.h>
#include <chrono>
#include <functional>

using namespace Remote;

namespace {

// Spaces are removed before decoding so rows can group their bytes by four-byte OSC words for
// reading.
QByteArray Hex(const char* text)
{
    return QByteArray::fromHex(QByteArray(text).replace(' ', ""));
}

// Returns the datagram only if it unpacks to a message, already decoded; for a bundle it returns
// null and the bundle is freed with packet.
std::unique_ptr<TOSCMessage> DecodedMessage(const QByteArray& datagram)
{
    std::unique_ptr<TOSCPacket> packet = TOSCPacket::Unpack(datagram, int(datagram.size()));
    auto* message = dynamic_cast<TOSCMessage*>(packet.get());
    if (!message)
        return nullptr;
    // Ownership moves from packet to the returned pointer; without release both unique_ptrs would
    // delete the same message.
    packet.release();
    // Decode fills the argument list; every test here calls it before reading an unpacked
    // message's arguments.
    message->Decode();
    return std::unique_ptr<TOSCMessage>(message);
}

// One message case, built from address plus fill and compared with the layout, oscsend and tshark.
struct CodecRow {
    const char* name;
    // Adds the case's arguments; an empty lambda leaves a message with the bare type tag ",".
    std::function<void(TOSCMessage&)> fill;
    const char* address;
    QStringList oscsend;   // oscsend's types and values
    const char* hex;       // the bytes as the OSC 1.0 specification lays them out
    QStringList tshark;    // lines tshark must show
};

const std::vector<CodecRow>& CodecRows()
{
    // Static, so every loop sees one list and the same index names the same case. Padding follows
    // OSC 1.0: "abcd" takes 8 bytes because its NUL starts a second word, and the 16-character
    // fader address gets a whole word of NULs, 20 bytes.
    static const std::vector<CodecRow> rows = {
        {"info", [](TOSCMessage&) {}, "/info", {}, "2f696e666f000000 2c000000",
         {QStringLiteral("Path: /info"), QStringLiteral("Format: ,")}},
        {"string of four bytes", [](TOSCMessage& m) { m.AddString(QStringLiteral("abcd")); }, "/s", {"s", "abcd"},
         "2f730000 2c730000 6162636400000000", {QStringLiteral("String: abcd")}},
        {"empty string", [](TOSCMessage& m) { m.AddString(QString()); }, "/s", {"s", ""}, "2f730000 2c730000 00000000",
         {QStringLiteral("Format: ,s")}},
        {"integer 1", [](TOSCMessage& m) { m.AddInteger(1); }, "/i", {"i", "1"}, "2f690000 2c690000 00000001",
         {QStringLiteral("Int32: 1")}},
        {"float 1.0", [](TOSCMessage& m) { m.AddFloat(1.0f); }, "/f", {"f", "1.0"}, "2f660000 2c660000 3f800000",
         {QStringLiteral("Float: 1")}},
        {"fader", [](TOSCMessage& m) { m.AddFloat(0.5f); }, "/ch/01/mix/fader", {"f", "0.5"},
         "2f63682f30312f6d69782f6661646572 00000000 2c660000 3f000000",
         {QStringLiteral("Path: /ch/01/mix/fader"), QStringLiteral("Float: 0.5")}},
    };
    return rows;
}

} // namespace

// Every packed message equals the OSC 1.0 layout, liblo's oscsend writes the same bytes, and
// tshark's dissector reads them back without a malformed mark.
TEST(OSCCodec, MessagesMatchLibloAndTshark)
{
    // Every row's bytes are kept so a single tshark run decodes them all; frame i then belongs to
    // row i.
    QList<QByteArray> packed;
    for (const CodecRow& row : CodecRows()) {
        SCOPED_TRACE(row.name);
        TOSCMessage message(QString::fromLatin1(row.address));
        row.fill(message);
        const QByteArray bytes = message.ToOSCBytes();
        // Compared as hex so a failure prints readable bytes.
        EXPECT_EQ(bytes.toHex(), Hex(row.hex).toHex());
        // oscsend gets the address followed by the row's types and values, in its own argument
        // syntax.
        EXPECT_EQ(bytes.toHex(), OscTools::OscSend(QStringList{QString::fromLatin1(row.address)} + row.oscsend).toHex());
        packed.append(bytes);
    }
    const QStringList frames = OscTools::TsharkDecode(packed);
    // Asserted before frames are indexed by row, so a short tshark result stops here instead of
    // indexing past the end.
    ASSERT_EQ(frames.size(), qsizetype(CodecRows().size()));
    for (size_t i = 0; i < CodecRows().size(); ++i) {
        SCOPED_TRACE(CodecRows()[i].name);
        // "Malformed" means tshark found bytes that do not fit the OSC layout, even when the
        // expected lines are present.
        EXPECT_FALSE(frames[qsizetype(i)].contains(QStringLiteral("Malformed")));
        for (const QString& line : CodecRows()[i].tshark)
            EXPECT_TRUE(frames[qsizetype(i)].contains(line)) << frames[qsizetype(i)].toStdString();
    }
}

// Blobs and bundles: liblo's encoding (python3-liblo over loopback) equals ours, and ours
// decodes back; tshark reads ours.
TEST(OSCCodec, BlobsAndBundlesMatchLiblo)
{
    // Four datagrams, in this order: blobs of 5 and 8 bytes, an empty bundle, and a bundle holding
    // one message; the indexes below rely on it.
    const QList<QByteArray> liblo = OscTools::PythonLiblo(QStringLiteral(
        "out(liblo.Message('/b', ('b', [1, 2, 3, 4, 5])))\n"
        "out(liblo.Message('/b', ('b', [1, 2, 3, 4, 5, 6, 7, 8])))\n"
        "out(liblo.Bundle((0, 1)))\n"
        "out(liblo.Bundle((0, 1), liblo.Message('/x', 1)))\n"));
    ASSERT_EQ(liblo.size(), 4);

    TOSCMessage blob5(QStringLiteral("/b"));
    blob5.AddBlob(Hex("0102030405"));
    EXPECT_EQ(blob5.ToOSCBytes().toHex(), liblo[0].toHex());
    // mid(8) skips "/b" and ",b", each padded to one four-byte word; what remains is the
    // big-endian size 5, the five bytes and three NULs up to a multiple of four.
    EXPECT_EQ(blob5.ToOSCBytes().mid(8).toHex(), Hex("00000005 0102030405 000000").toHex());
    TOSCMessage blob8(QStringLiteral("/b"));
    blob8.AddBlob(Hex("0102030405060708"));
    // Eight bytes are already a multiple of four, so this checks that no padding word is added.
    EXPECT_EQ(blob8.ToOSCBytes().toHex(), liblo[1].toHex());
    TOSCBundle empty;
    EXPECT_EQ(empty.ToOSCBytes().toHex(), liblo[2].toHex());
    // An empty bundle is the 8-byte "#bundle" string with its NUL plus the 8-byte time tag, and
    // nothing more.
    EXPECT_EQ(empty.ToOSCBytes().size(), 16);
    TOSCBundle one;
    auto x = std::make_unique<TOSCMessage>(QStringLiteral("/x"));
    x->AddInteger(1);
    // The bundle takes ownership of the message.
    one.Add(std::move(x));
    EXPECT_EQ(one.ToOSCBytes().toHex(), liblo[3].toHex());

    // liblo's datagrams decode to their addresses, tags and arguments; a blob leaves the
    // position on the next argument.
    TOSCMessage twoBlobs(QStringLiteral("/bb"));
    twoBlobs.AddBlob(Hex("0102030405"));
    twoBlobs.AddInteger(7);
    // The integer after the blob reads back as 7 only if decoding steps past the blob's three
    // padding bytes.
    auto decoded = DecodedMessage(twoBlobs.ToOSCBytes());
    ASSERT_TRUE(decoded);
    EXPECT_EQ(decoded->TypeTags(), QStringLiteral(",bi"));
    EXPECT_EQ(decoded->GetArgument(0).toHex(), QByteArray("0102030405"));
    EXPECT_EQ(decoded->GetArgumentAsInt(1), 7);
    auto fromLiblo = DecodedMessage(liblo[1]);
    ASSERT_TRUE(fromLiblo);
    EXPECT_EQ(fromLiblo->Address(), QStringLiteral("/b"));
    EXPECT_EQ(fromLiblo->GetArgument(0).toHex(), QByteArray("0102030405060708"));

    // Packet(0) stays owned by the bundle; only the outer packet is held here.
    auto bundle = TOSCPacket::Unpack(liblo[3], int(liblo[3].size()));
    auto* asBundle = dynamic_cast<TOSCBundle*>(bundle.get());
    ASSERT_TRUE(asBundle);
    ASSERT_EQ(asBundle->Count(), 1);
    auto* inner = dynamic_cast<TOSCMessage*>(asBundle->Packet(0));
    ASSERT_TRUE(inner);
    // An element of an unpacked bundle also needs Decode before its arguments are read.
    inner->Decode();
    EXPECT_EQ(inner->Address(), QStringLiteral("/x"));
    EXPECT_EQ(inner->GetArgumentAsInt(0), 1);

    // The datagrams packed here, not liblo's, go to tshark; frames follow this order.
    const QStringList frames = OscTools::TsharkDecode({blob5.ToOSCBytes(), blob8.ToOSCBytes(), empty.ToOSCBytes(), one.ToOSCBytes()});
    ASSERT_EQ(frames.size(), 4);
    for (const QString& frame : frames)
        EXPECT_FALSE(frame.contains(QStringLiteral("Malformed"))) << frame.toStdString();
    EXPECT_TRUE(frames[0].contains(QStringLiteral("Size: 5 bytes")));
    EXPECT_TRUE(frames[1].contains(QStringLiteral("Data: 0102030405060708")));
    EXPECT_TRUE(frames[3].contains(QStringLiteral("Path: /x")));
    EXPECT_TRUE(frames[3].contains(QStringLiteral("Int32: 1")));
}

TEST(OSCCodec, DecodingDetails)
{
    // oscsend's message with every argument kind it writes.
    auto message = DecodedMessage(OscTools::OscSend({QStringLiteral("/m"), QStringLiteral("sif"), QStringLiteral("abc"),
                                                     QStringLiteral("-2"), QStringLiteral("2.5")}));
    ASSERT_TRUE(message);
    EXPECT_EQ(message->ArgumentCount(), 3);
    EXPECT_EQ(message->GetArgumentAsString(0), QStringLiteral("abc"));
    EXPECT_EQ(message->GetArgumentAsInt(1), -2);
    // Exact equality holds because 2.5 is exactly representable as a float.
    EXPECT_EQ(message->GetArgumentAsFloat(2), 2.5f);
    EXPECT_EQ(message->GetTypeTag(2), u'f');
    // Index 3 is past the three arguments and throws instead of returning empty bytes.
    EXPECT_THROW(message->GetArgument(3), EListError);

    // Seconds 1 and fraction 2^31 are 1.5 s, handed to the bundle's messages.
    const QList<QByteArray> liblo = OscTools::PythonLiblo(QStringLiteral("out(liblo.Bundle((1, 2147483648), liblo.Message('/x', 1)))\n"));
    ASSERT_EQ(liblo.size(), 1);
    auto packet = TOSCPacket::Unpack(liblo[0], int(liblo[0].size()));
    auto* bundle = dynamic_cast<TOSCBundle*>(packet.get());
    ASSERT_TRUE(bundle && bundle->Count() == 1);
    // The fraction counts units of 2^-32 s: 2147483648 / 4294967296 = 0.5, so the tag is 1 + 0.5,
    // and the inner message reports the same value.
    EXPECT_EQ(bundle->TimeTag(), 1.5);
    EXPECT_EQ(static_cast<TOSCMessage*>(bundle->Packet(0))->TimeTag(), 1.5);

    // ",T": a tag without data, no arguments, and its tag answered at index 0.
    auto flag = DecodedMessage(OscTools::OscSend({QStringLiteral("/t"), QStringLiteral("T")}));
    ASSERT_TRUE(flag);
    // T carries no argument bytes, so ArgumentCount is 0 while GetTypeTag(0) still returns 'T'.
    EXPECT_EQ(flag->ArgumentCount(), 0);
    EXPECT_EQ(flag->GetTypeTag(0), u'T');

    // A first byte "#" is always a bundle.
    auto hash = TOSCPacket::Unpack(Hex("2378000000000000"), 8);
    // Only eight bytes, shorter than a full bundle header, yet Unpack still returns a bundle.
    EXPECT_TRUE(dynamic_cast<TOSCBundle*>(hash.get()));

    // AddAsBytes: 0 added, 1 other tag, 2 no number.
    TOSCMessage added(QStringLiteral("/a"));
    TFormatSettings comma;
    comma.DecimalSeparator = u',';
    // With a comma separator "1,5" parses to 1.5, which GetArgumentAsFloat(0) confirms below.
    EXPECT_EQ(added.AddAsBytes(u'f', QStringLiteral("1,5"), comma), 0);
    EXPECT_EQ(added.AddAsBytes(u'i', QStringLiteral("12"), comma), 0);
    EXPECT_EQ(added.AddAsBytes(u's', QStringLiteral("x"), comma), 0);
    // Failed calls add nothing; only the three calls that return 0 appear in ",fis".
    EXPECT_EQ(added.AddAsBytes(u'b', QStringLiteral("x"), comma), 1);
    EXPECT_EQ(added.AddAsBytes(u'i', QStringLiteral("x"), comma), 2);
    EXPECT_EQ(added.TypeTags(), QStringLiteral(",fis"));
    EXPECT_EQ(added.GetArgumentAsFloat(0), 1.5f);
}

TEST(OSCCodec, MatchAddressAnswersOnceUntilUnmatched)
{
    TOSCBundle bundle;
    bundle.Add(std::make_unique<TOSCMessage>(QStringLiteral("/ch/*/mix")));
    bundle.Add(std::make_unique<TOSCMessage>(QStringLiteral("/ch/01/mix")));
    // Both messages match, one through "*"; each call hands out a message not handed out yet, so
    // two calls give two different messages, a third gives null, and after Unmatch the first comes
    // back.
    TOSCMessage* first = bundle.MatchAddress(QStringLiteral("/ch/01/mix"));
    TOSCMessage* second = bundle.MatchAddress(QStringLiteral("/ch/01/mix"));
    ASSERT_TRUE(first && second);
    EXPECT_NE(first, second);
    EXPECT_EQ(bundle.MatchAddress(QStringLiteral("/ch/01/mix")), nullptr);
    bundle.Unmatch();
    EXPECT_EQ(bundle.MatchAddress(QStringLiteral("/ch/01/mix")), first);
}

TEST(OSCPattern, Table)
{
    struct Row {
        const char* pattern;
        const char* test;
        bool matches;
    };
    const Row rows[] = {
        {"/ch/[0-9][0-9]/mix", "/ch/07/mix", true},
        {"/ch/[!0]1", "/ch/01", false},
        {"/ch/[!0]1", "/ch/11", true},
        {"/{a,bc}/x", "/bc/x", true},
        {"/{a,bc}/x", "/d/x", false},
        {"/{a,bc}/x", "//x", false},
        {"/a*", "/a", true},
        {"/a*", "/abc", true},
        {"/a?c", "/abc", true},
        {"/a?c", "/ac", false},
        {"", "", true},
        {"", "/a", false},
        {"/a", "", false},
        {"*", "", true},
        {"[a-cx]", "b", true},
        {"[a-cx]", "x", true},
        {"[a-cx]", "d", false},
        {"[!a-c]", "d", true},
        {"[a-]", "-", true},
        {"/x[", "/x[", false},
        {"/x[", "/xa", false},
        {"/x[ab", "/xa", false},
        {"/a]", "/a]", false},
        {"/a}", "/a}", false},
        {"/{,b}x", "/x", true},
        {"/{,b}x", "/bx", true},
        {"/{a,b", "/a", false},
        {"/{a,ab}c", "/abc", true},
        {"/*/mix", "/ch/mix", true},
        {"/*/mix", "/ch/01/mix", true},
        {"/ch/*", "/ch/01/mix", true},
        {"**", "abc", true},
        {"/A", "/a", false},
    };
    // The pattern is the first argument and the text to test the second.
    for (const Row& row : rows)
        EXPECT_EQ(MatchOSCPattern(QString::fromLatin1(row.pattern), QString::fromLatin1(row.test)), row.matches)
            << row.pattern << " against " << row.test;
}

// A pattern from the wire with many "*" answers at once: the backtracking of the plain
// definition would take longer than the life of the test run here.
TEST(OSCPattern, ManyStarsAnswerAtOnce)
{
    const QString pattern = QStringLiteral("/*a*a*a*a*a*a*a*a*a*a*a*a*a*a*a*a*a*a*b");
    // 2000 'a's and no 'b' force a failing match; a backtracking matcher would try every split of
    // the a's among the stars.
    const QString test = u'/' + QString(2000, u'a');
    EXPECT_FALSE(MatchOSCPattern(pattern, test));
    // One appended 'b' makes the same pattern match.
    EXPECT_TRUE(MatchOSCPattern(pattern, test + u'b'));
}

// Damaged datagrams: nothing is read outside them (AddressSanitizer watches), nothing loops,
// and what was read whole stays.
TEST(OSCCodec, MalformedDatagrams)
{
    struct Row {
        const char* name;
        QByteArray datagram;
        int arguments;   // arguments decoded whole; -1 for a bundle
        int elements;    // bundle elements read
    };
    // A chain of bundles each holding the next one as its element.
    QByteArray chain;
    // Each pass wraps the previous chain in an 8-byte "#bundle" header, an 8-byte time tag, a
    // big-endian element size and the chain; the first pass has no element. The result is 1000
    // levels in 16 + 999 × 20 = 19996 bytes.
    for (int i = 0; i < 1000; ++i) {
        QByteArray outer = QByteArray("#bundle\0", 8) + Hex("0000000000000001");
        if (!chain.isEmpty()) {
            QByteArray size(4, '\0');
            // OSC element sizes are big-endian int32.
            qToBigEndian(int32_t(chain.size()), size.data());
            outer += size + chain;
        }
        chain = outer;
    }
    // Each row gives the arguments that survive decoding, or -1 and an element count for a bundle;
    // cut, negative or oversized lengths must stop decoding after the last whole argument.
    const Row rows[] = {
        {"truncated int", Hex("2f610000 2c696900 00000001 0000"), 1, 0},
        {"truncated float", Hex("2f610000 2c660000 3f80"), 0, 0},
        {"blob count -1", Hex("2f610000 2c626900 ffffffff 00000001"), 0, 0},
        {"blob count 0x7FFFFFFF", Hex("2f610000 2c620000 7fffffff 01020304"), 0, 0},
        {"blob one past the end", Hex("2f610000 2c690000 00000001") + Hex("2c620000"), 1, 0},
        {"string without NUL", Hex("2f610000 2c730000 61626364"), 1, 0},
        {"tags without NUL", Hex("2f610000 2c6969"), 0, 0},
        {"address only, no NUL", Hex("2f61"), 0, 0},
        {"element size 0", Hex("2362756e646c6500 0000000000000001 00000000 2f610000 2c000000"), -1, 0},
        {"element size -4", Hex("2362756e646c6500 0000000000000001 fffffffc 2f610000 2c000000"), -1, 0},
        {"element past the end", Hex("2362756e646c6500 0000000000000001 00000010 2f610000 2c000000"), -1, 0},
        {"bundle cut in its time tag", Hex("2362756e646c6500 00000000"), -1, 0},
        {"1000 nested bundles", chain, -1, 1},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        auto packet = TOSCPacket::Unpack(row.datagram, int(row.datagram.size()));
        // Every damaged datagram still unpacks to a packet; decoding is what stops early.
        ASSERT_TRUE(packet);
        if (row.arguments < 0) {
            auto* bundle = dynamic_cast<TOSCBundle*>(packet.get());
            ASSERT_TRUE(bundle);
            EXPECT_EQ(bundle->Count(), row.elements);
            // Matching on a damaged bundle is run only to show it returns without reading outside
            // the datagram; its result is not checked.
            packet->MatchAddress(QStringLiteral("/a"));
            continue;
        }
        auto* message = dynamic_cast<TOSCMessage*>(packet.get());
        ASSERT_TRUE(message);
        message->Decode();
        EXPECT_EQ(message->ArgumentCount(), row.arguments);
        // Every surviving argument is read with all three getters, including kinds that do not
        // fit, to show none reads past the datagram.
        for (int i = 0; i < message->ArgumentCount(); ++i) {
            message->GetArgumentAsInt(i);
            message->GetArgumentAsFloat(i);
            message->GetArgumentAsString(i);
        }
    }
    // The depth of a bundle chain is bounded: the innermost levels are read as empty.
    auto packet = TOSCPacket::Unpack(chain, int(chain.size()));
    int depth = 0;
    // Follows Packet(0) while the bundle still holds an element; exactly MaxBundleDepth levels are
    // expected to be nonempty before the walk stops, although 1000 were sent.
    for (auto* bundle = dynamic_cast<TOSCBundle*>(packet.get()); bundle && bundle->Count() > 0;
         bundle = dynamic_cast<TOSCBundle*>(bundle->Packet(0)))
        ++depth;
    EXPECT_EQ(depth, TOSCPacket::MaxBundleDepth);
}
