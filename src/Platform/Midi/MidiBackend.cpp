/*
 * Keeps the process-wide MIDI back end behind one mutex: an installed back end wins, otherwise the
 * system back end is created once, on the first request, and kept.
 */
#include "Platform/Midi/MidiBackend.h"

#include <mutex>

namespace {
std::mutex BackendLock;
std::shared_ptr<IMidiBackend> Installed;
std::shared_ptr<IMidiBackend> System;
}

std::shared_ptr<IMidiBackend> MidiBackend()
{
    std::lock_guard guard(BackendLock);
    if (Installed)
        return Installed;
    if (!System)
        System = CreateSystemMidiBackend();
    return System;
}

void SetMidiBackend(std::shared_ptr<IMidiBackend> backend)
{
    std::lock_guard guard(BackendLock);
    Installed = std::move(backend);
}
