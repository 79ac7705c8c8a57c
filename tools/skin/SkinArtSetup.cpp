// The MIDI settings' parts: the latency bar with its minus and plus buttons
// (normal and pressed) and the close glyph of the synth globals panel.
#include "SkinArt.h"
#include "SkinStyle.h"

namespace
{
using namespace skin;

constexpr int barWidth = 200, barHeight = 18, buttonWidth = 18;
constexpr int closeGlyphSize = 30;

// A square end button of the bar, raised or pressed in, with its sign.
void paintBarButton (juce::Graphics& g, float x, bool pressed, bool plus)
{
    const juce::Rectangle<float> face (x + 1.0f, 1.0f, (float)buttonWidth - 2.0f, (float)barHeight - 2.0f);
    const auto top = pressed ? juce::Colour (0xff1d1f22) : juce::Colour (0xff6b7078);
    const auto bottom = pressed ? juce::Colour (0xff3a3d42) : juce::Colour (0xff2b2d31);
    g.setGradientFill (juce::ColourGradient (top, 0, face.getY(), bottom, 0, face.getBottom(), false));
    g.fillRoundedRectangle (face, 2.5f);
    g.setColour (pressed ? juce::Colour (0xff0b0c0d) : juce::Colour (0xff8d9299));
    g.drawRoundedRectangle (face.reduced (0.5f), 2.0f, 0.8f);

    // The sign sits a pixel lower while pressed, as the face moved in.
    const auto c = face.getCentre().translated (0.0f, pressed ? 1.0f : 0.0f);
    constexpr float arm = 4.0f, thickness = 1.8f;
    g.setColour (pressed ? colours::accent : colours::print);
    g.fillRect (juce::Rectangle<float> (2.0f * arm, thickness).withCentre (c));
    if (plus)
        g.fillRect (juce::Rectangle<float> (thickness, 2.0f * arm).withCentre (c));
}

// The track: a lit meter from dark red to amber with faint segment marks,
// dark enough under its value text. The slider blacks out what lies beyond
// the value.
void paintRateBar (juce::Graphics& g, bool pressed)
{
    g.fillAll (juce::Colours::black);
    const juce::Rectangle<float> track ((float)buttonWidth, 1.0f, (float)(barWidth - 2 * buttonWidth), 16.0f);
    g.setGradientFill (juce::ColourGradient (juce::Colour (0xff5a140b), track.getX(), 0, juce::Colour (0xffa8461a),
                                             track.getRight(), 0, false));
    g.fillRect (track);
    g.setGradientFill (juce::ColourGradient (juce::Colours::white.withAlpha (0.18f), 0, track.getY(),
                                             juce::Colours::transparentWhite, 0, track.getCentreY(), false));
    g.fillRect (track.withHeight (track.getHeight() / 2));
    g.setColour (juce::Colours::black.withAlpha (0.35f));
    for (float x = track.getX() + 8.2f; x < track.getRight(); x += 8.2f)
        g.fillRect (x, track.getY(), 1.0f, track.getHeight());

    paintBarButton (g, 0.0f, pressed, false);
    paintBarButton (g, (float)(barWidth - buttonWidth), pressed, true);
}

void paintCloseGlyph (juce::Graphics& g)
{
    g.fillAll (juce::Colours::black);
    const juce::Rectangle<float> face (2.0f, 2.0f, 26.0f, 26.0f);
    g.setColour (juce::Colour (0xff5b5f66));
    g.drawRoundedRectangle (face, 4.0f, 2.0f);
    g.setColour (juce::Colours::white);
    constexpr float inset = 9.0f, thickness = 3.4f;
    g.drawLine (inset, inset, closeGlyphSize - inset, closeGlyphSize - inset, thickness);
    g.drawLine (closeGlyphSize - inset, inset, inset, closeGlyphSize - inset, thickness);
}
} // namespace

void addSetupImages (std::vector<SkinImageSpec>& specs)
{
    specs.push_back (
        {"skin_rate_bar.png", barWidth, barHeight, {}, [] (juce::Graphics& g) { paintRateBar (g, false); }});
    specs.push_back (
        {"skin_rate_bar_pressed.png", barWidth, barHeight, {}, [] (juce::Graphics& g) { paintRateBar (g, true); }});
    specs.push_back ({"skin_close_glyph.png", closeGlyphSize, closeGlyphSize, {}, paintCloseGlyph});
}
