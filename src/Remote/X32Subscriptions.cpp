// The subscription half of the root: registration from client requests, expiry, and the
// messages of each push tick.
#include "Remote/X32Basic.h"

#include "Units/NumberConversions.h"
#include "Units/TextUtils.h"

#include <QtEndian>

namespace Remote {

namespace {

// Checks the argument count and the type tag string together. The index + 1 bound allows for the
// leading ',' that an OSC type tag string carries.
bool HasTag(const TOSCMessage& message, int index, char16_t tag)
{
    return index >= 0 && index < message.ArgumentCount() && index + 1 < message.TypeTags().size()
        && message.GetTypeTag(index) == tag;
}

// The third path component of a meter address ("5" of "/meters/5").
QString MeterPageOf(const QString& address)
{
    // Splitting "/meters/5" on '/' gives "", "meters", "5", so the page is element 2. A shorter
    // address gives an empty page, which fails validation.
    const QStringList parts = address.split(u'/');
    return parts.size() > 2 ? parts[2] : QString();
}

// A meter page a push can serve: an integer 0..15, and parameters 0..3 for page 5.
bool ValidMeterRequest(const QString& address, int param1, int param2)
{
    // For example, "/meters/16" fails the range check, and "/meters/5" with parameters 2 and 4
    // fails the page-5 rule. Any other page ignores its parameters.
    const QString page = MeterPageOf(address);
    int64_t number = 0;
    if (!IsIntegerString(page) || !TryStrToInt64Ex(page, number) || number < 0 || number > 15)
        return false;
    return number != 5 || (param1 >= 0 && param1 <= 3 && param2 >= 0 && param2 <= 3);
}

bool IsMeterBatch(const QStringList& addresses)
{
    return addresses.size() == 1 && addresses[0].startsWith(QStringLiteral("/meters/"));
}

QByteArray LittleEndianInt(int32_t value)
{
    // Four bytes, least significant first: 12 becomes 0C 00 00 00.
    QByteArray bytes(4, '\0');
    qToLittleEndian(value, bytes.data());
    return bytes;
}

// The star group of a format pattern and the width of its numbers; 0 when there is none or more
// than one group.
QString StarPattern(const QString& pattern, int& width)
{
    // A result with more than one '*' is logged and the whole pattern comes back with width 0, so
    // callers treat it as a single plain address.
    const QString result = StarGroup(pattern, width);
    if (result.count(u'*') > 1) {
        LogLine(QStringLiteral("Format subscription failed: too many star groups"));
        width = 0;
        return pattern;
    }
    return result;
}

// The values one format push carries; -1 when they exceed what one datagram takes.
int64_t FormatValueCount(const QStringList& patterns, int start, int stop)
{
    const int64_t numbers = int64_t(stop) - start + 1;
    int64_t total = 0;
    for (const QString& pattern : patterns) {
        int width = 0;
        StarPattern(pattern, width);
        // The max with 0 keeps an empty range from subtracting. The loop exits as soon as the
        // running total passes MaxValuesPerPush.
        total += width == 0 ? 1 : std::max<int64_t>(numbers, 0);
        if (total > TX32Basic::MaxValuesPerPush)
            return -1;
    }
    return total;
}

} // namespace

// ---- Registration ------------------------------------------------------------------------------

void TX32Basic::HandleSubscribe(const TOSCMessage& message, const QString& peerIP, int peerPort)
{
    // A string followed by an int sets the interval from the int, and a lone string gets 10. Any
    // other shape is dropped without an answer.
    auto entry = std::make_unique<TSubscription>();
    if (message.ArgumentCount() == 2 && HasTag(message, 0, u's') && HasTag(message, 1, u'i'))
        entry->UpdateInterval = message.GetArgumentAsInt(1);
    else if (message.ArgumentCount() == 1 && HasTag(message, 0, u's'))
        entry->UpdateInterval = 10;
    else
        return;
    entry->SubscribedMessage = message.GetArgumentAsString(0);
    entry->PeerIP = peerIP;
    entry->PeerPort = peerPort;
    entry->RenewalTime = Now();
    FSubScriptions.Register(std::move(entry));
}

namespace {

// The two forms of a batch request: strings, then start, stop and (with interval) the interval.
bool ParseBatch(const TOSCMessage& message, bool withIntervalOnly, QString& name, QStringList& addresses,
                int& start, int& stop, int& interval)
{
    const int n = message.ArgumentCount();
    int integers = 0;
    // The three-integer form is tried first, so "s s i i i" always reads its last int as the
    // interval. With withIntervalOnly set, the two-integer form is refused.
    if (n >= 4 && HasTag(message, n - 1, u'i') && HasTag(message, n - 2, u'i') && HasTag(message, n - 3, u'i'))
        integers = 3;
    else if (!withIntervalOnly && n >= 3 && HasTag(message, n - 1, u'i') && HasTag(message, n - 2, u'i'))
        integers = 2;
    else
        return false;
    // Every leading argument must be a string. The first is the reply address and the others are
    // the value addresses, which may be none.
    for (int i = 0; i < n - integers; ++i)
        if (!HasTag(message, i, u's'))
            return false;
    name = message.GetArgumentAsString(0);
    addresses.clear();
    for (int i = 1; i < n - integers; ++i)
        addresses.append(message.GetArgumentAsString(i));
    start = message.GetArgumentAsInt(n - integers);
    stop = message.GetArgumentAsInt(n - integers + 1);
    // Example: for "s s s i i i", name is argument 0, the addresses are arguments 1 and 2, start
    // is 3, stop is 4, and the interval is 5.
    interval = integers == 3 ? message.GetArgumentAsInt(n - 1) : 10;
    return true;
}

} // namespace

void TX32Basic::HandleBatchSubscribe(const TOSCMessage& message, const QString& peerIP, int peerPort)
{
    auto entry = std::make_unique<TBatchSubscription>();
    if (!ParseBatch(message, false, entry->SubscriptionAddress, entry->SubscribedMessages, entry->Start, entry->Stop,
                    entry->UpdateInterval))
        return;
    // A single "/meters/" address makes this a meter batch, where start and stop are passed on as
    // the meter parameters instead of channel IDs.
    if (IsMeterBatch(entry->SubscribedMessages)) {
        if (!ValidMeterRequest(entry->SubscribedMessages[0], entry->Start, entry->Stop))
            return;
    } else {
        // Channel IDs outside the channels contribute nothing: keep the part that exists.
        entry->Start = std::max(entry->Start, 0);
        // For example, start -3 and stop 100 with 80 channels become 0..79. With three addresses
        // that is 240 values, which are checked against MaxValuesPerPush in 64 bits.
        entry->Stop = std::min(entry->Stop, ChannelByIDCount() - 1);
        if (entry->Start > entry->Stop
            || int64_t(entry->Stop - entry->Start + 1) * entry->SubscribedMessages.size() > MaxValuesPerPush)
            return;
    }
    entry->PeerIP = peerIP;
    entry->PeerPort = peerPort;
    entry->RenewalTime = Now();
    FBatchSubscriptions.Register(std::move(entry));
}

void TX32Basic::HandleFormatSubscribe(const TOSCMessage& message, const QString& peerIP, int peerPort)
{
    auto entry = std::make_unique<TFormatSubscription>();
    if (!ParseBatch(message, true, entry->SubscriptionAddress, entry->SubscribedMessages, entry->Start, entry->Stop,
                    entry->UpdateInterval))
        return;
    // Rejects an empty range and requests whose values would not fit one push.
    if (entry->Start > entry->Stop || FormatValueCount(entry->SubscribedMessages, entry->Start, entry->Stop) < 0)
        return;
    entry->PeerIP = peerIP;
    entry->PeerPort = peerPort;
    entry->RenewalTime = Now();
    FFormatSubscriptions.Register(std::move(entry));
}

void TX32Basic::HandleMeters(const TOSCMessage& message, const QString& peerIP, int peerPort)
{
    if (!HasTag(message, 0, u's'))
        return;
    auto entry = std::make_unique<TMeterSubscription>();
    entry->SubscribedMessage = message.GetArgumentAsString(0);
    // Both meter parameters are optional integers at arguments 1 and 2. Absent ones keep the
    // defaults of TMeterSubscription.
    if (HasTag(message, 1, u'i'))
        entry->Param1 = message.GetArgumentAsInt(1);
    if (HasTag(message, 2, u'i'))
        entry->Param2 = message.GetArgumentAsInt(2);
    if (!ValidMeterRequest(entry->SubscribedMessage, entry->Param1, entry->Param2))
        return;
    // Interval 0 means the push builds a message on every tick.
    entry->UpdateInterval = 0;
    entry->PeerIP = peerIP;
    entry->PeerPort = peerPort;
    entry->RenewalTime = Now();
    FMeterSubScriptions.Register(std::move(entry));
}

void TX32Basic::HandleUnsubscribe(const TOSCMessage& message, const QString& peerIP, int peerPort)
{
    // Removal always needs both the sender's IP and its port to match.
    auto ofSender = [&](const auto& entry) { return entry.PeerIP == peerIP && entry.PeerPort == peerPort; };
    if (message.ArgumentCount() == 1 && HasTag(message, 0, u's')) {
        const QString address = message.GetArgumentAsString(0);
        // The named form removes matching batch, format and plain entries. Meter entries are
        // removed by neither form, and xremote entries only by the argument-less form.
        auto named = [&](const auto& entry) { return ofSender(entry) && entry.Key() == address; };
        FBatchSubscriptions.RemoveIf(named);
        FFormatSubscriptions.RemoveIf(named);
        FSubScriptions.RemoveIf(named);
    } else if (message.ArgumentCount() == 0) {
        FBatchSubscriptions.RemoveIf(ofSender);
        FFormatSubscriptions.RemoveIf(ofSender);
        FSubScriptions.RemoveIf(ofSender);
        FXRemoteSubscriptions.RemoveIf(ofSender);
    }
}

void TX32Basic::HandleRenew(const TOSCMessage& message, const QString& peerIP, int peerPort)
{
    // Only a single string argument selects by key. Any other argument shape renews all of the
    // sender's entries in these four registries, while xremote entries are not renewed here.
    const bool one = message.ArgumentCount() == 1 && HasTag(message, 0, u's');
    const QString address = one ? message.GetArgumentAsString(0) : QString();
    const int64_t now = Now();
    auto renew = [&](auto& registry) {
        for (int i = 0; i < registry.Count(); ++i) {
            auto* entry = registry.Item(i);
            if (entry->PeerIP == peerIP && entry->PeerPort == peerPort && (!one || entry->Key() == address))
                entry->RenewalTime = now;
        }
    };
    renew(FMeterSubScriptions);
    renew(FSubScriptions);
    renew(FBatchSubscriptions);
    renew(FFormatSubscriptions);
}

bool TX32Basic::HandleXRemote(const TOSCMessage& message, const QString& peerIP, int peerPort)
{
    // Accepts only a bare message whose type tags are at most the leading ','. A false return
    // leaves the message for the caller. Each accepted call registers another entry.
    if (message.ArgumentCount() > 0 || message.TypeTags().size() > 1)
        return false;
    auto entry = std::make_unique<TSubscription>();
    entry->SubscribedMessage = QStringLiteral("/xremote");
    entry->UpdateInterval = -1;
    entry->RenewalTime = Now();
    entry->PeerIP = peerIP;
    entry->PeerPort = peerPort;
    FXRemoteSubscriptions.Register(std::move(entry));
    return true;
}

// ---- Push --------------------------------------------------------------------------------------

void TX32Basic::GetSubscriptions(TOSCMessageList& packets)
{
    TLockGuard guard(FLock);
    FSubscriptionsChanged = false;
    // Entries not renewed within SubscriptionLifeMs are dropped. FSubscriptionsChanged reports
    // whether any registry lost an entry on this tick.
    const int64_t limit = Now() - SubscriptionLifeMs;
    auto expired = [limit](const auto& entry) { return entry.RenewalTime < limit; };
    if (FBatchSubscriptions.RemoveIf(expired))
        FSubscriptionsChanged = true;
    if (FFormatSubscriptions.RemoveIf(expired))
        FSubscriptionsChanged = true;
    if (FSubScriptions.RemoveIf(expired))
        FSubscriptionsChanged = true;
    if (FMeterSubScriptions.RemoveIf(expired))
        FSubscriptionsChanged = true;
    if (FXRemoteSubscriptions.RemoveIf(expired))
        FSubscriptionsChanged = true;

    // create is a member function pointer, so one loop builds every kind of message. Messages are
    // appended in registry order: batch, format, plain, then meter. Xremote entries are only
    // expired on this tick.
    auto push = [&](auto& registry, auto create) {
        for (int i = 0; i < registry.Count(); ++i) {
            auto* entry = registry.Item(i);
            // With interval 10 and a skip below 1, a message is sent, the skip becomes 10 and then
            // 9, and the next message goes out ten ticks later. Intervals 0 and -1 send every
            // tick.
            if (entry->UpdateIntervalSkip < 1) {
                packets.push_back((this->*create)(*entry));
                entry->UpdateIntervalSkip = entry->UpdateInterval;
            }
            // Counted in 64 bits and held at -1: a client's interval of -2^31 must not wrap it.
            entry->UpdateIntervalSkip = int(std::max<int64_t>(int64_t(entry->UpdateIntervalSkip) - 1, -1));
        }
    };
    push(FBatchSubscriptions, &TX32Basic::CreateBatchSubscriptionMessage);
    push(FFormatSubscriptions, &TX32Basic::CreateFormatSubscriptionMessage);
    push(FSubScriptions, &TX32Basic::CreateSubscriptionMessage);
    push(FMeterSubScriptions, &TX32Basic::CreateMeterSubscriptionMessage);
}

TOSCValue TX32Basic::CachedValue(TLeafCache& cache, size_t index, TX32Object* from, const QString& address)
{
    // Slot indexes follow a fixed push order, so a slot names the same channel and address on
    // every push while the generation is unchanged.
    if (index < cache.Leaves.size()) {
        if (TX32Object* leaf = cache.Leaves[index])
            return leaf->GetValue(QString());
        // A slot that holds no value leaf falls back to a full lookup each time, searching from
        // the root when from is the root itself.
        return GetValueByAddress(from == this ? nullptr : from, address);
    }
    // Filled in push order: the first push finds each leaf once.
    TX32Object* object = from->GetObjectFromAddress(address);
    // Only TX32Value objects are cached. Other objects are recorded as null so the slot count
    // still matches the push order.
    TX32Object* leaf = dynamic_cast<TX32Value*>(object) ? object : nullptr;
    cache.Leaves.push_back(leaf);
    return leaf ? leaf->GetValue(QString()) : GetValueByAddress(from == this ? nullptr : from, address);
}

std::unique_ptr<TOSCMessage> TX32Basic::CreateSubscriptionMessage(const TSubscription& entry)
{
    auto message = std::make_unique<TOSCMessageWithPeerAndPort>(entry.SubscribedMessage, entry.PeerIP, entry.PeerPort);
    GetValueByAddress(nullptr, entry.SubscribedMessage).AddToMsg(*message);
    return message;
}

std::unique_ptr<TOSCMessage> TX32Basic::CreateBatchSubscriptionMessage(const TBatchSubscription& entry)
{
    auto message = std::make_unique<TOSCMessageWithPeerAndPort>(entry.SubscriptionAddress, entry.PeerIP, entry.PeerPort);
    if (IsMeterBatch(entry.SubscribedMessages)) {
        QByteArray data;
        // The blob starts with the count returned by SubscriptionGetBlob, followed by the meter
        // data.
        const int count = FMeters->SubscriptionGetBlob(MeterPageOf(entry.SubscribedMessages[0]), entry.Start, entry.Stop, data);
        message->AddBlob(LittleEndianInt(count) + data);
        return message;
    }
    // Sums the root's own generation with the global tree generation, so a change to either one
    // empties the cache and it refills on this push.
    const int64_t generation = FTreeGeneration + TX32Object::TreeGeneration();
    if (entry.Cache.Generation != generation)
        entry.Cache = TLeafCache{{}, generation};
    QByteArray data;
    size_t slot = 0;
    // id is 64-bit, so a stop of INT32_MAX still ends the loop.
    for (int64_t id = entry.Start; id <= entry.Stop; ++id) {
        TGenericChannel* channel = id >= INT32_MIN && id <= INT32_MAX ? GetChannelByID(int(id)) : nullptr;
        for (const QString& address : entry.SubscribedMessages) {
            // A missing channel is logged once per address and contributes no bytes. Its slots are
            // not consumed.
            if (!channel) {
                LogLookupFailure(QStringLiteral("CreateBatchSubscriptionMessage: Range Check Error"));
                continue;
            }
            AppendBlobBytes(data, CachedValue(entry.Cache, slot++, channel, address));
        }
    }
    // The length prefix counts itself: 12 data bytes give a prefix of 16.
    message->AddBlob(LittleEndianInt(int32_t(data.size() + 4)) + data);
    return message;
}

std::unique_ptr<TOSCMessage> TX32Basic::CreateFormatSubscriptionMessage(const TBatchSubscription& entry)
{
    auto message = std::make_unique<TOSCMessageWithPeerAndPort>(entry.SubscriptionAddress, entry.PeerIP, entry.PeerPort);
    const int64_t generation = FTreeGeneration + TX32Object::TreeGeneration();
    if (entry.Cache.Generation != generation)
        entry.Cache = TLeafCache{{}, generation};
    QByteArray data;
    size_t slot = 0;
    // An address that adds no bytes is logged and ends the whole push. The returned message then
    // carries no blob at all.
    auto append = [&](const QString& address) {
        const qsizetype before = data.size();
        AppendBlobBytes(data, CachedValue(entry.Cache, slot++, this, address));
        if (data.size() == before) {
            LogLine(QStringLiteral("Format subscription failed: ") + entry.SubscriptionAddress + QStringLiteral(": ")
                    + address);
            return false;
        }
        return true;
    };
    for (const QString& pattern : entry.SubscribedMessages) {
        int width = 0;
        // With width 0 the pattern is read as one address. Otherwise every '*' is replaced by each
        // n from start to stop, formatted by FormatNumber at that width.
        const QString starred = StarPattern(pattern, width);
        if (width == 0) {
            if (!append(starred))
                return message;
            continue;
        }
        for (int64_t n = entry.Start; n <= entry.Stop; ++n) {
            QString address = starred;
            address.replace(u'*', FormatNumber(n, width));
            if (!append(address))
                return message;
        }
    }
    // The same self-counting length prefix as in the batch push.
    message->AddBlob(LittleEndianInt(int32_t(data.size() + 4)) + data);
    return message;
}

std::unique_ptr<TOSCMessage> TX32Basic::CreateMeterSubscriptionMessage(const TMeterSubscription& entry)
{
    // Param1 and Param2 are passed to the meters in place of a channel range.
    auto message = std::make_unique<TOSCMessageWithPeerAndPort>(entry.SubscribedMessage, entry.PeerIP, entry.PeerPort);
    QByteArray data;
    const int count = FMeters->SubscriptionGetBlob(MeterPageOf(entry.SubscribedMessage), entry.Param1, entry.Param2, data);
    message->AddBlob(LittleEndianInt(count) + data);
    return message;
}

} // namespace Remote
