/*
 * Places text and knob frames in zoomed rectangles for the controls. Callers pass unscaled
 * positions, and StsResor::scaled turns them into pixels just before drawing. Nothing is kept
 * between calls, so the zoom and the skin come in with each one.
 */
#include "controls/ControlPainting.h"

#include "controls/StsResor.h"

namespace ControlPainting
{
juce::Font arial (float height)
{
    return juce::Font ("Arial", height, juce::Font::plain);
}

void drawCentredText (juce::Graphics& g, const juce::String& text, int x, int y, int width, float fontHeight,
                      juce::Colour colour, float zoom)
{
    g.setColour (colour);
    // The font grows by the same zoom as the box, so the text keeps its proportion to it.
    g.setFont (arial (fontHeight * zoom));
    g.drawText (text, StsResor::scaled (x, y, width, textBoxHeight, zoom), juce::Justification::centred, false);
}

namespace
{
void drawFrame (juce::Graphics& g, const juce::Image& strip, juce::Rectangle<int> source, juce::Rectangle<int> dest)
{
    // Opaque colour: the image is drawn at full opacity.
    g.setColour (juce::Colours::black);
    g.drawImage (strip, dest.getX(), dest.getY(), dest.getWidth(), dest.getHeight(), source.getX(), source.getY(),
                 source.getWidth(), source.getHeight());
}
} // namespace

// Frames lie side by side, so frame n starts at n times the pitch. Only the destination is zoomed;
// the source stays in strip pixels.
void drawSmallKnobAt (juce::Graphics& g, const StsResor& skin, int x, int y, int frame, float zoom)
{
    drawFrame (g, skin.knobStripSmall,
               {StsResor::smallKnobPitch * frame, 0, StsResor::smallKnobSize, StsResor::smallKnobSize},
               StsResor::scaled (x, y, StsResor::smallKnobSize, StsResor::smallKnobSize, zoom));
}

void drawLargeKnobAt (juce::Graphics& g, const StsResor& skin, int x, int y, int frame, float zoom)
{
    drawFrame (g, skin.knobStripLarge,
               {StsResor::largeKnobPitch * frame, 0, StsResor::largeKnobWidth, StsResor::largeKnobHeight},
               StsResor::scaled (x, y, StsResor::largeKnobWidth, StsResor::largeKnobHeight, zoom));
}
} // namespace ControlPainting
