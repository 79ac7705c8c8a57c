#pragma once

// Told of the presses and clicks of a push button: the event code and the
// button's id.
class StButListener
{
public:
    virtual ~StButListener() = default;
    virtual void stButEvent (int eventCode, int buttonId) = 0;
};
