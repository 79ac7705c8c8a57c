#pragma once

#include "core/Bank_Program.h"
#include "core/SettingsBlock.h"

#include <bitset>
#include <juce_core/juce_core.h>
#include <memory>
#include <vector>

// The synth link's program memory and settings: changed by the message
// thread, the MIDI input thread, the link's worker and its file writer, so
// the link keeps it behind one lock (Guarded<ProgramStore>,
// MidiCntrState::lockStore). The audio thread never takes that lock: it
// reads and publishes the edit buffer's values through the link
// (readParameterWithoutLock, storeParameter).
struct ProgramStore
{
    static constexpr int globalBlockSize = 100;

    // Saved as the settings file.
    SettingsBlock settings;
    // The synthesizer's global block, and the bytes of it that its dumps or
    // the globals panel's sends set; the rest is not known.
    juce::MemoryBlock globals;
    std::bitset<globalBlockSize> globalsKnown;
    // The 32 banks, saved as the bank data file.
    juce::OwnedArray<Bank_Program> bankHolders;
    // The 128 host programs; its working image is the edit buffer.
    std::unique_ptr<Bank_Program> hostPrograms;

    // The link's own base for the shared files: the settings as this
    // instance last read or wrote them, and the units' times of change
    // (SharedFile::stampNow), one per settings byte and one per program of
    // the 32 banks. What differs from the base is this instance's change.
    juce::MemoryBlock settingsAsSaved;
    std::vector<juce::int64> settingsMadeAt, bankMadeAt;
};
