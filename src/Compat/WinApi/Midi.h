// The Win32 MIDI functions (midiIn*, midiOut*) on the platform's MIDI back end, and the device
// objects that stand in USER handles of type USER_TYPE_MIDI.
#pragma once

#include "Compat/WinApi/WinTypes.h"
#include "Platform/Rtl/Object.h"

#include <memory>

class IMidiInputPort;
class IMidiOutputPort;

using MMRESULT = UINT;
using DWORD_PTR = uint64_t;
using UINT_PTR = uint64_t;
using HMIDIIN = HANDLE;
using HMIDIOUT = HANDLE;
using WCHAR = char16_t;

// The callback that CALLBACK_FUNCTION names, passed to the open functions as a DWORD_PTR.
// Input callbacks run on the back end's receiving thread: they must only hand the data on.
using MIDICALLBACK = void (*)(HANDLE device, UINT message, DWORD_PTR instance, DWORD_PTR param1, DWORD_PTR param2);

constexpr UINT MIM_OPEN = 961;
constexpr UINT MIM_CLOSE = 962;
constexpr UINT MIM_DATA = 963;
constexpr UINT MOM_OPEN = 967;
constexpr UINT MOM_CLOSE = 968;

constexpr MMRESULT MMSYSERR_NOERROR = 0;
constexpr MMRESULT MMSYSERR_ERROR = 1;
constexpr MMRESULT MMSYSERR_BADDEVICEID = 2;
constexpr MMRESULT MMSYSERR_INVALHANDLE = 5;
constexpr MMRESULT MMSYSERR_NOMEM = 7;
constexpr MMRESULT MMSYSERR_INVALPARAM = 11;
constexpr MMRESULT MIDIERR_UNPREPARED = 64;
constexpr MMRESULT MIDIERR_STILLPLAYING = 65;

constexpr DWORD CALLBACK_NULL = 0;
constexpr DWORD CALLBACK_WINDOW = 0x10000;
constexpr DWORD CALLBACK_THREAD = 0x20000;
constexpr DWORD CALLBACK_FUNCTION = 0x30000;
constexpr DWORD CALLBACK_KIND_MASK = 0x30000;   // bits 16-17 name the callback kind

// Flags of a MIDIHDR.
constexpr DWORD MHDR_DONE = 1;
constexpr DWORD MHDR_PREPARED = 2;
constexpr DWORD MHDR_INQUEUE = 4;

constexpr int MAXPNAMELEN = 32;

struct MIDIINCAPSW {
    WORD wMid;
    WORD wPid;
    UINT vDriverVersion;
    WCHAR szPname[MAXPNAMELEN];
    DWORD dwSupport;
};
static_assert(sizeof(MIDIINCAPSW) == 76);

struct MIDIOUTCAPSW {
    WORD wMid;
    WORD wPid;
    UINT vDriverVersion;
    WCHAR szPname[MAXPNAMELEN];
    WORD wTechnology;
    WORD wVoices;
    WORD wNotes;
    WORD wChannelMask;
    DWORD dwSupport;
};
static_assert(sizeof(MIDIOUTCAPSW) == 84);
using MIDIINCAPS = MIDIINCAPSW;    // the program uses the wide forms only
using MIDIOUTCAPS = MIDIOUTCAPSW;

// The header of a long (System Exclusive) message.
struct MIDIHDR {
    char* lpData;
    DWORD dwBufferLength;
    DWORD dwBytesRecorded;
    DWORD_PTR dwUser;
    DWORD dwFlags;
    MIDIHDR* lpNext;
    DWORD_PTR reserved;
    DWORD dwOffset;
    DWORD_PTR dwReserved[8];
};

// Device ids are positions in the back end's lists of sources (input) and destinations (output).
UINT midiInGetNumDevs();
UINT midiOutGetNumDevs();
MMRESULT midiInGetDevCaps(UINT_PTR deviceId, MIDIINCAPSW* caps, UINT size);
MMRESULT midiOutGetDevCaps(UINT_PTR deviceId, MIDIOUTCAPSW* caps, UINT size);
MMRESULT midiInGetErrorText(MMRESULT error, WCHAR* text, UINT size);   // 0; the text is left as it is
MMRESULT midiOutGetErrorText(MMRESULT error, WCHAR* text, UINT size);

// flags must name CALLBACK_FUNCTION; anything else raises EQVMACNotImplemented. The device
// starts stopped: data arriving before midiInStart is dropped.
MMRESULT midiInOpen(HMIDIIN* handle, UINT deviceId, DWORD_PTR callback, DWORD_PTR instance, DWORD flags);
// Waits for a callback running on the receiving thread before the device is freed.
MMRESULT midiInClose(HMIDIIN handle);
MMRESULT midiInStart(HMIDIIN handle);
MMRESULT midiInStop(HMIDIIN handle);
MMRESULT midiInReset(HMIDIIN handle);

// Without a callback kind in flags, callback and instance must be 0.
MMRESULT midiOutOpen(HMIDIOUT* handle, UINT deviceId, DWORD_PTR callback, DWORD_PTR instance, DWORD flags);
MMRESULT midiOutClose(HMIDIOUT handle);
// Status byte in bits 0-7, data bytes above it; sends as many bytes as the status asks for.
MMRESULT midiOutShortMsg(HMIDIOUT handle, DWORD message);
// A long message is sent at once: midiOutLongMsg returns after sending with MHDR_DONE set.
MMRESULT midiOutPrepareHeader(HMIDIOUT handle, MIDIHDR* header, UINT size);
MMRESULT midiOutLongMsg(HMIDIOUT handle, MIDIHDR* header, UINT size);
MMRESULT midiOutUnprepareHeader(HMIDIOUT handle, MIDIHDR* header, UINT size);

namespace Internal {
struct TMidiInState;
}

// An open MIDI input, owned by its USER slot. The receiving thread shares its state (started
// flag, callback, instance, handle), so a packet in delivery never reads freed fields.
class TMidiInImpl : public TObject {
public:
    TMidiInImpl(MIDICALLBACK callback, DWORD_PTR instance);
    ~TMidiInImpl() override;   // stops delivery, waits for the receiving thread, closes the port

    std::shared_ptr<Internal::TMidiInState> State;
    std::unique_ptr<IMidiInputPort> Port;   // client, port and source connection
};

// An open MIDI output, owned by its USER slot. Used on one thread at a time.
class TMidiOutImpl : public TObject {
public:
    TMidiOutImpl(MIDICALLBACK callback, DWORD_PTR instance);
    ~TMidiOutImpl() override;

    HMIDIOUT Handle = 0;
    MIDICALLBACK Callback;   // nil: no callback
    DWORD_PTR Instance;
    std::unique_ptr<IMidiOutputPort> Port;   // client and port connected to the destination
};
