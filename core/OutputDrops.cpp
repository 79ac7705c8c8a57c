/*
 * Keeps account of output dropped before it was sent: how many messages were lost, and what is
 * owed for them. noteDropped and oweRecord both read a dropped record into owed, but only
 * noteDropped counts it and raises dropsToTell. take hands over the count and the owed repair,
 * while tellIfKeptUp calls the handler once output keeps up again.
 */
#include "core/OutputDrops.h"

#include "core/SchedulerRecord.h"

__attribute__ ((noinline, cold)) void OutputDrops::noteDropped (const juce::uint8* record, size_t size,
                                                                Order at) noexcept
{
    // A record of another kind, or one too short to read, counts as one message; an events record
    // holding three adds 3, an empty one 0.
    juce::uint64 messages = 1;
    const auto kind = size >= 1 ? SchedulerRecord::kindOf (record[0]) : (juce::uint8)0;
    int parameterId = 0;
    if (kind == SchedulerRecord::eventsRecord && size >= SchedulerRecord::eventsHeaderBytes)
    {
        messages = 0;
        SchedulerRecord::forEachMessage (record, size,
                                         [this, &messages, at] (double, const juce::uint8* data, int length)
                                         {
                                             ++messages;
                                             owed.dropped (data, (size_t)length, at);
                                         });
    }
    else if (kind == SchedulerRecord::parameterRecord && SchedulerRecord::parameterIdOf (record, size, parameterId))
    {
        owed.droppedParameter (parameterId);
    }
    audioDrops += messages;
    unsaidDrops += messages;
    // Raised last, with release: a thread that sees it in tellIfKeptUp also sees the counts added
    // above.
    dropsToTell.store (true, std::memory_order_release);
}

void OutputDrops::oweRecord (MidiEventFifo::Reader& r, juce::uint8 marked, Order at)
{
    struct Owe final : SchedulerRecord::Visitor
    {
        OwedMessages& owed;
        Order at;
        Owe (OwedMessages& o, Order a) : owed (o), at (a) {}
        void message (double, std::vector<juce::uint8>&& bytes) override
        {
            constexpr size_t longestOwed = 3; // a long message owes nothing
            if (bytes.size() <= longestOwed)
                owed.dropped (bytes.data(), bytes.size(), at);
        }
        void parameter (double, int, int, int, int) override {}
        void sysEx (double, int, std::vector<juce::uint8>&&) override {}
    } owe (owed, at);
    SchedulerRecord::decode (r, marked, owe);
}

OutputDrops::Dropped OutputDrops::take()
{
    Dropped taken;
    // Read and zeroed in one step, so a drop counted meanwhile is left for the next call;
    // audioDrops keeps its total.
    taken.messages = unsaidDrops.exchange (0);
    auto repair = owed.take();
    taken.parameterIds = std::move (repair.parameterIds);
    taken.program = repair.program;
    taken.volume = repair.volume;
    return taken;
}

void OutputDrops::setKeptUpHandler (const WorkLock&, KeptUpHandler handler)
{
    keptUpHandler = std::move (handler);
}

void OutputDrops::tellIfKeptUp (const WorkLock&, bool keepingUp)
{
    if (!dropsToTell.load (std::memory_order_acquire) || keptUpHandler == nullptr || !keepingUp)
        return;
    // Cleared before the handler runs, so a drop noted during the call raises it again and is told
    // later.
    if (dropsToTell.exchange (false))
        keptUpHandler();
}
