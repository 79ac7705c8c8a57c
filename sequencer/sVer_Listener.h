#pragma once

// Told by the note column of the scrolling it asks for: a new first visible
// row (a drag) or a number of rows to move by (the wheel).
class sVer_Listener
{
public:
    virtual ~sVer_Listener() = default;
    virtual void verticalOffsetChanged (int firstVisibleRow) = 0;
    virtual void verticalScrollBy (int delta) = 0;
};
