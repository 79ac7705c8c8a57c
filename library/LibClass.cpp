/*
 * Runs the library panel: a list of records, a column of buttons, a category chooser and one popup
 * reused for each question and notice. A button acts at once or opens the popup with a message id,
 * and the textMsg callbacks carry the operation on from that id. Loaded programs are staged in the
 * list first, then committed as an append or a replacement. Count events from the list start a
 * timer whose callback hands the library's bytes to the background writer; the result, and records
 * merged from another instance, come back to the panel. Dialogs and menus can outlast the panel,
 * so code after them checks a SafePointer first.
 */
#include "library/LibClass.h"

#include "controls/MenuRunner.h"
#include "core/BankName.h"
#include "core/VorlixAudioProcessor.h"
#include "library/FileMan.h"
#include "params/ValueFormat.h"

namespace
{
constexpr int panelWidth = 500, panelHeight = 600;
constexpr int listColumns[] = {50, 180, 0, 0};
constexpr int chooserX = 400, chooserY = 140;
constexpr int captionX = 400, captionY = 16, captionWidth = 200, captionHeight = 20;
constexpr float captionFontHeight = 16.0f, hintFontHeight = 15.0f;
constexpr int hintWidth = 400, hintHeight = 24, hintX = 400, hintBottomGap = 30;
constexpr juce::uint32 hintColour = 0xffcebdbd;
constexpr juce::uint32 barColour = 0xff0a0a0a;
constexpr int barY = 4, barHeight = 2;
constexpr int buttonWidth = 100, buttonHeight = 34, buttonRightGap = 120;
constexpr int libNumBanks = 32, libBanksPerHalf = 16, programsPerBank = 16;
constexpr int parkedX = -100, parkedY = -100, parkedSize = 50;
constexpr const char* untitled = "Untitled";

struct ButtonSpec
{
    const char* caption;
    int id;
    const char* hint;
};
const ButtonSpec buttonSpecs[] = {
    {"LOAD", LibClass::loadId, "Load Library or Bank Files"},
    {"SAVE", LibClass::saveId, "Save Library File"},
    {"CLEAR ALL", LibClass::clearId, "Remove all items from Library"},
    {"RENAME", LibClass::renameId, "Rename selected program in the Library"},
    {"DELETE", LibClass::deleteId, "Delete selected program from the Library"},
    {"ADD CURRENT", LibClass::addId, "Add the current program to the Library"},
    {"DONE", LibClass::doneId, ""},
};
// Positions in buttons, which the constructor fills in the order of buttonSpecs: both lists must
// change together. DONE has to stay last, since a double click in the list presses
// buttons.getLast().
enum ButtonIndex
{
    loadButton,
    saveButton,
    clearButton,
    renameButton,
    deleteButton,
    addButton,
    doneButtonIndex
};

void setShown (juce::Component& c, bool shown)
{
    if (c.isVisible() != shown)
        c.setVisible (shown);
}
} // namespace

LibClass::LibClass (VorlixAudioProcessor* p) : processor (p)
{
    libraryList = std::make_unique<StsFile>();
    addChildComponent (*libraryList);
    libraryList->addListener (this);
    libraryList->setColumns (juce::Array<int> (listColumns, (int)std::size (listColumns)));
    libraryList->setRowStyle();
    libraryList->setColours();
    libraryList->setVisible (true);
    libraryList->backgroundColour = panelColour;

    categoryCaption = std::make_unique<SimpleLabel> (captionFontHeight, panelColour, juce::Font::bold,
                                                     juce::Justification::centredLeft);
    addChildComponent (*categoryCaption);

    for (const auto& spec : buttonSpecs)
    {
        auto* button = new LibBut (spec.caption, spec.id, 12.0f);
        addChildComponent (button);
        button->hintText = spec.hint;
        buttons.add (button);
    }
    for (auto* button : buttons)
    {
        button->setVisible (true);
        button->addListener (this);
    }

    // setSize calls resized() at once, and that places the list and indexes all seven buttons, so
    // these must exist by now. The chooser and its caption are not touched there and can follow
    // later.
    setSize (panelWidth, panelHeight);
    refresh();

    categoryChooser = std::make_unique<CatContainer>();
    addChildComponent (*categoryChooser);
    categoryChooser->addListener (this);
    categoryChooser->placeButtons();
    categoryChooser->setBounds (chooserX, chooserY, CatContainer::containerWidth, CatContainer::containerHeight);

    categoryCaption->setBounds (captionX, captionY, captionWidth, captionHeight);
    categoryCaption->setVisible (true);
    categoryChooser->setVisible (true);

    hintLabel.setFont (juce::Font (hintFontHeight, juce::Font::plain));
    hintLabel.setJustificationType (juce::Justification::centredLeft);
    hintLabel.setEditable (false);
    hintLabel.setColour (juce::Label::textColourId, juce::Colour (hintColour));
    hintLabel.setSize (hintWidth, hintHeight);
    addAndMakeVisible (hintLabel);
}

LibClass::~LibClass()
{
    // No timed write may start once the final one below has been made from the list, which is
    // still alive at this point.
    stopTimer();
    // Bounded: a library another instance holds is kept for the next write.
    const auto why = DefaultLibraryFile::describe (
        defaultLibraryWriter.saveNow (libraryList->buildLibraryFile(), nullptr, lastLibraryChange));
    // The panel is going, so no popup can show the text. It is kept aside, and loadDefaultLibrary
    // shows it the next time a panel opens.
    if (why.isNotEmpty())
        DefaultLibraryFile::tellAtNextOpening (why);
    buttons.clear();
    questionPopup.reset();
    categoryChooser.reset();
    categoryCaption.reset();
    libraryList.reset();
}

void LibClass::ShowWatcher::componentVisibilityChanged()
{
    // Called as the panel comes into view or goes.
    if (panel.isShowing())
        panel.takeOtherInstancesRecords();
}

void LibClass::takeOtherInstancesRecords()
{
    // Before the default library was read the list does not stand for it yet, so there is nothing
    // to compare with the records of other instances.
    if (!defaultLibraryLoaded)
        return;
    if (const auto library = defaultLibraryWriter.takeNewRecords (libraryList->buildLibraryFile()))
    {
        // A block of no bytes is replaced by the image of an empty library file before it is
        // loaded. The rows are then rebuilt in the current filter mode, so a category view stays a
        // category view.
        libraryList->loadLibraryData (library->isEmpty() ? StsFile::emptyLibraryFile() : *library);
        libraryList->rebuildRows (libraryList->filterMode);
        refresh();
    }
}

void LibClass::loadDefaultLibrary()
{
    defaultLibraryLoaded = true;
    // A file not taken stays as it is until the library changes; then it
    // is kept aside (DefaultLibraryFile).
    juce::String why;
    if (const auto bytes = defaultLibrary.read())
    {
        const auto outcome = libraryList->loadLibraryData (*bytes);
        // The bytes passed are built from the list after the load, not those read from the file,
        // so they describe what the panel really holds, also when the load was refused.
        defaultLibrary.accepted (outcome.wasDone(), libraryList->buildLibraryFile());
        why = outcome.message;
    }
    else if (defaultLibrary.unreadable())
    {
        why = "Cannot read it";
    }
    libraryList->rebuildRows (0);
    // One popup shows one text, so the most pressing comes first: a failed load, then a library
    // taken from a backup, then a notice left by an earlier close. That last one is taken only
    // when its turn comes, so it is not used up while another text is shown.
    if (why.isNotEmpty())
        showNotice ("Default library not loaded: " + why);
    else if (defaultLibrary.takenFromBackup != juce::File())
        showNotice ("Default library taken from " + defaultLibrary.takenFromBackup.getFileName());
    else if (const auto earlier = DefaultLibraryFile::takeNoticeForNextOpening(); earlier.isNotEmpty())
        showNotice (earlier);
    // Put back at once where it came from a backup.
    scheduleDefaultLibrarySave();
}

DefaultLibraryFile::Saved LibClass::saveDefaultLibrary()
{
    // This write covers whatever change the timer was waiting to save. It is made on the calling
    // thread, and its result is returned as well as shown.
    stopTimer();
    lastDefaultLibrarySave = juce::Time::getMillisecondCounter();
    auto bytes = libraryList->buildLibraryFile();
    std::optional<juce::MemoryBlock> merged;
    // bytes stays unchanged through the call because takeMergedLibrary needs it as the state both
    // sides started from. Loading the merged records rebuilds the rows and so schedules one more
    // write.
    const auto result = defaultLibraryWriter.saveNow (bytes, &merged, lastLibraryChange);
    tellDefaultLibrarySave (result);
    if (merged)
        takeMergedLibrary (bytes, *merged);
    return result;
}

void LibClass::tellDefaultLibrarySave (DefaultLibraryFile::Saved result)
{
    const auto why = DefaultLibraryFile::describe (result);
    if (why.isEmpty())
        return;
    // On the editor's status line too: DONE only hides this window.
    if (processor != nullptr)
        processor->synthLink.addNotice (why);
    // A question waiting for its answer is not covered; the next failing
    // write, or the close, tells it.
    if (questionPopup == nullptr || !questionPopup->isVisible())
        showNotice (why);
}

void LibClass::takeMergedLibrary (const juce::MemoryBlock& submitted, const juce::MemoryBlock& merged)
{
    // The other instance's records join what this library holds now (it
    // may have changed since the bytes were handed over).
    const auto now = libraryList->buildLibraryFile();
    // A three-way merge: submitted is the common base, now holds what this panel did since, merged
    // what the writer came back with. If A and B were submitted, C was added here meanwhile and
    // merged brings D, both C and D count as additions to the base.
    const auto library = DefaultLibraryFile::mergeLibraries (submitted, now, merged);
    // The sizes are compared first, since memcmp reads now.getSize() bytes from both blocks, and
    // two empty blocks are equal without it. Returning here matters to the user: a reload rebuilds
    // the rows and would clear the selection for nothing.
    if (library.getSize() == now.getSize() &&
        (now.isEmpty() || std::memcmp (library.getData(), now.getData(), now.getSize()) == 0))
        return;
    libraryList->loadLibraryData (library.isEmpty() ? StsFile::emptyLibraryFile() : library);
    libraryList->rebuildRows (libraryList->filterMode);
    refresh();
}

void LibClass::scheduleDefaultLibrarySave()
{
    // When the change was made, for the merge with another instance's.
    lastLibraryChange = defaultLibrary.stampNow();
    // A timer already running is left alone, so a stream of changes cannot push the write further
    // and further back. The bytes are built when it fires, and with them go all changes made until
    // then, under the latest stamp.
    if (isTimerRunning())
        return;
    // The unsigned difference stays right when the millisecond counter wraps. Were saveIntervalMs
    // 5000 and the last write 1200 ms ago, the timer would run 3800 ms; after 5000 ms or more it
    // runs 1 ms, so that even then the write is not made inside the caller's own change.
    const auto sinceLast = juce::Time::getMillisecondCounter() - lastDefaultLibrarySave;
    startTimer (sinceLast >= (juce::uint32)saveIntervalMs ? 1 : saveIntervalMs - (int)sinceLast);
}

void LibClass::timerCallback()
{
    // Only the bytes are made here; the file is replaced off this thread.
    stopTimer();
    // Stamped at the handover, not when the file is finished: the spacing of writes is counted
    // from here.
    lastDefaultLibrarySave = juce::Time::getMillisecondCounter();
    defaultLibraryWriter.submit (
        libraryList->buildLibraryFile(),
        [self = juce::Component::SafePointer<LibClass> (this)] (
            DefaultLibraryFile::Saved result, juce::MemoryBlock submitted, std::optional<juce::MemoryBlock> merged)
        {
            // The panel may have been deleted while the file was being written; its result is then
            // dropped. Otherwise submitted comes back with the result to serve as the base of the
            // merge.
            if (self == nullptr)
                return;
            self->tellDefaultLibrarySave (result);
            if (merged)
                self->takeMergedLibrary (submitted, *merged);
        },
        lastLibraryChange);
}

//==============================================================================
void LibClass::paint (juce::Graphics& g)
{
    g.fillAll (juce::Colour (panelColour));
    g.setColour (juce::Colour (barColour));
    g.fillRect (0, barY, getWidth(), barHeight);
}

void LibClass::resized()
{
    const auto w = getWidth(), h = getHeight();
    libraryList->setListBounds (visibleListRows * libraryList->rowHeight);

    const auto x = w - buttonRightGap;
    // LOAD, SAVE and CLEAR ALL hang from the top edge, the other four from the bottom. In a panel
    // 600 high ADD CURRENT is at 390, DELETE at 430, RENAME at 470 and DONE at 560. Hidden buttons
    // are placed too, so refresh() only has to show them.
    const std::pair<int, int> places[] = {{loadButton, 10},         {saveButton, 50},        {clearButton, 90},
                                          {addButton, h - 210},     {deleteButton, h - 170}, {renameButton, h - 130},
                                          {doneButtonIndex, h - 40}};
    for (const auto& [index, y] : places)
    {
        buttons[index]->setBounds (x, y, buttonWidth, buttonHeight);
        buttons[index]->repaint();
    }
    refresh();
    hintLabel.setBounds (hintX, h - hintBottomGap, hintWidth, hintHeight);
    // A hidden popup stays parked outside the panel; openPopup gives it the current bounds when it
    // is next needed.
    if (questionPopup != nullptr && questionPopup->isVisible())
        questionPopup->setBounds (getLocalBounds());
}

void LibClass::refresh()
{
    // The list reports to this panel from early in the constructor, when the buttons may not all
    // exist; indexing them would then run past the end. Visibility is worked out from the list's
    // state each time, so extra calls do no harm.
    if (buttons.size() != (int)std::size (buttonSpecs))
        return;
    const auto hasRows = libraryList->rowCount > 0;
    const auto selected = recordSelected();
    setShown (*buttons[saveButton], hasRows);
    setShown (*buttons[clearButton], hasRows);
    setShown (*buttons[renameButton], selected);
    setShown (*buttons[deleteButton], selected);
}

bool LibClass::recordSelected() const
{
    // selectedRecord is an index into the records, not the visible rows. Both tests are needed: a
    // category without rows has no selection to act on, and an index left from a longer list must
    // not reach recordAt.
    return libraryList->rowCount > 0 &&
           juce::isPositiveAndBelow (libraryList->selectedRecord, libraryList->recordCount());
}

//==============================================================================
void LibClass::libButEntered (LibBut* button, int)
{
    hintLabel.setText (button->hintText, juce::dontSendNotification);
}

void LibClass::libButExited (LibBut*, int)
{
    hintLabel.setText ({}, juce::dontSendNotification);
}

void LibClass::libButClicked (LibBut* button, int buttonId)
{
    // Only the panel's own buttons are acted on: the ids have a meaning only for them.
    if (!buttons.contains (button))
        return;
    switch (buttonId)
    {
    case loadId:
        showLoadMenu();
        break;
    case saveId:
    {
        const juce::Component::SafePointer<LibClass> self (this);
        const auto outcome = libraryList->saveLibraryAs();
        if (self == nullptr)
            return;
        // A dismissed dialog needs no message; a refused or failed save does, as the user believes
        // the library is on disk otherwise.
        if (outcome.kind == FileOutcome::Kind::failed || outcome.kind == FileOutcome::Kind::refused)
            showNotice (outcome.message);
        refresh();
        break;
    }
    case clearId:
        // YES saves and then clears, NO clears without saving, CANCEL leaves the library as it is.
        // The answers arrive in textMsgOk, textMsgNo and textMsgCancel.
        askQuestion ("Save Current Library?", "CANCEL", "YES", "NO", clearQuestion, clearArg);
        refresh();
        break;
    case renameId:
        renameSelected();
        break;
    case deleteId:
        deleteSelected();
        break;
    case addId:
        addCurrentProgram();
        break;
    default:
        break; // DONE: the window closes on it
    }
}

//==============================================================================
void LibClass::openPopup (bool withTextField)
{
    // Made on first use and then kept, so the panel is added as its listener just once. Later
    // openings only change its content and bounds.
    if (questionPopup == nullptr)
    {
        questionPopup = std::make_unique<TextInputCont>();
        addChildComponent (*questionPopup);
        questionPopup->addListener (this);
    }
    questionPopup->textField.setVisible (withTextField);
    questionPopup->setBounds (getLocalBounds());
    questionPopup->setVisible (true);
    questionPopup->toFront (false);
}

void LibClass::askQuestion (const juce::String& question, const juce::String& cancelCaption,
                            const juce::String& okCaption, const juce::String& noCaption, int messageId, int arg)
{
    // There is one popup, so a new question takes the place of an open one, whose id and arg are
    // overwritten and can no longer be answered.
    openPopup (false);
    questionPopup->setContent (question.trimEnd(), {}, cancelCaption, okCaption, noCaption, TextInputCont::noCategory,
                               messageId, arg);
}

void LibClass::askText (const juce::String& title, const juce::String& text, int category,
                        const juce::String& cancelCaption, const juce::String& okCaption, int messageId)
{
    openPopup (true);
    questionPopup->setContent (title, text, cancelCaption, okCaption, {}, category, messageId, 0);
}

void LibClass::showNotice (const juce::String& text)
{
    // textMsgOk has no branch for noticeQuestion: OK does nothing beyond hiding the popup.
    askQuestion (text, {}, {}, "OK", noticeQuestion, 0);
}

void LibClass::hidePopup()
{
    if (questionPopup == nullptr)
        return;
    questionPopup->setVisible (false);
    questionPopup->setBounds (parkedX, parkedY, parkedSize, parkedSize);
}

//==============================================================================
void LibClass::showLoadMenu()
{
    juce::PopupMenu menu;
    menu.addItem (libraryFileItem, "From Library File");
    menu.addItem (bankFileItem, "From Program Bank File");
    for (int bank = 0; bank < libNumBanks; ++bank)
    {
        // True for bank 0 and bank 16, which puts a separator before each half of the 32 banks.
        if (bank % libBanksPerHalf == 0)
            menu.addSeparator();
        menu.addItem (firstBankItem + bank, "Load From " + bankName (bank, true, false));
    }
    menu.addSeparator();
    menu.addItem (presetBankItem, "Import from FX Preset Bank");

    const juce::Component::SafePointer<LibClass> self (this);
    const auto item = MenuRunner::showAttachedTo (menu, buttons[loadButton]);
    // The menu may have run while the panel was deleted, so self is tested before any member is
    // used. Item 0 is a menu dismissed without a choice.
    if (self == nullptr || item == 0)
        return;

    // The inverse of the ids given above: firstBankItem + 17 stages bank 17. The fixed items must
    // keep their ids outside this range of 32.
    if (item >= firstBankItem && item < firstBankItem + libNumBanks)
    {
        if (processor != nullptr)
            libraryList->stageBank (processor->synthLink, item - firstBankItem, programsPerBank);
        offerStaged();
    }
    else if (item == libraryFileItem)
    {
        // A false result can mean a cancel, a refusal or a deleted panel. Only the last must leave
        // at once, as refresh() below uses members; a true result is returned only while the panel
        // lives.
        if (browseAndLoadLibrary())
            offerStaged();
        else if (self == nullptr)
            return;
    }
    else if (item == bankFileItem)
    {
        const auto outcome = libraryList->browseAndStageBankFile();
        if (self == nullptr)
            return;
        if (outcome.wasDone())
            offerStaged();
        else if (outcome.kind != FileOutcome::Kind::cancelled)
            showNotice (outcome.message);
    }
    else if (item == presetBankItem)
    {
        importPresetBank();
    }
    refresh();
}

bool LibClass::browseAndLoadLibrary()
{
    const juce::Component::SafePointer<LibClass> self (this);
    FileMan files;
    const auto chosen = files.browseForFile (FileMan::openMode, FileMan::libraryOrBankFileKind, {});
    if (self == nullptr)
        return false;
    if (!chosen)
    {
        // Without a file nothing may stay staged from an earlier load.
        libraryList->stagingBlock.reset();
        return false;
    }
    const auto outcome = libraryList->loadLibraryFile (files.chosenFile.getFullPathName());
    if (!outcome.wasDone())
    {
        showNotice (outcome.message);
        return false;
    }
    return true;
}

void LibClass::importPresetBank()
{
    juce::MemoryBlock block;
    if (processor != nullptr)
    {
        auto& link = processor->synthLink;
        // Held while all 128 host programs are copied, so they belong to one state of the store.
        // The lock ends with this block, before the records are staged and a question is opened.
        const auto store = link.lockStore();
        for (int n = 0; n < VorlixAudioProcessor::numHostPrograms; ++n)
            block.append (store->hostPrograms->readSlot (n).getData(), (size_t)StsFile::recordSize);
    }
    libraryList->stageRecords (block, 0);
    offerStaged();
}

void LibClass::offerStaged()
{
    // With no records there is nothing to append to or lose, so the staged ones are taken in
    // without a question.
    if (libraryList->recordCount() < 1)
    {
        libraryList->commitStaged (false);
        refresh();
        return;
    }
    askQuestion ("Append Programs?", "CANCEL", "YES", "NO", appendQuestion, appendArg);
}

//==============================================================================
void LibClass::textMsgOk (int messageId, int arg)
{
    if (messageId == addQuestion)
    {
        // Text and category are copied out before the popup is hidden, because storeCurrentProgram
        // may reopen the same popup for a notice.
        const auto name = questionPopup->textField.getText();
        const auto category = questionPopup->category;
        hidePopup();
        storeCurrentProgram (name, category);
        return;
    }

    // Hidden before the action, not after: the steps below may open the popup again with a notice,
    // which a later hide would take away.
    hidePopup();
    if (messageId == appendQuestion && arg == appendArg)
    {
        libraryList->commitStaged (true);
        refresh();
    }
    else if (messageId == appendQuestion && arg == saveBeforeReplaceArg)
    {
        saveThenReplace (false);
    }
    else if (messageId == clearQuestion && arg == clearArg)
    {
        saveThenReplace (true);
    }
    else if (messageId == deleteQuestion)
    {
        // Found again by its bytes if the list was reloaded while the question was open; a
        // negative index means the record is gone, and nothing is removed.
        const auto record = pendingRecordIndex();
        if (record >= 0)
        {
            libraryList->removeRecord (record);
            libraryList->rebuildRows (libraryList->filterMode);
        }
        refresh();
    }
    else if (messageId == renameQuestion)
    {
        applyRename();
    }
}

void LibClass::textMsgNo (int messageId, int arg)
{
    hidePopup();
    // NO to appending means replacing, which loses the current records, so a second question
    // offers to save them. Its YES goes to saveThenReplace, its NO commits at once. The same
    // message id serves both steps, and arg tells them apart.
    if (messageId == appendQuestion && arg == appendArg)
    {
        askQuestion ("Save the Current Library?", "CANCEL", "YES", "NO", appendQuestion, saveBeforeReplaceArg);
    }
    else if (messageId == appendQuestion && arg == saveBeforeReplaceArg)
    {
        libraryList->commitStaged (false);
        refresh();
    }
    else if (messageId == clearQuestion && arg == clearArg)
    {
        libraryList->clearLibrary();
        refresh();
    }
}

void LibClass::textMsgCancel (int, int)
{
    // The pending operation ends here, without its commit, clear, rename or delete.
    hidePopup();
}

void LibClass::saveThenReplace (bool clear)
{
    const juce::Component::SafePointer<LibClass> self (this);
    const auto outcome = libraryList->saveLibraryAs();
    if (self == nullptr)
        return;
    refresh();
    // Records are given up only after a completed save. Cancelling the dialog counts as not saved,
    // although it is no error, and the notice says that the library was left alone.
    if (!outcome.wasDone())
    {
        const auto why =
            outcome.kind == FileOutcome::Kind::cancelled ? juce::String ("The library was not saved") : outcome.message;
        showNotice (why + (clear ? ": nothing was cleared." : ": nothing was replaced."));
        return;
    }
    if (clear)
        libraryList->clearLibrary();
    else
        libraryList->commitStaged (false);
    refresh();
}

//==============================================================================
void LibClass::stsFileEvent (int code, int)
{
    // Every change to the records rebuilds the rows and recounts; a recount
    // without a change writes nothing (the bytes are compared).
    if (code == StsFile::countsEvent)
        scheduleDefaultLibrarySave();
    // The list can send counts before the constructor has made the chooser. A category without
    // records shows a blank instead of 0, while the size on the "all" button counts every record,
    // whatever the filter hides.
    if (code == StsFile::countsEvent && categoryChooser != nullptr)
    {
        for (int c = 0; c < CatContainer::numCategories; ++c)
        {
            const auto count = libraryList->categoryCounters[(size_t)c];
            categoryChooser->labels[c]->text = count > 0 ? juce::String (count) : juce::String();
            categoryChooser->labels[c]->repaint();
        }
        auto* all = categoryChooser->labels[CatContainer::allButton];
        all->text = "Size: " + juce::String (libraryList->recordCount());
        all->repaint();
    }
    refresh();
    // A rebuild clears the selection, so only a row selection applies a record.
    if (code == StsFile::rowSelectedEvent)
        applySelected();
}

void LibClass::stsFileDoubleClicked (int, int)
{
    // As a click of DONE: the window closes.
    buttons.getLast()->performClick();
}

void LibClass::applySelected()
{
    if (!recordSelected() || processor == nullptr)
        return;
    // The record stays the edit buffer without an output; the refused send
    // is said on the editor's status line, as SEND says it.
    const auto send = processor->loadProgramIntoEditBuffer (libraryList->recordAt (libraryList->selectedRecord));
    if (send.status == MidiCntrState::DumpSend::Status::noOutput)
        processor->synthLink.addNotice (MidiCntrState::DumpSend::noOutputText);
    refresh();
}

void LibClass::categorySelected (int index)
{
    // rebuildRows (0) lists all records, rebuildRows (1) those of chosenCategory. Choosing all
    // leaves chosenCategory as it was, so a click on the panel's background returns to the
    // category last chosen. Any other index is ignored.
    if (index == CatContainer::allButton)
    {
        categoryCaption->text = {};
        categoryCaption->repaint();
        libraryList->rebuildRows (0);
    }
    else if (juce::isPositiveAndBelow (index, CatContainer::numCategories))
    {
        categoryCaption->text = categoryName (index);
        categoryCaption->repaint();
        libraryList->chosenCategory = index;
        libraryList->rebuildRows (1);
    }
}

void LibClass::mouseDown (const juce::MouseEvent&)
{
    categorySelected (libraryList->chosenCategory);
}

//==============================================================================
void LibClass::addCurrentProgram()
{
    juce::String name;
    int category = 0;
    juce::MemoryBlock image;
    if (processor != nullptr)
    {
        auto& link = processor->synthLink;
        // Name, category and image are read under one lock so that they describe the same program.
        // The lock is released before the popup opens.
        const auto store = link.lockStore();
        name = store->hostPrograms->getEditBufferName();
        category = store->hostPrograms->getEditBufferCategory();
        image = store->hostPrograms->copyEditBuffer();
    }
    if (const auto existing = libraryList->indexOfRecord (image); existing >= 0)
    {
        // Only selected, shown by all rows where the category hides it; not
        // reported, so nothing is loaded.
        if (!libraryList->markRecord (existing))
        {
            categorySelected (CatContainer::allButton);
            libraryList->markRecord (existing);
        }
        refresh();
        askQuestion (name.trimEnd() + " Program already exists in the library.", {}, {}, "OK", noticeQuestion, 0);
        return;
    }
    askText ("Program name:", name.trimEnd(), category, "CANCEL", "OK", addQuestion);
}

void LibClass::storeCurrentProgram (const juce::String& name, int category)
{
    juce::MemoryBlock image;
    if (processor != nullptr)
    {
        // The edit buffer is copied afresh on OK, so changes made to the program while the
        // question was open are stored too.
        auto& link = processor->synthLink;
        const auto store = link.lockStore();
        image = store->hostPrograms->copyEditBuffer();
    }
    // Without a processor the image is still empty. This test also guards the write at
    // categoryOffset below, which needs a full record.
    if (image.getSize() != (size_t)StsFile::recordSize)
        return;
    static_cast<juce::uint8*> (image.getData())[ProgramImage::categoryOffset] = (juce::uint8) (category & 0xff);
    const auto stored = name.isEmpty() ? juce::String (untitled) : name;
    // Under the chosen name and category it may equal a record after all:
    // then that record is shown selected, and nothing replaces the current
    // program.
    if (!libraryList->addProgram (stored, image))
        showNotice (stored.trimEnd() + " Program already exists in the library.");
    refresh();
}

void LibClass::notePendingRecord()
{
    // The index alone would not do: the records can be reloaded while the question is open, and
    // the index could then mean another program. The bytes identify the record the user was asked
    // about.
    pendingRecord = libraryList->selectedRecord;
    pendingRecordBytes = libraryList->recordAt (pendingRecord);
}

int LibClass::pendingRecordIndex() const
{
    // The noted index is tried first and holds when nothing moved. If two records were put in
    // front of a record noted at 7, the bytes at 7 differ and the search finds it at 9; a negative
    // result means it is no longer there.
    if (juce::isPositiveAndBelow (pendingRecord, libraryList->recordCount()) &&
        libraryList->recordAt (pendingRecord) == pendingRecordBytes)
        return pendingRecord;
    // The list was read again while the question was open (another
    // instance's records joined it): the same record, wherever it is now.
    return libraryList->indexOfRecord (pendingRecordBytes);
}

void LibClass::renameSelected()
{
    if (!recordSelected())
        return;
    notePendingRecord();
    const auto name = libraryList->recordName (pendingRecord);
    askText ("Rename " + name.trimEnd() + ":", name, libraryList->recordCategory (pendingRecord), "CANCEL", "OK",
             renameQuestion);
}

void LibClass::applyRename()
{
    const auto text = questionPopup->textField.getText();
    // An empty name is not accepted: the record keeps its old name and its old category.
    if (text.isEmpty())
    {
        refresh();
        return;
    }
    // Worked out once, before the two changes: after the new name is set, the record no longer
    // equals pendingRecordBytes and could not be found again.
    const auto record = pendingRecordIndex();
    if (record >= 0)
    {
        libraryList->setRecordName (record, text);
        libraryList->setRecordCategory (record, questionPopup->category & 0xff);
    }
    // The record may have moved to another category, so the rows are filtered anew. This shows
    // chosenCategory even if all records were listed before.
    categorySelected (libraryList->chosenCategory);
    libraryList->repaint();
    refresh();
}

void LibClass::deleteSelected()
{
    if (!recordSelected())
        return;
    // Only noted and asked about here; the record is removed in textMsgOk, on deleteQuestion.
    notePendingRecord();
    askQuestion ("Delete " + libraryList->recordName (pendingRecord).trimEnd() + " ?", "CANCEL", "OK", {},
                 deleteQuestion, 0);
    refresh();
}
