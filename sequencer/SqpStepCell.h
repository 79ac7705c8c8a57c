#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

class SeqPolyModel;

// What the cells of the velocity and tie lanes share: the step they stand
// for on the lane's track, and how a cell is placed under its step column
// (scrolled with the note grid) or hidden. Opaque.
class SqpStepCell : public juce::Component
{
public:
    // A cell is the step width less cellGap wide, cellGap / 2 from its
    // column's left edge.
    static constexpr int cellGap = 4;

    SqpStepCell (SeqPolyModel* model, int ownerId, int track, int step);
    ~SqpStepCell() override;

    // The lane passes its track on; the cell shows it at the next refresh.
    void setTrack (int newTrack) noexcept { track = newTrack; }
    // Re-reads the step; places, repaints or hides the cell.
    virtual void refresh() = 0;

    SeqPolyModel* const model;
    const int ownerId;
    int track;
    const int step;

protected:
    bool insideSequence() const;
    // The velocity lanes: the width of the note that starts at the step (its
    // tied steps included), or -1 when the cell hides: beyond the sequence,
    // or a tied step, which the cell of its note covers.
    int noteCellWidth() const;
    // Under the step's column, the given size, visible.
    void place (int width, int height);

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SqpStepCell)
};

// The text cells' look: white text on a dark box with a frame.
void paintLaneCaption (juce::Graphics& g, juce::Component& cell, const juce::String& text);
