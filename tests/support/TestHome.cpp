#include "support/TestHome.h"

#include <juce_events/juce_events.h>

#include <cstdlib>
#include <unistd.h>

namespace vorlix::test
{
namespace
{
    juce::File makeHome()
    {
        // Created before JUCE starts, so nothing can read the real HOME first.
        const auto base = juce::File::getSpecialLocation (juce::File::tempDirectory);
        auto home = base.getNonexistentChildFile ("vorlix-home-" + juce::String (getpid()) + "-", "", false);
        home.createDirectory();
        setenv ("HOME", home.getFullPathName().toRawUTF8(), 1);
        return home;
    }
}

juce::File testHome()
{
    static const juce::File home = makeHome();
    return home;
}

void pumpMessages (int ms)
{
    juce::MessageManager::getInstance()->runDispatchLoopUntil (ms);
}

bool pumpUntil (const std::function<bool()>& condition, int timeoutMs)
{
    const auto end = juce::Time::getMillisecondCounter() + (juce::uint32) timeoutMs;
    while (! condition())
    {
        if (juce::Time::getMillisecondCounter() >= end)
            return condition();
        pumpMessages (5);
    }
    return true;
}
}
