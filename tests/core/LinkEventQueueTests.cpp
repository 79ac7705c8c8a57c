// The notices of drops: while no editor has taken one, a later drop of the
// same kind replaces it with the sum; once taken, counting starts again.
#include "core/LinkEventQueue.h"

#include <gtest/gtest.h>

namespace link_event_queue_tests
{
namespace
{
juce::String outputText (juce::uint64 n)
{
    return "output " + juce::String (n);
}

juce::String workText (juce::uint64 n)
{
    return "work " + juce::String (n);
}

TEST (LinkEventQueue, DropNoticesAddUpUntilTakenEachKindApart)
{
    using Drop = LinkEventQueue::Drop;
    LinkEventQueue queue;
    queue.addDropNotice (Drop::output, 3, outputText);
    queue.addDropNotice (Drop::work, 2, workText);
    queue.addNotice ("other");
    queue.addDropNotice (Drop::output, 4, outputText);
    queue.addDropNotice (Drop::work, 0, workText); // nothing dropped, nothing said
    EXPECT_EQ (queue.takeNotices().texts, (juce::StringArray{"work 2", "other", "output 7"}));

    // Taken: the next drop is counted from its own.
    queue.addDropNotice (Drop::output, 5, outputText);
    EXPECT_EQ (queue.takeNotices().texts, (juce::StringArray{"output 5"}));
    EXPECT_TRUE (queue.takeNotices().texts.isEmpty());
}
} // namespace
} // namespace link_event_queue_tests
