// The list and scrolling controls at every small size, with nothing to
// scroll: they paint and take presses, drags and wheels without undefined
// behaviour (run under the sanitizers) and without a JUCE assertion (run in
// a Debug build, where JUCE writes each failed assertion to stderr).
#include "controls/HorScrollClass.h"
#include "controls/ProgBar.h"
#include "controls/StsGrid.h"
#include "controls/iScrollClass.h"
#include "core/VirtualMidiBus.h"
#include "core/VorlixAudioProcessor.h"
#include "support/UiTestSupport.h"

#include <functional>
#include <gtest/gtest.h>
#include <iostream>
#include <sstream>

namespace degenerate_size_tests
{
using namespace vorlix::test;

namespace
{
// Catches what JUCE writes to stderr meanwhile.
class StderrCapture
{
public:
    StderrCapture() : previous (std::cerr.rdbuf (captured.rdbuf())) {}
    ~StderrCapture() { std::cerr.rdbuf (previous); }
    std::string text() const { return captured.str(); }

private:
    std::ostringstream captured;
    std::streambuf* previous;
};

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

void forEverySize (const std::function<void (int width, int height)>& run)
{
    for (const auto width : widths)
        for (int height = 0; height <= maxHeight; ++height)
            run (width, height);
}
} // namespace

TEST (DegenerateSizes, ScrollBarsWithNothingToScroll)
{
    StderrCapture stderrText;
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
    EXPECT_EQ (stderrText.text().find ("JUCE Assertion"), std::string::npos) << stderrText.text();
}

TEST (DegenerateSizes, GridsWithoutRoomOrRows)
{
    VirtualMidiBus bus;
    VorlixAudioProcessor processor (PluginKind::instrument, bus.createBackend());
    StderrCapture stderrText;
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
                grid.scrollToPixel (height);
                EXPECT_GE (grid.firstVisibleRow, 0);
                EXPECT_GE (grid.scrollPosition, 0);
            }
        });
    // A grid of no rows at a useful size, and one without a processor.
    StsGrid empty (nullptr);
    empty.fillRows (StsGrid::categoryMode, 3);
    empty.setSize (300, 368);
    exercise (empty);
    EXPECT_EQ (stderrText.text().find ("JUCE Assertion"), std::string::npos) << stderrText.text();
}

TEST (DegenerateSizes, ProgressOverlaySmallerThanItsBox)
{
    StderrCapture stderrText;
    for (const auto width : widths)
        for (int height = 0; height <= maxHeight; ++height)
        {
            ProgBar overlay (width, height);
            overlay.setProgress (31, 15);
            paintComponent (overlay);
        }
    EXPECT_EQ (stderrText.text().find ("JUCE Assertion"), std::string::npos) << stderrText.text();
}
} // namespace degenerate_size_tests
