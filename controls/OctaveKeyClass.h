#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

class MidiCntrState;

// The octave selector of the keyboard strip: a miniature keyboard of all 128
// notes on which the piano pad's 65-note window stands out; a click or drag
// picks the window's start, the keyboard base note (settings byte 221).
class OctaveKeyClass : public juce::Component, public juce::ChangeBroadcaster
{
public:
    static constexpr int window = 65; // the piano pad's keys
    static constexpr int highestBase = 72;
    // Unzoomed place in the strip, and the image.
    static constexpr int stripX = 55, stripY = 37, stripWidth = 269, stripHeight = 16;
    static constexpr int imageWidth = 269, imageHeight = 18;

    explicit OctaveKeyClass (MidiCntrState* link);

    // Snaps n to an octave start 0-72 and shows it; writes no settings.
    void setBaseNote (int n);
    int getBaseNote() const noexcept { return baseNote; }

    // The note of the white key under x (unscaled image pixels), and the x
    // where a note's key begins.
    static int noteFromX (float x);
    static int xFromNote (int note);

    // Its own scale (the strip's zoom times 0.5 or 0.7).
    void setZoom (float z) noexcept { zoom = z; }
    float getZoom() const noexcept { return zoom; }

    void mouseDown (const juce::MouseEvent& e) override;
    void mouseDrag (const juce::MouseEvent& e) override;
    void paint (juce::Graphics& g) override;

private:
    void pick (const juce::MouseEvent& e);

    MidiCntrState* link;
    float zoom = 1.0f;
    int baseNote = 0;
    juce::Image keyboardImage;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (OctaveKeyClass)
};
