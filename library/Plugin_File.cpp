/*
 * Supplies the host programs as list rows, turns mouse input into listener reports, which
 * Plugin_Bank acts on, and loads banks over the host programs. Row contents are copied out of the
 * store under its lock. A file load first gathers the dumps in a temporary Bank_Program, then
 * takes the same path into the store as a synthesizer bank.
 */
#include "library/Plugin_File.h"

#include "core/VorlixAudioProcessor.h"
#include "library/FileMan.h"

Plugin_File::Plugin_File (VorlixAudioProcessor* p) : processor (p) {}

Plugin_File::~Plugin_File() = default;

void Plugin_File::addListener (PlugFileListener* listener)
{
    listeners.add (listener);
}

void Plugin_File::notifyListeners (int code)
{
    listeners.call ([code] (PlugFileListener& l) { l.plugFileEvent (code, 0); });
}

void Plugin_File::notifyRightClick (int column)
{
    notifyListeners (column == 2 ? rightClickCategoryEvent : rightClickEvent);
}

void Plugin_File::setColumns (const juce::Array<int>& widths)
{
    columnWidths = widths;
    resetView();
    // Each row maps to the record of the same number: row 5 stands for record 5.
    rowTable.clearQuick();
    for (int row = 0; row < numRows; ++row)
        rowTable.add (row);
    rowCount = numRows;
}

// Selects a row without a report to the listeners, so Plugin_Bank does not load the program in
// answer. With 15 visible rows, rows 0 to 13 bring the list back to its top; from row 14 on
// topRowFor places it.
void Plugin_File::setCurrentRow (int row)
{
    if (!juce::isPositiveAndBelow (row, rowCount) || row == selectedRow)
        return;
    selectedRow = row;
    selectedRecord = rowTable[row];
    firstVisibleRow = row < visibleRows() - 1 ? 0 : topRowFor (row);
    repaint();
}

//==============================================================================
void Plugin_File::loadBankIntoPresets (const Bank_Program* bank, int count)
{
    if (bank == nullptr || processor == nullptr)
        return;
    {
        auto& link = processor->synthLink;
        const auto store = link.lockStore();
        const auto n = juce::jmin (count, numRows);
        for (int i = 0; i < n; ++i)
            store->hostPrograms->writeSlotBytes (i, bank->readSlot (i));
    }
    processor->hostProgramsChanged();
}

FileOutcome Plugin_File::browseAndLoadBankFile()
{
    // Cleared first, so a cancel or refusal leaves no count from an earlier file.
    ignoredDumps = 0;
    FileMan files;
    if (!files.browseForFile (FileMan::openMode, FileMan::bankFileKind, {}))
        return FileOutcome::cancelled();
    if (!files.loadSysexBankFile (files.chosenFile.getFullPathName()))
        return FileOutcome::refused ("No program dump in " + files.chosenFile.getFileName());

    const auto dumps = files.program->dumpCount;
    Bank_Program holder ({}, FileMan::slotsPerBankFile);
    holder.loadSyxBank (files.program->image);
    // The dump count limits the copy: 10 dumps replace presets 0 to 9 only, while 150 fill all 128
    // and leave 22 ignored.
    loadBankIntoPresets (&holder, dumps);
    ignoredDumps = juce::jmax (0, dumps - numRows);
    return FileOutcome::done();
}

//==============================================================================
std::vector<LibListView::RowContent> Plugin_File::readRows (int first, int count) const
{
    std::vector<RowContent> rows;
    rows.reserve ((size_t)juce::jmax (0, count));
    if (processor == nullptr)
        return rows;
    auto& link = processor->synthLink;
    const auto store = link.lockStore();
    for (int row = first; row < first + count; ++row)
        rows.push_back ({store->hostPrograms->getProgramName (row), store->hostPrograms->getCategory (row)});
    return rows;
}

void Plugin_File::rowPressed (int row, const juce::MouseEvent& e)
{
    if (!e.mods.isRightButtonDown())
    {
        selectRow (row);
        return;
    }
    // A selection report would load the row before the user chose anything:
    // a right click only marks it, then reports itself.
    markRow (row);
    notifyRightClick (e.x < categoryColumnX ? 1 : 2);
}

void Plugin_File::rowDraggedBelow()
{
    // While the selection is among the first rows the list stays at its top; past them topRowFor
    // is asked for a start one row further down.
    firstVisibleRow = selectedRow < visibleRows() - 1 ? 0 : topRowFor (firstVisibleRow + 1);
}

void Plugin_File::notifySelection()
{
    notifyListeners (selectedEvent);
}

void Plugin_File::notifyDoubleClick()
{
    listeners.call ([] (PlugFileListener& l) { l.plugFileDoubleClicked (0, 0); });
}
