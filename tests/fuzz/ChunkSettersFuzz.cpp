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
//   flag 0x20  a valid chunk of distinct programs cut or padded to the size
//              of bytes 2-4, the payload written over its start (headers,
//              sizes); 0x02 is then ignored
// An input with neither 0x02 nor 0x20 hands over its payload as it is.
//
// Every input starts from a fresh processor's state: what an input changed is
// put back after it (the host program list through WatchedBytes), and now and
// again the reset processor is compared with one built afresh.
#include "ProcessorHarness.h"

#include <algorithm>
#include <cstring>

using namespace vorlix::fuzz;

namespace
{
constexpr juce::uint8 programSetter = 0x01;
constexpr juce::uint8 repeatPayload = 0x02;
constexpr juce::uint8 negativeSize = 0x04;
constexpr juce::uint8 noData = 0x08;
constexpr juce::uint8 selectProgram = 0x10;
constexpr juce::uint8 validBody = 0x20;
constexpr size_t inputHeader = 5;
constexpr int sizeSpan = 1 << 24;

constexpr int slotSize = ProgramImage::size;
constexpr int bankLimit = StateChunk::bankChunkSize + slotSize;
constexpr int programLimit = 2 * StateChunk::programChunkSize;

struct Harness : ProcessorHarness
{
    Harness() { chunk.reserve (bankLimit); }

    Bytes chunk;
};

Harness& harness()
{
    return harnessCheckedAtExit<Harness> ([] (Harness& h) { h.checkAgainstFresh(); });
}

// The chunk the input describes, into storage kept from input to input (and
// copied with memcpy: the sanitizer's memmove goes byte by byte).
void buildChunk (Harness& h, juce::uint8 flags, const juce::uint8* head, const juce::uint8* payload, size_t payloadSize)
{
    const bool isProgram = (flags & programSetter) != 0;
    const auto limit = isProgram ? programLimit : bankLimit;
    const auto wanted = (size_t)((head[2] | head[3] << 8 | head[4] << 16) % juce::jmin (limit, sizeSpan));
    auto& chunk = h.chunk;

    if ((flags & validBody) != 0)
    {
        const auto& body = isProgram ? h.programBody : h.bankBody;
        chunk.assign (wanted, 0);
        std::memcpy (chunk.data(), body.data(), std::min (wanted, body.size()));
        std::memcpy (chunk.data(), payload, std::min (wanted, payloadSize));
        return;
    }
    if ((flags & repeatPayload) != 0)
    {
        // Repeated by doubling: a few large copies, not many small ones.
        chunk.assign (wanted, 0);
        const auto first = std::min (wanted, std::max<size_t> (payloadSize, 1));
        if (payloadSize > 0)
            std::memcpy (chunk.data(), payload, first);
        for (size_t filled = first; filled < wanted; filled *= 2)
            std::memcpy (chunk.data() + filled, chunk.data(), std::min (filled, wanted - filled));
        return;
    }
    chunk.resize (payloadSize);
    if (payloadSize > 0)
        std::memcpy (chunk.data(), payload, payloadSize);
}

// The seeds of the valid-body encoding (the others were written by hand).
std::vector<Seed> makeSeeds()
{
    const auto input = [] (juce::uint8 flags, int size, Bytes payload = {})
    {
        Bytes b{flags, 3, (juce::uint8)size, (juce::uint8) (size >> 8), (juce::uint8) (size >> 16)};
        b.insert (b.end(), payload.begin(), payload.end());
        return b;
    };
    const Bytes otherHeader{'n', 'o', 't', ' ', 'a', ' ', 'h', 'e', 'a', 'd', 'e', 'r'};
    return {
        {"bank-valid-whole", input (validBody, StateChunk::bankChunkSize)},
        {"bank-valid-least", input (validBody, StateChunk::bankChunkMinimumSize)},
        {"bank-valid-one-short", input (validBody, StateChunk::bankChunkMinimumSize - 1)},
        {"bank-valid-other-header", input (validBody, StateChunk::bankChunkSize, otherHeader)},
        {"program-valid-whole", input (validBody | programSetter, StateChunk::programChunkSize)},
        {"program-valid-chosen", input (validBody | programSetter | selectProgram, StateChunk::programChunkSize)},
        {"program-valid-one-short", input (validBody | programSetter, StateChunk::programChunkSize - 1)},
    };
}
} // namespace

extern "C" int LLVMFuzzerInitialize (int*, char***)
{
    writeSeedsIfAsked (makeSeeds);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput (const juce::uint8* input, size_t inputSize)
{
    auto& h = harness();
    auto& p = h.p;
    auto& link = p.synthLink;

    juce::uint8 head[inputHeader] = {};
    std::memcpy (head, input, std::min (inputSize, inputHeader));
    const auto flags = head[0];
    const auto* payload = input + std::min (inputSize, inputHeader);
    const auto payloadSize = inputSize - std::min (inputSize, inputHeader);
    const bool isProgram = (flags & programSetter) != 0;

    if ((flags & selectProgram) != 0)
    {
        p.setCurrentProgram (head[1] % Processor::numHostPrograms);
        p.setCurrentProgram (head[1] % Processor::numHostPrograms);
    }

    buildChunk (h, flags, head, payload, payloadSize);
    auto& chunk = h.chunk;
    // A chunk of 0 bytes still comes with a pointer.
    chunk.reserve (1);
    const void* data = (flags & noData) != 0 ? nullptr : chunk.data();
    const auto size = (flags & negativeSize) != 0 ? -(int)chunk.size() - 1 : (int)chunk.size();

    // The host program list as the setter finds it: the known one, unless
    // selecting a program wrote to it.
    static Bytes listBefore;
    const bool listMoved = h.list.changed();
    if (listMoved)
    {
        const auto store = link.lockStore();
        listBefore.assign (store->hostPrograms->data.begin(), store->hostPrograms->data.end());
    }
    const auto listUnchanged = [&]
    {
        const auto store = link.lockStore();
        const auto& list = store->hostPrograms->data;
        if (!listMoved)
            return !h.list.changed();
        return (size_t)list.size() == listBefore.size() &&
               std::memcmp (list.begin(), listBefore.data(), listBefore.size()) == 0;
    };

    static ProcessorSnapshot before, after;
    before.take (p);
    if (isProgram)
        p.setCurrentProgramStateInformation (data, size);
    else
        p.setStateInformation (data, size);
    after.take (p);

    const auto minimum = isProgram ? StateChunk::programChunkSize : StateChunk::bankChunkMinimumSize;
    const bool accepted = data != nullptr && size >= minimum;

    if (!accepted)
    {
        check (listUnchanged(), "a refused chunk leaves the host programs");
        check (after.editBuffer == before.editBuffer, "a refused chunk leaves the edit buffer");
        check (after.current == before.current && after.firstPending == before.firstPending,
               "a refused chunk leaves the index");
        check (after.events == before.events, "a refused chunk posts nothing");
    }
    else if (isProgram)
    {
        const auto* image = chunk.data() + StateChunk::programChunkHeaderSize;
        const auto slot = juce::jmax (0, before.current);
        check (after.current == slot, "the program restore makes its slot current");
        check (std::memcmp (after.editBuffer.data(), image, (size_t)slotSize) == 0,
               "the program restore fills the edit buffer");
        {
            const auto store = link.lockStore();
            check (sameBytes (store->hostPrograms->data, slot * slotSize, image, slotSize),
                   "the program restore fills the slot");
        }
        check (after.events == before.events + 1, "the program restore posts one event");

        juce::MemoryBlock saved;
        p.getCurrentProgramStateInformation (saved);
        check (saved.getSize() == (size_t)StateChunk::programChunkSize &&
                   std::memcmp (static_cast<const juce::uint8*> (saved.getData()) + StateChunk::programChunkHeaderSize,
                                image, (size_t)slotSize) == 0,
               "the program chunk gives the restored image back");
    }
    else
    {
        const auto* slots = chunk.data() + StateChunk::bankChunkHeaderSize;
        {
            const auto store = link.lockStore();
            check (sameBytes (store->hostPrograms->data, 0, slots, StateChunk::hostProgramsSize),
                   "the bank restore fills the 128 slots");
        }
        // The chunk's current-program area (and its index byte) is the sound
        // the project saved: a restore puts it into the edit buffer; a chunk
        // too short to carry one leaves the edit buffer as it was.
        const bool carriesSound = size >= StateChunk::bankChunkHeaderSize + StateChunk::hostProgramsSize + slotSize + 1;
        const auto* savedSound = slots + StateChunk::hostProgramsSize;
        check (carriesSound ? std::memcmp (after.editBuffer.data(), savedSound, (size_t)slotSize) == 0
                            : after.editBuffer == before.editBuffer,
               "the bank restore gives the edit buffer the saved sound, or leaves it without one");

        juce::MemoryBlock saved;
        p.getStateInformation (saved);
        check (saved.getSize() == (size_t)StateChunk::bankChunkSize &&
                   std::memcmp (static_cast<const juce::uint8*> (saved.getData()) + StateChunk::bankChunkHeaderSize,
                                slots, (size_t)StateChunk::hostProgramsSize) == 0,
               "the bank chunk gives the restored programs back");
    }

    h.reset();
    if (h.selfCheck.due())
        h.checkAgainstFresh();
    return 0;
}
