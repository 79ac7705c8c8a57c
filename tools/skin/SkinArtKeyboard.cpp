// The keyboard strip: piano keys, handle, wheels, velocity and octave displays.
#include "SkinArt.h"
#include "SkinStyle.h"

#include <cmath>

namespace
{
using namespace skin;

// A pressed key is told by three cues: the front lip shrinks from 10 to 5 pixels, the shadow at
// the top deepens from 9 to 16, and a faint accent tint covers the top face. The side edges come
// last, so that they stay crisp over these layers.
void paintWhiteKey (juce::Graphics& g, bool down)
{
    constexpr float w = 25.0f, h = 152.0f;
    const auto lip = down ? 5.0f : 10.0f;
    g.setGradientFill (juce::ColourGradient (down ? juce::Colour (0xffd9d3c6) : juce::Colour (0xfff4f1ea), 0, 0,
                                             down ? juce::Colour (0xffcfc8ba) : juce::Colour (0xffe6e1d7), 0, h,
                                             false));
    g.fillRect (0.0f, 0.0f, w, h);
    // Shadow of the strip edge above the keys: deeper when the key is down.
    g.setGradientFill (juce::ColourGradient (juce::Colours::black.withAlpha (down ? 0.45f : 0.3f), 0, 0,
                                             juce::Colours::transparentBlack, 0, down ? 16.0f : 9.0f, false));
    g.fillRect (0.0f, 0.0f, w, down ? 16.0f : 9.0f);
    // The front lip.
    g.setGradientFill (
        juce::ColourGradient (juce::Colour (0xffc7c1b5), 0, h - lip, juce::Colour (0xff9d978b), 0, h, false));
    g.fillRect (0.0f, h - lip, w, lip);
    g.setColour (juce::Colour (0xfffdfcf9));
    // A light line just above the lip marks the front edge of the key: row 141 when up, row 146
    // when down.
    g.fillRect (0.0f, h - lip - 1.0f, w, 1.0f);
    if (down)
    {
        g.setColour (colours::accent.withAlpha (0.07f));
        g.fillRect (0.0f, 0.0f, w, h - lip);
    }
    // Edges: light on the left, the gap to the next key on the right.
    g.setColour (juce::Colours::white.withAlpha (0.8f));
    g.fillRect (0.0f, 0.0f, 1.0f, h);
    g.setColour (juce::Colour (0xff8e8a82));
    g.fillRect (w - 2.0f, 0.0f, 1.0f, h);
    g.setColour (juce::Colour (0xff3b3a37));
    g.fillRect (w - 1.0f, 0.0f, 1.0f, h);
}

// The top face grows when the key is pressed, because less of the sloping front can be seen: it
// ends at 87.5 when up and at 93.5 when down.
void paintBlackKey (juce::Graphics& g, bool down)
{
    constexpr float w = 16.0f, h = 100.0f;
    const auto front = down ? 5.0f : 11.0f;
    g.setColour (juce::Colour (0xff060607));
    g.fillRect (0.0f, 0.0f, w, h);
    const juce::Rectangle<float> top (1.5f, 0.0f, w - 3.0f, h - front - 1.5f);
    g.setGradientFill (juce::ColourGradient (down ? juce::Colour (0xff2a2b2f) : juce::Colour (0xff18191b), 0, 0,
                                             down ? juce::Colour (0xff34363a) : juce::Colour (0xff2a2b2f), 0,
                                             top.getBottom(), false));
    g.fillRect (top);
    // Side bevels and a soft sheen on the top face.
    g.setGradientFill (
        juce::ColourGradient (juce::Colour (0xff4a4c51), 0, 0, juce::Colour (0xff0c0c0d), 1.5f, 0, false));
    g.fillRect (0.0f, 0.0f, 1.5f, h - front);
    g.setGradientFill (
        juce::ColourGradient (juce::Colour (0xff0c0c0d), w - 1.5f, 0, juce::Colour (0xff3a3c40), w, 0, false));
    g.fillRect (w - 1.5f, 0.0f, 1.5f, h - front);
    // The sheen begins 10 pixels down and grows towards the front.
    g.setGradientFill (juce::ColourGradient (juce::Colours::white.withAlpha (0.0f), 0, 10,
                                             juce::Colours::white.withAlpha (0.09f), 0, top.getBottom(), false));
    g.fillRect (top.reduced (1.5f, 0.0f));
    // The sloped front.
    g.setGradientFill (
        juce::ColourGradient (juce::Colour (0xff5b5e63), 0, h - front - 1.5f, juce::Colour (0xff202124), 0, h, false));
    // Begins exactly where the top face ends and stops at h - 1 in both states, so one row of the
    // dark base remains along the bottom.
    g.fillRect (1.0f, h - front - 1.5f, w - 2.0f, front + 0.5f);
    if (down)
    {
        g.setColour (colours::accent.withAlpha (0.1f));
        g.fillRect (top);
    }
}

void paintHandle (juce::Graphics& g)
{
    // Stretched across the whole strip: the same in every column.
    g.setGradientFill (juce::ColourGradient (juce::Colour (0xff35383d), 0, 1, juce::Colour (0xff1b1c1f), 0, 19, false));
    g.fillRect (0, 0, 100, 20);
    g.setColour (juce::Colour (0xff54585e));
    g.fillRect (0, 0, 100, 1);
    g.setColour (juce::Colour (0xff08090a));
    g.fillRect (0, 19, 100, 1);
}

void paintWheelWell (juce::Graphics& g)
{
    // 81 x 206 pixels drawn into 43 x 116 units; the wheel covers units
    // 1-32 by 2-114, the scale lies to its right.
    constexpr float sx = 81.0f / 43.0f, sy = 206.0f / 116.0f;
    const juce::Rectangle<float> plate (0.0f, 0.0f, 81.0f, 206.0f);
    g.setGradientFill (
        juce::ColourGradient (juce::Colour (0xff2a2c30), 0, 0, juce::Colour (0xff18191c), 0, 206, false));
    g.fillRoundedRectangle (plate, 6.0f);
    g.setColour (juce::Colour (0xff45484e));
    g.drawRoundedRectangle (plate.reduced (0.5f), 6.0f, 1.0f);
    // Positions are given in display units and multiplied by sx and sy, which differ (about 1.88
    // and 1.78). Plain pixel values would end up in the wrong place once the image is scaled down.
    const juce::Rectangle<float> slot (0.4f * sx, 1.2f * sy, 32.2f * sx, 113.6f * sy);
    g.setColour (juce::Colour (0xff030303));
    g.fillRoundedRectangle (slot, 5.0f);
    g.setColour (juce::Colour (0xff55585e));
    g.drawRoundedRectangle (slot.expanded (0.8f), 5.5f, 1.0f);
    // Scale: eleven ticks, the middle one marked.
    const auto x0 = 34.5f * sx;
    for (int i = 0; i <= 10; ++i)
    {
        // The ticks lie 10 units apart, from 8 to 108. The middle one is at 58, half of the 116
        // units, which is pixel row 103 of 206.
        const auto y = (8.0f + 10.0f * (float)i) * sy;
        const bool major = i == 0 || i == 5 || i == 10;
        g.setColour (i == 5 ? colours::accent : colours::scale);
        g.fillRect (x0, y - 1.0f, major ? 12.0f : 7.0f, 2.0f);
    }
}

void paintWheelStrip (juce::Graphics& g)
{
    // 35 frames, 55 pixels read at a 54-pixel pitch: column 0 of every
    // frame is the dark edge that also ends the frame before it.
    constexpr int frames = 35, pitch = 54, height = 200;
    constexpr float radius = 96.0f, centreY = 100.0f;
    constexpr float markerLow = -1.15f, markerHigh = 1.15f; // radians from the front
    for (int f = 0; f < frames; ++f)
    {
        juce::Graphics::ScopedSaveState state (g);
        const auto x0 = f * pitch;
        // Clip before moving the origin, since the clip is given in strip coordinates.
        g.reduceClipRegion (x0, 0, pitch, height);
        g.setOrigin (x0, 0);
        g.setColour (juce::Colour (0xff050505));
        g.fillRect (0, 0, pitch, height);
        const juce::Rectangle<float> face (2.0f, 1.0f, 50.0f, 198.0f);
        // Round across (light from the left) and away at top and bottom.
        g.setGradientFill (juce::ColourGradient (juce::Colour (0xff4a4d52), face.getX(), 0, juce::Colour (0xff141517),
                                                 face.getRight(), 0, false));
        g.fillRect (face);
        // Spreads the angles evenly over the frames: frame 0 gives -1.15, frame 17 gives 0 and
        // frame 34 gives 1.15.
        const auto marker = markerLow + (markerHigh - markerLow) * (float)f / (float)(frames - 1);
        constexpr float ribStep = 0.085f;
        // The ribs are counted from the marker, so they turn with it from frame to frame. Forty on
        // either side reach 3.4 radians, enough to fill the visible face even when the marker is
        // at the end of its travel.
        for (int k = -40; k <= 40; ++k)
        {
            const auto a = marker + ribStep * (float)k;
            // Leaves out ribs at the rim and on the far side of the wheel. It also keeps the
            // cosine below positive, and with it the line heights and opacities.
            if (std::abs (a) >= 1.45f)
                continue;
            // Projects the angle onto the flat image: 0 is the middle row, 100, and positive
            // angles go up. The sine crowds the ribs together towards the ends, which makes the
            // wheel look round.
            const auto y = centreY - radius * std::sin (a);
            const auto depth = std::cos (a);
            g.setColour (juce::Colours::black.withAlpha (0.55f * depth));
            g.fillRect (face.getX(), y, face.getWidth(), 1.2f * depth + 0.3f);
            g.setColour (juce::Colours::white.withAlpha (0.10f * depth));
            g.fillRect (face.getX(), y + 1.3f * depth, face.getWidth(), 0.8f * depth);
        }
        // The fades darken the ribs already drawn; the marker follows afterwards so that it stays
        // readable at both ends.
        g.setGradientFill (juce::ColourGradient (juce::Colours::black.withAlpha (0.85f), 0, 0,
                                                 juce::Colours::transparentBlack, 0, 60, false));
        g.fillRect (face.withHeight (60.0f));
        g.setGradientFill (juce::ColourGradient (juce::Colours::transparentBlack, 0, 140,
                                                 juce::Colours::black.withAlpha (0.85f), 0, 200, false));
        g.fillRect (face.withTop (140.0f));
        // The marker: value 0 at the bottom, 127 at the top.
        const auto y = centreY - radius * std::sin (marker);
        const auto depth = std::cos (marker);
        // The marker is dimmer and thinner away from the front. It is 5 pixels high and opaque in
        // frame 17, but about 2 pixels high and 62 percent opaque in the first and last frames.
        g.setColour (juce::Colour (0xfff2eee6).withAlpha (0.35f + 0.65f * depth));
        g.fillRect (face.getX() + 2.0f, y - 2.5f * depth, face.getWidth() - 4.0f, 5.0f * depth);
    }
}

void paintVelocityDisplay (juce::Graphics& g)
{
    const juce::Rectangle<float> r (0.0f, 0.0f, 27.0f, 13.0f);
    g.setGradientFill (juce::ColourGradient (juce::Colour (0xff000000), 0, 0, juce::Colour (0xff44474c), 0, 13, false));
    g.fillRoundedRectangle (r, 2.0f);
    g.setGradientFill (juce::ColourGradient (juce::Colour (0xff0b171c), 0, 1, juce::Colour (0xff050a0c), 0, 12, false));
    g.fillRoundedRectangle (r.reduced (1.0f), 1.5f);
}

void paintOctaveKeys (juce::Graphics& g)
{
    // 128 notes: 75 white keys of 3.573 pixels, 25 pixels per octave.
    constexpr float white = 3.573f;
    constexpr int whiteKeys = 75;
    g.setColour (juce::Colour (0xff0c0c0d));
    g.fillRect (0, 0, 269, 18);
    g.setGradientFill (juce::ColourGradient (juce::Colour (0xfff0ede6), 0, 0, juce::Colour (0xffc9c4b9), 0, 18, false));
    // 75 keys cover 267.975 of the 269 columns; the dark ground shows in the remainder.
    g.fillRect (0.0f, 0.0f, white * whiteKeys, 18.0f);
    g.setColour (juce::Colour (0xff6c6961));
    for (int k = 1; k < whiteKeys; ++k)
        g.fillRect (white * (float)k - 0.3f, 0.0f, 0.6f, 18.0f);
    // Black keys follow C, D, F, G and A; the last octave stops at G.
    constexpr int blackAfter[] = {0, 1, 3, 4, 5};
    for (int octave = 0; octave <= 10; ++octave)
        for (auto w : blackAfter)
        {
            const auto k = octave * 7 + w;
            // k is the white key to the left of a black one, and a black key needs another white
            // key on its right. In octave 10 this drops the last two of five, leaving 53 black
            // keys, which with 75 white ones makes 128.
            if (k >= whiteKeys - 1)
                continue;
            g.setColour (juce::Colour (0xff141416));
            // Centred on the boundary between two white keys: the first is at 3.573 and spans
            // about 2.42 to 4.72.
            g.fillRect (white * (float)(k + 1) - 1.15f, 0.0f, 2.3f, 11.0f);
        }
    g.setColour (juce::Colours::black.withAlpha (0.35f));
    g.fillRect (0, 0, 269, 1);
}
} // namespace

void addKeyboardImages (std::vector<SkinImageSpec>& specs)
{
    specs.push_back ({"skin_key_white_up.png", 25, 152, {}, [] (juce::Graphics& g) { paintWhiteKey (g, false); }});
    specs.push_back ({"skin_key_white_down.png", 25, 152, {}, [] (juce::Graphics& g) { paintWhiteKey (g, true); }});
    specs.push_back ({"skin_key_black_up.png", 16, 100, {}, [] (juce::Graphics& g) { paintBlackKey (g, false); }});
    specs.push_back ({"skin_key_black_down.png", 16, 100, {}, [] (juce::Graphics& g) { paintBlackKey (g, true); }});
    specs.push_back ({"skin_keyboard_handle.png", 100, 20, {}, paintHandle});
    specs.push_back ({"skin_wheel_well.png", 81, 206, {}, paintWheelWell});
    // The frame width of 55 is one more than the pitch, because neighbouring frames share their
    // dark edge column.
    specs.push_back ({"skin_wheel_strip.png", 1888, 200, {35, 55, 200, 54, 0}, paintWheelStrip});
    specs.push_back ({"skin_velocity_display.png", 27, 13, {}, paintVelocityDisplay});
    specs.push_back ({"skin_octave_keys.png", 269, 18, {}, paintOctaveKeys});
}
