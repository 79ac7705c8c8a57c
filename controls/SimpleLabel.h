#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

// A one-line text on a solid background, lighter than a juce::Label: no
// editing, no listeners, no mouse. The text sits in the top 20 pixels and
// ends in an ellipsis when it does not fit. Owners assign text and text
// colour and then repaint.
class SimpleLabel : public juce::Component
{
public:
    SimpleLabel (float fontHeight, juce::uint32 backgroundColour, int fontStyle, int justification);
    ~SimpleLabel() override;

    void paint (juce::Graphics& g) override;
    void resized() override {}

    juce::uint32 backgroundColour;
    juce::uint32 textColour = 0xFFFFFFFF;
    float fontHeight;
    int fontStyle;     // juce::Font style flags
    int justification; // juce::Justification flags
    juce::String text;

    static constexpr int textBoxHeight = 20;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SimpleLabel)
};
