#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

// An on/off switch drawn as a small LED with its caption to the right (the
// banks panel's "Use Loaded Data"). A press on the LED or its gap toggles
// the state and sends a change message; the owner reads state then, and may
// set it directly (no message, no repaint) before showing the switch.
class SwitchLED : public juce::Component, public juce::ChangeBroadcaster
{
public:
    // Presses from here on to the right do nothing.
    static constexpr int hotWidth = 20;

    SwitchLED (const juce::String& caption, float fontHeight);
    ~SwitchLED() override;

    void mouseDown (const juce::MouseEvent& e) override;
    void paint (juce::Graphics& g) override;

    bool state = false;
    juce::Colour captionColour{0xfffefefe};

private:
    juce::String caption;
    float fontHeight;
    juce::Image ledImage; // off frame in columns 0-13, on frame in 14-27

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SwitchLED)
};
