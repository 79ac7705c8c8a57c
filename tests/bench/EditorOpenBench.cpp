// Opening the editor as the host does, to its first full paint: the first
// time in a new instance with nothing decoded yet, and again in the same
// instance; and what a long session of opening and closing leaves in memory.
// Each open is also set against a bare JUCE editor (one child, nothing
// drawn of its own) opened and painted the same way in the same run: what
// the framework itself costs on this machine at this moment.
#include "BareEditor.h"
#include "PrivateHome.h"
#include "Summary.h"
#include "core/VirtualMidiBus.h"
#include "core/VorlixAudioProcessor.h"
#include "editor/VorlixAudioProcessorEditor.h"

#include <benchmark/benchmark.h>
#include <chrono>
#include <fstream>
#include <unistd.h>

namespace
{
using vorlix::bench::BareEditor;
using vorlix::bench::BareProcessor;
using vorlix::bench::Figure;
using vorlix::bench::Goal;
using vorlix::bench::PrivateHome;
using vorlix::bench::Yardstick;

constexpr int firstMeasuredCycle = 5, lastMeasuredCycle = 50;
constexpr double megabyte = 1024.0 * 1024.0;

struct Instance
{
    Instance() : processor (std::make_unique<VorlixAudioProcessor> (PluginKind::instrument, bus.createBackend())) {}

    VirtualMidiBus bus;
    std::unique_ptr<VorlixAudioProcessor> processor;
};

// Opens the editor, lets it take the height it chose (one turn of the
// message loop) and paints the whole window once.
template <typename Editor, typename Processor> std::unique_ptr<Editor> openAndPaint (Processor& processor)
{
    auto editor = std::make_unique<Editor> (processor);
    editor->setVisible (true);
    juce::MessageManager::getInstance()->runDispatchLoopUntil (1);
    juce::Image frame (juce::Image::RGB, editor->getWidth(), editor->getHeight(), true);
    juce::Graphics g (frame);
    editor->paintEntireComponent (g, true);
    return editor;
}

double seconds (std::chrono::steady_clock::time_point since)
{
    return std::chrono::duration<double> (std::chrono::steady_clock::now() - since).count();
}

std::unique_ptr<VorlixAudioProcessorEditor> openAndPaint (VorlixAudioProcessor& processor)
{
    return openAndPaint<VorlixAudioProcessorEditor> (processor);
}

// The bare editor opened, painted and closed: its seconds.
double bareOpen (BareProcessor& processor)
{
    const auto start = std::chrono::steady_clock::now();
    auto editor = openAndPaint<BareEditor> (processor);
    const auto taken = seconds (start);
    editor.reset();
    return taken;
}

// Seconds per iteration, as a counter the summary divides by.
benchmark::Counter perIteration (double total)
{
    return benchmark::Counter (total, benchmark::Counter::kAvgIterations);
}

double residentBytes()
{
    std::ifstream statm ("/proc/self/statm");
    long pages = 0, resident = 0;
    statm >> pages >> resident;
    return (double)resident * (double)::sysconf (_SC_PAGESIZE);
}

void BM_EditorFirstOpen (benchmark::State& state)
{
    PrivateHome home;
    double bare = 0.0;
    for (auto _ : state)
    {
        Instance instance;
        {
            BareProcessor bareProcessor;
            bare += bareOpen (bareProcessor);
        }
        juce::ImageCache::releaseUnusedImages();
        const auto start = std::chrono::steady_clock::now();
        auto editor = openAndPaint (*instance.processor);
        state.SetIterationTime (seconds (start));
        editor.reset();
    }
    state.counters["bareSeconds"] = perIteration (bare);
}
BENCHMARK (BM_EditorFirstOpen)->UseManualTime()->Iterations (10)->Unit (benchmark::kMillisecond);

void BM_EditorReopen (benchmark::State& state)
{
    PrivateHome home;
    Instance instance;
    BareProcessor bareProcessor;
    openAndPaint (*instance.processor).reset();
    bareOpen (bareProcessor);
    double bare = 0.0;
    for (auto _ : state)
    {
        bare += bareOpen (bareProcessor);
        const auto start = std::chrono::steady_clock::now();
        auto editor = openAndPaint (*instance.processor);
        state.SetIterationTime (seconds (start));
        editor.reset();
    }
    state.counters["bareSeconds"] = perIteration (bare);
}
BENCHMARK (BM_EditorReopen)->UseManualTime()->Unit (benchmark::kMillisecond);

void BM_EditorOpenCloseMemory (benchmark::State& state)
{
    PrivateHome home;
    for (auto _ : state)
    {
        Instance instance;
        double atFirst = 0.0, atLast = 0.0;
        for (int cycle = 1; cycle <= lastMeasuredCycle; ++cycle)
        {
            openAndPaint (*instance.processor).reset();
            juce::MessageManager::getInstance()->runDispatchLoopUntil (1);
            if (cycle == firstMeasuredCycle)
                atFirst = residentBytes();
        }
        atLast = residentBytes();
        state.counters["growthBytes"] = atLast - atFirst;
    }
}
BENCHMARK (BM_EditorOpenCloseMemory)->Iterations (1)->Unit (benchmark::kMillisecond);
} // namespace

VORLIX_SUMMARY_ROW ({"BM_EditorFirstOpen", "Editor first opened in a new instance, nothing decoded, to its first paint",
                     Figure::time(), Yardstick::period (0.25, "250 ms"), Goal::ratio (1.0)});
VORLIX_SUMMARY_ROW ({"BM_EditorReopen", "Editor reopened in the same instance, to its first paint", Figure::time(),
                     Yardstick::period (0.1, "100 ms"), Goal::ratio (1.0)});
VORLIX_SUMMARY_ROW ({"BM_EditorFirstOpen", "The same against a bare JUCE editor with one child, opened alike",
                     Figure::time(), Yardstick::secondsIn ("bareSeconds", "bare editor"), Goal::none()});
VORLIX_SUMMARY_ROW ({"BM_EditorReopen", "The same against a bare JUCE editor with one child, opened alike",
                     Figure::time(), Yardstick::secondsIn ("bareSeconds", "bare editor"), Goal::none()});
VORLIX_SUMMARY_ROW ({"BM_EditorOpenCloseMemory", "Resident memory growth, editor open/close cycles 5 to 50",
                     Figure::bytesIn ("growthBytes"), Yardstick::bytes (2.0 * megabyte, "2 MB"), Goal::ratio (1.0)});
