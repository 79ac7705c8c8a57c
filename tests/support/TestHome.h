#pragma once

#include <juce_core/juce_core.h>

namespace vorlix::test
{
// The temporary folder that HOME points at for this test process. Everything
// the product writes into its settings folder lands below it.
juce::File testHome();

// Runs JUCE's message loop on this (the message) thread for about ms milliseconds.
void pumpMessages (int ms);

// Pumps messages until condition() holds or timeoutMs passes; returns condition().
bool pumpUntil (const std::function<bool()>& condition, int timeoutMs);
}
