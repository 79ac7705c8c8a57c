#include "core/NrpnMemory.h"

#include "core/MidiBytes.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <fcntl.h>
#include <mutex>
#include <pthread.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

namespace nrpn_segment
{
// The layout below; a segment of another layout (another version of the
// plug-in) has another name, or is refused by its size and marks.
constexpr juce::uint32 layoutMark = 0x56354e52; // "V5NR"
constexpr juce::uint32 layoutVersion = 2;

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
// A waiter looks at a held lock again this soon, then less and less often:
// a hold by a sender that is not stopped lasts microseconds.
constexpr auto firstPause = std::chrono::microseconds (20);
constexpr auto longestPause = std::chrono::microseconds (1000);
// Times a process looks for the segment again when the one it found was
// being removed by its last user as it came.
constexpr int openAttempts = 4;

constexpr mode_t ownerOnly = S_IRUSR | S_IWUSR;
constexpr mode_t groupAndOthers = S_IRWXG | S_IRWXO;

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
    // Set by a sender that sent without the lock (its holder was stopped):
    // its bytes may have reached the device after what the registers say,
    // so the next holder forgets them.
    std::atomic<juce::uint32> sentAround;
};

struct Table
{
    std::atomic<juce::uint32> ready; // 1 once the maker has set up every lock
    juce::uint32 mark, version, size;
    pthread_mutex_t lock; // keys and users of the slots, and the two below
    juce::int32 mappings; // libraries of processes that have it mapped now
    juce::uint32 removed; // 1 once its last user has taken its name away
    Slot slots[numSlots];
};

static_assert (std::atomic<juce::uint32>::is_always_lock_free, "shared between processes");

juce::uint64 hashOf (const char* text) noexcept
{
    // FNV-1a.
    constexpr juce::uint64 offsetBasis = 14695981039346656037ull, prime = 1099511628211ull;
    juce::uint64 h = offsetBasis;
    for (; *text != 0; ++text)
        h = (h ^ (juce::uint8)*text) * prime;
    return h;
}

bool initSharedLock (pthread_mutex_t& m) noexcept
{
    pthread_mutexattr_t attributes;
    if (pthread_mutexattr_init (&attributes) != 0)
        return false;
    const bool ok = pthread_mutexattr_setpshared (&attributes, PTHREAD_PROCESS_SHARED) == 0 &&
                    pthread_mutexattr_setrobust (&attributes, PTHREAD_MUTEX_ROBUST) == 0 &&
                    pthread_mutex_init (&m, &attributes) == 0;
    pthread_mutexattr_destroy (&attributes);
    return ok;
}

// A lock whose holder died (a host that crashed while it sent) is taken over;
// recovered says what it guarded may be half written. Waits at most wait
// (not at all for 0): a holder in another process may be stopped for good.
//
// The wait is measured on the monotonic clock, so that a step of the wall
// clock neither lengthens nor cuts it: the robust lock's own timed wait
// takes a wall-clock deadline, and its wait on another clock is one that
// ThreadSanitizer does not see (it would take every access the lock guards
// for a race). A sender that is not stopped holds it for microseconds.
template <typename Recovered>
bool takeSharedLock (pthread_mutex_t& m, std::chrono::microseconds wait, Recovered&& recovered) noexcept
{
    using Clock = std::chrono::steady_clock;
    const auto end = Clock::now() + wait;
    auto pause = std::chrono::duration_cast<Clock::duration> (firstPause);
    for (;;)
    {
        const int r = pthread_mutex_trylock (&m);
        if (r == EOWNERDEAD)
        {
            recovered();
            pthread_mutex_consistent (&m);
            return true;
        }
        if (r != EBUSY)
            return r == 0;
        const auto now = Clock::now();
        if (now >= end)
            return false;
        std::this_thread::sleep_for (std::min (pause, end - now));
        pause = std::min (pause * 2, std::chrono::duration_cast<Clock::duration> (longestPause));
    }
}

bool isAlive (pid_t pid) noexcept
{
    return pid == getpid() || kill (pid, 0) == 0 || errno != ESRCH;
}

juce::String defaultName()
{
    return "/vorlix-nrpn-" + juce::String (layoutVersion) + "-" + juce::String ((int)getuid());
}

// What the status line says of a segment that is not used.
juce::String refusal (const juce::String& name, const juce::String& why)
{
    return "NRPN memory /dev/shm" + name + " " + why + ": changes sent in full";
}

// The segment as one library of one process maps it, counted in the
// segment among its users while it is mapped (while a memory of the
// library uses it). The last user removes it.
//
// Removal never takes the segment from under a live user: a user counts
// itself and the last one decides, both under the table's lock, and the
// last one marks the segment removed before it takes the name away. A
// process that opened the name just before, and comes to the lock after,
// finds the mark and looks again: it makes a new segment under the free
// name (O_EXCL: only one process makes it) or joins the one another
// process made. A process that crashed never counts itself out: its
// segment stays (at most the table's size) until the system removes the
// user's shared memory.
class Mapping
{
public:
    // The segment of that name mapped and counted, or nullptr; refusalText
    // says why where the segment is not fit to be used.
    static std::shared_ptr<Mapping> open (const juce::String& name, juce::String& refusalText)
    {
        refusalText = {};
        int error = 0;
        for (int attempt = 0; attempt < openAttempts; ++attempt)
        {
            int fd = shm_open (name.toRawUTF8(), O_RDWR | O_CREAT | O_EXCL, ownerOnly);
            if (fd >= 0)
                return make (name, fd, refusalText);
            error = errno;
            if (error != EEXIST)
                break;
            fd = shm_open (name.toRawUTF8(), O_RDWR, 0);
            if (fd < 0)
            {
                error = errno;
                if (error == ENOENT)
                    continue; // removed meanwhile
                refusalText = refusal (name, "cannot be opened (" + juce::String (std::strerror (error)) + ")");
                return nullptr;
            }
            bool removed = false;
            auto joined = join (name, fd, refusalText, removed);
            if (joined != nullptr || !removed)
                return joined;
        }
        refusalText = refusal (name, "cannot be made (" + juce::String (std::strerror (error)) + ")");
        return nullptr;
    }

    ~Mapping()
    {
        // A process forked from the one that mapped it neither counted
        // itself nor lets go. Not let go where the table cannot be had: the
        // segment then stays.
        auto* t = table();
        if (t != nullptr && opener == getpid() && takeSharedLock (t->lock, tableWait, [] {}))
        {
            if (--t->mappings <= 0)
            {
                t->removed = 1;
                removeName();
            }
            pthread_mutex_unlock (&t->lock);
        }
        munmap (mapped, sizeof (Table));
        close (fd);
    }

    // The table, or nullptr once the segment is found cut short or wiped:
    // then it is never touched again. Only this user can change its size
    // (see join), but another program of the user's that did would end the
    // host with SIGBUS at the next touch of a page it cut off.
    Table* table() noexcept
    {
        if (cut.load (std::memory_order_relaxed))
            return nullptr;
        struct stat info;
        if (fstat (fd, &info) != 0 || info.st_size != (off_t)sizeof (Table) || mapped->mark != layoutMark)
        {
            cut.store (true, std::memory_order_relaxed);
            return nullptr;
        }
        return mapped;
    }

    const juce::String name;

    Mapping (const Mapping&) = delete;
    Mapping& operator= (const Mapping&) = delete;

private:
    Mapping (const juce::String& segmentName, int descriptor, Table* t) noexcept
        : name (segmentName), fd (descriptor), mapped (t), opener (getpid())
    {
    }

    static std::shared_ptr<Mapping> make (const juce::String& name, int fd, juce::String& refusalText)
    {
        // 0600 whatever the umask (which may have taken even the user's own
        // bits), before anyone else could use it: created with no more.
        void* p = MAP_FAILED;
        if (fchmod (fd, ownerOnly) == 0 && ftruncate (fd, (off_t)sizeof (Table)) == 0)
            p = mmap (nullptr, sizeof (Table), PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
        if (p != MAP_FAILED && setUp (*static_cast<Table*> (p)))
            return std::shared_ptr<Mapping> (new Mapping (name, fd, static_cast<Table*> (p)));
        const int error = errno;
        refusalText = refusal (name, "cannot be made (" + juce::String (std::strerror (error)) + ")");
        if (p != MAP_FAILED)
            munmap (p, sizeof (Table));
        // Nobody has joined it: a joiner waits for it to be ready.
        shm_unlink (name.toRawUTF8());
        close (fd);
        return nullptr;
    }

    static bool setUp (Table& t)
    {
        // A fresh segment is all zeros: no key, no user, nothing known.
        if (!initSharedLock (t.lock))
            return false;
        for (auto& slot : t.slots)
        {
            if (!initSharedLock (slot.lock))
                return false;
            slot.registers = {};
        }
        t.mark = layoutMark;
        t.version = layoutVersion;
        t.size = (juce::uint32)sizeof (Table);
        t.mappings = 1;
        t.ready.store (1, std::memory_order_release);
        return true;
    }

    // The segment another process made, where it is fit to be used: this
    // user's, open to no one else (so that only this user can write it or
    // cut it short), of this layout. Checked before it is mapped.
    static std::shared_ptr<Mapping> join (const juce::String& name, int fd, juce::String& refusalText, bool& removed)
    {
        const auto refuse = [&] (const juce::String& why)
        {
            if (why.isNotEmpty())
                refusalText = refusal (name, why);
            close (fd);
            return nullptr;
        };
        struct stat info;
        if (fstat (fd, &info) != 0)
            return refuse ("cannot be read");
        if (!S_ISREG (info.st_mode))
            return refuse ("is not a shared memory segment");
        if (info.st_uid != geteuid())
            return refuse ("belongs to another user");
        if ((info.st_mode & groupAndOthers) != 0)
            return refuse ("is open to other users");
        if (!waitForSize (fd, info))
            return refuse ("has the wrong size");
        auto* p = mmap (nullptr, sizeof (Table), PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
        if (p == MAP_FAILED)
            return refuse ("cannot be mapped");
        auto& t = *static_cast<Table*> (p);
        const auto unmapped = [&] (const juce::String& why)
        {
            munmap (p, sizeof (Table));
            return refuse (why);
        };
        if (!waitUntilReady (t))
            return unmapped ("is not a table of this version");
        // Counted, unless its last user is taking it away as this one comes.
        // A table that cannot be had at once is not used this time, unsaid.
        if (!takeSharedLock (t.lock, tableWait, [] {}))
            return unmapped ({});
        removed = t.removed != 0;
        if (!removed)
            ++t.mappings;
        pthread_mutex_unlock (&t.lock);
        if (removed)
            return unmapped ({});
        return std::shared_ptr<Mapping> (new Mapping (name, fd, &t));
    }

    static bool waitForSize (int fd, struct stat& info)
    {
        // 0 while its maker is between making and sizing it.
        const auto end = std::chrono::steady_clock::now() + makerWait;
        while (info.st_size == 0 && std::chrono::steady_clock::now() < end)
        {
            std::this_thread::sleep_for (makerPoll);
            if (fstat (fd, &info) != 0)
                return false;
        }
        return info.st_size == (off_t)sizeof (Table);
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
        return t.mark == layoutMark && t.version == layoutVersion && t.size == (juce::uint32)sizeof (Table);
    }

    // Only while the name is still this segment's: one removed by hand and
    // made again under the name has users of its own.
    void removeName() const noexcept
    {
        const int named = shm_open (name.toRawUTF8(), O_RDONLY, 0);
        if (named < 0)
            return;
        struct stat mine, current;
        if (fstat (fd, &mine) == 0 && fstat (named, &current) == 0 && mine.st_dev == current.st_dev &&
            mine.st_ino == current.st_ino)
            shm_unlink (name.toRawUTF8());
        close (named);
    }

    const int fd; // kept open for the size check of table()
    Table* const mapped;
    const pid_t opener;
    std::atomic<bool> cut{false};
};

// This library's use of the segment: the mapping its memories share while
// any lives, the name tests gave, and the last refusal.
struct LibraryUse
{
    std::mutex lock;
    std::weak_ptr<Mapping> mapping;
    juce::String nameGiven;
    juce::String lastRefusal;

    juce::String name() const { return nameGiven.isNotEmpty() ? nameGiven : defaultName(); }
};

LibraryUse& libraryUse()
{
    static LibraryUse use;
    return use;
}

bool hasLiveUsers (Slot& slot) noexcept
{
    bool any = false;
    for (auto& u : slot.users)
    {
        if (u.count > 0 && !isAlive (u.pid))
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
        else if (unused < 0 && !hasLiveUsers (slot))
            unused = i;
    }
    if (found >= 0 && !hasLiveUsers (t.slots[found]))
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
    *vacant = {getpid(), 1};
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
    if (utf8.size() < (size_t)keyBytes)
        return key;
    constexpr int hashDigits = 16;
    const auto hash = juce::String::toHexString ((juce::int64)hashOf (utf8.c_str())).paddedLeft ('0', hashDigits);
    return juce::String::fromUTF8 (utf8.substr (0, (size_t)keyBytes - hashDigits - 2).c_str()) + "#" + hash;
}
} // namespace nrpn_segment

//==============================================================================
int NrpnMemory::formFor (Registers& r, int number, int value, int channel, Form& bytes) noexcept
{
    using MidiBytes::controllerStatus, MidiBytes::highestChannelNibble, MidiBytes::sevenBitRange, MidiBytes::sevenBits;
    using MidiBytes::dataEntryLsb, MidiBytes::dataEntryMsb, MidiBytes::nrpnLsb, MidiBytes::nrpnMsb;
    const int channelNibble = juce::jlimit (0, highestChannelNibble, channel - 1);
    const int valueMsb = (value / sevenBitRange) & sevenBits;
    const int valueLsb = (value % sevenBitRange) & sevenBits;
    int size = 0;
    const auto controller = [&] (int controllerNumber, int v)
    {
        bytes[size++] = (juce::uint8) (controllerStatus | channelNibble);
        bytes[size++] = (juce::uint8)controllerNumber;
        bytes[size++] = (juce::uint8)v;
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
    r = {number, channelNibble, valueMsb, valueLsb};
    return size;
}

juce::String NrpnMemory::segmentName()
{
    auto& use = nrpn_segment::libraryUse();
    const std::lock_guard<std::mutex> guard (use.lock);
    return use.name();
}

void NrpnMemory::useSegmentName (const juce::String& name)
{
    auto& use = nrpn_segment::libraryUse();
    const std::lock_guard<std::mutex> guard (use.lock);
    use.nameGiven = name;
}

juce::String NrpnMemory::segmentRefusal()
{
    auto& use = nrpn_segment::libraryUse();
    const std::lock_guard<std::mutex> guard (use.lock);
    return use.lastRefusal;
}

NrpnMemory::NrpnMemory (int slotIndex, bool canKnowValues, std::shared_ptr<nrpn_segment::Mapping> segment) noexcept
    : slot (slotIndex), knows (canKnowValues), mapping (std::move (segment))
{
}

std::shared_ptr<NrpnMemory> NrpnMemory::forDevice (const juce::String& key)
{
    if (key.isEmpty())
        return std::shared_ptr<NrpnMemory> (new NrpnMemory (-1, true, nullptr));
    using namespace nrpn_segment;
    std::shared_ptr<Mapping> segment;
    {
        auto& use = libraryUse();
        const std::lock_guard<std::mutex> guard (use.lock);
        const auto name = use.name();
        segment = use.mapping.lock();
        if (segment == nullptr || segment->name != name)
        {
            segment = Mapping::open (name, use.lastRefusal);
            use.mapping = segment;
        }
    }
    int index = -1;
    auto* table = segment != nullptr ? segment->table() : nullptr;
    if (table != nullptr && takeSharedLock (table->lock, tableWait, [] {}))
    {
        index = attach (*table, fittedKey (key).toRawUTF8());
        pthread_mutex_unlock (&table->lock);
    }
    // No shared memory for the device: no other sender could be seen, so
    // nothing is ever known.
    if (index < 0)
        segment.reset();
    return std::shared_ptr<NrpnMemory> (new NrpnMemory (index, index >= 0, std::move (segment)));
}

NrpnMemory::~NrpnMemory()
{
    using namespace nrpn_segment;
    if (slot < 0)
        return;
    auto* table = mapping->table();
    // Not let go where the table cannot be had: the count goes with this
    // process's end.
    if (table != nullptr && takeSharedLock (table->lock, tableWait, [] {}))
    {
        detach (*table, slot);
        pthread_mutex_unlock (&table->lock);
    }
}

bool NrpnMemory::isShared() const noexcept
{
    return slot >= 0 && mapping->table() != nullptr;
}

NrpnMemory::Hold::Hold (NrpnMemory& memory) : owner (memory), held (&memory.own)
{
    if (auto* table = memory.slot >= 0 ? memory.mapping->table() : nullptr)
    {
        using namespace nrpn_segment;
        auto& s = table->slots[memory.slot];
        // A sender that died holding the lock may have sent a part of a
        // change: what the device holds is not known. One that keeps it
        // (stopped) is waited for once; until the registers can be had at
        // once again, this sender sends full forms without them.
        const auto stalled = memory.othersStalled.load (std::memory_order_relaxed);
        const bool taken = takeSharedLock (s.lock, stalled ? std::chrono::microseconds (0) : registersWait,
                                           [&s] { s.registers.number = -1; });
        if (taken)
        {
            if (s.sentAround.exchange (0) != 0)
                s.registers.number = -1;
            held = &s.registers;
        }
        else
        {
            // Said before this sender's bytes leave and again after (at the
            // end of the hold): the stopped holder, once it resumes, and
            // any sender that has the registers before these bytes are out
            // forget what the registers say.
            s.sentAround.store (1);
            wentAround = true;
        }
        memory.othersStalled.store (!taken, std::memory_order_relaxed);
    }
    // Nothing known for a device whose senders cannot be seen, or whose
    // shared registers could not be taken.
    if (held == &memory.own && (!memory.knows || memory.slot >= 0))
        memory.own.number = -1;
}

NrpnMemory::Hold::~Hold()
{
    if (held == &owner.own && !wentAround)
        return;
    // A segment cut short meanwhile took its lock with it.
    auto* table = owner.mapping->table();
    if (table == nullptr)
        return;
    auto& s = table->slots[owner.slot];
    if (wentAround)
        s.sentAround.store (1);
    else
        pthread_mutex_unlock (&s.lock);
}
