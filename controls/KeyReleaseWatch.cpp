#include "controls/KeyReleaseWatch.h"

#include "controls/KeyState.h"
#include "core/MidiCntrState.h"

#include <cmath>

KeyReleaseWatch::KeyReleaseWatch (MidiCntrState* l) : link (l) {}

KeyReleaseWatch::~KeyReleaseWatch()
{
    stopTimer();
}

bool KeyReleaseWatch::keyStateChanged()
{
    stopTimer();
    if (link == nullptr)
        return false;
    const auto now = juce::Time::getMillisecondCounterHiRes();
    double nextDue = -1.0;
    // Held, for the link's poll, is down now or seen up for less than the
    // moment; a key let go is forgotten here as the link forgets it.
    const auto held = [&] (int keyCode)
    {
        if (KeyState::isKeyDown (keyCode))
        {
            upSince.erase (keyCode);
            return true;
        }
        const auto since = upSince.try_emplace (keyCode, now).first->second;
        if (now - since >= settleMs)
        {
            upSince.erase (keyCode);
            return false;
        }
        const auto due = since + settleMs;
        nextDue = nextDue < 0.0 ? due : juce::jmin (nextDue, due);
        return true;
    };
    const bool released = link->computerKeys().computerKeyReleased (held);
    if (nextDue < 0.0)
    {
        // Nothing waits: keys seen up that no longer play are forgotten.
        upSince.clear();
        return released;
    }
    startTimer (juce::jmax (1, (int)std::ceil (nextDue - now)));
    return true;
}

void KeyReleaseWatch::timerCallback()
{
    keyStateChanged();
}
