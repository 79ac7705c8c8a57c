#include "core/NrpnMemory.h"

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <thread>

#include <fcntl.h>
#include <pthread.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

namespace nrpn_segment
{
// The layout below; a segment of another layout (another version of the
// plug-in) has another name, or is refused by its size and marks.
constexpr juce::uint32 layoutMark = 0x56354e52; // "V5NR"
constexpr juce::uint32 layoutVersion = 1;

// Devices known at once on the machine, by every writer of the user: a few
// synthesizers in real life; many small virtual buses while test suites run
// side by side.
constexpr int numSlots = 512;
constexpr int keyBytes = 160;
// Processes (each with one or both plug-ins) writing to one device at once.
constexpr int usersPerSlot = 32;

// How long a process that finds the segment being made waits for its maker.
constexpr auto makerWait = std::chrono::seconds (1);
constexpr auto makerPoll = std::chrono::milliseconds (1);

// How long a sender waits for another's hold of the device's registers. A
// form's few bytes take milliseconds even on a busy wire; a holder that
// keeps them longer is stopped (a host frozen in a debugger, or by a
// signal), and the sender goes on without the shared memory until it can
// have it again at once.
constexpr auto registersWait = std::chrono::milliseconds (1000);
// The table's keys and users are held for a look through it: a thread of
// the host that opens or closes a port waits this long at most.
constexpr auto tableWait = std::chrono::milliseconds (100);

struct User
{
    pid_t pid;
    juce::int32 count; // memories of the process on the device (both libraries)
};

struct Slot
{
    pthread_mutex_t lock; // the registers: a choice of form and its bytes
    juce::uint64 keyHash;
    char key[keyBytes];
    User users[usersPerSlot];
    NrpnMemory::Registers registers;
};

struct Table
{
    std::atomic<juce::uint32> ready; // 1 once the maker has set up every lock
    juce::uint32 mark, version, size;
    pthread_mutex_t lock; // keys and users of the slots
    Slot slots[numSlots];
};

static_assert (std::atomic<juce::uint32>::is_always_lock_free, "shared between processes");

juce::uint64 hashOf (const char* text) noexcept
{
    // FNV-1a.
    constexpr juce::uint64 offsetBasis = 14695981039346656037ull, prime = 1099511628211ull;
    juce::uint64 h = offsetBasis;
    for (; *text != 0; ++text)
        h = (h ^ (juce::uint8) *text) * prime;
    return h;
}

bool initSharedLock (pthread_mutex_t& m) noexcept
{
    pthread_mutexattr_t attributes;
    if (pthread_mutexattr_init (&attributes) != 0)
        return false;
    const bool ok = pthread_mutexattr_setpshared (&attributes, PTHREAD_PROCESS_SHARED) == 0
                    && pthread_mutexattr_setrobust (&attributes, PTHREAD_MUTEX_ROBUST) == 0
                    && pthread_mutex_init (&m, &attributes) == 0;
    pthread_mutexattr_destroy (&attributes);
    return ok;
}

// A lock whose holder died (a host that crashed while it sent) is taken over;
// recovered says what it guarded may be half written. Waits at most wait
// (not at all for 0): a holder in another process may be stopped for good.
template <typename Recovered>
bool takeSharedLock (pthread_mutex_t& m, std::chrono::milliseconds wait, Recovered&& recovered) noexcept
{
    int r;
    if (wait.count() <= 0)
    {
        r = pthread_mutex_trylock (&m);
    }
    else
    {
        // The robust, process-shared lock takes its deadline on the real-time clock.
        constexpr long nanosPerSecond = 1000000000L, nanosPerMilli = 1000000L;
        timespec deadline {};
        clock_gettime (CLOCK_REALTIME, &deadline);
        const auto nanos = deadline.tv_nsec + (long) (wait.count() % 1000) * nanosPerMilli;
        deadline.tv_sec += (time_t) (wait.count() / 1000) + nanos / nanosPerSecond;
        deadline.tv_nsec = nanos % nanosPerSecond;
        r = pthread_mutex_timedlock (&m, &deadline);
    }
    if (r == EOWNERDEAD)
    {
        recovered();
        pthread_mutex_consistent (&m);
        return true;
    }
    return r == 0;
}

bool isAlive (pid_t pid) noexcept
{
    return pid == getpid() || kill (pid, 0) == 0 || errno != ESRCH;
}

// The segment as this library maps it: once, on first use, until the
// library unloads (a static object: the other library, or another process,
// keeps its own mapping).
class Segment
{
public:
    static Segment& get()
    {
        static Segment segment;
        return segment;
    }

    Table* table() const noexcept { return mapped; }

    ~Segment()
    {
        if (mapped != nullptr)
            munmap (mapped, sizeof (Table));
    }

private:
    Segment() { mapped = open(); }

    static Table* open()
    {
        const auto name = NrpnMemory::segmentName();
        int fd = shm_open (name.toRawUTF8(), O_RDWR | O_CREAT | O_EXCL, S_IRUSR | S_IWUSR);
        const bool maker = fd >= 0;
        if (! maker)
        {
            if (errno != EEXIST)
                return nullptr;
            fd = shm_open (name.toRawUTF8(), O_RDWR, 0);
            if (fd < 0)
                return nullptr;
        }
        if (maker ? ftruncate (fd, (off_t) sizeof (Table)) != 0 : ! waitForSize (fd))
        {
            close (fd);
            return nullptr;
        }
        auto* p = mmap (nullptr, sizeof (Table), PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
        close (fd);
        if (p == MAP_FAILED)
            return nullptr;
        auto* t = static_cast<Table*> (p);
        if (maker ? ! setUp (*t) : ! waitUntilReady (*t))
        {
            munmap (p, sizeof (Table));
            return nullptr;
        }
        return t;
    }

    static bool waitForSize (int fd)
    {
        const auto end = std::chrono::steady_clock::now() + makerWait;
        for (;;)
        {
            struct stat info;
            if (fstat (fd, &info) != 0)
                return false;
            if (info.st_size != 0)
                return info.st_size == (off_t) sizeof (Table);
            if (std::chrono::steady_clock::now() >= end)
                return false;
            std::this_thread::sleep_for (makerPoll);
        }
    }

    static bool setUp (Table& t)
    {
        // A fresh segment is all zeros: no key, no user, nothing known.
        if (! initSharedLock (t.lock))
            return false;
        for (auto& slot : t.slots)
        {
            if (! initSharedLock (slot.lock))
                return false;
            slot.registers = {};
        }
        t.mark = layoutMark;
        t.version = layoutVersion;
        t.size = (juce::uint32) sizeof (Table);
        t.ready.store (1, std::memory_order_release);
        return true;
    }

    static bool waitUntilReady (Table& t)
    {
        const auto end = std::chrono::steady_clock::now() + makerWait;
        while (t.ready.load (std::memory_order_acquire) != 1)
        {
            if (std::chrono::steady_clock::now() >= end)
                return false;
            std::this_thread::sleep_for (makerPoll);
        }
        return t.mark == layoutMark && t.version == layoutVersion && t.size == (juce::uint32) sizeof (Table);
    }

    Table* mapped = nullptr;
};

bool hasLiveUsers (Slot& slot) noexcept
{
    bool any = false;
    for (auto& u : slot.users)
    {
        if (u.count > 0 && ! isAlive (u.pid))
            u.count = 0; // a process that ended without letting go
        any = any || u.count > 0;
    }
    return any;
}

// The slot of key with this process counted among its users; -1 when the
// table has no room for it. Under the table's lock.
int attach (Table& t, const char* key) noexcept
{
    const auto h = hashOf (key);
    int found = -1, unused = -1;
    for (int i = 0; i < numSlots && found < 0; ++i)
    {
        auto& slot = t.slots[i];
        if (slot.key[0] != 0 && slot.keyHash == h && std::strncmp (slot.key, key, keyBytes) == 0)
            found = i;
        else if (unused < 0 && ! hasLiveUsers (slot))
            unused = i;
    }
    if (found >= 0 && ! hasLiveUsers (t.slots[found]))
        t.slots[found].key[0] = 0; // its writers are gone: the device may have been sent anything since
    if (found < 0 || t.slots[found].key[0] == 0)
    {
        if (found < 0)
            found = unused;
        if (found < 0)
            return -1;
        auto& slot = t.slots[found];
        std::strncpy (slot.key, key, keyBytes - 1);
        slot.key[keyBytes - 1] = 0;
        slot.keyHash = h;
        for (auto& u : slot.users)
            u = {};
        // Under its own lock: a sender of the key that went before may hold it.
        if (takeSharedLock (slot.lock, registersWait, [] {}))
        {
            slot.registers = {};
            pthread_mutex_unlock (&slot.lock);
        }
    }

    auto& slot = t.slots[found];
    User* vacant = nullptr;
    for (auto& u : slot.users)
    {
        if (u.count > 0 && u.pid == getpid())
        {
            ++u.count;
            return found;
        }
        if (vacant == nullptr && u.count == 0)
            vacant = &u;
    }
    if (vacant == nullptr)
        return -1;
    *vacant = { getpid(), 1 };
    return found;
}

void detach (Table& t, int index) noexcept
{
    for (auto& u : t.slots[index].users)
    {
        if (u.count > 0 && u.pid == getpid())
        {
            --u.count;
            return;
        }
    }
}

// Devices whose key is longer than a slot holds are told apart by their
// hash and the head of the key.
juce::String fittedKey (const juce::String& key)
{
    const auto utf8 = key.toStdString();
    if (utf8.size() < (size_t) keyBytes)
        return key;
    constexpr int hashDigits = 16;
    const auto hash = juce::String::toHexString ((juce::int64) hashOf (utf8.c_str())).paddedLeft ('0', hashDigits);
    return juce::String::fromUTF8 (utf8.substr (0, (size_t) keyBytes - hashDigits - 2).c_str()) + "#" + hash;
}
}

//==============================================================================
int NrpnMemory::formFor (Registers& r, int number, int value, int channel, Form& bytes) noexcept
{
    constexpr int sevenBits = 0x7f, sevenBitRange = 128, highestChannelNibble = 15, controllerStatus = 0xb0;
    constexpr int nrpnMsb = 99, nrpnLsb = 98, dataEntryMsb = 6, dataEntryLsb = 38;
    const int channelNibble = juce::jlimit (0, highestChannelNibble, channel - 1);
    const int valueMsb = (value / sevenBitRange) & sevenBits;
    const int valueLsb = (value % sevenBitRange) & sevenBits;
    int size = 0;
    const auto controller = [&] (int controllerNumber, int v)
    {
        bytes[size++] = (juce::uint8) (controllerStatus | channelNibble);
        bytes[size++] = (juce::uint8) controllerNumber;
        bytes[size++] = (juce::uint8) v;
    };
    if (number != r.number || channelNibble != r.channel)
    {
        controller (nrpnMsb, (number / sevenBitRange) & sevenBits);
        controller (nrpnLsb, (number % sevenBitRange) & sevenBits);
    }
    if (size > 0 || valueMsb != r.valueMsb)
        controller (dataEntryMsb, valueMsb);
    if (size > 0 || valueLsb != r.valueLsb)
        controller (dataEntryLsb, valueLsb);
    r = { number, channelNibble, valueMsb, valueLsb };
    return size;
}

juce::String NrpnMemory::segmentName()
{
    using nrpn_segment::layoutVersion;
    return "/vorlix-nrpn-" + juce::String (layoutVersion) + "-" + juce::String ((int) getuid());
}

NrpnMemory::NrpnMemory (int slotIndex, bool canKnowValues) noexcept : slot (slotIndex), knows (canKnowValues) {}

std::shared_ptr<NrpnMemory> NrpnMemory::forDevice (const juce::String& key)
{
    if (key.isEmpty())
        return std::shared_ptr<NrpnMemory> (new NrpnMemory (-1, true));
    using namespace nrpn_segment;
    auto* table = Segment::get().table();
    int index = -1;
    if (table != nullptr && takeSharedLock (table->lock, tableWait, [] {}))
    {
        index = attach (*table, fittedKey (key).toRawUTF8());
        pthread_mutex_unlock (&table->lock);
    }
    // No shared memory for the device: no other sender could be seen, so
    // nothing is ever known.
    return std::shared_ptr<NrpnMemory> (new NrpnMemory (index, index >= 0));
}

NrpnMemory::~NrpnMemory()
{
    using namespace nrpn_segment;
    if (slot < 0)
        return;
    auto* table = Segment::get().table();
    // Not let go where the table cannot be had: the count goes with this
    // process's end.
    if (table != nullptr && takeSharedLock (table->lock, tableWait, [] {}))
    {
        detach (*table, slot);
        pthread_mutex_unlock (&table->lock);
    }
}

NrpnMemory::Hold::Hold (NrpnMemory& memory) : owner (memory), held (&memory.own)
{
    if (memory.slot >= 0)
    {
        using namespace nrpn_segment;
        auto& s = Segment::get().table()->slots[memory.slot];
        // A sender that died holding the lock may have sent a part of a
        // change: what the device holds is not known. One that keeps it
        // (stopped) is waited for once; until the registers can be had at
        // once again, this sender sends full forms without them.
        const auto stalled = memory.othersStalled.load (std::memory_order_relaxed);
        const bool taken = takeSharedLock (s.lock, stalled ? std::chrono::milliseconds (0) : registersWait,
                                           [&s] { s.registers.number = -1; });
        if (taken)
            held = &s.registers;
        memory.othersStalled.store (! taken, std::memory_order_relaxed);
    }
    // Nothing known for a device whose senders cannot be seen, or whose
    // shared registers could not be taken.
    if (held == &memory.own && (! memory.knows || memory.slot >= 0))
        memory.own.number = -1;
}

NrpnMemory::Hold::~Hold()
{
    if (held != &owner.own)
        pthread_mutex_unlock (&nrpn_segment::Segment::get().table()->slots[owner.slot].lock);
}
