// The editor page drawn as the window draws it, against a 60 Hz frame:
// the whole page with nothing cached (a new program, a window uncovered),
// and one step of the scroll bar (every group placed again and redrawn).
#include "PrivateHome.h"
#include "Summary.h"
#include "controls/HorScrollClass.h"
#include "controls/SkinLookAndFeel.h"
#include "core/VirtualMidiBus.h"
#include "core/VorlixAudioProcessor.h"
#include "editor/EditorPanel.h"
#include "editor/GroupClass.h"

#include <benchmark/benchmark.h>

namespace
{
using vorlix::bench::Figure;
using vorlix::bench::Goal;
using vorlix::bench::PrivateHome;
using vorlix::bench::Yardstick;

constexpr int pageHeight = 540;

// The page in a window-sized parent, shown at zoom 1 from scroll position 0.
struct PageFixture
{
    // Members are built in declaration order, so the bus exists before the processor and the
    // processor before the page. The closing paint keeps first-time drawing work out of the timed
    // loops.
    explicit PageFixture (int width)
        : processor (std::make_unique<VorlixAudioProcessor> (PluginKind::control, bus.createBackend())),
          page (std::make_unique<EditorPanel> (*processor)), frame (juce::Image::RGB, width, pageHeight, true)
    {
        window.setBounds (0, 0, width, pageHeight);
        window.addAndMakeVisible (*page);
        page->setBounds (0, 0, width, pageHeight);
        page->refreshFromProgram();
        page->setZoom (1.0f);
        page->layoutGroups (0);
        paintFrame();
    }

    // The page holds a reference to the processor, so it goes first; both go while the window,
    // bus, look and home still exist.
    ~PageFixture()
    {
        page.reset();
        processor.reset();
    }

    // The window is never put on the desktop, so nothing paints it unless asked; this draws the
    // whole tree into the image before returning.
    void paintFrame()
    {
        juce::Graphics g (frame);
        window.paintEntireComponent (g, true);
    }

    // In JUCE, repainting a parent doesn't discard an image a child has cached of itself, so each
    // group is invalidated as well as the page.
    void invalidateEverything()
    {
        page->repaint();
        for (int type = 0; type < EditorPanel::numGroups; ++type)
            page->getGroup (type)->repaint();
    }

    // The scroll bar's message, as the page receives it.
    void scrollTo (int position)
    {
        // Calling the listener directly runs the page's response at once, with no message loop
        // needed.
        auto& bar = page->getScrollBar();
        bar.position = position;
        page->changeListenerCallback (&bar);
    }

    PrivateHome home;
    juce::SharedResourcePointer<SkinLookAndFeel> look;
    VirtualMidiBus bus;
    std::unique_ptr<VorlixAudioProcessor> processor;
    juce::Component window;
    std::unique_ptr<EditorPanel> page;
    juce::Image frame;
};

void BM_EditorPagePaint (benchmark::State& state)
{
    PageFixture f ((int)state.range (0));
    for (auto _ : state)
    {
        f.invalidateEverything();
        f.paintFrame();
    }
}
BENCHMARK (BM_EditorPagePaint)->Arg (1000)->Arg (2760)->Unit (benchmark::kMillisecond);

// The jump from 0 to 100 is made and painted before timing starts. The loop then alternates 101,
// 100, 101, so each iteration moves by exactly one and never repeats a position.
void BM_EditorPageScrollStep (benchmark::State& state)
{
    PageFixture f ((int)state.range (0));
    int position = 100;
    f.scrollTo (position);
    f.paintFrame();
    for (auto _ : state)
    {
        position = position == 100 ? 101 : 100;
        f.scrollTo (position);
        f.paintFrame();
    }
}
BENCHMARK (BM_EditorPageScrollStep)->Arg (1000)->Arg (2760)->Unit (benchmark::kMillisecond);

// About 16.7 ms. Defined above the rows that use it, as objects at namespace scope are initialised
// in order.
const auto frame60Hz = Yardstick::period (1.0 / 60.0, "60 Hz frame");
} // namespace

// The part after the slash is the benchmark's Arg, here the page width, so the two must change
// together.
VORLIX_SUMMARY_ROW ({"BM_EditorPagePaint/1000", "Editor page painted whole, 1000 x 540, zoom 1", Figure::time(),
                     frame60Hz, Goal::ratio (0.5)});
VORLIX_SUMMARY_ROW ({"BM_EditorPagePaint/2760", "Editor page painted whole, 2760 x 540, zoom 1", Figure::time(),
                     frame60Hz, Goal::ratio (1.0)});
VORLIX_SUMMARY_ROW ({"BM_EditorPageScrollStep/1000", "Editor page scrolled one step and painted, 1000 x 540",
                     Figure::time(), frame60Hz, Goal::ratio (0.5)});
VORLIX_SUMMARY_ROW ({"BM_EditorPageScrollStep/2760", "Editor page scrolled one step and painted, 2760 x 540",
                     Figure::time(), frame60Hz, Goal::ratio (1.0)});
