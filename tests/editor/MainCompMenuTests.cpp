// The editor's bank, program, category, SEND, EDIT and FILE menus through the
// menu runner: what each shows (texts, ids, where it opens), what each item
// does to the store, the clipboard and files, and that an editor closed
// while a menu or a file dialog is open is left alone.
#include "MenuTestSupport.h"
#include "controls/KeyBrd.h"
#include "controls/LCD_Comp.h"
#include "controls/StsGrid.h"
#include "core/BankName.h"
#include "editor/AppBar.h"
#include "editor/EditorPanel.h"
#include "params/ValueFormat.h"

namespace main_comp_menu_tests
{
namespace
{
namespace ui = vorlix::test;
using ui::SynthRig;
using Bytes = ui::SynthSimulator::Bytes;

// Length of one dump that names its bank and program, 4,695 bytes; a saved bank is sixteen of them
// in a row.
constexpr int programDumpSize = ProgramPacking::programDumpSize;

// A menu as lines: "---" for a separator, "> text" for a sub-menu, the
// path and id of every item.
std::vector<juce::String> lines (const std::vector<MenuRunner::Item>& items)
{
    std::vector<juce::String> out;
    // The separator is tested first, then the sub-menu, so that only real items are given a path
    // and an id.
    for (const auto& item : items)
        out.push_back (item.isSeparator ? juce::String ("---")
                       : item.isSubMenu ? "> " + item.text
                                        : item.path + "=" + juce::String (item.id));
    return out;
}

// Names fill a fixed field of 20 characters, so a menu that shows the raw field shows the trailing
// spaces too.
juce::String padded (const juce::String& name)
{
    return name.paddedRight (' ', ProgramImage::nameLength);
}

// Writes the padded name over a random program. The seed tells images apart even where their names
// do not matter; each character becomes one byte, so the names must be plain ASCII.
ByteArray namedProgram (int seed, const juce::String& name)
{
    auto image = ui::randomProgram (seed);
    const auto text = padded (name);
    for (int i = 0; i < ProgramImage::nameLength; ++i)
        image.set (ProgramImage::nameOffset + i, (juce::uint8)text[i]);
    return image;
}

juce::MemoryBlock blockOf (const ByteArray& a)
{
    return juce::MemoryBlock (a.begin(), (size_t)a.size());
}

// Returns a copy made under the lock, so that a snapshot stays as it was while the test goes on to
// change the bank.
ByteArray holderData (SynthRig& rig, int bank)
{
    const auto store = rig.link().lockStore();
    return store->bankHolders[bank]->data;
}

void setSlot (SynthRig& rig, int bank, int program, const ByteArray& image)
{
    const auto store = rig.link().lockStore();
    store->bankHolders[bank]->writeSlot (program, image);
}

// What a menu showed and where it opened.
struct Shown
{
    std::vector<juce::String> lines;
    juce::Component* target = nullptr;
    int menus = 0;
};

// Runs the given action with a script in place of the user: each menu it opens is recorded and
// answered with the same id, where 0 stands for a dismissed menu. With several menus the lines are
// those of the last, so callers check the count as well.
Shown showAndAnswer (const std::function<void()>& open, int answer = 0)
{
    Shown shown;
    MenuRunner::ScopedScript script (
        [&] (const juce::PopupMenu& menu, const juce::PopupMenu::Options& options)
        {
            // Recorded before the answer is returned, because acting on the answer may change the
            // names the menu was built from.
            shown.lines = lines (MenuRunner::items (menu));
            shown.target = options.getTargetComponent();
            return answer;
        });
    open();
    // Read after the action has returned, when all the menus it opened at once are counted; 0
    // means that it opened none.
    shown.menus = script.menusShown();
    return shown;
}

// Both ends are included, and the id is counted from bank 0, not from the first bank listed: banks
// 16 to 31 with a first id of 100 give 116 to 131.
std::vector<juce::String> bankItems (const juce::String& path, int first, int last, int firstId)
{
    std::vector<juce::String> out;
    for (int n = first; n <= last; ++n)
        out.push_back (path + "/" + bankName (n, true, false) + "=" + juce::String (firstId + n));
    return out;
}

std::vector<juce::String> join (std::initializer_list<std::vector<juce::String>> parts)
{
    std::vector<juce::String> out;
    for (const auto& p : parts)
        out.insert (out.end(), p.begin(), p.end());
    return out;
}

//==============================================================================
TEST (EditorMenus, EachMenuShowsItsItemsAndOpensWhereItBelongs)
{
    SynthRig rig;
    auto& main = rig.main();
    auto& link = rig.link();
    // The edit buffer, a bank slot and host program 0 get three different names, so that each
    // expected text shows which of them the menu read.
    link.storeReceivedProgram (false, 0, 0, blockOf (namedProgram (1, "Lead One")));
    setSlot (rig, 4, 7, namedProgram (2, "Slot Name"));
    {
        const auto store = link.lockStore();
        store->hostPrograms->writeSlot (0, namedProgram (3, "Host Zero"));
    }
    // Starts with no host program chosen, so that the check after the loop can show that opening
    // SEND chose one.
    link.setCurrentHostProgram (-1);
    link.setCurrentBank (2);
    auto& bar = main.editorPanel->getTopBar();
    auto& panel = *main.banksPanel;
    (*panel.programGrid).fillRows (StsGrid::bankMode, 2);

    // Item ids are 100 plus the bank: bank 0 is 100 and bank 15, shown as User G, is 115.
    std::vector<juce::String> factoryPresets;
    for (int k = 0; k < 16; ++k)
        factoryPresets.push_back ("Load Factory Presets to User 3/Factory Preset Bank " + bankName (k, true, false) +
                                  "=" + juce::String (100 + k));
    // Ids start at one because 0 already means a dismissed menu; category 0 is therefore item 1
    // and category 25 item 26.
    std::vector<juce::String> categories;
    for (int c = 0; c < 26; ++c)
        categories.push_back (categoryName (c) + "=" + juce::String (c + 1));

    struct Case
    {
        const char* menu;
        std::function<void()> open;
        std::vector<juce::String> expected;
        juce::Component* target;
    };
    // The clipboard is still empty, so Paste has no name behind it. The program menu trims the
    // slot's name in Copy and Save, while SEND, EDIT and FILE show the edit buffer's name with all
    // its padding. Menus opened for a row have no button as their target.
    const Case cases[] = {
        {"PRESETS, user bank", [&] { main.showFactoryBankMenu(); },
         join (
             {{"> Load Factory Presets to User 3"}, factoryPresets, {"---", "Initialize User Program Bank User 3=99"}}),
         &(*panel.presetsButton)},
        {"MIDI", [&] { main.showTransferMenu(); },
         join ({{"> Receive Program Bank "},
                bankItems ("Receive Program Bank ", 0, 31, 1),
                {"Receive All Banks=200", "---", "> Transmit User 3 Bank to:"},
                bankItems ("Transmit User 3 Bank to:", 0, 31, 101),
                {"Transmit All User Banks=300", "Transmit All Factory Banks=400"}}),
         &(*panel.midiButton)},
        {"bank FILE", [&] { main.showBankFileMenu(); },
         join ({{"> Load Program Bank to User Bank"},
                bankItems ("Load Program Bank to User Bank", 0, 15, 100),
                {"> Load Program Bank to Factory Bank"},
                bankItems ("Load Program Bank to Factory Bank", 16, 31, 100),
                {"---", "> Save User Program Bank"},
                bankItems ("Save User Program Bank", 0, 15, 200),
                {"> Save Factory Program Bank"},
                bankItems ("Save Factory Program Bank", 16, 31, 200)}),
         &(*panel.fileButton)},
        {"program",
         [&] { main.showProgramMenu (4, 7); },
         {"Copy Program: Slot Name=1", "Paste =2", "---", "Save Slot Name=3", "Load Program =4"},
         nullptr},
        {"category of a slot", [&] { main.showCategoryPopup (88, 4, 7); }, categories, nullptr},
        {"SEND",
         [&] { main.showSendMenu(); },
         {"Current Preset: " + padded ("Lead One") + "=1", "FX Bank Preset: Host Zero=2"},
         bar.commandButtons[bar.sendButtonIndex]},
        {"EDIT",
         [&] { main.showEditMenu(); },
         {"Copy Program: " + padded ("Lead One") + "=1", "Paste =2", "---", "Select Program by Name  (Ctrl+ F)=1059"},
         bar.commandButtons[bar.editButtonIndex]},
        {"FILE",
         [&] { main.showFileMenu(); },
         {"Load Single Program=1", "Save " + padded ("Lead One") + "=2", "---", "About=3"},
         bar.commandButtons[bar.fileButtonIndex]},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.menu);
        const auto shown = showAndAnswer (c.open);
        // Stops here if no menu came up, since the lines and target would then be the empty
        // defaults.
        ASSERT_EQ (shown.menus, 1);
        EXPECT_EQ (shown.lines, c.expected);
        EXPECT_EQ (shown.target, c.target);
    }
    // Opening SEND chose host program 0.
    EXPECT_EQ (link.currentHostProgram().load(), 0);

    // A factory bank has no initialise item; a category in the grid, no menu.
    link.setCurrentBank (20);
    (*panel.programGrid).fillRows (StsGrid::bankMode, 20);
    auto shown = showAndAnswer ([&] { main.showFactoryBankMenu(); });
    // One sub-menu with its sixteen banks and nothing after it. Bank 20 is the fifth factory bank,
    // 20 - 16 + 1.
    ASSERT_EQ (shown.lines.size(), 17u);
    EXPECT_EQ (shown.lines.front(), "> Load Factory Presets to Factory 5");
    EXPECT_EQ (shown.lines.back(), "Load Factory Presets to Factory 5/Factory Preset Bank User G=115");
    (*panel.programGrid).fillRows (StsGrid::categoryMode, 3);
    EXPECT_EQ (showAndAnswer ([&] { main.showFactoryBankMenu(); }).menus, 0);

    // After a copy, Paste names the clipboard's program with all 20 characters.
    link.setCurrentBank (2);
    // Answer 1 is the copy item, which fills the clipboard from the edit buffer; both menus opened
    // after it must name that program.
    showAndAnswer ([&] { main.showEditMenu(); }, 1);
    EXPECT_EQ (showAndAnswer ([&] { main.showProgramMenu (4, 7); }).lines[1], "Paste " + padded ("Lead One") + "=2");
    EXPECT_EQ (showAndAnswer ([&] { main.showEditMenu(); }).lines[1], "Paste " + padded ("Lead One") + "=2");
}

TEST (EditorMenus, FactoryPresetsAndInitialiseChangeOnlyTheCurrentBankAndSendNothing)
{
    // Builds the expected contents in banks of their own, outside the store, so that the
    // comparison does not depend on the menu code under test.
    Bank_Program factory5 ("factory", 16), basic ("basic", 16);
    factory5.copyFactoryBank (5);
    basic.initialise (false);

    struct Case
    {
        const char* what;
        int bank, answer;
        const ByteArray* expected; // nullptr: unchanged
    };
    // Answer 105 is 100 plus factory bank 5, and 116 lies just past the last one, 115. Item 99
    // exists for user banks only, so the same answer on bank 18 must change nothing.
    const Case cases[] = {
        {"factory bank 5 into user 4", 3, 105, &factory5.data},
        {"factory bank 5 into factory 3", 18, 105, &factory5.data},
        {"initialise user 4", 3, 99, &basic.data},
        {"initialise is no item of a factory bank", 18, 99, nullptr},
        {"dismissed", 3, 0, nullptr},
        {"no such item", 3, 116, nullptr},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        SynthRig rig;
        auto& link = rig.link();
        link.setCurrentBank (c.bank);
        std::vector<ByteArray> before;
        // All 32 banks are kept, not just the current one, so that a write that lands in a wrong
        // bank is found as well.
        for (int b = 0; b < 32; ++b)
            before.push_back (holderData (rig, b));
        const auto editBuffer = rig.editBuffer();
        auto& grid = (*rig.main().banksPanel->programGrid);
        grid.fillRows (StsGrid::bankMode, c.bank);
        // Gives the grid a selection that only a refill clears: row 4 still selected afterwards
        // means that the menu did nothing.
        grid.selectedRow = 4;
        // Throws away the codes posted while the rig was set up, so that the later take returns
        // only what the menu posted.
        rig.posted->take();

        showAndAnswer ([&] { rig.main().showFactoryBankMenu(); }, c.answer);

        for (int b = 0; b < 32; ++b)
            EXPECT_EQ (holderData (rig, b), b == c.bank && c.expected != nullptr ? *c.expected : before[(size_t)b])
                << b;
        EXPECT_EQ (rig.editBuffer(), editBuffer);
        EXPECT_TRUE (rig.posted->take().empty());
        // Refilled for its mode and value (which clears the selection).
        EXPECT_EQ (grid.fillValue, c.bank);
        EXPECT_EQ (grid.selectedRow, c.expected != nullptr ? -1 : 4);
        // Waits until traffic has died down before counting; a dump still on its way would
        // otherwise be missed and the zero mean nothing.
        ASSERT_TRUE (rig.runUntilQuiet());
        EXPECT_EQ (rig.sim.receivedDumpCount(), 0u);
    }
}

// PRESETS acts on the bank the panel shows and its title names, even when
// the current bank moved after the panel showed it (a host program change,
// a program dump asked for).
TEST (EditorMenus, FactoryPresetsActOnTheBankThePanelShows)
{
    Bank_Program factory5 ("factory", 16), basic ("basic", 16);
    factory5.copyFactoryBank (5);
    basic.initialise (false);
    struct Case
    {
        const char* what;
        int answer;
        const ByteArray* expected;
    };
    const Case cases[] = {{"load factory bank 5", 105, &factory5.data}, {"initialise", 99, &basic.data}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        SynthRig rig;
        auto& link = rig.link();
        link.setCurrentBank (2);
        // The panel is opened while bank 2 is current and so shows that one. The current bank
        // moves to 6 only afterwards, and the menu must not follow it.
        rig.main().toggleBanksPanel();
        // Kept to prove that the current bank, which the panel does not show, is left alone.
        const auto movedBank = holderData (rig, 6);
        link.setCurrentBank (6);

        const auto shown = showAndAnswer ([&] { rig.main().showFactoryBankMenu(); }, c.answer);
        ASSERT_EQ (shown.menus, 1);
        EXPECT_EQ (shown.lines.front(), "> Load Factory Presets to User 3");
        EXPECT_EQ (shown.lines.back(), "Initialize User Program Bank User 3=99");
        EXPECT_EQ (holderData (rig, 2), *c.expected);
        EXPECT_EQ (holderData (rig, 6), movedBank);
    }
}

// A right click on a row opens its menu and recalls nothing: the edit
// buffer, the current program and the synthesizer stay as they were. A left
// click still recalls the row.
TEST (EditorMenus, ARightClickOnARowOpensItsMenuWithoutRecallingIt)
{
    SynthRig rig;
    auto& link = rig.link();
    auto& main = rig.main();
    // Loads a program unlike the one in row 5, so that an unwanted recall would show as a changed
    // edit buffer.
    link.storeReceivedProgram (false, 0, 0, blockOf (ui::randomProgram (31)));
    link.setCurrentBank (2);
    // Program 0 is current while row 5 is clicked, so a recall would also show in the program
    // number.
    link.setCurrentProgram (0);
    main.toggleBanksPanel();
    auto& grid = *main.banksPanel->programGrid;
    ASSERT_EQ (grid.firstVisibleRow, 0);
    const auto editBuffer = rig.editBuffer();
    // The middle of row 5: five whole rows and half of the next. It holds only while the list is
    // not scrolled, which is why the first visible row is asserted above.
    const float rowFiveY = 5.5f * (float)grid.rowHeight;
    ASSERT_TRUE (rig.runUntilQuiet());
    // Cleared only once the line is quiet, so that messages from opening the panel are not taken
    // for the clicks' doing.
    rig.sim.clearLogs();

    struct Column
    {
        const char* what;
        float x;
        const char* firstItem;
    };
    const Column columns[] = {{"name column: program menu", 100.0f, "Copy Program: "},
                              {"category column: category menu", 240.0f, ""}};
    for (const auto& c : columns)
    {
        SCOPED_TRACE (c.what);
        const auto shown = showAndAnswer ([&] { ui::rightClick (grid, c.x, rowFiveY); });
        ASSERT_EQ (shown.menus, 1);
        EXPECT_TRUE (shown.lines.front().startsWith (c.firstItem)) << shown.lines.front();
        // The right click still moves the selection to its row; just the recall is left out.
        EXPECT_EQ (grid.selectedRow, 5);
        EXPECT_EQ (rig.editBuffer(), editBuffer);
        EXPECT_EQ (link.currentBank().load(), 2);
        EXPECT_EQ (link.currentProgram().load(), 0);
    }
    ASSERT_TRUE (rig.runUntilQuiet());
    EXPECT_TRUE (rig.sim.channelMessages().empty());
    EXPECT_EQ (rig.sim.receivedDumpCount(), 0u);

    // The program menu's copy takes the row's program; the edit buffer stays.
    showAndAnswer ([&] { ui::rightClick (grid, 100.0f, rowFiveY); }, 1);
    EXPECT_EQ (main.programClipboard.getProgram()->image, rig.slot (2, 5));
    EXPECT_EQ (rig.editBuffer(), editBuffer);

    // A left click recalls.
    EXPECT_EQ (showAndAnswer ([&] { ui::click (grid, 100.0f, rowFiveY); }).menus, 0);
    EXPECT_EQ (link.currentBank().load(), 2);
    EXPECT_EQ (link.currentProgram().load(), 5);
    // The recall's message reaches the synthesizer some time after the click, so the test waits
    // for it instead of checking at once.
    EXPECT_TRUE (rig.runUntil ([&] { return !rig.sim.channelMessages().empty(); }));
}

TEST (EditorMenus, TransferItemsStartTheirTransfers)
{
    struct Case
    {
        int answer;
        int mode; // -1: none
        int bank;
    };
    // Single banks are received by ids 1 to 32 and sent by 101 to 132, so answer 3 is bank 2 and
    // 106 is bank 5. Ids 33 and 133 lie just past these ranges and must start nothing.
    const Case cases[] = {{3, 0, 2},      {32, 0, 31}, {200, 7, 0}, {106, 100, 5}, {300, 107, 0},
                          {400, 109, 16}, {0, -1, 0},  {33, -1, 0}, {133, -1, 0}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.answer);
        SynthRig rig;
        auto faults = rig.sim.getFaults();
        // With the synthesizer silent a requested transfer cannot finish, so its flags can still
        // be read after the menu returns.
        faults.answerRequests = false;
        rig.sim.setFaults (faults);
        // None of the cases expects bank 9, so a transfer that took the current bank instead of
        // the item's would be noticed.
        rig.link().setCurrentBank (9);
        showAndAnswer ([&] { rig.main().showTransferMenu(); }, c.answer);
        EXPECT_EQ (rig.link().transferMode().load(), c.mode);
        // The progress bar appears exactly when a transfer starts; a dismissed menu or an unknown
        // id must not leave one open.
        EXPECT_EQ (rig.main().progressBar != nullptr, c.mode >= 0);
        if (c.mode < 0)
            continue;
        EXPECT_TRUE (rig.link().transferRunning().load());
        // In this table the modes below 100 receive and the others transmit, and exactly one of
        // the two flags must be set.
        const bool receive = c.mode < 100;
        EXPECT_EQ (rig.link().bulkReceive().load(), receive);
        EXPECT_EQ (rig.link().transmitRunning().load(), !receive);
        EXPECT_EQ (rig.link().transferBank().load(), c.bank);
        rig.main().closeTransferProgress();
    }
}

TEST (EditorMenus, ProgramMenuCopiesAndPastesSendingNothingEditsPasteSendsTheEditBuffer)
{
    SynthRig rig;
    auto& main = rig.main();
    const auto source = namedProgram (11, "Copied");
    rig.link().storeReceivedProgram (false, 0, 0, blockOf (source));
    // Slot 3 of bank 6 as it was before any paste, to compare with after the paste from an empty
    // clipboard.
    const auto target = rig.slot (6, 3);
    rig.posted->take();

    // Paste with an empty clipboard does nothing.
    showAndAnswer ([&] { main.showProgramMenu (6, 3); }, 2);
    EXPECT_EQ (rig.slot (6, 3), target);
    EXPECT_FALSE (main.clipboardFilled());

    // Copy takes the row's program as the item names it (the right click
    // that opened the menu recalled nothing); the edit buffer stays, nothing
    // is sent.
    const auto copied = namedProgram (13, "Row Program");
    // Another program than the one in the edit buffer, so that the copy shows which of the two it
    // took.
    setSlot (rig, 1, 1, copied);
    showAndAnswer ([&] { main.showProgramMenu (1, 1); }, 1);
    EXPECT_TRUE (main.clipboardFilled());
    EXPECT_TRUE (rig.posted->take().empty());
    EXPECT_EQ (rig.editBuffer(), source);

    showAndAnswer ([&] { main.showProgramMenu (6, 3); }, 2);
    EXPECT_EQ (rig.slot (6, 3), copied);
    // A paste into a slot posts both codes, in this order, although the edit buffer itself keeps
    // its program, as the next check shows.
    EXPECT_EQ (rig.posted->take(), (std::vector<int>{LinkEvent::ProgramStored, LinkEvent::EditBufferReplaced}));
    EXPECT_EQ (rig.editBuffer(), source);

    // The simulator must be quiet before the count, so that a dump sent late by the slot's paste
    // would still be caught here.
    ASSERT_TRUE (rig.runUntilQuiet());
    EXPECT_EQ (rig.sim.receivedDumpCount(), 0u);

    // EDIT's paste puts it into the edit buffer, which goes out as a dump.
    showAndAnswer ([&] { main.showEditMenu(); }, 2);
    EXPECT_EQ (rig.editBuffer(), copied);
    // Exactly one dump: the slot's copy and paste sent none before it, so this one can only come
    // from EDIT's paste.
    ASSERT_TRUE (rig.runUntil ([&] { return rig.sim.receivedDumpCount() == 1; }));
    EXPECT_EQ (rig.sim.receivedDumps()[0].type, ProgramPacking::editBufferDumpType);
    // Compares what the synthesizer unpacked, so the packing and sending are checked together with
    // the paste.
    EXPECT_EQ (rig.sim.getEditBuffer(), copied);
}

TEST (EditorMenus, CategoryPopupChangesTheSlotsCategoryByteOrTheWriteDialogsDisplay)
{
    SynthRig rig;
    auto& main = rig.main();
    const auto editBuffer = rig.editBuffer();
    const auto before = holderData (rig, 4);
    rig.posted->take();

    showAndAnswer ([&] { main.showCategoryPopup (88, 4, 7); }, 3); // "Pads"
    auto expected = before;
    // Item 3 is category 2, and just that one byte of slot 7 may differ: its offset is seven whole
    // images plus the category's place in an image.
    expected.set (7 * ProgramImage::size + ProgramImage::categoryOffset, 2);
    EXPECT_EQ (holderData (rig, 4), expected);
    EXPECT_EQ (rig.editBuffer(), editBuffer);
    // Changing a slot's category posts no code, unlike a paste into the slot.
    EXPECT_TRUE (rig.posted->take().empty());

    // Dismissed, or not a category: nothing.
    for (const auto answer : {0, 27})
    {
        showAndAnswer ([&] { main.showCategoryPopup (88, 4, 7); }, answer);
        EXPECT_EQ (holderData (rig, 4), expected);
    }

    ui::openWriteDialog (main, main.writeDialog);
    auto& display = (*main.writeDialog->slotDisplay);
    display.showProgram (5, 9, 0, "Written", categoryName (0), {}, {});
    // The first argument chooses what is changed: 88 the slot given by bank and program, 89 the
    // write dialog's display. Here the bank and program of 0 are not used: the display keeps 5 and
    // 9.
    showAndAnswer ([&] { main.showCategoryPopup (89, 0, 0); }, 26);
    // Item 26 is category 25, the last one; the name on the display must change along with the
    // number.
    EXPECT_EQ (display.getCategory(), 25);
    EXPECT_EQ (display.getCategoryName(), "Arpeggiator");
    EXPECT_EQ (display.getBank(), 5);
    EXPECT_EQ (display.getProgram(), 9);
    EXPECT_EQ (display.getName(), "Written");
    // The dialog's choice stays on its display and is not written to the store: bank 4 still has
    // just the earlier change.
    EXPECT_EQ (holderData (rig, 4), expected);
}

TEST (EditorMenus, EditSearchItemAndFileAboutItem)
{
    SynthRig rig;
    auto& main = rig.main();
    rig.posted->take();
    showAndAnswer ([&] { main.showEditMenu(); }, 1059);
    EXPECT_TRUE (main.searchOpen);
    EXPECT_NE (main.programSearch, nullptr);
    main.closeProgramSearch();

    showAndAnswer ([&] { main.showFileMenu(); }, 3);
    EXPECT_TRUE (main.aboutOpen);
    EXPECT_NE (main.aboutPanel, nullptr);
}

//==============================================================================
// Files through the file chooser hook.

TEST (EditorMenuFiles, ProgramFilesSaveAndLoadBackIdentically)
{
    SynthRig rig;
    auto& main = rig.main();
    const auto home = juce::File::getSpecialLocation (juce::File::userHomeDirectory);
    const auto editBuffer = namedProgram (21, "Saved Lead");
    rig.link().storeReceivedProgram (false, 0, 0, blockOf (editBuffer));
    const auto slotImage = namedProgram (22, "Saved Slot");
    setSlot (rig, 8, 2, slotImage);

    // FILE "Save ": the edit buffer's dump, 4,693 bytes.
    const auto programFile = home.getChildFile ("lead.vire5_prog");
    {
        // Answers the save dialog with this file; the requests it records show that one dialog was
        // opened, and that it was for saving.
        FileChooserHook::ScopedScript chooser ({programFile});
        showAndAnswer ([&] { main.showFileMenu(); }, 2);
        ASSERT_EQ (chooser.requests.size(), 1u);
        EXPECT_TRUE (chooser.requests[0].save);
    }
    EXPECT_EQ (programFile.getSize(), 4693);
    EXPECT_EQ (ui::bytesOfFile (programFile), packEditBufferDump (editBuffer));

    // The program menu's "Save ": the slot's dump.
    const auto slotFile = home.getChildFile ("slot.vire5_prog");
    {
        FileChooserHook::ScopedScript chooser ({slotFile});
        showAndAnswer ([&] { main.showProgramMenu (8, 2); }, 3);
    }
    // A slot is saved in the edit buffer's format, which carries no bank or program number, so the
    // file can go into any slot.
    EXPECT_EQ (ui::bytesOfFile (slotFile), packEditBufferDump (slotImage));

    // Loaded back: the slot's file into another slot, the edit buffer's into
    // the edit buffer after it changed.
    {
        FileChooserHook::ScopedScript chooser ({slotFile});
        showAndAnswer ([&] { main.showProgramMenu (12, 15); }, 4);
    }
    EXPECT_EQ (rig.slot (12, 15), slotImage);
    // The edit buffer is overwritten first; otherwise a load that did nothing would still find the
    // right program there.
    rig.link().storeReceivedProgram (false, 0, 0, blockOf (ui::randomProgram (23)));
    {
        FileChooserHook::ScopedScript chooser ({programFile});
        showAndAnswer ([&] { main.showFileMenu(); }, 1);
    }
    EXPECT_EQ (rig.editBuffer(), editBuffer);
}

// Loads each file twice, once into a bank slot and once into the edit buffer, each time in a fresh
// rig, and compares everything the load must not touch.
TEST (EditorMenuFiles, LoadingAProgramTakesThreeLengthsAndChangesNothingElse)
{
    const auto image4695 = ui::randomProgram (31);
    const auto image4693 = ui::randomProgram (32);
    const auto raw = ui::rawProgramFile (33);
    struct Case
    {
        const char* what;
        ByteArray content;
        const ByteArray* expected; // nullptr: refused
        bool cancel = false;
    };
    // The dump names bank 3, program 3, but is loaded into bank 9, program 4: the position inside
    // the file must be ignored. Three bytes before it and a second message behind it check that
    // the reader finds the first dump and stops there.
    auto withJunk = packProgramDump (image4695, 3, 3);
    withJunk.insertArray (0, ByteArray ({0x01, 0x02, 0x03}).begin(), 3);
    withJunk.addArray (packEditBufferDump (image4693)); // a later message is not read
    auto shortDump = packEditBufferDump (image4693);
    // One byte taken from the middle makes a message of 4,692 bytes, one short of the edit-buffer
    // dump, which must be refused.
    shortDump.remove (10);
    const Case cases[] = {
        {"program dump, 4695", withJunk, &image4695},
        {"edit-buffer dump, 4693", packEditBufferDump (image4693), &image4693},
        {"raw image, 4096", raw, &raw},
        {"a message of 4692 bytes", shortDump, nullptr},
        {"cancelled", packEditBufferDump (image4693), nullptr, true},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        const auto file = ui::fileWith ("program.syx", c.content);
        // An empty file object is what a cancelled dialog returns; the valid file exists all the
        // same, so only the cancel can stop the load.
        const auto chosen = c.cancel ? juce::File() : file;

        // Into a bank slot: the edit buffer and every other slot keep theirs.
        {
            SynthRig rig;
            std::vector<ByteArray> before;
            for (int b = 0; b < 32; ++b)
                before.push_back (holderData (rig, b));
            const auto editBuffer = rig.editBuffer();
            rig.posted->take();
            FileChooserHook::ScopedScript chooser ({chosen});
            showAndAnswer ([&] { rig.main().showProgramMenu (9, 4); }, 4);
            // The expected bank is the old one with one image replaced at program 4, so
            // neighbouring slots that were overwritten would show.
            auto expected9 = before[9];
            if (c.expected != nullptr)
                std::copy (c.expected->begin(), c.expected->end(), expected9.begin() + 4 * ProgramImage::size);
            for (int b = 0; b < 32; ++b)
                EXPECT_EQ (holderData (rig, b), b == 9 ? expected9 : before[(size_t)b]) << b;
            EXPECT_EQ (rig.editBuffer(), editBuffer);
            const std::vector<int> announced{LinkEvent::ProgramStored, LinkEvent::EditBufferReplaced};
            // A refused or cancelled load must announce nothing, not merely leave the data as it
            // was.
            EXPECT_EQ (rig.posted->take(), c.expected != nullptr ? announced : std::vector<int>());
        }
        // Into the edit buffer: no slot changes.
        {
            SynthRig rig;
            std::vector<ByteArray> before;
            for (int b = 0; b < 32; ++b)
                before.push_back (holderData (rig, b));
            const auto editBuffer = rig.editBuffer();
            FileChooserHook::ScopedScript chooser ({chosen});
            showAndAnswer ([&] { rig.main().showFileMenu(); }, 1);
            EXPECT_EQ (rig.editBuffer(), c.expected != nullptr ? *c.expected : editBuffer);
            for (int b = 0; b < 32; ++b)
                EXPECT_EQ (holderData (rig, b), before[(size_t)b]) << b;
        }
    }
}

TEST (EditorMenuFiles, ABankSavesAsSixteenDumpsAndLoadsIntoAnotherBank)
{
    SynthRig rig;
    auto& main = rig.main();
    // A different seed for each slot, 40 to 55, so that programs saved in the wrong order cannot
    // compare equal.
    for (int p = 0; p < 16; ++p)
        setSlot (rig, 5, p, ui::randomProgram (40 + p));
    const auto file = juce::File::getSpecialLocation (juce::File::userHomeDirectory).getChildFile ("bank.vire5_bank");
    {
        FileChooserHook::ScopedScript chooser ({file});
        // Saving ids are 200 plus the bank, so 205 writes bank 5.
        showAndAnswer ([&] { main.showBankFileMenu(); }, 205);
    }
    // Sixteen dumps of 4,695 bytes with nothing before, between or after them. The size is
    // asserted because the slices below read that far.
    ASSERT_EQ (file.getSize(), 75120);
    const auto saved = ui::bytesOfFile (file);
    for (int p = 0; p < 16; ++p)
        EXPECT_EQ (ByteArray (saved.begin() + p * programDumpSize, programDumpSize),
                   packProgramDump (rig.slot (5, p), 5, p));

    main.banksOpen = true;
    {
        FileChooserHook::ScopedScript chooser ({file});
        // Loads into factory bank 27 although every dump in the file names bank 5: the menu's
        // choice decides, not the file.
        showAndAnswer ([&] { main.showBankFileMenu(); }, 100 + 27);
    }
    EXPECT_EQ (holderData (rig, 27), holderData (rig, 5));
    // Sixteen programs fit exactly, so nothing was ignored and there is nothing to say.
    EXPECT_FALSE (main.keyboardStrip->isShowingNotice());
}

TEST (EditorMenuFiles, BankFilesOfAnyLengthFillAtMostSixteenSlots)
{
    struct Case
    {
        int dumps;
        juce::String notice; // empty: none
    };
    // Programs past the sixteenth are counted in the notice: 20 - 16 = 4 and 99 - 16 = 83. A short
    // file of three is no reason for a notice.
    const Case cases[] = {
        {3, {}}, {16, {}}, {20, "16 programs loaded, 4 more ignored"}, {99, "16 programs loaded, 83 more ignored"}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.dumps);
        SynthRig rig;
        const auto before = holderData (rig, 20);
        const auto file = ui::fileWith ("bank.syx", ui::bankFileOf (c.dumps, 500));
        {
            FileChooserHook::ScopedScript chooser ({file});
            // Id 120 loads into bank 20, that is 100 plus the bank.
            showAndAnswer ([&] { rig.main().showBankFileMenu(); }, 120);
        }
        const auto after = holderData (rig, 20);
        // A file of 99 dumps must not make the bank grow; its data keeps the length of sixteen
        // images.
        EXPECT_EQ (after.size(), 16 * ProgramImage::size);
        // With three dumps, slots 0 to 2 take the programs of seeds 500 to 502 and slots 3 to 15
        // keep what they had.
        for (int p = 0; p < 16; ++p)
            EXPECT_EQ (ByteArray (after.begin() + p * ProgramImage::size, ProgramImage::size),
                       p < c.dumps ? ui::randomProgram (500 + p)
                                   : ByteArray (before.begin() + p * ProgramImage::size, ProgramImage::size))
                << p;
        if (c.notice.isNotEmpty())
            EXPECT_EQ (rig.main().keyboardStrip->getCaption(), c.notice);
        else
            EXPECT_FALSE (rig.main().keyboardStrip->isShowingNotice());
    }

    // A file without a dump, and a cancelled dialog, change nothing.
    SynthRig rig;
    const auto before = holderData (rig, 20);
    // The first file is a complete message between its start and end bytes, but far too short to
    // be a program dump.
    for (const auto& file :
         {ui::fileWith ("none.syx", ByteArray ({0xf0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 0xf7})), juce::File()})
    {
        FileChooserHook::ScopedScript chooser ({file});
        showAndAnswer ([&] { rig.main().showBankFileMenu(); }, 120);
        EXPECT_EQ (holderData (rig, 20), before);
    }
}

//==============================================================================
// The host closes the editor while a menu or a file dialog is open.

TEST (EditorMenus, AnEditorClosedInsideAMenuOrAFileDialogIsLeftAlone)
{
    struct Case
    {
        const char* menu;
        // Takes the editor as an argument, since each case runs on a rig of its own that does not
        // exist yet when the table is built.
        std::function<void (MainComp&)> open;
        int answer;
        bool closeInDialog; // else close in the menu
    };
    // The answers are ids the menus really offer, so a handler is not spared by an unknown id and
    // has to notice for itself that its editor is gone.
    const Case cases[] = {
        {"PRESETS", [] (MainComp& m) { m.showFactoryBankMenu(); }, 105, false},
        {"MIDI", [] (MainComp& m) { m.showTransferMenu(); }, 106, false},
        {"bank FILE, load", [] (MainComp& m) { m.showBankFileMenu(); }, 103, false},
        {"bank FILE, load dialog", [] (MainComp& m) { m.showBankFileMenu(); }, 103, true},
        {"bank FILE, save dialog", [] (MainComp& m) { m.showBankFileMenu(); }, 203, true},
        {"program, copy", [] (MainComp& m) { m.showProgramMenu (1, 2); }, 1, false},
        {"program, load dialog", [] (MainComp& m) { m.showProgramMenu (1, 2); }, 4, true},
        {"program, save dialog", [] (MainComp& m) { m.showProgramMenu (1, 2); }, 3, true},
        {"category", [] (MainComp& m) { m.showCategoryPopup (88, 1, 2); }, 5, false},
        {"SEND", [] (MainComp& m) { m.showSendMenu(); }, 1, false},
        {"EDIT", [] (MainComp& m) { m.showEditMenu(); }, 2, false},
        {"FILE, About", [] (MainComp& m) { m.showFileMenu(); }, 3, false},
        {"FILE, load dialog", [] (MainComp& m) { m.showFileMenu(); }, 1, true},
        {"FILE, save dialog", [] (MainComp& m) { m.showFileMenu(); }, 2, true},
    };
    // Both files hold programs that would load, so an unchanged store cannot be put down to a
    // refused file.
    const auto bankFile = ui::fileWith ("close.syx", ui::bankFileOf (16, 700));
    const auto programFile = ui::fileWith ("close.vire5_prog", packEditBufferDump (ui::randomProgram (701)));
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.menu);
        SynthRig rig;
        std::vector<ByteArray> holders;
        for (int b = 0; b < 32; ++b)
            holders.push_back (holderData (rig, b));
        const auto editBuffer = rig.editBuffer();
        // Stands in for the file dialog: it may destroy the editor first and then still returns a
        // file, as if the user had chosen one after the host closed the window.
        FileChooserHook::ScopedHook chooser (
            [&] (const FileChooserHook::Request& request)
            {
                if (c.closeInDialog)
                    rig.open.reset();
                if (request.save)
                    return juce::File::getSpecialLocation (juce::File::userHomeDirectory).getChildFile ("out.syx");
                // Bank and program dialogs are told apart by their title, so that each load gets a
                // file of the right kind.
                return request.title.contains ("Bank") ? bankFile : programFile;
            });
        MenuRunner::ScopedScript script (
            [&] (const juce::PopupMenu&, const juce::PopupMenu::Options&)
            {
                // The editor is destroyed while its own menu function is still running; the answer
                // returned next must not be acted on through the old object.
                if (!c.closeInDialog)
                    rig.open.reset();
                return c.answer;
            });
        c.open (rig.main());
        // Also proves that the case took its course: if the dialog or menu had never opened, the
        // editor would still be there.
        EXPECT_EQ (rig.open, nullptr);
        // Nothing was done for the closed editor, and nothing waits for it.
        for (int b = 0; b < 32; ++b)
            EXPECT_EQ (holderData (rig, b), holders[(size_t)b]) << b;
        EXPECT_EQ (rig.editBuffer(), editBuffer);
        EXPECT_EQ (rig.link().transferMode().load(), MidiCntrState::noTransfer);
        // Delivers what is still queued while the rig exists, so that a callback left behind for
        // the closed editor would run here, inside its own case.
        SynthRig::deliverQueuedMessages();
    }
}
} // namespace
} // namespace main_comp_menu_tests
