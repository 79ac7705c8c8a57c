#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

class StsResor;

// Drawing steps shared by the parameter controls. Rectangles are unscaled
// control pixels, multiplied by the zoom as StsResor::scaled does.
namespace ControlPainting
{
constexpr juce::uint32 valueListTextColour = 0xfff7d8d2;
constexpr juce::uint32 knobTextColour = 0xffffffff;
constexpr float valueListTextHeight = 12.0f;
constexpr float knobTextHeight = 11.0f;
constexpr float captionHeight = 12.0f;
constexpr int textBoxHeight = 18;

// "Arial", plain, at a height already multiplied by the zoom.
juce::Font arial (float height);

// Text centred in the box, no ellipsis.
void drawCentredText (juce::Graphics& g, const juce::String& text, int x, int y, int width, float fontHeight,
                      juce::Colour colour, float zoom);

// Frame `frame` of the small knob strip into (x, y, 52, 52).
void drawSmallKnobAt (juce::Graphics& g, const StsResor& skin, int x, int y, int frame, float zoom);
// Frame `frame` of the large knob strip into (x, y, 96, 94).
void drawLargeKnobAt (juce::Graphics& g, const StsResor& skin, int x, int y, int frame, float zoom);
} // namespace ControlPainting
