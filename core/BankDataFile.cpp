#include "core/BankDataFile.h"

#include "core/BankName.h"
#include "core/FactoryBankImage.h"
#include "core/SettingsFile.h"
#include "core/SettingsFolder.h"

#include <algorithm>
#include <cstring>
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
} // namespace

void createBankHolders (juce::OwnedArray<Bank_Program>& holders)
{
    for (int bank = 0; bank < numBanks; ++bank)
        holders.add (new Bank_Program (bankName (bank, true, false), slotsPerBank));
}

juce::MemoryBlock buildBankDataImage (const juce::OwnedArray<Bank_Program>& holders)
{
    juce::MemoryBlock image ((size_t)size, true);
    const auto start = stringToBytes (FactoryBankImage::startMarker);
    const auto end = stringToBytes (FactoryBankImage::endMarker);
    image.copyFrom (start.begin(), 0, (size_t)start.size());

    for (int b = 0; b < numBanks; ++b)
        if (const auto* holder = holders[b])
            image.copyFrom (holder->data.begin(), markerLength + b * bankSize,
                            (size_t)juce::jmin (holder->data.size(), bankSize));

    image.copyFrom (end.begin(), lastBankEnd, (size_t)end.size());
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
    auto file = std::make_unique<SharedFile> (bankDataFilePath(), readLimit);
    file->foldUnsaved = [] (const SharedFile::Content& onDisk, const juce::MemoryBlock& change)
    { return foldUnsaved (onDisk, change); };
    return file;
}

juce::MemoryBlock loadBankDataFile()
{
    // Read at its size in one go: JUCE's stream reading grows and copies
    // the 2 MB block several times.
    if (auto content = makeSharedFile()->read().bytes)
        return std::move (*content);
    return {};
}

namespace
{
// Whether the start marker's bytes are all zeros: the marker itself is
// read by nothing (a file with other text there loads), but a file
// whose head a crash left zero-filled holds no banks either.
bool zeroedHead (const juce::MemoryBlock& image) noexcept
{
    const auto* bytes = static_cast<const juce::uint8*> (image.getData());
    const auto n = juce::jmin (image.getSize(), (size_t)markerLength);
    return std::all_of (bytes, bytes + n, [] (juce::uint8 b) { return b == 0; });
}
} // namespace

bool isLoadable (const juce::MemoryBlock& image) noexcept
{
    const auto n = image.getSize();
    return n / (size_t)ProgramImage::size == (size_t)sizeInSlots && n >= (size_t)lastBankEnd && !zeroedHead (image);
}

bool loadAllBanks (juce::OwnedArray<Bank_Program>& holders, const juce::MemoryBlock& image)
{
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
    if (image.isEmpty() || zeroedHead (image))
        return 0;
    const auto n = image.getSize();
    return n < (size_t)markerLength ? 0 : juce::jmin (numBanks, (int)((n - (size_t)markerLength) / (size_t)bankSize));
}

int loadWholeBanks (juce::OwnedArray<Bank_Program>& holders, const juce::MemoryBlock& image)
{
    const auto whole = juce::jmin (wholeBanks (image), holders.size());
    loadAllBanks (holders, {});
    for (int b = 0; b < whole; ++b)
        holders[b]->loadBankFromImage (b, image);
    return whole;
}

std::vector<SharedFile::Edit> changedPrograms (const juce::MemoryBlock& mine, const juce::MemoryBlock& base,
                                               const std::vector<juce::int64>& madeAt, juce::int64 now)
{
    std::vector<SharedFile::Edit> edits;
    if (mine.getSize() != (size_t)size)
        return edits;
    const bool comparable = base.getSize() == mine.getSize();
    const auto programAt = [] (const juce::MemoryBlock& block, int p)
    { return static_cast<const char*> (block.getData()) + markerLength + p * ProgramImage::size; };
    for (int p = 0; p < programsInFile; ++p)
    {
        if (comparable && std::memcmp (programAt (mine, p), programAt (base, p), (size_t)ProgramImage::size) == 0)
            continue;
        SharedFile::Edit e;
        e.unit = {juce::Range<int>::withStartAndLength (markerLength + p * ProgramImage::size, ProgramImage::size)};
        e.mine = juce::MemoryBlock (programAt (mine, p), (size_t)ProgramImage::size);
        // No base to compare with (none read yet): zeros, which no file holds.
        e.base = comparable ? juce::MemoryBlock (programAt (base, p), (size_t)ProgramImage::size)
                            : juce::MemoryBlock ((size_t)ProgramImage::size, true);
        // A change not told as it was made counts as made now.
        e.madeAt = (size_t)p < madeAt.size() && madeAt[(size_t)p] > 0 ? madeAt[(size_t)p] : now;
        edits.push_back (std::move (e));
    }
    return edits;
}

SharedFile::Result saveChangedPrograms (SharedFile& file, const juce::MemoryBlock& mine,
                                        const std::vector<SharedFile::Edit>& edits, bool repairing,
                                        SharedFile::Wait wait)
{
    if (mine.getSize() != (size_t)size)
        return SharedFile::Result::failed;
    return file.update (
        [&] (const SharedFile::Content& onDisk)
        {
            SharedFile::Plan plan;
            if (onDisk.bytes && !onDisk.longer && isLoadable (*onDisk.bytes))
            {
                // Each program this instance changed replaces the file's, unless
                // another instance changed it later; the others stay as the file
                // has them (another instance's, or as they were).
                if (edits.empty())
                    return plan;
                auto merged = SharedFile::applyEdits (*onDisk.bytes, onDisk.changedAt, edits);
                if (merged != *onDisk.bytes)
                    plan.bytes = std::move (merged);
                return plan;
            }
            if (!edits.empty() || repairing)
            {
                plan.bytes = mine;
                plan.overDamaged = onDisk.present;
            }
            return plan;
        },
        wait);
}

SharedFile::Result saveChangedPrograms (SharedFile& file, const juce::MemoryBlock& mine, const juce::MemoryBlock& base,
                                        bool repairing)
{
    return saveChangedPrograms (file, mine, changedPrograms (mine, base, {}, file.stampNow()), repairing,
                                SharedFile::waitFor (SharedFile::lockWaitMs));
}

namespace
{
// Whether each edit is one whole program of the file: a kept change of
// other ranges (a file of another layout, or damaged) would write past
// the banks or grow the file.
bool editsAreWholePrograms (const std::vector<SharedFile::Edit>& edits)
{
    for (const auto& e : edits)
    {
        if (e.unit.size() != 1 || e.base.getSize() != (size_t)ProgramImage::size ||
            e.mine.getSize() != (size_t)ProgramImage::size)
            return false;
        const auto r = e.unit.front();
        const auto from = r.getStart() - markerLength;
        if (r.getLength() != ProgramImage::size || from < 0 || from % ProgramImage::size != 0 ||
            from / ProgramImage::size >= programsInFile)
            return false;
    }
    return true;
}

SharedFile::Folded folded (const juce::MemoryBlock& before, juce::MemoryBlock after)
{
    if (after == before)
        return {};
    return {SharedFile::Folded::Outcome::applied, std::move (after)};
}
} // namespace

SharedFile::Folded foldUnsaved (const SharedFile::Content& onDisk, const juce::MemoryBlock& change)
{
    using Outcome = SharedFile::Folded::Outcome;
    const auto edits = SharedFile::editsFromBytes (change);
    if (!edits || !editsAreWholePrograms (*edits))
        return {Outcome::refused, {}};
    if (!onDisk.present)
    {
        // No file: the banks a start then shows, the factory banks, are
        // what the change was made over.
        juce::OwnedArray<Bank_Program> holders;
        createBankHolders (holders);
        loadAllBanks (holders, {});
        return {Outcome::applied, SharedFile::applyEdits (buildBankDataImage (holders), onDisk.changedAt, *edits)};
    }
    // Kept programs fold only into a sound file; over a damaged one they
    // fold into what replaces it.
    if (!onDisk.bytes || onDisk.longer || !isLoadable (*onDisk.bytes))
        return {Outcome::waits, {}};
    return folded (*onDisk.bytes, SharedFile::applyEdits (*onDisk.bytes, onDisk.changedAt, *edits));
}
} // namespace BankDataFile
