/*
 * Draws a two-state LED with its caption and flips the state on a press near the LED. Mouse input
 * changes state, and paint uses it to choose the image half.
 */
#include "controls/SwitchLED.h"

#include "controls/StsResor.h"

namespace
{
constexpr int ledWidth = 14;
constexpr int ledHeight = 9;
// The on frame is taken from one column right of its start; the image's
// edge cuts it to 13 columns.
constexpr int onSourceX = 15;
constexpr int ledY = 5;
constexpr int ledCaptionX = 20;
constexpr int ledCaptionWidth = 140;
constexpr int ledCaptionHeight = 18;
} // namespace

SwitchLED::SwitchLED (const juce::String& text, float height) : caption (text), fontHeight (height)
{
    ledImage = StsResor::loadImage ("skin_switch_led.png");
    // Starting bounds; the caption box reaches x 160, so long captions need more width.
    setBounds (54, 21, 100, 15);
}

SwitchLED::~SwitchLED() = default;

void SwitchLED::mouseDown (const juce::MouseEvent& e)
{
    if (e.x >= hotWidth)
        return;
    state = !state;
    // Change messages arrive asynchronously, so listeners see the new state, and quick presses may
    // merge into one message.
    sendChangeMessage();
    repaint();
}

void SwitchLED::paint (juce::Graphics& g)
{
    g.setColour (juce::Colours::black);
    g.drawImage (ledImage, 0, ledY, ledWidth, ledHeight, state ? onSourceX : 0, 0, ledWidth, ledHeight);
    g.setColour (captionColour);
    g.setFont (juce::Font ("Arial", fontHeight, juce::Font::plain));
    g.drawText (caption, ledCaptionX, 0, ledCaptionWidth, ledCaptionHeight, juce::Justification::centredLeft, true);
}
