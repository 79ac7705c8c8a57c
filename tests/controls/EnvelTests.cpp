// The envelope display: its shape, which handle a press picks at each zoom,
// what a drag does to the stages, and the messages to its group.
#include "ParameterControlTestSupport.h"
#include "controls/Envel.h"
#include "support/TestHome.h"

#include <gtest/gtest.h>

namespace envel_tests
{
namespace
{
using vorlix::test::ChangeLog;
namespace coded = vorlix::test::coded;
namespace ui = vorlix::test;

// Presses, drags and paints an envelope display with synthetic mouse events and compares what it
// stores, sends and draws. A Display supplies a fresh component at a given zoom, handlePosition
// turns a handle into the pixel to press, and stagesOf reads the four stages back for comparison.
// A ChangeLog attached to the component collects its message codes. Since take() hands over what
// has gathered so far, the place where a test calls it decides which messages are checked
// together. Expected values build on the 30 that a new display holds in each stage.
struct Display
{
    explicit Display (float zoom = 1.0f) : envel (skin)
    {
        coded::fill (skin);
        envel.envelopeId = 7;
        envel.zoom = zoom;
        // The zoom goes in twice, as the field and in the bounds, and the two must agree:
        // handlePosition computes pixels from envel.zoom, while the component's size comes from
        // here.
        envel.setBounds (StsResor::scaled (524, 26, Envel::unscaledWidth, Envel::unscaledHeight, zoom));
    }
    // Must stay above envel. Members are built in declaration order, and envel's constructor is
    // handed skin, which would otherwise not exist yet.
    StsResor skin;
    Envel envel;
};

struct Stages
{
    int attack, decay, sustain, release;
    bool operator== (const Stages& o) const
    {
        return attack == o.attack && decay == o.decay && sustain == o.sustain && release == o.release;
    }
};

Stages stagesOf (const Envel& e)
{
    // The casts make the comparison one between whole units, so a test can list plain integers.
    return {(int)e.attack, (int)e.decay, (int)e.sustain, (int)e.release};
}

// GoogleTest finds this operator through the namespace of Stages and prints a failed comparison
// as, say, 31/30/30/30.
std::ostream& operator<< (std::ostream& out, const Stages& s)
{
    return out << s.attack << "/" << s.decay << "/" << s.sustain << "/" << s.release;
}

// Where each handle sits, in pixels at a zoom.
juce::Point<int> handlePosition (const Envel& e, int handle)
{
    // The sustain handle has no corner of its own: it is the middle of the flat segment between
    // corners 2 and 3. With the default shape that is (32.4 + 87.2) / 2 = 59.8 across, at height
    // 54.3.
    const auto point = handle == Envel::attackHandle    ? e.corner (1)
                       : handle == Envel::releaseHandle ? e.corner (4)
                                                        : (e.corner (2) + e.corner (3)) / 2.0f;
    // Corners are in unscaled units, so the zoom is applied here. toInt() cuts the fraction off:
    // the attack peak (18.7, 4) becomes pixel (18, 4) at zoom 1 and (11, 2) at zoom 0.6.
    return (point * e.zoom).toInt();
}

TEST (Envel, TheDefaultShape)
{
    Display d;
    // Corners run from left to right, with y growing downwards: the baseline is at 68 and the peak
    // at 4. A stage of 30 spans 30 x 58 / 127 = 13.7 units, which gives 5 + 13.7 = 18.7 for the
    // peak. The values are rounded to one decimal, hence the tolerance of 0.05.
    const juce::Point<float> expected[] = {{5, 68}, {18.7f, 4}, {32.4f, 54.3f}, {87.2f, 54.3f}, {100.9f, 68}};
    for (int i = 0; i < 5; ++i)
    {
        EXPECT_NEAR (d.envel.corner (i).x, expected[i].x, 0.05f) << i;
        EXPECT_NEAR (d.envel.corner (i).y, expected[i].y, 0.05f) << i;
    }
    EXPECT_EQ (stagesOf (d.envel), (Stages{30, 30, 30, 30}));

    d.envel.setStage (Envel::releaseStage, 127);
    d.envel.setStage (Envel::sustainStage, 0);
    d.envel.setStage (4, 99); // no such stage
    // A full stage of 127 is 58 units wide, measured from corner 3. That corner keeps its x of
    // 87.2 although the sustain has changed as well.
    EXPECT_NEAR (d.envel.corner (4).x, 87.2f + 58.0f, 0.05f);
    // With no sustain the segment lies on the baseline, at the same 68 as the first and last
    // corners.
    EXPECT_NEAR (d.envel.corner (2).y, 68.0f, 0.05f);
    EXPECT_EQ (stagesOf (d.envel), (Stages{30, 30, 0, 127}));
}

// One unit takes 1.5 pixels, and the result is rounded to the nearest unit: 1 px gives 30.67 and
// so 31, 2 px gives 31.33 and so 31 again, 4 px gives 32.67 and so 33. Stages stop at 0 and 127.
// Upward movement raises the sustain, so a dy of -3 adds two.
TEST (Envel, DragsMoveTheirStageOneUnitPerPixelAndAHalf)
{
    struct Case
    {
        const char* what;
        int handle;
        int dx, dy;
        Stages expected;
    };
    const Case cases[] = {
        {"attack +1 px", Envel::attackHandle, 1, 0, {31, 30, 30, 30}},
        {"attack +2 px", Envel::attackHandle, 2, 0, {31, 30, 30, 30}},
        {"attack +3 px", Envel::attackHandle, 3, 0, {32, 30, 30, 30}},
        {"attack +4 px", Envel::attackHandle, 4, 0, {33, 30, 30, 30}},
        {"attack -1 px", Envel::attackHandle, -1, 0, {29, 30, 30, 30}},
        {"attack -4 px", Envel::attackHandle, -4, 0, {27, 30, 30, 30}},
        {"attack far right: 127", Envel::attackHandle, 400, 0, {127, 30, 30, 30}},
        {"attack far left: 0", Envel::attackHandle, -400, 0, {0, 30, 30, 30}},
        {"attack, vertically: nothing", Envel::attackHandle, 0, 30, {30, 30, 30, 30}},
        {"sustain segment sideways: decay", Envel::sustainHandle, 6, 0, {30, 34, 30, 30}},
        {"sustain segment up: sustain", Envel::sustainHandle, 0, -3, {30, 30, 32, 30}},
        {"sustain segment down and left", Envel::sustainHandle, -3, 6, {30, 28, 26, 30}},
        {"sustain far up: 127", Envel::sustainHandle, 0, -400, {30, 30, 127, 30}},
        {"release end right", Envel::releaseHandle, 3, 0, {30, 30, 30, 32}},
        {"release end, vertically: nothing", Envel::releaseHandle, 0, -10, {30, 30, 30, 30}},
        {"release far left: 0", Envel::releaseHandle, -400, 0, {30, 30, 30, 0}},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        // Each case needs its own display, as the expected stages count from 30 and not from the
        // previous case's result.
        Display d;
        ChangeLog<Envel> log (d.envel);
        const auto at = handlePosition (d.envel, c.handle);
        EXPECT_EQ (d.envel.findHandle (at.x, at.y), c.handle);
        ui::mouseDown (d.envel, (float)at.x, (float)at.y);
        // Taking the log between press and drag keeps the two messages apart; left together they
        // would merge into one.
        EXPECT_EQ (log.take(), std::vector<int>{Envel::handlePickedCode});
        ui::mouseDrag (d.envel, (float)at.x, (float)at.y, (float)(at.x + c.dx), (float)(at.y + c.dy));
        EXPECT_EQ (stagesOf (d.envel), c.expected);
        const bool changed = !(c.expected == Stages{30, 30, 30, 30});
        // A drag that leaves the stages as they were, such as a vertical one on the attack handle,
        // must send no message.
        EXPECT_EQ (log.take(), changed ? std::vector<int>{Envel::stagesChangedCode} : std::vector<int>{});
    }
}

// The drag distance is in screen pixels and is not divided by the zoom, so 15 px means ten units
// at 0.6 just as at 1.0. The sustain handle's horizontal stage is the decay.
TEST (Envel, EveryHandleCanBePickedFromZoomPointSixToOne)
{
    for (const float zoom : {0.6f, 0.7f, 0.8f, 0.9f, 1.0f})
    {
        for (const int handle : {Envel::attackHandle, Envel::sustainHandle, Envel::releaseHandle})
        {
            SCOPED_TRACE (juce::String (zoom) + " handle " + juce::String (handle));
            Display d (zoom);
            const auto at = handlePosition (d.envel, handle);
            ChangeLog<Envel> log (d.envel);
            ui::mouseDown (d.envel, (float)at.x, (float)at.y);
            EXPECT_EQ (log.take(), std::vector<int>{Envel::handlePickedCode});
            // 15 px right: ten units on the handle's horizontal stage at any zoom.
            ui::mouseDrag (d.envel, (float)at.x, (float)at.y, (float)at.x + 15, (float)at.y);
            const auto s = stagesOf (d.envel);
            EXPECT_EQ (s.attack, handle == Envel::attackHandle ? 40 : 30);
            EXPECT_EQ (s.decay, handle == Envel::sustainHandle ? 40 : 30);
            EXPECT_EQ (s.release, handle == Envel::releaseHandle ? 40 : 30);
        }
        // The hit boxes reach 7 units around a handle, scaled.
        Display d (zoom);
        const auto peak = d.envel.corner (1) * zoom;
        // Truncation moves the point towards the handle and ceil in the next check moves it away,
        // so rounding cannot carry either across the edge. At zoom 1 the peak is at 18.7 and the
        // box ends at 25.7: pixel 24 hits and pixel 26 misses.
        EXPECT_EQ (d.envel.findHandle ((int)(peak.x + 6.0f * zoom), (int)peak.y), Envel::attackHandle);
        EXPECT_EQ (d.envel.findHandle ((int)std::ceil (peak.x + 7.0f * zoom), (int)peak.y), Envel::noHandle);
        // The peak's y is a whole 4 at zoom 1, so ceil alone would give 11, exactly on the edge;
        // the added pixel puts the point clearly outside.
        EXPECT_EQ (d.envel.findHandle ((int)peak.x, (int)std::ceil (peak.y + 7.0f * zoom) + 1), Envel::noHandle);
        // Below the sustain segment, away from every handle.
        EXPECT_EQ (d.envel.findHandle ((int)(60.0f * zoom), (int)(30.0f * zoom)), Envel::noHandle);
    }
}

// In both cases the press asks for enlargement instead of picking a handle. The limit lies between
// 0.59 here and the 0.6 at which the test above still picks handles.
TEST (Envel, RightPressesAndSmallZoomsAskForEnlargement)
{
    struct Case
    {
        const char* what;
        float zoom;
        bool right;
    };
    for (const auto& c : {Case{"right press", 1.0f, true}, Case{"left press at 0.59", 0.59f, false}})
    {
        SCOPED_TRACE (c.what);
        Display d (c.zoom);
        ChangeLog<Envel> log (d.envel);
        const auto at = handlePosition (d.envel, Envel::attackHandle);
        const auto mods = c.right ? juce::ModifierKeys::rightButtonModifier : juce::ModifierKeys::leftButtonModifier;
        ui::mouseDown (d.envel, (float)at.x, (float)at.y, mods);
        // Had the press picked the attack handle, these 30 px would have added twenty units, so
        // unchanged stages show that no drag began.
        ui::mouseDrag (d.envel, (float)at.x, (float)at.y, (float)at.x + 30, (float)at.y, mods);
        EXPECT_EQ (stagesOf (d.envel), (Stages{30, 30, 30, 30}));
        EXPECT_EQ (log.take(), std::vector<int>{Envel::zoomRequestCode});
        ui::mouseUp (d.envel, (float)at.x, (float)at.y, (float)at.x + 30, (float)at.y, mods);
        // A right release starts no timer; a left one does, and its tick
        // reports the release.
        if (!c.right)
        {
            // The ten seconds are only an upper limit for a slow machine; pumping ends as soon as
            // a code has arrived.
            ASSERT_TRUE (ui::pumpUntil ([&] { return !log.codes.empty(); }, 10000));
        }
        EXPECT_EQ (log.take(), c.right ? std::vector<int>{} : std::vector<int>{Envel::releasedCode});
    }
}

TEST (Envel, TheReleaseIsReportedATenthOfASecondLater)
{
    Display d;
    ChangeLog<Envel> log (d.envel);
    const auto at = handlePosition (d.envel, Envel::releaseHandle);
    ui::mouseDown (d.envel, (float)at.x, (float)at.y);
    // Three pixels are two units, so the release stage becomes 32 and is still 32 in the last
    // check of this test.
    ui::mouseDrag (d.envel, (float)at.x, (float)at.y, (float)at.x + 3, (float)at.y);
    ui::mouseUp (d.envel, (float)at.x, (float)at.y, (float)at.x + 3, (float)at.y);
    // Handle picked and stages changed merged into one message.
    EXPECT_EQ (log.take(), std::vector<int>{Envel::stagesChangedCode});
    ASSERT_TRUE (ui::pumpUntil ([&] { return !log.codes.empty(); }, 10000));
    EXPECT_EQ (log.take(), std::vector<int>{Envel::releasedCode});

    // A press that misses every handle picks none: a drag changes nothing.
    ui::mouseDown (d.envel, 150, 10);
    ui::mouseDrag (d.envel, 150, 10, 190, 10);
    EXPECT_EQ (stagesOf (d.envel), (Stages{30, 30, 30, 32}));
    EXPECT_TRUE (log.take().empty());
}

TEST (Envel, PaintsTheBackgroundAndTheShapeAtItsZoom)
{
    for (const float zoom : {1.0f, 0.8f})
    {
        SCOPED_TRACE (zoom);
        Display d (zoom);
        const auto image = ui::paintComponent (d.envel);
        // The size is cut to whole pixels: at zoom 0.8, 161.6 x 60.8 becomes 161 x 60.
        EXPECT_EQ (image.getWidth(), (int)(202 * zoom));
        EXPECT_EQ (image.getHeight(), (int)(76 * zoom));
        // Background outside the shape, the light fill inside it.
        EXPECT_EQ (image.getPixelAt ((int)(150 * zoom), (int)(10 * zoom)), coded::envelope);
        // Unscaled (40, 62) lies between the sustain segment at 54.3 and the baseline at 68. A
        // lower bound on red is enough to tell the fill from an unfilled pixel without fixing the
        // exact blend.
        const auto inside = image.getPixelAt ((int)(40 * zoom), (int)(62 * zoom));
        EXPECT_GT (inside.getRed(), 60);
        // The far corner shows that the background reaches the component's edge at this zoom too.
        EXPECT_EQ (image.getPixelAt (image.getWidth() - 2, image.getHeight() - 2), coded::envelope);
    }
}
} // namespace
} // namespace envel_tests
