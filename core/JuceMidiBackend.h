#pragma once

#include "core/MidiBackend.h"

// The system's MIDI devices (ALSA on Linux) through juce::MidiInput and
// juce::MidiOutput. Timing is the port layer's: the output's own background
// thread is never started.
class JuceMidiBackend : public MidiBackend
{
public:
    juce::Array<juce::MidiDeviceInfo> getAvailableDevices (bool isInput) override;
    std::unique_ptr<MidiInputPort> openInput (const juce::String& identifier,
                                              juce::MidiInputCallback* callback) override;
    std::unique_ptr<MidiOutputPort> openOutput (const juce::String& identifier) override;
    // A system device's identifier names it for every process (ALSA's
    // client and port numbers).
    juce::String sharingKey (const juce::String& identifier) const override;
};
