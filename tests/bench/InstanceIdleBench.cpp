// What idle instances cost with no editor open: no MIDI traffic, transport
// stopped, as in a project whose plug-ins wait for the musician. The
// process's CPU time (getrusage, every thread) over 10 s of the message loop
// sleeping between events, as a host's does, less the same wait with no
// instance, per instance and in % of one core. Arg 0: 1 or 16 instances;
// Arg 1: 0 no MIDI ports, 1 the output open on a silent device, as with a
// synthesizer connected. The counters give the threads woken per second.
#include "ChoosePorts.h"
#include "IdleUsage.h"
#include "PrivateHome.h"
#include "Summary.h"
#include "core/VirtualMidiBus.h"
#include "core/VorlixAudioProcessor.h"

#include <benchmark/benchmark.h>
#include <memory>
#include <vector>

namespace
{
using vorlix::bench::Figure;
using vorlix::bench::Goal;
using vorlix::bench::idleUsageFor;
using vorlix::bench::PrivateHome;
using vorlix::bench::Usage;
using vorlix::bench::Yardstick;

constexpr int idleMs = 10000;

void BM_InstanceIdle (benchmark::State& state)
{
    const auto count = (int)state.range (0);
    const bool portsOpen = state.range (1) != 0;
    PrivateHome home;
    VirtualMidiBus bus;
    bus.addOutputDevice ("Idle Out", {});
    if (portsOpen)
        vorlix::test::choosePorts ("NONE", "Idle Out");

    for (auto _ : state)
    {
        const auto without = idleUsageFor (idleMs);
        std::vector<std::unique_ptr<VorlixAudioProcessor>> instances;
        for (int i = 0; i < count; ++i)
        {
            instances.push_back (std::make_unique<VorlixAudioProcessor> (PluginKind::instrument, bus.createBackend()));
            instances.back()->prepareToPlay (48000.0, 512); // opened and resumed, as a host does
        }
        int open = 0;
        for (const auto& p : instances)
            open += p->synthLink.midiPorts->outputOpen().load() ? 1 : 0;
        const auto with = idleUsageFor (idleMs);

        state.counters["perInstanceSeconds"] = std::max (0.0, with.cpuSeconds - without.cpuSeconds) / count;
        state.counters["baselineSeconds"] = without.cpuSeconds;
        state.counters["wakeupsPerSecond"] = (double)(with.switches - without.switches) * 1000.0 / idleMs;
        state.counters["outputsOpen"] = open;
    }
}
BENCHMARK (BM_InstanceIdle)
    ->Args ({1, 0})
    ->Args ({16, 0})
    ->Args ({1, 1})
    ->Args ({16, 1})
    ->Iterations (1)
    ->Unit (benchmark::kMillisecond);

const auto tenSecondsOfACore = Yardstick::period (idleMs / 1000.0, "10 s of one core");
constexpr double idleGoal = 0.001; // 0.1 % of a core per instance
} // namespace

VORLIX_SUMMARY_ROW ({"BM_InstanceIdle/1/0",
                     "Idle instance 10 s, no editor, no MIDI ports: CPU per instance (1 instance)",
                     Figure::secondsIn ("perInstanceSeconds"), tenSecondsOfACore, Goal::ratio (idleGoal)});
VORLIX_SUMMARY_ROW ({"BM_InstanceIdle/16/0",
                     "Idle instance 10 s, no editor, no MIDI ports: CPU per instance (16 instances)",
                     Figure::secondsIn ("perInstanceSeconds"), tenSecondsOfACore, Goal::ratio (idleGoal)});
VORLIX_SUMMARY_ROW ({"BM_InstanceIdle/1/1",
                     "Idle instance 10 s, no editor, MIDI output open: CPU per instance (1 instance)",
                     Figure::secondsIn ("perInstanceSeconds"), tenSecondsOfACore, Goal::ratio (idleGoal)});
VORLIX_SUMMARY_ROW ({"BM_InstanceIdle/16/1",
                     "Idle instance 10 s, no editor, MIDI output open: CPU per instance (16 instances)",
                     Figure::secondsIn ("perInstanceSeconds"), tenSecondsOfACore, Goal::ratio (idleGoal)});
