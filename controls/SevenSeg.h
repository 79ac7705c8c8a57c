#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

class VorlixAudioProcessor;

// The current bank and program in seven-segment glyphs: one bank glyph (1-9,
// A-G; user and factory banks alike) and two program digits, "A07". It reads
// the link's current bank and program at every paint; its owner repaints it
// when they change. Every press sends a change message (the editor toggles
// the banks panel).
class SevenSeg : public juce::Component, public juce::ChangeBroadcaster
{
public:
    // The processor is not owned.
    explicit SevenSeg (VorlixAudioProcessor& processor);
    ~SevenSeg() override;

    // Glyph of the strip for a bank's symbol: 1-9 for the digits, 10-16 for
    // A-G.
    static int bankGlyph (int bank) noexcept;

    void mouseDown (const juce::MouseEvent& e) override;
    void mouseUp (const juce::MouseEvent& e) override;
    void mouseWheelMove (const juce::MouseEvent& e, const juce::MouseWheelDetails& wheel) override;
    void paint (juce::Graphics& g) override;
    void resized() override;

    float zoom = 1.0f; // set by the owner with the bounds

private:
    void drawGlyph (juce::Graphics& g, int glyph, int x) const;

    VorlixAudioProcessor& processor;
    juce::Image glyphStrip; // 17 glyphs of 24 x 33 at a 35-px pitch
    juce::Image background;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SevenSeg)
};
