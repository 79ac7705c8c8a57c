#pragma once

#include "SynthSimulator.h"
#include "core/PortSelection.h"

namespace vorlix::test
{
// Writes the port file that opens these ports at the next start-up.
inline void choosePorts (const juce::String& input, const juce::String& output)
{
    juce::MemoryOutputStream out;
    out << input << juce::String::charToString (PortSelection::inputEnd) << output
        << juce::String::charToString (PortSelection::outputEnd) << "NONE"
        << juce::String::charToString (PortSelection::spareEnd) << "0"
        << juce::String::charToString (PortSelection::optionEnd);
    portSelectionFilePath().getParentDirectory().createDirectory();
    portSelectionFilePath().replaceWithData (out.getData(), out.getDataSize());
}

// The simulator's own ports.
inline void chooseSimulatorPorts()
{
    choosePorts (SynthSimulator::inputName, SynthSimulator::outputName);
}
} // namespace vorlix::test
