#pragma once

#include <juce_graphics/juce_graphics.h>

// The shared look of the skin artwork: a dark anthracite front panel with
// warm white print, grey scales and red LEDs. Everything is drawn with
// juce::Graphics and a fixed pseudo-random texture, so the output depends
// only on this code and the built-in fonts.
namespace skin
{
// Group backgrounds are drawn by the editor at 0.8 of their pixel size, so
// their art is laid out in the page's units times 1.25.
constexpr float unitsToPixels = 1.25f;

namespace colours
{
const juce::Colour panelTop (0xff2c2e32);
const juce::Colour panelBottom (0xff1e1f22);
const juce::Colour panelEdgeLight (0xff484b51);
const juce::Colour panelEdgeDark (0xff09090a);
const juce::Colour print (0xffebe6dc);
const juce::Colour printDim (0xffaeb2b8);
const juce::Colour rule (0xff5b5f66);
const juce::Colour scale (0xffa3a7ae);
const juce::Colour accent (0xffe8542e);
const juce::Colour ledLit (0xffff3b24);
const juce::Colour ledDark (0xff3c0d09);
const juce::Colour recess (0xff131416);
const juce::Colour black (0xff000000);
} // namespace colours

// A deterministic hash of two integers, and noise in -1..1 from it.
juce::uint32 hash (juce::uint32 a, juce::uint32 b = 0);
float noise (int a, int b);

// The face that stands in for "Arial" (Liberation Sans).
juce::Font font (float height, bool bold, float extraKerning = 0.0f);

// A dark, horizontally brushed panel: a vertical gradient with a faint
// line texture that is the same along every row, so panels tile
// seamlessly from left to right. Pixel coordinates.
void fillBrushedPanel (juce::Graphics& g, juce::Rectangle<int> area, juce::Colour top, juce::Colour bottom,
                       juce::uint32 seed);

// The raised edge of a panel section: light top and left, dark right and bottom.
void drawPanelEdges (juce::Graphics& g, juce::Rectangle<float> area, bool left = true, bool top = true,
                     bool right = true, bool bottom = true);

// A section title: small caps in the print colour with a rule that runs on
// to ruleEnd (no rule when ruleEnd is not beyond the text).
void drawTitle (juce::Graphics& g, const juce::String& text, float x, float y, float ruleEnd, float height = 10.5f);
void drawCentredTitle (juce::Graphics& g, const juce::String& text, float centreX, float y, float ruleStart,
                       float ruleEnd, float height = 10.5f);

void drawText (juce::Graphics& g, const juce::String& text, juce::Rectangle<float> box, float height,
               juce::Colour colour, juce::Justification justification = juce::Justification::centred, bool bold = false,
               float extraKerning = 0.0f);

// The printed scale around a small knob centred at (cx, cy): eleven ticks
// over 270 degrees, longer at both ends and in the middle; a bipolar scale
// marks its centre in the accent colour.
void drawKnobScale (juce::Graphics& g, float cx, float cy, bool bipolar, float radius = 19.5f, int ticks = 11);

// The socket of a panel LED whose lit image the controls draw at (x, y)
// in a 9.6 unit box; it shows as the unlit LED.
void drawLedSocket (juce::Graphics& g, float x, float y);

// A countersunk screw head.
void drawScrew (juce::Graphics& g, float cx, float cy, float radius, float slotAngle);

// A shallow recess under a toggle switch placed at (x, y) (21 x 19 units).
void drawSwitchRecess (juce::Graphics& g, float x, float y);

// Knob artwork: the knob turned to angle (radians, 0 pointing up).
void paintSmallKnob (juce::Graphics& g, float cx, float cy, float angle);
void paintLargeKnob (juce::Graphics& g, float cx, float cy, float angle);

// A round LED lens with its glow when lit.
void paintLed (juce::Graphics& g, juce::Point<float> centre, float radius, bool lit);

// The angle of frame k of n film-strip frames sweeping 270 degrees.
float knobAngle (int frame, int lastFrame);
} // namespace skin
