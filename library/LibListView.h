#pragma once

#include <juce_gui_basics/juce_gui_basics.h>
#include <vector>

// The scrolling program list of both library tabs: a row number, a name and
// a category name per row, one selected row, a scroll bar on the right that
// pages, drags and repeats while held, and the wheel one row at a time.
// StsFile (the library) and Plugin_File (the host programs) say what their
// rows hold and what a press, a drag below the list and a double click do.
// Message thread.
//
// The view never shows a row before the first: firstVisibleRow stays at 0 or
// more whatever the row count, and a view reset forgets the last scroll
// request, so the next request is never taken for a repeat.
class LibListView : public juce::Component, public juce::Timer
{
public:
    static constexpr int noRow = -1;
    static constexpr int repeatIntervalMs = 200;
    static constexpr int repeatUp = 1;
    static constexpr int repeatDown = 0;

    LibListView();
    ~LibListView() override;

    //==========================================================================
    // Set-up by the owner, in this order after construction.
    void setRowStyle();
    void setColours();
    // rowWidth 302 and the bounds (20, 10, 334, height).
    void setListBounds (int height);

    //==========================================================================
    int visibleRows() const noexcept;
    bool needsScrollBar() const noexcept;

    // A scroll request: the position is kept to 0 .. rows - visible rows, and
    // a repeat of the last request changes nothing more.
    void setFirstVisibleRow (int requested);
    // The thumb dragged to y.
    void scrollFromThumb (int y);
    // Brings row to the top (or the last page), without repainting; with
    // flag set and the selection on the first page, to the top of the list.
    void scrollToRow (int row, bool flag);
    // Selects a row, moving the view by one row at most towards it, and
    // reports the selection.
    void selectRow (int row);
    // The same without the report: the row is only marked (a right click's
    // row, which the owner's buttons then act on, and which loads nothing).
    void markRow (int row);

    // The first visible row, the thumb's position and its ratio, as the
    // scroll bar shows them now.
    void updateThumb();

    //==========================================================================
    void paint (juce::Graphics& g) override;
    void paintRows (juce::Graphics& g);
    void paintScrollBar (juce::Graphics& g);
    // One row's picture at the list's origin (the caller places it): its
    // rounded plate, number, name and category.
    void renderRow (juce::Graphics& g, int row, bool selected, const juce::String& name, int category) const;

    void mouseDown (const juce::MouseEvent& e) override;
    void mouseDrag (const juce::MouseEvent& e) override;
    void mouseUp (const juce::MouseEvent& e) override;
    void mouseDoubleClick (const juce::MouseEvent& e) override;
    void mouseWheelMove (const juce::MouseEvent& e, const juce::MouseWheelDetails& wheel) override;
    bool keyPressed (const juce::KeyPress& key) override;
    void resized() override;
    void timerCallback() override;

    //==========================================================================
    juce::uint32 backgroundColour = 0xFF373535;
    int rowHeight = 34;
    int rowWidth = 242;
    int thumbHeight = 43;
    int scrollBarWidth = 36;
    int width = 0, height = 0;
    int rowCount = 0;
    int firstVisibleRow = 0;
    int scrollPosition = 0;
    float scrollRatio = 0.0f;
    int thumbY = 0;
    int repeatDirection = repeatDown;
    int mouseDownX = 0, mouseDownY = 0;
    bool rowDrag = false, thumbDrag = false;
    int selectedRow = noRow;
    juce::Array<int> rowTable;
    int selectedRecord = noRow;
    float numberFontHeight = 14.0f, nameFontHeight = 15.0f, categoryFontHeight = 12.0f;
    juce::uint32 numberColour = 0xFFAAAAAA, nameColour = 0xFFCCCCCC, categoryColour = 0xFFBBBBBB;
    juce::uint32 selectedNumberColour = 0xFFEEEEEE, selectedNameColour = 0xFFFFFFFF,
                 selectedCategoryColour = 0xFFFFFFFF;
    juce::Image thumbImage;

    static constexpr juce::uint32 rowFill = 0xFF3B3B43;
    static constexpr juce::uint32 selectedRowFill = 0xFF7B7F95;

protected:
    struct RowContent
    {
        juce::String name;
        int category = 0;
    };

    // Forgets the position, the scroll request and the selection.
    void resetView();
    // What rows first .. first + count - 1 show, read at once.
    virtual std::vector<RowContent> readRows (int first, int count) const = 0;
    // A press on a row (any button) that the row count allows.
    virtual void rowPressed (int row, const juce::MouseEvent& e) = 0;
    // The pointer dragged below the list while a row press is held.
    virtual void rowDraggedBelow();
    virtual void notifySelection() = 0;
    virtual void notifyDoubleClick() = 0;

    // row kept within the rows, never below 0: the row shown at the top when
    // the view scrolls to it.
    int topRowFor (int row) const noexcept;
    int lastTopRow() const noexcept;

private:
    bool hasPendingRequest = false;
    int previousScrollRequest = 0;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (LibListView)
};
