// The console tree of the remote control: creating the whole tree (the settings create it during
// start-up; goal 10 ms), looking up a channel fader by address (goal 1 µs), one push tick and
// one received request.
#include "Remote/X32Basic.h"

#include <benchmark/benchmark.h>

namespace {

void BM_CreateConsoleTree(benchmark::State& state)
{
    for (auto _ : state) {
        Remote::TX32Basic root;
        benchmark::DoNotOptimize(&root);
    }
}
BENCHMARK(BM_CreateConsoleTree)->Unit(benchmark::kMillisecond);

void BM_FaderByAddress(benchmark::State& state)
{
    Remote::TX32Basic root;
    const QString address = QStringLiteral("/ch/17/mix/fader");
    for (auto _ : state)
        benchmark::DoNotOptimize(root.GetValueByAddress(nullptr, address));
}
BENCHMARK(BM_FaderByAddress);

} // namespace

namespace {

using namespace Remote;

std::unique_ptr<TOSCPacket> Received(const TOSCMessage& message)
{
    const QByteArray bytes = message.ToOSCBytes();
    auto packet = TOSCPacket::Unpack(bytes, int(bytes.size()));
    static_cast<TOSCMessage*>(packet.get())->Decode();
    return packet;
}

// One push tick with 20 clients, each holding a batch of 72 channels × 4 addresses, a format
// subscription, "/meters/0" and five plain subscriptions. The tick runs on the GUI thread every
// 50 ms: goal under 1 ms.
void BM_PushTick(benchmark::State& state)
{
    TX32Basic root;
    auto send = [&](const TOSCMessage& message, int client) {
        auto packet = Received(message);
        std::unique_ptr<TOSCMessage> reply;
        bool handled = false;
        root.ReceivePacket(packet.get(), QStringLiteral("10.0.0.%1").arg(client), 10023, reply, handled);
    };
    for (int client = 0; client < 20; ++client) {
        TOSCMessage batch(QStringLiteral("/batchsubscribe"));
        batch.AddString(QStringLiteral("/b"));
        for (const char* address : {"mix/fader", "mix/on", "mix/pan", "config/name"})
            batch.AddString(QString::fromLatin1(address));
        batch.AddInteger(0);
        batch.AddInteger(71);
        batch.AddInteger(0);
        send(batch, client);
        TOSCMessage format(QStringLiteral("/formatsubscribe"));
        format.AddString(QStringLiteral("/f"));
        format.AddString(QStringLiteral("/ch/**/mix/fader"));
        format.AddInteger(1);
        format.AddInteger(32);
        format.AddInteger(0);
        send(format, client);
        TOSCMessage meters(QStringLiteral("/meters"));
        meters.AddString(QStringLiteral("/meters/0"));
        send(meters, client);
        for (int i = 1; i <= 5; ++i) {
            TOSCMessage plain(QStringLiteral("/subscribe"));
            plain.AddString(QStringLiteral("/ch/%1/mix/fader").arg(i, 2, 10, QChar(u'0')));
            plain.AddInteger(0);
            send(plain, client);
        }
    }
    for (auto _ : state) {
        TOSCMessageList packets;
        root.GetSubscriptions(packets);
        benchmark::DoNotOptimize(packets.size());
    }
}
BENCHMARK(BM_PushTick)->Unit(benchmark::kMicrosecond);

// One received query and one received set: goal 5 µs each.
void BM_ReceiveQuery(benchmark::State& state)
{
    TX32Basic root;
    auto packet = Received(TOSCMessage(QStringLiteral("/ch/05/mix/fader")));
    for (auto _ : state) {
        std::unique_ptr<TOSCMessage> reply;
        bool handled = false;
        root.ReceivePacket(packet.get(), QStringLiteral("10.0.0.1"), 10023, reply, handled);
        benchmark::DoNotOptimize(reply.get());
    }
}
BENCHMARK(BM_ReceiveQuery);

void BM_ReceiveSet(benchmark::State& state)
{
    TX32Basic root;
    root.SetEchobackChangedValue(true);
    TOSCMessage a(QStringLiteral("/ch/05/mix/fader"));
    a.AddFloat(0.25f);
    TOSCMessage b(QStringLiteral("/ch/05/mix/fader"));
    b.AddFloat(0.75f);
    auto first = Received(a);
    auto second = Received(b);
    bool flip = false;
    for (auto _ : state) {
        std::unique_ptr<TOSCMessage> reply;
        bool handled = false;
        root.ReceivePacket((flip = !flip) ? first.get() : second.get(), QStringLiteral("10.0.0.1"), 10023, reply, handled);
        benchmark::DoNotOptimize(reply.get());
    }
}
BENCHMARK(BM_ReceiveSet);

} // namespace
