/*
 * Plays the part of a MIDI system with devices that exist only in memory. One State, shared by the
 * bus handle, its backends and their open ports, holds the device table, the list of ports and a
 * message queue. A message for an input device is queued and reaches the started ports' callbacks
 * on the delivery thread; bytes from an output port go straight to the device's receiver on the
 * sending thread. The bridge extends both paths to other processes. When locks nest, deliveryLock
 * comes before lock, and the bridge's client lock also comes before lock.
 */
#include "core/VirtualMidiBus.h"

#include "core/VirtualBusBridge.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>
#include <unistd.h>
#include <vector>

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
    // Shared so that a sender can take a copy under the lock and call it after letting go, even if
    // the device is removed meanwhile. Null for input devices.
    std::shared_ptr<VirtualMidiBus::Receiver> receiver;
};
} // namespace

// Lives until the last bus handle, backend or port lets go of it, so a port can outlast the bus it
// was opened on.
struct VirtualMidiBus::State final : VirtualBusBridge::Bus
{
    State() : deliveryThread ([this] { deliver(); }) {}

    ~State()
    {
        // The bridge's threads call post and mirrorDevices on this object, so they end before the
        // queue is shut down.
        bridge.stopServer();
        bridge.stopClient();
        {
            std::lock_guard<std::mutex> guard (queueLock);
            // Set under queueLock: otherwise the delivery thread could test quit, miss the change
            // and then sleep through the notification. Messages still queued are dropped.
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
            // Devices added without an identifier become virtual-1, virtual-2 and so on; a number
            // is not used again after its device is removed.
            id = identifier.isNotEmpty() ? identifier : "virtual-" + juce::String (++lastNumber);
            Device device;
            device.name = name;
            device.identifier = id;
            device.isInput = isInput;
            if (receiver)
                device.receiver = std::make_shared<Receiver> (std::move (receiver));
            devices.push_back (std::move (device));
        }
        // Called after the lock is released, here and in the functions below. The bridge answers
        // by calling devicesToOffer, which takes the same non-recursive lock, so calling it from
        // inside the block would deadlock.
        devicesChanged();
        return id;
    }

    // Removes input and output devices alike if they carry the identifier. Open ports stay
    // registered but idle, as they look their device up for each message; adding the identifier
    // again brings them back to life.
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
            auto it = std::find_if (devices.begin(), devices.end(),
                                    [&] (const Device& d) { return d.identifier == identifier; });
            if (it == devices.end())
                return;
            // Copied first, because erase invalidates the iterator.
            const Device moved = *it;
            devices.erase (it);
            // Position among the devices of its own kind.
            int seen = 0;
            // With input A, output X, inputs B and C, moving A to 1 leaves X, B, C. X is not
            // counted, B is 0 and C is 1, so A goes in before C and becomes input 1. An index that
            // is never reached puts the device at the end.
            auto at = devices.begin();
            for (; at != devices.end(); ++at)
                if (at->isInput == moved.isInput && seen++ == newIndex)
                    break;
            devices.insert (at, moved);
        }
        devicesChanged();
    }

    // Busy only makes later opens fail; ports already open keep working.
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
                result.add ({d.name, d.identifier});
        return result;
    }

    // Must be called with lock held.
    const Device* find (const juce::String& identifier, bool isInput) const
    {
        // The pointer leads into the devices vector and must not be kept after the lock is
        // released, as an add or remove can move the entries.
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
            // Raised before the message can be taken from the queue. A waitUntilDelivered that
            // follows this call therefore cannot see 0 while the message is still waiting.
            ++undelivered;
            queue.emplace_back (identifier, message);
        }
        queueSignal.notify_one();
        // Sent with neither lock held, since writing to a socket can block.
        bridge.forwardToClients (identifier, message.getRawData(), message.getRawDataSize());
        return true;
    }

    // Out of an output port, on the sending thread.
    void sendFromOutput (const juce::String& identifier, const juce::uint8* data, int size)
    {
        // The receiver runs outside the lock, so it may call the bus itself. It can be called on
        // the threads of several ports and on the bridge's thread, even at the same time.
        std::shared_ptr<Receiver> receiver;
        {
            std::lock_guard<std::mutex> guard (lock);
            if (const auto* d = find (identifier, false))
                receiver = d->receiver;
        }
        // Without a device or a receiver the bytes are dropped and the sender is not told.
        if (receiver != nullptr && *receiver)
            (*receiver) (data, size);
    }

    // Waits until no delivery is running, unless called from a delivery.
    void waitForDelivery()
    {
        // A callback that stops or closes its own port is already running under deliveryLock, and
        // locking it a second time would deadlock.
        if (std::this_thread::get_id() == deliveryThread.get_id())
            return;
        // Callers first clear started under lock and then release it. Once this lock is obtained,
        // a delivery that had already picked the port is over. Holding lock here would deadlock
        // with deliver, which takes it inside deliveryLock.
        std::lock_guard<std::mutex> guard (deliveryLock);
    }

    void deliver();

    //==========================================================================
    // The bridge's calls.
    std::vector<VirtualBusBridge::ListedDevice> devicesToOffer() const override
    {
        std::vector<VirtualBusBridge::ListedDevice> offered;
        std::lock_guard<std::mutex> guard (lock);
        for (const auto& d : devices)
            offered.push_back ({d.name, d.identifier, d.isInput, d.busy});
        return offered;
    }

    void outputFromMirror (const juce::String& identifier, const juce::uint8* data, int size) override
    {
        sendFromOutput (identifier, data, size);
    }

    void inputFromUpstream (const juce::String& identifier, const juce::uint8* data, int size) override
    {
        // Goes through the queue like a local message, so callbacks run on the delivery thread.
        // The time of 0.0 is replaced at delivery.
        post (identifier, juce::MidiMessage (data, size, 0.0));
    }

    void mirrorDevices (std::vector<VirtualBusBridge::ListedDevice> listed) override;

    // Tells every mirroring bus the new list.
    void devicesChanged() { bridge.devicesChanged(); }

    //==========================================================================
    mutable std::mutex lock; // devices and open ports
    std::vector<Device> devices;
    // Not owned: a port is entered when opened and takes itself out in its destructor, both under
    // lock.
    std::vector<VirtualInputPort*> inputs;
    std::vector<VirtualOutputPort*> outputs;
    int lastNumber = 0;

    std::mutex deliveryLock; // held while the callbacks of one message run
    std::mutex queueLock;
    std::atomic<int> undelivered{0}; // posted, their callbacks not yet all run
    std::condition_variable queueSignal;
    std::deque<std::pair<juce::String, juce::MidiMessage>> queue;
    bool quit = false;

    // What every writer to this bus's devices, in any process, calls it:
    // the socket it is offered on or mirrors; a bus of one process only,
    // by its number there.
    juce::String placeName() const
    {
        // A bus offered on socket P and a mirror of P both answer socket:P. A bus without a socket
        // gives, for process 1234 and serial 2, bus-1234.2.
        const auto socket = bridge.socketName();
        if (socket.isNotEmpty())
            return "socket:" + socket;
        return "bus-" + juce::String ((int)::getpid()) + "." + juce::String (serial);
    }
    const int serial = nextSerial();
    static int nextSerial()
    {
        static std::atomic<int> last{0};
        return ++last;
    }
    // Offers the devices on a socket, or mirrors those offered on one.
    VirtualBusBridge bridge{*this};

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
        // Once this returns, no callback of this port is running, unless the port is being
        // destroyed from within a delivery, so the callback's owner may then go away.
        state->waitForDelivery();
    }

    void start() override
    {
        std::lock_guard<std::mutex> guard (state->lock);
        // Looked at when a message is delivered, not when it is posted: one already in the queue
        // can still reach a port started now.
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

    // Needs no wait, because sends run on the caller's own thread and not on the delivery thread.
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

    std::unique_ptr<MidiInputPort> openInput (const juce::String& identifier,
                                              juce::MidiInputCallback* callback) override
    {
        std::lock_guard<std::mutex> guard (state->lock);
        const auto* d = state->find (identifier, true);
        // Looked up and registered under one lock, so the device can neither vanish nor turn busy
        // in between. A null result stands for both an unknown and a busy device.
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

    juce::String sharingKey (const juce::String& identifier) const override
    {
        // Two backends that reach the same device by way of one socket get equal keys, such as
        // socket:P/virtual-1, even from different processes.
        return state->placeName() + "/" + identifier;
    }

private:
    std::shared_ptr<State> state;
};
} // namespace

// Counts ports that were never started and ports whose device has been removed, as long as they
// are open.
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
            queueSignal.wait (guard, [this] { return quit || !queue.empty(); });
            if (quit)
                return;
            item = std::move (queue.front());
            queue.pop_front();
        }
        // Counts the message as done on every way out of this round, the continue included.
        // Declared before the deliveryLock guard, it is destroyed after it, so a count of 0 also
        // means that lock has been released.
        struct Delivered
        {
            std::atomic<int>& count;
            ~Delivered() { --count; }
        } delivered{undelivered};

        // Taken before the targets are gathered. A stop on another thread thus either clears
        // started in time to be seen, or waits until the callbacks below have finished.
        std::lock_guard<std::mutex> delivering (deliveryLock);
        std::vector<juce::MidiInputCallback*> targets;
        {
            std::lock_guard<std::mutex> guard (lock);
            if (find (item.first, true) == nullptr) // unplugged meanwhile
                continue;
            // The callbacks are collected first and called with lock free, so that they can send,
            // list or open devices from inside the call.
            for (auto* p : inputs)
                if (p->started && p->identifier == item.first && p->callback != nullptr)
                    targets.push_back (p->callback);
        }
        // Stamped like the system's driver stamps: seconds of the millisecond counter.
        item.second.setTimeStamp (juce::Time::getMillisecondCounterHiRes() * 0.001);
        // The source is null because no juce::MidiInput stands behind a virtual port.
        for (auto* callback : targets)
            callback->handleIncomingMidiMessage (nullptr, item.second);
    }
}

void VirtualMidiBus::State::mirrorDevices (std::vector<VirtualBusBridge::ListedDevice> listed)
{
    std::vector<Device> mirrored;
    for (auto& d : listed)
    {
        Device device;
        device.name = d.name;
        device.identifier = d.identifier;
        device.isInput = d.isInput;
        device.busy = d.busy;
        device.remote = true;
        if (!d.isInput)
        {
            const auto id = d.identifier;
            // Makes a mirrored output look like a local one: sendFromOutput calls this receiver,
            // which writes to the socket. The identifier is captured by value, as listed is gone
            // when it runs.
            device.receiver = std::make_shared<Receiver> ([this, id] (const juce::uint8* data, int n)
                                                          { bridge.sendUpstream (id, data, n); });
        }
        mirrored.push_back (std::move (device));
    }

    std::lock_guard<std::mutex> guard (lock);
    // Old mirrored entries go and new ones come under one lock, so no reader sees a half-changed
    // table. The bus's own devices stay, and an empty list just takes the mirrored ones away.
    devices.erase (std::remove_if (devices.begin(), devices.end(), [] (const Device& d) { return d.remote; }),
                   devices.end());
    devices.insert (devices.end(), mirrored.begin(), mirrored.end());
}

//==============================================================================
VirtualMidiBus::VirtualMidiBus() : state (std::make_shared<State>()) {}

VirtualMidiBus::~VirtualMidiBus()
{
    // Ports opened through a backend may outlive this handle; the sockets do not.
    state->bridge.stopServer();
}

juce::String VirtualMidiBus::addInputDevice (const juce::String& name, const juce::String& identifier)
{
    return state->add (name, true, {}, identifier);
}

juce::String VirtualMidiBus::addOutputDevice (const juce::String& name, Receiver receiver,
                                              const juce::String& identifier)
{
    return state->add (name, false, std::move (receiver), identifier);
}

void VirtualMidiBus::removeDevice (const juce::String& identifier)
{
    state->remove (identifier);
}
void VirtualMidiBus::moveDevice (const juce::String& identifier, int newIndex)
{
    state->move (identifier, newIndex);
}
void VirtualMidiBus::setBusy (const juce::String& identifier, bool busy)
{
    state->setBusy (identifier, busy);
}

bool VirtualMidiBus::sendToInput (const juce::String& identifier, const juce::MidiMessage& message)
{
    return state->post (identifier, message);
}

int VirtualMidiBus::numOpenPorts (const juce::String& identifier) const
{
    return state->numOpenPorts (identifier);
}

bool VirtualMidiBus::waitUntilDelivered (int timeoutMs) const
{
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds (timeoutMs);
    // Polls every 100 microseconds. Called from a callback it can only time out, since that
    // callback's own message still counts. Deliveries in mirroring processes are not waited for.
    while (state->undelivered.load() != 0)
    {
        if (std::chrono::steady_clock::now() >= end)
            return false;
        std::this_thread::sleep_for (std::chrono::microseconds (100));
    }
    return true;
}

std::unique_ptr<MidiBackend> VirtualMidiBus::createBackend()
{
    return std::make_unique<VirtualBackend> (state);
}

bool VirtualMidiBus::offerOn (const juce::String& socketPath)
{
    return state->bridge.listen (socketPath);
}

std::unique_ptr<MidiBackend> VirtualMidiBus::connectTo (const juce::String& socketPath, int timeoutMs)
{
    // A mirror has a State of its own and no bus handle. The backend and the ports opened through
    // it keep it alive, and its threads end with the last of them.
    auto mirror = std::make_shared<State>();
    // The result is not passed on: the caller gets a backend either way, with an empty device list
    // if none arrived in time.
    mirror->bridge.connect (socketPath, timeoutMs);
    return std::make_unique<VirtualBackend> (mirror);
}
