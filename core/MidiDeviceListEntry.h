#pragma once

#include "core/MidiBackend.h"

// One available MIDI port, as the port layer lists it. The entry owns the
// port opened on it; an entry dropped from the lists closes its port.
class MidiDeviceListEntry : public juce::ReferenceCountedObject
{
public:
    using Ptr = juce::ReferenceCountedObjectPtr<MidiDeviceListEntry>;

    explicit MidiDeviceListEntry (const juce::MidiDeviceInfo& info) : device (info) {}

    ~MidiDeviceListEntry() override
    {
        output.reset();
        input.reset();
    }

    juce::MidiDeviceInfo device;
    std::unique_ptr<MidiInputPort> input;   // open input; always empty for an output
    std::unique_ptr<MidiOutputPort> output; // open output; always empty for an input

    JUCE_DECLARE_NON_COPYABLE (MidiDeviceListEntry)
};
