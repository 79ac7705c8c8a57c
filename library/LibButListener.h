#pragma once

class LibBut;

// Told of a library-window button's press and of the mouse entering and
// leaving it, with the button and its id.
class LibButListener
{
public:
    virtual ~LibButListener() = default;

    virtual void libButClicked (LibBut* button, int buttonId) = 0;
    virtual void libButEntered (LibBut* button, int buttonId) = 0;
    virtual void libButExited (LibBut* button, int buttonId) = 0;
};
