/*
 * Draws a captioned button from a stretched face image and reports a click when a press is
 * released inside it. setButtonBounds chooses the image for the height and resets the caption's
 * look; paint builds the face from that image and the current size. The mouse handlers keep the
 * pressed and hovered flags that paint reads, and listeners receive the button itself along with
 * its id.
 */
#include "controls/StsBut.h"

#include "controls/StsResor.h"

namespace
{
constexpr juce::uint32 stsButHoverVeil = 0x11000000;
constexpr juce::uint32 stsButPressedVeil = 0x22000000;
constexpr int stsButMiddleSliceX = 2, stsButMiddleSliceWidth = 10; // stretched over wide buttons
} // namespace

StsBut::StsBut (const juce::String& text, int id) : caption (text), buttonId (id) {}

StsBut::~StsBut() = default;

// Takes the smallest image that is at least as tall as asked, so 17 gets the 18 image. Above 20
// the last one serves for every height: a 24-pixel button stretches the 22 image.
juce::Image StsBut::imageForHeight (int height)
{
    if (height <= 16)
        return StsResor::loadImage ("skin_button_16.png");
    if (height <= 18)
        return StsResor::loadImage ("skin_button_18.png");
    if (height <= 20)
        return StsResor::loadImage ("skin_button_20.png");
    return StsResor::loadImage ("skin_button_22.png");
}

void StsBut::setButtonBounds (int x, int y, int width, int height, bool apply)
{
    storedX = x;
    storedY = y;
    storedWidth = width;
    storedHeight = height;
    // Kept apart from the live height, which may change through setBounds; paint compares the two.
    referenceHeight = height;
    background = imageForHeight (height);
    // Colours and font height go back to their defaults on each call, so an owner's own choices
    // must be set afterwards.
    textColour = 0xFF000000;
    pressedTextColour = 0xFFFFFFFF;
    fontHeight = defaultFontHeight;
    // Without apply the new bounds are only recorded; a later setButtonPosition uses the recorded
    // size.
    if (apply)
        setBounds (x, y, width, height);
}

void StsBut::setButtonPosition (int x, int y)
{
    storedX = x;
    storedY = y;
    setBounds (x, y, storedWidth, storedHeight);
}

void StsBut::addListener (stsbutListener* listener)
{
    listeners.add (listener);
}

void StsBut::paint (juce::Graphics& g)
{
    const auto w = getWidth(), h = getHeight();
    if (w <= 0 || h <= 0)
        return;

    g.setColour (juce::Colours::black); // images at full opacity
    if (background.isValid())
    {
        // Half the height change since setButtonBounds: 18 grown to 24 moves the image down by 3,
        // and an unchanged height gives 0.
        const auto dy = (int)((float)(h - referenceHeight) * 0.5f);
        const auto imgH = background.getHeight();
        if (w < faceImageWidth)
        {
            // Too narrow for stretching, so the face's left part is copied at its own width and
            // the right cap below closes the end.
            g.drawImage (background, 0, dy, w, h, 0, 0, w, imgH);
        }
        else
        {
            // The slice fills the whole width first; the caps drawn next cover its ends and keep
            // the edges unstretched.
            g.drawImage (background, 0, dy, w, h, stsButMiddleSliceX, 0, stsButMiddleSliceWidth, imgH);
            g.drawImage (background, 0, dy, capWidth, h, 0, 0, capWidth, imgH);
        }
        g.drawImage (background, w - capWidth, dy, capWidth, h, faceImageWidth - capWidth, 0, capWidth, imgH);
    }

    // The veils go over the face but under the caption, and add up when both flags are set.
    if (isHovered)
        g.fillAll (juce::Colour (stsButHoverVeil));
    if (isPressed)
        g.fillAll (juce::Colour (stsButPressedVeil));

    g.setFont (juce::Font ("Arial", fontHeight, juce::Font::plain));
    g.setColour (juce::Colour (isPressed ? pressedTextColour : textColour));
    g.drawText (caption, 0, 0, w, h, juce::Justification::centred, false);
}

void StsBut::mouseDown (const juce::MouseEvent&)
{
    // Nothing is reported on the press; listeners hear of the release alone.
    isPressed = true;
    repaint();
}

void StsBut::mouseUp (const juce::MouseEvent& e)
{
    // A release counts only after a press on this button, and the flag is cleared at once so that
    // one press gives at most one click.
    if (!isPressed)
        return;
    isPressed = false;
    repaint(); // the pressed look ends here, inside or out

    // Tested against the current size, edges included. Moving off the button before letting go
    // drops the click.
    const auto inside = e.position.x >= 0.0f && e.position.x <= (float)getWidth() && e.position.y >= 0.0f &&
                        e.position.y <= (float)getHeight();
    if (!inside)
        return;

    // A listener may delete this button (CANCEL closing its panel): nothing
    // of it is touched after the call.
    listeners.call ([this] (stsbutListener& l) { l.stsbutClicked (this, buttonId); });
}

void StsBut::mouseEnter (const juce::MouseEvent&)
{
    isHovered = true;
    repaint();
}

void StsBut::mouseExit (const juce::MouseEvent&)
{
    isHovered = false;
    repaint();
}
