#include "core/VirtualMidiBus.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cerrno>
#include <cstring>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

namespace
{
class VirtualInputPort;
class VirtualOutputPort;

struct Device
{
    juce::String name, identifier;
    bool isInput = false;
    bool busy = false;
    bool remote = false; // mirrored from the bus at the other end of a socket
    std::shared_ptr<VirtualMidiBus::Receiver> receiver;
};

// The bridge's frames: payload length (4 bytes, little-endian), type, payload.
// A device list is, per device: input flag, busy flag, name, identifier; a
// data frame: identifier, then the MIDI bytes. Texts are a 2-byte length and
// UTF-8.
enum FrameType : juce::uint8
{
    devicesFrame = 1,
    dataFrame = 2
};
constexpr size_t frameHeaderSize = 5;
constexpr juce::uint32 maxFramePayload = 1u << 20;
constexpr size_t maxTextBytes = 0xffff;
constexpr size_t readChunk = 4096;

void putText (std::vector<juce::uint8>& out, const juce::String& text)
{
    const auto* utf8 = text.toRawUTF8();
    const auto size = std::min (std::strlen (utf8), maxTextBytes);
    out.push_back ((juce::uint8) (size & 0xff));
    out.push_back ((juce::uint8) (size >> 8));
    out.insert (out.end(), utf8, utf8 + size);
}

// Reads a text at pos; false when the payload ends first.
bool getText (const juce::uint8* data, size_t size, size_t& pos, juce::String& text)
{
    if (pos + 2 > size)
        return false;
    const size_t length = data[pos] | ((size_t) data[pos + 1] << 8);
    pos += 2;
    if (pos + length > size)
        return false;
    text = juce::String::fromUTF8 (reinterpret_cast<const char*> (data + pos), (int) length);
    pos += length;
    return true;
}

// A stream socket and the address of path; the socket is -1 when the path
// does not fit a socket address or no socket can be made.
int makeSocket (const juce::String& path, sockaddr_un& address)
{
    address = {};
    address.sun_family = AF_UNIX;
    const auto* raw = path.toRawUTF8();
    if (std::strlen (raw) + 1 > sizeof (address.sun_path))
        return -1;
    std::strcpy (address.sun_path, raw);
    return ::socket (AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
}

// One end of a bridge socket. Frames may be written from any thread; reading
// happens on the bridge thread only.
class Connection
{
public:
    using FrameHandler = std::function<void (juce::uint8 type, const juce::uint8* payload, size_t size)>;

    explicit Connection (int socketFd) : fd (socketFd) {}
    ~Connection() { ::close (fd); }

    bool sendFrame (juce::uint8 type, const std::vector<juce::uint8>& payload)
    {
        const auto size = (juce::uint32) payload.size();
        const juce::uint8 header[frameHeaderSize] = { (juce::uint8) size, (juce::uint8) (size >> 8),
                                                      (juce::uint8) (size >> 16), (juce::uint8) (size >> 24), type };
        std::lock_guard<std::mutex> guard (writeLock);
        return writeAll (header, frameHeaderSize) && writeAll (payload.data(), payload.size());
    }

    // Takes what the socket holds and hands over every complete frame; false
    // when the other end closed, failed or sent a frame beyond the limit.
    bool readAvailable (const FrameHandler& onFrame)
    {
        juce::uint8 buffer[readChunk];
        ssize_t got;
        do
            got = ::recv (fd, buffer, sizeof (buffer), MSG_DONTWAIT);
        while (got < 0 && errno == EINTR);

        if (got == 0 || (got < 0 && errno != EAGAIN && errno != EWOULDBLOCK))
            return false;
        if (got > 0)
            pending.insert (pending.end(), buffer, buffer + got);

        size_t pos = 0;
        while (pending.size() - pos >= frameHeaderSize)
        {
            const auto* p = pending.data() + pos;
            const juce::uint32 size = p[0] | ((juce::uint32) p[1] << 8) | ((juce::uint32) p[2] << 16) | ((juce::uint32) p[3] << 24);
            if (size > maxFramePayload)
                return false;
            if (pending.size() - pos < frameHeaderSize + size)
                break;
            onFrame (p[4], p + frameHeaderSize, size);
            pos += frameHeaderSize + size;
        }
        pending.erase (pending.begin(), pending.begin() + (std::ptrdiff_t) pos);
        return true;
    }

    const int fd;

private:
    bool writeAll (const juce::uint8* data, size_t size)
    {
        while (size > 0)
        {
            const auto sent = ::send (fd, data, size, MSG_NOSIGNAL);
            if (sent < 0)
            {
                if (errno == EINTR)
                    continue;
                return false;
            }
            data += sent;
            size -= (size_t) sent;
        }
        return true;
    }

    std::mutex writeLock;
    std::vector<juce::uint8> pending;
};

// A thread that waits on sockets and can be woken to end.
struct WakePipe
{
    WakePipe()
    {
        if (::pipe2 (fds, O_CLOEXEC | O_NONBLOCK) != 0)
            fds[0] = fds[1] = -1;
    }
    ~WakePipe()
    {
        for (int fd : fds)
            if (fd >= 0)
                ::close (fd);
    }
    void wake()
    {
        const char byte = 1;
        while (::write (fds[1], &byte, 1) < 0 && errno == EINTR) {}
    }
    int readEnd() const { return fds[0]; }

    int fds[2];
};
}

struct VirtualMidiBus::State
{
    State() : deliveryThread ([this] { deliver(); }) {}

    ~State()
    {
        stopServer();
        stopClient();
        {
            std::lock_guard<std::mutex> guard (queueLock);
            quit = true;
        }
        queueSignal.notify_all();
        deliveryThread.join();
    }

    //==========================================================================
    juce::String add (const juce::String& name, bool isInput, Receiver receiver, const juce::String& identifier)
    {
        juce::String id;
        {
            std::lock_guard<std::mutex> guard (lock);
            id = identifier.isNotEmpty() ? identifier : "virtual-" + juce::String (++lastNumber);
            Device device;
            device.name = name;
            device.identifier = id;
            device.isInput = isInput;
            if (receiver)
                device.receiver = std::make_shared<Receiver> (std::move (receiver));
            devices.push_back (std::move (device));
        }
        devicesChanged();
        return id;
    }

    void remove (const juce::String& identifier)
    {
        {
            std::lock_guard<std::mutex> guard (lock);
            devices.erase (std::remove_if (devices.begin(), devices.end(),
                                           [&] (const Device& d) { return d.identifier == identifier; }),
                           devices.end());
        }
        devicesChanged();
    }

    void move (const juce::String& identifier, int newIndex)
    {
        {
            std::lock_guard<std::mutex> guard (lock);
            auto it = std::find_if (devices.begin(), devices.end(), [&] (const Device& d) { return d.identifier == identifier; });
            if (it == devices.end())
                return;
            const Device moved = *it;
            devices.erase (it);
            // Position among the devices of its own kind.
            int seen = 0;
            auto at = devices.begin();
            for (; at != devices.end(); ++at)
                if (at->isInput == moved.isInput && seen++ == newIndex)
                    break;
            devices.insert (at, moved);
        }
        devicesChanged();
    }

    void setBusy (const juce::String& identifier, bool busy)
    {
        {
            std::lock_guard<std::mutex> guard (lock);
            for (auto& d : devices)
                if (d.identifier == identifier)
                    d.busy = busy;
        }
        devicesChanged();
    }

    juce::Array<juce::MidiDeviceInfo> list (bool isInput) const
    {
        juce::Array<juce::MidiDeviceInfo> result;
        std::lock_guard<std::mutex> guard (lock);
        for (const auto& d : devices)
            if (d.isInput == isInput)
                result.add ({ d.name, d.identifier });
        return result;
    }

    // Must be called with lock held.
    const Device* find (const juce::String& identifier, bool isInput) const
    {
        for (const auto& d : devices)
            if (d.identifier == identifier && d.isInput == isInput)
                return &d;
        return nullptr;
    }

    int numOpenPorts (const juce::String& identifier) const;

    //==========================================================================
    // Into an input device: queued for the bus's thread, and passed on to
    // every bus that mirrors this one.
    bool post (const juce::String& identifier, const juce::MidiMessage& message)
    {
        {
            std::lock_guard<std::mutex> guard (lock);
            if (find (identifier, true) == nullptr)
                return false;
        }
        {
            std::lock_guard<std::mutex> guard (queueLock);
            ++undelivered;
            queue.emplace_back (identifier, message);
        }
        queueSignal.notify_one();
        forwardToClients (identifier, message.getRawData(), message.getRawDataSize());
        return true;
    }

    // Out of an output port, on the sending thread.
    void sendFromOutput (const juce::String& identifier, const juce::uint8* data, int size)
    {
        std::shared_ptr<Receiver> receiver;
        {
            std::lock_guard<std::mutex> guard (lock);
            if (const auto* d = find (identifier, false))
                receiver = d->receiver;
        }
        if (receiver != nullptr && *receiver)
            (*receiver) (data, size);
    }

    // Waits until no delivery is running, unless called from a delivery.
    void waitForDelivery()
    {
        if (std::this_thread::get_id() == deliveryThread.get_id())
            return;
        std::lock_guard<std::mutex> guard (deliveryLock);
    }

    void deliver();

    //==========================================================================
    // Offering devices on a socket.
    bool listen (const juce::String& path)
    {
        stopServer();
        sockaddr_un address;
        const int fd = makeSocket (path, address);
        if (fd < 0)
            return false;
        ::unlink (address.sun_path);
        if (::bind (fd, reinterpret_cast<sockaddr*> (&address), sizeof (address)) != 0 || ::listen (fd, SOMAXCONN) != 0)
        {
            ::close (fd);
            return false;
        }
        listenFd = fd;
        socketPath = path;
        serverThread = std::thread ([this] { serve(); });
        return true;
    }

    void serve();
    void stopServer()
    {
        if (! serverThread.joinable())
            return;
        serverWake.wake();
        serverThread.join();
        ::close (listenFd);
        listenFd = -1;
        ::unlink (socketPath.toRawUTF8());
        std::lock_guard<std::mutex> guard (clientsLock);
        clients.clear();
    }

    std::vector<juce::uint8> encodeDevices() const
    {
        std::vector<juce::uint8> payload;
        std::lock_guard<std::mutex> guard (lock);
        for (const auto& d : devices)
        {
            payload.push_back (d.isInput ? 1 : 0);
            payload.push_back (d.busy ? 1 : 0);
            putText (payload, d.name);
            putText (payload, d.identifier);
        }
        return payload;
    }

    // Tells every mirroring bus the new list. Serialised with the list a new
    // client gets, so no client can end on an older list.
    void devicesChanged()
    {
        std::lock_guard<std::mutex> guard (clientsLock);
        if (clients.empty())
            return;
        const auto payload = encodeDevices();
        for (auto& c : clients)
            c->sendFrame (devicesFrame, payload);
    }

    void forwardToClients (const juce::String& identifier, const juce::uint8* data, int size)
    {
        std::vector<std::shared_ptr<Connection>> targets;
        {
            std::lock_guard<std::mutex> guard (clientsLock);
            targets = clients;
        }
        if (targets.empty())
            return;
        std::vector<juce::uint8> payload;
        putText (payload, identifier);
        payload.insert (payload.end(), data, data + size);
        for (auto& c : targets)
            c->sendFrame (dataFrame, payload);
    }

    //==========================================================================
    // Mirroring the devices that another bus offers.
    bool connect (const juce::String& path, int timeoutMs);
    void readUpstream();
    void handleUpstreamFrame (juce::uint8 type, const juce::uint8* payload, size_t size);
    void stopClient()
    {
        if (clientThread.joinable())
        {
            clientWake.wake();
            clientThread.join();
        }
        std::atomic_store (&upstream, std::shared_ptr<Connection>());
    }

    //==========================================================================
    mutable std::mutex lock; // devices and open ports
    std::vector<Device> devices;
    std::vector<VirtualInputPort*> inputs;
    std::vector<VirtualOutputPort*> outputs;
    int lastNumber = 0;

    std::mutex deliveryLock; // held while the callbacks of one message run
    std::mutex queueLock;
    std::atomic<int> undelivered { 0 }; // posted, their callbacks not yet all run
    std::condition_variable queueSignal;
    std::deque<std::pair<juce::String, juce::MidiMessage>> queue;
    bool quit = false;

    int listenFd = -1;
    juce::String socketPath;
    juce::String upstreamPath; // the socket this bus mirrors

    // What every writer to this bus's devices, in any process, calls it:
    // the socket it is offered on or mirrors; a bus of one process only,
    // by its number there.
    juce::String placeName() const
    {
        if (upstreamPath.isNotEmpty())
            return "socket:" + upstreamPath;
        if (socketPath.isNotEmpty())
            return "socket:" + socketPath;
        return "bus-" + juce::String ((int) ::getpid()) + "." + juce::String (serial);
    }
    const int serial = nextSerial();
    static int nextSerial()
    {
        static std::atomic<int> last { 0 };
        return ++last;
    }
    WakePipe serverWake;
    std::thread serverThread;
    std::mutex clientsLock;
    std::vector<std::shared_ptr<Connection>> clients;

    std::shared_ptr<Connection> upstream;
    WakePipe clientWake;
    std::thread clientThread;

    std::thread deliveryThread; // last: it starts in the constructor
};

namespace
{
using State = VirtualMidiBus::State;

class VirtualInputPort : public MidiInputPort
{
public:
    VirtualInputPort (std::shared_ptr<State> s, const juce::String& id, juce::MidiInputCallback* cb)
        : state (std::move (s)), identifier (id), callback (cb)
    {
    }

    ~VirtualInputPort() override
    {
        {
            std::lock_guard<std::mutex> guard (state->lock);
            started = false;
            auto& list = state->inputs;
            list.erase (std::remove (list.begin(), list.end(), this), list.end());
        }
        state->waitForDelivery();
    }

    void start() override
    {
        std::lock_guard<std::mutex> guard (state->lock);
        started = true;
    }

    void stop() override
    {
        {
            std::lock_guard<std::mutex> guard (state->lock);
            started = false;
        }
        state->waitForDelivery();
    }

    const std::shared_ptr<State> state;
    const juce::String identifier;
    juce::MidiInputCallback* const callback;
    bool started = false; // guarded by state->lock
};

class VirtualOutputPort : public MidiOutputPort
{
public:
    VirtualOutputPort (std::shared_ptr<State> s, const juce::String& id) : state (std::move (s)), identifier (id) {}

    ~VirtualOutputPort() override
    {
        std::lock_guard<std::mutex> guard (state->lock);
        auto& list = state->outputs;
        list.erase (std::remove (list.begin(), list.end(), this), list.end());
    }

    void sendMessageNow (const juce::uint8* data, int size) override
    {
        if (size > 0)
            state->sendFromOutput (identifier, data, size);
    }

    const std::shared_ptr<State> state;
    const juce::String identifier;
};

class VirtualBackend : public MidiBackend
{
public:
    explicit VirtualBackend (std::shared_ptr<State> s) : state (std::move (s)) {}

    juce::Array<juce::MidiDeviceInfo> getAvailableDevices (bool isInput) override { return state->list (isInput); }

    std::unique_ptr<MidiInputPort> openInput (const juce::String& identifier, juce::MidiInputCallback* callback) override
    {
        std::lock_guard<std::mutex> guard (state->lock);
        const auto* d = state->find (identifier, true);
        if (d == nullptr || d->busy)
            return {};
        auto port = std::make_unique<VirtualInputPort> (state, identifier, callback);
        state->inputs.push_back (port.get());
        return port;
    }

    std::unique_ptr<MidiOutputPort> openOutput (const juce::String& identifier) override
    {
        std::lock_guard<std::mutex> guard (state->lock);
        const auto* d = state->find (identifier, false);
        if (d == nullptr || d->busy)
            return {};
        auto port = std::make_unique<VirtualOutputPort> (state, identifier);
        state->outputs.push_back (port.get());
        return port;
    }

    juce::String sharingKey (const juce::String& identifier) const override { return state->placeName() + "/" + identifier; }

private:
    std::shared_ptr<State> state;
};
}

int VirtualMidiBus::State::numOpenPorts (const juce::String& identifier) const
{
    std::lock_guard<std::mutex> guard (lock);
    int n = 0;
    for (auto* p : inputs)
        n += p->identifier == identifier ? 1 : 0;
    for (auto* p : outputs)
        n += p->identifier == identifier ? 1 : 0;
    return n;
}

void VirtualMidiBus::State::deliver()
{
    for (;;)
    {
        std::pair<juce::String, juce::MidiMessage> item;
        {
            std::unique_lock<std::mutex> guard (queueLock);
            queueSignal.wait (guard, [this] { return quit || ! queue.empty(); });
            if (quit)
                return;
            item = std::move (queue.front());
            queue.pop_front();
        }
        struct Delivered
        {
            std::atomic<int>& count;
            ~Delivered() { --count; }
        } delivered { undelivered };

        std::lock_guard<std::mutex> delivering (deliveryLock);
        std::vector<juce::MidiInputCallback*> targets;
        {
            std::lock_guard<std::mutex> guard (lock);
            if (find (item.first, true) == nullptr) // unplugged meanwhile
                continue;
            for (auto* p : inputs)
                if (p->started && p->identifier == item.first && p->callback != nullptr)
                    targets.push_back (p->callback);
        }
        // Stamped like the system's driver stamps: seconds of the millisecond counter.
        item.second.setTimeStamp (juce::Time::getMillisecondCounterHiRes() * 0.001);
        for (auto* callback : targets)
            callback->handleIncomingMidiMessage (nullptr, item.second);
    }
}

void VirtualMidiBus::State::serve()
{
    const auto handleFrame = [this] (juce::uint8 type, const juce::uint8* payload, size_t size)
    {
        size_t pos = 0;
        juce::String identifier;
        if (type == dataFrame && getText (payload, size, pos, identifier) && pos < size)
            sendFromOutput (identifier, payload + pos, (int) (size - pos));
    };

    for (;;)
    {
        std::vector<std::shared_ptr<Connection>> current;
        {
            std::lock_guard<std::mutex> guard (clientsLock);
            current = clients;
        }
        std::vector<pollfd> fds { { serverWake.readEnd(), POLLIN, 0 }, { listenFd, POLLIN, 0 } };
        for (auto& c : current)
            fds.push_back ({ c->fd, POLLIN, 0 });

        if (::poll (fds.data(), (nfds_t) fds.size(), -1) < 0)
        {
            if (errno == EINTR)
                continue;
            return;
        }
        if (fds[0].revents != 0)
            return;

        if ((fds[1].revents & POLLIN) != 0)
        {
            const int fd = ::accept4 (listenFd, nullptr, nullptr, SOCK_CLOEXEC);
            if (fd >= 0)
            {
                auto connection = std::make_shared<Connection> (fd);
                std::lock_guard<std::mutex> guard (clientsLock);
                if (connection->sendFrame (devicesFrame, encodeDevices()))
                    clients.push_back (connection);
            }
        }

        for (size_t i = 0; i < current.size(); ++i)
        {
            if (fds[i + 2].revents == 0)
                continue;
            if (! current[i]->readAvailable (handleFrame))
            {
                std::lock_guard<std::mutex> guard (clientsLock);
                clients.erase (std::remove (clients.begin(), clients.end(), current[i]), clients.end());
            }
        }
    }
}

void VirtualMidiBus::State::handleUpstreamFrame (juce::uint8 type, const juce::uint8* payload, size_t size)
{
    size_t pos = 0;
    if (type == dataFrame)
    {
        juce::String identifier;
        if (getText (payload, size, pos, identifier) && pos < size)
            post (identifier, juce::MidiMessage (payload + pos, (int) (size - pos), 0.0));
        return;
    }
    if (type != devicesFrame)
        return;

    std::vector<Device> mirrored;
    while (pos + 2 <= size)
    {
        Device d;
        d.isInput = payload[pos] != 0;
        d.busy = payload[pos + 1] != 0;
        pos += 2;
        if (! getText (payload, size, pos, d.name) || ! getText (payload, size, pos, d.identifier))
            return; // a damaged list changes nothing
        d.remote = true;
        if (! d.isInput)
        {
            const auto id = d.identifier;
            d.receiver = std::make_shared<Receiver> ([this, id] (const juce::uint8* data, int n)
            {
                std::vector<juce::uint8> out;
                putText (out, id);
                out.insert (out.end(), data, data + n);
                if (auto connection = std::atomic_load (&upstream))
                    connection->sendFrame (dataFrame, out);
            });
        }
        mirrored.push_back (std::move (d));
    }

    std::lock_guard<std::mutex> guard (lock);
    devices.erase (std::remove_if (devices.begin(), devices.end(), [] (const Device& d) { return d.remote; }), devices.end());
    devices.insert (devices.end(), mirrored.begin(), mirrored.end());
}

bool VirtualMidiBus::State::connect (const juce::String& path, int timeoutMs)
{
    upstreamPath = path;
    sockaddr_un address;
    const int fd = makeSocket (path, address);
    if (fd < 0)
        return false;
    if (::connect (fd, reinterpret_cast<sockaddr*> (&address), sizeof (address)) != 0)
    {
        ::close (fd);
        return false;
    }
    auto connection = std::make_shared<Connection> (fd);

    // The first list, so the port layer sees the offered devices at once.
    bool listed = false;
    const auto handler = [this, &listed] (juce::uint8 type, const juce::uint8* payload, size_t size)
    {
        handleUpstreamFrame (type, payload, size);
        listed = listed || type == devicesFrame;
    };
    const auto end = juce::Time::getMillisecondCounter() + (juce::uint32) juce::jmax (0, timeoutMs);
    while (! listed)
    {
        const auto now = juce::Time::getMillisecondCounter();
        if (now >= end)
            return false;
        pollfd p { fd, POLLIN, 0 };
        if (::poll (&p, 1, (int) (end - now)) > 0 && ! connection->readAvailable (handler))
            return false;
    }

    std::atomic_store (&upstream, connection);
    clientThread = std::thread ([this] { readUpstream(); });
    return true;
}

void VirtualMidiBus::State::readUpstream()
{
    auto connection = std::atomic_load (&upstream);
    const auto handler = [this] (juce::uint8 type, const juce::uint8* payload, size_t size)
    {
        handleUpstreamFrame (type, payload, size);
    };
    for (;;)
    {
        pollfd fds[2] = { { clientWake.readEnd(), POLLIN, 0 }, { connection->fd, POLLIN, 0 } };
        if (::poll (fds, 2, -1) < 0)
        {
            if (errno == EINTR)
                continue;
            break;
        }
        if (fds[0].revents != 0)
            return;
        if (fds[1].revents != 0 && ! connection->readAvailable (handler))
            break;
    }
    // The offering side went away: its devices are unplugged.
    std::lock_guard<std::mutex> guard (lock);
    devices.erase (std::remove_if (devices.begin(), devices.end(), [] (const Device& d) { return d.remote; }), devices.end());
}

//==============================================================================
VirtualMidiBus::VirtualMidiBus() : state (std::make_shared<State>()) {}

VirtualMidiBus::~VirtualMidiBus()
{
    // Ports opened through a backend may outlive this handle; the sockets do not.
    state->stopServer();
}

juce::String VirtualMidiBus::addInputDevice (const juce::String& name, const juce::String& identifier)
{
    return state->add (name, true, {}, identifier);
}

juce::String VirtualMidiBus::addOutputDevice (const juce::String& name, Receiver receiver, const juce::String& identifier)
{
    return state->add (name, false, std::move (receiver), identifier);
}

void VirtualMidiBus::removeDevice (const juce::String& identifier) { state->remove (identifier); }
void VirtualMidiBus::moveDevice (const juce::String& identifier, int newIndex) { state->move (identifier, newIndex); }
void VirtualMidiBus::setBusy (const juce::String& identifier, bool busy) { state->setBusy (identifier, busy); }

bool VirtualMidiBus::sendToInput (const juce::String& identifier, const juce::MidiMessage& message)
{
    return state->post (identifier, message);
}

int VirtualMidiBus::numOpenPorts (const juce::String& identifier) const { return state->numOpenPorts (identifier); }

bool VirtualMidiBus::waitUntilDelivered (int timeoutMs) const
{
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds (timeoutMs);
    while (state->undelivered.load() != 0)
    {
        if (std::chrono::steady_clock::now() >= end)
            return false;
        std::this_thread::sleep_for (std::chrono::microseconds (100));
    }
    return true;
}

std::unique_ptr<MidiBackend> VirtualMidiBus::createBackend() { return std::make_unique<VirtualBackend> (state); }

bool VirtualMidiBus::offerOn (const juce::String& socketPath) { return state->listen (socketPath); }

std::unique_ptr<MidiBackend> VirtualMidiBus::connectTo (const juce::String& socketPath, int timeoutMs)
{
    auto mirror = std::make_shared<State>();
    mirror->connect (socketPath, timeoutMs);
    return std::make_unique<VirtualBackend> (mirror);
}
