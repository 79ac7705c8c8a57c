/*
 * Switches a panel between a parked, invisible state and a shown one, with shown deciding whether
 * paint draws at all. The colour given at construction fixes the mode for life: any value but 0
 * fills the panel, and 0 draws the stored image.
 */
#include "controls/GroupImg.h"

GroupImg::GroupImg (juce::uint32 fillColour) : colour (fillColour)
{
    setBounds (parkedPosition, parkedPosition, parkedSize, parkedSize);
}

GroupImg::~GroupImg()
{
    stopTimer();
}

void GroupImg::showSnapshot (juce::Rectangle<int> area, const juce::Image& picture)
{
    setBounds (area);
    // An empty rectangle keeps no picture: an image needs a size.
    image = {};
    if (!area.isEmpty())
    {
        image = juce::Image (juce::Image::ARGB, area.getWidth(), area.getHeight(), true);
        juce::Graphics g (image);
        // Without a valid picture the image stays fully transparent.
        if (picture.isValid())
            g.drawImageAt (picture, 0, 0);
    }
    shown = true;
    setVisible (true);
    setBounds (area);
}

// Leaves the bounds alone, so a parked panel has to be placed before this call to be seen.
void GroupImg::showOnTop (int milliseconds)
{
    shown = true;
    setVisible (true);
    setAlwaysOnTop (true);
    // Raises the panel without taking the keyboard focus.
    toFront (false);
    if (milliseconds > 0)
        startTimer (milliseconds);
}

void GroupImg::hideOffscreen()
{
    shown = false;
    setVisible (false);
    setBounds (parkedPosition, parkedPosition, parkedSize, parkedSize);
}

void GroupImg::timerCallback()
{
    hideOffscreen();
    stopTimer(); // one hide per showOnTop
}

void GroupImg::mouseDown (const juce::MouseEvent&)
{
    sendChangeMessage();
}

void GroupImg::paint (juce::Graphics& g)
{
    if (!shown)
        return;
    if (colour != 0)
        g.fillAll (juce::Colour (colour));
    else if (image.isValid())
        g.drawImageAt (image, 0, 0);
}
