// Bank names and the id-carrying timer.
#include "core/BankName.h"
#include "core/Timer_Class.h"
#include "support/TestHome.h"

#include <gtest/gtest.h>

namespace utilities_tests
{
namespace
{
// Banks 0 to 15 take the U group and 16 to 31 the F group. Within a group the place counts 1 to 9
// and then A to G: bank 12 is the thirteenth, so it passes 9 and lands on the fourth letter, D;
// bank 25 is 25 - 16 = 9, the tenth of its group, so A.
TEST (BankName, AllThreeStyles)
{
    struct Case
    {
        int bank;
        const char* shortForm;
        const char* upper;
        const char* mixed;
    };
    // The rows sit on the edges: 8 to 9 turns from digit to letter, 15 to 16 changes group, and 32
    // and -1 fall just outside the range, where every style gives an empty string.
    const Case cases[] = {
        {0, "U-1", "USER 1", "User 1"},
        {3, "U-4", "USER 4", "User 4"},
        {8, "U-9", "USER 9", "User 9"},
        {9, "U-A", "USER A", "User A"},
        {12, "U-D", "USER D", "User D"},
        {15, "U-G", "USER G", "User G"},
        {16, "F-1", "FACTORY 1", "Factory 1"},
        {17, "F-2", "FACTORY 2", "Factory 2"},
        {24, "F-9", "FACTORY 9", "Factory 9"},
        {25, "F-A", "FACTORY A", "Factory A"},
        {31, "F-G", "FACTORY G", "Factory G"},
        {32, "", "", ""},
        {-1, "", "", ""},
    };
    for (const auto& c : cases)
    {
        EXPECT_EQ (bankName (c.bank, false, false), c.shortForm) << c.bank;
        EXPECT_EQ (bankName (c.bank, false, true), c.shortForm) << c.bank; // case matters only in the long form
        EXPECT_EQ (bankName (c.bank, true, true), c.upper) << c.bank;
        EXPECT_EQ (bankName (c.bank, true, false), c.mixed) << c.bank;
    }
}

// Recorders share one log, so the order of its entries is the order in which the listeners were
// called. The log must outlive them, as only its address is kept.
struct Recorder : Timer_Listener
{
    std::vector<std::pair<std::string, int>>* log;
    std::string name;
    std::function<void (Timer_Class*)> onTick;

    Recorder (std::vector<std::pair<std::string, int>>& l, std::string n) : log (&l), name (std::move (n)) {}

    void timerTick (Timer_Class* timer, int id) override
    {
        log->push_back ({name, id});
        // Runs after the entry is written, so a tick that deletes the timer is still logged.
        // Nothing may use the timer after this call.
        if (onTick)
            onTick (timer);
    }
};

using vorlix::test::pumpMessages;
using vorlix::test::pumpUntil;

TEST (Timer_Class, OneShotTicksOnceWithItsId)
{
    std::vector<std::pair<std::string, int>> log;
    Recorder a (log, "A");
    // With true as the last argument the timer runs from construction; the tests that pass false
    // call startTimer themselves. Left at its default, repeating gives a single tick.
    Timer_Class timer (50, 303, true);
    timer.addListener (&a);
    timer.addListener (&a); // no duplicates

    ASSERT_TRUE (pumpUntil ([&] { return !log.empty(); }, 2000));
    // Stopped at its tick: there is no second one to wait for.
    EXPECT_FALSE (timer.isTimerRunning());
    // One entry also proves that the second addListener was ignored: a listener held twice would
    // have logged twice in the same tick.
    EXPECT_EQ (log, (std::vector<std::pair<std::string, int>>{{"A", 303}}));
}

TEST (Timer_Class, RepeatingCallsLastRegisteredFirst)
{
    std::vector<std::pair<std::string, int>> log;
    Recorder a (log, "A"), b (log, "B");
    Timer_Class timer (20, 500, false);
    timer.repeating = 1;
    timer.addListener (&a);
    timer.addListener (&b);
    timer.startTimer (timer.intervalMs);

    // Two listeners log at each tick, so six entries are three full ticks.
    ASSERT_TRUE (pumpUntil ([&] { return log.size() >= 6; }, 3000));
    timer.stopTimer();
    // Takes the log in pairs, one pair a tick: B, added last, must come before A each time.
    for (size_t i = 0; i + 1 < log.size(); i += 2)
    {
        EXPECT_EQ (log[i].first, "B");
        EXPECT_EQ (log[i + 1].first, "A");
        EXPECT_EQ (log[i].second, 500);
    }
}

TEST (Timer_Class, ZeroIntervalStillRuns)
{
    std::vector<std::pair<std::string, int>> log;
    Recorder a (log, "A");
    Timer_Class timer (0, 7, true);
    timer.addListener (&a);
    EXPECT_TRUE (timer.isTimerRunning());
    EXPECT_TRUE (pumpUntil ([&] { return !log.empty(); }, 2000));
}

// Tick one logs second, which removes itself, then first; tick two logs first alone, which deletes
// the timer. That makes three entries, and shows that removal during the walk over the listeners
// does not skip the one still to come.
TEST (Timer_Class, ListenersMayLeaveOrDeleteTheTimerDuringTheirTick)
{
    std::vector<std::pair<std::string, int>> log;
    Recorder first (log, "first"), second (log, "second");
    // On the heap because a listener deletes it during the test; the recorders are locals that
    // outlive it.
    auto* timer = new Timer_Class (10, 305, false);
    timer->repeating = 1;
    timer->addListener (&first);
    timer->addListener (&second);

    // "second" (called first) leaves at its first tick; "first" (called
    // last) deletes the timer at its second tick.
    second.onTick = [&second] (Timer_Class* t) { t->removeListener (&second); };
    int firstTicks = 0;
    first.onTick = [&firstTicks] (Timer_Class* t)
    {
        if (++firstTicks == 2)
            delete t;
    };

    timer->startTimer (10);
    // Deleted at that tick: nothing of it can tick again.
    ASSERT_TRUE (pumpUntil ([&] { return firstTicks == 2; }, 3000));
    EXPECT_EQ (log, (std::vector<std::pair<std::string, int>>{{"second", 305}, {"first", 305}, {"first", 305}}));
}
} // namespace
} // namespace utilities_tests
