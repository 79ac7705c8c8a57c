#pragma once

#include "SynthSimulator.h"
#include "core/MidiCntrState.h"

#include <limits>

namespace vorlix::test
{
// True when nothing is on its way between a link and the simulator: the
// link's scheduler holds nothing (due or not, tracked or not), the
// simulator has put every answer on its wire, and the bus has handed all of
// it to the link. Each stage is fed only by the one before it and is looked
// at after it; the scheduler is looked at once more at the end, with the
// counts of what left on either side, because the link may answer what the
// bus hands it (a dump owed once the globals are in). Waits for nothing:
// callers ask again while the clock and the message loop run.
inline bool linkAndSimulatorQuiet (MidiCntrState& link, SynthSimulator& sim, const VirtualMidiBus& bus)
{
    MidiOutScheduler* scheduler = link.midiPorts != nullptr ? &link.midiPorts->getScheduler() : nullptr;
    const auto schedulerQuiet = [scheduler]
    {
        return scheduler == nullptr || (scheduler->waitUntilSent (std::numeric_limits<double>::infinity(), 0) &&
                                        scheduler->trackedPending() == 0);
    };
    const auto sentByLink = scheduler != nullptr ? scheduler->messagesSent() : 0;
    const auto sentBySim = sim.bytesSent();
    if (!schedulerQuiet() || !sim.waitUntilSent (0) || !bus.waitUntilDelivered (0) || !schedulerQuiet())
        return false;
    return (scheduler != nullptr ? scheduler->messagesSent() : 0) == sentByLink && sim.bytesSent() == sentBySim;
}

// No link event waits for the editor (or whoever drains them).
inline bool noLinkEventQueued (MidiCntrState& link)
{
    return link.events().isEmpty();
}
} // namespace vorlix::test
