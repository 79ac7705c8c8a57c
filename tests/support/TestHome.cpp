/*
 * Points HOME at temporary folders and runs the message loop while tests wait. The first call to
 * reach processHome creates the process's folder and redirects HOME, so testHome has to be called
 * before anything reads HOME. From then on a listener swaps in a numbered subfolder for each test
 * through currentHome, which testHome reads.
 */
#include "support/TestHome.h"

#include "support/UiTestSupport.h"

#include <cstdlib>
#include <gtest/gtest.h>
#include <juce_events/juce_events.h>
#include <unistd.h>

namespace vorlix::test
{
namespace
{
void pointHomeAt (const juce::File& home)
{
    setenv ("HOME", home.getFullPathName().toRawUTF8(), 1);
}

// The process's own folder, the HOME outside a test; each test's HOME
// is a fresh folder inside it.
const juce::File& processHome()
{
    static const juce::File home = []
    {
        // Created before JUCE starts, so nothing can read the real HOME first.
        const auto base = juce::File::getSpecialLocation (juce::File::tempDirectory);
        auto folder = base.getNonexistentChildFile ("vorlix-home-" + juce::String (getpid()) + "-", "", false);
        folder.createDirectory();
        pointHomeAt (folder);
        return folder;
    }();
    return home;
}

// Empty outside a test, which testHome takes as the sign to return the process's folder.
juce::File currentHome;

class FreshHomePerTest : public ::testing::EmptyTestEventListener
{
    void OnTestStart (const ::testing::TestInfo&) override
    {
        currentHome = processHome().getChildFile ("test-" + juce::String (++started));
        currentHome.createDirectory();
        pointHomeAt (currentHome);
    }

    void OnTestEnd (const ::testing::TestInfo&) override
    {
        // HOME moves back first, so that it does not name a deleted folder.
        pointHomeAt (processHome());
        currentHome.deleteRecursively();
        currentHome = juce::File();
    }

    int started = 0;
};
} // namespace

juce::File testHome()
{
    return currentHome != juce::File() ? currentHome : processHome();
}

void giveEachTestAFreshHome()
{
    ::testing::UnitTest::GetInstance()->listeners().Append (new FreshHomePerTest);
}

void pumpMessages (int ms)
{
    runMessageLoop (ms);
}

bool pumpUntil (const std::function<bool()>& condition, int timeoutMs)
{
    const auto end = juce::Time::getMillisecondCounter() + (juce::uint32)timeoutMs;
    while (!condition())
    {
        // Asked once more, as the condition may have come true since the loop's own check.
        if (juce::Time::getMillisecondCounter() >= end)
            return condition();
        pumpMessages (5);
    }
    return true;
}
} // namespace vorlix::test
