#pragma once

#include "core/TVI_Program.h"

#include <memory>

class MidiCntrState;

// The editor's program clipboard: one program, copied from the edit buffer
// and pasted into a bank slot or back into the edit buffer as often as
// wanted. Empty until the first copy. The editor owns one and calls it from
// its program and EDIT menus. Message thread.
class ProgramClipboard
{
public:
    explicit ProgramClipboard (MidiCntrState& link);
    ~ProgramClipboard();

    // The edit buffer's 4096 bytes (read under the store lock) replace what
    // the clipboard held; then the editor is told to show the program again
    // (EditBufferReplaced), as after any change of the edit buffer.
    void copyCurrentProgram();
    // Slot program of bank (read under the store lock) replaces what the
    // clipboard held; the edit buffer is not touched. Nothing for a slot
    // outside the store.
    void copyStoredProgram (int bank, int program);

    // Nothing while the clipboard is empty, nor for a bank slot outside the
    // store (bank 0-31, program 0-15). Otherwise a copy of the program goes
    // into slot program of bank (toBank; ProgramStored is posted) or into
    // the edit buffer; both end with EditBufferReplaced. The clipboard stays
    // filled. True when something was pasted.
    bool pasteProgram (bool toBank, int bank, int program);

    bool isFilled() const noexcept { return filled; }
    // The program held; nullptr while empty.
    const TVI_Program* getProgram() const noexcept { return filled ? program.get() : nullptr; }

private:
    MidiCntrState& link;
    std::unique_ptr<TVI_Program> program;
    bool filled = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ProgramClipboard)
};
