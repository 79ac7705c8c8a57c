#pragma once

#include "core/SeqPolyModel.h"

#include <juce_gui_basics/juce_gui_basics.h>

// A lane of the sequencer window under the note grid: 64 cells of one kind,
// one per step of the lane's track, scrolled with the grid. The window
// switches its track and refreshes its cells.
template <typename Cell> class SqpLane : public juce::Component
{
public:
    SqpLane (SeqPolyModel* m, int owner, int trackIndex) : model (m), ownerId (owner), track (trackIndex)
    {
        for (int step = 0; step < SeqPolyModel::numSteps; ++step)
            addAndMakeVisible (cells.add (new Cell (model, ownerId, track, step)));
    }

    // The cells take a new track; the window refreshes them afterwards.
    void setTrack (int newTrack)
    {
        if (newTrack == track)
            return;
        track = newTrack;
        for (auto* cell : cells)
            cell->setTrack (newTrack);
    }

    void refreshAll()
    {
        for (auto* cell : cells)
            cell->refresh();
    }

    // Stores the sequence's last step; true when it changed.
    bool setLastStep (int lastStep)
    {
        if (lastStep == lastStepShown)
            return false;
        lastStepShown = lastStep;
        return true;
    }

    int getTrack() const noexcept { return track; }
    Cell* getCell (int step) const { return cells[step]; }

    void paint (juce::Graphics&) override {}
    void resized() override {}

    SeqPolyModel* const model;
    const int ownerId;
    int lastStepShown = -1;

private:
    int track;
    juce::OwnedArray<Cell> cells;

    JUCE_DECLARE_NON_COPYABLE (SqpLane)
};
