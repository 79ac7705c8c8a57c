#include "support/PrivateDisplay.h"

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <poll.h>
#include <string>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

namespace vorlix::test
{
namespace
{
// The screen xvfb-run gives by default, which the tests' layouts expect.
constexpr const char* screenSize = "1280x1024x24";
// A loaded machine of two cores can take a few seconds to start a server.
constexpr int startTimeoutMs = 30000;

[[noreturn]] void fail (const std::string& what)
{
    std::fprintf (stderr, "private display: %s\n", what.c_str());
    std::exit (1);
}
} // namespace

PrivateDisplay::PrivateDisplay()
{
    if (std::getenv ("VORLIX_PRIVATE_DISPLAY") == nullptr)
        return;

    int fds[2];
    if (pipe (fds) != 0)
        fail ("no pipe");
    const pid_t parent = getpid();
    server = fork();
    if (server < 0)
        fail ("no fork");
    if (server == 0)
    {
        // Ends with the test process, however that ends.
        prctl (PR_SET_PDEATHSIG, SIGTERM);
        if (getppid() != parent)
            _exit (1);
        close (fds[0]);
        if (const int null = open ("/dev/null", O_RDWR); null >= 0)
        {
            dup2 (null, STDIN_FILENO);
            dup2 (null, STDOUT_FILENO);
            dup2 (null, STDERR_FILENO);
        }
        // Never reset: a server that resets as its last client leaves drops
        // a client connecting at that moment.
        const auto fd = std::to_string (fds[1]);
        execlp ("Xvfb", "Xvfb", "-displayfd", fd.c_str(), "-screen", "0", screenSize, "-nolisten", "tcp", "-noreset",
                (char*)nullptr);
        _exit (127);
    }
    close (fds[1]);

    // The server writes its display number, then a newline, once it accepts
    // connections.
    std::string number;
    for (;;)
    {
        pollfd p{fds[0], POLLIN, 0};
        const int ready = poll (&p, 1, startTimeoutMs);
        if (ready < 0 && errno == EINTR)
            continue;
        if (ready <= 0)
            fail ("Xvfb did not start within " + std::to_string (startTimeoutMs) + " ms");
        char c;
        const auto got = read (fds[0], &c, 1);
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0)
            fail ("Xvfb ended before it named its display (is it installed?)");
        if (c == '\n')
            break;
        number += c;
    }
    close (fds[0]);
    setenv ("DISPLAY", (":" + number).c_str(), 1);
    // xvfb-run's cookie is for its own display; this server has no access
    // control for local clients.
    unsetenv ("XAUTHORITY");
}

PrivateDisplay::~PrivateDisplay()
{
    if (server <= 0)
        return;
    kill (server, SIGTERM);
    while (waitpid (server, nullptr, 0) < 0 && errno == EINTR)
    {
    }
}
} // namespace vorlix::test
