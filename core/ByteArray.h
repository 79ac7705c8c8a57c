#pragma once

#include <juce_core/juce_core.h>

// The growable byte array that program data, dumps and bank data travel in.
using ByteArray = juce::Array<juce::uint8>;
