// MainComp's bank transfers, the edit-buffer sends and requests and the
// program clipboard.
#include "controls/KeyBrd.h"
#include "controls/ProgBar.h"
#include "core/LinkEvent.h"
#include "core/ProgramPacking.h"
#include "core/VorlixAudioProcessor.h"
#include "editor/MainComp.h"
#include "editor/ProgramClipboard.h"

#include <cmath>

namespace
{
constexpr int transmitOneBank = 100;
constexpr int transmitUserBanks = 107;
constexpr int transmitFactoryBanks = 109;
constexpr int lastUserBank = 15;
constexpr int firstFactoryBank = 16;
constexpr int lastBank = 31;
constexpr int lastProgram = 15;

// The pacing: the first program follows the start after firstStepMs, each
// further one goes once the one before has left and at least stepGapMs
// after it went, and the first of the next bank bankGapMs after the last of
// the previous one has left.
constexpr int firstStepMs = 10;
constexpr double stepGapMs = 100.0;
constexpr int bankGapMs = 1000;
// How often the timer looks at a dump on the wire; also the longest the
// wire rests between two dumps of a bank.
constexpr int longestPollMs = 5;
constexpr double dumpWireMs = ProgramPacking::programDumpSize * MidiOutScheduler::wireMsPerByte;

bool isTransmitMode (int mode) noexcept
{
    return mode == transmitOneBank || mode == transmitUserBanks || mode == transmitFactoryBanks;
}

bool isReceiveMode (int mode) noexcept
{
    return mode == MidiCntrState::receiveOneBank || mode == MidiCntrState::receiveAllBanks;
}

// The timer's next look, in whole milliseconds, for something due at dueMs.
int pollDelay (double dueMs, double nowMs)
{
    return juce::jlimit (1, longestPollMs, (int)std::ceil (dueMs - nowMs));
}
} // namespace


//==============================================================================
void MainComp::startBankTransfer (int mode, int bank)
{
    auto& synth = link();
    // One transfer at a time; a bank outside the store starts none.
    if (progressBar != nullptr || !juce::isPositiveAndBelow (bank, MidiCntrState::numBanks))
        return;
    if (isTransmitMode (mode) && (synth.midiPorts == nullptr || !synth.midiPorts->outputOpen))
    {
        showNotice (MidiCntrState::DumpSend::noOutputText);
        return;
    }

    progressBar = std::make_unique<ProgBar> (getWidth(), getHeight());
    addChildComponent (*progressBar);
    synth.transferRunning = true;
    synth.transferMode = mode;
    progressBar->setAlwaysOnTop (true);
    progressBar->cancelButton->addListener (this);
    progressBar->setVisible (true);
    progressBar->enterModalState (true);

    if (isReceiveMode (mode))
    {
        synth.bulkReceive = true;
        synth.transferBank = bank;
        synth.transferProgram = 0;
        synth.sendRequest (MidiCntrState::programDumpRequest, bank, 0);
    }
    else if (mode == transmitFactoryBanks)
        scheduleBankTransmit (mode, firstFactoryBank, firstStepMs);
    else if (isTransmitMode (mode))
        scheduleBankTransmit (mode, bank, firstStepMs);
}

void MainComp::scheduleBankTransmit (int mode, int bank, int delayMs)
{
    auto& synth = link();
    synth.transmitMode = mode;
    synth.transferBank = bank;
    synth.transferProgram = 0;
    synth.transmitRunning = true;
    transmitTicket = 0;
    const auto now = portClockNow();
    nextStepDueMs = now + delayMs;
    startTimer (pollDelay (nextStepDueMs, now));
}

void MainComp::timerCallback()
{
    stopTimer();
    auto& synth = link();
    const int mode = synth.transmitMode;
    if (!synth.transmitRunning || !isTransmitMode (mode) || progressBar == nullptr || synth.midiPorts == nullptr)
        return;
    auto& ports = *synth.midiPorts;
    const int bank = synth.transferBank;
    auto now = portClockNow();

    if (transmitTicket != 0)
    {
        switch (ports.trackedSysExState (transmitTicket))
        {
        case MIDI_PORTS_Control::SysExState::waiting:
        case MIDI_PORTS_Control::SysExState::sending:
            startTimer (pollDelay (transmitStepStartMs + dumpWireMs, now));
            return;
        case MIDI_PORTS_Control::SysExState::sent:
            break;
        default:
            // Withdrawn by the port layer: the output went away.
            endTransmitWithoutOutput();
            return;
        }
        transmitTicket = 0;
        now = portClockNow();

        if (synth.transferProgram > lastProgram)
        {
            const bool finished = mode == transmitOneBank || (mode == transmitUserBanks && bank >= lastUserBank) ||
                                  (mode == transmitFactoryBanks && bank >= lastBank);
            if (finished)
                closeTransferProgress();
            else
                scheduleBankTransmit (mode, bank + 1, bankGapMs);
            return;
        }
        nextStepDueMs = juce::jmax (now, transmitStepStartMs + stepGapMs);
    }

    if (now < nextStepDueMs)
    {
        startTimer (pollDelay (nextStepDueMs, now));
        return;
    }

    const int step = synth.transferProgram;
    progressBar->setProgress (bank, step);
    const auto send = synth.sendProgramDump (bank, step);
    if (send.status == MidiCntrState::DumpSend::Status::noOutput)
    {
        endTransmitWithoutOutput();
        return;
    }
    if (!send.wasQueued()) // a bank outside the store: nothing to send
    {
        closeTransferProgress();
        return;
    }
    transmitTicket = send.ticket;
    transmitStepStartMs = now;
    synth.transferProgram = step + 1;
    startTimer (pollDelay (now + dumpWireMs, now));
}

void MainComp::endTransmitWithoutOutput()
{
    closeTransferProgress();
    showNotice (MidiCntrState::DumpSend::noOutputText);
}

void MainComp::closeTransferProgress()
{
    if (progressBar == nullptr)
        return;
    auto& synth = link();
    if (synth.transmitRunning)
    {
        synth.transmitRunning = false;
        stopTimer();
        // Only this transmit's dump is on its way (the ones before it have
        // left): withdrawn, the synthesizer keeps exactly the dumps it had
        // whole.
        if (transmitTicket != 0 && synth.midiPorts != nullptr)
        {
            const auto state = synth.midiPorts->trackedSysExState (transmitTicket);
            if (state == MIDI_PORTS_Control::SysExState::waiting || state == MIDI_PORTS_Control::SysExState::sending)
                synth.midiPorts->cancelTrackedSysEx();
        }
        transmitTicket = 0;
    }
    synth.transferRunning = false;
    synth.bulkReceive = false;

    progressBar->setVisible (false);
    progressBar->exitModalState (0);
    // CANCEL runs inside the bar's own button.
    discardLater (std::move (progressBar));
    synth.transferMode = MidiCntrState::noTransfer;
    setRoutingId (pageRoutingId);
}

double MainComp::portClockNow() const
{
    if (auto* ports = link().midiPorts.get())
        return ports->getScheduler().now();
    return juce::Time::getMillisecondCounterHiRes();
}

//==============================================================================
void MainComp::sendEditBuffer()
{
    sendEditBufferDump();
    link().postLinkEvent (LinkEvent::EditBufferReplaced);
}

void MainComp::sendEditBufferDump()
{
    if (!link().sendEditBufferDump().wasQueued())
        showNotice (MidiCntrState::DumpSend::noOutputText);
}

void MainComp::requestEditBuffer()
{
    link().sendRequest (MidiCntrState::editBufferRequest, 0, 0);
}

void MainComp::copyCurrentProgram()
{
    // The clipboard shows the program again itself; a copy sends nothing.
    programClipboard.copyCurrentProgram();
}

void MainComp::pasteProgram (bool toBank, int bank, int program)
{
    if (!clipboardFilled())
        return;
    programClipboard.pasteProgram (toBank, bank, program);
}

void MainComp::showNotice (const juce::String& text)
{
    if (keyboardStrip != nullptr)
        keyboardStrip->setLinkStatusText (text);
}
