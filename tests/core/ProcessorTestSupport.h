#pragma once

#include "LinkQuiet.h"
#include "SynthLinkTestSupport.h"
#include "core/VorlixAudioProcessor.h"

#include <algorithm>
#include <memory>
#include <thread>

namespace vorlix::test
{
// A processor whose link talks to the synthesizer simulator on the virtual
// bus, on line, with a stand-in editor that records the link events.
struct SimulatorProcessor
{
    // clock: the link's port layer's (nullptr: the system's). faults: the
    // simulator's from the start.
    explicit SimulatorProcessor (PluginKind kind = PluginKind::instrument, MidiOutScheduler::Clock* clock = nullptr,
                                 const SynthSimulator::Faults& faults = {})
        : sim (bus)
    {
        sim.setFaults (faults);
        choosePorts (SynthSimulator::inputName, SynthSimulator::outputName);
        processor = clock != nullptr ? std::make_unique<VorlixAudioProcessor> (kind, bus.createBackend(), *clock)
                                     : std::make_unique<VorlixAudioProcessor> (kind, bus.createBackend());
        events = std::make_unique<LinkEvents> (link());
        // The processor asks for the synthesizer's globals as it starts; the
        // answer brings the link on line. Each test starts after it (or
        // after the request, when the simulator does not answer), from a
        // quiet link and empty logs.
        if (faults.answerRequests)
            EXPECT_TRUE (events->waitForCode (LinkEvent::LinkOnline));
        else
            EXPECT_TRUE (pumpUntil ([this] { return sim.requestCount() > 0; }, linkTimeoutMs));
        events->take();
        sim.clearLogs();
    }

    ~SimulatorProcessor()
    {
        events.reset();
        processor.reset();
    }

    MidiCntrState& link() { return processor->synthLink; }

    ByteArray editBuffer()
    {
        const auto store = link().lockStore();
        return store->hostPrograms->getEditBufferBytes();
    }

    ByteArray hostSlot (int n)
    {
        const auto store = link().lockStore();
        return ByteArray (store->hostPrograms->readSlot (n).begin(), ProgramImage::size);
    }

    ByteArray hostData()
    {
        const auto store = link().lockStore();
        return store->hostPrograms->data;
    }

    // Runs the message loop until nothing is on its way between the link
    // and the simulator (see linkAndSimulatorQuiet): what a check that
    // nothing more arrives waits for. On a clock the test moves, the test
    // moves it.
    bool waitUntilQuiet (int timeoutMs = linkTimeoutMs)
    {
        return pumpUntil ([this] { return linkAndSimulatorQuiet (link(), sim, bus); }, timeoutMs);
    }

    // What the simulator received from the link (channel messages and
    // requests) since the last call. Returns once everything the link sent
    // before this call has arrived: a marker note sent behind it has. What
    // the link sends while this waits (echoes of values still queued for
    // the host, say) may follow the marker; it is not counted, and dropped.
    struct Received
    {
        std::vector<SynthSimulator::Bytes> messages;
        std::vector<SynthSimulator::Request> requests;
        size_t dumps = 0; // program and edit-buffer dumps, whole or not
        bool empty() const { return messages.empty() && requests.empty(); }
    };

    Received sentToSynthesizer()
    {
        constexpr int markerNote = 127, noteOffStatus = 0x80;
        const auto channel = link().synthChannel().load(); // the simulator logs only its own channel
        // From a thread of its own, a source of its own: it waits for what is
        // due by now, not behind this thread's own changes still delayed.
        std::thread ([&] { link().sendNoteOff (channel, markerNote); }).join();
        const SynthSimulator::Bytes marker{(juce::uint8) (noteOffStatus + channel - 1), markerNote, 0};
        Received received;
        const auto arrived = pumpUntil (
            [&]
            {
                received.messages = sim.channelMessages();
                return std::find (received.messages.begin(), received.messages.end(), marker) !=
                       received.messages.end();
            },
            linkTimeoutMs);
        EXPECT_TRUE (arrived);
        if (arrived)
        {
            const auto last = std::find (received.messages.rbegin(), received.messages.rend(), marker);
            received.messages.erase (std::prev (last.base()), received.messages.end());
        }
        received.requests = sim.requests();
        received.dumps = sim.receivedDumpCount();
        sim.clearLogs();
        return received;
    }

    VirtualMidiBus bus;
    SynthSimulator sim;
    std::unique_ptr<VorlixAudioProcessor> processor;
    std::unique_ptr<LinkEvents> events;
};

// Everything a chunk restore may change, to show that a refused one did not.
struct StoreSnapshot
{
    ByteArray hostData;
    ByteArray editBuffer;
    int currentHostProgram = 0;
    bool firstProgramPending = false;
    int editBufferHostProgram = -1;

    static StoreSnapshot of (SimulatorProcessor& p)
    {
        return {p.hostData(), p.editBuffer(), p.link().currentHostProgram().load(),
                p.link().firstProgramPending().load(), p.link().editBufferHostProgram().load()};
    }

    bool operator== (const StoreSnapshot& o) const
    {
        return hostData == o.hostData && editBuffer == o.editBuffer && currentHostProgram == o.currentHostProgram &&
               firstProgramPending == o.firstProgramPending && editBufferHostProgram == o.editBufferHostProgram;
    }
};

inline ByteArray randomBytes (juce::Random& random, int size)
{
    ByteArray bytes;
    bytes.resize (size);
    for (auto& b : bytes)
        b = (juce::uint8)random.nextInt (256);
    return bytes;
}

// Equal blocks, or where they first differ.
inline ::testing::AssertionResult sameBytes (const juce::MemoryBlock& a, const juce::MemoryBlock& b)
{
    if (a == b)
        return ::testing::AssertionSuccess();
    const auto n = std::min (a.getSize(), b.getSize());
    size_t i = 0;
    while (i < n && a[i] == b[i])
        ++i;
    return ::testing::AssertionFailure() << "sizes " << a.getSize() << " and " << b.getSize()
                                         << ", first difference at byte " << i;
}

inline ByteArray bytesOf (const juce::MemoryBlock& block, size_t offset, size_t size)
{
    return ByteArray (static_cast<const juce::uint8*> (block.getData()) + offset, (int)size);
}
} // namespace vorlix::test
