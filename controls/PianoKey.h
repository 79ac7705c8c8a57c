#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

class MidiCntrState;
class StsResor;

// One key of the piano pad: draws itself up or down and sends its note. The
// key remembers the note and channel its note on went to and stops exactly
// that note, whatever the base note or the synth channel are by then.
class PianoKey : public juce::Component, public juce::ChangeBroadcaster, public juce::Timer
{
public:
    static constexpr int white = 0;
    static constexpr int black = 1;
    static constexpr int whiteWidth = 25, whiteHeight = 152;
    static constexpr int blackWidth = 16, blackHeight = 100;
    static constexpr int noNote = -1;
    static constexpr int showOnMs = 20;  // the key looks pressed this long after its note on
    static constexpr int showOffMs = 30; // and released this long after its note off

    PianoKey (MidiCntrState* link, const StsResor& skin, int index, int kind);
    ~PianoKey() override;

    // Plays the key: the keyboard velocity (settings byte 222) when it is 6
    // or more, else the velocity of the press height y (pad pixels). Nothing
    // while held, for a press below the key or for a note outside 0-127.
    void noteOn (int y);
    // Stops the note the key plays; nothing when it plays none.
    void noteOff();

    // The velocity rule: the deeper the press, the louder; noNote below the
    // key (y above 152).
    int velocityFromY (int y) const;
    static int velocityFromY (int kind, int y);

    bool isHeld() const noexcept { return held; }
    int getVelocity() const noexcept { return velocity; }
    int getKind() const noexcept { return kind; }
    int getIndex() const noexcept { return keyIndex; }
    // The note and channel sounding from this key (noNote when none).
    int getSoundingNote() const noexcept { return held ? sentNote : noNote; }
    int getSoundingChannel() const noexcept { return sentChannel; }

    void setZoom (float z) noexcept { zoom = z; }
    // Where the pad placed the key, and the left edge of its hit zone.
    juce::Rectangle<float> keyBounds;
    float hitLeftEdge = 0.0f;

    void paint (juce::Graphics& g) override;
    void timerCallback() override;

private:
    MidiCntrState* link;
    const StsResor& skin;
    bool held = false;
    float zoom = 1.0f;
    int kind;
    int keyIndex;
    int velocity = 0;
    int sentNote = noNote;
    int sentChannel = 0;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PianoKey)
};
