// The sequencer window's full refresh (every note block and lane cell read
// again from the edit buffer) plus a paint of the whole window into an
// image, at the smallest width and at the largest, against half a frame at
// 60 Hz. Each run alternates between two full sequences, so every block and
// cell changes and repaints.
#include "PrivateHome.h"
#include "Summary.h"
#include "core/ProgramImage.h"
#include "core/VirtualMidiBus.h"
#include "core/VorlixAudioProcessor.h"
#include "sequencer/SeqEditCon.h"

#include <benchmark/benchmark.h>

namespace
{
using namespace vorlix::bench;

constexpr double frameSeconds = 1.0 / 60.0;
constexpr int windowHeight = 748;

// 64 steps on all five tracks: notes in view, velocities and ties varied.
juce::MemoryBlock fullSequence (int seed)
{
    auto image = ProgramImage::defaultProgramBytes();
    image.set (ProgramImage::sequenceLengthOffset, (juce::uint8)SeqPolyModel::numSteps);
    juce::Random random (seed);
    for (int track = 0; track < SeqPolyModel::numTracks; ++track)
    {
        for (int step = 0; step < SeqPolyModel::numSteps; ++step)
        {
            image.set (SeqPolyModel::noteId (track, step), (juce::uint8) (56 + random.nextInt (22)));
            image.set (SeqPolyModel::velocityId (track, step), (juce::uint8) (1 + random.nextInt (127)));
        }
        for (int i = 0; i < SeqPolyModel::numSteps / 8; ++i)
            image.set (SeqPolyModel::tieId (track, 8 * i), (juce::uint8) (random.nextInt (256) & 0xaa));
    }
    return juce::MemoryBlock (image.begin(), (size_t)image.size());
}

void BM_SequencerRefreshAndPaint (benchmark::State& state)
{
    PrivateHome home;
    VirtualMidiBus bus;
    VorlixAudioProcessor processor (PluginKind::control, bus.createBackend());
    auto& link = processor.synthLink;
    const juce::MemoryBlock sequences[] = {fullSequence (1), fullSequence (2)};

    const int width = (int)state.range (0);
    SeqEditCon content (&processor, &link);
    content.setSize (width, windowHeight);
    juce::Image image (juce::Image::ARGB, width, windowHeight, true);
    int which = 0;
    for (auto _ : state)
    {
        link.storeReceivedProgram (false, 0, 0, sequences[which]);
        which = 1 - which;
        content.refreshFromProgram();
        juce::Graphics g (image);
        content.paintEntireComponent (g, true);
        link.takeLinkEvents();
        benchmark::DoNotOptimize (image.getPixelAt (width / 2, windowHeight / 2));
    }
}
BENCHMARK (BM_SequencerRefreshAndPaint)->Arg (1024)->Arg (3200)->Unit (benchmark::kMillisecond)->UseRealTime();
VORLIX_SUMMARY_ROW ({"BM_SequencerRefreshAndPaint/1024", "Sequencer window 1024 wide: full refresh and paint",
                     Figure::time(), Yardstick::period (frameSeconds, "a 60 Hz frame"), Goal::ratio (0.5)});
VORLIX_SUMMARY_ROW ({"BM_SequencerRefreshAndPaint/3200", "Sequencer window 3200 wide: full refresh and paint",
                     Figure::time(), Yardstick::period (frameSeconds, "a 60 Hz frame"), Goal::ratio (0.5)});
} // namespace
