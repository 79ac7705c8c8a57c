// The banks panel: its layout by height, the codes it publishes (and the
// category buttons that publish none), the coalesced switch code, the quiet
// selection it opens with and its picture.
#include "core/VirtualMidiBus.h"
#include "core/VorlixAudioProcessor.h"
#include "library/BankComp.h"
#include "params/ValueFormat.h"
#include "support/UiTestSupport.h"

#include <gtest/gtest.h>
#include <memory>

namespace bank_comp_tests
{
namespace
{
using namespace vorlix::test;

// One number serves three uses: the category stored in a program, the index into categoryButtons
// and the fillValue the grid reports for that list.
constexpr int listedCategory = 7;

// Records each change message with the code the panel held when it arrived.
struct CodeListener : juce::ChangeListener
{
    explicit CodeListener (BankComp& p) : panel (p) { panel.addChangeListener (this); }
    ~CodeListener() override { panel.removeChangeListener (this); }
    // The code is read when the message arrives, not when it was sent. Two codes published before
    // the loop runs would leave one entry, holding the later code.
    void changeListenerCallback (juce::ChangeBroadcaster*) override { codes.push_back (panel.messageCode); }
    std::vector<int> take()
    {
        // Change messages are delivered asynchronously; without this the list would still be empty
        // right after a click.
        dispatchPendingMessages();
        return std::exchange (codes, {});
    }
    BankComp& panel;
    std::vector<int> codes;
};

struct GridHeard : GridListener
{
    void gridChanged (StsGrid*) override { ++calls; }
    int calls = 0;
};

// A processor on a bus without devices; the user programs of category 7 are
// a known scattering, one factory program has it too.
class BankCompFixture : public ::testing::Test
{
protected:
    BankCompFixture()
    {
        auto& link = processor->synthLink;
        const auto store = link.lockStore();
        for (int bank = 0; bank < 32; ++bank)
            for (int program = 0; program < 16; ++program)
            {
                // Counts programs across the user banks, so the listed ones fall at 3, 10, 17 and
                // so on. 17 is bank 1, program 1, and the last, 255, is bank 15, program 15: 37
                // rows in all. The others get category 1, so no default category can slip into the
                // list.
                const auto listed = bank < 16 && (bank * 16 + program) % 7 == 3;
                store->bankHolders[bank]->setCategory (program, listed ? listedCategory : 1);
                if (listed)
                    expectedRows.emplace_back (bank, program);
            }
        // Set after the loop, which gave this program category 1, and left out of expectedRows: a
        // list that took in factory banks would have one row too many.
        store->bankHolders[20]->setCategory (4, listedCategory);
        panel.layoutChildren (0, 24, 1000, 700);
    }

    void clickButton (StsBut& button) { click (button, 5.0f, 5.0f); }

    // The order of these members matters. The processor takes its backend from the bus, the panel
    // holds a plain pointer to the processor and the listener refers to the panel; destruction
    // runs the other way, so the listener is removed while the panel still exists.
    VirtualMidiBus bus;
    std::unique_ptr<VorlixAudioProcessor> processor =
        std::make_unique<VorlixAudioProcessor> (PluginKind::instrument, bus.createBackend());
    BankComp panel{processor.get()};
    CodeListener heard{panel};
    std::vector<std::pair<int, int>> expectedRows;
};

TEST_F (BankCompFixture, TheGridHoldsWholeRowsOfTheHeightBelowSixtyPixels)
{
    struct Case
    {
        int height, gridHeight;
    };
    // A row is 46 pixels high and 60 pixels are kept back: 105 leaves 45, no whole row, while 106
    // leaves 46, one row. 456 leaves 396, which holds eight rows or 368 pixels. A height below 60
    // gives 0, not a negative height.
    for (const auto c :
         {Case{105, 0}, Case{106, 46}, Case{151, 46}, Case{152, 92}, Case{456, 368}, Case{656, 552}, Case{20, 0}})
    {
        SCOPED_TRACE (c.height);
        panel.layoutChildren (0, 24, 1000, c.height);
        EXPECT_EQ (BankComp::gridHeightFor (c.height), c.gridHeight);
        // Child bounds count from the panel's own corner, so the panel's offset of 24 shows up
        // only in its own bounds below.
        EXPECT_EQ (panel.programGrid->getBounds(), juce::Rectangle<int> (202, 50, 350, c.gridHeight));
        EXPECT_EQ (panel.okButton->getBounds(), juce::Rectangle<int> (916, c.gridHeight + 40, 70, 18));
        EXPECT_EQ (panel.getBounds(), juce::Rectangle<int> (0, 24, 1000, c.height));
    }
}

TEST_F (BankCompFixture, ChildrenStandWhereThePanelPlacesThem)
{
    panel.layoutChildren (0, 24, 1000, 700);
    EXPECT_EQ (panel.bankButtons[0]->getBounds(), juce::Rectangle<int> (12, 50, 80, 18));
    // Sixteen buttons to a column, 28 pixels apart: 50 + 15 * 28 = 470. Bank 16 starts the second
    // column.
    EXPECT_EQ (panel.bankButtons[15]->getBounds(), juce::Rectangle<int> (12, 470, 80, 18));
    EXPECT_EQ (panel.bankButtons[16]->getBounds(), juce::Rectangle<int> (102, 50, 80, 18));
    EXPECT_EQ (panel.bankButtons[31]->getBounds(), juce::Rectangle<int> (102, 470, 80, 18));
    EXPECT_EQ (panel.fileButton->getBounds(), juce::Rectangle<int> (202, 20, 70, 18));
    EXPECT_EQ (panel.midiButton->getBounds(), juce::Rectangle<int> (280, 20, 70, 18));
    EXPECT_EQ (panel.presetsButton->getBounds(), juce::Rectangle<int> (358, 20, 70, 18));
    EXPECT_EQ (panel.useLoadedDataSwitch->getBounds(), juce::Rectangle<int> (446, 26, 100, 15));
    EXPECT_EQ (panel.categoryButtons[0]->getBounds(), juce::Rectangle<int> (582, 50, 70, 18));
    EXPECT_EQ (panel.categoryButtons[3]->getBounds(), juce::Rectangle<int> (816, 50, 70, 18));
    // Categories run across in fours, 78 pixels apart. 25 is row 6, column 1, so x is 582 + 78 =
    // 660 and y is 50 + 6 * 28 = 218.
    EXPECT_EQ (panel.categoryButtons[25]->getBounds(), juce::Rectangle<int> (660, 218, 70, 18));
    EXPECT_EQ (panel.bankButtons[9]->caption, "U-A");
    EXPECT_EQ (panel.bankButtons[25]->caption, "F-A");
    // Category 0 shows dashes here, although the category menu spells it out as "- Not Assigned
    // -".
    EXPECT_EQ (panel.categoryButtons[0]->caption, "-----");
    EXPECT_EQ (panel.categoryButtons[2]->caption, categoryName (2));
}

TEST_F (BankCompFixture, EveryBankButtonStaysReachableInTheLowestEditor)
{
    // An editor grown to its least 500 pixels leaves the panel 456: the
    // buttons close up rather than fall off its bottom.
    for (const auto height : {456, 470, 488, 700})
    {
        SCOPED_TRACE (height);
        panel.layoutChildren (0, 24, 1000, height);
        // At the full spacing of 28 the last button ends at 470 + 18 = 488, so 456 and 470 force
        // the buttons closer while 488 just fits.
        for (int bank = 0; bank < 32; ++bank)
            EXPECT_LE (panel.bankButtons[bank]->getBottom(), height) << bank;
        for (int row = 1; row < 16; ++row)
            EXPECT_GE (panel.bankButtons[row]->getY() - panel.bankButtons[row - 1]->getBottom(), 2) << row;
    }
}

TEST_F (BankCompFixture, ACategoryButtonListsItsUserProgramsAndPublishesNothing)
{
    panel.layoutChildren (0, 24, 1000, 700);
    // A bank other than the initial one, so that a category click which changed the bank would
    // show below.
    processor->synthLink.setCurrentBank (5);
    clickButton (*panel.categoryButtons[listedCategory]);

    auto& grid = *panel.programGrid;
    EXPECT_EQ (grid.fillMode, StsGrid::categoryMode);
    EXPECT_EQ (grid.fillValue, listedCategory);
    std::vector<std::pair<int, int>> rows;
    for (int row = 0; row < grid.rowCount; ++row)
        rows.emplace_back (grid.rowBank (row), grid.rowProgram (row));
    EXPECT_EQ (rows, expectedRows); // bank by bank, program order, no factory program
    EXPECT_TRUE (heard.take().empty());
    // 0 is the value before any code has been published.
    EXPECT_EQ (panel.messageCode, 0);
    EXPECT_EQ (processor->synthLink.currentBank().load(), 5);
}

TEST_F (BankCompFixture, ButtonsPublishTheirCodes)
{
    struct Case
    {
        StsBut* button;
        int code;
    };
    for (const auto c : {Case{panel.bankButtons[20], 200}, Case{panel.fileButton.get(), 890},
                         Case{panel.midiButton.get(), 891}, Case{panel.presetsButton.get(), 201}})
    {
        SCOPED_TRACE (c.code);
        clickButton (*c.button);
        // Collected after each click, since messages still pending together would merge into one.
        EXPECT_EQ (heard.take(), std::vector<int>{c.code});
    }
    // OK is the editor's alone.
    clickButton (*panel.okButton);
    EXPECT_TRUE (heard.take().empty());
}

TEST_F (BankCompFixture, ABankButtonSetsTheGridsBankForTheEditorToRefill)
{
    clickButton (*panel.categoryButtons[listedCategory]);
    // The category list has 37 rows, not the 16 of a bank, so a panel that refilled the grid
    // itself would be noticed.
    const auto listed = panel.programGrid->rowCount;
    clickButton (*panel.bankButtons[20]);
    EXPECT_EQ (panel.messageCode, 200);
    EXPECT_EQ (panel.programGrid->fillMode, StsGrid::bankMode);
    // The pressed bank is read from here; the editor has the code as its signal and this value to
    // refill by.
    EXPECT_EQ (panel.programGrid->fillValue, 20);
    EXPECT_EQ (panel.programGrid->rowCount, listed); // the editor refills it
    EXPECT_EQ (heard.take(), std::vector<int>{200});
}

TEST_F (BankCompFixture, TwoSwitchTogglesBeforeTheLoopRunsGiveOneCode)
{
    panel.layoutChildren (0, 24, 1000, 700);
    auto& led = *panel.useLoadedDataSwitch;
    led.state = false;
    mouseDown (led, 5, 5);
    mouseDown (led, 5, 5);
    EXPECT_FALSE (led.state);
    // Both toggles sent a message before the loop ran, and pending messages merge. The listener
    // hears once, though the switch is back where it started.
    EXPECT_EQ (heard.take(), std::vector<int>{206});

    // The caption is no switch.
    mouseDown (led, 60, 5);
    EXPECT_TRUE (heard.take().empty());
}

TEST_F (BankCompFixture, OpeningOnTheCurrentSlotSelectsItQuietly)
{
    GridHeard editor;
    // Registered before the first showBank, so that a notification sent by opening would be
    // counted.
    panel.programGrid->addListener (&editor);
    panel.layoutChildren (0, 24, 1000, 456); // eight rows shown

    panel.showBank (17, 3);
    auto& grid = *panel.programGrid;
    EXPECT_EQ (grid.fillMode, StsGrid::bankMode);
    EXPECT_EQ (grid.fillValue, 17);
    EXPECT_EQ (grid.selectedRow, 3);
    EXPECT_EQ (grid.selectedBank, 17);
    EXPECT_EQ (grid.selectedProgram, 3);
    // Program 3 can stand at the top, because rows 3 to 10 still fill the eight places.
    EXPECT_EQ (grid.firstVisibleRow, 3);

    // The last page stays full.
    panel.showBank (2, 14);
    // Sixteen rows less the eight shown give 8 as the furthest scroll position; starting at 14
    // would leave six places blank.
    EXPECT_EQ (grid.firstVisibleRow, 8);
    EXPECT_EQ (editor.calls, 0); // nothing recalled by opening

    // Scrolled before it had its height, the grid keeps a full last page.
    panel.layoutChildren (0, 24, 1000, 100);
    // A panel height of 100 leaves 40 pixels for rows, so the grid has no visible row while
    // program 15 is selected.
    panel.showBank (4, 15);
    panel.layoutChildren (0, 24, 1000, 456);
    EXPECT_EQ (grid.firstVisibleRow, 8);
    EXPECT_EQ (grid.selectedRow, 15);

    // A row click is the editor's to act on.
    click (grid, 100, 10);
    EXPECT_EQ (editor.calls, 1);
    // The click at y 10 hits the top visible row, and the grid is scrolled to row 8.
    EXPECT_EQ (grid.selectedProgram, 8);
}

TEST_F (BankCompFixture, PaintsTheDarkPanelWithTheFadedName)
{
    panel.layoutChildren (0, 24, 1000, 456);
    const auto image = paintComponent (panel);
    // This point lies between the bank buttons, which end at x 182, and the grid, which starts at
    // 202, so it shows the bare background.
    EXPECT_EQ (pixelAt (image, 190, 440), 0xff141414u);
    // The white outline letters, drawn at reduced opacity.
    bool letters = false;
    for (int y = 350; y < 405 && !letters; ++y)
        for (int x = 596; x < 870 && !letters; ++x)
        {
            const auto p = image.getPixelAt (x, y);
            // Red between 0x90 and 0xe0 is far brighter than the background's 0x14 but short of
            // full white, so solid white letters would not pass.
            letters = p.getRed() > 0x90 && p.getRed() < 0xe0 && p.getGreen() > 0x90;
        }
    EXPECT_TRUE (letters);
    // Escape is left unconsumed, so JUCE can offer the key to the parent components.
    EXPECT_FALSE (panel.keyPressed (juce::KeyPress (juce::KeyPress::escapeKey)));
}
} // namespace
} // namespace bank_comp_tests
