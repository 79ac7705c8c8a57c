/*
 * Fills its bounds with one colour and draws a single line of text on top, reading the public
 * fields afresh at each paint.
 */
#include "controls/SimpleLabel.h"

namespace
{
constexpr int defaultWidth = 100;
}

SimpleLabel::SimpleLabel (float height, juce::uint32 background, int style, int justify)
    : backgroundColour (background), fontHeight (height), fontStyle (style), justification (justify)
{
    setSize (defaultWidth, textBoxHeight);
}

SimpleLabel::~SimpleLabel() = default;

void SimpleLabel::paint (juce::Graphics& g)
{
    g.fillAll (juce::Colour (backgroundColour));
    if (text.isEmpty())
        return;
    g.setColour (juce::Colour (textColour));
    g.setFont (juce::Font ("Arial", fontHeight, fontStyle));
    // Vertical justification works within the 20-pixel text box, however tall the label is.
    g.drawText (text, 0, 0, getWidth(), textBoxHeight, juce::Justification (justification), true);
}
