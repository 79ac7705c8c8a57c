/*
 * Draws a small display panel: a slot label, a name and a category over a background image. The
 * show methods store the texts and ask for a repaint, and paint lays them out from unscaled boxes
 * and the current zoom. A click either asks for the program search or records which half was hit
 * and notifies the change listeners, depending on the mode given at construction.
 */
#include "controls/LCD_Comp.h"

#include "controls/StsResor.h"
#include "core/BankName.h"
#include "core/VorlixAudioProcessor.h"

namespace
{
constexpr juce::uint32 textColour = 0xffdddddd;
// The dividing line of the write dialog's two fields.
constexpr float fieldSplitX = 160.0f;

struct TextBox
{
    int x, y, width, height;
    float fontHeight;
    juce::Justification justification;
};
const TextBox firstLineBox{12, 9, 104, 14, 14.0f, juce::Justification::left};
const TextBox nameBox{12, 30, 170, 12, 18.0f, juce::Justification::left};
const TextBox categoryBox{20, 9, 208, 13, 12.0f, juce::Justification::right};

void drawText (juce::Graphics& g, const juce::String& text, const TextBox& box, float zoom)
{
    g.setFont (juce::Font ("Arial", box.fontHeight * zoom, juce::Font::plain));
    g.drawText (text, StsResor::scaled (box.x, box.y, box.width, box.height, zoom), box.justification, true);
}
} // namespace

LCD_Comp::LCD_Comp (VorlixAudioProcessor& p, int m) : processor (p), mode (m)
{
    background = StsResor::loadImage ("skin_lcd.png");
    setSize (unscaledWidth, unscaledHeight);
}

LCD_Comp::~LCD_Comp() = default;

juce::String LCD_Comp::firstLineFor (int bank, int program)
{
    constexpr int twoDigits = 10;
    const auto number = program + 1;
    // Programs count from 0 but are shown from 1 with at least two digits: program 4 gives "05",
    // program 9 gives "10".
    const auto numberText = (number < twoDigits ? "0" : "") + juce::String (number);
    return bankName (bank, false, true) + numberText;
}

void LCD_Comp::showProgram (int newBank, int newProgram, int newCategory, const juce::String& newName,
                            const juce::String& newCategoryName, const juce::String& flag1, const juce::String& flag2)
{
    bank = newBank;
    program = newProgram;
    firstLine = firstLineFor (bank, program);
    category = newCategory;
    name = newName;
    categoryName = newCategoryName;
    flagText1 = flag1;
    flagText2 = flag2;
    repaint();
}

void LCD_Comp::showSlot (int newBank, int newProgram)
{
    // Only the slot label changes; the name and category of the last showProgram stay on show.
    bank = newBank;
    program = newProgram;
    firstLine = firstLineFor (bank, program);
    repaint();
}

void LCD_Comp::showName (const juce::String& text)
{
    name = text;
    repaint();
}

void LCD_Comp::setZoomedBounds (int x, int y, float z)
{
    // paint and mouseDown both work from this zoom, so it has to change together with the bounds.
    zoom = z;
    setBounds (StsResor::scaled (x, y, unscaledWidth, unscaledHeight, zoom));
    repaint();
}

void LCD_Comp::mouseDown (const juce::MouseEvent& e)
{
    if (mode == editorMode)
    {
        processor.synthLink.postLinkEvent (LinkEvent::OpenProgramSearch);
        return;
    }
    // Mouse positions are in zoomed pixels, so the split is scaled too: at zoom 0.5 it lies at 80,
    // where x = 79 is the left field and x = 80 the right. The field is stored before the message
    // goes out because listeners are called later and read it then.
    selectedField = fieldSplitX * zoom > (float)e.x ? leftField : rightField;
    sendChangeMessage();
}

void LCD_Comp::paint (juce::Graphics& g)
{
    g.fillAll (juce::Colours::black);
    g.setColour (juce::Colours::black);
    const auto area = StsResor::scaled (0, 0, unscaledWidth, unscaledHeight, zoom);
    g.drawImage (background, area.getX(), area.getY(), area.getWidth(), area.getHeight(), 0, 0, unscaledWidth,
                 unscaledHeight);
    g.setColour (juce::Colour (textColour));
    drawText (g, firstLine, firstLineBox, zoom);
    drawText (g, name, nameBox, zoom);
    drawText (g, categoryName, categoryBox, zoom);
}
