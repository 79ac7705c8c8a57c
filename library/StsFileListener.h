#pragma once

// Receives what the library list reports: stsFileEvent (201, record index)
// when a row became selected, (202, 100) when the category counts were
// recomputed; stsFileDoubleClicked (0, 0) on a double click.
class StsFileListener
{
public:
    virtual ~StsFileListener() = default;

    virtual void stsFileEvent (int code, int arg) = 0;
    virtual void stsFileDoubleClicked (int, int) = 0;
};
