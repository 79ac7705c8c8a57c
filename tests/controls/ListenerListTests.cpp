/*
 * Checks the order of ListenerList's calls and what a listener may do to the list during one. A
 * Probe writes its id to a log shared by the test and then runs its onCall hook, through which the
 * test changes or deletes the list in mid-broadcast. The log then tells who was reached and in
 * which order, and the result of call tells whether the list outlived the broadcast.
 */
#include "controls/ListenerList.h"

#include <functional>
#include <gtest/gtest.h>
#include <memory>
#include <vector>

namespace listener_list_tests
{
namespace
{
struct Probe
{
    int id = 0;
    std::function<void()> onCall;
    std::vector<int>* log = nullptr;
    void called()
    {
        if (log != nullptr)
            log->push_back (id);
        if (onCall)
            onCall();
    }
};

struct Owner
{
    ListenerList<Probe> listeners;
};
} // namespace

TEST (ListenerList, CallsLastRegisteredFirstAndIgnoresDuplicates)
{
    std::vector<int> log;
    Probe a{1, {}, &log}, b{2, {}, &log}, c{3, {}, &log};
    ListenerList<Probe> list;
    list.add (&a);
    list.add (&b);
    list.add (&a);
    list.add (&c);
    list.add (nullptr);
    EXPECT_EQ (list.size(), 3);
    EXPECT_TRUE (list.call ([] (Probe& p) { p.called(); }));
    EXPECT_EQ (log, (std::vector<int>{3, 2, 1}));
}

TEST (ListenerList, ListenerMayRemoveItselfAndAddOthersDuringABroadcast)
{
    std::vector<int> log;
    ListenerList<Probe> list;
    Probe a{1, {}, &log}, b{2, {}, &log}, c{3, {}, &log}, late{4, {}, &log};
    c.onCall = [&]
    {
        list.remove (&c);
        list.add (&late); // not called in this broadcast
    };
    list.add (&a);
    list.add (&b);
    list.add (&c);
    EXPECT_TRUE (list.call ([] (Probe& p) { p.called(); }));
    EXPECT_EQ (log, (std::vector<int>{3, 2, 1}));
    log.clear();
    list.call ([] (Probe& p) { p.called(); });
    EXPECT_EQ (log, (std::vector<int>{4, 2, 1}));
}

TEST (ListenerList, ABroadcasterDeletedByAListenerIsNotTouchedAgain)
{
    // Under AddressSanitizer a read of the freed list would be reported.
    for (int deleter = 0; deleter < 3; ++deleter)
    {
        std::vector<int> log;
        auto owner = std::make_unique<Owner>();
        Probe probes[3]{{1, {}, &log}, {2, {}, &log}, {3, {}, &log}};
        // The log and the probes live outside the owner, so they stay valid once the list is gone.
        // Calls run from the last probe to the first: deleter 2 ends the broadcast after one
        // entry, deleter 0 after all three.
        probes[deleter].onCall = [&] { owner.reset(); };
        for (auto& p : probes)
            owner->listeners.add (&p);
        EXPECT_FALSE (owner->listeners.call ([] (Probe& p) { p.called(); }));
        EXPECT_EQ (log.back(), deleter + 1);
        EXPECT_EQ ((int)log.size(), 3 - deleter);
    }
}
} // namespace listener_list_tests
