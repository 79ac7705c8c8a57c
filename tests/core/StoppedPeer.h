#pragma once

#include "support/TestHome.h"

#include <csignal>
#include <cstdlib>
#include <juce_core/juce_core.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

namespace vorlix::test
{
// Another host that holds the lock of every shared file of the settings
// folder and is then stopped (SIGSTOP), as a host frozen in a debugger in
// the middle of its writes: this test program again, running
// SharedFilesChild.DISABLED_ChildHoldsTheLocks with this HOME. Killed as
// it goes (or at release), which lets go of the locks.
class StoppedPeer
{
public:
    StoppedPeer()
    {
        const auto holding = testHome().getChildFile ("peer holds the locks");
        holding.deleteFile();
        ::setenv ("VORLIX_LOCK_HOLDER_HOME", testHome().getFullPathName().toRawUTF8(), 1);
        pid = ::fork();
        if (pid == 0)
        {
            const auto self = juce::File::getSpecialLocation (juce::File::currentExecutableFile).getFullPathName();
            ::execl (self.toRawUTF8(), self.toRawUTF8(), "--gtest_also_run_disabled_tests",
                     "--gtest_filter=SharedFilesChild.DISABLED_ChildHoldsTheLocks", (char*)nullptr);
            ::_exit (127);
        }
        ::unsetenv ("VORLIX_LOCK_HOLDER_HOME");
        const auto giveUp = juce::Time::getMillisecondCounter() + 60000;
        while (pid > 0 && !holding.existsAsFile() && juce::Time::getMillisecondCounter() < giveUp)
            juce::Thread::sleep (2);
        holds = pid > 0 && holding.existsAsFile() && ::kill (pid, SIGSTOP) == 0;
    }

    ~StoppedPeer() { release(); }

    void release()
    {
        if (pid <= 0)
            return;
        ::kill (pid, SIGKILL);
        int status = 0;
        while (::waitpid (pid, &status, 0) < 0 && errno == EINTR)
        {
        }
        pid = -1;
    }

    bool holds = false;

private:
    pid_t pid = -1;
};
} // namespace vorlix::test
