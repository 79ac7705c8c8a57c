#pragma once

#include "core/Bank_Program.h"
#include "core/FactoryBankImage.h"

// The bank-data file "VIRE5_data.dat": the 32 bank holders of the synth link
// (user banks 0-15, factory banks 16-31) between the factory image's markers,
// 65,536 bytes per bank. Read once at start-up, written once at teardown.
namespace BankDataFile
{
constexpr int numBanks = 32;
constexpr int slotsPerBank = 16;
constexpr int size = FactoryBankImage::markerLength + numBanks * slotsPerBank * ProgramImage::size
                     + FactoryBankImage::markerLength; // 2,097,178

// 32 empty holders named "User 1" ... "Factory G", 16 slots each.
void createBankHolders (juce::OwnedArray<Bank_Program>& holders);

// The file's layout built from the holders: each bank is exactly its first
// 16 slots, zero-padded, whatever the holder holds beyond or short of them,
// so that the file always loads again. A missing holder is written as zeros.
juce::MemoryBlock buildBankDataImage (const juce::OwnedArray<Bank_Program>& holders);

// Writes the image of all 32 holders to the file, replacing the old file only
// once the new one is complete. Returns false (old file kept) on failure or
// when fewer than 32 holders are given.
bool saveBankDataFile (const juce::OwnedArray<Bank_Program>& holders);

// The file's content; empty when it is missing, not a regular file,
// unreadable, or too large to be a bank-data file (such a file would be
// refused anyway).
juce::MemoryBlock loadBankDataFile();

// Whether an image passes the size rule: size / 4096 is 512 and the last bank
// lies wholly inside it.
bool isLoadable (const juce::MemoryBlock& image) noexcept;

// The banks an image holds whole, counted from bank 0 (32 for a loadable one).
int wholeBanks (const juce::MemoryBlock& image) noexcept;

// For an image the size rule refuses (a file cut short): holder b from bank
// b for each bank the image holds whole, the others as loadAllBanks fills
// them from the built-in image. Returns how many came from the image.
int loadWholeBanks (juce::OwnedArray<Bank_Program>& holders, const juce::MemoryBlock& image);

// The teardown write of an instance that may share the file with another:
// only the banks whose bytes differ from asLoaded (the image of the holders
// right after start-up) are this instance's; the file is read again and
// those banks replace its own, atomically. A file that is missing or
// refused by the size rule gets all 32 holders (a refused one is kept aside
// first unless keptAlready: this instance kept it at start-up). Nothing
// changed and a loadable file: nothing is written.
enum class SaveResult { written, unchanged, failed };
SaveResult saveChangedBanks (const juce::OwnedArray<Bank_Program>& holders, const juce::MemoryBlock& asLoaded,
                             bool keptAlready);

// Fills holder b from bank b of a loadable image; otherwise user bank n and
// factory bank n + 16 both from factory bank n of the built-in image.
// Returns whether the image was used.
bool loadAllBanks (juce::OwnedArray<Bank_Program>& holders, const juce::MemoryBlock& image);
}
