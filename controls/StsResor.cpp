/*
 * Finds the built-in skin images by file name, chooses film-strip frames for control values and
 * draws pieces of the images at a given zoom. The constructor loads just the piano keys; the knob,
 * LED, switch and bar images stay empty until loadSkinImages runs, and the envelope background
 * until loadEnvelopeImage does. A control turns its value into a frame with knobFrame, then passes
 * that frame to a draw method, which picks the source rectangle and scales the destination.
 */
#include "controls/StsResor.h"

#include <SkinData.h>
#include <cmath>
#include <cstring>

namespace
{
constexpr int knobSmallY = 2;
constexpr int ledSourceX = 12;
constexpr int ledSourceSize = 12;
constexpr double ledSize = 9.6;

// The frame-rule curve reaches its last frame at 300 / 4.7 of 300, a little
// before the maximum.
constexpr double frameScale = 300.0;
constexpr double frameDivisor = 4.7;

// Rounds to the nearest integer, with ties going to the even neighbour: 2.5 gives 2 and 3.5 gives
// 4.
int roundHalfToEven (double t)
{
    auto whole = std::floor (t);
    const auto rest = t - whole;
    if (rest > 0.5 || (rest == 0.5 && std::fmod (whole, 2.0) != 0.0))
        whole += 1.0;
    return (int)whole;
}

void drawScaled (juce::Graphics& g, const juce::Image& image, juce::Rectangle<int> source, juce::Rectangle<int> dest)
{
    g.drawImage (image, dest.getX(), dest.getY(), dest.getWidth(), dest.getHeight(), source.getX(), source.getY(),
                 source.getWidth(), source.getHeight());
}
} // namespace

StsResor::StsResor()
{
    whiteKeyUp = loadImage ("skin_key_white_up.png");
    whiteKeyDown = loadImage ("skin_key_white_down.png");
    blackKeyUp = loadImage ("skin_key_black_up.png");
    blackKeyDown = loadImage ("skin_key_black_down.png");
}

StsResor::~StsResor() = default;

void StsResor::loadSkinImages()
{
    knobStripSmall = loadImage ("skin_knob_small.png");
    knobStripLarge = loadImage ("skin_knob_large.png");
    ledImage = loadImage ("skin_led.png");
    switchOnImage = loadImage ("skin_switch_on.png");
    switchOffImage = loadImage ("skin_switch_off.png");
    barImage = loadImage ("skin_value_bar.png");
}

void StsResor::loadEnvelopeImage()
{
    envelopeBackground = loadImage ("skin_envelope_bg.png");
}

juce::Image StsResor::loadImage (const char* resourceName)
{
    for (int i = 0; i < SkinData::namedResourceListSize; ++i)
    {
        // The two name tables run in parallel, so the index of the matching file name also picks
        // the resource identifier.
        if (std::strcmp (SkinData::originalFilenames[i], resourceName) != 0)
            continue;
        int size = 0;
        const auto* data = SkinData::getNamedResource (SkinData::namedResourceList[i], size);
        if (data == nullptr || size <= 0)
            return {};
        return juce::ImageCache::getFromMemory (data, size);
    }
    return {};
}

juce::Rectangle<int> StsResor::scaled (int x, int y, int width, int height, float zoom)
{
    return {(int)((float)x * zoom), (int)((float)y * zoom), (int)((float)width * zoom), (int)((float)height * zoom)};
}

int StsResor::knobFrame (int range, int position)
{
    if (range == 0)
        return 0;
    // With range 127, position 64 gives (300 - 63 * 300 / 127) / 4.7 = 32.17, so frame 32.
    // Position 119 is the first to round to 60; the maximum gives 63.8 and is clamped.
    const auto t = (frameScale - (double)(range - position) * (frameScale / (double)range)) / frameDivisor;
    return roundHalfToEven (juce::jlimit (0.0, (double)smallKnobLastFrame, t));
}

int StsResor::largeKnobFrame (int range, int position)
{
    return juce::jmin (knobFrame (range, position), largeKnobLastFrame);
}

void StsResor::drawSmallKnob (juce::Graphics& g, int x, int frame, float zoom) const
{
    // Frames start every 70 columns but are 52 wide, so frame 2 is cut from column 140.
    drawScaled (g, knobStripSmall, {smallKnobPitch * frame, 0, smallKnobSize, smallKnobSize},
                scaled (x, knobSmallY, smallKnobSize, smallKnobSize, zoom));
}

void StsResor::drawLed (juce::Graphics& g, float x, float y, float zoom) const
{
    // The size is truncated: 9 pixels at zoom 1, 19 at zoom 2.
    const auto size = (int)(ledSize * (double)zoom);
    drawScaled (g, ledImage, {ledSourceX, 0, ledSourceSize, ledSourceSize},
                {(int)(x * zoom), (int)(y * zoom), size, size});
}

void StsResor::drawSwitchState (juce::Graphics& g, int width, int value, float zoom) const
{
    // Images are drawn with the current colour's opacity, so an opaque colour is set first.
    g.setColour (juce::Colour (0xff000000));
    const juce::Image* image = nullptr;
    if (value == 0)
        image = &switchOffImage;
    else if (value == 1 || value == 2)
        image = &switchOnImage;
    if (image == nullptr)
        return;
    drawScaled (g, *image, {0, 0, switchWidth, switchHeight},
                scaled ((width - switchWidth) / 2, 0, switchWidth, switchHeight, zoom));
}

void StsResor::drawBar (juce::Graphics& g, int width, float zoom) const
{
    g.setColour (juce::Colour (0xff000000));
    drawScaled (g, barImage, {0, 0, barWidth, barHeight}, scaled (0, 0, barWidth, barHeight, zoom));
    // The cap goes over the body, so it must be drawn second: for width 120, image columns 196-199
    // land on 116-119.
    drawScaled (g, barImage, {barWidth - barCapWidth, 0, barCapWidth, barHeight},
                scaled (width - barCapWidth, 0, barCapWidth, barHeight, zoom));
}
