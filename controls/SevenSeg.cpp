/*
 * Draws a three-symbol display by copying cells out of a vertical glyph strip over a stretched
 * panel picture. No value is kept here: paint asks the processor's link for the bank and program
 * and turns them into strip positions. The background follows the component's bounds while the
 * glyphs follow zoom, so the owner has to change both together.
 */
#include "controls/SevenSeg.h"

#include "controls/StsResor.h"
#include "core/VorlixAudioProcessor.h"

namespace
{
constexpr int glyphWidth = 24;
constexpr int glyphHeight = 33;
constexpr int glyphPitch = 35;
constexpr int glyphTop = 1;
constexpr int glyphY = 6;
// Glyphs are 24 wide but sit 23 apart, so each later one covers the last column of its neighbour.
constexpr int bankX = 2, tensX = 25, unitsX = 48;
// The part of the panel picture that is stretched over the display.
constexpr int backgroundWidth = 144;
constexpr int backgroundHeight = 70;
constexpr int banksPerHalf = 16;
constexpr int twoDigits = 10;
} // namespace

SevenSeg::SevenSeg (VorlixAudioProcessor& p) : processor (p)
{
    glyphStrip = StsResor::loadImage ("skin_seven_seg_glyphs.png");
    background = StsResor::loadImage ("skin_seven_seg_panel.png");
    setSize (40, 10);
}

SevenSeg::~SevenSeg() = default;

int SevenSeg::bankGlyph (int bank) noexcept
{
    // Banks 0 and 16 both give glyph 1; banks 15 and 31 both give glyph 16.
    return bank < banksPerHalf ? bank + 1 : bank - (banksPerHalf - 1);
}

void SevenSeg::mouseDown (const juce::MouseEvent&)
{
    sendChangeMessage();
}

void SevenSeg::mouseUp (const juce::MouseEvent&) {}

// JUCE's default hands the wheel to the parent component; this empty override stops it here.
void SevenSeg::mouseWheelMove (const juce::MouseEvent&, const juce::MouseWheelDetails&) {}

void SevenSeg::resized() {}

void SevenSeg::drawGlyph (juce::Graphics& g, int glyph, int x) const
{
    const auto dest = StsResor::scaled (x, glyphY, glyphWidth, glyphHeight, zoom);
    // Glyph 2 is read from row 1 + 35 * 2 = 71 of the strip.
    g.drawImage (glyphStrip, dest.getX(), dest.getY(), dest.getWidth(), dest.getHeight(), 0,
                 glyphTop + glyphPitch * glyph, glyphWidth, glyphHeight);
}

void SevenSeg::paint (juce::Graphics& g)
{
    g.setColour (juce::Colours::black); // opaque: the images draw at full opacity
    g.drawImage (background, 0, 0, getWidth(), getHeight(), 0, 0, backgroundWidth, backgroundHeight);
    // Loaded once so that both digits belong to the same program. Program 11 gives 12, drawn as 1
    // and 12 - 10 = 2; the split holds up to 19.
    const auto number = processor.synthLink.currentProgram().load() + 1;
    drawGlyph (g, bankGlyph (processor.synthLink.currentBank().load()), bankX);
    drawGlyph (g, number >= twoDigits ? 1 : 0, tensX);
    drawGlyph (g, number >= twoDigits ? number - twoDigits : number, unitsX);
}
