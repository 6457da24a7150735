// The root of the console tree: the 72 channels, the firmware version it reports, the routing of
// channel addresses, value lookup by address and the announcement of changed values.
//
// Owned by the transport; every call happens on the main thread, under the root's re-entrant
// lock while a request or a push tick is processed. Lookups of addresses that name nothing give
// an empty value and a log line (at most 100 in the life of the process).
#pragma once

#include "Platform/Rtl/Locks.h"
#include "Remote/X32Mixer.h"

#include <functional>

namespace Remote {

class TOSCMessage;

class TX32Basic : public TX32Object {
public:
    using TSendPacketEvent = std::function<void(TX32Basic* sender, const TOSCMessage& packet)>;
    using TValueChangedEvent = std::function<void(TX32Basic* sender, const QString& address)>;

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

    TX32Object* GetObjectFromAddress(const QString& address) override;
    bool SetValue(const QString& address, const TOSCMessage& message) override;
    // The value at an address relative to channel, or (without channel) at a full address.
    TOSCValue GetValueByAddress(TX32Object* channel, const QString& address);

    // Called by NotifyX32 of every node below this root.
    void NotifyValueChanged(const QString& address, const TOSCValue& value);
    // Hands packet to OnSendPacketToServer when assigned; the caller keeps packet.
    void SendToServer(const TOSCMessage& packet);

    void Lock() { FLock.Enter(); }
    void UnLock() { FLock.Leave(); }

    TValueChangedEvent OnValueChange;
    TSendPacketEvent OnSendPacketToServer;

protected:
    TCriticalSection FLock;
    TChannelList FChannelList;
    bool FReceiving = false;
    QString FReceivingPeerIP;
    int FFirmwareVersionMinor = 8;
    int FFirmwareVersionMajor = 3;
    QString FFirmwareVersionLetter;
    QString FFirmwareDescription;
};

// Lookup failures logged so far in this process (the log stops at 100).
int ValueLookupLogCount();

} // namespace Remote
