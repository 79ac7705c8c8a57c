// Computer-key playing (the synth link's ComputerKeys): the octave and
// velocity steps with their limits and texts, the notes of the twelve note
// keys, the release poll and the at sign, heard by the simulator.
#include "SynthLinkTestSupport.h"
#include "core/MidiCntrState.h"

#include <gtest/gtest.h>
#include <set>

namespace computer_key_tests
{
namespace
{
using vorlix::test::SimulatorLink;
using vorlix::test::SynthSimulator;
using Bytes = SynthSimulator::Bytes;
using Messages = std::vector<Bytes>;

void setByte (MidiCntrState& link, int offset, int value)
{
    const auto store = link.lockStore();
    store->settings.setSettingsByte (offset, (juce::uint8)value);
}

int signedByte (MidiCntrState& link, int offset)
{
    const auto store = link.lockStore();
    return store->settings.getSignedByte (offset);
}

// The keyboard settings at known values (a link saves its settings when it
// goes, and the next one in the same process reads them).
void prepare (MidiCntrState& link, int base = 60, int velocity = 100, bool playing = true)
{
    setByte (link, SettingsBlock::keyOctave, base);
    setByte (link, SettingsBlock::keyVelocity, velocity);
    setByte (link, SettingsBlock::playNotesWithKeys, playing ? 1 : 0);
}

// A key state for the release poll: the key codes in the set are held.
struct Keys
{
    std::set<int> down;
    ComputerKeys::KeyIsDown function() const
    {
        return [this] (int code) { return down.count (code) > 0; };
    }
};

TEST (ComputerKeys, OctaveAndVelocityStepWithinTheirLimitsAndSaySo)
{
    SimulatorLink s;
    auto& link = *s.link;
    prepare (link);
    struct Case
    {
        int offset, before;
        char character;
        int after;
        const char* status;
    };
    const Case cases[] = {
        {SettingsBlock::keyOctave, 60, 'p', 72, "Octave 6"},
        {SettingsBlock::keyOctave, 60, 'o', 48, "Octave 4"},
        {SettingsBlock::keyOctave, 108, 'p', 120, "Octave 10"},
        {SettingsBlock::keyOctave, 120, 'p', 120, "Octave 10"}, // the limit: unchanged, said again
        {SettingsBlock::keyOctave, 114, 'p', 126, "Octave 10"}, // raised while below 115
        {SettingsBlock::keyOctave, 115, 'p', 115, "Octave 9"},
        {SettingsBlock::keyOctave, 12, 'o', 0, "Octave 0"},
        {SettingsBlock::keyOctave, 0, 'o', 0, "Octave 0"},
        {SettingsBlock::keyOctave, 5, 'o', -7, "Octave -1"}, // below note 0: the octave before C0
        {SettingsBlock::keyVelocity, 100, 'i', 105, "Note Velocity: 105"},
        {SettingsBlock::keyVelocity, 100, 'u', 95, "Note Velocity: 95"},
        {SettingsBlock::keyVelocity, 121, 'i', 126, "Note Velocity: 126"},
        {SettingsBlock::keyVelocity, 122, 'i', 122, "Note Velocity: 122"},
        {SettingsBlock::keyVelocity, 5, 'u', 0, "Note Velocity: 0"},
        {SettingsBlock::keyVelocity, 4, 'u', 4, "Note Velocity: 4"},
        {SettingsBlock::keyVelocity, 0, 'u', 0, "Note Velocity: 0"},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.character) + " from " + juce::String (c.before));
        setByte (link, c.offset, c.before);
        link.computerKeys().computerKeyReleased (Keys{}.function()); // the key before was let go
        s.events->take();
        EXPECT_TRUE (link.computerKeys().computerKeyPressed (c.character));
        EXPECT_EQ (signedByte (link, c.offset), c.after);
        EXPECT_EQ (link.computerKeys().statusText(), c.status);
        const int event =
            c.offset == SettingsBlock::keyOctave ? LinkEvent::KeyOctaveChanged : LinkEvent::KeyVelocityChanged;
        EXPECT_EQ (s.events->take(), std::vector<int>{event}) << "posted even when unchanged";
    }
    EXPECT_TRUE (s.heard().empty()) << "steps send nothing";

    // From the default velocity the steps reach 5, then 0, and 125 upwards.
    std::vector<int> down, up;
    setByte (link, SettingsBlock::keyVelocity, 100);
    for (int i = 0; i < 22; ++i)
    {
        link.computerKeys().computerKeyPressed ('u');
        down.push_back (signedByte (link, SettingsBlock::keyVelocity));
    }
    setByte (link, SettingsBlock::keyVelocity, 100);
    for (int i = 0; i < 6; ++i)
    {
        link.computerKeys().computerKeyPressed ('i');
        up.push_back (signedByte (link, SettingsBlock::keyVelocity));
    }
    EXPECT_EQ (down[18], 5);
    EXPECT_EQ (down[19], 0);
    EXPECT_EQ (down[21], 0);
    EXPECT_EQ (up, (std::vector<int>{105, 110, 115, 120, 125, 125}));
}

TEST (ComputerKeys, NoteKeysPlayFromTheBaseNoteOnceEach)
{
    SimulatorLink s;
    auto& link = *s.link;
    prepare (link);

    const char keys[] = {'z', 's', 'x', 'd', 'c', 'v', 'g', 'b', 'h', 'n', 'j', 'm'};
    Messages expected;
    for (int semitone = 0; semitone < 12; ++semitone)
    {
        EXPECT_TRUE (link.computerKeys().computerKeyPressed (keys[semitone]));
        expected.push_back ({0x90, (juce::uint8) (60 + semitone), 100});
    }
    EXPECT_EQ (s.heard(), expected);
    EXPECT_EQ (link.computerKeys().statusText(), "Play Chn: 1 Key: B5 Vel: 100");

    // Auto-repeat of a held key starts nothing, and the key still counts as
    // taken; the status says again what it plays (the velocity it started
    // with, though the velocity setting moved since).
    setByte (link, SettingsBlock::keyVelocity, 50);
    link.computerKeys().clearStatusText();
    EXPECT_TRUE (link.computerKeys().computerKeyPressed ('z'));
    EXPECT_EQ (link.computerKeys().statusText(), "Play Chn: 1 Key: C5 Vel: 100");
    EXPECT_FALSE (link.computerKeys().playComputerNote (0));
    EXPECT_TRUE (s.heard().empty());

    // Characters outside the map are not taken; an upper-case letter is not one of them.
    for (int character : std::initializer_list<int>{'a', 'Z', 'q', '@' + 1, 0, 300})
        EXPECT_FALSE (link.computerKeys().computerKeyPressed (character)) << character;
    EXPECT_FALSE (link.computerKeys().playComputerNote (12));
    EXPECT_FALSE (link.computerKeys().playComputerNote (-1));
}

TEST (ComputerKeys, NotesAbove127PlayNothing)
{
    SimulatorLink s;
    auto& link = *s.link;
    prepare (link, 120, 90);
    s.sim.setGlobal (SynthSimulator::channelGlobal, 0);
    link.setSynthChannel (3);

    Messages expected;
    for (int semitone = 0; semitone < 12; ++semitone)
    {
        const bool played = link.computerKeys().playComputerNote (semitone);
        EXPECT_EQ (played, semitone <= 7) << semitone;
        if (played)
            expected.push_back ({0x92, (juce::uint8) (120 + semitone), 90});
    }
    EXPECT_EQ (s.heard(), expected);
    EXPECT_EQ (link.computerKeys().statusText(), "Play Chn: 3 Key: G10 Vel: 90");

    // A base below 0 (an octave step from 5) plays nothing under note 0.
    link.computerKeys().releaseAllComputerNotes();
    s.heard();
    setByte (link, SettingsBlock::keyOctave, 0xf9); // -7
    EXPECT_FALSE (link.computerKeys().playComputerNote (6));
    EXPECT_TRUE (link.computerKeys().playComputerNote (7));
    EXPECT_EQ (s.heard(), (Messages{{0x92, 0, 90}}));
}

// Auto-repeat of a held O or P key comes as more presses with the key down
// at every poll: only the first shifts. The octave read-out numbers octaves
// as the note names do.
TEST (ComputerKeys, AHeldOctaveKeyShiftsOncePerPressInTheNoteNamesOctaves)
{
    SimulatorLink s;
    auto& link = *s.link;
    prepare (link, 0);
    Keys keys;

    keys.down = {'P'};
    s.events->take();
    for (int repeat = 0; repeat < 5; ++repeat)
    {
        EXPECT_TRUE (link.computerKeys().computerKeyPressed ('p'));
        EXPECT_EQ (link.computerKeys().statusText(), "Octave 1") << repeat;
        link.computerKeys().computerKeyReleased (keys.function());
    }
    EXPECT_EQ (signedByte (link, SettingsBlock::keyOctave), 12);
    EXPECT_EQ (s.events->take(), std::vector<int>{LinkEvent::KeyOctaveChanged});

    // Shift+Z now plays note 12, named in the same octave.
    EXPECT_TRUE (link.computerKeys().computerKeyPressed ('z'));
    EXPECT_TRUE (link.computerKeys().statusText().contains ("Key: C1 ")) << link.computerKeys().statusText();
    EXPECT_EQ (s.heard().back(), (Bytes{0x90, 12, 100}));

    // Let go, pressed again: one more octave.
    keys.down = {'Z'};
    link.computerKeys().computerKeyReleased (keys.function());
    EXPECT_TRUE (link.computerKeys().computerKeyPressed ('p'));
    EXPECT_EQ (signedByte (link, SettingsBlock::keyOctave), 24);
    EXPECT_EQ (link.computerKeys().statusText(), "Octave 2");

    // O held down shifts once; a focus loss lets the key go as well.
    keys.down = {'O'};
    for (int repeat = 0; repeat < 3; ++repeat)
    {
        link.computerKeys().computerKeyPressed ('o');
        link.computerKeys().computerKeyReleased (keys.function());
    }
    EXPECT_EQ (signedByte (link, SettingsBlock::keyOctave), 12);
    link.computerKeys().releaseAllComputerNotes();
    link.computerKeys().computerKeyPressed ('o');
    EXPECT_EQ (signedByte (link, SettingsBlock::keyOctave), 0);
    EXPECT_EQ (link.computerKeys().statusText(), "Octave 0");
}

TEST (ComputerKeys, NoteNamesCarryTheirOctave)
{
    EXPECT_EQ (noteNameWithOctave (60), "C5");
    EXPECT_EQ (noteNameWithOctave (0), "C0");
    EXPECT_EQ (noteNameWithOctave (61), "C#5");
    EXPECT_EQ (noteNameWithOctave (127), "G10");
}

TEST (ComputerKeys, ThePollStopsEveryNoteWhoseKeyIsUp)
{
    SimulatorLink s;
    auto& link = *s.link;
    prepare (link, 48);
    Keys keys;

    for (char c : {'z', 'x', 'c'})
        link.computerKeys().computerKeyPressed (c);
    keys.down = {'Z', 'X', 'C'};
    EXPECT_FALSE (link.computerKeys().computerKeyReleased (keys.function())) << "every key still held";
    s.heard();

    keys.down = {'X'};
    link.computerKeys().computerKeyPressed ('i'); // a status to clear
    link.computerKeys().computerKeyPressed ('u');
    ASSERT_EQ (link.computerKeys().statusText(), "Note Velocity: 100");
    EXPECT_TRUE (link.computerKeys().computerKeyReleased (keys.function()));
    EXPECT_EQ (s.heard(), (Messages{{0x80, 48, 0}, {0x80, 52, 0}})) << "both keys released in one event";
    EXPECT_TRUE (link.computerKeys().statusText().isEmpty());
    EXPECT_FALSE (link.computerKeys().computerKeyReleased (keys.function()));
    EXPECT_TRUE (s.heard().empty()) << "a released note is stopped once";

    // The key plays again once released.
    EXPECT_TRUE (link.computerKeys().playComputerNote (0));
    keys.down.clear();
    EXPECT_TRUE (link.computerKeys().computerKeyReleased (keys.function()));
    EXPECT_EQ (s.heard(), (Messages{{0x90, 48, 100}, {0x80, 48, 0}, {0x80, 50, 0}})) << "in the keys' order";
    EXPECT_TRUE (s.sim.soundingNotes().empty());
}

TEST (ComputerKeys, WithPlayingOffThePollChangesNothingButWhatStillSounds)
{
    SimulatorLink s;
    auto& link = *s.link;
    prepare (link, 60, 100, false);
    Keys keys;

    link.computerKeys().computerKeyPressed ('i'); // a status to keep
    link.computerKeys().computerKeyPressed ('u');
    EXPECT_EQ (link.computerKeys().statusText(), "Note Velocity: 100");
    EXPECT_FALSE (link.computerKeys().computerKeyReleased (keys.function()));
    EXPECT_EQ (link.computerKeys().statusText(), "Note Velocity: 100");
    EXPECT_TRUE (s.heard().empty());

    // A note still held when playing was switched off (the byte written
    // directly) stops at the next key event.
    link.computerKeys().computerKeyPressed ('z');
    EXPECT_FALSE (link.computerKeys().computerKeyReleased (keys.function()));
    EXPECT_EQ (s.heard(), (Messages{{0x90, 60, 100}, {0x80, 60, 0}}));

    // Switching off through the link stops it at once.
    link.computerKeys().setComputerKeyPlaying (true);
    link.computerKeys().computerKeyPressed ('v');
    link.computerKeys().setComputerKeyPlaying (false);
    EXPECT_EQ (s.heard(), (Messages{{0x90, 65, 100}, {0x80, 65, 0}}));
    const auto store = link.lockStore();
    EXPECT_EQ (store->settings.getSettingsByte (SettingsBlock::playNotesWithKeys), 0);
}

TEST (ComputerKeys, TheAtSignSendsOneHundredTwentyEightNoteOffs)
{
    SimulatorLink s;
    auto& link = *s.link;
    prepare (link);
    s.sim.setGlobal (SynthSimulator::channelGlobal, 0);
    link.setSynthChannel (2);

    Messages allOff;
    for (int note = 0; note < 128; ++note)
        allOff.push_back ({0x81, (juce::uint8)note, 0});
    EXPECT_TRUE (link.computerKeys().computerKeyPressed ('@'));
    EXPECT_EQ (s.heard(), allOff) << "even when no note is held";

    // A note started on another channel stops there too, and no key is
    // left thinking it plays.
    link.setSynthChannel (3);
    link.computerKeys().computerKeyPressed ('z');
    link.setSynthChannel (2);
    link.computerKeys().computerKeyPressed ('@');
    auto expected = allOff;
    expected.insert (expected.begin(), Bytes{0x92, 60, 100});
    expected.push_back ({0x82, 60, 0});
    EXPECT_EQ (s.heard(), expected);
    EXPECT_TRUE (s.sim.soundingNotes().empty());
    EXPECT_FALSE (link.computerKeys().computerKeyReleased ([] (int) { return false; }));
    EXPECT_TRUE (link.computerKeys().playComputerNote (0)) << "the key plays again";
}

TEST (ComputerKeys, ReleasingOneNoteStopsItWhereItSounds)
{
    SimulatorLink s;
    auto& link = *s.link;
    prepare (link);
    s.sim.setGlobal (SynthSimulator::channelGlobal, 0);
    link.computerKeys().computerKeyPressed ('z');
    link.setSynthChannel (4);
    link.computerKeys().releaseComputerNote (60);
    link.computerKeys().releaseComputerNote (128); // nothing
    link.computerKeys().releaseComputerNote (-1);
    link.computerKeys().releaseComputerNote (70); // nothing sounds there: a plain note off on the synth channel
    EXPECT_EQ (s.heard(), (Messages{{0x90, 60, 100}, {0x80, 60, 0}, {0x83, 70, 0}}));
    EXPECT_TRUE (link.computerKeys().playComputerNote (0));
}
} // namespace
} // namespace computer_key_tests
