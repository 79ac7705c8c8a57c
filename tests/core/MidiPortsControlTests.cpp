// The port layer over in-process virtual ports: device lists, opening and
// closing, channel operations, timed and chunked sends, and port changes
// while other threads send.
#include "MidiTestSupport.h"
#include "core/JuceMidiBackend.h"
#include "core/MIDI_PORTS_Control.h"
#include "core/VirtualMidiBus.h"
#include "support/TestHome.h"

#include <gtest/gtest.h>
#include <thread>

namespace midi_ports_control_tests
{
namespace
{
using vorlix::test::Bytes;
using vorlix::test::ManualClock;
using vorlix::test::pumpMessages;
using vorlix::test::pumpUntil;

// What a virtual device received, with the time of each piece.
struct Sink
{
    // May stay null: `receiver()` then records 0.0 for each piece. The Sink doesn't own the clock,
    // which has to outlive the last delivery.
    const MidiOutScheduler::Clock* clock = nullptr;
    mutable std::mutex lock{};
    std::vector<Bytes> pieces{};
    std::vector<double> times{};

    // The lambda keeps a bare pointer to this Sink, so the Sink must stay at its address for as
    // long as the bus can deliver to it. Each call copies the bytes and appends to both vectors
    // under one lock, which keeps `pieces[i]` and `times[i]` about the same piece.
    VirtualMidiBus::Receiver receiver()
    {
        return [this] (const juce::uint8* data, int size)
        {
            std::lock_guard<std::mutex> guard (lock);
            pieces.emplace_back (data, data + size);
            times.push_back (clock != nullptr ? clock->nowMs() : 0.0);
        };
    }
    // Hands over what came since the last call and leaves both vectors empty, so a test can check
    // one step at a time. The times are dropped with it.
    std::vector<Bytes> take()
    {
        std::lock_guard<std::mutex> guard (lock);
        times.clear();
        return std::exchange (pieces, {});
    }
    size_t count() const
    {
        std::lock_guard<std::mutex> guard (lock);
        return pieces.size();
    }
};

// Filled on the thread that delivers input and read by the test thread, so `got` and `threads` may
// be touched only under `lock`. The thread ids let a test prove where the callback ran.
struct Callback : juce::MidiInputCallback
{
    std::mutex lock;
    std::vector<Bytes> got;
    std::set<std::thread::id> threads;

    void handleIncomingMidiMessage (juce::MidiInput*, const juce::MidiMessage& m) override
    {
        std::lock_guard<std::mutex> guard (lock);
        got.emplace_back (m.getRawData(), m.getRawData() + m.getRawDataSize());
        threads.insert (std::this_thread::get_id());
    }
    size_t count()
    {
        std::lock_guard<std::mutex> guard (lock);
        return got.size();
    }
};

struct ResetCounter : MIDI_PORTS_Control::Listener
{
    // A plain int without a lock: read it only on the thread that triggers the resets.
    int resets = 0;
    void nrpnMemoryReset() override { ++resets; }
};

// A layer whose scheduler runs only when the test says, on a hand-moved clock.
struct ManualPorts : ::testing::Test
{
    // The member order matters. `ports` is built last from the clock and the bus, and the output
    // device needs the sink; destruction runs backwards, so the layer goes before everything it
    // uses.
    ManualClock clock;
    VirtualMidiBus bus;
    Sink sink{&clock};
    juce::String outId = bus.addOutputDevice ("SIM Out", sink.receiver());
    MIDI_PORTS_Control ports{PluginKind::instrument, bus.createBackend(), clock, MidiOutScheduler::Threading::manual};
    // The clock's first reading, 1000.0 ms. Offsets given to `runAt` count from here, so `runAt
    // (30.0)` means a clock at 1030.0.
    const double start = clock.nowMs();

    // The refresh comes first because port number 0 is a place in the list it fills. A failed
    // assertion here leaves only this helper, not the test that called it.
    void openOutput()
    {
        ports.refreshDeviceList (false);
        ASSERT_TRUE (ports.openMidiPort (false, 0, nullptr));
    }
    // Sets the clock to an absolute time, does one scheduler round and returns only what that
    // round and any sends since the last take delivered. The clock is set before `runOnce` because
    // that decides what is due.
    std::vector<Bytes> runAt (double offset)
    {
        clock.set (start + offset);
        ports.getScheduler().runOnce();
        return sink.take();
    }
};

TEST_F (ManualPorts, ChannelOperationsSendExactBytes)
{
    openOutput();
    // An empty `expected` means that the call must send nothing at all.
    struct Case
    {
        const char* what;
        std::function<void()> send;
        std::vector<Bytes> expected;
    };
    // Channels 0 and 1 both give status 0xb0, and 16 gives 0xbf. Outside that range controllers,
    // notes and pitch bend are dropped, but a program change on 17 is held at 16 (0xcf).
    // Controller numbers and values are masked to seven bits (0x87 becomes 7), while velocity is
    // limited: 200 becomes 127, where a mask would give 72. Bend 8192 is 64 * 128 + 0, sent low
    // part first as 0x00, 0x40. The parameter value 1023 is 7 * 128 + 127, hence 7 in controller 6
    // and 127 in controller 38.
    const Case cases[] = {
        {"controller, channel 0", [&] { ports.sendController (0, 7, 100); }, {{0xb0, 0x07, 0x64}}},
        {"controller, channel 1", [&] { ports.sendController (1, 7, 100); }, {{0xb0, 0x07, 0x64}}},
        {"controller, channel 16", [&] { ports.sendController (16, 1, 5); }, {{0xbf, 0x01, 0x05}}},
        {"controller, channel 17", [&] { ports.sendController (17, 7, 100); }, {}},
        {"controller, channel -1", [&] { ports.sendController (-1, 7, 100); }, {}},
        {"controller, masked", [&] { ports.sendController (2, 0x87, 0x1ff); }, {{0xb1, 0x07, 0x7f}}},
        {"program change, channel 17", [&] { ports.sendProgramChange (17, 5); }, {{0xcf, 0x05}}},
        {"program change 127", [&] { ports.sendProgramChange (1, 127); }, {{0xc0, 0x7f}}},
        {"program change 128", [&] { ports.sendProgramChange (1, 128); }, {}},
        {"program change -1", [&] { ports.sendProgramChange (1, -1); }, {}},
        {"note on, velocity 200", [&] { ports.sendNoteOn (1, 60, 200); }, {{0x90, 0x3c, 0x7f}}},
        {"note on, channel 17", [&] { ports.sendNoteOn (17, 60, 100); }, {}},
        {"note off", [&] { ports.sendNoteOff (3, 0x80 + 60); }, {{0x82, 0x3c, 0x00}}},
        {"note off, channel 17", [&] { ports.sendNoteOff (17, 60); }, {}},
        {"pitch bend 8192", [&] { ports.sendPitchBend (1, 8192); }, {{0xe0, 0x00, 0x40}}},
        {"pitch bend 16383", [&] { ports.sendPitchBend (16, 16383); }, {{0xef, 0x7f, 0x7f}}},
        {"pitch bend, channel 17", [&] { ports.sendPitchBend (17, 0); }, {}},
        {"request",
         [&] { ports.sendSysEx (juce::MemoryBlock ("\xf0\x01\x35\x0e\xf7", 5)); },
         {{0xf0, 0x01, 0x35, 0x0e, 0xf7}}},
        {"NRPN parameter",
         [&] { ports.sendParameter (27, 27, 1023, 1, 0); },
         {{0xb0, 99, 0}, {0xb0, 98, 27}, {0xb0, 6, 7}, {0xb0, 38, 127}}},
    };
    for (const auto& c : cases)
    {
        c.send();
        // The clock stays at `start`, so untimed sends must be due at once. Taking the pieces here
        // also keeps one case's bytes out of the next comparison.
        EXPECT_EQ (runAt (0.0), c.expected) << c.what;
    }
}

TEST_F (ManualPorts, NothingLeavesWithoutAnOpenOutput)
{
    // The list is filled but no port is opened, so the device exists and its sink would show
    // anything that slipped through.
    ports.refreshDeviceList (false);
    juce::MemoryBlock dump (4695, true);
    static_cast<juce::uint8*> (dump.getData())[0] = 0xf0;
    ports.sendProgramChange (1, 5);
    ports.sendController (1, 32, 3);
    ports.sendSysEx (juce::MemoryBlock ("\xf0\x01\x35\x06\xf7", 5));
    ports.sendSysEx (dump);
    ports.sendParameter (40, 300, 5, 1, 30);
    juce::MidiBuffer buffer;
    buffer.addEvent (juce::MidiMessage (0xf8), 0);
    ports.sendNow (buffer);
    ports.sendBufferAt (buffer, 30, 48000.0);
    ports.sendMessageAt (juce::MidiMessage (0xf8), 1, 30, 48000.0);
    EXPECT_FALSE (ports.outputOpen());
    // 100 ms is well past the 30 ms offsets above, so a timed message that had been queued would
    // have come out by now.
    EXPECT_TRUE (runAt (100.0).empty());
}

// The bus's backend, with a hook run while an output opens: what another
// thread sends in the middle of a port change.
struct HookedBackend : MidiBackend
{
    std::unique_ptr<MidiBackend> inner;
    // Runs on the very thread that is opening the port, so a send made in here would never return
    // if it had to wait for the port change to finish.
    std::function<void()> whileOpening;

    explicit HookedBackend (std::unique_ptr<MidiBackend> b) : inner (std::move (b)) {}
    juce::Array<juce::MidiDeviceInfo> getAvailableDevices (bool isInput) override
    {
        return inner->getAvailableDevices (isInput);
    }
    std::unique_ptr<MidiInputPort> openInput (const juce::String& id, juce::MidiInputCallback* cb) override
    {
        return inner->openInput (id, cb);
    }
    std::unique_ptr<MidiOutputPort> openOutput (const juce::String& id) override
    {
        // Calling an empty `std::function` throws, and the tests open a first port before they set
        // a hook. The hook runs ahead of the inner call, when the new port does not exist yet.
        if (whileOpening)
            whileOpening();
        return inner->openOutput (id);
    }
};

// Choosing the output again (or another one) while the host automates: a
// change sent during the switch reaches the port chosen, as the editor keeps it.
TEST (MidiPortsControl, WhatIsSentWhileTheOutputIsChangedReachesTheNewOutput)
{
    ManualClock clock;
    VirtualMidiBus bus;
    Sink sink0{&clock}, sink1{&clock};
    const auto out0 = bus.addOutputDevice ("SIM Out", sink0.receiver());
    bus.addOutputDevice ("Other Out", sink1.receiver());
    auto hooked = std::make_unique<HookedBackend> (bus.createBackend());
    // Taken before the pointer is moved into the layer. The move changes the owner and not the
    // object's address, so the reference holds as long as `ports` lives.
    auto& hooks = *hooked;
    MIDI_PORTS_Control ports{PluginKind::instrument, std::move (hooked), clock, MidiOutScheduler::Threading::manual};
    ports.refreshDeviceList (false);
    ASSERT_TRUE (ports.openMidiPort (false, 0, nullptr));

    struct Case
    {
        const char* what;
        int port;
        Sink& sink;
    };
    const Case cases[] = {{"the same output again", 0, sink0}, {"another output", 1, sink1}};
    int value = 10;
    for (const auto& c : cases)
    {
        // Each case sends its own value, 11 and then 12, so a leftover of the first can't pass for
        // the second. Both are below 128 and so fit whole into the last of the four messages.
        const int v = ++value;
        // `v` is captured by value because the hook outlives this pass of the loop.
        hooks.whileOpening = [&ports, v] { ports.sendParameter (929, 741, v, 1, 0); };
        ASSERT_TRUE (ports.openMidiPort (false, c.port, nullptr)) << c.what;
        ports.getScheduler().runOnce();
        // One parameter is four controller messages. Counting both sinks together shows that none
        // was lost, doubled or sent to the port being left.
        EXPECT_EQ (sink1.count() + sink0.count(), 4u) << c.what;
        const auto got = c.sink.take();
        ASSERT_EQ (got.size(), 4u) << c.what;
        EXPECT_EQ (got[3], (Bytes{0xb0, 38, (juce::uint8)v})) << c.what;
        sink0.take();
        sink1.take();
    }

    // A port that fails to open leaves nothing open and nothing waiting.
    hooks.whileOpening = [&]
    {
        ports.sendParameter (929, 741, 99, 1, 0);
        // The device goes away after the layer has picked its entry and before the backend is
        // asked for it, which makes the opening fail halfway.
        bus.removeDevice (out0);
    };
    // Output 1 is still open from the last case. The failed change must not fall back to it, and
    // the parameter sent meanwhile must be dropped, not kept for a later port.
    EXPECT_FALSE (ports.openMidiPort (false, 0, nullptr));
    EXPECT_FALSE (ports.outputOpen());
    ports.getScheduler().runOnce();
    EXPECT_EQ (sink0.count() + sink1.count(), 0u);
}

TEST_F (ManualPorts, TimedSendsFollowThePositionRule)
{
    openOutput();
    const juce::MidiMessage a (0x90, 1, 1), b (0x90, 2, 1);
    ports.sendMessageAt (a, 0, 30, 48000.0); // at +30 ms: the offset holds at position 0 too
    ports.sendMessageAt (b, 1, 30, 48000.0); // at +30 ms + 1/48 ms
    EXPECT_TRUE (runAt (29.9).empty());
    EXPECT_EQ (runAt (30.0), (std::vector<Bytes>{{0x90, 1, 1}}));
    // The second message is due 1/48 ms, about 0.0208 ms, after the first. The checks stand 0.0001
    // ms to either side because a comparison at the exact time would hang on floating-point
    // rounding.
    EXPECT_TRUE (runAt (30.0 + 1.0 / 48.0 - 0.0001).empty());
    EXPECT_EQ (runAt (30.0 + 1.0 / 48.0 + 0.0001), (std::vector<Bytes>{{0x90, 2, 1}}));

    // A buffer always takes the offset; its positions count at the rate.
    juce::MidiBuffer clock2;
    clock2.addEvent (juce::MidiMessage (0xf8), 0);
    clock2.addEvent (juce::MidiMessage (0xf8), 441);
    // Due times count from the clock's reading at the send, so the clock is moved first. Position
    // 0 is due at 100 + 20 = 120 ms; position 441 at 44100 Hz adds 10 ms, giving 130.
    clock.set (start + 100.0);
    ports.sendBufferAt (clock2, 20, 44100.0);
    EXPECT_TRUE (runAt (119.9).empty());
    EXPECT_EQ (runAt (120.0).size(), 1u);
    EXPECT_EQ (runAt (130.0).size(), 1u);
}

TEST (MidiPortsControl, ControlBuildHasNoTimingOffset)
{
    ManualClock clock;
    VirtualMidiBus bus;
    Sink sink{&clock};
    bus.addOutputDevice ("SIM Out", sink.receiver());
    MIDI_PORTS_Control ports{PluginKind::control, bus.createBackend(), clock, MidiOutScheduler::Threading::manual};
    ports.refreshDeviceList (false);
    ASSERT_TRUE (ports.openMidiPort (false, 0, nullptr));
    juce::MidiBuffer buffer;
    buffer.addEvent (juce::MidiMessage (0xf8), 0);
    ports.sendBufferAt (buffer, 30, 44100.0);
    ports.sendParameter (40, 300, 5, 1, 30);
    ports.getScheduler().runOnce();
    // The clock never moved, so all five are due at once despite the 30 ms given to both calls:
    // one clock byte and the four messages of the parameter.
    EXPECT_EQ (sink.take().size(), 5u);
}

TEST_F (ManualPorts, LongSysExArrivesWholeAndPacedWhileTimedMessagesGoOn)
{
    openOutput();
    struct Case
    {
        int option;
        int size;
        size_t pieces;
    };
    // Option 0 allows 256 bytes in one piece and option 1 allows 6000. Each limit is tried
    // exactly, giving one piece, and one byte over, giving two.
    for (const auto& c : {Case{0, 257, 2}, Case{1, 6001, 2}, Case{0, 256, 1}, Case{1, 6000, 1}})
    {
        SCOPED_TRACE (c.size);
        ports.setSysExBufferOption (c.option);
        // The loop below leaves the clock almost 4000 ms ahead, so each case starts again from the
        // same time.
        clock.set (start);
        juce::MemoryBlock message ((size_t)c.size);
        auto* bytes = static_cast<juce::uint8*> (message.getData());
        for (int i = 0; i < c.size; ++i)
            bytes[i] = (juce::uint8) (i & 0x7f);
        bytes[0] = 0xf0;
        bytes[c.size - 1] = 0xf7;

        // At a rate of 1000 one sample is 1 ms, so this is due at 1 + 10 = 11 ms and the clock
        // tick below at 0 + 5 = 5 ms.
        ports.sendMessageAt (juce::MidiMessage (0x90, 60, 100), 1, 10, 1000.0); // queued before, due during
        ports.sendSysEx (message);
        ports.sendController (1, 7, 90); // queued after, due now
        juce::MidiBuffer clockTicks;
        clockTicks.addEvent (juce::MidiMessage (0xf8), 0);
        ports.sendBufferAt (clockTicks, 5, 1000.0); // real-time, due during

        Bytes joined;
        size_t pieces = 0;
        std::vector<Bytes> others;
        double lastPieceAt = 0.0;
        // At MIDI's 31250 baud, with ten bits per byte, 6000 bytes take 1.92 s, so 4000 ms leaves
        // room for the longest case. Steps of 0.5 ms are exact in a double.
        for (double t = 0.0; t < 4000.0; t += 0.5)
        {
            for (auto& p : runAt (t))
            {
                // The first byte is enough to tell the pieces apart: the SysEx holds only 0xf0,
                // data bytes below 0x80 and 0xf7, so none of its pieces can start with these
                // three.
                if (p[0] == 0x90 || p[0] == 0xb0 || p[0] == 0xf8)
                    others.push_back (p);
                else
                {
                    ++pieces;
                    lastPieceAt = t;
                    joined.insert (joined.end(), p.begin(), p.end());
                }
            }
        }
        EXPECT_EQ (joined, Bytes (bytes, bytes + c.size));
        EXPECT_EQ (pieces, c.pieces);
        if (c.pieces > 1) // the last piece waits for the first one's time on the wire
        {
            // The first piece holds all but the final byte, 256 of 257 or 6000 of 6001, and the
            // rest may not leave until those have had their time on the wire.
            EXPECT_GE (lastPieceAt, (c.size - 1) * MidiOutScheduler::wireMsPerByte);
        }
        EXPECT_EQ (others.size(), 3u);
    }
}

//==============================================================================
struct BusPorts : ::testing::Test
{
    // Unlike in `ManualPorts`, the layer gets no hand-moved clock and no manual threading here, so
    // results arrive on their own and tests wait for them with `pumpUntil`. The identifiers are
    // kept because the bus is addressed by them, while the layer goes by list position.
    VirtualMidiBus bus;
    Sink sink0, sink1, sink2;
    juce::String in0 = bus.addInputDevice ("SIM In");
    juce::String in1 = bus.addInputDevice ("Other In");
    juce::String out0 = bus.addOutputDevice ("SIM Out", sink0.receiver());
    juce::String out1 = bus.addOutputDevice ("Other Out", sink1.receiver());
    juce::String out2 = bus.addOutputDevice ("Third Out", sink2.receiver());
    Callback callback;
    ResetCounter resets;
    // Held by pointer so that a test can destroy the layer early and look at what the bus and the
    // sinks show afterwards.
    std::unique_ptr<MIDI_PORTS_Control> ports =
        std::make_unique<MIDI_PORTS_Control> (PluginKind::instrument, bus.createBackend());

    BusPorts()
    {
        ports->addListener (&resets);
        ports->refreshDeviceList (true);
        ports->refreshDeviceList (false);
    }
    ~BusPorts() override
    {
        // Null in the tests that have already destroyed the layer themselves.
        if (ports != nullptr)
            ports->removeListener (&resets);
    }
};

TEST_F (BusPorts, InputArrivesInOrderOnTheBusThread)
{
    ASSERT_TRUE (ports->openMidiPort (true, 0, &callback));
    EXPECT_TRUE (ports->inputOpen());
    EXPECT_EQ (ports->inputNames(), juce::StringArray ({"SIM In", "Other In"}));
    for (int i = 0; i < 100; ++i)
        bus.sendToInput (in0, juce::MidiMessage::controllerEvent (1, 7, i));
    bus.sendToInput (in1, juce::MidiMessage::controllerEvent (1, 7, 1)); // not opened
    ASSERT_TRUE (pumpUntil ([&] { return callback.count() == 100; }, 10000));
    // Held to the end of the test, since the bus thread may still be using the callback.
    std::lock_guard<std::mutex> guard (callback.lock);
    for (int i = 0; i < 100; ++i)
        EXPECT_EQ (callback.got[(size_t)i][2], i);
    EXPECT_EQ (callback.threads.count (std::this_thread::get_id()), 0u);
}

TEST_F (BusPorts, OpeningOutputTwoAfterOutputZero)
{
    ASSERT_TRUE (ports->openMidiPort (false, 0, nullptr));
    ASSERT_TRUE (ports->openMidiPort (false, 2, nullptr));
    EXPECT_EQ (ports->openOutputNumber(), 2);
    EXPECT_EQ (bus.numOpenPorts (out0), 1); // still open, but silent
    ports->sendController (1, 7, 1);
    ASSERT_TRUE (pumpUntil ([&] { return sink2.count() == 1; }, 10000));
    EXPECT_EQ (sink0.count(), 0u);
    // One reset for each of the two openings; the refreshes in the constructor, with nothing open,
    // add none.
    EXPECT_EQ (resets.resets, 2);
    EXPECT_EQ (ports->outputNames(), juce::StringArray ({"SIM Out", "Other Out", "Third Out"}));
}

TEST_F (BusPorts, UnplugReplugAndReorderFollowedByRefresh)
{
    ASSERT_TRUE (ports->openMidiPort (true, 1, &callback));
    ASSERT_TRUE (ports->openMidiPort (false, 1, nullptr));
    // Kept only to compare identity after the reorder. These entries die when the devices are
    // unplugged, so the pointers must not be used past that point.
    auto* otherIn = ports->inputEntries()[1].get();
    auto* otherOut = ports->outputEntries()[1].get();

    // Reorder: the same entries, with their ports, at their new places.
    bus.moveDevice (in1, 0);
    bus.moveDevice (out1, 0);
    ports->refreshDeviceList (true);
    ports->refreshDeviceList (false);
    EXPECT_EQ (ports->inputEntries()[0].get(), otherIn);
    EXPECT_EQ (ports->outputEntries()[0].get(), otherOut);
    EXPECT_EQ (ports->openInputNumber(), 0);
    EXPECT_EQ (ports->openOutputNumber(), 0);
    EXPECT_TRUE (ports->inputOpen());
    EXPECT_TRUE (ports->outputOpen());
    ports->sendController (1, 7, 2);
    bus.sendToInput (in1, juce::MidiMessage::controllerEvent (1, 7, 3));
    ASSERT_TRUE (pumpUntil ([&] { return sink1.count() == 1 && callback.count() == 1; }, 10000));

    // Unplug both: their entries die and close their ports; the layer stays usable.
    const int resetsBefore = resets.resets;
    bus.removeDevice (in1);
    bus.removeDevice (out1);
    ports->refreshDeviceList (true);
    ports->refreshDeviceList (false);
    EXPECT_EQ (ports->inputEntries().size(), 1);
    EXPECT_EQ (ports->outputEntries().size(), 2);
    EXPECT_EQ (bus.numOpenPorts (in1), 0);
    EXPECT_EQ (bus.numOpenPorts (out1), 0);
    EXPECT_FALSE (ports->inputOpen());
    EXPECT_FALSE (ports->outputOpen());
    EXPECT_EQ (ports->openOutputNumber(), -1);
    // Losing the open output counts as one reset; losing the input adds nothing.
    EXPECT_EQ (resets.resets, resetsBefore + 1);
    ports->sendController (1, 7, 4); // nowhere to go: nothing, no failure

    // Plugged back in under the same identifiers: new entries, opened anew.
    bus.addInputDevice ("Other In", in1);
    bus.addOutputDevice ("Other Out", sink1.receiver(), out1);
    ports->refreshDeviceList (true);
    ports->refreshDeviceList (false);
    // A device added again goes to the end of the list, so the outputs are now SIM Out, Third Out,
    // Other Out, and number 2 is the one that came back.
    ASSERT_TRUE (ports->openMidiPort (false, 2, nullptr));
    ASSERT_TRUE (ports->openMidiPort (true, 1, &callback));
    ports->sendController (1, 7, 5);
    bus.sendToInput (in1, juce::MidiMessage::controllerEvent (1, 7, 6));
    // The totals include the one message each side got before the unplugging. The controller with
    // value 4, sent while nothing was open, must not turn up as a third.
    ASSERT_TRUE (pumpUntil ([&] { return sink1.count() == 2 && callback.count() == 2; }, 10000));
    EXPECT_EQ (sink1.take().back(), (Bytes{0xb0, 7, 5}));
}

TEST_F (BusPorts, ClosedInputThenAnotherThenDestruction)
{
    ASSERT_TRUE (ports->openMidiPort (true, 0, &callback));
    ports->closePort (true, ports->openInputNumber()); // "NONE"
    EXPECT_FALSE (ports->inputOpen());
    EXPECT_EQ (bus.numOpenPorts (in0), 0);
    ports->closePort (true, ports->openInputNumber()); // again: harmless
    // Numbers outside the list, above and below, must be ignored just like closing what is already
    // closed.
    ports->closePort (true, 7);
    ports->closePort (false, -1);
    bus.sendToInput (in0, juce::MidiMessage::controllerEvent (1, 7, 1));
    ASSERT_TRUE (ports->openMidiPort (true, 1, &callback));
    ports.reset();
    EXPECT_EQ (bus.numOpenPorts (in1), 0);
    // Without this wait a count of zero could merely mean that the message to the closed input had
    // not been handled yet.
    ASSERT_TRUE (bus.waitUntilDelivered (vorlix::test::eventuallyMs));
    EXPECT_EQ (callback.count(), 0u);
}

TEST_F (BusPorts, BusyGoneOrMissingPortsLeaveALayerThatStillWorks)
{
    bus.setBusy (out0, true);
    EXPECT_FALSE (ports->openMidiPort (false, 0, nullptr));
    EXPECT_FALSE (ports->outputOpen());
    EXPECT_EQ (ports->openOutputNumber(), -1);
    // One past the last of the three outputs; the next line tries the other side of the range.
    EXPECT_FALSE (ports->openMidiPort (false, 3, nullptr));
    EXPECT_FALSE (ports->openMidiPort (false, -1, nullptr));
    bus.removeDevice (in0); // gone between the refresh and the opening
    EXPECT_FALSE (ports->openMidiPort (true, 0, &callback));
    EXPECT_FALSE (ports->inputOpen());
    ports->sendController (1, 7, 1);

    ASSERT_TRUE (ports->openMidiPort (false, 1, nullptr));
    ports->sendController (1, 7, 2);
    ASSERT_TRUE (pumpUntil ([&] { return sink1.count() == 1; }, 10000));
    EXPECT_EQ (sink0.count(), 0u);
}

TEST_F (BusPorts, ManySendersKeepTheirOrderAndLoseNothing)
{
    ASSERT_TRUE (ports->openMidiPort (false, 0, nullptr));
    constexpr int perSender = 3000;
    // The counter travels in two seven-bit parts, so 2999 is sent as 55 and 23 (23 * 128 + 55).
    // Each sender has its own status byte, 0x90, 0x91, 0xb2 or 0x93, which later tells the streams
    // apart.
    const auto sendOn = [&] (int channel, int i) { ports->sendNoteOn (channel, i & 0x7f, (juce::uint8) (i >> 7)); };
    std::thread host1 (
        [&]
        {
            for (int i = 0; i < perSender; ++i)
                sendOn (2, i);
        });
    std::thread host2 (
        [&]
        {
            for (int i = 0; i < perSender; ++i)
                ports->sendController (3, i & 0x7f, i >> 7);
        });
    std::thread audio (
        [&]
        {
            // The same position and offset every time, so due times follow the order of the calls
            // and this stream can be checked for order like the untimed ones.
            for (int i = 0; i < perSender; ++i)
                ports->sendMessageAt (juce::MidiMessage (0x93, i & 0x7f, i >> 7), 0, 30, 48000.0);
        });
    for (int i = 0; i < perSender; ++i)
        sendOn (1, i);
    host1.join();
    host2.join();
    audio.join();

    ASSERT_TRUE (pumpUntil ([&] { return sink0.count() == 4 * perSender; }, 10000)) << sink0.count();
    // The next value expected for each status byte. A new key starts at 0, so a stream that lost
    // its first message is caught too.
    std::map<int, int> next;
    for (const auto& m : sink0.take())
    {
        const int value = m[1] | (m[2] << 7);
        EXPECT_EQ (value, next[m[0]]) << std::hex << (int)m[0];
        // Goes on from the value that did arrive, so one gap is reported once and not for every
        // message after it.
        next[m[0]] = value + 1;
    }
    EXPECT_EQ (next.size(), 4u);
}

TEST_F (BusPorts, PortChangesWhileAFloodIsBeingSent)
{
    ASSERT_TRUE (ports->openMidiPort (false, 0, nullptr));
    ASSERT_TRUE (ports->openMidiPort (true, 0, &callback));
    std::atomic<bool> stop{false};
    std::vector<std::thread> senders;
    // `s` is captured by value because the loop changes it while the threads run. It gives each
    // sender its own parameters, and only sender 1 uses the 30 ms offset, so timed and untimed
    // parameters mix.
    for (int s = 0; s < 3; ++s)
        senders.emplace_back (
            [&, s]
            {
                juce::MemoryBlock longSysEx (700, true);
                static_cast<juce::uint8*> (longSysEx.getData())[0] = 0xf0;
                static_cast<juce::uint8*> (longSysEx.getData())[699] = 0xf7;
                for (int i = 0; !stop; ++i)
                {
                    ports->sendController (1, 7, i);
                    ports->sendParameter (s * 10 + i % 5, 100 + s, i, 1, s == 1 ? 30 : 0);
                    ports->sendMessageAt (juce::MidiMessage (0xf8), i % 2, 30, 48000.0);
                    if (i % 200 == 0)
                        ports->sendSysEx (longSysEx);
                }
            });
    std::thread synth (
        [&]
        {
            for (int i = 0; !stop; ++i)
                bus.sendToInput (in0, juce::MidiMessage::controllerEvent (1, 7, i & 0x7f));
        });

    for (int round = 0; round < 20; ++round)
    {
        // The result is not checked: this test is about surviving the changes, and the list
        // positions shift as the device below comes and goes.
        ports->openMidiPort (false, round % 3, nullptr);
        if (round % 4 == 1)
        {
            // In round 1 this is the output opened just above, so its port disappears under the
            // senders. The first refresh lets the old entry die and the second, after the device
            // is back, makes a new one.
            bus.removeDevice (out1);
            ports->refreshDeviceList (false);
            bus.addOutputDevice ("Other Out", sink1.receiver(), out1);
            ports->refreshDeviceList (false);
        }
        ports->closePort (true, ports->openInputNumber());
        ports->openMidiPort (true, round % 2, &callback);
        // Leaves the senders without any output until the next round opens one.
        if (round % 5 == 0)
            ports->closePort (false, ports->openOutputNumber());
        std::this_thread::sleep_for (std::chrono::milliseconds (2));
    }
    // The last round, 19, does not close the output, so the senders still running can bring at
    // least one message through before they are stopped.
    pumpUntil ([&] { return sink0.count() + sink1.count() + sink2.count() > 0; }, 10000);
    stop = true;
    for (auto& t : senders)
        t.join();
    // All threads have to be joined before the layer is destroyed, since the senders call it
    // through `ports`.
    synth.join();
    ports.reset(); // with messages still waiting
    EXPECT_GT (sink0.count() + sink1.count() + sink2.count(), 0u);
}
} // namespace

namespace
{
TEST (JuceMidiBackend, ListsTheSystemsDevicesAndRefusesUnknownOnes)
{
    // Whatever the machine has (here usually nothing); opening an unknown
    // device is a clear failure, and a layer on it stays usable.
    JuceMidiBackend backend;
    (void)backend.getAvailableDevices (true);
    (void)backend.getAvailableDevices (false);
    EXPECT_EQ (backend.openOutput ("no such device"), nullptr);
    EXPECT_EQ (backend.openInput ("no such device", nullptr), nullptr);

    MIDI_PORTS_Control ports (PluginKind::instrument, std::make_unique<JuceMidiBackend>());
    ports.refreshDeviceList (false);
    // The size is one past the last position whatever the machine has, and 0 when it has no
    // outputs, so this opening fails everywhere without touching a real device.
    EXPECT_FALSE (ports.openMidiPort (false, ports.outputEntries().size(), nullptr));
    ports.sendController (1, 7, 1);
}
} // namespace
} // namespace midi_ports_control_tests
