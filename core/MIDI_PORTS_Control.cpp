/*
 * Keeps the lists of MIDI inputs and outputs, opens and closes their ports, and turns each send
 * into bytes with a due time for the scheduler. Entries own the ports, while the scheduler and
 * outputInUse hold only a plain pointer to one, so the scheduler must let go before an entry
 * deletes its port. refreshDeviceList alone fills the entry lists, so it has to run before
 * openMidiPort can find an entry. Sends from other threads look at the atomic outputIsOpen and
 * never touch the lists.
 */
#include "core/MIDI_PORTS_Control.h"

#include "core/MidiBytes.h"

namespace
{
using MidiBytes::sevenBits;
constexpr int bitsPerDataByte = 7;
constexpr double msPerSecond = 1000.0;

using MidiBytes::statusFor;

using MidiBytes::channelAccepted;

// Keeps the devices' order, so that a name's index is the index of its device in the array passed
// in.
juce::StringArray namesOf (const juce::Array<juce::MidiDeviceInfo>& devices)
{
    juce::StringArray names;
    for (const auto& d : devices)
        names.add (d.name);
    return names;
}
} // namespace

MIDI_PORTS_Control::MIDI_PORTS_Control (PluginKind k) : MIDI_PORTS_Control (k, nullptr) {}

// A null backend stands for the default one. The scheduler is declared after the backend and so is
// destroyed before it.
MIDI_PORTS_Control::MIDI_PORTS_Control (PluginKind k, std::unique_ptr<MidiBackend> b, MidiOutScheduler::Clock& clock,
                                        MidiOutScheduler::Threading threading)
    : kind (k), backend (b != nullptr ? std::move (b) : MidiBackend::createDefault()), scheduler (clock, threading)
{
}

// Does by hand what loseOutput does for the output, but tells no listener: at this point they may
// be going away themselves.
MIDI_PORTS_Control::~MIDI_PORTS_Control()
{
    // The input goes first, so that its callback is stopped before the rest is taken down. With no
    // input chosen the number is -1, for which the list yields null and nothing happens.
    closePort (true, openInput);
    // The sending thread lets go of the output before any output is deleted.
    outputIsOpen = false;
    scheduler.setOutput (nullptr);
    outputInUse = nullptr;
    if (auto* entry = outputList[openOutput].get())
        entry->output.reset();
    // Ports that earlier choices left open but idle close here with their entries; the scheduler
    // already has no output by now.
    inputList.clear();
    outputList.clear();
    inputNameList.clear();
    outputNameList.clear();
}

void MIDI_PORTS_Control::addListener (Listener* listener)
{
    // A listener added twice is still told once, and one removeListener takes it out.
    listeners.addIfNotAlreadyThere (listener);
}
void MIDI_PORTS_Control::removeListener (Listener* listener)
{
    listeners.removeFirstMatchingValue (listener);
}

void MIDI_PORTS_Control::notifyNrpnMemoryReset()
{
    // Runs backwards so that a listener may remove itself while it is told without another being
    // skipped. An index past the end yields null, hence the check.
    for (int i = listeners.size(); --i >= 0;)
        if (auto* l = listeners[i])
            l->nrpnMemoryReset();
}

//==============================================================================
juce::Array<juce::MidiDeviceInfo> MIDI_PORTS_Control::getAvailableDevices (bool isInput)
{
    return backend->getAvailableDevices (isInput);
}

void MIDI_PORTS_Control::refreshInputNames()
{
    inputNameList = namesOf (getAvailableDevices (true));
}
void MIDI_PORTS_Control::refreshOutputNames()
{
    outputNameList = namesOf (getAvailableDevices (false));
}

bool MIDI_PORTS_Control::deviceListChanged (const juce::Array<juce::MidiDeviceInfo>& devices, bool isInput) const
{
    const auto& entries = isInput ? inputList : outputList;
    if (devices.size() != entries.size())
        return true;
    // The equal sizes checked above are what make entries[i] valid here without a null check. The
    // same devices in another order count as a change, since open numbers are positions.
    for (int i = 0; i < devices.size(); ++i)
        if (devices[i].name != entries[i]->device.name || devices[i].identifier != entries[i]->device.identifier)
            return true;
    return false;
}

void MIDI_PORTS_Control::refreshDeviceList (bool isInput)
{
    const auto devices = getAvailableDevices (isInput);
    if (!deviceListChanged (devices, isInput))
        return;

    auto& entries = isInput ? inputList : outputList;
    auto& openNumber = isInput ? openInput : openOutput;
    // Holds a counted reference, so the open entry outlives the rebuild and can still be compared
    // and asked for its port after it has dropped out of the list.
    const MidiDeviceListEntry::Ptr openEntry = entries[openNumber];

    juce::ReferenceCountedArray<MidiDeviceListEntry> rebuilt;
    for (const auto& d : devices)
    {
        // Each old entry is taken over once at most: of two devices with the same name and
        // identifier, the second gets the second old entry, or a new one, never a shared port.
        MidiDeviceListEntry::Ptr kept;
        for (auto* old : entries)
            if (old->device.name == d.name && old->device.identifier == d.identifier && !rebuilt.contains (old))
            {
                kept = old;
                break;
            }
        rebuilt.add (kept != nullptr ? kept : MidiDeviceListEntry::Ptr (new MidiDeviceListEntry (d)));
    }

    // The open entry may have moved: if it was number 2 and the device before it is gone, it is
    // now number 1. With no entry open the search is for null, which gives -1.
    openNumber = rebuilt.indexOf (openEntry.get());
    if (openNumber < 0)
    {
        // This must come before the swap below: an output has to be taken from the scheduler while
        // its entry still keeps the port alive.
        if (isInput)
            inputIsOpen = false;
        else if (openEntry != nullptr && openEntry->output.get() == outputInUse && outputInUse != nullptr)
            loseOutput(); // unplugged: nothing is left to send the waiting messages to
    }

    // Entries not taken over die here and close their ports.
    entries.swapWith (rebuilt);
}

bool MIDI_PORTS_Control::openMidiPort (bool isInput, int number, juce::MidiInputCallback* callback)
{
    if (isInput)
    {
        openInput = -1;
        inputIsOpen = false;
        refreshInputNames();
        // The number counts in the entry list, not in the names just refreshed, which may already
        // show a device that refreshDeviceList has not yet taken in.
        auto* entry = inputList[number].get();
        if (entry == nullptr)
            return false;
        entry->input = backend->openInput (entry->device.identifier, callback);
        if (entry->input == nullptr)
            return false;
        // Set before start(), so that a callback arriving at once already finds the input marked
        // open.
        inputIsOpen = true;
        entry->input->start();
        openInput = number;
        return true;
    }

    // outputOpen stays as it is until the new port is in use or has failed:
    // what other threads send meanwhile goes to the port in use, or waits
    // for the new one, instead of being dropped while the editor keeps it.
    refreshOutputNames();
    openOutput = -1;
    if (auto* entry = outputList[number].get())
    {
        // The new port opens before the one in use lets go (the same device
        // chosen again too), so that the sending thread always has a port.
        auto fresh = backend->openOutput (entry->device.identifier);
        if (fresh == nullptr && entry->output != nullptr && entry->output.get() == outputInUse)
        {
            // A device that takes one user at a time: the port in use goes first.
            scheduler.setOutput (nullptr);
            outputInUse = nullptr;
            entry->output.reset();
            fresh = backend->openOutput (entry->device.identifier);
        }
        if (fresh != nullptr)
        {
            // The scheduler must switch before the move below, which deletes the entry's old port.
            // The move leaves the new port at the same address, so the pointer handed over here
            // stays valid.
            useOutput (fresh.get(), backend->sharingKey (entry->device.identifier));
            entry->output = std::move (fresh); // this entry's old port, no longer sent to, closes here
            outputIsOpen = true;
            openOutput = number;
            return true;
        }
    }
    // Reached when the number has no entry as well as when the device would not open. The port
    // used until now is given up too, though its entry keeps it open.
    loseOutput();
    return false;
}

// Takes no ownership: the caller must have the port held by an entry, and must call setOutput
// again before deleting it.
void MIDI_PORTS_Control::useOutput (MidiOutputPort* output, const juce::String& device)
{
    // Waiting messages go to the new output. Instances of the process on
    // the same device share what it was sent last (see setOutput).
    scheduler.setOutput (output, device);
    outputInUse = output;
    notifyNrpnMemoryReset();
}

// Closes the gate for new sends first, then detaches the scheduler, then drops what waits, which
// would otherwise go to whichever output is chosen next. The port itself is left for the caller to
// delete.
void MIDI_PORTS_Control::loseOutput()
{
    outputIsOpen = false;
    openOutput = -1;
    scheduler.setOutput (nullptr);
    outputInUse = nullptr;
    scheduler.clearPending();
    notifyNrpnMemoryReset();
}

void MIDI_PORTS_Control::closePort (bool isInput, int number)
{
    if (isInput)
    {
        if (auto* entry = inputList[number].get())
        {
            // Stops delivery before the port is deleted. openInput keeps its number, so closing
            // again finds the entry without a port and does no harm.
            if (entry->input != nullptr)
                entry->input->stop();
            entry->input.reset();
            inputIsOpen = false;
        }
        return;
    }

    if (auto* entry = outputList[number].get())
    {
        // Only the port in use takes the waiting messages with it. Closing an idle one leaves
        // outputInUse set, so outputIsOpen stays true below and sending goes on.
        if (entry->output != nullptr && entry->output.get() == outputInUse)
            loseOutput();
        entry->output.reset();
        outputIsOpen = outputInUse != nullptr;
    }
}

void MIDI_PORTS_Control::closeMidiInput()
{
    if (openInput >= 0)
        closePort (true, openInput);
}

//==============================================================================
double MIDI_PORTS_Control::dueAfter (double delayMs) const
{
    return scheduler.now() + (kind == PluginKind::instrument ? delayMs : 0.0);
}

void MIDI_PORTS_Control::sendNow (const juce::MidiBuffer& buffer)
{
    // A rate of 1.0 sample per millisecond makes the positions count as milliseconds: an event at
    // position 5 is due 5 ms from now.
    if (outputIsOpen)
        scheduler.sendBuffer (buffer, scheduler.now(), 1.0);
}

void MIDI_PORTS_Control::sendBufferAt (const juce::MidiBuffer& buffer, int delayMs, double sampleRate)
{
    // The scheduler takes samples per millisecond: 48000 Hz becomes 48, so position 480 falls 10
    // ms after the start.
    if (outputIsOpen)
        scheduler.sendBuffer (buffer, dueAfter (delayMs), sampleRate / msPerSecond);
}

void MIDI_PORTS_Control::sendMessageAt (const juce::MidiMessage& message, int samplePosition, int delayMs,
                                        double sampleRate)
{
    sendMessageAt (message.getRawData(), message.getRawDataSize(), samplePosition, delayMs, sampleRate);
}

void MIDI_PORTS_Control::sendMessageAt (const juce::uint8* data, int size, int samplePosition, int delayMs,
                                        double sampleRate)
{
    if (outputIsOpen)
        sendMessageAt (scheduler.now(), data, size, samplePosition, delayMs, sampleRate);
}

// Messages given the same nowMs keep the exact spacing of their sample positions, which separate
// clock readings would blur.
void MIDI_PORTS_Control::sendMessageAt (double nowMs, const juce::uint8* data, int size, int samplePosition,
                                        int delayMs, double sampleRate)
{
    if (outputIsOpen)
        scheduler.sendMessage (dueAt (nowMs, samplePosition, delayMs, sampleRate), data, size);
}

// Example: now 1000, delay 20 and position 480 at 48000 Hz give 1000 + 20 + 10 = 1030. A rate of 0
// leaves the position out instead of dividing by it. Being static, it cannot see the plug-in kind,
// so unlike in dueAfter the delay always counts.
double MIDI_PORTS_Control::dueAt (double nowMs, int samplePosition, int delayMs, double sampleRate) noexcept
{
    // The offset holds at every position, 0 included: a message at the start
    // of a block must not overtake the end of the block before.
    double due = nowMs + delayMs;
    if (sampleRate > 0.0 && samplePosition > 0)
        due += samplePosition * msPerSecond / sampleRate;
    return due;
}

// Shares latestDue with sendParameter, so a parameter sent now as raw bytes and now as NRPN still
// keeps its order. The default id of -1 skips the ordering.
void MIDI_PORTS_Control::sendMessageAfter (const juce::uint8* data, int size, int delayMs, int parameterId)
{
    if (outputIsOpen)
        scheduler.sendMessage (dueInOrder (parameterId, dueAfter (juce::jmax (0, delayMs))), data, size);
}

void MIDI_PORTS_Control::sendProgramChange (int channel, int program, std::optional<double> dueMs)
{
    // An out-of-range program is dropped, not masked: 128 would otherwise select program 0.
    if (!outputIsOpen || program < 0 || program > sevenBits)
        return;
    const juce::uint8 bytes[] = {statusFor (MidiBytes::programChangeStatus, channel), (juce::uint8)program};
    scheduler.sendMessage (dueMs.has_value() ? *dueMs : scheduler.now(), bytes, 2);
}

void MIDI_PORTS_Control::sendController (int channel, int controller, int value, std::optional<double> dueMs)
{
    if (!outputIsOpen || !channelAccepted (channel))
        return;
    const juce::uint8 bytes[] = {statusFor (MidiBytes::controllerStatus, channel),
                                 (juce::uint8) (controller & sevenBits), (juce::uint8) (value & sevenBits)};
    scheduler.sendMessage (dueMs.has_value() ? *dueMs : scheduler.now(), bytes, 3);
}

void MIDI_PORTS_Control::sendNoteOn (int channel, int note, juce::uint8 velocity)
{
    if (!outputIsOpen || !channelAccepted (channel))
        return;
    // Velocity is limited, not masked: masking would turn 128 into 0, which a receiver takes as a
    // note off.
    const juce::uint8 bytes[] = {statusFor (MidiBytes::noteOnStatus, channel), (juce::uint8) (note & sevenBits),
                                 juce::jmin (velocity, (juce::uint8)sevenBits)};
    scheduler.sendMessage (scheduler.now(), bytes, 3);
}

void MIDI_PORTS_Control::sendNoteOff (int channel, int note)
{
    if (!outputIsOpen || !channelAccepted (channel))
        return;
    const juce::uint8 bytes[] = {statusFor (MidiBytes::noteOffStatus, channel), (juce::uint8) (note & sevenBits), 0};
    scheduler.sendMessage (scheduler.now(), bytes, 3);
}

void MIDI_PORTS_Control::sendPitchBend (int channel, int value)
{
    if (!outputIsOpen || !channelAccepted (channel))
        return;
    // The low seven bits go first, then the high seven: the centre, 8192, leaves as 0 and 64.
    const juce::uint8 bytes[] = {statusFor (MidiBytes::pitchBendStatus, channel), (juce::uint8) (value & sevenBits),
                                 (juce::uint8) ((value >> bitsPerDataByte) & sevenBits)};
    scheduler.sendMessage (scheduler.now(), bytes, 3);
}

int MIDI_PORTS_Control::currentSysExChunkSize() const noexcept
{
    // Read anew for each SysEx, so a changed option applies from the next message on.
    return sysExOption.load() != 0 ? largeSysExChunk : smallSysExChunk;
}

void MIDI_PORTS_Control::sendSysEx (juce::MemoryBlock data)
{
    if (!outputIsOpen || data.getSize() == 0)
        return;
    const auto* bytes = static_cast<const juce::uint8*> (data.getData());
    const auto size = (int)data.getSize();
    const auto chunk = currentSysExChunkSize();
    if (size <= chunk)
        scheduler.sendMessage (scheduler.now(), bytes, size);
    else
        scheduler.sendSysEx (scheduler.now(), bytes, size, chunk);
}

void MIDI_PORTS_Control::sendParameter (int parameterId, int nrpnNumber, int value, int channel, int delayMs)
{
    if (outputIsOpen)
        scheduler.sendParameter (dueInOrder (parameterId, dueAfter (juce::jmax (0, delayMs))), parameterId, nrpnNumber,
                                 value, channel);
}

// Raises the parameter's latest due time to at least due and returns the result. If a change is
// due at 1020 and the delay then shrinks so that the next would be due at 1005, that one gets 1020
// too and follows it. Ids outside the table keep their own time.
double MIDI_PORTS_Control::dueInOrder (int parameterId, double due)
{
    if (!juce::isPositiveAndBelow (parameterId, numOrderedParameters))
        return due;
    auto& latest = latestDue[(size_t)parameterId];
    // A failed exchange reloads seen, so the maximum is taken again against what another thread
    // has just stored and the time never moves back.
    auto seen = latest.load();
    // The scheduler sends equal due times in the order they were handed over.
    while (!latest.compare_exchange_weak (seen, std::max (seen, due)))
    {
    }
    // After success seen still holds the value before the exchange, so this maximum is exactly
    // what was stored.
    return std::max (seen, due);
}

//==============================================================================
// Tracked SysEx.

MIDI_PORTS_Control::SysExTicket MIDI_PORTS_Control::sendTrackedSysEx (const juce::MemoryBlock& data)
{
    // A caller has to check for 0 before it waits for "sent": that ticket's state stays unknown.
    if (!outputIsOpen || data.getSize() == 0)
        return 0;
    return scheduler.sendTrackedSysEx (scheduler.now(), static_cast<const juce::uint8*> (data.getData()),
                                       (int)data.getSize(), currentSysExChunkSize());
}

MIDI_PORTS_Control::SysExState MIDI_PORTS_Control::trackedSysExState (SysExTicket ticket)
{
    return scheduler.ticketState (ticket);
}

int MIDI_PORTS_Control::trackedSysExPending()
{
    return scheduler.trackedPending();
}

int MIDI_PORTS_Control::cancelTrackedSysEx()
{
    return scheduler.cancelTracked();
}
bool MIDI_PORTS_Control::cancelTrackedSysEx (SysExTicket ticket)
{
    return scheduler.cancelTracked (ticket);
}
bool MIDI_PORTS_Control::withdrawTrackedSysEx (SysExTicket ticket)
{
    return scheduler.withdrawWaiting (ticket);
}
bool MIDI_PORTS_Control::waitUntilSent (int timeoutMs)
{
    return scheduler.waitUntilSent (scheduler.now(), timeoutMs);
}

juce::MidiMessage MIDI_PORTS_Control::makeRawMidiMessage (const void* bytes, int length)
{
    // JUCE's constructor copies the bytes, so the caller's buffer need not outlive the call. The
    // time stamp is 0.
    return juce::MidiMessage (bytes, length, 0.0);
}
