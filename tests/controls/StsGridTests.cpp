// The program grid of the banks panel and the write dialog: filling from the
// bank store, scrolling, selection and the context actions.
#include "controls/StsGrid.h"
#include "core/VirtualMidiBus.h"
#include "core/VorlixAudioProcessor.h"
#include "support/UiTestSupport.h"

#include <gtest/gtest.h>
#include <memory>

namespace sts_grid_tests
{
namespace
{
using namespace vorlix::test;

constexpr int listCategory = 7;  // 40 user programs
constexpr int shortCategory = 9; // 3 user programs
constexpr int otherCategory = 1; // every other user program
constexpr int unusedCategory = 20;
constexpr int slotHeight = 46, slots = 8;

struct GridEvents : GridListener
{
    void gridChanged (StsGrid* g) override
    {
        heard.add (juce::String (g->actionCode) + ":" + juce::String (g->selectedBank) + "/" +
                   juce::String (g->selectedProgram));
    }
    juce::String take()
    {
        auto text = heard.joinIntoString (" ");
        heard.clear();
        return text;
    }
    juce::StringArray heard;
};

// A processor on a bus without devices, its user banks given known
// categories, and a grid set up as the banks panel sets up its own.
class GridFixture : public ::testing::Test
{
protected:
    GridFixture()
    {
        auto& link = processor->synthLink;
        const auto store = link.lockStore();
        int listed = 0, shortListed = 0;
        for (int bank = 0; bank < 16; ++bank)
            for (int program = 0; program < 16; ++program)
            {
                auto category = otherCategory;
                if (bank % 2 == 0 && listed < 40)
                {
                    category = listCategory;
                    ++listed;
                }
                else if (bank == 15 && program >= 13 && shortListed < 3)
                {
                    category = shortCategory;
                    ++shortListed;
                }
                store->bankHolders[bank]->setCategory (program, category);
            }

        juce::Array<int> widths{50, 140, 100, 0};
        grid.setColumnWidths (widths);
        grid.setDefaultMetrics();
        grid.setDefaultColours();
        grid.scrollBarWidth = 32;
        grid.fillRows (StsGrid::bankMode, 0);
        grid.addListener (&events);
        grid.setSize (300, slots * slotHeight);
    }

    void setFlags (int bank, int program, bool arp, bool unison, bool fx, bool reverb)
    {
        auto& link = processor->synthLink;
        const auto store = link.lockStore();
        auto& holder = *store->bankHolders[bank];
        auto image = holder.readSlot (program);
        auto* bytes = static_cast<juce::uint8*> (image.getData());
        bytes[ProgramImage::arpOnOffset] = arp ? 1 : 0;
        bytes[ProgramImage::unisonOnOffset] = unison ? 1 : 0;
        bytes[ProgramImage::fxOnOffset] = fx ? 1 : 0;
        bytes[ProgramImage::reverbOnOffset] = reverb ? 1 : 0;
        holder.writeSlotBytes (program, image);
    }

    VirtualMidiBus bus;
    std::unique_ptr<VorlixAudioProcessor> processor =
        std::make_unique<VorlixAudioProcessor> (PluginKind::instrument, bus.createBackend());
    StsGrid grid{processor.get()};
    GridEvents events;
};

bool hasColourNear (const juce::Image& image, juce::Rectangle<int> area, juce::Colour colour)
{
    area = area.getIntersection (image.getBounds());
    for (int y = area.getY(); y < area.getBottom(); ++y)
        for (int x = area.getX(); x < area.getRight(); ++x)
        {
            const auto p = image.getPixelAt (x, y);
            if (std::abs (p.getRed() - colour.getRed()) < 24 && std::abs (p.getGreen() - colour.getGreen()) < 24 &&
                std::abs (p.getBlue() - colour.getBlue()) < 24 && p.getAlpha() > 200)
                return true;
        }
    return false;
}

TEST_F (GridFixture, FillsABankOrTheUserProgramsOfACategory)
{
    EXPECT_EQ (grid.rowCount, 16);
    EXPECT_EQ (grid.columnCount, 2);
    grid.fillRows (StsGrid::categoryMode, listCategory);
    EXPECT_EQ (grid.rowCount, 40);
    EXPECT_EQ (grid.rowBank (0), 0);
    EXPECT_EQ (grid.rowBank (39), 4); // even banks in order: 0, 2, then 8 of bank 4
    EXPECT_EQ (grid.rowProgram (39), 7);

    // The factory banks are not searched.
    {
        auto& link = processor->synthLink;
        const auto store = link.lockStore();
        store->bankHolders[20]->setCategory (0, shortCategory);
    }
    grid.fillRows (StsGrid::categoryMode, shortCategory);
    EXPECT_EQ (grid.rowCount, 3);
    EXPECT_EQ (grid.rowBank (0), 15);
    EXPECT_EQ (grid.rowProgram (0), 13);

    grid.fillRows (5, 0); // no such mode
    EXPECT_EQ (grid.rowCount, 0);
}

TEST_F (GridFixture, LabelsNameTheBankAndTheProgramFromOne)
{
    grid.fillRows (StsGrid::bankMode, 16);
    EXPECT_EQ (grid.rowLabel (9), "F-1: 10");
    grid.fillRows (StsGrid::bankMode, 10);
    EXPECT_EQ (grid.rowLabel (15), "U-B: 16");
    EXPECT_EQ (grid.rowLabel (0), "U-B: 01");
    // Outside the list: program 0 of bank 0.
    EXPECT_EQ (grid.rowLabel (16), "U-1: 01");
    EXPECT_EQ (grid.rowLabel (-1), "U-1: 01");
}

TEST_F (GridFixture, TheWheelAndTheThumbStopAtTheLastFullView)
{
    grid.fillRows (StsGrid::categoryMode, listCategory);
    for (int i = 0; i < 50; ++i)
        wheel (grid, 100, 100, -1.0f);
    EXPECT_EQ (grid.scrollPosition, 32);
    EXPECT_EQ (grid.firstVisibleRow, 32);
    wheel (grid, 100, 100, 1.0f);
    EXPECT_EQ (grid.firstVisibleRow, 31);
    // No movement for a zero delta or a pointer above the grid.
    wheel (grid, 100, 100, 0.0f);
    wheel (grid, 100, -3, 1.0f);
    EXPECT_EQ (grid.firstVisibleRow, 31);

    // The thumb dragged to the bottom shows rows 32-39, to the top row 0.
    mouseDown (grid, 290, 100);
    EXPECT_TRUE (grid.thumbDragging);
    EXPECT_EQ (grid.firstVisibleRow, 31); // the press alone moves nothing
    mouseDrag (grid, 290, 100, 290, 2000);
    EXPECT_EQ (grid.firstVisibleRow, 32);
    mouseDrag (grid, 290, 100, 290, -50);
    EXPECT_EQ (grid.firstVisibleRow, 0);
    EXPECT_TRUE (events.heard.isEmpty());

    // The thumb is drawn in the scroll track.
    EXPECT_TRUE (areaHasPixelOtherThan (paintComponent (grid), {270, 0, 30, slots * slotHeight},
                                        juce::Colours::transparentBlack));
}

TEST_F (GridFixture, AShortListNeverScrolls)
{
    grid.fillRows (StsGrid::categoryMode, shortCategory);
    wheel (grid, 100, 100, -1.0f);
    grid.setFirstVisibleRow (2);
    mouseDown (grid, 290, 100);
    mouseDrag (grid, 290, 100, 290, 2000);
    // Dragging the list past its bottom does not move it either.
    mouseDown (grid, 100, 10);
    mouseDrag (grid, 100, 10, 100, 1000);
    EXPECT_EQ (grid.firstVisibleRow, 0);
    EXPECT_EQ (grid.scrollPosition, 0);
    // No thumb: the track stays clear.
    EXPECT_FALSE (areaHasPixelOtherThan (paintComponent (grid), {270, 0, 30, slots * slotHeight},
                                         juce::Colours::transparentBlack));
}

TEST_F (GridFixture, AClickBelowTheLastRowSelectsIt)
{
    grid.fillRows (StsGrid::categoryMode, shortCategory);
    click (grid, 100, 300);
    EXPECT_EQ (grid.selectedRow, 2);
    EXPECT_EQ (events.take(), "91:15/15");

    grid.fillRows (StsGrid::bankMode, 3);
    click (grid, 100, 2 * slotHeight + 5);
    EXPECT_EQ (events.take(), "91:3/2");
    // Dragging below the list moves the rows by one, not the thumb.
    mouseDrag (grid, 100, 5, 100, 1000);
    EXPECT_EQ (grid.firstVisibleRow, 1);
    EXPECT_EQ (grid.scrollPosition, 0);
}

// A right click selects its row but reports no selection (which would load
// the row): only the request for the menu of its column.
TEST_F (GridFixture, ARightClickSelectsAndOnlyAsksForTheMenuOfItsColumn)
{
    grid.fillRows (StsGrid::bankMode, 2);
    const struct
    {
        int x, action;
    } cases[] = {{1, 90}, {49, 90}, {50, 88}, {51, 90}, {189, 90}, {190, 88}, {250, 88}};
    for (const auto& c : cases)
    {
        rightClick (grid, (float)c.x, slotHeight + 3);
        EXPECT_EQ (events.take(), juce::String (c.action) + ":2/1") << c.x;
        EXPECT_EQ (grid.selectedRow, 1);
    }
    // The scroll bar is no list: nothing is selected there.
    rightClick (grid, 280, 10);
    EXPECT_EQ (events.take(), "");
}

TEST_F (GridFixture, AnEmptyListReportsNothing)
{
    grid.fillRows (StsGrid::bankMode, 5);
    click (grid, 10, 10);
    events.take();
    grid.fillRows (StsGrid::categoryMode, unusedCategory);
    EXPECT_EQ (grid.rowCount, 0);
    click (grid, 100, 10);
    rightClick (grid, 100, 10);
    rightClick (grid, 190, 10);
    EXPECT_EQ (events.take(), "");
    EXPECT_EQ (grid.selectedRow, -1);
    // The last selection is kept for the listeners.
    EXPECT_EQ (grid.selectedBank, 5);
    paintComponent (grid);
}

TEST_F (GridFixture, SelectRowTakesOnlyRowsOfTheList)
{
    grid.selectRow (-1);
    grid.selectRow (16);
    EXPECT_EQ (events.take(), "");
    EXPECT_EQ (grid.selectedRow, -1);
    grid.selectRow (15);
    EXPECT_EQ (events.take(), "91:0/15");
    EXPECT_EQ (grid.firstVisibleRow, 0); // no scroll to it
    grid.selectRow (-1);                 // Up on the first row
    EXPECT_EQ (grid.selectedRow, 15);
}

TEST_F (GridFixture, RowsShowTheFlagsOfTheStoredPrograms)
{
    setFlags (0, 0, true, false, false, false);
    setFlags (0, 1, false, false, false, false);
    setFlags (0, 2, false, true, true, true);
    grid.fillRows (StsGrid::bankMode, 0);
    const auto image = paintComponent (grid);
    const juce::Colour arp (0xFFE18324), uni (0xFF9B41ED), fx (0xFFD7C068), rev (0xFF6F9AD0);
    const auto flagArea = [] (int row, int x) { return juce::Rectangle<int> (x, row * slotHeight, 22, 20); };
    EXPECT_TRUE (hasColourNear (image, flagArea (0, 190), arp));
    EXPECT_FALSE (hasColourNear (image, flagArea (1, 190), arp));
    EXPECT_FALSE (hasColourNear (image, flagArea (1, 210), uni));
    EXPECT_TRUE (hasColourNear (image, flagArea (2, 210), uni));
    EXPECT_TRUE (hasColourNear (image, flagArea (2, 230), fx));
    EXPECT_TRUE (hasColourNear (image, flagArea (2, 250), rev));
}

TEST_F (GridFixture, ADeletedGridIsNotTouchedAfterItsListener)
{
    // A listener that closes the dialog holding the grid from its report.
    auto* owned = new StsGrid (processor.get());
    owned->setSize (300, 368);
    struct Closer : GridListener
    {
        void gridChanged (StsGrid* g) override
        {
            ++calls;
            delete g;
        }
        int calls = 0;
    } closer;
    owned->addListener (&closer);
    rightClick (*owned, 100, 10);
    EXPECT_EQ (closer.calls, 1);
}
} // namespace
} // namespace sts_grid_tests
