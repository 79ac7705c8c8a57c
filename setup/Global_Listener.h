#pragma once

// Told by the synth globals panel; code 2222 asks the listener to close the
// panel (which never closes itself, as it would be deleted inside its own
// mouse handler).
class Global_Listener
{
public:
    static constexpr int closeRequest = 2222;

    virtual ~Global_Listener() = default;
    virtual void globalEvent (int code, int value) = 0;
};
