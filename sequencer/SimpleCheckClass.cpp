/*
 * Keeps one checked flag, which both a press and setChecked can change. Only the press calls the
 * listeners; setChecked just repaints, so an owner can set the state without getting a
 * checkToggled back.
 */
#include "sequencer/SimpleCheckClass.h"

#include "controls/StsResor.h"

namespace
{
constexpr int captionX = 24, captionY = 2, captionWidth = 200, captionHeight = 20;
} // namespace

SimpleCheckClass::SimpleCheckClass (const juce::String& text, float height, bool isChecked)
    : caption (text), fontHeight (height), checked (isChecked)
{
    tickImage = StsResor::loadImage ("skin_seq_tick.png");
}

SimpleCheckClass::~SimpleCheckClass() = default;

void SimpleCheckClass::addListener (SimpleCheckListener* listener)
{
    listeners.add (listener);
}

void SimpleCheckClass::setChecked (bool shouldBeChecked)
{
    if (shouldBeChecked == checked)
        return;
    checked = shouldBeChecked;
    repaint();
}

void SimpleCheckClass::paint (juce::Graphics& g)
{
    g.fillAll (juce::Colour (backgroundColour));
    if (tickImage.isValid())
    {
        // The checked frame starts 12 pixels into a 22-pixel image: drawn as
        // far as the image reaches, never stretched.
        const int sourceX = checked ? checkedFrameX : uncheckedFrameX;
        // With a 22-pixel image the checked frame has 22 - 12 = 10 columns left, so it is drawn 10
        // wide, while the unchecked one gets the full 11.
        const int width = juce::jmin (tickWidth, tickImage.getWidth() - sourceX);
        g.setColour (juce::Colours::black);
        if (width > 0)
            g.drawImage (tickImage, tickX, tickY, width, tickHeight, sourceX, 0, width, tickHeight);
    }
    g.setColour (juce::Colours::white);
    g.setFont (juce::Font ("Arial", fontHeight, juce::Font::plain));
    g.drawText (caption, captionX, captionY, captionWidth, captionHeight, juce::Justification::centredLeft, true);
}

void SimpleCheckClass::mouseDown (const juce::MouseEvent&)
{
    checked = !checked;
    // The flag is flipped before the call, so listeners that ask isChecked already see the new
    // state. The repaint depends on the call's result.
    if (listeners.call ([this] (SimpleCheckListener& l) { l.checkToggled (checked); }))
        repaint();
}
