#pragma once

#include <juce_events/juce_events.h>

class Timer_Class;

// Told of each tick of a Timer_Class, with the timer's id, so one listener
// can tell several timers apart.
class Timer_Listener
{
public:
    virtual ~Timer_Listener() = default;
    virtual void timerTick (Timer_Class* timer, int timerId) = 0;
};

// A message-thread timer that carries an id and calls any number of
// listeners, last registered first.
class Timer_Class : public juce::Timer
{
public:
    Timer_Class (int interval, int id, bool startNow);
    ~Timer_Class() override;

    void addListener (Timer_Listener* listener);
    void removeListener (Timer_Listener* listener);

    void timerCallback() override;

    juce::Array<Timer_Listener*> listeners;
    juce::CriticalSection lock;
    int repeating = 0; // 0: one tick per start
    int intervalMs = 0;
    int timerId = 0;

private:
    // Set while a tick runs, so a listener that deletes the timer from its
    // tick ends the walk instead of reading freed members.
    bool* deletedDuringTick = nullptr;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (Timer_Class)
};
