/*
 * A press flips isOn and sends the change message, and the release only ends the pressed look.
 * Paint lets the pressed image win over isOn, so the new state shows once the button is up. The
 * caption is drawn by the owner, which calls setup first and then drawCaption from its own paint.
 */
#include "controls/Check_But.h"

#include "controls/StsResor.h"

Check_But::Check_But()
{
    onImage = StsResor::loadImage ("skin_check_on.png");
    offImage = StsResor::loadImage ("skin_check_off.png");
    pressedImage = StsResor::loadImage ("skin_check_pressed.png");
}

Check_But::~Check_But() = default;

void Check_But::setup (const juce::String& text, int y, int width, float fontHeight)
{
    captionColour = 0xFFFFFFFF;
    caption = text;
    captionWidth = width;
    captionHeight = rowHeight;
    captionFontHeight = fontHeight;
    setBounds (ownerX, y, width, rowHeight);
}

void Check_But::drawCaption (juce::Graphics& g) const
{
    g.setColour (juce::Colour (captionColour));
    g.setFont (juce::Font ("Arial", captionFontHeight, juce::Font::plain));
    // getX and getY count from the owner's corner, matching its graphics context: with ownerX 20
    // the text starts at x 50.
    g.drawText (caption, getX() + captionOffset, getY(), captionBoxWidth, rowHeight, juce::Justification::centredLeft,
                true);
}

void Check_But::paint (juce::Graphics& g)
{
    const auto& image = pressed ? pressedImage : (isOn ? onImage : offImage);
    if (!image.isValid())
        return;
    g.setColour (juce::Colours::black);
    g.drawImage (image, boxX, boxY, boxWidth, boxHeight, 0, 0, image.getWidth(), image.getHeight());
}

void Check_But::mouseDown (const juce::MouseEvent&)
{
    pressed = true;
    isOn = !isOn;
    repaint();
    sendChangeMessage();
}

void Check_But::mouseUp (const juce::MouseEvent&)
{
    pressed = false;
    repaint();
}
