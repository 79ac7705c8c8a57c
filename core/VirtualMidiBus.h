#pragma once

#include "core/MidiBackend.h"

#include <functional>
#include <memory>

// A bus of named virtual MIDI ports, standing in for the system's MIDI
// service where there is no hardware: the tests and the synthesizer
// simulator add devices, the port layer lists and opens them through the
// backend that createBackend() returns, exactly as it would real ones.
//
// Names are from the plug-in's side: an input device is one the plug-in
// reads (the simulator sends into it), an output device one it writes to
// (the simulator receives what is sent there). Like a driver, the bus
// delivers to opened inputs on a thread of its own.
//
// Across processes, and across copies of this code that a loaded plug-in
// carries, a bus can offer its devices on a Unix-domain socket (offerOn);
// connectTo gives a backend whose devices are the ones offered there (the
// socket's side is VirtualBusBridge's). The plug-in's port layer uses such
// a backend when VORLIX_VIRTUAL_MIDI_SOCKET names the socket
// (MidiBackend::createDefault).
class VirtualMidiBus
{
public:
    // Gets every chunk of bytes that an output opened on the device sends,
    // on the sending thread (for a bridged device, on the bridge's thread).
    using Receiver = std::function<void (const juce::uint8* data, int size)>;

    VirtualMidiBus();
    ~VirtualMidiBus();

    // Plugs a device in at the end of its kind's list and returns its
    // identifier. An identifier given again (a device plugged back in under
    // the one it had) is reused; otherwise a new one is made.
    juce::String addInputDevice (const juce::String& name, const juce::String& identifier = {});
    juce::String addOutputDevice (const juce::String& name, Receiver receiver, const juce::String& identifier = {});

    // Unplugs a device: it leaves the lists; ports opened on it stay valid but
    // receive and deliver nothing.
    void removeDevice (const juce::String& identifier);

    // Moves a device to position newIndex among the devices of its kind.
    void moveDevice (const juce::String& identifier, int newIndex);

    // A busy device is listed but refuses to open.
    void setBusy (const juce::String& identifier, bool busy);

    // Sends a message into an input device: every started input on it gets
    // it on the bus's thread. False when there is no such input device.
    bool sendToInput (const juce::String& identifier, const juce::MidiMessage& message);

    // Returns once every message sent into an input so far has been handed
    // to its inputs (true), or after timeoutMs (false).
    bool waitUntilDelivered (int timeoutMs) const;

    // Inputs and outputs currently opened on the device (0 for an unknown one).
    int numOpenPorts (const juce::String& identifier) const;

    // A backend over this bus; it keeps the bus's devices alive as long as it
    // or a port opened through it exists.
    std::unique_ptr<MidiBackend> createBackend();

    // Offers this bus's devices on a Unix-domain socket at the given path
    // (replacing a stale socket file there). False when it cannot listen.
    bool offerOn (const juce::String& socketPath);

    // A backend whose devices are those offered at the socket path, kept up
    // to date as the offering bus changes. Waits up to timeoutMs for the first
    // list; a socket nobody offers on gives a backend that lists nothing.
    static std::unique_ptr<MidiBackend> connectTo (const juce::String& socketPath, int timeoutMs = 5000);

    struct State;

private:
    std::shared_ptr<State> state;

    JUCE_DECLARE_NON_COPYABLE (VirtualMidiBus)
};
