// No note sticks, at the synthesizer or in the host, whatever the output
// dropped while it stalled; and what bypass, suspend, thru switched off, the
// instance's close and a lost output end is every note that may sound, not
// only what thru passed on.
#include "MidiTestSupport.h"
#include "ProcessorTestSupport.h"
#include "core/AudioThread.h"

#include <algorithm>
#include <condition_variable>
#include <functional>
#include <gtest/gtest.h>
#include <iostream>
#include <mutex>
#include <set>
#include <thread>

namespace stuck_note_tests
{
namespace
{
using vorlix::test::linkAndSimulatorQuiet;
using vorlix::test::linkTimeoutMs;
using vorlix::test::ManualClock;
using vorlix::test::pumpUntil;
using vorlix::test::SimulatorProcessor;
using vorlix::test::SynthSimulator;
using Key = std::pair<int, int>; // channel 1-16, note

constexpr int rate = 48000;
constexpr int channels = 2;
constexpr size_t hostMidiRoom = 8192;

// The notes one side holds: those whose last message was a note-on (its
// channel's all notes off or all sound off ends them too).
struct Keys
{
    std::set<Key> held;

    void follow (const juce::uint8* data, int size)
    {
        constexpr int noteOff = 0x80, noteOn = 0x90, controller = 0xb0, allSoundOff = 120, allNotesOff = 123;
        if (data == nullptr || size < 3 || data[0] < noteOff || data[0] >= 0xf0)
            return;
        const int group = data[0] & 0xf0, channel = (data[0] & 0x0f) + 1;
        if (group == noteOn && data[2] > 0)
            held.insert ({channel, data[1]});
        else if (group == noteOn || group == noteOff)
            held.erase ({channel, data[1]});
        else if (group == controller && (data[1] == allSoundOff || data[1] == allNotesOff))
            for (auto it = held.begin(); it != held.end();)
                it = it->first == channel ? held.erase (it) : std::next (it);
    }

    void follow (const juce::MidiMessage& m) { follow (m.getRawData(), m.getRawDataSize()); }
};

// The host's audio thread: runs what it is given there, one job at a time,
// and returns when it is done.
class HostAudioThread
{
public:
    HostAudioThread() : thread ([this] { loop(); }) {}

    ~HostAudioThread()
    {
        {
            std::lock_guard<std::mutex> guard (lock);
            quit = true;
        }
        signal.notify_all();
        thread.join();
    }

    void run (std::function<void()> job)
    {
        std::unique_lock<std::mutex> guard (lock);
        pending = std::move (job);
        signal.notify_all();
        signal.wait (guard, [this] { return !pending; });
    }

private:
    void loop()
    {
        std::unique_lock<std::mutex> guard (lock);
        for (;;)
        {
            signal.wait (guard, [this] { return quit || pending; });
            if (quit)
                return;
            guard.unlock();
            pending();
            guard.lock();
            pending = nullptr;
            signal.notify_all();
        }
    }

    std::mutex lock;
    std::condition_variable signal;
    std::function<void()> pending;
    bool quit = false;
    std::thread thread;
};

// An instance on the simulator, prepared as a host prepares it, with thru
// on in both directions, and the simulator hearing every channel; its
// blocks run on the host's audio thread.
struct ThruRig
{
    explicit ThruRig (MidiOutScheduler::Clock* clock = nullptr, int samples = 256)
        : s (PluginKind::instrument, clock), numSamples (samples)
    {
        s.sim.setGlobal (SynthSimulator::channelGlobal, 0);
        link().setThruHostToMidiOut (true);
        link().setThruMidiInToHost (true);
        s.processor->setRateAndBufferSizeDetails (rate, numSamples);
        s.processor->prepareToPlay (rate, numSamples);
        midi.ensureSize (hostMidiRoom);
        block(); // the host processes: its blocks see thru on
    }

    MidiCntrState& link() { return s.link(); }

    // One block (bypassed or not) with these events at the block's start;
    // what it hands to the host is followed in hostHears.
    void block (const std::vector<juce::MidiMessage>& events = {}, bool bypassed = false)
    {
        audio.run (
            [&]
            {
                juce::AudioBuffer<float> buffer (channels, numSamples);
                buffer.clear();
                midi.clear();
                for (const auto& m : events)
                    midi.addEvent (m, 0);
                if (bypassed)
                    s.processor->processBlockBypassed (buffer, midi);
                else
                    s.processor->processBlock (buffer, midi);
                for (const auto event : midi)
                    hostHears.follow (event.data, event.numBytes);
            });
    }

    bool nothingSounds()
    {
        return pumpUntil ([this] { return s.sim.soundingNotes().empty(); }, linkTimeoutMs);
    }

    SimulatorProcessor s;
    const int numSamples;
    juce::MidiBuffer midi;
    Keys hostHears;
    HostAudioThread audio;
};

const std::vector<Key> twoNotes{{1, 60}, {2, 100}};

std::vector<juce::MidiMessage> noteOns (const std::vector<Key>& keys)
{
    std::vector<juce::MidiMessage> ons;
    for (const auto& [channel, note] : keys)
        ons.push_back (juce::MidiMessage::noteOn (channel, note, (juce::uint8)100));
    return ons;
}

std::vector<juce::MidiMessage> noteOffs (const std::vector<Key>& keys)
{
    std::vector<juce::MidiMessage> offs;
    for (const auto& [channel, note] : keys)
        offs.push_back (juce::MidiMessage::noteOff (channel, note));
    return offs;
}

//==============================================================================
// Notes sound at the synthesizer, started through thru or by another of the
// instance's senders (the editor's keyboard); each way of ending what thru
// holds ends them all.
TEST (StuckNotes, WhatEndsHeldNotesEndsEveryNoteThatMaySound)
{
    struct Start
    {
        const char* name;
        std::function<void (ThruRig&)> play;
    };
    const Start starts[] = {
        {"thru", [] (ThruRig& rig) { rig.block (noteOns (twoNotes)); }},
        {"another sender",
         [] (ThruRig& rig)
         {
             std::thread (
                 [&rig]
                 {
                     for (const auto& [channel, note] : twoNotes)
                         rig.link().sendNoteOn (channel, note, 100);
                 })
                 .join();
         }},
    };
    struct End
    {
        const char* name;
        std::function<void (ThruRig&)> end;
    };
    const End ends[] = {
        {"bypass", [] (ThruRig& rig) { rig.block ({}, true); }},
        {"suspend", [] (ThruRig& rig) { rig.s.processor->releaseResources(); }},
        {"thru switched off",
         [] (ThruRig& rig)
         {
             rig.link().setThruHostToMidiOut (false);
             rig.block();
         }},
        {"close",
         [] (ThruRig& rig)
         {
             rig.s.events.reset();
             rig.s.processor.reset();
         }},
    };
    for (const auto& start : starts)
    {
        for (const auto& end : ends)
        {
            SCOPED_TRACE (juce::String (start.name) + ", " + end.name);
            ThruRig rig;
            start.play (rig);
            ASSERT_TRUE (
                pumpUntil ([&] { return rig.s.sim.soundingNotes().size() == twoNotes.size(); }, linkTimeoutMs));
            end.end (rig);
            EXPECT_TRUE (rig.nothingSounds());
        }
    }
}

// Thru notes sound when the output is lost. Whatever comes meanwhile (the
// host's note-offs, a bypass, a suspend, thru switched off, or nothing), the
// next output (the same device, plugged in again) hears them end.
TEST (StuckNotes, ThruNotesHeldWhileTheOutputIsLostEndAtTheNextOutput)
{
    struct Case
    {
        const char* name;
        std::function<void (ThruRig&)> meanwhile;
    };
    const Case cases[] = {
        {"nothing", [] (ThruRig&) {}},
        {"the host's note-offs", [] (ThruRig& rig) { rig.block (noteOffs (twoNotes)); }},
        {"bypass", [] (ThruRig& rig) { rig.block ({}, true); }},
        {"suspend", [] (ThruRig& rig) { rig.s.processor->releaseResources(); }},
        {"thru switched off",
         [] (ThruRig& rig)
         {
             rig.link().setThruHostToMidiOut (false);
             rig.block();
         }},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        ThruRig rig;
        auto& ports = *rig.link().midiPorts;
        rig.block (noteOns (twoNotes));
        ASSERT_TRUE (pumpUntil ([&] { return rig.s.sim.soundingNotes().size() == twoNotes.size(); }, linkTimeoutMs));

        const int output = ports.openOutputNumber();
        ports.closePort (false, output);
        ASSERT_FALSE (ports.outputOpen().load());
        c.meanwhile (rig);
        rig.block();
        ASSERT_TRUE (ports.openMidiPort (false, output, nullptr));
        EXPECT_TRUE (rig.nothingSounds());
    }
}

// A hold pedal pressed through thru when the output is lost, and released
// by the host meanwhile: the next output hears it released.
TEST (StuckNotes, APedalReleasedWhileTheOutputIsLostIsReleasedOnTheNextOutput)
{
    for (const int pedal : {64, 66, 69})
    {
        SCOPED_TRACE (pedal);
        ThruRig rig;
        auto& ports = *rig.link().midiPorts;
        const auto heard = [&] (int value)
        {
            const SynthSimulator::Bytes m{0xb1, (juce::uint8)pedal, (juce::uint8)value};
            return pumpUntil (
                [&]
                {
                    const auto messages = rig.s.sim.channelMessages();
                    return std::find (messages.begin(), messages.end(), m) != messages.end();
                },
                linkTimeoutMs);
        };
        rig.block ({juce::MidiMessage::controllerEvent (2, pedal, 127)});
        ASSERT_TRUE (heard (127));

        const int output = ports.openOutputNumber();
        ports.closePort (false, output);
        rig.block ({juce::MidiMessage::controllerEvent (2, pedal, 0)});
        ASSERT_TRUE (ports.openMidiPort (false, output, nullptr));
        EXPECT_TRUE (heard (0));
    }
}

//==============================================================================
// The random sessions: the host plays notes through thru on two channels and
// automates parameters between its blocks, the synthesizer plays notes to
// the host, and now and then the synthesizer stops reading for a while (its
// output waits, the blocks go on, the ring fills and drops). The port
// layer's clock moves with the blocks, so a stall of seconds costs none.

// Moved by the test, one block's length a block; the sending thread reads it
// again each millisecond of real time.
class BlockClock : public ManualClock
{
public:
    double longestSleepMs() const override { return 1.0; }
};

struct Traffic
{
    int hostNotes = 0; // a block, toggled on hostChannels channels
    int hostChannels = 2;
    int synthNotes = 0; // a block, the synthesizer's, toggled on two channels
    int automation = 0; // host parameter changes between two blocks
};

struct Figures
{
    int stalls = 0;
    juce::uint64 dropped = 0; // what the blocks' messages lost to the full output
    int soundingReleased = 0; // keys the host had released still sounding at the synthesizer, after the stalls
    int heardReleased = 0;    // keys the synthesizer had released still held in the host, after the stalls
    int soundingAfterBypass = 0;
    int heardAfterBypass = 0;
};

class Session
{
public:
    explicit Session (juce::int64 seed)
        : random (seed), rig (&clock, blockSizes[(size_t)(seed % (juce::int64)blockSizes.size())])
    {
        juce::Array<int> offsets;
        for (int code = 0; code < TimingOffsets::maxTimingOffsets; ++code)
            offsets.add (random.nextInt (maxOffsetMs + 1));
        rig.link().timing().setTimingOffsets (offsets);
    }

    // The whole session on the host's audio thread; the test's thread runs
    // the message loop meanwhile.
    Figures run (int stalls)
    {
        std::atomic<bool> done{false};
        std::thread host (
            [&]
            {
                runStalls (stalls);
                done = true;
            });
        while (!done.load())
        {
            rig.s.events->take();
            pumpUntil ([&] { return done.load(); }, 10);
        }
        host.join();
        figures.dropped = rig.link().midiPorts->getScheduler().droppedOnAudioThread();
        return figures;
    }

    int blockSize() const { return rig.numSamples; }

private:
    static constexpr std::array<int, 3> blockSizes{128, 256, 512};
    static constexpr int maxOffsetMs = 20;
    static constexpr int firstNote = 36, notesPlayed = 60; // across note 63 and 64
    static constexpr double flowingMs = 200.0, recoveringMs = 1000.0;
    static constexpr int settleMs = 120000; // of real time; a sanitizer build on a busy machine takes seconds

    double blockMs() const { return rig.numSamples * 1000.0 / rate; }

    Key someKey (int channels = 2) { return {1 + random.nextInt (channels), firstNote + random.nextInt (notesPlayed)}; }

    // One block: the host's notes (each a note-on, or the note-off of a
    // note it holds, some as a note-on of velocity 0) at random places in
    // the block, the synthesizer's notes, then the host's automation.
    int block (const Traffic& t, bool bypassed = false)
    {
        auto& p = *rig.s.processor;
        auto& midi = rig.midi;
        midi.clear();
        std::vector<int> places;
        for (int i = 0; i < t.hostNotes; ++i)
            places.push_back (random.nextInt (rig.numSamples));
        std::sort (places.begin(), places.end());
        for (const auto place : places)
        {
            const auto [channel, note] = someKey (t.hostChannels);
            const auto m = !hostPlays.held.count ({channel, note})
                               ? juce::MidiMessage::noteOn (channel, note, (juce::uint8) (1 + random.nextInt (127)))
                           : random.nextBool() ? juce::MidiMessage::noteOff (channel, note)
                                               : juce::MidiMessage::noteOn (channel, note, (juce::uint8)0);
            hostPlays.follow (m);
            midi.addEvent (m, place);
        }
        for (int i = 0; i < t.synthNotes; ++i)
        {
            const auto key = someKey();
            if (synthPlays.held.erase (key) != 0)
            {
                rig.s.sim.sendNoteOff (key.first, key.second);
            }
            else
            {
                synthPlays.held.insert (key);
                rig.s.sim.sendNoteOn (key.first, key.second, 1 + random.nextInt (127));
            }
        }
        juce::AudioBuffer<float> buffer (channels, rig.numSamples);
        buffer.clear();
        if (bypassed)
            p.processBlockBypassed (buffer, midi);
        else
            p.processBlock (buffer, midi);
        for (const auto event : midi)
            rig.hostHears.follow (event.data, event.numBytes);
        clock.advance (blockMs());
        // Between blocks, on this thread, as hosts send it.
        constexpr int hostVolume = 2, firstPanelParameter = 6;
        for (int i = 0; i < t.automation; ++i)
        {
            const int h = random.nextInt (8) == 0
                              ? hostVolume
                              : firstPanelParameter +
                                    random.nextInt (VorlixAudioProcessor::numHostParameters - firstPanelParameter);
            p.setParameter (h, random.nextFloat());
        }
        return midi.getNumEvents();
    }

    // Blocks for ms of the port layer's time. Paced: each a millisecond of
    // real time after the last, as a host keeps its pace while the output
    // works through what waits; else as fast as they run (the output waits
    // anyway).
    void blocksFor (double ms, const Traffic& t, bool paced)
    {
        for (double passed = 0.0; passed < ms; passed += blockMs())
        {
            block (t);
            if (paced)
                std::this_thread::sleep_for (std::chrono::milliseconds (1));
        }
    }

    // Paced blocks without traffic until nothing is on its way to either
    // side and a block has handed the host nothing.
    bool settle (bool bypassed)
    {
        const auto end = juce::Time::getMillisecondCounter() + (juce::uint32)settleMs;
        while (juce::Time::getMillisecondCounter() < end)
        {
            const bool quiet = linkAndSimulatorQuiet (rig.link(), rig.s.sim, rig.s.bus);
            if (block ({}, bypassed) == 0 && quiet)
                return true;
            std::this_thread::sleep_for (std::chrono::milliseconds (1));
        }
        return false;
    }

    void runStalls (int stalls)
    {
        for (int stall = 0; stall < stalls; ++stall)
        {
            Traffic t;
            t.hostNotes = 1 + random.nextInt (8);
            t.synthNotes = random.nextInt (4);
            t.automation = random.nextInt (41);
            const double stallMs = 500.0 + random.nextInt (4501);
            blocksFor (flowingMs, t, true);
            {
                rig.s.sim.stopReading();
                const struct Resume
                {
                    SynthSimulator& sim;
                    ~Resume() { sim.resumeReading(); }
                } resume{rig.s.sim};
                blocksFor (stallMs, t, false);
            }
            // The host plays on, on its first channel only: a note of the
            // other that the stall left sounding keeps sounding.
            auto recovering = t;
            recovering.hostChannels = 1;
            blocksFor (recoveringMs, recovering, true);
            EXPECT_TRUE (settle (false)) << "stall " << stall;
            for (const auto& key : rig.s.sim.soundingNotes())
                figures.soundingReleased += hostPlays.held.count (key) == 0 ? 1 : 0;
            for (const auto& key : rig.hostHears.held)
                figures.heardReleased += synthPlays.held.count (key) == 0 ? 1 : 0;
            ++figures.stalls;
        }
        block ({}, true);
        EXPECT_TRUE (settle (true)) << "bypassed";
        figures.soundingAfterBypass = (int)rig.s.sim.soundingNotes().size();
        figures.heardAfterBypass = (int)rig.hostHears.held.size();
    }

    juce::Random random;
    BlockClock clock;
    ThruRig rig;
    Keys hostPlays, synthPlays;
    Figures figures;
};

// After each stall has settled, no key sounds at the synthesizer that the
// host has released, and the host holds no key the synthesizer released;
// after a bypass nothing sounds on either side.
TEST (StuckNotes, NoReleasedKeySoundsAfterAStallAndNothingAfterBypass)
{
    constexpr int stallsPerSession = 3;
    juce::uint64 dropped = 0;
    for (const juce::int64 seed : {7201, 7202, 7203, 7204, 7205, 7206})
    {
        SCOPED_TRACE ("seed " + juce::String (seed));
        Session session (seed);
        const auto f = session.run (stallsPerSession);
        std::cout << "seed " << seed << ", blocks of " << session.blockSize() << ": " << f.stalls << " stalls, "
                  << f.dropped << " messages dropped; released but sounding at the synthesizer " << f.soundingReleased
                  << ", in the host " << f.heardReleased << "; after bypass " << f.soundingAfterBypass << " and "
                  << f.heardAfterBypass << std::endl;
        EXPECT_EQ (f.soundingReleased, 0);
        EXPECT_EQ (f.heardReleased, 0);
        EXPECT_EQ (f.soundingAfterBypass, 0);
        EXPECT_EQ (f.heardAfterBypass, 0);
        dropped += f.dropped;
    }
    EXPECT_GT (dropped, 0u) << "no stall filled the output";
}
} // namespace
} // namespace stuck_note_tests
