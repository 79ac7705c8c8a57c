/*
 * Draws the pieces that the skin's images share: brushed panels and their edges, text and titles,
 * knob scales, screws, recesses, LEDs and the two knobs. Each function paints straight into the
 * Graphics it is given, in the order shadow, body, highlight, since later fills cover earlier
 * ones. Nothing is remembered between calls, and the metal grain comes from a hash of its
 * coordinates, so the same arguments draw the same pixels. The functions leave their last colour,
 * gradient or font set, so a caller must set its own before drawing on. Knob pointers, ridges and
 * scale ticks share one convention: angle 0 points up and positive angles turn clockwise.
 */
#include "SkinStyle.h"

#include "controls/SkinLookAndFeel.h"

#include <cmath>

namespace skin
{
namespace
{
constexpr float pi = juce::MathConstants<float>::pi;
constexpr float sweep = 1.5f * pi; // 270 degrees
constexpr float titleGap = 6.0f;
} // namespace

// Mixes two numbers into 32 well-scattered bits by multiplying and folding the high bits down. The
// arithmetic is unsigned and wraps on purpose. Changing a constant changes the grain of every
// panel drawn with it.
juce::uint32 hash (juce::uint32 a, juce::uint32 b)
{
    auto h = a * 0x9e3779b1u ^ (b + 0x7f4a7c15u) * 0x85ebca77u;
    h ^= h >> 15;
    h *= 0x2c1b3c6du;
    h ^= h >> 12;
    h *= 0x297a2d39u;
    h ^= h >> 15;
    return h;
}

float noise (int a, int b)
{
    return (float)(hash ((juce::uint32)a, (juce::uint32)b) & 0xffff) / 32767.5f - 1.0f;
}

// The faces come straight from SkinLookAndFeel, not by name, so the text does not depend on the
// fonts installed. The extra kerning is a proportion of the height, not pixels.
juce::Font font (float height, bool bold, float extraKerning)
{
    auto face = bold ? SkinLookAndFeel::getBoldTypeface() : SkinLookAndFeel::getRegularTypeface();
    return juce::Font (face).withHeight (height).withExtraKerningFactor (extraKerning);
}

// Lays a vertical gradient, then a faint one-pixel streak over each row. The grain depends on the
// seed and the absolute y, so areas side by side with the same seed have matching streaks, and
// moving a panel vertically changes its grain.
void fillBrushedPanel (juce::Graphics& g, juce::Rectangle<int> area, juce::Colour top, juce::Colour bottom,
                       juce::uint32 seed)
{
    g.setGradientFill (
        juce::ColourGradient (top, 0.0f, (float)area.getY(), bottom, 0.0f, (float)area.getBottom(), false));
    g.fillRect (area);
    for (int y = area.getY(); y < area.getBottom(); ++y)
    {
        // Fine streaks with a slower swell, like brushed and anodised metal.
        const auto streak = noise ((int)seed, y) * 0.6f + noise ((int)seed + 1, y / 5) * 0.4f;
        // The two noise weights add up to 1, so the streak stays within -1 to 1 and no row is
        // tinted by more than 5 percent. The sign picks white or black; y / 5 holds the slower
        // part steady over five rows.
        const auto alpha = std::abs (streak) * 0.05f;
        g.setColour ((streak > 0 ? juce::Colours::white : juce::Colours::black).withAlpha (alpha));
        g.fillRect (area.getX(), y, area.getWidth(), 1);
    }
}

void drawPanelEdges (juce::Graphics& g, juce::Rectangle<float> area, bool left, bool top, bool right, bool bottom)
{
    constexpr float line = 1.0f;
    if (top)
    {
        g.setColour (colours::panelEdgeLight);
        g.fillRect (area.getX(), area.getY(), area.getWidth(), line);
    }
    if (left)
    {
        g.setColour (colours::panelEdgeLight.withAlpha (0.8f));
        g.fillRect (area.getX(), area.getY(), line, area.getHeight());
    }
    // The dark edges come after the light ones, so they win at the top right and bottom left
    // corners where both meet.
    g.setColour (colours::panelEdgeDark);
    if (right)
        g.fillRect (area.getRight() - 1.5f * line, area.getY(), 1.5f * line, area.getHeight());
    if (bottom)
        g.fillRect (area.getX(), area.getBottom() - 1.5f * line, area.getWidth(), 1.5f * line);
}

void drawText (juce::Graphics& g, const juce::String& text, juce::Rectangle<float> box, float height,
               juce::Colour colour, juce::Justification justification, bool bold, float extraKerning)
{
    g.setColour (colour);
    g.setFont (font (height, bold, extraKerning));
    g.drawText (text, box, justification, false);
}

// Draws an accent bar at x, the text 5 pixels to its right and a thin rule from behind the text to
// ruleEnd. The rule starts titleGap after the measured text: with x 10 and text 40 wide it begins
// at 10 + 5 + 40 + 6 = 61.
void drawTitle (juce::Graphics& g, const juce::String& text, float x, float y, float ruleEnd, float height)
{
    // Must match the bold flag and kerning passed to drawText below, or the measured width would
    // not fit the drawn text.
    const auto f = font (height, true, 0.12f);
    const auto width = f.getStringWidthFloat (text);
    g.setColour (colours::accent);
    g.fillRect (x, y + height * 0.2f, 2.0f, height * 0.72f);
    drawText (g, text, {x + 5.0f, y, width + 4.0f, height}, height, colours::print, juce::Justification::centredLeft,
              true, 0.12f);
    const auto ruleStart = x + 5.0f + width + titleGap;
    // A title that reaches ruleEnd gets no rule; without this test the width would be negative.
    if (ruleEnd > ruleStart)
    {
        g.setColour (colours::rule);
        g.fillRect (ruleStart, y + height * 0.55f, ruleEnd - ruleStart, 1.0f);
    }
}

// The text sits centred on centreX with a rule on either side, each stopping titleGap short of it.
// For centreX 100 and text 40 wide, the left rule ends at 74 and the right one starts at 126. A
// side with no room is left out on its own.
void drawCentredTitle (juce::Graphics& g, const juce::String& text, float centreX, float y, float ruleStart,
                       float ruleEnd, float height)
{
    const auto f = font (height, true, 0.12f);
    const auto width = f.getStringWidthFloat (text);
    const auto left = centreX - width / 2.0f;
    drawText (g, text, {left - 2.0f, y, width + 4.0f, height}, height, colours::print, juce::Justification::centred,
              true, 0.12f);
    g.setColour (colours::rule);
    const auto lineY = y + height * 0.55f;
    if (left - titleGap > ruleStart)
        g.fillRect (ruleStart, lineY, left - titleGap - ruleStart, 1.0f);
    if (ruleEnd > left + width + titleGap)
        g.fillRect (left + width + titleGap, lineY, ruleEnd - (left + width + titleGap), 1.0f);
}

// Spreads frames 0 to lastFrame evenly over the sweep, from -135 to 135 degrees, so the middle of
// the range points straight up. lastFrame must not be 0, as it divides.
float knobAngle (int frame, int lastFrame)
{
    return -0.5f * sweep + sweep * (float)frame / (float)lastFrame;
}

// Ticks start at radius and grow outwards. They take their angles from knobAngle, so a tick lines
// up with a pointer at the same fraction of the sweep. At least two ticks are needed, as ticks - 1
// is the last frame.
void drawKnobScale (juce::Graphics& g, float cx, float cy, bool bipolar, float radius, int ticks)
{
    for (int i = 0; i < ticks; ++i)
    {
        const auto angle = knobAngle (i, ticks - 1);
        const bool end = i == 0 || i == ticks - 1;
        // Only an odd count has a tick at the exact centre: of 11 it is number 5, at angle 0. With
        // an even count a bipolar scale shows no accent mark.
        const bool middle = i == ticks / 2 && ticks % 2 == 1;
        const auto length = end || middle ? 4.2f : 2.6f;
        // Turns the angle into a direction: y grows downwards, so the minus makes 0 point up.
        const auto dir = juce::Point<float> (std::sin (angle), -std::cos (angle));
        const auto a = juce::Point<float> (cx, cy) + dir * radius;
        const auto b = juce::Point<float> (cx, cy) + dir * (radius + length);
        g.setColour (bipolar && middle ? colours::accent : colours::scale);
        g.drawLine ({a, b}, end || middle ? 1.3f : 0.9f);
    }
}

// x and y are the top left corner, not the centre. The 4.5 pixel socket radius leaves a dark rim
// of 1.2 around the unlit LED of radius 3.3.
void drawLedSocket (juce::Graphics& g, float x, float y)
{
    const juce::Point<float> c (x + 4.8f, y + 4.8f);
    g.setColour (juce::Colour (0xff0b0b0c));
    g.fillEllipse (juce::Rectangle<float> (9.0f, 9.0f).withCentre (c));
    g.setColour (colours::panelEdgeLight.withAlpha (0.7f));
    g.drawEllipse (juce::Rectangle<float> (9.0f, 9.0f).withCentre (c), 0.5f);
    paintLed (g, c, 3.3f, false);
}

// slotAngle is in radians from the horizontal, unlike the knob angles: 0 draws a level slot.
void drawScrew (juce::Graphics& g, float cx, float cy, float radius, float slotAngle)
{
    const auto area = juce::Rectangle<float> (2.0f * radius, 2.0f * radius).withCentre ({cx, cy});
    g.setColour (juce::Colours::black.withAlpha (0.55f));
    g.fillEllipse (area.expanded (0.6f).translated (0.3f, 0.5f));
    g.setGradientFill (juce::ColourGradient (juce::Colour (0xff9ea2a8), cx - radius, cy - radius,
                                             juce::Colour (0xff3a3c40), cx + radius, cy + radius, false));
    g.fillEllipse (area);
    const auto dir = juce::Point<float> (std::cos (slotAngle), std::sin (slotAngle)) * (radius * 0.8f);
    g.setColour (juce::Colour (0xff1a1b1d));
    g.drawLine ({juce::Point<float> (cx, cy) - dir, juce::Point<float> (cx, cy) + dir}, radius * 0.35f);
}

// The dark line on top and the light one below make the area look sunk in, the reverse of a raised
// panel's edges. It reaches 1.5 pixels left of x and 1 above y.
void drawSwitchRecess (juce::Graphics& g, float x, float y)
{
    const auto area = juce::Rectangle<float> (x - 1.5f, y - 1.0f, 24.0f, 21.0f);
    g.setColour (colours::recess.withAlpha (0.85f));
    g.fillRoundedRectangle (area, 3.0f);
    g.setColour (colours::panelEdgeDark);
    g.drawLine (area.getX() + 2.0f, area.getY() + 0.4f, area.getRight() - 2.0f, area.getY() + 0.4f, 0.8f);
    g.setColour (colours::panelEdgeLight.withAlpha (0.6f));
    g.drawLine (area.getX() + 2.0f, area.getBottom() - 0.3f, area.getRight() - 2.0f, area.getBottom() - 0.3f, 0.6f);
}

void paintLed (juce::Graphics& g, juce::Point<float> c, float radius, bool lit)
{
    if (lit)
    {
        // The halo is six discs from the largest to the smallest, each less transparent than the
        // last, so the glow builds up towards the LED. It reaches 1.84 times the radius, about 6.1
        // pixels for 3.3, and needs that much room around the LED.
        for (int i = 6; i > 0; --i)
        {
            const auto r = radius * (1.0f + 0.14f * (float)i);
            g.setColour (colours::ledLit.withAlpha (0.05f + 0.02f * (float)(6 - i)));
            g.fillEllipse (juce::Rectangle<float> (2 * r, 2 * r).withCentre (c));
        }
        g.setGradientFill (juce::ColourGradient (juce::Colour (0xffffd9c8), c.x - radius * 0.3f, c.y - radius * 0.35f,
                                                 juce::Colour (0xffd81e0e), c.x + radius, c.y + radius, true));
        g.fillEllipse (juce::Rectangle<float> (2 * radius, 2 * radius).withCentre (c));
    }
    else
    {
        g.setGradientFill (juce::ColourGradient (juce::Colour (0xff6a1a12), c.x - radius * 0.3f, c.y - radius * 0.4f,
                                                 colours::ledDark.darker (0.4f), c.x + radius, c.y + radius, true));
        g.fillEllipse (juce::Rectangle<float> (2 * radius, 2 * radius).withCentre (c));
        g.setColour (juce::Colours::white.withAlpha (0.18f));
        g.fillEllipse (juce::Rectangle<float> (radius * 0.8f, radius * 0.6f)
                           .withCentre (c.translated (-radius * 0.3f, -radius * 0.4f)));
    }
}

namespace
{
// Fills the whole disc, including the middle, so the caller must paint the cap after it. The
// ridges start at angle and turn with the knob while the light stays put; 36 ridges repeat every
// 10 degrees.
void knurledRing (juce::Graphics& g, float cx, float cy, float inner, float outer, float angle, int ridges,
                  juce::Colour dark, juce::Colour light)
{
    g.setColour (dark);
    g.fillEllipse (juce::Rectangle<float> (2 * outer, 2 * outer).withCentre ({cx, cy}));
    for (int i = 0; i < ridges; ++i)
    {
        const auto a = angle + 2.0f * pi * (float)i / (float)ridges;
        const auto dir = juce::Point<float> (std::sin (a), -std::cos (a));
        // Ridges catch the light from the upper left.
        const auto lit = 0.5f + 0.5f * (dir.x * -0.6f + dir.y * -0.8f);
        g.setColour (light.withMultipliedAlpha (0.25f + 0.55f * lit));
        g.drawLine ({juce::Point<float> (cx, cy) + dir * inner, juce::Point<float> (cx, cy) + dir * (outer - 0.3f)},
                    0.7f);
    }
}

// Five discs of 9 percent black overlap, about 38 percent where all of them lie and fading
// outwards. The shadow reaches 4 pixels past the radius, shifted right and down, and must be drawn
// before the knob.
void softShadow (juce::Graphics& g, float cx, float cy, float radius)
{
    for (int i = 5; i > 0; --i)
    {
        const auto r = radius + (float)i * 0.8f;
        g.setColour (juce::Colours::black.withAlpha (0.09f));
        g.fillEllipse (juce::Rectangle<float> (2 * r, 2 * r).withCentre ({cx + 1.2f, cy + 2.2f}));
    }
}
} // namespace

void paintSmallKnob (juce::Graphics& g, float cx, float cy, float angle)
{
    constexpr float skirt = 17.0f, cap = 12.2f;
    softShadow (g, cx, cy, skirt);
    // The ridges start at cap + 1, exactly where the bevel disc ends, so no gap shows between
    // them.
    knurledRing (g, cx, cy, cap + 1.0f, skirt, angle, 36, juce::Colour (0xff141517), juce::Colour (0xff6d7177));
    // Bevel between skirt and cap.
    g.setGradientFill (juce::ColourGradient (juce::Colour (0xff8c9096), cx - cap, cy - cap, juce::Colour (0xff101113),
                                             cx + cap, cy + cap, false));
    g.fillEllipse (juce::Rectangle<float> (2 * cap + 2.0f, 2 * cap + 2.0f).withCentre ({cx, cy}));
    g.setGradientFill (juce::ColourGradient (juce::Colour (0xff4b4f55), cx - cap * 0.6f, cy - cap * 0.8f,
                                             juce::Colour (0xff1f2124), cx + cap * 0.7f, cy + cap, true));
    g.fillEllipse (juce::Rectangle<float> (2 * cap, 2 * cap).withCentre ({cx, cy}));
    // Spun-metal rings on the cap.
    for (int i = 1; i < 6; ++i)
    {
        g.setColour (juce::Colours::white.withAlpha (i % 2 == 0 ? 0.035f : 0.02f));
        const auto r = cap * (float)i / 6.0f;
        g.drawEllipse (juce::Rectangle<float> (2 * r, 2 * r).withCentre ({cx, cy}), 0.6f);
    }
    const auto dir = juce::Point<float> (std::sin (angle), -std::cos (angle));
    const juce::Point<float> centre (cx, cy);
    g.setColour (juce::Colours::black.withAlpha (0.5f));
    // The pointer's shadow is the same line, slightly wider and shifted down and right, so it must
    // come before the pointer. Both run from 4 to 16.2 pixels out, across the cap and onto the
    // skirt.
    g.drawLine ({centre + dir * 4.0f + juce::Point<float> (0.4f, 0.6f),
                 centre + dir * (skirt - 0.8f) + juce::Point<float> (0.4f, 0.6f)},
                2.4f);
    g.setColour (juce::Colour (0xfff6f2ea));
    g.drawLine ({centre + dir * 4.0f, centre + dir * (skirt - 0.8f)}, 2.0f);
}

void paintLargeKnob (juce::Graphics& g, float cx, float cy, float angle)
{
    // A ring: the group prints the knob's caption in its middle, and the
    // value shows there too, so the centre stays open to the panel.
    constexpr float skirt = 41.0f, ring = 31.5f, hole = 27.0f;
    juce::Path shape;
    shape.addEllipse (juce::Rectangle<float> (2 * skirt + 14, 2 * skirt + 14).withCentre ({cx, cy}));
    shape.addEllipse (juce::Rectangle<float> (2 * hole, 2 * hole).withCentre ({cx, cy}));
    // Even-odd filling makes the inner circle a hole in the clip, so the full discs drawn below
    // leave the centre untouched. The outer circle, radius 48, leaves room for the shadow, which
    // reaches about 47.5 from the centre.
    shape.setUsingNonZeroWinding (false);
    // Restores the caller's clip on return; otherwise later drawing would stay cut to the ring.
    juce::Graphics::ScopedSaveState state (g);
    g.reduceClipRegion (shape);

    softShadow (g, cx, cy, skirt);
    knurledRing (g, cx, cy, ring, skirt, angle, 72, juce::Colour (0xff121315), juce::Colour (0xff73777d));
    g.setGradientFill (juce::ColourGradient (juce::Colour (0xffa2a6ac), cx - ring, cy - ring, juce::Colour (0xff16171a),
                                             cx + ring, cy + ring, false));
    g.fillEllipse (juce::Rectangle<float> (2 * ring, 2 * ring).withCentre ({cx, cy}));
    g.setGradientFill (juce::ColourGradient (juce::Colour (0xff2e3135), cx - hole, cy - hole, juce::Colour (0xff5d6167),
                                             cx + hole, cy + hole, false));
    g.drawEllipse (juce::Rectangle<float> (2 * hole + 1.6f, 2 * hole + 1.6f).withCentre ({cx, cy}), 1.6f);

    const auto dir = juce::Point<float> (std::sin (angle), -std::cos (angle));
    const juce::Point<float> centre (cx, cy);
    g.setColour (juce::Colours::black.withAlpha (0.5f));
    // Here the pointer stays on the knurled skirt, from 32 to 40 pixels out.
    g.drawLine ({centre + dir * (ring + 0.5f) + juce::Point<float> (0.5f, 0.8f),
                 centre + dir * (skirt - 1.0f) + juce::Point<float> (0.5f, 0.8f)},
                3.6f);
    g.setColour (juce::Colour (0xfff6f2ea));
    g.drawLine ({centre + dir * (ring + 0.5f), centre + dir * (skirt - 1.0f)}, 3.0f);
    // A lit dot on the inner ring points the way too.
    paintLed (g, centre + dir * ((ring + hole) / 2.0f + 0.3f), 1.7f, true);
}
} // namespace skin
