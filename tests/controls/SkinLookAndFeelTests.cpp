// "Arial" text renders from the built-in faces, whatever fonts the machine has.
#include "controls/SkinLookAndFeel.h"

#include <gtest/gtest.h>

namespace skin_look_and_feel_tests
{
namespace
{
// Checks that the shared look and feel supplies the typefaces for Arial and for JUCE's default
// font, and that it is the default look only while someone holds it. Each test takes a
// SharedResourcePointer first, which creates the object or joins the existing one. The rendering
// test draws white text on black and uses this pixel count as a measure of how much ink was laid
// down.
int brightPixels (const juce::Image& image)
{
    int count = 0;
    for (int y = 0; y < image.getHeight(); ++y)
        for (int x = 0; x < image.getWidth(); ++x)
            if (image.getPixelAt (x, y).getBrightness() > 0.5f)
                ++count;
    return count;
}

TEST (SkinLookAndFeel, ArialComesFromTheBuiltInFaces)
{
    // Held for its lifetime alone: the font lookups below need the look installed.
    juce::SharedResourcePointer<SkinLookAndFeel> look;
    // These stop the test on null, since the next lines dereference both faces.
    ASSERT_NE (SkinLookAndFeel::getRegularTypeface(), nullptr);
    ASSERT_NE (SkinLookAndFeel::getBoldTypeface(), nullptr);
    EXPECT_EQ (SkinLookAndFeel::getRegularTypeface()->getName(), "Liberation Sans");
    EXPECT_EQ (SkinLookAndFeel::getBoldTypeface()->getStyle(), "Bold");

    // Comparing pointers proves that the very same face object is used, not just one with an equal
    // name.
    EXPECT_EQ (juce::Font ("Arial", 12.0f, juce::Font::plain).getTypefacePtr(), SkinLookAndFeel::getRegularTypeface());
    EXPECT_EQ (juce::Font ("Arial", 15.0f, juce::Font::bold).getTypefacePtr(), SkinLookAndFeel::getBoldTypeface());
    EXPECT_EQ (juce::Font (14.0f).getTypefacePtr(), SkinLookAndFeel::getRegularTypeface()); // JUCE's default face
    // Arial's metrics: "M" advances 1706 of 2048 units per em, and JUCE's
    // height spans ascent and descent, 1854 + 434 units.
    EXPECT_NEAR (juce::Font ("Arial", 100.0f, juce::Font::plain).getStringWidthFloat ("M"), 100.0f * 1706 / 2288, 0.5f);
}

TEST (SkinLookAndFeel, AnArialCaptionDrawnIntoAnImageLeavesTextPixels)
{
    juce::SharedResourcePointer<SkinLookAndFeel> look;
    juce::Image image (juce::Image::RGB, 220, 30, true);
    {
        juce::Graphics g (image);
        g.fillAll (juce::Colours::black);
        g.setColour (juce::Colours::white);
        g.setFont (juce::Font ("Arial", 15.0f, juce::Font::plain));
        g.drawText ("Version 1.4.2  - March 28, 2025", 0, 0, 220, 30, juce::Justification::centredLeft, true);
    }
    const auto plain = brightPixels (image);
    // A blank image would count 0, so a font without glyphs fails here.
    EXPECT_GT (plain, 150);

    juce::Image bold (juce::Image::RGB, 220, 30, true);
    {
        juce::Graphics g (bold);
        g.fillAll (juce::Colours::black);
        g.setColour (juce::Colours::white);
        g.setFont (juce::Font ("Arial", 15.0f, juce::Font::bold));
        g.drawText ("Version 1.4.2  - March 28, 2025", 0, 0, 220, 30, juce::Justification::centredLeft, true);
    }
    // Same text, size and area, so only the heavier strokes can raise the count.
    EXPECT_GT (brightPixels (bold), plain);
}

TEST (SkinLookAndFeel, StaysTheDefaultWhileHeldAndStepsBackAfter)
{
    {
        juce::SharedResourcePointer<SkinLookAndFeel> first;
        {
            juce::SharedResourcePointer<SkinLookAndFeel> second; // a second editor shares it
            // Both pointers must lead to one instance; a second one would compete for the place of
            // default look.
            EXPECT_EQ (&*first, &*second);
        }
        // The second holder is gone by now, and its going must not uninstall the look while the
        // first remains.
        EXPECT_EQ (&juce::LookAndFeel::getDefaultLookAndFeel(), &*first);
    }
    // JUCE's own default look is back (never a deleted one).
    EXPECT_EQ (dynamic_cast<SkinLookAndFeel*> (&juce::LookAndFeel::getDefaultLookAndFeel()), nullptr);
}
} // namespace
} // namespace skin_look_and_feel_tests
