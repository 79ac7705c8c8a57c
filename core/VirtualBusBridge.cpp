/*
 * Carries device lists and MIDI bytes between two buses over a Unix stream socket. On the serving
 * end one thread accepts connections and reads their frames, while lists and input bytes are
 * written from whichever thread calls in. On the connected end the first list is read on the
 * caller's thread, and a thread of its own takes over after that. Connections are shared pointers,
 * so a sender's copy keeps the socket open while another thread drops it. The bus is asked for its
 * devices with clientsLock held, so it must not call devicesChanged while holding a lock that
 * devicesToOffer needs.
 */
#include "core/VirtualBusBridge.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <functional>
#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

namespace
{
enum FrameType : juce::uint8
{
    devicesFrame = 1,
    dataFrame = 2
};
constexpr size_t frameHeaderSize = 5;
// Bounds what one connection can make the reader gather: 1,048,576 payload bytes.
constexpr juce::uint32 maxFramePayload = 1u << 20;
constexpr size_t maxTextBytes = 0xffff;
constexpr size_t readChunk = 4096;

// The length goes low byte first, so a text of 300 bytes starts with 44, 1. Longer texts are cut
// at 65535 bytes, the most two length bytes can state.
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
    const size_t length = data[pos] | ((size_t)data[pos + 1] << 8);
    pos += 2;
    // Tested before the bytes are touched. On false, pos may already stand past the length, so the
    // caller has to give up the payload.
    if (pos + length > size)
        return false;
    text = juce::String::fromUTF8 (reinterpret_cast<const char*> (data + pos), (int)length);
    pos += length;
    return true;
}

// A data frame's payload: the device's identifier, then the bytes.
std::vector<juce::uint8> dataPayload (const juce::String& identifier, const juce::uint8* data, int size)
{
    std::vector<juce::uint8> payload;
    putText (payload, identifier);
    payload.insert (payload.end(), data, data + size);
    return payload;
}

// A stream socket and the address of path; the socket is -1 when the path
// does not fit a socket address or no socket can be made.
int makeSocket (const juce::String& path, sockaddr_un& address)
{
    address = {};
    address.sun_family = AF_UNIX;
    const auto* raw = path.toRawUTF8();
    // The 1 counts the terminating zero, which the strcpy below writes as well.
    if (std::strlen (raw) + 1 > sizeof (address.sun_path))
        return -1;
    std::strcpy (address.sun_path, raw);
    return ::socket (AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
}
} // namespace

// One end of a bridge socket. Frames may be written from any thread; reading
// happens on the bridge thread only.
class VirtualBusBridge::Connection
{
public:
    using FrameHandler = std::function<void (juce::uint8 type, const juce::uint8* payload, size_t size)>;

    explicit Connection (int socketFd) : fd (socketFd) {}
    // The connection owns its descriptor, which closes when the last shared pointer to it goes.
    ~Connection() { ::close (fd); }

    bool sendFrame (juce::uint8 type, const std::vector<juce::uint8>& payload)
    {
        const auto size = (juce::uint32)payload.size();
        const juce::uint8 header[frameHeaderSize] = {(juce::uint8)size, (juce::uint8) (size >> 8),
                                                     (juce::uint8) (size >> 16), (juce::uint8) (size >> 24), type};
        // Header and payload go out under one lock. Two threads sending at once would otherwise
        // mix their bytes, and the reader would take payload for a header.
        std::lock_guard<std::mutex> guard (writeLock);
        return writeAll (header, frameHeaderSize) && writeAll (payload.data(), payload.size());
    }

    // Takes what the socket holds and hands over every complete frame; false
    // when the other end closed, failed or sent a frame beyond the limit.
    bool readAvailable (const FrameHandler& onFrame)
    {
        juce::uint8 buffer[readChunk];
        ssize_t got;
        // MSG_DONTWAIT keeps the bridge thread from hanging here when poll reported an event but
        // no bytes are there; that case counts as success with nothing read.
        do
            got = ::recv (fd, buffer, sizeof (buffer), MSG_DONTWAIT);
        while (got < 0 && errno == EINTR);

        if (got == 0 || (got < 0 && errno != EAGAIN && errno != EWOULDBLOCK))
            return false;
        if (got > 0)
            pending.insert (pending.end(), buffer, buffer + got);

        size_t pos = 0;
        // A read can end in the middle of a frame. With 12 bytes pending and a payload length of
        // 4, one frame of 9 bytes is handed over and 3 bytes stay for the next call.
        while (pending.size() - pos >= frameHeaderSize)
        {
            const auto* p = pending.data() + pos;
            const juce::uint32 size =
                p[0] | ((juce::uint32)p[1] << 8) | ((juce::uint32)p[2] << 16) | ((juce::uint32)p[3] << 24);
            // Checked before waiting for the rest, so that an oversized length ends the connection
            // instead of filling pending. Frames ahead of it have been handed over by then.
            if (size > maxFramePayload)
                return false;
            if (pending.size() - pos < frameHeaderSize + size)
                break;
            // The payload points into pending and is valid only during the handler's call.
            onFrame (p[4], p + frameHeaderSize, size);
            pos += frameHeaderSize + size;
        }
        pending.erase (pending.begin(), pending.begin() + (std::ptrdiff_t)pos);
        return true;
    }

    const int fd;

private:
    bool writeAll (const juce::uint8* data, size_t size)
    {
        while (size > 0)
        {
            // MSG_NOSIGNAL turns a closed other end into an error return; without it SIGPIPE would
            // by default end the process. send may take only part of the bytes, hence the loop.
            const auto sent = ::send (fd, data, size, MSG_NOSIGNAL);
            if (sent < 0)
            {
                if (errno == EINTR)
                    continue;
                return false;
            }
            data += sent;
            size -= (size_t)sent;
        }
        return true;
    }

    std::mutex writeLock;
    std::vector<juce::uint8> pending;
};

// A thread that waits on sockets and can be woken to end.
struct VirtualBusBridge::WakePipe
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
    // The byte stays in the pipe, so a thread that has not reached poll yet still finds it there.
    // Writing to a full pipe fails at once and ends the loop.
    void wake()
    {
        const char byte = 1;
        while (::write (fds[1], &byte, 1) < 0 && errno == EINTR)
        {
        }
    }
    int readEnd() const { return fds[0]; }

    int fds[2];
};

VirtualBusBridge::VirtualBusBridge (Bus& b)
    : bus (b), serverWake (std::make_unique<WakePipe>()), clientWake (std::make_unique<WakePipe>())
{
}

// Both threads use this object and call the bus, so they are joined before the members go.
// Destroying a std::thread that is still joinable would end the process.
VirtualBusBridge::~VirtualBusBridge()
{
    stopServer();
    stopClient();
}

juce::String VirtualBusBridge::socketName() const
{
    return upstreamPath.isNotEmpty() ? upstreamPath : socketPath;
}

//==============================================================================
bool VirtualBusBridge::listen (const juce::String& path)
{
    stopServer();
    sockaddr_un address;
    const int fd = makeSocket (path, address);
    if (fd < 0)
        return false;
    ::unlink (address.sun_path);
    // bind creates the socket file and fails if one exists, hence the unlink before it. Once
    // listen has succeeded the kernel queues connections, so a client may connect before the
    // thread runs.
    if (::bind (fd, reinterpret_cast<sockaddr*> (&address), sizeof (address)) != 0 || ::listen (fd, SOMAXCONN) != 0)
    {
        ::close (fd);
        return false;
    }
    // Set before the thread starts, because serve reads it without a lock.
    listenFd = fd;
    socketPath = path;
    serverThread = std::thread ([this] { serve(); });
    return true;
}

void VirtualBusBridge::stopServer()
{
    // Without a running server this does nothing, so repeated calls are harmless.
    if (!serverThread.joinable())
        return;
    serverWake->wake();
    // Joined before the descriptor is closed, or serve could poll or accept on a number the system
    // has already given to something else.
    serverThread.join();
    ::close (listenFd);
    listenFd = -1;
    ::unlink (socketPath.toRawUTF8());
    std::lock_guard<std::mutex> guard (clientsLock);
    clients.clear();
}

std::vector<juce::uint8> VirtualBusBridge::encodeDevices() const
{
    std::vector<juce::uint8> payload;
    for (const auto& d : bus.devicesToOffer())
    {
        payload.push_back (d.isInput ? 1 : 0);
        payload.push_back (d.busy ? 1 : 0);
        putText (payload, d.name);
        putText (payload, d.identifier);
    }
    return payload;
}

void VirtualBusBridge::devicesChanged()
{
    // Serialised with the list a new client gets, so no client can end on
    // an older list.
    std::lock_guard<std::mutex> guard (clientsLock);
    if (clients.empty())
        return;
    const auto payload = encodeDevices();
    // A failed send is passed over here: serve removes the connection once its socket reports the
    // end.
    for (auto& c : clients)
        c->sendFrame (devicesFrame, payload);
}

void VirtualBusBridge::forwardToClients (const juce::String& identifier, const juce::uint8* data, int size)
{
    // The list is copied so that a full socket holds up this sender without keeping clientsLock,
    // which serve needs to add and remove clients.
    std::vector<std::shared_ptr<Connection>> targets;
    {
        std::lock_guard<std::mutex> guard (clientsLock);
        targets = clients;
    }
    if (targets.empty())
        return;
    const auto payload = dataPayload (identifier, data, size);
    for (auto& c : targets)
        c->sendFrame (dataFrame, payload);
}

void VirtualBusBridge::serve()
{
    const auto handleFrame = [this] (juce::uint8 type, const juce::uint8* payload, size_t size)
    {
        size_t pos = 0;
        juce::String identifier;
        // Frames of another type, with a broken identifier or without bytes after it, are ignored
        // and the connection stays.
        if (type == dataFrame && getText (payload, size, pos, identifier) && pos < size)
            bus.outputFromMirror (identifier, payload + pos, (int)(size - pos));
    };

    for (;;)
    {
        // One snapshot serves both the poll set and the loop over its results, so the indices
        // match even when stopServer or an accept changes clients.
        std::vector<std::shared_ptr<Connection>> current;
        {
            std::lock_guard<std::mutex> guard (clientsLock);
            current = clients;
        }
        std::vector<pollfd> fds{{serverWake->readEnd(), POLLIN, 0}, {listenFd, POLLIN, 0}};
        for (auto& c : current)
            fds.push_back ({c->fd, POLLIN, 0});

        if (::poll (fds.data(), (nfds_t)fds.size(), -1) < 0)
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
                // Encoding, sending and adding share one lock: a device change comes either
                // before, and is in this list, or after, and is sent to this client too. If the
                // send fails, the connection closes as its pointer goes.
                if (connection->sendFrame (devicesFrame, encodeDevices()))
                    clients.push_back (connection);
            }
        }

        for (size_t i = 0; i < current.size(); ++i)
        {
            // The first two entries are the wake pipe and the listening socket, so current[0] is
            // at fds[2]. A hang-up also sets revents, and the read then reports the end.
            if (fds[i + 2].revents == 0)
                continue;
            if (!current[i]->readAvailable (handleFrame))
            {
                std::lock_guard<std::mutex> guard (clientsLock);
                clients.erase (std::remove (clients.begin(), clients.end(), current[i]), clients.end());
            }
        }
    }
}

//==============================================================================
void VirtualBusBridge::handleUpstreamFrame (juce::uint8 type, const juce::uint8* payload, size_t size)
{
    size_t pos = 0;
    if (type == dataFrame)
    {
        juce::String identifier;
        if (getText (payload, size, pos, identifier) && pos < size)
            bus.inputFromUpstream (identifier, payload + pos, (int)(size - pos));
        return;
    }
    if (type != devicesFrame)
        return;

    std::vector<ListedDevice> mirrored;
    // An empty payload is a valid list of no devices. The bus gets the list only after the last
    // entry has been read.
    while (pos + 2 <= size)
    {
        ListedDevice d;
        d.isInput = payload[pos] != 0;
        d.busy = payload[pos + 1] != 0;
        pos += 2;
        if (!getText (payload, size, pos, d.name) || !getText (payload, size, pos, d.identifier))
            return; // a damaged list changes nothing
        mirrored.push_back (std::move (d));
    }
    bus.mirrorDevices (std::move (mirrored));
}

void VirtualBusBridge::sendUpstream (const juce::String& identifier, const juce::uint8* data, int size)
{
    // Loaded atomically because stopClient may clear it on another thread. Without a connection
    // the bytes are dropped.
    if (auto connection = std::atomic_load (&upstream))
        connection->sendFrame (dataFrame, dataPayload (identifier, data, size));
}

bool VirtualBusBridge::connect (const juce::String& path, int timeoutMs)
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
    // Data frames that arrive along with the list are handled as well, on the calling thread.
    const auto handler = [this, &listed] (juce::uint8 type, const juce::uint8* payload, size_t size)
    {
        handleUpstreamFrame (type, payload, size);
        listed = listed || type == devicesFrame;
    };
    const auto end = juce::Time::getMillisecondCounter() + (juce::uint32)juce::jmax (0, timeoutMs);
    while (!listed)
    {
        const auto now = juce::Time::getMillisecondCounter();
        if (now >= end)
            return false;
        pollfd p{fd, POLLIN, 0};
        // Waits only for the time left: 700 ms when 300 of 1000 have passed. A timeout or an
        // interrupted poll goes round again to check the clock.
        if (::poll (&p, 1, (int)(end - now)) > 0 && !connection->readAvailable (handler))
            return false;
    }

    // Published before the thread starts, since readUpstream loads it once. Part of a next frame
    // may already be in its pending bytes, so the thread must go on with this same connection.
    std::atomic_store (&upstream, connection);
    clientThread = std::thread ([this] { readUpstream(); });
    return true;
}

void VirtualBusBridge::readUpstream()
{
    auto connection = std::atomic_load (&upstream);
    const auto handler = [this] (juce::uint8 type, const juce::uint8* payload, size_t size)
    { handleUpstreamFrame (type, payload, size); };
    for (;;)
    {
        pollfd fds[2] = {{clientWake->readEnd(), POLLIN, 0}, {connection->fd, POLLIN, 0}};
        if (::poll (fds, 2, -1) < 0)
        {
            if (errno == EINTR)
                continue;
            break;
        }
        // Ended by stopClient, not by the other side: the mirrored devices stay in the table.
        if (fds[0].revents != 0)
            return;
        if (fds[1].revents != 0 && !connection->readAvailable (handler))
            break;
    }
    // The offering side went away: its devices are unplugged.
    bus.mirrorDevices ({});
}

void VirtualBusBridge::stopClient()
{
    if (clientThread.joinable())
    {
        clientWake->wake();
        clientThread.join();
    }
    // Cleared after the join. From here on sendUpstream drops what it is given.
    std::atomic_store (&upstream, std::shared_ptr<Connection>());
}
