/*
 * Drives TX32Basic through its OSC entry points the way a network transport would: each request is
 * encoded to bytes, unpacked again and handed to ReceivePacket, and the reply and handled flag are
 * compared with expected rows. Replies are checked byte for byte against the external oscsend tool
 * through OscTools::Run. Subscription tests install a hand-driven clock with SetClock and call
 * GetSubscriptions once per tick to collect pushes, so intervals and expiry are exact and need no
 * real time. Other cases cover the blob layouts of batch, format and meter pushes, pushes to
 * xremote clients through OnSendPacketToServer, refused registrations with the registry caps, and
 * replay of stored fuzz datagrams.
 */
#include "Remote/X32Basic.h"

#include "OscTools.h"

#include <QDir>
#include <QFile>
#include <QtEndian>
#include <gtest/gtest.h>
#include <functional>
#include <optional>
#include <thread>

using namespace Remote;

namespace {

// Default sender for every request here. Subscriptions are keyed on this IP together with the
// port, so tests that need a second client change the port or pass another IP.
const QString Peer = QStringLiteral("192.168.1.20");

// What ReceivePacket reports for one request: the reply it built, if any, and whether the root
// treated the packet as handled.
struct TResult {
    // Stays null when the root sends no answer, which the tests check with EXPECT_FALSE.
    std::unique_ptr<TOSCMessage> Reply;
    bool Handled = false;
};

// Sends message through its wire form, as the transport hands a datagram over.
TResult Deliver(TX32Basic& root, const TOSCPacket& packet, const QString& peerIP = Peer, int peerPort = 10023)
{
    // Encoding and unpacking again means the root sees only what survives the wire format, such as
    // padding and type tags, and not the in-memory packet the test built.
    const QByteArray bytes = packet.ToOSCBytes();
    std::unique_ptr<TOSCPacket> received = TOSCPacket::Unpack(bytes, int(bytes.size()));
    TResult result;
    // The peer IP and port become the key of any subscription the request registers, and the reply
    // and handled flag are written into result.
    root.ReceivePacket(received.get(), peerIP, peerPort, result.Reply, result.Handled);
    return result;
}

// Builds a message for address, lets fill add its arguments, then delivers it. An empty fill sends
// a message with no arguments, which a leaf address answers as a query, as the fader query row
// shows.
TResult Send(TX32Basic& root, const QString& address, const std::function<void(TOSCMessage&)>& fill = {},
             const QString& peerIP = Peer, int peerPort = 10023)
{
    TOSCMessage message(address);
    if (fill)
        fill(message);
    return Deliver(root, message, peerIP, peerPort);
}

// The content of a message's first blob as a receiver reads it.
QByteArray BlobOf(const TOSCMessage& message)
{
    const QByteArray bytes = message.ToOSCBytes();
    // The message is unpacked and Decode is called before any argument is read, the same order a
    // receiver follows.
    std::unique_ptr<TOSCPacket> packet = TOSCPacket::Unpack(bytes, int(bytes.size()));
    auto* received = dynamic_cast<TOSCMessage*>(packet.get());
    received->Decode();
    // A message without arguments yields an empty array, so a push carrying no blob compares as
    // empty instead of failing.
    return received->ArgumentCount() > 0 ? received->GetArgument(0) : QByteArray();
}

// Four bytes of value in little-endian order, the layout the blob checks expect for counts and
// lengths. For example, LE(16) gives the bytes 10 00 00 00.
QByteArray LE(int32_t value)
{
    QByteArray bytes(4, '\0');
    qToLittleEndian(value, bytes.data());
    return bytes;
}

// Same layout for a float's bit pattern. It builds the expected fader and meter values inside
// blobs.
QByteArray LEFloat(float value)
{
    QByteArray bytes(4, '\0');
    qToLittleEndian(value, bytes.data());
    return bytes;
}

// The pushes of one tick, by address.
QStringList Tick(TX32Basic& root, TOSCMessageList* keep = nullptr)
{
    // One GetSubscriptions call counts as one tick, and intervals are counted in these calls. In
    // SubscriptionTicksAndExpiry an entry subscribed without an interval is pushed on calls 1, 11
    // and 21.
    TOSCMessageList packets;
    root.GetSubscriptions(packets);
    QStringList addresses;
    for (const auto& packet : packets)
        addresses.append(packet->Address());
    // With keep set, the full messages are moved out so their peers and blobs can be inspected.
    // Without it they are dropped with packets.
    if (keep)
        *keep = std::move(packets);
    return addresses;
}

} // namespace

// One row per request: handled flag, reply (as liblo's oscsend encodes it), subscriptions changed.
TEST(X32Protocol, ReceivePacketDispatch)
{
    TX32Basic root;
    // The binding IP set here is what the /xinfo and /status rows expect back as the server's
    // address.
    root.SetBindingIP(QStringLiteral("10.0.0.5"));
    // Node text for channel 2 ending in a line feed. The row that sets it through "/" expects it
    // echoed verbatim, and the checks after the loop read the name Kick from channel 2.
    const QString nodeText = QStringLiteral("/ch/02/config \"Kick\" 1 RD 3\n");
    struct Row {
        const char* name;
        std::function<std::unique_ptr<TOSCPacket>()> request;
        bool handled;
        QStringList reply;   // oscsend arguments; empty for no reply
        bool subscriptionsChanged;
    };
    // Returns a factory rather than a packet, so each row builds a fresh request when the loop
    // reaches it. fill is captured by value because the row outlives this call.
    auto message = [](const char* address, std::function<void(TOSCMessage&)> fill = {}) {
        return [address, fill]() -> std::unique_ptr<TOSCPacket> {
            auto m = std::make_unique<TOSCMessage>(QString::fromLatin1(address));
            if (fill)
                fill(*m);
            return m;
        };
    };
    // All rows run in order on one root, so earlier rows leave state later ones see: "fader query"
    // reads 0 before "fader set" moves the fader. The meters and xremote-with-argument rows expect
    // an unhandled request that still changes the subscriptions, so the handled flag and the
    // subscription flag are independent outputs.
    const Row rows[] = {
        {"info", message("/info"), true, {"/info", "ssss", "V2.08", "osc-server", "", "3.08"}, false},
        {"info with an argument", message("/info", [](TOSCMessage& m) { m.AddInteger(1); }), true, {}, false},
        {"xinfo", message("/xinfo"), true, {"/xinfo", "ssss", "10.0.0.5", "osc-server", "", "3.08"}, false},
        {"status", message("/status"), true, {"/status", "sss", "active", "10.0.0.5", "osc-server"}, false},
        {"node", message("/node", [](TOSCMessage& m) { m.AddString(QStringLiteral("ch/01/config")); }), true,
         {"node", "s", "/ch/01/config \"\" 0 OFF 0\n"}, false},
        {"node with a blank", message("/node", [](TOSCMessage& m) { m.AddString(QStringLiteral("ch/01 x")); }), true, {}, false},
        {"node of nothing", message("/node", [](TOSCMessage& m) { m.AddString(QStringLiteral("no/such")); }), true, {"node"}, false},
        {"node text set", message("/", [&](TOSCMessage& m) { m.AddString(nodeText); }), true,
         {"/", "s", nodeText}, false},
        {"node text without line feed", message("/", [](TOSCMessage& m) { m.AddString(QStringLiteral("/ch/03/config \"Kick\" 1 RD 3")); }),
         true, {}, false},
        {"showdump", message("/showdump"), true, {"node", "s", "/-show/showfile/show \"MyShow\" 0 0 0 0 0 0 0 0 0 0 \"2.04\""}, false},
        {"save", message("/save"), true, {}, false},
        {"bundle", [] { auto b = std::make_unique<TOSCBundle>(); b->Add(std::make_unique<TOSCMessage>(QStringLiteral("/info"))); return std::unique_ptr<TOSCPacket>(std::move(b)); },
         true, {}, false},
        {"fader query", message("/ch/01/mix/fader"), true, {"/ch/01/mix/fader", "f", "0"}, false},
        {"fader set", message("/ch/01/mix/fader", [](TOSCMessage& m) { m.AddFloat(0.5f); }), true, {}, false},
        {"set refused", message("/ch/01/config/name", [](TOSCMessage& m) { m.AddInteger(1); }), false, {}, false},
        {"no registered child", message("/nothing/here"), false, {}, false},
        {"meters", message("/meters", [](TOSCMessage& m) { m.AddString(QStringLiteral("/meters/0")); }), false, {}, true},
        {"subscribe", message("/subscribe", [](TOSCMessage& m) { m.AddString(QStringLiteral("/ch/01/mix/on")); }), true, {}, true},
        {"xremote with an argument", message("/xremote", [](TOSCMessage& m) { m.AddInteger(1); }), false, {}, true},
        {"renew", message("/renew"), true, {}, false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        std::unique_ptr<TOSCPacket> request = row.request();
        bool handled = false;
        std::unique_ptr<TOSCMessage> reply;
        // Every request takes the wire round trip before dispatch, the bundle included.
        const QByteArray bytes = request->ToOSCBytes();
        std::unique_ptr<TOSCPacket> received = TOSCPacket::Unpack(bytes, int(bytes.size()));
        root.ReceivePacket(received.get(), Peer, 10023, reply, handled);
        EXPECT_EQ(handled, row.handled);
        // This is checked after every row, so a registering row expects true and the next row that
        // registers nothing expects false again. The flag therefore reflects only the latest
        // request.
        EXPECT_EQ(root.SubscriptionsChanged(), row.subscriptionsChanged);
        if (row.reply.isEmpty()) {
            EXPECT_FALSE(reply);
            continue;
        }
        ASSERT_TRUE(reply);
        // Compared as hex, so a mismatch prints readable bytes. Type tags, padding and float
        // encoding must all match what oscsend produces for the same arguments.
        EXPECT_EQ(reply->ToOSCBytes().toHex(), OscTools::Run(QStringLiteral("oscsend"), QStringList{"-"} + row.reply).toHex());
    }
    // Only the text ending in a line feed took effect. Channel 2 got its name, while the row
    // without a line feed left channel 3 unnamed even though it counted as handled.
    EXPECT_EQ(root.GetChannel(2)->Config()->Name()->Value(), QStringLiteral("Kick"));
    EXPECT_EQ(root.GetChannel(3)->Config()->Name()->Value(), QString());

    // A set is answered only with the echo switched on, with the value read back.
    EXPECT_FALSE(Send(root, QStringLiteral("/ch/01/mix/fader"), [](TOSCMessage& m) { m.AddFloat(0.25f); }).Reply);
    // The unanswered set still marks the root changed.
    EXPECT_TRUE(root.Changed());
    // With echoback on, the reply carries the stored value, not the sent one. On the 1023-interval
    // grid, 0.5 becomes 511.5, which rounds to position 512, so the reply reads 512/1023.
    root.SetEchobackChangedValue(true);
    TResult echo = Send(root, QStringLiteral("/ch/01/mix/fader"), [](TOSCMessage& m) { m.AddFloat(0.5f); });
    ASSERT_TRUE(echo.Reply);
    EXPECT_EQ(echo.Reply->GetArgumentAsFloat(0), 512.0f / 1023);
    // After ReceivePacket returns, the receiving flag and peer are clear again. Handlers see them
    // only during dispatch.
    EXPECT_FALSE(root.Receiving());
    EXPECT_TRUE(root.ReceivingPeerIP().isEmpty());
}

// A handler that raises leaves ReceivePacket with the receiving state reset and the lock free.
TEST(X32Protocol, RaisingHandlerResetsState)
{
    TX32Basic root;
    QString seenPeer;
    // OnValueChange runs inside dispatch, so ReceivingPeerIP still holds the sender there.
    // Capturing it shows the peer is set while a client's set is applied.
    root.OnValueChange = [&](TX32Basic* r, const QString&) { seenPeer = r->ReceivingPeerIP(); };
    Send(root, QStringLiteral("/ch/01/mix/on"), [](TOSCMessage& m) { m.AddInteger(0); });
    EXPECT_EQ(seenPeer, Peer);
    // Config text with fewer values than the node needs makes the set throw EX32Exception out of
    // ReceivePacket, instead of reporting the request as unhandled.
    EXPECT_THROW(Send(root, QStringLiteral("/"), [](TOSCMessage& m) { m.AddString(QStringLiteral("/ch/01/config \"A\" 1\n")); }),
                 EX32Exception);
    EXPECT_FALSE(root.Receiving());
    EXPECT_TRUE(root.ReceivingPeerIP().isEmpty());
    // A second thread probes the lock, so success means no owner is left after the throwing path.
    // The thread unlocks again only if it got the lock.
    bool locked = false;
    std::thread other([&] {
        locked = root.TryLock();
        if (locked)
            root.UnLock();
    });
    other.join();
    EXPECT_TRUE(locked);
}

TEST(X32Protocol, SubscriptionTicksAndExpiry)
{
    TX32Basic root;
    // The clock is driven by hand through now. The expiry steps below treat 10000 as the 10 s
    // limit, so it counts milliseconds.
    int64_t now = 1000000;
    root.SetClock([&] { return now; });
    // Sends /subscribe from the given port; std::nullopt leaves the interval argument out
    // entirely.
    auto subscribe = [&](const QString& address, std::optional<int> interval, int port = 10023) {
        Send(root, QStringLiteral("/subscribe"), [&](TOSCMessage& m) {
            m.AddString(address);
            if (interval)
                m.AddInteger(*interval);
        }, Peer, port);
    };
    // Four intervals are tried: none, 1, 0 and -1. Over 21 ticks the last three are pushed on
    // every tick, so 0 and a negative interval behave like 1, while the entry without an interval
    // comes only on ticks 1, 11 and 21.
    subscribe(QStringLiteral("/ch/01/mix/fader"), std::nullopt);
    subscribe(QStringLiteral("/ch/02/mix/fader"), 1);
    subscribe(QStringLiteral("/ch/03/mix/fader"), 0);
    subscribe(QStringLiteral("/ch/04/mix/fader"), -1);
    std::vector<int> pushedFirst;
    int everyTick = 0;
    for (int tick = 1; tick <= 21; ++tick) {
        const QStringList pushed = Tick(root);
        if (pushed.contains(QStringLiteral("/ch/01/mix/fader")))
            pushedFirst.push_back(tick);
        if (pushed.contains(QStringLiteral("/ch/02/mix/fader")) && pushed.contains(QStringLiteral("/ch/03/mix/fader"))
            && pushed.contains(QStringLiteral("/ch/04/mix/fader")))
            ++everyTick;
    }
    EXPECT_EQ(pushedFirst, (std::vector<int>{1, 11, 21}));
    EXPECT_EQ(everyTick, 21);

    // One entry per address, IP and port.
    subscribe(QStringLiteral("/ch/01/mix/fader"), 5);
    // Subscribing /ch/01/mix/fader again from the same IP and port replaced the earlier entry
    // instead of adding one, so the count stays at four.
    EXPECT_EQ(root.Subscriptions().Count(), 4);
    subscribe(QStringLiteral("/ch/01/mix/fader"), 5, 10024);
    // Port 10024 forms a different key, so the same address adds a fifth entry.
    EXPECT_EQ(root.Subscriptions().Count(), 5);
    TOSCMessageList pushed;
    Tick(root, &pushed);
    ASSERT_FALSE(pushed.empty());
    // Pushes are TOSCMessageWithPeerAndPort, so each one names its destination; the first carries
    // the subscribing peer's IP.
    auto* first = dynamic_cast<TOSCMessageWithPeerAndPort*>(pushed.front().get());
    ASSERT_TRUE(first);
    EXPECT_EQ(first->PeerIP(), Peer);

    // Dropped on the first tick more than 10 s after renewal; "/renew" from another port renews
    // nothing, from the same port it renews.
    TX32Basic fresh;
    // A separate root starts empty, so the counts below cover only these two entries. It shares
    // the same hand-driven clock.
    fresh.SetClock([&] { return now; });
    const int64_t start = now;
    Send(fresh, QStringLiteral("/subscribe"), [](TOSCMessage& m) { m.AddString(QStringLiteral("/ch/01/mix/on")); });
    Send(fresh, QStringLiteral("/subscribe"), [](TOSCMessage& m) { m.AddString(QStringLiteral("/ch/02/mix/on")); });
    // At start+5000 only /ch/02/mix/on is renewed, so /ch/01/mix/on still ages from start.
    now = start + 5000;
    Send(fresh, QStringLiteral("/renew"), {}, Peer, 9999);
    Send(fresh, QStringLiteral("/renew"), [](TOSCMessage& m) { m.AddString(QStringLiteral("/ch/02/mix/on")); });
    // At start+10000 neither entry is more than 10 s old, so nothing goes. At start+10001,
    // /ch/01/mix/on is 10001 old and is dropped, while /ch/02/mix/on, renewed at 5000, is only
    // 5001 old and stays.
    now = start + 10000;
    Tick(fresh);
    // Expiry happens inside GetSubscriptions, and dropping an entry is what sets
    // SubscriptionsChanged.
    EXPECT_FALSE(fresh.SubscriptionsChanged());
    EXPECT_EQ(fresh.Subscriptions().Count(), 2);
    now = start + 10001;
    Tick(fresh);
    EXPECT_TRUE(fresh.SubscriptionsChanged());
    ASSERT_EQ(fresh.Subscriptions().Count(), 1);
    EXPECT_EQ(fresh.Subscriptions().Item(0)->SubscribedMessage, QStringLiteral("/ch/02/mix/on"));
}

TEST(X32Protocol, RegistrationForms)
{
    TX32Basic root;
    // Adds strings first and then integers, the argument order the batch and format requests use.
    auto request = [&](const QString& address, const QStringList& strings, const std::vector<int>& integers, int port = 10023) {
        Send(root, address, [&](TOSCMessage& m) {
            for (const QString& s : strings)
                m.AddString(s);
            for (int i : integers)
                m.AddInteger(i);
        }, Peer, port);
    };
    // /batchsubscribe takes an alias, relative paths and then integers, and the third integer is
    // read back as the interval (7 here). /b2 with only two integers is not registered. /bad, with
    // four integers and no path, is registered and takes the last one, 10, as its interval.
    request(QStringLiteral("/batchsubscribe"), {"/b3", "mix/fader", "mix/on"}, {0, 3, 7});
    request(QStringLiteral("/batchsubscribe"), {"/b2", "mix/fader"}, {0, 3});
    Send(root, QStringLiteral("/batchsubscribe"), [](TOSCMessage& m) {
        m.AddString(QStringLiteral("/bad"));
        m.AddInteger(5);
        m.AddInteger(0);
        m.AddInteger(3);
        m.AddInteger(10);
    });
    // /f2 with two integers is refused and /f3 with three is kept, so a format subscription needs
    // the third integer as well.
    request(QStringLiteral("/formatsubscribe"), {"/f2", "/ch/**/mix/on"}, {1, 3});
    request(QStringLiteral("/formatsubscribe"), {"/f3", "/ch/**/mix/on"}, {1, 3, 0});
    ASSERT_EQ(root.BatchSubscriptions().Count(), 2);
    EXPECT_EQ(root.BatchSubscriptions().Item(0)->UpdateInterval, 7);
    EXPECT_EQ(root.BatchSubscriptions().Item(0)->SubscribedMessages, (QStringList{"mix/fader", "mix/on"}));
    EXPECT_EQ(root.BatchSubscriptions().Item(1)->UpdateInterval, 10);
    ASSERT_EQ(root.FormatSubscriptions().Count(), 1);
    EXPECT_EQ(root.FormatSubscriptions().Item(0)->SubscriptionAddress, QStringLiteral("/f3"));

    // "/unsubscribe" without arguments removes the sender's "/xremote" entry, not its meters.
    Send(root, QStringLiteral("/xremote"));
    // Meter subscriptions live in a registry of their own, which a bare /unsubscribe leaves alone.
    request(QStringLiteral("/meters"), {"/meters/1"}, {});
    // A second port counts as a second xremote client.
    Send(root, QStringLiteral("/xremote"), {}, Peer, 10024);
    EXPECT_EQ(root.XRemoteSubscriptions().Count(), 2);
    // Repeating /xremote from the same peer and port does not add an entry.
    Send(root, QStringLiteral("/xremote"));
    EXPECT_EQ(root.XRemoteSubscriptions().Count(), 2);
    // Besides the sender's xremote entry, a bare /unsubscribe also clears that sender's batch and
    // format entries. The xremote entry from port 10024 survives.
    Send(root, QStringLiteral("/unsubscribe"));
    EXPECT_EQ(root.XRemoteSubscriptions().Count(), 1);
    EXPECT_EQ(root.MeterSubcriptions().Count(), 1);
    EXPECT_EQ(root.BatchSubscriptions().Count(), 0);
    EXPECT_EQ(root.FormatSubscriptions().Count(), 0);
}

TEST(X32Protocol, PushedBlobs)
{
    TX32Basic root;
    // Channels 0 to 3 get faders 0, 0.25, 0.5 and 0.75 and alternate on and off starting with on,
    // so every value in the pushed blobs is predictable.
    for (int id = 0; id < 4; ++id) {
        auto* channel = root.GetChannelByID(id);
        channel->Mix()->Fader()->SetValue(float(id) / 4);
        channel->Mix()->_On()->SetValue(id % 2 == 0);
    }
    // Batch over IDs -5 to 3 with interval 1. The blob holds channels 0 to 3, each as a fader
    // float followed by an on byte padded to four bytes.
    Send(root, QStringLiteral("/batchsubscribe"), [](TOSCMessage& m) {
        m.AddString(QStringLiteral("/b"));
        m.AddString(QStringLiteral("mix/fader"));
        m.AddString(QStringLiteral("mix/on"));
        m.AddInteger(-5);   // IDs outside the channels contribute nothing
        m.AddInteger(3);
        m.AddInteger(1);
    });
    // Format subscription over the numbers 1 to 3. Its blob holds three four-byte values after a
    // length of 16 (12 bytes plus the 4 of the length itself).
    Send(root, QStringLiteral("/formatsubscribe"), [](TOSCMessage& m) {
        m.AddString(QStringLiteral("/f"));
        m.AddString(QStringLiteral("/ch/**/mix/on"));
        m.AddInteger(1);
        m.AddInteger(3);
        m.AddInteger(1);
    });
    // The path names a leaf that does not exist. The subscription is still registered, and it
    // pushes a message with no arguments as the third push.
    Send(root, QStringLiteral("/formatsubscribe"), [](TOSCMessage& m) {
        m.AddString(QStringLiteral("/none"));
        m.AddString(QStringLiteral("/ch/**/mix/nothing"));
        m.AddInteger(1);
        m.AddInteger(3);
        m.AddInteger(1);
    });
    TOSCMessageList pushed;
    Tick(root, &pushed);
    // One push each for /b, /f and /none, in registration order, since all three have interval 1.
    ASSERT_EQ(pushed.size(), 3u);
    QByteArray data;
    for (int id = 0; id < 4; ++id) {
        // The expected fader bytes use the value after QuantizeFloat(1024, ...), that is, as
        // stored, not the raw quarter steps.
        data += LEFloat(float(QuantizeFloat(1024, float(id) / 4)));
        data += QByteArray(1, char(id % 2 == 0 ? 1 : 0)) + QByteArray(3, '\0');
    }
    EXPECT_EQ(pushed[0]->Address(), QStringLiteral("/b"));
    // The leading integer is the blob's length including its own four bytes: 4 channels of 8 bytes
    // make 32, plus 4 gives 36.
    EXPECT_EQ(BlobOf(*pushed[0]).toHex(), (LE(int32_t(data.size() + 4)) + data).toHex());
    EXPECT_EQ(BlobOf(*pushed[1]).toHex(), (LE(16) + QByteArray::fromHex("010000000000000001000000")).toHex());
    EXPECT_EQ(pushed[2]->ArgumentCount(), 0);

    // Meter pages: values by page, page 5 by its parameters, page 15 as words.
    QByteArray blob;
    // Each accepted page yields its count of values at four bytes each. The names 6, 07, x, 16 and
    // -1 are not accepted as pages, so they return 0 and leave the blob empty.
    const std::pair<const char*, int> pages[] = {{"0", 70}, {"1", 96}, {"2", 49}, {"3", 22}, {"4", 82}, {"10", 32},
                                                 {"11", 5}, {"12", 4}, {"13", 48}, {"14", 80}, {"6", 0}, {"07", 0},
                                                 {"x", 0}, {"16", 0}, {"-1", 0}};
    for (auto [page, count] : pages) {
        blob.clear();
        EXPECT_EQ(root.Meters()->SubscriptionGetBlob(QString::fromLatin1(page), 0, 0, blob), count) << page;
        EXPECT_EQ(blob.size(), count * 4) << page;
    }
    root.Meters()->Input().Item(16)->SetValue(0.5f);
    root.Meters()->MixBus().Item(8)->SetValue(0.25f);
    root.Meters()->MonoMC().Item(0)->SetValue(1.0f);
    blob.clear();
    // With parameters 1 and 2, page 5 returns 27 values. Input item 16 lands at value 0, MixBus
    // item 8 at value 16 and MonoMC item 0 at value 26.
    EXPECT_EQ(root.Meters()->SubscriptionGetBlob(QStringLiteral("5"), 1, 2, blob), 27);
    ASSERT_EQ(blob.size(), 108);
    EXPECT_EQ(blob.mid(0, 4), LEFloat(0.5f));
    EXPECT_EQ(blob.mid(16 * 4, 4), LEFloat(0.25f));
    EXPECT_EQ(blob.mid(26 * 4, 4), LEFloat(1.0f));
    blob.clear();
    // Parameter 4 gives page 5 no values.
    EXPECT_EQ(root.Meters()->SubscriptionGetBlob(QStringLiteral("5"), 4, 0, blob), 0);
    blob.clear();
    // Page 15 returns 50 values but writes them as 100 two-byte words, 200 bytes in all, unlike
    // the four bytes per value of the other pages.
    EXPECT_EQ(root.Meters()->SubscriptionGetBlob(QStringLiteral("15"), 0, 0, blob), 50);
    QByteArray words;
    for (int i = 0; i < 100; ++i)
        words += QByteArray::fromHex("0080");
    EXPECT_EQ(blob, words);
    // A fresh input meter displays -90. Setting a display value of -20 stores 0.1, so DisplayValue
    // and SetDisplayValue convert between the stored value and the display scale.
    EXPECT_EQ(root.Meters()->Input().Item(0)->DisplayValue(), -90);
    root.Meters()->Input().Item(0)->SetDisplayValue(-20);
    EXPECT_NEAR(root.Meters()->Input().Item(0)->Value(), 0.1, 1e-6);
}

TEST(X32Protocol, ReceivedMeterBlob)
{
    TX32Basic root;
    int pageChanges = 0;
    // Counting OnChange calls on page 0 shows that a rejected blob leaves the page unnotified.
    root.Meters()->GetPage(0)->OnChange = [&](TMeterPage*) { ++pageChanges; };
    // A valid page 0 blob: a count of 70 followed by the 70 floats 0.01, 0.02, up to 0.70.
    QByteArray content = LE(70);
    for (int i = 0; i < 70; ++i)
        content += LEFloat(float(i + 1) / 100);
    EXPECT_TRUE(root.Meters()->ReceiveBlob(QStringLiteral("/meters/0"), 0, 0, content));
    EXPECT_EQ(pageChanges, 1);
    // Values are shared across pages: value index 3 of page 0 (0.04) reads back as item 3 of page
    // 1, and index 40 (0.41) reads back as item 40 of page 13.
    EXPECT_EQ(root.Meters()->GetPage(1)->GetMeterItem(3)->Value(), 0.04f);    // input 4 on page 1
    EXPECT_EQ(root.Meters()->GetPage(13)->GetMeterItem(40)->Value(), 0.41f);  // aux return 9.. on page 13
    // A count of 69 for a page that holds 70 is refused whole. No change event fires and the
    // earlier values stay.
    QByteArray short69 = LE(69);
    for (int i = 0; i < 69; ++i)
        short69 += LEFloat(0.9f);
    EXPECT_FALSE(root.Meters()->ReceiveBlob(QStringLiteral("/meters/0"), 0, 0, short69));
    EXPECT_EQ(pageChanges, 1);
    EXPECT_EQ(root.Meters()->GetPage(1)->GetMeterItem(3)->Value(), 0.04f);
    // Three bytes cannot even hold the count.
    EXPECT_FALSE(root.Meters()->ReceiveBlob(QStringLiteral("/meters/0"), 0, 0, QByteArray(3, '\0')));
    // The count says 70 but only one value follows, so the blob is refused as cut short.
    QByteArray cut = LE(70) + LEFloat(0.7f);
    EXPECT_FALSE(root.Meters()->ReceiveBlob(QStringLiteral("/meters/0"), 0, 0, cut));
    // A page name that is not a number throws EListError instead of returning false.
    EXPECT_THROW(root.Meters()->ReceiveBlob(QStringLiteral("/meters/x"), 0, 0, content), EListError);
}

TEST(X32Protocol, XRemotePushes)
{
    TX32Basic root;
    struct TSent {
        QString Address;
        QString PeerIP;
        int PeerPort;
    };
    std::vector<TSent> sent;
    // Logs each outgoing message with its peer. The peer is empty when the message carries none.
    root.OnSendPacketToServer = [&](TX32Basic*, const TOSCMessage& m) {
        auto* withPeer = dynamic_cast<const TOSCMessageWithPeerAndPort*>(&m);
        sent.push_back({m.Address(), withPeer ? withPeer->PeerIP() : QString(), withPeer ? withPeer->PeerPort() : 0});
    };
    Send(root, QStringLiteral("/xremote"), {}, Peer, 1);
    Send(root, QStringLiteral("/xremote"), {}, QStringLiteral("10.0.0.7"), 2);
    // Clears anything sent while registering, so only the change below is counted.
    sent.clear();
    // A change made by the program goes out three times: once without a peer, then to each xremote
    // client in registration order.
    root.GetChannel(1)->Mix()->_On()->SetValueNoChangeEvent(false);   // a change by the program
    ASSERT_EQ(sent.size(), 3u);
    EXPECT_TRUE(sent[0].PeerIP.isEmpty());
    EXPECT_EQ(sent[1].PeerIP, Peer);
    EXPECT_EQ(sent[2].PeerPort, 2);
    sent.clear();
    // The same change applied by the client on port 1 yields two sends, the first addressed to
    // this peer under the leaf's address.
    Send(root, QStringLiteral("/ch/01/mix/on"), [](TOSCMessage& m) { m.AddInteger(1); }, Peer, 1);   // by a client
    ASSERT_EQ(sent.size(), 2u);
    EXPECT_EQ(sent[0].PeerIP, Peer);
    EXPECT_EQ(sent[0].Address, QStringLiteral("/ch/01/mix/on"));
    sent.clear();
    // This notification reaches only the send without a peer, not the xremote clients.
    root.NotifyValueChanged(QStringLiteral("/-stat/selidx"), IntegerValue(1));
    ASSERT_EQ(sent.size(), 1u);   // only the one without a peer
    EXPECT_TRUE(sent[0].PeerIP.isEmpty());
}

// Registrations a push could not serve, or past the caps, leave the registries as they were.
TEST(X32Protocol, RefusedRegistrations)
{
    // Records alive before the root exists. The final check proves that every record the root
    // created was freed with it.
    const int64_t before = TCountedRecord::LiveCount();
    {
        TX32Basic root;
        // A snapshot of all five registries, compared before and after each row so that any
        // partial insert shows up.
        auto counts = [&] {
            return std::vector<int>{root.Subscriptions().Count(), root.BatchSubscriptions().Count(),
                                    root.FormatSubscriptions().Count(), root.MeterSubcriptions().Count(),
                                    root.XRemoteSubscriptions().Count()};
        };
        struct Row {
            const char* name;
            const char* address;
            QStringList strings;
            std::vector<int> integers;
        };
        // An alias followed by 15 paths. Over IDs 0 to 71 this makes the batch push too large for
        // one datagram, so it is refused.
        QStringList many{"/many"};
        for (int i = 0; i < 15; ++i)
            many.append(QStringLiteral("mix/fader"));
        // Every row is refused. The causes are page names outside the accepted set, page 5
        // parameters of 4 or -1, batch ranges off the channel IDs or reversed, a batch path naming
        // no meter page, and format ranges that are reversed or too long.
        const Row rows[] = {
            {"meter page no integer", "/meters", {"/meters/x"}, {}},
            {"meter page 16", "/meters", {"/meters/16"}, {}},
            {"meter page 5, parameter 4", "/meters", {"/meters/5"}, {4, 0}},
            {"meter page 5, parameter -1", "/meters", {"/meters/5"}, {0, -1}},
            {"batch range outside the channels", "/batchsubscribe", {"/b", "mix/on"}, {100, 200, 1}},
            {"batch range reversed", "/batchsubscribe", {"/b", "mix/on"}, {5, 2, 1}},
            {"batch push beyond one datagram", "/batchsubscribe", many, {0, 71, 1}},
            {"batch meter page no integer", "/batchsubscribe", {"/b", "/meters/x"}, {0, 0, 1}},
            {"format numbers beyond one datagram", "/formatsubscribe", {"/f", "/ch/**/mix/on"}, {0, 2147483647, 1}},
            {"format numbers reversed", "/formatsubscribe", {"/f", "/ch/**/mix/on"}, {3, 1, 1}},
        };
        for (const Row& row : rows) {
            SCOPED_TRACE(row.name);
            const std::vector<int> was = counts();
            Send(root, QString::fromLatin1(row.address), [&](TOSCMessage& m) {
                for (const QString& s : row.strings)
                    m.AddString(s);
                for (int i : row.integers)
                    m.AddInteger(i);
            });
            EXPECT_EQ(counts(), was);
        }
        // Caps: per client in each registry, and per registry in all.
        for (int i = 0; i < 40; ++i) {
            Send(root, QStringLiteral("/subscribe"), [i](TOSCMessage& m) { m.AddString(QStringLiteral("/ch/%1/mix/on").arg(i)); });
            Send(root, QStringLiteral("/xremote"), {}, Peer, 20000 + i);
        }
        EXPECT_EQ(root.Subscriptions().Count(), TSubScriptions::MaxPerPeer);
        // Forty further peers, each asking for twenty addresses, push the total to MaxEntries and
        // no further.
        for (int peer = 0; peer < 40; ++peer)
            for (int i = 0; i < 20; ++i)
                Send(root, QStringLiteral("/subscribe"), [i](TOSCMessage& m) { m.AddString(QStringLiteral("/ch/%1/mix/on").arg(i)); },
                     QStringLiteral("10.1.0.%1").arg(peer));
        EXPECT_EQ(root.Subscriptions().Count(), TSubScriptions::MaxEntries);
        EXPECT_EQ(root.XRemoteSubscriptions().Count(), 40);
        // Replacing an entry stays possible at the cap.
        Send(root, QStringLiteral("/subscribe"), [](TOSCMessage& m) { m.AddString(QStringLiteral("/ch/1/mix/on")); });
        EXPECT_EQ(root.Subscriptions().Count(), TSubScriptions::MaxEntries);
        // Inside the scope the root still holds records, so the count is above the start. After
        // the closing brace it must fall back to it.
        EXPECT_GT(TCountedRecord::LiveCount(), before);
    }
    EXPECT_EQ(TCountedRecord::LiveCount(), before);
}

// Every kept fuzz input (seeds and the inputs the harness found) goes through unpacking, the
// dispatch and ten push ticks cleanly: nothing but our exceptions leaves, every push fits a
// datagram. crash-interval-min.osc: a format subscription with the interval -2^31 once made the
// countdown wrap.
TEST(X32Protocol, KeptFuzzInputs)
{
    TX32Basic root;
    // The clock starts at 0 and advances 50 per tick, 500 per file. Time accumulates across files
    // on the one root, so after enough files the earlier subscriptions pass their expiry.
    int64_t now = 0;
    root.SetClock([&] { return now; });
    // The directory comes from the QV_TEST_DATA build macro.
    const QDir dir(QStringLiteral(QV_TEST_DATA "/fuzz/osc"));
    const QStringList names = dir.entryList(QDir::Files);
    // Requiring at least 17 inputs makes an empty or misplaced directory fail instead of passing
    // with nothing checked.
    ASSERT_GE(names.size(), 17);
    for (const QString& name : names) {
        SCOPED_TRACE(name.toStdString());
        QFile file(dir.filePath(name));
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        const QByteArray datagram = file.readAll();
        auto packet = TOSCPacket::Unpack(datagram, int(datagram.size()));
        // Every stored datagram must still unpack, so the check exercises dispatch and the pushes.
        ASSERT_TRUE(packet);
        std::unique_ptr<TOSCMessage> reply;
        bool handled = false;
        // Only exceptions derived from Exception are caught, so any other type escapes and fails
        // the test. The reply and handled flag are not checked.
        try {
            root.ReceivePacket(packet.get(), Peer, 10023, reply, handled);
        } catch (const Exception&) {
        }
        // The receiving state must be reset even after a caught exception.
        EXPECT_FALSE(root.Receiving());
        for (int tick = 0; tick < 10; ++tick) {
            now += 50;
            TOSCMessageList pushed;
            root.GetSubscriptions(pushed);
            for (const auto& message : pushed)
                EXPECT_LE(message->ToOSCBytes().size(), 65507);
        }
    }
}
