// Where our files live, and how they are written.
#include "core/SettingsFolder.h"
#include "support/TestHome.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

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
}
