// Host automation through the VST2 interface of the built plug-ins, with
// the synthesizer simulator at the other end of the plug-in's MIDI ports
// (offered on a socket that the plug-in finds through the environment).
#include "host/RawVstHost.h"
#include "core/MidiBackend.h"
#include "ChoosePorts.h"
#include "SynthSimulator.h"
#include "support/TestHome.h"

#include <gtest/gtest.h>

#include <cstdlib>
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
            return pumpUntil ([&]
            {
                const auto log = sim.nrpnLog();
                return std::find (log.begin(), log.end(), std::make_pair (number, value)) != log.end();
            }, timeoutMs);
        }

        VirtualMidiBus bus;
        SynthSimulator sim { bus };
        std::unique_ptr<RawVstHost> host;
    };
}

TEST_P (HostAutomation, AHostWriteReachesTheSynthesizerAndASynthChangeReachesTheHost)
{
    auto* effect = host->get();
    effect->setParameter (effect, osc1LevelHost, 10.0f / 127.0f);
    EXPECT_TRUE (heard (osc1LevelNrpn, 10));
    EXPECT_FLOAT_EQ (effect->getParameter (effect, osc1LevelHost), 10.0f / 127.0f);

    // The synthesizer's change comes back inside a gesture that ends by itself.
    host->clearCalls();
    sim.sendNrpn (1, osc1LevelNrpn, 20);
    ASSERT_TRUE (pumpUntil ([&] { return ! host->callsWithOpcode (audioMasterEndEdit).empty(); }, timeoutMs));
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

INSTANTIATE_TEST_SUITE_P (Deliverables, HostAutomation, ::testing::Values ("VorlixInstrument", "VorlixControl"),
                          [] (const auto& info) { return std::string (info.param); });
}
