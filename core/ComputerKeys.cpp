// Computer-key playing: notes, octave and velocity from Shift plus a
// letter, and the release poll that stops the notes.
#include "core/ComputerKeys.h"

#include "core/MidiCntrState.h"
#include "params/ValueFormat.h"

namespace
{
constexpr int characterOffset = 32; // key code of the upper-case letter + 32: the lower-case character
constexpr int lowestNote = 0;
constexpr int highestNote = 127;
constexpr int notesPerOctave = 12;

// A linear search that adds 32 to each key code: 'z' (122) matches 'Z' (90) and gives 0, 'm' (109)
// matches 'M' (77) and gives 11. An upper-case letter matches nothing and gives -1.
int noteKeyOfCharacter (int character)
{
    for (int k = 0; k < ComputerKeys::numComputerNoteKeys; ++k)
        if (ComputerKeys::computerNoteKeyCodes[k] + characterOffset == character)
            return k;
    return -1;
}
} // namespace

juce::String noteNameWithOctave (int note)
{
    return noteName (note);
}

juce::String ComputerKeys::playingText (const ComputerKeyNote& key)
{
    return "Play Chn: " + juce::String (key.channel) + " Key: " + noteNameWithOctave (key.note) +
           " Vel: " + juce::String (key.velocity);
}

// Tests in order the silence character, the note keys, then the velocity and octave letters. True
// means the character belongs to the map, not that a note started or a setting moved.
bool ComputerKeys::computerKeyPressed (int character)
{
    if (character == allNotesOffCharacter)
    {
        const int channel = link.shared.synthChannel;
        // The sweep covers the whole range whatever keyNotesDown says, so it also stops notes on
        // this channel that no computer key started.
        for (int note = lowestNote; note <= highestNote; ++note)
        {
            keyNotesDown[(size_t)note] = 0;
            link.sendNoteOff (channel, note);
        }
        // A note started before the synth channel changed is stopped where
        // it sounds.
        for (auto& key : computerKeyNotes)
        {
            if (key.note >= 0 && key.channel != channel)
                link.sendNoteOff (key.channel, key.note);
            // Back to note -1, so the next release poll finds nothing to stop for this key.
            key = {};
        }
        return true;
    }

    const int noteKey = noteKeyOfCharacter (character);
    if (noteKey >= 0)
    {
        // The result is dropped on purpose: a repeat or an out-of-range note sends nothing, yet
        // the key still counts as handled.
        playComputerNote (noteKey);
        return true;
    }

    switch (character)
    {
    case 'u':
    case 'i':
        stepKeyboardVelocity (character);
        return true;
    case 'o':
    case 'p':
        shiftKeyboardOctave (character);
        return true;
    default:
        return false;
    }
}

bool ComputerKeys::playComputerNote (int semitone)
{
    // The cast turns a negative semitone into a huge number, so one comparison rejects both ends.
    if ((unsigned int)semitone >= (unsigned int)numComputerNoteKeys)
        return false;
    // Auto-repeat of a held key starts nothing, even after an octave change;
    // the status line goes on saying what the key plays.
    if (const auto& held = computerKeyNotes[(size_t)semitone]; held.note >= 0)
    {
        keyStatusText = playingText (held);
        return false;
    }

    int base, velocity;
    {
        const auto held = link.lockStore();
        base = held->settings.getSignedByte (SettingsBlock::keyOctave);
        velocity = held->settings.getSettingsByte (SettingsBlock::keyVelocity);
    }
    const int note = base + semitone;
    // The range is tested first because note then indexes keyNotesDown. With base 120, semitones 0
    // to 7 play notes 120 to 127 and 8 to 11 are refused.
    if (note < lowestNote || note > highestNote || keyNotesDown[(size_t)note] != 0)
        return false;

    const int channel = link.shared.synthChannel;
    keyNotesDown[(size_t)note] = 1;
    // The channel is kept with the note, so the note-off goes where the note-on went even if the
    // synth channel changes in between.
    computerKeyNotes[(size_t)semitone] = {note, channel, velocity};
    link.sendNoteOn (channel, note, velocity);
    keyStatusText = playingText (computerKeyNotes[(size_t)semitone]);
    return true;
}

void ComputerKeys::shiftKeyboardOctave (int character)
{
    if (character != 'o' && character != 'p')
        return;
    // A held key's auto-repeat shifts nothing: one press, one octave (the
    // release poll lets the key go).
    auto& held = octaveKeyHeld[character == 'p' ? 1 : 0];
    // Read before the flag is set, and needed below because the store lock, also called held,
    // hides the flag inside its block.
    const bool repeat = held;
    held = true;
    int base;
    {
        const auto held = link.lockStore();
        if (!repeat)
            held->settings.shiftKeyOctave (character == 'p');
        base = held->settings.getSignedByte (SettingsBlock::keyOctave);
    }
    // Numbered as the note names number it: the base note 12 is "C1", so
    // octave 1; a base below note 0 lies in octave -1.
    const int octave = base >= 0 ? base / notesPerOctave : -((notesPerOctave - 1 - base) / notesPerOctave);
    keyStatusText = "Octave " + juce::String (octave);
    if (!repeat)
        link.postLinkEvent (LinkEvent::KeyOctaveChanged);
}

// Unlike the octave keys, no held flag is kept here, so each auto-repeat steps the velocity again.
void ComputerKeys::stepKeyboardVelocity (int character)
{
    if (character != 'u' && character != 'i')
        return;
    int velocity;
    {
        const auto held = link.lockStore();
        held->settings.stepKeyVelocity (character == 'i');
        velocity = held->settings.getSettingsByte (SettingsBlock::keyVelocity);
    }
    keyStatusText = "Note Velocity: " + juce::String (velocity);
    link.postLinkEvent (LinkEvent::KeyVelocityChanged);
}

// An empty isKeyDown counts every key as up, so all held notes stop and both octave keys are
// freed.
bool ComputerKeys::computerKeyReleased (const KeyIsDown& isKeyDown)
{
    bool playing;
    {
        const auto held = link.lockStore();
        playing = held->settings.isOptionOn (SettingsBlock::playNotesWithKeys);
    }
    if (!playing)
    {
        // Switched off while a key was held: nothing may keep sounding.
        releaseAllComputerNotes();
        return false;
    }

    keyStatusText.clear();
    // Only the keys that play are asked about.
    for (size_t k = 0; k < octaveKeyHeld.size(); ++k)
        if (octaveKeyHeld[k] && (isKeyDown == nullptr || !isKeyDown (octaveKeyCodes[k])))
            octaveKeyHeld[k] = false;
    bool released = false;
    for (int k = 0; k < numComputerNoteKeys; ++k)
    {
        auto& key = computerKeyNotes[(size_t)k];
        if (key.note < 0 || (isKeyDown != nullptr && isKeyDown (computerNoteKeyCodes[k])))
            continue;
        // The mark and the note-off both read key.note, so the key is reset only after them.
        keyNotesDown[(size_t)key.note] = 0;
        link.sendNoteOff (key.channel, key.note);
        key = {};
        released = true;
    }
    return released;
}

void ComputerKeys::releaseComputerNote (int note)
{
    if (note < lowestNote || note > highestNote)
        return;
    keyNotesDown[(size_t)note] = 0;
    // A note that no key holds still gets its note-off, on the current synth channel; a key that
    // started it supplies its own channel instead.
    int channel = link.shared.synthChannel;
    for (auto& key : computerKeyNotes)
        if (key.note == note)
        {
            channel = key.channel;
            key = {};
        }
    link.sendNoteOff (channel, note);
}

void ComputerKeys::releaseAllComputerNotes()
{
    // Forgets the held octave keys too, so the next o or p shifts even if its release was never
    // polled.
    octaveKeyHeld = {};
    for (auto& key : computerKeyNotes)
    {
        if (key.note < 0)
            continue;
        keyNotesDown[(size_t)key.note] = 0;
        link.sendNoteOff (key.channel, key.note);
        key = {};
    }
    // The first pass cleared the marks of the notes it stopped, so this one sends a note-off only
    // for marks that no key accounts for.
    for (int note = lowestNote; note <= highestNote; ++note)
        if (keyNotesDown[(size_t)note] != 0)
        {
            keyNotesDown[(size_t)note] = 0;
            link.sendNoteOff (link.shared.synthChannel, note);
        }
}

void ComputerKeys::setComputerKeyPlaying (bool on)
{
    {
        const auto held = link.lockStore();
        held->settings.setOption (SettingsBlock::playNotesWithKeys, on);
    }
    // Runs after the block above has let go of the store lock. Switching on sends nothing.
    if (!on)
        releaseAllComputerNotes();
}

// Judged by the keys' own records, not by keyNotesDown; a held octave key does not count.
bool ComputerKeys::anyNoteKeySounding() const noexcept
{
    for (const auto& key : computerKeyNotes)
        if (key.note >= 0)
            return true;
    return false;
}
