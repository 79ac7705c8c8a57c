#pragma once

namespace vorlix::test
{
// The time the calling thread waited, while this lives on it, inside calls
// on a connection to the X server: for a reply, for an event, for room to
// write. Drawing into a window waits for the server now and then, as long
// as a busy machine keeps the server from answering; a test that asks
// whether a call waited for anything else takes this from all the call's
// waiting (ThreadWaits).
//
// The test binary interposes the calls that wait on a descriptor (poll,
// select, and the socket reads and writes) and times those that a thread
// with a DisplayWaits makes on the server's socket, everything else
// passed on untouched. A poll that also waits on any other descriptor is
// not the server's.
class DisplayWaits
{
public:
    DisplayWaits() noexcept;
    ~DisplayWaits();

    double waitedMs() const noexcept;

    DisplayWaits (const DisplayWaits&) = delete;
    DisplayWaits& operator= (const DisplayWaits&) = delete;

private:
    double atStart;
};
} // namespace vorlix::test
