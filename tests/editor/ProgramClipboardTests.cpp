// The program clipboard on a link cabled to the synthesizer simulator: a
// paste before any copy, one copy pasted many times, the edit buffer as
// source and target, and slots outside the store.
#include "core/SynthLinkTestSupport.h"
#include "editor/ProgramClipboard.h"

#include <gtest/gtest.h>

namespace program_clipboard_tests
{
using namespace vorlix::test;

namespace
{
ByteArray randomProgram (int seed)
{
    juce::Random random (seed);
    return SynthSimulator::randomImage (random);
}

struct ClipboardRig
{
    void setEditBuffer (const ByteArray& image)
    {
        const auto store = s.link->lockStore();
        store->hostPrograms->setEditBufferBytes (image);
    }

    std::vector<ByteArray> allSlots()
    {
        std::vector<ByteArray> slots;
        for (int bank = 0; bank < MidiCntrState::numBanks; ++bank)
            for (int program = 0; program < MidiCntrState::slotsPerBank; ++program)
                slots.push_back (s.slot (bank, program));
        return slots;
    }

    int count (const std::vector<int>& codes, int code) { return (int)std::count (codes.begin(), codes.end(), code); }

    SimulatorLink s;
    ProgramClipboard clipboard{*s.link};
};
} // namespace

TEST (ProgramClipboard, PasteBeforeAnyCopyChangesNothing)
{
    ClipboardRig rig;
    const auto slots = rig.allSlots();
    const auto editBuffer = rig.s.editBuffer();
    rig.s.events->take();

    EXPECT_FALSE (rig.clipboard.isFilled());
    EXPECT_EQ (rig.clipboard.getProgram(), nullptr);
    EXPECT_FALSE (rig.clipboard.pasteProgram (true, 3, 4));
    EXPECT_FALSE (rig.clipboard.pasteProgram (false, 0, 0));

    EXPECT_TRUE (rig.allSlots() == slots);
    EXPECT_EQ (rig.s.editBuffer(), editBuffer);
    EXPECT_TRUE (rig.s.events->take().empty());
}

TEST (ProgramClipboard, OneCopyPastedIntoThreeSlotsStoresItThreeTimes)
{
    ClipboardRig rig;
    const auto copied = randomProgram (11);
    rig.setEditBuffer (copied);
    rig.s.events->take();

    rig.clipboard.copyCurrentProgram();
    EXPECT_TRUE (rig.clipboard.isFilled());
    // The editor shows the program again; the edit buffer is as it was.
    EXPECT_EQ (rig.s.events->take(), std::vector<int>{LinkEvent::EditBufferReplaced});
    EXPECT_EQ (rig.s.editBuffer(), copied);

    // Edits after the copy are not in the clipboard.
    const auto edited = randomProgram (12);
    rig.setEditBuffer (edited);

    auto expectedSlots = rig.allSlots();
    for (const auto& [bank, program] : {std::pair{0, 0}, std::pair{17, 2}, std::pair{31, 15}})
    {
        EXPECT_TRUE (rig.clipboard.pasteProgram (true, bank, program));
        expectedSlots[(size_t)(bank * 16 + program)] = copied;
    }
    EXPECT_TRUE (rig.allSlots() == expectedSlots);
    EXPECT_EQ (rig.s.editBuffer(), edited);
    EXPECT_TRUE (rig.clipboard.isFilled());
    const auto codes = rig.s.events->take();
    EXPECT_EQ (rig.count (codes, LinkEvent::ProgramStored), 3);
    EXPECT_EQ (rig.count (codes, LinkEvent::EditBufferReplaced), 3);

    // The EDIT menu's paste puts it into the edit buffer; nothing goes to
    // the synthesizer.
    EXPECT_TRUE (rig.clipboard.pasteProgram (false, 0, 0));
    EXPECT_EQ (rig.s.editBuffer(), copied);
    EXPECT_TRUE (rig.allSlots() == expectedSlots);
    EXPECT_TRUE (rig.s.heard().empty());
    EXPECT_EQ (rig.s.sim.receivedDumpCount(), 0u);

    // A second copy replaces the first.
    rig.setEditBuffer (edited);
    rig.clipboard.copyCurrentProgram();
    rig.clipboard.pasteProgram (true, 0, 0);
    EXPECT_EQ (rig.s.slot (0, 0), edited);
}

TEST (ProgramClipboard, SlotsOutsideTheStoreTakeNothing)
{
    ClipboardRig rig;
    rig.setEditBuffer (randomProgram (5));
    rig.clipboard.copyCurrentProgram();
    const auto slots = rig.allSlots();
    std::vector<int> dataSizes;
    for (int bank = 0; bank < MidiCntrState::numBanks; ++bank)
        dataSizes.push_back (rig.s.link->lockStore()->bankHolders[bank]->data.size());
    rig.s.events->take();

    for (const auto& [bank, program] : {std::pair{32, 0}, std::pair{-1, 0}, std::pair{0, 16}, std::pair{0, -1}})
        EXPECT_FALSE (rig.clipboard.pasteProgram (true, bank, program)) << bank << "/" << program;

    EXPECT_TRUE (rig.allSlots() == slots);
    for (int bank = 0; bank < MidiCntrState::numBanks; ++bank)
        EXPECT_EQ (rig.s.link->lockStore()->bankHolders[bank]->data.size(), dataSizes[(size_t)bank]);
    EXPECT_TRUE (rig.s.events->take().empty());
}
} // namespace program_clipboard_tests
