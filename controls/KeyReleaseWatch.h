#pragma once

#include <juce_events/juce_events.h>
#include <map>

class MidiCntrState;

// The release poll of computer-key playing, as each key player runs it on
// every key state change. X repeats a held key as a release and a press;
// JUCE takes the two for a repeat only when both are queued already, so a
// release on its own may be half of a repeat whose press is still on its
// way, while the key state (KeyState) already says up. A key reported up
// therefore counts as let go only once it is still up settleMs after it was
// first seen up: a held key's note never restarts, and a real release stops
// its note (and frees its octave step) that moment later, never more.
// Message thread.
class KeyReleaseWatch : private juce::Timer
{
public:
    static constexpr int settleMs = 50;

    explicit KeyReleaseWatch (MidiCntrState* link);
    ~KeyReleaseWatch() override;

    // The poll: releases what has been up long enough, and looks again when
    // the next key seen up has been up settleMs. True when a note stopped or
    // a key of computer-key playing is seen up.
    bool keyStateChanged();
    // A key seen up waits for its moment.
    bool releasePending() const noexcept { return isTimerRunning(); }

private:
    void timerCallback() override;

    MidiCntrState* link;
    // Key code: when it was first seen up (the high-resolution ms counter).
    std::map<int, double> upSince;

    JUCE_DECLARE_NON_COPYABLE (KeyReleaseWatch)
};
