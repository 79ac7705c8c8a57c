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
// Every input starts from a fresh link's state: what an input changed is put
// back after it (the banks and the host program list through WatchedBytes),
// and now and again the reset link is compared with one built afresh.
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

#include <algorithm>
#include <array>
#include <cstring>
#include <juce_audio_basics/midi/juce_MidiDataConcatenator.h>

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

    // Called under the event queue's lock, which takeLinkEvents takes again.
    void linkEventQueued() override
    {
        const auto taken = link.takeLinkEvents();
        codes.insert (codes.end(), taken.begin(), taken.end());
    }

    bool contains (int code) const { return std::find (codes.begin(), codes.end(), code) != codes.end(); }

    MidiCntrState& link;
    std::vector<int> codes;
};

// The link's state that an input may change and that is small enough to
// copy: everything public besides the banks and the host program list, which
// WatchedBytes keep.
struct SmallState
{
    Bytes workImage, globals, settings, collector;
    int currentBank = 0, currentProgram = 0, channel = 0, hostOnlyBank = 0, hostOnlyProgram = 0;
    int transferMode = 0, transferBank = 0, transferProgram = 0, transmitMode = 0, currentHostProgram = 0;
    int sequencerPlay = 0, sequencerRec = 0, volume = 0;
    bool flags[9]{};
    juce::uint8 nrpnIn[4]{};
    std::array<juce::uint8, MidiCntrState::numNotes> keysDown{};
    std::array<bool, 3 * HeldNotes::numChannels * HeldNotes::numNotes> held{};
    bool anyHeld[3]{}; // of each set of held notes: whether held holds one
    juce::String keyStatus;
    int events = 0, hostQueue = 0;

    void take (MidiCntrState& link)
    {
        {
            const auto store = link.lockStore();
            workImage.assign (store->hostPrograms->workImage.begin(), store->hostPrograms->workImage.end());
            const auto* g = static_cast<const juce::uint8*> (store->globals.getData());
            globals.assign (g, g + store->globals.getSize());
            const auto& block = store->settings.getBlock();
            const auto* b = static_cast<const juce::uint8*> (block.getData());
            settings.assign (b, b + block.getSize());
            collector.assign (link.input().collected().begin(), link.input().collected().end());
        }
        currentBank = link.currentBank();
        currentProgram = link.currentProgram();
        channel = link.synthChannel();
        hostOnlyBank = link.hostOnlyBank();
        hostOnlyProgram = link.hostOnlyProgram();
        transferMode = link.transferMode();
        transferBank = link.transferBank();
        transferProgram = link.transferProgram();
        transmitMode = link.transmitMode();
        currentHostProgram = link.currentHostProgram();
        sequencerPlay = link.sequencerPlay();
        sequencerRec = link.sequencerRec();
        volume = link.volume();
        const bool f[] = {link.transferRunning(),
                          link.bulkReceive(),
                          link.transmitRunning(),
                          link.thruMidiInToHost(),
                          link.thruHostToMidiOut(),
                          link.midiClockOn(),
                          link.programChangeWithAutomation(),
                          link.firstProgramPending(),
                          link.useLoadedData()};
        std::copy (std::begin (f), std::end (f), flags);
        const auto r = link.input().nrpnRegisters();
        const juce::uint8 n[] = {r.numberMsb, r.numberLsb, r.valueMsb, r.valueLsb};
        std::copy (std::begin (n), std::end (n), nrpnIn);
        keysDown = link.computerKeys().notesDown();
        size_t place = 0, set = 0;
        for (auto* notes : {&link.thru().notesOnSynth(), &link.thru().notesInHost(), &link.thru().noteOffsForHost()})
        {
            anyHeld[set++] = notes->any();
            for (int heldChannel = 0; heldChannel < HeldNotes::numChannels; ++heldChannel)
                for (int heldNote = 0; heldNote < HeldNotes::numNotes; ++heldNote)
                    held[place++] = notes->isHeld (heldChannel, heldNote);
        }
        keyStatus = link.computerKeys().statusText();
        events = link.events().size();
        hostQueue = link.hostQueue().size();
    }

    bool operator== (const SmallState& o) const
    {
        return workImage == o.workImage && globals == o.globals && settings == o.settings && collector == o.collector &&
               currentBank == o.currentBank && currentProgram == o.currentProgram && channel == o.channel &&
               hostOnlyBank == o.hostOnlyBank && hostOnlyProgram == o.hostOnlyProgram &&
               transferMode == o.transferMode && transferBank == o.transferBank &&
               transferProgram == o.transferProgram && transmitMode == o.transmitMode &&
               currentHostProgram == o.currentHostProgram && sequencerPlay == o.sequencerPlay &&
               sequencerRec == o.sequencerRec && volume == o.volume && std::equal (flags, flags + 9, o.flags) &&
               std::equal (nrpnIn, nrpnIn + 4, o.nrpnIn) && keysDown == o.keysDown && held == o.held &&
               keyStatus == o.keyStatus && events == o.events && hostQueue == o.hostQueue;
    }

    // Puts the state back into the link.
    void restore (MidiCntrState& link) const
    {
        {
            const auto store = link.lockStore();
            if (!std::equal (workImage.begin(), workImage.end(), store->hostPrograms->workImage.begin()))
                store->hostPrograms->setEditBufferBytes (ByteArray (workImage.data(), (int)workImage.size()));
            store->globals.replaceAll (globals.data(), globals.size());
            link.input().setCollected (collector.data(), (int)collector.size());
        }
        link.setCurrentBank (currentBank);
        link.setCurrentProgram (currentProgram);
        link.setSynthChannel (channel);
        link.setHostOnlyBank (hostOnlyBank);
        link.setHostOnlyProgram (hostOnlyProgram);
        link.setTransferMode (transferMode);
        link.setTransferBank (transferBank);
        link.setTransferProgram (transferProgram);
        link.setTransmitMode (transmitMode);
        link.setCurrentHostProgram (currentHostProgram);
        link.setSequencerPlay (sequencerPlay);
        link.setSequencerRec (sequencerRec);
        link.setVolume (volume);
        link.setTransferRunning (flags[0]);
        link.setBulkReceive (flags[1]);
        link.setTransmitRunning (flags[2]);
        link.setThruMidiInToHost (flags[3]);
        link.setThruHostToMidiOut (flags[4]);
        link.setMidiClockOn (flags[5]);
        link.setProgramChangeWithAutomation (flags[6]);
        link.setFirstProgramPending (flags[7]);
        link.setUseLoadedData (flags[8]);
        {
            // Last: the options' setters above store their settings bytes too.
            const auto store = link.lockStore();
            const auto& block = store->settings.getBlock();
            if (block.getSize() != settings.size() ||
                std::memcmp (block.getData(), settings.data(), settings.size()) != 0)
                store->settings.takeLoadedData (juce::MemoryBlock (settings.data(), settings.size()));
        }
        link.input().setNrpnRegisters ({nrpnIn[0], nrpnIn[1], nrpnIn[2], nrpnIn[3]});
        // Note by note only where notes are held, now or in this state:
        // each input's reset would otherwise set every note of every
        // channel, three times over.
        size_t place = 0, set = 0;
        constexpr size_t notesPerSet = (size_t)HeldNotes::numChannels * HeldNotes::numNotes;
        for (auto* notes : {&link.thru().notesOnSynth(), &link.thru().notesInHost(), &link.thru().noteOffsForHost()})
        {
            if (anyHeld[set++] || notes->any())
                for (int heldChannel = 0; heldChannel < HeldNotes::numChannels; ++heldChannel)
                    for (int heldNote = 0; heldNote < HeldNotes::numNotes; ++heldNote)
                        notes->set (heldChannel, heldNote,
                                    held[place + (size_t)(heldChannel * HeldNotes::numNotes + heldNote)]);
            place += notesPerSet;
        }
        // The computer keys' notes and status are compared only: no input
        // reaches them, and they have no setter.
    }
};

// The store of one link: its 32 banks and the host program list, watched.
struct WatchedStore
{
    explicit WatchedStore (MidiCntrState& link)
    {
        const auto store = link.lockStore();
        for (auto* holder : store->bankHolders)
            banks.push_back (std::make_unique<WatchedBytes> (holder->data));
        hostPrograms = std::make_unique<WatchedBytes> (store->hostPrograms->data);
    }

    bool banksChanged() const
    {
        return std::any_of (banks.begin(), banks.end(), [] (const auto& b) { return b->changed(); });
    }

    void reset()
    {
        for (auto& b : banks)
            b->reset();
        hostPrograms->reset();
    }

    std::vector<std::unique_ptr<WatchedBytes>> banks;
    std::unique_ptr<WatchedBytes> hostPrograms;
};

// Built once. The link's state after construction is the known state every
// input starts from.
// What no processor or editor drains here: the queues towards them.
void emptyQueues (MidiCntrState& link)
{
    link.resetHeldNotes(); // empties the host-bound MIDI too
    link.takeParametersForHost();
    link.takeLinkEvents();
}

struct Harness
{
    Harness()
    {
        // What the input changes is put back after it; the link's own
        // writer, which would write the banks and settings changed within a
        // second, stays out of it (the files are not what this target reads).
        {
            const auto store = link.lockStore();
            store->settings.changed = nullptr;
            for (auto* holder : store->bankHolders)
                holder->dataChanged = nullptr;
        }
        emptyQueues (link);
        events.codes.clear();
        known.take (link);
    }

    // Everything the input changed goes back; the queues are emptied.
    void reset()
    {
        emptyQueues (link);
        events.codes.clear();
        assembler.reset();
        const auto held = link.lockStore();
        store.reset();
        known.restore (link);
    }

    PrivateHome home;
    juce::ScopedJuceInitialiser_GUI juce;
    VirtualMidiBus bus;
    MidiCntrState link{PluginKind::instrument, bus.createBackend()};
    EventRecorder events{link};
    juce::MidiDataConcatenator assembler{assemblerBuffer};
    SmallState known;
    WatchedStore store{link}; // after the link: it stops watching first
    SelfCheck selfCheck;
};

void checkAgainstFresh (Harness& h);

Harness& harness()
{
    return harnessCheckedAtExit<Harness> (checkAgainstFresh);
}

// The reset link against one built afresh in the same surroundings: no file
// of the plug-in's in HOME, as when the harness was built.
void checkAgainstFresh (Harness& h)
{
    withoutPluginFiles (
        [&]
        {
            MidiCntrState fresh{PluginKind::instrument, h.bus.createBackend()};
            emptyQueues (fresh);
            SmallState state, freshState;
            state.take (h.link);
            freshState.take (fresh);
            check (state == freshState, "the reset link's state is a fresh link's");
            const auto store = h.link.lockStore();
            const auto freshStore = fresh.lockStore();
            check (store->bankHolders.size() == freshStore->bankHolders.size(), "as many banks as a fresh link");
            for (int b = 0; b < freshStore->bankHolders.size(); ++b)
                check (store->bankHolders[b]->data == freshStore->bankHolders[b]->data,
                       "the reset banks are a fresh link's");
            check (store->hostPrograms->data == freshStore->hostPrograms->data,
                   "the reset host programs are a fresh link's");
        });
}

// What the checks compare before and after an input, besides the store.
struct Snapshot
{
    Bytes editBuffer, globals;
    int currentBank = 0, currentProgram = 0, channel = 0, storedChannel = 0;

    // Into storage kept from input to input, with memcpy (the sanitizer's
    // memmove goes byte by byte).
    void take (MidiCntrState& link)
    {
        const auto store = link.lockStore();
        editBuffer.resize ((size_t)slotSize);
        std::memcpy (editBuffer.data(), store->hostPrograms->workImage.data(), (size_t)slotSize);
        globals.resize (store->globals.getSize());
        if (!globals.empty())
            std::memcpy (globals.data(), store->globals.getData(), globals.size());
        currentBank = link.currentBank().load();
        currentProgram = link.currentProgram().load();
        channel = link.synthChannel().load();
        storedChannel = store->settings.getSettingsByte (SettingsBlock::midiChannel);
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
    Deliver deliver{h.link};
    for (size_t at = 0; at < size;)
    {
        const auto n = std::min (slice, size - at);
        if (asMessages)
            h.link.handleIncomingMidiMessage (nullptr, juce::MidiMessage (stream + at, (int)n, 0.0));
        else
            h.assembler.pushMidiData (stream + at, (int)n, 0.0, (void*)nullptr, deliver);
        at += n;
    }
}

std::vector<Seed> makeSeeds()
{
    ByteArray image;
    juce::Random r (5);
    for (int i = 0; i < slotSize; ++i)
        image.add ((juce::uint8)r.nextInt (256));
    const auto program = packProgramDump (image, 3, 7);
    const auto editBuffer = packEditBufferDump (image);
    const auto lastOfBank = packProgramDump (image, 4, 15);

    const auto input = [] (juce::uint8 flags, juce::uint8 slice, juce::uint8 channel,
                           std::initializer_list<const ByteArray*> parts, Bytes extra = {})
    {
        Bytes b{flags, slice, channel};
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

    const Bytes globals{0xf0, 0x01, 0x35, 0x0f, 0x00, 0x01, 0x05, 0x00, 0x10, 0x7f, 0x00, 0xf7};
    Bytes traffic (globals);
    const Bytes notesAndNrpn{0x90, 60, 100, 0x80, 60, 0, 0xe0, 0,  64, 0xb0, 99, 0,
                             0xb0, 98, 40,  0xb0, 6,  1, 0xb0, 38, 5,  0xb0, 7,  90};
    traffic.insert (traffic.end(), notesAndNrpn.begin(), notesAndNrpn.end());

    const Bytes garbage{
        0xf0, 0x7e, 0x7f, 0x06, 0x02, 0x01, 0x35, 0x00, 0x00, 0x00, 0x10, 0x12, 0x00, 0x00, 0xf7, // identity reply
        0xf0, 0x01, 0x35, 0x02, 0x00, 0x00, 0x11, 0x22, 0xc0, 0x05, 0xf7, // cut short, a program change inside
        0xf0, 0x01, 0x36, 0x0f, 0x01, 0x02, 0x03, 0xf7,                   // another device
        0x12, 0x34, 0xf7, 0xf8, 0xff, 0xf0, 0x01, 0x35};                  // stray bytes, an open message

    return {
        {"program-whole", input (0, 0, 0, {&program})},
        {"program-split", input (0, 200, 0, {&program})},
        {"program-as-slices", input (slicesAsMessages, 128, 0, {&program})},
        {"edit-buffer-realtime", input (0, 64, 0, {&clocked})},
        {"edit-buffer-realtime-slices", input (slicesAsMessages, 97, 0, {&clocked})},
        {"bank-receive-last", input (bankReceive, 0, 0, {&lastOfBank})},
        {"globals-and-traffic", input (thruToHost, 3, 2, {}, traffic)},
        {"globals-and-traffic-slices", input (slicesAsMessages, 3, 2, {}, traffic)},
        {"garbage", input (0, 5, 0, {}, garbage)},
        {"garbage-slices", input (slicesAsMessages, 4, 0, {}, garbage)},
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
    auto& link = h.link;

    juce::uint8 head[inputHeader] = {};
    std::memcpy (head, input, std::min (inputSize, inputHeader));
    const auto* stream = input + std::min (inputSize, inputHeader);
    const auto streamSize = inputSize - std::min (inputSize, inputHeader);
    const auto flags = head[0];
    const bool bulk = (flags & bankReceive) != 0;

    // The known state (the last input's reset brought it back), then what
    // the input's header chooses.
    link.setBulkReceive (bulk);
    link.setTransferRunning (bulk);
    link.setTransferMode ((flags & allBanks) != 0 ? MidiCntrState::receiveAllBanks : MidiCntrState::receiveOneBank);
    link.setThruMidiInToHost ((flags & thruToHost) != 0);
    {
        const auto store = link.lockStore();
        link.setSynthChannel ((head[2] & channelMask) + 1);
        store->settings.setSettingsByte (SettingsBlock::midiChannel, (juce::uint8)link.synthChannel().load());
    }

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
        check (bulk && bank < numBanks && slot < MidiCntrState::slotsPerBank,
               "progress only within a receive, of a slot that exists");
    }
    const bool editBufferReplaced = h.events.contains (LinkEvent::EditBufferReplaced);
    const bool stored = h.events.contains (LinkEvent::ProgramStored);
    const bool online = h.events.contains (LinkEvent::LinkOnline);
    const bool channelChanged = h.events.contains (LinkEvent::ChannelChanged);

    {
        const auto held = link.lockStore();
        check (editBufferReplaced || after.editBuffer == before.editBuffer,
               "the edit buffer changes only with its event");
        check (stored || progress || !h.store.banksChanged(), "the banks change only with their events");
        check (!h.store.hostPrograms->changed(), "the host programs never change from MIDI input");
    }
    // A single program stored and a recall (program change or bank select
    // passed to the host) replace the edit buffer; nothing else moves the
    // current program, and a receive never does.
    const bool thru = (flags & thruToHost) != 0;
    if ((bulk && !thru) || !editBufferReplaced)
        check (after.currentBank == before.currentBank && after.currentProgram == before.currentProgram,
               "the current program changes only with a program stored or recalled");
    check (online || after.globals == before.globals, "the global block changes only with LinkOnline");
    check (channelChanged || (after.channel == before.channel && after.storedChannel == before.storedChannel),
           "the synth channel changes only with ChannelChanged");
    check (after.channel >= 1 && after.channel <= MidiCntrState::highestChannel && after.storedChannel == after.channel,
           "the synth channel is one of 16 and stored as such");
    check (after.currentBank >= 0 && after.currentBank < numBanks && after.currentProgram >= 0 &&
               after.currentProgram < MidiCntrState::slotsPerBank,
           "the current program exists");

    // A single program stored last went to its slot and to the edit buffer.
    const auto lastReplaced = std::find (codes.rbegin(), codes.rend(), LinkEvent::EditBufferReplaced);
    if (!bulk && lastReplaced != codes.rend() && std::next (lastReplaced) != codes.rend() &&
        *std::next (lastReplaced) == LinkEvent::ProgramStored)
    {
        const auto store = link.lockStore();
        const auto slot = store->bankHolders[after.currentBank]->readSlot (after.currentProgram);
        check (std::memcmp (slot.getData(), after.editBuffer.data(), (size_t)slotSize) == 0,
               "a single program lands in its slot and in the edit buffer");
    }

    const auto& collected = link.input().collected();
    check (collected.size() <= SynthInput::maxSysExBytes, "the collector stays bounded");
    check (collected.isEmpty() || collected[0] == ProgramPacking::sysexStart,
           "the collector holds only the start of a SysEx message");

    h.reset();
    if (h.selfCheck.due())
        checkAgainstFresh (h);
    return 0;
}
