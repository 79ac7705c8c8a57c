/*
 * Draws the library window's skinned button and passes a press, or the mouse entering or leaving,
 * to its listeners with the button and its id. A press goes through performClick, so a click made
 * by code takes the same path. A listener may delete the button during the call, so nothing here
 * touches a member after the listeners were called.
 */
#include "library/LibBut.h"

#include "controls/StsResor.h"

namespace
{
constexpr int initialWidth = 60, initialHeight = 40;
constexpr int bodySourceWidth = 200, capSourceWidth = 10, sourceHeight = 48;
} // namespace

LibBut::LibBut (const juce::String& text, int id, float height) : caption (text), buttonId (id), fontHeight (height)
{
    bodyImage = StsResor::loadImage ("skin_lib_button.png");
    capImage = StsResor::loadImage ("skin_lib_button_cap.png");
    setSize (initialWidth, initialHeight);
}

LibBut::~LibBut() = default;

void LibBut::addListener (LibButListener* listener)
{
    listeners.add (listener);
}

bool LibBut::performClick()
{
    return listeners.call ([this] (LibButListener& l) { l.libButClicked (this, buttonId); });
}

void LibBut::paint (juce::Graphics& g)
{
    const auto w = getWidth(), h = getHeight();
    // The plate keeps its 24 pixel height and is centred in the component: a button 34 high gives
    // d = 5. The cap is drawn second, over the right end.
    const auto d = (h - plateHeight) / 2;
    g.drawImage (bodyImage, 0, d, plateWidth, plateHeight, 0, 0, bodySourceWidth, sourceHeight);
    g.drawImage (capImage, w - capWidth, d, capWidth, plateHeight, 0, 0, capSourceWidth, sourceHeight);
    if (caption.isNotEmpty())
    {
        g.setColour (juce::Colour (captionColour));
        g.setFont (juce::Font ("Arial", fontHeight, juce::Font::plain));
        g.drawText (caption, 0, 0, w, h, juce::Justification::centred, true);
    }
}

void LibBut::mouseDown (const juce::MouseEvent&)
{
    performClick();
}

void LibBut::mouseEnter (const juce::MouseEvent&)
{
    listeners.call ([this] (LibButListener& l) { l.libButEntered (this, buttonId); });
}

void LibBut::mouseExit (const juce::MouseEvent&)
{
    listeners.call ([this] (LibButListener& l) { l.libButExited (this, buttonId); });
}
