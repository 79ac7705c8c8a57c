/*
 * Shows a scrolling list of programs from the user banks and reports row clicks to its listeners.
 * fillRows builds two parallel arrays that map a row to a program and a bank, for one bank or for
 * one category across the banks; names and flags are read from the link's store when a row is
 * painted. A selection or menu request first writes the selected row, program, bank and
 * actionCode, then calls the listeners. Two scroll figures are kept: scrollPosition places the
 * thumb and firstVisibleRow the rows, and a drag past the list's ends changes the second alone.
 */
#include "controls/StsGrid.h"

#include "controls/StsResor.h"
#include "core/BankName.h"
#include "core/VorlixAudioProcessor.h"
#include "params/ValueFormat.h"

#include <cmath>
#include <limits>

namespace
{
constexpr int programsPerBank = 16;
constexpr int numUserBanks = 16;
constexpr int defaultRowCount = 16;
constexpr int defaultRowHeight = 46;
constexpr int defaultFontHeight = 14;
constexpr int defaultColumnCount = 2;
constexpr int categoryColumn = 2;  // a right click here opens the category menu
constexpr int rowImageMargin = 15; // between the row images and the scroll bar
constexpr int textX = 7, categoryX = 200;
constexpr int baselineGap = 4, secondLineGap = 18;
constexpr float rowImageOpacity = 64.0f / 255.0f;
constexpr float thumbOpacity = 204.0f / 255.0f;
constexpr float thumbImageHeight = 31.0f;
constexpr float scrollBarUnit = 18.0f; // the bar width the thumb image is drawn for
constexpr juce::uint32 categoryTextColour = 0xFF94BEFE;
constexpr juce::uint32 gridTrackColour = 0xFF1F2224;
constexpr juce::uint32 trackOutlineColour = 0x55808040;

struct Flag
{
    const char* text;
    int x;
    juce::uint32 colour;
};
constexpr Flag arpFlag{"Arp", 190, 0xFFE18324};
constexpr Flag unisonFlag{"Uni", 210, 0xFF9B41ED};
constexpr Flag fxFlag{"Fx", 230, 0xFFD7C068};
constexpr Flag reverbFlag{"Rev", 250, 0xFF6F9AD0};

juce::Font arial (float height, bool bold)
{
    return juce::Font ("Arial", height, bold ? juce::Font::bold : juce::Font::plain);
}

// A float scroll figure as a row index, safe for any value.
int toRow (double value)
{
    // Casting NaN, infinity or a number beyond the int range is undefined in C++, so those are
    // caught first. An ordinary figure loses its fraction: 7.9 becomes row 7.
    if (!std::isfinite (value))
        return 0;
    return (int)juce::jlimit ((double)std::numeric_limits<int>::min(), (double)std::numeric_limits<int>::max(), value);
}
} // namespace

StsGrid::StsGrid (VorlixAudioProcessor* owner) : processor (owner)
{
    rowImage = StsResor::loadImage ("skin_grid_row.png");
    thumbImage = StsResor::loadImage ("skin_grid_thumb.png");
    for (int program = 0; program < programsPerBank; ++program)
    {
        rowPrograms.add (program);
        rowBanks.add (0);
    }
}

StsGrid::~StsGrid() = default;

void StsGrid::setColumnWidths (juce::Array<int>& widths)
{
    selectedRow = -1;
    firstVisibleRow = 0;
    scrollPosition = 0;
    // The size is read before the swap. swapWith exchanges the contents, and since columnWidths
    // has just been cleared, the caller's array comes back empty.
    columnCount = widths.size();
    columnWidths.clear();
    columnWidths.swapWith (widths);
}

void StsGrid::setDefaultMetrics()
{
    rowCount = defaultRowCount;
    rowHeight = defaultRowHeight;
    fontHeight = defaultFontHeight;
    columnCount = defaultColumnCount;
}

void StsGrid::setDefaultColours()
{
    // A fill colour of 0 means no fill at all: paintRows and paintScrollBar test for it and skip
    // the rectangle.
    backgroundColour = 0x00000000;
    selectedFillColour = 0x22038FBE;
    labelTextColour = 0xFFD6D6D6;
    nameTextColour = 0xFFD6D6D6;
    selectedLabelTextColour = 0xFFFFFFFF;
    selectedNameTextColour = 0xFFFFFFFF;
    selectedCategoryTextColour = 0xFF76D8F8;
}

// Drops selection and scroll before refilling, since old row numbers mean nothing in the new list;
// selectedProgram and selectedBank keep their last values and listeners are not called. A mode
// other than the two handled leaves an empty list.
void StsGrid::fillRows (int mode, int value)
{
    fillMode = mode;
    fillValue = value;
    selectedRow = -1;
    firstVisibleRow = 0;
    scrollPosition = 0;
    rowPrograms.clear();
    rowBanks.clear();

    if (mode == bankMode)
    {
        for (int program = 0; program < programsPerBank; ++program)
        {
            rowPrograms.add (program);
            rowBanks.add (value);
        }
    }
    else if (mode == categoryMode && processor != nullptr)
    {
        auto& link = processor->synthLink;
        // The store handle stays alive through the whole scan, so the holders are read under one
        // lock. Matches come out by bank, then by program; a bank without a holder adds no rows.
        const auto store = link.lockStore();
        for (int bank = 0; bank < numUserBanks; ++bank)
            if (const auto* holder = store->bankHolders[bank])
                for (int program = 0; program < programsPerBank; ++program)
                    if (holder->getCategory (program) == value)
                    {
                        rowPrograms.add (program);
                        rowBanks.add (bank);
                    }
    }
    rowCount = rowPrograms.size();
    repaint();
}

int StsGrid::rowBank (int row) const
{
    return juce::isPositiveAndBelow (row, rowBanks.size()) ? rowBanks.getUnchecked (row) : 0;
}

int StsGrid::rowProgram (int row) const
{
    return juce::isPositiveAndBelow (row, rowPrograms.size()) ? rowPrograms.getUnchecked (row) : 0;
}

juce::String StsGrid::rowLabel (int row) const
{
    return bankName (rowBank (row), false, true) + ": " + juce::String (rowProgram (row) + 1).paddedLeft ('0', 2);
}

int StsGrid::visibleRowCount() const
{
    // Rows that fit completely: 480 pixels at 46 per row give 10, and the 20 left over stay
    // without a row.
    return rowHeight > 0 ? storedHeight / rowHeight : 0;
}

StsGrid::RowContent StsGrid::readRow (int row) const
{
    RowContent content;
    const auto bank = rowBank (row), program = rowProgram (row);
    int category = 0;
    if (processor != nullptr)
    {
        auto& link = processor->synthLink;
        // holder is used only while this handle is alive; the name and flags are taken into
        // content, so the row is drawn after the handle is released.
        const auto store = link.lockStore();
        if (const auto* holder = store->bankHolders[bank])
        {
            content.name = holder->getProgramName (program);
            category = holder->getCategory (program);
            content.arp = holder->getArpTag (program).isNotEmpty();
            content.unison = holder->getUnisonTag (program).isNotEmpty();
            content.fx = holder->getFxTag (program).isNotEmpty();
            content.reverb = holder->getReverbTag (program).isNotEmpty();
        }
    }
    content.category = categoryName (category);
    return content;
}

void StsGrid::addListener (GridListener* listener)
{
    listeners.add (listener);
}

bool StsGrid::notifyListeners()
{
    // The result is handed up: selectRow and mouseDown repaint after a selection only when it is
    // true, and otherwise leave without touching the grid.
    return listeners.call ([this] (GridListener& l) { l.gridChanged (this); });
}

bool StsGrid::selectAndNotify (int row)
{
    // The fields are written before the call because the listeners receive nothing but the grid
    // pointer. The row is not checked here; callers pass one inside the list.
    selectedRow = row;
    selectedProgram = rowProgram (row);
    selectedBank = rowBank (row);
    actionCode = selectAction;
    return notifyListeners();
}

void StsGrid::selectRow (int row)
{
    if (!juce::isPositiveAndBelow (row, rowCount))
        return;
    if (selectAndNotify (row))
        repaint();
}

void StsGrid::setFirstVisibleRow (int position)
{
    // The lower bound wins: a list shorter than the view stays at its top.
    position = juce::jmax (0, juce::jmin (position, rowCount - visibleRowCount()));
    if (position == scrollPosition)
        return;
    scrollPosition = position;
    // Brings the rows back in line with the thumb after a drag that moved them alone. The outer
    // limit gives 0 for an empty list, where rowCount - 1 is -1.
    firstVisibleRow = juce::jmax (0, juce::jmin (position, rowCount - 1));
    repaint();
}

void StsGrid::scrollToPixel (int y)
{
    const auto track = (float)(storedHeight - thumbHeight);
    // A thumb with no room to travel moves nothing.
    if (track <= 0.0f || rowHeight <= 0)
        return;
    // Rows per pixel of thumb travel. With 35 rows of 46 in 460 pixels and a thumb 60 high, 25 /
    // 400 = 0.0625; y 188 less the thumb height is 128, which gives position 8.
    scrollScale = (float)(rowCount - storedHeight / rowHeight) / track;
    auto t = (float)juce::jmax (y - thumbHeight, 0);
    // One pixel past the end makes sure that the truncation in toRow still reaches the last
    // position; setFirstVisibleRow cuts off the excess.
    if (t > track)
        t = (float)((int)track + 1);
    setFirstVisibleRow (toRow ((double)t * scrollScale));
}

void StsGrid::resized()
{
    storedWidth = getWidth();
    storedHeight = getHeight();
}

void StsGrid::mouseDown (const juce::MouseEvent& e)
{
    listDragging = false;
    thumbDragging = false;
    if (isShowing())
        grabKeyboardFocus();

    const auto x = e.x, y = e.y;
    const auto listRight = storedWidth - scrollBarWidth;
    if (x > 0 && x < listRight)
    {
        listDragging = true;
        // An empty list has no row to select or act on: nothing is reported.
        if (rowCount <= 0 || rowHeight <= 0)
            return;
        // y 100 with rows of 46 and firstVisibleRow 5 gives 2 + 5 = 7. A click below the last row
        // is limited to that row.
        const auto row = juce::jlimit (0, rowCount - 1, y / rowHeight + firstVisibleRow);
        if (!e.mods.isRightButtonDown())
        {
            if (selectAndNotify (row))
                repaint();
            return;
        }

        // A right click selects the row and asks for its menu only: a
        // select report would load the row before the user chose anything.
        selectedRow = row;
        selectedProgram = rowProgram (row);
        selectedBank = rowBank (row);
        repaint();
        // Widths are added up from the left: with 60, 100 and 80, x 170 lies between 160 and 240
        // and is column 2. A click on a border or right of the columns leaves column equal to
        // columnCount.
        int column = columnCount, left = 0;
        for (int c = 0; c < juce::jmin (columnCount, columnWidths.size()); ++c)
        {
            const auto width = columnWidths.getUnchecked (c);
            if (x > left && x < left + width)
            {
                column = c;
                break;
            }
            left += width;
        }
        actionCode = column == categoryColumn ? categoryMenuAction : programMenuAction;
        // Last on this path and after the repaint, so nothing here touches the grid once a
        // listener has run.
        notifyListeners();
    }
    else if (x > listRight)
    {
        thumbDragging = true;
    }
}

void StsGrid::mouseDrag (const juce::MouseEvent& e)
{
    if (thumbDragging)
    {
        scrollToPixel (e.y);
    }
    else if (listDragging)
    {
        // Dragging past the list's ends moves the rows by one, the thumb stays.
        const auto step = e.y > storedHeight ? 1 : (e.y < 0 ? -1 : 0);
        if (step == 0)
            return;
        // The last full page, so 35 rows with 10 visible stop at 25; the outer limit covers lists
        // shorter than the view.
        const auto highest = juce::jmax (0, juce::jmin (rowCount - 1, rowCount - visibleRowCount()));
        const auto moved = juce::jlimit (0, highest, firstVisibleRow + step);
        if (moved != firstVisibleRow)
        {
            firstVisibleRow = moved;
            repaint();
        }
    }
}

void StsGrid::mouseWheelMove (const juce::MouseEvent& e, const juce::MouseWheelDetails& wheel)
{
    if (e.y < 0 || wheel.deltaY == 0.0f)
        return;
    setFirstVisibleRow (wheel.deltaY > 0.0f ? scrollPosition - 1 : scrollPosition + 1);
}

void StsGrid::paint (juce::Graphics& g)
{
    const auto visibleRows = visibleRowCount();
    const auto rowWidth = storedWidth - scrollBarWidth - rowImageMargin;
    if (rowImage.isValid() && rowWidth > 0 && rowHeight > 0)
    {
        g.setOpacity (rowImageOpacity);
        for (int i = 0; i < visibleRows; ++i)
            g.drawImage (rowImage, 0, i * rowHeight, rowWidth, rowHeight, 0, 0, rowImage.getWidth(),
                         rowImage.getHeight());
        g.setOpacity (1.0f);
    }
    paintRows (g, visibleRows);
    paintScrollBar (g, visibleRows);
}

void StsGrid::paintRows (juce::Graphics& g, int visibleRows)
{
    const auto columnWidth = [this] (int c) { return c < columnWidths.size() ? columnWidths.getUnchecked (c) : 0; };
    const auto fh = (float)fontHeight;
    for (int i = 0; i < juce::jmin (visibleRows, rowCount); ++i)
    {
        const auto r = firstVisibleRow + i;
        const auto rowTop = i * rowHeight;
        // Row 1 with a height of 46 and font 14 has its baseline at 14 + 4 + 46 = 64, and its name
        // 18 lower at 82.
        const auto baseline = fontHeight + baselineGap + rowTop;
        // Compared by list row, not by screen slot, so the highlight scrolls with its row.
        const auto selected = r == selectedRow;
        const auto content = readRow (r);

        if (selected)
        {
            if (selectedFillColour != 0)
            {
                g.setColour (juce::Colour (selectedFillColour));
                g.fillRect (0, rowTop, storedWidth - scrollBarWidth - rowImageMargin, rowHeight + 3);
            }
        }
        else if (backgroundColour != 0)
        {
            g.setColour (juce::Colour (backgroundColour));
            g.fillRect (0, rowTop, columnWidth (0) + columnWidth (1) + columnWidth (2) + 4, rowHeight - 1);
        }

        g.setFont (arial (fh, selected));
        g.setColour (juce::Colour (selected ? selectedLabelTextColour : labelTextColour));
        g.drawSingleLineText (rowLabel (r), textX, baseline);

        g.setFont (arial (fh + 2.0f, true));
        g.setColour (juce::Colour (selected ? selectedNameTextColour : nameTextColour));
        g.drawSingleLineText (content.name, textX, baseline + secondLineGap);

        g.setFont (arial (fh, false));
        g.setColour (juce::Colour (selected ? selectedCategoryTextColour : categoryTextColour));
        g.drawSingleLineText (content.category, categoryX, baseline + secondLineGap);

        g.setFont (arial (fh - 2.0f, false));
        for (const auto& [on, flag] : {std::pair{content.arp, arpFlag}, std::pair{content.unison, unisonFlag},
                                       std::pair{content.fx, fxFlag}, std::pair{content.reverb, reverbFlag}})
            if (on)
            {
                g.setColour (juce::Colour (flag.colour));
                g.drawSingleLineText (flag.text, flag.x, baseline);
            }
    }
}

void StsGrid::paintScrollBar (juce::Graphics& g, int visibleRows)
{
    const auto x0 = storedWidth - scrollBarWidth;
    const auto trackHeight = visibleRows * rowHeight;
    const auto barWidth = scrollBarWidth - 2;
    if (barWidth <= 0 || trackHeight <= 0)
        return;
    if (backgroundColour != 0)
    {
        g.setColour (juce::Colour (backgroundColour));
        g.fillRect (x0, 0, barWidth, trackHeight);
    }
    if (rowCount * rowHeight <= trackHeight)
        return; // everything fits: no thumb

    const juce::Rectangle<float> track ((float)x0, 0.0f, (float)barWidth, (float)trackHeight);
    g.setColour (juce::Colour (gridTrackColour));
    g.fillRoundedRectangle (track, 2.0f);
    g.setColour (juce::Colour (trackOutlineColour));
    g.drawRoundedRectangle (track, 2.0f, 1.0f);

    const auto thumbTravel = (float)(storedHeight - thumbHeight);
    if (thumbTravel <= 0.0f || !thumbImage.isValid())
        return;
    // Cannot be 0 here, as the earlier test returns unless rowCount exceeds visibleRows, so the
    // division below is defined. 25 rows over 400 pixels is 0.0625, and position 8 puts the thumb
    // at y 128, the reverse of scrollToPixel.
    scrollScale = (float)(rowCount - visibleRows) / thumbTravel;
    const auto thumbY = toRow ((double)scrollPosition / (double)scrollScale);
    const auto scaleX = (float)scrollBarWidth / scrollBarUnit;
    g.setOpacity (thumbOpacity);
    // Scaled first and moved second, so the offset stays in grid pixels; the other order would
    // stretch x0 and thumbY as well.
    g.drawImageTransformed (thumbImage, juce::AffineTransform::scale (scaleX, (float)thumbHeight / thumbImageHeight)
                                            .translated ((float)x0 + scaleX, (float)thumbY));
    g.setOpacity (1.0f);
}
