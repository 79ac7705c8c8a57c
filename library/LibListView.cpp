/*
 * Shows part of a table of rows and turns presses, drags and the wheel into scrolling and
 * selection, while the derived list supplies the contents through readRows and decides what a
 * press means. firstVisibleRow is the row drawn at the top; scrollPosition places the thumb and is
 * what bar and wheel steps count from. setFirstVisibleRow handles scroll requests for both, but
 * selecting, scrollToRow and dragging past an edge move firstVisibleRow alone. rowCount and
 * rowTable are only read here, so the derived list must keep them in step.
 */
#include "library/LibListView.h"

#include "controls/StsResor.h"
#include "params/ValueFormat.h"

namespace
{
constexpr int listX = 20, listY = 10, listWidth = 334; // where the owners place the list
constexpr int laidOutRowWidth = 302;
constexpr int rowInset = 4; // rows are rowWidth - 4 wide; the plate lies 4 pixels in from top and bottom
constexpr float plateCorner = 4.0f;
constexpr float plateOutline = 2.0f;
constexpr int numberX = 7, nameX = 44;
constexpr int numberBaselineGap = 4, nameBaselineGap = 8;
constexpr int categoryBoxGap = 8, categoryRightMargin = 20, categoryBoxHeight = 20;
constexpr int rowAreaMargin = 30; // the last 30 pixels of rowWidth belong to the scroll bar
constexpr int scrollBarUnit = 18; // the bar's x offset is its width / 18
constexpr int trackInset = 12;
constexpr float trackCorner = 3.0f, trackOutline = 2.1f;
constexpr juce::uint32 trackFill = 0x50323030, trackOutlineColour = 0x5A4B4F57;
constexpr int thumbGrip = 20; // a thumb drag holds the thumb this far below its top

juce::Font arial (float height, bool bold)
{
    return juce::Font ("Arial", height, bold ? juce::Font::bold : juce::Font::plain);
}
} // namespace

LibListView::LibListView()
{
    // An opaque component must cover its whole area itself; paint does so with backgroundColour,
    // which therefore has to keep full alpha.
    setOpaque (true);
    setWantsKeyboardFocus (true);
    thumbImage = StsResor::loadImage ("skin_lib_thumb.png");
}

LibListView::~LibListView()
{
    stopTimer();
}

//==============================================================================
void LibListView::setRowStyle()
{
    rowHeight = 34;
    numberFontHeight = 14.0f;
    nameFontHeight = 15.0f;
    categoryFontHeight = 12.0f;
}

void LibListView::setColours()
{
    numberColour = 0xFFAAAAAA;
    nameColour = 0xFFCCCCCC;
    categoryColour = 0xFFBBBBBB;
    selectedNumberColour = 0xFFEEEEEE;
    selectedNameColour = 0xFFFFFFFF;
    selectedCategoryColour = 0xFFFFFFFF;
}

void LibListView::setListBounds (int listHeight)
{
    rowWidth = laidOutRowWidth;
    setBounds (listX, listY, listWidth, listHeight);
}

//==============================================================================
int LibListView::visibleRows() const noexcept
{
    // Whole rows only: a height of 520 with 34 pixel rows gives 15. A row height of 0 gives 0
    // instead of a division by zero.
    return rowHeight > 0 ? height / rowHeight : 0;
}

bool LibListView::needsScrollBar() const noexcept
{
    return rowCount > visibleRows();
}

int LibListView::lastTopRow() const noexcept
{
    return juce::jmax (0, rowCount - visibleRows());
}

int LibListView::topRowFor (int row) const noexcept
{
    // With 100 rows and 15 visible the last top row is 85, so row 90 becomes 85. An empty list
    // makes the inner value -1, which the lower limit lifts to 0.
    return juce::jlimit (0, lastTopRow(), juce::jmin (row, rowCount - 1));
}

void LibListView::resetView()
{
    firstVisibleRow = 0;
    scrollPosition = 0;
    hasPendingRequest = false;
    selectedRow = noRow;
    selectedRecord = noRow;
}

void LibListView::setFirstVisibleRow (int requested)
{
    const auto position = juce::jlimit (0, lastTopRow(), requested);
    // The raw request is compared, not the limited one. At the last position, 85, each step down
    // asks for 86 and is limited to 85; from the second such request on it ends here without a
    // repaint.
    if (hasPendingRequest && requested == previousScrollRequest)
    {
        scrollPosition = position;
        return;
    }
    hasPendingRequest = true;
    previousScrollRequest = requested;
    scrollPosition = position;
    firstVisibleRow = topRowFor (position);
    repaint();
}

void LibListView::scrollFromThumb (int y)
{
    const auto travel = rowHeight * visibleRows() - thumbHeight;
    if (travel <= 0)
        return;
    scrollRatio = (float)(rowCount - visibleRows()) / (float)travel;
    // With a thumb of 43 the thumb's top is taken as y - 23. The extra pixel past the travel makes
    // up for the cast rounding down: with 100 rows, 15 visible and a travel of 467, 468 * 85 / 467
    // is 85.18 and gives 85. setFirstVisibleRow cuts off a larger overshoot.
    auto thumbTop = juce::jmax (0, y + thumbGrip - thumbHeight);
    if (thumbTop > travel)
        thumbTop = travel + 1;
    setFirstVisibleRow ((int)((float)thumbTop * scrollRatio));
}

void LibListView::scrollToRow (int row, bool flag)
{
    if (row < 0)
        return;
    // With 15 visible rows this holds for selected rows 0 to 13 and for noRow; row then plays no
    // part.
    if (flag && selectedRow < visibleRows() - 1)
        firstVisibleRow = 0;
    else
        firstVisibleRow = topRowFor (row);
}

void LibListView::selectRow (int row)
{
    // Without this test a row outside the list would leave the old selection in place and report
    // it again. Callers may therefore step past either end.
    if (!juce::isPositiveAndBelow (row, rowCount))
        return;
    markRow (row);
    notifySelection();
}

void LibListView::markRow (int row)
{
    if (!juce::isPositiveAndBelow (row, rowCount))
        return;
    selectedRow = row;
    // rowTable needs an entry for each of the rowCount rows: juce::Array answers 0 for an index
    // beyond its end, which would read as record 0.
    selectedRecord = rowTable[row];

    const auto visible = visibleRows();
    // With 15 visible, going up to row 4 from a top row of 5 jumps to the start, while row 16 from
    // a top row of 20 becomes the top row itself.
    if (row < firstVisibleRow)
        firstVisibleRow = row < visible - 1 ? 0 : topRowFor (row);
    // One row down at most: a row far below stays out of view.
    if (row > firstVisibleRow + visible - 1)
        firstVisibleRow = row < visible - 1 ? 0 : topRowFor (firstVisibleRow + 1);
    repaint();
}

void LibListView::updateThumb()
{
    const auto visible = visibleRows();
    const auto travel = height - thumbHeight;
    // scrollRatio is rows per pixel of thumb travel. A height of 510 and a thumb of 43 leave 467
    // pixels, so 100 rows with 15 visible give 85 / 467, and position 17 puts the thumb at 93. The
    // test keeps the ratio above 0 for the division; a ratio of 0 makes paintScrollBar leave the
    // thumb out.
    if (rowCount > visible && travel > 0)
    {
        scrollRatio = (float)(rowCount - visible) / (float)travel;
        thumbY = (int)((float)scrollPosition / scrollRatio);
    }
    else
    {
        scrollRatio = 0.0f;
        thumbY = 0;
    }
}

//==============================================================================
void LibListView::paint (juce::Graphics& g)
{
    g.fillAll (juce::Colour (backgroundColour));
    paintRows (g);
    if (needsScrollBar())
        paintScrollBar (g);
}

void LibListView::paintRows (juce::Graphics& g)
{
    const auto first = juce::jmax (0, firstVisibleRow);
    // Near the end fewer rows are left than fit: a top row of 90 among 100 gives 10. If the list
    // has shrunk to above the top row, nothing is read.
    const auto count = juce::jmin (juce::jmin (rowCount, visibleRows()), rowCount - first);
    if (count <= 0)
        return;
    const auto rows = readRows (first, count);
    for (int i = 0; i < (int)rows.size(); ++i)
    {
        // setOrigin and the clip build on what is already set, so without restoring the state the
        // row offsets would pile up.
        const juce::Graphics::ScopedSaveState state (g);
        g.setOrigin (0, i * rowHeight);
        g.reduceClipRegion (0, 0, rowWidth - rowInset, rowHeight);
        const auto row = first + i;
        renderRow (g, row, row == selectedRow, rows[(size_t)i].name, rows[(size_t)i].category);
    }
}

void LibListView::renderRow (juce::Graphics& g, int row, bool selected, const juce::String& name, int category) const
{
    const auto w = rowWidth - rowInset;
    g.setColour (juce::Colour (backgroundColour));
    g.fillRect (0, 0, w, rowHeight);

    const juce::Rectangle<float> plate (0.0f, (float)rowInset, (float)w, (float)(rowHeight - 2 * rowInset));
    g.setColour (juce::Colour (selected ? selectedRowFill : rowFill));
    g.fillRoundedRectangle (plate, plateCorner);
    g.setColour (juce::Colours::black);
    g.drawRoundedRectangle (plate, plateCorner, plateOutline);

    g.setColour (juce::Colour (selected ? selectedNumberColour : numberColour));
    g.setFont (arial (numberFontHeight, selected));
    g.drawSingleLineText (juce::String (row + 1), numberX, (int)numberFontHeight + numberBaselineGap);

    g.setColour (juce::Colour (selected ? selectedNameColour : nameColour));
    g.setFont (arial (nameFontHeight, selected));
    // The baseline comes from the number's font height, 14 + 8 = 22, so changing numberFontHeight
    // moves the name too. A long name is cut only by the clip that paintRows sets.
    g.drawSingleLineText (name, nameX, (int)numberFontHeight + nameBaselineGap);

    g.setColour (juce::Colour (selected ? selectedCategoryColour : categoryColour));
    g.setFont (arial (categoryFontHeight, selected));
    g.drawText (categoryName (category), 0, (int)numberFontHeight - categoryBoxGap, rowWidth - categoryRightMargin,
                categoryBoxHeight, juce::Justification::bottomRight, true);
}

void LibListView::paintScrollBar (juce::Graphics& g)
{
    const auto x0 = rowWidth + scrollBarWidth / scrollBarUnit;
    const juce::Rectangle<float> track ((float)(x0 + 1), 0.0f, (float)(scrollBarWidth - trackInset), (float)height);
    g.setColour (juce::Colour (trackFill));
    g.fillRoundedRectangle (track, trackCorner);
    g.setColour (juce::Colour (trackOutlineColour));
    g.drawRoundedRectangle (track, trackCorner, trackOutline);

    // Worked out at each paint, as rowCount or scrollPosition may have changed since the last one.
    updateThumb();
    if (scrollRatio > 0.0f)
        g.drawImageAt (thumbImage, x0, thumbY);
}

//==============================================================================
void LibListView::mouseDown (const juce::MouseEvent& e)
{
    rowDrag = false;
    thumbDrag = false;
    if (isShowing())
        grabKeyboardFocus();
    mouseDownX = e.x;
    mouseDownY = e.y;

    if (e.x > 0 && e.x < rowWidth - rowAreaMargin)
    {
        rowDrag = true;
        // A press at y 100 with a top row of 5 is row 2 + 5 = 7. A press below the last row counts
        // as the last row.
        if (rowCount > 0 && rowHeight > 0)
            rowPressed (juce::jlimit (0, rowCount - 1, e.y / rowHeight + firstVisibleRow), e);
        return;
    }

    if (e.x > rowWidth - rowAreaMargin && needsScrollBar())
    {
        // thumbY may date from an earlier paint, so it is refreshed before the hit test. A press
        // off the thumb steps one row at once, then again at each timer tick until mouseUp.
        updateThumb();
        if (e.y > thumbY && e.y < thumbY + thumbHeight)
        {
            thumbDrag = true;
        }
        else if (e.y < thumbY)
        {
            repeatDirection = repeatUp;
            setFirstVisibleRow (scrollPosition - 1);
            startTimer (repeatIntervalMs);
        }
        else if (e.y > thumbY + thumbHeight)
        {
            repeatDirection = repeatDown;
            setFirstVisibleRow (scrollPosition + 1);
            startTimer (repeatIntervalMs);
        }
    }
}

void LibListView::rowDraggedBelow()
{
    firstVisibleRow = topRowFor (firstVisibleRow + 1);
}

void LibListView::mouseDrag (const juce::MouseEvent& e)
{
    if (thumbDrag)
    {
        scrollFromThumb (e.y);
    }
    else if (rowDrag)
    {
        if (e.y > height)
            rowDraggedBelow();
        else if (e.y < 0 && firstVisibleRow >= 1)
            firstVisibleRow = juce::jlimit (0, lastTopRow(), firstVisibleRow - 1);
    }
}

void LibListView::mouseUp (const juce::MouseEvent&)
{
    stopTimer();
}

void LibListView::timerCallback()
{
    setFirstVisibleRow (scrollPosition + (repeatDirection == repeatUp ? -1 : 1));
}

void LibListView::mouseDoubleClick (const juce::MouseEvent&)
{
    notifyDoubleClick();
}

void LibListView::mouseWheelMove (const juce::MouseEvent&, const juce::MouseWheelDetails& wheel)
{
    if (!needsScrollBar())
        return;
    // Only the sign counts, so a fast wheel still moves one row per event. A purely sideways
    // movement asks for the present scrollPosition again.
    if (wheel.deltaY > 0.0f)
        setFirstVisibleRow (scrollPosition - 1);
    else if (wheel.deltaY < 0.0f)
        setFirstVisibleRow (scrollPosition + 1);
    else
        setFirstVisibleRow (scrollPosition);
}

bool LibListView::keyPressed (const juce::KeyPress&)
{
    // The window's key strip handles the keys (Up and Down move the selection).
    return false;
}

void LibListView::resized()
{
    // visibleRows and updateThumb work from these copies, so no row counts as visible before the
    // first layout.
    width = getWidth();
    height = getHeight();
}
