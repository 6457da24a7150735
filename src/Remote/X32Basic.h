// The root of the console tree and the engine of the console protocol: the 72 channels and the
// meters, one received message in and at most one reply out, the subscriptions with their push
// tick, the announcement of changed values to the program, to "/xremote" clients and (when the
// program mirrors a console) to that console, and the client side of the protocol.
//
// Owned by the transport; every call happens on the main thread. ReceivePacket and
// GetSubscriptions hold the root's re-entrant lock themselves (the transport may hold it too).
// Requests from the network are outside input: malformed ones are ignored or logged, never
// asserted on; EX32Exception leaves ReceivePacket for node texts of the wrong shape and bad data
// from a mirrored console, with the receiving state reset and the lock released. "Now" is the
// root's clock (monotonic milliseconds by default), so a change of the system clock neither
// expires nor prolongs a subscription.
#pragma once

#include "Platform/Rtl/Locks.h"
#include "Platform/Rtl/Threads.h"
#include "Remote/OSCUtils.h"
#include "Remote/Subscriptions.h"
#include "Remote/X32Meters.h"
#include "Remote/X32Mixer.h"

#include <QVariant>
#include <functional>
#include <memory>
#include <vector>

namespace Remote {

// A message with the UDP endpoint it is meant for.
class TOSCMessageWithPeerAndPort : public TOSCMessage {
public:
    TOSCMessageWithPeerAndPort(const QString& address, const QString& peerIP, int peerPort)
        : TOSCMessage(address), FPeerIP(peerIP), FPeerPort(peerPort) {}
    const QString& PeerIP() const { return FPeerIP; }
    int PeerPort() const { return FPeerPort; }

private:
    QString FPeerIP;
    int FPeerPort;
};

using TOSCMessageList = std::vector<std::unique_ptr<TOSCMessage>>;

// Format subscriptions name their addresses with one star group: "***", "**" or "*" after the
// first character. StarGroup turns the first (widest) group into one "*" and gives its width, 0
// when there is none; FormatNumber gives n zero-padded to that width, a minus sign in front.
QString StarGroup(const QString& pattern, int& width);
QString FormatNumber(int64_t n, int width);

class TX32Basic : public TX32Object {
public:
    using TSendPacketEvent = std::function<void(TX32Basic* sender, const TOSCMessage& packet)>;
    using TValueChangedEvent = std::function<void(TX32Basic* sender, const QString& address)>;
    using TNotifyEvent = std::function<void(TX32Basic* sender)>;
    using TClock = std::function<int64_t()>;

    // Subscriptions live this long after their last renewal.
    static constexpr int64_t SubscriptionLifeMs = 10000;
    // Local subscriptions are re-sent to the console once they are this old.
    static constexpr int64_t RenewAfterMs = 2000;
    // Values one batch or format push may carry, so that it fits one datagram.
    static constexpr int MaxValuesPerPush = 1024;

    TX32Basic();
    ~TX32Basic() override;
    QString X32ClassName() const override { return QStringLiteral("TX32Basic"); }

    virtual QString GetServerName() const { return QStringLiteral("osc-server"); }

    void SetFirmwareVersion(int major, int minor, const QString& letter);
    void SetFirmwareDescription(const QString& value) { FFirmwareDescription = value; }
    const QString& FirmwareDescription() const { return FFirmwareDescription; }
    // True when the reported version is at least major.minor.
    bool CheckFirmwareVersion(int major, int minor) const;
    // "3.08" for 3, 8 and no letter.
    QString FirmwareVersionText() const;

    // The outermost root among object's ancestors (starting at its parent), or nil.
    static TX32Basic* FindRootBasic(const TX32Object* object);

    // 1-based numbers; nil outside their ranges.
    TChannel* GetChannel(int index) const;
    TChannelAuxIn* GetChannelAuxIn(int index) const;
    TChannelFxrtn* GetChannelFxrtn(int index) const;
    TChannelBus* GetChannelBus(int index) const;
    TChannelMtx* GetChannelMtx(int index) const;
    // 0-based IDs 0..71.
    TGenericChannel* GetChannelByID(int id) const;
    int ChannelByIDCount() const { return FChannelList.Count(); }
    TX32Meters* Meters() const { return FMeters; }

    TX32Object* GetObjectFromAddress(const QString& address) override;
    bool SetValue(const QString& address, const TOSCMessage& message) override;
    // The value at an address relative to channel, or (without channel) at a full address.
    TOSCValue GetValueByAddress(TX32Object* channel, const QString& address);

    // Processes one received packet; reply (nil or a message for the sender) is the caller's.
    // handled is only ever set to true.
    void ReceivePacket(TOSCPacket* packet, const QString& peerIP, int peerPort,
                       std::unique_ptr<TOSCMessage>& reply, bool& handled);
    // Drops expired subscriptions and appends the messages due on this tick.
    void GetSubscriptions(TOSCMessageList& packets);

    // Called by NotifyX32 of every node below this root.
    void NotifyValueChanged(const QString& address, const TOSCValue& value);
    // Hands packet to OnSendPacketToServer when assigned; the caller keeps packet.
    void SendToServer(const TOSCMessage& packet);

    void Lock() { FLock.Enter(); }
    void UnLock() { FLock.Leave(); }
    bool TryLock() { return FLock.TryEnter(); }
    bool Changed();
    bool SubscriptionsChanged();
    bool Receiving() const { return FReceiving; }
    const QString& ReceivingPeerIP() const { return FReceivingPeerIP; }
    const QString& BindingIP() const { return FBindingIP; }
    void SetBindingIP(const QString& value) { FBindingIP = value; }
    bool EchobackChangedValue() const { return FEchobackChangedValue; }
    void SetEchobackChangedValue(bool value) { FEchobackChangedValue = value; }
    void SetClock(TClock clock) { FClock = std::move(clock); }
    int64_t Now() const { return FClock(); }

    const TSubScriptions& Subscriptions() const { return FSubScriptions; }
    const TBatchSubscriptions& BatchSubscriptions() const { return FBatchSubscriptions; }
    const TMeterSubScriptions& MeterSubcriptions() const { return FMeterSubScriptions; }
    const TFormatSubscriptions& FormatSubscriptions() const { return FFormatSubscriptions; }
    const TSubScriptions& XRemoteSubscriptions() const { return FXRemoteSubscriptions; }

    // The four push messages, addressed to the entry's peer.
    std::unique_ptr<TOSCMessage> CreateSubscriptionMessage(const TSubscription& entry);
    std::unique_ptr<TOSCMessage> CreateBatchSubscriptionMessage(const TBatchSubscription& entry);
    std::unique_ptr<TOSCMessage> CreateFormatSubscriptionMessage(const TBatchSubscription& entry);
    std::unique_ptr<TOSCMessage> CreateMeterSubscriptionMessage(const TMeterSubscription& entry);

    // ---- Client side: mirroring a console through OnSendPacketToServer ----
    void Subscribe(const QString& address, int interval);
    QString BatchSubscribe(const QStringList& addresses, int channelIDMin, int channelIDMax, int interval);
    QString FormatSubscribe(const QString& optionalName, const QStringList& addresses, int channelMin,
                            int channelMax, int interval);
    void MeterSubscribe(int meterID);
    void UnSubscribe(const QString& address);
    void XRemote();
    void XRemoteUnsubscribe();
    void XInfo();
    void Info();
    void ShowDump();
    void Node(const QString& address);
    // Integers, Booleans, 64-bit integers as "i", characters and texts as "s", floating point
    // as "f"; other kinds raise "SendCommand: unsupported param type".
    void SendCommand(const QString& address, const QVariantList& params);
    // "/node" for each line of the named file, waiting up to 100 ms for each reply.
    void SyncFromConsole(const QString& fileName);
    static bool WaitForNodeReply(Rtl::TEvent& event, int64_t timeoutMs);
    void RenewSubscriptions();

    TValueChangedEvent OnValueChange;
    TSendPacketEvent OnSendPacketToServer;
    TNotifyEvent OnSubscriptionsChanged;

protected:
    // Registration handlers (15.120); none replies.
    void HandleSubscribe(const TOSCMessage& message, const QString& peerIP, int peerPort);
    void HandleBatchSubscribe(const TOSCMessage& message, const QString& peerIP, int peerPort);
    void HandleFormatSubscribe(const TOSCMessage& message, const QString& peerIP, int peerPort);
    void HandleMeters(const TOSCMessage& message, const QString& peerIP, int peerPort);
    void HandleUnsubscribe(const TOSCMessage& message, const QString& peerIP, int peerPort);
    void HandleRenew(const TOSCMessage& message, const QString& peerIP, int peerPort);
    bool HandleXRemote(const TOSCMessage& message, const QString& peerIP, int peerPort);
    // Console commands.
    std::unique_ptr<TOSCMessage> HandleInfo(const TOSCMessage& message);
    std::unique_ptr<TOSCMessage> HandleXInfo(const TOSCMessage& message);
    std::unique_ptr<TOSCMessage> HandleStatus(const TOSCMessage& message);
    bool HandleNode(const TOSCMessage& message, std::unique_ptr<TOSCMessage>& reply);
    bool HandleNodeReply(const TOSCMessage& message);
    std::unique_ptr<TOSCMessage> NodeCommandSetValues(const TOSCMessage& message);
    std::unique_ptr<TOSCMessage> HandleShowDump(const TOSCMessage& message);
    void HandleSave(const TOSCMessage&) {}
    // Data a mirrored console pushes.
    bool ReceiveMeterBlob(const TOSCMessage& message, const TMeterSubscription* entry);
    void ReceiveBatchSubscription(const TOSCMessage& message, const TBatchSubscription& entry);
    void ReceiveFormatSubscription(const TOSCMessage& message, const TBatchSubscription& entry);

    TX32Meters* FMeters = nullptr;
    TCriticalSection FLock;
    QString FBindingIP;
    TBatchSubscriptions FBatchSubscriptions;
    TSubScriptions FSubScriptions;
    TFormatSubscriptions FFormatSubscriptions;
    TMeterSubScriptions FMeterSubScriptions;
    TChannelList FChannelList;
    bool FChanged = false;
    bool FSubscriptionsChanged = false;
    int64_t FNextBatchID = 0;
    bool FReceiving = false;
    QString FReceivingPeerIP;
    TSubScriptions FXRemoteSubscriptions;
    Rtl::TEvent FNodeReplyReceived{false, false};
    int FFirmwareVersionMinor = 8;
    int FFirmwareVersionMajor = 3;
    QString FFirmwareVersionLetter;
    QString FFirmwareDescription;
    bool FEchobackChangedValue = false;
    TClock FClock;
    // Changes whenever what an address reaches may change (the firmware gate).
    int64_t FTreeGeneration = 0;

private:
    // The value at address below from, through the leaf cache slot of a push.
    TOSCValue CachedValue(TLeafCache& cache, size_t index, TX32Object* from, const QString& address);
    void SendAndRegister(const TOSCMessage& message,
                         void (TX32Basic::*handler)(const TOSCMessage&, const QString&, int));
};

// Lookup failures logged so far in this process (the log stops at 100).
int ValueLookupLogCount();
// Writes one lookup-failure line while the process has written fewer than 100.
void LogLookupFailure(const QString& text);

} // namespace Remote
