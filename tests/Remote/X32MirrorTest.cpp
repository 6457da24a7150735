/*
 * Tests a TX32Basic mirror against a TX32Basic console joined in memory: messages between them are
 * packed to bytes and unpacked again, so the OSC codec lies on the path, and are then handed to
 * the other side's ReceivePacket. Both read one fake clock, Now, so the test decides when renewals
 * fall due. The tests cover batch, format and meter subscriptions, commands and their errors,
 * subscription renewal and xremote entries, and node sync from a file.
 */
#include "Remote/X32Basic.h"

#include "OscTools.h"

#include <QTemporaryDir>
#include <QtEndian>
#include <gtest/gtest.h>

using namespace Remote;

namespace {

// Serializes and unpacks a message as a receiver would see it, so both ends go through ToOSCBytes
// and Unpack.
std::unique_ptr<TOSCPacket> OverTheWire(const TOSCMessage& message)
{
    const QByteArray bytes = message.ToOSCBytes();
    return TOSCPacket::Unpack(bytes, int(bytes.size()));
}

// A console and a mirror back to back: the mirror's sends reach the console's ReceivePacket from
// a fixed peer; the console's replies and pushes reach the mirror's ReceivePacket.
struct TBackToBack {
    TX32Basic Console;
    TX32Basic Mirror;
    // Read through both SetClock lambdas; tests advance it to make renewals due. The lambdas
    // capture this, so a TBackToBack must stay where it was built.
    int64_t Now = 500000;
    // Address plus type tags of each message the mirror sends, such as "/ch/01/mix/on,i".
    QStringList MirrorSent;
    const QString MirrorIP = QStringLiteral("10.0.0.9");
    static constexpr int MirrorPort = 10023;

    TBackToBack()
    {
        Console.SetClock([this] { return Now; });
        Mirror.SetClock([this] { return Now; });
        // The console's direct reply, if any, goes straight back to the mirror within the same
        // call.
        Mirror.OnSendPacketToServer = [this](TX32Basic*, const TOSCMessage& message) {
            MirrorSent.append(message.Address() + message.TypeTags());
            auto packet = OverTheWire(message);
            std::unique_ptr<TOSCMessage> reply;
            bool handled = false;
            Console.ReceivePacket(packet.get(), MirrorIP, MirrorPort, reply, handled);
            if (reply)
                ToMirror(*reply);
        };
        // Console sends carry a peer; only those addressed to MirrorIP reach the mirror, the rest
        // are dropped.
        Console.OnSendPacketToServer = [this](TX32Basic*, const TOSCMessage& message) {
            auto* withPeer = dynamic_cast<const TOSCMessageWithPeerAndPort*>(&message);
            if (withPeer && withPeer->PeerIP() == MirrorIP)
                ToMirror(message);
        };
    }
    void ToMirror(const TOSCMessage& message)
    {
        auto packet = OverTheWire(message);
        std::unique_ptr<TOSCMessage> reply;
        bool handled = false;
        Mirror.ReceivePacket(packet.get(), QStringLiteral("10.0.0.1"), 10023, reply, handled);
    }
    void ConsoleTick()
    {
        TOSCMessageList packets;
        Console.GetSubscriptions(packets);
        for (const auto& packet : packets)
            if (static_cast<TOSCMessageWithPeerAndPort*>(packet.get())->PeerIP() == MirrorIP)
                ToMirror(*packet);
    }
};

// Little-endian int32, the byte order inside batch and format blobs.
QByteArray LE(int32_t value)
{
    QByteArray bytes(4, '\0');
    qToLittleEndian(value, bytes.data());
    return bytes;
}

} // namespace

TEST(X32Mirror, BatchAndMeterPageSynchroniseAfterOneTick)
{
    TBackToBack pair;
    // The mirror's request creates the matching batch on the console, so each side holds one
    // afterwards.
    EXPECT_EQ(pair.Mirror.BatchSubscribe({"/mix/fader", "/config/name"}, 0, 3, 1), QStringLiteral("/qv/0"));
    pair.Mirror.MeterSubscribe(0);
    EXPECT_EQ(pair.Console.BatchSubscriptions().Count(), 1);
    EXPECT_EQ(pair.Mirror.BatchSubscriptions().Count(), 1);
    pair.Console.GetChannel(3)->Mix()->Fader()->SetValue(0.75f);
    pair.Console.GetChannel(4)->Config()->Name()->SetValue(QStringLiteral("Bass"));
    pair.Console.Meters()->Input().Item(5)->SetValue(0.5f);
    pair.Console.Meters()->BusMasters().Item(0)->SetValue(0.25f);
    // One tick delivers the channel changes and both meter values to the mirror.
    pair.ConsoleTick();
    EXPECT_EQ(pair.Mirror.GetChannel(3)->Mix()->Fader()->Value(), pair.Console.GetChannel(3)->Mix()->Fader()->Value());
    EXPECT_EQ(pair.Mirror.GetChannel(4)->Config()->Name()->Value(), QStringLiteral("Bass"));
    EXPECT_EQ(pair.Mirror.Meters()->Input().Item(5)->Value(), 0.5f);
    EXPECT_EQ(pair.Mirror.Meters()->BusMasters().Item(0)->Value(), 0.25f);

    // A value the mirror's program changes goes to the console once.
    pair.MirrorSent.clear();
    pair.Mirror.GetChannel(1)->Mix()->_On()->SetValueNoChangeEvent(false);
    // A change made by the mirror's program is sent exactly once and reaches the console.
    EXPECT_EQ(pair.MirrorSent, QStringList{"/ch/01/mix/on,i"});
    EXPECT_FALSE(pair.Console.GetChannel(1)->Mix()->_On()->Value());
}

TEST(X32Mirror, ClientOperations)
{
    TBackToBack pair;
    EXPECT_EQ(pair.Mirror.BatchSubscribe({"/mix/on"}, 0, 1, 1), QStringLiteral("/qv/0"));
    // Batch names count up; a format subscription with its own name takes no number, so the next
    // batch is "/qv/2".
    EXPECT_EQ(pair.Mirror.BatchSubscribe({"/mix/on"}, 0, 1, 1), QStringLiteral("/qv/1"));
    EXPECT_EQ(pair.Mirror.FormatSubscribe(QStringLiteral("/fmt"), {"/ch/**/mix/on"}, 1, 2, 1), QStringLiteral("/fmt"));
    EXPECT_EQ(pair.Mirror.BatchSubscribe({"/mix/on"}, 0, 1, 1), QStringLiteral("/qv/2"));
    // A path without a leading "/" raises.
    EXPECT_THROW(pair.Mirror.BatchSubscribe({"mix/on"}, 0, 1, 1), EX32Exception);

    pair.MirrorSent.clear();
    EXPECT_THROW(pair.Mirror.Node(QStringLiteral("/x")), EX32Exception);
    EXPECT_TRUE(pair.MirrorSent.isEmpty());
    // The bool is sent as "i" and the double as "f", giving ",iifs".
    pair.Mirror.SendCommand(QStringLiteral("/cmd"), {QVariant(7), QVariant(true), QVariant(1.5), QVariant(QStringLiteral("s"))});
    EXPECT_EQ(pair.MirrorSent, QStringList{"/cmd,iifs"});
    EXPECT_THROW(pair.Mirror.SendCommand(QStringLiteral("/cmd"), {QVariant(QStringList())}), EX32Exception);

    // A batch blob whose length field is wrong raises and changes nothing.
    TOSCMessage bad(QStringLiteral("/qv/0"));
    // The length field says 99 while only 8 bytes follow; the values would switch the channel on,
    // so it must stay off.
    QByteArray content = LE(99) + QByteArray::fromHex("01000000 01000000");
    bad.AddBlob(content);
    pair.Mirror.GetChannel(1)->Mix()->_On()->SetValueNoNotify(false);
    try {
        pair.ToMirror(bad);
        ADD_FAILURE() << "no exception";
    } catch (const EX32Exception& e) {
        EXPECT_EQ(e.Message(), QStringLiteral("ReceiveBatchSubscription: invalid packet"));
    }
    EXPECT_FALSE(pair.Mirror.GetChannel(1)->Mix()->_On()->Value());

    // A format number without object ends with its error; the numbers before it are applied.
    pair.Mirror.FormatSubscribe(QStringLiteral("/end"), {"/ch/**/mix/on"}, 31, 33, 1);
    TOSCMessage past(QStringLiteral("/end"));
    // A length word, then three zero values for channels 31 to 33; 33 has no object, so 31 and 32
    // are set before the error.
    past.AddBlob(LE(16) + QByteArray::fromHex("00000000 00000000 00000000"));
    try {
        pair.ToMirror(past);
        ADD_FAILURE() << "no exception";
    } catch (const EX32Exception& e) {
        EXPECT_EQ(e.Message(), QStringLiteral("Unknown Address: /ch/33/mix/on"));
    }
    EXPECT_FALSE(pair.Mirror.GetChannel(31)->Mix()->_On()->Value());
    EXPECT_FALSE(pair.Mirror.GetChannel(32)->Mix()->_On()->Value());
}

TEST(X32Mirror, RenewalAndXRemote)
{
    TBackToBack pair;
    pair.Mirror.Subscribe(QStringLiteral("/ch/01/mix/fader"), 10);
    pair.Mirror.XRemote();
    // A remote client's entries on the mirror are neither re-sent nor dropped by the mirror.
    TOSCMessage remote(QStringLiteral("/subscribe"));
    remote.AddString(QStringLiteral("/ch/02/mix/fader"));
    auto packet = OverTheWire(remote);
    std::unique_ptr<TOSCMessage> reply;
    bool handled = false;
    pair.Mirror.ReceivePacket(packet.get(), QStringLiteral("10.0.0.50"), 4000, reply, handled);
    TOSCMessage xremote(QStringLiteral("/xremote"));
    auto xpacket = OverTheWire(xremote);
    pair.Mirror.ReceivePacket(xpacket.get(), QStringLiteral("10.0.0.50"), 4000, reply, handled);
    EXPECT_EQ(pair.Mirror.XRemoteSubscriptions().Count(), 2);

    pair.MirrorSent.clear();
    // Renewal falls due only after more than 2000 clock units: at 2000 nothing is sent, one unit
    // later the mirror re-sends its own /subscribe and /xremote but none of the remote peer's.
    pair.Now += 2000;
    pair.Mirror.RenewSubscriptions();
    EXPECT_TRUE(pair.MirrorSent.isEmpty());
    pair.Now += 1;
    pair.Mirror.RenewSubscriptions();
    EXPECT_EQ(pair.MirrorSent, (QStringList{"/subscribe,si", "/xremote,"}));

    // Unsubscribing removes the mirror's own xremote entry and leaves the remote peer's.
    pair.Mirror.XRemoteUnsubscribe();
    ASSERT_EQ(pair.Mirror.XRemoteSubscriptions().Count(), 1);
    EXPECT_EQ(pair.Mirror.XRemoteSubscriptions().Item(0)->PeerIP, QStringLiteral("10.0.0.50"));
}

TEST(X32Mirror, SyncFromConsoleReadsTheNamedFile)
{
    TBackToBack pair;
    QTemporaryDir dir;
    QFile file(dir.filePath(QStringLiteral("nodes.txt")));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    // Paths without a leading "/", one per line; each line yields one "/node,s" request.
    file.write("ch/01/config\nch/02/mix\n");
    file.close();
    pair.MirrorSent.clear();
    pair.Mirror.SyncFromConsole(file.fileName());
    EXPECT_EQ(pair.MirrorSent, (QStringList{"/node,s", "/node,s"}));
    // A missing file raises instead of sending nothing.
    EXPECT_THROW(pair.Mirror.SyncFromConsole(dir.filePath(QStringLiteral("missing.txt"))), EX32Exception);
}
