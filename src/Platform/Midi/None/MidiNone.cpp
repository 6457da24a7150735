// The system back end of a build without a MIDI service: no devices, nothing opens.
#include "Platform/Midi/MidiBackend.h"

namespace {
class TMidiNoneBackend final : public IMidiBackend {
public:
    std::vector<TMidiEndpointInfo> Sources() override { return {}; }
    std::vector<TMidiEndpointInfo> Destinations() override { return {}; }
    std::unique_ptr<IMidiInputPort> OpenInput(int, const QString&, const QString&, TMidiReceiver) override
    {
        return nullptr;
    }
    std::unique_ptr<IMidiOutputPort> OpenOutput(int, const QString&, const QString&) override { return nullptr; }
};
}

std::shared_ptr<IMidiBackend> CreateSystemMidiBackend() { return std::make_shared<TMidiNoneBackend>(); }
