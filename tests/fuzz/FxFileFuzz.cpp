// Fuzzes the FX preset (".fxp") and preset bank (".fxb") file loaders with
// whatever file a user may pick, on one processor for the whole run.
//
// Invariants besides no crash, hang or leak (and no read past the file's
// bytes): a file is taken exactly when it starts with its chunk's header
// text and holds what the restore reads, and is not far larger than a
// chunk; a refused file changes nothing at all (host programs, edit buffer,
// index, events); a taken preset makes its image the current program and
// the edit buffer, a taken bank fills the 128 host programs and leaves the
// rest.
//
// Input: byte 0 flags, bytes 1-3 a size (24 bits, little-endian), then the
// payload. Missing bytes count as 0.
//   flag 0x01  a preset file (else a bank file)
//   flag 0x02  the right header text goes before the payload
//   flag 0x04  the payload repeated to the size of bytes 1-3, so that whole
//              bank files come from small inputs
//   flag 0x08  a valid file of distinct programs (the processor's own chunk)
//              cut or padded with zeros to the size of bytes 1-3, the
//              payload written over it behind the header text with 0x02,
//              else from its first byte; 0x04 is then ignored
// An input with neither 0x04 nor 0x08 is the payload as it is (behind the
// header text with 0x02).
//
// Every input starts from a fresh processor's state: what an input changed
// is put back after it (the host program list through WatchedBytes), and now
// and again the reset processor is compared with one built afresh. The file
// stays on disk from input to input and is rewritten in place.
#include "ProcessorHarness.h"
#include "core/ChunkFile.h"
#include "library/FileMan.h"

#include <cstring>

using namespace vorlix::fuzz;

namespace
{
constexpr juce::uint8 presetFile = 0x01;
constexpr juce::uint8 withHeader = 0x02;
constexpr juce::uint8 repeatPayload = 0x04;
constexpr juce::uint8 validBody = 0x08;
constexpr size_t inputHeader = 4;
constexpr int slotSize = ProgramImage::size;
constexpr auto presetLimit = (size_t)ChunkFile::maxProgramFileSize + slotSize;
constexpr auto bankLimit = (size_t)ChunkFile::maxBankFileSize + slotSize;

struct Harness : ProcessorHarness
{
    Harness()
    {
        const auto bank = StateChunk::writeBankChunkHeader().toStdString();
        const auto program = StateChunk::writeProgramChunkHeader().toStdString();
        bankHeader.assign (bank.begin(), bank.end());
        programHeader.assign (program.begin(), program.end());
        content.reserve (bankLimit + bankHeader.size());
    }

    const juce::File path{home.folder.getChildFile ("preset.fx")};
    InputFile file{path, bankLimit + 64};
    Bytes bankHeader, programHeader, content;
};

Harness& harness()
{
    return harnessCheckedAtExit<Harness> ([] (Harness& h) { h.checkAgainstFresh(); });
}

// The file the input describes, into storage kept from input to input.
void buildFile (Harness& h, juce::uint8 flags, size_t wanted, const juce::uint8* payload, size_t payloadSize)
{
    const bool isPreset = (flags & presetFile) != 0;
    const auto& header = isPreset ? h.programHeader : h.bankHeader;
    const auto headerSize = (flags & withHeader) != 0 ? header.size() : 0;
    auto& file = h.content;

    if ((flags & validBody) != 0)
    {
        overBody (file, wanted, isPreset ? h.programBody : h.bankBody, payload, payloadSize, headerSize);
        return;
    }

    const auto size = headerSize + ((flags & repeatPayload) != 0 && payloadSize > 0 ? wanted : payloadSize);
    file.resize (size);
    std::memcpy (file.data(), header.data(), headerSize);
    std::memcpy (file.data() + headerSize, payload, std::min (payloadSize, size - headerSize));
    // Repeated by doubling: a few large copies, not many small ones.
    auto* repeated = file.data() + headerSize;
    for (size_t filled = std::min (payloadSize, size - headerSize); filled > 0 && filled < size - headerSize;
         filled *= 2)
        std::memcpy (repeated + filled, repeated, std::min (filled, size - headerSize - filled));
}

Bytes inputFor (juce::uint8 flags, size_t size, Bytes payload)
{
    Bytes b{flags, (juce::uint8)size, (juce::uint8) (size >> 8), (juce::uint8) (size >> 16)};
    b.insert (b.end(), payload.begin(), payload.end());
    return b;
}

// The seeds of the valid-body encoding (the others were written by hand).
std::vector<Seed> makeSeeds()
{
    const auto valid = (juce::uint8)validBody;
    const auto preset = (juce::uint8) (validBody | presetFile);
    const auto headed = (juce::uint8) (validBody | withHeader);
    const Bytes otherHeader{'n', 'o', 't', ' ', 'a', ' ', 'h', 'e', 'a', 'd', 'e', 'r'};
    const Bytes slotBytes{0x00, 0x7f, 0x80, 0xff};
    return {
        {"bank-valid-whole", inputFor (valid, StateChunk::bankChunkSize, {})},
        {"bank-valid-least", inputFor (valid, StateChunk::bankChunkMinimumSize, {})},
        {"bank-valid-one-short", inputFor (valid, StateChunk::bankChunkMinimumSize - 1, {})},
        {"bank-valid-largest", inputFor (valid, (size_t)ChunkFile::maxBankFileSize, {})},
        {"bank-valid-one-too-large", inputFor (valid, (size_t)ChunkFile::maxBankFileSize + 1, {})},
        {"bank-valid-other-header", inputFor (valid, StateChunk::bankChunkSize, otherHeader)},
        {"bank-valid-first-slot", inputFor (headed, StateChunk::bankChunkSize, slotBytes)},
        {"preset-valid-whole", inputFor (preset, StateChunk::programChunkSize, {})},
        {"preset-valid-one-short", inputFor (preset, StateChunk::programChunkSize - 1, {})},
        {"preset-valid-largest", inputFor (preset, (size_t)ChunkFile::maxProgramFileSize, {})},
        {"preset-valid-other-header", inputFor (preset, StateChunk::programChunkSize, otherHeader)},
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

    const Encoded<inputHeader> in (input, inputSize);
    const auto flags = in.head[0];
    const bool isPreset = (flags & presetFile) != 0;
    const auto wanted =
        (size_t)(in.head[1] | in.head[2] << 8 | in.head[3] << 16) % (isPreset ? presetLimit : bankLimit);
    buildFile (h, flags, wanted, in.payload, in.payloadSize);
    const auto& file = h.content;
    h.file.write (file.data(), file.size());

    static ProcessorSnapshot after;
    const auto outcome = isPreset ? FileMan::loadFxPresetFile (p, h.path) : FileMan::loadFxBankFile (p, h.path);
    after.take (p);

    const auto& header = isPreset ? h.programHeader : h.bankHeader;
    const auto minimum = (size_t)(isPreset ? StateChunk::programChunkSize : StateChunk::bankChunkMinimumSize);
    const auto maximum = (size_t)(isPreset ? ChunkFile::maxProgramFileSize : ChunkFile::maxBankFileSize);
    const bool rule = file.size() >= minimum && file.size() <= maximum &&
                      std::memcmp (file.data(), header.data(), header.size()) == 0;
    check (outcome.wasDone() == rule, "the header text and the size decide");

    // Every input starts from the known state, so that is what a refusal
    // must leave.
    const auto& known = h.known;
    if (!outcome.wasDone())
    {
        const auto held = link.lockStore();
        check (!h.list.changed(), "a refused file leaves the host programs");
        check (after == known, "a refused file changes nothing");
    }
    else if (isPreset)
    {
        const auto* image = file.data() + StateChunk::programChunkHeaderSize;
        const auto slot = juce::jmax (0, known.current);
        check (std::memcmp (after.editBuffer.data(), image, slotSize) == 0, "the preset becomes the edit buffer");
        const auto store = link.lockStore();
        check (sameBytes (store->hostPrograms->data, slot * slotSize, image, slotSize),
               "the preset becomes the current host program");
    }
    else
    {
        {
            const auto store = link.lockStore();
            check (sameBytes (store->hostPrograms->data, 0, file.data() + StateChunk::bankChunkHeaderSize,
                              StateChunk::hostProgramsSize),
                   "the bank fills the 128 host programs");
        }
        // Its current-program area (and its index byte) is the sound the
        // bank was saved with: the load gives it to the edit buffer; a file
        // too short to carry one leaves the edit buffer as it was.
        const bool carriesSound =
            file.size() >= (size_t)(StateChunk::bankChunkHeaderSize + StateChunk::hostProgramsSize) + slotSize + 1;
        const auto* saved = file.data() + StateChunk::bankChunkHeaderSize + StateChunk::hostProgramsSize;
        check (carriesSound ? std::memcmp (after.editBuffer.data(), saved, slotSize) == 0
                            : after.editBuffer == known.editBuffer,
               "the bank gives the edit buffer the saved sound, or leaves it without one");
    }

    h.reset();
    if (h.selfCheck.due())
        h.checkAgainstFresh();
    return 0;
}
