// The program LCD, the LED switch and the seven-segment display.
#include "ParameterControlTestSupport.h"
#include "controls/LCD_Comp.h"
#include "controls/SevenSeg.h"
#include "controls/SwitchLED.h"

#include <gtest/gtest.h>

namespace display_control_tests
{
namespace
{
using vorlix::test::ControlRig;
namespace ui = vorlix::test;

// Counts the change messages of a broadcaster that carries no code.
struct Messages : juce::ChangeListener
{
    explicit Messages (juce::ChangeBroadcaster& b) : broadcaster (b) { broadcaster.addChangeListener (this); }
    ~Messages() override { broadcaster.removeChangeListener (this); }
    void changeListenerCallback (juce::ChangeBroadcaster*) override { ++count; }
    int take()
    {
        ui::dispatchPendingMessages();
        return std::exchange (count, 0);
    }
    juce::ChangeBroadcaster& broadcaster;
    int count = 0;
};

// Pixels where two pictures of the same size differ.
juce::Rectangle<int> differenceBetween (const juce::Image& a, const juce::Image& b)
{
    juce::Rectangle<int> area;
    for (int y = 0; y < a.getHeight(); ++y)
        for (int x = 0; x < a.getWidth(); ++x)
            if (a.getPixelAt (x, y) != b.getPixelAt (x, y))
                area = area.isEmpty() ? juce::Rectangle<int> (x, y, 1, 1) : area.getUnion ({x, y, 1, 1});
    return area;
}

TEST (LCD_Comp, TheFirstLineIsTheBankShortNameAndATwoDigitNumber)
{
    struct Case
    {
        int bank, program;
        const char* line;
    };
    const Case cases[] = {
        {0, 0, "U-101"}, {16, 15, "F-116"}, {9, 6, "U-A07"}, {31, 8, "F-G09"},
        {5, 9, "U-610"}, {32, 2, "03"},     {-1, 0, "01"},
    };
    ControlRig rig;
    LCD_Comp lcd (*rig.processor, LCD_Comp::editorMode);
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.line);
        lcd.showSlot (c.bank, c.program);
        EXPECT_EQ (lcd.getFirstLine(), c.line);
        EXPECT_EQ (lcd.getBank(), c.bank);
    }
    lcd.showProgram (16, 15, 4, "Wide Strings", "Strings", "", "(A)");
    EXPECT_EQ (lcd.getFirstLine(), "F-116");
    EXPECT_EQ (lcd.getName(), "Wide Strings");
    EXPECT_EQ (lcd.getCategoryName(), "Strings");
    EXPECT_EQ (lcd.getCategory(), 4);
}

TEST (LCD_Comp, TheWriteDialogsFieldsSplitAtTheDividingLine)
{
    ControlRig rig;
    LCD_Comp lcd (*rig.processor, LCD_Comp::writeDialogMode);
    Messages messages (lcd);
    EXPECT_EQ (lcd.selectedField, 0);
    struct Case
    {
        float zoom;
        float x;
        int field;
    };
    const Case cases[] = {{1.0f, 159, 2}, {1.0f, 160, 3}, {1.0f, 0, 2}, {0.5f, 79, 2}, {0.5f, 80, 3}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.zoom) + " " + juce::String (c.x));
        lcd.setZoomedBounds (0, 0, c.zoom);
        ui::mouseDown (lcd, c.x, 10);
        EXPECT_EQ (lcd.selectedField, c.field);
        EXPECT_EQ (messages.take(), 1);
    }
    EXPECT_TRUE (rig.link().takeLinkEvents().isEmpty());
}

TEST (LCD_Comp, OnTheEditorPageAClickAsksForTheProgramSearch)
{
    ControlRig rig;
    LCD_Comp lcd (*rig.processor, LCD_Comp::editorMode);
    Messages messages (lcd);
    rig.link().takeLinkEvents();
    ui::click (lcd, 200, 10);
    EXPECT_EQ (rig.link().takeLinkEvents(), juce::Array<int>{LinkEvent::OpenProgramSearch});
    EXPECT_EQ (messages.take(), 0);
    EXPECT_EQ (lcd.selectedField, 0);
}

TEST (LCD_Comp, PlacesItselfAtItsZoomAndDrawsNeitherFlagText)
{
    ControlRig rig;
    LCD_Comp lcd (*rig.processor, LCD_Comp::editorMode);
    EXPECT_EQ (lcd.getBounds(), juce::Rectangle<int> (0, 0, 238, 64));
    lcd.setZoomedBounds (28, 16, 0.5f);
    EXPECT_EQ (lcd.getBounds(), juce::Rectangle<int> (14, 8, 119, 32));
    lcd.setZoomedBounds (28, 16, 1.0f);

    lcd.showProgram (0, 0, 1, "Basic Program", "Keys", "", "");
    const auto plain = ui::paintComponent (lcd);
    lcd.showProgram (0, 0, 1, "Basic Program", "Keys", "Arp", "(A)");
    EXPECT_TRUE (differenceBetween (plain, ui::paintComponent (lcd)).isEmpty());

    // Every text keeps to its box: a name too long ends inside its own.
    lcd.showProgram (0, 0, 1, "", "Keys", "", "");
    const auto noName = ui::paintComponent (lcd);
    lcd.showName (juce::String::repeatedString ("WIDE ", 20));
    const auto changed = differenceBetween (noName, ui::paintComponent (lcd));
    EXPECT_FALSE (changed.isEmpty());
    EXPECT_GE (changed.getX(), 12);
    EXPECT_LE (changed.getRight(), 12 + 170);
    EXPECT_GE (changed.getY(), 28);
}

// The component's own name (juce::Component::setName, which JUCE and
// accessibility use) is not the program name the LCD shows.
TEST (LCD_Comp, ItsComponentNameIsNotTheProgramNameItShows)
{
    ControlRig rig;
    LCD_Comp lcd (*rig.processor, LCD_Comp::editorMode);
    lcd.setZoomedBounds (0, 0, 1.0f);
    lcd.showProgram (0, 0, 1, "Basic Program", "Keys", "", "");
    const auto shown = ui::paintComponent (lcd);

    static_cast<juce::Component&> (lcd).setName ("Program display");
    EXPECT_EQ (lcd.getName(), "Basic Program");
    EXPECT_EQ (lcd.juce::Component::getName(), "Program display");
    EXPECT_TRUE (differenceBetween (shown, ui::paintComponent (lcd)).isEmpty());
}

TEST (SwitchLED, APressOnTheLedTogglesAndTellsOnce)
{
    SwitchLED led ("Use Loaded Data", 10.0f);
    EXPECT_EQ (led.getBounds(), juce::Rectangle<int> (54, 21, 100, 15));
    Messages messages (led);
    const auto off = ui::paintComponent (led);

    ui::mouseDown (led, 19, 7);
    EXPECT_TRUE (led.state);
    EXPECT_EQ (messages.take(), 1);
    const auto on = ui::paintComponent (led);
    // Only the LED changes, within (0, 5, 14, 9); the on frame is 13 columns wide.
    const auto changed = differenceBetween (off, on);
    EXPECT_FALSE (changed.isEmpty());
    EXPECT_TRUE (juce::Rectangle<int> (0, 5, 14, 9).contains (changed));
    EXPECT_EQ (on.getPixelAt (13, 9).getAlpha(), 0);

    ui::mouseDown (led, 20, 7);
    EXPECT_TRUE (led.state);
    EXPECT_EQ (messages.take(), 0);
    ui::mouseDown (led, 0, 0, juce::ModifierKeys::rightButtonModifier);
    EXPECT_FALSE (led.state);
    EXPECT_EQ (messages.take(), 1);

    led.state = true; // set by its owner: no message
    EXPECT_EQ (messages.take(), 0);
    EXPECT_TRUE (differenceBetween (on, ui::paintComponent (led)).isEmpty());
}

TEST (SwitchLED, TheCaptionStandsRightOfTheLed)
{
    SwitchLED led ("Use Loaded Data", 10.0f);
    SwitchLED empty ("", 10.0f);
    const auto text = differenceBetween (ui::paintComponent (empty), ui::paintComponent (led));
    EXPECT_FALSE (text.isEmpty());
    EXPECT_GE (text.getX(), 20);
}

// The glyph of the strip that a cell of the painted display shows: the one
// whose picture differs least from it.
int glyphIn (const juce::Image& painted, juce::Rectangle<int> cell)
{
    const auto strip = StsResor::loadImage ("skin_seven_seg_glyphs.png");
    int best = -1;
    double bestDistance = 0.0;
    for (int g = 0; g < 17; ++g)
    {
        double distance = 0.0;
        for (int y = 0; y < cell.getHeight(); ++y)
            for (int x = 0; x < cell.getWidth(); ++x)
            {
                const auto a = painted.getPixelAt (cell.getX() + x, cell.getY() + y);
                const auto b = strip.getPixelAt (x, 1 + 35 * g + y);
                distance += std::abs (a.getRed() - b.getRed()) + std::abs (a.getGreen() - b.getGreen()) +
                            std::abs (a.getBlue() - b.getBlue());
            }
        if (best < 0 || distance < bestDistance)
        {
            best = g;
            bestDistance = distance;
        }
    }
    return best;
}

TEST (SevenSeg, ShowsTheBankGlyphAndTwoProgramDigits)
{
    struct Case
    {
        int bank, program;
        int glyphs[3];
    };
    const Case cases[] = {
        {9, 6, {10, 0, 7}},  // A07
        {0, 15, {1, 1, 6}},  // 116
        {16, 0, {1, 0, 1}},  // the first factory bank shows as bank 1
        {31, 8, {16, 0, 9}}, // G09
        {15, 9, {16, 1, 0}}, // G10
    };
    ControlRig rig;
    SevenSeg display (*rig.processor);
    display.setBounds (0, 0, 80, 40);
    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.bank) + " " + juce::String (c.program));
        rig.link().setCurrentBank (c.bank);
        rig.link().setCurrentProgram (c.program);
        const auto image = ui::paintComponent (display);
        EXPECT_EQ (glyphIn (image, {2, 6, 24, 33}), c.glyphs[0]);
        EXPECT_EQ (glyphIn (image, {25, 6, 24, 33}), c.glyphs[1]);
        EXPECT_EQ (glyphIn (image, {48, 6, 24, 33}), c.glyphs[2]);
    }
}

TEST (SevenSeg, AtHalfZoomTheGlyphsAreHalfSize)
{
    ControlRig rig;
    SevenSeg display (*rig.processor);
    display.zoom = 0.5f;
    display.setBounds (0, 0, 40, 20);
    rig.link().setCurrentBank (0);
    rig.link().setCurrentProgram (0);
    const auto first = ui::paintComponent (display);
    rig.link().setCurrentProgram (1);
    // The units cell alone changes: 12 x 16 at (24, 3).
    const auto units = differenceBetween (first, ui::paintComponent (display));
    EXPECT_FALSE (units.isEmpty());
    EXPECT_TRUE (juce::Rectangle<int> (24, 3, 12, 16).contains (units));
    rig.link().setCurrentBank (9);
    const auto bank = differenceBetween (first, ui::paintComponent (display));
    EXPECT_TRUE (juce::Rectangle<int> (1, 3, 12, 16).getUnion ({24, 3, 12, 16}).contains (bank));
    EXPECT_LT (bank.getX(), 13);
}

TEST (SevenSeg, EveryPressTellsItsOwner)
{
    ControlRig rig;
    SevenSeg display (*rig.processor);
    Messages messages (display);
    ui::click (display, 5, 5);
    EXPECT_EQ (messages.take(), 1);
    ui::click (display, 5, 5, juce::ModifierKeys::rightButtonModifier);
    ui::wheel (display, 5, 5, 1.0f);
    EXPECT_EQ (messages.take(), 1);
}
} // namespace
} // namespace display_control_tests
