#pragma once

#include "controls/KeyOverlay.h"
#include "controls/PianoKey.h"
#include "controls/StsResor.h"

class MidiCntrState;

// The clickable keyboard of the keyboard strip: 65 keys (38 white, 27
// black) from the keyboard base note up, played with the mouse through the
// overlay that covers them. Every key still held stops its note when the pad
// is hidden or goes.
class PianoPad : public juce::Component
{
public:
    static constexpr int numKeys = 65;
    static constexpr int numWhiteKeys = 38;
    static constexpr int keysPerOctave = 12;
    static constexpr int whiteKeysPerOctave = 7;
    // Unzoomed place in the strip.
    static constexpr int stripX = 232, stripY = 20, padHeight = 151;

    explicit PianoPad (MidiCntrState* link);
    ~PianoPad() override;

    // Places the pad in the strip, the keys and the overlay at zoom z.
    void layoutKeys (float zoom);
    // Every held key stops its note.
    void releaseAllKeys();

    PianoKey& getKey (int index) { return *keys[index]; }
    KeyOverlay& getOverlay() { return *overlay; }
    float getZoom() const noexcept { return zoom; }

    // 0 white, 1 black; and for a black key its left edge in its octave.
    static int kindOf (int index) noexcept;
    static int valueOf (int index) noexcept;

    void paint (juce::Graphics& g) override;
    void visibilityChanged() override;

private:
    MidiCntrState* link;
    juce::SharedResourcePointer<StsResor> skin;
    juce::OwnedArray<PianoKey> keys;
    float zoom = 1.0f;
    std::unique_ptr<KeyOverlay> overlay;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PianoPad)
};
