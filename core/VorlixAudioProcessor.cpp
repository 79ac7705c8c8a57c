#include "core/VorlixAudioProcessor.h"

#include "core/AudioThread.h"
#include "core/BankName.h"
#include "core/SettingsFolder.h"

#include <array>
#include <cmath>
#include <cstring>
#include <limits>
#include <thread>

namespace
{
constexpr const char* bankChunkName = "vireVorlixBank";
constexpr const char* programChunkName = "vireVorlixSettings";
constexpr const char* chunkVersion = "Version100";

constexpr int processorSlotSize = ProgramImage::size;

// No program reached the edit buffer, so no send was owed (not refused).
MidiCntrState::DumpSend nothingToSend() noexcept
{
    MidiCntrState::DumpSend send;
    send.status = MidiCntrState::DumpSend::Status::noSuchSlot;
    return send;
}

juce::uint8* bytesOf (juce::MemoryBlock& block, size_t offset) noexcept
{
    return static_cast<juce::uint8*> (block.getData()) + offset;
}

// The rate a host gives, cut to an integer; what no int can hold counts as 0.
int truncatedRate (double sampleRate) noexcept
{
    if (! std::isfinite (sampleRate) || std::abs (sampleRate) >= (double) std::numeric_limits<int>::max())
        return 0;
    return (int) sampleRate;
}

// The rates with a timing offset of their own: codes 1-5 in this order.
constexpr std::array<int, 5> ratesWithCode { 48000, 88200, 96000, 176400, 192000 };

int sampleRateCode (int rate) noexcept
{
    for (size_t i = 0; i < ratesWithCode.size(); ++i)
        if (ratesWithCode[i] == rate)
            return (int) i + 1;
    return VorlixAudioProcessor::otherRateCode;
}

constexpr juce::juce_wchar lowByte = 0xff;

constexpr juce::uint8 midiStop = MidiBytes::stop; // the transport's stop, as the clock sends it
constexpr double clockMsPerSecond = 1000.0;
// What the instance's end waits for its clock stop beyond the timing offset
// and the last block, which it is due within: the sending thread's wake.
constexpr double clockStopSlackMs = 50.0;
}

void appendStringBytes (const juce::String& text, juce::MemoryBlock& block)
{
    juce::HeapBlock<juce::uint8> bytes ((size_t) text.length());
    int n = 0;
    for (auto p = text.getCharPointer(); ! p.isEmpty(); ++n)
        bytes[n] = (juce::uint8) (p.getAndAdvance() & lowByte);
    block.append (bytes.get(), (size_t) n);
}

//==============================================================================
VorlixAudioProcessor::VorlixAudioProcessor (PluginKind k) : VorlixAudioProcessor (k, nullptr) {}

VorlixAudioProcessor::VorlixAudioProcessor (PluginKind k, std::unique_ptr<MidiBackend> backend, MidiOutScheduler::Clock& clock)
    : juce::AudioProcessor (BusesProperties()
                                .withInput ("Input", juce::AudioChannelSet::stereo(), true)
                                .withOutput ("Output", juce::AudioChannelSet::stereo(), true)),
      synthLink (k, std::move (backend), clock),
      kind (k)
{
    if (kind == PluginKind::instrument)
        clockSender.emplace();

    initPanelParameters();
    initSequencerParameters();
    initHostParameterMap();

    synthLink.addCableListener (this);
    synthLink.addChangeListener (this);
    synthLink.sequencerModel.addChangeListener (this);

    gestureOpen.insertMultiple (0, 0, numGestureFlags);

    if (kind == PluginKind::instrument)
        clockBuffer.ensureSize ((size_t) clockBufferBytes);

    setLatencySamples (0);
    synthLink.volume = defaultVolume;

    // The synthesizer's answer brings the link on line without an editor,
    // and with it the sound a project restores next.
    synthLink.requestGlobalsUnlessOnline();
}

VorlixAudioProcessor::~VorlixAudioProcessor()
{
    // A host may delete the instance off the message thread: no tick may
    // run into the teardown.
    stopTimer();
    stopClockNow();
    for (int h = 0; h < numHostParameters; ++h)
        endHostGesture (h);
    synthLink.sequencerModel.removeChangeListener (this);
    synthLink.removeChangeListener (this);
    synthLink.removeCableListener (this);

    // The members go in reverse order: the clock, the table, the gesture
    // bookkeeping, then the link, which stops its MIDI input before it saves
    // its files and frees the banks.
}

void VorlixAudioProcessor::initPanelParameters() { ParameterModel::initPanelParameters (parameterTable); }
void VorlixAudioProcessor::initSequencerParameters() { ParameterModel::initSequencerParameters (parameterTable); }
void VorlixAudioProcessor::initHostParameterMap() { ParameterModel::initHostParameterMap (hostToParameter, parameterToHost); }

//==============================================================================
const juce::String VorlixAudioProcessor::getName() const { return "VIRE 5 Vorlix"; }

void VorlixAudioProcessor::updateSampleRate (int rate)
{
    synthLink.sampleRate = (double) rate;
    synthLink.sampleRateCode = sampleRateCode (rate);
}

void VorlixAudioProcessor::prepareToPlay (double sampleRate, int samplesPerBlock)
{
    updateSampleRate (truncatedRate (sampleRate));
    synthLink.blockSize = samplesPerBlock;
    setLatencySamples (0);
    resetPlaybackState();
    synthLink.expectBlocks (true);
}

void VorlixAudioProcessor::releaseResources()
{
    synthLink.expectBlocks (false);
    resetPlaybackState();
}

void VorlixAudioProcessor::resetPlaybackState()
{
    if (clockSender)
    {
        const juce::ScopedLock sl (processorLock);
        while (clockInUse.exchange (true, std::memory_order_acquire))
            std::this_thread::yield();
        clockSender->enabled = synthLink.midiClockOn.load();
        // Suspended or prepared anew during playback: nothing plays on.
        sendOwedClockStop();
        clockInUse.store (false, std::memory_order_release);
    }
    synthLink.resetHeldNotes();
}

bool VorlixAudioProcessor::isBusesLayoutSupported (const BusesLayout& layout) const
{
    // Only stereo in and out: anything wider would make the VST2 wrapper
    // announce its maximum channel count instead of two.
    return layout.getMainInputChannelSet() == juce::AudioChannelSet::stereo()
        && layout.getMainOutputChannelSet() == juce::AudioChannelSet::stereo();
}

void VorlixAudioProcessor::processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi)
{
    // For the block's length the link's operations take their lock-free
    // roads on this thread; what the block sends (the clock, thru, recalls)
    // is one source and enters the port layer's ring when the block ends.
    // Between blocks the thread is an ordinary one again (see AudioThread).
    synthLink.prefetchForBlock();
    const MidiCntrState::AudioPass pass (synthLink);
    noteBlockThread();
    const int n = buffer.getNumSamples();

    if (kind == PluginKind::instrument)
    {
        const int rate = truncatedRate (getSampleRate());
        if (synthLink.sampleRate.load() != (double) rate)
            updateSampleRate (rate);
        synthLink.blockSize.store (n, std::memory_order_release); // (see MidiCntrState::recallProgram)

        readTransport();
        runClock (n);
        synthLink.passHostMidi (midi, n, rate);
    }
    else
    {
        synthLink.passHostMidi (midi, n, 0);
    }

    // No sound of our own: outputs that carry no input are cleared.
    for (int ch = getTotalNumInputChannels(); ch < getTotalNumOutputChannels(); ++ch)
        buffer.clear (ch, 0, n);
}

void VorlixAudioProcessor::runClock (int n)
{
    if (! clockSender || clockInUse.exchange (true, std::memory_order_acquire))
        return;

    auto* ports = synthLink.midiPorts.get();
    const double rate = synthLink.sampleRate.load();
    const bool clockOn = synthLink.midiClockOn.load();
    // Switched on while the host plays: what the clock sent so far went
    // nowhere, so the synthesizer is started as after a stop.
    if (clockOn && ! clockSender->enabled)
        clockSender->restart();
    clockSender->enabled = clockOn;
    // The clock runs only towards an open output, and only when its
    // messages fit the room reserved at construction (clear keeps it): an
    // absurd tempo in a huge block must not make the buffer grow here.
    // A block without a time answer sends nothing, as one whose answer
    // has nothing to count by.
    if (ports != nullptr && ports->outputOpen.load() && lastPosition.hasValue())
        clockSender->process (*lastPosition, &clockBuffer, n, rate, (size_t) clockBufferBytes);

    if (! clockBuffer.isEmpty())
    {
        if (clockOn && ports != nullptr)
        {
            ports->sendBufferAt (clockBuffer, synthLink.currentTimingOffset(), rate);
            // A stopped block carries the stop itself when one was due.
            clockStopOwed = lastPosition->getIsPlaying() || lastPosition->getIsRecording();
        }
        clockBuffer.clear();
    }
    // Switched off while the host plays: the synthesizer must not run on.
    if (! clockOn)
        sendOwedClockStop();
    clockInUse.store (false, std::memory_order_release);
}

bool VorlixAudioProcessor::sendOwedClockStop()
{
    if (! clockStopOwed)
        return false;
    clockStopOwed = false;
    // The synthesizer stands from here on: the clock's next running block
    // tells it where the host is and continues it, as after any stop.
    clockSender->restart();
    auto* ports = synthLink.midiPorts.get();
    if (ports == nullptr)
        return false;
    // Behind the ticks already handed over, which wait out the timing
    // offset: the stop takes their road, delayed as they are, and the
    // scheduler keeps one source's real-time messages in order. Off the
    // audio thread (a suspend, the instance's end) the stop is a source of
    // its own and follows what the blocks handed over.
    if (! AudioThread::isCurrent())
        ports->getScheduler().followPass();
    const juce::uint8 stop[] = { midiStop };
    ports->sendMessageAt (stop, (int) sizeof (stop), 0, synthLink.currentTimingOffset(), synthLink.sampleRate.load());
    return true;
}

void VorlixAudioProcessor::stopClockNow()
{
    if (! clockSender)
        return;
    bool sent = false;
    {
        const juce::ScopedLock sl (processorLock);
        while (clockInUse.exchange (true, std::memory_order_acquire))
            std::this_thread::yield();
        sent = sendOwedClockStop();
        clockInUse.store (false, std::memory_order_release);
    }
    // The port closes with the instance: the stop, which waits out the
    // timing offset behind the last block's ticks, must have left by then.
    if (auto* ports = synthLink.midiPorts.get(); sent && ports != nullptr)
    {
        const double rate = synthLink.sampleRate.load();
        const double lastBlockMs = rate > 0.0 ? synthLink.blockSize.load() * clockMsPerSecond / rate : 0.0;
        const double dueWithinMs = synthLink.currentTimingOffset() + lastBlockMs;
        auto& scheduler = ports->getScheduler();
        scheduler.waitUntilSent (scheduler.now() + dueWithinMs, (int) std::ceil (dueWithinMs + clockStopSlackMs));
    }
}

void VorlixAudioProcessor::processBlockBypassed (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi)
{
    const MidiCntrState::AudioPass pass (synthLink); // a block too: its sends take the audio thread's road
    noteBlockThread();
    if (clockSender && ! clockInUse.exchange (true, std::memory_order_acquire))
    {
        sendOwedClockStop();
        clockInUse.store (false, std::memory_order_release);
    }
    // Nothing thru started keeps sounding on either side, and no other MIDI
    // passes either way.
    synthLink.passBypassedMidi (midi, buffer.getNumSamples());
    juce::AudioProcessor::processBlockBypassed (buffer, midi);
}

void VorlixAudioProcessor::readTransport()
{
    // Inside the block: the host answers with the position of the block it
    // is processing, which the clock places this block's messages by. What
    // the host leaves out stays unknown (the clock counts on without it);
    // no answer at all leaves nothing to count by. Without a play head the
    // transport stands.
    if (auto* head = getPlayHead())
        lastPosition = head->getPosition();
    else
        lastPosition = juce::AudioPlayHead::PositionInfo();
}

//==============================================================================
int VorlixAudioProcessor::getCurrentProgram()
{
    return currentProgramIndex();
}

void VorlixAudioProcessor::setCurrentProgram (int index)
{
    if (! juce::isPositiveAndBelow (index, numHostPrograms))
        return;

    const auto previous = synthLink.currentHostProgram.exchange (index);
    if (synthLink.firstProgramPending.exchange (false))
        return;
    // The program current already, however often a host repeats the call
    // (after restoring a project, around its own program changes): the
    // edit buffer keeps its sound, edits and restored sound included, when
    // it holds this program's. A selection that the first call only
    // stored is loaded now.
    if (previous == index && synthLink.editBufferHostProgram.load() == index)
        return;

    makeHostProgramCurrent (index);
}

MidiCntrState::DumpSend VorlixAudioProcessor::selectHostProgram (int index)
{
    if (! juce::isPositiveAndBelow (index, numHostPrograms))
        return nothingToSend();
    const auto send = makeHostProgramCurrent (index);
    hostProgramsChanged();
    return send;
}

MidiCntrState::DumpSend VorlixAudioProcessor::makeHostProgramCurrent (int index)
{
    synthLink.currentHostProgram = index;
    synthLink.loadCurrentProgram();
    synthLink.postLinkEvent (LinkEvent::HostProgramSelected);
    return synthLink.sendBrowsedEditBufferDump();
}

MidiCntrState::DumpSend VorlixAudioProcessor::loadProgramIntoEditBuffer (const juce::MemoryBlock& image)
{
    // Browsing: the record is heard and edited in the edit buffer; the host
    // programs stay as they are (SET CURRENT stores it into one).
    ByteArray bytes;
    bytes.resize (ProgramImage::size); // zeros where the record is shorter
    if (const auto n = juce::jmin (image.getSize(), (size_t) ProgramImage::size); n > 0)
        std::memcpy (bytes.getRawDataPointer(), image.getData(), n);
    {
        const juce::ScopedLock sl (synthLink.storeLock);
        synthLink.hostPrograms->setEditBufferBytes (std::move (bytes));
    }
    synthLink.postLinkEvent (LinkEvent::EditBufferReplaced);
    return synthLink.sendBrowsedEditBufferDump();
}

void VorlixAudioProcessor::hostProgramsChanged()
{
    updateHostDisplay (ChangeDetails().withProgramChanged (true));
}

const juce::String VorlixAudioProcessor::getProgramName (int index)
{
    const juce::ScopedLock sl (synthLink.storeLock);
    return synthLink.hostPrograms->getProgramName (index);
}

void VorlixAudioProcessor::changeProgramName (int index, const juce::String& name)
{
    // The name only: the edit buffer may hold edits of the user's. The
    // current program's sound keeps them and takes the new name.
    if (! juce::isPositiveAndBelow (index, numHostPrograms))
        return;
    bool renamedCurrent = false;
    {
        const juce::ScopedLock sl (synthLink.storeLock);
        auto& list = *synthLink.hostPrograms;
        list.setProgramName (index, name);
        if (index == synthLink.currentHostProgram.load())
        {
            const auto slot = list.getSlotData (index);
            auto sound = list.getEditBufferBytes();
            for (int i = ProgramImage::nameOffset; i < ProgramImage::nameOffset + ProgramImage::nameLength; ++i)
                sound.set (i, slot[i]);
            list.setEditBufferBytes (sound);
            renamedCurrent = true;
        }
    }
    if (renamedCurrent)
        synthLink.postLinkEvent (LinkEvent::EditBufferReplaced);
    hostProgramsChanged();
}

//==============================================================================
juce::String VorlixAudioProcessor::writeBankChunkHeader()
{
    return juce::String (bankChunkName) + chunkVersion;
}

juce::String VorlixAudioProcessor::writeProgramChunkHeader()
{
    return juce::String (programChunkName) + chunkVersion;
}

int VorlixAudioProcessor::currentProgramIndex()
{
    auto index = synthLink.currentHostProgram.load();
    if (index < 0)
    {
        index = 0;
        synthLink.currentHostProgram = 0;
    }
    return index;
}

void VorlixAudioProcessor::getStateInformation (juce::MemoryBlock& destData)
{
    appendStringBytes (writeBankChunkHeader(), destData);
    appendHostPrograms (destData);
}

void VorlixAudioProcessor::appendHostPrograms (juce::MemoryBlock& block)
{
    const auto start = block.getSize();
    block.setSize (start + (size_t) (bankChunkSize - bankChunkHeaderSize), false);
    auto* out = bytesOf (block, start);

    const juce::ScopedLock sl (synthLink.storeLock);
    auto& list = *synthLink.hostPrograms;

    // The slots as the list holds them, zeros where its data ends early.
    const auto stored = juce::jlimit (0, hostProgramsSize, list.data.size());
    std::memcpy (out, list.data.begin(), (size_t) stored);
    std::memset (out + stored, 0, (size_t) (hostProgramsSize - stored));
    out += hostProgramsSize;

    // The current program is what the user hears: the edit buffer. Saving
    // writes no host program.
    std::memcpy (out, list.workImage.data(), (size_t) processorSlotSize);
    out[processorSlotSize] = (juce::uint8) juce::jmax (0, synthLink.currentHostProgram.load());
}

void VorlixAudioProcessor::getCurrentProgramStateInformation (juce::MemoryBlock& destData)
{
    appendStringBytes (writeProgramChunkHeader(), destData);

    const juce::ScopedLock sl (synthLink.storeLock);
    destData.append (synthLink.hostPrograms->workImage.data(), (size_t) processorSlotSize);
}

void VorlixAudioProcessor::setStateInformation (const void* data, int sizeInBytes)
{
    if (restoreBankChunk (data, sizeInBytes))
        hostProgramsChanged();
    else
        synthLink.addNotice (refusedChunkNotice);
}

void VorlixAudioProcessor::setCurrentProgramStateInformation (const void* data, int sizeInBytes)
{
    if (restoreProgramChunk (data, sizeInBytes))
    {
        synthLink.sendRestoredSoundWhenOnline();
        hostProgramsChanged();
    }
    else
    {
        synthLink.addNotice (refusedChunkNotice);
    }
}

bool VorlixAudioProcessor::restoreBankChunk (const void* data, int sizeInBytes)
{
    const auto headerLength = writeBankChunkHeader().length();
    if (data == nullptr || sizeInBytes < headerLength + hostProgramsSize)
        return false;

    // The header is never compared: a block of the right size is programs.
    // Read where the host holds it (a copy would cost half a megabyte).
    const auto* bytes = static_cast<const juce::uint8*> (data);
    readHostPrograms (bytes + headerLength);

    // A chunk that carries its current program brings back the sound that
    // was saved, and which host program it belongs to.
    if (sizeInBytes < headerLength + hostProgramsSize + processorSlotSize + 1)
        return true;
    const auto* current = bytes + headerLength + hostProgramsSize;
    const int index = current[processorSlotSize];
    {
        const juce::ScopedLock sl (synthLink.storeLock);
        synthLink.hostPrograms->setEditBufferBytes (ByteArray (current, processorSlotSize));
    }
    if (index < numHostPrograms)
        synthLink.currentHostProgram = index;
    synthLink.editBufferHostProgram = juce::jmax (0, synthLink.currentHostProgram.load());
    synthLink.postLinkEvent (LinkEvent::EditBufferReplaced);
    synthLink.sendRestoredSoundWhenOnline();
    return true;
}

void VorlixAudioProcessor::readHostPrograms (const juce::uint8* slots)
{
    const juce::ScopedLock sl (synthLink.storeLock);
    for (int n = 0; n < numHostPrograms; ++n)
        synthLink.hostPrograms->writeSlot (n, ByteArray (slots + (size_t) n * processorSlotSize, processorSlotSize));
}

bool VorlixAudioProcessor::restoreProgramChunk (const void* data, int sizeInBytes)
{
    const auto headerLength = writeProgramChunkHeader().length();
    if (data == nullptr || sizeInBytes < headerLength + processorSlotSize)
        return false;

    const juce::MemoryBlock image (static_cast<const juce::uint8*> (data) + headerLength, (size_t) processorSlotSize);
    {
        const juce::ScopedLock sl (synthLink.storeLock);
        synthLink.hostPrograms->writeSlotAndEditBuffer (currentProgramIndex(), image);
    }
    synthLink.loadCurrentProgram();
    return true;
}

void VorlixAudioProcessor::makeProgramChunk (const juce::MemoryBlock& image, juce::MemoryBlock& block)
{
    block.reset();
    appendStringBytes (writeProgramChunkHeader(), block);
    const auto header = block.getSize();
    block.setSize (header + (size_t) processorSlotSize, true);
    block.copyFrom (image.getData(), (int) header, juce::jmin (image.getSize(), (size_t) processorSlotSize));
}

//==============================================================================
bool VorlixAudioProcessor::saveBankChunkFile (const juce::File& file)
{
    juce::MemoryBlock chunk;
    getStateInformation (chunk);
    return SettingsFolder::writeFileAtomically (file, chunk.getData(), chunk.getSize());
}

bool VorlixAudioProcessor::saveProgramChunkFile (const juce::File& file)
{
    juce::MemoryBlock chunk;
    getCurrentProgramStateInformation (chunk);
    return SettingsFolder::writeFileAtomically (file, chunk.getData(), chunk.getSize());
}

namespace
{
// A chunk file's content when it is one: the header text, then at least
// what the restore reads.
std::optional<juce::MemoryBlock> readChunkFile (const juce::File& file, const juce::String& header, int minimumSize,
                                                juce::int64 maximumSize)
{
    auto content = SettingsFolder::readWholeFile (file, maximumSize);
    if (! content || content->getSize() < (size_t) minimumSize)
        return std::nullopt;
    const auto expected = header.toStdString();
    if (std::memcmp (content->getData(), expected.data(), expected.size()) != 0)
        return std::nullopt;
    return content;
}
}

bool VorlixAudioProcessor::loadBankChunkFile (const juce::File& file)
{
    const auto content = readChunkFile (file, writeBankChunkHeader(), bankChunkMinimumSize, maxBankChunkFileSize);
    if (! content || ! restoreBankChunk (content->getData(), (int) content->getSize()))
        return false;
    hostProgramsChanged();
    return true;
}

bool VorlixAudioProcessor::loadProgramChunkFile (const juce::File& file)
{
    const auto content = readChunkFile (file, writeProgramChunkHeader(), programChunkSize, maxProgramChunkFileSize);
    if (! content || ! restoreProgramChunk (content->getData(), (int) content->getSize()))
        return false;
    hostProgramsChanged();
    return true;
}

//==============================================================================
// Host parameters.

namespace
{
bool isProgramId (int id) noexcept
{
    return id >= 0 && id <= ParameterId::lastSequencer;
}

constexpr int twoDigits = 10;

// Set while a report tells the host a value it cannot be given back: the
// processor's own setParameter, which JUCE calls first, then applies
// nothing. Per thread, as hosts call setParameter on threads of their own.
thread_local bool tellingHostOnly = false;
}

int VorlixAudioProcessor::currentParameterValue (int id) const noexcept
{
    const bool automation = synthLink.programChangeWithAutomation.load();
    switch (id)
    {
        case ParameterId::bank: return automation ? synthLink.currentBank.load() : synthLink.hostOnlyBank.load();
        case ParameterId::program: return automation ? synthLink.currentProgram.load() : synthLink.hostOnlyProgram.load();
        case ParameterId::sequencerPlay: return synthLink.sequencerPlay.load();
        case ParameterId::sequencerRec: return synthLink.sequencerRec.load();
        case ParameterId::volume: return synthLink.volume.load();
        default: return synthLink.readParameterWithoutLock (id);
    }
}

int VorlixAudioProcessor::valueFromHost (int id, float x) const noexcept
{
    if (std::isnan (x))
        x = 0.0f;
    x = juce::jlimit (0.0f, 1.0f, x);
    const auto maximum = parameterTable.maxValue[id];
    // Single precision, halves to even: 0.5 of 15 is 8, of 1 is 0.
    const auto v = (int) std::nearbyint (x * maximum);
    const auto lowest = parameterTable.minValue[(size_t) id];
    return juce::jlimit (lowest, juce::jmax (lowest, (int) maximum), v);
}

const juce::String VorlixAudioProcessor::getParameterName (int h)
{
    if (! juce::isPositiveAndBelow (h, numHostParameters))
        return {};
    const int id = hostToParameter[(size_t) h];
    const auto& name = parameterTable.longName[(size_t) id];
    return name.isNotEmpty() ? name : parameterTable.shortName[id];
}

float VorlixAudioProcessor::getParameter (int h)
{
    if (! juce::isPositiveAndBelow (h, numHostParameters))
        return 0.0f;
    const int id = hostToParameter[(size_t) h];
    const auto value = currentParameterValue (id);
    if (id == ParameterId::volume)
        return (float) ((double) value / (double) parameterTable.maxValue[id]);
    const auto maximum = parameterTable.maxValue[id];
    // A factory bank (16-31) lies past what the host's range can show.
    return maximum > 0.0f ? juce::jmin (1.0f, (float) value / maximum) : 0.0f;
}

const juce::String VorlixAudioProcessor::getParameterText (int h)
{
    if (! juce::isPositiveAndBelow (h, numHostParameters))
        return {};
    const int id = hostToParameter[(size_t) h];
    switch (id)
    {
        case ParameterId::bank: return bankName (synthLink.currentBank.load(), false, false) + ": ";
        case ParameterId::program: return formatProgramNumberAndName (synthLink.currentBank.load(), synthLink.currentProgram.load());
        case ParameterId::sequencerPlay:
        case ParameterId::sequencerRec:
            return ParameterTable::formatParameterValue (ValueFormatCode::onOff, currentParameterValue (id));
        case ParameterId::volume: return juce::String (synthLink.volume.load());
        default: return ParameterTable::formatParameterValue (parameterTable.valueFormat[(size_t) id], currentParameterValue (id));
    }
}

juce::String VorlixAudioProcessor::formatProgramNumberAndName (int bank, int program)
{
    juce::String name;
    {
        const juce::ScopedLock sl (synthLink.storeLock);
        if (auto* holder = synthLink.bankHolders[bank])
            name = holder->getProgramName (program);
    }
    return (program < twoDigits ? "0" : "") + juce::String (program) + " " + name;
}

void VorlixAudioProcessor::noteBlockThread() noexcept
{
    if (runsBlocks())
        return;
    const auto slot = (size_t) ((unsigned) nextBlockThread.fetch_add (1, std::memory_order_relaxed) % (unsigned) maxBlockThreads);
    blockThreads[slot].store (std::this_thread::get_id(), std::memory_order_relaxed);
}

bool VorlixAudioProcessor::runsBlocks() const noexcept
{
    const auto self = std::this_thread::get_id();
    const auto used = std::min (nextBlockThread.load (std::memory_order_relaxed), maxBlockThreads);
    for (int i = 0; i < used; ++i)
        if (blockThreads[(size_t) i].load (std::memory_order_relaxed) == self)
            return true;
    return false;
}

void VorlixAudioProcessor::setParameter (int h, float x)
{
    if (tellingHostOnly || ! juce::isPositiveAndBelow (h, numHostParameters))
        return;
    const int id = hostToParameter[(size_t) h];
    const int v = valueFromHost (id, x);
    // Between two blocks on a thread that runs them: the block's road, and
    // the block's wake (see AudioPass). A scope of its own, not an empty
    // std::optional (see MidiCntrState::passHostMidi).
    if (! AudioThread::isCurrent() && runsBlocks())
    {
        const MidiCntrState::AudioPass betweenBlocks (synthLink, MidiCntrState::AudioPass::Kind::betweenBlocks);
        applyAutomation (id, v);
        return;
    }
    applyAutomation (id, v);
}

void VorlixAudioProcessor::applyAutomation (int id, int v)
{
    switch (id)
    {
        case ParameterId::bank:
        case ParameterId::program:
        {
            // Off: the host-only shadow takes any value. On: only a change
            // recalls, so that a report of the current pair comes back as
            // nothing.
            const bool automation = synthLink.programChangeWithAutomation.load();
            const int current = id == ParameterId::bank ? synthLink.currentBank.load() : synthLink.currentProgram.load();
            if (! automation || v != current)
                applyParameter (id, v);
            return;
        }
        case ParameterId::sequencerPlay:
        case ParameterId::sequencerRec:
        case ParameterId::volume:
            // Always: a host or the editor may mean to repeat them.
            applyParameter (id, v);
            return;
        default:
            // An unchanged value is the host's echo of what it was told, and
            // goes nowhere; but while a recall's copy is still on its way to
            // the edit buffer, "unchanged" compares with the program before
            // it, and the host's value must be applied over the copy.
            if (isProgramId (id) && (synthLink.recallCopyPending() || v != synthLink.readParameterWithoutLock (id)))
                applyParameter (id, v);
            return;
    }
}

void VorlixAudioProcessor::applyParameter (int id, int v)
{
    if (id == ParameterId::bank || id == ParameterId::program)
    {
        const bool isBank = id == ParameterId::bank;
        if (! synthLink.programChangeWithAutomation.load())
        {
            (isBank ? synthLink.hostOnlyBank : synthLink.hostOnlyProgram) = v;
            return;
        }
        (isBank ? synthLink.currentBank : synthLink.currentProgram) = v;
        synthLink.storeParameter (id, v);
        synthLink.recallProgram (synthLink.currentBank.load(), synthLink.currentProgram.load(), true, false);
        return;
    }

    if (! isProgramId (id) && id != ParameterId::sequencerPlay && id != ParameterId::sequencerRec && id != ParameterId::volume)
        return;
    synthLink.storeParameter (id, v);
    synthLink.sendParameterChange (id, v); // the instrument delays it by the timing offset
    sendWhatWasKept (id, v);
    synthLink.postLinkEvent (LinkEvent::parameterChanged (id));
}

void VorlixAudioProcessor::sendWhatWasKept (int id, int sent)
{
    // Two threads may change one parameter at once (the host's automation
    // and the synthesizer's own change reported on the message thread), and
    // the value each stores need not be the one whose send leaves last. A
    // sender that finds another value kept after its send sends that one
    // too: the send that leaves last is then always of the value kept.
    if (! isProgramId (id))
        return;
    const int kept = synthLink.readParameterWithoutLock (id);
    if (kept != sent)
        synthLink.sendParameterChange (id, kept);
}

void VorlixAudioProcessor::parameterChanged (int id, int value)
{
    switch (id)
    {
        case ParameterId::bank:
        case ParameterId::program:
            reportParameterToHost (id, (float) value / parameterTable.maxValue[id], true);
            return;
        case ParameterId::sequencerPlay:
        case ParameterId::sequencerRec:
            reportParameterToHost (id, (float) value, true);
            return;
        case ParameterId::volume:
            reportParameterToHost (id, (float) ((double) value / (double) parameterTable.maxValue[id]), true);
            return;
        default: break;
    }

    if (! isProgramId (id))
        return;
    const auto maximum = parameterTable.maxValue[id];
    if (! ParameterModel::isHostVisible (parameterToHost, id) || maximum <= 0.0f)
    {
        // The host does not know it (17 and 18 come from NRPN 5 and 4):
        // kept and shown, never reported.
        synthLink.storeParameter (id, value);
        synthLink.postLinkEvent (LinkEvent::parameterChanged (id));
        return;
    }
    if (value < parameterTable.minValue[(size_t) id] || (float) value > maximum)
    {
        // Outside what the host can hold (FX DEPTH 200 under FX type 0): the
        // synthesizer's value is kept and echoed as it came, and the host
        // is told the nearest value it can hold without applying it, which
        // would change the sound.
        synthLink.storeParameter (id, value);
        synthLink.sendParameterChange (id, value);
        sendWhatWasKept (id, value);
        synthLink.postLinkEvent (LinkEvent::parameterChanged (id));
        reportParameterWithoutApplying (id, (float) value / maximum, false);
        return;
    }
    reportParameterToHost (id, (float) value / maximum, false);
}

JUCE_BEGIN_IGNORE_WARNINGS_GCC_LIKE ("-Wdeprecated-declarations")

void VorlixAudioProcessor::reportParameterToHost (int id, float normalised, bool endNow)
{
    if (! ParameterModel::isHostVisible (parameterToHost, id))
        return;
    const int h = parameterToHost[(size_t) id];
    beginHostGesture (h);

    if (id == ParameterId::bank && normalised > 1.0f)
    {
        // A factory bank: the host hears 1.0 but must not have it applied,
        // which would recall bank 15 over the program just chosen.
        const juce::ScopedValueSetter<bool> tellOnly (tellingHostOnly, true);
        setParameterNotifyingHost (h, 1.0f);
    }
    else
    {
        setParameterNotifyingHost (h, normalised);
    }

    if (endNow)
    {
        endHostGesture (h);
        return;
    }
    pendingGestureEnds.add ((juce::uint16) h);
    startTimer (gestureEndDelayMs); // a running timer starts its 200 ms anew
}

JUCE_END_IGNORE_WARNINGS_GCC_LIKE

void VorlixAudioProcessor::sequencerValueChanged (int id, int value, bool reportToHost, bool announce)
{
    if (reportToHost && isProgramId (id))
        storeAndReportSequencerValue (id, value);
    else if (reportToHost)
        parameterChanged (id, value);
    else
        synthLink.storeParameter (id, value);
    // The sequencer is heard at once in both builds.
    synthLink.sendParameter (id, value, 0, 0.0);
    sendWhatWasKept (id, value);
    if (announce)
        synthLink.postLinkEvent (LinkEvent::parameterChanged (id));
}

//==============================================================================
// Sequence edits reach the host without coming back.

void VorlixAudioProcessor::storeAndReportSequencerValue (int id, int value)
{
    // The edit buffer keeps the value exactly: a new note's velocity 228 and
    // a deleted step's 128 lie past the host's range, and applying what the
    // host is told would store 127 and send it again behind the timing
    // offset, over any newer value.
    const bool changed = synthLink.readParameter (id) != value;
    synthLink.storeParameter (id, value);
    if (changed)
        synthLink.postLinkEvent (LinkEvent::parameterChanged (id));
    const auto maximum = parameterTable.maxValue[id];
    if (maximum > 0.0f)
        reportParameterWithoutApplying (id, (float) value / maximum, false);
}

void VorlixAudioProcessor::reportParameterWithoutApplying (int id, float normalised, bool endNow)
{
    const juce::ScopedValueSetter<bool> tellOnly (tellingHostOnly, true);
    reportParameterToHost (id, std::isnan (normalised) ? 0.0f : juce::jlimit (0.0f, 1.0f, normalised), endNow);
}

void VorlixAudioProcessor::flushParameterQueue()
{
    juce::Array<int> ids, values;
    {
        const juce::ScopedLock sl (synthLink.linkLock);
        ids.swapWith (synthLink.hostQueueIds);
        values.swapWith (synthLink.hostQueueValues);
    }
    for (int i = 0; i < juce::jmin (ids.size(), values.size()); ++i)
        parameterChanged (ids.getUnchecked (i), values.getUnchecked (i));
}

void VorlixAudioProcessor::changeListenerCallback (juce::ChangeBroadcaster*)
{
    flushParameterQueue();
}

JUCE_BEGIN_IGNORE_WARNINGS_GCC_LIKE ("-Wdeprecated-declarations")

void VorlixAudioProcessor::beginHostGesture (int h)
{
    if (! juce::isPositiveAndBelow (h, numHostParameters) || gestureOpen[h] != 0)
        return;
    gestureOpen.set (h, 1);
    beginParameterChangeGesture (h);
}

void VorlixAudioProcessor::endHostGesture (int h)
{
    if (! juce::isPositiveAndBelow (h, numHostParameters) || gestureOpen[h] == 0)
        return;
    gestureOpen.set (h, 0);
    endParameterChangeGesture (h);
}

JUCE_END_IGNORE_WARNINGS_GCC_LIKE

void VorlixAudioProcessor::timerCallback()
{
    for (auto h : pendingGestureEnds)
        endHostGesture (h);
    pendingGestureEnds.clearQuick();
}

const juce::String VorlixAudioProcessor::getInputChannelName (int index) const { return juce::String (index + 1); }
const juce::String VorlixAudioProcessor::getOutputChannelName (int index) const { return juce::String (index + 1); }
