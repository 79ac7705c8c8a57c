#pragma once

class StsBut;

// Told of every click of a text button, with the button and its id, so one
// listener can serve many buttons.
class stsbutListener
{
public:
    virtual ~stsbutListener() = default;
    virtual void stsbutClicked (StsBut* button, int buttonId) = 0;
};
