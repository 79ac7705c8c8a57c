#pragma once

// The answers of the set-current popup: the host program chosen to receive
// the edit buffer, or a cancel.
class textSetCurListener
{
public:
    virtual ~textSetCurListener() = default;

    virtual void setCurrentConfirmed (int slot) = 0;
    virtual void setCurrentCancelled() = 0;
};
