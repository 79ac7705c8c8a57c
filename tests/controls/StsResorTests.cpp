// The built-in skin images and the drawing operations of the shared skin image set.
#include "controls/StsResor.h"

#include <SkinData.h>
#include <cstring>
#include <gtest/gtest.h>

namespace sts_resor_tests
{
namespace
{
// One row of the table below. It is compared for exact equality, so a redrawn image of another
// size fails until its row is changed with it.
struct ImageSize
{
    // The key handed to StsResor::loadImage, extension included; it also labels the row in a
    // failure message.
    const char* name;
    int width, height;
};

// Every built-in image at the size its users cut frames from.
const ImageSize documentedSizes[] = {
    {"skin_knob_small.png", 4400, 52},
    {"skin_knob_large.png", 8000, 94},
    {"skin_led.png", 24, 24},
    {"skin_switch_on.png", 21, 19},
    {"skin_switch_off.png", 21, 19},
    {"skin_value_bar.png", 200, 18},
    {"skin_envelope_bg.png", 202, 76},
    {"skin_key_white_up.png", 25, 152},
    {"skin_key_white_down.png", 25, 152},
    {"skin_key_black_up.png", 16, 100},
    {"skin_key_black_down.png", 16, 100},
    {"skin_check_on.png", 20, 11},
    {"skin_check_off.png", 20, 11},
    {"skin_check_pressed.png", 20, 11},
    {"skin_window_tools.png", 54, 30},
    {"skin_grid_row.png", 240, 62},
    {"skin_grid_thumb.png", 14, 31},
    {"skin_scroll_up.png", 32, 16},
    {"skin_scroll_down.png", 32, 16},
    {"skin_scroll_left.png", 32, 16},
    {"skin_scroll_right.png", 32, 16},
    {"skin_scroll_thumb_v.png", 16, 42},
    {"skin_scroll_thumb_h.png", 42, 16},
    {"skin_button_16.png", 100, 16},
    {"skin_button_18.png", 100, 18},
    {"skin_button_20.png", 100, 20},
    {"skin_button_22.png", 100, 22},
    {"skin_zoom_corner.png", 50, 14},
    {"skin_zoom_grip.png", 14, 14},
    {"skin_page_scroll.png", 153, 18},
    {"skin_lcd.png", 238, 64},
    {"skin_switch_led.png", 28, 9},
    {"skin_seven_seg_glyphs.png", 24, 600},
    {"skin_seven_seg_panel.png", 160, 79},
    {"skin_keyboard_handle.png", 100, 20},
    {"skin_wheel_well.png", 81, 206},
    {"skin_wheel_strip.png", 1888, 200},
    {"skin_velocity_display.png", 27, 13},
    {"skin_octave_keys.png", 269, 18},
    {"about_background.png", 640, 384},
    {"about_inset.png", 389, 162},
    {"skin_group_oscillators.png", 629, 270},
    {"skin_group_mixer.png", 259, 270},
    {"skin_panel_tile.png", 366, 249},
    {"skin_group_filter.png", 342, 270},
    {"skin_group_output.png", 120, 742},
    {"skin_group_envelopes.png", 1136, 270},
    {"skin_group_effect.png", 1188, 141},
    {"skin_group_reverb.png", 1249, 162},
    {"skin_group_lfo.png", 788, 242},
    {"skin_group_mod_slot.png", 169, 263},
    {"skin_group_clock.png", 214, 249},
    {"skin_group_arpeggiator.png", 218, 251},
    {"skin_group_glide.png", 267, 309},
    {"skin_group_unison.png", 266, 309},
    {"skin_group_step_seq.png", 107, 262},
    {"skin_group_filler.png", 267, 249},
    {"skin_logo.png", 274, 55},
    {"skin_lib_button.png", 200, 48},
    {"skin_lib_button_cap.png", 10, 48},
    {"skin_lib_thumb.png", 25, 43},
    {"skin_rate_bar.png", 200, 18},
    {"skin_rate_bar_pressed.png", 200, 18},
    {"skin_close_glyph.png", 30, 30},
    {"skin_seq_tick.png", 22, 10},
    {"skin_seq_play_switch.png", 56, 20},
    {"skin_seq_hand_cursor.png", 16, 16},
};

// Works in both directions: each table row must load by name, then the .png files in SkinData are
// counted against the table. The count alone would miss a renamed file, the loop alone would miss
// an image added without a row.
TEST (SkinImages, EveryBuiltInImageDecodesAtItsDocumentedSize)
{
    for (const auto& expected : documentedSizes)
    {
        SCOPED_TRACE (expected.name);
        const auto image = StsResor::loadImage (expected.name);
        // A failed load ends the whole test here, so later rows and the count below are not
        // reached until this row loads.
        ASSERT_TRUE (image.isValid());
        EXPECT_EQ (image.getWidth(), expected.width);
        EXPECT_EQ (image.getHeight(), expected.height);
        EXPECT_TRUE (image.hasAlphaChannel());
    }

    // No image is built in that the table does not know.
    int pngs = 0;
    // Other embedded resources are skipped by their extension. The match is case-sensitive, so a
    // file ending in .PNG would not be counted.
    for (int i = 0; i < SkinData::namedResourceListSize; ++i)
        if (juce::String (SkinData::originalFilenames[i]).endsWith (".png"))
            ++pngs;
    EXPECT_EQ (pngs, (int)std::size (documentedSizes));
    // An unknown name gives back an invalid image, which callers can test with isValid.
    EXPECT_FALSE (StsResor::loadImage ("skin_no_such_image.png").isValid());
}

// A juce::Image is a reference-counted handle, so equal getPixelData pointers mean two members
// share one block of pixels, not merely equal pictures. Decoding the same file twice would give
// different pointers and fail.
TEST (SkinImages, ASecondLoadReturnsTheSameCachedImages)
{
    StsResor first;
    first.loadSkinImages();
    first.loadEnvelopeImage();
    StsResor second; // a further instance, as when a panel is built while another exists
    second.loadSkinImages();
    second.loadEnvelopeImage();
    // This copy keeps a reference to the pixels across the reload. Without it they could be freed
    // and a new image could land at the same address, which would make the last comparison pass by
    // chance.
    const auto firstKnob = first.knobStripSmall;
    first.loadSkinImages(); // reopening the editor

    // envelopeBackground is in the list because of the separate loadEnvelopeImage calls above.
    const std::pair<const juce::Image*, const juce::Image*> pairs[] = {
        {&first.knobStripSmall, &second.knobStripSmall},
        {&first.knobStripLarge, &second.knobStripLarge},
        {&first.ledImage, &second.ledImage},
        {&first.switchOnImage, &second.switchOnImage},
        {&first.switchOffImage, &second.switchOffImage},
        {&first.barImage, &second.barImage},
        {&first.envelopeBackground, &second.envelopeBackground},
        {&first.whiteKeyUp, &second.whiteKeyUp},
        {&first.whiteKeyDown, &second.whiteKeyDown},
        {&first.blackKeyUp, &second.blackKeyUp},
        {&first.blackKeyDown, &second.blackKeyDown},
    };
    for (const auto& [a, b] : pairs)
    {
        // Two invalid images both have null pixel data and would compare equal, so validity is
        // required first.
        ASSERT_TRUE (a->isValid());
        EXPECT_EQ (a->getPixelData(), b->getPixelData());
    }
    EXPECT_EQ (first.knobStripSmall.getPixelData(), firstKnob.getPixelData());
}

// The expected frames fit position / range * 60 / 0.94, rounded with halves to even, so the last
// frame is reached at 94 % of the range. For 47 of 240 this gives 12.5 and frame 12; for 47 of 80
// it gives 37.5 and frame 38. Results stay within 0 to 60 for the small knob and 0 to 59 for the
// large one.
TEST (KnobFrameRule, FrameForValueAndRange)
{
    const struct
    {
        // The two expected frames differ only where the small strip reaches 60, since the large
        // one ends at 59.
        int range, position, small, large;
    } cases[] = {
        {127, 0, 0, 0},                          // the minimum
        {127, -5, 0, 0},                         // below the minimum (a value read from a received program)
        {127, 127, 60, 59},                      // the maximum
        {127, 120, 60, 59},                      // the last values share the last frame
        {100, 94, 60, 59},                       // 94 % of the range
        {100, 93, 59, 59},    {127, 64, 32, 32}, // 32.16
        {1023, 1023, 60, 59}, {1023, 512, 32, 32}, {0, 0, 0, 0}, // an empty range
        {0, 7, 0, 0},         {240, 47, 12, 12},                 // exactly 12.5: halves go to the even frame
        {400, 141, 22, 22},                                      // 22.5
        {400, 329, 52, 52},                                      // 52.5
        {80, 47, 38, 38},                                        // 37.5
        {400, 47, 8, 8},                                         // 7.5
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.range) + " / " + juce::String (c.position));
        EXPECT_EQ (StsResor::knobFrame (c.range, c.position), c.small);
        EXPECT_EQ (StsResor::largeKnobFrame (c.range, c.position), c.large);
    }
}

// Solid colours tell which part of which image landed where.
const juce::Colour body (0xff406080), cap (0xff00ffff), lit (0xff00ff00), unlit (0xffff0000), on (0xff0000ff),
    off (0xffffff00);

// Builds an opaque one-colour ARGB image. The temporary Graphics is gone at the end of its
// statement, before the image is handed out.
juce::Image solid (int width, int height, juce::Colour colour)
{
    juce::Image image (juce::Image::ARGB, width, height, true);
    juce::Graphics (image).fillAll (colour);
    return image;
}

// Replaces the bar, LED, switch and small knob images with flat-coloured ones of the same sizes as
// the built-in files. The tests can then tell the source region from a pixel's colour, and do not
// depend on the artwork.
void fillTestSkin (StsResor& skin)
{
    skin.barImage = solid (200, 18, body);
    {
        juce::Graphics g (skin.barImage);
        g.setColour (cap);
        // The cap fills the last four columns, 196 to 199, of the 200-column bar.
        g.fillRect (196, 0, 4, 18);
    }
    skin.ledImage = solid (24, 24, unlit);
    {
        juce::Graphics g (skin.ledImage);
        g.setColour (lit);
        // Only the upper right quarter is lit. A draw that takes its source from another quarter
        // shows red instead of green.
        g.fillRect (12, 0, 12, 12);
    }
    skin.switchOnImage = solid (21, 19, on);
    skin.switchOffImage = solid (21, 19, off);
    // Starts fully transparent, so the 18 columns between one 52-wide frame and the next stay
    // clear. A wrong source offset then shows up as a narrower or shifted painted area.
    skin.knobStripSmall = juce::Image (juce::Image::ARGB, 4400, 52, true);
    {
        juce::Graphics g (skin.knobStripSmall);
        for (int k = 0; k <= 60; ++k)
        {
            // Each frame gets its own red value, four times its index: frame 3 has 12 and frame 60
            // has 240, which still fits in a uint8.
            g.setColour (juce::Colour ((juce::uint8) (k * 4), 0, 255));
            g.fillRect (70 * k, 0, 52, 52);
        }
    }
}

// Returns the smallest rectangle around all pixels that are not fully transparent, or an empty one
// if there are none. Holes inside it go unnoticed, so the tests also check single pixels. The
// first hit starts the rectangle, which keeps the default origin 0, 0 out of the result.
juce::Rectangle<int> paintedArea (const juce::Image& image)
{
    juce::Rectangle<int> area;
    for (int y = 0; y < image.getHeight(); ++y)
        for (int x = 0; x < image.getWidth(); ++x)
            if (image.getPixelAt (x, y).getAlpha() != 0)
                area = area.isEmpty() ? juce::Rectangle<int> (x, y, 1, 1) : area.getUnion ({x, y, 1, 1});
    return area;
}

// Runs the callable on a transparent 240 by 60 canvas, wider than the 200-column bar so that its
// full extent can be seen. Anything drawn left of or above the origin is cut off.
template <typename Draw> juce::Image drawn (Draw&& draw)
{
    juce::Image image (juce::Image::ARGB, 240, 60, true);
    juce::Graphics g (image);
    draw (g);
    return image;
}

// Position and size are cut to whole pixels, not rounded: 10.7 becomes 10 at full zoom. At half
// zoom 10.7 and 20.3 become 5 and 10, and the 9-pixel side becomes 4.
TEST (StsResorDrawing, LedAtZoomOneAndHalf)
{
    StsResor skin;
    fillTestSkin (skin);
    const struct
    {
        float zoom;
        juce::Rectangle<int> area;
    } cases[] = {{1.0f, {10, 20, 9, 9}}, {0.5f, {5, 10, 4, 4}}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.zoom);
        const auto image = drawn ([&] (juce::Graphics& g) { skin.drawLed (g, 10.7f, 20.3f, c.zoom); });
        EXPECT_EQ (paintedArea (image), c.area);
        EXPECT_EQ (image.getPixelAt (c.area.getCentreX(), c.area.getCentreY()), lit); // only the lit quarter
    }
}

// The switch is centred in the control width and fractions are dropped: (84 - 21) / 2 = 31.5 gives
// 31, and half zoom gives 15 with a size of 10 by 9. Value 0 takes the off image, 1 and 2 the on
// image, and other values paint nothing.
TEST (StsResorDrawing, SwitchByValueAndZoom)
{
    StsResor skin;
    fillTestSkin (skin);
    const struct
    {
        int width, value;
        float zoom;
        juce::Rectangle<int> area;
        juce::Colour colour;
    } cases[] = {
        {84, 0, 1.0f, {31, 0, 21, 19}, off},
        {84, 1, 1.0f, {31, 0, 21, 19}, on},
        {84, 2, 1.0f, {31, 0, 21, 19}, on},
        {84, 0, 0.5f, {15, 0, 10, 9}, off},
        {84, 1, 0.5f, {15, 0, 10, 9}, on},
        {52, 1, 1.0f, {15, 0, 21, 19}, on},
        {10, 1, 1.0f, {0, 0, 16, 19}, on}, // narrower than the switch: centred at x = -5
        {84, 3, 1.0f, {}, {}},
        {84, -1, 1.0f, {}, {}},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.width) + " " + juce::String (c.value) + " " + juce::String (c.zoom));
        auto image = drawn ([&] (juce::Graphics& g) { skin.drawSwitchState (g, c.width, c.value, c.zoom); });
        EXPECT_EQ (paintedArea (image), c.area);
        // With nothing painted, the centre of the empty rectangle would be just the blank pixel at
        // 0, 0, so the colour is checked only for painted cases.
        if (!c.area.isEmpty())
        {
            EXPECT_EQ (image.getPixelAt (c.area.getCentreX(), c.area.getCentreY()), c.colour);
        }
    }
}

// The cap starts four columns before the control width, at 90 - 4 = 86, while the painted area
// keeps the bar's full 200 columns.
TEST (StsResorDrawing, BarEndsWithItsCapAtTheControlWidth)
{
    StsResor skin;
    fillTestSkin (skin);
    const auto full = drawn ([&] (juce::Graphics& g) { skin.drawBar (g, 90, 1.0f); });
    EXPECT_EQ (paintedArea (full), juce::Rectangle<int> (0, 0, 200, 18));
    EXPECT_EQ (full.getPixelAt (85, 9), body); // the bar's left 86 columns
    for (int x = 86; x < 90; ++x)
        EXPECT_EQ (full.getPixelAt (x, 9), cap) << x; // then the 4-column cap
    EXPECT_EQ (full.getPixelAt (90, 9), body);        // beyond: the control clips it

    // The width is given unzoomed and scaled with the rest: the cap start 86 becomes 43 and its
    // four columns become two, 43 and 44.
    const auto half = drawn ([&] (juce::Graphics& g) { skin.drawBar (g, 90, 0.5f); });
    EXPECT_EQ (paintedArea (half), juce::Rectangle<int> (0, 0, 100, 9));
    EXPECT_EQ (half.getPixelAt (42, 4), body);
    EXPECT_EQ (half.getPixelAt (43, 4), cap);
    EXPECT_EQ (half.getPixelAt (44, 4), cap);
    EXPECT_EQ (half.getPixelAt (45, 4), body);
}

TEST (StsResorDrawing, SmallKnobFrame)
{
    StsResor skin;
    fillTestSkin (skin);
    // The arguments are the x position, the frame index and the zoom. The top edge is not passed:
    // it comes out as 2 at full zoom and 1 at half.
    const auto full = drawn ([&] (juce::Graphics& g) { skin.drawSmallKnob (g, 10, 3, 1.0f); });
    EXPECT_EQ (paintedArea (full), juce::Rectangle<int> (10, 2, 52, 52));
    // The centre of the painted square, 10 + 26 and 2 + 26. Red 12 identifies frame 3.
    EXPECT_EQ (full.getPixelAt (36, 28), juce::Colour ((juce::uint8)12, 0, 255));
    // The last frame of the strip, starting at column 4200; x is scaled from 10 to 5.
    const auto half = drawn ([&] (juce::Graphics& g) { skin.drawSmallKnob (g, 10, 60, 0.5f); });
    EXPECT_EQ (paintedArea (half), juce::Rectangle<int> (5, 1, 26, 26));
    EXPECT_EQ (half.getPixelAt (18, 14), juce::Colour ((juce::uint8)240, 0, 255));
}

// The drawing calls must cope with images that have not been loaded yet. fillTestSkin is left out
// on purpose, and the arguments are ones that would paint if the images were there.
TEST (StsResorDrawing, EmptyImagesDrawNothing)
{
    StsResor skin; // only the key images are loaded at construction
    EXPECT_TRUE (skin.whiteKeyUp.isValid());
    // Confirms the starting state, so that the blank canvas below comes from a missing image.
    EXPECT_FALSE (skin.barImage.isValid());
    const auto image = drawn (
        [&] (juce::Graphics& g)
        {
            skin.drawBar (g, 90, 1.0f);
            skin.drawLed (g, 10.0f, 10.0f, 1.0f);
            skin.drawSwitchState (g, 84, 1, 1.0f);
            skin.drawSmallKnob (g, 0, 10, 1.0f);
        });
    EXPECT_TRUE (paintedArea (image).isEmpty());
}
} // namespace
} // namespace sts_resor_tests
