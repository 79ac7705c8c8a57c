// The page's corner control, the window tool strip, the group image panel,
// the plain label and the looks of the buttons.
#include "controls/CorButton.h"
#include "controls/GroupImg.h"
#include "controls/SimpleLabel.h"
#include "controls/StBut.h"
#include "controls/StsBut.h"
#include "controls/StsResor.h"
#include "controls/WinMovCan.h"
#include "support/TestHome.h"
#include "support/UiTestSupport.h"

#include <gtest/gtest.h>

namespace small_controls_tests
{
using namespace vorlix::test;

namespace
{
// The code and height of every change message the corner control sends,
// as the owner reads them at delivery.
struct CornerListener : juce::ChangeListener
{
    explicit CornerListener (CorButton& c) : corner (c) { corner.addChangeListener (this); }
    ~CornerListener() override { corner.removeChangeListener (this); }
    void changeListenerCallback (juce::ChangeBroadcaster*) override
    {
        heard.add (juce::String (corner.messageCode) + ":" + juce::String (corner.proposedHeight));
    }
    juce::String take()
    {
        dispatchPendingMessages();
        auto text = heard.joinIntoString (" ");
        heard.clear();
        return text;
    }
    CorButton& corner;
    juce::StringArray heard;
};

struct PanelCorner
{
    PanelCorner()
    {
        corner.pageWidth = 900;
        corner.pageHeight = 400;
        corner.setBounds (850, 386, 50, 14);
    }
    CorButton corner;
    CornerListener listener{corner};
};
} // namespace

TEST (CorButton, APressAndReleaseOnTheGripProposeTheCurrentHeight)
{
    PanelCorner p;
    // A fresh control has proposed nothing yet: the press proposes the
    // page's own height, never a stale or empty one.
    mouseDown (p.corner, 45, 7);
    EXPECT_EQ (p.listener.take(), "320:400");
    mouseUp (p.corner, 45, 7, 45, 7);
    EXPECT_EQ (p.listener.take(), "322:400");
}

TEST (CorButton, DraggingProposesThePageHeightUnderThePointer)
{
    PanelCorner p;
    mouseDown (p.corner, 45, 7);
    EXPECT_EQ (p.listener.take(), "320:400");

    // Sideways only: nothing to propose.
    mouseDrag (p.corner, 45, 7, 20, 7);
    mouseDrag (p.corner, 45, 7, 49, 7);
    EXPECT_EQ (p.listener.take(), "");

    mouseDrag (p.corner, 45, 7, 45, 37);
    EXPECT_EQ (p.listener.take(), "321:430");
    // The same proposal again is not sent twice.
    mouseDrag (p.corner, 30, 7, 45, 37);
    EXPECT_EQ (p.listener.take(), "");
    // The page follows: it grows and moves the control down with the
    // pointer, so the next offset is measured from there.
    p.corner.pageHeight = 430;
    mouseDrag (p.corner, 45, 7, 45, 7 + 5);
    EXPECT_EQ (p.listener.take(), "321:435");
    mouseUp (p.corner, 45, 7, 45, 12);
    EXPECT_EQ (p.listener.take(), "322:435");

    // Coalesced: the owner reads the last code at delivery.
    p.corner.pageHeight = 435;
    mouseDown (p.corner, 45, 7);
    mouseDrag (p.corner, 45, 7, 45, 0);
    mouseUp (p.corner, 45, 7, 45, 0);
    EXPECT_EQ (p.listener.take(), "322:428");
}

TEST (CorButton, TheReadOutSendsNothing)
{
    PanelCorner p;
    for (const float x : {0.0f, 20.0f, 38.0f})
    {
        mouseDown (p.corner, x, 7);
        mouseDrag (p.corner, x, 7, x, 60);
        mouseUp (p.corner, x, 7, x, 60);
    }
    EXPECT_EQ (p.listener.take(), "");
    // A grip release without a grip press proposes nothing either.
    mouseUp (p.corner, 45, 7, 45, 7);
    EXPECT_EQ (p.listener.take(), "");
}

TEST (CorButton, ShowsTheZoomInTheReadOutAndOnlyTheGripWhenNarrow)
{
    CorButton corner;
    corner.setSize (50, 14);
    const auto readout = StsResor::loadImage ("skin_zoom_corner.png");
    for (const int percent : {75, 100})
    {
        corner.zoomPercent = percent;
        const auto image = paintComponent (corner);
        // Digits in the read-out field; the grip as drawn in the skin.
        EXPECT_TRUE (areaHasPixelOtherThan (image, {2, 2, 33, 10}, readout.getPixelAt (4, 7)));
        EXPECT_EQ (pixelAt (image, 44, 7), readout.getPixelAt (44, 7).getARGB());
    }
    corner.setSize (14, 14);
    const auto grip = StsResor::loadImage ("skin_zoom_grip.png");
    const auto image = paintComponent (corner);
    for (int x = 0; x < 14; x += 3)
        EXPECT_EQ (pixelAt (image, x, 7), grip.getPixelAt (x, 7).getARGB());
}

TEST (WinMovCan, APressAlwaysEndsInACloseReport)
{
    struct Listener : winToolListener
    {
        void winToolClicked (WinMovCan* s, int code) override
        {
            strip = s;
            codes.add (code);
        }
        WinMovCan* strip = nullptr;
        juce::Array<int> codes;
    } listener;
    WinMovCan strip;
    EXPECT_EQ (strip.getWidth(), 17);
    EXPECT_EQ (strip.getHeight(), 30);
    strip.addListener (&listener);

    // Released on the glyph, on the transparent lower half, and far off.
    for (const auto release : {juce::Point<float> (8, 7), {8, 25}, {-50, -50}, {500, 300}})
    {
        mouseDown (strip, 8, 7);
        mouseDrag (strip, 8, 7, release.x, release.y);
        mouseUp (strip, 8, 7, release.x, release.y);
    }
    EXPECT_EQ (listener.codes, (juce::Array<int>{122, 122, 122, 122}));
    EXPECT_EQ (listener.strip, &strip);
    EXPECT_EQ (strip.pressedTool, 122);
    EXPECT_EQ (strip.releasedTool, 122);

    // The window's content reports through the same channel.
    strip.notifyTool (WinMovCan::moveTool);
    EXPECT_EQ (listener.codes.getLast(), 123);

    // A strip without listeners does nothing on a click.
    WinMovCan lonely;
    click (lonely, 8, 7);
}

TEST (GroupImg, AColourPanelShownForATimeHidesItself)
{
    juce::Component page;
    page.setSize (400, 300);
    GroupImg panel (0x77000000);
    page.addChildComponent (panel);
    EXPECT_EQ (panel.getBounds(), juce::Rectangle<int> (-100, -100, 2, 2));

    panel.setBounds (0, 0, 100, 300);
    panel.showOnTop (200);
    EXPECT_TRUE (panel.isShown());
    EXPECT_TRUE (panel.isVisible());
    EXPECT_TRUE (panel.isAlwaysOnTop());
    EXPECT_EQ (pixelAt (paintComponent (panel), 50, 50), 0x77000000u);

    ASSERT_TRUE (pumpUntil ([&] { return !panel.isShown(); }, 10000));
    EXPECT_FALSE (panel.isVisible());
    EXPECT_EQ (panel.getBounds(), juce::Rectangle<int> (-100, -100, 2, 2));
    EXPECT_FALSE (panel.isTimerRunning());

    // 0 ms: shown until hidden explicitly.
    panel.setBounds (0, 0, 100, 300);
    panel.showOnTop (0);
    // No timer to wait for: nothing can hide it.
    EXPECT_FALSE (panel.isTimerRunning());
    EXPECT_TRUE (panel.isShown());
    panel.hideOffscreen();
    EXPECT_EQ (panel.getBounds(), juce::Rectangle<int> (-100, -100, 2, 2));
}

TEST (GroupImg, ShowsACopyOfTheSnapshotAndReportsClicks)
{
    GroupImg panel (0);
    panel.setBounds (0, 0, 40, 40);
    panel.showOnTop (0);
    // Image mode without an image paints nothing.
    EXPECT_FALSE (areaHasPixelOtherThan (paintComponent (panel), {0, 0, 40, 40}, juce::Colours::transparentBlack));

    juce::Image picture (juce::Image::ARGB, 30, 20, true);
    picture.clear ({0, 0, 30, 20}, juce::Colour (0xff336699));
    panel.showSnapshot ({10, 20, 50, 40}, picture);
    picture.clear ({0, 0, 30, 20}, juce::Colours::red); // the panel keeps its own copy
    EXPECT_EQ (panel.getBounds(), juce::Rectangle<int> (10, 20, 50, 40));
    const auto image = paintComponent (panel);
    EXPECT_EQ (pixelAt (image, 29, 19), 0xff336699u);
    EXPECT_EQ (pixelAt (image, 35, 30), 0u); // unscaled: the rest stays clear

    // An empty rectangle keeps no picture rather than failing.
    panel.showSnapshot ({0, 0, 0, 0}, picture);
    EXPECT_FALSE (panel.getImage().isValid());

    struct Counter : juce::ChangeListener
    {
        void changeListenerCallback (juce::ChangeBroadcaster*) override { ++count; }
        int count = 0;
    } counter;
    panel.addChangeListener (&counter);
    panel.setBounds (0, 0, 40, 40);
    click (panel, 5, 5);
    dispatchPendingMessages();
    EXPECT_EQ (counter.count, 1);
    panel.removeChangeListener (&counter);
}

TEST (SimpleLabel, FillsItsBackgroundAndKeepsTheTextInTheTopTwentyPixels)
{
    const juce::Colour background (0xff202830);
    SimpleLabel label (16.0f, background.getARGB(), juce::Font::bold, juce::Justification::centredLeft);
    EXPECT_EQ (label.getWidth(), 100);
    EXPECT_EQ (label.getHeight(), 20);
    label.setSize (120, 40);

    // No text: the background alone.
    EXPECT_FALSE (areaHasPixelOtherThan (paintComponent (label), {0, 0, 120, 40}, background));

    label.text = "Bass";
    const auto image = paintComponent (label);
    EXPECT_TRUE (areaHasPixelOtherThan (image, {0, 0, 120, 20}, background));
    EXPECT_FALSE (areaHasPixelOtherThan (image, {0, 20, 120, 20}, background));
}

TEST (SmallControls, ButtonFacesArePickedByHeight)
{
    const struct
    {
        int height, imageHeight;
    } cases[] = {{9, 16}, {16, 16}, {17, 18}, {18, 18}, {19, 20}, {20, 20}, {21, 22}, {30, 22}};
    for (const auto& c : cases)
    {
        StsBut sts ("A", 1);
        sts.setButtonBounds (0, 0, 60, c.height, true);
        StBut st ("A", 1, StBut::imageStyle);
        st.setButtonBounds (0, 0, 60, c.height);
        EXPECT_EQ (sts.background.getHeight(), c.imageHeight) << c.height;
        EXPECT_EQ (st.buttonImage.getHeight(), c.imageHeight) << c.height;
        EXPECT_EQ (sts.referenceHeight, c.height);
        EXPECT_EQ (st.imageHeightReference, c.height);
    }
}

TEST (StsBut, NarrowButtonsShowTheLeftOfTheFaceAndWideOnesBothCaps)
{
    const auto face = StsResor::loadImage ("skin_button_18.png");
    StsBut button ({}, 1);
    button.setButtonBounds (0, 0, 60, 18, true);
    auto image = paintComponent (button);
    for (const int y : {1, 9, 16})
    {
        for (const int x : {0, 10, 57})
            EXPECT_EQ (pixelAt (image, x, y), face.getPixelAt (x, y).getARGB()) << x << "," << y;
        // The right end cap at x 58-59.
        EXPECT_EQ (pixelAt (image, 58, y), face.getPixelAt (98, y).getARGB());
        EXPECT_EQ (pixelAt (image, 59, y), face.getPixelAt (99, y).getARGB());
    }

    button.setButtonBounds (0, 0, 300, 18, true);
    image = paintComponent (button);
    for (const int y : {1, 9, 16})
    {
        EXPECT_EQ (pixelAt (image, 0, y), face.getPixelAt (0, y).getARGB());
        EXPECT_EQ (pixelAt (image, 1, y), face.getPixelAt (1, y).getARGB());
        EXPECT_EQ (pixelAt (image, 298, y), face.getPixelAt (98, y).getARGB());
        EXPECT_EQ (pixelAt (image, 299, y), face.getPixelAt (99, y).getARGB());
    }
}

TEST (StsBut, APressThatLeavesShowsNeitherPressedNorHoveredAfterwards)
{
    StsBut button ("BANKS", 99);
    button.setButtonBounds (0, 0, 60, 16, true);
    const auto idle = paintComponent (button);
    button.mouseEnter (mouseEvent (button, {5, 5}));
    mouseDown (button, 5, 5);
    EXPECT_TRUE (button.isPressed);
    button.mouseExit (mouseEvent (button, {70, 5}));
    mouseUp (button, 5, 5, 70, 5);
    EXPECT_FALSE (button.isPressed);
    EXPECT_FALSE (button.isHovered);
    const auto after = paintComponent (button);
    for (int x = 0; x < 60; x += 7)
        EXPECT_EQ (pixelAt (after, x, 8), pixelAt (idle, x, 8));
}

TEST (StBut, TogglesShowOnlyOnTheStylesThatHaveThem)
{
    StBut flat ("T1", 0, StBut::flatStyle);
    flat.setButtonBounds (0, 0, 40, 18);
    EXPECT_EQ (flat.textHeight, 11.0f);
    const auto released = paintComponent (flat);
    mouseDown (flat, 5, 5);
    const auto pressed = paintComponent (flat);
    mouseUp (flat, 5, 5, 5, 5);
    // Flat buttons look the same pressed and released.
    for (int x = 0; x < 40; x += 3)
        EXPECT_EQ (pixelAt (pressed, x, 4), pixelAt (released, x, 4));
    EXPECT_EQ (pixelAt (released, 3, 3), 0xFF1C1F1Du);
    flat.setToggleState (true);
    EXPECT_EQ (pixelAt (paintComponent (flat), 3, 3), 0xFF424DCCu);

    StBut image ("T1", 0, StBut::imageStyle);
    image.setButtonBounds (0, 0, 40, 18);
    const auto before = paintComponent (image);
    image.setToggleState (true);
    EXPECT_FALSE (image.getToggleState());
    const auto after = paintComponent (image);
    for (int x = 0; x < 40; x += 3)
        EXPECT_EQ (pixelAt (after, x, 4), pixelAt (before, x, 4));

    // A bevel button starts from defined colours and sinks when on.
    StBut bevel ("T1", 0, StBut::bevelStyle);
    bevel.setButtonBounds (0, 0, 40, 18);
    EXPECT_EQ (pixelAt (paintComponent (bevel), 20, 2), bevel.fillColour);
    bevel.setToggleState (true);
    EXPECT_EQ (pixelAt (paintComponent (bevel), 20, 2), bevel.sunkenFillColour);
}
} // namespace small_controls_tests
