#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

class MidiCntrState;

// The note-velocity indicator of the keyboard strip: the keyboard velocity
// (settings byte 222) as a bar and a number; a drag on the bar sets it. It is
// the piano pad's fixed velocity and the velocity of the computer keys.
class VelIndClass : public juce::Component
{
public:
    static constexpr int minimum = 0, maximum = 127;
    // Unzoomed place in the strip.
    static constexpr int stripX = 35, stripY = 38, stripWidth = 70, stripHeight = 120;

    explicit VelIndClass (MidiCntrState* link);

    // Clamps to 0-127; a new value is shown and written to byte 222.
    void setVelocity (int velocity);
    int getVelocity() const noexcept { return velocity; }

    void setZoom (float z) noexcept { zoom = z; }
    float getZoom() const noexcept { return zoom; }
    bool isArmed() const noexcept { return armed; }

    void mouseDown (const juce::MouseEvent& e) override;
    void mouseDrag (const juce::MouseEvent& e) override;
    void paint (juce::Graphics& g) override;

private:
    MidiCntrState* link;
    bool armed = false;
    float zoom = 1.0f;
    int velocity = -1;
    juce::Image displayImage;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (VelIndClass)
};
