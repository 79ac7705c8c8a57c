// The VST2 calls that every host makes by their public VST 2.4 numbers,
// sent by those numbers to both built plug-ins, with the synthesizer
// simulator on the plug-in's ports: the host's bypass is honoured, the
// tail, keyboard and MIDI channel questions are answered, a host's null
// pointers are refused, and the plug-in asks the host to update its display
// when a host program's name or content changes.
#include "ChoosePorts.h"
#include "SynthSimulator.h"
#include "core/MidiBackend.h"
#include "host/RawVstHost.h"
#include "support/TestHome.h"

#include <array>
#include <atomic>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <gtest/gtest.h>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace host_opcode_tests
{
namespace
{
using namespace vorlix::test;

// The numbers as hosts send them.
constexpr int setBypassOpcode = 44;
constexpr int getTailSizeOpcode = 52;
constexpr int keysRequiredOpcode = 57;
constexpr int midiInputChannelsOpcode = 78;
constexpr int midiOutputChannelsOpcode = 79;
constexpr int updateDisplayOpcode = 42;

// The plug-ins' dispatcher was compiled against the same generated
// interface: a number it gives otherwise would never reach its handler.
static_assert (effSetBypass == setBypassOpcode && effGetTailSize == getTailSizeOpcode &&
               effKeysRequired == keysRequiredOpcode && effGetNumMidiInputChannels == midiInputChannelsOpcode &&
               effGetNumMidiOutputChannels == midiOutputChannelsOpcode && effVendorSpecific == 50);
static_assert (audioMasterUpdateDisplay == updateDisplayOpcode && audioMasterIOChanged == 13 &&
               audioMasterVendorSpecific == 35);

constexpr int timeoutMs = 20000;
constexpr int blockSize = 256;
constexpr int channels = 2;
constexpr int midiChannels = 16;

// One block's worth of host MIDI: a single event.
struct OneEvent
{
    explicit OneEvent (std::array<uint8_t, 3> bytes)
    {
        event.type = kVstMidiType;
        event.byteSize = sizeof (VstMidiEvent);
        std::memcpy (event.midiData, bytes.data(), bytes.size());
        list()->numEvents = 1;
        list()->events[0] = reinterpret_cast<VstEvent*> (&event);
    }

    VstEvents* list() { return reinterpret_cast<VstEvents*> (storage); }

    VstMidiEvent event{};
    alignas (VstEvents) unsigned char storage[sizeof (VstEvents) + sizeof (VstEvent*)]{};
};

class HostOpcodes : public ::testing::TestWithParam<const char*>
{
protected:
    void SetUp() override
    {
        const auto socket = testHome().getChildFile ("opcodes.sock").getFullPathName();
        ASSERT_TRUE (bus.offerOn (socket));
        ::setenv (MidiBackend::socketVariable, socket.toRawUTF8(), 1);
        chooseSimulatorPorts();
        host = std::make_unique<RawVstHost> (pluginPath (GetParam()));
        ASSERT_TRUE (host->isLoaded()) << host->loadError();
    }

    void TearDown() override
    {
        host.reset();
        ::unsetenv (MidiBackend::socketVariable);
    }

    void prepare()
    {
        host->dispatch (effSetSampleRate, 0, 0, nullptr, 48000.0f);
        host->dispatch (effSetBlockSize, 0, blockSize);
        host->dispatch (effMainsChanged, 0, 1);
        host->dispatch (effStartProcess);
    }

    void process (VstEvents* events = nullptr)
    {
        if (events != nullptr)
            host->dispatch (effProcessEvents, 0, 0, events);
        float* ins[channels] = {in[0].data(), in[1].data()};
        float* outs[channels] = {out[0].data(), out[1].data()};
        (*host)->processReplacing (host->get(), ins, outs, blockSize);
    }

    VirtualMidiBus bus;
    SynthSimulator sim{bus};
    std::unique_ptr<RawVstHost> host;
    std::array<std::array<float, blockSize>, channels> in{}, out{};
};
} // namespace

TEST_P (HostOpcodes, TheStandardNumbersAreAnswered)
{
    // VST 2.4: 0 says that the editor wants the keys (it plays notes from
    // them), 1 that it does not; a tail of 1 sample is none, 0 unknown.
    EXPECT_EQ (host->dispatch (keysRequiredOpcode), 0) << "the editor takes the keyboard";
    EXPECT_EQ (host->dispatch (midiInputChannelsOpcode), midiChannels);
    EXPECT_EQ (host->dispatch (midiOutputChannelsOpcode), midiChannels);
    EXPECT_EQ (host->dispatch (getTailSizeOpcode), 1) << "no sound of its own, so no tail";
    prepare();
    EXPECT_EQ (host->dispatch (getTailSizeOpcode), 1) << "at the host's sample rate too";
    EXPECT_EQ (host->dispatch (effCanDo, 0, 0, const_cast<char*> ("bypass")), 1);
    EXPECT_EQ (host->dispatch (setBypassOpcode, 0, 1), 1);
    EXPECT_EQ (host->dispatch (setBypassOpcode, 0, 0), 1);
}

// A host's null pointer where a call reads or writes through one is
// refused (answered 0), never followed; the instance goes on working.
TEST_P (HostOpcodes, NullPointersFromTheHostAreRefused)
{
    const auto namesBefore = host->dispatchString (effGetProgramNameIndexed, 0);
    VstSpeakerArrangement* arrangement = nullptr;
    struct Case
    {
        const char* call;
        int opcode;
        intptr_t value;
    };
    const Case cases[] = {
        {"effSetProgramName", effSetProgramName, 0},
        {"effEditGetRect", effEditGetRect, 0},
        {"effGetChunk of the bank", effGetChunk, 0},
        {"effProcessEvents", effProcessEvents, 0},
        {"effGetInputProperties", effGetInputProperties, 0},
        {"effGetOutputProperties", effGetOutputProperties, 0},
        {"effCanDo", effCanDo, 0},
        {"effGetSpeakerArrangement, output null", effGetSpeakerArrangement, reinterpret_cast<intptr_t> (&arrangement)},
    };
    prepare();
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.call);
        EXPECT_EQ (host->dispatch (c.opcode, 0, c.value, nullptr), 0);
    }
    {
        SCOPED_TRACE ("effGetSpeakerArrangement, input null");
        EXPECT_EQ (host->dispatch (effGetSpeakerArrangement, 0, 0, &arrangement), 0);
    }
    {
        SCOPED_TRACE ("effGetChunk of the program");
        EXPECT_EQ (host->dispatch (effGetChunk, 1, 0, nullptr), 0);
    }
    process();

    // Nothing was renamed, and every call still answers.
    EXPECT_EQ (host->dispatchString (effGetProgramNameIndexed, 0), namesBefore);
    EXPECT_FALSE (host->getChunk (0).empty());
    EXPECT_EQ (host->dispatch (effCanDo, 0, 0, const_cast<char*> ("receiveVstEvents")), 1);
    VstSpeakerArrangement* in = nullptr;
    EXPECT_EQ (host->dispatch (effGetSpeakerArrangement, 0, reinterpret_cast<intptr_t> (&in), &arrangement), 1);
    EXPECT_NE (arrangement, nullptr);
}

// A SysEx event without its bytes is dropped from the list; the events
// beside it are taken (the instrument's thru plays the note behind it).
TEST_P (HostOpcodes, ASysExEventWithoutItsBytesIsDropped)
{
    prepare();
    VstMidiSysexEvent empty{};
    empty.type = kVstSysExType;
    empty.byteSize = sizeof (VstMidiSysexEvent);
    empty.dumpBytes = 6;
    empty.sysexDump = nullptr;
    OneEvent noteOn ({0x90, 60, 100});
    alignas (VstEvents) unsigned char storage[sizeof (VstEvents) + 2 * sizeof (VstEvent*)]{};
    auto* list = reinterpret_cast<VstEvents*> (storage);
    list->numEvents = 2;
    list->events[0] = reinterpret_cast<VstEvent*> (&empty);
    list->events[1] = reinterpret_cast<VstEvent*> (&noteOn.event);
    EXPECT_EQ (host->dispatch (effProcessEvents, 0, 0, list), 1);
    process();

    if (std::string (GetParam()) == "VorlixInstrument")
    {
        EXPECT_TRUE (pumpUntil (
            [&] {
                return sim.soundingNotes() == std::vector<std::pair<int, int>>{{1, 60}};
            },
            timeoutMs));
    }
    host->dispatch (effStopProcess);
    host->dispatch (effMainsChanged, 0, 0);
}

// The instrument's thru plays the host's notes on the synthesizer: the
// host's bypass ends them there, and while it lasts no note gets through.
// (The control build has no thru: its bypass shows only in the answer.)
using InstrumentOpcodes = HostOpcodes;

TEST_P (InstrumentOpcodes, BypassEndsWhatThruHolds)
{
    prepare();
    OneEvent noteOn ({0x90, 60, 100});
    process (noteOn.list());
    ASSERT_TRUE (pumpUntil (
        [&] {
            return sim.soundingNotes() == std::vector<std::pair<int, int>>{{1, 60}};
        },
        timeoutMs));

    ASSERT_EQ (host->dispatch (setBypassOpcode, 0, 1), 1);
    OneEvent another ({0x90, 64, 100});
    process (another.list());
    EXPECT_TRUE (pumpUntil ([&] { return sim.soundingNotes().empty(); }, timeoutMs));

    // Bypass over: thru plays again, and the note sent while bypassed never
    // sounded.
    ASSERT_EQ (host->dispatch (setBypassOpcode, 0, 0), 1);
    OneEvent third ({0x90, 67, 100});
    process (third.list());
    EXPECT_TRUE (pumpUntil (
        [&] {
            return sim.soundingNotes() == std::vector<std::pair<int, int>>{{1, 67}};
        },
        timeoutMs));
    host->dispatch (effStopProcess);
    host->dispatch (effMainsChanged, 0, 0);
}

// The host's program list follows a rename and a restored project.
TEST_P (HostOpcodes, TheHostIsAskedToUpdateItsDisplay)
{
    const auto bank = host->getChunk (0);
    ASSERT_FALSE (bank.empty());
    struct Case
    {
        const char* name;
        std::function<void()> change;
    };
    const Case cases[] = {
        {"a rename",
         [&]
         {
             char name[] = "Renamed Program";
             host->dispatch (effSetProgramName, 0, 0, name);
         }},
        {"a restored project", [&] { host->setChunk (0, bank); }},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        host->clearCalls();
        c.change();
        EXPECT_TRUE (pumpUntil ([&] { return !host->callsWithOpcode (updateDisplayOpcode).empty(); }, timeoutMs));
    }
}

// A host that answers the plug-in's request to update its display by
// calling the editor back at once, from inside its answer (as a host does
// while it opens a project with the editor shown), is served: the call
// comes on the plug-in's message thread, which runs it itself.
TEST_P (HostOpcodes, AHostCallingBackFromInsideItsAnswerIsServed)
{
    std::atomic<int> answered{0};
    host->extraAnswer = [&] (int opcode, int, intptr_t, void*, float) -> std::optional<intptr_t>
    {
        if (opcode != updateDisplayOpcode)
            return std::nullopt;
        host->dispatch (effEditIdle);
        ++answered;
        return 1;
    };
    char name[] = "Called Back";
    host->dispatch (effSetProgramName, 0, 0, name);
    EXPECT_TRUE (pumpUntil ([&] { return answered.load() > 0; }, timeoutMs)) << "the host's call back never returned";
    EXPECT_EQ (host->dispatchString (effGetProgramNameIndexed, 0), "Called Back");
}

INSTANTIATE_TEST_SUITE_P (Deliverables, HostOpcodes, ::testing::Values ("VorlixInstrument", "VorlixControl"),
                          [] (const auto& info) { return std::string (info.param); });
INSTANTIATE_TEST_SUITE_P (Deliverables, InstrumentOpcodes, ::testing::Values ("VorlixInstrument"),
                          [] (const auto& info) { return std::string (info.param); });
} // namespace host_opcode_tests
