// The editor closed and reopened 200 times, some times before its first
// drain, while the synthesizer floods the link with parameter changes, the
// modulation wheel, pitch bend and dumps and another thread posts link
// events of every class. Run under the sanitizers: nothing may be touched
// after it is gone, and no listener may stay behind.
#include "MainCompTestSupport.h"
#include "core/LinkEvent.h"
#include "core/ProcessorTestSupport.h"

#include <atomic>
#include <thread>

namespace main_comp_stress_tests
{
namespace
{
namespace ui = vorlix::test;
using vorlix::test::SimulatorProcessor;
using vorlix::test::storeSizes;

constexpr int cycles = 200;
constexpr int lfo1AmountNrpn = 62;

// Picks one of ten classes with equal chance, then random arguments. nextInt (n) gives 0 to n - 1,
// so 1 + nextInt (16) covers channels 1 to 16, and the progress codes cover banks 0 to 31 with
// programs 0 to 15.
int randomLinkCode (juce::Random& random)
{
    switch (random.nextInt (10))
    {
    case 0:
        return LinkEvent::parameterChanged (random.nextInt (1100));
    case 1:
        return random.nextBool() ? LinkEvent::LinkOnline : LinkEvent::LinkOffline;
    case 2:
        return LinkEvent::ModWheel (1 + random.nextInt (16), random.nextInt (128));
    case 3:
        return LinkEvent::PitchBend (1 + random.nextInt (16), random.nextInt (128));
    case 4:
        return LinkEvent::bulkReceiveProgress (random.nextInt (32), random.nextInt (16));
    case 5:
        return random.nextBool() ? LinkEvent::ProgramStored : LinkEvent::HostProgramSelected;
    case 6:
        return random.nextBool() ? LinkEvent::KeyVelocityChanged : LinkEvent::KeyOctaveChanged;
    case 7:
        return random.nextBool() ? LinkEvent::BulkReceiveDone : LinkEvent::ChannelChanged;
    case 8:
        return LinkEvent::EditBufferReplaced;
    default:
        // The whole int range, negative values included, so whoever drains the events must put up
        // with codes that belong to no class.
        return random.nextInt(); // anything at all
    }
}

class EditorStress : public ::testing::TestWithParam<PluginKind>
{
};

TEST_P (EditorStress, ClosingAndReopeningWhileMidiAndEventsFloodLeavesNoListener)
{
    SimulatorProcessor s (GetParam());
    // Besides taking the editor's events, anything else registered with the link would spoil the
    // last check, which expects exactly 0 listeners.
    s.events.reset();
    storeSizes (s.link(), {});
    std::atomic<bool> stop{false};

    std::thread synthesizer (
        [&]
        {
            // Each thread has its own generator, as juce::Random is not made for sharing. The
            // fixed seeds repeat the values from run to run, though not how the threads
            // interleave.
            juce::Random random (1);
            // Counting from 1 keeps the dumps out of the first round. A program dump follows every
            // 25th round and an edit buffer dump every 40th, so round 200 sends both.
            for (int n = 1; !stop; ++n)
            {
                const auto channel = s.link().synthChannel().load();
                s.sim.sendNrpn (channel, lfo1AmountNrpn, random.nextInt (255));
                s.sim.sendController (channel, 1, random.nextInt (128));
                s.sim.sendPitchBend (channel, random.nextInt (16384));
                if (n % 25 == 0)
                    s.sim.sendProgramDump (random.nextInt (32), random.nextInt (16));
                if (n % 40 == 0)
                    s.sim.sendEditBufferDump();
                s.sim.waitForRoom (32);
            }
        });
    std::thread poster (
        [&]
        {
            juce::Random random (2);
            while (!stop)
            {
                s.link().postLinkEvent (randomLinkCode (random));
                std::this_thread::sleep_for (std::chrono::microseconds (100));
            }
        });

    for (int cycle = 0; cycle < cycles; ++cycle)
    {
        auto editor = std::make_unique<VorlixAudioProcessorEditor> (*s.processor);
        editor->setVisible (true);
        // Every third cycle, from 0 on, skips this turn of the message loop. Of those 67 cycles, 7
        // (15, 45, up to 195) still get the 20 ms below; the other 60 close the editor before it
        // has drained anything.
        if (cycle % 3 != 0)
            ui::dispatchPendingMessages();
        if (cycle % 10 == 5)
            ui::runMessageLoop (20);
        // Destroyed while both threads are still sending, which is the moment this test is about.
        editor.reset();
    }

    // Both threads use s and stop by reference, so they are joined before either goes out of
    // scope; a std::thread destroyed while joinable would also end the program.
    stop = true;
    synthesizer.join();
    poster.join();
    // Delivers what was still queued for editors that are gone, so that a message reaching a
    // deleted one shows up here, before the listeners are counted.
    ui::runMessageLoop (50);
    EXPECT_EQ (s.link().events().numListeners(), 0);
}

INSTANTIATE_TEST_SUITE_P (Kinds, EditorStress, ::testing::Values (PluginKind::instrument, PluginKind::control),
                          [] (const auto& info)
                          { return std::string (info.param == PluginKind::instrument ? "Instrument" : "Control"); });
} // namespace
} // namespace main_comp_stress_tests
