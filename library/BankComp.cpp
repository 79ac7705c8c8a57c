/*
 * Builds and places the banks panel and turns its clicks into a grid refill or a published code.
 * The constructor creates the children and registers for their events; positions come only from
 * layoutChildren(). A clicked bank or category button is identified by its index in its array, so
 * the order of creation is also the numbering. The grid and button spacing helpers are free
 * functions, so that they work without a panel.
 */
#include "library/BankComp.h"

#include "controls/StsResor.h"
#include "library/BankNames.h"
#include "params/ValueFormat.h"

namespace
{
constexpr int banksPerColumn = 16;
constexpr int bankCompButtonHeight = 18;
constexpr int bankButtonWidth = 80;
constexpr int smallButtonWidth = 70;
constexpr int userColumnX = 12, factoryColumnX = 102;
constexpr int buttonRowsTop = 50;
constexpr int buttonPitch = 28;
// 18 + 2 = 20 pixels, which keeps a gap of two between neighbouring buttons.
constexpr int closestButtonPitch = bankCompButtonHeight + 2;
constexpr int fileX = 202, midiX = 280, presetsX = 358, topButtonsY = 20;
constexpr int switchX = 446, switchY = 26, switchWidth = 100, switchHeight = 15;
constexpr int gridX = 202, gridY = 50, gridWidth = 350;
constexpr int gridTopMargin = 60;
constexpr int categoryColumnsX = 582, categoryColumnPitch = 78, categoryColumns = 4;
// 582 + 3 * 78 + 100 = 916. The last category column starts at 816 and is 70 wide, so 30 pixels
// stay free before OK.
constexpr int okX = categoryColumnsX + 3 * categoryColumnPitch + 100; // right of the last category column
constexpr int okGapBelowGrid = 40;
constexpr int nameImageX = 596, nameImageY = 350;
constexpr juce::uint32 backgroundColour = 0xff141414;
constexpr juce::uint32 nameImageColour = 0xbbffffff; // the picture's opacity
constexpr int scrollStripWidth = 32;
constexpr int buttonId = 0;
constexpr int smallButtonId = 6;
} // namespace

void configureProgramGrid (StsGrid& grid)
{
    juce::Array<int> widths{50, 140, 100, 0};
    grid.setColumnWidths (widths);
    grid.setDefaultMetrics();
    grid.setDefaultColours();
    grid.scrollBarWidth = scrollStripWidth;
}

void showBankInGrid (StsGrid& grid, int bank, int program)
{
    grid.fillRows (StsGrid::bankMode, bank);
    // A program outside the filled list, such as -1, skips the selection and the scrolling and
    // leaves both as fillRows() left them.
    if (juce::isPositiveAndBelow (program, grid.rowCount))
    {
        grid.selectedRow = program;
        grid.selectedBank = grid.rowBank (program);
        grid.selectedProgram = grid.rowProgram (program);
        grid.setFirstVisibleRow (program);
    }
    grid.repaint();
}

int bankButtonY (int top, int row, int areaHeight)
{
    const auto lastRow = banksPerColumn - 1;
    auto pitch = buttonPitch;
    // From top 50 the sixteenth button ends at 50 + 15 * 28 + 18 = 488, so areas at least that
    // high keep the pitch of 28. A height of 400 gives (400 - 50 - 18) / 15 = 22, and the last
    // button ends at 398. Below 368 the pitch stays at its floor of 20, so that buttons do not
    // overlap.
    if (top + lastRow * pitch + bankCompButtonHeight > areaHeight)
        pitch = juce::jmax (closestButtonPitch, (areaHeight - top - bankCompButtonHeight) / lastRow);
    return top + row * pitch;
}

BankComp::BankComp (VorlixAudioProcessor* p) : processor (p)
{
    // Button i must stand for bank i: layoutChildren() splits the array into columns by index, and
    // stsbutClicked() publishes the index as the bank.
    for (int bank = 0; bank < numBanks; ++bank)
        addAndMakeVisible (bankButtons.add (new StsBut (bankShortName (bank), buttonId)));

    fileButton = std::make_unique<StsBut> ("FILE", smallButtonId);
    midiButton = std::make_unique<StsBut> ("MIDI", smallButtonId);
    presetsButton = std::make_unique<StsBut> ("PRESETS", smallButtonId);
    okButton = std::make_unique<StsBut> ("OK", buttonId);
    for (auto* b : {fileButton.get(), midiButton.get(), presetsButton.get(), okButton.get()})
        addAndMakeVisible (b);

    useLoadedDataSwitch = std::make_unique<SwitchLED> ("Use Loaded Data", 10.0f);
    addAndMakeVisible (useLoadedDataSwitch.get());

    programGrid = std::make_unique<StsGrid> (processor);
    addAndMakeVisible (programGrid.get());

    for (int category = 0; category < numCategories; ++category)
        addAndMakeVisible (categoryButtons.add (
            new StsBut (category == 0 ? juce::String ("-----") : categoryName (category), buttonId)));

    for (auto* b : bankButtons)
        b->addListener (this);
    for (auto* b : categoryButtons)
        b->addListener (this);
    for (auto* b : {fileButton.get(), midiButton.get(), presetsButton.get(), okButton.get()})
        b->addListener (this);
    useLoadedDataSwitch->addChangeListener (this);

    configureProgramGrid (*programGrid);
    programGrid->fillRows (StsGrid::bankMode, 0);

    nameImage = StsResor::loadImage ("skin_logo.png");
    // The panel is drawn from a cached image, so paint() runs again only after a repaint has been
    // asked for.
    setBufferedToImage (true);
}

BankComp::~BankComp()
{
    useLoadedDataSwitch->removeChangeListener (this);
}

int BankComp::gridHeightFor (int panelHeight)
{
    // The integer division drops a partial row: a panel of 600 gives 540 / 46 = 11 rows, 506
    // pixels. Panels too low for one row give 0, not a negative height.
    return juce::jmax (0, (panelHeight - gridTopMargin) / rowHeight) * rowHeight;
}

void BankComp::layoutChildren (int, int y, int width, int height)
{
    // One pass places two buttons at the same height: bank i on the left and bank i + 16 on the
    // right.
    for (int i = 0; i < banksPerColumn; ++i)
    {
        const auto rowY = bankButtonY (buttonRowsTop, i, height);
        bankButtons[i]->setButtonBounds (userColumnX, rowY, bankButtonWidth, bankCompButtonHeight, true);
        bankButtons[banksPerColumn + i]->setButtonBounds (factoryColumnX, rowY, bankButtonWidth, bankCompButtonHeight,
                                                          true);
    }
    fileButton->setButtonBounds (fileX, topButtonsY, smallButtonWidth, bankCompButtonHeight, true);
    midiButton->setButtonBounds (midiX, topButtonsY, smallButtonWidth, bankCompButtonHeight, true);
    presetsButton->setButtonBounds (presetsX, topButtonsY, smallButtonWidth, bankCompButtonHeight, true);
    useLoadedDataSwitch->setBounds (switchX, switchY, switchWidth, switchHeight);

    const auto gridHeight = gridHeightFor (height);
    programGrid->setBounds (gridX, gridY, gridWidth, gridHeight);
    // A list scrolled before the grid had its height keeps its last page full.
    programGrid->setFirstVisibleRow (programGrid->scrollPosition);

    // Columns fill from left to right, four to a row. Category 25 lands in column 1 of row 6, at x
    // = 582 + 78 = 660 and y = 50 + 6 * 28 = 218.
    for (int k = 0; k < numCategories; ++k)
        categoryButtons[k]->setButtonBounds (categoryColumnsX + categoryColumnPitch * (k % categoryColumns),
                                             buttonRowsTop + buttonPitch * (k / categoryColumns), smallButtonWidth,
                                             bankCompButtonHeight, true);
    // The gap is added to the grid's height, not to its lower edge. In a panel of 600 the grid
    // ends at 50 + 506 = 556, while OK starts at 546, clear of it on the right.
    okButton->setButtonBounds (okX, gridHeight + okGapBelowGrid, smallButtonWidth, bankCompButtonHeight, true);

    // resized() is empty, so setting the bounds alone moves no child; a new height needs a call of
    // layoutChildren().
    setBounds (0, y, width, height);
    repaint();
}

void BankComp::showBank (int bank, int program)
{
    showBankInGrid (*programGrid, bank, program);
}

void BankComp::publish (int code)
{
    // The code is stored first because change messages arrive later, asynchronously; a listener
    // reads whatever code is held at delivery.
    messageCode = code;
    sendChangeMessage();
}

void BankComp::stsbutClicked (StsBut* button, int)
{
    // indexOf() gives -1 for a button that is not in the array, so the click falls through to the
    // bank buttons and then to the single ones.
    if (const auto category = categoryButtons.indexOf (button); category >= 0)
    {
        programGrid->fillRows (StsGrid::categoryMode, category);
        return;
    }
    if (const auto bank = bankButtons.indexOf (button); bank >= 0)
    {
        // The editor refills the grid when it takes the code.
        programGrid->fillMode = StsGrid::bankMode;
        programGrid->fillValue = bank;
        publish (bankClicked);
        return;
    }
    if (button == fileButton.get())
        publish (fileClicked);
    else if (button == midiButton.get())
        publish (midiClicked);
    else if (button == presetsButton.get())
        publish (presetsClicked);
    // OK is the editor's.
}

void BankComp::changeListenerCallback (juce::ChangeBroadcaster* source)
{
    if (source == useLoadedDataSwitch.get())
        publish (useLoadedDataChanged);
}

void BankComp::paint (juce::Graphics& g)
{
    g.fillAll (juce::Colour (backgroundColour));
    // drawImageAt() takes just the opacity from this colour: 0xbb of 0xff, about 73 percent.
    g.setColour (juce::Colour (nameImageColour));
    g.drawImageAt (nameImage, nameImageX, nameImageY);
}
