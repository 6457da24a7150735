#include "Compat/WinApi/Midi.h"

#include "Compat/WinApi/HandleTable.h"
#include "Platform/Midi/MidiBackend.h"
#include "Platform/Rtl/SoftAssert.h"

#include <atomic>
#include <cstring>

namespace Internal {

// What an input device shares with the receiving thread.
struct TMidiInState {
    std::atomic<bool> Started{false};
    std::atomic<bool> Closed{false};
    MIDICALLBACK Callback = nullptr;
    DWORD_PTR Instance = 0;
    HMIDIIN Handle = 0;   // set before the port opens, constant afterwards

    void Receive(const uint8_t* data, size_t length, uint32_t timeStampMs);
};

}

namespace {

using Internal::TMidiInState;

MIDICALLBACK ToCallback(DWORD_PTR value) { return reinterpret_cast<MIDICALLBACK>(static_cast<uintptr_t>(value)); }

void Notify(MIDICALLBACK callback, HANDLE device, UINT message, DWORD_PTR instance)
{
    if (callback)
        callback(device, message, instance, 0, 0);
}

// The bytes of the message a status byte starts (status included); 0 for a byte that starts no
// message delivered one by one: System Exclusive, its end, undefined status bytes.
int MessageLength(uint8_t status)
{
    if (status < 0x80)
        return 0;
    if (status < 0xF0)
        return (status & 0xE0) == 0xC0 ? 2 : 3;   // program change and channel pressure: one data byte
    switch (status) {
    case 0xF1: case 0xF3: return 2;
    case 0xF2: return 3;
    case 0xF6: case 0xF8: case 0xFA: case 0xFB: case 0xFC: case 0xFE: case 0xFF: return 1;
    default: return 0;
    }
}

// Splits a packet into its messages, as a MIDI byte stream is read: real-time bytes may come
// between the bytes of another message; data bytes without a status repeat the last channel
// status (running status); an incomplete message, System Exclusive data (it has no short
// form), undefined status bytes and stray data bytes are skipped. Reads only within the packet.
template <class TDeliver>
void SplitPacket(const uint8_t* data, size_t length, TDeliver deliver)
{
    uint8_t message[3] = {};
    int have = 0;
    int need = 0;
    uint8_t running = 0;
    bool inSysEx = false;
    for (size_t i = 0; i < length; ++i) {
        uint8_t byte = data[i];
        if (byte >= 0xF8) {
            if (MessageLength(byte) == 1)
                deliver(DWORD(byte));
            continue;
        }
        if (byte >= 0x80) {
            have = 0;
            inSysEx = byte == 0xF0;
            running = byte < 0xF0 ? byte : 0;
            need = MessageLength(byte);
            if (need == 0)
                continue;
            message[have++] = byte;
        } else {
            if (inSysEx)
                continue;
            if (have == 0) {
                if (running == 0)
                    continue;
                message[have++] = running;
                need = MessageLength(running);
            }
            message[have++] = byte;
        }
        if (have == need) {
            DWORD packed = 0;
            for (int k = 0; k < have; ++k)
                packed |= DWORD(message[k]) << (8 * k);
            deliver(packed);
            have = 0;
        }
    }
}

// Takes a MIDI device of the given class out of its USER slot. The caller frees it outside the
// table's lock: freeing an input waits for its receiving thread, whose callback may need the
// table (to post to a window).
template <class TDevice>
std::unique_ptr<TDevice> TakeDevice(HANDLE handle)
{
    TUserObjects& table = UserObjects();
    TLockGuard guard(table.Lock());
    auto* device = dynamic_cast<TDevice*>(table.GetObject(handle, USER_TYPE_MIDI));
    if (device)
        table.ReleaseHandle(handle);
    return std::unique_ptr<TDevice>(device);
}

template <class TDevice>
TDevice* FindDevice(HANDLE handle)
{
    return dynamic_cast<TDevice*>(UserObjects().GetObject(handle, USER_TYPE_MIDI));
}

// Enters a new device in the USER table and opens its port with openPort(device, handle). On
// any failure no handle is left and *handle is 0.
template <class TDevice, class TOpenPort>
MMRESULT RegisterDevice(HANDLE* handle, UINT deviceId, size_t deviceCount, std::unique_ptr<TDevice> device,
                        TOpenPort openPort)
{
    if (!handle)
        return MMSYSERR_INVALPARAM;
    *handle = 0;
    if (deviceId >= deviceCount)
        return MMSYSERR_BADDEVICEID;
    TDevice* opened = device.get();
    HANDLE h = UserObjects().CreateHandle(USER_TYPE_MIDI, opened);
    if (!h)
        return MMSYSERR_NOMEM;
    device.release();   // the slot owns it now
    if (!openPort(*opened, h)) {
        TakeDevice<TDevice>(h);
        return MMSYSERR_ERROR;
    }
    *handle = h;
    return MMSYSERR_NOERROR;
}

template <class TCaps>
MMRESULT GetDevCaps(const std::vector<TMidiEndpointInfo>& endpoints, UINT_PTR deviceId, TCaps* caps, UINT size)
{
    if (deviceId >= endpoints.size())
        return MMSYSERR_BADDEVICEID;
    if (!caps || size < sizeof(TCaps))
        return MMSYSERR_INVALPARAM;
    std::memset(static_cast<void*>(caps), 0, sizeof(TCaps));
    const TMidiEndpointInfo& endpoint = endpoints[deviceId];
    if (endpoint.UniqueId) {
        caps->wMid = WORD(*endpoint.UniqueId & 0xFFFF);
        caps->wPid = WORD(*endpoint.UniqueId >> 16);
    }
    if (endpoint.DisplayName) {
        // At most 31 characters and the terminating 0; a surrogate pair is not cut in half.
        const QString& name = *endpoint.DisplayName;
        qsizetype count = std::min<qsizetype>(name.size(), MAXPNAMELEN - 1);
        if (count == MAXPNAMELEN - 1 && name.at(count - 1).isHighSurrogate())
            --count;
        std::memcpy(caps->szPname, name.utf16(), size_t(count) * sizeof(WCHAR));
    }
    return MMSYSERR_NOERROR;
}

// The header checks shared by the long-message functions.
MMRESULT CheckHeader(HMIDIOUT handle, MIDIHDR* header, UINT size, TMidiOutImpl*& device)
{
    device = FindDevice<TMidiOutImpl>(handle);
    if (!device)
        return MMSYSERR_INVALHANDLE;
    if (!header || size < sizeof(MIDIHDR) || (header->dwBufferLength > 0 && !header->lpData))
        return MMSYSERR_INVALPARAM;
    return MMSYSERR_NOERROR;
}

}

void Internal::TMidiInState::Receive(const uint8_t* data, size_t length, uint32_t timeStampMs)
{
    if (!Started)
        return;
    try {
        SplitPacket(data, length, [&](DWORD message) {
            // Stopping or closing takes effect between the messages of one packet too.
            if (Started && !Closed && Callback)
                Callback(Handle, MIM_DATA, Instance, message, timeStampMs);
        });
    } catch (...) {
        // The receiving thread must survive a callback that broke its contract.
        QV_CHECK(false, return);
    }
}

TMidiInImpl::TMidiInImpl(MIDICALLBACK callback, DWORD_PTR instance) : State(std::make_shared<TMidiInState>())
{
    State->Callback = callback;
    State->Instance = instance;
}

TMidiInImpl::~TMidiInImpl()
{
    State->Closed = true;
    Port.reset();   // returns after a callback in progress on the receiving thread has returned
}

TMidiOutImpl::TMidiOutImpl(MIDICALLBACK callback, DWORD_PTR instance) : Callback(callback), Instance(instance) {}

TMidiOutImpl::~TMidiOutImpl() = default;

UINT midiInGetNumDevs() { return UINT(MidiBackend()->Sources().size()); }
UINT midiOutGetNumDevs() { return UINT(MidiBackend()->Destinations().size()); }

MMRESULT midiInGetDevCaps(UINT_PTR deviceId, MIDIINCAPSW* caps, UINT size)
{
    return GetDevCaps(MidiBackend()->Sources(), deviceId, caps, size);
}

MMRESULT midiOutGetDevCaps(UINT_PTR deviceId, MIDIOUTCAPSW* caps, UINT size)
{
    return GetDevCaps(MidiBackend()->Destinations(), deviceId, caps, size);
}

MMRESULT midiInGetErrorText(MMRESULT, WCHAR*, UINT) { return MMSYSERR_NOERROR; }
MMRESULT midiOutGetErrorText(MMRESULT, WCHAR*, UINT) { return MMSYSERR_NOERROR; }

MMRESULT midiInOpen(HMIDIIN* handle, UINT deviceId, DWORD_PTR callback, DWORD_PTR instance, DWORD flags)
{
    // Window and thread callbacks are not supported: their "callback" is no code to call.
    if ((flags & CALLBACK_KIND_MASK) != CALLBACK_FUNCTION)
        throw EQVMACNotImplemented(QStringLiteral("midiInOpen requires Flag CALLBACK_FUNCTION"));
    std::shared_ptr<IMidiBackend> backend = MidiBackend();
    auto device = std::make_unique<TMidiInImpl>(ToCallback(callback), instance);
    std::shared_ptr<TMidiInState> state = device->State;
    MMRESULT result = RegisterDevice(handle, deviceId, backend->Sources().size(), std::move(device),
                                     [&](TMidiInImpl& opened, HANDLE h) {
        state->Handle = h;
        QString number = QString::number(h);
        opened.Port = backend->OpenInput(int(deviceId), QStringLiteral("Midi In Client ") + number,
                                         QStringLiteral("Midi Port ") + number,
                                         [state](const uint8_t* data, size_t length, uint32_t timeStampMs) {
                                             state->Receive(data, length, timeStampMs);
                                         });
        return opened.Port != nullptr;
    });
    if (result == MMSYSERR_NOERROR)
        Notify(state->Callback, *handle, MIM_OPEN, instance);
    return result;
}

MMRESULT midiInClose(HMIDIIN handle)
{
    TMidiInImpl* device = FindDevice<TMidiInImpl>(handle);
    if (!device)
        return MMSYSERR_INVALHANDLE;
    Notify(device->State->Callback, handle, MIM_CLOSE, device->State->Instance);
    return TakeDevice<TMidiInImpl>(handle) ? MMSYSERR_NOERROR : MMSYSERR_INVALHANDLE;
}

namespace {
MMRESULT SetStarted(HMIDIIN handle, bool started)
{
    TMidiInImpl* device = FindDevice<TMidiInImpl>(handle);
    if (!device)
        return MMSYSERR_INVALHANDLE;
    device->State->Started = started;
    return MMSYSERR_NOERROR;
}
}

MMRESULT midiInStart(HMIDIIN handle) { return SetStarted(handle, true); }
MMRESULT midiInStop(HMIDIIN handle) { return SetStarted(handle, false); }
MMRESULT midiInReset(HMIDIIN handle) { return SetStarted(handle, false); }

MMRESULT midiOutOpen(HMIDIOUT* handle, UINT deviceId, DWORD_PTR callback, DWORD_PTR instance, DWORD flags)
{
    DWORD kind = flags & CALLBACK_KIND_MASK;
    if (kind != CALLBACK_FUNCTION && (kind != CALLBACK_NULL || callback != 0 || instance != 0))
        throw EQVMACNotImplemented(QStringLiteral("midiOutOpen requires Flag CALLBACK_FUNCTION"));
    std::shared_ptr<IMidiBackend> backend = MidiBackend();
    MIDICALLBACK code = ToCallback(callback);
    MMRESULT result = RegisterDevice(handle, deviceId, backend->Destinations().size(),
                                     std::make_unique<TMidiOutImpl>(code, instance), [&](TMidiOutImpl& opened, HANDLE h) {
        opened.Handle = h;
        QString number = QString::number(h);
        opened.Port = backend->OpenOutput(int(deviceId), QStringLiteral("Midi Out Client ") + number,
                                          QStringLiteral("Midi Out Port") + number);
        return opened.Port != nullptr;
    });
    if (result == MMSYSERR_NOERROR)
        Notify(code, *handle, MOM_OPEN, instance);
    return result;
}

MMRESULT midiOutClose(HMIDIOUT handle)
{
    TMidiOutImpl* device = FindDevice<TMidiOutImpl>(handle);
    if (!device)
        return MMSYSERR_INVALHANDLE;
    Notify(device->Callback, handle, MOM_CLOSE, device->Instance);
    return TakeDevice<TMidiOutImpl>(handle) ? MMSYSERR_NOERROR : MMSYSERR_INVALHANDLE;
}

MMRESULT midiOutShortMsg(HMIDIOUT handle, DWORD message)
{
    TMidiOutImpl* device = FindDevice<TMidiOutImpl>(handle);
    if (!device)
        return MMSYSERR_INVALHANDLE;
    // As many bytes as the status asks for; data bytes keep to 7 bits so that a value out of
    // range cannot turn into a status byte on the wire. A message without a status byte, or a
    // System Exclusive one (midiOutLongMsg sends those), is refused.
    uint8_t status = uint8_t(message & 0xFF);
    int length = MessageLength(status);
    if (length == 0)
        return MMSYSERR_INVALPARAM;
    const uint8_t bytes[3] = {status, uint8_t((message >> 8) & 0x7F), uint8_t((message >> 16) & 0x7F)};
    return device->Port->Send(bytes, size_t(length)) ? MMSYSERR_NOERROR : MMSYSERR_ERROR;
}

MMRESULT midiOutPrepareHeader(HMIDIOUT handle, MIDIHDR* header, UINT size)
{
    TMidiOutImpl* device = nullptr;
    if (MMRESULT result = CheckHeader(handle, header, size, device))
        return result;
    header->dwFlags |= MHDR_PREPARED;
    return MMSYSERR_NOERROR;
}

MMRESULT midiOutLongMsg(HMIDIOUT handle, MIDIHDR* header, UINT size)
{
    TMidiOutImpl* device = nullptr;
    if (MMRESULT result = CheckHeader(handle, header, size, device))
        return result;
    if (!(header->dwFlags & MHDR_PREPARED))
        return MIDIERR_UNPREPARED;
    header->dwFlags = (header->dwFlags & ~MHDR_DONE) | MHDR_INQUEUE;
    bool sent = header->dwBufferLength == 0 ||
                device->Port->Send(reinterpret_cast<const uint8_t*>(header->lpData), header->dwBufferLength);
    header->dwFlags &= ~MHDR_INQUEUE;
    if (!sent)
        return MMSYSERR_ERROR;
    header->dwFlags |= MHDR_DONE;
    return MMSYSERR_NOERROR;
}

MMRESULT midiOutUnprepareHeader(HMIDIOUT handle, MIDIHDR* header, UINT size)
{
    TMidiOutImpl* device = nullptr;
    if (MMRESULT result = CheckHeader(handle, header, size, device))
        return result;
    if (header->dwFlags & MHDR_INQUEUE)
        return MIDIERR_STILLPLAYING;
    header->dwFlags &= ~MHDR_PREPARED;
    return MMSYSERR_NOERROR;
}
