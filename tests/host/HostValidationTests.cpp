// The checks that a strict plug-in validator applies, run on both built
// deliverables through the raw VST2 interface, headless: identity, programs,
// state round trips, every parameter, and audio at the common rates and
// block sizes with the promises of the audio thread (no allocation, outputs
// finite, outputs without input cleared).
//
// Parameter and program space is sampled with fixed seeds where going
// through all of it would make the suite slow under the sanitizers.
#include "core/AllocationGuard.h"
#include "host/RawVstHost.h"

#include <atomic>
#include <cmath>
#include <cstring>
#include <gtest/gtest.h>
#include <limits>
#include <memory>
#include <random>
#include <thread>

namespace vorlix::test
{
namespace
{
using Bytes = std::vector<uint8_t>;

constexpr int numParameters = 862;
constexpr int numPrograms = 128;
constexpr int bankChunk = 0, programChunk = 1; // effGetChunk / effSetChunk index
constexpr int numChannels = 2;
constexpr size_t textBufferSize = 256;
constexpr int longestParameterName = 32; // what the wrapper hands out at most
constexpr int longestProgramName = 24;

// Host numbers of the plug-in's own parameters, which live beside the
// program and so are not part of a program chunk.
constexpr int bankNumber = 0, programNumber = 1, volumeNumber = 2, playNumber = 4, recordNumber = 5;
constexpr int pluginParameterNumbers[] = {bankNumber, programNumber, volumeNumber, playNumber, recordNumber};

bool isPluginParameter (int h)
{
    return std::find (std::begin (pluginParameterNumbers), std::end (pluginParameterNumbers), h) !=
           std::end (pluginParameterNumbers);
}

// A text the plug-in writes into a host buffer: it must end within the
// buffer and within maxLength characters.
::testing::AssertionResult readText (RawVstHost& host, int opcode, int index, size_t maxLength, std::string& text)
{
    std::vector<char> buffer (textBufferSize, '\x7f');
    buffer[0] = 0;
    host.dispatch (opcode, index, 0, buffer.data());
    const auto end = std::find (buffer.begin(), buffer.end(), '\0');
    if (end == buffer.end())
        return ::testing::AssertionFailure() << "no terminator";
    text.assign (buffer.begin(), end);
    if (text.size() > maxLength)
        return ::testing::AssertionFailure() << "\"" << text << "\" is longer than " << maxLength;
    return ::testing::AssertionSuccess();
}

float parameter (RawVstHost& host, int h)
{
    return host->getParameter (host.get(), h);
}
void setParameter (RawVstHost& host, int h, float x)
{
    host->setParameter (host.get(), h, x);
}

std::vector<float> allParameters (RawVstHost& host)
{
    std::vector<float> values;
    for (int h = 0; h < numParameters; ++h)
        values.push_back (parameter (host, h));
    return values;
}

void randomiseParameters (RawVstHost& host, std::mt19937& random)
{
    std::uniform_real_distribution<float> unit (0.0f, 1.0f);
    for (int h = 0; h < numParameters; ++h)
        setParameter (host, h, unit (random));
}

//==========================================================================
// MIDI from the host: a few events of each kind at random positions.
class HostEvents
{
public:
    void fill (std::mt19937& random, int numSamples)
    {
        static constexpr uint8_t kinds[][3] = {
            {0x90, 60, 100}, {0x80, 60, 0}, {0xb0, 1, 64}, {0xb0, 32, 2},
            {0xc0, 5, 0},    {0xe0, 0, 64}, {0xb0, 7, 90}, {0x90, 64, 0},
        };
        for (size_t i = 0; i < std::size (events); ++i)
        {
            auto& e = events[i];
            e = {};
            e.type = kVstMidiType;
            e.byteSize = sizeof (VstMidiEvent);
            e.deltaFrames = (int)(random() % (unsigned)numSamples);
            std::memcpy (e.midiData, kinds[i % std::size (kinds)], 3);
            list()->events[i] = reinterpret_cast<VstEvent*> (&e);
        }
        // In time order, as hosts send them.
        std::sort (list()->events, list()->events + std::size (events),
                   [] (VstEvent* a, VstEvent* b) { return a->deltaFrames < b->deltaFrames; });
        list()->numEvents = (int)std::size (events);
    }

    VstEvents* list() { return reinterpret_cast<VstEvents*> (storage); }

private:
    static constexpr size_t count = 8;
    VstMidiEvent events[count]{};
    alignas (VstEvents) unsigned char storage[sizeof (VstEvents) + count * sizeof (VstEvent*)]{};
};

//==========================================================================
// Runs audio blocks as a host does, and checks each block's output.
class AudioRun
{
public:
    enum class Input
    {
        noise,
        silence
    };

    AudioRun (RawVstHost& h, int maxSamples) : host (h)
    {
        for (int c = 0; c < numChannels; ++c)
        {
            in[c].resize ((size_t)maxSamples);
            out[c].resize ((size_t)maxSamples);
        }
        time.sampleRate = 48000.0;
        time.tempo = 120.0;
        time.timeSigNumerator = 4;
        time.timeSigDenominator = 4;
        time.flags = kVstTransportPlaying | kVstPpqPosValid | kVstTempoValid | kVstTimeSigValid;
        host.timeInfo = &time;
    }

    ~AudioRun() { host.timeInfo = nullptr; }

    // Suspend, new rate and block size, resume: the host's prepare.
    void prepare (double rate, int blockSize)
    {
        host.dispatch (effMainsChanged, 0, 0);
        host.dispatch (effSetSampleRate, 0, 0, nullptr, (float)rate);
        host.dispatch (effSetBlockSize, 0, blockSize);
        host.dispatch (effMainsChanged, 0, 1);
        host.dispatch (effStartProcess);
        time.sampleRate = rate;
    }

    void release()
    {
        host.dispatch (effStopProcess);
        host.dispatch (effMainsChanged, 0, 0);
    }

    // One block: MIDI, then audio. Counts the allocations the plug-in
    // makes on this thread meanwhile into allocations.
    ::testing::AssertionResult process (int numSamples, Input input, bool inPlace = false)
    {
        std::uniform_real_distribution<float> noise (-1.0f, 1.0f);
        float* ins[numChannels];
        float* outs[numChannels];
        for (int c = 0; c < numChannels; ++c)
        {
            for (int i = 0; i < numSamples; ++i)
            {
                in[c][(size_t)i] = input == Input::noise ? noise (random) : 0.0f;
                // What a plug-in leaves untouched shows up as NaN.
                out[c][(size_t)i] = std::numeric_limits<float>::quiet_NaN();
            }
            ins[c] = in[c].data();
            outs[c] = inPlace ? in[c].data() : out[c].data();
        }
        const auto expected = in;
        events.fill (random, numSamples);

        {
            AllocationGuard guard;
            host.dispatch (effProcessEvents, 0, 0, events.list());
            host->processReplacing (host.get(), ins, outs, numSamples);
            allocations += guard.count();
        }
        time.samplePos += numSamples;
        time.ppqPos += numSamples / time.sampleRate * time.tempo / 60.0;

        // Two inputs, two outputs: the audio passes unchanged, so silence
        // in is silence out.
        for (int c = 0; c < numChannels; ++c)
            for (int i = 0; i < numSamples; ++i)
            {
                const auto v = outs[c][i];
                if (!std::isfinite (v))
                    return ::testing::AssertionFailure() << "channel " << c << " sample " << i << " is " << v;
                if (v != expected[c][(size_t)i])
                    return ::testing::AssertionFailure()
                           << "channel " << c << " sample " << i << " is " << v << ", not " << expected[c][(size_t)i];
            }
        return ::testing::AssertionSuccess();
    }

    size_t allocations = 0;

private:
    RawVstHost& host;
    std::mt19937 random{11};
    std::vector<float> in[numChannels], out[numChannels];
    HostEvents events;
    VstTimeInfo time{};
};

//==========================================================================
class HostValidation : public ::testing::TestWithParam<const char*>
{
protected:
    void SetUp() override
    {
        host = std::make_unique<RawVstHost> (pluginPath (GetParam()));
        ASSERT_TRUE (host->isLoaded()) << host->loadError();
    }

    std::unique_ptr<RawVstHost> host;
};
} // namespace

//==============================================================================
TEST_P (HostValidation, PluginInfo)
{
    const auto* e = host->get();
    EXPECT_EQ (e->magic, kEffectMagic);
    EXPECT_EQ (e->numParams, numParameters);
    EXPECT_EQ (e->numPrograms, numPrograms);
    EXPECT_EQ (e->numInputs, numChannels);
    EXPECT_EQ (e->numOutputs, numChannels);
    EXPECT_NE (e->processReplacing, nullptr);
    EXPECT_NE (e->getParameter, nullptr);
    EXPECT_NE (e->setParameter, nullptr);
    EXPECT_EQ (e->initialDelay, 0);
    EXPECT_EQ (host->dispatch (effGetVstVersion), kVstVersion);
    EXPECT_EQ (host->dispatch (effGetTailSize), 1); // no tail

    // The names hosts show, within the lengths they allow.
    struct NameCase
    {
        int opcode;
        size_t maxLength;
    };
    for (const auto& c :
         {NameCase{effGetEffectName, 32}, NameCase{effGetVendorString, 64}, NameCase{effGetProductString, 64}})
    {
        std::string text;
        EXPECT_TRUE (readText (*host, c.opcode, 0, c.maxLength, text)) << c.opcode;
        EXPECT_FALSE (text.empty()) << c.opcode;
    }

    // MIDI in and out, as the deliverables promise.
    for (const char* can : {"receiveVstEvents", "receiveVstMidiEvent", "sendVstEvents", "sendVstMidiEvent"})
        EXPECT_EQ (host->dispatch (effCanDo, 0, 0, const_cast<char*> (can)), 1) << can;
    EXPECT_LE (host->dispatch (effCanDo, 0, 0, const_cast<char*> ("noSuchCapability")), 0);

    // Pin properties of the two channels; none beyond them.
    for (const auto opcode : {effGetInputProperties, effGetOutputProperties})
    {
        for (int pin = 0; pin < numChannels; ++pin)
        {
            VstPinProperties properties{};
            EXPECT_EQ (host->dispatch (opcode, pin, 0, &properties), 1) << pin;
            EXPECT_NE (std::memchr (properties.label, 0, sizeof (properties.label)), nullptr);
        }
        VstPinProperties beyond{};
        EXPECT_EQ (host->dispatch (opcode, numChannels, 0, &beyond), 0);
    }
}

//==============================================================================
TEST_P (HostValidation, ProgramNamesAndRandomProgramsAndBack)
{
    const auto first = (int)host->dispatch (effGetProgram);
    ASSERT_TRUE (first >= 0 && first < numPrograms);

    std::vector<std::string> names (numPrograms);
    for (int i = 0; i < numPrograms; ++i)
    {
        ASSERT_TRUE (readText (*host, effGetProgramNameIndexed, i, longestProgramName, names[(size_t)i])) << i;
        EXPECT_FALSE (names[(size_t)i].empty()) << i;
    }
    // Indexes outside the list are refused and change nothing.
    for (int outside : {-1, numPrograms, 100000})
    {
        std::string text;
        EXPECT_EQ (host->dispatch (effGetProgramNameIndexed, outside, 0, std::vector<char> (textBufferSize).data()), 0);
        host->dispatch (effSetProgram, 0, outside);
        EXPECT_EQ (host->dispatch (effGetProgram), first) << outside;
    }

    // Random programs, each bracketed as hosts do: it becomes current, its
    // name is the current name, and it is what the edit buffer holds.
    std::mt19937 random (31);
    constexpr int switches = 24;
    for (int n = 0; n < switches; ++n)
    {
        const auto p = (int)(random() % numPrograms);
        SCOPED_TRACE (p);
        host->dispatch (effBeginSetProgram);
        host->dispatch (effSetProgram, 0, p);
        host->dispatch (effEndSetProgram);
        EXPECT_EQ (host->dispatch (effGetProgram), p);
        std::string name;
        EXPECT_TRUE (readText (*host, effGetProgramName, 0, longestProgramName, name));
        EXPECT_EQ (name, names[(size_t)p]);
    }

    // And back: the first program's content is current again, and the list
    // of names has not changed on the way.
    const auto bank = host->getChunk (bankChunk);
    host->dispatch (effSetProgram, 0, first);
    EXPECT_EQ (host->dispatch (effGetProgram), first);
    const auto program = host->getChunk (programChunk);
    ASSERT_FALSE (program.empty());
    ASSERT_FALSE (bank.empty());
    constexpr size_t bankHeader = 24, programHeader = 28, imageSize = 4096;
    EXPECT_TRUE (std::equal (program.begin() + programHeader, program.end(),
                             bank.begin() + (std::ptrdiff_t) (bankHeader + (size_t)first * imageSize)));
    for (int i = 0; i < numPrograms; ++i)
    {
        std::string name;
        EXPECT_TRUE (readText (*host, effGetProgramNameIndexed, i, longestProgramName, name));
        EXPECT_EQ (name, names[(size_t)i]) << i;
    }
}

//==============================================================================
// Save, change everything the host can, restore: the same state, and the same
// bytes when saved again.
TEST_P (HostValidation, StateSurvivesRandomParametersAndResavesIdentically)
{
    std::mt19937 random (41);
    // Program 3 loaded: the first call after loading only records an index.
    host->dispatch (effSetProgram, 0, 2);
    host->dispatch (effSetProgram, 0, 3);

    const auto bank = host->getChunk (bankChunk);
    const auto program = host->getChunk (programChunk);
    const auto before = allParameters (*host);
    ASSERT_FALSE (bank.empty());
    ASSERT_FALSE (program.empty());

    randomiseParameters (*host, random);
    ASSERT_NE (allParameters (*host), before) << "the randomisation changed nothing";

    host->setChunk (programChunk, program);
    EXPECT_EQ (host->getChunk (programChunk), program);
    const auto after = allParameters (*host);
    for (int h = 0; h < numParameters; ++h)
        if (!isPluginParameter (h))
        {
            EXPECT_EQ (after[(size_t)h], before[(size_t)h]) << "parameter " << h;
        }

    randomiseParameters (*host, random);
    host->setChunk (bankChunk, bank);
    EXPECT_EQ (host->getChunk (bankChunk), bank);

    // A second instance given both chunks saves the same bytes.
    RawVstHost other (pluginPath (GetParam()));
    ASSERT_TRUE (other.isLoaded());
    other.setChunk (bankChunk, bank);
    other.dispatch (effSetProgram, 0, 3);
    other.setChunk (programChunk, program);
    EXPECT_EQ (other.getChunk (bankChunk), bank);
    EXPECT_EQ (other.getChunk (programChunk), program);
}

//==============================================================================
TEST_P (HostValidation, EveryParameterReadNamedTextedAndSet)
{
    std::mt19937 random (51);
    std::uniform_real_distribution<float> unit (0.0f, 1.0f);
    constexpr auto nan = std::numeric_limits<float>::quiet_NaN();
    constexpr auto infinity = std::numeric_limits<float>::infinity();

    const auto inRange = [] (float v) { return std::isfinite (v) && v >= 0.0f && v <= 1.0f; };

    for (int h = 0; h < numParameters; ++h)
    {
        SCOPED_TRACE (h);
        std::string name, text, label;
        ASSERT_TRUE (readText (*host, effGetParamName, h, longestParameterName, name));
        EXPECT_FALSE (name.empty());
        ASSERT_TRUE (readText (*host, effGetParamDisplay, h, textBufferSize - 1, text));
        ASSERT_TRUE (readText (*host, effGetParamLabel, h, textBufferSize - 1, label));
        EXPECT_TRUE (inRange (parameter (*host, h))) << parameter (*host, h);

        // 0 and 1 and the ends they stand for.
        setParameter (*host, h, 0.0f);
        const auto atZero = parameter (*host, h);
        setParameter (*host, h, 1.0f);
        const auto atOne = parameter (*host, h);
        EXPECT_TRUE (inRange (atZero)) << atZero;
        EXPECT_TRUE (inRange (atOne)) << atOne;
        EXPECT_LE (atZero, atOne);

        // A value read back is one the parameter holds: written again, it
        // reads the same; texts follow without trouble.
        for (int n = 0; n < 3; ++n)
        {
            const auto x = unit (random);
            setParameter (*host, h, x);
            const auto y = parameter (*host, h);
            EXPECT_TRUE (inRange (y)) << x << " read back as " << y;
            EXPECT_TRUE (y >= atZero && y <= atOne) << x << " read back as " << y;
            setParameter (*host, h, y);
            EXPECT_EQ (parameter (*host, h), y) << x;
            EXPECT_TRUE (readText (*host, effGetParamDisplay, h, textBufferSize - 1, text));
        }

        // What no host should send, but some do: the value stays a value of
        // the parameter, and the parameter takes a proper one afterwards.
        struct Wild
        {
            float x;
            float settlesLike; // NaN: anywhere in range
        };
        for (const auto& w : {Wild{nan, nan}, Wild{-nan, nan}, Wild{-0.5f, 0.0f}, Wild{1.5f, 1.0f}, Wild{2.0f, 1.0f},
                              Wild{1000.0f, 1.0f}, Wild{infinity, 1.0f}, Wild{-infinity, 0.0f},
                              Wild{std::numeric_limits<float>::denorm_min(), 0.0f}, Wild{-1e30f, 0.0f}})
        {
            setParameter (*host, h, 0.5f);
            const auto previous = parameter (*host, h);
            setParameter (*host, h, w.x);
            const auto y = parameter (*host, h);
            EXPECT_TRUE (inRange (y)) << w.x << " read back as " << y;
            if (!std::isnan (w.settlesLike))
            {
                const auto end = w.settlesLike == 0.0f ? atZero : atOne;
                EXPECT_TRUE (y == end || y == previous) << w.x << " read back as " << y;
            }
            EXPECT_TRUE (readText (*host, effGetParamDisplay, h, textBufferSize - 1, text)) << w.x;
            setParameter (*host, h, atOne);
            EXPECT_EQ (parameter (*host, h), atOne) << "after " << w.x;
        }
    }
}

TEST_P (HostValidation, PluginParametersAsTheHostSeesThem)
{
    struct Case
    {
        int number;
        const char* name;
    };
    for (const auto& c : {Case{bankNumber, "BANK"}, Case{programNumber, "PROGRAM"}, Case{volumeNumber, "VOLUME"},
                          Case{playNumber, "SEQUENCER PLAY"}, Case{recordNumber, "SEQUENCER REC"}})
    {
        std::string name;
        ASSERT_TRUE (readText (*host, effGetParamName, c.number, longestParameterName, name));
        EXPECT_EQ (name, c.name) << c.number;
    }

    std::string text;
    EXPECT_FLOAT_EQ (parameter (*host, volumeNumber), 100.0f / 127.0f);
    EXPECT_TRUE (readText (*host, effGetParamDisplay, volumeNumber, textBufferSize - 1, text));
    EXPECT_EQ (text, "100");
    setParameter (*host, volumeNumber, 1.0f);
    EXPECT_EQ (parameter (*host, volumeNumber), 1.0f);
    EXPECT_TRUE (readText (*host, effGetParamDisplay, volumeNumber, textBufferSize - 1, text));
    EXPECT_EQ (text, "127");

    EXPECT_TRUE (readText (*host, effGetParamDisplay, playNumber, textBufferSize - 1, text));
    EXPECT_EQ (text, "OFF");
    setParameter (*host, playNumber, 1.0f);
    EXPECT_TRUE (readText (*host, effGetParamDisplay, playNumber, textBufferSize - 1, text));
    EXPECT_EQ (text, "ON");
}

//==============================================================================
// Every common rate and every power-of-two block from 32 to 4096, noise in
// and silence in, in place and apart, with MIDI from the host in each block.
TEST_P (HostValidation, AudioAtEveryRateAndBlockSize)
{
    constexpr int largest = 4096;
    AudioRun run (*host, largest);
    for (const double rate : {44100.0, 48000.0, 96000.0, 192000.0})
    {
        for (int blockSize = 32; blockSize <= largest; blockSize *= 2)
        {
            SCOPED_TRACE (::testing::Message() << rate << " Hz, " << blockSize << " samples");
            run.prepare (rate, blockSize);
            ASSERT_TRUE (run.process (blockSize, AudioRun::Input::noise));
            ASSERT_TRUE (run.process (blockSize, AudioRun::Input::silence));
            ASSERT_TRUE (run.process (blockSize, AudioRun::Input::noise, true));
            // Hosts may send a short block at the end of a loop or render.
            ASSERT_TRUE (run.process (blockSize / 2 + 1, AudioRun::Input::noise));
            ASSERT_TRUE (run.process (1, AudioRun::Input::silence));
            run.release();
        }
    }
    EXPECT_EQ (run.allocations, 0u);
}

// The host's own MIDI never comes back out, and with no synthesizer
// connected there is nothing else to hand the host.
TEST_P (HostValidation, HostMidiNeverComesBackOut)
{
    constexpr int blockSize = 512;
    AudioRun run (*host, blockSize);
    for (const double rate : {44100.0, 96000.0})
    {
        run.prepare (rate, blockSize);
        for (int b = 0; b < 4; ++b)
            ASSERT_TRUE (run.process (blockSize, AudioRun::Input::noise));
        run.release();
    }
    EXPECT_TRUE (host->callsWithOpcode (audioMasterProcessEvents).empty());
}

TEST_P (HostValidation, ParameterChangesBetweenBlocks)
{
    constexpr int blockSize = 256;
    constexpr int blocks = 64;
    std::mt19937 random (61);
    std::uniform_real_distribution<float> unit (0.0f, 1.0f);
    AudioRun run (*host, blockSize);
    run.prepare (48000.0, blockSize);
    for (int b = 0; b < blocks; ++b)
    {
        for (int n = 0; n < 8; ++n)
            setParameter (*host, (int)(random() % numParameters), unit (random));
        ASSERT_TRUE (run.process (blockSize, b % 2 == 0 ? AudioRun::Input::noise : AudioRun::Input::silence)) << b;
    }
    run.release();
    EXPECT_EQ (run.allocations, 0u);
}

// A second thread reads and writes parameters and program names while the
// audio thread runs, as hosts with automation or a generic editor do.
TEST_P (HostValidation, ParameterChangesFromASecondThreadWhileProcessing)
{
    constexpr int blockSize = 128;
    constexpr int blocks = 400;
    AudioRun run (*host, blockSize);
    run.prepare (96000.0, blockSize);

    std::atomic<bool> audioDone{false};
    std::atomic<int> badReads{0};
    std::thread automation (
        [&]
        {
            std::mt19937 random (71);
            std::uniform_real_distribution<float> unit (0.0f, 1.0f);
            std::vector<char> text (textBufferSize);
            while (!audioDone)
            {
                const auto h = (int)(random() % numParameters);
                setParameter (*host, h, unit (random));
                const auto v = parameter (*host, h);
                if (!(std::isfinite (v) && v >= 0.0f && v <= 1.0f))
                    ++badReads;
                host->dispatch (effGetParamDisplay, h, 0, text.data());
                host->dispatch (effGetProgramNameIndexed, (int)(random() % numPrograms), 0, text.data());
            }
        });

    int failedBlocks = 0;
    std::string firstFailure;
    for (int b = 0; b < blocks; ++b)
    {
        const auto result = run.process (blockSize, b % 3 == 0 ? AudioRun::Input::silence : AudioRun::Input::noise);
        if (!result && failedBlocks++ == 0)
            firstFailure = result.message();
    }
    audioDone = true;
    automation.join();
    run.release();

    EXPECT_EQ (failedBlocks, 0) << firstFailure;
    EXPECT_EQ (badReads, 0);
    EXPECT_EQ (run.allocations, 0u);
}

// Hosts change the rate by resuming again without a suspend in between, or
// hand over a block larger than the size they announced.
TEST_P (HostValidation, RateChangesWithoutReleaseAndLargerBlocks)
{
    constexpr int prepared = 512;
    constexpr int largest = 8192;
    AudioRun run (*host, largest);
    run.prepare (44100.0, prepared);
    ASSERT_TRUE (run.process (prepared, AudioRun::Input::noise));

    for (const double rate : {96000.0, 48000.0, 192000.0, 44100.0})
    {
        SCOPED_TRACE (rate);
        host->dispatch (effSetSampleRate, 0, 0, nullptr, (float)rate);
        host->dispatch (effMainsChanged, 0, 1);
        ASSERT_TRUE (run.process (prepared, AudioRun::Input::noise));
        ASSERT_TRUE (run.process (prepared, AudioRun::Input::silence));
    }

    for (const int larger : {prepared + 1, 4096, largest})
    {
        SCOPED_TRACE (larger);
        ASSERT_TRUE (run.process (larger, AudioRun::Input::noise));
        ASSERT_TRUE (run.process (larger, AudioRun::Input::silence, true));
    }
    run.release();
    EXPECT_EQ (run.allocations, 0u);
}

// The guard must see what the loaded plug-in allocates, or its silence
// above proves nothing: the .so takes malloc and operator new from the
// process (libstdc++ is a shared library), where this binary's count sits.
TEST_P (HostValidation, AllocationGuardSeesThePluginsAllocations)
{
    {
        AllocationGuard guard;
        void* data = nullptr;
        host->dispatch (effGetChunk, bankChunk, 0, &data); // a memory block of half a megabyte
        EXPECT_GT (guard.count(), 0u);
    }
    {
        std::vector<char> text (textBufferSize);
        AllocationGuard guard;
        host->dispatch (effGetProgramNameIndexed, 0, 0, text.data()); // a juce::String, by operator new[]
        EXPECT_GT (guard.count(), 0u);
    }
}

INSTANTIATE_TEST_SUITE_P (Deliverables, HostValidation, ::testing::Values ("VorlixInstrument", "VorlixControl"),
                          [] (const auto& info) { return std::string (info.param); });
} // namespace vorlix::test
