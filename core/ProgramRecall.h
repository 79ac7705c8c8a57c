#pragma once

#include <optional>

class MidiCntrState;

// Program recall: a stored program made current, from the banks panel, the
// host's BANK and PROGRAM, its bank select and program change, or the
// synthesizer's own. The link's pieces it takes: the store, the port
// layer, the host-bound MIDI and the queues.
class ProgramRecall
{
public:
    explicit ProgramRecall (MidiCntrState& owner) noexcept : link (owner) {}

    // Makes stored program (bank 0-31, program 0-15) current: the edit
    // buffer gets the slot (zeros past the holder's data) and
    // EditBufferReplaced is posted; toHost announces it to the host (BANK
    // and PROGRAM while "Control Program Change with Automation" is on,
    // and, instrument, controller 32 and a program change in hostBoundMidi);
    // toSynth sends controller 32 and the program change (the control build
    // always does). A bank or program outside the store does nothing at
    // all. On an audio thread the messages are handed over at once and the
    // rest goes to the link's worker (LinkWorker::handRecall).
    // dueMs, when given, is when the messages are due (a block's pass: the
    // host message's own position in the block); else they are due now.
    void recall (int bank, int program, bool toSynth, bool toHost, std::optional<double> dueMs = std::nullopt);

    // Instrument build: recall (bank, program, false, the option) unless the
    // pair is current already. Nothing in the control build.
    void selectFromMidi (int bank, int program);

    // The pieces of a recall; the worker runs the first two for an audio
    // thread's, and sends the third again after the output dropped it.
    void copyStoredProgram (int bank, int program);
    void announceToHost (int bank, int program);
    void sendBankAndProgram (int bank, int program, std::optional<double> dueMs = std::nullopt);

private:
    MidiCntrState& link;
};
