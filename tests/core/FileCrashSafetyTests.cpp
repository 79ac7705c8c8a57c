// A save that fails part-way, or a process killed in the middle of one, never
// costs the user the previous settings or banks.
#include "core/BankDataFile.h"
#include "core/SettingsBlock.h"
#include "core/SettingsFile.h"
#include "core/SettingsFolder.h"

#include <chrono>
#include <csignal>
#include <gtest/gtest.h>
#include <random>
#include <string>
#include <sys/resource.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace file_crash_safety_tests
{
namespace
{
// Rounds of the kill test: each forks a child that saves until it is
// killed, then starts again from the files. The sanitizer builds run fewer
// (a start there takes several times as long); they look for other faults.
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
constexpr int killRounds = 50;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
constexpr int killRounds = 50;
#else
constexpr int killRounds = 200;
#endif
#else
constexpr int killRounds = 200;
#endif

struct Banks
{
    juce::OwnedArray<Bank_Program> holders;

    // Every bank's slot 3 named after label and bank, the rest factory content.
    explicit Banks (const juce::String& label)
    {
        BankDataFile::createBankHolders (holders);
        BankDataFile::loadAllBanks (holders, {});
        for (int b = 0; b < holders.size(); ++b)
            holders[b]->setProgramName (3, label + " " + juce::String (b));
    }
};

struct Start
{
    SettingsBlock settings;
    juce::OwnedArray<Bank_Program> holders;
    bool banksFromFile;

    Start()
    {
        syncSettingsFile (settings, 0);
        BankDataFile::createBankHolders (holders);
        banksFromFile = BankDataFile::loadAllBanks (holders, BankDataFile::loadBankDataFile());
    }
};

// The exit code of a child, or minus the signal that ended it.
int waitFor (pid_t pid)
{
    int status = 0;
    while (::waitpid (pid, &status, 0) < 0 && errno == EINTR)
    {
    }
    return WIFEXITED (status) ? WEXITSTATUS (status) : -WTERMSIG (status);
}

juce::Array<juce::File> leftovers()
{
    return SettingsFolder::location().findChildFiles (juce::File::findFiles, false, ".VIRE5_*");
}

TEST (FileCrashSafety, AWriteThatFailsPartWayKeepsThePreviousFiles)
{
    SettingsBlock settings;
    ASSERT_TRUE (syncSettingsFile (settings, 0));
    settings.setSettingsInt (SettingsBlock::editorWidth, 1111);
    ASSERT_TRUE (syncSettingsFile (settings, 1));
    Banks previous ("Previous");
    ASSERT_TRUE (BankDataFile::saveBankDataFile (previous.holders));
    const auto previousSettings = readFileToBlock (settingsFilePath());
    const auto previousBanks = readFileToBlock (bankDataFilePath());

    settings.setSettingsInt (SettingsBlock::editorWidth, 2222);
    Banks changed ("Changed");

    const auto pid = ::fork();
    ASSERT_GE (pid, 0);
    if (pid == 0)
    {
        // A file-size limit lets each write start and then fail part-way
        // (as a full disk would), also for root.
        constexpr rlim_t limit = 200;
        ::signal (SIGXFSZ, SIG_IGN);
        const rlimit fileSize{limit, limit};
        ::setrlimit (RLIMIT_FSIZE, &fileSize);
        const bool settingsSaved = syncSettingsFile (settings, 1);
        const bool banksSaved = BankDataFile::saveBankDataFile (changed.holders);
        ::_exit ((settingsSaved ? 1 : 0) | (banksSaved ? 2 : 0));
    }
    EXPECT_EQ (waitFor (pid), 0) << "both saves must report their failure";

    EXPECT_EQ (readFileToBlock (settingsFilePath()), previousSettings);
    EXPECT_EQ (readFileToBlock (bankDataFilePath()), previousBanks);
    EXPECT_TRUE (leftovers().isEmpty()) << leftovers()[0].getFullPathName();

    Start next;
    EXPECT_EQ (next.settings.getSettingsInt (SettingsBlock::editorWidth), 1111);
    ASSERT_TRUE (next.banksFromFile);
    for (int b = 0; b < 32; ++b)
        EXPECT_EQ (next.holders[b]->getProgramName (3), "Previous " + juce::String (b));
}

TEST (FileCrashSafety, ASaveKilledMidWriteLeavesAWholeFile)
{
    Banks previous ("Previous"), first ("First"), second ("Second");
    const juce::MemoryBlock banks[] = {BankDataFile::buildBankDataImage (previous.holders),
                                       BankDataFile::buildBankDataImage (first.holders),
                                       BankDataFile::buildBankDataImage (second.holders)};
    SettingsBlock settings[3];
    for (int i = 0; i < 3; ++i)
        settings[i].setSettingsInt (SettingsBlock::editorWidth, 1000 + i);

    ASSERT_TRUE (syncSettingsFile (settings[0], 1));
    ASSERT_TRUE (BankDataFile::saveBankDataFile (previous.holders));

    // One save of both files, as the teardown makes it: the kills land
    // anywhere within the first two of the child's saves.
    const auto saveStart = std::chrono::steady_clock::now();
    ASSERT_TRUE (syncSettingsFile (settings[0], 1) && BankDataFile::saveBankDataFile (previous.holders));
    const auto saveMicroseconds =
        (long)std::chrono::duration_cast<std::chrono::microseconds> (std::chrono::steady_clock::now() - saveStart)
            .count();
    constexpr int savesCovered = 2;
    std::uniform_int_distribution<long> killAfter (0, savesCovered * std::max (saveMicroseconds, 1000L));
    const auto seed = std::random_device{}();
    std::mt19937 random (seed);

    // The child saves both files over and over, alternating two contents,
    // until it is killed at a random point. The last few rounds kill as soon
    // as a temporary file shows, so that some kills land inside a write
    // however the timing of the random ones falls on this machine.
    constexpr int targetedRounds = 5;
    const auto killOnceAWriteRuns = []
    {
        constexpr auto pollPause = std::chrono::microseconds (20);
        const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds (10);
        while (leftovers().isEmpty() && std::chrono::steady_clock::now() < giveUp)
            std::this_thread::sleep_for (pollPause);
    };
    int killedInsideAWrite = 0;
    for (int round = 0; round < killRounds + targetedRounds; ++round)
    {
        SCOPED_TRACE ("round " + std::to_string (round) + " of seed " + std::to_string (seed));
        // The delay counts from the child's first save: on a busy machine
        // (or under a sanitizer) a child takes long to start, and a kill
        // before it writes would prove nothing.
        int running[2];
        ASSERT_EQ (::pipe (running), 0);
        const auto pid = ::fork();
        ASSERT_GE (pid, 0);
        if (pid == 0)
        {
            ::close (running[0]);
            const char started = 1;
            for (int i = 0;; ++i)
            {
                if (i == 0 && ::write (running[1], &started, 1) != 1)
                    ::_exit (1);
                syncSettingsFile (settings[1 + i % 2], 1);
                BankDataFile::saveBankDataFile (i % 2 == 0 ? first.holders : second.holders);
            }
        }
        ::close (running[1]);
        char started = 0;
        while (::read (running[0], &started, 1) < 0 && errno == EINTR)
        {
        }
        ::close (running[0]);
        if (round < killRounds)
            ::usleep ((useconds_t)killAfter (random));
        else
            killOnceAWriteRuns();
        ::kill (pid, SIGKILL);
        ASSERT_EQ (waitFor (pid), -SIGKILL);

        // A killed write leaves its temporary file behind, never a cut target.
        if (!leftovers().isEmpty())
            ++killedInsideAWrite;
        for (const auto& f : leftovers())
            f.deleteFile();

        const auto bankFile = readFileToBlock (bankDataFilePath());
        const auto whichBanks = std::find (std::begin (banks), std::end (banks), bankFile) - std::begin (banks);
        ASSERT_LT (whichBanks, 3) << "a bank-data file of " << bankFile.getSize() << " bytes";
        const auto settingsFile = readFileToBlock (settingsFilePath());
        const auto whichSettings = std::find_if (std::begin (settings), std::end (settings),
                                                 [&] (const auto& s) { return s.getBlock() == settingsFile; }) -
                                   std::begin (settings);
        ASSERT_LT (whichSettings, 3) << "a settings file of " << settingsFile.getSize() << " bytes";

        // The next start: the files of one save or another, never defaults.
        Start next;
        EXPECT_EQ (next.settings.getBlock(), settings[whichSettings].getBlock());
        ASSERT_TRUE (next.banksFromFile);
        const char* labels[] = {"Previous", "First", "Second"};
        EXPECT_EQ (next.holders[31]->getProgramName (3), labels[whichBanks] + juce::String (" 31"));
    }
    // Some kills must have landed inside a write, or the rounds proved little.
    EXPECT_GT (killedInsideAWrite, 0);
    RecordProperty ("killedInsideAWrite", killedInsideAWrite);
    RecordProperty ("saveMicroseconds", (int)saveMicroseconds);
}
} // namespace
} // namespace file_crash_safety_tests
