/*
 * Measures how long a thread is held up in system calls on its X server connection. It defines its
 * own poll, select, read, write and related functions, which pass each call on through nextCall
 * and time it when the thread is watched and the descriptors belong to the display. The times add
 * up in a per-thread total. A DisplayWaits object switches watching on for its lifetime and
 * reports how much the total has grown since it was built, so it must be built, read and destroyed
 * on the same thread.
 */
#include "gui/DisplayWaits.h"

#include "core/NextCall.h"
#include "support/ThreadWaits.h"

#include <cstddef>
#include <cstring>
#include <optional>
#include <poll.h>
#include <signal.h>
#include <sys/select.h>
#include <sys/socket.h>
#include <sys/uio.h>
#include <sys/un.h>
#include <unistd.h>

namespace
{
using vorlix::test::nextCall;
using vorlix::test::ThreadWaits;

// Plain thread-locals of the executable: reading them takes no lock.
thread_local int watching = 0;
// Only ever grows; nothing resets it, so overlapping DisplayWaits objects can each subtract their
// own starting value.
thread_local double waitedOnDisplayMs = 0.0;

// Whether the descriptor is a socket connected to an X server: its peer's
// address is the server's socket in /tmp/.X11-unix (abstract or not).
bool isDisplay (int fd) noexcept
{
    sockaddr_un address{};
    socklen_t size = sizeof (address);
    // Fails for files, pipes and unconnected sockets. An unnamed peer returns no path, which the
    // size test catches.
    if (::getpeername (fd, reinterpret_cast<sockaddr*> (&address), &size) != 0 || address.sun_family != AF_UNIX ||
        size <= offsetof (sockaddr_un, sun_path) + 1)
        return false;
    // An abstract address starts with a zero byte, which has to be skipped or the comparison would
    // see an empty string.
    const char* path = address.sun_path[0] == 0 ? address.sun_path + 1 : address.sun_path;
    // The 15 characters end at the last slash, so any display matches: X0 as well as X1.
    return std::strncmp (path, "/tmp/.X11-unix/", 15) == 0;
}

bool allDisplay (const pollfd* fds, nfds_t n) noexcept
{
    // poll ignores negative descriptors, so they don't count against the set.
    for (nfds_t i = 0; i < n; ++i)
        if (fds[i].fd >= 0 && !isDisplay (fds[i].fd))
            return false;
    // With no descriptors poll is just a sleep, not a wait for the server.
    return n > 0;
}

// One foreign descriptor rules the whole set out: with the display on 3 and a pipe on 5 the wait
// may be for the pipe. Descriptors found only in select's error set are not looked at.
bool allDisplay (int n, const fd_set* read, const fd_set* write) noexcept
{
    bool any = false;
    for (int fd = 0; fd < n; ++fd)
        if ((read != nullptr && FD_ISSET (fd, read)) || (write != nullptr && FD_ISSET (fd, write)))
        {
            if (!isDisplay (fd))
                return false;
            any = true;
        }
    return any;
}

// Times the call it is made around when the thread is watched and the call
// is on the server's socket.
class OnDisplay
{
public:
    explicit OnDisplay (bool onTheServersSocket) noexcept : timed (watching > 0 && onTheServersSocket)
    {
        if (timed)
            waits.emplace();
    }

    // Runs after the wrapped call has returned, since the guard outlives the evaluation of the
    // return expression.
    ~OnDisplay()
    {
        if (timed)
            waitedOnDisplayMs += waits->since().waitedMs();
    }

private:
    const bool timed;
    // Empty for an untimed call, which therefore never constructs a ThreadWaits.
    std::optional<ThreadWaits> waits;
};

// Whether to look at the descriptor at all: only on a watched thread.
bool watched (int fd) noexcept
{
    return watching > 0 && isDisplay (fd);
}

// Null by constant initialisation, so already valid if a library makes a call before this file's
// dynamic initialisation.
int (*nextPoll) (pollfd*, nfds_t, int) = nullptr;
int (*nextPpoll) (pollfd*, nfds_t, const timespec*, const sigset_t*) = nullptr;
int (*nextSelect) (int, fd_set*, fd_set*, fd_set*, timeval*) = nullptr;
ssize_t (*nextRead) (int, void*, size_t) = nullptr;
ssize_t (*nextReadv) (int, const iovec*, int) = nullptr;
ssize_t (*nextRecv) (int, void*, size_t, int) = nullptr;
ssize_t (*nextRecvmsg) (int, msghdr*, int) = nullptr;
ssize_t (*nextWrite) (int, const void*, size_t) = nullptr;
ssize_t (*nextWritev) (int, const iovec*, int) = nullptr;
ssize_t (*nextSend) (int, const void*, size_t, int) = nullptr;
ssize_t (*nextSendmsg) (int, const msghdr*, int) = nullptr;
} // namespace

namespace vorlix::test
{
DisplayWaits::DisplayWaits() noexcept : atStart (waitedOnDisplayMs)
{
    // A count rather than a flag: an inner object's end leaves the outer one watching.
    ++watching;
}

DisplayWaits::~DisplayWaits()
{
    --watching;
}

double DisplayWaits::waitedMs() const noexcept
{
    // With a total of 12.0 at the start and 15.5 now, this gives 3.5.
    return waitedOnDisplayMs - atStart;
}
} // namespace vorlix::test

extern "C"
{
// Default visibility lets shared libraries' calls bind to these definitions in the executable
// instead of the C library's.
#define VORLIX_EXPORT __attribute__ ((visibility ("default")))

    VORLIX_EXPORT int poll (pollfd* fds, nfds_t n, int timeoutMs)
    {
        // A poll that only looks (no timeout) waits for nothing.
        const OnDisplay timed (timeoutMs != 0 && watching > 0 && allDisplay (fds, n));
        return nextCall (nextPoll, "poll") (fds, n, timeoutMs);
    }

    VORLIX_EXPORT int ppoll (pollfd* fds, nfds_t n, const timespec* timeout, const sigset_t* mask)
    {
        const OnDisplay timed (watching > 0 && allDisplay (fds, n));
        return nextCall (nextPpoll, "ppoll") (fds, n, timeout, mask);
    }

    VORLIX_EXPORT int select (int n, fd_set* read, fd_set* write, fd_set* error, timeval* timeout)
    {
        // The sets must be examined before the call, because select overwrites them with its
        // results.
        const OnDisplay timed (watching > 0 && allDisplay (n, read, write));
        return nextCall (nextSelect, "select") (n, read, write, error, timeout);
    }

    VORLIX_EXPORT ssize_t read (int fd, void* data, size_t size)
    {
        const OnDisplay timed (watched (fd));
        return nextCall (nextRead, "read") (fd, data, size);
    }

    VORLIX_EXPORT ssize_t readv (int fd, const iovec* pieces, int count)
    {
        const OnDisplay timed (watched (fd));
        return nextCall (nextReadv, "readv") (fd, pieces, count);
    }

    VORLIX_EXPORT ssize_t recv (int fd, void* data, size_t size, int flags)
    {
        const OnDisplay timed (watched (fd));
        return nextCall (nextRecv, "recv") (fd, data, size, flags);
    }

    VORLIX_EXPORT ssize_t recvmsg (int fd, msghdr* message, int flags)
    {
        const OnDisplay timed (watched (fd));
        return nextCall (nextRecvmsg, "recvmsg") (fd, message, flags);
    }

    VORLIX_EXPORT ssize_t write (int fd, const void* data, size_t size)
    {
        const OnDisplay timed (watched (fd));
        return nextCall (nextWrite, "write") (fd, data, size);
    }

    VORLIX_EXPORT ssize_t writev (int fd, const iovec* pieces, int count)
    {
        const OnDisplay timed (watched (fd));
        return nextCall (nextWritev, "writev") (fd, pieces, count);
    }

    VORLIX_EXPORT ssize_t send (int fd, const void* data, size_t size, int flags)
    {
        const OnDisplay timed (watched (fd));
        return nextCall (nextSend, "send") (fd, data, size, flags);
    }

    VORLIX_EXPORT ssize_t sendmsg (int fd, const msghdr* message, int flags)
    {
        const OnDisplay timed (watched (fd));
        return nextCall (nextSendmsg, "sendmsg") (fd, message, flags);
    }
}
