// The whole editor window as the host shows it by default (1000 x 560: the
// page at zoom 1 over the collapsed keyboard strip) painted afresh, against
// half a 60 Hz frame; and one step of a knob drag on that page, from the
// mouse event to the NRPN handed to the MIDI output scheduler, against 1 ms.
#include "ChoosePorts.h"
#include "PrivateHome.h"
#include "Summary.h"
#include "controls/StsCont.h"
#include "core/MIDI_PORTS_Control.h"
#include "core/VirtualMidiBus.h"
#include "core/VorlixAudioProcessor.h"
#include "editor/EditorPanel.h"
#include "editor/GroupClass.h"
#include "editor/MainComp.h"
#include "editor/VorlixAudioProcessorEditor.h"
#include "support/UiTestSupport.h"

#include <atomic>
#include <benchmark/benchmark.h>
#include <chrono>

namespace
{
using vorlix::bench::Figure;
using vorlix::bench::Goal;
using vorlix::bench::PrivateHome;
using vorlix::bench::Yardstick;

constexpr int defaultWidth = 1000, defaultHeight = 560;
constexpr const char* outputName = "Bench Out";

// An instance whose MIDI output goes to a device that counts what crosses
// it, with its editor open at the default size, settled.
struct OpenEditor
{
    OpenEditor()
    {
        bus.addOutputDevice (outputName, [this] (const juce::uint8*, int size) { wireBytes += size; });
        vorlix::test::choosePorts ("NONE", outputName);
        processor = std::make_unique<VorlixAudioProcessor> (PluginKind::instrument, bus.createBackend());
        editor = std::make_unique<VorlixAudioProcessorEditor> (*processor);
        editor->setVisible (true);
        juce::MessageManager::getInstance()->runDispatchLoopUntil (20);
    }

    ~OpenEditor()
    {
        editor.reset();
        processor.reset();
    }

    MainComp& main() const { return editor->getMainComp(); }
    bool atDefaultSize() const
    {
        return editor->getWidth() == defaultWidth && editor->getHeight() == defaultHeight &&
               main().editorPanel->getPageZoom() == 1.0f;
    }

    PrivateHome home;
    VirtualMidiBus bus;
    std::atomic<long> wireBytes{0};
    std::unique_ptr<VorlixAudioProcessor> processor;
    std::unique_ptr<VorlixAudioProcessorEditor> editor;
};

// Marks every component of the window as needing its paint, so that no
// cached image (the page keeps one) stands in for it.
void invalidateAll (juce::Component& c)
{
    c.repaint();
    for (auto* child : c.getChildren())
        invalidateAll (*child);
}

void BM_EditorWindowPaint (benchmark::State& state)
{
    OpenEditor open;
    if (!open.atDefaultSize())
    {
        state.SkipWithError ("the editor did not open at 1000 x 560, zoom 1");
        return;
    }
    juce::Image frame (juce::Image::RGB, defaultWidth, defaultHeight, true);
    for (auto _ : state)
    {
        invalidateAll (*open.editor);
        juce::Graphics g (frame);
        open.editor->paintEntireComponent (g, true);
    }
}
BENCHMARK (BM_EditorWindowPaint)->Unit (benchmark::kMillisecond);

// A knob of the page with the full 0-127 range, where the page shows it.
StsCont* findKnob (MainComp& main)
{
    auto& page = *main.editorPanel;
    for (int type = 1; type < EditorPanel::numGroups; ++type)
    {
        auto* group = page.getGroup (type);
        if (group == nullptr || !group->isShown())
            continue;
        for (int n = 0; n < group->getNumControls(); ++n)
        {
            auto* control = group->getControl (n);
            if (control != nullptr && control->controlType == StsCont::knob && control->isVisible() &&
                !control->isBroadcastParameter() && control->clampToRange (127) == 127 &&
                control->clampToRange (0) == 0)
                return control;
        }
    }
    return nullptr;
}

void BM_KnobDragStepToScheduler (benchmark::State& state)
{
    OpenEditor open;
    auto* knob = findKnob (open.main());
    if (knob == nullptr)
    {
        state.SkipWithError ("no knob on the page");
        return;
    }
    if (!open.processor->synthLink.midiPorts->outputOpen())
    {
        state.SkipWithError ("no MIDI output open");
        return;
    }
    const auto centre = knob->getLocalBounds().getCentre().toFloat();
    // From the middle of the range a drag of 40 pixels up and back changes
    // the value at every step.
    knob->setValue (64);
    vorlix::test::dispatchPendingMessages();
    vorlix::test::mouseDown (*knob, centre.x, centre.y);

    const auto sentBefore = open.wireBytes.load();
    long steps = 0, changed = 0;
    for (auto _ : state)
    {
        const auto before = knob->getValue();
        const auto y = (steps++ & 1) == 0 ? centre.y - 40.0f : centre.y;
        const auto start = std::chrono::steady_clock::now();
        vorlix::test::mouseDrag (*knob, centre.x, centre.y, centre.x, y);
        state.SetIterationTime (std::chrono::duration<double> (std::chrono::steady_clock::now() - start).count());
        changed += knob->getValue() != before ? 1 : 0;
        // What the message loop does between two drag events: the link
        // events drained, the control repainted.
        if ((steps & 31) == 0)
            vorlix::test::dispatchPendingMessages();
    }
    vorlix::test::mouseUp (*knob, centre.x, centre.y, centre.x, centre.y);
    juce::MessageManager::getInstance()->runDispatchLoopUntil (50);

    if (changed != steps || open.wireBytes.load() == sentBefore)
        state.SkipWithError ("a drag step changed no value, or nothing reached the output");
    state.counters["wireBytes"] = (double)(open.wireBytes.load() - sentBefore);
}
BENCHMARK (BM_KnobDragStepToScheduler)->UseManualTime()->Iterations (2000)->Unit (benchmark::kMicrosecond);
} // namespace

VORLIX_SUMMARY_ROW ({"BM_EditorWindowPaint", "Editor window painted whole, 1000 x 560 (page and strip), zoom 1",
                     Figure::time(), Yardstick::period (1.0 / 60.0, "60 Hz frame"), Goal::ratio (0.5)});
VORLIX_SUMMARY_ROW ({"BM_KnobDragStepToScheduler",
                     "Knob drag step in the open editor to the NRPN handed to the scheduler", Figure::time(),
                     Yardstick::period (0.001, "1 ms"), Goal::ratio (1.0)});
