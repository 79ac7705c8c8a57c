#pragma once

// What the message-thread probe plug-in (MessageThreadProbe.cpp) answers to
// effVendorSpecific, by index; and the period of its timer.
namespace vorlix::test
{
constexpr int probeTimerMs = 50;
constexpr int probeTicksIndex = 0x56354d01;    // the timer's callbacks so far
constexpr int probeBurstIndex = 0x56354d02;    // starts posting messages without a pause
constexpr int probeBurstRunIndex = 0x56354d03; // the burst's messages run so far
} // namespace vorlix::test
