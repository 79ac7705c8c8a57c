// The arrow scroll bar of the sequencer window and the page's horizontal
// scroll bar: arrows with repeat, track clicks, thumb drags, notification.
#include "controls/HorScrollClass.h"
#include "controls/iScrollClass.h"
#include "support/TestHome.h"
#include "support/UiTestSupport.h"

#include <gtest/gtest.h>

namespace scroll_bar_tests
{
using namespace vorlix::test;

namespace
{
struct Positions : Lscroll_Listener
{
    void scrollChanged (iScrollClass*, int position) override { heard.add (position); }
    juce::Array<int> take()
    {
        auto list = heard;
        heard.clear();
        return list;
    }
    juce::Array<int> heard;
};

// A vertical bar 200 high with maximum 8: travel 200 - 42 - 32 = 126.
struct VerticalBar
{
    explicit VerticalBar (int maximum = 8) : bar (iScrollClass::vertical, maximum)
    {
        bar.setBarBounds (0, 0, 16, 200);
        bar.addListener (&listener);
    }
    iScrollClass bar;
    Positions listener;
};
} // namespace

TEST (iScrollClass, AHeldArrowRepeatsThroughTheTimerUpToTheMaximum)
{
    VerticalBar v;
    mouseDown (v.bar, 8, 195);
    EXPECT_EQ (v.listener.take(), (juce::Array<int>{1}));
    EXPECT_TRUE (v.bar.forwardHeld);
    EXPECT_TRUE (v.bar.repeatTimer->isTimerRunning());
    EXPECT_EQ (v.bar.repeatTimer->timerId, iScrollClass::forwardTimerId);
    EXPECT_EQ (v.bar.repeatTimer->getTimerInterval(), 250);

    // The real timer's tick steps on.
    ASSERT_TRUE (pumpUntil ([&] { return v.bar.getPosition() >= 2; }, 10000));
    const auto afterWaiting = v.bar.getPosition();
    v.listener.take();

    // Then tick by tick to the end: one step each, none past 8.
    for (int tick = 0; tick < 10; ++tick)
        v.bar.repeatTimer->timerCallback();
    juce::Array<int> expected;
    for (int p = afterWaiting + 1; p <= 8; ++p)
        expected.add (p);
    EXPECT_EQ (v.listener.take(), expected);

    // The release stops the timer and reports where the bar is.
    mouseUp (v.bar, 8, 195, 8, 195);
    EXPECT_FALSE (v.bar.repeatTimer->isTimerRunning());
    EXPECT_EQ (v.bar.repeatTimer->timerId, iScrollClass::stoppedTimerId);
    EXPECT_FALSE (v.bar.forwardHeld);
    EXPECT_EQ (v.listener.take(), (juce::Array<int>{8}));
}

TEST (iScrollClass, TheBackArrowAtZeroMovesNothingButTheReleaseReports)
{
    VerticalBar v;
    mouseDown (v.bar, 8, 3);
    EXPECT_TRUE (v.bar.backHeld);
    for (int tick = 0; tick < 3; ++tick)
        v.bar.repeatTimer->timerCallback();
    EXPECT_EQ (v.listener.take(), juce::Array<int>());
    mouseUp (v.bar, 8, 3, 8, 3);
    EXPECT_EQ (v.listener.take(), (juce::Array<int>{0}));
}

TEST (iScrollClass, TrackClicksStepByAPageAndClamp)
{
    VerticalBar v;
    v.bar.setPosition (4, false);
    // Thumb at 16 + 4 * 126 / 8 = 79 .. 121.
    click (v.bar, 8, 30);
    EXPECT_EQ (v.bar.getPosition(), 0);                      // not -6
    EXPECT_EQ (v.listener.take(), (juce::Array<int>{0, 0})); // the step, then the release
    v.bar.setPosition (4, false);
    click (v.bar, 8, 150);
    EXPECT_EQ (v.bar.getPosition(), 8);

    // A horizontal bar's arrow zones are as long as the bar is high.
    iScrollClass h (iScrollClass::horizontal, 63);
    h.setBarBounds (0, 0, 300, 20);
    h.setPosition (30, false);
    click (h, 19, 8);
    EXPECT_EQ (h.getPosition(), 29);
    click (h, 281, 8);
    EXPECT_EQ (h.getPosition(), 30);
    click (h, 25, 8);
    EXPECT_EQ (h.getPosition(), 20);
}

TEST (iScrollClass, TheThumbDragsAndClampsAtBothEnds)
{
    VerticalBar v;
    mouseDown (v.bar, 8, 30); // on the thumb at 16 .. 58
    EXPECT_TRUE (v.bar.thumbDragging);
    EXPECT_EQ (v.listener.take(), juce::Array<int>());
    mouseDrag (v.bar, 8, 30, 8, 16 + 21 + 63);
    EXPECT_EQ (v.bar.getPosition(), 4);
    mouseDrag (v.bar, 8, 30, 8, 1000);
    EXPECT_EQ (v.bar.getPosition(), 8);
    mouseDrag (v.bar, 8, 30, 8, -1000);
    EXPECT_EQ (v.bar.getPosition(), 0);
    EXPECT_EQ (v.listener.take(), (juce::Array<int>{4, 8, 0}));
    // A release that changed nothing since still reports.
    mouseUp (v.bar, 8, 30, 8, -1000);
    EXPECT_EQ (v.listener.take(), (juce::Array<int>{0}));
}

TEST (iScrollClass, ASilentSetIsSilentAndAnEqualSetDoesNothing)
{
    VerticalBar v;
    v.bar.setPosition (5, false);
    EXPECT_EQ (v.bar.getPosition(), 5);
    v.bar.setPosition (5, true);
    v.bar.setPosition (99, false);
    EXPECT_EQ (v.bar.getPosition(), 8);
    EXPECT_EQ (v.listener.take(), juce::Array<int>());
    v.bar.setPosition (2, true);
    v.bar.stepPosition (1);
    EXPECT_EQ (v.listener.take(), (juce::Array<int>{2, 3}));
    // The wheel steps by one: up (positive) forward.
    wheel (v.bar, 8, 100, 1.0f);
    wheel (v.bar, 8, 100, 0.0f);
    wheel (v.bar, 8, 100, -1.0f);
    wheel (v.bar, 8, 100, -1.0f);
    EXPECT_EQ (v.listener.take(), (juce::Array<int>{4, 3, 2}));
}

TEST (iScrollClass, HeldArrowsShowTheirHeldFrame)
{
    VerticalBar v;
    const auto idle = paintComponent (v.bar);
    mouseDown (v.bar, 8, 195);
    const auto held = paintComponent (v.bar);
    bool differs = false;
    for (int y = 184; y < 200 && !differs; ++y)
        for (int x = 0; x < 16 && !differs; ++x)
            differs = pixelAt (idle, x, y) != pixelAt (held, x, y);
    EXPECT_TRUE (differs);
    mouseUp (v.bar, 8, 195, 8, 195);
}

namespace
{
struct ChangeCounter : juce::ChangeListener
{
    explicit ChangeCounter (HorScrollClass& b) : bar (b) { bar.addChangeListener (this); }
    ~ChangeCounter() override { bar.removeChangeListener (this); }
    void changeListenerCallback (juce::ChangeBroadcaster*) override { ++count; }
    int take()
    {
        dispatchPendingMessages();
        const auto n = count;
        count = 0;
        return n;
    }
    HorScrollClass& bar;
    int count = 0;
};

// The page's bar: 948 wide, range 2374, s = 860 / 2374 pixels per position.
struct PageBar
{
    PageBar() { bar.setSize (948, 14); }
    HorScrollClass bar{0, 2374};
    ChangeCounter changes{bar};
};
} // namespace

TEST (HorScrollClass, ATrackClickCentresTheThumbOnThePointer)
{
    PageBar p;
    EXPECT_EQ (p.bar.position, 0);
    click (p.bar, 500, 7);            // right of the thumb at 14 .. 74
    EXPECT_EQ (p.bar.position, 1258); // int ((500 - 44) / s)
    EXPECT_EQ (p.changes.take(), 1);
    click (p.bar, 30, 7); // left of the thumb, left of 44: clamped at 0
    EXPECT_EQ (p.bar.position, 0);
    EXPECT_EQ (p.changes.take(), 1);
    click (p.bar, 40, 7); // on the thumb: nothing
    EXPECT_EQ (p.bar.position, 0);
    EXPECT_EQ (p.changes.take(), 0);
}

TEST (HorScrollClass, TheThumbDragsByPixelsOverScale)
{
    PageBar p;
    p.bar.setPosition (1000);
    p.changes.take();
    const auto thumbCentre = 1000.0f * 860.0f / 2374.0f + 14.0f + 30.0f;
    mouseDown (p.bar, thumbCentre, 7);
    EXPECT_TRUE (p.bar.dragging);
    EXPECT_EQ (p.changes.take(), 0);
    mouseDrag (p.bar, thumbCentre, 7, thumbCentre + 10.0f, 7);
    EXPECT_NEAR (p.bar.position, 1000 + 10.0 * 2374.0 / 860.0, 1.0);
    mouseDrag (p.bar, thumbCentre, 7, 5000, 7);
    EXPECT_EQ (p.bar.position, 2374);
    EXPECT_EQ (p.changes.take(), 1); // coalesced
    mouseUp (p.bar, thumbCentre, 7, 5000, 7);
    EXPECT_FALSE (p.bar.dragging);
}

TEST (HorScrollClass, AnArrowHeldAtTheEndSendsNothingUntilReleased)
{
    PageBar p;
    mouseDown (p.bar, 5, 7);
    EXPECT_TRUE (p.bar.repeating);
    EXPECT_TRUE (p.bar.isTimerRunning());
    p.bar.timerCallback(); // a repeat tick
    EXPECT_EQ (p.bar.position, 0);
    EXPECT_EQ (p.changes.take(), 0);
    EXPECT_TRUE (p.bar.repeating);
    mouseUp (p.bar, 5, 7, 5, 7);
    EXPECT_FALSE (p.bar.repeating);
    EXPECT_FALSE (p.bar.isTimerRunning());

    // The right arrow steps at once and on every tick.
    mouseDown (p.bar, 945, 7);
    EXPECT_EQ (p.bar.position, 1);
    p.bar.timerCallback();
    p.bar.timerCallback();
    EXPECT_EQ (p.bar.position, 3);
    mouseUp (p.bar, 945, 7, 945, 7);
    p.bar.timerCallback(); // a late tick after the release does nothing
    EXPECT_EQ (p.bar.position, 3);

    // The wheel does nothing.
    wheel (p.bar, 400, 7, -1.0f);
    EXPECT_EQ (p.bar.position, 3);
}

TEST (HorScrollClass, APositionAboveAShrunkenRangeStaysUntilTheMouseMovesIt)
{
    PageBar p;
    p.bar.position = p.bar.range; // F4
    p.bar.positionChanged();
    EXPECT_EQ (p.changes.take(), 1);
    p.bar.range = 500;
    p.bar.positionChanged();
    EXPECT_EQ (p.bar.position, 2374);
    paintComponent (p.bar);
    mouseDown (p.bar, 945, 7); // the right arrow clamps it
    mouseUp (p.bar, 945, 7, 945, 7);
    EXPECT_EQ (p.bar.position, 500);
}
} // namespace scroll_bar_tests
