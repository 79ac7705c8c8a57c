#include "core/Timer_Class.h"

Timer_Class::Timer_Class (int interval, int id, bool startNow) : intervalMs (interval), timerId (id)
{
    if (startNow)
        startTimer (interval); // JUCE runs intervals below 1 ms at 1 ms
}

Timer_Class::~Timer_Class()
{
    stopTimer();
    if (deletedDuringTick != nullptr)
        *deletedDuringTick = true;
}

void Timer_Class::addListener (Timer_Listener* listener)
{
    const juce::ScopedLock sl (lock);
    listeners.addIfNotAlreadyThere (listener);
}

void Timer_Class::removeListener (Timer_Listener* listener)
{
    const juce::ScopedLock sl (lock);
    listeners.removeFirstMatchingValue (listener);
}

void Timer_Class::timerCallback()
{
    if (repeating == 0)
        stopTimer();

    bool deleted = false;
    deletedDuringTick = &deleted;

    // Last registered first; a listener may leave (or remove others) during
    // its tick, so each entry is re-read and bounds-checked.
    for (int i = listeners.size() - 1; i >= 0; --i)
    {
        if (auto* listener = listeners[i])
            listener->timerTick (this, timerId);
        if (deleted)
            return;
    }
    deletedDuringTick = nullptr;
}
