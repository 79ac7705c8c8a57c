// Host automation through the VST2 interface of the built plug-ins, with
// the synthesizer simulator at the other end of the plug-in's MIDI ports
// (offered on a socket that the plug-in finds through the environment).
#include "ChoosePorts.h"
#include "SynthSimulator.h"
#include "core/MidiBackend.h"
#include "host/RawVstHost.h"
#include "support/TestHome.h"

#include <cstdlib>
#include <gtest/gtest.h>
#include <map>
#include <memory>

namespace vorlix::test
{
namespace
{
constexpr int timeoutMs = 20000;
constexpr int osc1LevelHost = 9; // id 23, 0-127, NRPN 36
constexpr int osc1LevelNrpn = 36;

class HostAutomation : public ::testing::TestWithParam<const char*>
{
protected:
    void SetUp() override
    {
        const auto socket = testHome().getChildFile ("sim.sock").getFullPathName();
        ASSERT_TRUE (bus.offerOn (socket));
        ::setenv (MidiBackend::socketVariable, socket.toRawUTF8(), 1);
        vorlix::test::chooseSimulatorPorts();

        host = std::make_unique<RawVstHost> (pluginPath (GetParam()));
        ASSERT_TRUE (host->isLoaded()) << host->loadError();
    }

    void TearDown() override
    {
        host.reset();
        ::unsetenv (MidiBackend::socketVariable);
    }

    bool heard (int number, int value)
    {
        return pumpUntil (
            [&]
            {
                const auto log = sim.nrpnLog();
                return std::find (log.begin(), log.end(), std::make_pair (number, value)) != log.end();
            },
            timeoutMs);
    }

    VirtualMidiBus bus;
    SynthSimulator sim{bus};
    std::unique_ptr<RawVstHost> host;
};
} // namespace

TEST_P (HostAutomation, AHostWriteReachesTheSynthesizerAndASynthChangeReachesTheHost)
{
    auto* effect = host->get();
    effect->setParameter (effect, osc1LevelHost, 10.0f / 127.0f);
    EXPECT_TRUE (heard (osc1LevelNrpn, 10));
    EXPECT_FLOAT_EQ (effect->getParameter (effect, osc1LevelHost), 10.0f / 127.0f);

    // The synthesizer's change comes back inside a gesture that ends by itself.
    host->clearCalls();
    sim.sendNrpn (1, osc1LevelNrpn, 20);
    ASSERT_TRUE (pumpUntil ([&] { return !host->callsWithOpcode (audioMasterEndEdit).empty(); }, timeoutMs));
    const auto begins = host->callsWithOpcode (audioMasterBeginEdit);
    const auto values = host->callsWithOpcode (audioMasterAutomate);
    const auto ends = host->callsWithOpcode (audioMasterEndEdit);
    ASSERT_EQ (begins.size(), 1u);
    ASSERT_EQ (values.size(), 1u);
    ASSERT_EQ (ends.size(), 1u);
    EXPECT_EQ (begins[0].index, osc1LevelHost);
    EXPECT_EQ (values[0].index, osc1LevelHost);
    EXPECT_FLOAT_EQ (values[0].opt, 20.0f / 127.0f);
    EXPECT_EQ (ends[0].index, osc1LevelHost);
    EXPECT_FLOAT_EQ (effect->getParameter (effect, osc1LevelHost), 20.0f / 127.0f);
}

// Both plug-ins in one host, on one synthesizer: each library keeps its own
// statics, yet a change of either reaches its own parameter, whichever
// selected a parameter last. (A short form sent after the other plug-in
// selected its parameter would land on that one.)
TEST (BothPluginsOnOneSynthesizer, AChangeOfEitherReachesItsOwnParameter)
{
    constexpr int otherHost = 10; // another panel parameter
    const std::pair<const char*, const char*> orders[] = {{"VorlixInstrument", "VorlixControl"},
                                                          {"VorlixControl", "VorlixInstrument"}};
    for (const auto& [first, second] : orders)
    {
        SCOPED_TRACE (std::string (first) + " first");
        VirtualMidiBus bus;
        SynthSimulator sim{bus};
        const auto socket = testHome().getChildFile ("both.sock").getFullPathName();
        ASSERT_TRUE (bus.offerOn (socket));
        ::setenv (MidiBackend::socketVariable, socket.toRawUTF8(), 1);
        chooseSimulatorPorts();
        RawVstHost a (pluginPath (first)), b (pluginPath (second));
        ASSERT_TRUE (a.isLoaded()) << a.loadError();
        ASSERT_TRUE (b.isLoaded()) << b.loadError();
        const auto logSize = [&] { return sim.nrpnLog().size(); };
        const auto set = [&] (RawVstHost& host, int h, int value)
        {
            const auto before = logSize();
            host->setParameter (host.get(), h, (float)value / 127.0f);
            return pumpUntil ([&] { return logSize() > before; }, timeoutMs);
        };

        ASSERT_TRUE (set (a, osc1LevelHost, 10));
        ASSERT_TRUE (set (b, otherHost, 20));
        const int otherNrpn = sim.nrpnLog().back().first;
        ASSERT_NE (otherNrpn, osc1LevelNrpn);
        ASSERT_TRUE (set (a, osc1LevelHost, 11)); // one value byte from the last: the shortest form, were it safe
        ASSERT_TRUE (set (b, otherHost, 21));

        std::map<int, int> synthesizer;
        for (const auto& [number, value] : sim.nrpnLog())
            synthesizer[number] = value;
        EXPECT_EQ (synthesizer[osc1LevelNrpn], 11);
        EXPECT_EQ (synthesizer[otherNrpn], 21);
        EXPECT_EQ (synthesizer.size(), 2u);
        ::unsetenv (MidiBackend::socketVariable);
    }
}

INSTANTIATE_TEST_SUITE_P (Deliverables, HostAutomation, ::testing::Values ("VorlixInstrument", "VorlixControl"),
                          [] (const auto& info) { return std::string (info.param); });
} // namespace vorlix::test
