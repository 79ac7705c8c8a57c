/*
 * Runs the write dialog, in which slotDisplay holds the bank, program, name and category to be
 * written. A bank button refills programGrid, a grid change moves the display's target through
 * gridChanged, and the rename box sets the name through applyName. writeFromDialog later reads the
 * finished choice from the display, not from the grid or programName. Layout happens in
 * layoutChildren, since resized is empty, so a new size needs another call to it.
 */
#include "library/WriteSnd.h"

#include "core/VorlixAudioProcessor.h"
#include "library/BankComp.h"
#include "library/BankNames.h"
#include "params/ValueFormat.h"

namespace
{
constexpr int writeBanksPerColumn = 16;
constexpr int writeButtonHeight = 18;
constexpr int writeBankButtonWidth = 80;
constexpr int writeSmallButtonWidth = 70;
constexpr int writeUserColumnX = 12, writeFactoryColumnX = 102;
constexpr int writeButtonRowsTop = 20;
constexpr int writeGridX = 202, writeGridY = 14, writeGridWidth = 350;
constexpr int writeGridTopMargin = 20;
constexpr int displayX = 582, displayY = 14;
constexpr int cancelAboveGridEnd = 30, writeAboveGridEnd = 2;
constexpr int renameBoxBelowDisplayTop = 10;
constexpr juce::uint32 writeBackgroundColour = 0xff141414;
constexpr int bankButtonId = 0;
} // namespace

WriteSnd::WriteSnd (VorlixAudioProcessor* p, int bank, int program, const juce::String& name, int category)
    : processor (p)
{
    // The bank buttons share one id, so a button's index in this array is its bank number and the
    // order must stay.
    for (int b = 0; b < numBanks; ++b)
    {
        auto* button = bankButtons.add (new StsBut (bankShortName (b), bankButtonId));
        addAndMakeVisible (button);
        button->addListener (this);
    }
    // Both carry the same id, so whoever listens has to tell them apart by pointer.
    writeButton = std::make_unique<StsBut> ("WRITE", writeButtonId);
    cancelButton = std::make_unique<StsBut> ("CANCEL", writeButtonId);
    addAndMakeVisible (writeButton.get());
    addAndMakeVisible (cancelButton.get());

    programGrid = std::make_unique<StsGrid> (processor);
    addAndMakeVisible (programGrid.get());
    programGrid->addListener (this);
    configureProgramGrid (*programGrid);
    programGrid->fillRows (StsGrid::bankMode, bank);

    // The flags are the target slot's, read as the dialog opens.
    jassert (processor != nullptr);
    {
        auto& link = processor->synthLink;
        const auto store = link.lockStore();
        // A bank without a holder leaves both flag texts empty. The block releases the store lock
        // before the display is built.
        if (const auto* holder = store->bankHolders[bank])
        {
            arpText = holder->getArpTag (program);
            unisonText = holder->getUnisonTag (program);
        }
    }
    slotDisplay = std::make_unique<LCD_Comp> (*processor, LCD_Comp::writeDialogMode);
    addAndMakeVisible (slotDisplay.get());
    slotDisplay->showProgram (bank, program, category, name, categoryName (category), arpText, unisonText);

    setBufferedToImage (true);
}

WriteSnd::~WriteSnd() = default;

// Integer division drops the partial row: a height of 500 gives 480 / 46 = 10 rows, so 460 pixels.
// A dialog too low for one row gives 0, never a negative height.
int WriteSnd::gridHeightFor (int dialogHeight)
{
    return juce::jmax (0, (dialogHeight - writeGridTopMargin) / rowHeight) * rowHeight;
}

void WriteSnd::layoutChildren (int, int y, int width, int height)
{
    for (int i = 0; i < writeBanksPerColumn; ++i)
    {
        // Row i holds bank i on the left and bank 16 + i on the right, which relies on all 32
        // buttons existing.
        const auto rowY = bankButtonY (writeButtonRowsTop, i, height);
        bankButtons[i]->setButtonBounds (writeUserColumnX, rowY, writeBankButtonWidth, writeButtonHeight, true);
        bankButtons[writeBanksPerColumn + i]->setButtonBounds (writeFactoryColumnX, rowY, writeBankButtonWidth,
                                                               writeButtonHeight, true);
    }
    const auto gridHeight = gridHeightFor (height);
    programGrid->setBounds (writeGridX, writeGridY, writeGridWidth, gridHeight);
    programGrid->setFirstVisibleRow (programGrid->scrollPosition);
    programGrid->setVisible (true);

    slotDisplay->setZoomedBounds (displayX, displayY, 1.0f);
    slotDisplay->setVisible (true);
    // Both buttons hang on the grid's height: with 460 pixels CANCEL sits at y 430 and WRITE at
    // 458.
    cancelButton->setButtonBounds (displayX, gridHeight - cancelAboveGridEnd, writeSmallButtonWidth, writeButtonHeight,
                                   true);
    writeButton->setButtonBounds (displayX, gridHeight - writeAboveGridEnd, writeSmallButtonWidth, writeButtonHeight,
                                  true);
    if (renameBox != nullptr)
        renameBox->setTopLeftPosition (slotDisplay->getX(), slotDisplay->getY() + renameBoxBelowDisplayTop);

    setBounds (0, y, width, height);
}

void WriteSnd::showBank (int bank, int program)
{
    showBankInGrid (*programGrid, bank, program);
}

void WriteSnd::stsbutClicked (StsBut* button, int)
{
    // A bank button by itself changes just the grid's list; the display's target moves when the
    // grid reports a change.
    if (const auto bank = bankButtons.indexOf (button); bank >= 0)
    {
        programGrid->fillRows (StsGrid::bankMode, bank);
        return;
    }
    if (renameBox == nullptr)
        return; // WRITE and CANCEL are the editor's
    if (button == renameBox->cancelButton.get())
    {
        closeRenameBox();
    }
    else if (button == renameBox->okButton.get())
    {
        // The name has to be read before the box closes, because closeRenameBox empties renameBox.
        applyName (renameBox->nameEditor->getText());
        closeRenameBox();
    }
}

// Needs an open box, as the pointer is used unchecked. Ownership moves from renameBox to
// closedBoxes, so a new box can be opened before the old one is deleted.
void WriteSnd::closeRenameBox()
{
    auto* box = renameBox.release();
    renameOpen = false;
    box->setVisible (false);
    removeChildComponent (box);
    closedBoxes.add (box);
    // If the dialog is deleted first, self is null and closedBoxes has already freed the box along
    // with it.
    juce::MessageManager::callAsync (
        [self = juce::Component::SafePointer<WriteSnd> (this)]
        {
            if (self != nullptr)
                self->closedBoxes.clear();
        });
}

void WriteSnd::gridChanged (StsGrid* grid)
{
    if (grid == programGrid.get())
        slotDisplay->showSlot (grid->selectedBank, grid->selectedProgram);
}

void WriteSnd::openRenameBox (const juce::String& name)
{
    if (renameOpen)
        return;
    // Cut before trimming, so leading spaces use up part of the 16: three spaces and 16 letters
    // leave 13 letters in the box.
    programName = name.substring (0, RenameCnt::maxNameLength);
    renameBox = std::make_unique<RenameCnt> (slotDisplay->getX(), slotDisplay->getY() + renameBoxBelowDisplayTop,
                                             slotDisplay->getWidth(), programName.trim());
    addAndMakeVisible (renameBox.get());
    renameBox->toFront (false);
    // Sends the box's OK and cancel clicks to stsbutClicked, which compares the pointers.
    renameBox->okButton->addListener (this);
    renameBox->cancelButton->addListener (this);
    renameOpen = true;
}

// "Bass" becomes "Bass" and 12 spaces in programName, while the display gets the four letters
// alone.
void WriteSnd::applyName (const juce::String& text)
{
    programName = text.substring (0, RenameCnt::maxNameLength).paddedRight (' ', RenameCnt::maxNameLength);
    slotDisplay->showName (text);
}

// showProgram takes the whole description at once, so the display's own slot and name are handed
// back to it, together with the flags read in the constructor.
void WriteSnd::setCategory (int category)
{
    slotDisplay->showProgram (slotDisplay->getBank(), slotDisplay->getProgram(), category, slotDisplay->getName(),
                              categoryName (category), arpText, unisonText);
}

void WriteSnd::paint (juce::Graphics& g)
{
    g.fillAll (juce::Colour (writeBackgroundColour));
}

juce::String writtenNotSentText()
{
    return juce::String (MidiCntrState::DumpSend::noOutputText) + ": program stored here only, nothing sent";
}

juce::String writeFromDialog (const WriteSnd& dialog, MidiCntrState& link)
{
    const auto& display = *dialog.slotDisplay;
    const auto result = link.writeProgram (display.getBank(), display.getProgram(), display.getName(),
                                           (juce::uint8)display.getCategory());
    // Checked before the send result, so that a missing slot is not reported as a program stored
    // without output.
    if (!result.stored)
        return "Nothing written: no such program slot";
    if (!result.send.wasQueued())
        return writtenNotSentText();
    return {};
}
