#pragma once

#include "core/Guarded.h"
#include "core/PluginKind.h"
#include "core/ProgramStore.h"

#include <array>
#include <atomic>
#include <juce_core/juce_core.h>

// The timing offsets of the instrument build: how many ms the messages to
// the synthesizer are held back, one offset per sample-rate code. The
// settings block keeps them on disk; the values in force are atomics here,
// so that any thread, the audio thread included, reads them without a lock
// or an allocation. The control build applies none.
//
// Threads: written on the message thread (the sample-rate code by the
// processor as the host's rate changes), read on any. The writes to the
// settings block take the store's lock.
class TimingOffsets
{
public:
    // One offset per sample-rate code 0-5 and a seventh that no code
    // selects; the marker of a valid timing block.
    static constexpr int maxTimingOffsets = 7;
    static constexpr int maxTimingOffsetMs = 1000; // the timing panel's range
    static constexpr int timingMarkerValue = 333;

    // Takes count bytes of the settings block from offset as they are on
    // disk: a start-up correction, no change of this instance. Called with
    // the store's lock held.
    using AcceptSettingsBytes = void (*) (ProgramStore& held, int offset, int count);

    // store: the link's, whose settings block holds the offsets.
    TimingOffsets (PluginKind kind, Guarded<ProgramStore>& store, AcceptSettingsBytes acceptSettingsBytes) noexcept;

    // The timing panel's offsets (ms by sample-rate code), into the link and
    // the settings block (saved with it later). Only the first
    // maxTimingOffsets entries are kept. Nothing in the control build.
    void setTimingOffsets (const juce::Array<int>& offsets);
    // At port set-up: initialises the settings block's timing fields when
    // their marker is missing, then takes the seven stored offsets.
    void loadTimingOffsets();
    // The offset in force for a sample-rate code: the stored offsets are
    // always in force. A code without an entry and the control build give 0;
    // an offset is kept within 0-maxTimingOffsetMs. Any thread.
    int timingOffsetForCode (int code) const noexcept;
    // timingOffsetForCode (the sample-rate code).
    int currentTimingOffset() const noexcept;
    // The offsets as the panel reads them.
    juce::Array<int> getTimingOffsets() const;

    // The sample-rate code of the host's rate, which selects the offset in
    // force.
    void setSampleRateCode (int code) noexcept { sampleRateCode = code; }
    int getSampleRateCode() const noexcept { return sampleRateCode.load(); }

private:
    const PluginKind kind;
    Guarded<ProgramStore>& store;
    const AcceptSettingsBytes acceptSettingsBytes;

    // numTimingOffsets entries of timingOffsets are in use.
    std::array<std::atomic<int>, maxTimingOffsets> timingOffsets{};
    std::atomic<int> numTimingOffsets{0};
    std::atomic<int> sampleRateCode{0};

    JUCE_DECLARE_NON_COPYABLE (TimingOffsets)
};
