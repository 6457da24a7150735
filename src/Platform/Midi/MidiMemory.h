// A MIDI system held in memory: the back end that tests install where no MIDI service exists.
#pragma once

#include "Platform/Midi/MidiBackend.h"

#include <QByteArray>
#include <QStringList>

// Sources and destinations are what the test adds. Injected packets are delivered, in order, on
// the back end's own receiving thread, as a real MIDI service delivers them; what outputs send
// is recorded per destination. The owner is any one thread; Inject, Sent and the ports may be
// used from any thread. Ports may outlive the back end object (they share its state).
class TMidiMemoryBackend final : public IMidiBackend {
public:
    TMidiMemoryBackend();
    ~TMidiMemoryBackend() override; // stops the receiving thread after the packet in delivery

    void AddSource(const TMidiEndpointInfo& source);
    void AddDestination(const TMidiEndpointInfo& destination);
    // Queues a packet from a source for every input connected to it.
    void Inject(int sourceIndex, const QByteArray& bytes, uint32_t timeStampMs = 0);
    // Waits until every injected packet was delivered and the receivers returned.
    void WaitIdle();
    // What outputs connected to the destination sent, one entry per Send.
    std::vector<QByteArray> Sent(int destinationIndex) const;
    // "client/port" of every connection now open, inputs first, in the order opened.
    QStringList OpenPorts() const;
    // Makes the system refuse new clients (opens fail) or sends.
    void SetRefuseOpen(bool refuse);
    void SetRefuseSend(bool refuse);

    std::vector<TMidiEndpointInfo> Sources() override;
    std::vector<TMidiEndpointInfo> Destinations() override;
    std::unique_ptr<IMidiInputPort> OpenInput(int sourceIndex, const QString& clientName, const QString& portName,
                                              TMidiReceiver receiver) override;
    std::unique_ptr<IMidiOutputPort> OpenOutput(int destinationIndex, const QString& clientName,
                                                const QString& portName) override;

    struct TState;

private:
    std::shared_ptr<TState> FState;
};
