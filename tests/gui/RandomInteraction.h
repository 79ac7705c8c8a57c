#pragma once

// A seeded random session over the whole editor: mouse presses, drags,
// wheel moves and keys at random places of the editor window, its overlays
// and the library and sequencer windows (their bare contents), answers to
// every menu and file dialog, interleaved with the synthesizer's traffic,
// host automation from the message thread and from a thread of the host's
// own, and host program changes. Checkpoints between segments of the run
// compare the plug-in, the synthesizer and the host; at the end the editor
// and the processor are closed and every file of the settings folder must
// load in a new instance.
//
// The event sequence follows from the seed; the threads (the MIDI ports,
// the host's automation, the simulator's wire) make the interleaving vary
// between runs, so a failure names the seed, the event and the events that
// led to it.
#include "core/PluginKind.h"

#include <juce_core/juce_core.h>

namespace vorlix::test
{
struct RandomRunOptions
{
    PluginKind kind = PluginKind::instrument;
    juce::int64 seed = 1;
    // What repeats this run, named in each failure: the run's seed follows
    // from a base, so the base and the run's own test name.
    juce::String reproduce;
    int events = 1000;
    // Events between two checkpoints.
    int segmentEvents = 100;
    // The host automates from a thread of its own while the run goes on.
    bool automationThread = true;
    // The simulator sends parameter changes, wheels and dumps without pause
    // from a thread of its own.
    bool flood = false;
};

struct RandomRunSummary
{
    int events = 0;
    int checkpoints = 0;
    // Segments in which nothing replaced the edit buffer on one side only,
    // so that the plug-in's and the synthesizer's were compared byte for byte.
    int segmentsCompared = 0;
    int menus = 0;
    int fileDialogs = 0;
    int editorsOpened = 0;
    int transfersStarted = 0;
    int globalsPanelsOpened = 0;
    int failures = 0;
    double seconds = 0.0;

    juce::String describe() const;
};

// Runs one session; failures are reported through GoogleTest, each naming
// the seed and the event.
RandomRunSummary runRandomInteraction (const RandomRunOptions& options);

// VORLIX_RANDOM_EVENTS (events per run) and VORLIX_RANDOM_SEED (the seed of
// the first run; later runs of a suite add to it), or the fallbacks.
int randomEventsFromEnvironment (int fallback);
juce::int64 randomSeedFromEnvironment (juce::int64 fallback);
} // namespace vorlix::test
