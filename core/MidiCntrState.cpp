#include "core/MidiCntrState.h"

#include "core/BankDataFile.h"
#include "core/ProgramPacking.h"
#include "core/SettingsFile.h"
#include "core/TVI_Program.h"

#include <thread>

namespace
{
constexpr bool factoryBanksInSlots = true; // Bank_Program::initialise mode of the host program list
constexpr const char* hostProgramListName = "Program Bank";

constexpr int lastHostParameterId = 861;
constexpr int lastProgramId = ProgramImage::size - 1;

constexpr juce::uint8 sysExStart = ProgramPacking::sysexStart;
constexpr juce::uint8 sysExEnd = ProgramPacking::sysexEnd;
constexpr juce::uint8 firstRealtime = 0xf8;
constexpr juce::uint8 universalNonRealtime = 0x7e;
constexpr juce::uint8 generalInformation = 0x06;
constexpr juce::uint8 globalsDumpType = 0x0f;

// Offsets in a message from the synthesizer.
constexpr int manufacturerOffset = 1;
constexpr int deviceOffset = 2;
constexpr int typeOffset = 3;
constexpr int bankOffset = 4;
constexpr int programOffset = 5;
constexpr int globalsPayloadOffset = 4;
constexpr int shortestMessage = 3;
constexpr int globalsChannelByte = 2;

constexpr int statusMask = 0xf0;
constexpr int channelMask = 0x0f;
constexpr int sevenBits = 0x7f;
constexpr int sevenBitRange = 128;

enum Status
{
    noteOffStatus = 0x80,
    noteOnStatus = 0x90,
    controllerStatus = 0xb0,
    pitchBendStatus = 0xe0
};

enum Controller
{
    modWheel = 1,
    dataEntryMsb = 6,
    volumeController = 7,
    dataEntryLsb = 38,
    nrpnLsb = 98,
    nrpnMsb = 99
};

bool isRealtime (juce::uint8 byte) noexcept { return byte >= firstRealtime; }

const juce::uint8* bytesOf (const juce::MemoryBlock& block) noexcept
{
    return static_cast<const juce::uint8*> (block.getData());
}
}

//==============================================================================
MidiCntrState::CallbackScope::CallbackScope (MidiCntrState& s) : state (s)
{
    ++state.callbacksRunning;
    entered = ! state.inputStopped.load();
}

MidiCntrState::CallbackScope::~CallbackScope()
{
    --state.callbacksRunning;
}

//==============================================================================
MidiCntrState::MidiCntrState (PluginKind k) : MidiCntrState (k, nullptr) {}

MidiCntrState::MidiCntrState (PluginKind k, std::unique_ptr<MidiBackend> backend, MidiOutScheduler::Clock& clock)
    : kind (k), pendingBackend (std::move (backend)), portClock (clock)
{
    initialise();
}

void MidiCntrState::initialise()
{
    sequencerModel.addRequestListener (this);
    globals.setSize ((size_t) globalBlockSize, true);
    initNrpnMap();
    heldNotes.insertMultiple (0, 0, numNotes);

    syncSettingsFile (0);
    const auto channel = (int) settings.getSettingsByte (SettingsBlock::midiChannel);
    if (channel >= 1 && channel <= highestChannel)
    {
        synthChannel = channel;
    }
    else
    {
        synthChannel = 1;
        settings.setSettingsByte (SettingsBlock::midiChannel, 1);
    }

    {
        const juce::ScopedLock sl (storeLock);
        BankDataFile::createBankHolders (bankHolders);
    }
    loadAllBanks (loadBankDataFile());

    {
        const juce::ScopedLock sl (storeLock);
        hostPrograms = std::make_unique<Bank_Program> (hostProgramListName, numHostPrograms);
        sequencerModel.holder = hostPrograms.get();
        hostPrograms->initialise (factoryBanksInSlots);
    }

    setupMidiPorts();
}

MidiCntrState::~MidiCntrState()
{
    // Nothing from the synthesizer may reach the store once it is saved and freed.
    stopMidiInput();

    syncSettingsFile (1);
    saveBankDataFile();

    {
        const juce::ScopedLock sl (storeLock);
        sequencerModel.holder = nullptr;
        bankHolders.clear();
        hostPrograms.reset();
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
    const juce::ScopedLock sl (linkLock);

    bool keep = true;
    if (linkEvents.size() >= maxLinkEvents)
    {
        linkEvents.removeIf ([] (int queued) { return LinkEvent::isMidiShaped (queued); });
        if (linkEvents.size() >= maxLinkEvents)
        {
            linkEvents.clearQuick();
            linkEvents.add (LinkEvent::EditBufferReplaced);
            keep = ! LinkEvent::isMidiShaped (code) && code != LinkEvent::EditBufferReplaced;
        }
    }
    if (keep)
        linkEvents.add (code);

    for (int i = linkListeners.size(); --i >= 0;)
        if (auto* l = linkListeners[i])
            l->linkEventQueued();
}

juce::Array<int> MidiCntrState::takeLinkEvents()
{
    const juce::ScopedLock sl (linkLock);
    juce::Array<int> codes;
    codes.swapWith (linkEvents);
    return codes;
}

void MidiCntrState::queueParameterForHost (int id, int value)
{
    {
        const juce::ScopedLock sl (linkLock);
        hostQueueIds.add (id);
        hostQueueValues.add (value);
    }
    sendChangeMessage();
}

void MidiCntrState::addLinkListener (stateListener* listener)
{
    const juce::ScopedLock sl (linkLock);
    if (listener != nullptr)
        linkListeners.addIfNotAlreadyThere (listener);
}

void MidiCntrState::removeLinkListener (stateListener* listener)
{
    const juce::ScopedLock sl (linkLock);
    linkListeners.removeFirstMatchingValue (listener);
}

void MidiCntrState::addCableListener (Cable_Listener* listener)
{
    const juce::ScopedLock sl (linkLock);
    if (listener != nullptr)
        cableListeners.addIfNotAlreadyThere (listener);
}

void MidiCntrState::removeCableListener (Cable_Listener* listener)
{
    const juce::ScopedLock sl (linkLock);
    cableListeners.removeFirstMatchingValue (listener);
}

//==============================================================================
void MidiCntrState::storeParameter (int id, int value)
{
    if (id >= 0 && id <= lastHostParameterId)
    {
        const juce::ScopedLock sl (storeLock);
        if (hostPrograms != nullptr)
            hostPrograms->setEditBufferParameter (id, value);
        return;
    }
    switch (id)
    {
        case ParameterId::bank: currentBank = value; break;
        case ParameterId::program: currentProgram = value; break;
        case ParameterId::sequencerPlay: sequencerPlay = value; break;
        case ParameterId::sequencerRec: sequencerRec = value; break;
        case ParameterId::volume: volume = value; break;
        default: break;
    }
}

int MidiCntrState::readParameter (int id)
{
    const juce::ScopedLock sl (storeLock);
    if (hostPrograms == nullptr || id < 0 || id > lastProgramId)
        return 0;
    return ProgramImage::readValue (hostPrograms->workImage.data(), ProgramImage::size, id);
}

void MidiCntrState::loadCurrentProgram()
{
    auto index = currentHostProgram.load();
    if (index < 0)
    {
        index = 0;
        currentHostProgram = 0;
    }
    {
        const juce::ScopedLock sl (storeLock);
        if (hostPrograms != nullptr)
            hostPrograms->setEditBufferBytes (hostPrograms->getSlotData (index));
    }
    postLinkEvent (LinkEvent::EditBufferReplaced);
}

void MidiCntrState::resetHeldNotes()
{
    const juce::ScopedLock sl (linkLock);
    heldNotes.clearQuick();
    heldNotes.insertMultiple (0, 0, numNotes);
    hostBoundMidi.clear();
}

//==============================================================================
void MidiCntrState::sendSysExBytes (std::initializer_list<juce::uint8> bytes)
{
    if (midiPorts == nullptr || ! midiPorts->outputOpen)
        return;
    midiPorts->sendSysEx (juce::MemoryBlock (bytes.begin(), bytes.size()));
}

void MidiCntrState::sendRequest (int type, int bank, int program)
{
    using namespace ProgramPacking;
    // Only data bytes may stand inside a SysEx message.
    const auto b = (juce::uint8) (bank & sevenBits);
    const auto p = (juce::uint8) (program & sevenBits);
    switch (type)
    {
        case programDumpRequest: sendSysExBytes ({ sysexStart, manufacturer, device, programDumpRequest, b, p, sysexEnd }); break;
        case editBufferRequest: sendSysExBytes ({ sysexStart, manufacturer, device, editBufferRequest, sysexEnd }); break;
        case globalsRequest: sendSysExBytes ({ sysexStart, manufacturer, device, globalsRequest, sysexEnd }); break;
        default: break; // a header without its end would leave the synthesizer inside a SysEx
    }
}

void MidiCntrState::requestEditBuffer()
{
    sendRequest (editBufferRequest, 0, 0);
}

void MidiCntrState::requestGlobals()
{
    postLinkEvent (LinkEvent::LinkOffline);
    sendRequest (globalsRequest, 0, 0);
}

void MidiCntrState::noteOn (int note, int velocity)
{
    sendNoteOn (synthChannel, note, velocity);
}

void MidiCntrState::noteOff (int note)
{
    sendNoteOff (synthChannel, note);
}

void MidiCntrState::sendNoteOn (int channel, int note, int velocity)
{
    if ((unsigned int) note > (unsigned int) sevenBits || (unsigned int) channel > (unsigned int) highestChannel
        || midiPorts == nullptr || ! midiPorts->outputOpen)
        return;
    midiPorts->sendNoteOn (channel, note, (juce::uint8) velocity);
}

void MidiCntrState::sendNoteOff (int channel, int note)
{
    if ((unsigned int) note > (unsigned int) sevenBits || (unsigned int) channel > (unsigned int) highestChannel
        || midiPorts == nullptr || ! midiPorts->outputOpen)
        return;
    midiPorts->sendNoteOff (channel, note);
}

//==============================================================================
bool MidiCntrState::routeToHost (const juce::MidiMessage&)
{
    return false;
}

void MidiCntrState::handleIncomingMidiMessage (juce::MidiInput*, const juce::MidiMessage& message)
{
    const CallbackScope scope (*this);
    if (! scope.entered)
        return;

    const auto* data = message.getRawData();
    const auto size = message.getRawDataSize();
    if (data == nullptr || size < 1)
        return;

    if (kind == PluginKind::instrument && thruMidiInToHost.load() && routeToHost (message))
        return;

    const int status = data[0];
    const int channel = (status & channelMask) + 1;
    const int group = status & statusMask;

    if (group == noteOnStatus && size >= 3 && data[2] > 0)
        postLinkEvent (LinkEvent::NoteOn (channel, data[1], data[2]));
    else if ((group == noteOffStatus || group == noteOnStatus) && size >= 2)
        postLinkEvent (LinkEvent::NoteOff (channel, data[1]));
    else if (group == controllerStatus)
        parseController (message);
    else if (group == pitchBendStatus && size >= 3)
        postLinkEvent (LinkEvent::PitchBend (channel, data[2]));
    else if (status == sysExStart)
        collectSysEx (data, size, true);
    else if (! sysexCollector.isEmpty())
        collectSysEx (data, size, false);
}

void MidiCntrState::handlePartialSysexMessage (juce::MidiInput*, const juce::uint8*, int, double)
{
    const CallbackScope scope (*this);
    if (! scope.entered || sysexCollector.isEmpty())
        return;
    juce::MemoryBlock copy (sysexCollector.getRawDataPointer(), (size_t) sysexCollector.size());
    sysexCollector.clearQuick();
    dispatchSysex (std::move (copy));
}

void MidiCntrState::collectSysEx (const juce::uint8* data, int size, bool startsMessage)
{
    if (startsMessage)
        sysexCollector.clearQuick(); // an unfinished message before it is lost

    // Real-time bytes (clock, active sensing) may stand anywhere in the
    // stream; they are no part of the message around them.
    for (int i = 0; i < size; ++i)
        if (! isRealtime (data[i]))
            sysexCollector.add (data[i]);

    dispatchCollectedIfComplete();

    if (sysexCollector.size() > maxSysExBytes)
        sysexCollector.clearQuick();
}

void MidiCntrState::dispatchCollectedIfComplete()
{
    const auto n = sysexCollector.size();
    if (n == 0 || sysexCollector.getUnchecked (0) != sysExStart || sysexCollector.getUnchecked (n - 1) != sysExEnd)
        return;
    juce::MemoryBlock message (sysexCollector.getRawDataPointer(), (size_t) n);
    sysexCollector.clearQuick();
    dispatchSysex (std::move (message));
}

void MidiCntrState::dispatchSysex (juce::MemoryBlock message)
{
    const auto n = (int) message.getSize();
    const auto* b = bytesOf (message);

    if (n > typeOffset && b[typeOffset] == generalInformation && b[manufacturerOffset] == universalNonRealtime)
    {
        // The synthesizer's identity reply: nothing uses it.
    }
    else if (n >= shortestMessage && b[deviceOffset] == ProgramPacking::device)
    {
        const int type = n == shortestMessage ? 0 : b[typeOffset];
        if (type == ProgramPacking::programDumpType || type == ProgramPacking::editBufferDumpType)
            handleProgramDump (message);
        else if (type == globalsDumpType)
            handleGlobalDump (message);
    }
    message.reset();
}

void MidiCntrState::handleProgramDump (const juce::MemoryBlock& message)
{
    const auto n = (int) message.getSize();
    if (n <= typeOffset)
        return;
    const int type = bytesOf (message)[typeOffset];
    if ((type == ProgramPacking::programDumpType && n >= ProgramPacking::programDumpSize)
        || (type == ProgramPacking::editBufferDumpType && n >= ProgramPacking::editBufferDumpSize))
        storeProgramDump (type, message);
}

void MidiCntrState::storeProgramDump (int type, const juce::MemoryBlock& message)
{
    const auto* b = bytesOf (message);

    if (type == ProgramPacking::editBufferDumpType)
    {
        TVI_Program program;
        program.unpack (ByteArray (b + ProgramPacking::editBufferPackedOffset, ProgramPacking::packedSize));
        {
            const juce::ScopedLock sl (storeLock);
            if (hostPrograms != nullptr)
                hostPrograms->setEditBufferBytes (std::move (program.image));
        }
        postLinkEvent (LinkEvent::EditBufferReplaced);
        return;
    }

    const int bank = b[bankOffset];
    const int slot = b[programOffset];
    // A dump for a bank or program the synthesizer does not have is dropped
    // before it changes anything.
    if (bank >= numBanks || slot >= slotsPerBank)
        return;

    const bool partOfBulk = bulkReceive.load();
    if (! partOfBulk)
    {
        currentBank = bank;
        currentProgram = slot;
    }

    TVI_Program program;
    program.unpack (ByteArray (b + ProgramPacking::programPackedOffset, ProgramPacking::packedSize));
    {
        const juce::ScopedLock sl (storeLock);
        if (auto* holder = bankHolders[bank])
            holder->writeSlot (slot, program.image);
    }

    if (partOfBulk)
    {
        if (! transferRunning.load())
            return;
        postLinkEvent (LinkEvent::bulkReceiveProgress (bank, slot));
        if (slot < slotsPerBank - 1)
        {
            sendRequest (programDumpRequest, bank, slot + 1);
        }
        else if (transferMode.load() == receiveAllBanks && bank != numBanks - 1)
        {
            transferBank = bank + 1;
            transferProgram = 0;
            sendRequest (programDumpRequest, bank + 1, 0);
        }
        else
        {
            postLinkEvent (LinkEvent::ProgramStored);
            postLinkEvent (LinkEvent::BulkReceiveDone);
        }
        return;
    }

    postLinkEvent (LinkEvent::ProgramStored);
    {
        const juce::ScopedLock sl (storeLock);
        if (hostPrograms != nullptr)
            hostPrograms->setEditBufferBytes (std::move (program.image));
    }
    postLinkEvent (LinkEvent::EditBufferReplaced);
}

void MidiCntrState::handleGlobalDump (const juce::MemoryBlock& message)
{
    const auto n = (int) message.getSize();
    const auto count = juce::jlimit (0, globalBlockSize, n - globalsPayloadOffset - 1);

    bool channelChanged = false;
    {
        const juce::ScopedLock sl (storeLock);
        if (count > 0)
            globals.copyFrom (bytesOf (message) + globalsPayloadOffset, 0, (size_t) count);

        const auto v = (int) (juce::int8) static_cast<const juce::uint8*> (globals.getData())[globalsChannelByte];
        if (v <= highestChannel)
        {
            const int channel = juce::jmax (1, v);
            if (channel != synthChannel.load())
            {
                synthChannel = channel;
                settings.setSettingsByte (SettingsBlock::midiChannel, (juce::uint8) channel);
                channelChanged = true;
            }
        }
    }
    if (channelChanged)
        postLinkEvent (LinkEvent::ChannelChanged);
    postLinkEvent (LinkEvent::LinkOnline);
}

void MidiCntrState::parseController (const juce::MidiMessage& message)
{
    const auto* data = message.getRawData();
    if (message.getRawDataSize() < 3)
        return;
    const int channel = (data[0] & statusMask) == controllerStatus ? (data[0] & channelMask) + 1 : 0;
    const auto value = (juce::uint8) (data[2] & sevenBits);

    switch (data[1])
    {
        case modWheel: postLinkEvent (LinkEvent::ModWheel (channel, value)); break;
        case volumeController: queueParameterForHost (ParameterId::volume, value); break;
        case nrpnMsb: nrpnInNumberMsb = value; break;
        case nrpnLsb: nrpnInNumberLsb = value; break;
        case dataEntryMsb: nrpnInValueMsb = value; break;
        case dataEntryLsb:
        {
            nrpnInValueLsb = value;
            const int number = nrpnInNumberMsb * sevenBitRange + nrpnInNumberLsb;
            const int v = nrpnInValueMsb * sevenBitRange + nrpnInValueLsb;
            if (number == ParameterModel::sequencerPlayNrpn)
                queueParameterForHost (ParameterId::sequencerPlay, v != 0 ? 1 : 0);
            else if (number == ParameterModel::sequencerRecNrpn)
                queueParameterForHost (ParameterId::sequencerRec, v != 0 ? 1 : 0);
            else if (number < ParameterModel::numNrpnNumbers)
            {
                const int id = parameterOfNrpn[(size_t) number];
                constexpr int idZeroNumber = 8; // the one number that changes id 0
                if (id >= 0 && id <= ParameterId::lastPanel && (id != 0 || number == idZeroNumber))
                    queueParameterForHost (id, v);
            }
            break;
        }
        default: break;
    }
}

void MidiCntrState::storeReceivedProgram (bool toBank, int bank, int slot, juce::MemoryBlock data)
{
    bool stored = false;
    {
        const juce::ScopedLock sl (storeLock);
        if (toBank)
        {
            if (auto* holder = bankHolders[bank])
            {
                // One program: bytes past 4096 would run into the next slot.
                holder->writeSlot (slot, ByteArray (bytesOf (data), juce::jmin ((int) data.getSize(), ProgramImage::size)));
                stored = true;
            }
        }
        else if (hostPrograms != nullptr)
        {
            hostPrograms->setEditBufferBytes (ByteArray (bytesOf (data), juce::jmin ((int) data.getSize(), ProgramImage::size)));
        }
    }
    if (stored)
        postLinkEvent (LinkEvent::ProgramStored);
    postLinkEvent (LinkEvent::EditBufferReplaced);
    data.reset();
}

//==============================================================================
bool MidiCntrState::syncSettingsFile (int mode)
{
    const juce::ScopedLock sl (storeLock);
    return ::syncSettingsFile (settings, mode);
}

juce::MemoryBlock MidiCntrState::loadBankDataFile()
{
    return BankDataFile::loadBankDataFile();
}

bool MidiCntrState::loadAllBanks (const juce::MemoryBlock& image)
{
    const juce::ScopedLock sl (storeLock);
    return BankDataFile::loadAllBanks (bankHolders, image);
}

bool MidiCntrState::saveBankDataFile()
{
    const juce::ScopedLock sl (storeLock);
    return BankDataFile::saveBankDataFile (bankHolders);
}

void MidiCntrState::initNrpnMap()
{
    ParameterModel::initNrpnMap (nrpnOfParameter, parameterOfNrpn);
}

void MidiCntrState::setupMidiPorts()
{
    midiPorts = std::make_unique<MIDI_PORTS_Control> (kind, std::move (pendingBackend), portClock);
    portSelection = std::make_unique<PortSelection> (*midiPorts, this);
    portSelection->setupMidiPorts();

    const juce::ScopedLock sl (storeLock);
    midiClockOn = settings.isOptionOn (SettingsBlock::midiClockOn);
    programChangeWithAutomation = settings.isOptionOn (SettingsBlock::programChangeWithAutomation);
    if (kind == PluginKind::instrument)
    {
        thruMidiInToHost = settings.isOptionOn (SettingsBlock::thruMidiInToHost);
        // On after every start; byte 4 keeps the last choice of the MIDI settings.
        thruHostToMidiOut = true;
    }
}

void MidiCntrState::syncPortSelectionFile (int mode) { portSelection->syncPortSelectionFile (mode); }
int MidiCntrState::findMidiInputNumber (const juce::String& name) { return portSelection->findMidiInputNumber (name); }
int MidiCntrState::findMidiOutputNumber (const juce::String& name) { return portSelection->findMidiOutputNumber (name); }
void MidiCntrState::selectMidiInput (int menuNumber) { portSelection->selectMidiInput (menuNumber); }
void MidiCntrState::selectMidiOutput (int menuNumber) { portSelection->selectMidiOutput (menuNumber); }
bool MidiCntrState::openMidiPort (bool isInput, int number) { return midiPorts->openMidiPort (isInput, number, this); }
const juce::StringArray& MidiCntrState::portNames() const { return portSelection->portNames; }
