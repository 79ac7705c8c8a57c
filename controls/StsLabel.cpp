/*
 * Paints a line of text over an optional box and frame, and turns clicks into change messages.
 * Paint reads the fields afresh each time. Only setText compares and repaints; setup just stores,
 * so a label already showing needs a repaint after it.
 */
#include "controls/StsLabel.h"

StsLabel::StsLabel() = default;

StsLabel::~StsLabel() = default;

void StsLabel::setup (const juce::String& newText, const juce::String& typeface, float height)
{
    text = newText;
    typefaceName = typeface;
    fontHeight = height;
    textColour = 0xFFFFFFFF;
    justification = juce::Justification::centred;
    fontStyleFlags = juce::Font::plain;
}

void StsLabel::setText (const juce::String& newText)
{
    if (newText == text)
        return;
    text = newText;
    repaint();
}

void StsLabel::setFrame (juce::uint32 box, juce::uint32 frame)
{
    frameMode = framedBox;
    boxColour = box;
    frameColour = frame;
    // Opaque tells JUCE not to paint what lies behind, so the box must keep covering the whole
    // bounds.
    setOpaque (true);
}

void StsLabel::paint (juce::Graphics& g)
{
    // The modes build on each other: 1 fills, 2 fills and then frames.
    if (frameMode > textOnly)
    {
        g.setColour (juce::Colour (boxColour));
        g.fillRect (getLocalBounds());
    }
    if (frameMode > filledBox)
    {
        g.setColour (juce::Colour (frameColour));
        g.drawRect (getLocalBounds(), 1);
    }
    const auto face = typefaceName.isNotEmpty() ? typefaceName : juce::Font::getDefaultSansSerifFontName();
    g.setFont (juce::Font (face, fontHeight, fontStyleFlags));
    g.setColour (juce::Colour (textColour));
    g.drawText (text, getLocalBounds(), juce::Justification (justification), false);
}

void StsLabel::mouseDown (const juce::MouseEvent& e)
{
    if (e.position.x > 0.0f && e.position.x < (float)getWidth() && e.position.y > 0.0f &&
        e.position.y < (float)getHeight())
        sendChangeMessage();
}
