// The small controls of the keyboard strip: the pitch and modulation wheels
// as the synthesizer and the host hear them, the velocity indicator and the
// octave selector.
#include "KeyboardTestSupport.h"

#include <gtest/gtest.h>

namespace keyboard_controls_tests
{
namespace
{
using namespace vorlix::test;

// Hands the link an empty host buffer and returns, as raw bytes, what it puts there. The buffer
// starts empty, so each message found came from the link. Earlier messages may still be waiting
// for the host, so a test that wants only its own calls this once beforehand and drops the result.
Messages heardByHost (MidiCntrState& link)
{
    juce::MidiBuffer host;
    link.passHostMidi (host, 512, 48000);
    Messages out;
    for (const auto event : host)
        out.emplace_back (event.data, event.data + event.numBytes);
    return out;
}

// The pitch bend message, on channel 1, for a wheel position of 0 to 127. The position fills the
// upper seven of the 14 bits and the lower seven stay 0: 64 becomes 8192, sent as e0 00 40, and 74
// becomes e0 00 4a.
SynthSimulator::Bytes bend (int position)
{
    const int value = position * 128;
    return {0xe0, (juce::uint8) (value & 0x7f), (juce::uint8) (value >> 7)};
}

TEST (WheelCnt, ThePitchWheelSpringsBackToTheCentreOnce)
{
    KeyboardRig rig;
    WheelCnt wheel (&rig.link, WheelCnt::centre, true);
    wheel.setBounds (0, 0, 31, 112);

    mouseDown (wheel, 10, 50);
    mouseDrag (wheel, 10, 50, 10, 40);
    mouseDrag (wheel, 10, 50, 12, 40); // the same position again
    // Values are measured from the press, not from the last drag: y 70 is 20 px below the press at
    // 50, so 64 - 20 = 44, although the wheel stood at 74. The release at y 200 adds no value of
    // its own, just the return to 64.
    mouseDrag (wheel, 10, 50, 10, 70);
    mouseUp (wheel, 10, 50, 30, 200);
    EXPECT_EQ (rig.heard(), (Messages{bend (74), bend (44), bend (64)}));
    EXPECT_EQ (wheel.getValue(), 64);

    // Released where it rests, it sends nothing.
    mouseDown (wheel, 10, 50);
    mouseUp (wheel, 10, 50, 10, 50);
    EXPECT_TRUE (rig.heard().empty());
}

TEST (WheelCnt, ADragSendsEachNewValueUpToTheTopAndNoFurther)
{
    KeyboardRig rig;
    WheelCnt wheel (&rig.link, 0, false);
    wheel.setBounds (0, 0, 31, 112);
    mouseDown (wheel, 10, 200);
    Messages expected;
    // One pixel is one step. Of the 150 drags the first 127, down to y 73, give 1 to 127; the
    // other 23 run past the top and must stay silent.
    for (int y = 199; y >= 50; --y)
    {
        mouseDrag (wheel, 10, 200, 10, (float)y);
        if (200 - y <= 127)
            expected.push_back ({0xb0, 1, (juce::uint8) (200 - y)});
    }
    mouseUp (wheel, 10, 200, 10, 50);
    EXPECT_EQ (rig.heard(), expected) << "the modulation wheel keeps its value on release";
    EXPECT_EQ (wheel.getValue(), 127);

    // The helper needs its full name because the local variable wheel hides it. Half a notch moves
    // one whole step, so the way down from 127 gives 126, and a movement of 0 sends nothing.
    vorlix::test::wheel (wheel, 10, 10, 0.5f);
    EXPECT_TRUE (rig.heard().empty()) << "a notch up at the top sends nothing";
    vorlix::test::wheel (wheel, 10, 10, -0.5f);
    vorlix::test::wheel (wheel, 10, 10, 0.0f);
    EXPECT_EQ (rig.heard(), (Messages{{0xb0, 1, 126}}));
}

TEST (WheelCnt, TheHostHearsTheWheelsOnlyInTheInstrument)
{
    for (const auto kind : {PluginKind::instrument, PluginKind::control})
    {
        SCOPED_TRACE (kind == PluginKind::instrument ? "instrument" : "control");
        KeyboardRig rig ({}, kind);
        rig.link.setSynthChannel (3);
        WheelCnt modulation (&rig.link, 0, false), pitch (&rig.link, WheelCnt::centre, true);
        // Drops whatever the link already holds for the host, so that the comparison below sees
        // the two wheel messages alone.
        heardByHost (rig.link);
        modulation.setValue (5, true);
        pitch.setValue (10, true);
        // Channel 3 is 2 in the low half of the status byte, hence b2 and e2. The synthesizer must
        // get both messages from either kind of plugin; only the copy for the host depends on the
        // kind.
        const Messages wire{{0xb2, 1, 5}, {0xe2, 0, 10}};
        EXPECT_EQ (rig.heard(), wire);
        EXPECT_EQ (heardByHost (rig.link), kind == PluginKind::instrument ? wire : Messages{});
    }
}

TEST (WheelCnt, ShowsTheFrameOfItsValueAndSendsOnlyWhenAsked)
{
    KeyboardRig rig;
    WheelCnt wheel (&rig.link, 0, false);
    wheel.setBounds (0, 0, 31, 112);
    struct Case
    {
        int set, value, frame;
    };
    // Values are held to 0 to 127 before the frame is chosen. The frames fit value * 34 / 127 cut
    // to a whole number: 64 gives 17, 4 gives 1, and 1 still shows frame 0.
    const Case cases[] = {{64, 64, 17}, {127, 127, 34}, {300, 127, 34}, {-5, 0, 0}, {1, 1, 0}, {4, 4, 1}};
    for (const auto& c : cases)
    {
        wheel.setValue (c.set, false);
        EXPECT_EQ (wheel.getValue(), c.value) << c.set;
        EXPECT_EQ (wheel.getFrame(), c.frame) << c.set;
    }
    EXPECT_TRUE (rig.heard().empty()) << "the editor follows the synthesizer without sending";

    wheel.setValue (0, false);
    const auto bottom = paintComponent (wheel);
    wheel.setValue (127, false);
    const auto top = paintComponent (wheel);
    // getFrame alone would not prove that painting follows the value, so the two ends of the
    // travel must differ in at least one pixel. The search stops at the first one.
    bool differs = false;
    for (int y = 0; y < 112 && !differs; ++y)
        for (int x = 0; x < 31 && !differs; ++x)
            differs = pixelAt (bottom, x, y) != pixelAt (top, x, y);
    EXPECT_TRUE (differs);
}

// A pitch wheel that goes away while held must not leave the synthesizer bent. Each block reads
// heard(), which also empties it for the next block, so a centre sent twice would show up as an
// extra message.
TEST (WheelCnt, APitchDragCutShortSendsTheCentreOnce)
{
    KeyboardRig rig;
    {
        SCOPED_TRACE ("destroyed mid-drag");
        auto wheel = std::make_unique<WheelCnt> (&rig.link, WheelCnt::centre, true);
        mouseDown (*wheel, 10, 50);
        mouseDrag (*wheel, 10, 50, 10, 30);
        wheel.reset();
        EXPECT_EQ (rig.heard(), (Messages{bend (84), bend (64)}));
    }
    {
        SCOPED_TRACE ("released, then destroyed");
        auto wheel = std::make_unique<WheelCnt> (&rig.link, WheelCnt::centre, true);
        mouseDown (*wheel, 10, 50);
        mouseDrag (*wheel, 10, 50, 10, 30);
        mouseUp (*wheel, 10, 50, 10, 30);
        // The release has already sent the centre, so the destructor must not send it again.
        wheel.reset();
        EXPECT_EQ (rig.heard(), (Messages{bend (84), bend (64)}));
    }
    {
        SCOPED_TRACE ("the strip hidden mid-drag, then destroyed");
        auto& strip = rig.makeStrip();
        // A JUCE component starts hidden and reports only changes of visibility, so the strip is
        // shown first to make the later hide count as one.
        strip.setVisible (true);
        auto& wheel = strip.getPitchWheel();
        mouseDown (wheel, 10, 50);
        mouseDrag (wheel, 10, 50, 10, 60);
        strip.setVisible (false);
        // The reference wheel dangles from here on. Hiding and destroying together may give one
        // centre only, after the 54 that the 10 px downward drag sent.
        rig.strip.reset();
        EXPECT_EQ (rig.heard(), (Messages{bend (54), bend (64)}));
    }
    {
        SCOPED_TRACE ("the modulation wheel stays where it was");
        auto wheel = std::make_unique<WheelCnt> (&rig.link, 0, false);
        mouseDown (*wheel, 10, 50);
        mouseDrag (*wheel, 10, 50, 10, 40);
        wheel.reset();
        EXPECT_EQ (rig.heard(), (Messages{{0xb0, 1, 10}}));
    }
}

TEST (VelIndClass, ClampsStoresAndFollowsADragOnTheBar)
{
    KeyboardRig rig;
    VelIndClass indicator (&rig.link);
    EXPECT_EQ (indicator.getBounds(), juce::Rectangle<int> (0, 0, 70, 118));
    indicator.setBounds (0, 0, 70, 120);

    // Reads the velocity back from the link's settings, so each check covers the stored byte as
    // well as the indicator's own value.
    const auto velocityNow = [&] { return settingsByte (rig.link, SettingsBlock::keyVelocity); };
    indicator.setVelocity (200);
    EXPECT_EQ (indicator.getVelocity(), 127);
    EXPECT_EQ (velocityNow(), 127);
    indicator.setVelocity (-3);
    EXPECT_EQ (indicator.getVelocity(), 0);
    EXPECT_EQ (velocityNow(), 0);

    struct Step
    {
        float zoom;
        int pressX, dragY, velocity;
    };
    // On an armed drag the velocity is 127 - y, held to 0 to 127: y 27 gives 100 and y 60 gives
    // 67. Zoom 0.5 halves the arming limit from x 40 to 20. The order matters, since a press that
    // does not arm must leave the value of the step before.
    const Step steps[] = {
        {1.0f, 10, 0, 127}, {1.0f, 10, 27, 100},  {1.0f, 39, 127, 0},
        {1.0f, 10, 300, 0}, {1.0f, 10, -50, 127}, {1.0f, 40, 60, 127}, // a press from x 40 on does not arm
        {0.5f, 19, 60, 67}, {0.5f, 20, 0, 67},
    };
    for (const auto& s : steps)
    {
        SCOPED_TRACE (juce::String (s.pressX) + " -> " + juce::String (s.dragY));
        indicator.setZoom (s.zoom);
        mouseDown (indicator, (float)s.pressX, 60);
        // Each drag ends at x 5, on the bar, so where the press began is what decides. No release
        // comes between the steps, so a press beyond the limit must also end the arming of the one
        // before.
        mouseDrag (indicator, (float)s.pressX, 60, 5, (float)s.dragY);
        EXPECT_EQ (indicator.getVelocity(), s.velocity);
        EXPECT_EQ (velocityNow(), s.velocity);
    }

    indicator.setZoom (1.0f);
    indicator.setVelocity (0);
    const auto silent = paintComponent (indicator);
    indicator.setVelocity (127);
    const auto loud = paintComponent (indicator);
    EXPECT_NE (pixelAt (silent, 7, 100), pixelAt (loud, 7, 100)) << "the bar lights from the bottom";
    EXPECT_TRUE (areaHasPixelOtherThan (loud, {0, 0, 60, 12}, juce::Colour (0))) << "the caption";
}

TEST (OctaveKeyClass, PicksTheBaseNoteAndDimsWhatThePadDoesNotPlay)
{
    KeyboardRig rig ({36, 100, 0});
    auto& strip = rig.makeStrip();
    auto& selector = strip.getOctaveSelector();
    EXPECT_EQ (selector.getBounds(), juce::Rectangle<int> (38, 25, 188, 11));
    EXPECT_EQ (selector.getBaseNote(), 36) << "from the settings";

    struct Click
    {
        int x, base;
    };
    // Both x 0 and x 188 count, the latter one past the last pixel of the 188 px width. At -1 and
    // 189 the click is ignored, which shows as the 48 left by the click at 90.
    const Click clicks[] = {{100, 60}, {0, 0}, {30, 12}, {120, 72}, {188, 72}, {90, 48}, {-1, 48}, {189, 48}};
    for (const auto& c : clicks)
    {
        mouseDown (selector, (float)c.x, 5);
        EXPECT_EQ (selector.getBaseNote(), c.base) << c.x;
        EXPECT_EQ (settingsByte (rig.link, SettingsBlock::keyOctave), c.base) << c.x;
    }
    mouseDrag (selector, 90, 5, 100, 5);
    EXPECT_EQ (settingsByte (rig.link, SettingsBlock::keyOctave), 60);
    EXPECT_TRUE (rig.link.takeLinkEvents().isEmpty()) << "no event: the pad reads the byte at its next note";

    // Base 60 keeps x 87 to 181 bright.
    const auto at60 = paintComponent (selector);
    // Bases 0 and 72 serve as references in which the compared columns are bright. Each column is
    // compared with itself, because the picture's own brightness varies along x.
    selector.setBaseNote (0);
    const auto at0 = paintComponent (selector);
    selector.setBaseNote (72);
    const auto at72 = paintComponent (selector);
    const auto brightness = [] (const juce::Image& image, int x) { return image.getPixelAt (x, 10).getBrightness(); };
    EXPECT_LT (brightness (at60, 50), brightness (at0, 50));
    EXPECT_LT (brightness (at60, 86), brightness (at0, 86));
    EXPECT_EQ (at60.getPixelAt (87, 10), at0.getPixelAt (87, 10));
    EXPECT_EQ (at60.getPixelAt (181, 10), at72.getPixelAt (181, 10));
    EXPECT_LT (brightness (at60, 182), brightness (at72, 182));
}

TEST (OctaveKeyClass, SnapsToAnOctaveStartAndMapsItsImage)
{
    KeyboardRig rig;
    OctaveKeyClass selector (&rig.link);
    // Notes round down to a multiple of 12 and are held to 0 to 72, so 59 gives 48, not the nearer
    // 60.
    const std::pair<int, int> snaps[] = {{-3, 0}, {11, 0}, {12, 12}, {59, 48}, {71, 60}, {72, 72}, {200, 72}};
    for (auto [n, base] : snaps)
    {
        selector.setBaseNote (n);
        EXPECT_EQ (selector.getBaseNote(), base) << n;
    }
    EXPECT_EQ (settingsByte (rig.link, SettingsBlock::keyOctave), 60) << "showing writes no settings";

    const std::pair<int, int> xs[] = {{0, 0}, {1, 4}, {11, 26}, {60, 125}, {61, 129}, {125, 261}};
    for (auto [note, x] : xs)
        EXPECT_EQ (OctaveKeyClass::xFromNote (note), x) << note;
    // These figures fit white keys about 3.58 px wide, seven to the octave: 125.357 is 35 keys, so
    // note 60, and 264 falls in the 74th, note 125.
    const std::pair<float, int> notes[] = {{0.0f, 0}, {3.6f, 2}, {11.0f, 5}, {125.357f, 60}, {264.0f, 125}};
    for (auto [x, note] : notes)
        EXPECT_EQ (OctaveKeyClass::noteFromX (x), note) << x;
}
} // namespace
} // namespace keyboard_controls_tests
