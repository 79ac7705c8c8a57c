/*
 * Shows which stretch of the notes the pad plays and lets the mouse move it. A press or drag goes
 * through pick, which turns x into a note, snaps it to an octave start and writes that to the
 * settings; paint dims both sides of the window.
 */
#include "controls/OctaveKeyClass.h"

#include "controls/KeyboardSettings.h"
#include "controls/StsResor.h"

namespace
{
constexpr float whiteKeyWidth = 3.573f; // 75 white keys over the image
constexpr int whiteKeysPerOctave = 7, notesPerOctave = 12, pixelsPerOctave = 25;
// Black keys to the left of each white key within its octave: white 4 has 3, giving semitone 7.
constexpr int semitonesAboveWhiteIndex[whiteKeysPerOctave] = {0, 1, 2, 2, 3, 4, 5};
constexpr int keyOffsets[notesPerOctave] = {0, 4, 6, 9, 10, 11, 14, 16, 20, 22, 23, 26};
// The mouse's x is taken this many pixels (times the scale) to the left.
constexpr float pickOffset = 25.0f;
constexpr float dimmedWidth = 270.0f;
} // namespace

OctaveKeyClass::OctaveKeyClass (MidiCntrState* l)
    : link (l), keyboardImage (StsResor::loadImage ("skin_octave_keys.png"))
{
    setOpaque (true);
    setMouseCursor (juce::MouseCursor::LeftRightResizeCursor);
    setSize (imageWidth, imageHeight);
}

void OctaveKeyClass::setBaseNote (int n)
{
    baseNote = juce::jlimit (0, highestBase, n / notesPerOctave * notesPerOctave);
    repaint();
}

// x = 100 is 27.99 white keys: octave 3, white 6 with 5 black keys before it, so 32 + 5 * 3 = 47.
int OctaveKeyClass::noteFromX (float x)
{
    const float k = x / whiteKeyWidth;
    const int octave = (int)(k / (float)whiteKeysPerOctave);
    const int white = (int)(k - (float)(whiteKeysPerOctave * octave));
    const int above = white >= 0 && white < whiteKeysPerOctave ? semitonesAboveWhiteIndex[white] : 0;
    return (int)(k + (float)above) + 5 * octave; // 5 black keys per octave
}

int OctaveKeyClass::xFromNote (int note)
{
    if (note < 0)
        return 0;
    return note / notesPerOctave * pixelsPerOctave + keyOffsets[note % notesPerOctave];
}

void OctaveKeyClass::pick (const juce::MouseEvent& e)
{
    // A drag goes on outside the component; the last base note then stays.
    if (e.x < 0 || e.x > getWidth())
        return;
    setBaseNote (noteFromX ((float)e.x / zoom - pickOffset * zoom));
    if (link != nullptr)
        KeyboardSettings::write (*link, SettingsBlock::keyOctave, baseNote);
}

void OctaveKeyClass::mouseDown (const juce::MouseEvent& e)
{
    pick (e);
}

void OctaveKeyClass::mouseDrag (const juce::MouseEvent& e)
{
    pick (e);
}

void OctaveKeyClass::paint (juce::Graphics& g)
{
    const float z = zoom;
    const int height = (int)((float)imageHeight * z);
    // drawImage takes its opacity from the current colour, so this one must be opaque.
    g.setColour (juce::Colour (0xff000000));
    g.drawImage (keyboardImage, 0, 0, (int)((float)imageWidth * z), height, 0, 0, imageWidth, imageHeight);

    // The pad's 65 notes stay bright, the rest is dimmed.
    g.setColour (juce::Colour (0x66000000));
    // At base 72 and scale 1 this is 286, past the 269-pixel image, so nothing is dimmed on the
    // right.
    const int right = juce::jmax (0, (int)((float)xFromNote (baseNote + window) * z));
    g.fillRect (right, 0, juce::roundToInt (dimmedWidth * z), height);
    g.fillRect (0, 0, (int)((float)xFromNote (baseNote) * z), height);
}
