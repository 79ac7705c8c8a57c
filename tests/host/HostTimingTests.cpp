// The built instrument in a raw VST2 host that plays at its own pace, with
// "Clock ON/OFF" on and the synthesizer simulator on the plug-in's ports:
// the host's notes reach the synthesizer at their own sample of the block,
// among the clock's ticks, and the clock goes on through time answers that
// leave out the position or the tempo, or give nothing usable for a block.
#include "ChoosePorts.h"
#include "SynthSimulator.h"
#include "core/MidiBackend.h"
#include "core/SettingsBlock.h"
#include "core/SettingsFile.h"
#include "host/RawVstHost.h"
#include "support/TestHome.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <gtest/gtest.h>
#include <iterator>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

namespace host_timing_tests
{
namespace
{
using namespace vorlix::test;
using Bytes = std::vector<juce::uint8>;

constexpr int timeoutMs = 20000;
constexpr int channels = 2;
constexpr double rate = 48000.0;
// Blocks of 4000 samples: at 120 BPM a tick every 1000 samples, on samples
// 0, 1000, 2000 and 3000 of each block; at 150 BPM every 800, five a block.
constexpr int blockSize = 4000;

const Bytes tick{0xf8}, stop{0xfc}, resume{0xfb};
Bytes songPosition (int sixteenths)
{
    return {0xf2, (juce::uint8) (sixteenths & 0x7f), (juce::uint8) (sixteenths >> 7)};
}

long ticksIn (const std::vector<Bytes>& messages)
{
    return (long)std::count (messages.begin(), messages.end(), tick);
}

std::vector<Bytes> withoutTicks (const std::vector<Bytes>& messages)
{
    std::vector<Bytes> others;
    std::copy_if (messages.begin(), messages.end(), std::back_inserter (others),
                  [] (const Bytes& m) { return m != tick; });
    return others;
}

// One note-on of the host's, at a sample of the block.
struct NoteOn
{
    NoteOn (int note, int sample)
    {
        event.type = kVstMidiType;
        event.byteSize = sizeof (VstMidiEvent);
        event.deltaFrames = sample;
        event.midiData[0] = (char)0x90;
        event.midiData[1] = (char)note;
        event.midiData[2] = (char)100;
        list()->numEvents = 1;
        list()->events[0] = reinterpret_cast<VstEvent*> (&event);
    }

    VstEvents* list() { return reinterpret_cast<VstEvents*> (storage); }

    VstMidiEvent event{};
    alignas (VstEvents) unsigned char storage[sizeof (VstEvents) + sizeof (VstEvent*)]{};
};

// The instrument, its transport stopped at 0 until a test plays. The host
// hands each playing block over once the ticks of the one before have
// reached the synthesizer, as a host in real time does.
class HostTiming : public ::testing::Test
{
protected:
    void SetUp() override
    {
        const auto socket = testHome().getChildFile ("timing.sock").getFullPathName();
        ASSERT_TRUE (bus.offerOn (socket));
        ::setenv (MidiBackend::socketVariable, socket.toRawUTF8(), 1);
        chooseSimulatorPorts();
        SettingsBlock settings;
        settings.setOption (SettingsBlock::midiClockOn, true);
        ASSERT_TRUE (syncSettingsFile (settings, 1));
        host = std::make_unique<RawVstHost> (pluginPath ("VorlixInstrument"));
        ASSERT_TRUE (host->isLoaded()) << host->loadError();

        time.sampleRate = rate;
        time.tempo = 120.0;
        time.flags = kVstPpqPosValid | kVstTempoValid;
        host->timeInfo = &time;
        host->dispatch (effSetSampleRate, 0, 0, nullptr, (float)rate);
        host->dispatch (effSetBlockSize, 0, blockSize);
        host->dispatch (effMainsChanged, 0, 1);
        host->dispatch (effStartProcess);
        // Stopped blocks until the clock's stop and song position 0 are
        // heard: the output is open and the clock runs.
        ASSERT_TRUE (pumpUntil (
            [this]
            {
                process();
                return sim.transportMessages().size() >= 2;
            },
            timeoutMs));
        ASSERT_EQ (sim.transportMessages(), (std::vector<Bytes>{stop, songPosition (0)}));
    }

    void TearDown() override
    {
        if (host != nullptr && host->isLoaded())
        {
            host->dispatch (effStopProcess);
            host->dispatch (effMainsChanged, 0, 0);
        }
        host.reset();
        ::unsetenv (MidiBackend::socketVariable);
    }

    void process (VstEvents* events = nullptr)
    {
        if (events != nullptr)
            host->dispatch (effProcessEvents, 0, 0, events);
        float* ins[channels] = {in[0].data(), in[1].data()};
        float* outs[channels] = {out[0].data(), out[1].data()};
        (*host)->processReplacing (host->get(), ins, outs, blockSize);
    }

    // A playing block: the host's position moves on by it (whatever its
    // answer said), and the block's ticks are waited for.
    void play (VstEvents* events = nullptr, int ticks = 0)
    {
        process (events);
        ppq += blockSize * bpm / 60.0 / rate;
        time.ppqPos = ppq;
        time.samplePos += blockSize;
        ticksSent += ticks;
        ASSERT_TRUE (pumpUntil ([this] { return ticksIn (sim.transportMessages()) >= ticksSent; }, timeoutMs))
            << ticksIn (sim.transportMessages()) << " of " << ticksSent << " ticks";
    }

    void startPlaying (double tempo)
    {
        bpm = tempo;
        time.tempo = tempo;
        time.flags |= kVstTransportPlaying | kVstTransportChanged;
    }

    VirtualMidiBus bus;
    SynthSimulator sim{bus};
    std::unique_ptr<RawVstHost> host;
    VstTimeInfo time{};
    double bpm = 120.0, ppq = 0.0;
    long ticksSent = 0;
    std::array<std::array<float, blockSize>, channels> in{}, out{};
};
} // namespace

// A note reaches the synthesizer after every tick placed before its sample
// in the same block: it is sent at its own sample, not at the block's start.
// (Not checked: that it comes before the ticks after it. The clock's ticks
// and the notes take the time their block started at from two readings of
// the clock, a little apart, so a busy machine may delay a note past a tick
// of its own block; it never sends one early.)
TEST_F (HostTiming, ThruNotesReachTheSynthesizerAtTheirSampleOfTheBlock)
{
    constexpr int ticksPerBlock = 4;
    const int samples[] = {1500, 2500, 3999, 500};
    startPlaying (120.0);
    ASSERT_NO_FATAL_FAILURE (play (nullptr, ticksPerBlock));
    for (size_t i = 0; i < std::size (samples); ++i)
    {
        NoteOn note (60 + (int)i, samples[i]);
        ASSERT_NO_FATAL_FAILURE (play (note.list(), ticksPerBlock));
        ASSERT_TRUE (pumpUntil ([&] { return sim.soundingNotes().size() == i + 1; }, timeoutMs));
    }

    const auto received = sim.receivedInOrder();
    for (size_t i = 0; i < std::size (samples); ++i)
    {
        SCOPED_TRACE ("a note on sample " + juce::String (samples[i]));
        const Bytes noteOn{0x90, (juce::uint8) (60 + i), 100};
        const auto at = std::find (received.begin(), received.end(), noteOn);
        ASSERT_NE (at, received.end());
        // The blocks before the note's, and its own ticks before its sample.
        const long ticksAhead = ticksPerBlock * (long)(i + 1) + (samples[i] + 999) / 1000;
        EXPECT_GE (ticksIn (std::vector<Bytes> (received.begin(), at)), ticksAhead);
    }
}

// Time answers a host gives while it plays at 150 BPM: without the position
// flag, without the tempo flag (after a stop that gave it), or none at all
// for two blocks (a null answer, or a sample rate of 0). The clock plays on
// by the samples and the last tempo; a block without an answer sends
// nothing, and the next one moves the synthesizer to where the host is.
struct Answer
{
    const char* name;
    VstInt32 flagsLeftOut;
    bool nullAnswer, zeroRate;
};

void PrintTo (const Answer& answer, std::ostream* os)
{
    *os << answer.name;
}

class HostTimeAnswers : public HostTiming, public ::testing::WithParamInterface<Answer>
{
};

TEST_P (HostTimeAnswers, TheClockPlaysOnThroughAnAnswerLackingAField)
{
    constexpr int ticksPerBlock = 5, blocks = 12, firstBad = 5, bad = 2;
    const auto& c = GetParam();
    const auto heardAtStart = sim.transportMessages().size();
    time.tempo = 150.0;
    process(); // the tempo known while stopped
    time.flags &= ~c.flagsLeftOut;
    startPlaying (150.0);
    const bool gap = c.nullAnswer || c.zeroRate;
    double resumedAt = 0.0;
    for (int block = 0; block < blocks; ++block)
    {
        const bool inGap = gap && block >= firstBad && block < firstBad + bad;
        host->timeInfo = inGap && c.nullAnswer ? nullptr : &time;
        time.sampleRate = inGap && c.zeroRate ? 0.0 : rate;
        if (gap && block == firstBad + bad)
            resumedAt = ppq;
        ASSERT_NO_FATAL_FAILURE (play (nullptr, inGap ? 0 : ticksPerBlock));
    }

    const auto all = sim.transportMessages();
    const std::vector<Bytes> heard (all.begin() + (std::ptrdiff_t)heardAtStart, all.end());
    std::vector<Bytes> expected{resume};
    if (gap)
        expected.insert (expected.end(), {stop, songPosition ((int)std::ceil (resumedAt * 4.0)), resume});
    EXPECT_EQ (withoutTicks (heard), expected);
    EXPECT_EQ (ticksIn (heard), (long)ticksPerBlock * (blocks - (gap ? bad : 0)));
}

INSTANTIATE_TEST_SUITE_P (Answers, HostTimeAnswers,
                          ::testing::Values (Answer{"WithoutPosition", kVstPpqPosValid, false, false},
                                             Answer{"WithoutTempo", kVstTempoValid, false, false},
                                             Answer{"NullForTwoBlocks", 0, true, false},
                                             Answer{"SampleRateZeroForTwoBlocks", 0, false, true}),
                          [] (const auto& info) { return std::string (info.param.name); });
} // namespace host_timing_tests
