#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

namespace vorlix::bench
{
// A busy host block and synthesizer share, the same for every benchmark of
// the audio-thread MIDI road.
constexpr int hostEventsPerBlock = 16;
constexpr int synthEventsPerBlock = 16;

// Notes, modulation and bend spread over the block, then a program recall
// (bank and program both change) at its start.
inline void fillHostBlock (juce::MidiBuffer& midi, int block, int numSamples)
{
    midi.clear();
    const int step = juce::jmax (1, numSamples / hostEventsPerBlock);
    for (int i = 0; i < hostEventsPerBlock - 2; ++i)
    {
        const int position = juce::jmin (numSamples - 1, i * step);
        const int note = 36 + (block + i) % 48;
        switch (i % 4)
        {
        case 0:
            midi.addEvent (juce::MidiMessage::noteOn (1, note, (juce::uint8)100), position);
            break;
        case 1:
            midi.addEvent (juce::MidiMessage::noteOff (1, note), position);
            break;
        case 2:
            midi.addEvent (juce::MidiMessage::controllerEvent (1, 1, (block + i) % 128), position);
            break;
        default:
            midi.addEvent (juce::MidiMessage::pitchWheel (1, (block * 97 + i) % 16384), position);
            break;
        }
    }
    midi.addEvent (juce::MidiMessage::controllerEvent (1, 32, block % 2), 0);
    midi.addEvent (juce::MidiMessage::programChange (1, block % 16), 0);
}
} // namespace vorlix::bench
