/*
 * Draws the overlay and asks for its closing. fitToParent sets the box origin, to which paint adds
 * its offsets. A click, Esc and the timer all end in sendChangeMessage; the panel never hides or
 * deletes itself.
 */
#include "editor/AboutPanel.h"

#include "controls/StsResor.h"

namespace
{
// The free height above the box is a third of what the box leaves.
constexpr int spaceAboveDivisor = 3;
} // namespace

AboutPanel::AboutPanel (const juce::String& version, int autoCloseMs) : versionText (version)
{
    backgroundImage = StsResor::loadImage ("about_background.png");
    insetImage = StsResor::loadImage ("about_inset.png");
    setWantsKeyboardFocus (true);
    if (autoCloseMs > 0)
    {
        autoClose = true;
        startTimer (autoCloseMs);
    }
}

AboutPanel::~AboutPanel()
{
    stopTimer();
}

void AboutPanel::fitToParent (int width, int height)
{
    boxX = (width - contentWidth) / 2;
    // A height of 760 leaves 300, so the box starts at 100; an area lower than the box gives 0,
    // keeping its top in view.
    boxY = juce::jmax (0, (height - contentHeight) / spaceAboveDivisor);
    setBounds (0, 0, width, height);
    // setAlwaysOnTop ignores an unchanged flag, so clearing it first makes the second call act on
    // a repeated fit.
    setAlwaysOnTop (false);
    setAlwaysOnTop (true);
    toFront (false);
}

juce::String AboutPanel::getVersionLine() const
{
    return "Version " + versionText + " " + dateText;
}

void AboutPanel::mouseDown (const juce::MouseEvent&)
{
    sendChangeMessage();
}

bool AboutPanel::keyPressed (const juce::KeyPress& key)
{
    if (key != juce::KeyPress::escapeKey)
        return false;
    sendChangeMessage();
    return true;
}

void AboutPanel::timerCallback()
{
    autoClose = false;
    stopTimer();
    sendChangeMessage();
}

void AboutPanel::paint (juce::Graphics& g)
{
    g.fillAll (juce::Colour (dimColour));

    // Images are drawn with the current colour's opacity, so an opaque one is set first.
    g.setColour (juce::Colours::black);
    g.drawImageAt (backgroundImage, boxX, boxY);

    g.setColour (juce::Colours::white);
    g.setFont (juce::Font ("Arial", versionFontHeight, juce::Font::plain));
    g.drawText (getVersionLine(), boxX + versionX, boxY + versionY, versionWidth, versionHeight,
                juce::Justification::centredLeft, true);

    g.drawImage (insetImage, boxX + insetX, boxY + insetY, insetWidth, insetHeight, 0, 0, insetImage.getWidth(),
                 insetImage.getHeight());
}
