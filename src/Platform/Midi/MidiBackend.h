// The MIDI service under the Windows-style MIDI functions: device lists, input connections
// that deliver on a thread of their own, and output ports. Two back ends stand behind it: the
// system's (the ALSA sequencer where the build has ALSA) and an in-memory one for tests.
#pragma once

#include <QString>

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

// One source or destination of the MIDI system, by its position in the device list.
struct TMidiEndpointInfo {
    std::optional<uint32_t> UniqueId;     // ALSA: client number in bits 0-15, port in bits 16-31
    std::optional<QString> DisplayName;
};

// Receives the raw bytes of one packet (one or more MIDI messages, as the device sent them) on
// the connection's receiving thread. TimeStampMs: milliseconds of the host clock (the clock of
// timeGetTime) when the packet arrived. The bytes are valid only during the call.
using TMidiReceiver = std::function<void(const uint8_t* data, size_t length, uint32_t timeStampMs)>;

// An input connection: a client with one port, subscribed to one source. Destroying it stops
// delivery and waits until a receiver call in progress has returned, then disconnects the
// source and disposes of port and client, in that order. When destroyed by its own receiver
// (on the receiving thread) it does not wait; no further call starts.
class IMidiInputPort {
public:
    virtual ~IMidiInputPort() = default;
};

// An output port connected to one destination. Used by one thread at a time.
class IMidiOutputPort {
public:
    virtual ~IMidiOutputPort() = default;
    // Sends one or more complete MIDI messages (a System Exclusive message as a whole);
    // false when the system refused them.
    virtual bool Send(const uint8_t* data, size_t length) = 0;
};

// A MIDI system. The lists are read anew on every call; an index is a position in them. A
// system without a MIDI service answers empty lists and opens nothing: never an error.
class IMidiBackend {
public:
    virtual ~IMidiBackend() = default;
    virtual std::vector<TMidiEndpointInfo> Sources() = 0;
    virtual std::vector<TMidiEndpointInfo> Destinations() = 0;
    // nullptr when the index names no source or the system refuses the client, port or
    // connection. The names are those the system shows for our client and port.
    virtual std::unique_ptr<IMidiInputPort> OpenInput(int sourceIndex, const QString& clientName,
                                                      const QString& portName, TMidiReceiver receiver) = 0;
    virtual std::unique_ptr<IMidiOutputPort> OpenOutput(int destinationIndex, const QString& clientName,
                                                        const QString& portName) = 0;
};

// The back end the MIDI functions use: the one installed with SetMidiBackend, else the system's
// (created on first use). Thread-safe.
std::shared_ptr<IMidiBackend> MidiBackend();
// Installs a back end (tests install the in-memory one); nullptr returns to the system's.
// Ports already open keep the back end they were opened on.
void SetMidiBackend(std::shared_ptr<IMidiBackend> backend);
// The system's back end; one variant is built, chosen by CMake.
std::shared_ptr<IMidiBackend> CreateSystemMidiBackend();
