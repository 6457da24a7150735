/*
 * Implements the root of the console tree. The constructor builds the 72 channels in a fixed ID
 * order plus the meters, and the channel getters depend on that order. Addresses are routed either
 * to the channel list or to the generic tree lookup. ReceivePacket dispatches each received
 * message by its address to one handler and may build a single reply. NotifyValueChanged spreads
 * each change to the program, to a mirrored console and to "/xremote" clients. Lookup failures
 * share one process-wide log budget, and two helpers expand the star groups of format-subscription
 * patterns.
 */
#include "Remote/X32Basic.h"

#include "Remote/OSCUtils.h"
#include "Units/NumberConversions.h"
#include "Units/TextUtils.h"

#include <atomic>
#include <chrono>

namespace Remote {

namespace {

// One counter for the whole process, shared by every root, of how many lookup failures were
// reported.
std::atomic<int> LookupLogLines{0};
constexpr int MaxLookupLogLines = 100;

} // namespace

void LogLookupFailure(const QString& text)
{
    // fetch_add returns the previous count, so only the first 100 calls write a line. Each later
    // call sets the counter back to the cap so it cannot keep growing.
    if (LookupLogLines.fetch_add(1) < MaxLookupLogLines)
        LogLine(text);
    else
        LookupLogLines.store(MaxLookupLogLines);
}

namespace {

// "main" counts as a channel kind even though its channels are named "st" and "m" rather than
// numbered.
bool IsChannelKind(const QString& first)
{
    return first == QStringLiteral("ch") || first == QStringLiteral("auxin") || first == QStringLiteral("bus")
        || first == QStringLiteral("fxrtn") || first == QStringLiteral("mtx") || first == QStringLiteral("main");
}

// Pads to at least two digits without truncating: ("ch", 5) gives "ch/05" and ("ch", 123) gives
// "ch/123".
QString NumberedPart(const QString& kind, int number)
{
    return kind + u'/' + QString::number(number).rightJustified(2, u'0');
}

} // namespace

int ValueLookupLogCount()
{
    // Clamped because concurrent callers can push the counter briefly past the cap before it is
    // stored back.
    return std::min(LookupLogLines.load(), MaxLookupLogLines);
}

TX32Basic::TX32Basic() : TX32Object(nullptr, QString())
{
    // IDs are consecutive in insertion order: ch 0–31, auxin 32–39, fxrtn 40–47, bus 48–63, mtx
    // 64–69, main/st 70, main/m 71. The index offsets in the Get* methods below assume exactly
    // this order.
    int id = 0;
    for (int i = 1; i <= 32; ++i)
        FChannelList.Add(new TChannel(this, NumberedPart(QStringLiteral("ch"), i), id++));
    for (int i = 1; i <= 8; ++i)
        FChannelList.Add(new TChannelAuxIn(this, NumberedPart(QStringLiteral("auxin"), i), id++));
    for (int i = 1; i <= 8; ++i)
        FChannelList.Add(new TChannelFxrtn(this, NumberedPart(QStringLiteral("fxrtn"), i), id++));
    for (int i = 1; i <= 16; ++i)
        FChannelList.Add(new TChannelBus(this, NumberedPart(QStringLiteral("bus"), i), id++));
    for (int i = 1; i <= 6; ++i)
        FChannelList.Add(new TChannelMtx(this, NumberedPart(QStringLiteral("mtx"), i), id++));
    FChannelList.Add(new TChannelMainStereo(this, QStringLiteral("main/st"), id++));
    FChannelList.Add(new TChannelMainMono(this, QStringLiteral("main/m"), id++));
    // Each channel is initialized only after all 72 are in the list.
    for (int i = 0; i < FChannelList.Count(); ++i)
        FChannelList.Item(i)->Initialize();
    FMeters = new TX32Meters(this, QStringLiteral("meters"));
    FClock = [] {
        return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
            .count();
    };
}

TX32Basic::~TX32Basic()
{
    FRegisteredItems.Clear();
    delete FMeters;
}

void TX32Basic::SetFirmwareVersion(int major, int minor, const QString& letter)
{
    FFirmwareVersionMajor = major;
    FFirmwareVersionMinor = minor;
    FFirmwareVersionLetter = letter;
    // Bumping the generation makes every batch and format leaf cache stale, so it is rebuilt on
    // the next push.
    ++FTreeGeneration;
}

bool TX32Basic::CheckFirmwareVersion(int major, int minor) const
{
    // With version 3.08, (3, 8) and (2, 99) give true and (3, 9) gives false.
    return major < FFirmwareVersionMajor || (major == FFirmwareVersionMajor && minor <= FFirmwareVersionMinor);
}

QString TX32Basic::FirmwareVersionText() const
{
    // The absolute value is taken in 64 bits so that INT_MIN does not overflow. Minor 8 gives
    // "08", minor -3 gives "-03" and minor 123 gives "123".
    QString minor = QString::number(qAbs(int64_t(FFirmwareVersionMinor))).rightJustified(2, u'0');
    if (FFirmwareVersionMinor < 0)
        minor.prepend(u'-');
    return QString::number(FFirmwareVersionMajor) + u'.' + minor + FFirmwareVersionLetter;
}

TX32Basic* TX32Basic::FindRootBasic(const TX32Object* object)
{
    TX32Basic* root = nullptr;
    // Every ancestor is visited and the last match is kept, so the outermost root wins. The object
    // itself is never checked.
    for (TX32Object* node = object ? object->Parent() : nullptr; node; node = node->Parent())
        if (auto* basic = dynamic_cast<TX32Basic*>(node))
            root = basic;
    return root;
}

TChannel* TX32Basic::GetChannel(int index) const
{
    return index >= 1 && index <= 32 ? static_cast<TChannel*>(FChannelList.Item(index - 1)) : nullptr;
}

TChannelAuxIn* TX32Basic::GetChannelAuxIn(int index) const
{
    // AuxIn 1 maps to item 32. The same offset scheme puts fxrtn 1 at 40, bus 16 at 63 and mtx 6
    // at 69.
    return index >= 1 && index <= 8 ? static_cast<TChannelAuxIn*>(FChannelList.Item(index + 31)) : nullptr;
}

TChannelFxrtn* TX32Basic::GetChannelFxrtn(int index) const
{
    return index >= 1 && index <= 8 ? static_cast<TChannelFxrtn*>(FChannelList.Item(index + 39)) : nullptr;
}

TChannelBus* TX32Basic::GetChannelBus(int index) const
{
    return index >= 1 && index <= 16 ? static_cast<TChannelBus*>(FChannelList.Item(index + 47)) : nullptr;
}

TChannelMtx* TX32Basic::GetChannelMtx(int index) const
{
    return index >= 1 && index <= 6 ? static_cast<TChannelMtx*>(FChannelList.Item(index + 63)) : nullptr;
}

TGenericChannel* TX32Basic::GetChannelByID(int id) const
{
    return id >= 0 && id < FChannelList.Count() ? FChannelList.Item(id) : nullptr;
}

TX32Object* TX32Basic::GetObjectFromAddress(const QString& address)
{
    QString rest = address;
    const QString first = CutFirstComponent(rest);
    // The address is rebuilt as "/first/rest" with a leading slash before either lookup.
    const QString full = u'/' + first + u'/' + rest;
    if (IsChannelKind(first))
        return FChannelList.GetObject(full);
    return TX32Object::GetObjectFromAddress(full);
}

bool TX32Basic::SetValue(const QString& address, const TOSCMessage& message)
{
    QString rest = address;
    const QString first = CutFirstComponent(rest);
    // The channel list gets the message's own address, not the rebuilt one.
    if (IsChannelKind(first))
        return FChannelList.SetValue(message.Address(), message);
    return TX32Object::SetValue(u'/' + first + u'/' + rest, message);
}

TOSCValue TX32Basic::GetValueByAddress(TX32Object* channel, const QString& address)
{
    TOSCValue result;
    if (channel) {
        result = channel->GetValue(address);
    } else {
        QString rest = address;
        // This first token is discarded; for a full address it is the empty text in front of the
        // leading slash.
        FetchToken(rest, u'/');   // the text before the first "/"
        const QString first = FetchToken(rest, u'/');
        if (first == QStringLiteral("meters")) {
            result = FMeters->GetValue(u'/' + rest);
        } else if (first == QStringLiteral("main")) {
            const QString which = FetchToken(rest, u'/');
            // The main channels are chosen by name rather than by number, mapping to IDs 70 and
            // 71. Any other name leaves the result nil.
            TGenericChannel* target = which == QStringLiteral("st") ? GetChannelByID(70)
                : which == QStringLiteral("m")                      ? GetChannelByID(71)
                                                                    : nullptr;
            if (target)
                result = target->GetValue(rest);
        } else if (IsChannelKind(first)) {
            const QString numberText = FetchToken(rest, u'/');
            int64_t number = 0;
            // The number must be integer text within 32 bits. Otherwise no channel is chosen and
            // the nil result is logged. The getters also reject out-of-range numbers, so
            // "/ch/33/..." yields nil.
            if (IsIntegerString(numberText) && TryStrToInt64Ex(numberText, number) && number >= INT32_MIN
                && number <= INT32_MAX) {
                const int n = int(number);
                TGenericChannel* target = nullptr;
                if (first == QStringLiteral("ch"))
                    target = GetChannel(n);
                else if (first == QStringLiteral("auxin"))
                    target = GetChannelAuxIn(n);
                else if (first == QStringLiteral("fxrtn"))
                    target = GetChannelFxrtn(n);
                else if (first == QStringLiteral("bus"))
                    target = GetChannelBus(n);
                else
                    target = GetChannelMtx(n);
                if (target)
                    result = target->GetValue(rest);
            }
        } else {
            result = TX32Object::GetValue(u'/' + first + u'/' + rest);
        }
    }
    if (result.ValueType == oscNil)
        LogLookupFailure(channel ? channel->X32ClassName() + QStringLiteral(": ") + address : address);
    return result;
}

void TX32Basic::NotifyValueChanged(const QString& address, const TOSCValue& value)
{
    if (OnValueChange)
        OnValueChange(this, address);
    // A change is sent to the mirrored console only when it does not arise while a packet is being
    // received.
    if (OnSendPacketToServer && !FReceiving) {
        TOSCMessage message(address);
        value.AddToMsg(message);
        SendToServer(message);
    }
    // Addresses starting with "/-" reach the program and the console but no "/xremote" client.
    if (address.startsWith(QStringLiteral("/-")))
        return;
    for (int i = 0; i < FXRemoteSubscriptions.Count(); ++i) {
        const TSubscription* entry = FXRemoteSubscriptions.Item(i);
        // Entries without a peer IP are this program's own subscriptions and are not sent to.
        if (entry->PeerIP.isEmpty())
            continue;
        TOSCMessageWithPeerAndPort message(address, entry->PeerIP, entry->PeerPort);
        value.AddToMsg(message);
        SendToServer(message);
    }
}

bool TX32Basic::Changed()
{
    TLockGuard guard(FLock);
    return FChanged;
}

bool TX32Basic::SubscriptionsChanged()
{
    TLockGuard guard(FLock);
    return FSubscriptionsChanged;
}

void TX32Basic::ReceivePacket(TOSCPacket* packet, const QString& peerIP, int peerPort,
                              std::unique_ptr<TOSCMessage>& reply, bool& handled)
{
    TLockGuard guard(FLock);
    // The reply is cleared first, so it stays nil when no handler builds one.
    reply.reset();
    bool localHandled = true;
    // Both flags are reset for each packet, so Changed and SubscriptionsChanged describe only the
    // most recent one.
    FChanged = false;
    FSubscriptionsChanged = false;
    FReceiving = true;
    FReceivingPeerIP = peerIP;
    // Whatever a handler raises, the receiving state ends with this call.
    struct TReceivingScope {
        TX32Basic* Root;
        ~TReceivingScope()
        {
            Root->FReceivingPeerIP.clear();
            Root->FReceiving = false;
        }
    } scope{this};

    std::unique_ptr<TOSCMessage> built;
    // A packet that is not a message does nothing, yet it still sets handled to true because
    // localHandled starts true.
    auto* message = dynamic_cast<TOSCMessage*>(packet);
    if (message) {
        message->Decode();
        const QString& address = message->Address();
        QString first;
        // For an address without a leading slash, first stays empty and only that empty text is
        // checked against the registered items.
        if (address.startsWith(u'/')) {
            QString rest = address.mid(1);
            first = FetchToken(rest, u'/');
        }
        static const QStringList valueKinds = {QStringLiteral("/ch/"), QStringLiteral("/auxin/"), QStringLiteral("/bus/"),
                                               QStringLiteral("/fxrtn/"), QStringLiteral("/mtx/"), QStringLiteral("/main/")};
        auto isValueAddress = [&] {
            for (const QString& kind : valueKinds)
                if (address.startsWith(kind))
                    return true;
            return FRegisteredItems.HasItem(first);
        };
        // The order of these tests matters. Exact command addresses come first, then the
        // "/meters/" prefix, then value addresses, and last the local batch and format entries
        // matched with an empty IP and port 0.
        if (address == QStringLiteral("/")) {
            built = NodeCommandSetValues(*message);
        } else if (address == QStringLiteral("/info")) {
            built = HandleInfo(*message);
        } else if (address == QStringLiteral("/xinfo")) {
            built = HandleXInfo(*message);
        } else if (address == QStringLiteral("/status")) {
            built = HandleStatus(*message);
        } else if (address == QStringLiteral("/meters")) {
            HandleMeters(*message, peerIP, peerPort);
            // The meter subscription is registered, but the packet is still reported as not
            // handled.
            localHandled = false;
            FSubscriptionsChanged = true;
        } else if (address == QStringLiteral("/batchsubscribe")) {
            HandleBatchSubscribe(*message, peerIP, peerPort);
            FSubscriptionsChanged = true;
        } else if (address == QStringLiteral("/formatsubscribe")) {
            HandleFormatSubscribe(*message, peerIP, peerPort);
            FSubscriptionsChanged = true;
        } else if (address == QStringLiteral("/subscribe")) {
            HandleSubscribe(*message, peerIP, peerPort);
            FSubscriptionsChanged = true;
        } else if (address == QStringLiteral("/unsubscribe")) {
            HandleUnsubscribe(*message, peerIP, peerPort);
            FSubscriptionsChanged = true;
        } else if (address == QStringLiteral("/node")) {
            localHandled = HandleNode(*message, built);
        } else if (address == QStringLiteral("node")) {
            localHandled = HandleNodeReply(*message);
        } else if (address == QStringLiteral("/xremote")) {
            localHandled = HandleXRemote(*message, peerIP, peerPort);
            FSubscriptionsChanged = true;
        } else if (address == QStringLiteral("/renew")) {
            HandleRenew(*message, peerIP, peerPort);
        } else if (address.startsWith(QStringLiteral("/meters/"))) {
            // Incoming meter data is matched to this program's own meter subscription. The entry
            // passed may be nil when there is none.
            ReceiveMeterBlob(*message, FMeterSubScriptions.Find(address, QString(), 0));
        } else if (isValueAddress()) {
            // Without arguments the message is a query, answered with the current value. With
            // arguments it is a set, and FChanged reflects whether the set succeeded.
            if (message->ArgumentCount() == 0) {
                const TOSCValue value = GetValueByAddress(nullptr, address);
                if (value.ValueType != oscNil) {
                    built = std::make_unique<TOSCMessage>(address);
                    value.AddToMsg(*built);
                }
            } else {
                localHandled = SetValue(address, *message);
                FChanged = localHandled;
                if (localHandled && FEchobackChangedValue) {
                    const TOSCValue value = GetValueByAddress(nullptr, address);
                    if (value.ValueType != oscNil) {
                        built = std::make_unique<TOSCMessage>(address);
                        value.AddToMsg(*built);
                    }
                }
            }
        } else if (address == QStringLiteral("/save")) {
            HandleSave(*message);
        } else if (address == QStringLiteral("/showdump")) {
            built = HandleShowDump(*message);
        } else if (const TBatchSubscription* batch = FBatchSubscriptions.Find(address, QString(), 0)) {
            ReceiveBatchSubscription(*message, *batch);
        } else if (const TFormatSubscription* format = FFormatSubscriptions.Find(address, QString(), 0)) {
            ReceiveFormatSubscription(*message, *format);
        } else {
            localHandled = false;
        }
    }
    if (built)
        reply = std::move(built);
    if (localHandled)
        handled = true;
    // This runs before the receiving scope ends, so the callback still sees Receiving true and the
    // lock held.
    if (FSubscriptionsChanged && OnSubscriptionsChanged)
        OnSubscriptionsChanged(this);
}

void TX32Basic::SendToServer(const TOSCMessage& packet)
{
    if (OnSendPacketToServer)
        OnSendPacketToServer(this, packet);
}

QString StarGroup(const QString& pattern, int& width)
{
    QString result = pattern;
    width = 0;
    for (int w = 3; w >= 1; --w) {
        const qsizetype at = result.indexOf(QString(w, u'*'), 1);
        if (at >= 0) {
            result.replace(at, w, QStringLiteral("*"));
            width = w;
            break;
        }
    }
    return result;
}

QString FormatNumber(int64_t n, int width)
{
    // (-5, 2) gives "-05" and (7, 3) gives "007"; the sign is added after padding.
    const QString text = QString::number(n < 0 ? -n : n).rightJustified(width, u'0');
    return n < 0 ? u'-' + text : text;
}

} // namespace Remote
