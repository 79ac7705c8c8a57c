#include "core/ProgramRecall.h"

#include "core/AudioThread.h"
#include "core/MidiBytes.h"
#include "core/MidiCntrState.h"
#include "params/ParameterTable.h"

void ProgramRecall::recall (int bank, int program, bool toSynth, bool toHost, std::optional<double> dueMs)
{
    if ((unsigned int)bank >= (unsigned int)MidiCntrState::numBanks ||
        (unsigned int)program >= (unsigned int)MidiCntrState::slotsPerBank)
        return;

    // Values for other threads to read: release stores, not the full fences
    // of plain assignments, which on an audio thread would wait for all the
    // block has written so far to reach the other cores.
    link.shared.currentBank.store (bank, std::memory_order_release);
    link.shared.currentProgram.store (program, std::memory_order_release);
    const bool send = toSynth || link.getKind() == PluginKind::control;

    if (AudioThread::isCurrent())
    {
        // The synthesizer hears it in step with the host's other MIDI, at
        // its position in the block; the copy and the announcements need
        // locks.
        if (send)
            sendBankAndProgram (bank, program, dueMs);
        link.worker().handRecall (bank, program, toHost);
        return;
    }

    copyStoredProgram (bank, program);
    if (toHost)
        announceToHost (bank, program);
    if (send)
        sendBankAndProgram (bank, program, dueMs);
}

void ProgramRecall::copyStoredProgram (int bank, int program)
{
    {
        const auto held = link.lockStore();
        auto* holder = held->bankHolders[bank];
        if (holder == nullptr || held->hostPrograms == nullptr)
            return;
        held->hostPrograms->setEditBufferBytes (holder->getSlotData (program));
    }
    link.forgetSentParameter();
    link.postLinkEvent (LinkEvent::EditBufferReplaced);
}

void ProgramRecall::announceToHost (int bank, int program)
{
    if (link.shared.programChangeWithAutomation.load())
    {
        link.queueParameterForHost (ParameterId::bank, bank);
        link.queueParameterForHost (ParameterId::program, program);
    }
    if (link.getKind() == PluginKind::instrument)
    {
        const int channel = link.shared.synthChannel.load();
        link.queueHostController (channel, MidiBytes::bankSelectLsb, bank);
        link.queueHostProgramChange (channel, program);
    }
}

void ProgramRecall::sendBankAndProgram (int bank, int program, std::optional<double> dueMs)
{
    if (link.midiPorts == nullptr)
        return;
    const int channel = link.shared.synthChannel.load();
    link.midiPorts->sendController (channel, MidiBytes::bankSelectLsb, bank, dueMs);
    link.midiPorts->sendProgramChange (channel, program, dueMs);
}

void ProgramRecall::selectFromMidi (int bank, int program)
{
    if (link.getKind() != PluginKind::instrument ||
        (bank == link.shared.currentBank.load() && program == link.shared.currentProgram.load()))
        return;
    recall (bank, program, false, link.shared.programChangeWithAutomation.load());
}
