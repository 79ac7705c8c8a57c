#pragma once

class iScrollClass;

// Told of every position an arrow scroll bar reports, with the bar.
class Lscroll_Listener
{
public:
    virtual ~Lscroll_Listener() = default;
    virtual void scrollChanged (iScrollClass* bar, int position) = 0;
};
