#include "core/BankDataFile.h"

#include "core/BankFolder.h"
#include "core/BankName.h"
#include "core/FactoryBankImage.h"
#include "core/SettingsFile.h"
#include "core/SettingsFolder.h"

#include <memory>
#include <vector>

namespace BankDataFile
{
namespace
{
    constexpr int bankSize = slotsPerBank * ProgramImage::size;
    constexpr int markerLength = FactoryBankImage::markerLength;
    constexpr int lastBankEnd = markerLength + numBanks * bankSize; // 2,097,165
    constexpr int sizeInSlots = numBanks * slotsPerBank;            // the size rule: size / 4096
    constexpr int programsInFile = numBanks * slotsPerBank;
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

std::unique_ptr<SharedFile> makeSharedFile()
{
    return std::make_unique<SharedFile> (bankDataFilePath(), readLimit);
}

juce::MemoryBlock loadBankDataFile()
{
    // Read at its size in one go: JUCE's stream reading grows and copies
    // the 2 MB block several times.
    if (auto content = makeSharedFile()->read().bytes)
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

SharedFile::Result saveChangedPrograms (SharedFile& file, const juce::MemoryBlock& mine, const juce::MemoryBlock& base,
                                        bool repairing)
{
    if (mine.getSize() != (size_t) size)
        return SharedFile::Result::failed;
    const auto programAt = [] (const juce::MemoryBlock& block, int p)
    { return static_cast<const char*> (block.getData()) + markerLength + p * ProgramImage::size; };

    std::vector<int> changed;
    const bool comparable = base.getSize() == mine.getSize();
    for (int p = 0; p < programsInFile; ++p)
        if (! comparable || std::memcmp (programAt (mine, p), programAt (base, p), (size_t) ProgramImage::size) != 0)
            changed.push_back (p);

    return file.update ([&] (const SharedFile::Content& onDisk)
    {
        SharedFile::Plan plan;
        if (onDisk.bytes && ! onDisk.longer && isLoadable (*onDisk.bytes))
        {
            // Each program this instance changed replaces the file's; the
            // others stay as the file has them (another instance's, or as
            // they were).
            if (changed.empty())
                return plan;
            plan.bytes = *onDisk.bytes;
            for (const auto p : changed)
                plan.bytes->copyFrom (programAt (mine, p), markerLength + p * ProgramImage::size, (size_t) ProgramImage::size);
            return plan;
        }
        if (! changed.empty() || repairing)
        {
            plan.bytes = mine;
            plan.overDamaged = onDisk.present;
        }
        return plan;
    });
}
}
