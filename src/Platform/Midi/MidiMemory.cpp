/*
 * Implements the in-memory MIDI system on one shared TState that holds the endpoint lists, the
 * open connections, a packet queue and the recorded sends, all guarded by one mutex. Inject queues
 * a packet and wakes the receiving thread. Run takes packets one at a time and calls each matching
 * receiver with the lock released. A condition variable is signalled on new packets, after each
 * receiver call, at the end of each packet and on stop, which lets WaitIdle and closing inputs
 * wait for exactly those moments. Ports hold a shared_ptr to the state, so they stay usable after
 * the back end object is gone.
 */
#include "Platform/Midi/MidiMemory.h"

#include <condition_variable>
#include <deque>
#include <map>
#include <mutex>
#include <thread>

namespace {
// Shared by the Inputs list, the input port that owns it and Run's per-packet snapshot. Busy and
// Removed are read and written only under TState::Lock.
struct TInputConnection {
    int Source = 0;
    QString Name;
    TMidiReceiver Receiver;
    bool Busy = false;     // its receiver runs now
    bool Removed = false;  // closed: no further call starts
};

struct TPacket {
    int Source = 0;
    QByteArray Bytes;
    uint32_t TimeStampMs = 0;
};
}

// Every field is guarded by Lock, except Receiving, which is set once in the constructor and then
// only read.
struct TMidiMemoryBackend::TState {
    mutable std::mutex Lock;
    std::condition_variable Changed;
    std::vector<TMidiEndpointInfo> Sources;
    std::vector<TMidiEndpointInfo> Destinations;
    std::vector<std::shared_ptr<TInputConnection>> Inputs;
    QStringList OutputNames;
    // Keyed by destination index, with one entry per successful Send. A destination nobody sent to
    // has no key.
    std::map<int, std::vector<QByteArray>> Sent;
    std::deque<TPacket> Queue;
    // Set from the moment a packet leaves the queue until all its receivers have returned. Without
    // it, WaitIdle could see an empty queue while a packet is still being delivered.
    bool Delivering = false;
    bool Stop = false;
    bool RefuseOpen = false;
    bool RefuseSend = false;
    std::thread Receiving;

    void Run();
    void Remove(const std::shared_ptr<TInputConnection>& connection);
};

// Body of the receiving thread. It runs until Stop is set and holds Lock except while a receiver
// runs.
void TMidiMemoryBackend::TState::Run()
{
    std::unique_lock lock(Lock);
    for (;;) {
        Changed.wait(lock, [this] { return Stop || !Queue.empty(); });
        // Stop is tested before the queue, so packets still queued at shutdown are dropped, not
        // delivered.
        if (Stop)
            return;
        TPacket packet = std::move(Queue.front());
        Queue.pop_front();
        Delivering = true;
        // Takes a snapshot of the targets because the lock is dropped for each receiver. A
        // receiver that opens or closes inputs changes Inputs, and iterating Inputs directly would
        // then be invalid.
        std::vector<std::shared_ptr<TInputConnection>> targets;
        for (const auto& input : Inputs)
            if (input->Source == packet.Source)
                targets.push_back(input);
        for (const auto& input : targets) {
            // A connection closed by an earlier receiver, or by another thread while the lock was
            // released, gets no further calls even though it is still in the snapshot.
            if (input->Removed)
                continue;
            input->Busy = true;
            // The receiver runs unlocked, so it may call Inject, Send or close a port without
            // deadlocking on Lock.
            lock.unlock();
            input->Receiver(reinterpret_cast<const uint8_t*>(packet.Bytes.constData()), size_t(packet.Bytes.size()),
                            packet.TimeStampMs);
            lock.lock();
            input->Busy = false;
            // Wakes any Remove waiting for this connection's Busy flag to drop.
            Changed.notify_all();
        }
        Delivering = false;
        Changed.notify_all();
    }
}

// Called when an input port is destroyed. Marking the connection Removed and erasing it stops new
// calls; waiting for Busy to clear then ensures the receiver is no longer running when the port is
// gone.
void TMidiMemoryBackend::TState::Remove(const std::shared_ptr<TInputConnection>& connection)
{
    std::unique_lock lock(Lock);
    connection->Removed = true;
    std::erase(Inputs, connection);
    // A receiver that closes its own connection must not wait for itself.
    if (std::this_thread::get_id() != Receiving.get_id())
        Changed.wait(lock, [&] { return !connection->Busy; });
}

namespace {
class TMemoryInput final : public IMidiInputPort {
public:
    TMemoryInput(std::shared_ptr<TMidiMemoryBackend::TState> state, std::shared_ptr<TInputConnection> connection)
        : FState(std::move(state)), FConnection(std::move(connection))
    {
    }
    // Closing the port waits, through Remove, for a receiver call in progress, except when called
    // from that receiver.
    ~TMemoryInput() override { FState->Remove(FConnection); }

private:
    std::shared_ptr<TMidiMemoryBackend::TState> FState;
    std::shared_ptr<TInputConnection> FConnection;
};

class TMemoryOutput final : public IMidiOutputPort {
public:
    TMemoryOutput(std::shared_ptr<TMidiMemoryBackend::TState> state, int destination, QString name)
        : FState(std::move(state)), FDestination(destination), FName(std::move(name))
    {
    }
    // removeOne drops only the first equal name, so two outputs opened with the same client and
    // port names are removed one per destruction.
    ~TMemoryOutput() override
    {
        std::lock_guard guard(FState->Lock);
        FState->OutputNames.removeOne(FName);
    }
    // Locks the shared state, so sends from several ports are recorded in the order they arrive.
    bool Send(const uint8_t* data, size_t length) override
    {
        std::lock_guard guard(FState->Lock);
        if (FState->RefuseSend)
            return false;
        FState->Sent[FDestination].push_back(QByteArray(reinterpret_cast<const char*>(data), qsizetype(length)));
        return true;
    }

private:
    std::shared_ptr<TMidiMemoryBackend::TState> FState;
    int FDestination;
    QString FName;
};
}

// The thread captures a raw pointer to the state. This is fine because the destructor joins the
// thread while FState still keeps the state alive.
TMidiMemoryBackend::TMidiMemoryBackend() : FState(std::make_shared<TState>())
{
    FState->Receiving = std::thread([state = FState.get()] { state->Run(); });
}

// Sets Stop under the lock, wakes the thread and joins it, so any receiver call in progress
// returns before the back end is gone.
TMidiMemoryBackend::~TMidiMemoryBackend()
{
    {
        std::lock_guard guard(FState->Lock);
        FState->Stop = true;
    }
    FState->Changed.notify_all();
    FState->Receiving.join();
}

void TMidiMemoryBackend::AddSource(const TMidiEndpointInfo& source)
{
    std::lock_guard guard(FState->Lock);
    FState->Sources.push_back(source);
}

void TMidiMemoryBackend::AddDestination(const TMidiEndpointInfo& destination)
{
    std::lock_guard guard(FState->Lock);
    FState->Destinations.push_back(destination);
}

void TMidiMemoryBackend::Inject(int sourceIndex, const QByteArray& bytes, uint32_t timeStampMs)
{
    {
        std::lock_guard guard(FState->Lock);
        // The source index is not checked here. A packet for a source that no input is connected
        // to is taken from the queue and delivered to nobody.
        FState->Queue.push_back({sourceIndex, bytes, timeStampMs});
    }
    FState->Changed.notify_all();
}

void TMidiMemoryBackend::WaitIdle()
{
    std::unique_lock lock(FState->Lock);
    // Returns only when both conditions hold: nothing is queued and no packet is being delivered,
    // so all receivers of earlier injections have returned.
    FState->Changed.wait(lock, [this] { return FState->Queue.empty() && !FState->Delivering; });
}

std::vector<QByteArray> TMidiMemoryBackend::Sent(int destinationIndex) const
{
    std::lock_guard guard(FState->Lock);
    auto it = FState->Sent.find(destinationIndex);
    // Returns a copy, so the caller's list does not change while outputs keep sending.
    return it == FState->Sent.end() ? std::vector<QByteArray>{} : it->second;
}

QStringList TMidiMemoryBackend::OpenPorts() const
{
    std::lock_guard guard(FState->Lock);
    QStringList names;
    for (const auto& input : FState->Inputs)
        names << input->Name;
    // Input names come before output names. Each group is in the order opened, because closing
    // removes entries without reordering.
    return names + FState->OutputNames;
}

void TMidiMemoryBackend::SetRefuseOpen(bool refuse)
{
    std::lock_guard guard(FState->Lock);
    FState->RefuseOpen = refuse;
}

void TMidiMemoryBackend::SetRefuseSend(bool refuse)
{
    std::lock_guard guard(FState->Lock);
    FState->RefuseSend = refuse;
}

std::vector<TMidiEndpointInfo> TMidiMemoryBackend::Sources()
{
    std::lock_guard guard(FState->Lock);
    return FState->Sources;
}

std::vector<TMidiEndpointInfo> TMidiMemoryBackend::Destinations()
{
    std::lock_guard guard(FState->Lock);
    return FState->Destinations;
}

std::unique_ptr<IMidiInputPort> TMidiMemoryBackend::OpenInput(int sourceIndex, const QString& clientName,
                                                              const QString& portName, TMidiReceiver receiver)
{
    std::lock_guard guard(FState->Lock);
    // RefuseOpen is checked before the index, so a refused open and a bad index both answer
    // nullptr, with nothing registered.
    if (FState->RefuseOpen || sourceIndex < 0 || size_t(sourceIndex) >= FState->Sources.size())
        return nullptr;
    auto connection = std::make_shared<TInputConnection>();
    connection->Source = sourceIndex;
    // The name joins client and port with "/", for example "App" and "In" give "App/In".
    connection->Name = clientName + u'/' + portName;
    connection->Receiver = std::move(receiver);
    FState->Inputs.push_back(connection);
    // The list keeps its own reference, so Run can still reach the connection until the port's
    // destructor erases it.
    return std::make_unique<TMemoryInput>(FState, std::move(connection));
}

std::unique_ptr<IMidiOutputPort> TMidiMemoryBackend::OpenOutput(int destinationIndex, const QString& clientName,
                                                                const QString& portName)
{
    std::lock_guard guard(FState->Lock);
    if (FState->RefuseOpen || destinationIndex < 0 || size_t(destinationIndex) >= FState->Destinations.size())
        return nullptr;
    // The name is added to OutputNames before the port exists; the port's destructor removes it
    // again.
    QString name = clientName + u'/' + portName;
    FState->OutputNames << name;
    return std::make_unique<TMemoryOutput>(FState, destinationIndex, name);
}
