#pragma once

#include "params/ParameterTable.h"

#include <juce_graphics/juce_graphics.h>

// What a group's painter reads at each paint. The painters keep no state of
// their own; the captions come from the table as it stands (the effect group
// rewrites some of them at run time).
struct GroupPaintInfo
{
    const ParameterTable& table; // captions and the controls' boxes, unscaled
    int type = 0;                // group type 0-20
    float zoom = 1.0f;           // the group's page zoom
    int baseWidth = 0;           // the group's canvas width, unscaled
    int width = 0, height = 0;   // the group's current size in pixels
};

// The background art and captions of the parameter groups, drawn before the
// controls, which are child components painted on top. Positions are
// unscaled units inside the group, multiplied by the zoom and truncated
// toward zero when drawn. Backgrounds come from the image cache at each
// paint, so an editor holds no decoded background between paints; what is
// drawn is a copy resampled to the drawn size (see ScaledCopies).
namespace GroupPainters
{
// The one painter of the group's type; types 0 and 9 (and any other number)
// paint nothing.
void paintGroup (juce::Graphics& g, const GroupPaintInfo& group);

void paintGroup1 (juce::Graphics& g, const GroupPaintInfo& group);  // oscillators
void paintGroup2 (juce::Graphics& g, const GroupPaintInfo& group);  // mixer
void paintGroup3 (juce::Graphics& g, const GroupPaintInfo& group);  // program display, key tracking, volume
void paintGroup4 (juce::Graphics& g, const GroupPaintInfo& group);  // filter
void paintGroup5 (juce::Graphics& g, const GroupPaintInfo& group);  // vintage, overdrive, volume
void paintGroup6 (juce::Graphics& g, const GroupPaintInfo& group);  // envelope routing
void paintGroup7 (juce::Graphics& g, const GroupPaintInfo& group);  // envelope 1
void paintGroup8 (juce::Graphics& g, const GroupPaintInfo& group);  // envelope 2
void paintGroup10 (juce::Graphics& g, const GroupPaintInfo& group); // effect
void paintGroup11 (juce::Graphics& g, const GroupPaintInfo& group); // reverb
void paintGroup12 (juce::Graphics& g, const GroupPaintInfo& group); // LFOs
void paintGroup13 (juce::Graphics& g, const GroupPaintInfo& group); // modulation matrix
void paintGroup14 (juce::Graphics& g, const GroupPaintInfo& group); // clock
void paintGroup15 (juce::Graphics& g, const GroupPaintInfo& group); // arpeggiator
void paintGroup16 (juce::Graphics& g, const GroupPaintInfo& group); // glide
void paintGroup17 (juce::Graphics& g, const GroupPaintInfo& group); // unison
void paintGroup18 (juce::Graphics& g, const GroupPaintInfo& group); // sequencer transport
void paintGroup19 (juce::Graphics& g, const GroupPaintInfo& group); // filler
void paintGroup20 (juce::Graphics& g, const GroupPaintInfo& group); // bottom strip

// One line of text with the context's current font and colour, centred in
// its box, without ellipsis. The caption of parameter i is its shortName;
// an empty caption draws nothing.
// Box (x - 102, y + 20, width + 200, 20): 2 units left of the control's centre.
void drawCaption (juce::Graphics& g, const GroupPaintInfo& group, int index);
// Box (x - 100, y + 20, width + 200, 20).
void drawCaptionCentred (juce::Graphics& g, const GroupPaintInfo& group, int index);
// Box (x - 100, y + extra + 50, width + 200, 20).
void drawCaptionBelow (juce::Graphics& g, const GroupPaintInfo& group, int index, int extra = 0);
// Box (centreX - 100, top, 200, 20).
void drawTextAt (juce::Graphics& g, const GroupPaintInfo& group, const juce::String& text, int centreX, int top);

// The art resampled to the sizes it is drawn at, kept between paints:
// resampling every background on every paint costs more than a frame on a
// wide page. A copy is keyed by the resource name, the source's size, the
// source area and the copy's pixel size, so it is never drawn for other art
// or at another size. The least recently used copies go beyond maxCopies or
// maxBytes, so zooming and reopening editors cannot grow it without limit.
// Message thread only, like the painters.
namespace ScaledCopies
{
constexpr int maxCopies = 64;                 // about three zoom levels of a whole page
constexpr size_t maxBytes = (size_t)48 << 20; // the page at zoom 1 takes about 5 MB

// The area of the named resource's source image resampled to width x height
// (as Graphics::drawImage resamples by default), made on first use. Empty
// when the source is invalid or the size is not positive.
juce::Image copyOf (const char* resourceName, const juce::Image& source, juce::Rectangle<int> sourceArea, int width,
                    int height);

int count();
size_t bytes();
void clear();
} // namespace ScaledCopies
} // namespace GroupPainters
