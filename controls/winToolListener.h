#pragma once

class WinMovCan;

// Told of the window actions of a tool window's strip: 122 close, 123 move
// by the drag delta the window's content has stored. The strip passes
// itself, so one listener can serve several windows.
class winToolListener
{
public:
    virtual ~winToolListener() = default;
    virtual void winToolClicked (WinMovCan* strip, int toolCode) = 0;
};
