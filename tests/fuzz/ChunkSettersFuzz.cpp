// Fuzzes the two state setters with whatever a host or a chunk file may hand
// over. Invariants: no crash, hang or leak (the sanitizers and libFuzzer
// watch those); a chunk too short to restore, a negative size or no data
// changes nothing at all; an accepted one restores exactly its bytes.
//
// Input: byte 0 flags, byte 1 a host program, bytes 2-4 a size (24 bits,
// little-endian), then the payload. Missing bytes count as 0.
//   flag 0x01  the program setter (else the bank setter)
//   flag 0x02  the payload repeated to the size of bytes 2-4 (else as it is),
//              so that whole bank chunks come from small inputs
//   flag 0x04  the size passed negated
//   flag 0x08  no data pointer
//   flag 0x10  the host selects the program of byte 1 (twice) first
#include "core/VirtualMidiBus.h"
#include "core/VorlixAudioProcessor.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

namespace
{
constexpr juce::uint8 programSetter = 0x01;
constexpr juce::uint8 repeatPayload = 0x02;
constexpr juce::uint8 negativeSize = 0x04;
constexpr juce::uint8 noData = 0x08;
constexpr juce::uint8 selectProgram = 0x10;
constexpr size_t inputHeader = 5;
constexpr int sizeSpan = 1 << 24;

constexpr int slotSize = ProgramImage::size;

void check (bool condition, const char* what)
{
    if (condition)
        return;
    std::fprintf (stderr, "invariant broken: %s\n", what);
    std::abort();
}

// One instance for the whole run, in a private HOME that goes with it.
struct Harness
{
    Harness() : home (makeHome()) {}

    ~Harness()
    {
        processor.reset();
        home.deleteRecursively();
    }

    static juce::File makeHome()
    {
        char pattern[] = "/tmp/vorlix-fuzz-home-XXXXXX";
        const char* folder = ::mkdtemp (pattern);
        check (folder != nullptr, "a private HOME");
        ::setenv ("HOME", folder, 1);
        ::unsetenv ("XDG_CONFIG_HOME");
        return juce::File (folder);
    }

    juce::File home;
    juce::ScopedJuceInitialiser_GUI juce;
    VirtualMidiBus bus;
    std::unique_ptr<VorlixAudioProcessor> processor
    {
        std::make_unique<VorlixAudioProcessor> (PluginKind::instrument, bus.createBackend())
    };
};

Harness& harness()
{
    static Harness instance;
    return instance;
}

// Plain byte vectors: copied and compared with memcpy and memcmp, which
// keeps an input of a whole bank fast under the sanitizers.
using Bytes = std::vector<juce::uint8>;

struct Snapshot
{
    Bytes list, editBuffer;
    int current = 0;
    bool firstPending = false;
    int events = 0;

    // Into s, whose storage is kept from input to input: fresh large blocks
    // cost the sanitizer's allocator new pages every time.
    static void take (VorlixAudioProcessor& p, Snapshot& s)
    {
        auto& link = p.synthLink;
        {
            const juce::ScopedLock sl (link.storeLock);
            const auto& list = *link.hostPrograms;
            s.list.assign (list.data.begin(), list.data.end());
            s.editBuffer.assign (list.workImage.begin(), list.workImage.begin() + slotSize);
        }
        s.current = link.currentHostProgram.load();
        s.firstPending = link.firstProgramPending.load();
        const juce::ScopedLock sl (link.linkLock);
        s.events = link.linkEvents.size();
    }
};

bool sameBytes (const Bytes& a, int offset, const juce::uint8* b, int size)
{
    return offset >= 0 && (size_t) offset + (size_t) size <= a.size() && std::memcmp (a.data() + offset, b, (size_t) size) == 0;
}
}

extern "C" int LLVMFuzzerTestOneInput (const juce::uint8* input, size_t inputSize)
{
    auto& p = *harness().processor;
    auto& link = p.synthLink;

    juce::uint8 head[inputHeader] = {};
    std::memcpy (head, input, std::min (inputSize, inputHeader));
    const auto flags = head[0];
    const auto* payload = input + std::min (inputSize, inputHeader);
    const auto payloadSize = inputSize - std::min (inputSize, inputHeader);
    const bool isProgram = (flags & programSetter) != 0;

    if ((flags & selectProgram) != 0)
    {
        p.setCurrentProgram (head[1] % VorlixAudioProcessor::numHostPrograms);
        p.setCurrentProgram (head[1] % VorlixAudioProcessor::numHostPrograms);
    }

    static Bytes chunk;
    chunk.assign (payload, payload + payloadSize);
    if ((flags & repeatPayload) != 0)
    {
        const auto limit = isProgram ? 2 * VorlixAudioProcessor::programChunkSize : VorlixAudioProcessor::bankChunkSize + slotSize;
        const auto wanted = (size_t) ((head[2] | head[3] << 8 | head[4] << 16) % juce::jmin (limit, sizeSpan));
        if (chunk.empty())
            chunk.push_back (0);
        while (chunk.size() < wanted)
            chunk.insert (chunk.end(), chunk.begin(), chunk.begin() + (std::ptrdiff_t) std::min (chunk.size(), wanted - chunk.size()));
        chunk.resize (wanted);
    }

    // A chunk of 0 bytes still comes with a pointer.
    chunk.reserve (1);
    const void* data = (flags & noData) != 0 ? nullptr : chunk.data();
    const auto size = (flags & negativeSize) != 0 ? -(int) chunk.size() - 1 : (int) chunk.size();

    static Snapshot before, after;
    Snapshot::take (p, before);
    if (isProgram)
        p.setCurrentProgramStateInformation (data, size);
    else
        p.setStateInformation (data, size);
    Snapshot::take (p, after);

    const auto minimum = isProgram ? VorlixAudioProcessor::programChunkSize : VorlixAudioProcessor::bankChunkMinimumSize;
    const bool accepted = data != nullptr && size >= minimum;

    if (! accepted)
    {
        check (after.list == before.list, "a refused chunk leaves the host programs");
        check (after.editBuffer == before.editBuffer, "a refused chunk leaves the edit buffer");
        check (after.current == before.current && after.firstPending == before.firstPending, "a refused chunk leaves the index");
        check (after.events == before.events, "a refused chunk posts nothing");
    }
    else if (isProgram)
    {
        const auto* image = chunk.data() + VorlixAudioProcessor::programChunkHeaderSize;
        const auto slot = juce::jmax (0, before.current);
        check (after.current == slot, "the program restore makes its slot current");
        check (sameBytes (after.editBuffer, 0, image, slotSize), "the program restore fills the edit buffer");
        check (sameBytes (after.list, slot * slotSize, image, slotSize), "the program restore fills the slot");
        check (after.events == before.events + 1, "the program restore posts one event");

        juce::MemoryBlock saved;
        p.getCurrentProgramStateInformation (saved);
        check (saved.getSize() == (size_t) VorlixAudioProcessor::programChunkSize
                   && std::memcmp (static_cast<const juce::uint8*> (saved.getData()) + VorlixAudioProcessor::programChunkHeaderSize,
                                   image, (size_t) slotSize) == 0,
               "the program chunk gives the restored image back");
    }
    else
    {
        const auto* slots = chunk.data() + VorlixAudioProcessor::bankChunkHeaderSize;
        check (sameBytes (after.list, 0, slots, VorlixAudioProcessor::hostProgramsSize), "the bank restore fills the 128 slots");
        check (after.editBuffer == before.editBuffer, "the bank restore leaves the edit buffer");
        check (after.current == before.current && after.events == before.events, "the bank restore changes nothing else");

        juce::MemoryBlock saved;
        p.getStateInformation (saved);
        check (saved.getSize() == (size_t) VorlixAudioProcessor::bankChunkSize
                   && std::memcmp (static_cast<const juce::uint8*> (saved.getData()) + VorlixAudioProcessor::bankChunkHeaderSize,
                                   slots, (size_t) VorlixAudioProcessor::hostProgramsSize) == 0,
               "the bank chunk gives the restored programs back");
    }

    // Nobody drains the editor's queue here.
    link.takeLinkEvents();
    return 0;
}
