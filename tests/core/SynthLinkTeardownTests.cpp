// Tearing the link down while MIDI keeps arriving: no callback may touch
// the store once it is saved and freed, and what arrived before is saved.
#include "SynthLinkTestSupport.h"
#include "core/BankDataFile.h"
#include "core/ProgramPacking.h"
#include "core/SettingsFile.h"

#include <gtest/gtest.h>
#include <thread>

namespace synth_link_teardown_tests
{
namespace
{
using vorlix::test::choosePorts;
using vorlix::test::LinkEvents;
using vorlix::test::linkTimeoutMs;
using vorlix::test::SynthSimulator;

ByteArray savedSlot (int bank, int program)
{
    const auto image = BankDataFile::loadBankDataFile();
    EXPECT_EQ ((int)image.getSize(), BankDataFile::size);
    const auto* bytes = static_cast<const juce::uint8*> (image.getData()) + FactoryBankImage::markerLength +
                        (bank * BankDataFile::slotsPerBank + program) * ProgramImage::size;
    return image.getSize() == (size_t)BankDataFile::size ? ByteArray (bytes, ProgramImage::size) : ByteArray();
}

int savedChannel()
{
    const auto settings = readFileToBlock (settingsFilePath());
    return settings.getSize() > SettingsBlock::midiChannel
               ? (int)static_cast<const juce::uint8*> (settings.getData())[SettingsBlock::midiChannel]
               : -1;
}

TEST (SynthLinkTeardown, IsCleanWhileTheSimulatorFloodsDumpsAndNrpn)
{
    constexpr int rounds = 3;
    for (int round = 0; round < rounds; ++round)
    {
        SCOPED_TRACE (round);
        VirtualMidiBus bus;
        SynthSimulator sim (bus);
        sim.setGlobal (SynthSimulator::channelGlobal, 7);
        choosePorts (SynthSimulator::inputName, SynthSimulator::outputName);
        auto link = std::make_unique<MidiCntrState> (PluginKind::instrument, bus.createBackend());

        {
            LinkEvents events (*link);
            link->requestGlobals();
            ASSERT_TRUE (events.waitForCode (LinkEvent::LinkOnline));
            sim.sendProgramDump (round, 5);
            ASSERT_TRUE (events.waitForCode (LinkEvent::ProgramStored));
        }

        // A receive of all banks keeps the link asking while the simulator
        // sends dumps, NRPN, notes and globals of its own.
        link->setTransferRunning (true);
        link->setTransferMode (MidiCntrState::receiveAllBanks);
        link->setBulkReceive (true);
        link->sendRequest (MidiCntrState::programDumpRequest, 0, 0);

        std::atomic<bool> stop{false};
        std::thread flood (
            [&]
            {
                juce::Random random (round);
                while (!stop.load())
                {
                    sim.sendProgramDump (random.nextInt (32), random.nextInt (16));
                    sim.sendNrpn (1, random.nextInt (200), random.nextInt (16384));
                    sim.sendController (1, 7, random.nextInt (128));
                    sim.sendNoteOn (1, random.nextInt (128), 1 + random.nextInt (127));
                    sim.sendGlobalsDump();
                    sim.waitForRoom (64);
                }
            });

        vorlix::test::pumpMessages (150 + 100 * round);
        link.reset();
        vorlix::test::pumpMessages (20); // change messages the link posted must find nothing
        stop = true;
        flood.join();

        EXPECT_EQ (savedSlot (round, 5), sim.getProgram (round, 5));
        EXPECT_EQ (savedChannel(), 7);
    }
}

//==============================================================================
// A driver whose stop does not wait for a callback that is running, and
// whose deliveries the test makes itself.
struct LooseDriver
{
    std::atomic<juce::MidiInputCallback*> callback{nullptr};
    std::atomic<bool> started{false};
};

class LooseBackend : public MidiBackend
{
public:
    explicit LooseBackend (std::shared_ptr<LooseDriver> d) : driver (std::move (d)) {}

    juce::Array<juce::MidiDeviceInfo> getAvailableDevices (bool isInput) override
    {
        if (isInput)
            return {juce::MidiDeviceInfo ("Loose In", "loose-in")};
        return {};
    }

    std::unique_ptr<MidiInputPort> openInput (const juce::String&, juce::MidiInputCallback* cb) override
    {
        driver->callback = cb;
        return std::make_unique<Port> (driver);
    }

    std::unique_ptr<MidiOutputPort> openOutput (const juce::String&) override { return {}; }

private:
    struct Port : MidiInputPort
    {
        explicit Port (std::shared_ptr<LooseDriver> d) : driver (std::move (d)) {}
        void start() override { driver->started = true; }
        void stop() override { driver->started = false; } // returns at once
        std::shared_ptr<LooseDriver> driver;
    };

    std::shared_ptr<LooseDriver> driver;
};

// Holds the first event's poster until released.
struct BlockingListener : stateListener
{
    void linkEventQueued() override
    {
        if (calls++ == 0)
        {
            entered = true;
            while (!released.load())
                std::this_thread::yield();
        }
    }
    std::atomic<int> calls{0};
    std::atomic<bool> entered{false}, released{false};
};

TEST (SynthLinkTeardown, WaitsOutACallbackInProgressBeforeSavingAndFreeing)
{
    auto driver = std::make_shared<LooseDriver>();
    choosePorts ("Loose In", "NONE");
    BlockingListener listener; // outlives the link: the callback still calls it
    auto link = std::make_unique<MidiCntrState> (PluginKind::instrument, std::make_unique<LooseBackend> (driver));
    ASSERT_TRUE (driver->started.load());
    link->addLinkListener (&listener);

    juce::Random random (5);
    const auto image = SynthSimulator::randomImage (random);
    const auto dump = packProgramDump (image, 3, 4);
    // Asked for (no output carries the request): the dump's handling goes
    // the whole way, the slot and then the edit buffer.
    link->sendRequest (MidiCntrState::programDumpRequest, 3, 4);
    std::thread midi (
        [&]
        {
            // Stops inside the dump's handling, between the slot and the edit buffer.
            driver->callback.load()->handleIncomingMidiMessage (nullptr,
                                                                juce::MidiMessage (dump.begin(), dump.size(), 0.0));
        });
    while (!listener.entered.load())
        std::this_thread::yield();

    // The close waits for the handling to end, however late the releaser
    // lets it: timed from before the releaser starts, the close cannot end
    // sooner than its hold, on any machine.
    constexpr int holdMs = 200;
    const auto start = juce::Time::getMillisecondCounterHiRes();
    std::thread releaser (
        [&]
        {
            std::this_thread::sleep_for (std::chrono::milliseconds (holdMs));
            listener.released = true;
        });
    link.reset();
    const auto took = juce::Time::getMillisecondCounterHiRes() - start;
    releaser.join();
    midi.join();

    EXPECT_FALSE (driver->started.load());
    EXPECT_GE (took, holdMs);
    EXPECT_EQ (listener.calls.load(), 2); // the dump's handling ran to its end first
    EXPECT_EQ (savedSlot (3, 4), image);
}
} // namespace
} // namespace synth_link_teardown_tests
