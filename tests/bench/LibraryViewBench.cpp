// The LIBRARY tab with 1,000 programs, against a quarter of a 60 Hz frame
// each: a category choice (the rows rebuilt, the counts and the chooser's
// labels updated) and a one-row wheel step, each followed by painting the
// list as the screen would.
#include "PrivateHome.h"
#include "Summary.h"
#include "core/VirtualMidiBus.h"
#include "core/VorlixAudioProcessor.h"
#include "library/LibClass.h"

#include <benchmark/benchmark.h>

namespace
{
using namespace vorlix::bench;

constexpr int numPrograms = 1000;
constexpr double frameSeconds = 1.0 / 60.0;
constexpr double goalRatio = 0.25;

// Sets up the tab's component without a window and paints it into an image. Member order matters:
// home comes first, so HOME is private before the processor is constructed and put back only after
// it is destroyed, and lib follows the processor whose address it is given.
struct Panel
{
    Panel()
    {
        juce::MemoryBlock records ((size_t)numPrograms * StsFile::recordSize, true);
        auto* bytes = static_cast<juce::uint8*> (records.getData());
        for (int r = 0; r < numPrograms; ++r)
        {
            auto* record = bytes + (size_t)r * StsFile::recordSize;
            const auto name = ProgramImage::encodeName ("Program " + juce::String (r + 1));
            std::copy (name.begin(), name.end(), record + ProgramImage::nameOffset);
            // 1,000 = 38 * 26 + 12, so categories 0 to 11 get 39 programs and 12 to 25 get 38.
            record[ProgramImage::categoryOffset] = (juce::uint8) (r % 26);
            // The row number, low byte first, keeps the records distinct: row 999 gives 231 and 3.
            record[0] = (juce::uint8)r;
            record[1] = (juce::uint8) (r >> 8);
        }
        lib = std::make_unique<LibClass> (&processor);
        lib->setBounds (0, 50, 1000, 528);
        lib->list().libraryBlock = std::move (records);
        lib->list().rebuildRows (0);
    }

    ~Panel()
    {
        lib->list().libraryBlock.reset(); // nothing to keep as the default library
        lib.reset();
    }

    void paintList()
    {
        juce::Graphics g (canvas);
        // Paints the whole list each time, with no clipping to the part that changed.
        lib->list().paintEntireComponent (g, true);
    }

    PrivateHome home;
    VirtualMidiBus bus;
    VorlixAudioProcessor processor{PluginKind::control, bus.createBackend()};
    std::unique_ptr<LibClass> lib;
    juce::Image canvas{juce::Image::ARGB, 334, 510, true};
};

void setGoalCounter (benchmark::State& state)
{
    // The inverted rate comes to seconds per iteration divided by a hundredth of the goal. The
    // goal is 4.17 ms, so an iteration of 1 ms reads 24.
    state.counters["pct_of_goal"] = benchmark::Counter (
        goalRatio * frameSeconds / 100.0, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

void BM_LibraryCategoryChoice (benchmark::State& state)
{
    Panel panel;
    int category = 0;
    for (auto _ : state)
    {
        panel.lib->categorySelected (category);
        // 7 and 26 share no factor, so the choices 0, 7, 14, 21, 2 and so on pass through all 26
        // categories before one comes again, and no choice equals the one before it.
        category = (category + 7) % 26;
        panel.paintList();
        // Integer division gives 38, the size of the smallest categories, so those with 39 pass
        // too.
        if (panel.lib->list().rowCount < numPrograms / 26)
            state.SkipWithError ("the category lost rows");
    }
    setGoalCounter (state);
}
BENCHMARK (BM_LibraryCategoryChoice)->Unit (benchmark::kMicrosecond)->UseRealTime();
VORLIX_SUMMARY_ROW ({"BM_LibraryCategoryChoice",
                     "Library of 1,000: a category chosen (rows, counts, labels), list painted", Figure::time(),
                     Yardstick::period (frameSeconds, "a 60 Hz frame"), Goal::ratio (goalRatio)});

void BM_LibraryWheelStep (benchmark::State& state)
{
    Panel panel;
    auto& list = panel.lib->list();
    const auto now = juce::Time::getCurrentTime();
    // One event at a fixed point serves all the steps; only wheel carries the movement.
    const juce::MouseEvent event (juce::Desktop::getInstance().getMainMouseSource(), {100.0f, 100.0f}, {},
                                  juce::MouseInputSource::defaultPressure, juce::MouseInputSource::defaultOrientation,
                                  juce::MouseInputSource::defaultRotation, juce::MouseInputSource::defaultTiltX,
                                  juce::MouseInputSource::defaultTiltY, &list, &list, now, {100.0f, 100.0f}, now, 1,
                                  false);
    juce::MouseWheelDetails wheel{};
    wheel.deltaY = -1.0f;
    for (auto _ : state)
    {
        const auto before = list.firstVisibleRow;
        list.mouseWheelMove (event, wheel);
        panel.paintList();
        // The step that finds the end moves no row, yet it is timed and painted like the others.
        if (list.firstVisibleRow == before)
            wheel.deltaY = -wheel.deltaY; // the end of the list: back the other way
    }
    setGoalCounter (state);
}
BENCHMARK (BM_LibraryWheelStep)->Unit (benchmark::kMicrosecond)->UseRealTime();
VORLIX_SUMMARY_ROW ({"BM_LibraryWheelStep", "Library of 1,000: one wheel step, list painted", Figure::time(),
                     Yardstick::period (frameSeconds, "a 60 Hz frame"), Goal::ratio (goalRatio)});
} // namespace
