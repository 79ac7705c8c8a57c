#pragma once

#include "ChoosePorts.h"
#include "SynthSimulator.h"
#include "core/MidiCntrState.h"
#include "support/TestHome.h"

#include <algorithm>
#include <condition_variable>
#include <functional>
#include <gtest/gtest.h>
#include <mutex>
#include <thread>
#include <utility>
#include <vector>

namespace vorlix::test
{
constexpr int linkTimeoutMs = 20000; // sanitizer builds are slow

// Empties the link's queue of (id, value) pairs meant for the host.
inline std::vector<std::pair<int, int>> takeHostQueue (MidiCntrState& link)
{
    return link.takeParametersForHost();
}

// The processor's side of the parameter queue: drains it on every change
// message and keeps what it took.
struct HostQueueDrain : juce::ChangeListener
{
    explicit HostQueueDrain (MidiCntrState& l) : link (l) { link.addChangeListener (this); }
    ~HostQueueDrain() override { link.removeChangeListener (this); }

    void changeListenerCallback (juce::ChangeBroadcaster*) override
    {
        const auto taken = takeHostQueue (link);
        pairs.insert (pairs.end(), taken.begin(), taken.end());
        ++callbacks;
    }

    MidiCntrState& link;
    std::vector<std::pair<int, int>> pairs;
    int callbacks = 0;
};

// Stands in for the editor: told on the posting thread, it drains the
// link's queue on the test's thread and keeps every code it saw.
class LinkEvents : public stateListener
{
public:
    explicit LinkEvents (MidiCntrState& l) : link (l) { link.addLinkListener (this); }
    ~LinkEvents() override { link.removeLinkListener (this); }

    void linkEventQueued() override
    {
        {
            std::lock_guard<std::mutex> guard (lock);
            ++posted;
        }
        signal.notify_all();
    }

    // Waits until the codes seen so far satisfy done.
    bool waitFor (const std::function<bool (const std::vector<int>&)>& done, int timeoutMs = linkTimeoutMs)
    {
        const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds (timeoutMs);
        for (;;)
        {
            int before;
            {
                std::lock_guard<std::mutex> guard (lock);
                before = posted;
            }
            // Never drain while holding our lock: the poster holds the link
            // lock when it calls us.
            const auto codes = link.takeLinkEvents();
            seen.insert (seen.end(), codes.begin(), codes.end());
            if (done (seen))
                return true;
            std::unique_lock<std::mutex> guard (lock);
            if (!signal.wait_until (guard,
                                    std::min (end, std::chrono::steady_clock::now() + std::chrono::milliseconds (5)),
                                    [&] { return posted != before; }) &&
                std::chrono::steady_clock::now() >= end)
                return false;
        }
    }

    bool waitForCode (int code, int timeoutMs = linkTimeoutMs)
    {
        return waitFor ([code] (const std::vector<int>& codes)
                        { return std::find (codes.begin(), codes.end(), code) != codes.end(); },
                        timeoutMs);
    }

    // Every code seen so far (the link's queue drained first); forgets them.
    std::vector<int> take()
    {
        const auto codes = link.takeLinkEvents();
        seen.insert (seen.end(), codes.begin(), codes.end());
        return std::exchange (seen, {});
    }

    void forget (int code) { seen.erase (std::remove (seen.begin(), seen.end(), code), seen.end()); }

private:
    MidiCntrState& link;
    std::mutex lock;
    std::condition_variable signal;
    int posted = 0;
    std::vector<int> seen;
};

// A link whose ports are the simulator's, and the simulator.
struct SimulatorLink
{
    // linkClock: the clock of the link's port layer and host-bound stamps
    // (nullptr: the system's).
    explicit SimulatorLink (SynthSimulator::Options options = {}, PluginKind kind = PluginKind::instrument,
                            MidiOutScheduler::Clock* linkClock = nullptr)
        : sim (bus, options)
    {
        choosePorts (SynthSimulator::inputName, SynthSimulator::outputName);
        link = linkClock != nullptr ? std::make_unique<MidiCntrState> (kind, bus.createBackend(), *linkClock)
                                    : std::make_unique<MidiCntrState> (kind, bus.createBackend());
        events = std::make_unique<LinkEvents> (*link);
    }

    ~SimulatorLink()
    {
        events.reset();
        link.reset();
    }

    // Waits until everything the simulator sent before has been handled by
    // the link: a note off behind it comes back as a link event.
    void fence()
    {
        const auto code = LinkEvent::NoteOff (fenceChannel, nextFenceNote);
        sim.sendNoteOff (fenceChannel, nextFenceNote);
        nextFenceNote = (nextFenceNote + 1) % fenceNotes;
        ASSERT_TRUE (events->waitForCode (code));
        events->forget (code);
    }

    // The channel messages the simulator received since the last call, up
    // to a note off that the link sends behind everything due now.
    std::vector<SynthSimulator::Bytes> heard()
    {
        constexpr juce::uint8 fenceNote = 127;
        const SynthSimulator::Bytes marker{0x80, fenceNote, 0};
        // From a thread of its own, a source of its own: it waits for what is
        // due by now, not behind this thread's own changes still delayed.
        std::thread ([&] { link->sendNoteOff (1, fenceNote); }).join();
        EXPECT_TRUE (pumpUntil (
            [&]
            {
                auto m = sim.channelMessages();
                return std::find (m.begin(), m.end(), marker) != m.end();
            },
            linkTimeoutMs));
        auto messages = sim.channelMessages();
        sim.clearLogs();
        const auto at = std::find (messages.begin(), messages.end(), marker);
        if (at != messages.end())
            messages.erase (at);
        return messages;
    }

    bool waitForRequests (size_t count)
    {
        return pumpUntil ([&] { return sim.requestCount() >= count; }, linkTimeoutMs);
    }

    ByteArray editBuffer()
    {
        const auto store = link->lockStore();
        return store->hostPrograms->getEditBufferBytes();
    }

    ByteArray slot (int bank, int program)
    {
        const auto store = link->lockStore();
        return store->bankHolders[bank]->getSlotData (program);
    }

    static constexpr int fenceChannel = 16;
    static constexpr int fenceNotes = 128;

    VirtualMidiBus bus;
    SynthSimulator sim;
    std::unique_ptr<MidiCntrState> link;
    std::unique_ptr<LinkEvents> events;
    int nextFenceNote = 0;
};
} // namespace vorlix::test
