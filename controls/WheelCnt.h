#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

class MidiCntrState;

// The pitch wheel or the modulation wheel of the keyboard strip, drawn from
// a film strip. Moving it sends pitch bend or controller 1 on the synth
// channel (and to the host in the instrument build); the pitch wheel springs
// back to the centre when released, also when the strip goes mid-drag.
class WheelCnt : public juce::Component, public juce::ChangeBroadcaster
{
public:
    static constexpr int minimum = 0, maximum = 127;
    static constexpr int centre = 64;
    static constexpr int lastFrame = 34;
    static constexpr int framePitch = 54, frameWidth = 55, frameHeight = 200;
    static constexpr int unzoomedWidth = 31, unzoomedHeight = 112;

    WheelCnt (MidiCntrState* link, int initialValue, bool isPitchWheel);
    // A pitch-wheel drag still in progress sends the centre.
    ~WheelCnt() override;

    // Clamps to 0-127; an unchanged value sends and repaints nothing. With
    // send, the pitch wheel sends pitch bend value x 128 and the modulation
    // wheel controller 1.
    void setValue (int value, bool send);
    int getValue() const noexcept { return (int)value; }
    int getFrame() const noexcept { return frame; }
    bool isPitchWheel() const noexcept { return pitchWheel; }

    void setZoom (float z) noexcept { zoom = z; }
    void setUnzoomedBounds (juce::Rectangle<float> b) noexcept { unzoomedBounds = b; }
    juce::Rectangle<float> getUnzoomedBounds() const noexcept { return unzoomedBounds; }

    // Ends a drag the wheel will not see the end of (hidden, going): the
    // pitch wheel goes back to the centre.
    void cancelDrag();

    void mouseDown (const juce::MouseEvent& e) override;
    void mouseDrag (const juce::MouseEvent& e) override;
    void mouseUp (const juce::MouseEvent& e) override;
    void mouseWheelMove (const juce::MouseEvent& e, const juce::MouseWheelDetails& wheel) override;
    void paint (juce::Graphics& g) override;
    void resized() override {}

private:
    void send (int v);

    MidiCntrState* link;
    float zoom = 1.0f;
    float value = 0.0f;
    static constexpr float frameFactor = (float)lastFrame / (float)maximum;
    int frame = 0;
    bool pitchWheel;
    juce::Rectangle<float> unzoomedBounds;
    juce::Image filmStrip;
    int dragStartY = 0, dragStartValue = 0;
    bool dragging = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (WheelCnt)
};
