#include "core/SourceOrder.h"

namespace
{
constexpr double never = -std::numeric_limits<double>::infinity();

std::atomic<juce::uint64> lastSerial{0};

// Each thread's due time handed over last, per scheduler it sends to (by
// serial; 0 is a free entry). Plain data: nothing to construct or destroy.
struct SourceDues
{
    static constexpr int size = 16;
    juce::uint64 serial[size];
    double due[size];
    double realtimeDue[size]; // of the real-time messages alone
};
thread_local SourceDues sourceDues{};
} // namespace

SourceOrder::SourceOrder() noexcept : serial (++lastSerial) {}

double& SourceOrder::threadSourceDue() noexcept
{
    auto& table = sourceDues;
    int slot = 0;
    for (int i = 0; i < SourceDues::size; ++i)
    {
        if (table.serial[i] == serial)
            return table.due[i];
        // Else a free entry, or the one handed over earliest: the least
        // likely to be still ahead of the clock.
        if (table.serial[slot] != 0 && (table.serial[i] == 0 || table.due[i] < table.due[slot]))
            slot = i;
    }
    table.serial[slot] = serial;
    table.due[slot] = never;
    table.realtimeDue[slot] = never;
    return table.due[slot];
}

double SourceOrder::realtimeDue (double dueMs) noexcept
{
    const auto due = this->due (dueMs, false);
    if (AudioThread::isCurrent())
    {
        const auto last = passRealtimeDue.load (std::memory_order_relaxed);
        if (due <= last)
            return last;
        passRealtimeDue.store (due, std::memory_order_relaxed);
        return due;
    }
    auto& entry = threadSourceDue();
    auto& last = sourceDues.realtimeDue[&entry - sourceDues.due];
    if (due <= last)
        return last;
    last = due;
    return due;
}

// Out of line: the audio thread's road, inlined where it sends, stays short.
__attribute__ ((noinline)) double SourceOrder::threadDue (double dueMs, bool becomesLast) noexcept
{
    auto& last = threadSourceDue();
    if (dueMs <= last)
        return last;
    if (becomesLast)
        last = dueMs;
    return dueMs;
}
