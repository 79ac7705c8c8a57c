#pragma once

// Receives what the preset bank list reports: plugFileEvent (65, 0) when a
// row became selected, then (90, 0) or (88, 0) for a right click left or
// right of x 180; plugFileDoubleClicked (0, 0) on a double click.
class PlugFileListener
{
public:
    virtual ~PlugFileListener() = default;

    virtual void plugFileEvent (int code, int arg) = 0;
    virtual void plugFileDoubleClicked (int, int) = 0;
};
