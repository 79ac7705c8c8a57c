#pragma once

#include "core/Bank_Program.h"
#include "core/FactoryBankImage.h"
#include "core/SharedFile.h"

// The bank-data file "VIRE5_data.dat": the 32 bank holders of the synth link
// (user banks 0-15, factory banks 16-31) between the factory image's markers,
// 65,536 bytes per bank. Read at start-up; written by the synth link within
// a second of each change and when it goes (see saveChangedPrograms).
namespace BankDataFile
{
constexpr int numBanks = 32;
constexpr int slotsPerBank = 16;
constexpr int size = FactoryBankImage::markerLength + numBanks * slotsPerBank * ProgramImage::size +
                     FactoryBankImage::markerLength; // 2,097,178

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

// The most of the file that is read: one byte past the largest file the
// size rule takes, so that a longer file reads as one too long to take
// (whose 32 banks are whole).
constexpr juce::int64 readLimit = (juce::int64) (numBanks * slotsPerBank + 1) * ProgramImage::size;

// The file as the instances share it (SharedFile), read up to readLimit.
std::unique_ptr<SharedFile> makeSharedFile();

// The file's content, only its first readLimit bytes of a longer one;
// empty when it is missing, not a regular file, or unreadable.
juce::MemoryBlock loadBankDataFile();

// Whether an image passes the size rule (size / 4096 is 512 and the last bank
// lies wholly inside it) and its head is not zero-filled (a crash's
// damage: the marker's place holds no text at all).
bool isLoadable (const juce::MemoryBlock& image) noexcept;

// The banks an image holds whole, counted from bank 0 (32 for a loadable one;
// none for a zero-filled head).
int wholeBanks (const juce::MemoryBlock& image) noexcept;

// For an image the size rule refuses (a file cut short): holder b from bank
// b for each bank the image holds whole, the others as loadAllBanks fills
// them from the built-in image. Returns how many came from the image.
int loadWholeBanks (juce::OwnedArray<Bank_Program>& holders, const juce::MemoryBlock& image);

// The write of an instance that may share the file with others: of mine
// (the image of its holders), only the programs whose bytes differ from
// base (the image as this instance last read or wrote it) are its own, and
// only they replace the file's programs, under the shared rule. A file
// missing, or refused by the size rule, gets mine whole (a refused one is
// kept aside first) when a program changed or when repairing (the close);
// otherwise nothing is written.
SharedFile::Result saveChangedPrograms (SharedFile& file, const juce::MemoryBlock& mine, const juce::MemoryBlock& base,
                                        bool repairing);

// The programs mine changed since base, each as a unit with the time it was
// made (madeAt: one per program of the file; a program without one counts
// as changed now, the file's SharedFile::stampNow).
std::vector<SharedFile::Edit> changedPrograms (const juce::MemoryBlock& mine, const juce::MemoryBlock& base,
                                               const std::vector<juce::int64>& madeAt, juce::int64 now);
// As above with the edits made already: where another instance changed the
// same program, the later change stays (SharedFile::applyEdits).
SharedFile::Result saveChangedPrograms (SharedFile& file, const juce::MemoryBlock& mine,
                                        const std::vector<SharedFile::Edit>& edits, bool repairing,
                                        SharedFile::Wait wait);
// A kept change (SharedFile::keepUnsaved: edits as bytes) folded into the
// file: refused unless each edit is one whole program of the layout; it
// waits while the file is damaged.
SharedFile::Folded foldUnsaved (const SharedFile::Content& onDisk, const juce::MemoryBlock& change);

// Fills holder b from bank b of a loadable image; otherwise user bank n and
// factory bank n + 16 both from factory bank n of the built-in image.
// Returns whether the image was used.
bool loadAllBanks (juce::OwnedArray<Bank_Program>& holders, const juce::MemoryBlock& image);
} // namespace BankDataFile
