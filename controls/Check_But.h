#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

// A small skinned check box that toggles on the press (any mouse button)
// and tells its owner with a change message; the owner reads isOn when the
// message arrives. The owner draws the caption from its own paint with
// drawCaption.
class Check_But : public juce::Component, public juce::ChangeBroadcaster
{
public:
    Check_But();
    ~Check_But() override;

    // White caption; bounds (20, y, width, 15) in the owner.
    void setup (const juce::String& caption, int y, int width, float captionFontHeight);

    // The caption beside the box, into the owner's graphics context.
    void drawCaption (juce::Graphics& ownerGraphics) const;

    void paint (juce::Graphics& g) override;
    void resized() override {}
    void mouseDown (const juce::MouseEvent& e) override;
    void mouseUp (const juce::MouseEvent& e) override;

    // Owners may set it directly: no repaint, no message.
    bool isOn = false;
    bool pressed = false;
    juce::String caption;
    juce::uint32 captionColour = 0xFF000000;
    float captionFontHeight = 14.0f;
    int captionWidth = 0;
    int captionHeight = 0;
    juce::Image onImage, offImage, pressedImage;

    static constexpr int boxX = 2, boxY = 2, boxWidth = 20, boxHeight = 11;
    static constexpr int ownerX = 20, rowHeight = 15;
    static constexpr int captionOffset = 30, captionBoxWidth = 300;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (Check_But)
};
