// The virtual bus's bridge: one bus offers its devices on a Unix-domain
// socket, another (in the plug-in, reached through the environment) uses them.
#include "core/PortSelection.h"
#include "core/SettingsFolder.h"
#include "core/VirtualMidiBus.h"
#include "support/TestHome.h"

#include <cstdlib>
#include <gtest/gtest.h>

namespace virtual_midi_bus_tests
{
namespace
{
using vorlix::test::pumpUntil;

// The lock guards got, which the test reads while deliveries may still be coming in.
struct Received : juce::MidiInputCallback
{
    std::mutex lock;
    std::vector<std::vector<juce::uint8>> got;
    void handleIncomingMidiMessage (juce::MidiInput*, const juce::MidiMessage& m) override
    {
        std::lock_guard<std::mutex> guard (lock);
        // Copies the bytes, since the message is only lent for the length of the call.
        got.emplace_back (m.getRawData(), m.getRawData() + m.getRawDataSize());
    }
    size_t count()
    {
        std::lock_guard<std::mutex> guard (lock);
        return got.size();
    }
};

// The simulator's side: a bus offering "SIM In" and "SIM Out" on a socket.
struct Simulator
{
    // Both devices are added before the bus is offered, so a client finds them as soon as it
    // connects. Tests check offered first, as nothing can reach a socket that was not opened.
    explicit Simulator (const juce::String& path)
    {
        bus = std::make_unique<VirtualMidiBus>();
        in = bus->addInputDevice ("SIM In");
        out = bus->addOutputDevice ("SIM Out",
                                    [this] (const juce::uint8* data, int size)
                                    {
                                        std::lock_guard<std::mutex> guard (lock);
                                        // Appends to one flat stream: message boundaries are lost,
                                        // so the tests compare total byte counts, not messages.
                                        received.insert (received.end(), data, data + size);
                                    });
        offered = bus->offerOn (path);
    }
    size_t bytesReceived()
    {
        std::lock_guard<std::mutex> guard (lock);
        return received.size();
    }

    std::unique_ptr<VirtualMidiBus> bus;
    juce::String in, out;
    bool offered = false;
    std::mutex lock;
    std::vector<juce::uint8> received;
};

// Gives the same path at each call, which is how the offering and the connecting side meet.
juce::String socketPath()
{
    return vorlix::test::testHome().getChildFile ("sim.sock").getFullPathName();
}

// The ports live in an inner scope, so they are gone before the callback they deliver to and
// before the simulator.
TEST (VirtualMidiBus, BridgeCarriesDevicesAndBytesBothWays)
{
    Simulator sim (socketPath());
    ASSERT_TRUE (sim.offered);
    Received callback;
    {
        MIDI_PORTS_Control ports (PluginKind::instrument, VirtualMidiBus::connectTo (socketPath()));
        ports.refreshInputNames();
        ports.refreshOutputNames();
        EXPECT_EQ (ports.inputNames(), juce::StringArray ("SIM In"));
        EXPECT_EQ (ports.outputNames(), juce::StringArray ("SIM Out"));

        // Index 0 in the opens below refers to these lists, so they are filled first; true stands
        // for inputs, false for outputs.
        ports.refreshDeviceList (true);
        ports.refreshDeviceList (false);
        ASSERT_TRUE (ports.openMidiPort (true, 0, &callback));
        ASSERT_TRUE (ports.openMidiPort (false, 0, nullptr));

        // A long SysEx leaves in pieces and arrives whole; input comes back.
        juce::MemoryBlock dump (1000, true);
        // Start and end bytes frame a body of zeros, which are valid SysEx data because they lie
        // below 0x80.
        static_cast<juce::uint8*> (dump.getData())[0] = 0xf0;
        static_cast<juce::uint8*> (dump.getData())[999] = 0xf7;
        ports.sendController (1, 7, 100);
        ports.sendSysEx (dump);
        for (int i = 0; i < 50; ++i)
            sim.bus->sendToInput (sim.in, juce::MidiMessage::controllerEvent (1, 7, i));
        const juce::uint8 sysEx[] = {0xf0, 0x01, 0x35, 0x0f, 0x01, 0xf7};
        sim.bus->sendToInput (sim.in, juce::MidiMessage (sysEx, 6));
        // 1003 bytes are the 3 of the controller message plus the 1000 of the dump; 51 messages
        // are the 50 controllers plus the short SysEx.
        EXPECT_TRUE (pumpUntil ([&] { return sim.bytesReceived() == 1003 && callback.count() == 51; }, 10000))
            << sim.bytesReceived() << " " << callback.count();
        {
            // got is read directly here, so the lock is taken by hand. Calling count() inside this
            // block would deadlock, as it takes the same mutex.
            std::lock_guard<std::mutex> guard (callback.lock);
            // The third byte of a controller message is its value, so value i at place i shows
            // that nothing was lost or reordered.
            for (int i = 0; i < 50; ++i)
                EXPECT_EQ (callback.got[(size_t)i][2], i);
            EXPECT_EQ (callback.got.back(), std::vector<juce::uint8> (sysEx, sysEx + 6));
        }

        // Devices plugged in or out at the simulator show at the plug-in.
        sim.bus->addOutputDevice ("SIM Out 2", {});
        // Polled, because the news of a device crosses the socket and arrives some time after the
        // change.
        EXPECT_TRUE (pumpUntil ([&] { return ports.getAvailableDevices (false).size() == 2; }, 10000));
        sim.bus->removeDevice (sim.in);
        EXPECT_TRUE (pumpUntil ([&] { return ports.getAvailableDevices (true).isEmpty(); }, 10000));

        // The simulator goes away: its devices are unplugged, nothing fails.
        sim.bus.reset();
        // Losing the connection must empty the device list just as removing each device would.
        // From here on sim.bus is null and must not be used.
        EXPECT_TRUE (pumpUntil ([&] { return ports.getAvailableDevices (false).isEmpty(); }, 10000));
        // The output is still open on a device that has gone; sending must be harmless, and the
        // refresh that follows is what closes the port.
        ports.sendController (1, 7, 1);
        ports.refreshDeviceList (false);
        EXPECT_FALSE (ports.outputOpen());
    }
}

// Without a listener connectTo still returns a usable backend, not null: it lists no devices and
// opens nothing.
TEST (VirtualMidiBus, NobodyOfferingGivesAnEmptyBackend)
{
    auto backend =
        VirtualMidiBus::connectTo (vorlix::test::testHome().getChildFile ("nobody.sock").getFullPathName(), 200);
    EXPECT_TRUE (backend->getAvailableDevices (true).isEmpty());
    EXPECT_EQ (backend->openOutput ("virtual-1"), nullptr);
}

// The variable is set only around the construction of the ports, which is when it has to be seen,
// and is cleared at once so that later tests do not pick up the bridge.
TEST (VirtualMidiBus, PortLayerTakesTheBridgeFromTheEnvironment)
{
    // As the test host does for a loaded plug-in: the simulator offers its
    // ports, the variable names the socket, the plug-in's start-up opens
    // the ports its port file names.
    Simulator sim (socketPath());
    ASSERT_TRUE (sim.offered);
    ::setenv (MidiBackend::socketVariable, socketPath().toRawUTF8(), 1);
    // Each field ends in its own control byte, from 0x0f to 0x12. The literal is split because a
    // hex escape takes every hex digit after it: joined up, \x11 followed by 1 would be read as
    // \x111.
    const std::string file ("SIM In\x0f"
                            "SIM Out\x10"
                            "NONE\x11"
                            "1\x12");
    // Has to be on disk before setupMidiPorts, which opens the ports named in it; its last field,
    // 1, comes back below as the SysEx buffer option.
    SettingsFolder::writeFileAtomically (portSelectionFilePath(), file.data(), file.size());

    Received callback;
    auto ports = std::make_unique<MIDI_PORTS_Control> (PluginKind::control);
    ::unsetenv (MidiBackend::socketVariable);
    // Holds on to the ports and the callback, both declared earlier and so destroyed after it.
    PortSelection selection (*ports, &callback);
    selection.setupMidiPorts();
    EXPECT_TRUE (ports->inputOpen());
    EXPECT_TRUE (ports->outputOpen());
    EXPECT_EQ (ports->sysExBufferOption().load(), 1);

    ports->sendProgramChange (1, 5);
    sim.bus->sendToInput (sim.in, juce::MidiMessage::controllerEvent (1, 7, 3));
    // A program change is two bytes, status and program, unlike the three of a controller message.
    EXPECT_TRUE (pumpUntil ([&] { return sim.bytesReceived() == 2 && callback.count() == 1; }, 10000));
}
} // namespace
} // namespace virtual_midi_bus_tests
