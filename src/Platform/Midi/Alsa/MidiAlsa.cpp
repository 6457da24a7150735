// The system back end on the ALSA sequencer. Every opened device is a sequencer client of its
// own with one port: an input port subscribed to the chosen source, read by a thread of the
// connection; an output port connected to the chosen destination. Our ports leave out the
// subscription capabilities, so they do not show up in anyone's device list, ours included.
#include "Platform/Midi/MidiBackend.h"

#include <alsa/asoundlib.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <time.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <thread>

namespace {

constexpr unsigned SourceCaps = SND_SEQ_PORT_CAP_READ | SND_SEQ_PORT_CAP_SUBS_READ;
constexpr unsigned DestinationCaps = SND_SEQ_PORT_CAP_WRITE | SND_SEQ_PORT_CAP_SUBS_WRITE;
constexpr unsigned OwnPortType = SND_SEQ_PORT_TYPE_MIDI_GENERIC | SND_SEQ_PORT_TYPE_APPLICATION;

// A machine without the sequencer (no module loaded, a container) simply has no MIDI devices.
// Checked first so that ALSA does not report the failed open on stderr each time.
snd_seq_t* OpenSequencer(int streams, int mode)
{
    if (access("/dev/snd/seq", R_OK | W_OK) != 0)
        return nullptr;
    snd_seq_t* seq = nullptr;
    if (snd_seq_open(&seq, "default", streams, mode) < 0)
        return nullptr;
    return seq;
}

struct TAlsaEndpoint {
    snd_seq_addr_t Address{};
    TMidiEndpointInfo Info;
};

// Ports others may read from (sources) or write to (destinations), ordered by client and port;
// the system client (timer, announcements) and ports that hide themselves are left out.
std::vector<TAlsaEndpoint> Endpoints(snd_seq_t* seq, unsigned caps)
{
    std::vector<TAlsaEndpoint> result;
    snd_seq_client_info_t* client;
    snd_seq_port_info_t* port;
    snd_seq_client_info_alloca(&client);
    snd_seq_port_info_alloca(&port);
    snd_seq_client_info_set_client(client, -1);
    while (snd_seq_query_next_client(seq, client) >= 0) {
        int clientNumber = snd_seq_client_info_get_client(client);
        if (clientNumber == SND_SEQ_CLIENT_SYSTEM)
            continue;
        snd_seq_port_info_set_client(port, clientNumber);
        snd_seq_port_info_set_port(port, -1);
        while (snd_seq_query_next_port(seq, port) >= 0) {
            unsigned portCaps = snd_seq_port_info_get_capability(port);
            if ((portCaps & caps) != caps || (portCaps & SND_SEQ_PORT_CAP_NO_EXPORT))
                continue;
            TAlsaEndpoint endpoint;
            endpoint.Address = *snd_seq_port_info_get_addr(port);
            endpoint.Info.UniqueId = uint32_t(endpoint.Address.client) | (uint32_t(endpoint.Address.port) << 16);
            endpoint.Info.DisplayName = QString::fromUtf8(snd_seq_port_info_get_name(port));
            result.push_back(std::move(endpoint));
        }
    }
    return result;
}

std::vector<TMidiEndpointInfo> EndpointInfos(unsigned caps)
{
    snd_seq_t* seq = OpenSequencer(SND_SEQ_OPEN_DUPLEX, 0);
    if (!seq)
        return {};
    std::vector<TMidiEndpointInfo> result;
    for (TAlsaEndpoint& endpoint : Endpoints(seq, caps))
        result.push_back(std::move(endpoint.Info));
    snd_seq_close(seq);
    return result;
}

bool FindEndpoint(snd_seq_t* seq, unsigned caps, int index, snd_seq_addr_t& address)
{
    std::vector<TAlsaEndpoint> endpoints = Endpoints(seq, caps);
    if (index < 0 || size_t(index) >= endpoints.size())
        return false;
    address = endpoints[size_t(index)].Address;
    return true;
}

// Milliseconds of the host clock, the clock timeGetTime reads.
uint32_t HostMs()
{
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC_RAW, &ts);
    return uint32_t(uint64_t(ts.tv_sec) * 1000u + uint64_t(ts.tv_nsec) / 1000000u);
}

// A sequencer client of our own with one port connected to one endpoint: an input port
// subscribed to a source, or an output port connected to a destination. Destroying it
// disconnects, deletes the port and closes the client, in that order.
struct TAlsaClient {
    snd_seq_t* Seq = nullptr;
    int Port = -1;
    bool Input = false;
    bool Connected = false;
    snd_seq_addr_t Peer{};

    TAlsaClient() = default;
    TAlsaClient(const TAlsaClient&) = delete;
    TAlsaClient& operator=(const TAlsaClient&) = delete;
    ~TAlsaClient()
    {
        if (Connected) {
            if (Input)
                snd_seq_disconnect_from(Seq, Port, Peer.client, Peer.port);
            else
                snd_seq_disconnect_to(Seq, Port, Peer.client, Peer.port);
        }
        if (Port >= 0)
            snd_seq_delete_simple_port(Seq, Port);
        if (Seq)
            snd_seq_close(Seq);
    }

    // False when the index names no endpoint or the sequencer refuses; the destructor then
    // disposes of what was made. An input reads without blocking; an output writes blocking.
    bool Open(bool input, int index, const QString& clientName, const QString& portName)
    {
        Input = input;
        Seq = input ? OpenSequencer(SND_SEQ_OPEN_DUPLEX, SND_SEQ_NONBLOCK) : OpenSequencer(SND_SEQ_OPEN_OUTPUT, 0);
        if (!Seq || !FindEndpoint(Seq, input ? SourceCaps : DestinationCaps, index, Peer))
            return false;
        snd_seq_set_client_name(Seq, clientName.toUtf8().constData());
        Port = snd_seq_create_simple_port(Seq, portName.toUtf8().constData(),
                                          input ? SND_SEQ_PORT_CAP_WRITE : SND_SEQ_PORT_CAP_READ, OwnPortType);
        if (Port < 0)
            return false;
        int status = input ? snd_seq_connect_from(Seq, Port, Peer.client, Peer.port)
                           : snd_seq_connect_to(Seq, Port, Peer.client, Peer.port);
        Connected = status >= 0;
        return Connected;
    }
};

// What an input connection and its receiving thread share; the last of the two frees it, so a
// connection closed by its own receiver stays intact until the thread has left.
struct TAlsaInputState {
    TAlsaClient Client;
    snd_midi_event_t* Decoder = nullptr;
    int WakeFd = -1;
    std::atomic<bool> Stop{false};
    TMidiReceiver Receiver;

    ~TAlsaInputState()
    {
        if (Decoder)
            snd_midi_event_free(Decoder);
        if (WakeFd >= 0)
            close(WakeFd);
    }

    void Run()
    {
        snd_seq_t* seq = Client.Seq;
        int count = snd_seq_poll_descriptors_count(seq, POLLIN);
        std::vector<pollfd> fds(size_t(count) + 1);
        snd_seq_poll_descriptors(seq, fds.data(), unsigned(count), POLLIN);
        fds[size_t(count)] = pollfd{WakeFd, POLLIN, 0};
        unsigned char bytes[256];
        while (!Stop) {
            if (poll(fds.data(), fds.size(), -1) < 0) {
                if (errno == EINTR)
                    continue;
                return;
            }
            for (int i = 0; i < count; ++i)
                if (fds[size_t(i)].revents & (POLLERR | POLLHUP | POLLNVAL))
                    return;   // the sequencer went away: nothing more will arrive
            for (;;) {
                snd_seq_event_t* event = nullptr;
                int status = snd_seq_event_input(seq, &event);
                if (status == -ENOSPC)   // the kernel's queue overflowed: events were lost, go on
                    continue;
                if (status < 0 || !event)
                    break;
                if (Stop)
                    return;
                // Events that are no MIDI message (announcements) and System Exclusive data
                // larger than the buffer do not decode; they are dropped.
                long length = snd_midi_event_decode(Decoder, bytes, sizeof bytes, event);
                if (length > 0)
                    Receiver(bytes, size_t(length), HostMs());
            }
        }
    }
};

class TAlsaInput final : public IMidiInputPort {
public:
    explicit TAlsaInput(std::shared_ptr<TAlsaInputState> state) : FState(std::move(state))
    {
        FThread = std::thread([state = FState] { state->Run(); });
    }
    ~TAlsaInput() override
    {
        FState->Stop = true;
        uint64_t one = 1;
        [[maybe_unused]] ssize_t written = write(FState->WakeFd, &one, sizeof one);
        if (FThread.get_id() == std::this_thread::get_id())
            FThread.detach();   // closed by our own receiver: the thread ends after it returns
        else
            FThread.join();
    }

private:
    std::shared_ptr<TAlsaInputState> FState;
    std::thread FThread;
};

class TAlsaOutput final : public IMidiOutputPort {
public:
    bool Send(const uint8_t* data, size_t length) override
    {
        // The encoder's buffer holds the longest message of the data, so that a System
        // Exclusive message goes out as one event.
        snd_midi_event_t* encoder = nullptr;
        if (snd_midi_event_new(std::max<size_t>(length, 16), &encoder) < 0)
            return false;
        bool sent = true;
        while (length > 0 && sent) {
            snd_seq_event_t event;
            snd_seq_ev_clear(&event);
            long used = snd_midi_event_encode(encoder, data, long(length), &event);
            if (used <= 0) {
                sent = false;
                break;
            }
            data += used;
            length -= size_t(used);
            if (event.type == SND_SEQ_EVENT_NONE)
                continue;
            snd_seq_ev_set_source(&event, Client.Port);
            snd_seq_ev_set_subs(&event);
            snd_seq_ev_set_direct(&event);
            sent = snd_seq_event_output_direct(Client.Seq, &event) >= 0;
        }
        snd_midi_event_free(encoder);
        return sent;
    }

    TAlsaClient Client;
};

class TMidiAlsaBackend final : public IMidiBackend {
public:
    std::vector<TMidiEndpointInfo> Sources() override { return EndpointInfos(SourceCaps); }
    std::vector<TMidiEndpointInfo> Destinations() override { return EndpointInfos(DestinationCaps); }

    std::unique_ptr<IMidiInputPort> OpenInput(int sourceIndex, const QString& clientName, const QString& portName,
                                              TMidiReceiver receiver) override
    {
        auto state = std::make_shared<TAlsaInputState>();
        state->Receiver = std::move(receiver);
        if (!state->Client.Open(true, sourceIndex, clientName, portName))
            return nullptr;
        if (snd_midi_event_new(256, &state->Decoder) < 0)
            return nullptr;
        snd_midi_event_no_status(state->Decoder, 1);   // every message with its status byte
        state->WakeFd = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
        if (state->WakeFd < 0)
            return nullptr;
        return std::make_unique<TAlsaInput>(std::move(state));
    }

    std::unique_ptr<IMidiOutputPort> OpenOutput(int destinationIndex, const QString& clientName,
                                                const QString& portName) override
    {
        auto output = std::make_unique<TAlsaOutput>();
        if (!output->Client.Open(false, destinationIndex, clientName, portName))
            return nullptr;
        return output;
    }
};

}

std::shared_ptr<IMidiBackend> CreateSystemMidiBackend() { return std::make_shared<TMidiAlsaBackend>(); }
