// Where our files live, and how they are written.
#include "core/SettingsFile.h"
#include "core/SettingsFolder.h"
#include "support/TestHome.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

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
    } restore { testHomePath };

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
        { testHomePath.toRawUTF8(), vorlix::test::testHome() },
        { a.getFullPathName().toRawUTF8(), a },
        { a.getFullPathName().toRawUTF8(), a },
        { b.getFullPathName().toRawUTF8(), b },
        { a.getFullPathName().toRawUTF8(), a },
        { nullptr, accountHome },
        { testHomePath.toRawUTF8(), vorlix::test::testHome() },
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
}
