#pragma once

#include <juce_core/juce_core.h>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

// The cross-process side of a VirtualMidiBus: a bus offers its devices on a
// Unix-domain socket (the serving end), and a bus in another process, or in
// another copy of this code that a loaded plug-in carries, mirrors them
// (the connected end). Each end reads on a thread of its own; the device
// table stays the bus's, which the bridge reaches only through Bus.
//
// Frames: payload length (4 bytes, little-endian), type, payload. A device
// list is, per device: input flag, busy flag, name, identifier; a data
// frame: identifier, then the MIDI bytes. Texts are a 2-byte length and
// UTF-8. The serving end sends the list to each end that connects and again
// whenever it changes, and what its input devices receive; the connected
// end sends what is written to the mirrored output devices.
class VirtualBusBridge
{
public:
    // A device as the frames carry it.
    struct ListedDevice
    {
        juce::String name, identifier;
        bool isInput = false;
        bool busy = false;
    };

    // The bus the bridge belongs to, called on the bridge's threads.
    class Bus
    {
    public:
        // Its devices as they are now, to be offered.
        virtual std::vector<ListedDevice> devicesToOffer() const = 0;
        // Bytes a mirroring bus wrote to one of its output devices.
        virtual void outputFromMirror (const juce::String& identifier, const juce::uint8* data, int size) = 0;
        // Bytes the offering bus sent into one of its input devices.
        virtual void inputFromUpstream (const juce::String& identifier, const juce::uint8* data, int size) = 0;
        // The offering bus's devices, in place of those mirrored so far
        // (none: it went away).
        virtual void mirrorDevices (std::vector<ListedDevice> devices) = 0;

    protected:
        ~Bus() = default;
    };

    explicit VirtualBusBridge (Bus& bus);
    ~VirtualBusBridge();

    //==========================================================================
    // Offering the bus's devices on a socket.

    // Listens at path (replacing a stale socket file there); false when it
    // cannot.
    bool listen (const juce::String& path);
    void stopServer();
    // The device list changed: sent to every connected end.
    void devicesChanged();
    // Bytes sent into one of the bus's input devices, passed on to every
    // connected end.
    void forwardToClients (const juce::String& identifier, const juce::uint8* data, int size);

    //==========================================================================
    // Mirroring the devices another bus offers.

    // Connects to path and waits up to timeoutMs for the first device list;
    // false when none came.
    bool connect (const juce::String& path, int timeoutMs);
    void stopClient();
    // Bytes written to a mirrored output device, to the offering bus.
    void sendUpstream (const juce::String& identifier, const juce::uint8* data, int size);

    // The socket the bus is offered on or mirrors (the one it mirrors when
    // both); empty for neither.
    juce::String socketName() const;

private:
    class Connection;
    struct WakePipe;

    std::vector<juce::uint8> encodeDevices() const;
    void serve();
    void readUpstream();
    void handleUpstreamFrame (juce::uint8 type, const juce::uint8* payload, size_t size);

    Bus& bus;

    int listenFd = -1;
    juce::String socketPath;
    juce::String upstreamPath; // the socket this bus mirrors

    std::unique_ptr<WakePipe> serverWake;
    std::thread serverThread;
    std::mutex clientsLock;
    std::vector<std::shared_ptr<Connection>> clients;

    std::shared_ptr<Connection> upstream;
    std::unique_ptr<WakePipe> clientWake;
    std::thread clientThread;

    JUCE_DECLARE_NON_COPYABLE (VirtualBusBridge)
};
