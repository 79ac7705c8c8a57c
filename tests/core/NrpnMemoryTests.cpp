// The memory of a synthesizer's NRPN registers that every sender to it
// shares, across libraries and processes: only a segment that is this
// user's alone is used, and none cut short ends a host; a sender in another
// process that stops while it holds the registers never stops this one's
// output nor moves a parameter, however the wall clock steps; every memory
// of a device counts, and the segment goes with its last user.
#include "MidiTestSupport.h"
#include "SynthLinkTestSupport.h"
#include "WallClockStep.h"
#include "core/MidiOutScheduler.h"
#include "core/NrpnMemory.h"
#include "core/VirtualMidiBus.h"
#include "support/TestHome.h"
#include "support/ThreadWaits.h"

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <grp.h>
#include <gtest/gtest.h>
#include <iostream>
#include <sys/mman.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace nrpn_memory_tests
{
namespace
{
using vorlix::test::linkTimeoutMs;
using vorlix::test::pumpUntil;
using vorlix::test::SynthSimulator;

constexpr uid_t nobody = 65534;
constexpr int fullForm = 12, lsbAlone = 3;
constexpr juce::uint8 nrpnNumberMsb = 99; // the controller that starts a full form

// The form a change of number to value takes on channel 1 from what the
// memory holds now: 3 bytes for a new low value byte of the number selected
// last, 12 (the full form) where that is not known.
int formSize (NrpnMemory& memory, int number, int value)
{
    NrpnMemory::Hold hold (memory);
    NrpnMemory::Form form;
    return NrpnMemory::formFor (hold.registers(), number, value, 1, form);
}

int formSize (NrpnMemory& memory, int value)
{
    return formSize (memory, 36, value);
}

// A segment of the test's own: memories made while it lives use it, so that
// no other test, and no host of this user, shares it or counts in it.
class PrivateSegment
{
public:
    PrivateSegment() : name ("/vorlix-nrpn-test-" + juce::String ((int)::getpid()) + "-" + juce::String (++made))
    {
        ::shm_unlink (name.toRawUTF8());
        NrpnMemory::useSegmentName (name);
    }

    ~PrivateSegment()
    {
        NrpnMemory::useSegmentName ({});
        ::shm_unlink (name.toRawUTF8());
    }

    juce::String path() const { return "/dev/shm" + name; }

    bool exists() const
    {
        struct stat info;
        return ::stat (path().toRawUTF8(), &info) == 0;
    }

    struct stat info() const
    {
        struct stat info
        {
        };
        ::stat (path().toRawUTF8(), &info);
        return info;
    }

    const juce::String name;

private:
    static inline int made = 0;
};

// How a child process ended, for a message.
std::string howItEnded (int status)
{
    if (WIFEXITED (status))
        return "exited " + std::to_string (WEXITSTATUS (status));
    if (WIFSIGNALED (status))
        return std::string ("killed by ") + ::strsignal (WTERMSIG (status));
    return "still running";
}

// Another process writing to the devices: this test program forked (no
// thread of its own; as another user where asked), which takes, uses and
// lets go of memories as the test asks, one request at a time. A request it
// cannot answer (it died) answers -1.
class Peer
{
public:
    explicit Peer (uid_t user = ::geteuid())
    {
        int ends[2];
        if (::socketpair (AF_UNIX, SOCK_STREAM, 0, ends) != 0)
            return;
        pid = ::fork();
        if (pid == 0)
        {
            ::close (ends[0]);
            if (user != ::geteuid() && (::setgroups (0, nullptr) != 0 || ::setgid (user) != 0 || ::setuid (user) != 0))
                ::_exit (2);
            serve (ends[1]);
            ::_exit (0);
        }
        ::close (ends[1]);
        link = ends[0];
    }

    ~Peer()
    {
        if (pid > 0)
        {
            ::kill (pid, SIGKILL);
            reap();
        }
        if (link >= 0)
            ::close (link);
    }

    // A memory of the device; its number among the peer's.
    int open (const char* key) { return ask ('o', 0, 0, 0, key); }
    bool shares (int memory) { return ask ('s', memory) == 1; }
    int form (int memory, int number, int value) { return ask ('f', memory, number, value); }
    bool drop (int memory) { return ask ('d', memory) == 0; }
    bool setUmask (mode_t mask) { return ask ('u', (int)mask) == 0; }

    // Takes the device's registers, chooses the form of the change from a
    // copy of them and stops (SIGSTOP) holding them; returns once stopped.
    bool holdAndStop (int memory, int number, int value)
    {
        int status = 0;
        return ask ('h', memory, number, value) > 0 && ::waitpid (pid, &status, WUNTRACED) == pid &&
               WIFSTOPPED (status);
    }

    // Resumes it: it writes its copy back into the registers and lets them
    // go. Returns once they are let go.
    bool resume() { return ::kill (pid, SIGCONT) == 0 && answer() == 0; }

    juce::String refusal()
    {
        const int length = ask ('r');
        std::string text ((size_t)std::max (0, length), ' ');
        return length >= 0 && receive (text.data(), text.size()) ? juce::String (text) : juce::String ("(no answer)");
    }

    // Lets go of everything and ends of its own accord; how it ended.
    std::string finish()
    {
        ask ('x');
        return reap();
    }

private:
    struct Request
    {
        char op;
        int memory, number, value;
        char key[48];
    };

    static bool sendAll (int fd, const void* data, size_t size)
    {
        const auto* p = static_cast<const char*> (data);
        while (size > 0)
        {
            const auto n = ::send (fd, p, size, MSG_NOSIGNAL);
            if (n <= 0)
                return false;
            p += n;
            size -= (size_t)n;
        }
        return true;
    }

    static bool receiveAll (int fd, void* data, size_t size)
    {
        auto* p = static_cast<char*> (data);
        while (size > 0)
        {
            const auto n = ::recv (fd, p, size, 0);
            if (n < 0 && errno == EINTR)
                continue;
            if (n <= 0)
                return false;
            p += n;
            size -= (size_t)n;
        }
        return true;
    }

    bool receive (void* data, size_t size) { return receiveAll (link, data, size); }

    int answer()
    {
        int a = 0;
        return receive (&a, sizeof (a)) ? a : -1;
    }

    int ask (char op, int memory = 0, int number = 0, int value = 0, const char* key = "")
    {
        Request r{};
        r.op = op;
        r.memory = memory;
        r.number = number;
        r.value = value;
        std::strncpy (r.key, key, sizeof (r.key) - 1);
        return sendAll (link, &r, sizeof (r)) ? answer() : -1;
    }

    std::string reap()
    {
        int status = 0;
        while (::waitpid (pid, &status, 0) < 0 && errno == EINTR)
        {
        }
        pid = -1;
        return howItEnded (status);
    }

    static void serve (int fd)
    {
        std::vector<std::shared_ptr<NrpnMemory>> memories;
        Request r;
        while (receiveAll (fd, &r, sizeof (r)))
        {
            int answer = 0;
            std::string text;
            switch (r.op)
            {
            case 'o':
                memories.push_back (NrpnMemory::forDevice (r.key));
                answer = (int)memories.size() - 1;
                break;
            case 's':
                answer = memories[(size_t)r.memory]->isShared() ? 1 : 0;
                break;
            case 'f':
                answer = formSize (*memories[(size_t)r.memory], r.number, r.value);
                break;
            case 'd':
                memories[(size_t)r.memory].reset();
                break;
            case 'u':
                ::umask ((mode_t)r.memory);
                break;
            case 'r':
                text = NrpnMemory::segmentRefusal().toStdString();
                answer = (int)text.size();
                break;
            case 'h':
            {
                NrpnMemory::Hold hold (*memories[(size_t)r.memory]);
                auto registers = hold.registers();
                NrpnMemory::Form form;
                const int size = NrpnMemory::formFor (registers, r.number, r.value, 1, form);
                if (!sendAll (fd, &size, sizeof (size)))
                    ::_exit (1);
                ::raise (SIGSTOP);
                hold.registers() = registers;
                break;
            }
            case 'x':
                memories.clear();
                sendAll (fd, &answer, sizeof (answer));
                ::_exit (0);
            default:
                answer = -1;
                break;
            }
            if (!sendAll (fd, &answer, sizeof (answer)) || !sendAll (fd, text.data(), text.size()))
                ::_exit (1);
        }
    }

    pid_t pid = -1;
    int link = -1;
};

// A child process of the test's own, killed and reaped at the end of the
// test whatever happened in it.
struct ChildProcess
{
    ~ChildProcess()
    {
        if (pid > 0)
        {
            ::kill (pid, SIGKILL);
            ::waitpid (pid, nullptr, 0);
        }
    }

    std::string waitForEnd()
    {
        int status = 0;
        const bool ended = ::waitpid (pid, &status, 0) == pid;
        pid = -1;
        return ended ? howItEnded (status) : "not a child";
    }

    pid_t pid = -1;
};

//==============================================================================
// Whatever segment a host finds under the name, and whoever cuts it short
// afterwards, the host runs on: one that is not this user's alone (another
// user's, open to others, of another size or layout) is never used, so no
// one else moves the registers or reads the devices' names, and every
// change leaves whole; one cut short once it was used is left.
TEST (NrpnMemory, OnlyASegmentThatIsThisUsersAloneIsUsedAndNoneCutShortEndsTheHost)
{
    using Change = std::function<void (const PrivateSegment&, off_t tableSize)>;
    struct Case
    {
        const char* name;
        bool madeByAnotherUser;
        Change change;       // after it is made, before the host looks
        const char* refusal; // nullptr: used
    };
    const auto chmodTo = [] (mode_t mode) -> Change
    { return [mode] (const PrivateSegment& s, off_t) { ASSERT_EQ (::chmod (s.path().toRawUTF8(), mode), 0); }; };
    const auto resizedBy = [] (off_t bytes) -> Change
    {
        return [bytes] (const PrivateSegment& s, off_t size)
        { ASSERT_EQ (::truncate (s.path().toRawUTF8(), size + bytes), 0); };
    };
    const Change wiped = [] (const PrivateSegment& s, off_t size)
    {
        ASSERT_EQ (::truncate (s.path().toRawUTF8(), 0), 0);
        ASSERT_EQ (::truncate (s.path().toRawUTF8(), size), 0);
    };
    const Change asMade = [] (const PrivateSegment&, off_t) {};
    std::vector<Case> cases = {
        {"this user's alone (0600)", false, asMade, nullptr},
        {"this user's, open to everyone (0666)", false, chmodTo (0666), "is open to other users"},
        {"this user's, open to its group (0640)", false, chmodTo (0640), "is open to other users"},
        {"this user's, longer than a table", false, resizedBy (4096), "has the wrong size"},
        {"this user's, shorter than a table", false, resizedBy (-4096), "has the wrong size"},
        {"this user's, a table's size of zeros", false, wiped, "is not a table of this version"},
    };
    // Only root can make a segment of another user (and, bypassing the
    // mode, open it); elsewhere this user's own are the ones refused.
    if (::geteuid() == 0)
    {
        cases.push_back ({"another user's, open to everyone (0666)", true, chmodTo (0666), "belongs to another user"});
        cases.push_back ({"another user's alone (0600)", true, asMade, "belongs to another user"});
    }
    else
    {
        std::cout << "Not root: no segment of another user is made; this user's own that others may use are refused\n";
    }

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        PrivateSegment segment;
        off_t tableSize = 0;
        {
            // Made by another process, which then ends without a word (as
            // if it crashed): the segment stays as it left it.
            Peer maker (c.madeByAnotherUser ? nobody : ::geteuid());
            ASSERT_EQ (maker.open ("made"), 0);
            ASSERT_TRUE (maker.shares (0));
            tableSize = segment.info().st_size;
            ASSERT_GT (tableSize, 4096);
            ASSERT_EQ (segment.info().st_uid, c.madeByAnotherUser ? nobody : ::geteuid());
        }
        c.change (segment, tableSize);

        Peer host;
        ASSERT_EQ (host.open ("device"), 0);
        const bool used = c.refusal == nullptr;
        EXPECT_EQ (host.shares (0), used);
        EXPECT_EQ (host.form (0, 37, 10), fullForm);
        EXPECT_EQ (host.form (0, 37, 11), used ? lsbAlone : fullForm);
        const auto refusal = host.refusal();
        if (used)
        {
            EXPECT_EQ (refusal, "");
        }
        else
        {
            EXPECT_TRUE (refusal.contains (segment.path())) << refusal;
            EXPECT_TRUE (refusal.contains (c.refusal)) << refusal;
        }

        // Cut short under the host by its owner (or root).
        ASSERT_EQ (::truncate (segment.path().toRawUTF8(), 0), 0);
        EXPECT_EQ (host.form (0, 37, 12), fullForm);
        EXPECT_EQ (host.form (0, 37, 13), fullForm);
        EXPECT_FALSE (host.shares (0));
        EXPECT_TRUE (host.drop (0));
        EXPECT_EQ (host.finish(), "exited 0");
    }
}

// The segment is made 0600 whatever the umask, shared by every process of
// the user while any uses it, and removed by the last: never while another
// process still uses it (a newcomer would then make another and share
// nothing with it).
TEST (NrpnMemory, TheSegmentIsTheUsersAloneAndGoesWithItsLastUser)
{
    PrivateSegment segment;
    // Forked before this process maps anything: each maps it on its own.
    Peer first, second, third;
    ASSERT_TRUE (first.setUmask (0277)); // would leave even the user no write
    ASSERT_EQ (first.open ("device"), 0);
    ASSERT_TRUE (segment.exists());
    EXPECT_EQ (segment.info().st_mode & 0777, 0600u);
    EXPECT_EQ (segment.info().st_uid, ::geteuid());

    ASSERT_EQ (second.open ("device"), 0);
    EXPECT_EQ (first.form (0, 36, 10), fullForm);
    EXPECT_EQ (second.form (0, 36, 11), lsbAlone); // it knows what the first sent

    EXPECT_TRUE (first.drop (0));
    EXPECT_TRUE (segment.exists()); // the second still uses it
    ASSERT_EQ (third.open ("device"), 0);
    EXPECT_EQ (third.form (0, 36, 12), lsbAlone); // the same segment: it knows what the second sent
    {
        auto mine = NrpnMemory::forDevice ("device");
        EXPECT_EQ (formSize (*mine, 13), lsbAlone);
        EXPECT_EQ (second.form (0, 36, 14), lsbAlone);
    }
    EXPECT_TRUE (segment.exists());
    EXPECT_TRUE (second.drop (0));
    EXPECT_TRUE (segment.exists());
    EXPECT_TRUE (third.drop (0));
    EXPECT_FALSE (segment.exists());

    // The next user makes it anew, knowing nothing, and takes it away again.
    ASSERT_EQ (first.open ("device"), 1);
    EXPECT_TRUE (segment.exists());
    EXPECT_EQ (first.form (1, 36, 15), fullForm);
    EXPECT_TRUE (first.drop (1));
    EXPECT_FALSE (segment.exists());
}

// Every memory of a device counts while it lives (two instances of a
// plug-in in one host on one synthesizer): letting one go leaves the
// device's slot to the others, which go on sharing it with a newcomer, and
// never to another device.
TEST (NrpnMemory, EachMemoryOfADeviceInAProcessCountsUntilItGoes)
{
    PrivateSegment segment;
    auto first = NrpnMemory::forDevice ("device");
    auto second = NrpnMemory::forDevice ("device");
    ASSERT_TRUE (second->isShared());
    EXPECT_EQ (formSize (*second, 10), fullForm);
    EXPECT_EQ (formSize (*first, 11), lsbAlone);
    first.reset();

    // Another device: a slot of its own, where nothing is known.
    auto other = NrpnMemory::forDevice ("another device");
    EXPECT_EQ (formSize (*other, 12), fullForm);
    // A newcomer on the first device (an instance opened later, another
    // host) shares what the one left knows.
    auto later = NrpnMemory::forDevice ("device");
    EXPECT_EQ (formSize (*later, 13), lsbAlone);
    Peer host;
    ASSERT_EQ (host.open ("device"), 0);
    EXPECT_EQ (host.form (0, 36, 14), lsbAlone);
    EXPECT_EQ (formSize (*second, 15), lsbAlone);
    // Another number on the first device leaves the other's record as it was.
    EXPECT_EQ (formSize (*second, 40, 16), fullForm);
    EXPECT_EQ (formSize (*other, 17), lsbAlone);
}

// A host frozen in a debugger, or by a signal, in the middle of a send:
// another process takes the device's registers and is stopped holding them.
// This process's sender waits for it once, a bounded time, then sends full
// forms at once without the shared memory; once the holder is gone the
// memory is shared again.
TEST (NrpnMemory, ASenderStoppedHoldingTheRegistersIsNeverWaitedForForGood)
{
    PrivateSegment segment;
    const auto key = "stopped-holder-" + juce::String ((int)::getpid());
    auto mine = NrpnMemory::forDevice (key);
    auto other = NrpnMemory::forDevice (key);
    ASSERT_TRUE (mine->isShared());
    ASSERT_EQ (formSize (*mine, 10), 12); // nothing known at first
    ASSERT_EQ (formSize (*other, 11), 3); // the other sender knows what the first sent

    int ready[2];
    ASSERT_EQ (::pipe (ready), 0);
    const pid_t holder = ::fork();
    if (holder == 0)
    {
        // Nothing here allocates: the segment is mapped already.
        NrpnMemory::Hold hold (*other);
        const char held = 1;
        if (::write (ready[1], &held, 1) == 1)
            ::raise (SIGSTOP);
        ::_exit (0);
    }
    ASSERT_GT (holder, 0);
    char held = 0;
    ASSERT_EQ (::read (ready[0], &held, 1), 1);
    int status = 0;
    ASSERT_EQ (::waitpid (holder, &status, WUNTRACED), holder);
    ASSERT_TRUE (WIFSTOPPED (status));

    // Waited for once, then not known: the full form.
    EXPECT_EQ (formSize (*mine, 12), 12);
    // From then on not waited for while the holder stays stopped: what
    // counts is the time this thread waited (off the cores, not ready to
    // run), to which a busy machine adds nothing here. A wait for the
    // holder lasts a second each time; half of one is past any machine's
    // load and short of the fault.
    const vorlix::test::ThreadWaits times;
    EXPECT_EQ (formSize (*mine, 13), 12);
    EXPECT_EQ (formSize (*mine, 14), 12);
    EXPECT_LT (times.since().waitedMs(), 500.0);

    ::kill (holder, SIGKILL);
    ASSERT_EQ (::waitpid (holder, &status, 0), holder);
    ::close (ready[0]);
    ::close (ready[1]);

    // The dead holder's lock is taken over: nothing known, then shared again.
    EXPECT_EQ (formSize (*mine, 15), 12);
    EXPECT_EQ (formSize (*other, 16), 3);
}

// A sender that went around a stopped holder sent its own number to the
// device; the holder, once resumed, writes back registers that name its
// number. Whichever sends next, a short form would land on the number the
// other selected: the registers are not known until a full form has left.
TEST (NrpnMemory, ASenderThatWentAroundAStoppedHolderLeavesNoShortFormToLandAmiss)
{
    struct Case
    {
        const char* name;
        bool holderSendsNext;
    };
    const Case cases[] = {
        {"the sender that went around sends next", false},
        {"the holder, resumed, sends next", true},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        PrivateSegment segment;
        auto mine = NrpnMemory::forDevice ("device");
        Peer holder;
        ASSERT_EQ (holder.open ("device"), 0);
        ASSERT_TRUE (holder.holdAndStop (0, 37, 30));
        EXPECT_EQ (formSize (*mine, 100, 64), fullForm); // waited its time, then went around
        ASSERT_TRUE (holder.resume());

        EXPECT_EQ (c.holderSendsNext ? holder.form (0, 37, 31) : formSize (*mine, 37, 31), fullForm);
        // Known again from there, for both.
        EXPECT_EQ (c.holderSendsNext ? formSize (*mine, 37, 32) : holder.form (0, 37, 32), lsbAlone);
    }
}

// The wait for a stopped holder is measured on the monotonic clock: a wall
// clock a minute ahead as it starts (a step of the system clock) does not
// lengthen it.
TEST (NrpnMemory, AWallClockStepDoesNotLengthenTheWaitForAStoppedHolder)
{
    PrivateSegment segment;
    auto mine = NrpnMemory::forDevice ("device");
    Peer holder;
    ASSERT_EQ (holder.open ("device"), 0);
    ASSERT_TRUE (holder.holdAndStop (0, 37, 30));

    const auto start = std::chrono::steady_clock::now();
    {
        timespec before{}, stepped{};
        ::clock_gettime (CLOCK_REALTIME, &before);
        const vorlix::test::WallClockStep ahead (std::chrono::seconds (60));
        ::clock_gettime (CLOCK_REALTIME, &stepped);
        ASSERT_GE (stepped.tv_sec - before.tv_sec, 59); // the step is seen
        EXPECT_EQ (formSize (*mine, 100, 64), fullForm);
    }
    const auto waited =
        std::chrono::duration_cast<std::chrono::milliseconds> (std::chrono::steady_clock::now() - start);
    std::cout << "Waited " << waited.count() << " ms for the stopped holder\n";
    // The wait is a second; measured against the stepped wall clock it
    // would be 61. No machine, however loaded, keeps a thread from running
    // for the 29 s between the two.
    EXPECT_LT (waited.count(), 30000);
    EXPECT_TRUE (holder.resume());
}

//==============================================================================
// The other host of the test below, in a process of its own: it sends
// parameter 37 to the simulator's device through the bus's socket and stops
// holding the registers; resumed, it writes its registers back and ends.
TEST (NrpnMemoryChild, DISABLED_ChildHoldsTheRegistersAndStops)
{
    const char* segmentName = std::getenv ("VORLIX_TEST_NRPN_SEGMENT");
    const char* socket = std::getenv ("VORLIX_TEST_NRPN_SOCKET");
    const char* readyPipe = std::getenv ("VORLIX_TEST_NRPN_READY");
    if (segmentName == nullptr || socket == nullptr || readyPipe == nullptr)
        GTEST_SKIP();
    NrpnMemory::useSegmentName (segmentName);
    auto backend = VirtualMidiBus::connectTo (socket);
    juce::String identifier;
    for (const auto& device : backend->getAvailableDevices (false))
        if (device.name == SynthSimulator::outputName)
            identifier = device.identifier;
    ASSERT_TRUE (identifier.isNotEmpty());
    auto port = backend->openOutput (identifier);
    ASSERT_NE (port, nullptr);
    const auto key = backend->sharingKey (identifier);
    auto memory = NrpnMemory::forDevice (key);
    ASSERT_TRUE (memory->isShared());
    {
        NrpnMemory::Hold hold (*memory);
        auto registers = hold.registers();
        NrpnMemory::Form form;
        const int size = NrpnMemory::formFor (registers, 37, 30, 1, form);
        for (int offset = 0; offset < size; offset += NrpnMemory::controllerBytes)
            port->sendMessageNow (form + offset, NrpnMemory::controllerBytes);
        const auto said = key.toStdString() + "\n";
        ASSERT_EQ (::write (std::atoi (readyPipe), said.data(), said.size()), (ssize_t)said.size());
        ::raise (SIGSTOP);
        hold.registers() = registers;
    }
}

// Two hosts on one synthesizer: the other one has just sent parameter 37
// and is stopped holding the registers. This host's change of 100 waits for
// it, then leaves whole around it; the other resumes and writes back its
// registers (37). This host's next change of 37 must not leave as a lone
// value byte: the synthesizer has 100 selected and would apply it there.
TEST (NrpnMemory, AStoppedHolderInAnotherHostCostsNoParameterAtTheSynthesizer)
{
    PrivateSegment segment;
    VirtualMidiBus bus;
    SynthSimulator sim (bus);
    const auto socket = vorlix::test::testHome().getChildFile ("bus.sock").getFullPathName();
    ASSERT_TRUE (bus.offerOn (socket));

    int ready[2];
    ASSERT_EQ (::pipe (ready), 0);
    ::setenv ("VORLIX_TEST_NRPN_SEGMENT", segment.name.toRawUTF8(), 1);
    ::setenv ("VORLIX_TEST_NRPN_SOCKET", socket.toRawUTF8(), 1);
    ::setenv ("VORLIX_TEST_NRPN_READY", std::to_string (ready[1]).c_str(), 1);
    ChildProcess holder;
    holder.pid = ::fork();
    if (holder.pid == 0)
    {
        ::close (ready[0]);
        const auto self = juce::File::getSpecialLocation (juce::File::currentExecutableFile).getFullPathName();
        ::execl (self.toRawUTF8(), self.toRawUTF8(), "--gtest_also_run_disabled_tests",
                 "--gtest_filter=NrpnMemoryChild.DISABLED_ChildHoldsTheRegistersAndStops", (char*)nullptr);
        ::_exit (127);
    }
    ::unsetenv ("VORLIX_TEST_NRPN_SEGMENT");
    ::unsetenv ("VORLIX_TEST_NRPN_SOCKET");
    ::unsetenv ("VORLIX_TEST_NRPN_READY");
    ::close (ready[1]);
    ASSERT_GT (holder.pid, 0);

    // Its device's key, once it holds the registers with 37 sent (nothing
    // when it failed before).
    std::string key;
    for (char c = 0; ::read (ready[0], &c, 1) == 1 && c != '\n';)
        key += c;
    ::close (ready[0]);
    ASSERT_FALSE (key.empty());
    int status = 0;
    ASSERT_EQ (::waitpid (holder.pid, &status, WUNTRACED), holder.pid);
    ASSERT_TRUE (WIFSTOPPED (status));
    ASSERT_TRUE (pumpUntil ([&] { return sim.nrpnLog().size() >= 1; }, linkTimeoutMs));

    auto backend = bus.createBackend();
    auto port = backend->openOutput (sim.outputIdentifier());
    ASSERT_NE (port, nullptr);
    const auto device = backend->sharingKey (sim.outputIdentifier());
    EXPECT_EQ (device, juce::String (key)); // one device to both hosts
    vorlix::test::ManualClock clock;
    MidiOutScheduler sender (clock, MidiOutScheduler::Threading::manual);
    sender.setOutput (port.get(), device);
    sender.sendParameter (clock.nowMs(), 0, 100, 64, 1);
    sender.runOnce(); // waits for the holder its time, then goes around it
    ASSERT_TRUE (pumpUntil ([&] { return sim.nrpnLog().size() >= 2; }, linkTimeoutMs));

    ASSERT_EQ (::kill (holder.pid, SIGCONT), 0);
    EXPECT_EQ (holder.waitForEnd(), "exited 0");
    sender.sendParameter (clock.nowMs(), 0, 37, 31, 1);
    sender.runOnce();
    ASSERT_TRUE (pumpUntil ([&] { return sim.nrpnLog().size() >= 3; }, linkTimeoutMs));
    EXPECT_EQ (sim.nrpnLog(), (std::vector<std::pair<int, int>>{{37, 30}, {100, 64}, {37, 31}}));
    sender.setOutput (nullptr);
}

// A segment that is not used is said on the status line, naming it and
// why, once however often an output is chosen; every change then leaves
// whole. One that is used says nothing and keeps the short form.
TEST (NrpnMemory, ASegmentNotUsedIsSaidOnceAndEveryChangeLeavesWhole)
{
    constexpr int osc1Level = 23; // NRPN 36
    struct Case
    {
        const char* name;
        bool openToOthers;
    };
    const Case cases[] = {{"this user's alone", false}, {"open to other users", true}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        PrivateSegment segment;
        {
            Peer maker;
            ASSERT_EQ (maker.open ("made"), 0);
        }
        if (c.openToOthers)
        {
            ASSERT_EQ (::chmod (segment.path().toRawUTF8(), 0666), 0);
        }

        vorlix::test::SimulatorLink s;
        const auto timesSaid = [&]
        {
            int n = 0;
            for (const auto& notice : s.link->takeNotices())
                n += notice.contains (segment.path()) && notice.contains ("open to other users") ? 1 : 0;
            return n;
        };
        EXPECT_EQ (timesSaid(), c.openToOthers ? 1 : 0);
        s.link->selectMidiOutput (0);
        s.link->selectMidiOutput (1);
        EXPECT_EQ (timesSaid(), 0);

        s.heard();
        s.link->sendParameterChange (osc1Level, 5);
        s.link->sendParameterChange (osc1Level, 6);
        const auto heard = s.heard();
        const auto selections = std::count_if (heard.begin(), heard.end(),
                                               [] (const auto& m) { return m.size() == 3 && m[1] == nrpnNumberMsb; });
        EXPECT_EQ (selections, c.openToOthers ? 2 : 1);
    }
}
} // namespace
} // namespace nrpn_memory_tests
