#include "core/DumpReceiver.h"

#include "core/MidiCntrState.h"
#include "core/ProgramPacking.h"
#include "core/TVI_Program.h"

namespace
{
// Offsets in a message from the synthesizer.
constexpr int dumpTypeOffset = 3;
constexpr int dumpBankOffset = 4;
constexpr int dumpProgramOffset = 5;
constexpr int globalsDumpPayloadOffset = 4;

const juce::uint8* dumpBytes (const juce::MemoryBlock& block) noexcept
{
    return static_cast<const juce::uint8*> (block.getData());
}
} // namespace

void DumpReceiver::handleProgramDump (const juce::MemoryBlock& message)
{
    const auto n = (int)message.getSize();
    if (n <= dumpTypeOffset)
        return;
    const int type = dumpBytes (message)[dumpTypeOffset];
    if ((type == ProgramPacking::programDumpType && n >= ProgramPacking::programDumpSize) ||
        (type == ProgramPacking::editBufferDumpType && n >= ProgramPacking::editBufferDumpSize))
        storeProgramDump (type, message);
}

void DumpReceiver::storeProgramDump (int type, const juce::MemoryBlock& message)
{
    const auto* b = dumpBytes (message);

    if (type == ProgramPacking::editBufferDumpType)
    {
        TVI_Program program;
        program.unpack (ByteArray (b + ProgramPacking::editBufferPackedOffset, ProgramPacking::packedSize));
        {
            const auto held = link.lockStore();
            if (held->hostPrograms != nullptr)
                held->hostPrograms->setEditBufferBytes (std::move (program.image));
        }
        ++link.shared.editBufferDumpsTaken;
        link.forgetSentParameter();
        link.postLinkEvent (LinkEvent::EditBufferReplaced);
        return;
    }

    const int bank = b[dumpBankOffset];
    const int slot = b[dumpProgramOffset];
    // A dump for a bank or program the synthesizer does not have is dropped
    // before it changes anything.
    if (bank >= MidiCntrState::numBanks || slot >= MidiCntrState::slotsPerBank)
        return;

    // A bank receive takes the dump it asked for next and asks for the one
    // after it. Any other program dump (another instance's receive on the
    // same port, the rest of a cancelled receive, one nobody here asked for)
    // is only stored into its slot: it never replaces the edit buffer or
    // moves the current program.
    const bool bulkStep = link.shared.bulkReceive.load() && link.shared.transferRunning.load() &&
                          bank == link.shared.transferBank.load() && slot == link.shared.transferProgram.load();
    int asked = bank * MidiCntrState::slotsPerBank + slot;
    const bool takeAsCurrent = !bulkStep && link.shared.askedProgram.compare_exchange_strong (asked, -1);

    TVI_Program program;
    program.unpack (ByteArray (b + ProgramPacking::programPackedOffset, ProgramPacking::packedSize));
    {
        const auto held = link.lockStore();
        if (auto* holder = held->bankHolders[bank])
            holder->writeSlot (slot, program.image);
    }

    if (bulkStep)
    {
        link.postLinkEvent (LinkEvent::bulkReceiveProgress (bank, slot));
        if (slot < MidiCntrState::slotsPerBank - 1)
        {
            link.shared.transferProgram = slot + 1;
            link.dumps().sendBulkRequest (bank, slot + 1);
        }
        else if (link.shared.transferMode.load() == MidiCntrState::receiveAllBanks &&
                 bank != MidiCntrState::numBanks - 1)
        {
            link.shared.transferBank = bank + 1;
            link.shared.transferProgram = 0;
            link.dumps().sendBulkRequest (bank + 1, 0);
        }
        else
        {
            link.postLinkEvent (LinkEvent::ProgramStored);
            link.postLinkEvent (LinkEvent::BulkReceiveDone);
        }
        return;
    }

    link.postLinkEvent (LinkEvent::ProgramStored);
    if (!takeAsCurrent)
        return;
    link.shared.currentBank = bank;
    link.shared.currentProgram = slot;
    {
        const auto held = link.lockStore();
        if (held->hostPrograms != nullptr)
            held->hostPrograms->setEditBufferBytes (std::move (program.image));
    }
    link.postLinkEvent (LinkEvent::EditBufferReplaced);
}

void DumpReceiver::handleGlobalDump (const juce::MemoryBlock& message)
{
    const auto n = (int)message.getSize();
    const auto count = juce::jlimit (0, MidiCntrState::globalBlockSize, n - globalsDumpPayloadOffset - 1);

    bool channelChanged = false;
    {
        const auto held = link.lockStore();
        if (count > 0)
            held->globals.copyFrom (dumpBytes (message) + globalsDumpPayloadOffset, 0, (size_t)count);
        for (int i = 0; i < count; ++i)
            held->globalsKnown.set ((size_t)i);
        channelChanged = takeChannelFromGlobals (*held);
    }
    if (channelChanged)
        channelMoved();
    link.shared.linkOnline = true;
    // The project's sound wins over whatever the synthesizer holds.
    if (link.shared.restoredSoundOwed.exchange (false))
        link.sendBrowsedEditBufferDump();
    link.postLinkEvent (LinkEvent::LinkOnline);
}

bool DumpReceiver::takeChannelFromGlobals (ProgramStore& held)
{
    if (held.globals.getSize() <= (size_t)MidiCntrState::globalsChannelByte)
        return false;
    const auto v =
        (int)(juce::int8) static_cast<const juce::uint8*> (held.globals.getData())[MidiCntrState::globalsChannelByte];
    // 0: the synthesizer receives on every channel, so the channel chosen
    // here reaches it as it is.
    if (v == 0 || v > MidiCntrState::highestChannel)
        return false;
    const int channel = juce::jmax (1, v);
    if (channel == link.shared.synthChannel.load())
        return false;
    link.shared.synthChannel = channel;
    held.settings.setSettingsByte (SettingsBlock::midiChannel, (juce::uint8)channel);
    return true;
}

void DumpReceiver::adoptChannelFromGlobals()
{
    bool channelChanged = false;
    {
        const auto held = link.lockStore();
        channelChanged = takeChannelFromGlobals (*held);
    }
    if (channelChanged)
        channelMoved();
}

void DumpReceiver::channelMoved()
{
    link.forgetSentParameter();
    link.postLinkEvent (LinkEvent::ChannelChanged);
}
