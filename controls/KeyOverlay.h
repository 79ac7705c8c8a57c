#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

class PianoKey;

// A transparent layer over all keys of the piano pad: it receives every
// mouse event of the pad and decides which key is meant. Sliding across the
// keys releases each key before the next one sounds.
class KeyOverlay : public juce::Component
{
public:
    KeyOverlay();

    // The key under a point in pad pixels, -1 for none. Near the top (the
    // height of the black keys) the black keys win, and so does the strip
    // of 2 x zoom pixels right of each black key.
    int keyAt (int x, int y) const;

    void mouseDown (const juce::MouseEvent& e) override;
    void mouseDrag (const juce::MouseEvent& e) override;
    void mouseUp (const juce::MouseEvent& e) override;

    juce::Array<PianoKey*> keys; // the pad's keys, not owned
    int keyCount = 0;            // 0 until the first layout
    int heldIndex = -1;          // the key a slide holds, -1 for none

private:
    bool isKey (int k) const noexcept { return k >= 0 && k < keyCount && k < keys.size(); }

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (KeyOverlay)
};
