// The envelope group against the synthesizer simulator: a drag of the
// graph's release handle leaves as ENV 1 RELEASE and nothing else.
#include "controls/Envel.h"
#include "controls/ParameterControlTestSupport.h"
#include "controls/StsCont.h"
#include "core/ProcessorTestSupport.h"
#include "editor/GroupClass.h"

#include <gtest/gtest.h>
#include <map>

namespace group_class_end_to_end_tests
{
namespace
{
namespace ui = vorlix::test;
using vorlix::test::SimulatorProcessor;
using vorlix::test::SynthSimulator;

constexpr int env1Release = 98, env1ReleaseNrpn = 45;

// The NRPNs the simulator applied since the last call, number -> values in
// order, once everything the link sent before has arrived.
std::map<int, std::vector<int>> nrpnsHeard (SimulatorProcessor& s)
{
    constexpr int markerNote = 127;
    const auto channel = s.link().synthChannel().load();
    const SynthSimulator::Bytes marker{(juce::uint8) (0x80 + channel - 1), markerNote, 0};
    s.link().sendNoteOff (channel, markerNote);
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

TEST (GroupClassEndToEnd, DraggingTheReleaseHandleSendsOnlyTheRelease)
{
    struct Case
    {
        int release, expected;
    };
    for (const auto& c : {Case{40, 60}, Case{117, 127}})
    {
        SCOPED_TRACE (c.release);
        SimulatorProcessor s;
        juce::SharedResourcePointer<SkinLookAndFeel> look;
        juce::SharedResourcePointer<StsResor> skin;
        ui::coded::fill (*skin);
        for (const auto& [id, value] : std::vector<std::pair<int, int>>{{89, 20}, {92, 30}, {95, 70}})
            s.link().storeParameter (id, value);
        s.link().storeParameter (env1Release, c.release);

        GroupClass env1 (*s.processor, 7);
        env1.setBaseBounds (0, 192, 807, 97);
        env1.refreshAll();
        nrpnsHeard (s); // whatever the start-up sent

        auto& graph = *env1.getEnvelopeDisplay();
        const auto end = graph.corner (4);
        ui::mouseDown (graph, end.x, end.y);
        ui::mouseDrag (graph, end.x, end.y, end.x + 30.0f, end.y);
        ui::dispatchPendingMessages();
        ui::mouseUp (graph, end.x, end.y, end.x + 30.0f, end.y);
        EXPECT_EQ (nrpnsHeard (s), (std::map<int, std::vector<int>>{{env1ReleaseNrpn, {c.expected}}}));
        EXPECT_EQ (s.sim.getEditBuffer()[env1Release], c.expected);
        EXPECT_EQ (env1.controlOf (env1Release)->getValue(), c.expected);

        // The graph's release message, 100 ms later, sends nothing more.
        ui::runMessageLoop (250);
        EXPECT_TRUE (nrpnsHeard (s).empty());
    }
}
} // namespace
} // namespace group_class_end_to_end_tests
