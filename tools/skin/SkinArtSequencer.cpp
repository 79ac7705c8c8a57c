// The sequencer window's own small images: the tick of its check box and
// its SEQUENCER PLAY switch, each a two-frame strip whose second frame
// starts one pixel after the first frame's drawn width, so the window cuts
// it at the image's right edge: both frames are drawn to fit there; and the
// open hand shown where a drag moves the window or a note.
#include "SkinArt.h"
#include "SkinStyle.h"

namespace
{
using namespace skin;

// 22 x 10: the empty box in x 0-10, the ticked box in x 12-21.
constexpr int tickStripWidth = 22, tickStripHeight = 10;
constexpr int tickOnX = 12, tickFrameWidth = 10;

void paintTickBox (juce::Graphics& g, float x, bool ticked)
{
    const juce::Rectangle<float> box (x + 0.5f, 0.5f, (float)tickFrameWidth - 1.0f, (float)tickStripHeight - 1.0f);
    if (ticked)
        g.setGradientFill (juce::ColourGradient (juce::Colour (0xffff7a52), 0, 0, juce::Colour (0xffc8361a), 0,
                                                 (float)tickStripHeight, false));
    else
        g.setGradientFill (juce::ColourGradient (juce::Colour (0xff08090a), 0, 0, juce::Colour (0xff24262a), 0,
                                                 (float)tickStripHeight, false));
    g.fillRoundedRectangle (box, 1.5f);
    g.setColour (ticked ? juce::Colour (0xffd8d4cc) : juce::Colour (0xff6a6e75));
    g.drawRoundedRectangle (box, 1.5f, 0.8f);
    if (ticked)
    {
        juce::Path tick;
        tick.startNewSubPath (x + 2.4f, 5.0f);
        tick.lineTo (x + 4.3f, 7.1f);
        tick.lineTo (x + 7.8f, 2.6f);
        g.setColour (juce::Colours::white);
        g.strokePath (tick, juce::PathStrokeType (1.5f, juce::PathStrokeType::curved, juce::PathStrokeType::rounded));
    }
}

void paintTickStrip (juce::Graphics& g)
{
    paintTickBox (g, 0.0f, false);
    paintTickBox (g, (float)tickOnX, true);
}

// 56 x 20: the switch released in x 0-26, pressed and lit in x 29-55.
constexpr int switchStripWidth = 56, switchStripHeight = 20;
constexpr int switchOnX = 29, switchFrameWidth = 27;

void paintPlaySwitch (juce::Graphics& g, float x, bool on)
{
    const juce::Rectangle<float> key (x + 0.5f, 0.5f, (float)switchFrameWidth - 1.0f, (float)switchStripHeight - 1.0f);
    // The key cap: raised when off, pressed in when on.
    g.setGradientFill (juce::ColourGradient (on ? juce::Colour (0xff1d1e21) : juce::Colour (0xff4a4d53), 0, 0,
                                             on ? juce::Colour (0xff303236) : juce::Colour (0xff1f2023), 0,
                                             (float)switchStripHeight, false));
    g.fillRoundedRectangle (key, 3.0f);
    g.setColour (colours::panelEdgeDark);
    g.drawRoundedRectangle (key, 3.0f, 1.0f);
    g.setColour (on ? juce::Colours::black.withAlpha (0.5f) : colours::panelEdgeLight);
    g.drawLine (key.getX() + 3.0f, 1.6f, key.getRight() - 3.0f, 1.6f, 1.0f);

    // The play triangle, lit in the accent colour while the sequencer plays.
    const float cx = x + (float)switchFrameWidth / 2.0f + 0.5f, cy = (float)switchStripHeight / 2.0f;
    juce::Path triangle;
    triangle.addTriangle (cx - 4.0f, cy - 5.0f, cx - 4.0f, cy + 5.0f, cx + 5.0f, cy);
    if (on)
    {
        g.setColour (colours::ledLit.withAlpha (0.35f));
        g.strokePath (triangle, juce::PathStrokeType (3.0f, juce::PathStrokeType::curved));
        g.setColour (colours::ledLit);
    }
    else
    {
        g.setColour (colours::printDim);
    }
    g.fillPath (triangle);
}

void paintPlaySwitchStrip (juce::Graphics& g)
{
    paintPlaySwitch (g, 0.0f, false);
    paintPlaySwitch (g, (float)switchOnX, true);
}
// 16 x 16: an open hand, white with a black outline, for dragging the window
// and the notes (its hotspot is the palm's centre, 8, 8).
constexpr int cursorSize = 16;

void paintHandCursor (juce::Graphics& g)
{
    juce::Path hand;
    // Four fingers, the thumb and the palm, joined.
    const float fingerWidth = 2.6f;
    const struct
    {
        float x, top;
    } fingers[] = {{4.2f, 2.6f}, {6.8f, 1.0f}, {9.4f, 1.4f}, {12.0f, 3.2f}};
    for (const auto& f : fingers)
        hand.addRoundedRectangle (f.x - fingerWidth / 2.0f, f.top, fingerWidth, 9.0f - f.top, fingerWidth / 2.0f);
    juce::Path thumb;
    thumb.addRoundedRectangle (-1.3f, -4.0f, 2.6f, 6.0f, 1.3f);
    hand.addPath (thumb, juce::AffineTransform::rotation (-0.7f).translated (2.6f, 9.6f));
    hand.addRoundedRectangle (3.0f, 6.5f, 10.3f, 7.8f, 3.0f);
    hand.setUsingNonZeroWinding (true);

    g.setColour (juce::Colours::black);
    g.strokePath (hand, juce::PathStrokeType (1.6f, juce::PathStrokeType::curved, juce::PathStrokeType::rounded));
    g.setColour (juce::Colours::white);
    g.fillPath (hand);
    // The gaps between the fingers.
    g.setColour (juce::Colours::black.withAlpha (0.7f));
    for (int i = 0; i < 3; ++i)
    {
        const float x = (fingers[i].x + fingers[i + 1].x) / 2.0f;
        g.drawLine (x, 4.0f, x, 8.0f, 0.6f);
    }
}
} // namespace

void addSequencerImages (std::vector<SkinImageSpec>& specs)
{
    specs.push_back ({"skin_seq_tick.png",
                      tickStripWidth,
                      tickStripHeight,
                      {},
                      paintTickStrip,
                      {{0, 0, tickFrameWidth, tickStripHeight}, {tickOnX, 0, tickFrameWidth, tickStripHeight}}});
    specs.push_back (
        {"skin_seq_play_switch.png",
         switchStripWidth,
         switchStripHeight,
         {},
         paintPlaySwitchStrip,
         {{0, 0, switchFrameWidth, switchStripHeight}, {switchOnX, 0, switchFrameWidth, switchStripHeight}}});
    specs.push_back ({"skin_seq_hand_cursor.png", cursorSize, cursorSize, {}, paintHandCursor});
}
