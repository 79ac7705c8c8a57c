#include "core/MidiCntrState.h"

#include "core/AudioThread.h"
#include "core/BankDataFile.h"
#include "core/ClosingNotices.h"
#include "core/MidiBytes.h"
#include "core/SettingsFile.h"
#include "core/SharedFile.h"

#include <optional>
#include <thread>

namespace
{
constexpr bool factoryBanksInSlots = true; // Bank_Program::initialise mode of the host program list
constexpr const char* hostProgramListName = "Program Bank";

// Every program byte a parameter stands for, the sequence's last notes and
// velocities (862-952) included: the host sees them like any other.
constexpr int lastStoredParameterId = ParameterId::lastSequencer;
constexpr int lastProgramId = ProgramImage::size - 1;

using MidiBytes::sysExStart;

using MidiBytes::channelMask;
using MidiBytes::sevenBitRange;
using MidiBytes::sevenBits;
using MidiBytes::statusMask;
constexpr double msPerSecond = 1000.0;

using MidiBytes::controllerStatus;
using MidiBytes::noteOffStatus;
using MidiBytes::noteOnStatus;
using MidiBytes::pitchBendStatus;
using MidiBytes::programChangeStatus;

using MidiBytes::bankSelectLsb;
using MidiBytes::dataEntryLsb;
using MidiBytes::dataEntryMsb;
using MidiBytes::modWheel;
using MidiBytes::nrpnLsb;
using MidiBytes::nrpnMsb;
using MidiBytes::volumeController;

using MidiBytes::statusFor;

using MidiBytes::channelAccepted;

const juce::uint8* bytesOf (const juce::MemoryBlock& block) noexcept
{
    return static_cast<const juce::uint8*> (block.getData());
}
} // namespace

//==============================================================================
MidiCntrState::CallbackScope::CallbackScope (MidiCntrState& s) : state (s)
{
    ++state.callbacksRunning;
    entered = !state.inputStopped.load();
}

MidiCntrState::CallbackScope::~CallbackScope()
{
    --state.callbacksRunning;
}

//==============================================================================
MidiCntrState::MidiCntrState (PluginKind k) : MidiCntrState (k, nullptr) {}

MidiCntrState::MidiCntrState (PluginKind k, std::unique_ptr<MidiBackend> backend, MidiOutScheduler::Clock& clock)
    : thruRoad (*this, clock), kind (k), pendingBackend (std::move (backend)), portClock (clock)
{
    initialise();
}

void MidiCntrState::initialise()
{
    sequencerModel.addRequestListener (this);
    lockStore()->globals.setSize ((size_t)globalBlockSize, true);
    initNrpnMap();

    settingsFile = makeSharedSettingsFile();
    bankFile = BankDataFile::makeSharedFile();
    settingsFile->unsavedRefused =
        bankFile->unsavedRefused = [this] (const juce::String& text) { tellRefusedChange (text); };
    {
        const auto held = lockStore();
        held->settingsMadeAt.assign ((size_t)SettingsBlock::size, 0);
        held->bankMadeAt.assign ((size_t)(numBanks * BankDataFile::slotsPerBank), 0);
    }
    // The writer's waits for a lock give up as soon as the link closes.
    const auto writerWait = [this] { return SharedFile::waitFor (SharedFile::lockWaitMs, &fileWriter.hurry()); };
    settingsWrite = fileWriter.add (
        [this, writerWait]
        { saveSettings (settingsRepairAsked.exchange (false) ? Saving::repair : Saving::change, writerWait()); });
    banksWrite = fileWriter.add ([this, writerWait] { saveBanks (Saving::change, writerWait()); });
    portsWrite = fileWriter.add ([this, writerWait] { savePorts (Saving::change, writerWait()); });
    noticesWrite = fileWriter.add (
        [this, writerWait]
        {
            const auto said = eventQueue.saidFromLastClose();
            if (said.isEmpty())
                return;
            if (SharedFile::failure (ClosingNotices::forget (ClosingNotices::Reader::statusLine, said, writerWait())))
            {
                fileWriter.failed (noticesWrite);
                return;
            }
            eventQueue.forgetSaid (said);
        });
    noticesAtOpening();

    syncSettingsFile (0);
    {
        const auto held = lockStore();
        const auto channel = (int)held->settings.getSettingsByte (SettingsBlock::midiChannel);
        if (channel >= 1 && channel <= highestChannel)
        {
            shared.synthChannel = channel;
        }
        else
        {
            shared.synthChannel = 1;
            held->settings.setSettingsByte (SettingsBlock::midiChannel, 1);
            acceptSettingsBytes (*held, SettingsBlock::midiChannel, 1);
        }
    }

    BankDataFile::createBankHolders (lockStore()->bankHolders);
    loadBanksAtStart();

    {
        const auto held = lockStore();
        held->hostPrograms = std::make_unique<Bank_Program> (hostProgramListName, numHostPrograms);
        published = held->hostPrograms.get();
        sequencerModel.attach (store); // the sequence is read and written under its lock
        held->hostPrograms->initialise (factoryBanksInSlots);
    }

    work.start();
    setupMidiPorts();
    // What a killed write or a close that could not have the lock left
    // beside the files is tidied by the writer, off this thread.
    if (settingsFile->needsTidying())
        fileWriter.changed (settingsWrite);
    if (bankFile->needsTidying())
        fileWriter.changed (banksWrite);
    // After drops, the output keeping up again has the worker repair them.
    midiPorts->getScheduler().setKeptUpHandler ([this] { work.push (LinkWorker::repair); });

    // From here on a change of the settings or of a bank is this instance's
    // and goes to disk within a second.
    fileWriter.start();
    const auto held = lockStore();
    // Each unit's time of change, for the merge with another instance's
    // change of the same unit (the later one stays). The changes are made
    // under the store's lock: these take it again.
    held->settings.changed = [this] (int offset, int count)
    {
        const auto now = settingsFile->stampNow();
        const auto again = lockStore();
        auto& madeAt = again->settingsMadeAt;
        for (int i = juce::jmax (0, offset); i < offset + count && i < (int)madeAt.size(); ++i)
            madeAt[(size_t)i] = now;
        fileWriter.changed (settingsWrite);
    };
    for (int b = 0; b < held->bankHolders.size(); ++b)
        held->bankHolders[b]->dataChanged = [this, b] (juce::int64 position, int count)
        {
            const auto now = bankFile->stampNow();
            const auto slotBytes = (juce::int64)ProgramImage::size;
            const auto last = juce::jmin ((juce::int64)BankDataFile::slotsPerBank,
                                          (position + juce::jmax (1, count) + slotBytes - 1) / slotBytes);
            const auto again = lockStore();
            for (auto slot = juce::jmax ((juce::int64)0, position / slotBytes); slot < last; ++slot)
                again->bankMadeAt[(size_t)(b * BankDataFile::slotsPerBank + slot)] = now;
            fileWriter.changed (banksWrite);
        };
}

MidiCntrState::~MidiCntrState()
{
    // Nothing from the synthesizer may reach the store once it is saved and
    // freed; what audio threads handed over still lands first.
    if (midiPorts != nullptr)
    {
        midiPorts->getScheduler().setKeptUpHandler (nullptr);
        midiPorts->removeListener (this);
    }
    stopMidiInput();
    work.stopAndRunTheRest();
    // What leaves nothing sounding or running (these note-offs, the
    // processor's clock stop) must reach the wire before the port closes.
    releaseHeldNotes();
    if (midiPorts != nullptr)
        midiPorts->waitUntilSent (lastMessagesWaitMs);

    // The last state of the files, whatever the writer had still to do:
    // a write of its that waits for a lock gives up at once. The close
    // waits a short while at most for another instance's lock (a host
    // frozen while it writes); what it cannot write then is kept beside
    // the file for the next write of any instance. A file with nothing new
    // takes no lock at all.
    fileWriter.stop();
    const auto closeWait = SharedFile::waitFor (SharedFile::closeWaitMs);
    saveSettings (Saving::atClose, closeWait);
    saveBanks (Saving::atClose, closeWait);
    savePorts (Saving::atClose, closeWait);
    ClosingNotices::keep (ClosingNotices::Reader::statusLine, closingNotices, closeWait);

    {
        const auto held = lockStore();
        published = nullptr;
        held->bankHolders.clear();
        held->hostPrograms.reset(); // the sequencer model reads no sequence from here on
    }

    portSelection.reset();
    midiPorts.reset();
}

void MidiCntrState::stopMidiInput()
{
    inputStopped = true;
    if (midiPorts != nullptr)
        midiPorts->closeMidiInput();
    // A callback that began before the flag was set may still run (a backend
    // whose stop does not wait for its thread); one that begins later leaves
    // at once.
    while (callbacksRunning.load() > 0)
        std::this_thread::yield();
}

//==============================================================================
void MidiCntrState::postLinkEvent (int code)
{
    if (AudioThread::isCurrent())
    {
        work.hand (LinkWorker::postEvent, code);
        return;
    }
    eventQueue.post (code);
}

void MidiCntrState::addNotice (const juce::String& text)
{
    eventQueue.addNotice (text);
}

juce::StringArray MidiCntrState::takeNotices()
{
    auto taken = eventQueue.takeNotices();
    // Said: out of the notices file, by the writer.
    if (taken.fromLastClose)
        fileWriter.changed (noticesWrite);
    return std::move (taken.texts);
}

void MidiCntrState::queueParameterForHost (int id, int value)
{
    if (AudioThread::isCurrent())
    {
        work.hand (LinkWorker::hostQueue, id, value);
        return;
    }
    parameterQueue.push (id, value);
    sendChangeMessage();
}

//==============================================================================
void MidiCntrState::storeParameter (int id, int value)
{
    if (id >= 0 && id <= lastStoredParameterId)
    {
        if (AudioThread::isCurrent())
        {
            // Readers on the audio thread see the value at once; the store
            // settles it in the worker.
            if (published == nullptr)
                return;
            // (A store that settles before it is published leaves the
            // count at 0 and what its settle published standing.)
            if (work.push (LinkWorker::store, id, value))
                published->publishValue (id, value);
            return;
        }
        const auto held = lockStore();
        if (held->hostPrograms != nullptr)
            held->hostPrograms->setEditBufferParameter (id, value);
        return;
    }
    switch (id)
    {
    case ParameterId::bank:
        shared.currentBank = value;
        break;
    case ParameterId::program:
        shared.currentProgram = value;
        break;
    case ParameterId::sequencerPlay:
        shared.sequencerPlay = value;
        break;
    case ParameterId::sequencerRec:
        shared.sequencerRec = value;
        break;
    case ParameterId::volume:
        shared.volume = value;
        break;
    default:
        break;
    }
}

int MidiCntrState::readParameter (int id)
{
    const auto held = lockStore();
    if (held->hostPrograms == nullptr || id < 0 || id > lastProgramId)
        return 0;
    return ProgramImage::readValue (held->hostPrograms->workImage.data(), ProgramImage::size, id);
}

int MidiCntrState::readParameterWithoutLock (int id) const noexcept
{
    return published != nullptr ? published->publishedValue (id) : 0;
}

void MidiCntrState::loadCurrentProgram()
{
    auto index = shared.currentHostProgram.load();
    if (index < 0)
    {
        index = 0;
        shared.currentHostProgram = 0;
    }
    {
        const auto held = lockStore();
        if (held->hostPrograms != nullptr)
            held->hostPrograms->setEditBufferBytes (held->hostPrograms->getSlotData (index));
    }
    shared.editBufferHostProgram = index;
    postLinkEvent (LinkEvent::EditBufferReplaced);
}

//==============================================================================
void MidiCntrState::noteOn (int note, int velocity)
{
    sendNoteOn (shared.synthChannel, note, velocity);
}

void MidiCntrState::noteOff (int note)
{
    sendNoteOff (shared.synthChannel, note);
}

void MidiCntrState::sendNoteOn (int channel, int note, int velocity)
{
    if ((unsigned int)note > (unsigned int)sevenBits || (unsigned int)channel > (unsigned int)highestChannel ||
        midiPorts == nullptr || !midiPorts->outputOpen())
        return;
    midiPorts->sendNoteOn (channel, note, (juce::uint8)velocity);
    if (channel >= 1)
        notesSounding[(size_t)channel - 1].set ((size_t)note, velocity > 0);
}

void MidiCntrState::sendNoteOff (int channel, int note)
{
    if ((unsigned int)note > (unsigned int)sevenBits || (unsigned int)channel > (unsigned int)highestChannel ||
        midiPorts == nullptr || !midiPorts->outputOpen())
        return;
    midiPorts->sendNoteOff (channel, note);
    if (channel >= 1)
        notesSounding[(size_t)channel - 1].reset ((size_t)note);
}

void MidiCntrState::stopNotesBeforeChannelMove()
{
    keys.releaseAllComputerNotes();
    // Keys of the piano pad still held send their note off later, on the
    // channel the synthesizer no longer hears: it gets one now.
    for (int channel = 1; channel <= highestChannel; ++channel)
    {
        auto& notes = notesSounding[(size_t)channel - 1];
        for (int note = 0; notes.any() && note <= sevenBits; ++note)
            if (notes.test ((size_t)note))
                sendNoteOff (channel, note);
    }
}

//==============================================================================
namespace
{
void storeOption (MidiCntrState& link, std::atomic<bool>& flag, int settingsByte, bool on)
{
    flag = on;
    const auto held = link.lockStore();
    held->settings.setSettingsByte (settingsByte, on ? 1 : 0);
}
} // namespace

void MidiCntrState::setThruHostToMidiOut (bool on)
{
    storeOption (*this, shared.thruHostToMidiOut, SettingsBlock::thruHostToMidiOut, on);
}

void MidiCntrState::setMidiClockOn (bool on)
{
    storeOption (*this, shared.midiClockOn, SettingsBlock::midiClockOn, on);
}

void MidiCntrState::setThruMidiInToHost (bool on)
{
    storeOption (*this, shared.thruMidiInToHost, SettingsBlock::thruMidiInToHost, on);
}

void MidiCntrState::setProgramChangeWithAutomation (bool on)
{
    storeOption (*this, shared.programChangeWithAutomation, SettingsBlock::programChangeWithAutomation, on);
}

void MidiCntrState::beginTransfer (int mode)
{
    shared.transferRunning = true;
    shared.transferMode = mode;
}

void MidiCntrState::beginBankReceive (int bank)
{
    shared.transferBank = bank;
    shared.transferProgram = 0;
    shared.bulkReceive = true;
}

void MidiCntrState::beginBankTransmit (int mode, int bank)
{
    shared.transmitMode = mode;
    shared.transferBank = bank;
    shared.transferProgram = 0;
    shared.transmitRunning = true;
}

void MidiCntrState::setTransferProgram (int program)
{
    shared.transferProgram = program;
}

void MidiCntrState::endTransmit()
{
    shared.transmitRunning = false;
}

void MidiCntrState::endTransfer()
{
    shared.transferRunning = false;
    shared.bulkReceive = false;
}

void MidiCntrState::clearTransferMode()
{
    shared.transferMode = noTransfer;
}

void MidiCntrState::clearTransferFlags()
{
    shared.bulkReceive = false;
    shared.transferRunning = false;
    shared.transmitRunning = false;
}

void MidiCntrState::setCurrentBank (int bank)
{
    shared.currentBank = bank;
}

void MidiCntrState::setCurrentSlot (int bank, int program)
{
    shared.currentBank = bank;
    shared.currentProgram = program;
}

void MidiCntrState::setUseLoadedData (bool use)
{
    shared.useLoadedData = use;
}

void MidiCntrState::ensureHostProgramCurrent()
{
    if (shared.currentHostProgram.load() < 0)
        shared.currentHostProgram = 0;
}

void MidiCntrState::setCurrentHostProgram (int program)
{
    shared.currentHostProgram = program;
}

//==============================================================================
void MidiCntrState::handleIncomingMidiMessage (juce::MidiInput*, const juce::MidiMessage& message)
{
    const CallbackScope scope (*this);
    if (!scope.entered)
        return;

    if (kind == PluginKind::instrument && shared.thruMidiInToHost.load() && thruRoad.routeMidiInToHost (message))
        return;

    synthInput.receive (message);
}

void MidiCntrState::handlePartialSysexMessage (juce::MidiInput*, const juce::uint8*, int, double)
{
    const CallbackScope scope (*this);
    if (!scope.entered)
        return;
    synthInput.dispatchCollected();
}

void MidiCntrState::storeReceivedProgram (bool toBank, int bank, int slot, juce::MemoryBlock data)
{
    bool stored = false;
    {
        const auto held = lockStore();
        if (toBank)
        {
            if (auto* holder = held->bankHolders[bank])
            {
                // One program: bytes past 4096 would run into the next slot.
                holder->writeSlot (slot,
                                   ByteArray (bytesOf (data), juce::jmin ((int)data.getSize(), ProgramImage::size)));
                stored = true;
            }
        }
        else if (held->hostPrograms != nullptr)
        {
            held->hostPrograms->setEditBufferBytes (
                ByteArray (bytesOf (data), juce::jmin ((int)data.getSize(), ProgramImage::size)));
        }
    }
    if (stored)
        postLinkEvent (LinkEvent::ProgramStored);
    postLinkEvent (LinkEvent::EditBufferReplaced);
    data.reset();
}

void MidiCntrState::initNrpnMap()
{
    ParameterModel::initNrpnMap (nrpnOfParameter, parameterOfNrpn);
}

int MidiCntrState::findMidiInputNumber (const juce::String& name)
{
    return portSelection->findMidiInputNumber (name);
}
int MidiCntrState::findMidiOutputNumber (const juce::String& name)
{
    return portSelection->findMidiOutputNumber (name);
}
void MidiCntrState::selectMidiInput (int menuNumber)
{
    // No note-off will come through the input that goes: the host's notes
    // it started end now.
    endNotesInHost();
    portSelection->selectMidiInput (menuNumber);
    askPortFileWrite();
}

void MidiCntrState::selectMidiOutput (int menuNumber)
{
    portSelection->selectMidiOutput (menuNumber);
    askPortFileWrite();
}
bool MidiCntrState::openMidiPort (bool isInput, int number)
{
    return midiPorts->openMidiPort (isInput, number, this);
}

void MidiCntrState::nrpnMemoryReset()
{
    if (nrpnRefusalSaid)
        return;
    const auto refusal = NrpnMemory::segmentRefusal();
    if (refusal.isEmpty())
        return;
    nrpnRefusalSaid = true;
    addNotice (refusal);
}
const juce::StringArray& MidiCntrState::portNames() const
{
    return portSelection->portNames;
}

//==============================================================================
// Parameter traffic to the synthesizer.

void MidiCntrState::sendParameterChange (int id, int value)
{
    if (kind == PluginKind::instrument)
        sendParameter (id, value, timingOffsets.currentTimingOffset(), shared.sampleRate.load());
    else
        sendParameter (id, value, 0, 0.0);
}

void MidiCntrState::sendParameter (int id, int value, int delayMs, double)
{
    // Every message of a change stands at the start of its buffer, so the
    // sample rate moves none of them.
    if (midiPorts == nullptr || !midiPorts->outputOpen())
        return;
    const int channel = shared.synthChannel.load();

    if (id == ParameterId::volume)
    {
        const juce::uint8 bytes[] = {statusFor (controllerStatus, channel), volumeController,
                                     (juce::uint8) (value & sevenBits)};
        midiPorts->sendMessageAfter (bytes, (int)sizeof (bytes), delayMs, ParameterId::volume);
        return;
    }

    // An id without a number sends nothing: NRPN 0/127 would change some
    // other parameter of the synthesizer.
    if (id < 0 || id >= ParameterModel::numNrpnIds || nrpnOfParameter[(size_t)id] < 0)
        return;
    midiPorts->sendParameter (id, nrpnOfParameter[(size_t)id], value, channel, delayMs);
}

void MidiCntrState::sendNrpn (int number, int value)
{
    if (midiPorts == nullptr || !midiPorts->outputOpen())
        return;
    const int channel = shared.synthChannel.load();
    juce::MidiBuffer buffer;
    const auto status = statusFor (controllerStatus, channel);
    const std::pair<int, int> controllers[] = {{nrpnMsb, number / sevenBitRange},
                                               {nrpnLsb, number % sevenBitRange},
                                               {dataEntryMsb, value / sevenBitRange},
                                               {dataEntryLsb, value % sevenBitRange}};
    for (const auto& [controller, v] : controllers)
    {
        const juce::uint8 bytes[] = {status, (juce::uint8)controller, (juce::uint8) (v & sevenBits)};
        buffer.addEvent (bytes, (int)sizeof (bytes), 0);
    }
    // One buffer: the four leave together, whoever else sends meanwhile.
    midiPorts->sendNow (buffer);
}

void MidiCntrState::sendPitchBend (int channel, int value)
{
    if (kind == PluginKind::instrument)
        queueHostPitchBend (channel, value);
    if (midiPorts != nullptr && midiPorts->outputOpen() && channelAccepted (channel))
        midiPorts->sendPitchBend (channel, value);
}

void MidiCntrState::sendControllerToHostAndSynth (int channel, int value)
{
    if (kind == PluginKind::instrument)
        queueHostController (channel, modWheel, value);
    if (midiPorts != nullptr)
        midiPorts->sendController (channel, modWheel, value);
}

//==============================================================================
// The audio-thread pass.

void MidiCntrState::prefetchForBlock() noexcept
{
    // A busy block hands the worker a job for each host event (16).
    constexpr int busyBlockJobs = 16;
    thruRoad.hostBound().prefetch();
    work.queue().prefetchNext (busyBlockJobs);
    if (midiPorts != nullptr)
        midiPorts->getScheduler().prefetchForSends();
}

namespace
{
constexpr LinkJobQueue::WakeBatch::Wake jobsWake (MidiCntrState::AudioPass::Kind kind) noexcept
{
    return kind == MidiCntrState::AudioPass::Kind::block ? LinkJobQueue::WakeBatch::Wake::atEnd
                                                         : LinkJobQueue::WakeBatch::Wake::byNextPass;
}
} // namespace

MidiCntrState::AudioPass::AudioPass (MidiCntrState& link, Kind kind) noexcept
    : jobs (link.work.queue(), jobsWake (kind))
{
    // The threads the pass hands work to are woken (if they sleep) once, at
    // its end, or at the next block's.
    if (link.midiPorts != nullptr)
        sends.emplace (link.midiPorts->getScheduler(), kind == Kind::block
                                                           ? MidiOutScheduler::WakeBatch::Wake::atEnd
                                                           : MidiOutScheduler::WakeBatch::Wake::byNextPass);
}

void MidiCntrState::expectBlocks (bool expected) noexcept
{
    work.queue().expectBlocks (expected);
    if (midiPorts != nullptr)
        midiPorts->getScheduler().expectBlocks (expected);
}

void MidiCntrState::passHostMidi (juce::MidiBuffer& midi, int numSamples, int rate)
{
    // Inside the processor's block its pass is open already. (Not an empty
    // std::optional of one: GCC fills an optional's whole room with zeros
    // where it is made empty, kilobytes of gathering room here, each block.)
    if (!AudioThread::isCurrent())
    {
        const AudioPass pass (*this);
        passHostMidi (midi, numSamples, rate);
        return;
    }
    thruRoad.notBypassed();

    if (kind == PluginKind::instrument)
    {
        const bool hostToMidiOut = shared.thruHostToMidiOut.load();
        const int offset = timingOffsets.currentTimingOffset();
        // Thru switched off: what it left sounding stops, on either side.
        thruRoad.followSwitches (hostToMidiOut, shared.thruMidiInToHost.load());
        // The clock is read once, when the block first sends, for all its
        // messages. Each is due at its own position with the offset, a
        // recall's bank select and program change too; the scheduler keeps
        // the pass's order. The messages passed on leave as one run, cut
        // where a recall may send its own between them.
        auto& scheduler = midiPorts->getScheduler();
        std::optional<double> start; // now, with the offset
        const double msPerSample = rate > 0 ? msPerSecond / rate : 0.0;
        const auto dueOf = [&] (int samplePosition)
        {
            // MIDI_PORTS_Control::dueAt's rule, the division done once a block.
            const double blockStart = start.has_value() ? *start : *(start = scheduler.now() + offset);
            return samplePosition > 0 ? blockStart + samplePosition * msPerSample : blockStart;
        };
        MidiOutScheduler::MessageRun passedOn (scheduler);
        for (const auto event : midi)
        {
            const int group = event.numBytes > 0 ? event.data[0] & statusMask : 0;
            const bool recalls = group == controllerStatus || group == programChangeStatus;
            bool passes = hostToMidiOut && thruRoad.passesHostToMidiOut (event.data, event.numBytes);
            if (passes && !midiPorts->outputOpen().load())
            {
                scheduler.oweUnsent (event.data, event.numBytes); // a note-off for the next output
                passes = false;
            }
            const double due = passes || recalls ? dueOf (event.samplePosition) : 0.0;
            if (passes)
                passedOn.add (due, event.data, event.numBytes);
            if (recalls)
            {
                passedOn.flush();
                interpretHostMidi (event.data, event.numBytes, due);
            }
            else
            {
                interpretHostMidi (event.data, event.numBytes);
            }
        }
    }

    // The host's own MIDI never comes back out of the plug-in.
    midi.clear();
    thruRoad.handOverToHost (midi, numSamples, maxHandOverBytes);
}

void MidiCntrState::interpretHostMidi (const juce::MidiMessage& message)
{
    interpretHostMidi (message.getRawData(), message.getRawDataSize());
}

void MidiCntrState::interpretHostMidi (const juce::uint8* data, int size, std::optional<double> dueMs) noexcept
{
    if (data == nullptr || size < 2 || data[0] >= sysExStart)
        return;
    const int group = data[0] & statusMask;
    const int channel = (data[0] & channelMask) + 1;
    const int first = data[1] & sevenBits;
    const int second = size >= 3 ? data[2] & sevenBits : 0;

    switch (group)
    {
    case controllerStatus:
        if (size < 3)
            break;
        if (first == bankSelectLsb)
        {
            // A bank outside the store recalls nothing and leaves the bank.
            if (second != shared.currentBank.load() && second < numBanks)
            {
                shared.currentBank.store (second, std::memory_order_release);
                recallProgram (second, shared.currentProgram.load(), true, false, dueMs);
            }
        }
        else if (first == modWheel)
        {
            postLinkEvent (LinkEvent::ModWheel (channel, second));
        }
        break;

    case programChangeStatus:
        if (first != shared.currentProgram.load() && first < slotsPerBank)
        {
            shared.currentProgram.store (first, std::memory_order_release);
            recallProgram (shared.currentBank.load(), first, true, false, dueMs);
        }
        break;

    case noteOnStatus:
    case noteOffStatus:
        if (size < 3)
            break;
        if (group == noteOnStatus && second > 0)
            postLinkEvent (LinkEvent::NoteOn (channel, first, second));
        else
            postLinkEvent (LinkEvent::NoteOff (channel, first));
        break;

    case pitchBendStatus:
        if (size >= 3)
            postLinkEvent (LinkEvent::PitchBend (channel, second));
        break;

    default:
        break;
    }
}
