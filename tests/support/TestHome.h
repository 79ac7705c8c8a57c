#pragma once

#include <juce_core/juce_core.h>

namespace vorlix::test
{
// The temporary folder that HOME points at for the running test. Everything
// the product writes into its settings folder lands below it. Each test of
// a process gets a fresh one (see giveEachTestAFreshHome), so that nothing
// one test leaves there meets the next.
juce::File testHome();

// Called once by main, after GoogleTest is set up: from then on each test
// starts with a fresh, empty HOME, removed when the test ends.
void giveEachTestAFreshHome();

// Runs JUCE's message loop on this (the message) thread for about ms milliseconds.
void pumpMessages (int ms);

// Pumps messages until condition() holds or timeoutMs passes; returns condition().
bool pumpUntil (const std::function<bool()>& condition, int timeoutMs);

// How long a test waits for what a quiet machine does within a second or
// two: a write the file writer makes within its second, the notice it posts,
// a timer's tick. Only a stall reaches it: four test runs at once on eight
// cores, under the sanitizers, have taken seven seconds for one such write
// and its notice. A wait returns as soon as what it waits for is there.
constexpr int eventuallyMs = 120000;
} // namespace vorlix::test
