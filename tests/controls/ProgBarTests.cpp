// The transfer progress overlay: its box, bar and text, and CANCEL.
#include "controls/ProgBar.h"
#include "support/UiTestSupport.h"

#include <gtest/gtest.h>

namespace prog_bar_tests
{
using namespace vorlix::test;

// Checks the progress overlay through its public parts: setProgress turns a bank and a step into a
// caption and a bar width, and a click on CANCEL reaches a listener by button id. The box is
// centred in the size given to the constructor, and track, bar and button follow from its
// position.
TEST (ProgBar, StartsEmptyAndFillsTwentyFivePixelsPerStep)
{
    ProgBar overlay (1000, 500);
    EXPECT_EQ (overlay.getBounds(), juce::Rectangle<int> (0, 0, 1000, 500));
    EXPECT_EQ (overlay.track->getBounds(), juce::Rectangle<int> (300, 230, 384, 24));
    EXPECT_EQ (overlay.bar->getWidth(), 0);
    EXPECT_EQ (overlay.textLabel->getText(), "-");
    EXPECT_EQ (overlay.cancelButton->getBounds(), juce::Rectangle<int> (619, 270, 60, 24));
    EXPECT_EQ (overlay.cancelButton->buttonId, 999);

    const struct
    {
        int bank, step;
        const char* text;
        int width;
    } cases[] = {{0, 0, "USER 1: 1", 0},
                 {18, 6, "FACTORY 3: 7", 150},
                 {31, 15, "FACTORY G: 16", 375},
                 {15, 20, "USER G: 21", 400},
                 {2, -3, "USER 3: -2", 0}};
    for (const auto& c : cases)
    {
        overlay.setProgress (c.bank, c.step);
        EXPECT_EQ (overlay.textLabel->getText(), c.text);
        EXPECT_EQ (overlay.bar->getWidth(), c.width) << c.step;
        EXPECT_EQ (overlay.bar->getX(), 300);
    }
}

TEST (ProgBar, VeilsTheEditorAndCutsANarrowBoxAtTheLeft)
{
    ProgBar overlay (300, 200);
    // A 400 wide box centred in 300 pixels starts at (300 - 400) / 2 = -50.
    EXPECT_EQ (overlay.boxX, -50);
    overlay.setProgress (3, 15);
    const auto image = paintComponent (overlay);
    EXPECT_EQ (pixelAt (image, 5, 5), 0xaa000000u);
    // This strip is the bar's row; at step 15 the bar runs from -50 to 325 and so crosses the
    // whole visible width.
    EXPECT_TRUE (areaHasPixelOtherThan (image, {0, 80, 300, 24}, juce::Colour (0xaa000000)));
}

TEST (ProgBar, CancelMayDeleteTheOverlayFromItsClick)
{
    // The transfer's owner closes the overlay from CANCEL's report: the
    // button goes with it in the middle of its own release.
    juce::Component editor;
    editor.setSize (800, 400);
    struct Owner : stsbutListener
    {
        void stsbutClicked (StsBut*, int id) override
        {
            ids.add (id);
            delete overlay;
            overlay = nullptr;
        }
        ProgBar* overlay = nullptr;
        juce::Array<int> ids;
    } owner;
    owner.overlay = new ProgBar (800, 400);
    // Adding a child by pointer gives the editor no ownership, so the delete in the callback is
    // the only one.
    editor.addAndMakeVisible (owner.overlay);
    owner.overlay->cancelButton->addListener (&owner);
    // This reference dangles once the click returns; afterwards only the owner and the editor may
    // be looked at.
    auto& cancel = *owner.overlay->cancelButton;
    click (cancel, 30, 12);
    EXPECT_EQ (owner.ids, (juce::Array<int>{999}));
    EXPECT_EQ (owner.overlay, nullptr);
    // A JUCE component leaves its parent when destroyed.
    EXPECT_EQ (editor.getNumChildComponents(), 0);
}
} // namespace prog_bar_tests
