/*
 * Draws the close glyph and passes window actions to the listeners. A release records its tool and
 * goes through notifyTool, the same path a window's content can call directly.
 */
#include "controls/WinMovCan.h"

#include "controls/StsResor.h"

WinMovCan::WinMovCan()
{
    toolImage = StsResor::loadImage ("skin_window_tools.png");
    setSize (stripWidth, stripHeight);
}

WinMovCan::~WinMovCan() = default;

void WinMovCan::addListener (winToolListener* listener)
{
    listeners.add (listener);
}

void WinMovCan::notifyTool (int toolCode)
{
    listeners.call ([this, toolCode] (winToolListener& l) { l.winToolClicked (this, toolCode); });
}

void WinMovCan::paint (juce::Graphics& g)
{
    // Only the close glyph; the lower half stays transparent but is part of
    // the button.
    if (toolImage.isValid())
    {
        g.setColour (juce::Colours::black);
        g.drawImage (toolImage, 0, 0, glyphWidth, glyphHeight, glyphX, 0, glyphWidth, glyphHeight);
    }
}

void WinMovCan::mouseDown (const juce::MouseEvent&)
{
    pressedTool = closeTool;
}

void WinMovCan::mouseUp (const juce::MouseEvent&)
{
    // Stored before notifying, because a listener may delete the strip; nothing here may touch a
    // member afterwards.
    releasedTool = closeTool;
    notifyTool (closeTool);
}
