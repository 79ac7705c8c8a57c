#pragma once

#include "controls/ListenerList.h"
#include "library/FileOutcome.h"
#include "library/LibListView.h"
#include "library/PlugFileListener.h"

class Bank_Program;
class VorlixAudioProcessor;

// The list of the PRESET BANK tab: its 128 rows are the host programs, row n
// host program n. A left press selects the row, moving the view one row at
// most, and reports 65; a right press marks the row the same way without
// that report and reports 90 left of x 180, 88 from there. It also loads banks into the host programs. Message thread;
// the host programs are read and written under the link's store lock only.
class Plugin_File : public LibListView
{
public:
    static constexpr int selectedEvent = 65;
    static constexpr int rightClickEvent = 90;
    static constexpr int rightClickCategoryEvent = 88;
    static constexpr int categoryColumnX = 180;
    static constexpr int numRows = 128;

    explicit Plugin_File (VorlixAudioProcessor* processor);
    ~Plugin_File() override;

    void addListener (PlugFileListener* listener);
    // plugFileEvent (code, 0) to every listener, the last registered first.
    void notifyListeners (int code);
    void notifyRightClick (int column);

    // The column widths (only kept): the rows 0-127, no selection, at the top.
    void setColumns (const juce::Array<int>& widths);

    // Selects a row without telling anyone and brings it to the top (or the
    // last page). Nothing when it is selected already.
    void setCurrentRow (int row);

    // The first count slots of a holder into host programs 0 .. count - 1;
    // at most 128 (the host has no more). Nothing else changes: not the edit
    // buffer, not the current program; the host is told that its programs
    // changed. The holder is read under the link's store lock too.
    void loadBankIntoPresets (const Bank_Program* bank, int count);

    // The program dumps of a bank file chosen in the dialog of kind 3 into
    // host programs 0 .. n - 1. Done when at least one dump was loaded; a
    // file of more than 128 dumps fills all 128 and says how many it left
    // out (ignoredDumps).
    FileOutcome browseAndLoadBankFile();
    int ignoredDumps = 0;

    juce::Array<int> columnWidths;

protected:
    std::vector<RowContent> readRows (int first, int count) const override;
    void rowPressed (int row, const juce::MouseEvent& e) override;
    void rowDraggedBelow() override;
    void notifySelection() override;
    void notifyDoubleClick() override;

private:
    VorlixAudioProcessor* processor;
    ListenerList<PlugFileListener> listeners;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (Plugin_File)
};
