/*
 * Draws a push button in one of three looks and turns mouse events into listener calls.
 * setButtonBounds comes first, since it picks the image and text settings that paint relies on.
 * The mouse handlers change the pressed and hover flags and repaint; paint then hands over to the
 * method for the style. The on state is separate from these flags and comes from the owner alone.
 */
#include "controls/StBut.h"

#include "controls/StsBut.h"

namespace
{
// The veils are black at alpha 17 and 34 of 255. Both are laid on when the button is held with the
// pointer over it.
constexpr juce::uint32 hoverVeil = 0x11000000;
constexpr juce::uint32 pressedVeil = 0x22000000;
constexpr juce::uint32 flatOnFill = 0xFF424DCC;
constexpr juce::uint32 flatOffFill = 0xFF1C1F1D;
constexpr juce::uint32 flatFrame = 0xFFAAAAAA;
constexpr float imageTextHeight = 12.0f;
constexpr float flatTextHeight = 11.0f;
constexpr float bevelCorner = 4.0f;
constexpr int faceImageWidth = 100, capWidth = 2, middleSliceX = 2, middleSliceWidth = 10;
} // namespace

StBut::StBut (const juce::String& text, int buttonId, int buttonStyle)
    : caption (text), id (buttonId), style (buttonStyle)
{
}

StBut::~StBut() = default;

void StBut::setButtonBounds (int x, int y, int width, int height)
{
    storedX = x;
    storedY = y;
    storedWidth = width;
    storedHeight = height;
    // Later resizes through setBounds leave this alone, so painting can tell how far the height
    // has moved from it.
    imageHeightReference = height;
    if (style == flatStyle)
    {
        textHeight = flatTextHeight;
    }
    else
    {
        buttonImage = StsBut::imageForHeight (height);
        if (style == imageStyle)
        {
            // These replace what the owner set before, so an owner's own colours for this style
            // must be assigned after this call.
            textColour = 0xFF000000;
            pressedTextColour = 0xFFFFFFFF;
            textHeight = imageTextHeight;
        }
    }
    setBounds (x, y, width, height);
}

void StBut::setPosition (int x, int y)
{
    storedX = x;
    storedY = y;
    // Before the first setButtonBounds the stored size is 0 x 0, and the button would be placed
    // but not drawn.
    setBounds (x, y, storedWidth, storedHeight);
}

void StBut::setToggleState (bool shouldBeOn)
{
    if (style == imageStyle || shouldBeOn == on)
        return;
    on = shouldBeOn;
    repaint();
}

void StBut::addListener (StButListener* listener)
{
    listeners.add (listener);
}

void StBut::paint (juce::Graphics& g)
{
    const auto w = getWidth(), h = getHeight();
    if (w <= 0 || h <= 0)
        return;
    if (style == imageStyle)
        paintImageStyle (g, w, h);
    else if (style == flatStyle)
        paintFlatStyle (g, w, h);
    else
        paintBevelStyle (g, w, h);
}

void StBut::paintImageStyle (juce::Graphics& g, int w, int h)
{
    g.setColour (juce::Colours::black);
    if (buttonImage.isValid())
    {
        // Only the top half of the face image is drawn, stretched.
        const auto s = buttonImage.getHeight() / 2;
        // Zero while the height is the one given to setButtonBounds. A height of 24 against a
        // reference of 18 shifts the image down by (24 - 18) / 2 = 3.
        const auto dy = (int)((float)(h - imageHeightReference) * 0.5f);
        if (w < faceImageWidth)
        {
            // A narrow button takes the left part of the face unscaled across. At 60 wide it
            // copies columns 0-59, and the right cap from columns 98-99 is then laid over its last
            // two.
            g.drawImage (buttonImage, 0, dy, w, h, 0, 0, w, s);
        }
        else
        {
            // From 100 pixels up, ten columns are stretched over the full width first and the caps
            // drawn over the ends, so the edges keep their two-pixel width. The order matters: the
            // stretched slice would cover the caps.
            g.drawImage (buttonImage, 0, dy, w, h, middleSliceX, 0, middleSliceWidth, s);
            g.drawImage (buttonImage, 0, dy, capWidth, h, 0, 0, capWidth, s);
        }
        g.drawImage (buttonImage, w - capWidth, dy, capWidth, h, faceImageWidth - capWidth, 0, capWidth, s);
    }
    if (hover)
        g.fillAll (juce::Colour (hoverVeil));
    if (pressed)
        g.fillAll (juce::Colour (pressedVeil));

    // The caption comes after the veils, so they do not darken it.
    g.setFont (juce::Font ("Arial", textHeight, juce::Font::plain));
    g.setColour (juce::Colour (pressed ? pressedTextColour : textColour));
    g.drawText (caption, 0, 0, w, h, juce::Justification::centred, false);
}

void StBut::paintFlatStyle (juce::Graphics& g, int w, int h)
{
    g.setFont (juce::Font ("Arial", textHeight, juce::Font::plain));
    // The fill follows the on state alone; this style shows neither a press nor a hover.
    g.setColour (juce::Colour (on ? flatOnFill : flatOffFill));
    g.fillRect (0, 0, w, h);
    g.setColour (juce::Colour (flatFrame));
    g.drawRect (0.0f, 0.0f, (float)w, (float)h, 1.0f);
    g.setColour (juce::Colours::white);
    g.drawText (caption, 1, 1, w, h, juce::Justification::centred, false);
}

void StBut::paintBevelStyle (juce::Graphics& g, int w, int h)
{
    g.setFont (juce::Font ("Arial", textHeight, juce::Font::plain));
    const auto fw = (float)w, fh = (float)h;
    // Both helpers draw in whatever colour is current, so the setColour before each call decides
    // whether the frame looks raised or sunken. The lines start one pixel in from the corners.
    auto topAndLeft = [&]
    {
        g.drawLine (1.0f, 0.0f, fw - 1.0f, 0.0f);
        g.drawLine (0.0f, 1.0f, 0.0f, fh - 1.0f);
    };
    auto bottomAndRight = [&]
    {
        g.drawLine (1.0f, fh - 1.0f, fw - 1.0f, fh - 1.0f);
        g.drawLine (fw - 1.0f, 1.0f, fw - 1.0f, fh - 1.0f);
    };

    if (pressed || on)
    {
        g.setColour (juce::Colour (sunkenFillColour));
        g.fillRoundedRectangle (0.0f, 0.0f, fw, fh, bevelCorner);
        // Dark above and light below is the raised frame reversed, and the caption moves one pixel
        // right and down with it.
        g.setColour (juce::Colour (darkColour));
        topAndLeft();
        g.setColour (juce::Colour (lightColour));
        bottomAndRight();
        g.setColour (juce::Colour (pressedTextColour));
        g.drawText (caption, 1, 1, w, h, juce::Justification::centred, false);
    }
    else
    {
        g.setColour (juce::Colour (fillColour));
        g.fillRoundedRectangle (1.0f, 1.0f, fw - 2.0f, fh - 2.0f, 1.0f);
        g.setColour (juce::Colour (textColour));
        g.drawText (caption, 0, 0, w, h, juce::Justification::centred, false);
        g.setColour (juce::Colour (lightColour));
        topAndLeft();
        g.setColour (juce::Colour (darkColour));
        bottomAndRight();
    }
}

void StBut::mouseDown (const juce::MouseEvent&)
{
    // A listener may delete the button on the press: then nothing more.
    if (!listeners.call ([this] (StButListener& l) { l.stButEvent (pressedEvent, id); }))
        return;
    // Set after the listeners have run, so during the pressed event the flag does not yet show
    // this press.
    pressed = true;
    repaint();
}

void StBut::mouseUp (const juce::MouseEvent& e)
{
    // Without a recorded press there is no click to report, as when the press never reached the
    // line that sets the flag.
    if (!pressed)
        return;
    pressed = false;
    repaint(); // the pressed look ends here, inside or out
    // The position is relative to the button, and all four edges count as inside.
    const auto inside = e.position.x >= 0.0f && e.position.x <= (float)getWidth() && e.position.y >= 0.0f &&
                        e.position.y <= (float)getHeight();
    if (!inside)
        return;
    // The change message is only posted here and is delivered later, so the listeners hear of the
    // click first. Their call stays last because one of them may delete the button.
    sendChangeMessage();
    listeners.call ([this] (StButListener& l) { l.stButEvent (clickedEvent, id); });
}

void StBut::mouseEnter (const juce::MouseEvent&)
{
    hover = true;
    repaint();
}

void StBut::mouseExit (const juce::MouseEvent&)
{
    hover = false;
    repaint();
}
