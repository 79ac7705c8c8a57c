/*
 * Turns button clicks, list events and popup answers into changes of the host programs and the
 * edit buffer. A list selection goes to the processor as the new current program. LOAD and SAVE
 * run a menu and, for files, a dialog, whose result comes back as a FileOutcome that tell shows
 * when it was refused or failed. RENAME and SET CURRENT open popups that answer later through
 * listener calls; the answer is written under the store lock, then hostProgramsChanged is called
 * and the list repainted. The panel can go away while a menu or dialog is open, hence the
 * SafePointer checks.
 */
#include "library/Plugin_Bank.h"

#include "controls/ParDes.h"
#include "core/BankName.h"
#include "core/TVI_Program.h"
#include "core/VorlixAudioProcessor.h"
#include "library/FileMan.h"

namespace
{
constexpr int bankPanelWidth = 500, bankPanelHeight = 600;
constexpr int bankPanelListColumns[] = {50, 180, 0, 0};
constexpr float bankPanelHintFontHeight = 15.0f;
constexpr int bankPanelHintWidth = 400, bankPanelHintHeight = 24, bankPanelHintX = 400, bankPanelHintBottomGap = 30;
constexpr juce::uint32 bankPanelHintColour = 0xffcebdbd;
constexpr juce::uint32 bankPanelBarColour = 0xff0a0a0a;
constexpr int bankPanelBarY = 4, bankPanelBarHeight = 2;
constexpr int bankPanelButtonWidth = 100, bankPanelButtonHeight = 34, bankPanelButtonRightGap = 120;
constexpr int bankPanelNumBanks = 32, bankPanelBanksPerHalf = 16, bankPanelProgramsPerBank = 16;
constexpr int bankPanelSeparatorId = -1;
constexpr int bankPanelParkedX = -100, bankPanelParkedY = -100, bankPanelParkedSize = 50;

struct BankPanelButtonSpec
{
    const char* caption;
    int id;
    const char* hint;
};
// The order has to match BankPanelButtonIndex, since the constructor fills buttons in this order
// and the code indexes them by that enum. DONE stays last: doneButton and plugFileDoubleClicked
// take it with getLast. Its empty hint leaves the hint line blank.
const BankPanelButtonSpec bankPanelButtonSpecs[] = {
    {"LOAD", Plugin_Bank::loadId, "Load Preset or preset bank from files."},
    {"SAVE", Plugin_Bank::saveId, "Save the current preset or preset bank."},
    {"RENAME", Plugin_Bank::renameId, "Rename the current preset."},
    {"SET CURRENT", Plugin_Bank::setCurrentId, "Import current preset to the preset bank."},
    {"DONE", Plugin_Bank::doneId, ""},
};
enum BankPanelButtonIndex
{
    bankPanelLoadButton,
    bankPanelSaveButton,
    bankPanelRenameButton,
    bankPanelSetCurrentButton,
    bankPanelDoneButtonIndex
};

// Puts a popup away without destroying it: hidden, 50 x 50 in size, at (-100, -100) outside the
// panel. It keeps its listener and is used again, so whoever shows it must set its bounds anew, as
// openQuestion and showSetCurrent do.
void bankPanelPark (juce::Component& c)
{
    c.setVisible (false);
    c.setBounds (bankPanelParkedX, bankPanelParkedY, bankPanelParkedSize, bankPanelParkedSize);
}

void bankPanelSetShown (juce::Component& c, bool shown)
{
    if (c.isVisible() != shown)
        c.setVisible (shown);
}
} // namespace

Plugin_Bank::Plugin_Bank (VorlixAudioProcessor* p) : processor (p)
{
    fileList = std::make_unique<Plugin_File> (processor);
    addAndMakeVisible (*fileList);
    fileList->addListener (this);
    fileList->setColumns (juce::Array<int> (bankPanelListColumns, (int)std::size (bankPanelListColumns)));
    fileList->setRowStyle();
    fileList->setColours();
    fileList->backgroundColour = panelColour;

    for (const auto& spec : bankPanelButtonSpecs)
    {
        auto* button = new LibBut (spec.caption, spec.id, 12.0f);
        addAndMakeVisible (button);
        button->hintText = spec.hint;
        buttons.add (button);
    }
    for (auto* button : buttons)
        button->addListener (this);

    // setSize calls resized at once, and that uses the list and all five buttons, so they have to
    // exist by now.
    setSize (bankPanelWidth, bankPanelHeight);
    refresh();

    hintLabel.setFont (juce::Font (bankPanelHintFontHeight, juce::Font::plain));
    hintLabel.setJustificationType (juce::Justification::centredLeft);
    hintLabel.setEditable (false);
    hintLabel.setColour (juce::Label::textColourId, juce::Colour (bankPanelHintColour));
    hintLabel.setSize (bankPanelHintWidth, bankPanelHintHeight);
    addAndMakeVisible (hintLabel);
}

Plugin_Bank::~Plugin_Bank()
{
    questionPopup.reset();
    setCurrent.reset();
    buttons.clear();
    fileList.reset();
}

//==============================================================================
void Plugin_Bank::paint (juce::Graphics& g)
{
    g.fillAll (juce::Colour (panelColour));
    g.setColour (juce::Colour (bankPanelBarColour));
    g.fillRect (0, bankPanelBarY, getWidth(), bankPanelBarHeight);
}

void Plugin_Bank::resized()
{
    const auto w = getWidth(), h = getHeight();
    fileList->setListBounds (visibleListRows * fileList->rowHeight);
    const auto x = w - bankPanelButtonRightGap;
    // The first two buttons hang from the top, the other three from the bottom. At the panel's
    // first size of 500 x 600, x is 380 and SET CURRENT, RENAME and DONE land at y 430, 470 and
    // 560.
    const std::pair<int, int> places[] = {{bankPanelLoadButton, 10},
                                          {bankPanelSaveButton, 50},
                                          {bankPanelSetCurrentButton, h - 170},
                                          {bankPanelRenameButton, h - 130},
                                          {bankPanelDoneButtonIndex, h - 40}};
    for (const auto& [index, y] : places)
    {
        buttons[index]->setBounds (x, y, bankPanelButtonWidth, bankPanelButtonHeight);
        buttons[index]->repaint();
    }
    refresh();
    hintLabel.setBounds (bankPanelHintX, h - bankPanelHintBottomGap, bankPanelHintWidth, bankPanelHintHeight);
    for (juce::Component* popup : {(juce::Component*)questionPopup.get(), (juce::Component*)setCurrent.get()})
        if (popup != nullptr && popup->isVisible())
            popup->setBounds (getLocalBounds());
}

// SAVE needs rows, and RENAME a selected one as well; the other buttons are left as they are.
// Until all five buttons exist nothing is done, as the indexes would reach past the array.
void Plugin_Bank::refresh()
{
    if (buttons.size() != (int)std::size (bankPanelButtonSpecs))
        return;
    const auto hasRows = fileList->rowCount > 0;
    bankPanelSetShown (*buttons[bankPanelSaveButton], hasRows);
    bankPanelSetShown (*buttons[bankPanelRenameButton], hasRows && fileList->selectedRecord >= 0);
}

void Plugin_Bank::requestClose()
{
    // The code is set first because the change message is delivered later, from the message loop,
    // and its receiver has to find the code in place.
    messageCode = closeCode;
    sendChangeMessage();
}

//==============================================================================
void Plugin_Bank::libButClicked (LibBut*, int buttonId)
{
    switch (buttonId)
    {
    case doneId:
        requestClose();
        break;
    case renameId:
        renameSelected();
        break;
    case saveId:
        showSaveMenu();
        break;
    case loadId:
        showLoadMenu();
        break;
    case setCurrentId:
        showSetCurrent();
        break;
    default:
        break;
    }
}

void Plugin_Bank::libButEntered (LibBut* button, int)
{
    hintLabel.setText (button->hintText, juce::dontSendNotification);
}

void Plugin_Bank::libButExited (LibBut*, int)
{
    hintLabel.setText ({}, juce::dontSendNotification);
}

void Plugin_Bank::plugFileEvent (int code, int)
{
    // Comes before the filter below: a right click marks its row without reporting a selection,
    // and RENAME has to appear for that row too.
    refresh();
    // Only a selection loads: a right click leaves the edit buffer alone.
    if (code != Plugin_File::selectedEvent || processor == nullptr || fileList->rowCount <= 0 ||
        fileList->selectedRecord < 0)
        return;
    // The program stays the edit buffer without an output; the refused send
    // is said on the editor's status line, as SEND says it.
    if (processor->selectHostProgram (fileList->selectedRecord).status == MidiCntrState::DumpSend::Status::noOutput)
        processor->synthLink.addNotice (MidiCntrState::DumpSend::noOutputText);
}

void Plugin_Bank::plugFileDoubleClicked (int, int)
{
    // As a click of DONE: the window closes.
    buttons.getLast()->performClick();
}

//==============================================================================
void Plugin_Bank::showLoadMenu()
{
    ParDes items;
    items.addItem (loadPresetItem, "Load Single Preset File");
    items.addItem (loadPresetBankItem, "Load Preset Bank File");
    items.addItem (bankPanelSeparatorId, {});
    items.addItem (loadProgramBankItem, "Load Program Bank from File");
    for (int bank = 0; bank < bankPanelNumBanks; ++bank)
    {
        // A separator goes in ahead of banks 0 and 16, splitting the 32 banks into two halves.
        // Bank 16 gets item id 116, from which loadFromBank later receives 116 - 100 = 16.
        if (bank % bankPanelBanksPerHalf == 0)
            items.addItem (bankPanelSeparatorId, {});
        items.addItem (firstBankItem + bank, "Load From " + bankName (bank, true, false));
    }

    // The panel may be deleted while the menu is open, before showParDesMenu returns; the pointer
    // then reads null and no member may be used.
    const juce::Component::SafePointer<Plugin_Bank> self (this);
    const auto item = showParDesMenu (items, buttons[bankPanelLoadButton]);
    if (self == nullptr)
        return;

    if (item == loadPresetItem)
        loadFxPreset();
    else if (item == loadPresetBankItem)
        loadFxBank();
    else if (item == loadProgramBankItem)
        loadBankFile();
    else if (item >= firstBankItem && item < firstBankItem + bankPanelNumBanks)
        loadFromBank (item - firstBankItem);
    // Checked again, since the file dialogs opened by the loads give the panel a second chance to
    // go away.
    if (self == nullptr)
        return;
    fileList->repaint();
    refresh();
}

void Plugin_Bank::showSaveMenu()
{
    juce::String name;
    if (processor != nullptr)
        name = processor->getProgramName (processor->getCurrentProgram()).trimEnd();
    ParDes items;
    items.addItem (savePresetItem, "Save " + name + " Preset as");
    items.addItem (savePresetBankItem, "Save Preset Bank as");

    const juce::Component::SafePointer<Plugin_Bank> self (this);
    const auto item = showParDesMenu (items, buttons[bankPanelSaveButton]);
    if (self == nullptr)
        return;
    if (item == savePresetItem)
        saveFxPreset();
    else if (item == savePresetBankItem)
        saveFxBank();
    if (self != nullptr)
        refresh();
}

void Plugin_Bank::tell (const FileOutcome& outcome)
{
    if (outcome.kind == FileOutcome::Kind::refused || outcome.kind == FileOutcome::Kind::failed)
        showNotice (outcome.message);
}

// Static, so it works without a panel: loadFxPreset calls it even when the panel was deleted
// during the dialog, because the new sound is in the processor all the same. A load that was not
// done sends nothing.
void Plugin_Bank::sendLoadedSound (VorlixAudioProcessor& processor, const FileOutcome& outcome)
{
    if (!outcome.wasDone())
        return;
    auto& link = processor.synthLink;
    if (link.sendBrowsedEditBufferDump().status == MidiCntrState::DumpSend::Status::noOutput)
        link.addNotice (MidiCntrState::DumpSend::noOutputText);
}

void Plugin_Bank::saveFxPreset()
{
    if (processor == nullptr)
        return;
    // The dialog runs inside the save call and may outlast the panel. What is used after it is
    // local, and tell runs only if the panel is still there.
    const juce::Component::SafePointer<Plugin_Bank> self (this);
    FileMan files;
    const auto outcome = files.saveFxPreset (*processor);
    if (self != nullptr)
        tell (outcome);
}

void Plugin_Bank::saveFxBank()
{
    if (processor == nullptr)
        return;
    const juce::Component::SafePointer<Plugin_Bank> self (this);
    FileMan files;
    const auto outcome = files.saveFxBank (*processor);
    if (self != nullptr)
        tell (outcome);
}

void Plugin_Bank::loadFxPreset()
{
    if (processor == nullptr)
        return;
    const juce::Component::SafePointer<Plugin_Bank> self (this);
    auto& owner = *processor; // outlives a panel closed during the dialog
    FileMan files;
    const auto outcome = files.loadFxPreset (owner);
    sendLoadedSound (owner, outcome);
    if (self != nullptr)
        tell (outcome);
}

void Plugin_Bank::loadFxBank()
{
    if (processor == nullptr)
        return;
    const juce::Component::SafePointer<Plugin_Bank> self (this);
    auto& owner = *processor; // outlives a panel closed during the dialog
    FileMan files;
    const auto outcome = files.loadFxBank (owner);
    // The bank's current program goes out as a restored project's does;
    // only its refusal is left to say.
    auto* ports = owner.synthLink.midiPorts.get();
    if (outcome.wasDone() && (ports == nullptr || !ports->outputOpen().load()))
        owner.synthLink.addNotice (MidiCntrState::DumpSend::noOutputText);
    if (self != nullptr)
        tell (outcome);
}

// Copies the 16 programs of a synthesizer bank over presets 0 to 15, whichever bank it is; the
// presets from 16 on keep their contents. The bank must be below 32 and also within the holders
// the store has, otherwise no preset changes.
void Plugin_Bank::loadFromBank (int bank)
{
    if (processor == nullptr || !juce::isPositiveAndBelow (bank, bankPanelNumBanks))
        return;
    auto& link = processor->synthLink;
    {
        // The lock is held across the call because the bank holder belongs to the store.
        // loadBankIntoPresets locks the store again, so lockStore must stay re-entrant on one
        // thread.
        const auto store = link.lockStore();
        if (juce::isPositiveAndBelow (bank, store->bankHolders.size()))
            fileList->loadBankIntoPresets (store->bankHolders[bank], bankPanelProgramsPerBank);
    }
    refresh();
}

void Plugin_Bank::loadBankFile()
{
    const juce::Component::SafePointer<Plugin_Bank> self (this);
    const auto outcome = fileList->browseAndLoadBankFile();
    if (self == nullptr)
        return;
    if (!outcome.wasDone())
    {
        tell (outcome);
        return;
    }
    refresh();
    // A file with 150 dumps for the 128 rows gives ignored = 22, and the notice reads "150
    // programs in the file: the first 128 were loaded, 22 ignored."
    const auto ignored = fileList->ignoredDumps;
    if (ignored > 0)
        showNotice (juce::String (Plugin_File::numRows + ignored) + " programs in the file: the first " +
                    juce::String (Plugin_File::numRows) + " were loaded, " + juce::String (ignored) + " ignored.");
}

//==============================================================================
void Plugin_Bank::openQuestion (bool withTextField)
{
    // Made on first use and kept. It starts hidden, so that it appears only after the text field
    // and the bounds are set.
    if (questionPopup == nullptr)
    {
        questionPopup = std::make_unique<TextInputCont>();
        addChildComponent (*questionPopup);
        questionPopup->addListener (this);
    }
    if (setCurrent != nullptr)
        hideSetCurrent();
    questionPopup->textField.setVisible (withTextField);
    questionPopup->setBounds (getLocalBounds());
    questionPopup->setVisible (true);
    questionPopup->toFront (false);
}

void Plugin_Bank::hideQuestion()
{
    if (questionPopup != nullptr)
        bankPanelPark (*questionPopup);
}

void Plugin_Bank::showNotice (const juce::String& text)
{
    openQuestion (false);
    questionPopup->setContent (text, {}, {}, {}, "OK", TextInputCont::noCategory, noticeQuestion, 0);
}

void Plugin_Bank::renameSelected()
{
    const auto p = fileList->selectedRecord;
    if (fileList->rowCount < 1 || !juce::isPositiveAndBelow (p, Plugin_File::numRows) || processor == nullptr)
        return;
    juce::String name;
    // Name and category are copied out under the lock, which is released before the popup opens,
    // so the store is not held while the user types. The row goes along as the message argument,
    // so a later change of selection does not redirect the rename.
    int category = 0;
    {
        auto& link = processor->synthLink;
        const auto store = link.lockStore();
        name = store->hostPrograms->getProgramName (p).trimEnd();
        category = store->hostPrograms->getCategory (p);
    }
    askRename ("Rename " + name + ":", name, category, "CANCEL", "OK", p);
}

void Plugin_Bank::askRename (const juce::String& title, const juce::String& name, int category,
                             const juce::String& cancelCaption, const juce::String& okCaption, int index)
{
    openQuestion (true);
    questionPopup->setContent (title, name, cancelCaption, okCaption, {}, category, renameQuestion, index);
}

void Plugin_Bank::applyRename (int index)
{
    const auto text = questionPopup->textField.getText();
    const auto category = questionPopup->category;
    hideQuestion();
    if (processor == nullptr || !juce::isPositiveAndBelow (index, Plugin_File::numRows))
        return;
    {
        auto& link = processor->synthLink;
        const auto store = link.lockStore();
        // An empty field keeps the old name, while the category is stored either way, cut to its
        // low byte (300 would become 44).
        if (text.isNotEmpty())
            store->hostPrograms->setProgramName (index, text);
        store->hostPrograms->setCategory (index, category & 0xff);
    }
    processor->hostProgramsChanged();
    fileList->repaint();
    refresh();
}

// Only OK on a rename question writes anything. A notice's OK arrives here with id 0 and merely
// hides the popup, as the other two answers do.
void Plugin_Bank::textMsgOk (int messageId, int arg)
{
    if (messageId == renameQuestion && arg >= 0)
        applyRename (arg);
    else
        hideQuestion();
}

void Plugin_Bank::textMsgNo (int, int)
{
    hideQuestion();
}

void Plugin_Bank::textMsgCancel (int, int)
{
    hideQuestion();
}

//==============================================================================
void Plugin_Bank::showSetCurrent()
{
    if (setCurrent == nullptr)
    {
        setCurrent = std::make_unique<TextSetCurCont> (processor);
        addChildComponent (*setCurrent);
        setCurrent->addListener (this);
    }
    hideQuestion();
    setCurrent->nameField.setVisible (true);
    setCurrent->setBounds (getLocalBounds());
    setCurrent->setVisible (true);
    setCurrent->toFront (false);
    setCurrent->prepare();
}

void Plugin_Bank::hideSetCurrent()
{
    if (setCurrent != nullptr)
        bankPanelPark (*setCurrent);
}

void Plugin_Bank::setCurrentConfirmed (int slot)
{
    const auto name = setCurrent->nameField.getText();
    hideSetCurrent();
    if (processor == nullptr || !juce::isPositiveAndBelow (slot, Plugin_File::numRows))
        return;
    {
        auto& link = processor->synthLink;
        // Copy, renaming and writing back happen under one lock, so no other holder of it can
        // change the edit buffer in between. The work is done on a local program, whose image
        // block then goes to both the slot and the edit buffer.
        const auto store = link.lockStore();
        TVI_Program program;
        program.setImage (store->hostPrograms->copyEditBuffer());
        program.setName (name);
        // The edit buffer takes the name as well: when slot is current
        // already, making it current below loads nothing.
        store->hostPrograms->writeSlotAndEditBuffer (slot, program.getImageBlock());
    }
    // Posted once the lock is released, and needed even though setCurrentProgram follows, because
    // that call loads nothing when the slot is already current.
    processor->synthLink.postLinkEvent (LinkEvent::EditBufferReplaced);
    processor->setCurrentProgram (slot);
    processor->hostProgramsChanged();
    fileList->repaint();
    refresh();
}

void Plugin_Bank::setCurrentCancelled()
{
    hideSetCurrent();
}
