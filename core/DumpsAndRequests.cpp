#include "core/DumpsAndRequests.h"

#include "core/MidiBytes.h"
#include "core/MidiCntrState.h"
#include "core/ProgramPacking.h"

namespace
{
bool isStoredSlot (int bank, int program) noexcept
{
    return (unsigned int)bank < (unsigned int)MidiCntrState::numBanks &&
           (unsigned int)program < (unsigned int)MidiCntrState::slotsPerBank;
}

// A short holder's end comes up to the slot first (zeros, what the slots
// between read as anyway), so that a program written there lands in it and
// not in the first free slot past the end.
void writeSlot (Bank_Program& holder, int program, const ByteArray& image)
{
    const auto start = program * ProgramImage::size;
    if (holder.data.size() < start)
        holder.data.insertMultiple (-1, 0, start - holder.data.size());
    holder.writeSlot (program, image);
}
} // namespace

bool DumpsAndRequests::outputOpen() const noexcept
{
    return link.midiPorts != nullptr && link.midiPorts->outputOpen();
}

//==============================================================================
void DumpsAndRequests::sendSysExBytes (std::initializer_list<juce::uint8> bytes)
{
    if (!outputOpen())
        return;
    link.midiPorts->sendSysEx (juce::MemoryBlock (bytes.begin(), bytes.size()));
}

void DumpsAndRequests::sendRequest (int type, int bank, int program)
{
    using namespace ProgramPacking;
    // Only data bytes may stand inside a SysEx message.
    const auto b = (juce::uint8) (bank & MidiBytes::sevenBits);
    const auto p = (juce::uint8) (program & MidiBytes::sevenBits);
    if (type == programDumpRequest && !link.shared.bulkReceive.load())
        link.shared.askedProgram = bank * MidiCntrState::slotsPerBank + program;
    switch (type)
    {
    case programDumpRequest:
        sendSysExBytes ({sysexStart, manufacturer, device, programDumpRequest, b, p, sysexEnd});
        break;
    case editBufferRequest:
        sendSysExBytes ({sysexStart, manufacturer, device, editBufferRequest, sysexEnd});
        break;
    case globalsRequest:
        sendSysExBytes ({sysexStart, manufacturer, device, globalsRequest, sysexEnd});
        break;
    default:
        break; // a header without its end would leave the synthesizer inside a SysEx
    }
}

void DumpsAndRequests::sendBulkRequest (int bank, int program)
{
    // CANCEL, or an editor opened meanwhile, may have ended the receive
    // since its dump was checked: then nothing more is asked for. Either
    // way the request is the bulk's, so its answer only fills its slot.
    if (!link.shared.bulkReceive.load())
        return;
    using namespace ProgramPacking;
    sendSysExBytes ({sysexStart, manufacturer, device, programDumpRequest, (juce::uint8) (bank & MidiBytes::sevenBits),
                     (juce::uint8) (program & MidiBytes::sevenBits), sysexEnd});
}

void DumpsAndRequests::requestEditBuffer()
{
    // The sequencer window's double click: refused and said without an
    // output, as RECV is.
    if (!outputOpen())
    {
        link.addNotice (DumpSend::noOutputText);
        return;
    }
    sendRequest (editBufferRequest, 0, 0);
}

void DumpsAndRequests::requestGlobals()
{
    link.shared.linkOnline = false;
    link.postLinkEvent (LinkEvent::LinkOffline);
    sendRequest (globalsRequest, 0, 0);
}

void DumpsAndRequests::requestGlobalsUnlessOnline()
{
    if (link.shared.linkOnline.load() || link.midiPorts == nullptr || !link.midiPorts->outputOpen().load())
        return;
    requestGlobals();
}

//==============================================================================
DumpSend DumpsAndRequests::queueDump (const ByteArray& dump)
{
    DumpSend result;
    if (link.midiPorts == nullptr)
        return result;
    result.ticket = link.midiPorts->sendTrackedSysEx (juce::MemoryBlock (dump.begin(), (size_t)dump.size()));
    if (result.ticket != 0)
        result.status = DumpSend::Status::queued;
    return result;
}

DumpSend DumpsAndRequests::sendProgramDump (int bank, int program, int toBank)
{
    DumpSend result;
    if (!isStoredSlot (bank, program) || !isStoredSlot (toBank, program))
    {
        result.status = DumpSend::Status::noSuchSlot;
        return result;
    }
    if (!outputOpen())
        return result;
    ByteArray image;
    {
        const auto held = link.lockStore();
        auto* holder = held->bankHolders[bank];
        if (holder == nullptr)
        {
            result.status = DumpSend::Status::noSuchSlot;
            return result;
        }
        image = holder->getSlotData (program);
    }
    return queueDump (packProgramDump (image, toBank, program));
}

DumpSend DumpsAndRequests::sendEditBufferDump()
{
    if (!outputOpen())
        return {};
    ByteArray image;
    {
        const auto held = link.lockStore();
        if (held->hostPrograms == nullptr)
            return {};
        image = held->hostPrograms->getEditBufferBytes();
    }
    return queueDump (packEditBufferDump (image));
}

DumpSend DumpsAndRequests::sendBrowsedEditBufferDump()
{
    const std::lock_guard<std::mutex> guard (browsedDumpLock);
    if (link.midiPorts != nullptr && browsedDumpTicket != 0)
        link.midiPorts->withdrawTrackedSysEx (browsedDumpTicket);
    const auto send = sendEditBufferDump();
    browsedDumpTicket = send.ticket;
    return send;
}

void DumpsAndRequests::sendRestoredSoundWhenOnline()
{
    link.shared.restoredSoundOwed = true;
    if (!link.shared.linkOnline.load())
    {
        // Nobody may open an editor: the answer sends the sound.
        requestGlobalsUnlessOnline();
        return;
    }
    if (link.shared.restoredSoundOwed.exchange (false))
        sendBrowsedEditBufferDump();
}

WriteResult DumpsAndRequests::writeProgram (int bank, int program, const juce::String& name, juce::uint8 category)
{
    WriteResult result;
    result.send.status = DumpSend::Status::noSuchSlot;
    if (!isStoredSlot (bank, program))
        return result;

    ByteArray image;
    {
        const auto held = link.lockStore();
        auto* holder = held->bankHolders[bank];
        if (holder == nullptr || held->hostPrograms == nullptr)
            return result;
        image = held->hostPrograms->getEditBufferBytes();
        const auto codes = ProgramImage::encodeName (name);
        std::copy (codes.begin(), codes.end(), image.begin() + ProgramImage::nameOffset);
        image.set (ProgramImage::categoryOffset, category);
        writeSlot (*holder, program, image);
        result.stored = true;
    }
    link.shared.currentBank = bank;
    link.shared.currentProgram = program;
    link.postLinkEvent (LinkEvent::ProgramStored);

    // The bytes just written, not a second read that another writer may
    // have overtaken.
    result.send = {};
    if (outputOpen())
        result.send = queueDump (packProgramDump (image, bank, program));
    return result;
}

void DumpsAndRequests::storeTransmittedProgram (int toBank, int program, const ByteArray& image)
{
    if (!isStoredSlot (toBank, program))
        return;
    {
        const auto held = link.lockStore();
        auto* holder = held->bankHolders[toBank];
        if (holder == nullptr)
            return;
        writeSlot (*holder, program, image);
    }
    link.postLinkEvent (LinkEvent::ProgramStored);
}

bool DumpsAndRequests::chooseMidiChannel (int channel)
{
    if (channel < 1 || channel > MidiCntrState::highestChannel)
        return false;
    {
        // A globals dump changes the channel under the same lock.
        const auto held = link.lockStore();
        if (channel == link.shared.synthChannel.load())
            return false;
        link.shared.synthChannel = channel;
        held->settings.setSettingsByte (SettingsBlock::midiChannel, (juce::uint8)channel);
    }
    link.forgetSentParameter();
    link.postLinkEvent (LinkEvent::ChannelChanged);
    return true;
}
