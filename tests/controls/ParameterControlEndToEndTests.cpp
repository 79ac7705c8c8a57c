// A knob against the synthesizer simulator: a drag leaves as the
// parameter's NRPN, an NRPN from the synthesizer moves the knob once the
// link events are drained as the editor drains them, and nothing is sent
// twice.
#include "ParameterControlTestSupport.h"
#include "controls/StSOtherCont.h"
#include "controls/StsCont.h"
#include "core/ProcessorTestSupport.h"

#include <gtest/gtest.h>

namespace parameter_control_end_to_end_tests
{
namespace
{
using vorlix::test::SimulatorProcessor;
using vorlix::test::SynthSimulator;
namespace coded = vorlix::test::coded;
namespace ui = vorlix::test;

constexpr int osc1Level = 23; // NRPN 36
constexpr int osc1LevelNrpn = 36;
constexpr int osc1Pitch = 2; // NRPN 9, 16-bit
constexpr int osc1PitchNrpn = 9;

// The NRPNs the simulator applied since the last call, as number -> values
// in order; returns once everything the link sent before has arrived (a
// marker note behind it has).
std::map<int, std::vector<int>> nrpnsHeard (SimulatorProcessor& s)
{
    constexpr int markerNote = 127;
    const SynthSimulator::Bytes marker{0x80, markerNote, 0};
    s.link().sendNoteOff (1, markerNote);
    EXPECT_TRUE (ui::pumpUntil (
        [&]
        {
            const auto m = s.sim.channelMessages();
            return std::find (m.begin(), m.end(), marker) != m.end();
        },
        ui::linkTimeoutMs));
    std::map<int, std::vector<int>> heard;
    for (const auto& [number, value] : s.sim.nrpnLog())
        heard[number].push_back (value);
    s.sim.clearLogs();
    return heard;
}

// The editor's drain: takes the link events on the message thread and
// repaints the control when its parameter changed. True once it did.
bool drainUntilRepainted (SimulatorProcessor& s, StsCont& control)
{
    bool repainted = false;
    ui::pumpUntil (
        [&]
        {
            for (const auto code : s.link().takeLinkEvents())
                if (code == LinkEvent::parameterChanged (control.getIndex()))
                {
                    control.repaint();
                    repainted = true;
                }
            return repainted;
        },
        ui::linkTimeoutMs);
    return repainted;
}

TEST (ParameterControlEndToEnd, AKnobDragReachesTheSynthesizerAndAnNrpnMovesTheKnob)
{
    for (const auto kind : {PluginKind::instrument, PluginKind::control})
    {
        SCOPED_TRACE (kind == PluginKind::instrument ? "instrument" : "control");
        SimulatorProcessor s (kind);
        StsResor skin;
        coded::fill (skin);
        s.link().storeParameter (osc1Level, 64);
        StsCont knob (*s.processor, skin);
        knob.bindToParameter (osc1Level);
        nrpnsHeard (s); // whatever the start-up sent

        // 15 px up: 74, sent once as NRPN 36.
        ui::mouseDown (knob, 30, 30);
        ui::mouseDrag (knob, 30, 30, 30, 15);
        ui::mouseUp (knob, 30, 30, 30, 15);
        EXPECT_EQ (nrpnsHeard (s), (std::map<int, std::vector<int>>{{osc1LevelNrpn, {74}}}));
        EXPECT_EQ (s.sim.getEditBuffer()[osc1Level], 74);
        s.link().takeLinkEvents();

        // The synthesizer's own knob turns to 100.
        s.sim.sendNrpn (1, osc1LevelNrpn, 100);
        ASSERT_TRUE (drainUntilRepainted (s, knob));
        EXPECT_EQ (knob.getValue(), 100);
        EXPECT_EQ (coded::smallFrameAt (ui::paintComponent (knob), 40, 10), StsResor::knobFrame (127, 100));
        // The core echoes it once; the control adds nothing.
        EXPECT_EQ (nrpnsHeard (s), (std::map<int, std::vector<int>>{{osc1LevelNrpn, {100}}}));
    }
}

TEST (ParameterControlEndToEnd, SixteenBitValuesTravelWhole)
{
    SimulatorProcessor s;
    StsResor skin;
    coded::fill (skin);
    s.link().storeParameter (osc1Pitch, 700);
    StsCont pitch (*s.processor, skin);
    pitch.bindToParameter (osc1Pitch);
    nrpnsHeard (s);

    ui::wheel (pitch, 5, 5, 1.0f);
    ui::mouseDown (pitch, 30, 30);
    ui::mouseDrag (pitch, 30, 30, 100, 30); // 70 px: 700 steps
    EXPECT_EQ (nrpnsHeard (s), (std::map<int, std::vector<int>>{{osc1PitchNrpn, {701, 1400}}}));
    s.link().takeLinkEvents();

    s.sim.sendNrpn (1, osc1PitchNrpn, 300);
    ASSERT_TRUE (drainUntilRepainted (s, pitch));
    EXPECT_EQ (pitch.getValue(), 300);
    EXPECT_EQ (coded::smallFrameAt (ui::paintComponent (pitch), 40, 10), StsResor::knobFrame (1400, 300));
}

TEST (ParameterControlEndToEnd, VolumeLeavesAsControllerSeven)
{
    SimulatorProcessor s;
    StsResor skin;
    coded::fill (skin);
    StSOtherCont volume (*s.processor, skin);
    volume.configure (ParameterId::volume, 5, 15, 33, 66, 68, 127, StsCont::knob, 0);
    s.sentToSynthesizer();
    s.link().setVolume (90);
    ui::wheel (volume, 5, 5, 1.0f);
    ui::wheel (volume, 5, 5, 1.0f);
    const auto heard = s.sentToSynthesizer().messages;
    EXPECT_EQ (heard, (std::vector<SynthSimulator::Bytes>{{0xb0, 7, 91}, {0xb0, 7, 92}}));
    EXPECT_EQ (s.sim.getVolume(), 92);
}
} // namespace
} // namespace parameter_control_end_to_end_tests
