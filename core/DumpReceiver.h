#pragma once

#include <juce_core/juce_core.h>

class MidiCntrState;
struct ProgramStore;

// What the synthesizer's dumps change, as SynthInput hands them over (the
// MIDI input thread): a program into its slot (a bank receive's step, or
// the one program asked for, which also becomes current), the edit buffer,
// the global block and the synth channel it names. Each takes the store's
// lock.
class DumpReceiver
{
public:
    explicit DumpReceiver (MidiCntrState& owner) noexcept : link (owner) {}

    // Program (0x02) and edit-buffer (0x03) dumps of their full size.
    void handleProgramDump (const juce::MemoryBlock& message);
    // Global parameters (0x0F), and the synth channel from them.
    void handleGlobalDump (const juce::MemoryBlock& message);

    // After the global block was edited here (the globals panel): when its
    // channel byte now names another channel than the synth channel, the
    // synth channel follows it as it does a globals dump (ChannelChanged is
    // posted), so that what is sent next reaches the synthesizer on the
    // channel it was just told to listen on.
    void adoptChannelFromGlobals();

private:
    void storeProgramDump (int type, const juce::MemoryBlock& message);
    // The synth channel (and the settings byte) from the global block's
    // channel byte; true when it changed. While the byte is 0 (the
    // synthesizer receives on every channel) the channel chosen here stays.
    // Under the store's lock: held is the store it holds.
    bool takeChannelFromGlobals (ProgramStore& held);
    // The channel moved: posted, and the next parameter change is sent
    // whole even when it repeats the one sent last.
    void channelMoved();

    MidiCntrState& link;
};
