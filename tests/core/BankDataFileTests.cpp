// The bank-data file: first start from factory content, the teardown save,
// the size rule on loading, and holders that do not fit the layout.
#include "core/BankDataFile.h"
#include "core/BankName.h"
#include "core/ProgramPacking.h"
#include "core/SettingsFile.h"
#include "core/SettingsFolder.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

namespace bank_data_file_tests
{
namespace
{
constexpr int slotSize = ProgramImage::size;
constexpr int bankSize = 16 * slotSize;

ByteArray factoryBank (int n)
{
    return ByteArray (FactoryBankImage::data() + FactoryBankImage::bankOffset (n), bankSize);
}

// A bank-data image of the given size whose bank b slot s is named "B<b>S<s>"
// and filled with b + s; the markers are whatever is given.
juce::MemoryBlock makeImage (size_t size, const char* start = "VIRE5   Data>", const char* end = "<VIRE5   Data")
{
    juce::MemoryBlock image (size, true);
    auto* d = static_cast<juce::uint8*> (image.getData());
    const auto put = [&] (size_t at, const void* src, size_t n)
    {
        if (at < size)
            std::memcpy (d + at, src, juce::jmin (n, size - at));
    };
    put (0, start, 13);
    for (int b = 0; b < BankDataFile::numBanks; ++b)
    {
        for (int s = 0; s < 16; ++s)
        {
            std::vector<juce::uint8> program ((size_t)slotSize, (juce::uint8) (b + s));
            const auto name = ProgramImage::encodeName ("B" + juce::String (b) + "S" + juce::String (s));
            std::copy (name.begin(), name.end(), program.begin() + ProgramImage::nameOffset);
            put ((size_t)(13 + b * bankSize + s * slotSize), program.data(), program.size());
        }
    }
    put (13 + 32 * (size_t)bankSize, end, 13);
    return image;
}

struct Start
{
    juce::OwnedArray<Bank_Program> holders;
    bool fromFile = false;

    Start()
    {
        BankDataFile::createBankHolders (holders);
        fromFile = BankDataFile::loadAllBanks (holders, BankDataFile::loadBankDataFile());
    }
};

TEST (BankDataFile, FirstStartThenTeardownThenReload)
{
    ASSERT_FALSE (bankDataFilePath().exists());
    Start first;
    ASSERT_EQ (first.holders.size(), 32);
    EXPECT_FALSE (first.fromFile);
    for (int n = 0; n < 16; ++n)
    {
        EXPECT_EQ (first.holders[n]->name, bankName (n, true, false));
        EXPECT_EQ (first.holders[n + 16]->name, bankName (n + 16, true, false));
        EXPECT_EQ (first.holders[n]->data, factoryBank (n)) << n;
        EXPECT_EQ (first.holders[n + 16]->data, factoryBank (n)) << n + 16;
    }
    EXPECT_EQ (first.holders[0]->name, "User 1");
    EXPECT_EQ (first.holders[31]->name, "Factory G");
    EXPECT_EQ (first.holders[0]->slotCount, 16);
    EXPECT_EQ (first.holders[0]->getProgramName (0), "80s Cali Dreamin");
    EXPECT_EQ (first.holders[16]->getProgramName (0), "80s Cali Dreamin");

    // Make every bank different before the teardown save.
    for (int b = 0; b < 32; ++b)
        first.holders[b]->setProgramName (3, "Saved " + juce::String (b));
    ASSERT_TRUE (BankDataFile::saveBankDataFile (first.holders));

    const auto file = readFileToBlock (bankDataFilePath());
    ASSERT_EQ (file.getSize(), (size_t)2097178);
    EXPECT_EQ (std::string ((const char*)file.getData(), 13), "VIRE5   Data>");
    EXPECT_EQ (std::string ((const char*)file.getData() + 2097165, 13), "<VIRE5   Data");

    Start second;
    EXPECT_TRUE (second.fromFile);
    for (int b = 0; b < 32; ++b)
    {
        EXPECT_EQ (second.holders[b]->data, first.holders[b]->data) << b;
        EXPECT_EQ (second.holders[b]->getProgramName (3), "Saved " + juce::String (b));
    }
}

TEST (BankDataFile, SizeRule)
{
    struct Case
    {
        size_t size;
        bool loads;
    };
    const Case cases[] = {
        {2097152, false},                  // 512 x 4096, but bank 31 would end past it
        {2097164, false}, {2097165, true}, // bank 31 complete, no end marker
        {2097178, true},  {2097179, true}, {2101247, true}, {2101248, false}, // 513 x 4096
        {1048602, false},                                                     // the factory image's size
        {0, false},
    };
    for (const auto& c : cases)
    {
        ASSERT_TRUE (writeBlockToFile (bankDataFilePath(), makeImage (c.size)));
        Start start;
        EXPECT_EQ (start.fromFile, c.loads) << c.size;
        for (int b = 0; b < 32; ++b)
        {
            if (c.loads)
            {
                ASSERT_EQ (start.holders[b]->data.size(), bankSize) << c.size;
                EXPECT_EQ (start.holders[b]->getProgramName (15), "B" + juce::String (b) + "S15") << c.size;
            }
            else
            {
                ASSERT_EQ (start.holders[b]->data, factoryBank (b % 16)) << c.size << ", bank " << b;
            }
        }
    }

    // Markers play no part; bank 17 program 3 lands in Factory 2, slot 3.
    ASSERT_TRUE (writeBlockToFile (bankDataFilePath(), makeImage (2097178, "xxxxxxxxxxxxx", "yyyyyyyyyyyyy")));
    Start start;
    EXPECT_TRUE (start.fromFile);
    EXPECT_EQ (start.holders[17]->name, "Factory 2");
    EXPECT_EQ (start.holders[17]->getProgramName (3), "B17S3");
    EXPECT_EQ (start.holders[17]->data[3 * slotSize + 1000], 17 + 3);
}

TEST (BankDataFile, HoldersThatDoNotFitTheLayoutStillSaveALoadableFile)
{
    Start start;
    // Bank 5 from a file of 99 dumps, bank 6 grown by the writing rule, bank 7
    // emptied, bank 8 cut inside a slot.
    ByteArray dumps;
    for (int k = 0; k < 99; ++k)
    {
        auto image = ProgramImage::defaultProgramBytes();
        const auto name = ProgramImage::encodeName ("Dump " + juce::String (k));
        for (int i = 0; i < ProgramImage::nameLength; ++i)
            image.set (ProgramImage::nameOffset + i, name[(size_t)i]);
        dumps.addArray (packProgramDump (image, 5, k));
    }
    start.holders[5]->loadSyxBank (dumps);
    ASSERT_EQ (start.holders[5]->data.size(), 99 * slotSize);
    start.holders[6]->writeSlot (16, ProgramImage::defaultProgramBytes());
    ASSERT_EQ (start.holders[6]->data.size(), 17 * slotSize);
    start.holders[7]->data.clear();
    start.holders[8]->data.removeLast (slotSize + 100);

    ASSERT_TRUE (BankDataFile::saveBankDataFile (start.holders));
    EXPECT_EQ (bankDataFilePath().getSize(), 2097178);

    Start next;
    ASSERT_TRUE (next.fromFile) << "the file must load, not fall back to factory content";
    EXPECT_EQ (next.holders[5]->getProgramName (0), "Dump 0");
    EXPECT_EQ (next.holders[5]->getProgramName (15), "Dump 15");
    EXPECT_EQ (next.holders[6]->data, factoryBank (6));
    EXPECT_TRUE (
        std::all_of (next.holders[7]->data.begin(), next.holders[7]->data.end(), [] (auto x) { return x == 0; }));
    auto cut = factoryBank (8);
    std::fill (cut.begin() + bankSize - slotSize - 100, cut.end(), (juce::uint8)0);
    EXPECT_EQ (next.holders[8]->data, cut);
    for (int b : {0, 4, 9, 31})
        EXPECT_EQ (next.holders[b]->data, factoryBank (b % 16)) << b;

    // Fewer than 32 holders are never saved over a good file.
    start.holders.removeLast();
    EXPECT_FALSE (BankDataFile::saveBankDataFile (start.holders));
    EXPECT_EQ (bankDataFilePath().getSize(), 2097178);
}

TEST (BankDataFile, AFileWhereTheFolderShouldBe)
{
    // The settings folder's path is taken by a plain file: nothing can be
    // written, and every start falls back to defaults and factory content.
    ASSERT_TRUE (SettingsFolder::location().replaceWithText ("not a folder"));
    Start start;
    EXPECT_FALSE (start.fromFile);
    EXPECT_FALSE (BankDataFile::saveBankDataFile (start.holders));
    EXPECT_EQ (SettingsFolder::location().loadFileAsString(), "not a folder");

    // Of a huge file only the start is read: enough to show it too long,
    // its 32 banks whole.
    ASSERT_TRUE (SettingsFolder::location().deleteFile());
    ASSERT_TRUE (SettingsFolder::ensureExists().isDirectory());
    ASSERT_TRUE (bankDataFilePath().replaceWithText (FactoryBankImage::startMarker));
    ASSERT_EQ (::truncate (bankDataFilePath().getFullPathName().toRawUTF8(), 1 << 30), 0); // sparse
    const auto head = BankDataFile::loadBankDataFile();
    EXPECT_EQ (head.getSize(), (size_t)BankDataFile::readLimit);
    EXPECT_FALSE (BankDataFile::isLoadable (head));
    EXPECT_EQ (BankDataFile::wholeBanks (head), 32);

    // Nor is a pipe, which would hold the start until someone wrote to it.
    ASSERT_TRUE (bankDataFilePath().deleteFile());
    ASSERT_EQ (::mkfifo (bankDataFilePath().getFullPathName().toRawUTF8(), 0644), 0);
    EXPECT_TRUE (BankDataFile::loadBankDataFile().isEmpty());
}
} // namespace
} // namespace bank_data_file_tests
