#include "core/VorlixAudioProcessor.h"

#include "core/AudioThread.h"
#include "core/BankName.h"

#include <array>
#include <cmath>
#include <cstring>
#include <limits>
#include <thread>

namespace
{
// No program reached the edit buffer, so no send was owed (not refused).
MidiCntrState::DumpSend nothingToSend() noexcept
{
    MidiCntrState::DumpSend send;
    send.status = MidiCntrState::DumpSend::Status::noSuchSlot;
    return send;
}

// The rate a host gives, cut to an integer; what no int can hold counts as 0.
int truncatedRate (double sampleRate) noexcept
{
    if (!std::isfinite (sampleRate) || std::abs (sampleRate) >= (double)std::numeric_limits<int>::max())
        return 0;
    return (int)sampleRate;
}

// The rates with a timing offset of their own: codes 1-5 in this order.
constexpr std::array<int, 5> ratesWithCode{48000, 88200, 96000, 176400, 192000};

int sampleRateCode (int rate) noexcept
{
    for (size_t i = 0; i < ratesWithCode.size(); ++i)
        if (ratesWithCode[i] == rate)
            return (int)i + 1;
    return VorlixAudioProcessor::otherRateCode;
}
} // namespace

//==============================================================================
VorlixAudioProcessor::VorlixAudioProcessor (PluginKind k) : VorlixAudioProcessor (k, nullptr) {}

VorlixAudioProcessor::VorlixAudioProcessor (PluginKind k, std::unique_ptr<MidiBackend> backend,
                                            MidiOutScheduler::Clock& clock)
    : juce::AudioProcessor (BusesProperties()
                                .withInput ("Input", juce::AudioChannelSet::stereo(), true)
                                .withOutput ("Output", juce::AudioChannelSet::stereo(), true)),
      synthLink (k, std::move (backend), clock), kind (k)
{
    initPanelParameters();
    initSequencerParameters();
    initHostParameterMap();

    synthLink.addChangeListener (this);
    synthLink.sequencerModel.addChangeListener (this);

    gestureOpen.insertMultiple (0, 0, numGestureFlags);

    setLatencySamples (0);
    synthLink.setVolume (defaultVolume);

    // The synthesizer's answer brings the link on line without an editor,
    // and with it the sound a project restores next.
    synthLink.requestGlobalsUnlessOnline();
}

VorlixAudioProcessor::~VorlixAudioProcessor()
{
    // A host may delete the instance off the message thread: no tick may
    // run into the teardown.
    stopTimer();
    clockDriver.stopNow();
    for (int h = 0; h < numHostParameters; ++h)
        endHostGesture (h);
    synthLink.sequencerModel.removeChangeListener (this);
    synthLink.removeChangeListener (this);

    // The members go in reverse order: the clock, the gesture bookkeeping,
    // the table, then the link, which stops its MIDI input before it saves
    // its files and frees the banks.
}

void VorlixAudioProcessor::initPanelParameters()
{
    ParameterModel::initPanelParameters (parameterTable);
}
void VorlixAudioProcessor::initSequencerParameters()
{
    ParameterModel::initSequencerParameters (parameterTable);
}
void VorlixAudioProcessor::initHostParameterMap()
{
    ParameterModel::initHostParameterMap (hostToParameter, parameterToHost);
}

//==============================================================================
const juce::String VorlixAudioProcessor::getName() const
{
    return "VIRE 5 Vorlix";
}

void VorlixAudioProcessor::updateSampleRate (int rate)
{
    synthLink.setSampleRate ((double)rate);
    synthLink.timing().setSampleRateCode (sampleRateCode (rate));
}

void VorlixAudioProcessor::prepareToPlay (double sampleRate, int samplesPerBlock)
{
    updateSampleRate (truncatedRate (sampleRate));
    synthLink.setBlockSize (samplesPerBlock);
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
    clockDriver.reset();
    synthLink.resetHeldNotes();
}

bool VorlixAudioProcessor::isBusesLayoutSupported (const BusesLayout& layout) const
{
    // Only stereo in and out: anything wider would make the VST2 wrapper
    // announce its maximum channel count instead of two.
    return layout.getMainInputChannelSet() == juce::AudioChannelSet::stereo() &&
           layout.getMainOutputChannelSet() == juce::AudioChannelSet::stereo();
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
        if (synthLink.sampleRate().load() != (double)rate)
            updateSampleRate (rate);
        synthLink.setBlockSize (n); // (see MidiCntrState::recallProgram)

        clockDriver.readTransport (getPlayHead());
        clockDriver.run (n);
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

void VorlixAudioProcessor::processBlockBypassed (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi)
{
    const MidiCntrState::AudioPass pass (synthLink); // a block too: its sends take the audio thread's road
    noteBlockThread();
    clockDriver.sendOwedStopInBlock();
    // Nothing thru started keeps sounding on either side, and no other MIDI
    // passes either way.
    synthLink.passBypassedMidi (midi, buffer.getNumSamples());
    juce::AudioProcessor::processBlockBypassed (buffer, midi);
}

//==============================================================================
int VorlixAudioProcessor::getCurrentProgram()
{
    return stateChunk.currentProgramIndex();
}

void VorlixAudioProcessor::setCurrentProgram (int index)
{
    if (!juce::isPositiveAndBelow (index, numHostPrograms))
        return;

    const auto previous = synthLink.exchangeCurrentHostProgram (index);
    if (synthLink.takeFirstProgramPending())
        return;
    // The program current already, however often a host repeats the call
    // (after restoring a project, around its own program changes): the
    // edit buffer keeps its sound, edits and restored sound included, when
    // it holds this program's. A selection that the first call only
    // stored is loaded now.
    if (previous == index && synthLink.editBufferHostProgram().load() == index)
        return;

    makeHostProgramCurrent (index);
}

MidiCntrState::DumpSend VorlixAudioProcessor::selectHostProgram (int index)
{
    if (!juce::isPositiveAndBelow (index, numHostPrograms))
        return nothingToSend();
    const auto send = makeHostProgramCurrent (index);
    hostProgramsChanged();
    return send;
}

MidiCntrState::DumpSend VorlixAudioProcessor::makeHostProgramCurrent (int index)
{
    synthLink.setCurrentHostProgram (index);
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
    if (const auto n = juce::jmin (image.getSize(), (size_t)ProgramImage::size); n > 0)
        std::memcpy (bytes.getRawDataPointer(), image.getData(), n);
    {
        const auto store = synthLink.lockStore();
        store->hostPrograms->setEditBufferBytes (std::move (bytes));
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
    const auto store = synthLink.lockStore();
    return store->hostPrograms->getProgramName (index);
}

void VorlixAudioProcessor::changeProgramName (int index, const juce::String& name)
{
    // The name only: the edit buffer may hold edits of the user's. The
    // current program's sound keeps them and takes the new name.
    if (!juce::isPositiveAndBelow (index, numHostPrograms))
        return;
    bool renamedCurrent = false;
    {
        const auto store = synthLink.lockStore();
        auto& list = *store->hostPrograms;
        list.setProgramName (index, name);
        if (index == synthLink.currentHostProgram().load())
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
void VorlixAudioProcessor::getStateInformation (juce::MemoryBlock& destData)
{
    stateChunk.appendBankChunk (destData);
}

void VorlixAudioProcessor::getCurrentProgramStateInformation (juce::MemoryBlock& destData)
{
    stateChunk.appendProgramChunk (destData);
}

void VorlixAudioProcessor::setStateInformation (const void* data, int sizeInBytes)
{
    if (stateChunk.restoreBankChunk (data, sizeInBytes))
        hostProgramsChanged();
    else
        synthLink.addNotice (StateChunk::refusedChunkNotice);
}

void VorlixAudioProcessor::setCurrentProgramStateInformation (const void* data, int sizeInBytes)
{
    if (stateChunk.restoreProgramChunk (data, sizeInBytes))
    {
        synthLink.sendRestoredSoundWhenOnline();
        hostProgramsChanged();
    }
    else
    {
        synthLink.addNotice (StateChunk::refusedChunkNotice);
    }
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
} // namespace

int VorlixAudioProcessor::currentParameterValue (int id) const noexcept
{
    const bool automation = synthLink.programChangeWithAutomation().load();
    switch (id)
    {
    case ParameterId::bank:
        return automation ? synthLink.currentBank().load() : synthLink.hostOnlyBank().load();
    case ParameterId::program:
        return automation ? synthLink.currentProgram().load() : synthLink.hostOnlyProgram().load();
    case ParameterId::sequencerPlay:
        return synthLink.sequencerPlay().load();
    case ParameterId::sequencerRec:
        return synthLink.sequencerRec().load();
    case ParameterId::volume:
        return synthLink.volume().load();
    default:
        return synthLink.readParameterWithoutLock (id);
    }
}

int VorlixAudioProcessor::valueFromHost (int id, float x) const noexcept
{
    if (std::isnan (x))
        x = 0.0f;
    x = juce::jlimit (0.0f, 1.0f, x);
    const auto maximum = parameterTable.maxValue[id];
    // Single precision, halves to even: 0.5 of 15 is 8, of 1 is 0.
    const auto v = (int)std::nearbyint (x * maximum);
    const auto lowest = parameterTable.minValue[(size_t)id];
    return juce::jlimit (lowest, juce::jmax (lowest, (int)maximum), v);
}

const juce::String VorlixAudioProcessor::getParameterName (int h)
{
    if (!juce::isPositiveAndBelow (h, numHostParameters))
        return {};
    const int id = hostToParameter[(size_t)h];
    const auto& name = parameterTable.longName[(size_t)id];
    return name.isNotEmpty() ? name : parameterTable.shortName[id];
}

float VorlixAudioProcessor::getParameter (int h)
{
    if (!juce::isPositiveAndBelow (h, numHostParameters))
        return 0.0f;
    const int id = hostToParameter[(size_t)h];
    const auto value = currentParameterValue (id);
    if (id == ParameterId::volume)
        return (float)((double)value / (double)parameterTable.maxValue[id]);
    const auto maximum = parameterTable.maxValue[id];
    // A factory bank (16-31) lies past what the host's range can show.
    return maximum > 0.0f ? juce::jmin (1.0f, (float)value / maximum) : 0.0f;
}

const juce::String VorlixAudioProcessor::getParameterText (int h)
{
    if (!juce::isPositiveAndBelow (h, numHostParameters))
        return {};
    const int id = hostToParameter[(size_t)h];
    switch (id)
    {
    case ParameterId::bank:
        return bankName (synthLink.currentBank().load(), false, false) + ": ";
    case ParameterId::program:
        return formatProgramNumberAndName (synthLink.currentBank().load(), synthLink.currentProgram().load());
    case ParameterId::sequencerPlay:
    case ParameterId::sequencerRec:
        return ParameterTable::formatParameterValue (ValueFormatCode::onOff, currentParameterValue (id));
    case ParameterId::volume:
        return juce::String (synthLink.volume().load());
    default:
        return ParameterTable::formatParameterValue (parameterTable.valueFormat[(size_t)id],
                                                     currentParameterValue (id));
    }
}

juce::String VorlixAudioProcessor::formatProgramNumberAndName (int bank, int program)
{
    juce::String name;
    {
        const auto store = synthLink.lockStore();
        if (auto* holder = store->bankHolders[bank])
            name = holder->getProgramName (program);
    }
    return (program < twoDigits ? "0" : "") + juce::String (program) + " " + name;
}

void VorlixAudioProcessor::noteBlockThread() noexcept
{
    if (runsBlocks())
        return;
    const auto slot =
        (size_t)((unsigned)nextBlockThread.fetch_add (1, std::memory_order_relaxed) % (unsigned)maxBlockThreads);
    blockThreads[slot].store (std::this_thread::get_id(), std::memory_order_relaxed);
}

bool VorlixAudioProcessor::runsBlocks() const noexcept
{
    const auto self = std::this_thread::get_id();
    const auto used = std::min (nextBlockThread.load (std::memory_order_relaxed), maxBlockThreads);
    for (int i = 0; i < used; ++i)
        if (blockThreads[(size_t)i].load (std::memory_order_relaxed) == self)
            return true;
    return false;
}

void VorlixAudioProcessor::setParameter (int h, float x)
{
    if (tellingHostOnly || !juce::isPositiveAndBelow (h, numHostParameters))
        return;
    const int id = hostToParameter[(size_t)h];
    const int v = valueFromHost (id, x);
    // Between two blocks on a thread that runs them: the block's road, and
    // the block's wake (see AudioPass). A scope of its own, not an empty
    // std::optional (see MidiCntrState::passHostMidi).
    if (!AudioThread::isCurrent() && runsBlocks())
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
        const bool automation = synthLink.programChangeWithAutomation().load();
        const int current =
            id == ParameterId::bank ? synthLink.currentBank().load() : synthLink.currentProgram().load();
        if (!automation || v != current)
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
        if (!synthLink.programChangeWithAutomation().load())
        {
            if (isBank)
                synthLink.setHostOnlyBank (v);
            else
                synthLink.setHostOnlyProgram (v);
            return;
        }
        if (isBank)
            synthLink.setCurrentBank (v);
        else
            synthLink.setCurrentProgram (v);
        synthLink.storeParameter (id, v);
        synthLink.recallProgram (synthLink.currentBank().load(), synthLink.currentProgram().load(), true, false);
        return;
    }

    if (!isProgramId (id) && id != ParameterId::sequencerPlay && id != ParameterId::sequencerRec &&
        id != ParameterId::volume)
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
    if (!isProgramId (id))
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
        // The link made the pair current already. Told only: where the
        // synthesizer chose several before the host heard of the first,
        // an older report taken back would recall that program again,
        // or a pair nobody chose (the old bank with the new program),
        // and send it to the synthesizer.
        reportParameterWithoutApplying (id, (float)value / parameterTable.maxValue[id], true);
        return;
    case ParameterId::sequencerPlay:
    case ParameterId::sequencerRec:
        reportParameterToHost (id, (float)value, true);
        return;
    case ParameterId::volume:
        reportParameterToHost (id, (float)((double)value / (double)parameterTable.maxValue[id]), true);
        return;
    default:
        break;
    }

    if (!isProgramId (id))
        return;
    const auto maximum = parameterTable.maxValue[id];
    if (!ParameterModel::isHostVisible (parameterToHost, id) || maximum <= 0.0f)
    {
        // The host does not know it (17 and 18 come from NRPN 5 and 4):
        // kept and shown, never reported.
        synthLink.storeParameter (id, value);
        synthLink.postLinkEvent (LinkEvent::parameterChanged (id));
        return;
    }
    if (value < parameterTable.minValue[(size_t)id] || (float)value > maximum)
    {
        // Outside what the host can hold (FX DEPTH 200 under FX type 0): the
        // synthesizer's value is kept and echoed as it came, and the host
        // is told the nearest value it can hold without applying it, which
        // would change the sound.
        synthLink.storeParameter (id, value);
        synthLink.sendParameterChange (id, value);
        sendWhatWasKept (id, value);
        synthLink.postLinkEvent (LinkEvent::parameterChanged (id));
        reportParameterWithoutApplying (id, (float)value / maximum, false);
        return;
    }
    reportParameterToHost (id, (float)value / maximum, false);
}

JUCE_BEGIN_IGNORE_WARNINGS_GCC_LIKE ("-Wdeprecated-declarations")

void VorlixAudioProcessor::reportParameterToHost (int id, float normalised, bool endNow)
{
    if (!ParameterModel::isHostVisible (parameterToHost, id))
        return;
    const int h = parameterToHost[(size_t)id];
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
    pendingGestureEnds.add ((juce::uint16)h);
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
        reportParameterWithoutApplying (id, (float)value / maximum, false);
}

void VorlixAudioProcessor::reportParameterWithoutApplying (int id, float normalised, bool endNow)
{
    const juce::ScopedValueSetter<bool> tellOnly (tellingHostOnly, true);
    reportParameterToHost (id, std::isnan (normalised) ? 0.0f : juce::jlimit (0.0f, 1.0f, normalised), endNow);
}

void VorlixAudioProcessor::flushParameterQueue()
{
    for (const auto& [id, value] : synthLink.takeParametersForHost())
        parameterChanged (id, value);
}

void VorlixAudioProcessor::changeListenerCallback (juce::ChangeBroadcaster*)
{
    flushParameterQueue();
}

JUCE_BEGIN_IGNORE_WARNINGS_GCC_LIKE ("-Wdeprecated-declarations")

void VorlixAudioProcessor::beginHostGesture (int h)
{
    if (!juce::isPositiveAndBelow (h, numHostParameters) || gestureOpen[h] != 0)
        return;
    gestureOpen.set (h, 1);
    beginParameterChangeGesture (h);
}

void VorlixAudioProcessor::endHostGesture (int h)
{
    if (!juce::isPositiveAndBelow (h, numHostParameters) || gestureOpen[h] == 0)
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

const juce::String VorlixAudioProcessor::getInputChannelName (int index) const
{
    return juce::String (index + 1);
}
const juce::String VorlixAudioProcessor::getOutputChannelName (int index) const
{
    return juce::String (index + 1);
}
