// Film strips and small parts of the skinned controls.
#include "SkinArt.h"
#include "SkinStyle.h"

#include <cmath>

namespace
{
using namespace skin;

// The pitch is larger than the frame, so transparent gaps of 18 columns (small) and 24 columns
// (large) separate neighbouring frames.
constexpr int smallKnobFrames = 61, smallKnobPitch = 70, smallKnobSize = 52;
constexpr int largeKnobFrames = 60, largeKnobPitch = 120, largeKnobWidth = 96, largeKnobHeight = 94;
constexpr float smallKnobCentre = 20.0f; // centred on its control: (width - 46) / 2 + 3 + 20 = width / 2
constexpr float largeKnobCentreX = 46.0f, largeKnobCentreY = 45.0f;

// Draws one knob per frame, from the first position to the last. The angle is asked for as step k
// of frames - 1, so the final frame lands on the end of the range: with 61 frames, the last one is
// step 60 of 60.
void paintKnobStrip (juce::Graphics& g, int frames, int pitch, int width, int height, bool large)
{
    for (int k = 0; k < frames; ++k)
    {
        juce::Graphics::ScopedSaveState state (g);
        // The clip is set in strip coordinates and therefore has to come before the origin moves.
        // It keeps a knob's soft edges out of the neighbouring frames, and the saved state undoes
        // both so that offsets don't add up from frame to frame.
        g.reduceClipRegion (k * pitch, 0, width, height);
        g.setOrigin (k * pitch, 0);
        if (large)
            paintLargeKnob (g, largeKnobCentreX, largeKnobCentreY, knobAngle (k, frames - 1));
        else
            paintSmallKnob (g, smallKnobCentre, smallKnobCentre, knobAngle (k, frames - 1));
    }
}

// Draws one lamp into a 12 x 12 cell whose top-left corner is x, y. The clip cuts off whatever
// paintLed draws beyond the cell, so the lit lamp can't spill into the unlit one beside it.
void paintLedQuarter (juce::Graphics& g, int x, int y, bool lit)
{
    constexpr float quarter = 12.0f;
    juce::Graphics::ScopedSaveState state (g);
    g.reduceClipRegion (x, y, (int)quarter, (int)quarter);
    // 12 image pixels are drawn into 9.6 units: a lens of 3.3 units.
    paintLed (g, {(float)x + quarter / 2, (float)y + quarter / 2}, 4.1f, lit);
}

// Both positions share the nut, which is centred in the 21 x 19 image. Only the lever and its ball
// differ: the tip lies 7.7 pixels above the centre when on and 7.7 below when off.
void paintToggle (juce::Graphics& g, bool on)
{
    const juce::Point<float> c (10.5f, 9.5f);
    // Nut with its washer.
    g.setColour (juce::Colours::black.withAlpha (0.5f));
    g.fillEllipse (juce::Rectangle<float> (14.0f, 14.0f).withCentre (c.translated (0.4f, 0.8f)));
    g.setGradientFill (juce::ColourGradient (juce::Colour (0xffc4c7cc), c.x - 6, c.y - 6, juce::Colour (0xff3b3d41),
                                             c.x + 6, c.y + 6, false));
    g.fillEllipse (juce::Rectangle<float> (13.0f, 13.0f).withCentre (c));
    g.setGradientFill (juce::ColourGradient (juce::Colour (0xff2a2c2f), c.x - 4, c.y - 4, juce::Colour (0xff8d9197),
                                             c.x + 4, c.y + 4, false));
    g.fillEllipse (juce::Rectangle<float> (8.6f, 8.6f).withCentre (c));
    g.setColour (juce::Colour (0xff0d0e0f));
    g.fillEllipse (juce::Rectangle<float> (5.4f, 5.4f).withCentre (c));

    // The bat lever, foreshortened, with its ball end.
    const auto tipY = on ? 1.8f : 17.2f;
    juce::Path lever;
    // The lever widens from 3.2 pixels at the pivot to 4.6 at the tip, as if it leaned towards the
    // viewer.
    lever.startNewSubPath (c.x - 1.6f, c.y);
    lever.lineTo (c.x - 2.3f, tipY);
    lever.lineTo (c.x + 2.3f, tipY);
    lever.lineTo (c.x + 1.6f, c.y);
    lever.closeSubPath();
    g.setColour (juce::Colours::black.withAlpha (0.45f));
    // The shadow is the same path moved right and down. It has to be filled before the lever,
    // which then covers most of it.
    g.fillPath (lever, juce::AffineTransform::translation (1.0f, 1.2f));
    g.setGradientFill (juce::ColourGradient (juce::Colour (0xff6e7278), c.x - 2.5f, 0, juce::Colour (0xff6e7278),
                                             c.x + 2.5f, 0, false));
    g.fillPath (lever);
    g.setGradientFill (juce::ColourGradient (juce::Colour (0xfff4f5f6), c.x - 1.0f, 0, juce::Colour (0x00ffffff),
                                             c.x + 2.2f, 0, false));
    g.fillPath (lever);
    // The ball is pulled 0.6 pixels back from the tip towards the pivot. That puts its centre at
    // 2.4 or 16.6, so its height of 3.6 stays within the 19 rows of the image.
    const auto ball = juce::Rectangle<float> (5.6f, 3.6f).withCentre ({c.x, tipY + (on ? 0.6f : -0.6f)});
    g.setGradientFill (juce::ColourGradient (juce::Colour (0xffffffff), ball.getX() + 1.5f, ball.getY() + 0.5f,
                                             juce::Colour (0xff7d8187), ball.getRight(), ball.getBottom(), true));
    g.fillEllipse (ball);
}

void paintValueBar (juce::Graphics& g)
{
    // Insetting by half a pixel keeps the one-pixel outline, which is centred on this edge, inside
    // the 200 x 18 image instead of losing its outer half.
    const juce::Rectangle<float> r (0.5f, 0.5f, 199.0f, 17.0f);
    g.setGradientFill (juce::ColourGradient (juce::Colour (0xff08090a), 0, 0, juce::Colour (0xff1b1c1f), 0, 18, false));
    g.fillRoundedRectangle (r, 3.5f);
    g.setColour (juce::Colours::black.withAlpha (0.6f));
    g.drawLine (3.0f, 1.5f, 197.0f, 1.5f, 1.0f);
    juce::Path edge;
    edge.addRoundedRectangle (r, 3.5f);
    g.setGradientFill (juce::ColourGradient (juce::Colour (0xff000000), 0, 0, juce::Colour (0xff55595f), 0, 18, false));
    g.strokePath (edge, juce::PathStrokeType (1.0f));
}

void paintEnvelopeBackground (juce::Graphics& g)
{
    const juce::Rectangle<float> r (0.0f, 0.0f, 202.0f, 76.0f);
    g.setColour (juce::Colour (0xff050607));
    g.fillRoundedRectangle (r, 3.0f);
    // The inset leaves a dark rim 1.5 pixels wide around the glass.
    const auto glass = r.reduced (1.5f);
    g.setGradientFill (juce::ColourGradient (juce::Colour (0xff15252c), 0, 0, juce::Colour (0xff0a1216), 0, 76, false));
    g.fillRoundedRectangle (glass, 2.0f);
    // Grid: stage boundaries at full length, levels at 0, 1/2 and full.
    constexpr float left = 5.0f, top = 4.0f, bottom = 68.0f, stage = 58.0f;
    g.setColour (juce::Colour (0x2a9fd0e0));
    // Dotted vertical lines stand at x = 5, 63, 121 and 179, one stage width of 58 apart. A change
    // to these grid constants moves the stage boundaries in the artwork alone, so whatever is
    // plotted on top has to keep to the same measures.
    for (int i = 0; i < 4; ++i)
        for (float y = top; y < bottom; y += 3.0f)
            g.fillRect (left + stage * (float)i, y, 0.8f, 1.2f);
    // The dotted level lines lie at y = 4, 36 and 68. Dashes start every 3 pixels from x = 5, the
    // last one at 197, so they run on past the final stage boundary.
    for (auto y : {top, (top + bottom) / 2, bottom})
        for (float x = left; x < 200.0f; x += 3.0f)
            g.fillRect (x, y, 1.2f, 0.8f);
    g.setGradientFill (juce::ColourGradient (juce::Colours::white.withAlpha (0.06f), 0, 0,
                                             juce::Colours::transparentWhite, 0, 30, false));
    g.fillRoundedRectangle (glass.withHeight (30.0f), 2.0f);
}

void paintCheckBox (juce::Graphics& g, int state) // 0 off, 1 on, 2 pressed
{
    const juce::Rectangle<float> box (1.0f, 0.5f, 18.0f, 10.0f);
    if (state == 1)
        g.setGradientFill (
            juce::ColourGradient (juce::Colour (0xffff7a52), 0, 0, juce::Colour (0xffc8361a), 0, 11, false));
    else if (state == 2)
        g.setGradientFill (
            juce::ColourGradient (juce::Colour (0xff6b6f76), 0, 0, juce::Colour (0xff44474c), 0, 11, false));
    else
        g.setGradientFill (
            juce::ColourGradient (juce::Colour (0xff08090a), 0, 0, juce::Colour (0xff1c1d20), 0, 11, false));
    // Fills with whichever gradient the branches above left as the current fill.
    g.fillRoundedRectangle (box, 2.0f);
    // On and pressed share the light outline, so the fill and the tick are what tell them apart.
    g.setColour (state == 0 ? juce::Colour (0xff5d6167) : juce::Colour (0xffd8d4cc));
    g.drawRoundedRectangle (box, 2.0f, 0.8f);
    if (state == 1)
    {
        juce::Path tick;
        tick.startNewSubPath (6.2f, 5.6f);
        tick.lineTo (8.8f, 8.0f);
        tick.lineTo (13.8f, 2.8f);
        g.setColour (juce::Colours::white);
        g.strokePath (tick, juce::PathStrokeType (1.6f, juce::PathStrokeType::curved, juce::PathStrokeType::rounded));
    }
}

void paintCloseGlyph (juce::Graphics& g)
{
    // The button sits in the top right part of a 54 x 30 image and the rest stays transparent. The
    // position has to agree with the area {36, 0, 17, 15} listed for this image in
    // addControlImages.
    const juce::Rectangle<float> r (36.5f, 0.5f, 16.0f, 14.0f);
    g.setGradientFill (juce::ColourGradient (juce::Colour (0xff3a3d42), 0, 0, juce::Colour (0xff1c1d20), 0, 15, false));
    g.fillRoundedRectangle (r, 2.5f);
    g.setColour (juce::Colour (0xff62666c));
    g.drawRoundedRectangle (r, 2.5f, 0.8f);
    g.setColour (colours::print);
    g.drawLine (41.0f, 4.0f, 48.0f, 11.0f, 1.6f);
    g.drawLine (48.0f, 4.0f, 41.0f, 11.0f, 1.6f);
}

void paintGridRow (juce::Graphics& g)
{
    g.setGradientFill (juce::ColourGradient (juce::Colour (0xffa9aeb5), 0, 0, juce::Colour (0xff2f3236), 0, 62, false));
    g.fillRect (0, 0, 240, 62);
    g.setColour (juce::Colours::white);
    g.fillRect (0, 0, 240, 1);
    g.setColour (juce::Colours::black);
    // Covers the last three rows of the gradient, so rows stacked below one another are divided by
    // a dark gap followed by the white line at the top of the next.
    g.fillRect (0, 59, 240, 3);
}

// Draws three grooves, 3 pixels apart and centred in the area. The flag names the direction of the
// thumb, not of the lines: on a vertical thumb the grooves run horizontally, across its length.
void paintGripLines (juce::Graphics& g, juce::Rectangle<float> area, bool vertical)
{
    for (int i = -1; i <= 1; ++i)
    {
        const auto offset = 3.0f * (float)i;
        const auto c = area.getCentre();
        g.setColour (juce::Colour (0xff15161a));
        if (vertical)
            g.drawLine (area.getX() + 3, c.y + offset, area.getRight() - 3, c.y + offset, 1.0f);
        else
            g.drawLine (c.x + offset, area.getY() + 3, c.x + offset, area.getBottom() - 3, 1.0f);
        // A lighter line one pixel further on catches the light and makes the dark one look
        // engraved.
        g.setColour (juce::Colour (0xff80848b));
        if (vertical)
            g.drawLine (area.getX() + 3, c.y + offset + 1, area.getRight() - 3, c.y + offset + 1, 0.8f);
        else
            g.drawLine (c.x + offset + 1, area.getY() + 3, c.x + offset + 1, area.getBottom() - 3, 0.8f);
    }
}

void paintThumb (juce::Graphics& g, juce::Rectangle<float> r, bool vertical)
{
    // The shading runs across the short side, left to right on a vertical thumb and top to bottom
    // on a horizontal one, so the thumb looks rounded along its length.
    g.setGradientFill (vertical ? juce::ColourGradient (juce::Colour (0xff686c73), r.getX(), 0,
                                                        juce::Colour (0xff2c2e32), r.getRight(), 0, false)
                                : juce::ColourGradient (juce::Colour (0xff686c73), 0, r.getY(),
                                                        juce::Colour (0xff2c2e32), 0, r.getBottom(), false));
    g.fillRoundedRectangle (r, 3.0f);
    g.setColour (juce::Colour (0xff0e0f10));
    g.drawRoundedRectangle (r, 3.0f, 0.8f);
    paintGripLines (g, r, vertical);
}

// Draws one 16 x 16 frame whose left edge is x0. Neither the clip nor the origin is changed here,
// so horizontal positions have to be derived from x0; the gradients run straight down and can keep
// 0.
void paintArrowFrame (juce::Graphics& g, float x0, bool held, float angle)
{
    const juce::Rectangle<float> r (x0 + 0.5f, 0.5f, 15.0f, 15.0f);
    g.setGradientFill (juce::ColourGradient (held ? juce::Colour (0xff44474d) : juce::Colour (0xff2a2c30), 0, 0,
                                             held ? juce::Colour (0xff2a2c30) : juce::Colour (0xff151618), 0, 16,
                                             false));
    g.fillRoundedRectangle (r, 2.0f);
    g.setColour (juce::Colour (0xff4c4f55));
    g.drawRoundedRectangle (r, 2.0f, 0.8f);
    juce::Path arrow;
    // The triangle points up and is built around the origin, so that it can be turned about its
    // own middle.
    arrow.addTriangle (0.0f, -3.4f, 3.8f, 2.4f, -3.8f, 2.4f);
    g.setColour (held ? colours::accent : juce::Colour (0xffc9ccd1));
    // Rotation has to come before the move; the other way round, the arrow would swing about the
    // corner of the image. Positive angles turn clockwise on screen: a quarter turn takes the tip
    // from (0, -3.4) to (3.4, 0), pointing right.
    g.fillPath (arrow, juce::AffineTransform::rotation (angle).translated (r.getCentreX(), r.getCentreY()));
}

// Draws a button 100 pixels wide at the given height. The shading depends on y alone, so columns 2
// to 97 are identical and the end caps are the only columns that differ.
void paintButton (juce::Graphics& g, int height)
{
    const auto h = (float)height;
    g.setGradientFill (juce::ColourGradient (juce::Colour (0xffeeedea), 0, 0, juce::Colour (0xffaeafac), 0, h, false));
    g.fillRect (0.0f, 0.0f, 100.0f, h);
    g.setColour (juce::Colour (0xfffdfdfc));
    g.fillRect (0.0f, 0.0f, 100.0f, 1.0f);
    g.setColour (juce::Colour (0xff858683));
    g.fillRect (0.0f, h - 1.0f, 100.0f, 1.0f);
    // End caps: two columns on each side.
    g.setColour (juce::Colour (0xff6b6c6a));
    g.fillRect (0.0f, 0.0f, 1.0f, h);
    g.setColour (juce::Colour (0xfff7f7f5));
    // The inner cap columns leave out the first and last row, so the top highlight and the bottom
    // shadow run on to the outer columns.
    g.fillRect (1.0f, 1.0f, 1.0f, h - 2.0f);
    g.setColour (juce::Colour (0xff9d9e9b));
    g.fillRect (98.0f, 1.0f, 1.0f, h - 2.0f);
    g.setColour (juce::Colour (0xff5a5b59));
    g.fillRect (99.0f, 0.0f, 1.0f, h);
}

// Fills the area with a dark base and lays light diagonals over it, rising from left to right at
// 45 degrees.
void paintHatchedGrip (juce::Graphics& g, juce::Rectangle<int> area)
{
    g.setColour (juce::Colour (0xff202225));
    g.fillRect (area);
    juce::Graphics::ScopedSaveState state (g);
    // Clipping one pixel inside the area leaves the base visible as a border and cuts off the
    // diagonals that start or end outside.
    g.reduceClipRegion (area.reduced (1));
    g.setColour (juce::Colour (0xff9a9ea5));
    // Starting one height to the left of the area is what fills its upper left corner. In a 14 x
    // 14 area d runs from -14 to 13 in steps of 3, which gives ten lines; starting at 0 would
    // leave the upper left half bare.
    for (int d = -area.getHeight(); d < area.getWidth(); d += 3)
        g.drawLine ((float)(area.getX() + d), (float)area.getBottom(), (float)(area.getX() + d + area.getHeight()),
                    (float)area.getY(), 0.9f);
}

// Two separate parts share this image: the field in columns 0 to 36 and the grip from column 38.
// Column 37 stays transparent between them, matching the two areas in addControlImages.
void paintZoomCorner (juce::Graphics& g)
{
    const juce::Rectangle<float> field (0.5f, 0.5f, 36.0f, 13.0f);
    g.setGradientFill (juce::ColourGradient (juce::Colour (0xffe6e3dc), 0, 0, juce::Colour (0xffbcb9b2), 0, 14, false));
    g.fillRoundedRectangle (field, 2.0f);
    g.setColour (juce::Colour (0xff6f6d68));
    g.drawRoundedRectangle (field, 2.0f, 0.8f);
    paintHatchedGrip (g, {38, 0, 12, 14});
}

// Nothing here varies with x, so the columns are interchangeable. That suits the listed area,
// which takes just two of them, 5 and 6, and the upper 14 rows.
void paintPageScroll (juce::Graphics& g)
{
    g.setGradientFill (juce::ColourGradient (juce::Colour (0xff44474d), 0, 1, juce::Colour (0xff222428), 0, 13, false));
    g.fillRect (0, 0, 153, 14);
    g.setColour (juce::Colour (0xff5c6067));
    g.fillRect (0, 0, 153, 1);
    g.setColour (juce::Colour (0xff0c0d0e));
    g.fillRect (0, 13, 153, 1);
    g.setColour (juce::Colour (0xff1a1b1e));
    g.fillRect (0, 14, 153, 4);
}

// Builds the display from the outside in: a rim 2.5 pixels wide, the glass, then scan lines and a
// reflection. The outline of the glass comes last, to cover the edges of those overlays.
void paintLcd (juce::Graphics& g)
{
    const juce::Rectangle<float> outer (0.0f, 0.0f, 238.0f, 64.0f);
    g.setGradientFill (juce::ColourGradient (juce::Colour (0xff000000), 0, 0, juce::Colour (0xff3a3d42), 0, 64, false));
    g.fillRoundedRectangle (outer, 4.0f);
    const auto glass = outer.reduced (2.5f);
    g.setGradientFill (juce::ColourGradient (juce::Colour (0xff163743), 0, 0, juce::Colour (0xff09191f), 0, 64, false));
    g.fillRoundedRectangle (glass, 3.0f);
    {
        juce::Graphics::ScopedSaveState state (g);
        // The scan lines and the reflection are drawn across the full width of 238, so without
        // this clip they would also darken and lighten the rim.
        g.reduceClipRegion (glass.toNearestInt());
        g.setColour (juce::Colours::black.withAlpha (0.14f));
        for (int y = 3; y < 62; y += 2)
            g.fillRect (0, y, 238, 1);
        // The reflection is a faint wedge, 26 pixels deep at the left edge and 10 at the right.
        juce::Path sheen;
        sheen.startNewSubPath (0, 0);
        sheen.lineTo (238, 0);
        sheen.lineTo (238, 10);
        sheen.lineTo (0, 26);
        sheen.closeSubPath();
        g.setColour (juce::Colours::white.withAlpha (0.045f));
        g.fillPath (sheen);
    }
    g.setColour (juce::Colours::black.withAlpha (0.7f));
    g.drawRoundedRectangle (glass, 3.0f, 1.0f);
}

void paintSwitchLed (juce::Graphics& g)
{
    for (int frame = 0; frame < 2; ++frame)
    {
        juce::Graphics::ScopedSaveState state (g);
        g.reduceClipRegion (frame * 14, 0, 14, 9);
        // The origin isn't moved, so both centres are in image coordinates. The second is 21.5
        // because the lit part is listed as starting at column 15, not 14: 15 + 6.5 puts the lens
        // at the same place within its part as in the unlit one.
        const auto lens = juce::Rectangle<float> (10.0f, 5.0f).withCentre ({frame == 0 ? 6.5f : 21.5f, 4.5f});
        g.setColour (juce::Colour (0xff050505));
        g.fillRoundedRectangle (lens.expanded (1.2f), 2.0f);
        if (frame == 1)
        {
            // A translucent halo over the dark surround makes the lit lens seem to glow; the lens
            // itself is filled on top of it below.
            g.setColour (colours::ledLit.withAlpha (0.25f));
            g.fillRoundedRectangle (lens.expanded (1.0f), 2.0f);
            g.setGradientFill (juce::ColourGradient (juce::Colour (0xffffc2ad), lens.getCentreX(), lens.getY(),
                                                     juce::Colour (0xffe02412), lens.getCentreX(), lens.getBottom(),
                                                     false));
        }
        else
        {
            g.setGradientFill (juce::ColourGradient (juce::Colour (0xff5a1710), 0, lens.getY(), colours::ledDark, 0,
                                                     lens.getBottom(), false));
        }
        g.fillRoundedRectangle (lens, 1.5f);
    }
}

// Seven-segment glyphs: segments a (top), b, c (right), d (bottom), e, f (left), g (middle).
constexpr int glyphCount = 17, glyphPitch = 35, glyphWidth = 24, glyphHeight = 33;
// Bit s of an entry lights segment s, using the numbering of segmentPath. The order of the entries
// is the order of the glyphs down the strip, so inserting one shifts the cells after it and needs
// a new glyphCount.
constexpr juce::uint8 glyphSegments[glyphCount] = {
    0x3f, 0x06, 0x5b, 0x4f, 0x66, 0x6d, 0x7d, 0x07, 0x7f, 0x6f, // 0-9
    0x77, 0x7c, 0x39, 0x5e, 0x79, 0x71, 0x3d                    // A b C d E F G
};

// Returns the outline of one segment, upright and in the coordinates of a single cell. Segments
// are hexagons with pointed ends, drawn around centre lines that meet at the corners of the digit;
// the gap at both ends keeps neighbours apart.
juce::Path segmentPath (int segment)
{
    constexpr float left = 4.5f, right = 19.5f, top = 2.5f, bottom = 30.5f, t = 3.4f, gap = 0.7f;
    const auto middle = (top + bottom) / 2.0f;
    juce::Path p;
    // A bar around y. The top bar runs from x = 5.2 to 18.8 and is 3.4 thick, from y = 0.8 to 4.2.
    auto horizontal = [&] (float y)
    {
        p.startNewSubPath (left + gap, y);
        p.lineTo (left + gap + t / 2, y - t / 2);
        p.lineTo (right - gap - t / 2, y - t / 2);
        p.lineTo (right - gap, y);
        p.lineTo (right - gap - t / 2, y + t / 2);
        p.lineTo (left + gap + t / 2, y + t / 2);
        p.closeSubPath();
    };
    // A bar around x, with y0 above y1. The upper ones are shortened by the gap from 2.5 to 16.5
    // down to 3.2 to 15.8.
    auto vertical = [&] (float x, float y0, float y1)
    {
        p.startNewSubPath (x, y0 + gap);
        p.lineTo (x + t / 2, y0 + gap + t / 2);
        p.lineTo (x + t / 2, y1 - gap - t / 2);
        p.lineTo (x, y1 - gap);
        p.lineTo (x - t / 2, y1 - gap - t / 2);
        p.lineTo (x - t / 2, y0 + gap + t / 2);
        p.closeSubPath();
    };
    switch (segment)
    {
    case 0:
        horizontal (top);
        break;
    case 1:
        vertical (right, top, middle);
        break;
    case 2:
        vertical (right, middle, bottom);
        break;
    case 3:
        horizontal (bottom);
        break;
    case 4:
        vertical (left, middle, bottom);
        break;
    case 5:
        vertical (left, top, middle);
        break;
    // Segment 6 arrives here, and so would a number outside 0 to 6.
    default:
        horizontal (middle);
        break;
    }
    // The classic forward slant.
    return p.createPathWithRoundedCorners (0.6f);
}

// Draws the glyphs one below the other on an opaque ground. Unlit segments are drawn too, in a
// very dark red, so that the complete figure eight shows faintly as on a real display.
void paintSevenSegmentGlyphs (juce::Graphics& g)
{
    g.fillAll (juce::Colour (0xff040404));
    constexpr float slant = 0.09f;
    for (int n = 0; n < glyphCount; ++n)
    {
        const auto y0 = (float)(1 + glyphPitch * n);
        // The glyph gets its lean here. The shear moves points left by 0.09 of their y, and the
        // shift of about 1.5 pixels balances this around the middle of the cell: the top ends up
        // to the right, the bottom to the left. The shear has to precede the move by y0, or glyphs
        // further down would slide out of their cells.
        const auto toCell = juce::AffineTransform::shear (-slant, 0.0f).translated (slant * glyphHeight / 2.0f, y0);
        for (int s = 0; s < 7; ++s)
        {
            const auto lit = (glyphSegments[n] >> s) & 1;
            const auto path = segmentPath (s);
            if (lit != 0)
            {
                // Strokes 3.6, 2.4 and 1.2 pixels wide overlap at low opacity, so the glow is
                // densest next to the segment and fades outwards.
                for (int i = 3; i > 0; --i)
                {
                    g.setColour (colours::ledLit.withAlpha (0.07f));
                    g.strokePath (path, juce::PathStrokeType (1.2f * (float)i), toCell);
                }
                g.setColour (juce::Colour (0xffff4a2c));
                g.fillPath (path, toCell);
                g.setColour (juce::Colour (0x66ffd0c0));
                // A pale copy is raised by 0.4 pixels, then the main red is laid over it 0.3
                // pixels lower. What remains visible is a thin light edge along the top of the
                // segment.
                g.fillPath (path,
                            juce::AffineTransform::scale (1.0f, 1.0f).followedBy (toCell).translated (0.0f, -0.4f));
                g.setColour (juce::Colour (0xffff3b24));
                g.fillPath (path, toCell.translated (0.0f, 0.3f));
            }
            else
            {
                g.setColour (juce::Colour (0xff241009));
                g.fillPath (path, toCell);
            }
        }
    }
}

void paintSevenSegmentPanel (juce::Graphics& g)
{
    g.fillAll (juce::Colour (0xff000000));
    // Only the top-left 144 x 70 is stretched over the display.
    const juce::Rectangle<float> frame (1.5f, 1.5f, 141.0f, 67.0f);
    g.setColour (juce::Colour (0xff050505));
    g.fillRoundedRectangle (frame, 5.0f);
    g.setGradientFill (juce::ColourGradient (juce::Colour (0xff9a9ea5), 0, 0, juce::Colour (0xff4a4d52), 0, 70, false));
    // A stroke of 3 pixels centred on this frame reaches exactly from 0 to 144 and from 0 to 70,
    // filling the part that is used without being cut off.
    g.drawRoundedRectangle (frame, 5.0f, 3.0f);
    g.setColour (juce::Colour (0xff1d1e20));
    g.drawRoundedRectangle (frame.reduced (2.2f), 3.5f, 1.0f);
}
} // namespace

// Appends the entries of this family in a fixed order. The sizes, frame grids and areas repeat
// numbers used inside the painters, so a change to the geometry has to be made in both places.
void addControlImages (std::vector<SkinImageSpec>& specs)
{
    // The last small knob ends at column 60 * 70 + 52 = 4252 and the columns up to 4400 stay
    // transparent.
    specs.push_back ({"skin_knob_small.png",
                      4400,
                      52,
                      {smallKnobFrames, smallKnobSize, smallKnobSize, smallKnobPitch, 0},
                      [] (juce::Graphics& g)
                      { paintKnobStrip (g, smallKnobFrames, smallKnobPitch, smallKnobSize, smallKnobSize, false); }});
    specs.push_back ({"skin_knob_large.png",
                      8000,
                      94,
                      {largeKnobFrames, largeKnobWidth, largeKnobHeight, largeKnobPitch, 0},
                      [] (juce::Graphics& g)
                      { paintKnobStrip (g, largeKnobFrames, largeKnobPitch, largeKnobWidth, largeKnobHeight, true); }});
    // Both lamps lie in the upper half and the lower half stays empty. The listed area covers the
    // lit lamp alone.
    specs.push_back ({"skin_led.png",
                      24,
                      24,
                      {},
                      [] (juce::Graphics& g)
                      {
                          paintLedQuarter (g, 0, 0, false);
                          paintLedQuarter (g, 12, 0, true);
                      },
                      {{12, 0, 12, 12}}});
    specs.push_back ({"skin_switch_on.png", 21, 19, {}, [] (juce::Graphics& g) { paintToggle (g, true); }});
    specs.push_back ({"skin_switch_off.png", 21, 19, {}, [] (juce::Graphics& g) { paintToggle (g, false); }});
    specs.push_back ({"skin_value_bar.png", 200, 18, {}, paintValueBar, {{0, 0, 196, 18}, {196, 0, 4, 18}}});
    specs.push_back ({"skin_envelope_bg.png", 202, 76, {}, paintEnvelopeBackground});
    specs.push_back ({"skin_check_on.png", 20, 11, {}, [] (juce::Graphics& g) { paintCheckBox (g, 1); }});
    specs.push_back ({"skin_check_off.png", 20, 11, {}, [] (juce::Graphics& g) { paintCheckBox (g, 0); }});
    specs.push_back ({"skin_check_pressed.png", 20, 11, {}, [] (juce::Graphics& g) { paintCheckBox (g, 2); }});
    specs.push_back ({"skin_window_tools.png", 54, 30, {}, paintCloseGlyph, {{36, 0, 17, 15}}});
    specs.push_back ({"skin_grid_row.png", 240, 62, {}, paintGridRow});
    specs.push_back ({"skin_grid_thumb.png", 14, 31, {}, [] (juce::Graphics& g) {
                          paintThumb (g, {1.0f, 0.5f, 12.0f, 30.0f}, true);
                      }});

    constexpr float quarterTurn = juce::MathConstants<float>::halfPi;
    const struct
    {
        const char* name;
        float angle;
    } arrows[] = {{"skin_scroll_up.png", 0.0f},
                  {"skin_scroll_down.png", 2.0f * quarterTurn},
                  {"skin_scroll_left.png", -quarterTurn},
                  {"skin_scroll_right.png", quarterTurn}};
    for (const auto& arrow : arrows)
    {
        // The painter runs long after this loop, when the local array no longer exists, so it
        // captures a copy of the angle rather than a reference to the entry.
        const auto angle = arrow.angle;
        specs.push_back ({arrow.name,
                          32,
                          16,
                          {2, 16, 16, 16, 0},
                          [angle] (juce::Graphics& g)
                          {
                              paintArrowFrame (g, 0.0f, false, angle);
                              paintArrowFrame (g, 16.0f, true, angle);
                          }});
    }
    specs.push_back ({"skin_scroll_thumb_v.png", 16, 42, {}, [] (juce::Graphics& g) {
                          paintThumb (g, {1.5f, 0.5f, 13.0f, 41.0f}, true);
                      }});
    specs.push_back ({"skin_scroll_thumb_h.png", 42, 16, {}, [] (juce::Graphics& g) {
                          paintThumb (g, {0.5f, 1.5f, 41.0f, 13.0f}, false);
                      }});

    // The height goes into the file name, the image size and the painter, which again holds it by
    // value.
    for (int height : {16, 18, 20, 22})
        specs.push_back (
            {"skin_button_" + juce::String (height) + ".png", 100, height, {}, [height] (juce::Graphics& g) {
                 paintButton (g, height);
             }});

    specs.push_back ({"skin_zoom_corner.png", 50, 14, {}, paintZoomCorner, {{0, 0, 37, 14}, {38, 0, 12, 14}}});
    specs.push_back ({"skin_zoom_grip.png", 14, 14, {}, [] (juce::Graphics& g) {
                          paintHatchedGrip (g, {0, 0, 14, 14});
                      }});
    specs.push_back ({"skin_page_scroll.png", 153, 18, {}, paintPageScroll, {{5, 0, 2, 14}}});
    specs.push_back ({"skin_lcd.png", 238, 64, {}, paintLcd});
    specs.push_back ({"skin_switch_led.png", 28, 9, {}, paintSwitchLed, {{0, 0, 14, 9}, {15, 0, 13, 9}}});
    // The frames run downwards: no horizontal pitch, 35 rows from one to the next, starting at row
    // 1. This matches y0 in the painter, and the last glyph ends at row 1 + 16 * 35 + 33 = 594 of
    // 600.
    specs.push_back ({"skin_seven_seg_glyphs.png",
                      24,
                      600,
                      {glyphCount, glyphWidth, glyphHeight, 0, glyphPitch, 0, 1},
                      paintSevenSegmentGlyphs});
    specs.push_back ({"skin_seven_seg_panel.png", 160, 79, {}, paintSevenSegmentPanel, {{0, 0, 144, 70}}});
}
