/*
 * Shows one step's note as a block and turns mouse drags on it into model edits. refresh() reads
 * the model and places or hides the block; a press chooses a pitch drag or a length drag, which
 * write to the model and leave the redraw to a later refresh(). The drag flags also tell the
 * destructor that an auditioned note may still sound. A menu or a track switch can delete the
 * block, so a SafePointer is tested after each.
 */
#include "sequencer/Note_Cnt.h"

#include "controls/MenuRunner.h"
#include "core/SeqPolyModel.h"

namespace
{
constexpr int lastStepIndex = SeqPolyModel::numSteps - 1;
constexpr int rightEndDivisor = 3; // the right end is the last third of a step
} // namespace

Note_Cnt::Note_Cnt (SeqPolyModel* m, int owner, int trackIndex, int stepIndex)
    : model (m), ownerId (owner), track (trackIndex), step (stepIndex)
{
    setBounds (step * model->stepWidth + 1, 1, model->stepWidth - 2, model->noteRowHeight - 2);
}

Note_Cnt::~Note_Cnt()
{
    if (pitchDrag || lengthDrag)
        model->auditionAllOff();
}

juce::uint32 Note_Cnt::colourOfVelocity (int v) noexcept
{
    // Wraps modulo 2^32 on purpose: 0 gives 0xff80403f, 127 0xffff0001.
    const auto value = (juce::uint32)juce::jlimit (0, 127, v);
    return value * 0xfffdu - (value / 2u) * 0xffu - 0x7fbfc1u;
}

bool Note_Cnt::isOnRightEnd (int x) const noexcept
{
    // With a step width of 30 a single-step block is 28 wide, and its right end starts at 28 - 10
    // = 18.
    return x >= getWidth() - model->stepWidth / rightEndDivisor;
}

int Note_Cnt::nextNoteStart() const
{
    // A tied step prolongs the note before it, so it does not count as a start.
    for (int k = step + 1; k < SeqPolyModel::numSteps; ++k)
        if (model->stepHasNote (track, k) && !model->stepIsTied (track, k))
            return k;
    return SeqPolyModel::numSteps;
}

void Note_Cnt::refresh()
{
    if (step > model->lastStep() || model->stepIsTied (track, step))
    {
        setVisible (false);
        return;
    }
    const int stepWidth = model->stepWidth;
    int width = stepWidth - 2;
    // Each tied step adds a whole step width: at 30 pixels a step, two tied steps give 28 + 60 =
    // 88.
    if (step < lastStepIndex && model->stepIsTied (track, step + 1))
        width += stepWidth * model->tieRunLength (track, step);

    const int v = model->stepVelocity (track, step);
    if (v != velocity)
    {
        velocity = v;
        repaint();
    }
    const int rowHeight = model->noteRowHeight;
    const int x = (step - model->stepScroll) * stepWidth;
    const int y = (SeqPolyModel::highestNote - model->stepNote (track, step) - model->noteScroll) * rowHeight;
    // x has no lower limit, so a long note that starts left of the view still shows its tail. A
    // velocity below 1 hides the block.
    if (y >= 0 && y < model->noteAreaHeight && x <= model->stepAreaWidth && velocity >= 1)
    {
        setBounds (x, y + 1, width, getHeight());
        setVisible (true);
    }
    else
    {
        setVisible (false);
    }
}

void Note_Cnt::askDelete()
{
    // The first note of the first track stays.
    if (track == 0 && step == 0)
        return;
    juce::PopupMenu menu;
    menu.addItem (1,
                  "Delete note " + seqNoteName (model->stepNote (track, step)) + " on Step " + juce::String (step + 1));
    juce::Component::SafePointer<Note_Cnt> alive (this);
    const int chosen = MenuRunner::showAtMouse (menu);
    if (alive == nullptr || chosen != 1)
        return;
    model->clearStepVelocity (track, step);
}

void Note_Cnt::mouseMove (const juce::MouseEvent& e)
{
    if (isOnRightEnd (e.x))
        setMouseCursor (juce::MouseCursor::RightEdgeResizeCursor);
    else
        setMouseCursor (bodyCursor);
}

void Note_Cnt::mouseDown (const juce::MouseEvent& e)
{
    pitchDrag = false;
    lengthDrag = false;
    if (e.mods.isRightButtonDown())
    {
        askDelete();
        return;
    }
    // Forgets the row of an earlier drag, so that the first drag event is not taken for an unmoved
    // one.
    lastRow = -1;
    if (track != model->selectedTrack[0])
    {
        // The window switches its lanes to this track.
        juce::Component::SafePointer<Note_Cnt> alive (this);
        model->selectTrack (ownerId, track);
        if (alive == nullptr)
            return;
    }
    if (model->playSelectedNotes)
    {
        model->auditionAllOff();
        lastAuditionNote = model->stepNote (track, step);
        model->auditionNoteOn (lastAuditionNote, velocity);
    }
    // Taken before any tie changes, as the starting point for the longest run that mouseUp()
    // clears down from.
    furthestRun = model->tieRunLength (track, step);
    if (isOnRightEnd (e.x))
        lengthDrag = true;
    else
        pitchDrag = true;
    pressX = e.x;
}

void Note_Cnt::mouseDrag (const juce::MouseEvent& e)
{
    if (pitchDrag)
        dragPitch (e);
    else if (lengthDrag)
        dragLength (e);
}

void Note_Cnt::dragPitch (const juce::MouseEvent& e)
{
    if (model->playSelectedNotes)
    {
        // Silent while the note stays; the new note sounds once it changed.
        model->auditionAllOff();
        const int note = model->stepNote (track, step);
        if (note != lastAuditionNote)
        {
            lastAuditionNote = note;
            model->auditionNoteOn (note, velocity);
        }
    }
    // The block moves under the pointer, so e.y alone would jump with it; adding getY() gives the
    // position in the grid.
    const int row = (getY() + e.y) / juce::jmax (1, model->noteRowHeight);
    if (row == lastRow)
        return;
    lastRow = row;
    const int note = juce::jlimit (0, highestDraggedNote, SeqPolyModel::highestNote - model->noteScroll - row);
    model->changeStepNote (track, step, note);
}

void Note_Cnt::dragLength (const juce::MouseEvent& e)
{
    if (e.x < 0)
        return;
    int cells = e.x / juce::jmax (1, model->stepWidth);
    // At a step width of 30, x = 70 gives 2 cells: step + 1 is tied and step + 2 cleared, so the
    // note lasts two steps. Within the first cell nothing changes.
    if (cells > 0)
    {
        // Tying the next note's start would join it to this one and clearing
        // past it would cut it: the note ends before it at the latest.
        cells = juce::jmin (cells, nextNoteStart() - step);
        for (int k = step + 1; k < step + cells; ++k)
            model->setTie (track, k, 1);
        model->setTie (track, step + cells, 0);
    }
    furthestRun = juce::jmax (furthestRun, model->tieRunLength (track, step));
}

void Note_Cnt::mouseUp (const juce::MouseEvent&)
{
    if (lengthDrag)
    {
        // Ties left behind the new end by a drag that went further first.
        const int run = model->tieRunLength (track, step);
        // A drag out to 5 tied steps and back to 2 clears step + 5, step + 4 and step + 3.
        for (int i = furthestRun; i > run; --i)
            model->setTie (track, step + i, 0);
    }
    pitchDrag = false;
    lengthDrag = false;
    model->auditionAllOff();
}

void Note_Cnt::paint (juce::Graphics& g)
{
    g.fillAll (juce::Colour (colourOfVelocity (velocity)));
    g.setColour (juce::Colour (frameColour));
    g.drawRect (getLocalBounds(), 1);
}
