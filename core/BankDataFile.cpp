#include "core/BankDataFile.h"

#include "core/BankFolder.h"
#include "core/BankName.h"
#include "core/FactoryBankImage.h"
#include "core/SettingsFile.h"
#include "core/SettingsFolder.h"

namespace BankDataFile
{
namespace
{
    constexpr int bankSize = slotsPerBank * ProgramImage::size;
    constexpr int markerLength = FactoryBankImage::markerLength;
    constexpr int lastBankEnd = markerLength + numBanks * bankSize; // 2,097,165
    constexpr int sizeInSlots = numBanks * slotsPerBank;            // the size rule: size / 4096
    constexpr juce::int64 largestLoadable = (juce::int64) (sizeInSlots + 1) * ProgramImage::size - 1;
}

void createBankHolders (juce::OwnedArray<Bank_Program>& holders)
{
    for (int bank = 0; bank < numBanks; ++bank)
        holders.add (new Bank_Program (bankName (bank, true, false), slotsPerBank));
}

juce::MemoryBlock buildBankDataImage (const juce::OwnedArray<Bank_Program>& holders)
{
    juce::MemoryBlock image ((size_t) size, true);
    const auto start = stringToBytes (FactoryBankImage::startMarker);
    const auto end = stringToBytes (FactoryBankImage::endMarker);
    image.copyFrom (start.begin(), 0, (size_t) start.size());

    for (int b = 0; b < numBanks; ++b)
        if (const auto* holder = holders[b])
            image.copyFrom (holder->data.begin(), markerLength + b * bankSize, (size_t) juce::jmin (holder->data.size(), bankSize));

    image.copyFrom (end.begin(), lastBankEnd, (size_t) end.size());
    return image;
}

bool saveBankDataFile (const juce::OwnedArray<Bank_Program>& holders)
{
    if (holders.size() < numBanks)
        return false;
    return writeBlockToFile (bankDataFilePath(), buildBankDataImage (holders));
}

juce::MemoryBlock loadBankDataFile()
{
    // Read at its size in one go: JUCE's stream reading grows and copies
    // the 2 MB block several times.
    if (auto content = SettingsFolder::readWholeFile (bankDataFilePath(), largestLoadable))
        return std::move (*content);
    return {};
}

bool isLoadable (const juce::MemoryBlock& image) noexcept
{
    const auto n = image.getSize();
    return n / (size_t) ProgramImage::size == (size_t) sizeInSlots && n >= (size_t) lastBankEnd;
}

bool loadAllBanks (juce::OwnedArray<Bank_Program>& holders, const juce::MemoryBlock& image)
{
    [[maybe_unused]] BankFolder scope;
    const auto count = juce::jmin (holders.size(), numBanks);

    if (isLoadable (image))
    {
        for (int b = 0; b < count; ++b)
            holders[b]->loadBankFromImage (b, image);
        return true;
    }

    for (int b = 0; b < count; ++b)
        holders[b]->copyFactoryBank (b % FactoryBankImage::numBanks);
    return false;
}
int wholeBanks (const juce::MemoryBlock& image) noexcept
{
    if (isLoadable (image))
        return numBanks;
    const auto n = image.getSize();
    return n < (size_t) markerLength ? 0 : juce::jmin (numBanks, (int) ((n - (size_t) markerLength) / (size_t) bankSize));
}

int loadWholeBanks (juce::OwnedArray<Bank_Program>& holders, const juce::MemoryBlock& image)
{
    const auto whole = juce::jmin (wholeBanks (image), holders.size());
    loadAllBanks (holders, {});
    [[maybe_unused]] BankFolder scope;
    for (int b = 0; b < whole; ++b)
        holders[b]->loadBankFromImage (b, image);
    return whole;
}

SaveResult saveChangedBanks (const juce::OwnedArray<Bank_Program>& holders, const juce::MemoryBlock& asLoaded,
                             bool keptAlready)
{
    if (holders.size() < numBanks)
        return SaveResult::failed;
    auto image = buildBankDataImage (holders);
    const auto bankAt = [] (const juce::MemoryBlock& block, int b)
    { return static_cast<const char*> (block.getData()) + markerLength + b * bankSize; };
    const auto path = bankDataFilePath();
    const auto onDisk = loadBankDataFile();

    if (isLoadable (onDisk) && asLoaded.getSize() == image.getSize())
    {
        bool changed = false;
        for (int b = 0; b < numBanks; ++b)
        {
            if (std::memcmp (bankAt (image, b), bankAt (asLoaded, b), (size_t) bankSize) != 0)
                changed = true;
            else // another instance's, or as it was
                image.copyFrom (bankAt (onDisk, b), markerLength + b * bankSize, (size_t) bankSize);
        }
        if (! changed)
            return SaveResult::unchanged;
    }
    else if (! isLoadable (onDisk) && path.existsAsFile() && ! keptAlready)
    {
        SettingsFolder::keepAside (path);
    }
    return writeBlockToFile (path, image) ? SaveResult::written : SaveResult::failed;
}
}
