// The instrument's MIDI clock as a host drives it and as the synthesizer
// receives it: each block's clock from that block's own transport, whatever
// the host's block lengths; ticks on the exact sample of their position over
// a whole song, in step with the thru notes of the same beat; continue,
// loop stop and song position where a sequencer needs them; and the stop
// that ends the clock behind every tick still waiting out the timing offset.
#include "MidiTestSupport.h"
#include "ProcessorTestSupport.h"

#include <algorithm>
#include <cmath>
#include <functional>
#include <gtest/gtest.h>
#include <iterator>
#include <limits>
#include <map>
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

const Bytes tick{0xf8}, stop{0xfc}, resume{0xfb};
Bytes songPosition (int sixteenths)
{
    return {0xf2, (juce::uint8) (sixteenths & 0x7f), (juce::uint8) (sixteenths >> 7)};
}
bool isSongPosition (const Bytes& m)
{
    return m.size() == 3 && m[0] == 0xf2;
}
bool isTransport (const Bytes& m)
{
    return m == tick || m == stop || m == resume || m == Bytes{0xfa} || isSongPosition (m);
}

// The transport as a host reports it for the block it is about to process:
// its position follows a sample counter from the last relocation or tempo
// change, so it is the block's own, to the sample. A host may leave out the
// position or the tempo, or give no answer at all.
class HostTransport : public juce::AudioPlayHead
{
public:
    explicit HostTransport (double rate) : sampleRate (rate) {}

    juce::Optional<PositionInfo> getPosition() const override
    {
        if (!answers)
            return {};
        PositionInfo info;
        if (givesTempo)
            info.setBpm (bpm);
        if (givesPosition)
            info.setPpqPosition (ppq());
        info.setIsPlaying (playing);
        info.setIsLooping (looping);
        info.setLoopPoints (LoopPoints{loopStart, loopEnd});
        return info;
    }

    double ppq() const { return anchor + (double)since * bpm / 60.0 / sampleRate; }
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
    // The tempo becomes newBpm once the host has played this many samples,
    // inside whichever block holds that sample.
    void changeTempoAt (juce::int64 sample, double newBpm) { tempoChanges.push_back ({sample, newBpm}); }
    // wraps: the host jumps back to the loop start at the loop end; else it
    // only reports the loop and plays straight on.
    void loop (double start, double end, bool wraps = true)
    {
        looping = true;
        loopStart = start;
        loopEnd = end;
        wrapsAtLoopEnd = wraps;
    }
    // Samples from the current position to the loop end (rounded up; the
    // most there are while the host does not loop back).
    juce::int64 samplesToLoopEnd() const
    {
        if (!(looping && wrapsAtLoopEnd))
            return std::numeric_limits<juce::int64>::max();
        return (juce::int64)std::ceil ((loopEnd - anchor) * 60.0 * sampleRate / bpm) - since;
    }
    // After a block of n samples: on by n, with the tempo changes inside
    // it; back at the loop start from the sample of the loop end when the
    // block reached it (a host that splits its block there starts the next
    // one at the loop start).
    void advance (int n)
    {
        if (!playing)
            return;
        const bool insideLoop = looping && wrapsAtLoopEnd && ppq() < loopEnd;
        const auto toLoopEnd = samplesToLoopEnd();
        for (juce::int64 left = n; left > 0;)
        {
            auto step = left;
            const bool changeInside =
                nextChange < tempoChanges.size() && tempoChanges[nextChange].first < played + step;
            if (changeInside)
                step = tempoChanges[nextChange].first - played;
            since += step;
            played += step;
            left -= step;
            if (changeInside)
                setTempo (tempoChanges[nextChange++].second);
        }
        if (insideLoop && toLoopEnd <= n)
        {
            locate (loopStart);
            since = n - toLoopEnd;
        }
    }

    const double sampleRate;
    double bpm = 120.0;
    bool playing = false;
    bool givesPosition = true, givesTempo = true, answers = true;

private:
    double anchor = 0.0;
    juce::int64 since = 0;
    juce::int64 played = 0; // while playing
    std::vector<std::pair<juce::int64, double>> tempoChanges;
    size_t nextChange = 0;
    bool looping = false, wrapsAtLoopEnd = true;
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
        bus.addOutputDevice ("CLK Out",
                             [this] (const juce::uint8* data, int size)
                             {
                                 const std::lock_guard<std::mutex> guard (lock);
                                 heard.emplace_back (clock.nowMs(), Bytes (data, data + size));
                             });
        choosePorts ("CLK In", "CLK Out");
        processor = std::make_unique<VorlixAudioProcessor> (PluginKind::instrument, bus.createBackend(), clock);
        link().setMidiClockOn (true);
        juce::Array<int> offsets;
        for (int code = 0; code < TimingOffsets::maxTimingOffsets; ++code)
            offsets.add (offsetMs);
        link().timing().setTimingOffsets (offsets);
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

    double msAt (juce::int64 sample) const { return start + (double)sample * msPerSecond / sampleRate; }
    double blockStartMs() const { return msAt (played); }

    // One block of n samples with these host events (message, position).
    void block (int n, const std::vector<std::pair<juce::MidiMessage, int>>& events = {}, bool bypassed = false)
    {
        blockHandedOverAt (blockStartMs(), n, events, bypassed);
    }

    // The same, handed over at ms: a host that hands several blocks at
    // once hands the later ones ahead of their time.
    void blockHandedOverAt (double ms, int n, const std::vector<std::pair<juce::MidiMessage, int>>& events = {},
                            bool bypassed = false)
    {
        moveClockTo (ms);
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
    // end while the host loops, unless cutAtLoopEnd is off).
    void play (juce::int64 samples, const std::function<int()>& next)
    {
        while (samples > 0)
        {
            auto n = std::min ((juce::int64)next(), samples);
            const auto toLoopEnd = transport.samplesToLoopEnd();
            if (cutAtLoopEnd && transport.playing && toLoopEnd > 0)
                n = std::min (n, toLoopEnd);
            block ((int)n);
            samples -= n;
        }
    }

    // Whatever is due by then leaves.
    void sendDueBy (double ms)
    {
        moveClockTo (ms);
        scheduler().runOnce();
    }

    // With exactTimes each message on the way leaves at its own due time,
    // else everything due leaves at ms.
    void moveClockTo (double ms)
    {
        while (exactTimes)
        {
            const double next = clock.nowMs() + scheduler().runOnce();
            if (!(next < ms))
                break;
            clock.set (next);
        }
        clock.set (ms);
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
    bool cutAtLoopEnd = true;
    bool exactTimes = false;
};

long count (const std::vector<Bytes>& messages, const Bytes& m)
{
    return (long)std::count (messages.begin(), messages.end(), m);
}

long songPositions (const std::vector<Bytes>& messages)
{
    return (long)std::count_if (messages.begin(), messages.end(), isSongPosition);
}

// Block lengths a host uses.
std::function<int()> cycle (std::vector<int> lengths)
{
    return [lengths, i = (size_t)0]() mutable { return lengths[i++ % lengths.size()]; };
}

std::function<int()> randomLengths (juce::int64 seed)
{
    return [random = juce::Random (seed)]() mutable { return 1 + random.nextInt (ClockRig::maxBlock); };
}

std::vector<Bytes> withoutTicks (const std::vector<Bytes>& messages)
{
    std::vector<Bytes> others;
    std::copy_if (messages.begin(), messages.end(), std::back_inserter (others),
                  [] (const Bytes& m) { return m != tick; });
    return others;
}

// Song positions that reached the synthesizer while it ran (after a
// continue, before the next stop): it would jump there in mid-play.
long songPositionsWhileRunning (const std::vector<Bytes>& messages)
{
    bool running = false;
    long found = 0;
    for (const auto& m : messages)
    {
        if (m == resume)
            running = true;
        else if (m == stop)
            running = false;
        else if (isSongPosition (m) && running)
            ++found;
    }
    return found;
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
        {"blocks of 512", cycle ({512})},
        {"blocks of 480, 512, 544", cycle ({480, 512, 544})},
        {"blocks of 512 and 128", cycle ({512, 128})},
        {"blocks of 1 to 4096 samples at random", randomLengths (61)},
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
        EXPECT_NEAR ((double)count (heard, tick), (double)(fourSeconds / samplesPerTick), 1.0);
        EXPECT_EQ (rig.scheduler().droppedOnAudioThread(), 0u);
    }
}

// Over a whole song at the usual rates and tempos, where a tick is no whole
// number of samples: the synthesizer counts exactly the ticks of the
// quarter notes the host played, never falling behind or running ahead.
TEST (ProcessorClock, TicksOverThreeThousandBeatsMatchTheQuarterNotesPlayed)
{
    constexpr double beats = 3000.0;
    const double rates[] = {44100.0, 48000.0, 88200.0, 96000.0};
    const double tempos[] = {120.0, 133.33, 174.0};

    for (const auto rate : rates)
    {
        for (const auto bpm : tempos)
        {
            SCOPED_TRACE (juce::String (bpm) + " BPM at " + juce::String (rate) + " Hz");
            ClockRig rig (rate);
            rig.transport.bpm = bpm;
            rig.transport.playing = true;
            const auto samples = (juce::int64)std::ceil (beats * 60.0 / bpm * rate);
            rig.play (samples, cycle ({ClockRig::maxBlock, ClockRig::maxBlock - 7}));
            rig.sendDueBy (rig.blockStartMs() + 1000.0);

            const auto heard = rig.transportMessages();
            EXPECT_NEAR ((double)count (heard, tick), beats * ticksPerQuarterNote, 1.0);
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
    rig.link().setThruHostToMidiOut (true);
    rig.play (at - inBlock - rig.played, lengths);
    const auto note = juce::MidiMessage::noteOn (1, 60, (juce::uint8)100);
    const double noteDue =
        rig.blockStartMs() + rig.link().timing().currentTimingOffset() + inBlock * msPerSecond / rig.sampleRate;
    rig.block (noteBlock, {{note, inBlock}});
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
        {48000.0, 120.0, 512, 0, 1},    // one block late before
        {48000.0, 120.0, 4096, 150, 3}, // the offset delays both alike
        {44100.0, 120.0, 1024, 0, 100}, // 918.75 samples a tick
        {96000.0, 174.0, 480, 20, 37},  // 1379.31 samples a tick
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.bpm) + " BPM at " + juce::String (c.rate) + " Hz, blocks of " +
                      juce::String (c.block) + ", beat " + juce::String (c.beat));
        ClockRig rig (c.rate, c.offsetMs);
        rig.transport.bpm = c.bpm;
        rig.transport.playing = true;
        // The beat's first sample.
        const auto beatSample = (juce::int64)std::ceil (c.beat * 60.0 / c.bpm * c.rate - 1.0e-6);
        expectTickWithNoteOn (rig, beatSample, c.beat * ticksPerQuarterNote, cycle ({c.block}));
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
        {64, 48000.0, 120.0, 1.3, 4},   // ticks 32-35, then 36 at 1.5
        {256, 44100.0, 133.33, 2.1, 3}, // ticks 51-53, then 54 at 2.25
        {1000, 96000.0, 174.0, 7.9, 2}, // ticks 190, 191, then 192 at 8.0
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE ("blocks of " + juce::String (c.block));
        ClockRig rig (c.rate);
        rig.transport.bpm = c.bpm;
        rig.transport.locate (c.startAt);
        rig.play (3 * c.block, cycle ({c.block}));
        rig.transport.playing = true;
        rig.play ((juce::int64) (c.rate / 2), cycle ({c.block}));
        rig.sendDueBy (rig.blockStartMs() + 1000.0);

        const auto heard = rig.transportMessages();
        ASSERT_EQ (count (heard, resume), 1);
        const auto continued = std::find (heard.begin(), heard.end(), resume);
        const auto sixteenth = (int)std::ceil (c.startAt * 4.0);
        EXPECT_EQ (std::vector<Bytes> (heard.begin(), heard.begin() + 2),
                   (std::vector<Bytes>{stop, songPosition (sixteenth)}));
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
    rig.play (passes * samplesPerPass + 100, cycle ({480, 512, 544, 97, 4000}));
    rig.sendDueBy (rig.blockStartMs() + 1000.0);

    // Stopped at 4.0; then, pass by pass: continue, the pass's 95 ticks
    // before its last, the stop with that tick, the loop start again.
    std::vector<Bytes> expected{stop, songPosition (16)};
    for (int pass = 0; pass < passes; ++pass)
    {
        expected.push_back (resume);
        expected.insert (expected.end(), 95, tick);
        expected.insert (expected.end(), {stop, tick, songPosition (16)});
    }
    expected.insert (expected.end(), {resume, tick});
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
    auto lengths = cycle ({480, 512, 544, 128});
    int beat = 0;
    while (rig.transport.ppq() < beats)
    {
        rig.transport.setTempo (from + (to - from) * rig.transport.ppq() / beats);
        rig.block (lengths());
        beat = (int)std::floor (rig.transport.ppq());
    }
    // A beat at the top tempo, which stands from here: its first sample.
    const int target = beat + 2;
    const auto samplesToTarget =
        (juce::int64)std::ceil ((target - rig.transport.ppq()) * 60.0 / rig.transport.bpm * rate - 1.0e-6);
    expectTickWithNoteOn (rig, rig.played + samplesToTarget, target * ticksPerQuarterNote, cycle ({333}));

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
        {"host bypass", [] (ClockRig& rig) { rig.block (block, {}, true); }, [] (ClockRig&) {}},
        {"suspended",
         [] (ClockRig& rig)
         {
             rig.clock.set (rig.blockStartMs());
             rig.processor->releaseResources();
         },
         [] (ClockRig& rig) { rig.prepare(); }},
        {"clock switched off",
         [] (ClockRig& rig)
         {
             rig.link().setMidiClockOn (false);
             rig.block (block);
         },
         [] (ClockRig& rig) { rig.link().setMidiClockOn (true); }},
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        ClockRig rig (rate, offsetMs);
        rig.transport.playing = true;
        rig.play (runningBlocks * block, cycle ({block}));
        const double endedAt = rig.blockStartMs();
        c.end (rig);
        rig.sendDueBy (endedAt + offsetMs + 100.0);

        const auto heard = rig.transportHeard();
        ASSERT_FALSE (heard.empty());
        EXPECT_EQ (heard.back().second, stop) << "nothing after the stop";
        EXPECT_EQ (std::count_if (heard.begin(), heard.end(), [] (const auto& e) { return e.second == stop; }), 1);
        EXPECT_GE (heard.back().first, endedAt + offsetMs) << "the stop waits out the offset";
        const auto ticks = std::count_if (heard.begin(), heard.end(), [] (const auto& e) { return e.second == tick; });
        EXPECT_NEAR ((double)ticks, std::ceil (runningBlocks * block / 1000.0), 1.0)
            << "every tick handed over arrived";

        // The host plays on: the synthesizer is told where and continued.
        const auto before = heard.size();
        c.resumeClock (rig);
        rig.play ((juce::int64)rate, cycle ({block}));
        rig.sendDueBy (rig.blockStartMs() + offsetMs + 100.0);
        const auto all = rig.transportMessages();
        const std::vector<Bytes> after (all.begin() + (std::ptrdiff_t)before, all.end());
        ASSERT_FALSE (after.empty());
        EXPECT_TRUE (isSongPosition (after.front()));
        EXPECT_EQ (count (after, resume), 1) << "continued";
        EXPECT_EQ (count (after, stop), 0) << "no second stop";
    }
}

//==============================================================================
// A host that leaves the position, the tempo or both out of its answer
// (some give only their sample count): the clock counts on from where the
// blocks so far left the song, at the last tempo the host gave (120 BPM
// before any), and the synthesizer plays straight through, counting the
// host's beats.
TEST (ProcessorClock, AHostWithoutPositionOrTempoPlaysStraightThrough)
{
    constexpr double rate = 48000.0;
    constexpr juce::int64 fourSeconds = 4 * 48000;
    constexpr int firstBlock = 512;
    struct Case
    {
        const char* name;
        double bpm;
        bool position, tempo, tempoInFirstBlockOnly;
    };
    const Case cases[] = {
        {"no position", 150.0, false, true, false},
        {"neither position nor tempo", 120.0, false, false, false},
        {"the tempo in the first block only", 150.0, true, true, true},
        {"no position, the tempo in the first block only", 150.0, false, true, true},
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        ClockRig rig (rate);
        rig.transport.bpm = c.bpm;
        rig.transport.givesPosition = c.position;
        rig.transport.givesTempo = c.tempo;
        rig.transport.playing = true;
        rig.block (firstBlock);
        if (c.tempoInFirstBlockOnly)
            rig.transport.givesTempo = false;
        rig.play (fourSeconds - firstBlock, cycle ({480, 512, 544}));
        rig.sendDueBy (rig.blockStartMs() + 1000.0);

        const auto heard = rig.transportMessages();
        EXPECT_EQ (count (heard, resume), 1);
        EXPECT_EQ (count (heard, stop), 0);
        EXPECT_LE (songPositions (heard), 1);
        EXPECT_NEAR ((double)count (heard, tick), rig.transport.ppq() * ticksPerQuarterNote, 1.0);
    }
}

//==============================================================================
// The host changes its tempo inside a block, where a plug-in hears only
// each block's tempo at its start: the next block starts off the place the
// old tempo led to, by no more than the change explains. That is no jump:
// the synthesizer is neither stopped nor moved, and counts the host's beats.
TEST (ProcessorClock, ATempoChangeInsideABlockIsNoJump)
{
    constexpr double rate = 48000.0;
    constexpr juce::int64 twoSeconds = 2 * 48000;
    struct Case
    {
        const char* name;
        int block;
        double bpm;
        std::vector<std::pair<juce::int64, double>> changes; // (sample, BPM)
        juce::int64 samples;
    };
    // 60 to 240 BPM over two seconds, as a host ramps it: a step every 32 samples.
    constexpr int rampStep = 32;
    std::vector<std::pair<juce::int64, double>> ramp;
    for (juce::int64 s = rampStep; s <= twoSeconds; s += rampStep)
        ramp.push_back ({s, 60.0 + 180.0 * (double)s / (double)twoSeconds});
    const Case cases[] = {
        {"120 to 130 BPM at sample 1024 of 2048", 2048, 120.0, {{10 * 2048 + 1024, 130.0}}, 40 * 2048},
        {"120 to 150 BPM at sample 256 of 512", 512, 120.0, {{40 * 512 + 256, 150.0}}, 160 * 512},
        {"140 to 70 BPM at sample 512 of 1024", 1024, 140.0, {{20 * 1024 + 512, 70.0}}, 80 * 1024},
        {"60 to 240 BPM over 2 s in blocks of 4096", 4096, 60.0, ramp, twoSeconds + twoSeconds / 2},
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        ClockRig rig (rate);
        rig.transport.bpm = c.bpm;
        for (const auto& [sample, bpm] : c.changes)
            rig.transport.changeTempoAt (sample, bpm);
        rig.transport.playing = true;
        rig.play (c.samples, cycle ({c.block}));
        rig.sendDueBy (rig.blockStartMs() + 1000.0);

        const auto heard = rig.transportMessages();
        EXPECT_EQ (count (heard, stop), 0);
        EXPECT_EQ (count (heard, resume), 1);
        EXPECT_LE (songPositions (heard), 1);
        EXPECT_NEAR ((double)count (heard, tick), rig.transport.ppq() * ticksPerQuarterNote, 1.0);
    }
}

//==============================================================================
// A host that loops without splitting its block at the loop end jumps back
// inside the block. On every pass, as with a host that splits: a stop a
// tick ahead of the loop end, then the loop start's own song position and
// a continue on the loop start's sample, so that the synthesizer stands for
// that tick only; every tick of the pass in between.
TEST (ProcessorClock, ALoopWrappedInsideABlockContinuesAtTheLoopStartEveryPass)
{
    constexpr double rate = 48000.0, bpm = 120.0;
    constexpr int passes = 5;
    const double tickMs = 60.0 * msPerSecond / (bpm * ticksPerQuarterNote);
    const double sampleMs = msPerSecond / rate;
    struct Case
    {
        const char* name;
        double start, end;
        std::function<int()> lengths;
    };
    const Case cases[] = {
        {"4 beats from 0 in blocks of 512", 0.0, 4.0, cycle ({512})},
        {"3.3 beats from 0 in blocks of 512", 0.0, 3.3, cycle ({512})},
        {"4 beats from 2 in blocks of 1 to 4096 samples at random", 2.0, 6.0, randomLengths (17)},
        {"3.3 beats from 2 in blocks of 1 to 4096 samples at random", 2.0, 5.3, randomLengths (23)},
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        ClockRig rig (rate);
        rig.exactTimes = true;
        rig.cutAtLoopEnd = false;
        rig.transport.locate (c.start);
        rig.transport.loop (c.start, c.end);
        rig.block (512);
        rig.transport.playing = true;
        const double samplesPerPass = (c.end - c.start) * 60.0 / bpm * rate;
        rig.play ((juce::int64) ((passes + 0.5) * samplesPerPass), c.lengths);
        rig.sendDueBy (rig.blockStartMs() + 1000.0);

        // Stopped at the loop start; then, pass by pass: continue, the
        // pass's ticks before its last, the stop with that tick, the loop
        // start again.
        const auto loopStart = songPosition ((int)(c.start * 4.0));
        const auto firstTickAtOrAfter = [] (double p) { return (long)std::ceil (p * ticksPerQuarterNote - 1.0e-9); };
        const auto ticksPerPass = firstTickAtOrAfter (c.end) - firstTickAtOrAfter (c.start);
        std::vector<Bytes> expected{stop, loopStart};
        for (int pass = 0; pass < passes; ++pass)
        {
            expected.push_back (resume);
            expected.insert (expected.end(), (size_t)ticksPerPass - 1, tick);
            expected.insert (expected.end(), {stop, tick, loopStart});
        }
        expected.push_back (resume);
        const auto heard = rig.transportHeard();
        const auto messages = rig.transportMessages();
        ASSERT_GE (messages.size(), expected.size());
        EXPECT_EQ (std::vector<Bytes> (messages.begin(), messages.begin() + (std::ptrdiff_t)expected.size()), expected);
        EXPECT_EQ (
            withoutTicks (std::vector<Bytes> (messages.begin() + (std::ptrdiff_t)expected.size(), messages.end())),
            std::vector<Bytes>{});

        // From each loop stop to the continue after it: a tick at most.
        const auto firstResume =
            std::find_if (heard.begin(), heard.end(), [] (const auto& e) { return e.second == resume; });
        for (auto it = firstResume; it != heard.end(); ++it)
        {
            if (it->second != stop)
                continue;
            const auto next = std::find_if (it, heard.end(), [] (const auto& e) { return e.second == resume; });
            ASSERT_NE (next, heard.end()) << "a stop without a continue";
            EXPECT_LE (next->first - it->first, tickMs + sampleMs + 1.0e-6)
                << "stood at " << it->first - heard.front().first << " ms";
        }
    }
}

//==============================================================================
// Loop points that make no loop (the end before the start, or one that is
// no finite number) with the host's loop switched on: the host plays
// straight on, and so does the synthesizer.
TEST (ProcessorClock, LoopPointsThatMakeNoLoopChangeNothing)
{
    constexpr double rate = 48000.0;
    constexpr juce::int64 fourSeconds = 4 * 48000; // 8 beats, through 4.0 and 8.0
    constexpr double nan = std::numeric_limits<double>::quiet_NaN();
    constexpr double infinity = std::numeric_limits<double>::infinity();
    struct Case
    {
        const char* name;
        double start, end;
    };
    const Case cases[] = {
        {"the end before the start", 8.0, 4.0},
        {"the start not a number", nan, 4.0},
        {"the end not a number", 2.0, nan},
        {"the start infinite", -infinity, 4.0},
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        ClockRig rig (rate);
        rig.transport.loop (c.start, c.end, false);
        rig.transport.playing = true;
        rig.play (fourSeconds, cycle ({512}));
        rig.sendDueBy (rig.blockStartMs() + 1000.0);

        const auto heard = rig.transportMessages();
        EXPECT_EQ (withoutTicks (heard), (std::vector<Bytes>{songPosition (0), resume}));
        EXPECT_NEAR ((double)count (heard, tick), rig.transport.ppq() * ticksPerQuarterNote, 1.0);
    }
}

//==============================================================================
// A host that hands its blocks over several at once (each group at its
// first block's time): their messages wait behind each other, and still
// reach the synthesizer in the clock's order, as from a host that hands
// each block in its time. At a jump while running: every tick before it,
// the stop, the song position, the continue; never a song position while
// the synthesizer runs.
TEST (ProcessorClock, BlocksHandedOverTogetherKeepTheClocksOrder)
{
    constexpr double rate = 48000.0;
    constexpr int block = 512, blocks = 128;
    // Jumps while running, before these blocks, to these positions: at
    // every place in a group of four and of eight.
    const std::map<int, double> jumps{{13, 10.2}, {22, 2.0},  {35, 33.7}, {44, 5.25},  {58, 17.9},
                                      {66, 1.0},  {79, 40.0}, {89, 3.1},  {103, 12.6}, {116, 7.0}};
    const auto run = [&] (int together)
    {
        ClockRig rig (rate);
        rig.transport.playing = true;
        double groupStart = rig.blockStartMs();
        for (int i = 0; i < blocks; ++i)
        {
            if (const auto jump = jumps.find (i); jump != jumps.end())
                rig.transport.locate (jump->second);
            if (i % together == 0)
                groupStart = rig.blockStartMs();
            rig.blockHandedOverAt (groupStart, block);
        }
        rig.sendDueBy (rig.blockStartMs() + 1000.0);
        EXPECT_EQ (rig.scheduler().droppedOnAudioThread(), 0u);
        return rig.transportMessages();
    };

    const auto inTime = run (1);
    EXPECT_EQ (count (inTime, stop), (long)jumps.size());
    EXPECT_EQ (songPositionsWhileRunning (inTime), 0);
    for (const int together : {4, 8})
    {
        SCOPED_TRACE (juce::String (together) + " blocks at once");
        const auto heard = run (together);
        EXPECT_EQ (songPositionsWhileRunning (heard), 0);
        EXPECT_EQ (heard, inTime);
    }
}

//==============================================================================
// A host whose time answer is missing for a few blocks while it plays (a
// null answer, or one with a sample rate of 0): nothing is sent for them,
// no stop and no song position 0; once the host answers again, the
// synthesizer is moved to where it plays then.
TEST (ProcessorClock, BlocksWithoutATimeAnswerSendNothing)
{
    constexpr int block = 512, before = 20, without = 3;
    ClockRig rig (48000.0);
    rig.transport.playing = true;
    rig.play (before * block, cycle ({block}));
    rig.transport.answers = false;
    rig.play (without * block, cycle ({block}));
    rig.sendDueBy (rig.blockStartMs());
    const auto heardBefore = rig.transportMessages();
    EXPECT_EQ (withoutTicks (heardBefore), (std::vector<Bytes>{songPosition (0), resume}));
    EXPECT_EQ (count (heardBefore, tick), 11) << "ticks 0 to 10 of the blocks answered";

    rig.transport.answers = true;
    const int sixteenth = (int)std::ceil (rig.transport.ppq() * 4.0);
    rig.play (before * block, cycle ({block}));
    rig.sendDueBy (rig.blockStartMs() + 1000.0);
    EXPECT_EQ (withoutTicks (rig.transportMessages()),
               (std::vector<Bytes>{songPosition (0), resume, stop, songPosition (sixteenth), resume}));
}
} // namespace
} // namespace processor_clock_tests
