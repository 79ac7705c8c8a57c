// MainComp's bank transfers, the edit-buffer sends and requests and the
// program clipboard.
#include "controls/KeyBrd.h"
#include "controls/ProgBar.h"
#include "core/LinkEvent.h"
#include "core/ProgramPacking.h"
#include "core/VorlixAudioProcessor.h"
#include "editor/MainComp.h"
#include "editor/ProgramClipboard.h"
#include "library/BankNames.h"

#include <cmath>

namespace
{
constexpr int transferTransmitOneBank = 100;
constexpr int transferTransmitUserBanks = 107;
constexpr int transferTransmitFactoryBanks = 109;
constexpr int lastUserBank = 15;
constexpr int transferFirstFactoryBank = 16;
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
// A receive ends when no dump of its bank came this long after the request
// or the bank's previous dump (one dump takes 1.5 s on the wire); the timer
// looks at it at least this often.
constexpr double receiveTimeoutMs = 5000.0;
constexpr int receivePollMs = 100;

bool isTransmitMode (int mode) noexcept
{
    return mode == transferTransmitOneBank || mode == transferTransmitUserBanks || mode == transferTransmitFactoryBanks;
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
void MainComp::startBankTransfer (int mode, int bank, int fromBank)
{
    auto& synth = link();
    // One transfer at a time; a bank outside the store starts none.
    if (progressBar != nullptr || !juce::isPositiveAndBelow (bank, MidiCntrState::numBanks))
        return;
    // A request, like a dump, needs an output: a receive without one would
    // wait for an answer that cannot come.
    if (!outputOpen())
    {
        showNotice (MidiCntrState::DumpSend::noOutputText);
        return;
    }

    transmitFromBank =
        mode == transferTransmitOneBank && juce::isPositiveAndBelow (fromBank, MidiCntrState::numBanks) ? fromBank : -1;
    progressBar = std::make_unique<ProgBar> (getWidth(), getHeight());
    addChildComponent (*progressBar);
    synth.beginTransfer (mode);
    progressBar->setAlwaysOnTop (true);
    progressBar->cancelButton->addListener (this);
    progressBar->setVisible (true);
    progressBar->enterModalState (true);

    if (isReceiveMode (mode))
    {
        // The step first: the link takes a dump as the receive's only once
        // the flag is set.
        synth.beginBankReceive (bank);
        synth.sendRequest (MidiCntrState::programDumpRequest, bank, 0);
        receiveHeardMs = portClockNow();
        startTimer (receivePollMs);
    }
    else if (mode == transferTransmitFactoryBanks)
        scheduleBankTransmit (mode, transferFirstFactoryBank, firstStepMs);
    else if (isTransmitMode (mode))
        scheduleBankTransmit (mode, bank, firstStepMs);
}

void MainComp::scheduleBankTransmit (int mode, int bank, int delayMs)
{
    auto& synth = link();
    synth.beginBankTransmit (mode, bank);
    transmitTicket = 0;
    const auto now = portClockNow();
    nextStepDueMs = now + delayMs;
    startTimer (pollDelay (nextStepDueMs, now));
}

void MainComp::timerCallback()
{
    stopTimer();
    stepTransfer();
    watchEditBufferRequest();
}

void MainComp::stepTransfer()
{
    auto& synth = link();
    if (progressBar != nullptr && isReceiveMode (synth.transferMode()))
    {
        watchReceive();
        return;
    }
    const int mode = synth.transmitMode();
    if (!synth.transmitRunning() || !isTransmitMode (mode) || progressBar == nullptr || synth.midiPorts == nullptr)
        return;
    auto& ports = *synth.midiPorts;
    const int bank = synth.transferBank();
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
        keepTransmittedProgram();
        now = portClockNow();

        if (synth.transferProgram() > lastProgram)
        {
            const bool finished = mode == transferTransmitOneBank ||
                                  (mode == transferTransmitUserBanks && bank >= lastUserBank) ||
                                  (mode == transferTransmitFactoryBanks && bank >= lastBank);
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

    const int step = synth.transferProgram();
    progressBar->setProgress (bank, step);
    const int source = transmitFromBank >= 0 ? transmitFromBank : bank;
    // Into another bank: this copy of the target takes each program once
    // its dump is whole at the synthesizer.
    transmitImage.clear();
    if (source != bank)
    {
        const auto store = synth.lockStore();
        if (const auto* holder = store->bankHolders[source])
            transmitImage = holder->getSlotData (step);
    }
    const auto send = synth.sendProgramDump (source, step, bank);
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
    transmitImageProgram = step;
    transmitStepStartMs = now;
    synth.setTransferProgram (step + 1);
    startTimer (pollDelay (now + dumpWireMs, now));
}

void MainComp::noteReceiveProgress()
{
    receiveHeardMs = portClockNow();
}

void MainComp::watchReceive()
{
    const auto now = portClockNow();
    const auto dueMs = receiveHeardMs + receiveTimeoutMs;
    if (now < dueMs)
    {
        startTimer (juce::jlimit (1, receivePollMs, (int)std::ceil (dueMs - now)));
        return;
    }
    // The synthesizer did not answer: what came stays, the rest (and any
    // further bank) is not asked for.
    auto& synth = link();
    const int bank = synth.transferBank();
    const int received = juce::jlimit (0, MidiCntrState::slotsPerBank, synth.transferProgram().load());
    closeTransferProgress();
    showNotice (bankLongName (bank) + ": " + juce::String (received) + " of " +
                juce::String (MidiCntrState::slotsPerBank) + " programs received");
}

void MainComp::keepTransmittedProgram()
{
    if (!transmitImage.isEmpty())
        link().storeTransmittedProgram (link().transferBank(), transmitImageProgram, transmitImage);
    transmitImage.clear();
}

void MainComp::watchEditBufferRequest()
{
    if (editBufferAskedMs < 0.0)
        return;
    if (link().editBufferDumpsTaken().load() != editBufferDumpsAtAsk)
    {
        editBufferAskedMs = -1.0;
        return;
    }
    const auto now = portClockNow();
    const auto dueMs = editBufferAskedMs + receiveTimeoutMs;
    if (now >= dueMs)
    {
        // Said as a bank receive says it; a dump that comes later is still
        // taken, as the synthesizer's own dumps are.
        editBufferAskedMs = -1.0;
        showNotice (noAnswerText);
        return;
    }
    // A transfer's own looks come more often; between them this one keeps
    // the timer going.
    const int delay = juce::jlimit (1, receivePollMs, (int)std::ceil (dueMs - now));
    if (!isTimerRunning() || getTimerInterval() > delay)
        startTimer (delay);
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
    if (synth.transmitRunning())
    {
        synth.endTransmit();
        stopTimer();
        // This transmit's dump on its way (the ones before it have left) is
        // withdrawn, and nothing else: the synthesizer keeps exactly the
        // dumps it had whole, and others' dumps (a browsed sound) still go.
        if (transmitTicket != 0 && synth.midiPorts != nullptr)
        {
            auto state = synth.midiPorts->trackedSysExState (transmitTicket);
            if (state == MIDI_PORTS_Control::SysExState::waiting || state == MIDI_PORTS_Control::SysExState::sending)
            {
                synth.midiPorts->cancelTrackedSysEx (transmitTicket);
                state = synth.midiPorts->trackedSysExState (transmitTicket);
            }
            // Sent whole, or handed to the device whole and no longer
            // withdrawn: the synthesizer has it.
            if (state == MIDI_PORTS_Control::SysExState::sent || state == MIDI_PORTS_Control::SysExState::sending)
                keepTransmittedProgram();
        }
        transmitTicket = 0;
        transmitImage.clear();
    }
    synth.endTransfer();
    stopTimer();

    progressBar->setVisible (false);
    progressBar->exitModalState (0);
    // CANCEL runs inside the bar's own button.
    discardLater (std::move (progressBar));
    synth.clearTransferMode();
    // The keys go back where they went before: a transfer starts from the
    // banks panel, which stays open.
    setRoutingId (routingIdOfOpenOverlay());
    // The timer also watches RECV's request.
    watchEditBufferRequest();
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
    // A refused send leaves the page as it was.
    if (sendEditBufferDump())
        link().postLinkEvent (LinkEvent::EditBufferReplaced);
}

bool MainComp::sendEditBufferDump()
{
    if (link().sendEditBufferDump().wasQueued())
        return true;
    showNotice (MidiCntrState::DumpSend::noOutputText);
    return false;
}

void MainComp::requestEditBuffer()
{
    if (!outputOpen())
    {
        showNotice (MidiCntrState::DumpSend::noOutputText);
        return;
    }
    editBufferDumpsAtAsk = link().editBufferDumpsTaken().load();
    link().sendRequest (MidiCntrState::editBufferRequest, 0, 0);
    editBufferAskedMs = portClockNow();
    watchEditBufferRequest();
}

bool MainComp::outputOpen() const
{
    const auto& synth = link();
    return synth.midiPorts != nullptr && synth.midiPorts->outputOpen().load();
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
    if (programClipboard.pasteProgram (toBank, bank, program) && !toBank)
        sendLoadedEditBuffer();
}

void MainComp::sendLoadedEditBuffer()
{
    // The program stays the edit buffer without an output, as a browsed
    // one does; the refused send is said.
    if (link().sendBrowsedEditBufferDump().status == MidiCntrState::DumpSend::Status::noOutput)
        showNotice (MidiCntrState::DumpSend::noOutputText);
}

void MainComp::sayRecallWithoutOutput()
{
    // The program became current here; the bank select and program change
    // that would make the synthesizer load it had no way out.
    if (!outputOpen())
        showNotice (MidiCntrState::DumpSend::noOutputText);
}

void MainComp::showNotice (const juce::String& text)
{
    if (keyboardStrip != nullptr)
        keyboardStrip->setLinkStatusText (text);
    // Open, the MIDI settings (and the globals panel under them) cover the
    // strip's status line.
    if (midiSetupOpen && midiSetup != nullptr)
        midiSetup->showNotice (text);
}
