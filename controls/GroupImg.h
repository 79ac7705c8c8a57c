#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

// An overlay panel of the page's group zoom: filled with one colour (the
// dimming panels) or, with colour 0, showing a copy of a picture (the
// snapshot of a group before it is enlarged). It can hide itself after a
// time and reports a click with a change message. While hidden it is parked
// at (-100, -100) with size 2 x 2.
class GroupImg : public juce::Component, public juce::ChangeBroadcaster, public juce::Timer
{
public:
    explicit GroupImg (juce::uint32 colour);
    ~GroupImg() override;

    // Shows a copy of the picture, unscaled, in the rectangle.
    void showSnapshot (juce::Rectangle<int> area, const juce::Image& picture);
    // Shows the panel in front of its siblings; hides it again after the
    // time when that is above 0.
    void showOnTop (int milliseconds);
    void hideOffscreen();

    bool isShown() const noexcept { return shown; }
    juce::uint32 getColour() const noexcept { return colour; }
    const juce::Image& getImage() const noexcept { return image; }

    void paint (juce::Graphics& g) override;
    void mouseDown (const juce::MouseEvent& e) override;
    // The one-shot hide that showOnTop starts.
    void timerCallback() override;

    static constexpr int parkedPosition = -100, parkedSize = 2;

private:
    bool shown = false;
    const juce::uint32 colour; // 0: image mode
    juce::Image image;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (GroupImg)
};
