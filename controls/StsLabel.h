#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

// A one-line text label with an optional filled box and frame. A click
// strictly inside it (edges excluded) sends a change message.
class StsLabel : public juce::Component, public juce::ChangeBroadcaster
{
public:
    static constexpr int textOnly = 0;
    static constexpr int filledBox = 1;
    static constexpr int framedBox = 2;

    StsLabel();
    ~StsLabel() override;

    // White, centred, plain text.
    void setup (const juce::String& text, const juce::String& typefaceName, float fontHeight);
    // Repaints only when the text changes.
    void setText (const juce::String& newText);
    // Frame mode 2 with the two colours; the label becomes opaque.
    void setFrame (juce::uint32 boxColour, juce::uint32 frameColour);

    void paint (juce::Graphics& g) override;
    void mouseDown (const juce::MouseEvent& e) override;

    int frameMode = textOnly;
    float fontHeight = 12.0f;
    juce::uint32 textColour = 0xFFFFFFFF;
    juce::String typefaceName;
    juce::String text;
    int justification = juce::Justification::centred;
    int fontStyleFlags = juce::Font::plain;
    juce::uint32 boxColour = 0xFF000000;
    juce::uint32 frameColour = 0xFF9F9F9F;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (StsLabel)
};
