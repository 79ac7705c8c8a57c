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
#include "FuzzSupport.h"

#include "core/VirtualMidiBus.h"
#include "core/VorlixAudioProcessor.h"
#include "library/FileMan.h"

#include <cstring>
#include <memory>

using namespace vorlix::fuzz;

namespace
{
constexpr juce::uint8 presetFile = 0x01;
constexpr juce::uint8 withHeader = 0x02;
constexpr juce::uint8 repeatPayload = 0x04;
constexpr size_t inputHeader = 4;
constexpr int slotSize = ProgramImage::size;

struct Harness
{
    PrivateHome home;
    juce::ScopedJuceInitialiser_GUI juce;
    VirtualMidiBus bus;
    std::unique_ptr<VorlixAudioProcessor> processor
    {
        std::make_unique<VorlixAudioProcessor> (PluginKind::instrument, bus.createBackend())
    };
    juce::File file { home.folder.getChildFile ("preset.fx") };

    ~Harness() { processor.reset(); }
};

Harness& harness()
{
    static Harness instance;
    return instance;
}

struct Snapshot
{
    Bytes list, editBuffer;
    int current = 0;
    bool firstPending = false;
    int events = 0;

    // Into s, whose storage is kept from input to input.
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

    bool operator== (const Snapshot& o) const
    {
        return list == o.list && editBuffer == o.editBuffer && current == o.current && firstPending == o.firstPending
               && events == o.events;
    }
};

Bytes inputFor (juce::uint8 flags, size_t size, Bytes payload)
{
    Bytes b { flags, (juce::uint8) size, (juce::uint8) (size >> 8), (juce::uint8) (size >> 16) };
    b.insert (b.end(), payload.begin(), payload.end());
    return b;
}

std::vector<Seed> makeSeeds()
{
    const Bytes pattern { 0x01, 0x7f, 0x40, 0x00, 0xf0, 0xf7 };
    constexpr auto presetSize = (size_t) VorlixAudioProcessor::programChunkSize;
    constexpr auto bankSize = (size_t) VorlixAudioProcessor::bankChunkSize;
    constexpr auto bankMinimum = (size_t) VorlixAudioProcessor::bankChunkMinimumSize;
    const auto repeatedHeaded = (juce::uint8) (withHeader | repeatPayload);
    return {
        { "preset-whole", inputFor (presetFile | repeatedHeaded, presetSize - 28, pattern) },
        { "preset-one-short", inputFor (presetFile | repeatedHeaded, presetSize - 29, pattern) },
        { "preset-no-header", inputFor (presetFile | repeatPayload, presetSize, pattern) },
        { "bank-whole", inputFor (repeatedHeaded, bankSize - 24, pattern) },
        { "bank-least", inputFor (repeatedHeaded, bankMinimum - 24, pattern) },
        { "bank-one-short", inputFor (repeatedHeaded, bankMinimum - 25, pattern) },
        { "bank-too-large", inputFor (repeatedHeaded, (size_t) VorlixAudioProcessor::maxBankChunkFileSize, pattern) },
        { "empty", {} },
    };
}
}

extern "C" int LLVMFuzzerInitialize (int*, char***)
{
    writeSeedsIfAsked (makeSeeds);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput (const juce::uint8* input, size_t inputSize)
{
    auto& h = harness();
    auto& p = *h.processor;

    juce::uint8 head[inputHeader] = {};
    std::memcpy (head, input, std::min (inputSize, inputHeader));
    const auto flags = head[0];
    const bool isPreset = (flags & presetFile) != 0;
    const auto* payload = input + std::min (inputSize, inputHeader);
    const auto payloadSize = inputSize - std::min (inputSize, inputHeader);

    static Bytes file;
    file.clear();
    if ((flags & withHeader) != 0)
    {
        const auto header = (isPreset ? VorlixAudioProcessor::writeProgramChunkHeader() : VorlixAudioProcessor::writeBankChunkHeader()).toStdString();
        file.assign (header.begin(), header.end());
    }
    const auto headerSize = file.size();
    file.insert (file.end(), payload, payload + payloadSize);
    if ((flags & repeatPayload) != 0 && payloadSize > 0)
    {
        const auto limit = (size_t) (isPreset ? VorlixAudioProcessor::maxProgramChunkFileSize : VorlixAudioProcessor::maxBankChunkFileSize) + slotSize;
        const auto wanted = (size_t) (head[1] | head[2] << 8 | head[3] << 16) % limit;
        // Repeated by doubling: a few large copies, not many small ones.
        file.resize (headerSize + wanted);
        auto* repeated = file.data() + headerSize;
        for (size_t filled = std::min (payloadSize, wanted); filled < wanted; filled *= 2)
            std::memcpy (repeated + filled, repeated, std::min (filled, wanted - filled));
    }
    writeFile (h.file, file.data(), file.size());

    static Snapshot before, after;
    Snapshot::take (p, before);
    const auto outcome = isPreset ? FileMan::loadFxPresetFile (p, h.file) : FileMan::loadFxBankFile (p, h.file);
    Snapshot::take (p, after);

    const auto header = (isPreset ? VorlixAudioProcessor::writeProgramChunkHeader() : VorlixAudioProcessor::writeBankChunkHeader()).toStdString();
    const auto minimum = (size_t) (isPreset ? VorlixAudioProcessor::programChunkSize : VorlixAudioProcessor::bankChunkMinimumSize);
    const auto maximum = (size_t) (isPreset ? VorlixAudioProcessor::maxProgramChunkFileSize : VorlixAudioProcessor::maxBankChunkFileSize);
    const bool rule = file.size() >= minimum && file.size() <= maximum && std::memcmp (file.data(), header.data(), header.size()) == 0;
    check (outcome.wasDone() == rule, "the header text and the size decide");

    if (! outcome.wasDone())
    {
        check (after == before, "a refused file changes nothing");
        return 0;
    }

    if (isPreset)
    {
        const auto* image = file.data() + VorlixAudioProcessor::programChunkHeaderSize;
        const auto slot = (size_t) juce::jmax (0, before.current);
        check (std::memcmp (after.editBuffer.data(), image, slotSize) == 0, "the preset becomes the edit buffer");
        check (after.list.size() >= (slot + 1) * slotSize && std::memcmp (after.list.data() + slot * slotSize, image, slotSize) == 0,
               "the preset becomes the current host program");
    }
    else
    {
        check (after.list.size() >= (size_t) VorlixAudioProcessor::hostProgramsSize
                   && std::memcmp (after.list.data(), file.data() + VorlixAudioProcessor::bankChunkHeaderSize,
                                   (size_t) VorlixAudioProcessor::hostProgramsSize) == 0,
               "the bank fills the 128 host programs");
        check (after.editBuffer == before.editBuffer && after.current == before.current && after.events == before.events,
               "the bank changes nothing else");
    }

    // Nobody drains the editor's queue here.
    p.synthLink.takeLinkEvents();
    return 0;
}
