// MainComp's popup menus: the banks panel's PRESETS, MIDI and FILE menus,
// the program and category menus, and the top bar's SEND, EDIT and FILE
// menus. Every one goes through the menu runner; the store is read and
// written under the link's store lock, never while a menu or a file dialog
// is open. File dialogs run on a FileMan of their own, so that an editor
// closed meanwhile takes nothing from under them.
#include "controls/KeyBrd.h"
#include "controls/MenuRunner.h"
#include "controls/StsBut.h"
#include "core/BankName.h"
#include "core/LinkEvent.h"
#include "core/ProgramPacking.h"
#include "core/VorlixAudioProcessor.h"
#include "editor/AppBar.h"
#include "editor/EditorPanel.h"
#include "editor/MainComp.h"
#include "editor/ProgramClipboard.h"
#include "library/BankComp.h"
#include "library/BankNames.h"
#include "library/WriteSnd.h"
#include "params/ValueFormat.h"

namespace
{
// Banks below this number are offered as user banks and the rest as factory banks. The
// factory-preset sub-menu also has this many entries.
constexpr int numUserBanks = 16;
constexpr int numCategories = 26;

// Factory-preset menu.
constexpr int initialiseItem = 99;
// The factory entries run from 100 to 115, so they cannot meet the initialise item at 99. A
// dismissed popup returns 0, which is why no item in these menus may use 0.
constexpr int firstFactoryItem = 100;

// Transfer menu: receive bank n is n + 1, transmit bank n is n + 101.
constexpr int firstReceiveItem = 1;
// The three "all banks" items must stay outside both per-bank ranges, 1 to 32 and 101 to 132 with
// 32 banks, because the handler tells the choices apart by number alone.
constexpr int receiveAllItem = 200;
constexpr int firstTransmitItem = 101;
constexpr int transmitUserItem = 300;
constexpr int transmitFactoryItem = 400;
// This and the next two are transfer modes, not menu items. They must equal the transmit modes in
// MainCompTransfers.cpp: startBankTransfer would open its modal progress bar for an unknown mode
// and then schedule nothing.
constexpr int transmitOneBank = 100;
constexpr int transmitUserBanks = 107;
constexpr int transmitFactoryBanks = 109;
constexpr int firstFactoryBank = 16;

// Bank-file menu: load bank n is 100 + n, save bank n 200 + n.
constexpr int firstLoadBankItem = 100;
// With 32 banks, load uses 100 to 131 and save 200 to 231. The ranges would collide if there were
// more than 100 banks.
constexpr int firstSaveBankItem = 200;

// Program menu.
constexpr int copyItem = 1;
// The program menu and the top bar's EDIT menu share the copy and paste numbers. They act on a
// bank slot in the first and on the edit buffer in the second.
constexpr int pasteItem = 2;
constexpr int saveProgramItem = 3;
constexpr int loadProgramItem = 4;

// SEND, EDIT and FILE menus.
constexpr int sendCurrentItem = 1;
constexpr int sendHostProgramItem = 2;
constexpr int searchItem = 1059;
constexpr int loadSingleItem = 1;
constexpr int saveEditBufferItem = 2;
constexpr int aboutItem = 3;

// Category popup modes.
constexpr int bankSlotCategory = 88;
// The caller passes one of these two modes to showCategoryPopup to say where the picked category
// goes. Any other mode shows the menu and then changes nothing.
constexpr int writeDialogCategory = 89;

juce::String menuBankName (int bank)
{
    return bankName (bank, true, false);
}

// The panels keep their parts by value or by pointer.
bool isStoredSlot (int bank, int program)
{
    // Guards the indexing of bankHolders. Negative values fail as well as those past the end, so
    // callers may pass a row or bank that stands for nothing.
    return juce::isPositiveAndBelow (bank, MidiCntrState::numBanks) &&
           juce::isPositiveAndBelow (program, MidiCntrState::slotsPerBank);
}

// The block gets its own copy of the bytes, so it stays valid after the program they came from has
// been moved elsewhere.
juce::MemoryBlock blockOf (const ByteArray& bytes)
{
    return juce::MemoryBlock (bytes.begin(), (size_t)bytes.size());
}
} // namespace

//==============================================================================
void MainComp::refillBankGrid()
{
    // Repeats the grid's last fill with its own mode and value, so the rows are built again from
    // the store while the user's view stays the same. The callers here let go of the store lock
    // first.
    auto& grid = (*banksPanel->programGrid);
    grid.fillRows (grid.fillMode, grid.fillValue);
}

int MainComp::shownBank() const
{
    // The banks panel's bank as the user sees it; a program dump or a host
    // program change may have moved the current bank meanwhile.
    const auto& grid = *banksPanel->programGrid;
    // fillValue is a bank number only in bank mode. In the other modes the link's current bank
    // stands in, and callers that index with the result check its range themselves.
    return grid.fillMode == StsGrid::bankMode ? grid.fillValue : link().currentBank().load();
}

void MainComp::showFactoryBankMenu()
{
    // Loading presets overwrites a whole bank, so the menu opens only while the grid shows exactly
    // one.
    if ((*banksPanel->programGrid).fillMode != StsGrid::bankMode)
        return;
    // Taken once, before the popup opens, so the bank named in the titles is the bank written,
    // even if the current bank moves while the user is choosing.
    const int bank = shownBank();
    if (!juce::isPositiveAndBelow (bank, MidiCntrState::numBanks))
        return;

    juce::PopupMenu factoryBanks;
    for (int k = 0; k < numUserBanks; ++k)
        factoryBanks.addItem (firstFactoryItem + k, "Factory Preset Bank " + menuBankName (k));
    juce::PopupMenu menu;
    menu.addSubMenu ("Load Factory Presets to " + menuBankName (bank), factoryBanks);
    // Factory presets may be loaded into any bank, but initialising is offered for user banks
    // alone.
    if (bank < numUserBanks)
    {
        menu.addSeparator();
        menu.addItem (initialiseItem, "Initialize User Program Bank " + menuBankName (bank));
    }

    // The editor can be deleted while the popup is open. The safe pointer then turns null, and the
    // method must return without touching a member. The other menus here follow the same pattern,
    // and those with file dialogs check again after the dialog.
    const juce::Component::SafePointer<MainComp> self (this);
    const auto choice = MenuRunner::showAttachedTo (menu, &(*banksPanel->presetsButton));
    if (self == nullptr)
        return;

    // The bank limit is tested again with the choice. A dismissed menu gives 0, which fits neither
    // test, so nothing is written.
    const bool initialise = choice == initialiseItem && bank < numUserBanks;
    const bool factory = choice >= firstFactoryItem && choice < firstFactoryItem + numUserBanks;
    if (!initialise && !factory)
        return;
    {
        // The lock lives in this inner block, so it is released before the grid is filled again. A
        // bank without a holder is skipped.
        const auto store = link().lockStore();
        if (auto* holder = store->bankHolders[bank])
        {
            // Item 103, for example, copies factory bank 3 into the chosen bank.
            if (initialise)
                holder->initialise (false);
            else
                holder->copyFactoryBank (choice - firstFactoryItem);
        }
    }
    refillBankGrid();
}

void MainComp::showTransferMenu()
{
    // The transmit sub-menu's title names the bank whose programs it sends.
    const int source = shownBank();
    // The same source is used for the title and later for the transfer, so what is sent matches
    // what the menu promised.
    juce::PopupMenu receive, transmit;
    for (int n = 0; n < MidiCntrState::numBanks; ++n)
    {
        receive.addItem (firstReceiveItem + n, menuBankName (n));
        transmit.addItem (firstTransmitItem + n, menuBankName (n));
    }
    juce::PopupMenu menu;
    menu.addSubMenu ("Receive Program Bank ", receive);
    menu.addItem (receiveAllItem, "Receive All Banks");
    menu.addSeparator();
    menu.addSubMenu ("Transmit " + menuBankName (source) + " Bank to:", transmit);
    menu.addItem (transmitUserItem, "Transmit All User Banks");
    menu.addItem (transmitFactoryItem, "Transmit All Factory Banks");

    const juce::Component::SafePointer<MainComp> self (this);
    const auto choice = MenuRunner::showAttachedTo (menu, &(*banksPanel->midiButton));
    if (self == nullptr)
        return;

    // The item number minus its base gives the bank: 5 receives bank 4, while 105 transmits the
    // shown bank's programs to bank 4. For that single-bank transmit the second argument is the
    // target and the third the source; the other modes leave the source at its default. Sending
    // all factory banks starts at bank 16.
    if (choice >= firstReceiveItem && choice < firstReceiveItem + MidiCntrState::numBanks)
        startBankTransfer (MidiCntrState::receiveOneBank, choice - firstReceiveItem);
    else if (choice == receiveAllItem)
        startBankTransfer (MidiCntrState::receiveAllBanks, 0);
    else if (choice >= firstTransmitItem && choice < firstTransmitItem + MidiCntrState::numBanks)
        startBankTransfer (transmitOneBank, choice - firstTransmitItem, source);
    else if (choice == transmitUserItem)
        startBankTransfer (transmitUserBanks, 0);
    else if (choice == transmitFactoryItem)
        startBankTransfer (transmitFactoryBanks, firstFactoryBank);
}

void MainComp::showBankFileMenu()
{
    // Builds a sub-menu for the banks first to last, both included. Item numbers use the absolute
    // bank number, so factory bank 16 is 116 for loading and 216 for saving, and the handler needs
    // no separate case for user and factory banks.
    const auto banks = [] (int first, int last, int firstItem)
    {
        juce::PopupMenu sub;
        for (int n = first; n <= last; ++n)
            sub.addItem (firstItem + n, menuBankName (n));
        return sub;
    };
    constexpr int lastBank = MidiCntrState::numBanks - 1;
    juce::PopupMenu menu;
    menu.addSubMenu ("Load Program Bank to User Bank", banks (0, numUserBanks - 1, firstLoadBankItem));
    menu.addSubMenu ("Load Program Bank to Factory Bank", banks (numUserBanks, lastBank, firstLoadBankItem));
    menu.addSeparator();
    menu.addSubMenu ("Save User Program Bank", banks (0, numUserBanks - 1, firstSaveBankItem));
    menu.addSubMenu ("Save Factory Program Bank", banks (numUserBanks, lastBank, firstSaveBankItem));

    const juce::Component::SafePointer<MainComp> self (this);
    const auto choice = MenuRunner::showAttachedTo (menu, &(*banksPanel->fileButton));
    if (self == nullptr)
        return;

    // Subtracting the base and testing the range sorts the choices: 203 saves bank 3, whereas 103
    // gives -97 here and goes on to the load test. A dismissed menu is negative in both.
    if (juce::isPositiveAndBelow (choice - firstSaveBankItem, MidiCntrState::numBanks))
    {
        // The file dialog runs in a local FileMan, which outlives the dialog even if the editor
        // does not. An empty message means there is nothing to tell the user.
        FileMan files;
        const auto outcome = files.saveBankFile (link(), choice - firstSaveBankItem);
        if (self != nullptr && !outcome.message.isEmpty())
            showNotice (outcome.message);
        return;
    }
    if (!juce::isPositiveAndBelow (choice - firstLoadBankItem, MidiCntrState::numBanks))
        return;

    const int bank = choice - firstLoadBankItem;
    FileMan files;
    // Three things can end the load here: the editor is gone, the dialog reports no load, or there
    // is no program to take. The store has not been touched yet.
    const bool loaded = files.browseAndLoadBank();
    if (self == nullptr || !loaded || files.program == nullptr)
        return;

    // A synthesizer bank holds 16 programs; more would grow the holder with
    // slots no one sees or saves.
    const int found = files.program->image.size() / ProgramPacking::programDumpSize;
    // The division drops an incomplete dump at the end. A file with 18 whole dumps gives 16 taken,
    // and the notice below reports 2 more ignored.
    const int taken = juce::jmin (found, FileMan::slotsPerBankFile);
    {
        const auto store = link().lockStore();
        // Just the bytes of the dumps taken are passed on, cut at a dump boundary.
        if (auto* holder = store->bankHolders[bank])
            holder->loadSyxBank (ByteArray (files.program->image.begin(), taken * ProgramPacking::programDumpSize));
    }
    // The member FileMan takes over the loaded program after its bytes have gone to the store,
    // because files.program is null from here on.
    fileMan.program = std::move (files.program);
    if (found > taken)
        showNotice (juce::String (taken) + " programs loaded, " + juce::String (found - taken) + " more ignored");
    // The panel may have been closed during the dialog, so its state is read now and not before
    // the menu.
    if (banksOpen)
        refillBankGrid();
}

void MainComp::showProgramMenu (int bank, int program)
{
    if (!isStoredSlot (bank, program))
        return;
    juce::String name;
    {
        // The name is copied out so that the lock can go before the menu opens. Without a holder
        // it stays empty and the items appear without a name.
        const auto store = link().lockStore();
        if (auto* holder = store->bankHolders[bank])
            name = holder->getProgramName (program);
    }

    juce::PopupMenu menu;
    menu.addItem (copyItem, "Copy Program: " + name);
    juce::String pasteName;
    // With an empty clipboard the item reads just "Paste " and can still be picked; pasteProgram
    // then returns without changing anything.
    if (clipboardFilled())
        if (const auto* held = programClipboard.getProgram())
            pasteName = ProgramImage::readNameRecordRule (held->image.begin(), held->image.size());
    menu.addItem (pasteItem, "Paste " + pasteName);
    menu.addSeparator();
    menu.addItem (saveProgramItem, "Save " + name);
    menu.addItem (loadProgramItem, "Load Program ");

    const juce::Component::SafePointer<MainComp> self (this);
    const auto choice = MenuRunner::showAtMouse (menu);
    if (self == nullptr)
        return;

    switch (choice)
    {
    case copyItem:
        // The row's program, as the item names it: a right click leaves the
        // edit buffer as it was.
        programClipboard.copyStoredProgram (bank, program);
        break;
    case pasteItem:
        // A paste into a slot is stored but not sent to the synthesizer, unlike a paste into the
        // edit buffer.
        pasteProgram (true, bank, program);
        break;
    case saveProgramItem:
    {
        // The dump is built under the lock and kept locally, so the lock is free while the save
        // dialog is open and later changes to the slot do not reach the file.
        ByteArray dump;
        {
            const auto store = link().lockStore();
            if (auto* holder = store->bankHolders[bank])
                dump = holder->buildEditBufferDump (program);
        }
        FileMan files;
        const auto outcome = files.saveProgramFile (dump, name);
        if (self != nullptr && !outcome.message.isEmpty())
            showNotice (outcome.message);
        break;
    }
    case loadProgramItem:
    {
        FileMan files;
        const bool loaded = files.browseAndLoadProgram();
        if (self == nullptr || !loaded || files.program == nullptr)
            return;
        // Copied before the move on the next line, which leaves files.program null.
        const auto image = blockOf (files.program->image);
        fileMan.program = std::move (files.program);
        // Into the slot; the edit buffer keeps its program.
        link().storeReceivedProgram (true, bank, program, image);
        refillBankGrid();
        break;
    }
    default:
        break;
    }
}

void MainComp::showCategoryPopup (int mode, int bank, int program)
{
    const juce::Component::SafePointer<MainComp> self (this);
    // The menu returns 1 to 26 for categories 0 to 25. A dismissal gives 0, which becomes -1 and
    // fails the range test.
    const auto choice = showCategoryMenu (nullptr); // at the mouse
    if (self == nullptr || !juce::isPositiveAndBelow (choice - 1, numCategories))
        return;
    const int category = choice - 1;

    if (mode == bankSlotCategory)
    {
        // Checked here because bank and program matter in this mode alone; the write dialog keeps
        // its own.
        if (!isStoredSlot (bank, program))
            return;
        {
            const auto store = link().lockStore();
            if (auto* holder = store->bankHolders[bank])
                holder->setCategory (program, category);
        }
        if (banksOpen)
            (*banksPanel->programGrid).repaint();
    }
    else if (mode == writeDialogCategory && writeOpen && writeDialog != nullptr)
    {
        // What WriteSnd::setCategory does; the display's flag texts are
        // neither drawn nor read.
        auto& display = (*writeDialog->slotDisplay);
        // Bank, program and name are read from the display and handed straight back, so the
        // category is the one thing that changes. The store is not written here.
        display.showProgram (display.getBank(), display.getProgram(), category, display.getName(),
                             categoryName (category), {}, {});
        display.repaint();
    }
}

//==============================================================================
void MainComp::showSendMenu()
{
    auto& synth = link();
    // Runs before the lock is taken and before the names are read, so both labels describe the
    // state it leaves behind.
    synth.ensureHostProgramCurrent();
    juce::String editBufferName, hostProgramName;
    {
        const auto store = synth.lockStore();
        if (store->hostPrograms != nullptr)
        {
            editBufferName = store->hostPrograms->getEditBufferName();
            hostProgramName = store->hostPrograms->getProgramName (synth.currentHostProgram().load());
        }
    }

    juce::PopupMenu menu;
    menu.addItem (sendCurrentItem, "Current Preset: " + editBufferName);
    menu.addItem (sendHostProgramItem, "FX Bank Preset: " + hostProgramName);

    const juce::Component::SafePointer<MainComp> self (this);
    auto& bar = editorPanel->getTopBar();
    const auto choice = MenuRunner::showAttachedTo (menu, bar.commandButtons[bar.sendButtonIndex]);
    if (self == nullptr)
        return;

    if (choice == sendCurrentItem)
    {
        // Sends the edit buffer as it stands and, if the dump was queued, has the editor show it
        // again.
        sendEditBuffer();
    }
    else if (choice == sendHostProgramItem)
    {
        // Refused before the host program replaces the edit buffer: a
        // refused send touches nothing.
        if (!outputOpen())
        {
            showNotice (MidiCntrState::DumpSend::noOutputText);
            return;
        }
        // This must come before the send, which transmits whatever the edit buffer holds: the
        // other way round, the previous program would go out.
        synth.loadCurrentProgram();
        sendEditBufferDump();
    }
}

juce::String MainComp::editBufferName() const
{
    // Returns a copy of the name, with the lock held just for the read, so a caller can keep it
    // while a menu is open. The result is empty when there are no host programs.
    const auto store = link().lockStore();
    return store->hostPrograms != nullptr ? store->hostPrograms->getEditBufferName() : juce::String();
}

void MainComp::showEditMenu()
{
    const auto bufferName = editBufferName();
    juce::String pasteName;
    if (clipboardFilled())
        if (const auto* held = programClipboard.getProgram())
            pasteName = ProgramImage::readNameRecordRule (held->image.begin(), held->image.size());

    juce::PopupMenu menu;
    menu.addItem (copyItem, "Copy Program: " + bufferName);
    menu.addItem (pasteItem, "Paste " + pasteName);
    menu.addSeparator();
    menu.addItem (searchItem, juce::String ("Select Program by Name  (") + "Ctrl+" + " F)");

    const juce::Component::SafePointer<MainComp> self (this);
    auto& bar = editorPanel->getTopBar();
    const auto choice = MenuRunner::showAttachedTo (menu, bar.commandButtons[bar.editButtonIndex]);
    if (self == nullptr)
        return;

    // Here copy and paste work on the edit buffer. The zeros given to pasteProgram name no slot,
    // since the clipboard checks bank and program for bank pastes alone. A successful paste is
    // also sent to the synthesizer.
    if (choice == copyItem)
        copyCurrentProgram();
    else if (choice == pasteItem)
        pasteProgram (false, 0, 0);
    else if (choice == searchItem)
        openProgramSearch();
}

void MainComp::showFileMenu()
{
    const auto bufferName = editBufferName();

    juce::PopupMenu menu;
    menu.addItem (loadSingleItem, "Load Single Program");
    menu.addItem (saveEditBufferItem, "Save " + bufferName);
    menu.addSeparator();
    menu.addItem (aboutItem, "About");

    const juce::Component::SafePointer<MainComp> self (this);
    auto& bar = editorPanel->getTopBar();
    const auto choice = MenuRunner::showAttachedTo (menu, bar.commandButtons[bar.fileButtonIndex]);
    if (self == nullptr)
        return;

    if (choice == loadSingleItem)
    {
        FileMan files;
        const bool loaded = files.browseAndLoadProgram();
        if (self == nullptr || !loaded || files.program == nullptr)
            return;
        const auto image = blockOf (files.program->image);
        fileMan.program = std::move (files.program);
        // With false as its first argument the program goes into the edit buffer, not a slot. It
        // has to be stored before the send below, which transmits the edit buffer. Without an
        // output the program still stays loaded and a notice is shown.
        link().storeReceivedProgram (false, 0, 0, image);
        sendLoadedEditBuffer();
    }
    else if (choice == saveEditBufferItem)
    {
        // Packed from the edit buffer after the menu closes and before the dialog opens, so edits
        // made during the dialog are not in the file.
        ByteArray dump;
        {
            const auto store = link().lockStore();
            if (store->hostPrograms != nullptr)
                dump = packEditBufferDump (store->hostPrograms->getEditBufferBytes());
        }
        FileMan files;
        const auto outcome = files.saveProgramFile (dump, bufferName);
        if (self != nullptr && !outcome.message.isEmpty())
            showNotice (outcome.message);
    }
    else if (choice == aboutItem)
    {
        toggleAboutPanel (0);
    }
}
