#pragma once

// A keyboard strip on a synth link whose ports are the simulator's, with a
// key state the test sets, and the keyboard settings at known values.
#include "controls/KeyBrd.h"
#include "controls/KeyState.h"
#include "core/SynthLinkTestSupport.h"
#include "support/UiTestSupport.h"

#include <set>

namespace vorlix::test
{
using Notes = std::vector<std::pair<int, int>>; // (channel, note)
using Messages = std::vector<SynthSimulator::Bytes>;

inline void setSettingsByte (MidiCntrState& link, int offset, int value)
{
    const auto store = link.lockStore();
    store->settings.setSettingsByte (offset, (juce::uint8)value);
}

inline int settingsByte (MidiCntrState& link, int offset)
{
    const auto store = link.lockStore();
    return store->settings.getSignedByte (offset);
}

// Settings bytes 221 (base note), 222 (velocity) and 220 (computer keys).
struct RigSettings
{
    int base = 60, velocity = 100, computerKeys = 1;
};

struct KeyboardRig
{
    explicit KeyboardRig (RigSettings settings = RigSettings{}, PluginKind kind = PluginKind::instrument)
        : s ({}, kind), link (*s.link)
    {
        // The synthesizer hears every channel, so a note sent to the wrong
        // one is seen to sound on.
        s.sim.setGlobal (SynthSimulator::channelGlobal, 0);
        setSettingsByte (link, SettingsBlock::keyOctave, settings.base);
        setSettingsByte (link, SettingsBlock::keyVelocity, settings.velocity);
        setSettingsByte (link, SettingsBlock::playNotesWithKeys, settings.computerKeys);
    }

    ~KeyboardRig() { strip.reset(); }

    KeyBrd& makeStrip()
    {
        strip = std::make_unique<KeyBrd> (&link);
        strip->layoutChildren (1.0f, 500, 1300, SettingsBlock::defaultKeyboardHeight);
        return *strip;
    }

    // What the synthesizer heard since the last call, once all of it arrived.
    Messages heard() { return s.heard(); }
    // The notes it plays once everything sent so far arrived.
    Notes sounding()
    {
        s.heard();
        return s.sim.soundingNotes();
    }

    // Shift plus a letter on a key player, held until released.
    void pressComputerKey (KeyPlayClass& player, char upperCase)
    {
        keysDown.insert (upperCase);
        player.keyStateChanged (true);
        player.keyPressed (juce::KeyPress (upperCase, juce::ModifierKeys::shiftModifier, upperCase));
    }
    // The keys' release, and the player's moment after it: a key still up
    // then is let go.
    void releaseComputerKeys (KeyPlayClass& player, std::initializer_list<char> upperCase)
    {
        for (auto c : upperCase)
            keysDown.erase (c);
        player.keyStateChanged (false);
        EXPECT_TRUE (pumpUntil ([&] { return !player.getReleaseWatch().releasePending(); }, linkTimeoutMs));
    }

    // Pad pixels of the middle of key k near its bottom (a white key's
    // lower zone, a black key's lower half).
    static juce::Point<float> keyPoint (PianoPad& pad, int k)
    {
        const auto b = pad.getKey (k).keyBounds;
        return {b.getCentreX(), b.getBottom() - 20.0f};
    }

    SimulatorLink s;
    MidiCntrState& link;
    std::set<int> keysDown;
    KeyState::ScopedFunction keyState{[this] (int code) { return keysDown.count (code) > 0; }};
    std::unique_ptr<KeyBrd> strip;
};

// Counts the change messages of a broadcaster.
struct ChangeCounter : juce::ChangeListener
{
    explicit ChangeCounter (juce::ChangeBroadcaster& b) : broadcaster (b) { broadcaster.addChangeListener (this); }
    ~ChangeCounter() override { broadcaster.removeChangeListener (this); }
    void changeListenerCallback (juce::ChangeBroadcaster*) override { ++count; }
    int delivered()
    {
        dispatchPendingMessages();
        return count;
    }
    juce::ChangeBroadcaster& broadcaster;
    int count = 0;
};
} // namespace vorlix::test
