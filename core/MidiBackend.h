#pragma once

#include <juce_audio_devices/juce_audio_devices.h>
#include <memory>

// An opened MIDI input. Messages reach the callback given at opening on the
// backend's own thread, between start() and stop(); once stop() or the
// destructor has returned, no call is running and none follows.
class MidiInputPort
{
public:
    virtual ~MidiInputPort() = default;
    virtual void start() = 0;
    virtual void stop() = 0;
};

// An opened MIDI output. sendMessageNow hands raw bytes to the device at once;
// it is called only from the port layer's sending thread. The bytes may be a
// slice of a long SysEx message.
class MidiOutputPort
{
public:
    virtual ~MidiOutputPort() = default;
    virtual void sendMessageNow (const juce::uint8* data, int size) = 0;
};

// The devices the port layer can list and open. The production backend is
// the operating system's MIDI service through JUCE; tests and the test host
// use a bus of named virtual ports. The layer above never knows which runs.
class MidiBackend
{
public:
    virtual ~MidiBackend() = default;

    virtual juce::Array<juce::MidiDeviceInfo> getAvailableDevices (bool isInput) = 0;

    // Empty when the device is gone, busy or refuses to open.
    virtual std::unique_ptr<MidiInputPort> openInput (const juce::String& identifier,
                                                      juce::MidiInputCallback* callback) = 0;
    virtual std::unique_ptr<MidiOutputPort> openOutput (const juce::String& identifier) = 0;

    // The name under which every writer to the device knows it, in this
    // process and in any other of the machine: the senders that find the
    // same name share what the device was sent last (NrpnMemory). A backend
    // that knows of no other process names it for this process alone.
    virtual juce::String sharingKey (const juce::String& identifier) const;

    // The backend a port layer uses when none is given: the virtual bus
    // bridged to the socket named by VORLIX_VIRTUAL_MIDI_SOCKET when that
    // variable is set (the test host's simulator offers its ports there),
    // otherwise the system's MIDI devices.
    static std::unique_ptr<MidiBackend> createDefault();

    static constexpr const char* socketVariable = "VORLIX_VIRTUAL_MIDI_SOCKET";
};
