// The editor against the synthesizer simulator: every opening asks for the
// global parameters and shows "OFF-LINE" until they arrive; the wheels only
// show what the synthesizer played; a parameter the synthesizer changes
// repaints its knob.
#include "MainCompTestSupport.h"
#include "SynthSimulator.h"
#include "controls/KeyBrd.h"
#include "controls/StsCont.h"
#include "controls/StsLabel.h"
#include "core/LinkEvent.h"
#include "core/ProcessorTestSupport.h"
#include "editor/AppBar.h"
#include "editor/EditorPanel.h"
#include "editor/GroupClass.h"

#include <algorithm>

namespace main_comp_simulator_tests
{
namespace
{
namespace ui = vorlix::test;
using vorlix::test::OpenEditor;
using vorlix::test::RepaintLog;
using vorlix::test::SimulatorProcessor;
using vorlix::test::storeSizes;

constexpr int globalsRequest = 0x0e;
constexpr int timeoutMs = vorlix::test::linkTimeoutMs;
// One parameter under two numbers: 65 finds its knob and its value in the link, 62 is the number
// it travels under in an NRPN message.
constexpr int lfo1Amount = 65, lfo1AmountNrpn = 62;

// The link's own recorder would take the events the editor drains.
struct Synth
{
    // Both steps come before any editor opens. The sizes given are empty, so each test starts from
    // a new user's settings whatever was stored before.
    explicit Synth (PluginKind kind) : s (kind)
    {
        s.events.reset();
        storeSizes (s.link(), {});
    }

    // Counts since the last clearLogs(), so a test that expects exactly one request clears the
    // logs before it opens the editor.
    size_t globalsRequests() const
    {
        const auto requests = s.sim.requests();
        return (size_t)std::count_if (requests.begin(), requests.end(),
                                      [] (const auto& r) { return r.type == globalsRequest; });
    }

    SimulatorProcessor s;
};

class EditorWithSynth : public ::testing::TestWithParam<PluginKind>
{
};

TEST_P (EditorWithSynth, EveryOpeningAsksForTheGlobalsAndIsOffLineUntilTheyArrive)
{
    Synth synth (GetParam());
    auto& s = synth.s;
    // The second round opens an editor on a processor whose link has already had the globals once.
    // It must start off line again and ask again, not take over the state the first editor ended
    // with.
    for (int opening = 0; opening < 2; ++opening)
    {
        SCOPED_TRACE (opening);
        s.sim.clearLogs();
        OpenEditor open (*s.processor);
        auto& strip = *open.main().keyboardStrip;
        // Read before the message loop gets a turn, so no answer can have changed the caption yet.
        EXPECT_EQ (strip.getCaption(), KeyBrd::offlineText);
        ASSERT_TRUE (ui::pumpUntil ([&] { return synth.globalsRequests() == 1; }, timeoutMs));
        EXPECT_TRUE (ui::pumpUntil ([&] { return strip.getCaption() == KeyBrd::onlineText; }, timeoutMs));
    }
}

TEST_P (EditorWithSynth, WithoutAnAnswerTheEditorStaysOffLine)
{
    Synth synth (GetParam());
    auto& s = synth.s;
    auto faults = s.sim.getFaults();
    // Only the answers are switched off. The request is still logged, which is what the test waits
    // for below.
    faults.answerRequests = false;
    s.sim.setFaults (faults);
    s.sim.clearLogs();

    OpenEditor open (*s.processor);
    auto& strip = *open.main().keyboardStrip;
    ASSERT_TRUE (ui::pumpUntil ([&] { return synth.globalsRequests() == 1; }, timeoutMs));
    // Nothing more on its way, and every event the editor was sent taken.
    ASSERT_TRUE (ui::pumpUntil (
        [&] { return ui::linkAndSimulatorQuiet (s.link(), s.sim, s.bus) && ui::noLinkEventQueued (s.link()); },
        timeoutMs));
    EXPECT_EQ (strip.getCaption(), KeyBrd::offlineText);

    // A dump that answers no request is enough to bring the editor on line: the caption depends on
    // the globals arriving, not on who asked.
    s.sim.sendGlobalsDump();
    EXPECT_TRUE (ui::pumpUntil ([&] { return strip.getCaption() == KeyBrd::onlineText; }, timeoutMs));
}

TEST_P (EditorWithSynth, TheWheelsShowWhatTheSynthesizerPlayedAndSendNothing)
{
    Synth synth (GetParam());
    auto& s = synth.s;
    OpenEditor open (*s.processor);
    open.settle();
    // The result is dropped on purpose: the call takes what opening the editor sent, so that the
    // loop at the end looks at later messages only.
    s.sentToSynthesizer();

    auto& strip = *open.main().keyboardStrip;
    const auto channel = s.link().synthChannel().load();
    // A bend has 14 bits and the wheel shows the upper seven: 3 << 7 is 384 on the wire and 3 on
    // the wheel.
    s.sim.sendPitchBend (channel, 3 << 7);
    s.sim.sendController (channel, 1, 99);
    ASSERT_TRUE (ui::pumpUntil (
        [&] { return strip.getPitchWheel().getValue() == 3 && strip.getModulationWheel().getValue() == 99; },
        timeoutMs));

    // The same codes posted by any sender.
    s.link().postLinkEvent (LinkEvent::PitchBend (16, 100));
    // The two events carry channels 16 and 1, so at least one of them is not the synthesizer's
    // channel, yet both wheels must move.
    s.link().postLinkEvent (LinkEvent::ModWheel (1, 5));
    open.settle();
    EXPECT_EQ (strip.getPitchWheel().getValue(), 100);
    EXPECT_EQ (strip.getModulationWheel().getValue(), 5);
    for (const auto& message : s.sentToSynthesizer().messages)
    {
        ASSERT_FALSE (message.empty());
        // The low four bits of a status byte are the channel, so masking them off rules out a
        // pitch bend on every channel. The next check does the same for controller 1 and lets
        // other controllers pass, since NRPN messages are made of them.
        EXPECT_NE (message[0] & 0xf0, 0xe0);
        EXPECT_FALSE ((message[0] & 0xf0) == 0xb0 && message.size() > 1 && message[1] == 1);
    }
}

TEST_P (EditorWithSynth, AParameterTheSynthesizerChangesRepaintsItsKnob)
{
    Synth synth (GetParam());
    auto& s = synth.s;
    OpenEditor open (*s.processor);
    open.settle();
    auto& editor = *open.editor;
    auto* knob = open.main().editorPanel->getGroup (12)->controlOf (lfo1Amount);
    ASSERT_NE (knob, nullptr);
    // The recorder sits on the editor and notes areas in the editor's coordinates, so the knob's
    // bounds are converted. The search below wants this exact rectangle; a repaint of a larger
    // area does not count.
    const auto knobArea = editor.getLocalArea (knob, knob->getLocalBounds());

    std::vector<juce::Rectangle<int>> areas;
    // Attached only after settle(), so the repaints of the opening are not in the list.
    RepaintLog::attach (editor, areas);
    s.sim.sendNrpn (s.link().synthChannel().load(), lfo1AmountNrpn, 200);
    EXPECT_TRUE (
        ui::pumpUntil ([&] { return std::find (areas.begin(), areas.end(), knobArea) != areas.end(); }, timeoutMs));
    EXPECT_EQ (s.link().readParameter (lfo1Amount), 200);
    // The editor owns the recorder, which refers to areas. That vector is declared after the
    // editor and so destroyed before it; without this line the closing editor could write into a
    // dead vector.
    editor.setCachedComponentImage (nullptr);
}

// The top bar's "Channel: N" follows the synthesizer's channel from its
// globals dump, and the next parameter message leaves on that channel.
TEST_P (EditorWithSynth, TheChannelLabelFollowsTheSynthesizersChannel)
{
    Synth synth (GetParam());
    auto& s = synth.s;
    // Set before the editor opens, so that the dump answering its request already carries channel
    // 5.
    s.sim.setGlobal (ui::SynthSimulator::channelGlobal, 5);
    OpenEditor open (*s.processor);
    auto& label = *open.main().editorPanel->getTopBar().statusLabel;
    ASSERT_TRUE (ui::pumpUntil ([&] { return label.text == "Channel: 5"; }, timeoutMs)) << label.text;
    EXPECT_EQ (s.link().synthChannel().load(), 5);

    auto* knob = open.main().editorPanel->getGroup (12)->controlOf (lfo1Amount);
    ASSERT_NE (knob, nullptr);
    // Cleared so that the first NRPN in the log, and every channel message checked below, comes
    // from the wheel turn.
    s.sim.clearLogs();
    ui::wheel (*knob, 5, 5, 1.0f);
    ASSERT_TRUE (ui::pumpUntil ([&] { return !s.sim.nrpnLog().empty(); }, timeoutMs));
    EXPECT_EQ (s.sim.nrpnLog().front().first, lfo1AmountNrpn);
    // Channels count from 0 on the wire: a controller message on channel 5 is 0xb0 + 4 = 0xb4.
    for (const auto& message : s.sim.channelMessages())
        EXPECT_EQ (message[0], 0xb4) << "every message on channel 5";

    // The synthesizer's channel changes again: the label follows.
    s.sim.setGlobal (ui::SynthSimulator::channelGlobal, 9);
    s.sim.sendGlobalsDump();
    EXPECT_TRUE (ui::pumpUntil ([&] { return label.text == "Channel: 9"; }, timeoutMs)) << label.text;
    EXPECT_EQ (s.link().synthChannel().load(), 9);
}

// Every test above runs once for each kind. The function supplies the suffix of the test's name,
// which GoogleTest limits to letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P (Kinds, EditorWithSynth, ::testing::Values (PluginKind::instrument, PluginKind::control),
                          [] (const auto& info)
                          { return std::string (info.param == PluginKind::instrument ? "Instrument" : "Control"); });
} // namespace
} // namespace main_comp_simulator_tests
