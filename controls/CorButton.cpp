#include "controls/CorButton.h"

#include "controls/StsResor.h"

namespace
{
constexpr int corInitialWidth = 52;
constexpr float readoutFontHeight = 12.0f;
} // namespace

CorButton::CorButton()
{
    readoutImage = StsResor::loadImage ("skin_zoom_corner.png");
    gripImage = StsResor::loadImage ("skin_zoom_grip.png");
    setMouseCursor (juce::MouseCursor::UpDownResizeCursor);
    setSize (corInitialWidth, gripSize);
}

CorButton::~CorButton() = default;

void CorButton::paint (juce::Graphics& g)
{
    g.setColour (juce::Colours::black);
    if (getWidth() > gripSize)
    {
        g.drawImage (readoutImage, 0, 0, readoutWidth, gripSize, 0, 0, readoutWidth, gripSize);
        g.setFont (juce::Font ("Arial", readoutFontHeight, juce::Font::plain));
        g.drawText (juce::String (zoomPercent) + "%", 0, 0, readoutTextWidth, gripSize, juce::Justification::centred,
                    true);
    }
    else
    {
        g.drawImage (gripImage, 0, 0, gripSize, gripSize, 0, 0, gripSize, gripSize);
    }
}

void CorButton::mouseMove (const juce::MouseEvent& e)
{
    setMouseCursor (e.x > gripLeft ? juce::MouseCursor::UpDownResizeCursor : juce::MouseCursor::NormalCursor);
}

// The event's position is the desktop pointer converted into this control's
// coordinates as it stands at delivery: the page moves the control while
// the drag goes on, so each offset is measured from where it is now.
void CorButton::mouseDown (const juce::MouseEvent& e)
{
    if (e.x <= gripLeft)
    {
        gripState = readoutHeld;
        return;
    }
    gripState = gripHeld;
    dy = 0;
    // The press proposes the height the page has: a proposal left from an
    // earlier drag (or none at all) must not reach the page.
    proposedHeight = pageHeight;
    messageCode = dragStarted;
    pressY = e.y;
    sendChangeMessage();
}

void CorButton::mouseDrag (const juce::MouseEvent& e)
{
    if (gripState != gripHeld)
        return;
    dy = e.y - pressY;
    messageCode = dragging;
    if (pageHeight + dy != proposedHeight)
    {
        proposedHeight = pageHeight + dy;
        sendChangeMessage();
    }
}

void CorButton::mouseUp (const juce::MouseEvent& e)
{
    if (gripState != gripHeld)
        return;
    gripState = 0;
    // Measured afresh: the page has usually followed the last move by now,
    // and the offset of that move is already in its height.
    dy = e.y - pressY;
    proposedHeight = pageHeight + dy;
    messageCode = dragEnded;
    sendChangeMessage();
}
