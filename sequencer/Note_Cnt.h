#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

class SeqPolyModel;

// One note of the sequence in the note grid: a block in the row of its note
// and the column of its step, as wide as the note lasts (its step and the
// tied steps after it), coloured by its velocity. The grid owns one for every
// track 0-4 and step; a block shows only while a note starts at its step.
//
// Dragging the body moves the note's pitch; dragging the right end (the last
// third of a step) lengthens or shortens it by setting and clearing ties, up
// to the step before the next note of its track; a right click offers to
// delete it. With "Play Selected Notes" on, the note sounds while pressed.
// Every change goes through the model; the block shows it at its next
// refresh.
class Note_Cnt : public juce::Component
{
public:
    static constexpr juce::uint32 frameColour = 0xffaaaaaa;
    static constexpr int highestDraggedNote = 120;

    Note_Cnt (SeqPolyModel* model, int ownerId, int track, int step);
    // Releases what the block may still sound.
    ~Note_Cnt() override;

    // Re-reads the step and places the block in the grid, or hides it.
    void refresh();
    // The right click: "Delete note ..." and, when chosen, the note deleted.
    void askDelete();

    // The block's colour for a velocity 0-127: the red rises with it.
    static juce::uint32 colourOfVelocity (int velocity) noexcept;
    // True when x (block pixels) lies on the right end, where a drag changes
    // the length.
    bool isOnRightEnd (int x) const noexcept;
    // The first step after this one where another note of the track starts;
    // numSteps when none does.
    int nextNoteStart() const;

    void mouseMove (const juce::MouseEvent& e) override;
    void mouseDown (const juce::MouseEvent& e) override;
    void mouseDrag (const juce::MouseEvent& e) override;
    void mouseUp (const juce::MouseEvent& e) override;
    void mouseDoubleClick (const juce::MouseEvent&) override {}
    void paint (juce::Graphics& g) override;
    void resized() override {}

    SeqPolyModel* const model;
    const int ownerId;
    const int track;
    const int step;
    int lastRow = -1;
    int velocity = -1;
    int pressX = 0;
    int lastAuditionNote = -1;
    int furthestRun = 0;
    bool pitchDrag = false;
    bool lengthDrag = false;
    // Shown over the body; the grid gives every block its own.
    juce::MouseCursor bodyCursor;

private:
    void dragPitch (const juce::MouseEvent& e);
    void dragLength (const juce::MouseEvent& e);

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (Note_Cnt)
};
