// Fuzzes what the synthesizer sends on the MIDI input: raw bytes reach the
// synth link's input callbacks as the MIDI input thread hands them over,
// through JUCE's byte-stream assembler (the system's MIDI service) or as
// arbitrary slices (the virtual bus delivers whatever a sender cut), with
// realtime bytes, split and unfinished SysEx, dumps and garbage mixed in.
//
// Invariants besides no crash, hang or leak: the store changes only together
// with the event that reports the change (a dump the link refuses changes
// nothing): the edit buffer only with EditBufferReplaced, the bank holders
// only with ProgramStored or a receive's progress, the current bank and
// program only with a program stored or recalled, the global block and the
// synth channel only with LinkOnline, the channel only with ChannelChanged;
// the host programs never. A single program stored last is in its slot and in
// the edit buffer alike. The collector stays bounded and holds nothing but
// the start of a SysEx message.
//
// Input: byte 0 flags, byte 1 the slice length (0: the whole stream at once),
// byte 2 the synth channel before (low 4 bits + 1), then the MIDI bytes.
//   flag 0x01  slices as messages (else JUCE's assembler)
//   flag 0x02  a bank receive runs
//   flag 0x04  of all banks (else of one)
//   flag 0x08  "THRU: MIDI In Port -> Host" on
#include "FuzzSupport.h"

#include "core/MidiCntrState.h"
#include "core/ProgramPacking.h"
#include "core/VirtualMidiBus.h"

#include <juce_audio_basics/midi/juce_MidiDataConcatenator.h>

#include <algorithm>
#include <cstring>

using namespace vorlix::fuzz;

namespace
{
constexpr juce::uint8 slicesAsMessages = 0x01;
constexpr juce::uint8 bankReceive = 0x02;
constexpr juce::uint8 allBanks = 0x04;
constexpr juce::uint8 thruToHost = 0x08;
constexpr size_t inputHeader = 3;
constexpr int assemblerBuffer = 256;
constexpr int channelMask = 0x0f;
constexpr int slotSize = ProgramImage::size;
constexpr int numBanks = MidiCntrState::numBanks;
constexpr int progressMask = 0xff000000;

// Records every event as it is posted, so the bounded queue never fills
// (a full queue rewrites what it holds).
struct EventRecorder : stateListener
{
    explicit EventRecorder (MidiCntrState& l) : link (l)
    {
        codes.reserve (1 << 16);
        link.addLinkListener (this);
    }
    ~EventRecorder() override { link.removeLinkListener (this); }

    void linkEventQueued() override
    {
        for (auto code : link.takeLinkEvents())
            codes.push_back (code);
    }

    bool contains (int code) const { return std::find (codes.begin(), codes.end(), code) != codes.end(); }

    MidiCntrState& link;
    std::vector<int> codes;
};

struct Harness
{
    PrivateHome home;
    juce::ScopedJuceInitialiser_GUI juce;
    VirtualMidiBus bus;
    MidiCntrState link { PluginKind::instrument, bus.createBackend() };
    EventRecorder events { link };
    juce::MidiDataConcatenator assembler { assemblerBuffer };
};

Harness& harness()
{
    static Harness instance;
    return instance;
}

struct Snapshot
{
    Bytes banks, editBuffer, hostPrograms, globals;
    int currentBank = 0, currentProgram = 0, channel = 0, storedChannel = 0;

    // Into storage kept from input to input.
    void take (MidiCntrState& link)
    {
        const juce::ScopedLock sl (link.storeLock);
        banks.clear();
        for (auto* holder : link.bankHolders)
        {
            const auto* d = holder->data.begin();
            banks.insert (banks.end(), d, d + holder->data.size());
            banks.push_back (0xee); // a holder boundary: growth shows
        }
        editBuffer.assign (link.hostPrograms->workImage.begin(), link.hostPrograms->workImage.begin() + slotSize);
        hostPrograms.assign (link.hostPrograms->data.begin(), link.hostPrograms->data.end());
        const auto* g = static_cast<const juce::uint8*> (link.globals.getData());
        globals.assign (g, g + link.globals.getSize());
        currentBank = link.currentBank.load();
        currentProgram = link.currentProgram.load();
        channel = link.synthChannel.load();
        storedChannel = link.settings.getSettingsByte (SettingsBlock::midiChannel);
    }
};

// The way the MIDI input thread calls the link, for one slice of the stream.
struct Deliver
{
    MidiCntrState& link;

    void handleIncomingMidiMessage (void*, const juce::MidiMessage& m) { link.handleIncomingMidiMessage (nullptr, m); }
    void handlePartialSysexMessage (void*, const juce::uint8* data, int size, double time)
    {
        link.handlePartialSysexMessage (nullptr, data, size, time);
    }
};

void feed (Harness& h, const juce::uint8* stream, size_t size, size_t slice, bool asMessages)
{
    Deliver deliver { h.link };
    for (size_t at = 0; at < size;)
    {
        const auto n = std::min (slice, size - at);
        if (asMessages)
            h.link.handleIncomingMidiMessage (nullptr, juce::MidiMessage (stream + at, (int) n, 0.0));
        else
            h.assembler.pushMidiData (stream + at, (int) n, 0.0, (void*) nullptr, deliver);
        at += n;
    }
}

std::vector<Seed> makeSeeds()
{
    ByteArray image;
    juce::Random r (5);
    for (int i = 0; i < slotSize; ++i)
        image.add ((juce::uint8) r.nextInt (256));
    const auto program = packProgramDump (image, 3, 7);
    const auto editBuffer = packEditBufferDump (image);
    const auto lastOfBank = packProgramDump (image, 4, 15);

    const auto input = [] (juce::uint8 flags, juce::uint8 slice, juce::uint8 channel, std::initializer_list<const ByteArray*> parts,
                           Bytes extra = {})
    {
        Bytes b { flags, slice, channel };
        for (const auto* p : parts)
            b.insert (b.end(), p->begin(), p->end());
        b.insert (b.end(), extra.begin(), extra.end());
        return b;
    };

    // Realtime bytes inside the edit-buffer dump, every 100 bytes.
    ByteArray clocked;
    for (int i = 0; i < editBuffer.size(); ++i)
    {
        if (i > 0 && i % 100 == 0)
            clocked.add (i % 200 == 0 ? 0xf8 : 0xfe);
        clocked.add (editBuffer[i]);
    }

    const Bytes globals { 0xf0, 0x01, 0x35, 0x0f, 0x00, 0x01, 0x05, 0x00, 0x10, 0x7f, 0x00, 0xf7 };
    Bytes traffic (globals);
    const Bytes notesAndNrpn { 0x90, 60, 100, 0x80, 60, 0, 0xe0, 0, 64, 0xb0, 99, 0, 0xb0, 98, 40, 0xb0, 6, 1, 0xb0, 38, 5, 0xb0, 7, 90 };
    traffic.insert (traffic.end(), notesAndNrpn.begin(), notesAndNrpn.end());

    const Bytes garbage { 0xf0, 0x7e, 0x7f, 0x06, 0x02, 0x01, 0x35, 0x00, 0x00, 0x00, 0x10, 0x12, 0x00, 0x00, 0xf7, // identity reply
                          0xf0, 0x01, 0x35, 0x02, 0x00, 0x00, 0x11, 0x22, 0xc0, 0x05, 0xf7,                     // cut short, a program change inside
                          0xf0, 0x01, 0x36, 0x0f, 0x01, 0x02, 0x03, 0xf7,                                       // another device
                          0x12, 0x34, 0xf7, 0xf8, 0xff, 0xf0, 0x01, 0x35 };                                     // stray bytes, an open message

    return {
        { "program-whole", input (0, 0, 0, { &program }) },
        { "program-split", input (0, 200, 0, { &program }) },
        { "program-as-slices", input (slicesAsMessages, 128, 0, { &program }) },
        { "edit-buffer-realtime", input (0, 64, 0, { &clocked }) },
        { "edit-buffer-realtime-slices", input (slicesAsMessages, 97, 0, { &clocked }) },
        { "bank-receive-last", input (bankReceive, 0, 0, { &lastOfBank }) },
        { "globals-and-traffic", input (thruToHost, 3, 2, {}, traffic) },
        { "globals-and-traffic-slices", input (slicesAsMessages, 3, 2, {}, traffic) },
        { "garbage", input (0, 5, 0, {}, garbage) },
        { "garbage-slices", input (slicesAsMessages, 4, 0, {}, garbage) },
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
    auto& link = h.link;

    juce::uint8 head[inputHeader] = {};
    std::memcpy (head, input, std::min (inputSize, inputHeader));
    const auto* stream = input + std::min (inputSize, inputHeader);
    const auto streamSize = inputSize - std::min (inputSize, inputHeader);
    const auto flags = head[0];
    const bool bulk = (flags & bankReceive) != 0;

    // Each input starts from the same link state apart from the store's content.
    link.sysexCollector.clearQuick();
    h.assembler.reset();
    link.bulkReceive = bulk;
    link.transferRunning = bulk;
    link.transferMode = (flags & allBanks) != 0 ? MidiCntrState::receiveAllBanks : MidiCntrState::receiveOneBank;
    link.thruMidiInToHost = (flags & thruToHost) != 0;
    {
        const juce::ScopedLock sl (link.storeLock);
        link.synthChannel = (head[2] & channelMask) + 1;
        link.settings.setSettingsByte (SettingsBlock::midiChannel, (juce::uint8) link.synthChannel.load());
    }
    h.events.codes.clear();

    static Snapshot before, after;
    before.take (link);
    feed (h, stream, streamSize, head[1] == 0 ? streamSize : head[1], (flags & slicesAsMessages) != 0);
    after.take (link);

    const auto& codes = h.events.codes;
    bool progress = false;
    for (auto code : codes)
    {
        if ((code & progressMask) != LinkEvent::BulkReceiveProgress)
            continue;
        progress = true;
        const auto bank = (code - LinkEvent::BulkReceiveProgress) >> 8;
        const auto slot = code & 0xff;
        check (bulk && bank < numBanks && slot < MidiCntrState::slotsPerBank, "progress only within a receive, of a slot that exists");
    }
    const bool editBufferReplaced = h.events.contains (LinkEvent::EditBufferReplaced);
    const bool stored = h.events.contains (LinkEvent::ProgramStored);
    const bool online = h.events.contains (LinkEvent::LinkOnline);
    const bool channelChanged = h.events.contains (LinkEvent::ChannelChanged);

    check (editBufferReplaced || after.editBuffer == before.editBuffer, "the edit buffer changes only with its event");
    check (stored || progress || after.banks == before.banks, "the banks change only with their events");
    check (after.hostPrograms == before.hostPrograms, "the host programs never change from MIDI input");
    // A single program stored and a recall (program change or bank select
    // passed to the host) replace the edit buffer; nothing else moves the
    // current program, and a receive never does.
    const bool thru = (flags & thruToHost) != 0;
    if ((bulk && ! thru) || ! editBufferReplaced)
        check (after.currentBank == before.currentBank && after.currentProgram == before.currentProgram,
               "the current program changes only with a program stored or recalled");
    check (online || after.globals == before.globals, "the global block changes only with LinkOnline");
    check (channelChanged || (after.channel == before.channel && after.storedChannel == before.storedChannel),
           "the synth channel changes only with ChannelChanged");
    check (after.channel >= 1 && after.channel <= MidiCntrState::highestChannel && after.storedChannel == after.channel,
           "the synth channel is one of 16 and stored as such");
    check (after.currentBank >= 0 && after.currentBank < numBanks && after.currentProgram >= 0
               && after.currentProgram < MidiCntrState::slotsPerBank,
           "the current program exists");

    // A single program stored last went to its slot and to the edit buffer.
    const auto lastReplaced = std::find (codes.rbegin(), codes.rend(), LinkEvent::EditBufferReplaced);
    if (! bulk && lastReplaced != codes.rend() && std::next (lastReplaced) != codes.rend() && *std::next (lastReplaced) == LinkEvent::ProgramStored)
    {
        const juce::ScopedLock sl (link.storeLock);
        const auto slot = link.bankHolders[after.currentBank]->readSlot (after.currentProgram);
        check (std::memcmp (slot.getData(), after.editBuffer.data(), (size_t) slotSize) == 0,
               "a single program lands in its slot and in the edit buffer");
    }

    check (link.sysexCollector.size() <= MidiCntrState::maxSysExBytes, "the collector stays bounded");
    check (link.sysexCollector.isEmpty() || link.sysexCollector[0] == ProgramPacking::sysexStart,
           "the collector holds only the start of a SysEx message");

    // What no processor drains here.
    link.resetHeldNotes();
    {
        const juce::ScopedLock sl (link.linkLock);
        link.hostQueueIds.clearQuick();
        link.hostQueueValues.clearQuick();
    }
    return 0;
}
