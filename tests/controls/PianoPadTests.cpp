// The piano pad: its 65 keys and their layout, the hit test, the velocity
// rule, and playing with the mouse as the synthesizer hears it.
#include "KeyboardTestSupport.h"

#include <gtest/gtest.h>

namespace piano_pad_tests
{
namespace
{
using namespace vorlix::test;

// Checks the on-screen piano by driving its overlay with simulated mouse events and comparing the
// MIDI bytes the rig hears, the keys' held state and painted pixels. The early tests pin geometry,
// hit test and velocity rule as plain numbers; the later ones build on them, since a click goes
// from a point to a key, then to a velocity, then to a note on. A pad answers no hits until
// layoutKeys has run, so it comes before the first mouse event. Reading the heard messages also
// empties them, which ties each comparison to the events since the last one.
TEST (PianoPad, Lays65KeysOverThirtyEightWhiteOnes)
{
    KeyboardRig rig;
    PianoPad pad (&rig.link);
    // Five full octaves give 35 white and 25 black keys; the closing C to E adds 3 and 2, hence 38
    // and 27.
    int whites = 0, blacks = 0;
    for (int k = 0; k < PianoPad::numKeys; ++k)
        (pad.getKey (k).getKind() == PianoKey::white ? whites : blacks)++;
    EXPECT_EQ (whites, 38);
    EXPECT_EQ (blacks, 27);
    EXPECT_EQ (pad.getOverlay().keyCount, 0) << "no key is hit before the first layout";

    struct Case
    {
        float zoom;
        juce::Rectangle<int> pad, firstBlack, lastKey;
    };
    // Widths are cut to whole pixels before they are multiplied: at zoom 0.5 a white key is 12
    // wide, not 12.5, so the pad is 38 * 12 = 456 and the last key starts at 37 * 12 = 444. The
    // keys are one pixel taller than the pad, and the overlay takes the keys' height.
    const Case cases[] = {
        {1.0f, {232, 20, 950, 151}, {15, 0, 16, 100}, {925, 0, 25, 152}},
        {0.5f, {116, 10, 456, 75}, {7, 0, 8, 50}, {444, 0, 12, 76}},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.zoom);
        pad.layoutKeys (c.zoom);
        EXPECT_EQ (pad.getBounds(), c.pad);
        EXPECT_EQ (pad.getKey (1).getBounds(), c.firstBlack);
        EXPECT_EQ (pad.getKey (64).getBounds(), c.lastKey) << "the last key is the E of the sixth octave";
        EXPECT_EQ (pad.getOverlay().getBounds(), juce::Rectangle<int> (0, 0, c.pad.getWidth(), c.lastKey.getHeight()));
        EXPECT_EQ (pad.getOverlay().keyCount, 65);
        // JUCE puts later children in front, so the overlay must be the last child to receive the
        // mouse before the keys do.
        EXPECT_EQ (pad.getChildComponent (pad.getNumChildComponents() - 1), &pad.getOverlay()) << "on top of every key";
    }
}

TEST (PianoPad, FindsTheKeyUnderThePointer)
{
    KeyboardRig rig;
    PianoPad pad (&rig.link);
    pad.layoutKeys (1.0f);
    struct Case
    {
        int x, y, key;
    };
    // C# covers x 15 to 30 and y 0 to 99 at this zoom. In the upper zone it also takes 31 and 32,
    // so D starts at 33 there but at its own edge, 25, in the lower zone.
    const Case cases[] = {
        {0, 50, 0},   {14, 50, 0},   {15, 50, 1},    // C, then C# from its left edge
        {31, 50, 1},  {32, 50, 1},   {33, 50, 2},    // 2 pixels right of C# still play it
        {20, 99, 1},  {20, 100, 0},                  // below the black keys the white key
        {30, 120, 2}, {25, 151, 2},                  // the lower zone goes by the white keys' edges
        {130, 50, 8}, {949, 50, 64}, {949, 140, 64}, // G#, and the last E
        {-5, 50, 0},  {-5, 120, -1},                 // left of the pad
    };
    for (const auto& c : cases)
        EXPECT_EQ (pad.getOverlay().keyAt (c.x, c.y), c.key) << c.x << ", " << c.y;

    // Laying out again at another zoom must replace the hit zones as well as the bounds.
    pad.layoutKeys (0.5f);
    EXPECT_EQ (pad.getOverlay().keyAt (15, 20), 1) << "C# ends at 14, its zone one pixel later";
    EXPECT_EQ (pad.getOverlay().keyAt (16, 20), 2);
    EXPECT_EQ (pad.getOverlay().keyAt (13, 60), 2) << "lower zone: D starts at 12";
}

TEST (PianoPad, TheDeeperThePressTheLouder)
{
    struct Case
    {
        int kind, y, velocity;
    };
    // The white values fit (y - 52) * 127 / 100 cut to an integer, the black ones y * 127 / 100:
    // white at 102 gives 63.5, so 63. Results are held between 5 and 127. Below y 152 the answer
    // is -1, meaning no note, and a kind that is neither white nor black gets 127 down to there.
    const Case cases[] = {
        {PianoKey::white, 0, 5},
        {PianoKey::white, 52, 5},
        {PianoKey::white, 56, 5},
        {PianoKey::white, 102, 63},
        {PianoKey::white, 152, 127},
        {PianoKey::white, 153, -1},
        {PianoKey::black, 0, 5},
        {PianoKey::black, 50, 63},
        {PianoKey::black, 100, 127},
        {PianoKey::black, 101, 127},
        {PianoKey::black, 152, 127},
        {PianoKey::black, 153, -1},
        {7, 10, 127},
        {7, 153, -1},
    };
    for (const auto& c : cases)
        EXPECT_EQ (PianoKey::velocityFromY (c.kind, c.y), c.velocity) << c.kind << " at " << c.y;
}

TEST (PianoPad, AClickPlaysTheKeysNoteAtTheKeyboardVelocityOrByHeight)
{
    struct Case
    {
        const char* what;
        int velocitySetting, key, y;
        Messages expected;
    };
    // A setting of 6 or more is sent as it is, wherever the key is hit. From 5 downwards the
    // height decides, and the byte is read as signed: 228 - 256 = -28 falls in that group.
    const Case cases[] = {
        {"fixed velocity 100", 100, 0, 10, {{0x90, 60, 100}, {0x80, 60, 0}}},
        {"fixed: height does not matter", 100, 0, 140, {{0x90, 60, 100}, {0x80, 60, 0}}},
        {"fixed: below the key still plays", 100, 2, 160, {{0x90, 62, 100}, {0x80, 62, 0}}},
        {"fixed velocity 6", 6, 0, 10, {{0x90, 60, 6}, {0x80, 60, 0}}},
        {"byte 5: white key top", 5, 0, 30, {{0x90, 60, 5}, {0x80, 60, 0}}},
        {"byte 5: white key at 102", 5, 0, 102, {{0x90, 60, 63}, {0x80, 60, 0}}},
        {"byte 5: white key bottom", 5, 0, 150, {{0x90, 60, 124}, {0x80, 60, 0}}},
        {"byte 5: black key at 50", 5, 1, 50, {{0x90, 61, 63}, {0x80, 61, 0}}},
        {"byte 0: white key bottom", 0, 4, 152, {{0x90, 64, 127}, {0x80, 64, 0}}},
        {"byte 5: below the key", 5, 0, 160, {}},
        {"byte 228 reads as -28: by height", 228, 0, 102, {{0x90, 60, 63}, {0x80, 60, 0}}},
    };
    KeyboardRig rig;
    PianoPad pad (&rig.link);
    pad.layoutKeys (1.0f);
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        setSettingsByte (rig.link, SettingsBlock::keyVelocity, c.velocitySetting);
        const auto x = pad.getKey (c.key).keyBounds.getCentreX();
        mouseDown (pad.getOverlay(), x, (float)c.y);
        // A press whose velocity comes out as -1 sends nothing and must not leave the key held
        // either.
        EXPECT_EQ (pad.getKey (c.key).isHeld(), !c.expected.empty());
        mouseUp (pad.getOverlay(), x, (float)c.y, x, (float)c.y);
        EXPECT_FALSE (pad.getKey (c.key).isHeld());
        EXPECT_EQ (rig.heard(), c.expected);
    }
}

TEST (PianoPad, ASlideReleasesEachKeyBeforeTheNextOne)
{
    struct Step
    {
        char action; // d down, m drag, u up
        int key;
        Messages expected;
    };
    struct Gesture
    {
        const char* what;
        std::vector<Step> steps;
    };
    // The first gesture moves within the pressed key before leaving it; from then on the first
    // drag event on a new key only releases the old one and the second plays the new. Without that
    // move, 62 sounds beside 60 until the button is released, which ends both.
    const Gesture gestures[] = {
        {"first moving within the pressed key",
         {{'d', 0, {{0x90, 60, 100}}},
          {'m', 0, {}},
          {'m', 2, {{0x80, 60, 0}}},
          {'m', 2, {{0x90, 62, 100}}},
          {'m', 3, {{0x80, 62, 0}}},
          {'m', 4, {{0x90, 64, 100}}},
          {'u', 4, {{0x80, 64, 0}}}}},
        {"dragging straight onto the neighbour",
         {{'d', 0, {{0x90, 60, 100}}}, {'m', 2, {{0x90, 62, 100}}}, {'u', 2, {{0x80, 60, 0}, {0x80, 62, 0}}}}},
        {"outside the pad nothing changes", {{'d', 5, {{0x90, 65, 100}}}, {'m', -1, {}}, {'u', -1, {{0x80, 65, 0}}}}},
    };
    KeyboardRig rig;
    PianoPad pad (&rig.link);
    pad.layoutKeys (1.0f);
    auto& overlay = pad.getOverlay();
    for (const auto& g : gestures)
    {
        SCOPED_TRACE (g.what);
        // All gestures share one pad, so an index left by the previous gesture must not carry into
        // this one.
        overlay.heldIndex = -1;
        juce::Point<float> down;
        for (const auto& step : g.steps)
        {
            // Key -1 stands for a point left of the pad and below it, where the hit test finds no
            // key.
            const auto at = step.key >= 0 ? KeyboardRig::keyPoint (pad, step.key) : juce::Point<float> (-40.0f, 200.0f);
            // The press position is kept because later drag and release events must carry it too.
            if (step.action == 'd')
                mouseDown (overlay, (down = at).x, at.y);
            else if (step.action == 'm')
                mouseDrag (overlay, down.x, down.y, at.x + 1.0f, at.y);
            else
                mouseUp (overlay, down.x, down.y, at.x, at.y);
            EXPECT_EQ (rig.heard(), step.expected) << step.action << " on " << step.key;
        }
        // Whatever the path, the simulated synthesizer must end with no hanging note.
        EXPECT_TRUE (rig.s.sim.soundingNotes().empty());
    }
}

TEST (PianoPad, BaseNote72SilencesTheKeysAbove127)
{
    KeyboardRig rig ({72, 100, 0});
    rig.link.setSynthChannel (2); // note 127 on channel 1 is the rig's own fence
    PianoPad pad (&rig.link);
    pad.layoutKeys (1.0f);
    auto& overlay = pad.getOverlay();
    const auto before = paintComponent (pad);
    // Key 55 gives 72 + 55 = 127, the highest MIDI note; key 56 would need 128. Starting at 54
    // covers two sounding keys and then the silent ones.
    for (int k = 54; k < PianoPad::numKeys; ++k)
    {
        const auto at = KeyboardRig::keyPoint (pad, k);
        mouseDown (overlay, at.x, at.y);
        EXPECT_EQ (pad.getKey (k).isHeld(), k <= 55) << k;
        EXPECT_EQ (pad.getKey (k).getSoundingNote(), k <= 55 ? 72 + k : PianoKey::noNote);
        // Key 60 is a white C, so the pixel near its bottom edge is not covered by a black key.
        if (k == 60)
        {
            const auto pressed = paintComponent (pad);
            const auto b = pad.getKey (k).getBounds();
            EXPECT_EQ (pixelAt (pressed, b.getCentreX(), b.getBottom() - 5),
                       pixelAt (before, b.getCentreX(), b.getBottom() - 5))
                << "a silent key stays unlit";
        }
        mouseUp (overlay, at.x, at.y, at.x, at.y);
    }
    // Read once after the loop, so a message from a silent key would show up here. Channel 2
    // appears as 1 in the low half of the status byte.
    EXPECT_EQ (rig.heard(), (Messages{{0x91, 126, 100}, {0x81, 126, 0}, {0x91, 127, 100}, {0x81, 127, 0}}));
}

TEST (PianoPad, AHeldKeyLooksPressed)
{
    KeyboardRig rig;
    PianoPad pad (&rig.link);
    pad.layoutKeys (1.0f);
    const auto before = paintComponent (pad);
    // One white and one black key, as each kind has its own pressed look.
    for (int k : {0, 1})
    {
        const auto at = KeyboardRig::keyPoint (pad, k);
        mouseDown (pad.getOverlay(), at.x, at.y);
        const auto held = paintComponent (pad);
        const auto b = pad.getKey (k).getBounds();
        EXPECT_NE (pixelAt (held, b.getCentreX(), b.getBottom() - 8),
                   pixelAt (before, b.getCentreX(), b.getBottom() - 8))
            << "key " << k;
        mouseUp (pad.getOverlay(), at.x, at.y, at.x, at.y);
        EXPECT_EQ (pixelAt (paintComponent (pad), b.getCentreX(), b.getBottom() - 8),
                   pixelAt (before, b.getCentreX(), b.getBottom() - 8));
    }
    // The key repaints itself after its note on and off.
    const auto at = KeyboardRig::keyPoint (pad, 2);
    mouseDown (pad.getOverlay(), at.x, at.y);
    // The interval tells which of the two delays was started, without waiting for the timer to
    // fire.
    EXPECT_EQ (pad.getKey (2).getTimerInterval(), PianoKey::showOnMs);
    mouseUp (pad.getOverlay(), at.x, at.y, at.x, at.y);
    EXPECT_EQ (pad.getKey (2).getTimerInterval(), PianoKey::showOffMs);
    // The notes of these clicks are taken and dropped; this test judges only pixels and timers.
    rig.heard();
}
} // namespace
} // namespace piano_pad_tests
