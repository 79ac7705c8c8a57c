// The write dialog: where it opens, how the grid and the bank buttons move
// the display's target, the rename box (and its deferred deletion), the
// category, and WRITE as the synthesizer simulator receives it.
#include "core/ProcessorTestSupport.h"
#include "core/ProgramPacking.h"
#include "library/WriteSnd.h"
#include "params/ValueFormat.h"
#include "support/UiTestSupport.h"

#include <gtest/gtest.h>
#include <thread>

namespace write_snd_tests
{
using namespace vorlix::test;

namespace
{
// At this height gridHeightFor gives 414, nine whole rows of 46 pixels, so the tests can click
// rows 0 to 8 without scrolling. Heights under 456 are outside what the bank buttons are checked
// to fit into.
constexpr int dialogHeight = 456;

// The fixed seed gives the same image on every run, so a failing comparison can be repeated.
ByteArray randomProgram (int seed)
{
    juce::Random random (seed);
    return SynthSimulator::randomImage (random);
}

// The point (5, 5) lies inside even the smallest buttons used here, which are 50 by 18.
void clickButton (StsBut& button)
{
    click (button, 5.0f, 5.0f);
}

// A processor whose link is cabled to the simulator (or has no output), on
// a virtual clock that the test moves, so a dump's 1.5 s on the wire pass
// at once; and a dialog opened as the editor opens it.
struct WriteRig
{
    // The port choice is made before the processor is constructed, so the processor starts with it
    // already in place. With "NONE" the simulator still exists on the bus, which lets a test check
    // that it received nothing.
    explicit WriteRig (bool withOutput = true) : sim (bus)
    {
        choosePorts (SynthSimulator::inputName, withOutput ? SynthSimulator::outputName : "NONE");
        processor = std::make_unique<VorlixAudioProcessor> (PluginKind::instrument, bus.createBackend(), clock);
        events = std::make_unique<LinkEvents> (link());
    }

    // The dialog was given a raw pointer to the processor and the events were built on the
    // processor's link, so both must go before the processor does. The clock, bus and simulator
    // outlive all three.
    ~WriteRig()
    {
        dialog.reset();
        events.reset();
        processor.reset();
    }

    MidiCntrState& link() { return processor->synthLink; }

    // The store is changed only while the object from lockStore lives, that is, to the end of this
    // function.
    void setEditBuffer (const ByteArray& image)
    {
        const auto store = link().lockStore();
        store->hostPrograms->setEditBufferBytes (image);
    }

    // The bytes are returned by value, and the result is made before the lock is released, so a
    // test can compare it at leisure while the link's threads go on.
    ByteArray editBuffer()
    {
        const auto store = link().lockStore();
        return store->hostPrograms->getEditBufferBytes();
    }

    ByteArray slot (int bank, int program)
    {
        const auto store = link().lockStore();
        return store->bankHolders[bank]->getSlotData (program);
    }

    void setSlot (int bank, int program, const ByteArray& image)
    {
        const auto store = link().lockStore();
        store->bankHolders[bank]->writeSlot (program, image);
    }

    // What the editor passes and does when it opens the dialog.
    WriteSnd& open (int bank, int program)
    {
        juce::String name;
        int category;
        {
            // The inner block releases the store before the dialog is built, so neither its
            // constructor nor showBank runs with the lock held by this thread.
            const auto store = link().lockStore();
            name = store->hostPrograms->getEditBufferName();
            category = store->hostPrograms->getEditBufferCategory();
        }
        dialog = std::make_unique<WriteSnd> (processor.get(), bank, program, name, category);
        // showBank fills the grid and selects the row; layoutChildren must follow, since clicks by
        // coordinates need real bounds.
        dialog->showBank (bank, program);
        dialog->layoutChildren (0, 24, 1000, dialogHeight);
        return *dialog;
    }

    // Two clocks are at work: the condition waits on virtual time, moved 20 ms a turn, while the
    // limit is linkTimeoutMs of real time, so a condition that stays false ends the loop with
    // false. A dump of 1500 virtual ms needs about 75 turns, some 15 ms of real sleeping. A
    // condition already true returns before the clock moves.
    bool fastForwardUntil (const std::function<bool()>& done)
    {
        constexpr double stepMs = 20.0;
        const auto end = juce::Time::getMillisecondCounterHiRes() + linkTimeoutMs;
        while (!done())
        {
            if (juce::Time::getMillisecondCounterHiRes() > end)
                return false;
            clock.waitUntil (clock.nowMs() + stepMs, stepMs);
            // The short real sleep lets the link's other threads act on the new virtual time
            // before the next step.
            std::this_thread::sleep_for (std::chrono::microseconds (200));
        }
        return true;
    }

    // Lets ms of virtual time pass.
    void fastForward (double ms)
    {
        // The end is fixed before the loop, so 3000 ms means about 150 steps of 20 ms.
        const auto end = clock.nowMs() + ms;
        fastForwardUntil ([&] { return clock.nowMs() >= end; });
    }

    // Order matters here: the simulator is constructed from the bus, and the processor from both
    // the bus and the clock. Members are destroyed in reverse, so what the others lean on goes
    // last.
    VirtualSimClock clock;
    VirtualMidiBus bus;
    SynthSimulator sim;
    std::unique_ptr<VorlixAudioProcessor> processor;
    std::unique_ptr<LinkEvents> events;
    std::unique_ptr<WriteSnd> dialog;
};

// The editor's name click: the display's left field opens the box.
void clickName (WriteSnd& dialog)
{
    // The press only has to select the field; the box is then opened by a direct call with the
    // name on display, which takes the editor's part.
    mouseDown (*dialog.slotDisplay, 20, 30);
    ASSERT_EQ (dialog.slotDisplay->selectedField, LCD_Comp::leftField);
    dialog.openRenameBox (dialog.slotDisplay->getName());
}

void rename (WriteSnd& dialog, const juce::String& text)
{
    clickName (dialog);
    // A failed ASSERT leaves only the function it stands in, so a failure inside clickName still
    // returns here. This check keeps the next lines from following a null box.
    ASSERT_NE (dialog.renameBox, nullptr);
    dialog.renameBox->nameEditor->setText (text);
    clickButton (*dialog.renameBox->okButton);
}
} // namespace

TEST (WriteDialog, OpensOnTheCurrentSlotWithTheEditBuffersNameAndCategory)
{
    WriteRig rig (false);
    auto image = randomProgram (35);
    image.set (ProgramImage::categoryOffset, 4);
    // The name has exactly 20 characters and fills the whole field, so nothing is padded and the
    // display must show all of it, although renaming works with 16.
    for (int i = 0; i < 20; ++i)
        image.set (ProgramImage::nameOffset + i, (juce::uint8) "Warm Strings Layer 2"[i]);
    rig.setEditBuffer (image);

    auto& dialog = rig.open (3, 5);
    auto& grid = *dialog.programGrid;
    EXPECT_EQ (grid.fillMode, StsGrid::bankMode);
    EXPECT_EQ (grid.fillValue, 3);
    EXPECT_EQ (grid.selectedRow, 5);
    EXPECT_EQ (dialog.slotDisplay->getBank(), 3);
    EXPECT_EQ (dialog.slotDisplay->getProgram(), 5);
    // Both parts of the label count from one: bank 3 and program 5 become 4 and 06.
    EXPECT_EQ (dialog.slotDisplay->getFirstLine(), "U-406");
    EXPECT_EQ (dialog.slotDisplay->getName(), "Warm Strings Layer 2");
    EXPECT_EQ (dialog.slotDisplay->getCategory(), 4);
    EXPECT_EQ (dialog.slotDisplay->getCategoryName(), categoryName (4));
    EXPECT_FALSE (dialog.isRenameOpen());
    // programName stays empty until the rename box opens or applyName runs; merely opening the
    // dialog does not fill it.
    EXPECT_TRUE (dialog.programName.isEmpty());
}

TEST (WriteDialog, ChildrenStandWhereTheDialogPlacesThem)
{
    WriteRig rig (false);
    auto& dialog = rig.open (0, 0);
    struct Case
    {
        int height, gridHeight;
    };
    // The expected heights are whole rows of 46 that fit once 20 pixels are taken off. For 476,
    // 456 / 46 gives 9 rows, 414; for 65, 45 pixels hold no row; for 66, exactly one fits; for
    // 800, 780 / 46 gives 16 rows, 736, the full bank.
    for (const auto c : {Case{476, 414}, Case{456, 414}, Case{65, 0}, Case{66, 46}, Case{800, 736}})
    {
        SCOPED_TRACE (c.height);
        dialog.layoutChildren (0, 24, 1000, c.height);
        EXPECT_EQ (WriteSnd::gridHeightFor (c.height), c.gridHeight);
        EXPECT_EQ (dialog.programGrid->getBounds(), juce::Rectangle<int> (202, 14, 350, c.gridHeight));
        EXPECT_EQ (dialog.slotDisplay->getBounds(), juce::Rectangle<int> (582, 14, 238, 64));
        // Both buttons hang on the grid's height, not the dialog's: a grid of 414 puts CANCEL at
        // 384 and WRITE at 412. With no row at all they land at -30 and -2, and that is the
        // expected result too.
        EXPECT_EQ (dialog.cancelButton->getBounds(), juce::Rectangle<int> (582, c.gridHeight - 30, 70, 18));
        EXPECT_EQ (dialog.writeButton->getBounds(), juce::Rectangle<int> (582, c.gridHeight - 2, 70, 18));
        EXPECT_EQ (dialog.getBounds(), juce::Rectangle<int> (0, 24, 1000, c.height));
        // At height 800 the buttons are 28 apart and the last in a column ends at 20 + 15 * 28 +
        // 18 = 458. That would not fit into 456, so lower dialogs need closer spacing.
        if (c.height >= 456)
        {
            for (int bank = 0; bank < 32; ++bank)
                EXPECT_LE (dialog.bankButtons[bank]->getBottom(), c.height) << bank;
        }
    }
    // The 32 buttons stand in two columns of 16, so button 16 starts again at the top, 90 pixels
    // to the right. Button 25 is the tenth of the second column, and its caption goes on from 9 to
    // A.
    dialog.layoutChildren (0, 24, 1000, 800);
    EXPECT_EQ (dialog.bankButtons[15]->getBounds(), juce::Rectangle<int> (12, 440, 80, 18));
    EXPECT_EQ (dialog.bankButtons[16]->getBounds(), juce::Rectangle<int> (102, 20, 80, 18));
    EXPECT_EQ (dialog.bankButtons[25]->caption, "F-A");

    clickName (dialog);
    // The box lies within the display's bounds (14 to 78 from the top) and has its width; OK ends
    // at the right edge, 188 + 50 = 238.
    EXPECT_EQ (dialog.renameBox->getBounds(), juce::Rectangle<int> (582, 24, 238, 50));
    EXPECT_EQ (dialog.renameBox->nameEditor->getBounds(), juce::Rectangle<int> (0, 0, 238, 24));
    EXPECT_EQ (dialog.renameBox->cancelButton->getBounds(), juce::Rectangle<int> (0, 26, 50, 18));
    EXPECT_EQ (dialog.renameBox->okButton->getBounds(), juce::Rectangle<int> (188, 26, 50, 18));
}

TEST (WriteDialog, ABankButtonListsTheBankAndARowMovesOnlyTheTarget)
{
    WriteRig rig (false);
    auto& dialog = rig.open (3, 5);
    const auto name = dialog.slotDisplay->getName();
    const auto category = dialog.slotDisplay->getCategory();

    // Listing another bank clears the row selection but leaves the target alone. Bank and program
    // on the display change together, once a row is picked.
    clickButton (*dialog.bankButtons[16]);
    EXPECT_EQ (dialog.programGrid->fillValue, 16);
    EXPECT_EQ (dialog.programGrid->selectedRow, -1);
    EXPECT_EQ (dialog.slotDisplay->getBank(), 3);
    EXPECT_EQ (dialog.slotDisplay->getProgram(), 5);

    // Rows are 46 pixels high, so y = 194 falls into row 4. Bank 16 is the first of the F banks,
    // hence F-1 and, counted from one, program 05.
    click (*dialog.programGrid, 100, 4 * 46 + 10);
    EXPECT_EQ (dialog.slotDisplay->getBank(), 16);
    EXPECT_EQ (dialog.slotDisplay->getProgram(), 4);
    EXPECT_EQ (dialog.slotDisplay->getFirstLine(), "F-105");
    EXPECT_EQ (dialog.slotDisplay->getName(), name);
    EXPECT_EQ (dialog.slotDisplay->getCategory(), category);

    // The right button's menu codes move it as well; Up and Down go through
    // selectRow.
    rightClick (*dialog.programGrid, 60, 7 * 46 + 10);
    EXPECT_EQ (dialog.slotDisplay->getProgram(), 7);
    // selectRow reports to the display just as a click does. Rows run from 0 to 15, so 16 must be
    // ignored, not wrapped or stored as a target.
    dialog.programGrid->selectRow (8);
    EXPECT_EQ (dialog.slotDisplay->getProgram(), 8);
    dialog.programGrid->selectRow (16); // Down at the last row
    EXPECT_EQ (dialog.slotDisplay->getProgram(), 8);
    EXPECT_EQ (rig.link().currentBank().load(), 0); // nothing is current before WRITE
}

TEST (WriteDialog, RenamingShowsTheNameAndKeepsItPaddedToSixteen)
{
    WriteRig rig (false);
    auto& dialog = rig.open (0, 0);
    rename (dialog, "Pad");
    EXPECT_EQ (dialog.slotDisplay->getName(), "Pad");
    // Three letters and 13 spaces make 16. The display gets the text as typed, without the
    // padding.
    EXPECT_EQ (dialog.programName, "Pad" + juce::String::repeatedString (" ", 13));
    EXPECT_FALSE (dialog.isRenameOpen());

    // Longer texts are cut in programName only.
    dialog.applyName ("Seventeen Letters");
    // The text has 17 characters, so programName loses the final "s" while the display keeps it.
    EXPECT_EQ (dialog.programName, "Seventeen Letter");
    EXPECT_EQ (dialog.slotDisplay->getName(), "Seventeen Letters");

    // Enter in the field applies nothing; the field takes 16 characters.
    clickName (dialog);
    // The text is inserted at the caret of an emptied field, as typing or pasting would do it, so
    // that the field's length limit is what cuts the 20 characters to 16.
    auto& field = *dialog.renameBox->nameEditor;
    field.setText ({});
    field.insertTextAtCaret ("Twenty Characters!!!");
    EXPECT_EQ (field.getText(), "Twenty Character");
    pressKey (field, juce::KeyPress (juce::KeyPress::returnKey));
    EXPECT_EQ (dialog.slotDisplay->getName(), "Seventeen Letters");
    EXPECT_TRUE (dialog.isRenameOpen());
}

TEST (WriteDialog, TheBoxOpensOnTheFirstSixteenCharactersTrimmedAndOnlyOnce)
{
    WriteRig rig (false);
    auto& dialog = rig.open (0, 0);
    // The first 16 characters are two spaces, "Glass Bells" and three spaces; the digits fall
    // outside. programName keeps those spaces, while the field shows the trimmed text.
    dialog.slotDisplay->showName ("  Glass Bells   9876");
    clickName (dialog);
    ASSERT_TRUE (dialog.isRenameOpen());
    // The raw pointer is kept only to prove below that the second click left the same box in
    // place.
    auto* box = dialog.renameBox.get();
    EXPECT_EQ (box->nameEditor->getText(), "Glass Bells");
    EXPECT_EQ (dialog.programName, "  Glass Bells   ");
    EXPECT_EQ (box->getParentComponent(), &dialog);

    // A second click on the name opens nothing.
    dialog.slotDisplay->showName ("Other");
    clickName (dialog);
    EXPECT_EQ (dialog.renameBox.get(), box);
    EXPECT_EQ (box->nameEditor->getText(), "Glass Bells");
    EXPECT_EQ (dialog.programName, "  Glass Bells   ");
    // 32 bank buttons, then the grid, display, CANCEL and WRITE, then one box. A second box added
    // by mistake would make it 38.
    EXPECT_EQ (dialog.getNumChildComponents(), 32 + 4 + 1);

    // Cancel keeps the name the display had.
    box->nameEditor->setText ("Never Applied");
    clickButton (*box->cancelButton);
    EXPECT_FALSE (dialog.isRenameOpen());
    EXPECT_EQ (dialog.slotDisplay->getName(), "Other");
}

TEST (WriteDialog, TheRenameBoxIsDeletedOnlyAfterItsOwnClick)
{
    // OK and Cancel: the box is hidden and out of the dialog at once, alive
    // until the message loop turns, then gone; the next box opens at once.
    for (const bool ok : {true, false})
    {
        SCOPED_TRACE (ok);
        WriteRig rig (false);
        auto& dialog = rig.open (0, 0);
        const auto before = dialog.slotDisplay->getName();
        clickName (dialog);
        // A SafePointer turns null when its component is deleted, so the test can watch the box
        // after the dialog has let go of it.
        juce::Component::SafePointer<RenameCnt> box (dialog.renameBox.get());
        box->nameEditor->setText ("Kept");
        clickButton (ok ? *box->okButton : *box->cancelButton);

        // The click comes from a button inside the box, so deleting the box during the click would
        // destroy the button while its own handler still runs. The dialog therefore empties
        // renameBox at once and puts the deletion off.
        ASSERT_NE (box.getComponent(), nullptr);
        EXPECT_FALSE (box->isVisible());
        EXPECT_EQ (box->getParentComponent(), nullptr);
        EXPECT_EQ (dialog.renameBox, nullptr);
        EXPECT_EQ (dialog.slotDisplay->getName(), ok ? juce::String ("Kept") : before);

        // The second box opens while the first still waits for deletion, so the pending deletion
        // must apply to the old box and not to whatever renameBox holds when it runs.
        clickName (dialog);
        EXPECT_TRUE (dialog.isRenameOpen());
        dispatchPendingMessages();
        EXPECT_EQ (box.getComponent(), nullptr);
        EXPECT_NE (dialog.renameBox, nullptr); // the new box is not touched
        EXPECT_TRUE (dialog.renameBox->isVisible());
    }

    // A dialog closed before the loop turns takes its closed box with it.
    WriteRig rig (false);
    auto& dialog = rig.open (0, 0);
    clickName (dialog);
    juce::Component::SafePointer<RenameCnt> box (dialog.renameBox.get());
    clickButton (*box->okButton);
    // The dialog goes before any message is dispatched, so the closed box must be owned by
    // something that dies with it. The dispatch afterwards checks that nothing still queued
    // reaches for either of them.
    rig.dialog.reset();
    EXPECT_EQ (box.getComponent(), nullptr);
    dispatchPendingMessages();
}

TEST (WriteDialog, TheCategoryChoiceShowsOnTheDisplay)
{
    WriteRig rig (false);
    auto& dialog = rig.open (2, 9);
    // x = 200 lies in the right part of the 238 pixel display, which is the category. The press
    // selects the field, and setCategory then stands in for the choice itself; the target slot
    // must not move with it.
    mouseDown (*dialog.slotDisplay, 200, 30);
    EXPECT_EQ (dialog.slotDisplay->selectedField, LCD_Comp::rightField);
    dialog.setCategory (2);
    EXPECT_EQ (dialog.slotDisplay->getCategory(), 2);
    EXPECT_EQ (dialog.slotDisplay->getCategoryName(), categoryName (2));
    EXPECT_EQ (dialog.slotDisplay->getBank(), 2);
    EXPECT_EQ (dialog.slotDisplay->getProgram(), 9);
}

TEST (WriteDialog, WriteStoresTheEditBufferAsNamedAndSendsItsProgramDump)
{
    WriteRig rig;
    const auto image = randomProgram (1702);
    rig.setEditBuffer (image);
    auto& dialog = rig.open (0, 0);
    // The rename and the category come before the change of slot, so the test also shows that both
    // survive moving the target from bank 0 to bank 17, program 2.
    rename (dialog, "Pad");
    dialog.setCategory (2);
    clickButton (*dialog.bankButtons[17]);
    click (*dialog.programGrid, 100, 2 * 46 + 10);
    // This empties the record of events so far, so the codes taken after WRITE come from the write
    // alone.
    rig.events->take();

    EXPECT_EQ (writeFromDialog (dialog, rig.link()), juce::String());

    // The expected slot is the original image with only the name and category bytes replaced; any
    // other byte that changes fails the comparison.
    auto expected = image;
    const char* name = "Pad                 "; // 16 characters padded to the 20 bytes
    for (int i = 0; i < ProgramImage::nameLength; ++i)
        expected.set (ProgramImage::nameOffset + i, (juce::uint8)name[i]);
    expected.set (ProgramImage::categoryOffset, 2);
    EXPECT_EQ (rig.slot (17, 2), expected);
    EXPECT_EQ (rig.editBuffer(), image); // the edit buffer keeps its own name
    EXPECT_EQ (rig.link().currentBank().load(), 17);
    EXPECT_EQ (rig.link().currentProgram().load(), 2);
    const auto codes = rig.events->take();
    EXPECT_NE (std::find (codes.begin(), codes.end(), LinkEvent::ProgramStored), codes.end());

    // The slot is written at once, but the dump takes virtual time on the wire. It must have
    // arrived before the first received dump is read.
    ASSERT_TRUE (rig.fastForwardUntil ([&] { return rig.sim.receivedDumpCount() == 1; }));
    const auto dump = rig.sim.receivedDumps()[0];
    // The size is asserted first because the next check reads six bytes from the front. Of those,
    // the last two are the target: 0x11 is bank 17 and 0x02 is program 2. 0xf0 and 0xf7 are the
    // SysEx start and end.
    ASSERT_EQ (dump.message.size(), 4695u);
    EXPECT_EQ (SynthSimulator::Bytes (dump.message.begin(), dump.message.begin() + 6),
               (SynthSimulator::Bytes{0xf0, 0x01, 0x35, 0x02, 0x11, 0x02}));
    EXPECT_EQ (dump.message.back(), 0xf7);
    EXPECT_TRUE (dump.stored);
    // The simulator's own slot must equal the local one, which proves that packing and unpacking
    // bring every byte through.
    EXPECT_EQ (rig.sim.getProgram (17, 2), expected);
}

TEST (WriteDialog, WithoutAnOutputTheSlotIsWrittenAndTheNoticeSaysNothingWasSent)
{
    WriteRig rig (false);
    // The rest of the test means something only with the output closed, so it stops here
    // otherwise.
    ASSERT_FALSE (rig.link().midiPorts->outputOpen().load());
    const auto image = randomProgram (77);
    rig.setEditBuffer (image);
    auto& dialog = rig.open (5, 1);
    dialog.applyName ("Solo");

    const auto notice = writeFromDialog (dialog, rig.link());
    EXPECT_EQ (notice, writtenNotSentText());
    // The wording is checked apart from writtenNotSentText, since comparing with that function
    // alone would pass whatever it said.
    EXPECT_TRUE (notice.startsWith ("MIDI OUT not open"));
    EXPECT_TRUE (notice.contains ("nothing sent"));
    EXPECT_EQ (rig.slot (5, 1).size(), ProgramImage::size);
    EXPECT_EQ (ProgramImage::readNameSlotRule (rig.slot (5, 1).begin(), ProgramImage::size), "Solo");
    // The target becomes the current slot even though no dump went out; the local write does not
    // depend on the output.
    EXPECT_EQ (rig.link().currentBank().load(), 5);
    EXPECT_EQ (rig.link().currentProgram().load(), 1);
    // No dump may stay queued, or it could go out later, when an output is opened.
    EXPECT_EQ (rig.link().midiPorts->trackedSysExPending(), 0);
    rig.fastForward (3000.0); // two dumps' time on the wire
    EXPECT_EQ (rig.sim.receivedDumpCount(), 0u);
}
} // namespace write_snd_tests
