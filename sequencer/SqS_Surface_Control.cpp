/*
 * Draws the scrolled note grid from a pre-rendered image, beneath one child block per track and
 * step, and turns mouse gestures into new notes and scroll requests. Offsets, cell sizes and notes
 * are read from the shared model; the surface asks its listeners to move the view instead of
 * moving it itself. New notes go straight into the model, and layoutNotes makes the blocks follow
 * it. A new row height needs both renderGrid and applyRowHeight, because paint offsets the image
 * by the model's current row height.
 */
#include "sequencer/SqS_Surface_Control.h"

#include "controls/MenuRunner.h"
#include "core/MidiCntrState.h"
#include "params/ValueFormat.h"
#include "sequencer/HandCursor.h"
#include "sequencer/Sqp_Vertical_Control.h"

#include <cstdlib>

namespace
{
constexpr int defaultWidth = 600, defaultHeight = 400;
// Not 0, which JUCE's menus return when nothing was chosen.
constexpr int confirmItem = 1;
} // namespace

bool confirmPopup (const juce::String& text)
{
    juce::PopupMenu menu;
    menu.addItem (confirmItem, text);
    return MenuRunner::showAtMouse (menu) == confirmItem;
}

SqS_Surface_Control::SqS_Surface_Control (MidiCntrState* l, int owner)
    : link (l), model (l->sequencerModel), ownerId (owner), handCursor (makeHandCursor())
{
    // Each track's blocks are added in step order, so a block's index is its step; getBlock and
    // layoutNotes rely on this. With steps in the outer loop, blocks of later steps also lie in
    // front of earlier ones.
    for (int step = 0; step < SeqPolyModel::numSteps; ++step)
        for (int track = 0; track < numTracksWithBlocks; ++track)
        {
            auto* block = blocks[(size_t)track].add (new Note_Cnt (&model, ownerId, track, step));
            block->bodyCursor = handCursor;
            addAndMakeVisible (block);
        }
    renderGrid();
    setSize (defaultWidth, defaultHeight);
}

SqS_Surface_Control::~SqS_Surface_Control()
{
    model.auditionAllOff();
}

void SqS_Surface_Control::addListener (Surface_Listener* listener)
{
    listeners.add (listener);
}

Note_Cnt* SqS_Surface_Control::getBlock (int track, int step) const
{
    if (!juce::isPositiveAndBelow (track, numTracksWithBlocks))
        return nullptr;
    // JUCE's checked index gives nullptr for a step out of range, so only the track needs a test
    // of its own.
    return blocks[(size_t)track][step];
}

void SqS_Surface_Control::renderGrid()
{
    for (int note = 0; note < SeqPolyModel::numNotes; ++note)
        blackKeys[(size_t)note] = Sqp_Vertical_Control::isBlackKey (note);

    const int rowHeight = model.noteRowHeight, stepWidth = model.stepWidth;
    const int width = juce::jmax (1, model.stepAreaWidth);
    const int height = juce::jmax (1, SeqPolyModel::numNotes * rowHeight);
    gridImage = juce::Image (juce::Image::RGB, width, height, true);
    juce::Graphics g (gridImage);
    for (int note = 0; note < SeqPolyModel::numNotes; ++note)
    {
        g.setColour (juce::Colour (blackKeys[(size_t)note] ? blackKeyRowColour : whiteKeyRowColour));
        // Rows run from the highest note at y 0 down to note 0, the same mapping mouseDown
        // reverses.
        g.fillRect (0, (SeqPolyModel::highestNote - note) * rowHeight, SeqPolyModel::numSteps * stepWidth, rowHeight);
    }
    g.setColour (juce::Colour (lineColour));
    for (int j = 0; j < SeqPolyModel::numSteps; ++j)
        g.drawVerticalLine (j * stepWidth, 0.0f, (float)height);
    for (int j = 0; j <= SeqPolyModel::numNotes; ++j)
        g.drawHorizontalLine (j * rowHeight, 0.0f, (float)width);
}

void SqS_Surface_Control::applyRowHeight()
{
    // Two pixels less than the row: a row of 12 gives blocks 10 high. Position and width stay as
    // they were.
    const int blockHeight = model.noteRowHeight - 2;
    for (auto& track : blocks)
        for (auto* block : track)
            block->setBounds (block->getX(), block->getY(), block->getWidth(), blockHeight);
    repaint();
}

void SqS_Surface_Control::layoutNotes()
{
    for (int step = 0; step < SeqPolyModel::numSteps; ++step)
        for (auto& track : blocks)
            track.getUnchecked (step)->refresh();
    repaint();
}

void SqS_Surface_Control::offsetsChanged (int, int)
{
    // A false result ends the work here, before the blocks are touched.
    if (!listeners.call ([] (Surface_Listener& l) { l.surfaceEdited(); }))
        return;
    layoutNotes();
}

void SqS_Surface_Control::requestAutoScroll (int direction, int intervalMs)
{
    listeners.call ([=] (Surface_Listener& l) { l.autoScrollRequested (direction, intervalMs); });
}

void SqS_Surface_Control::createNoteAt (int step, int note)
{
    // The partial row at the grid's bottom edge lies below note 0.
    if (!juce::isPositiveAndNotGreaterThan (note, SeqPolyModel::highestNote) || step < 0)
        return;
    juce::PopupMenu menu;
    menu.addItem (confirmItem, "Create note " + sequencerNoteName (note) + " on Step " + juce::String (step + 1));
    // The surface may be deleted while a menu is open, so alive is tested after each menu before a
    // member is read.
    juce::Component::SafePointer<SqS_Surface_Control> alive (this);
    const int chosen = MenuRunner::showAtMouse (menu);
    // The last step is checked after the menu closes, against the model's length at that moment.
    if (alive == nullptr || chosen != confirmItem || step > model.lastStep())
        return;

    // A step taken by a note or by the tie of an earlier one.
    const auto taken = [this, step] (int track)
    { return model.stepHasNote (track, step) || model.stepIsTied (track, step); };
    if (!taken (0))
    {
        model.setStepNote (0, step, note);
        return;
    }
    int track = 1;
    // Takes the lowest free track: with 0 and 1 taken and 2 free, the note goes to track 2. When
    // all are taken, nothing is created.
    while (track < SeqPolyModel::numTracks && taken (track))
        ++track;
    if (track == SeqPolyModel::numTracks)
        return;
    if (model.isUnisonOn())
    {
        const bool create = confirmPopup (unisonQuestion);
        if (alive == nullptr || !create)
            return;
    }
    model.setStepNote (track, step, note);
}

void SqS_Surface_Control::mouseDown (const juce::MouseEvent& e)
{
    const int rowHeight = juce::jmax (1, model.noteRowHeight), stepWidth = juce::jmax (1, model.stepWidth);
    if (e.mods.isRightButtonDown())
    {
        // With steps 20 wide, a press at x 45 in a view scrolled by 3 gives step 2 + 3 = 5, shown
        // in the menu as Step 6.
        createNoteAt (e.x / stepWidth + model.stepScroll,
                      SeqPolyModel::highestNote - e.y / rowHeight - model.noteScroll);
        return;
    }
    pressNoteOffset = model.noteScroll;
    pressY = e.y;
    pressStepOffset = model.stepScroll;
    pressX = e.x;
}

void SqS_Surface_Control::mouseDrag (const juce::MouseEvent& e)
{
    if (!e.mods.isLeftButtonDown())
        return;
    // Whole cells only: a drag of less than one cell both ways requests nothing. Dragging further
    // shortens the interval, so the view scrolls faster, and a sideways drag wins over a vertical
    // one.
    const int columns = (e.x - pressX) / juce::jmax (1, model.stepWidth);
    const int rows = (e.y - pressY) / juce::jmax (1, model.noteRowHeight);
    // However far the drag, at least one step every millisecond: an interval
    // of 0 would stop the scrolling.
    const auto interval = [] (int cells) { return juce::jmax (1, std::abs (autoScrollBaseMs / cells)); };
    if (columns != 0)
        requestAutoScroll (columns > 0 ? 3 : 4, interval (columns));
    else if (rows != 0)
        requestAutoScroll (rows > 0 ? 1 : 2, interval (rows));
}

void SqS_Surface_Control::mouseUp (const juce::MouseEvent&)
{
    // Direction 0 ends the auto-scroll that a drag began.
    requestAutoScroll (0, 0);
}

void SqS_Surface_Control::mouseDoubleClick (const juce::MouseEvent&)
{
    const int rowHeight = juce::jmax (1, model.noteRowHeight);
    const int last = juce::jmin (model.lastStep(), model.visibleSteps(), SeqPolyModel::numSteps - 1);
    const int first = model.stepNote (0, model.stepScroll);
    int lowest = first, highest = first;
    for (int step = model.stepScroll + 1; step <= last; ++step)
    {
        // A tied step is left out so that its stored note cannot widen the range.
        if (model.stepIsTied (0, step))
            continue;
        const int note = model.stepNote (0, step);
        lowest = juce::jmin (lowest, note);
        highest = juce::jmax (highest, note);
    }
    const int halfRows = (model.noteAreaHeight / rowHeight) / 2;
    // Puts the middle of the range halfway down the view. For notes 48 to 60 and 20 visible rows,
    // the top row is highestNote - 48 - 6 - 10. The result is not clamped here.
    const int row = SeqPolyModel::highestNote - lowest - (highest - lowest) / 2 - halfRows;
    listeners.call ([row] (Surface_Listener& l) { l.noteOffsetChanged (row); });
}

void SqS_Surface_Control::paint (juce::Graphics& g)
{
    // Rows past the image's end (a view scrolled beyond note 0) stay black.
    g.fillAll (juce::Colours::black);
    g.setColour (juce::Colours::black);
    const int w = getWidth(), h = getHeight();
    // Only the vertical offset selects a part of the image; the step lines repeat at every step
    // width, so sideways scrolling needs no shift.
    g.drawImage (gridImage, 0, 0, w, h, 0, model.noteScroll * model.noteRowHeight, w, h);
    // With last step 15, scroll 4 and steps 20 wide, dimming starts at (15 + 1 - 4) * 20 = 240.
    // Scrolled past the last step this turns negative, and the whole width is dimmed.
    const int dimX = (model.lastStep() + 1 - model.stepScroll) * model.stepWidth;
    if (dimX < w)
    {
        g.setColour (juce::Colour (dimColour));
        g.fillRect (juce::jmax (0, dimX), 0, w - juce::jmax (0, dimX), h);
    }
}
