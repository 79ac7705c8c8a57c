#pragma once

class StsGrid;

// Told when a program grid's selection or action changes; the listener
// reads actionCode, selectedBank and selectedProgram from the grid.
class GridListener
{
public:
    virtual ~GridListener() = default;
    virtual void gridChanged (StsGrid* grid) = 0;
};
