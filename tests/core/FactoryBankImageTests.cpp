// The built-in factory banks: what every program shares, the programs whose
// place is fixed, and that the generator still makes the committed resource.
#include "core/FactoryBankImage.h"
#include "core/ProgramImage.h"
#include "tools/FactoryBankGenerator.h"

#include <gtest/gtest.h>

namespace factory_bank_image_tests
{
namespace
{
using namespace FactoryBankImage;

// Points straight into the resource: a bank's programs lie back to back from bankOffset,
// ProgramImage::size bytes apart. Neither index is checked, so callers keep to numBanks and
// slotsPerBank.
const juce::uint8* program (int bank, int p)
{
    return data() + bankOffset (bank) + p * ProgramImage::size;
}

juce::String nameOf (int bank, int p)
{
    return ProgramImage::readNameSlotRule (program (bank, p), ProgramImage::size);
}

TEST (FactoryBankImage, GeneratorMakesTheCommittedResource)
{
    // The generated block must outlive the comparison, since g points into it.
    const auto generated = FactoryBankGenerator::generate();
    // Ends the test on a wrong size, because std::mismatch below reads size bytes from both sides
    // and would run past the end of a shorter block.
    ASSERT_EQ (generated.getSize(), (size_t)size);
    const auto* g = static_cast<const juce::uint8*> (generated.getData());
    const auto mismatch = std::mismatch (g, g + size, data());
    EXPECT_EQ (mismatch.first, g + size) << "first difference at byte " << (mismatch.first - g)
                                         << ": run the target regenerate_factory_banks and commit the resource";
}

TEST (FactoryBankImage, LayoutAndFixedPrograms)
{
    // 1048602 is a 13-byte marker at each end with 1048576 bytes between them.
    EXPECT_EQ (size, 1048602);
    EXPECT_EQ (std::string ((const char*)data(), markerLength), "VIRE5   Data>");
    EXPECT_EQ (std::string ((const char*)data() + size - markerLength, markerLength), "<VIRE5   Data");

    // Indexed by program number, so the order is part of the check. The nullptr stands at program
    // 12, whose name is left open here. The loop reads slotsPerBank entries, so the list must be
    // at least that long.
    const char* bank0[] = {"80s Cali Dreamin",
                           "Orchetype",
                           "Phosphor Sync",
                           "Fat EP",
                           "Fly By Bass",
                           "Analog FM",
                           "3am",
                           "Sparkledust",
                           "Lo Specchio",
                           "Brush Swing",
                           "Freeway Drivin'",
                           "Everything Bagel",
                           nullptr,
                           "Matrix Brass",
                           "Gnarly Tenths",
                           "Rest Area 51"};
    for (int p = 0; p < slotsPerBank; ++p)
        if (bank0[p] != nullptr)
        {
            EXPECT_EQ (nameOf (0, p), bank0[p]) << "bank 0 program " << p;
        }

    EXPECT_EQ (nameOf (2, 13), "Buttered Bread");
    // This program is the exception to the zeroed tail: WhatEveryProgramShares leaves out the
    // first reserved byte of bank 2 program 13, and this line pins the value.
    EXPECT_EQ (program (2, 13)[953], 255);
    EXPECT_EQ (nameOf (7, 15), "Edge Of Space");
}

TEST (FactoryBankImage, WhatEveryProgramShares)
{
    constexpr int maxCategory = 25;
    constexpr int firstPrintable = 32, lastPrintable = 122;
    // Each track holds numSteps notes and then numSteps velocities, so the velocity of step s on
    // track t is at velocitiesOffset + 2 * numSteps * t + s.
    constexpr int velocitiesOffset = ProgramImage::stepNotesOffset + ProgramImage::numSteps;
    constexpr int bytesPerTrack = 2 * ProgramImage::numSteps;
    constexpr int firstReserved = ProgramImage::lastSequenceByte + 1;

    // Kept across the banks, so a name used again in another bank fails as well; insert returns
    // false in second for a name already there.
    std::set<juce::String> names;
    for (int bank = 0; bank < numBanks; ++bank)
    {
        for (int p = 0; p < slotsPerBank; ++p)
        {
            const auto* image = program (bank, p);
            const auto where = "bank " + std::to_string (bank) + " program " + std::to_string (p);

            EXPECT_EQ (image[232], 100) << where;
            EXPECT_GE (image[ProgramImage::sequenceLengthOffset], 1) << where;
            EXPECT_LE (image[ProgramImage::sequenceLengthOffset], ProgramImage::numSteps) << where;
            EXPECT_LE (image[ProgramImage::categoryOffset], maxCategory) << where;

            // Printable, space-padded names of at most 16 characters, none used twice.
            const auto* name = image + ProgramImage::nameOffset;
            // The upper limit 122 is 'z', so '{' and the characters after it fail too.
            EXPECT_TRUE (std::all_of (name, name + ProgramImage::nameLength,
                                      [&] (auto c) { return c >= firstPrintable && c <= lastPrintable; }))
                << where;
            const auto text = nameOf (bank, p);
            EXPECT_TRUE (text.isNotEmpty()) << where;
            // The padding starts where the read name ends: for "Fat EP", six characters, the bytes
            // from offset 6 up to nameLength must be spaces.
            EXPECT_TRUE (
                std::all_of (name + text.length(), name + ProgramImage::nameLength, [] (auto c) { return c == ' '; }))
                << where;
            EXPECT_TRUE (names.insert (text).second) << where << ": " << text;

            for (int t = 0; t < ProgramImage::numTracks; ++t)
                for (int s = 0; s < ProgramImage::numSteps; ++s)
                    ASSERT_LT (image[velocitiesOffset + bytesPerTrack * t + s], 128)
                        << where << " track " << t << " step " << s;

            // One program carries a nonzero byte at the start of its reserved area, so its zero
            // check starts one byte later; in the others the whole tail must be zero.
            const bool marked = bank == 2 && p == 13;
            EXPECT_TRUE (std::all_of (image + firstReserved + (marked ? 1 : 0), image + ProgramImage::size,
                                      [] (auto b) { return b == 0; }))
                << where;

            // The values above 255 stay in their parameters' ranges.
            EXPECT_LE (ProgramImage::readValue (image, ProgramImage::size, 2), 1400) << where;
            EXPECT_LE (ProgramImage::readValue (image, ProgramImage::size, 3), 1400) << where;
            EXPECT_LE (ProgramImage::readValue (image, ProgramImage::size, 27), 1023) << where;
        }
    }
}
} // namespace
} // namespace factory_bank_image_tests
