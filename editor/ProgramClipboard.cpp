/*
 * Keeps a private copy of one program image and hands it back to the link on request. Both copy
 * methods fill a new TVI_Program under the store lock and install it once the lock is released, so
 * a copy that finds no source leaves the earlier program in place.
 */
#include "editor/ProgramClipboard.h"

#include "core/MidiCntrState.h"

ProgramClipboard::ProgramClipboard (MidiCntrState& l) : link (l) {}

ProgramClipboard::~ProgramClipboard() = default;

void ProgramClipboard::copyCurrentProgram()
{
    auto copy = std::make_unique<TVI_Program>();
    {
        const auto store = link.lockStore();
        if (store->hostPrograms == nullptr)
            return;
        copy->setImageTruncated (store->hostPrograms->getEditBufferBytes());
    }
    program = std::move (copy);
    filled = true;
    // The edit buffer itself is left as it is (writing back the bytes just
    // read could undo a dump that arrived meanwhile); the editor shows it
    // again.
    link.postLinkEvent (LinkEvent::EditBufferReplaced);
}

void ProgramClipboard::copyStoredProgram (int bank, int slot)
{
    if (!juce::isPositiveAndBelow (bank, MidiCntrState::numBanks) ||
        !juce::isPositiveAndBelow (slot, MidiCntrState::slotsPerBank))
        return;
    auto copy = std::make_unique<TVI_Program>();
    {
        const auto store = link.lockStore();
        const auto* holder = store->bankHolders[bank];
        if (holder == nullptr)
            return;
        copy->setImageTruncated (holder->getSlotData (slot));
    }
    program = std::move (copy);
    filled = true;
}

bool ProgramClipboard::pasteProgram (bool toBank, int bank, int slot)
{
    if (!filled || program == nullptr)
        return false;
    // Bank and slot count only for a bank paste, so callers aiming at the edit buffer may pass
    // zeros.
    if (toBank && (!juce::isPositiveAndBelow (bank, MidiCntrState::numBanks) ||
                   !juce::isPositiveAndBelow (slot, MidiCntrState::slotsPerBank)))
        return false;
    // Runs without the store lock held here.
    link.storeReceivedProgram (toBank, bank, slot, program->getImageBlock());
    return true;
}
