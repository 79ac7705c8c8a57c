#pragma once

#include <array>
#include <functional>
#include <juce_core/juce_core.h>

class MidiCntrState;

// Computer-key playing: with "Play Notes Using Computer Keys" on (settings
// byte 220), Shift plus a letter plays the synthesizer like a small piano
// (z s x d c v g b h n j m from the keyboard base note up), o and p move
// the base by an octave, u and i step the velocity, '@' silences all 128
// notes. The synth link owns it (MidiCntrState::computerKeys) and sends its
// notes; the settings bytes are read and written under the link's store
// lock. Message thread only. statusText says what the last key did.
//
// Each note key remembers the note it started and stops exactly that one,
// so an octave change while a key is held leaves nothing sounding.
class ComputerKeys
{
public:
    static constexpr int numComputerNoteKeys = 12;
    // The key codes of the note keys, semitone 0 to 11.
    static constexpr int computerNoteKeyCodes[numComputerNoteKeys] = {'Z', 'S', 'X', 'D', 'C', 'V',
                                                                      'G', 'B', 'H', 'N', 'J', 'M'};
    static constexpr int allNotesOffCharacter = '@';
    static constexpr int numNotes = 128;

    // Whether a key (by its key code, letters upper-case) is held now.
    using KeyIsDown = std::function<bool (int keyCode)>;

    explicit ComputerKeys (MidiCntrState& owner) noexcept : link (owner) {}

    ComputerKeys (const ComputerKeys&) = delete;
    ComputerKeys& operator= (const ComputerKeys&) = delete;

    // One character (key code + 32 of the upper-case letter): plays, shifts,
    // steps or silences. False for a character that is not in the map.
    bool computerKeyPressed (int character);
    // Note base + semitone at the keyboard velocity on the synth channel.
    // False (nothing sent) above 127, below 0, or while it sounds already.
    bool playComputerNote (int semitone);
    // 'o' down, 'p' up an octave within the limits; status and
    // KeyOctaveChanged even when the limit left the base where it was. The
    // auto-repeat of a held key only shows the status again.
    void shiftKeyboardOctave (int character);
    // 'u' down, 'i' up 5 within the limits; status and KeyVelocityChanged
    // even when unchanged.
    void stepKeyboardVelocity (int character);
    // The release poll, run on every key state change: every note key that
    // isKeyDown reports up stops the note it started (true when one did),
    // an octave key reported up may shift again. Only keys that play (a
    // note key holding its note, an octave key held) are asked about.
    // With computer-key playing off it is false, and whatever still sounds
    // from a computer key stops.
    bool computerKeyReleased (const KeyIsDown& isKeyDown);
    // Stops one note (0-127) and forgets the key that started it.
    void releaseComputerNote (int note);
    // Stops every note a computer key started (focus lost, window gone).
    void releaseAllComputerNotes();
    // Writes settings byte 220; switching off stops what still sounds.
    void setComputerKeyPlaying (bool on);

    // What the last key did, for the status line; the editor clears it
    // before it hands on the next key.
    const juce::String& statusText() const noexcept { return keyStatusText; }
    void clearStatusText() { keyStatusText.clear(); }
    // Whether a note key holds the note it started.
    bool anyNoteKeySounding() const noexcept;
    // The notes the keys hold down (the at sign lets them all go).
    const std::array<juce::uint8, numNotes>& notesDown() const noexcept { return keyNotesDown; }

private:
    // What each note key started: note -1 while it plays none.
    struct ComputerKeyNote
    {
        int note = -1;
        int channel = 0;
        int velocity = 0;
    };

    static juce::String playingText (const ComputerKeyNote& key);

    MidiCntrState& link;
    std::array<ComputerKeyNote, numComputerNoteKeys> computerKeyNotes{};
    // The octave keys (O, P) held since their press, until the release poll
    // finds them up.
    static constexpr int octaveKeyCodes[2] = {'O', 'P'};
    std::array<bool, 2> octaveKeyHeld{};
    juce::String keyStatusText;
    std::array<juce::uint8, numNotes> keyNotesDown{};
};

// "C5" for note 60, "C0" for 0: the note names of computer-key playing.
juce::String noteNameWithOctave (int note);
