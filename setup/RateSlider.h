#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

// The latency panel's bar of 0 to 1000 ms: a minus button in its left 18
// pixels and a plus button in its right 18, each stepping the value by 1
// every 100 ms while held, and a 164-pixel track between them that is
// dragged. Every change made by the mouse or a held button sends a change
// message, also when the value stays (a held button at its end).
class RateSlider : public juce::Component, public juce::ChangeBroadcaster, public juce::Timer
{
public:
    RateSlider();
    ~RateSlider() override;

    // A whole number within 0..maximum; with notify, a change message.
    void setValue (float newValue, bool notify);
    float getValue() const noexcept { return value; }

    void mouseDown (const juce::MouseEvent& e) override;
    void mouseDrag (const juce::MouseEvent& e) override;
    void mouseUp (const juce::MouseEvent& e) override;
    void mouseDoubleClick (const juce::MouseEvent&) override {}
    void mouseWheelMove (const juce::MouseEvent&, const juce::MouseWheelDetails&) override {}
    void paint (juce::Graphics& g) override;
    void resized() override {}
    void timerCallback() override;

    static constexpr int buttonWidth = 18;
    static constexpr int trackWidth = 164;
    static constexpr int barWidth = 200, barHeight = 18;
    static constexpr int repeatMs = 100;

    bool minusHeld = false;
    bool plusHeld = false;
    bool dragging = false;
    float value = 0.0f;
    float maximum = 1000.0f;
    double scale = trackWidth / 1000.0; // pixels per millisecond
    int step = 0;
    juce::Image barImage;
    juce::Image pressedImage;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (RateSlider)
};
