// The memory of a synthesizer's NRPN registers that every sender to it
// shares, across libraries and processes: a sender in another process that
// stops while it holds the registers never stops this one's output.
#include "core/NrpnMemory.h"
#include "support/ThreadWaits.h"

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <sys/wait.h>
#include <unistd.h>

namespace nrpn_memory_tests
{
namespace
{
// The form a change of NRPN 36 to value takes on channel 1 from what the
// memory holds now: 3 bytes for a new low value byte of the number selected
// last, 12 (the full form) where that is not known.
int formSize (NrpnMemory& memory, int value)
{
    NrpnMemory::Hold hold (memory);
    NrpnMemory::Form form;
    return NrpnMemory::formFor (hold.registers(), 36, value, 1, form);
}

// A host frozen in a debugger, or by a signal, in the middle of a send:
// another process takes the device's registers and is stopped holding them.
// This process's sender waits for it once, a bounded time, then sends full
// forms at once without the shared memory; once the holder is gone the
// memory is shared again.
TEST (NrpnMemory, ASenderStoppedHoldingTheRegistersIsNeverWaitedForForGood)
{
    const auto key = "stopped-holder-" + juce::String ((int) ::getpid());
    auto mine = NrpnMemory::forDevice (key);
    auto other = NrpnMemory::forDevice (key);
    ASSERT_TRUE (mine->isShared());
    ASSERT_EQ (formSize (*mine, 10), 12); // nothing known at first
    ASSERT_EQ (formSize (*other, 11), 3); // the other sender knows what the first sent

    int ready[2];
    ASSERT_EQ (::pipe (ready), 0);
    const pid_t holder = ::fork();
    if (holder == 0)
    {
        // Nothing here allocates: the segment is mapped already.
        NrpnMemory::Hold hold (*other);
        const char held = 1;
        if (::write (ready[1], &held, 1) == 1)
            ::raise (SIGSTOP);
        ::_exit (0);
    }
    ASSERT_GT (holder, 0);
    char held = 0;
    ASSERT_EQ (::read (ready[0], &held, 1), 1);
    int status = 0;
    ASSERT_EQ (::waitpid (holder, &status, WUNTRACED), holder);
    ASSERT_TRUE (WIFSTOPPED (status));

    // Waited for once, then not known: the full form.
    EXPECT_EQ (formSize (*mine, 12), 12);
    // From then on not waited for while the holder stays stopped: what
    // counts is the time this thread waited (off the cores, not ready to
    // run), to which a busy machine adds nothing here. A wait for the
    // holder lasts a second each time; half of one is past any machine's
    // load and short of the fault.
    const vorlix::test::ThreadWaits times;
    EXPECT_EQ (formSize (*mine, 13), 12);
    EXPECT_EQ (formSize (*mine, 14), 12);
    EXPECT_LT (times.since().waitedMs(), 500.0);

    ::kill (holder, SIGKILL);
    ASSERT_EQ (::waitpid (holder, &status, 0), holder);
    ::close (ready[0]);
    ::close (ready[1]);

    // The dead holder's lock is taken over: nothing known, then shared again.
    EXPECT_EQ (formSize (*mine, 15), 12);
    EXPECT_EQ (formSize (*other, 16), 3);
}
} // namespace
} // namespace nrpn_memory_tests
