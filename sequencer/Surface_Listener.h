#pragma once

// Told by the note grid of what the sequencer window must do for it: refresh
// the lanes and rulers after the view moved, scroll to a note row or step,
// and auto-scroll while the grid is dragged (direction 0 stops; 1 note offset
// + 1, 2 note offset - 1, 3 step offset + 1, 4 step offset - 1).
class Surface_Listener
{
public:
    virtual ~Surface_Listener() = default;
    virtual void surfaceEdited() = 0;
    virtual void noteOffsetChanged (int firstVisibleRow) = 0;
    virtual void stepOffsetChanged (int firstVisibleStep) = 0;
    virtual void autoScrollRequested (int direction, int intervalMs) = 0;
};
