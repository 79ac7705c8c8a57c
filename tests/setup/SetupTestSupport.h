#pragma once

// Fixtures of the MIDI setup panels: a link on a virtual bus whose output is
// a recording device, a listener that logs the panel's codes, and the
// messages the link sent, fenced by a marker note.
#include "controls/MenuRunner.h"
#include "core/MidiCntrState.h"
#include "core/SynthLinkTestSupport.h"
#include "core/VirtualMidiBus.h"
#include "setup/MIDI_Setup.h"
#include "support/UiTestSupport.h"

#include <gtest/gtest.h>
#include <mutex>
#include <utility>
#include <vector>

namespace vorlix::test
{
using Bytes = std::vector<juce::uint8>;
using Codes = std::vector<std::pair<int, int>>;

struct CodeLog : MIDI_SetupListener
{
    void midiSetupChanged (int code, int value) override { codes.emplace_back (code, value); }
    Codes codes;
};

// Everything an output device received, one entry per piece handed over.
struct RecordingDevice
{
    VirtualMidiBus::Receiver receiver()
    {
        return [this] (const juce::uint8* data, int size)
        {
            std::lock_guard<std::mutex> guard (lock);
            pieces.emplace_back (data, data + size);
        };
    }

    std::vector<Bytes> take()
    {
        std::lock_guard<std::mutex> guard (lock);
        return std::exchange (pieces, {});
    }

    std::vector<Bytes> snapshot()
    {
        std::lock_guard<std::mutex> guard (lock);
        return pieces;
    }

    std::mutex lock;
    std::vector<Bytes> pieces;
};

// A link whose output is "Rec", a device that records what it is sent.
struct RecordingLink
{
    static constexpr const char* outputName = "Rec";

    explicit RecordingLink (PluginKind kind = PluginKind::instrument)
    {
        bus.addOutputDevice (outputName, device.receiver());
        choosePorts (PortSelection::noPort, outputName);
        link = std::make_unique<MidiCntrState> (kind, bus.createBackend());
    }

    ~RecordingLink() { link.reset(); }

    // The messages sent since the last call: returns once a marker note that
    // the link sends behind them has arrived; the marker is not returned.
    std::vector<Bytes> heard()
    {
        constexpr juce::uint8 markerNote = 127;
        const Bytes marker{0x80, markerNote, 0};
        link->sendNoteOff (1, markerNote);
        std::vector<Bytes> got;
        EXPECT_TRUE (pumpUntil (
            [&]
            {
                auto more = device.take();
                got.insert (got.end(), more.begin(), more.end());
                return std::find (got.begin(), got.end(), marker) != got.end();
            },
            linkTimeoutMs));
        got.erase (std::remove (got.begin(), got.end(), marker), got.end());
        return got;
    }

    VirtualMidiBus bus;
    RecordingDevice device;
    std::unique_ptr<MidiCntrState> link;
};

// The four controllers of an NRPN on channel (1-16).
inline std::vector<Bytes> nrpnMessages (int number, int value, int channel = 1)
{
    const auto status = (juce::uint8) (0xb0 + channel - 1);
    return {{status, 99, (juce::uint8) (number / 128)},
            {status, 98, (juce::uint8) (number % 128)},
            {status, 6, (juce::uint8) (value / 128)},
            {status, 38, (juce::uint8) (value % 128)}};
}

inline const char* kindName (PluginKind kind)
{
    return kind == PluginKind::instrument ? "instrument" : "control";
}
} // namespace vorlix::test
