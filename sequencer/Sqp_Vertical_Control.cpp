#include "sequencer/Sqp_Vertical_Control.h"

#include "core/SeqPolyModel.h"

namespace
{
constexpr int notesPerOctave = 12;
// Within an octave: the black keys, then the white ones.
constexpr int blackKeys[] = {1, 3, 6, 8, 10};
constexpr int whiteKeys[] = {0, 2, 4, 5, 7, 9, 11};
// Row heights above roundedKeysAbove draw rounded keys with a 2-pixel
// outline; from smallRoundingFrom up, a smaller rounding with 1 pixel; below,
// plain rectangles.
constexpr int roundedKeysAbove = 20;
constexpr int smallRoundingFrom = 16;
constexpr float largeCorner = 4.0f, smallCorner = 2.0f;
constexpr int columnLabelX = 4, labelBoxWidth = 200, labelBoxHeight = 20;
constexpr float labelLineStart = 2.0f, labelLineEnd = 32.0f;
// Beyond a key's box, the most its outline and anti-aliasing reach.
constexpr int keyClipMargin = 3;
} // namespace

Sqp_Vertical_Control::Sqp_Vertical_Control (SeqPolyModel* m) : model (m) {}

Sqp_Vertical_Control::~Sqp_Vertical_Control() = default;

void Sqp_Vertical_Control::addListener (sVer_Listener* listener)
{
    listeners.add (listener);
}

bool Sqp_Vertical_Control::isBlackKey (int note) noexcept
{
    const int pitch = note % notesPerOctave;
    return pitch == 1 || pitch == 3 || pitch == 6 || pitch == 8 || pitch == 10;
}

void Sqp_Vertical_Control::renderColumn()
{
    const int rowHeight = model->noteRowHeight;
    const int width = juce::jmax (1, model->layoutOffset);
    viewImage = juce::Image (juce::Image::RGB, juce::jmax (1, getWidth()), juce::jmax (1, getHeight()), true);
    columnImage = juce::Image (juce::Image::RGB, width, juce::jmax (1, numNotes * rowHeight), true);

    juce::Graphics g (columnImage);
    g.fillAll (juce::Colour (backgroundColour));

    const auto keyBox = [&] (int note)
    {
        return juce::Rectangle<float> ((float)(width - keyWidth), (float)((numNotes - 1 - note) * rowHeight),
                                       (float)keyWidth, (float)rowHeight);
    };
    // Each key is drawn clipped to its own box: a path is scanned over the
    // whole clip, and the clip here is the whole keyboard, thousands of rows
    // tall, for every one of 256 shapes.
    const auto clipToKey = [&] (int note)
    { g.reduceClipRegion (keyBox (note).getSmallestIntegerContainer().expanded (keyClipMargin)); };
    const auto fillKey = [&] (int note)
    {
        const juce::Graphics::ScopedSaveState state (g);
        clipToKey (note);
        g.setColour (isBlackKey (note) ? juce::Colours::black : juce::Colour (whiteKeyColour));
        if (rowHeight > roundedKeysAbove)
            g.fillRoundedRectangle (keyBox (note), largeCorner);
        else if (rowHeight >= smallRoundingFrom)
            g.fillRoundedRectangle (keyBox (note), smallCorner);
        else
            g.fillRect (keyBox (note));
    };
    const auto outlineKey = [&] (int note)
    {
        const juce::Graphics::ScopedSaveState state (g);
        clipToKey (note);
        g.setColour (juce::Colour (keyOutlineColour));
        if (rowHeight > roundedKeysAbove)
            g.drawRoundedRectangle (keyBox (note), largeCorner, 2.0f);
        else if (rowHeight >= smallRoundingFrom)
            g.drawRoundedRectangle (keyBox (note), smallCorner, 1.0f);
        else
            g.drawRect (keyBox (note), 1.0f);
    };

    // An octave at a time from the bottom; the top octave stops at 127.
    for (int base = 0; base < numNotes; base += notesPerOctave)
    {
        for (const int pitch : blackKeys)
            if (base + pitch < numNotes)
                fillKey (base + pitch);
        for (const int pitch : whiteKeys)
            if (base + pitch < numNotes)
                fillKey (base + pitch);
        for (int pitch = notesPerOctave - 1; pitch >= 0; --pitch)
            if (base + pitch < numNotes)
                outlineKey (base + pitch);
    }

    g.setColour (juce::Colour (labelColour));
    g.setFont (juce::Font ("Arial", labelHeight, juce::Font::plain));
    for (int note = 0; note < numNotes; note += notesPerOctave)
    {
        const int bottom = (numNotes - note) * rowHeight; // the lower edge of the note's row
        g.drawText (seqNoteName (note), columnLabelX, bottom - labelBoxHeight, labelBoxWidth, labelBoxHeight,
                    juce::Justification::topLeft, true);
        g.drawLine (labelLineStart, (float)bottom, labelLineEnd, (float)bottom);
    }
}

void Sqp_Vertical_Control::composeView()
{
    if (!viewImage.isValid() || !columnImage.isValid())
        return;
    juce::Graphics g (viewImage);
    // Rows past the keyboard's end stay in the background colour.
    g.fillAll (juce::Colour (backgroundColour));
    g.setColour (juce::Colours::black);
    const int w = viewImage.getWidth(), h = viewImage.getHeight();
    g.drawImage (columnImage, 0, 0, w, h, 0, model->noteScroll * model->noteRowHeight, w, h);
}

void Sqp_Vertical_Control::mouseDown (const juce::MouseEvent& e)
{
    pressNoteOffset = model->noteScroll;
    pressY = e.y;
}

void Sqp_Vertical_Control::mouseDrag (const juce::MouseEvent& e)
{
    const int rowHeight = juce::jmax (1, model->noteRowHeight);
    const int rows = (e.y - pressY) / rowHeight; // toward zero
    const int firstRow = pressNoteOffset - rows;
    listeners.call ([firstRow] (sVer_Listener& l) { l.verticalOffsetChanged (firstRow); });
}

void Sqp_Vertical_Control::mouseWheelMove (const juce::MouseEvent& e, const juce::MouseWheelDetails& wheel)
{
    if (e.y < 0)
        return;
    // Turned up: higher notes, so fewer rows scrolled off the top.
    const int delta = wheel.deltaY > 0.0f ? -wheelRows : (wheel.deltaY < 0.0f ? wheelRows : 0);
    listeners.call ([delta] (sVer_Listener& l) { l.verticalScrollBy (delta); });
}

void Sqp_Vertical_Control::paint (juce::Graphics& g)
{
    composeView();
    if (viewImage.isValid())
    {
        g.setColour (juce::Colours::black);
        g.drawImageAt (viewImage, 0, 0);
    }
}

void Sqp_Vertical_Control::resized()
{
    renderColumn();
}
