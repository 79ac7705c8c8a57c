#pragma once

#include <juce_core/juce_core.h>

// The built-in factory content: 16 banks of 16 program images between two
// text markers. The bank-data file uses the same markers and bank layout.
namespace FactoryBankImage
{
constexpr int markerLength = 13;
constexpr const char* startMarker = "VIRE5   Data>";
constexpr const char* endMarker = "<VIRE5   Data";

constexpr int slotsPerBank = 16;
constexpr int bankSize = slotsPerBank * 4096; // 65536
constexpr int numBanks = 16;
constexpr int size = markerLength + numBanks * bankSize + markerLength; // 1,048,602

// Factory banks 0-7 fill the 128 slots of the host program list.
constexpr int hostListBanks = 8;

// Offset of bank n's first program.
constexpr int bankOffset (int bank) noexcept
{
    return markerLength + bank * bankSize;
}

// The whole image, size bytes.
const juce::uint8* data() noexcept;
} // namespace FactoryBankImage
