#pragma once

#include "controls/GridListener.h"
#include "controls/ListenerList.h"

#include <juce_gui_basics/juce_gui_basics.h>

class VorlixAudioProcessor;

// The scrollable program list of the banks panel and the write dialog. Each
// row is one program slot (bank 0-31, program 0-15) showing its label
// ("U-1: 01"), name, category and feature flags, read live from the synth
// link's bank holders under the store lock. The list holds the 16 programs
// of one bank (mode 0) or every user-bank program of one category (mode 1).
// A click selects a row and reports 91; a right click selects it and
// reports only a request for the program menu (90) or the category menu
// (88) by the column under the pointer. The scroll bar on the right is
// dragged by its thumb; the wheel scrolls one row.
class StsGrid : public juce::Component, public juce::ChangeListener
{
public:
    static constexpr int selectAction = 91;       // '['
    static constexpr int programMenuAction = 90;  // 'Z'
    static constexpr int categoryMenuAction = 88; // 'X'
    static constexpr int bankMode = 0;
    static constexpr int categoryMode = 1;

    explicit StsGrid (VorlixAudioProcessor* processor);
    ~StsGrid() override;

    // Takes the widths over (leaving the array empty) as the click columns;
    // clears the selection and the scroll.
    void setColumnWidths (juce::Array<int>& widths);
    // 16 rows of 46 pixels, font height 14, two click columns.
    void setDefaultMetrics();
    void setDefaultColours();

    // Mode 0: the 16 programs of bank value; mode 1: the programs of user
    // banks 0-15 whose category is value; any other mode: no rows. Clears
    // the selection and the scroll.
    void fillRows (int mode, int value);
    // Selects a row of the list and reports it (91); other rows do nothing.
    // The list does not scroll to it.
    void selectRow (int row);
    // Scrolls so that the list index shows in the top slot, within what the
    // list can show; a list shorter than the view stays at 0.
    void setFirstVisibleRow (int position);
    // The scroll for a pointer at y on the thumb track.
    void scrollToPixel (int y);
    // "U-1: 01": the bank's short name and the program number from 01.
    juce::String rowLabel (int row) const;
    int rowBank (int row) const;
    int rowProgram (int row) const;
    int visibleRowCount() const;

    // Once per listener; listeners are never removed.
    void addListener (GridListener* listener);

    void changeListenerCallback (juce::ChangeBroadcaster*) override {}
    void paint (juce::Graphics& g) override;
    void resized() override;
    void mouseDown (const juce::MouseEvent& e) override;
    void mouseDrag (const juce::MouseEvent& e) override;
    void mouseWheelMove (const juce::MouseEvent& e, const juce::MouseWheelDetails& wheel) override;

    VorlixAudioProcessor* const processor;
    int storedWidth = 0, storedHeight = 0;
    int selectedRow = -1;
    int rowCount = 16;
    int columnCount = 2;
    // The last selection and what the last notification means; listeners
    // read them.
    int selectedProgram = 0;
    int selectedBank = 0;
    int actionCode = selectAction;
    juce::Array<int> rowPrograms;
    juce::Array<int> rowBanks;
    // How the list was filled; the banks panel writes them when it switches
    // bank or category.
    int fillMode = bankMode;
    int fillValue = 0;
    int thumbHeight = 31;
    int scrollBarWidth = 18;
    juce::Image rowImage;
    juce::Image thumbImage;
    juce::uint32 backgroundColour = 0x00000000;
    juce::uint32 selectedFillColour = 0x22038FBE;
    juce::uint32 labelTextColour = 0xFFD6D6D6;
    juce::uint32 nameTextColour = 0xFFD6D6D6;
    juce::uint32 selectedLabelTextColour = 0xFFFFFFFF;
    juce::uint32 selectedNameTextColour = 0xFFFFFFFF;
    juce::uint32 selectedCategoryTextColour = 0xFF76D8F8;
    int firstVisibleRow = 0;
    int rowHeight = 46;
    float scrollScale = 0.0f;
    int scrollPosition = 0;
    int fontHeight = 14;
    juce::Array<int> columnWidths;
    bool listDragging = false;
    bool thumbDragging = false;

private:
    // What one row shows, copied out of the bank holders under the store lock.
    struct RowContent
    {
        juce::String name;
        juce::String category;
        bool arp = false, unison = false, fx = false, reverb = false;
    };
    RowContent readRow (int row) const;

    void paintRows (juce::Graphics& g, int visibleRows);
    void paintScrollBar (juce::Graphics& g, int visibleRows);
    // Selects the row and tells the listeners; false when a listener
    // deleted the grid.
    bool selectAndNotify (int row);
    bool notifyListeners();

    ListenerList<GridListener> listeners;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (StsGrid)
};
