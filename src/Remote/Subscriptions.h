// The records of the clients' subscriptions and their registries, keyed by the client's IP
// address and UDP port (empty and 0 for subscriptions this program made itself as a console's
// client). Times are milliseconds of the root's clock.
//
// Registries own their entries; one entry per (address, IP, port) in a registry. The number of
// entries is capped per client and per registry (Add refuses past the caps), since every entry
// makes the program send to whatever address a datagram claimed. Main thread, under the root's
// lock.
#pragma once

#include "Platform/Rtl/Persistent.h"

#include <QString>
#include <QStringList>
#include <atomic>
#include <cstdint>
#include <memory>
#include <vector>

namespace Remote {

// Live records in the process: tests prove with it that every entry is freed once.
class TCountedRecord {
public:
    TCountedRecord() { ++FLiveCount; }
    TCountedRecord(const TCountedRecord&) { ++FLiveCount; }
    ~TCountedRecord() { --FLiveCount; }
    static int64_t LiveCount() { return FLiveCount.load(); }

private:
    inline static std::atomic<int64_t> FLiveCount{0};
};

// "/subscribe" and "/xremote" (interval -1).
class TSubscription : public TPersistent, public TCountedRecord {
public:
    QString SubscribedMessage;
    QString PeerIP;
    int UpdateInterval = 0;
    int64_t RenewalTime = 0;
    int PeerPort = 0;
    int UpdateIntervalSkip = 0;

    // The key the registry compares.
    const QString& Key() const { return SubscribedMessage; }
};

// "/meters"; SubscribedMessage is the meter address ("/meters/1").
class TMeterSubscription : public TSubscription {
public:
    int Param2 = 0;
    int Param1 = 0;
};

class TX32Object;

// The leaves a batch or format push reads, found once per tree generation (a leaf found by
// address answers as its address does; nil where the address needs the full lookup each time).
struct TLeafCache {
    std::vector<TX32Object*> Leaves;
    int64_t Generation = -1;
};

// "/batchsubscribe": a range of channel IDs and addresses relative to a channel.
class TBatchSubscription : public TPersistent, public TCountedRecord {
public:
    mutable TLeafCache Cache;
    int UpdateInterval = 0;
    QString SubscriptionAddress;
    int Stop = 0;
    int Start = 0;
    QStringList SubscribedMessages;
    int64_t RenewalTime = 0;
    QString PeerIP;
    int PeerPort = 0;
    int UpdateIntervalSkip = 0;

    const QString& Key() const { return SubscriptionAddress; }
};

// "/formatsubscribe": Start and Stop are the numbers put into the address patterns.
class TFormatSubscription : public TBatchSubscription {
};

template <typename T>
class TSubscriptionRegistry {
public:
    // Entries a client may hold in one registry, and entries of one registry in all.
    static constexpr int MaxPerPeer = 32;
    static constexpr int MaxEntries = 512;

    int Count() const { return int(FItems.size()); }
    T* Item(int index) const { return FItems[size_t(index)].get(); }

    // The first entry with that address, IP and port, or nil.
    T* Find(const QString& address, const QString& peerIP, int peerPort) const
    {
        for (const auto& item : FItems)
            if (item->Key() == address && item->PeerIP == peerIP && item->PeerPort == peerPort)
                return item.get();
        return nullptr;
    }
    // Replaces the entry of the same key or appends; false (entry dropped) past the caps.
    bool Register(std::unique_ptr<T> entry)
    {
        const bool replaces = Find(entry->Key(), entry->PeerIP, entry->PeerPort) != nullptr;
        if (!replaces) {
            int ofPeer = 0;
            for (const auto& item : FItems)
                if (item->PeerIP == entry->PeerIP && item->PeerPort == entry->PeerPort)
                    ++ofPeer;
            if (ofPeer >= MaxPerPeer || Count() >= MaxEntries)
                return false;
        }
        for (size_t i = FItems.size(); i-- > 0;)
            if (FItems[i]->Key() == entry->Key() && FItems[i]->PeerIP == entry->PeerIP
                && FItems[i]->PeerPort == entry->PeerPort)
                FItems.erase(FItems.begin() + ptrdiff_t(i));
        FItems.push_back(std::move(entry));
        return true;
    }
    // Removes the entries for which drop holds, last to first; answers whether any went.
    template <typename Predicate>
    bool RemoveIf(Predicate drop)
    {
        bool removed = false;
        for (size_t i = FItems.size(); i-- > 0;) {
            if (drop(*FItems[i])) {
                FItems.erase(FItems.begin() + ptrdiff_t(i));
                removed = true;
            }
        }
        return removed;
    }
    void Clear() { FItems.clear(); }

private:
    std::vector<std::unique_ptr<T>> FItems;
};

using TSubScriptions = TSubscriptionRegistry<TSubscription>;
using TMeterSubScriptions = TSubscriptionRegistry<TMeterSubscription>;
using TBatchSubscriptions = TSubscriptionRegistry<TBatchSubscription>;
using TFormatSubscriptions = TSubscriptionRegistry<TFormatSubscription>;

} // namespace Remote
