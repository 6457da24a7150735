// libFuzzer harness for OSC datagrams from the network: unpacking and decoding, every argument
// through every getter, the address as a pattern, and the dispatch of each message through one
// long-lived console root followed by a push tick. Not part of the test build (the test glob
// leaves out fuzz/); build it with clang from every library source, for example:
//   mkdir -p /tmp/oscfuzz/objs && for f in $(find src -name '*.cpp' ! -path 'src/App/*' ! -path '*/Midi/None/*'); do
//     clang++ -std=c++20 -g -O1 -fsanitize=fuzzer-no-link,address,undefined -fPIC -Isrc \
//       $(pkg-config --cflags Qt6Core Qt6Gui Qt6Widgets Qt6PrintSupport alsa) -c $f -o /tmp/oscfuzz/objs/$(echo $f | tr / _).o; done
//   ar rcs /tmp/oscfuzz/libqv.a /tmp/oscfuzz/objs/*.o
//   clang++ -std=c++20 -g -O1 -fsanitize=fuzzer,address,undefined -fPIC -Isrc -Itests \
//     $(pkg-config --cflags Qt6Core Qt6Gui Qt6Widgets Qt6PrintSupport) tests/Remote/fuzz/OscFuzz.cpp \
//     -Wl,--start-group /tmp/oscfuzz/libqv.a -Wl,--end-group \
//     $(pkg-config --libs Qt6Core Qt6Gui Qt6Widgets Qt6PrintSupport alsa) -lz -o osc-fuzz
//   ./osc-fuzz -runs=10000000 corpus tests/data/fuzz/osc
// Seeds in tests/data/fuzz/osc are datagrams made by liblo. Every input must end in success or
// one of our exceptions, and the tick after it must stay bounded (the harness's clock moves one
// second per input, so registrations live ten inputs). A crashing input goes to
// tests/data/fuzz/osc/ with a test in tests/Remote that expects a clean result.
#include "Platform/Rtl/Exceptions.h"
#include "Remote/OSCUtils.h"
#include "Remote/OSCValue.h"
#include "Remote/X32Basic.h"

#include <cstdint>
#include <cstdlib>
#include <functional>

using namespace Remote;

namespace {

void Visit(TOSCPacket* packet, const std::function<void(TOSCMessage&)>& visit)
{
    if (auto* message = dynamic_cast<TOSCMessage*>(packet)) {
        visit(*message);
    } else if (auto* bundle = dynamic_cast<TOSCBundle*>(packet)) {
        for (int i = 0; i < bundle->Count(); ++i)
            Visit(bundle->Packet(i), visit);
    }
}

void ReadEverything(TOSCMessage& message)
{
    message.Decode();
    for (int i = 0; i < message.ArgumentCount(); ++i) {
        (void)message.GetArgument(i);
        (void)message.GetArgumentAsInt(i);
        (void)message.GetArgumentAsFloat(i);
        (void)message.GetArgumentAsString(i);
        QString s;
        int32_t n;
        uint8_t b;
        float f;
        GetStringArg(message, i, s);
        GetIntegerArg(message, i, n);
        GetByteArg(message, i, b);
        GetFloatArg(message, i, f);
    }
    for (int i = 0; i + 1 < message.TypeTags().size(); ++i)
        (void)message.GetTypeTag(i);
    MatchOSCPattern(message.Address(), QStringLiteral("/ch/01/mix/fader"));
    MatchOSCPattern(message.Address(), QStringLiteral("/meters/1"));
    (void)message.ToOSCBytes();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static int64_t now = 0;
    static TX32Basic* root = [] {
        auto* r = new TX32Basic;
        r->SetClock([] { return now; });
        r->SetEchobackChangedValue(true);
        r->OnSendPacketToServer = [](TX32Basic*, const TOSCMessage& m) { (void)m.ToOSCBytes(); };
        return r;
    }();
    now += 1000;
    const QByteArray datagram(reinterpret_cast<const char*>(data), qsizetype(size));
    std::unique_ptr<TOSCPacket> packet = TOSCPacket::Unpack(datagram, int(datagram.size()));
    if (!packet)
        return 0;
    packet->MatchAddress(QStringLiteral("/ch/01/mix/fader"));
    packet->Unmatch();
    Visit(packet.get(), ReadEverything);
    const int port = 10000 + (size > 0 ? data[size - 1] % 4 : 0);
    Visit(packet.get(), [&](TOSCMessage& message) {
        std::unique_ptr<TOSCMessage> reply;
        bool handled = false;
        try {
            root->ReceivePacket(&message, QStringLiteral("127.0.0.1"), port, reply, handled);
        } catch (const Exception&) {
        }
        if (root->Receiving())
            std::abort();
        if (reply)
            (void)reply->ToOSCBytes();
    });
    TOSCMessageList pushed;
    root->GetSubscriptions(pushed);
    for (const auto& message : pushed)
        if (message->ToOSCBytes().size() > 65507)
            std::abort();   // a push must fit one datagram
    return 0;
}
