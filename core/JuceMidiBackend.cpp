/*
 * Wraps JUCE's MIDI devices in the port interfaces and picks the backend a process gets. The open
 * calls return an empty pointer when JUCE opens no device, so callers must test the result. An
 * output port keeps state between sends, the bytes of a SysEx begun but not ended, without a lock
 * of its own: calls to one port must not overlap.
 */
#include "core/JuceMidiBackend.h"

#include "core/MidiBytes.h"
#include "core/VirtualMidiBus.h"

#include <cstdlib>
#include <unistd.h>
#include <vector>

namespace
{
using MidiBytes::statusBit;
using MidiBytes::sysExEnd;
using MidiBytes::sysExStart;

class JuceInputPort : public MidiInputPort
{
public:
    explicit JuceInputPort (std::unique_ptr<juce::MidiInput> in) : input (std::move (in)) {}
    ~JuceInputPort() override { input->stop(); }

    void start() override { input->start(); }
    void stop() override { input->stop(); }

private:
    std::unique_ptr<juce::MidiInput> input;
};

class JuceOutputPort : public MidiOutputPort
{
public:
    explicit JuceOutputPort (std::unique_ptr<juce::MidiOutput> out) : output (std::move (out)) {}

    // JUCE's ALSA output resets its MIDI encoder after every message, so the
    // pieces of a long SysEx are gathered and reach ALSA as one message
    // (ALSA paces the device itself). Real-time bytes between pieces pass.
    void sendMessageNow (const juce::uint8* data, int size) override
    {
        // The tests below read the first and last byte, so at least one must exist.
        if (size <= 0)
            return;
        const bool realtime = MidiBytes::isRealtime (data, size);
        // A real-time byte has its status bit set: in the branch below it would discard the pieces
        // gathered so far.
        if (!realtime)
        {
            if (data[0] == sysExStart)
                sysEx.clear();
            else if (!sysEx.empty() && (data[0] & statusBit) != 0 && data[0] != sysExEnd)
                sysEx.clear(); // a status byte ends an unfinished SysEx
            // F0 41 and then 10 F7: the first piece has no end and is held, the second joins it,
            // and F0 41 10 F7 goes out as one message. A SysEx that is whole in one piece goes
            // straight out, uncopied.
            if (!sysEx.empty() || (data[0] == sysExStart && data[size - 1] != sysExEnd))
            {
                sysEx.insert (sysEx.end(), data, data + size);
                if (sysEx.back() != sysExEnd)
                    return;
                output->sendMessageNow (juce::MidiMessage (sysEx.data(), (int)sysEx.size(), 0.0));
                sysEx.clear();
                return;
            }
        }
        output->sendMessageNow (juce::MidiMessage (data, size, 0.0));
    }

private:
    std::unique_ptr<juce::MidiOutput> output;
    std::vector<juce::uint8> sysEx;
};
} // namespace

juce::Array<juce::MidiDeviceInfo> JuceMidiBackend::getAvailableDevices (bool isInput)
{
    return isInput ? juce::MidiInput::getAvailableDevices() : juce::MidiOutput::getAvailableDevices();
}

std::unique_ptr<MidiInputPort> JuceMidiBackend::openInput (const juce::String& identifier,
                                                           juce::MidiInputCallback* callback)
{
    if (auto input = juce::MidiInput::openDevice (identifier, callback))
        return std::make_unique<JuceInputPort> (std::move (input));
    return {};
}

std::unique_ptr<MidiOutputPort> JuceMidiBackend::openOutput (const juce::String& identifier)
{
    if (auto output = juce::MidiOutput::openDevice (identifier))
        return std::make_unique<JuceOutputPort> (std::move (output));
    return {};
}

juce::String JuceMidiBackend::sharingKey (const juce::String& identifier) const
{
    return "system/" + identifier;
}

juce::String MidiBackend::sharingKey (const juce::String& identifier) const
{
    return "process-" + juce::String ((int)getpid()) + "/" + identifier;
}

std::unique_ptr<MidiBackend> MidiBackend::createDefault()
{
    // A variable set to an empty string counts as unset. Once a path is given, connectTo's result
    // is returned as it is, with no fallback to the system's devices.
    if (const char* path = std::getenv (socketVariable); path != nullptr && *path != 0)
        return VirtualMidiBus::connectTo (juce::String::fromUTF8 (path));
    return std::make_unique<JuceMidiBackend>();
}
