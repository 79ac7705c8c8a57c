// The list and scrolling controls at every small size, with nothing to
// scroll: they paint and take presses, drags and wheels without undefined
// behaviour (run under the sanitizers), and every position, row and step
// they hold afterwards is one that exists: a clamp between limits that cross
// (a range of no rows, a track shorter than its thumb) would leave one
// outside them.
#include "controls/HorScrollClass.h"
#include "controls/ProgBar.h"
#include "controls/StsGrid.h"
#include "controls/iScrollClass.h"
#include "core/VirtualMidiBus.h"
#include "core/VorlixAudioProcessor.h"
#include "support/UiTestSupport.h"

#include <functional>
#include <gtest/gtest.h>

namespace degenerate_size_tests
{
using namespace vorlix::test;

namespace
{
const int widths[] = {0, 1, 10, 16, 31, 33, 60, 88, 300};
constexpr int maxHeight = 40;

// Presses, drags and releases at the corners, the middle and outside, and
// wheel steps both ways; then a paint.
void exercise (juce::Component& c)
{
    const auto w = (float)c.getWidth(), h = (float)c.getHeight();
    const juce::Point<float> points[] = {{0, 0},         {w, h},     {w / 2, h / 2}, {-5, -5},
                                         {w + 5, h + 5}, {1, h - 1}, {w - 1, 1}};
    for (const auto from : points)
    {
        mouseDown (c, from.x, from.y);
        for (const auto to : points)
            mouseDrag (c, from.x, from.y, to.x, to.y);
        mouseUp (c, from.x, from.y, w / 2, h / 2);
        rightClick (c, from.x, from.y);
    }
    wheel (c, w / 2, h / 2, 1.0f);
    wheel (c, w / 2, h / 2, -1.0f);
    paintComponent (c);
}

// A grid's selection is a row it has (or none), and the rows it shows start
// at one it has (or at 0 when it has none).
void expectRowsThatExist (const StsGrid& grid)
{
    SCOPED_TRACE (juce::String (grid.getWidth()) + " x " + juce::String (grid.getHeight()) + ", " +
                  juce::String (grid.rowCount) + " rows");
    EXPECT_GE (grid.selectedRow, -1);
    EXPECT_LT (grid.selectedRow, grid.rowCount);
    EXPECT_GE (grid.firstVisibleRow, 0);
    EXPECT_LE (grid.firstVisibleRow, juce::jmax (0, grid.rowCount - 1));
    EXPECT_GE (grid.scrollPosition, 0);
}

void forEverySize (const std::function<void (int width, int height)>& run)
{
    for (const auto width : widths)
        for (int height = 0; height <= maxHeight; ++height)
            run (width, height);
}
} // namespace

TEST (DegenerateSizes, ScrollBarsWithNothingToScroll)
{
    forEverySize (
        [] (int width, int height)
        {
            for (const int maximum : {0, 1, 8})
            {
                for (const int orientation : {iScrollClass::vertical, iScrollClass::horizontal})
                {
                    iScrollClass bar (orientation, maximum);
                    bar.setBarBounds (0.0f, 0.0f, (float)width, (float)height);
                    bar.setPosition (maximum, false);
                    exercise (bar);
                    EXPECT_GE (bar.getPosition(), 0);
                    EXPECT_LE (bar.getPosition(), juce::jmax (0, maximum));
                }
                HorScrollClass page (0, maximum);
                page.setSize (width, height);
                page.position = maximum;
                exercise (page);
                EXPECT_GE (page.position, 0);
                EXPECT_LE (page.position, maximum);
            }
        });
}

TEST (DegenerateSizes, GridsWithoutRoomOrRows)
{
    VirtualMidiBus bus;
    VorlixAudioProcessor processor (PluginKind::instrument, bus.createBackend());
    forEverySize (
        [&processor] (int width, int height)
        {
            for (const int rows : {0, 16})
            {
                StsGrid grid (&processor);
                juce::Array<int> columns{50, 140, 100, 0};
                grid.setColumnWidths (columns);
                grid.setDefaultMetrics();
                grid.setDefaultColours();
                grid.scrollBarWidth = 32;
                grid.fillRows (rows == 0 ? 9 : StsGrid::bankMode, 0);
                grid.setSize (width, height);
                exercise (grid);
                expectRowsThatExist (grid);
                grid.scrollToPixel (height);
                expectRowsThatExist (grid);
            }
        });
    // A grid of no rows at a useful size, and one without a processor.
    StsGrid empty (nullptr);
    empty.fillRows (StsGrid::categoryMode, 3);
    empty.setSize (300, 368);
    exercise (empty);
    expectRowsThatExist (empty);
}

TEST (DegenerateSizes, ProgressOverlaySmallerThanItsBox)
{
    for (const auto width : widths)
        for (int height = 0; height <= maxHeight; ++height)
        {
            ProgBar overlay (width, height);
            overlay.setProgress (31, 15);
            EXPECT_EQ (overlay.value, 15);
            paintComponent (overlay);
        }
}
} // namespace degenerate_size_tests
