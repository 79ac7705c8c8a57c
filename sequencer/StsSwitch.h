#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

class VorlixAudioProcessor;

// The sequencer window's SEQUENCER PLAY switch (parameter 1002). It draws
// the on or off frame of a two-frame image from the value the link holds,
// and a press sends the other value through the processor, which reports,
// stores and sends it and posts the link event on which the editor repaints
// the switch.
class StsSwitch : public juce::Component
{
public:
    // The switch image: 56 x 20, the off frame from x 0, the on frame from
    // x 29; each is drawn 28 x 20 at (0, 0), cut to the image.
    static constexpr int frameWidth = 28, frameHeight = 20;
    static constexpr int offFrameX = 0, onFrameX = 29;

    explicit StsSwitch (VorlixAudioProcessor* processor);
    ~StsSwitch() override;

    // SEQUENCER PLAY as the link holds it: 0 or 1.
    int getValue() const;

    void paint (juce::Graphics& g) override;
    void mouseDown (const juce::MouseEvent& e) override;

private:
    VorlixAudioProcessor* processor;
    juce::Image switchImage;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (StsSwitch)
};
