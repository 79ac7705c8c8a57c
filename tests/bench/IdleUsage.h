#pragma once

// What the idle benchmarks measure with: the process's CPU time and its
// threads' wake-ups (getrusage, every thread), and a message loop that
// sleeps between events, as a host's does.
namespace vorlix::bench
{
struct Usage
{
    double cpuSeconds = 0.0;
    long switches = 0; // voluntary context switches: each a thread that slept and woke

    static Usage now();
    Usage operator- (const Usage& before) const { return {cpuSeconds - before.cpuSeconds, switches - before.switches}; }
};

// Runs the message loop for a while, sleeping until each next event.
void runMessageLoopFor (int milliseconds);

// The process's usage over a while of its message loop, after a second of
// it to let what was just made settle.
Usage idleUsageFor (int milliseconds);
} // namespace vorlix::bench
