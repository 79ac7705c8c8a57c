#include "core/LinkWorker.h"

#include "core/MidiCntrState.h"
#include "params/ParameterTable.h"

LinkWorker::LinkWorker (MidiCntrState& l, LinkEventQueue& e)
    : link (l), events (e), jobs ([this] (const LinkJobQueue::Job& job) { run (job); },
                                  [this] (const LinkJobQueue::Job& job) { dropped (job); })
{
}

void LinkWorker::stopAndRunTheRest()
{
    jobs.stop();
    jobs.run();
}

void LinkWorker::run (const LinkJobQueue::Job& job)
{
    switch (job.kind)
    {
    case LinkJobQueue::droppedJobs:
        repairDroppedJobs (job.a);
        break;
    case repair:
        repairDroppedSends();
        break;
    case postEvent:
        link.postLinkEvent (job.a);
        break;
    case recall:
        link.recall().copyStoredProgram (job.a, job.b);
        recallCopiesHanded.fetch_sub (1, std::memory_order_release);
        if (job.c != 0)
            link.recall().announceToHost (job.a, job.b);
        break;
    case store:
    {
        const auto held = link.lockStore();
        if (held->hostPrograms != nullptr)
            held->hostPrograms->settleValue (job.a, job.b);
        break;
    }
    case hostQueue:
        link.queueParameterForHost (job.a, job.b);
        break;
    default:
        break;
    }
}

void LinkWorker::dropped (const LinkJobQueue::Job& job) noexcept
{
    if (job.kind == recall)
    {
        // Owed from now on as the repair's copy instead of this job's.
        recallCopyOwed.store (true, std::memory_order_release);
        recallCopiesHanded.fetch_sub (1, std::memory_order_release);
    }
    else if (job.kind == postEvent)
        refreshOwed.store (true, std::memory_order_relaxed);
}

void LinkWorker::repairDroppedJobs (int count)
{
    // The latest recall's program, whichever recall's copy was lost: the
    // one the synthesizer was told last.
    if (recallCopyOwed.exchange (false))
        link.recall().copyStoredProgram (link.shared.currentBank.load(), link.shared.currentProgram.load());
    else if (refreshOwed.exchange (false))
        link.postLinkEvent (LinkEvent::EditBufferReplaced); // an editor refreshes from the edit buffer
    events.addDropNotice (LinkEventQueue::Drop::work, (juce::uint64)count, workFellBehindNotice);
    // A repair of the output whose own job was among the drops.
    repairDroppedSends();
}

void LinkWorker::repairDroppedSends()
{
    if (link.midiPorts == nullptr)
        return;
    auto& scheduler = link.midiPorts->getScheduler();
    const auto dropped = scheduler.takeDropped();
    if (dropped.messages == 0)
        return;
    // Behind what the blocks handed over, as the dropped messages were; the
    // program first: the parameters' latest values belong to it.
    scheduler.followPass();
    if (dropped.program)
        link.recall().sendBankAndProgram (link.shared.currentBank.load(), link.shared.currentProgram.load());
    if (dropped.volume)
        link.sendParameterChange (ParameterId::volume, link.shared.volume.load());
    for (const auto id : dropped.parameterIds)
        link.sendParameterChange (id, id == ParameterId::volume ? link.shared.volume.load()
                                                                : link.readParameterWithoutLock (id));
    events.addDropNotice (LinkEventQueue::Drop::output, dropped.messages, outputFellBehindNotice);
}

juce::String LinkWorker::outputFellBehindNotice (juce::uint64 messages)
{
    return "MIDI OUT could not keep up: " + juce::String (messages) + " messages dropped";
}

juce::String LinkWorker::workFellBehindNotice (juce::uint64 count)
{
    return "The plug-in could not keep up: " + juce::String (count) + " changes dropped";
}
