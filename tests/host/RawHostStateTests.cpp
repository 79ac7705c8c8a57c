// Host programs and state chunks of both deliverables through the VST2
// interface, as a host saves and restores a project.
#include "host/RawVstHost.h"

#include <cstring>
#include <gtest/gtest.h>
#include <memory>
#include <random>

namespace vorlix::test
{
namespace
{
using Bytes = std::vector<uint8_t>;

constexpr size_t imageSize = 4096;
constexpr size_t bankHeaderSize = 24;
constexpr size_t programHeaderSize = 28;
constexpr size_t bankChunkSize = 528409;
constexpr size_t programChunkSize = 4124;
constexpr size_t currentArea = bankHeaderSize + 128 * imageSize;
constexpr size_t nameOffset = 195;
constexpr size_t nameLength = 20;
constexpr int bankChunk = 0, programChunk = 1; // effGetChunk / effSetChunk index

Bytes slotOf (const Bytes& bank, size_t n)
{
    const auto start = bank.begin() + (std::ptrdiff_t) (bankHeaderSize + n * imageSize);
    return Bytes (start, start + imageSize);
}

Bytes slotArea (const Bytes& bank)
{
    return Bytes (bank.begin() + bankHeaderSize, bank.begin() + currentArea);
}

Bytes imageOf (const Bytes& program)
{
    return Bytes (program.begin() + programHeaderSize, program.end());
}

// A program's name as the host lists it: the 20 name bytes, zero bytes
// dropped, trailing blanks removed.
std::string nameIn (const Bytes& image)
{
    std::string name;
    for (size_t i = nameOffset; i < nameOffset + nameLength; ++i)
        if (image[i] != 0)
            name += (char)image[i];
    return name.substr (0, name.find_last_not_of (' ') + 1);
}

Bytes randomBytes (std::mt19937& random, size_t size)
{
    Bytes bytes (size);
    for (auto& b : bytes)
        b = (uint8_t)random();
    return bytes;
}

::testing::AssertionResult sameBytes (const Bytes& a, const Bytes& b)
{
    if (a == b)
        return ::testing::AssertionSuccess();
    const auto mismatch =
        std::mismatch (a.begin(), a.begin() + (std::ptrdiff_t)std::min (a.size(), b.size()), b.begin());
    return ::testing::AssertionFailure() << "sizes " << a.size() << " and " << b.size() << ", first difference at byte "
                                         << (mismatch.first - a.begin());
}

class RawHostState : public ::testing::TestWithParam<const char*>
{
protected:
    std::unique_ptr<RawVstHost> load()
    {
        auto host = std::make_unique<RawVstHost> (pluginPath (GetParam()));
        EXPECT_TRUE (host->isLoaded()) << host->loadError();
        return host->isLoaded() ? std::move (host) : nullptr;
    }
};
} // namespace

TEST_P (RawHostState, ChunksHaveTheirSizesAndHeaders)
{
    auto host = load();
    ASSERT_NE (host, nullptr);

    const auto bank = host->getChunk (bankChunk);
    ASSERT_EQ (bank.size(), bankChunkSize);
    EXPECT_EQ (std::string (bank.begin(), bank.begin() + 24), "vireVorlixBankVersion100");
    EXPECT_EQ (bank.back(), 0); // the current program

    const auto program = host->getChunk (programChunk);
    ASSERT_EQ (program.size(), programChunkSize);
    EXPECT_EQ (std::string (program.begin(), program.begin() + 28), "vireVorlixSettingsVersion100");
    EXPECT_EQ (nameIn (imageOf (program)), "Basic Program");
}

TEST_P (RawHostState, ProgramsHaveNamesAndSwitch)
{
    auto host = load();
    ASSERT_NE (host, nullptr);
    EXPECT_EQ (host->dispatch (effGetProgram), 0);

    std::vector<std::string> names;
    for (int i = 0; i < 128; ++i)
        names.push_back (host->dispatchString (effGetProgramNameIndexed, i));
    EXPECT_EQ (host->dispatch (effGetProgramNameIndexed, 128, 0, std::vector<char> (64).data()), 0);

    // The names are those of the programs the bank chunk carries.
    const auto bank = host->getChunk (bankChunk);
    ASSERT_EQ (bank.size(), bankChunkSize);
    for (size_t i = 0; i < 128; ++i)
    {
        EXPECT_FALSE (names[i].empty()) << i;
        EXPECT_EQ (names[i], nameIn (slotOf (bank, i))) << i;
    }

    // The first selection only makes the program current (a project being
    // restored keeps the edit buffer its chunk brought); later ones load it.
    const auto editBuffer = imageOf (host->getChunk (programChunk));
    host->dispatch (effSetProgram, 0, 5);
    EXPECT_EQ (host->dispatch (effGetProgram), 5);
    EXPECT_EQ (host->dispatchString (effGetProgramName), names[5]);
    EXPECT_EQ (host->getChunk (bankChunk).back(), 5);

    host->dispatch (effSetProgram, 0, 7);
    EXPECT_EQ (host->dispatch (effGetProgram), 7);
    EXPECT_EQ (imageOf (host->getChunk (programChunk)), slotOf (bank, 7));
    EXPECT_NE (slotOf (bank, 7), editBuffer);

    host->dispatch (effSetProgram, 0, 2);
    EXPECT_EQ (imageOf (host->getChunk (programChunk)), slotOf (bank, 2));

    // Renaming the current program.
    char name[] = "Renamed Program";
    host->dispatch (effSetProgramName, 0, 0, name);
    EXPECT_EQ (host->dispatchString (effGetProgramNameIndexed, 2), "Renamed Program");
    EXPECT_EQ (nameIn (imageOf (host->getChunk (programChunk))), "Renamed Program");
}

// The musician picks program 5 in the host's list of a new instance: the
// first selection only makes it current (a project being restored keeps the
// sound its chunk brought), so the second loads it; once loaded, choosing it
// again keeps the edits made to it. A project saved with that sound keeps
// it however often the host selects the program the project names.
TEST_P (RawHostState, AProgramChosenTwiceLoadsWhileARestoredProjectKeepsItsSound)
{
    constexpr int program = 5;
    constexpr int osc1LevelHost = 9; // id 23, 0-127
    constexpr size_t osc1Level = 23;
    auto fresh = load();
    ASSERT_NE (fresh, nullptr);
    const auto bank = fresh->getChunk (bankChunk);
    const auto startUp = imageOf (fresh->getChunk (programChunk));
    ASSERT_NE (slotOf (bank, program), startUp);

    fresh->dispatch (effSetProgram, 0, program);
    EXPECT_TRUE (sameBytes (imageOf (fresh->getChunk (programChunk)), startUp)) << "the first selection";
    fresh->dispatch (effSetProgram, 0, program);
    EXPECT_TRUE (sameBytes (imageOf (fresh->getChunk (programChunk)), slotOf (bank, program))) << "the second";

    const int edit = (slotOf (bank, program)[osc1Level] + 40) % 128;
    auto* effect = fresh->get();
    effect->setParameter (effect, osc1LevelHost, (float)edit / 127.0f);
    const auto edited = imageOf (fresh->getChunk (programChunk));
    ASSERT_EQ (edited[osc1Level], edit);
    fresh->dispatch (effSetProgram, 0, program);
    EXPECT_TRUE (sameBytes (imageOf (fresh->getChunk (programChunk)), edited)) << "the edit stays";

    const auto project = fresh->getChunk (bankChunk);
    auto reopened = load();
    ASSERT_NE (reopened, nullptr);
    reopened->setChunk (bankChunk, project);
    for (int selection = 1; selection <= 3; ++selection)
    {
        reopened->dispatch (effSetProgram, 0, program);
        EXPECT_TRUE (sameBytes (imageOf (reopened->getChunk (programChunk)), edited)) << "selection " << selection;
    }
    EXPECT_EQ (reopened->dispatch (effGetProgram), program);
}

TEST_P (RawHostState, SetChunkRestoresAndShortChunksChangeNothing)
{
    auto host = load();
    ASSERT_NE (host, nullptr);
    std::mt19937 random (21);

    auto bank = randomBytes (random, bankChunkSize);
    host->setChunk (bankChunk, bank);
    EXPECT_TRUE (sameBytes (slotArea (host->getChunk (bankChunk)), slotArea (bank)));

    auto program = randomBytes (random, programChunkSize);
    host->setChunk (programChunk, program);
    EXPECT_TRUE (sameBytes (imageOf (host->getChunk (programChunk)), imageOf (program)));

    const auto bankBefore = host->getChunk (bankChunk);
    const auto programBefore = host->getChunk (programChunk);
    for (size_t size : {size_t (1), size_t (24), size_t (4124), bankChunkSize - imageSize - 2})
        host->setChunk (bankChunk, randomBytes (random, size));
    for (size_t size : {size_t (1), size_t (28), programChunkSize - 1})
        host->setChunk (programChunk, randomBytes (random, size));
    EXPECT_TRUE (sameBytes (host->getChunk (bankChunk), bankBefore));
    EXPECT_TRUE (sameBytes (host->getChunk (programChunk), programBefore));
}

// Save, open a new instance, load, save: the same bytes.
TEST_P (RawHostState, ChunksSurviveANewInstance)
{
    auto first = load();
    ASSERT_NE (first, nullptr);
    const auto bank = first->getChunk (bankChunk);
    const auto program = first->getChunk (programChunk);

    auto second = load();
    ASSERT_NE (second, nullptr);
    second->setChunk (bankChunk, bank);
    EXPECT_TRUE (sameBytes (second->getChunk (bankChunk), bank));

    auto third = load();
    ASSERT_NE (third, nullptr);
    third->setChunk (programChunk, program);
    EXPECT_TRUE (sameBytes (third->getChunk (programChunk), program));
}

// Random banks (every byte of every program random, the bytes no parameter
// uses included) and random programs survive a project's save and reload.
TEST_P (RawHostState, HundredRandomProgramSetsSurvive)
{
    auto saving = load();
    auto reopened = load();
    ASSERT_NE (saving, nullptr);
    ASSERT_NE (reopened, nullptr);
    std::mt19937 random (22);

    int selected = 0; // the current index before each round's restore
    for (int round = 0; round < 100; ++round)
    {
        SCOPED_TRACE (round);
        const auto set = randomBytes (random, bankChunkSize);
        const auto current = (int)(random() % 128);

        saving->setChunk (bankChunk, set);
        saving->dispatch (effSetProgram, 0, current);
        const auto saved = saving->getChunk (bankChunk);
        ASSERT_TRUE (sameBytes (slotArea (saved), slotArea (set)));
        // The restored sound stays while the host selects the program that
        // is current after the restore (the chunk's, or the one before when
        // the chunk names none of the 128), or makes its first selection;
        // another index loads.
        const int restoredIndex = set.back() < 128 ? set.back() : selected;
        selected = current;
        const bool keepsSound = round == 0 || restoredIndex == current;
        const auto expectedSound =
            keepsSound ? Bytes (set.begin() + currentArea, set.end() - 1) : slotOf (set, (size_t)current);
        ASSERT_TRUE (sameBytes (Bytes (saved.begin() + currentArea, saved.end() - 1), expectedSound));
        ASSERT_EQ (saved.back(), current);

        reopened->setChunk (bankChunk, saved);
        reopened->dispatch (effSetProgram, 0, current);
        ASSERT_TRUE (sameBytes (reopened->getChunk (bankChunk), saved));

        const auto program = randomBytes (random, programChunkSize);
        saving->setChunk (programChunk, program);
        const auto savedProgram = saving->getChunk (programChunk);
        ASSERT_TRUE (sameBytes (imageOf (savedProgram), imageOf (program)));
        reopened->setChunk (programChunk, savedProgram);
        ASSERT_TRUE (sameBytes (reopened->getChunk (programChunk), savedProgram));
    }
}

INSTANTIATE_TEST_SUITE_P (Deliverables, RawHostState, ::testing::Values ("VorlixInstrument", "VorlixControl"),
                          [] (const auto& info) { return std::string (info.param); });
} // namespace vorlix::test
