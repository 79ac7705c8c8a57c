// The instrument's MIDI clock as a host drives it and as the synthesizer
// receives it: each block's clock from that block's own transport, whatever
// the host's block lengths; ticks on the exact sample of their position over
// a whole song, in step with the thru notes of the same beat; continue,
// loop stop and song position where a sequencer needs them; and the stop
// that ends the clock behind every tick still waiting out the timing offset.
#include "MidiTestSupport.h"
#include "ProcessorTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <mutex>
#include <ostream>
#include <vector>

namespace processor_clock_tests
{
namespace
{
using vorlix::test::choosePorts;
using vorlix::test::ManualClock;
using Bytes = std::vector<juce::uint8>;

constexpr int channels = 2;
constexpr size_t hostMidiRoom = 8192;
constexpr double msPerSecond = 1000.0;
constexpr int ticksPerQuarterNote = 24;

const Bytes tick { 0xf8 }, stop { 0xfc }, resume { 0xfb };
Bytes songPosition (int sixteenths) { return { 0xf2, (juce::uint8) (sixteenths & 0x7f), (juce::uint8) (sixteenths >> 7) }; }
bool isSongPosition (const Bytes& m) { return m.size() == 3 && m[0] == 0xf2; }
bool isTransport (const Bytes& m) { return m == tick || m == stop || m == resume || m == Bytes { 0xfa } || isSongPosition (m); }

// The transport as a host reports it for the block it is about to process:
// its position follows a sample counter from the last relocation or tempo
// change, so it is the block's own, to the sample.
class HostTransport : public juce::AudioPlayHead
{
public:
    explicit HostTransport (double rate) : sampleRate (rate) {}

    juce::Optional<PositionInfo> getPosition() const override
    {
        PositionInfo info;
        info.setBpm (bpm);
        info.setPpqPosition (ppq());
        info.setIsPlaying (playing);
        info.setIsLooping (looping);
        info.setLoopPoints (LoopPoints { loopStart, loopEnd });
        return info;
    }

    double ppq() const { return anchor + (double) since * bpm / 60.0 / sampleRate; }
    void locate (double position)
    {
        anchor = position;
        since = 0;
    }
    void setTempo (double newBpm)
    {
        locate (ppq());
        bpm = newBpm;
    }
    void loop (double start, double end)
    {
        looping = true;
        loopStart = start;
        loopEnd = end;
    }
    // Samples from the current position to the loop end (rounded up).
    juce::int64 samplesToLoopEnd() const
    {
        return (juce::int64) std::ceil ((loopEnd - anchor) * 60.0 * sampleRate / bpm) - since;
    }
    // After a block of n samples: on by n, and back to the loop start when
    // the block reached the loop end (a host splits its block there).
    void advance (int n)
    {
        if (! playing)
            return;
        const bool insideLoop = looping && ppq() < loopEnd;
        since += n;
        if (insideLoop && samplesToLoopEnd() <= 0)
            locate (loopStart);
    }

    const double sampleRate;
    double bpm = 120.0;
    bool playing = false;

private:
    double anchor = 0.0;
    juce::int64 since = 0;
    bool looping = false;
    double loopStart = 0.0, loopEnd = 0.0;
};

// An instrument with Clock ON whose output records every message with the
// time it left, on a clock the test moves: the host's audio thread is the
// test's own, and the clock reads each block's start while the block runs,
// so a message at sample p of a block is due at the block's start + the
// timing offset + p. After each block what is due by its start is sent.
struct ClockRig
{
    ClockRig (double rate, int offsetMs = 0) : transport (rate), sampleRate (rate)
    {
        bus.addInputDevice ("CLK In");
        bus.addOutputDevice ("CLK Out", [this] (const juce::uint8* data, int size)
        {
            const std::lock_guard<std::mutex> guard (lock);
            heard.emplace_back (clock.nowMs(), Bytes (data, data + size));
        });
        choosePorts ("CLK In", "CLK Out");
        processor = std::make_unique<VorlixAudioProcessor> (PluginKind::instrument, bus.createBackend(), clock);
        link().midiClockOn = true;
        juce::Array<int> offsets;
        for (int code = 0; code < MidiCntrState::maxTimingOffsets; ++code)
            offsets.add (offsetMs);
        link().setTimingOffsets (MidiCntrState::userLatencyMode, offsets);
        processor->setPlayHead (&transport);
        prepare();
        midi.ensureSize (hostMidiRoom);
        start = clock.nowMs();
    }

    ~ClockRig()
    {
        // Stopped in a block of its own: the instance owes no stop at its end.
        transport.playing = false;
        block (64);
        processor->setPlayHead (nullptr);
        processor.reset();
    }

    MidiCntrState& link() { return processor->synthLink; }
    MidiOutScheduler& scheduler() { return link().midiPorts->getScheduler(); }

    void prepare()
    {
        processor->setRateAndBufferSizeDetails (sampleRate, maxBlock);
        processor->prepareToPlay (sampleRate, maxBlock);
    }

    double msAt (juce::int64 sample) const { return start + (double) sample * msPerSecond / sampleRate; }
    double blockStartMs() const { return msAt (played); }

    // One block of n samples with these host events (message, position).
    void block (int n, const std::vector<std::pair<juce::MidiMessage, int>>& events = {}, bool bypassed = false)
    {
        clock.set (blockStartMs());
        juce::AudioBuffer<float> audio (channels, n);
        audio.clear();
        midi.clear();
        for (const auto& [m, position] : events)
            midi.addEvent (m, position);
        if (bypassed)
            processor->processBlockBypassed (audio, midi);
        else
            processor->processBlock (audio, midi);
        played += n;
        transport.advance (n);
        scheduler().runOnce();
    }

    // Blocks covering n samples, their lengths from next (cut at the loop
    // end while the host loops).
    void play (juce::int64 samples, const std::function<int()>& next)
    {
        while (samples > 0)
        {
            auto n = std::min ((juce::int64) next(), samples);
            const auto toLoopEnd = transport.samplesToLoopEnd();
            if (transport.playing && toLoopEnd > 0)
                n = std::min (n, toLoopEnd);
            block ((int) n);
            samples -= n;
        }
    }

    // Whatever is due by then leaves.
    void sendDueBy (double ms)
    {
        clock.set (ms);
        scheduler().runOnce();
    }

    std::vector<std::pair<double, Bytes>> transportHeard()
    {
        const std::lock_guard<std::mutex> guard (lock);
        std::vector<std::pair<double, Bytes>> found;
        for (const auto& entry : heard)
            if (isTransport (entry.second))
                found.push_back (entry);
        return found;
    }

    std::vector<Bytes> transportMessages()
    {
        std::vector<Bytes> messages;
        for (const auto& entry : transportHeard())
            messages.push_back (entry.second);
        return messages;
    }

    bool heardMessage (const Bytes& m)
    {
        const std::lock_guard<std::mutex> guard (lock);
        return std::any_of (heard.begin(), heard.end(), [&m] (const auto& entry) { return entry.second == m; });
    }

    static constexpr int maxBlock = 4096;
    ManualClock clock;
    VirtualMidiBus bus;
    HostTransport transport;
    const double sampleRate;
    std::unique_ptr<VorlixAudioProcessor> processor;
    juce::MidiBuffer midi;
    double start = 0.0;
    juce::int64 played = 0;
    std::mutex lock;
    std::vector<std::pair<double, Bytes>> heard;
};

long count (const std::vector<Bytes>& messages, const Bytes& m)
{
    return (long) std::count (messages.begin(), messages.end(), m);
}

long songPositions (const std::vector<Bytes>& messages)
{
    return (long) std::count_if (messages.begin(), messages.end(), isSongPosition);
}

// Block lengths a host uses.
std::function<int()> cycle (std::vector<int> lengths)
{
    return [lengths, i = (size_t) 0]() mutable { return lengths[i++ % lengths.size()]; };
}

std::function<int()> randomLengths (juce::int64 seed)
{
    return [random = juce::Random (seed)]() mutable { return 1 + random.nextInt (ClockRig::maxBlock); };
}

//==============================================================================
// A host that plays straight through, whatever lengths its blocks have (it
// splits them at automation points, catches up after a hiccup, or always
// varies them): the synthesizer is never stopped or moved, and gets every
// tick of the song.
TEST (ProcessorClock, AHostPlayingStraightThroughNeverStopsTheSynthesizerWhateverItsBlocks)
{
    constexpr double rate = 48000.0;
    constexpr juce::int64 fourSeconds = 4 * 48000;
    constexpr juce::int64 samplesPerTick = 1000; // 120 BPM
    struct Case
    {
        const char* name;
        std::function<int()> lengths;
    };
    const Case cases[] = {
        { "blocks of 512", cycle ({ 512 }) },
        { "blocks of 480, 512, 544", cycle ({ 480, 512, 544 }) },
        { "blocks of 512 and 128", cycle ({ 512, 128 }) },
        { "blocks of 1 to 4096 samples at random", randomLengths (61) },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        ClockRig rig (rate);
        rig.transport.playing = true;
        rig.play (fourSeconds, c.lengths);
        rig.sendDueBy (rig.blockStartMs() + 1000.0);

        const auto heard = rig.transportMessages();
        EXPECT_EQ (count (heard, stop), 0);
        EXPECT_LE (count (heard, resume), 1);
        EXPECT_LE (songPositions (heard), 1);
        EXPECT_NEAR ((double) count (heard, tick), (double) (fourSeconds / samplesPerTick), 1.0);
        EXPECT_EQ (rig.scheduler().droppedOnAudioThread(), 0u);
    }
}

// Over a whole song at the usual rates and tempos, where a tick is no whole
// number of samples: the synthesizer counts exactly the ticks of the
// quarter notes the host played, never falling behind or running ahead.
TEST (ProcessorClock, TicksOverThreeThousandBeatsMatchTheQuarterNotesPlayed)
{
    constexpr double beats = 3000.0;
    const double rates[] = { 44100.0, 48000.0, 88200.0, 96000.0 };
    const double tempos[] = { 120.0, 133.33, 174.0 };

    for (const auto rate : rates)
    {
        for (const auto bpm : tempos)
        {
            SCOPED_TRACE (juce::String (bpm) + " BPM at " + juce::String (rate) + " Hz");
            ClockRig rig (rate);
            rig.transport.bpm = bpm;
            rig.transport.playing = true;
            const auto samples = (juce::int64) std::ceil (beats * 60.0 / bpm * rate);
            rig.play (samples, cycle ({ ClockRig::maxBlock, ClockRig::maxBlock - 7 }));
            rig.sendDueBy (rig.blockStartMs() + 1000.0);

            const auto heard = rig.transportMessages();
            EXPECT_NEAR ((double) count (heard, tick), beats * ticksPerQuarterNote, 1.0);
            EXPECT_EQ (count (heard, stop), 0);
            EXPECT_EQ (rig.scheduler().droppedOnAudioThread(), 0u);
        }
    }
}

//==============================================================================
// The blocks up to the one holding sample `at`, with a thru note on that
// sample; then, half a sample before and after the note's due time, what
// the synthesizer has received: the tick numbered tickNumber must come with
// the note, not a block or a few samples after it.
void expectTickWithNoteOn (ClockRig& rig, juce::int64 at, int tickNumber, const std::function<int()>& lengths)
{
    constexpr int noteBlock = 128, inBlock = 37;
    rig.link().thruHostToMidiOut = true;
    rig.play (at - inBlock - rig.played, lengths);
    const auto note = juce::MidiMessage::noteOn (1, 60, (juce::uint8) 100);
    const double noteDue = rig.blockStartMs() + rig.link().currentTimingOffset() + inBlock * msPerSecond / rig.sampleRate;
    rig.block (noteBlock, { { note, inBlock } });
    const Bytes noteBytes (note.getRawData(), note.getRawData() + note.getRawDataSize());
    const double halfSampleMs = 0.5 * msPerSecond / rig.sampleRate;

    rig.sendDueBy (noteDue - halfSampleMs);
    EXPECT_FALSE (rig.heardMessage (noteBytes));
    EXPECT_EQ (count (rig.transportMessages(), tick), tickNumber) << "ticks before the beat's";

    rig.sendDueBy (noteDue + halfSampleMs);
    EXPECT_TRUE (rig.heardMessage (noteBytes));
    EXPECT_EQ (count (rig.transportMessages(), tick), tickNumber + 1) << "the beat's tick with the note";
}

TEST (ProcessorClock, TheBeatsTickLeavesWithAThruNotePlacedOnThatBeat)
{
    struct Case
    {
        double rate, bpm;
        int block, offsetMs, beat;
    };
    const Case cases[] = {
        { 48000.0, 120.0, 512, 0, 1 },       // one block late before
        { 48000.0, 120.0, 4096, 150, 3 },    // the offset delays both alike
        { 44100.0, 120.0, 1024, 0, 100 },    // 918.75 samples a tick
        { 96000.0, 174.0, 480, 20, 37 },     // 1379.31 samples a tick
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.bpm) + " BPM at " + juce::String (c.rate) + " Hz, blocks of "
                      + juce::String (c.block) + ", beat " + juce::String (c.beat));
        ClockRig rig (c.rate, c.offsetMs);
        rig.transport.bpm = c.bpm;
        rig.transport.playing = true;
        // The beat's first sample.
        const auto beatSample = (juce::int64) std::ceil (c.beat * 60.0 / c.bpm * c.rate - 1.0e-6);
        expectTickWithNoteOn (rig, beatSample, c.beat * ticksPerQuarterNote, cycle ({ c.block }));
    }
}

//==============================================================================
// Started between two sixteenths: the synthesizer is told the next one and
// continued on its first tick, just before it (after the continue, a
// synthesizer plays the song position on the next tick it receives).
TEST (ProcessorClock, AContinueLeavesJustBeforeTheTickOfItsSixteenth)
{
    struct Case
    {
        int block;
        double rate, bpm, startAt;
        int ticksBefore; // the song's ticks from the start to its sixteenth
    };
    const Case cases[] = {
        { 64, 48000.0, 120.0, 1.3, 4 },      // ticks 32-35, then 36 at 1.5
        { 256, 44100.0, 133.33, 2.1, 3 },    // ticks 51-53, then 54 at 2.25
        { 1000, 96000.0, 174.0, 7.9, 2 },    // ticks 190, 191, then 192 at 8.0
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE ("blocks of " + juce::String (c.block));
        ClockRig rig (c.rate);
        rig.transport.bpm = c.bpm;
        rig.transport.locate (c.startAt);
        rig.play (3 * c.block, cycle ({ c.block }));
        rig.transport.playing = true;
        rig.play ((juce::int64) (c.rate / 2), cycle ({ c.block }));
        rig.sendDueBy (rig.blockStartMs() + 1000.0);

        const auto heard = rig.transportMessages();
        ASSERT_EQ (count (heard, resume), 1);
        const auto continued = std::find (heard.begin(), heard.end(), resume);
        const auto sixteenth = (int) std::ceil (c.startAt * 4.0);
        EXPECT_EQ (std::vector<Bytes> (heard.begin(), heard.begin() + 2), (std::vector<Bytes> { stop, songPosition (sixteenth) }));
        EXPECT_EQ (std::count (heard.begin(), continued, tick), c.ticksBefore);
        ASSERT_NE (continued + 1, heard.end());
        EXPECT_EQ (*(continued + 1), tick) << "the sixteenth's tick follows the continue";
    }
}

//==============================================================================
// A host that loops over four beats with uneven blocks, cut at the loop
// end: on each pass one stop a tick ahead of the loop end, then the loop
// start's song position and a continue with its first tick, and every tick
// of the pass in between.
TEST (ProcessorClock, ALoopWithUnevenBlocksStopsOnceAPassAndContinuesAtItsStart)
{
    constexpr double rate = 48000.0;
    constexpr int passes = 3;
    constexpr juce::int64 samplesPerPass = 4 * 24000; // 4.0 to 8.0 at 120 BPM
    ClockRig rig (rate);
    rig.transport.locate (4.0);
    rig.transport.loop (4.0, 8.0);
    rig.block (512);
    rig.transport.playing = true;
    rig.play (passes * samplesPerPass + 100, cycle ({ 480, 512, 544, 97, 4000 }));
    rig.sendDueBy (rig.blockStartMs() + 1000.0);

    // Stopped at 4.0; then, pass by pass: continue, the pass's 95 ticks
    // before its last, the stop with that tick, the loop start again.
    std::vector<Bytes> expected { stop, songPosition (16) };
    for (int pass = 0; pass < passes; ++pass)
    {
        expected.push_back (resume);
        expected.insert (expected.end(), 95, tick);
        expected.insert (expected.end(), { stop, tick, songPosition (16) });
    }
    expected.insert (expected.end(), { resume, tick });
    EXPECT_EQ (rig.transportMessages(), expected);
}

//==============================================================================
// The host's tempo moves every block, 90 to 180 BPM over 64 beats, blocks
// of uneven length: the synthesizer follows without a stop and counts the
// beats' ticks, and a beat's tick late in the ramp falls on its sample.
TEST (ProcessorClock, ATempoRampMovesTheTickSpacingWithoutAJump)
{
    constexpr double rate = 48000.0;
    constexpr double beats = 64.0, from = 90.0, to = 180.0;
    ClockRig rig (rate);
    rig.transport.bpm = from;
    rig.transport.playing = true;
    auto lengths = cycle ({ 480, 512, 544, 128 });
    int beat = 0;
    while (rig.transport.ppq() < beats)
    {
        rig.transport.setTempo (from + (to - from) * rig.transport.ppq() / beats);
        rig.block (lengths());
        beat = (int) std::floor (rig.transport.ppq());
    }
    // A beat at the top tempo, which stands from here: its first sample.
    const int target = beat + 2;
    const auto samplesToTarget = (juce::int64) std::ceil ((target - rig.transport.ppq()) * 60.0 / rig.transport.bpm * rate - 1.0e-6);
    expectTickWithNoteOn (rig, rig.played + samplesToTarget, target * ticksPerQuarterNote, cycle ({ 333 }));

    const auto heard = rig.transportMessages();
    EXPECT_EQ (count (heard, stop), 0);
    EXPECT_LE (count (heard, resume), 1);
    EXPECT_LE (songPositions (heard), 1);
}

//==============================================================================
// The host bypasses the instance, suspends it, or the musician switches
// "Clock ON/OFF" off while the synthesizer runs with a 150 ms offset: the
// ticks already handed over still wait out the offset, and the stop comes
// after the last of them, delayed as they are; none is lost, none follows
// it. When the clock runs again the synthesizer is told the position and
// continued, without a second stop.
TEST (ProcessorClock, TheStopThatEndsTheClockLeavesAfterEveryTickHandedOver)
{
    constexpr double rate = 48000.0;
    constexpr int offsetMs = 150, block = 512, runningBlocks = 40;
    struct Case
    {
        const char* name;
        std::function<void (ClockRig&)> end, resumeClock;
    };
    const Case cases[] = {
        { "host bypass",
          [] (ClockRig& rig) { rig.block (block, {}, true); },
          [] (ClockRig&) {} },
        { "suspended",
          [] (ClockRig& rig)
          {
              rig.clock.set (rig.blockStartMs());
              rig.processor->releaseResources();
          },
          [] (ClockRig& rig) { rig.prepare(); } },
        { "clock switched off",
          [] (ClockRig& rig)
          {
              rig.link().midiClockOn = false;
              rig.block (block);
          },
          [] (ClockRig& rig) { rig.link().midiClockOn = true; } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        ClockRig rig (rate, offsetMs);
        rig.transport.playing = true;
        rig.play (runningBlocks * block, cycle ({ block }));
        const double endedAt = rig.blockStartMs();
        c.end (rig);
        rig.sendDueBy (endedAt + offsetMs + 100.0);

        const auto heard = rig.transportHeard();
        ASSERT_FALSE (heard.empty());
        EXPECT_EQ (heard.back().second, stop) << "nothing after the stop";
        EXPECT_EQ (std::count_if (heard.begin(), heard.end(), [] (const auto& e) { return e.second == stop; }), 1);
        EXPECT_GE (heard.back().first, endedAt + offsetMs) << "the stop waits out the offset";
        const auto ticks = std::count_if (heard.begin(), heard.end(), [] (const auto& e) { return e.second == tick; });
        EXPECT_NEAR ((double) ticks, std::ceil (runningBlocks * block / 1000.0), 1.0) << "every tick handed over arrived";

        // The host plays on: the synthesizer is told where and continued.
        const auto before = heard.size();
        c.resumeClock (rig);
        rig.play ((juce::int64) rate, cycle ({ block }));
        rig.sendDueBy (rig.blockStartMs() + offsetMs + 100.0);
        const auto all = rig.transportMessages();
        const std::vector<Bytes> after (all.begin() + (std::ptrdiff_t) before, all.end());
        ASSERT_FALSE (after.empty());
        EXPECT_TRUE (isSongPosition (after.front()));
        EXPECT_EQ (count (after, resume), 1) << "continued";
        EXPECT_EQ (count (after, stop), 0) << "no second stop";
    }
}
}
} // namespace processor_clock_tests
