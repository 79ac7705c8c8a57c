#pragma once

// Told of the new state of a check box the user toggled.
class SimpleCheckListener
{
public:
    virtual ~SimpleCheckListener() = default;
    virtual void checkToggled (bool checked) = 0;
};
