#pragma once

#include <juce_core/juce_core.h>

// Makes the built-in factory banks: 256 variations of the default program,
// each shaped after one program category, with invented names. The result
// depends on nothing but this code, so it can be checked against the
// committed resource byte for byte.
namespace FactoryBankGenerator
{
juce::MemoryBlock generate();
}
