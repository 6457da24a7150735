/*
 * Tests the Windows multimedia MIDI functions, first over an in-memory back end that the fixture
 * installs and then against the system's ALSA sequencer through the aseqdump and aplaymidi tools.
 * TRecorder's address is passed as the instance value to midiInOpen and midiOutOpen; its static
 * Callback casts that value back, appends each call under a mutex and, for MIM_DATA, runs an
 * optional hook on the receiving thread. Input tests inject packets into back-end sources and then
 * drain the recorder with Take or TakeData to compare the packed short messages. Output tests read
 * back what the back end recorded as sent. The system tests skip when /dev/snd/seq is absent and,
 * for input, when no Midi Through port exists.
 */
#include "Compat/WinApi/Midi.h"

#include "Compat/WinApi/HandleTable.h"
#include "Platform/Midi/MidiMemory.h"

#include <QElapsedTimer>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QThread>

#include <gtest/gtest.h>
#include <atomic>
#include <condition_variable>
#include <mutex>
#include <thread>

namespace {

// One callback invocation, with its five arguments kept as received. For MIM_DATA, Param1 is the
// packed short message and Param2 is the timestamp the back end supplied.
struct TCall {
    HANDLE Device;
    UINT Message;
    DWORD_PTR Instance;
    DWORD_PTR Param1;
    DWORD_PTR Param2;
};

// Records what arrives at the MIDI callback (on whichever thread), found through the instance value.
struct TRecorder {
    std::mutex Lock;
    std::vector<TCall> Calls;
    std::function<void(const TCall&)> OnData;   // runs on the receiving thread for MIM_DATA

    // Matches the callback signature given to the open functions. The instance value is the
    // recorder's own address, so the recorder must outlive every device opened with it.
    static void Callback(HANDLE device, UINT message, DWORD_PTR instance, DWORD_PTR param1, DWORD_PTR param2)
    {
        auto* self = reinterpret_cast<TRecorder*>(instance);
        TCall call{device, message, instance, param1, param2};
        {
            std::lock_guard guard(self->Lock);
            self->Calls.push_back(call);
        }
        // The hook runs after the lock is released. A hook that blocks, or that closes the device,
        // therefore does not hold Lock while the close's MIM_CLOSE call tries to append.
        if (message == MIM_DATA && self->OnData)
            self->OnData(call);
    }
    std::vector<TCall> Take()
    {
        std::lock_guard guard(Lock);
        // std::exchange returns everything collected so far and leaves the list empty, so each
        // Take sees only the calls made since the previous one.
        return std::exchange(Calls, {});
    }
    std::vector<DWORD_PTR> TakeData()
    {
        // Keeps the packed messages of MIM_DATA calls in arrival order and drops open and close
        // notifications.
        std::vector<DWORD_PTR> data;
        for (const TCall& call : Take())
            if (call.Message == MIM_DATA)
                data.push_back(call.Param1);
        return data;
    }
    DWORD_PTR Instance() { return reinterpret_cast<DWORD_PTR>(this); }
};

// The open functions take the callback as a DWORD_PTR, hence the cast of the static member's
// address.
const DWORD_PTR RecorderCallback = reinterpret_cast<DWORD_PTR>(&TRecorder::Callback);

QByteArray Bytes(std::initializer_list<int> values)
{
    // Values above 0x7F become negative chars but keep their byte, so 0x90 is still sent as the
    // byte 0x90.
    QByteArray bytes;
    for (int v : values)
        bytes.append(char(v));
    return bytes;
}

class MidiTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Each test gets a fresh back end with two sources, the second having neither id nor name,
        // and one destination. These become input devices 0 and 1 and output device 0.
        Backend = std::make_shared<TMidiMemoryBackend>();
        // The id packs two 16-bit fields: CapabilitiesSizesIdsAndNames reads the low half back as
        // wMid (0x81) and the high half as wPid (0x02).
        Backend->AddSource({0x00020081u, QStringLiteral("Keyboard Port 1")});
        Backend->AddSource({});
        Backend->AddDestination({0x00010080u, QStringLiteral("Synth In")});
        SetMidiBackend(Backend);
    }
    void TearDown() override
    {
        // Clearing the installed back end first means the pointer released next is no longer the
        // one the MIDI functions use.
        SetMidiBackend(nullptr);
        Backend.reset();
    }

    HMIDIIN OpenStartedInput(TRecorder& recorder, UINT deviceId = 0)
    {
        HMIDIIN in = 0;
        EXPECT_EQ(midiInOpen(&in, deviceId, RecorderCallback, recorder.Instance(), CALLBACK_FUNCTION), MMSYSERR_NOERROR);
        EXPECT_EQ(midiInStart(in), MMSYSERR_NOERROR);
        // Discards the MIM_OPEN call, so later checks see only data and close calls.
        recorder.Take();
        return in;
    }

    std::shared_ptr<TMidiMemoryBackend> Backend;
};

TEST_F(MidiTest, CapabilitiesSizesIdsAndNames)
{
    EXPECT_EQ(midiInGetNumDevs(), 2u);
    EXPECT_EQ(midiOutGetNumDevs(), 1u);

    MIDIINCAPSW in;
    // Filling with 0xAB makes any field the call leaves unwritten show up as a wrong value rather
    // than a lucky zero.
    std::memset(&in, 0xAB, sizeof in);
    // 76 is sizeof(MIDIINCAPSW): 2+2+4 bytes, plus 64 for the 32-WCHAR name, plus 4. One byte
    // less, or a null record, is refused, and device 2 is past the two sources.
    EXPECT_EQ(midiInGetDevCaps(0, &in, 75), MMSYSERR_INVALPARAM);
    EXPECT_EQ(midiInGetDevCaps(0, nullptr, 76), MMSYSERR_INVALPARAM);
    EXPECT_EQ(midiInGetDevCaps(2, &in, 76), MMSYSERR_BADDEVICEID);
    ASSERT_EQ(midiInGetDevCaps(0, &in, 76), MMSYSERR_NOERROR);
    EXPECT_EQ(in.wMid, 0x81);
    EXPECT_EQ(in.wPid, 0x02);
    EXPECT_EQ(in.vDriverVersion, 0u);
    EXPECT_EQ(in.dwSupport, 0u);
    EXPECT_EQ(QString::fromUtf16(in.szPname), QStringLiteral("Keyboard Port 1"));

    // An endpoint without id or name leaves the record zero.
    ASSERT_EQ(midiInGetDevCaps(1, &in, sizeof in), MMSYSERR_NOERROR);
    EXPECT_EQ(in.wMid, 0);
    EXPECT_EQ(in.szPname[0], 0);

    MIDIOUTCAPSW out;
    std::memset(&out, 0xAB, sizeof out);
    // 84 is sizeof(MIDIOUTCAPSW), checked the same way: one byte short is refused, and output 1
    // does not exist.
    EXPECT_EQ(midiOutGetDevCaps(0, &out, 83), MMSYSERR_INVALPARAM);
    EXPECT_EQ(midiOutGetDevCaps(1, &out, 84), MMSYSERR_BADDEVICEID);
    ASSERT_EQ(midiOutGetDevCaps(0, &out, 84), MMSYSERR_NOERROR);
    EXPECT_EQ(out.wMid, 0x80);
    EXPECT_EQ(out.wPid, 0x01);
    EXPECT_EQ(out.wTechnology, 0);
    EXPECT_EQ(out.dwSupport, 0u);
    EXPECT_EQ(QString::fromUtf16(out.szPname), QStringLiteral("Synth In"));
}

TEST_F(MidiTest, LongNamesAreCutTo31CharactersWithoutSplittingASurrogatePair)
{
    // szPname holds 32 WCHARs, which leaves 31 UTF-16 units before the terminator. A surrogate
    // pair that would straddle that limit is dropped whole, never split.
    struct {
        QString Name;
        QString Expected;
    } rows[] = {
        {QString(40, u'x'), QString(31, u'x')},
        {QString(30, u'y') + QStringLiteral("\U0001D11E") + u'z', QString(30, u'y')},   // the clef would need 32
        {QString(29, u'y') + QStringLiteral("\U0001D11E") + u'z', QString(29, u'y') + QStringLiteral("\U0001D11E")},
    };
    for (const auto& row : rows)
        Backend->AddDestination({std::nullopt, row.Name});
    for (int i = 0; i < 3; ++i) {
        MIDIOUTCAPSW caps;
        // i + 1 skips the fixture's own destination at output 0.
        ASSERT_EQ(midiOutGetDevCaps(UINT_PTR(i + 1), &caps, sizeof caps), MMSYSERR_NOERROR);
        EXPECT_EQ(QString::fromUtf16(caps.szPname), rows[i].Expected) << "row " << i;
    }
}

TEST_F(MidiTest, InputOpenStartStopClose)
{
    TRecorder recorder;
    // The count is compared after close to show that closing removes the table entry.
    int handlesBefore = UserObjects().HandleCount();
    HMIDIIN in = 0;
    ASSERT_EQ(midiInOpen(&in, 0, RecorderCallback, recorder.Instance(), CALLBACK_FUNCTION), MMSYSERR_NOERROR);
    ASSERT_NE(in, 0u);
    EXPECT_EQ(UserObjects().GetType(in), USER_TYPE_MIDI);
    QString number = QString::number(in);
    // Opening creates exactly one back-end port whose client and port names both carry the
    // handle's number.
    EXPECT_EQ(Backend->OpenPorts(), QStringList{"Midi In Client " + number + "/Midi Port " + number});
    std::vector<TCall> calls = recorder.Take();
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0].Device, in);
    EXPECT_EQ(calls[0].Message, MIM_OPEN);
    EXPECT_EQ(calls[0].Instance, recorder.Instance());

    // Stopped at first: nothing arrives before midiInStart.
    Backend->Inject(0, Bytes({0x90, 0x3C, 0x64}), 1234);
    Backend->WaitIdle();
    EXPECT_TRUE(recorder.Take().empty());

    ASSERT_EQ(midiInStart(in), MMSYSERR_NOERROR);
    Backend->Inject(0, Bytes({0x90, 0x3C, 0x64}), 1234);
    Backend->Inject(1, Bytes({0x90, 0x3D, 0x64}), 1235);   // another source: not ours
    Backend->WaitIdle();
    calls = recorder.Take();
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0].Device, in);
    EXPECT_EQ(calls[0].Message, MIM_DATA);
    // The status goes in the low byte, followed by the first and second data bytes, so 0x90 0x3C
    // 0x64 becomes 0x00643C90. The timestamp 1234 passes through unchanged as Param2.
    EXPECT_EQ(calls[0].Param1, 0x00643C90u);
    EXPECT_EQ(calls[0].Param2, 1234u);

    // Both midiInStop and midiInReset stop delivery. The input is restarted after each, so the
    // next pass and the close start from a running device.
    for (auto stop : {midiInStop, midiInReset}) {
        ASSERT_EQ(stop(in), MMSYSERR_NOERROR);
        Backend->Inject(0, Bytes({0x80, 0x3C, 0x00}));
        Backend->WaitIdle();
        EXPECT_TRUE(recorder.Take().empty());
        ASSERT_EQ(midiInStart(in), MMSYSERR_NOERROR);
    }

    // Closing a running input produces MIM_CLOSE as the only further call, closes the port and
    // frees the handle.
    ASSERT_EQ(midiInClose(in), MMSYSERR_NOERROR);
    calls = recorder.Take();
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0].Message, MIM_CLOSE);
    EXPECT_TRUE(Backend->OpenPorts().isEmpty());
    EXPECT_EQ(UserObjects().HandleCount(), handlesBefore);
    // The stale handle is an error code, not a crash.
    EXPECT_EQ(midiInStart(in), MMSYSERR_INVALHANDLE);
    EXPECT_EQ(midiInClose(in), MMSYSERR_INVALHANDLE);
}

TEST_F(MidiTest, PacketsAreSplitIntoMessagesAndMalformedBytesSkipped)
{
    // Running status reuses the last channel status: 0x3E 0x64 after 0x90 gives 0x643E90. A
    // real-time byte such as 0xF8 is delivered at once without breaking the message around it. An
    // incomplete message is dropped when the packet ends or a new status arrives. Data bytes with
    // no status and whole system exclusive spans are skipped. A system status clears running
    // status, so 0x64 after 0xF1 0x3C is lost.
    struct TRow {
        const char* What;
        QByteArray Packet;
        std::vector<DWORD_PTR> Expected;
    } rows[] = {
        {"one note", Bytes({0x90, 0x3C, 0x64}), {0x643C90}},
        {"two notes in one packet", Bytes({0x90, 0x3C, 0x64, 0x80, 0x3C, 0x00}), {0x643C90, 0x003C80}},
        {"running status", Bytes({0x90, 0x3C, 0x64, 0x3E, 0x64}), {0x643C90, 0x643E90}},
        {"program change and pressure", Bytes({0xC0, 0x05, 0xD1, 0x40}), {0x05C0, 0x40D1}},
        {"real-time byte inside a message", Bytes({0x90, 0xF8, 0x3C, 0x64}), {0xF8, 0x643C90}},
        {"system common", Bytes({0xF2, 0x10, 0x20, 0xF3, 0x05, 0xF6}), {0x2010F2, 0x05F3, 0xF6}},
        {"truncated at the end", Bytes({0x90, 0x3C}), {}},
        {"truncated by the next status", Bytes({0x90, 0x3C, 0x80, 0x3C, 0x00}), {0x003C80}},
        {"data bytes without status", Bytes({0x3C, 0x64, 0x90, 0x3C, 0x64}), {0x643C90}},
        {"system message ends running status", Bytes({0xF1, 0x3C, 0x64}), {0x3CF1}},
        {"system exclusive is not a short message", Bytes({0xF0, 0x7D, 0x01, 0x02, 0xF7, 0x90, 0x3C, 0x64}), {0x643C90}},
        {"unfinished system exclusive", Bytes({0xF0, 0x7D, 0x01}), {}},
        {"undefined status bytes", Bytes({0xF4, 0x01, 0xF9, 0xFD, 0xF7, 0x90, 0x3C, 0x64}), {0x643C90}},
        {"empty packet", QByteArray(), {}},
    };
    TRecorder recorder;
    HMIDIIN in = OpenStartedInput(recorder);
    // The row order shows that running status does not carry across packets. The previous row ends
    // in 0x80 0x3C 0x00, yet the leading 0x3C 0x64 of the next row yields nothing rather than a
    // running-status note-off.
    for (const TRow& row : rows) {
        Backend->Inject(0, row.Packet);
        Backend->WaitIdle();
        EXPECT_EQ(recorder.TakeData(), row.Expected) << row.What;
    }
    EXPECT_EQ(midiInClose(in), MMSYSERR_NOERROR);
}

// The fault this guards against: closing freed the device while the receiving thread still
// read its fields. Close must wait for a callback in progress, and nothing is delivered after.
TEST_F(MidiTest, CloseWaitsForTheReceivingThread)
{
    TRecorder recorder;
    HMIDIIN in = OpenStartedInput(recorder);

    std::mutex lock;
    std::condition_variable changed;
    bool entered = false;
    bool closing = false;
    std::atomic<bool> closeReturned{false};
    std::atomic<bool> closeReturnedBeforeCallbackEnded{false};
    // Parks the receiving thread inside the first MIM_DATA callback until the closer has announced
    // itself. It then sleeps and records whether midiInClose had already returned.
    recorder.OnData = [&](const TCall&) {
        std::unique_lock guard(lock);
        entered = true;
        changed.notify_all();
        changed.wait(guard, [&] { return closing; });
        guard.unlock();
        // Give a close that does not wait the chance to finish while we are still inside.
        QThread::msleep(50);
        closeReturnedBeforeCallbackEnded = closeReturned.load();
    };
    // The first message is held inside the hook; the second is the one that arrives after the
    // close began.
    Backend->Inject(0, Bytes({0x90, 0x3C, 0x64, 0x80, 0x3C, 0x00}));
    {
        std::unique_lock guard(lock);
        // The close must not start until the receiving thread is inside the callback.
        changed.wait(guard, [&] { return entered; });
    }
    // closing is set under the mutex before the notify, so the hook's predicate wait cannot miss
    // the wake-up. midiInClose is then expected to block until the hook returns.
    std::thread closer([&] {
        {
            std::lock_guard guard(lock);
            closing = true;
        }
        changed.notify_all();
        EXPECT_EQ(midiInClose(in), MMSYSERR_NOERROR);
        closeReturned = true;
    });
    closer.join();
    Backend->WaitIdle();
    // A true value would mean close returned during the 50 ms while the callback was still
    // running.
    EXPECT_FALSE(closeReturnedBeforeCallbackEnded);
    // The second message of the packet came after the close began: not delivered.
    std::vector<TCall> calls = recorder.Take();
    ASSERT_EQ(calls.size(), 2u);
    EXPECT_EQ(calls[0].Message, MIM_DATA);
    EXPECT_EQ(calls[1].Message, MIM_CLOSE);
}

TEST_F(MidiTest, CallbackMayCloseItsOwnDevice)
{
    TRecorder recorder;
    HMIDIIN in = OpenStartedInput(recorder);
    std::atomic<MMRESULT> result{MMSYSERR_ERROR};
    // The close runs on the receiving thread itself, so it must not wait for the callback it is
    // inside. result starts as MMSYSERR_ERROR so that a hook that never ran fails the check.
    recorder.OnData = [&](const TCall& call) { result = midiInClose(call.Device); };
    Backend->Inject(0, Bytes({0x90, 0x3C, 0x64, 0x80, 0x3C, 0x00}));
    Backend->WaitIdle();
    EXPECT_EQ(result, MMSYSERR_NOERROR);
    std::vector<TCall> calls = recorder.Take();
    ASSERT_EQ(calls.size(), 2u);
    EXPECT_EQ(calls[0].Message, MIM_DATA);
    EXPECT_EQ(calls[1].Message, MIM_CLOSE);
    EXPECT_EQ(midiInStart(in), MMSYSERR_INVALHANDLE);
    EXPECT_TRUE(Backend->OpenPorts().isEmpty());
}

TEST_F(MidiTest, ShortMessagesSendTheBytesTheirStatusAsksFor)
{
    // The status byte sets the length: 0xC_ and 0xD_ send two bytes, and other channel statuses
    // send three even when a data byte is zero (0x0007B0 gives B0 07 00). 0xF8 sends one byte and
    // 0xF3 two. Data bytes are masked to 7 bits, so 0xC8 becomes 0x48. A low byte below 0x80, or
    // 0xF0, is refused and sends nothing.
    struct {
        DWORD Message;
        MMRESULT Result;
        QByteArray Sent;
    } rows[] = {
        {0x0005C0, MMSYSERR_NOERROR, Bytes({0xC0, 0x05})},             // program change: 2 bytes
        {0x7F3C90, MMSYSERR_NOERROR, Bytes({0x90, 0x3C, 0x7F})},
        {0x0040DF, MMSYSERR_NOERROR, Bytes({0xDF, 0x40})},             // channel pressure: 2 bytes
        {0x2010E3, MMSYSERR_NOERROR, Bytes({0xE3, 0x10, 0x20})},
        {0x0007B0, MMSYSERR_NOERROR, Bytes({0xB0, 0x07, 0x00})},
        {0x0000F8, MMSYSERR_NOERROR, Bytes({0xF8})},                   // clock: 1 byte
        {0x0005F3, MMSYSERR_NOERROR, Bytes({0xF3, 0x05})},
        {0xC83C90, MMSYSERR_NOERROR, Bytes({0x90, 0x3C, 0x48})},       // data bytes keep to 7 bits
        {0x643C10, MMSYSERR_INVALPARAM, {}},                           // no status byte
        {0x0000F0, MMSYSERR_INVALPARAM, {}},                           // System Exclusive: midiOutLongMsg
    };
    HMIDIOUT out = 0;
    // Output accepts CALLBACK_NULL with no callback and no instance.
    ASSERT_EQ(midiOutOpen(&out, 0, 0, 0, CALLBACK_NULL), MMSYSERR_NOERROR);
    QString number = QString::number(out);
    EXPECT_EQ(Backend->OpenPorts(), QStringList{"Midi Out Client " + number + "/Midi Out Port" + number});
    std::vector<QByteArray> expected;
    // Only accepted rows should appear, in order, among what the back end recorded for destination
    // 0.
    for (const auto& row : rows) {
        EXPECT_EQ(midiOutShortMsg(out, row.Message), row.Result) << std::hex << row.Message;
        if (row.Result == MMSYSERR_NOERROR)
            expected.push_back(row.Sent);
    }
    EXPECT_EQ(Backend->Sent(0), expected);

    // A send the back end refuses comes back as MMSYSERR_ERROR; once closed, the handle is
    // unknown.
    Backend->SetRefuseSend(true);
    EXPECT_EQ(midiOutShortMsg(out, 0x7F3C90), MMSYSERR_ERROR);
    EXPECT_EQ(midiOutClose(out), MMSYSERR_NOERROR);
    EXPECT_EQ(midiOutShortMsg(out, 0x7F3C90), MMSYSERR_INVALHANDLE);
    EXPECT_TRUE(Backend->OpenPorts().isEmpty());
}

// The fault: long messages were dropped and their header never marked done, so a caller that
// waits for the flag hung. They are sent, and the flag is set when midiOutLongMsg returns.
TEST_F(MidiTest, LongMessagesAreSentAndMarkedDone)
{
    HMIDIOUT out = 0;
    ASSERT_EQ(midiOutOpen(&out, 0, 0, 0, 0), MMSYSERR_NOERROR);
    char sysEx[] = {char(0xF0), 0x00, 0x20, 0x31, 'H', 'i', char(0xF7)};
    MIDIHDR header{};
    header.lpData = sysEx;
    header.dwBufferLength = sizeof sysEx;

    // Sending before midiOutPrepareHeader fails with MIDIERR_UNPREPARED, and prepare requires the
    // exact header size.
    EXPECT_EQ(midiOutLongMsg(out, &header, sizeof header), MIDIERR_UNPREPARED);
    EXPECT_EQ(midiOutPrepareHeader(out, &header, sizeof header - 1), MMSYSERR_INVALPARAM);
    ASSERT_EQ(midiOutPrepareHeader(out, &header, sizeof header), MMSYSERR_NOERROR);
    EXPECT_EQ(header.dwFlags, MHDR_PREPARED);
    ASSERT_EQ(midiOutLongMsg(out, &header, sizeof header), MMSYSERR_NOERROR);
    // The buffer goes out as one packet, F0 through F7 unchanged, and MHDR_DONE is already set
    // when the call returns.
    EXPECT_EQ(header.dwFlags, MHDR_PREPARED | MHDR_DONE);
    ASSERT_EQ(Backend->Sent(0).size(), 1u);
    EXPECT_EQ(Backend->Sent(0)[0], QByteArray(sysEx, sizeof sysEx));
    EXPECT_EQ(midiOutUnprepareHeader(out, &header, sizeof header), MMSYSERR_NOERROR);
    // Unprepare clears only MHDR_PREPARED and leaves MHDR_DONE set.
    EXPECT_EQ(header.dwFlags, MHDR_DONE);

    // A refused send is an error code; the header is not marked done.
    Backend->SetRefuseSend(true);
    // The flags are cleared so the check below shows whether this failed send sets DONE.
    header.dwFlags = 0;
    ASSERT_EQ(midiOutPrepareHeader(out, &header, sizeof header), MMSYSERR_NOERROR);
    EXPECT_EQ(midiOutLongMsg(out, &header, sizeof header), MMSYSERR_ERROR);
    EXPECT_EQ(header.dwFlags & MHDR_DONE, 0u);

    MIDIHDR noData{};
    noData.dwBufferLength = 3;
    // A nonzero length with a null lpData is refused at prepare. 0x1234 is not a handle in the
    // table.
    EXPECT_EQ(midiOutPrepareHeader(out, &noData, sizeof noData), MMSYSERR_INVALPARAM);
    EXPECT_EQ(midiOutLongMsg(0x1234, &header, sizeof header), MMSYSERR_INVALHANDLE);
    EXPECT_EQ(midiOutClose(out), MMSYSERR_NOERROR);
}

TEST_F(MidiTest, OpenFlagsAndCallbacks)
{
    TRecorder recorder;
    HMIDIIN in = 0;
    // midiInOpen accepts only CALLBACK_FUNCTION and throws EQVMACNotImplemented for the other
    // flags instead of returning an error code.
    for (DWORD flags : {CALLBACK_NULL, CALLBACK_WINDOW, CALLBACK_THREAD}) {
        try {
            midiInOpen(&in, 0, RecorderCallback, recorder.Instance(), flags);
            // Reached only if the open did not throw.
            ADD_FAILURE() << "flags " << flags << " accepted";
        } catch (const EQVMACNotImplemented& e) {
            EXPECT_EQ(e.Message(), QStringLiteral("midiInOpen requires Flag CALLBACK_FUNCTION"));
        }
    }
    HMIDIOUT out = 0;
    // midiOutOpen throws when a callback or an instance is given without CALLBACK_FUNCTION, and
    // also for CALLBACK_WINDOW. None of these opens notifies the recorder.
    EXPECT_THROW(midiOutOpen(&out, 0, RecorderCallback, 0, 0), EQVMACNotImplemented);
    EXPECT_THROW(midiOutOpen(&out, 0, 0, 7, 0), EQVMACNotImplemented);
    EXPECT_THROW(midiOutOpen(&out, 0, 0x1234, 0, CALLBACK_WINDOW), EQVMACNotImplemented);
    EXPECT_TRUE(recorder.Take().empty());

    // With CALLBACK_FUNCTION, output sends MOM_OPEN and MOM_CLOSE, each carrying the handle and
    // the instance.
    ASSERT_EQ(midiOutOpen(&out, 0, RecorderCallback, recorder.Instance(), CALLBACK_FUNCTION), MMSYSERR_NOERROR);
    ASSERT_EQ(midiOutClose(out), MMSYSERR_NOERROR);
    std::vector<TCall> calls = recorder.Take();
    ASSERT_EQ(calls.size(), 2u);
    EXPECT_EQ(calls[0].Message, MOM_OPEN);
    EXPECT_EQ(calls[0].Device, out);
    EXPECT_EQ(calls[0].Instance, recorder.Instance());
    EXPECT_EQ(calls[1].Message, MOM_CLOSE);
}

TEST_F(MidiTest, FailedOpensLeaveNoHandle)
{
    TRecorder recorder;
    int handlesBefore = UserObjects().HandleCount();
    // The 0xDEAD sentinel shows that a failed open writes 0 to the handle. Input 2 and output 1
    // are each one past the fixture's devices.
    HMIDIIN in = 0xDEAD;
    EXPECT_EQ(midiInOpen(&in, 2, RecorderCallback, recorder.Instance(), CALLBACK_FUNCTION), MMSYSERR_BADDEVICEID);
    EXPECT_EQ(in, 0u);
    HMIDIOUT out = 0xDEAD;
    EXPECT_EQ(midiOutOpen(&out, 1, 0, 0, 0), MMSYSERR_BADDEVICEID);
    EXPECT_EQ(out, 0u);

    // When the back end refuses to open, the result is MMSYSERR_ERROR, with no open callback and
    // no table entry.
    Backend->SetRefuseOpen(true);
    in = 0xDEAD;
    EXPECT_EQ(midiInOpen(&in, 0, RecorderCallback, recorder.Instance(), CALLBACK_FUNCTION), MMSYSERR_ERROR);
    EXPECT_EQ(in, 0u);
    out = 0xDEAD;
    EXPECT_EQ(midiOutOpen(&out, 0, RecorderCallback, recorder.Instance(), CALLBACK_FUNCTION), MMSYSERR_ERROR);
    EXPECT_EQ(out, 0u);
    EXPECT_TRUE(recorder.Take().empty());
    EXPECT_EQ(UserObjects().HandleCount(), handlesBefore);
}

TEST_F(MidiTest, HandlesOfOtherKindsAreRefusedNotDeleted)
{
    TRecorder recorder;
    HMIDIIN in = OpenStartedInput(recorder);
    HMIDIOUT out = 0;
    ASSERT_EQ(midiOutOpen(&out, 0, 0, 0, 0), MMSYSERR_NOERROR);
    // A timer handle in the same table checks that the MIDI functions test the handle's type.
    HANDLE timer = UserObjects().CreateHandle(USER_TYPE_TIMER, nullptr);

    // Each mismatched kind, and 0, gives MMSYSERR_INVALHANDLE without closing or deleting what the
    // handle names. The output and the timer stay usable afterwards.
    EXPECT_EQ(midiInStart(out), MMSYSERR_INVALHANDLE);
    EXPECT_EQ(midiInClose(out), MMSYSERR_INVALHANDLE);
    EXPECT_EQ(midiInClose(timer), MMSYSERR_INVALHANDLE);
    EXPECT_EQ(midiOutShortMsg(in, 0x7F3C90), MMSYSERR_INVALHANDLE);
    EXPECT_EQ(midiOutClose(in), MMSYSERR_INVALHANDLE);
    EXPECT_EQ(midiInStop(0), MMSYSERR_INVALHANDLE);
    EXPECT_TRUE(UserObjects().IsHandleValid(timer));
    EXPECT_EQ(midiOutShortMsg(out, 0x7F3C90), MMSYSERR_NOERROR);
    EXPECT_TRUE(recorder.Take().empty());

    EXPECT_TRUE(UserObjects().DeleteHandle(timer));
    EXPECT_EQ(midiOutClose(out), MMSYSERR_NOERROR);
    EXPECT_EQ(midiInClose(in), MMSYSERR_NOERROR);
}

// ---- The system's back end: the ALSA sequencer, checked against alsa-utils. ----

bool SequencerPresent() { return QFileInfo::exists(QStringLiteral("/dev/snd/seq")); }

int FindDevice(bool input, const QString& namePart)
{
    // Returns the index of the first device whose name contains namePart, or -1. Both caps records
    // exist so that one call can query either input or output.
    UINT count = input ? midiInGetNumDevs() : midiOutGetNumDevs();
    for (UINT i = 0; i < count; ++i) {
        MIDIINCAPSW inCaps{};
        MIDIOUTCAPSW outCaps{};
        MMRESULT result = input ? midiInGetDevCaps(i, &inCaps, sizeof inCaps) : midiOutGetDevCaps(i, &outCaps, sizeof outCaps);
        if (result == MMSYSERR_NOERROR &&
            QString::fromUtf16(input ? inCaps.szPname : outCaps.szPname).contains(namePart))
            return int(i);
    }
    return -1;
}

TEST(MidiSystemTest, NoSequencerMeansNoDevicesNotAnError)
{
    if (SequencerPresent())
        GTEST_SKIP() << "this machine has an ALSA sequencer (/dev/snd/seq)";
    // Without /dev/snd/seq the system back end reports no devices, and device 0 is a bad id for
    // caps and for both opens.
    EXPECT_EQ(midiInGetNumDevs(), 0u);
    EXPECT_EQ(midiOutGetNumDevs(), 0u);
    MIDIINCAPSW caps;
    EXPECT_EQ(midiInGetDevCaps(0, &caps, sizeof caps), MMSYSERR_BADDEVICEID);
    HMIDIIN in = 0;
    EXPECT_EQ(midiInOpen(&in, 0, RecorderCallback, 0, CALLBACK_FUNCTION), MMSYSERR_BADDEVICEID);
    HMIDIOUT out = 0;
    EXPECT_EQ(midiOutOpen(&out, 0, 0, 0, 0), MMSYSERR_BADDEVICEID);
}

TEST(MidiSystemTest, AseqdumpSeesWhatWeSend)
{
    if (!SequencerPresent())
        GTEST_SKIP() << "no ALSA sequencer on this machine (/dev/snd/seq is missing; modprobe snd-seq)";
    QProcess dump;
    dump.start(QStringLiteral("aseqdump"), {});
    ASSERT_TRUE(dump.waitForStarted(3000)) << "aseqdump from alsa-utils is not installed";
    int device = -1;
    QElapsedTimer timer;
    timer.start();
    // aseqdump's port may register after the process starts, so destinations are polled every 20
    // ms for up to 3 s.
    while ((device = FindDevice(false, QStringLiteral("aseqdump"))) < 0 && timer.elapsed() < 3000)
        QThread::msleep(20);
    ASSERT_GE(device, 0) << "aseqdump's port did not show up among the destinations";

    HMIDIOUT out = 0;
    ASSERT_EQ(midiOutOpen(&out, UINT(device), 0, 0, 0), MMSYSERR_NOERROR);
    // 0x643C90 is note on, channel 0, note 60 (0x3C), velocity 100 (0x64); 0x0005C0 is program
    // change 5. These match the patterns checked at the end.
    EXPECT_EQ(midiOutShortMsg(out, 0x643C90), MMSYSERR_NOERROR);
    EXPECT_EQ(midiOutShortMsg(out, 0x0005C0), MMSYSERR_NOERROR);
    char sysEx[] = {char(0xF0), 0x7D, 0x01, 0x02, char(0xF7)};
    MIDIHDR header{};
    header.lpData = sysEx;
    header.dwBufferLength = sizeof sysEx;
    ASSERT_EQ(midiOutPrepareHeader(out, &header, sizeof header), MMSYSERR_NOERROR);
    EXPECT_EQ(midiOutLongMsg(out, &header, sizeof header), MMSYSERR_NOERROR);
    EXPECT_TRUE(header.dwFlags & MHDR_DONE);
    EXPECT_EQ(midiOutUnprepareHeader(out, &header, sizeof header), MMSYSERR_NOERROR);

    QString seen;
    timer.restart();
    // The system exclusive message is sent last, so output is collected until its line shows or 3
    // s pass.
    while (!seen.contains(QStringLiteral("System exclusive")) && timer.elapsed() < 3000) {
        dump.waitForReadyRead(100);
        seen += QString::fromUtf8(dump.readAllStandardOutput());
    }
    EXPECT_EQ(midiOutClose(out), MMSYSERR_NOERROR);
    dump.kill();
    dump.waitForFinished(3000);
    EXPECT_TRUE(seen.contains(QRegularExpression(QStringLiteral("Note on\\s+0, note 60, velocity 100")))) << seen.toStdString();
    EXPECT_TRUE(seen.contains(QRegularExpression(QStringLiteral("Program change\\s+0, program 5")))) << seen.toStdString();
    EXPECT_TRUE(seen.contains(QStringLiteral("F0 7D 01 02 F7"))) << seen.toStdString();
}

TEST(MidiSystemTest, WhatAplaymidiSendsReachesOurCallback)
{
    if (!SequencerPresent())
        GTEST_SKIP() << "no ALSA sequencer on this machine (/dev/snd/seq is missing; modprobe snd-seq snd-seq-dummy)";
    // aplaymidi plays into the "Midi Through" port; we listen to what comes out of it.
    int device = FindDevice(true, QStringLiteral("Midi Through"));
    if (device < 0)
        GTEST_SKIP() << "no Midi Through port to play into (modprobe snd-seq-dummy)";
    TRecorder recorder;
    HMIDIIN in = 0;
    ASSERT_EQ(midiInOpen(&in, UINT(device), RecorderCallback, recorder.Instance(), CALLBACK_FUNCTION), MMSYSERR_NOERROR);
    ASSERT_EQ(midiInStart(in), MMSYSERR_NOERROR);

    MIDIINCAPSW caps{};
    ASSERT_EQ(midiInGetDevCaps(UINT_PTR(device), &caps, sizeof caps), MMSYSERR_NOERROR);
    // wMid and wPid give the ALSA client:port pair that aplaymidi's -p option takes.
    QString port = QStringLiteral("%1:%2").arg(caps.wMid).arg(caps.wPid);   // client:port
    QProcess play;
    play.start(QStringLiteral("aplaymidi"), {QStringLiteral("-p"), port, QStringLiteral(QV_TEST_DATA "/midi/notes.mid")});
    ASSERT_TRUE(play.waitForFinished(5000)) << "aplaymidi did not finish";
    EXPECT_EQ(play.exitCode(), 0) << play.readAllStandardError().toStdString();

    std::vector<DWORD_PTR> expected = {0x643C90, 0x05C0, 0x003C80};
    std::vector<DWORD_PTR> data;
    QElapsedTimer timer;
    timer.start();
    // Drains the recorder every 20 ms until three messages have arrived or 3 s have passed.
    while (data.size() < expected.size() && timer.elapsed() < 3000) {
        QThread::msleep(20);
        std::vector<DWORD_PTR> more = recorder.TakeData();
        data.insert(data.end(), more.begin(), more.end());
    }
    EXPECT_EQ(midiInClose(in), MMSYSERR_NOERROR);
    EXPECT_EQ(data, expected);
}

}
