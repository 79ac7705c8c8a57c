// Where our files live, and how they are written.
#include "core/SettingsFile.h"
#include "core/SettingsFolder.h"
#include "support/TestHome.h"

#include <cstdlib>
#include <gtest/gtest.h>
#include <optional>
#include <pwd.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace settings_folder_tests
{
namespace
{
TEST (SettingsFolder, SiblingOfTheApplicationDataFolderUnderTheTestHome)
{
    const auto folder = SettingsFolder::location();
    EXPECT_EQ (folder.getFileName(), "DeraZedozire");
    EXPECT_EQ (folder.getParentDirectory(),
               juce::File::getSpecialLocation (juce::File::userApplicationDataDirectory).getParentDirectory());
    EXPECT_TRUE (folder.isAChildOf (vorlix::test::testHome()));
    EXPECT_TRUE (SettingsFolder::ensureExists().isDirectory());
}

TEST (SettingsFolder, AtomicWriteReplacesWholeOrNothing)
{
    const auto target = SettingsFolder::file ("atomic-test.dat");
    const std::string first (1000, 'a'), second (20, 'b');

    ASSERT_TRUE (SettingsFolder::writeFileAtomically (target, first.data(), first.size()));
    EXPECT_EQ (target.loadFileAsString().toStdString(), first);
    ASSERT_TRUE (SettingsFolder::writeFileAtomically (target, second.data(), second.size()));
    EXPECT_EQ (target.loadFileAsString().toStdString(), second);

    // A folder that cannot be written: the write fails and the file is untouched.
    const auto folder = target.getParentDirectory();
    ::chmod (folder.getFullPathName().toRawUTF8(), 0555);
    if (::geteuid() != 0) // root writes anyway
    {
        EXPECT_FALSE (SettingsFolder::writeFileAtomically (target, first.data(), first.size()));
        EXPECT_EQ (target.loadFileAsString().toStdString(), second);
    }
    ::chmod (folder.getFullPathName().toRawUTF8(), 0755);

    // No temporary files are left behind.
    EXPECT_EQ (folder.findChildFiles (juce::File::findFiles, false, "*").size(), 1);
}

// The folder is kept between uses, but only for the HOME it was found under:
// each change of HOME, back and forth and to none, moves every file.
TEST (SettingsFolder, FollowsAChangedHome)
{
    const auto testHomePath = vorlix::test::testHome().getFullPathName();
    struct RestoreHome
    {
        juce::String path;
        ~RestoreHome() { ::setenv ("HOME", path.toRawUTF8(), 1); }
    } restore{testHomePath};

    const auto a = vorlix::test::testHome().getChildFile ("home-a");
    const auto b = vorlix::test::testHome().getChildFile ("home-b");
    const auto* account = ::getpwuid (::getuid());
    ASSERT_NE (account, nullptr);
    const juce::File accountHome (account->pw_dir);

    struct Step
    {
        const char* home; // nullptr: HOME unset
        juce::File expected;
    };
    const Step steps[] = {
        {testHomePath.toRawUTF8(), vorlix::test::testHome()},
        {a.getFullPathName().toRawUTF8(), a},
        {a.getFullPathName().toRawUTF8(), a},
        {b.getFullPathName().toRawUTF8(), b},
        {a.getFullPathName().toRawUTF8(), a},
        {nullptr, accountHome},
        {testHomePath.toRawUTF8(), vorlix::test::testHome()},
    };
    for (const auto& step : steps)
    {
        if (step.home != nullptr)
            ::setenv ("HOME", step.home, 1);
        else
            ::unsetenv ("HOME");
        SCOPED_TRACE (step.home != nullptr ? step.home : "HOME unset");
        const auto folder = step.expected.getChildFile (SettingsFolder::folderName);
        EXPECT_EQ (SettingsFolder::location(), folder);
        EXPECT_EQ (SettingsFolder::file ("x.dat"), folder.getChildFile ("x.dat"));
        EXPECT_EQ (settingsFilePath(), folder.getChildFile (settingsFileName));
    }

    // A file saved after the change lands under the new HOME.
    ::setenv ("HOME", b.getFullPathName().toRawUTF8(), 1);
    const char text[] = "moved";
    ASSERT_TRUE (SettingsFolder::writeFileAtomically (SettingsFolder::file ("moved.dat"), text, sizeof (text)));
    EXPECT_TRUE (b.getChildFile (SettingsFolder::folderName).getChildFile ("moved.dat").existsAsFile());
}
} // namespace

namespace
{
// Sizes at and around the limit; and a file whose size fstat does not give:
// one under /proc is regular, says it holds 0 bytes and reads more, so the
// block grows while read (and past the limit, it is refused).
TEST (SettingsFolder, ReadWholeFileTakesWhatTheFileHoldsUpToTheLimit)
{
    const auto folder = SettingsFolder::ensureExists();
    const auto withBytes = [&] (const char* name, size_t size)
    {
        std::string text (size, '\0');
        for (size_t i = 0; i < size; ++i)
            text[i] = (char)('a' + i % 26);
        const auto f = folder.getChildFile (name);
        // (JUCE deletes the file it is asked to fill with no bytes.)
        EXPECT_TRUE (size == 0 ? f.create().wasOk() : f.replaceWithData (text.data(), text.size()));
        return std::make_pair (f, text);
    };
    const auto [empty, emptyText] = withBytes ("empty.dat", 0);
    const auto [small, smallText] = withBytes ("small.dat", 100);
    const auto [large, largeText] = withBytes ("large.dat", 70000);
    const juce::File proc ("/proc/self/maps");
    ASSERT_EQ (proc.getSize(), 0);

    struct Case
    {
        const char* name;
        juce::File file;
        juce::int64 maxSize;
        std::optional<std::string> expected; // none: refused
    };
    const Case cases[] = {
        {"empty", empty, 10, std::string()},
        {"small", small, 1000, smallText},
        {"small, at the limit", small, 100, smallText},
        {"small, one byte over", small, 99, std::nullopt},
        {"large", large, 1 << 20, largeText},
        {"large, at the limit", large, 70000, largeText},
        {"a folder", folder, 1 << 20, std::nullopt},
        {"missing", folder.getChildFile ("missing.dat"), 1 << 20, std::nullopt},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        const auto content = SettingsFolder::readWholeFile (c.file, c.maxSize);
        ASSERT_EQ (content.has_value(), c.expected.has_value());
        if (!content)
            continue;
        EXPECT_EQ (std::string (static_cast<const char*> (content->getData()), content->getSize()), *c.expected);
    }

    // Read to its end: the stack is mapped near the top.
    const auto grown = SettingsFolder::readWholeFile (proc, 1 << 20);
    ASSERT_TRUE (grown.has_value());
    const std::string maps (static_cast<const char*> (grown->getData()), grown->getSize());
    EXPECT_NE (maps.find ("[stack]"), std::string::npos);
    EXPECT_EQ (maps.back(), '\n');
    EXPECT_FALSE (SettingsFolder::readWholeFile (proc, 10).has_value());
}
} // namespace
} // namespace settings_folder_tests
