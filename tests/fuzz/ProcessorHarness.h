#pragma once

// The processor that the chunk setters and the FX file loaders are fuzzed
// on: one for the whole run, brought back to a fresh processor's state after
// each input (the host program list through WatchedBytes), and compared now
// and again with one built afresh.
#include "FuzzSupport.h"
#include "core/VirtualMidiBus.h"
#include "core/VorlixAudioProcessor.h"

#include <cstring>

namespace vorlix::fuzz
{
using Processor = VorlixAudioProcessor;

// What the checks compare besides the host program list.
struct ProcessorSnapshot
{
    Bytes editBuffer;
    int current = 0;
    bool firstPending = false;
    int editBufferProgram = -1;
    int events = 0;

    void take (Processor& p)
    {
        auto& link = p.synthLink;
        {
            const auto store = link.lockStore();
            const auto& image = store->hostPrograms->workImage;
            editBuffer.resize (image.size());
            std::memcpy (editBuffer.data(), image.data(), image.size());
        }
        current = link.currentHostProgram().load();
        firstPending = link.firstProgramPending().load();
        editBufferProgram = link.editBufferHostProgram().load();
        events = link.events().size();
    }

    bool operator== (const ProcessorSnapshot& o) const
    {
        return editBuffer == o.editBuffer && current == o.current && firstPending == o.firstPending &&
               editBufferProgram == o.editBufferProgram && events == o.events;
    }
};

// A valid chunk of the processor's own kind whose programs differ in every
// byte position, so that a slot read from the wrong place shows.
inline Bytes validChunk (Processor& p, bool program)
{
    juce::MemoryBlock block;
    if (program)
        p.getCurrentProgramStateInformation (block);
    else
        p.getStateInformation (block);
    const auto* b = static_cast<const juce::uint8*> (block.getData());
    Bytes chunk (b, b + block.getSize());
    const auto header = (size_t)(program ? StateChunk::programChunkHeaderSize : StateChunk::bankChunkHeaderSize);
    juce::Random r (program ? 11 : 12);
    for (size_t i = header; i < chunk.size(); ++i)
        chunk[i] = (juce::uint8)r.nextInt (256);
    return chunk;
}

// Built once; its state after construction is the known state.
struct ProcessorHarness
{
    ProcessorHarness()
    {
        p.synthLink.takeLinkEvents();
        known.take (p);
        // Reading the chunks makes a program current: taken after the known
        // state, and undone.
        bankBody = validChunk (p, false);
        programBody = validChunk (p, true);
        reset();
    }

    // Back to the known state: the host programs, the edit buffer, the index,
    // and no event queued.
    void reset()
    {
        auto& link = p.synthLink;
        link.takeLinkEvents();
        {
            const auto store = link.lockStore();
            list.reset();
            const auto& image = store->hostPrograms->workImage;
            if (std::memcmp (image.data(), known.editBuffer.data(), image.size()) != 0)
                store->hostPrograms->setEditBufferBytes (
                    ByteArray (known.editBuffer.data(), (int)known.editBuffer.size()));
        }
        link.setCurrentHostProgram (known.current);
        link.setFirstProgramPending (known.firstPending);
        link.setEditBufferHostProgram (known.editBufferProgram);
    }

    // The reset processor against one built afresh, with no file of the
    // plug-in's in HOME as when the harness was built: the same state, and
    // the same two chunks handed to a host.
    void checkAgainstFresh()
    {
        withoutPluginFiles (
            [&]
            {
                Processor fresh{PluginKind::instrument, bus.createBackend()};
                fresh.synthLink.takeLinkEvents();
                ProcessorSnapshot state, freshState;
                state.take (p);
                freshState.take (fresh);
                check (state == freshState, "the reset processor's state is a fresh processor's");
                {
                    const auto store = p.synthLink.lockStore();
                    const auto& data = store->hostPrograms->data;
                    check (data == fresh.synthLink.lockStore()->hostPrograms->data,
                           "the reset host programs are a fresh processor's");
                    check (list.knownBytes() == Bytes (data.begin(), data.end()),
                           "the known host programs are a fresh processor's");
                }
                // Saving a program chunk stores the edit buffer in its slot first:
                // the chunks come last.
                juce::MemoryBlock a, b;
                p.getStateInformation (a);
                fresh.getStateInformation (b);
                check (a == b, "the reset processor's bank chunk is a fresh processor's");
                p.getCurrentProgramStateInformation (a);
                fresh.getCurrentProgramStateInformation (b);
                check (a == b, "the reset processor's program chunk is a fresh processor's");
            });
        reset();
    }

    PrivateHome home;
    juce::ScopedJuceInitialiser_GUI juce;
    VirtualMidiBus bus;
    Processor p{PluginKind::instrument, bus.createBackend()};
    ProcessorSnapshot known;
    WatchedBytes list{p.synthLink.lockStore()->hostPrograms->data}; // after the processor: it stops watching first
    Bytes bankBody, programBody;
    SelfCheck selfCheck;
};

// Whether a byte array holds these bytes at offset.
inline bool sameBytes (const ByteArray& a, int offset, const juce::uint8* b, int size)
{
    return offset >= 0 && offset + size <= a.size() && std::memcmp (a.begin() + offset, b, (size_t)size) == 0;
}
} // namespace vorlix::fuzz
