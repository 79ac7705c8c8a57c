// The default library shared by two instances (two hosts, or two plug-ins
// in one): each write keeps the other's records, adds, deletes, renames and
// CLEAR ALL alike, and an open library shows the other's records once it
// has written.
#include "LibraryWindowTestSupport.h"
#include "core/StoppedPeer.h"
#include "library/LibClass.h"
#include "support/ThreadWaits.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <functional>
#include <optional>

namespace default_library_sharing_tests
{
namespace
{
using namespace vorlix::test;

juce::MemoryBlock record (const juce::String& name, int tag)
{
    return namedRecord (tag, name, 1);
}

// The same record under another name, as RENAME leaves it.
juce::MemoryBlock renamed (const juce::MemoryBlock& r, const juce::String& name)
{
    auto copy = r;
    const auto codes = ProgramImage::encodeName (name);
    for (int i = 0; i < ProgramImage::nameLength; ++i)
        copy[(size_t)(ProgramImage::nameOffset + i)] = (char)codes[(size_t)i];
    return copy;
}

const juce::MemoryBlock warm = record ("Warm Pad", 1), bass = record ("Fat Bass", 2), bell = record ("Glass Bell", 3);

// An instance's library, as its list would build the file (no record: none).
struct Library
{
    std::vector<juce::MemoryBlock> records{warm, bass, bell};

    juce::MemoryBlock file() const
    {
        if (records.empty())
            return {};
        juce::MemoryBlock block;
        for (const auto& r : records)
            block.append (r.getData(), r.getSize());
        return libraryFileBytes (block);
    }

    void take (const juce::MemoryBlock& file)
    {
        records.clear();
        for (size_t at = (size_t)StsFile::markerLength; at + (size_t)StsFile::recordSize <= file.getSize();
             at += (size_t)StsFile::recordSize)
            records.emplace_back (static_cast<const char*> (file.getData()) + at, (size_t)StsFile::recordSize);
    }

    void remove (const juce::MemoryBlock& r) { records.erase (std::find (records.begin(), records.end(), r)); }

    void rename (const juce::MemoryBlock& r, const juce::String& name)
    {
        *std::find (records.begin(), records.end(), r) = renamed (r, name);
    }
};

// The names the default file holds, in its order.
juce::StringArray namesOnDisk()
{
    Library onDisk;
    onDisk.take (fileContent (defaultLibraryPath()));
    juce::StringArray names;
    for (const auto& r : onDisk.records)
        names.add (ProgramImage::readNameRecordRule (static_cast<const juce::uint8*> (r.getData()), (int)r.getSize())
                       .trimEnd());
    return names;
}

juce::Array<juce::File> backups()
{
    return defaultLibraryPath().getParentDirectory().findChildFiles (juce::File::findFiles, false,
                                                                     "default_Lib backup*");
}

// Both instances read the three records, each makes its change, then each
// writes, in one order and then the other: the file holds both changes.
TEST (DefaultLibrarySharing, EachWriteKeepsTheOtherInstancesChanges)
{
    using Change = std::function<void (Library&)>;
    const auto add = [] (const juce::MemoryBlock& r) { return Change ([r] (Library& l) { l.records.push_back (r); }); };
    const auto remove = [] (const juce::MemoryBlock& r) { return Change ([r] (Library& l) { l.remove (r); }); };
    const auto rename = [] (const juce::MemoryBlock& r, const juce::String& name)
    { return Change ([r, name] (Library& l) { l.rename (r, name); }); };
    const Change clear = [] (Library& l) { l.records.clear(); };
    const auto mine = record ("Mine", 10), theirs = record ("Theirs", 11);

    struct Case
    {
        const char* what;
        Change a, b;
        juce::StringArray expected; // in any order
    };
    const Case cases[] = {
        {"an add each", add (mine), add (theirs), {"Warm Pad", "Fat Bass", "Glass Bell", "Mine", "Theirs"}},
        {"the same record added by both", add (mine), add (mine), {"Warm Pad", "Fat Bass", "Glass Bell", "Mine"}},
        {"a delete and an add", remove (bass), add (theirs), {"Warm Pad", "Glass Bell", "Theirs"}},
        {"the same record deleted by both", remove (bass), remove (bass), {"Warm Pad", "Glass Bell"}},
        {"a delete each", remove (bass), remove (warm), {"Glass Bell"}},
        {"a rename and a delete", rename (warm, "Soft Pad"), remove (bell), {"Soft Pad", "Fat Bass"}},
        {"a rename each",
         rename (warm, "Soft Pad"),
         rename (bell, "Bright Bell"),
         {"Soft Pad", "Fat Bass", "Bright Bell"}},
        {"CLEAR ALL and an add", clear, add (theirs), {"Theirs"}},
        {"CLEAR ALL and a delete", clear, remove (warm), {}},
        {"CLEAR ALL by both", clear, clear, {}},
    };

    for (const auto& c : cases)
    {
        for (const bool aFirst : {true, false})
        {
            SCOPED_TRACE (juce::String (c.what) + (aFirst ? ", A writes first" : ", B writes first"));
            defaultLibraryPath().getParentDirectory().deleteRecursively();
            writeDefaultLibrary (Library().file());

            DefaultLibraryFile fileA, fileB;
            Library a, b;
            for (auto* f : {&fileA, &fileB})
            {
                ASSERT_TRUE (f->read().has_value());
                f->accepted (true, Library().file());
            }
            c.a (a);
            c.b (b);

            auto* first = aFirst ? &fileA : &fileB;
            auto* second = aFirst ? &fileB : &fileA;
            auto& firstLibrary = aFirst ? a : b;
            auto& secondLibrary = aFirst ? b : a;
            std::optional<juce::MemoryBlock> merged;
            EXPECT_NE (first->save (firstLibrary.file(), &merged), DefaultLibraryFile::Saved::failed);
            EXPECT_FALSE (merged.has_value()) << "the first write found only its own";
            const auto saved = second->save (secondLibrary.file(), &merged);
            EXPECT_TRUE (saved == DefaultLibraryFile::Saved::written || saved == DefaultLibraryFile::Saved::unchanged);

            auto names = namesOnDisk();
            names.sort (false);
            auto expected = c.expected;
            expected.sort (false);
            EXPECT_EQ (names, expected);
            EXPECT_TRUE (backups().isEmpty());

            // The second writer's library is now what the file holds.
            if (merged)
                secondLibrary.take (*merged);
            EXPECT_TRUE (sameBlock (secondLibrary.file(), fileContent (defaultLibraryPath())) ||
                         (secondLibrary.records.empty() &&
                          sameBlock (fileContent (defaultLibraryPath()), StsFile::emptyLibraryFile())));
        }
    }
}

// Where both changed one record, the change made later stays, whichever
// instance writes last: a later delete or rename wins over an earlier
// rename, a later rename over an earlier delete, and no record is doubled.
TEST (DefaultLibrarySharing, TheLaterChangeOfARecordStays)
{
    using Change = std::function<void (Library&)>;
    const auto remove = [] (const juce::MemoryBlock& r) { return Change ([r] (Library& l) { l.remove (r); }); };
    const auto rename = [] (const juce::MemoryBlock& r, const juce::String& name)
    { return Change ([r, name] (Library& l) { l.rename (r, name); }); };

    struct Case
    {
        const char* what;
        Change earlier, later;
        juce::StringArray expected; // in any order
    };
    const Case cases[] = {
        {"a rename, then a delete", rename (bass, "Sub Bass"), remove (bass), {"Warm Pad", "Glass Bell"}},
        {"a delete, then a rename", remove (bass), rename (bass, "Sub Bass"), {"Warm Pad", "Glass Bell", "Sub Bass"}},
        {"two renames", rename (bass, "Sub Bass"), rename (bass, "Low Bass"), {"Warm Pad", "Glass Bell", "Low Bass"}},
        {"the same rename by both",
         rename (bass, "Sub Bass"),
         rename (bass, "Sub Bass"),
         {"Warm Pad", "Glass Bell", "Sub Bass"}},
        {"two deletes", remove (bass), remove (bass), {"Warm Pad", "Glass Bell"}},
    };
    for (const auto& c : cases)
    {
        for (const bool earlierWritesFirst : {true, false})
        {
            SCOPED_TRACE (juce::String (c.what) +
                          (earlierWritesFirst ? ", the earlier written first" : ", the later written first"));
            defaultLibraryPath().getParentDirectory().deleteRecursively();
            writeDefaultLibrary (Library().file());
            DefaultLibraryFile fileA, fileB; // A changes first, B after
            for (auto* f : {&fileA, &fileB})
            {
                ASSERT_TRUE (f->read().has_value());
                f->accepted (true, Library().file());
            }
            Library a, b;
            c.earlier (a);
            const auto aMadeAt = SharedFile::timeNow();
            c.later (b);
            // Past the coarse clock of the files' times: B's change is
            // later than A's write, whenever that runs.
            const auto bMadeAt = SharedFile::timeNow() + 1000000000;
            const auto wait = SharedFile::waitFor (SharedFile::lockWaitMs);
            const auto saveA = [&] { return fileA.save (a.file(), nullptr, aMadeAt, wait, false); };
            const auto saveB = [&] { return fileB.save (b.file(), nullptr, bMadeAt, wait, false); };
            if (earlierWritesFirst)
            {
                EXPECT_FALSE (saveA() == DefaultLibraryFile::Saved::failed);
                EXPECT_FALSE (saveB() == DefaultLibraryFile::Saved::failed);
            }
            else
            {
                EXPECT_FALSE (saveB() == DefaultLibraryFile::Saved::failed);
                EXPECT_FALSE (saveA() == DefaultLibraryFile::Saved::failed);
            }
            auto names = namesOnDisk();
            names.sort (false);
            auto expected = c.expected;
            expected.sort (false);
            EXPECT_EQ (names, expected);
        }
    }
}

// With another host stopped while it holds the library's lock, showing
// the library tab again and closing it return without waiting for it; the
// change the close could not write is the next opening's, and then the
// file's.
TEST (DefaultLibrarySharing, AStoppedPeerKeepsTheLibraryTabFromWaiting)
{
    ASSERT_TRUE (ThreadWaits::available()) << "the kernel gives no run-queue time (/proc/thread-self/schedstat)";
    writeDefaultLibrary (Library().file());
    // What is counted is the time the message thread waited (off the cores
    // and not ready to run), not the wall time that a busy machine stretches
    // without end. A wait for the stopped peer's lock lasts lockWaitMs
    // (10 s); besides the close's own bounded wait for it (closeWaitMs) the
    // thread waits only for the writer's thread and the disk: moments, some
    // hundreds of ms on a loaded machine at the most. Half the lock's wait is
    // past any machine's load and short of the fault.
    constexpr double mostWaitedMs = SharedFile::lockWaitMs / 2.0;
    const auto waited = [] (const ThreadWaits& times, const char* what)
    {
        const auto t = times.since();
        std::printf ("%s: waited %.0f ms (%.0f ms in all)\n", what, t.waitedMs(), t.wallMs);
        return t.waitedMs();
    };
    {
        DefaultLibraryFile file;
        DefaultLibraryWriter writer (file);
        ASSERT_TRUE (file.read().has_value());
        file.accepted (true, Library().file());
        StoppedPeer peer;
        ASSERT_TRUE (peer.holds) << "the peer never took the locks";

        Library mine;
        mine.rename (warm, "Kept Pad");
        writer.submit (mine.file(), nullptr); // waits for the lock on its thread
        std::optional<ThreadWaits> times;
        times.emplace();
        EXPECT_FALSE (writer.takeNewRecords (mine.file()).has_value());
        EXPECT_LT (waited (*times, "the tab shown again"), mostWaitedMs) << "the tab shown again";

        times.emplace();
        EXPECT_EQ (writer.saveNow (mine.file()), DefaultLibraryFile::Saved::keptForLater);
        EXPECT_LT (waited (*times, "the tab's close"), mostWaitedMs) << "the tab's close";
        EXPECT_TRUE (namesOnDisk().contains ("Warm Pad"));
    }
    DefaultLibraryFile next;
    const auto read = next.read();
    ASSERT_TRUE (read.has_value());
    Library library;
    library.take (*read);
    EXPECT_TRUE (library.records.size() == 3 && library.records[0] == renamed (warm, "Kept Pad"));
    next.accepted (true, *read);
    EXPECT_NE (next.save (*read), DefaultLibraryFile::Saved::failed);
    EXPECT_EQ (namesOnDisk(), juce::StringArray ({"Kept Pad", "Fat Bass", "Glass Bell"}));
}

// A rename keeps the record where it stands.
TEST (DefaultLibrarySharing, ARenamedRecordKeepsItsPlace)
{
    writeDefaultLibrary (Library().file());
    DefaultLibraryFile fileA, fileB;
    for (auto* f : {&fileA, &fileB})
    {
        ASSERT_TRUE (f->read().has_value());
        f->accepted (true, Library().file());
    }
    Library a, b;
    b.records.push_back (record ("Theirs", 11));
    ASSERT_EQ (fileB.save (b.file()), DefaultLibraryFile::Saved::written);
    a.rename (bass, "Sub Bass");
    ASSERT_EQ (fileA.save (a.file()), DefaultLibraryFile::Saved::written);
    EXPECT_EQ (namesOnDisk(), juce::StringArray ({"Warm Pad", "Sub Bass", "Glass Bell", "Theirs"}));
}

// Two library windows open at once (two instances): each shows the other's
// records once its own change is written, and a window opened later shows
// all of them.
TEST (DefaultLibrarySharing, AnOpenLibraryShowsTheOtherInstancesRecordsAfterItsWrite)
{
    writeDefaultLibrary (Library().file());
    LibraryRig rigA, rigB;
    LibClass libA (&rigA.processor), libB (&rigB.processor);
    libA.loadDefaultLibrary();
    libB.loadDefaultLibrary();

    libA.list().addProgram ("Mine", record ("Mine", 10));
    ASSERT_TRUE (pumpUntil ([] { return namesOnDisk().contains ("Mine"); }, 5000));
    libB.list().addProgram ("Theirs", record ("Theirs", 11));
    ASSERT_TRUE (pumpUntil ([&] { return libB.list().recordCount() == 5; }, 5000));
    EXPECT_EQ (namesOnDisk(), juce::StringArray ({"Warm Pad", "Fat Bass", "Glass Bell", "Mine", "Theirs"}))
        << namesOnDisk().joinIntoString (", ");
    EXPECT_TRUE (sameBlock (libB.list().buildLibraryFile(), fileContent (defaultLibraryPath())));

    // A's next write brings B's record in.
    libA.list().removeRecord (0);
    libA.list().rebuildRows (0);
    ASSERT_TRUE (
        pumpUntil ([&] { return libA.list().recordCount() == 4 && !namesOnDisk().contains ("Warm Pad"); }, 5000));
    EXPECT_TRUE (sameBlock (libA.list().buildLibraryFile(), fileContent (defaultLibraryPath())));

    LibClass libC (&rigA.processor);
    libC.loadDefaultLibrary();
    EXPECT_EQ (libC.list().recordCount(), 4);
    EXPECT_TRUE (backups().isEmpty());
}

// A library window shown again (its DONE only hid it) shows what another
// instance wrote meanwhile, and keeps its own change not yet written.
TEST (DefaultLibrarySharing, ALibraryShownAgainShowsTheOtherInstancesRecords)
{
    writeDefaultLibrary (Library().file());
    LibraryRig rig;
    juce::Component window;
    window.setBounds (0, 0, 500, 600);
    LibClass lib (&rig.processor);
    window.addAndMakeVisible (lib);
    window.addToDesktop (0);
    window.setVisible (true);
    lib.loadDefaultLibrary();

    window.setVisible (false);
    DefaultLibraryFile other;
    ASSERT_TRUE (other.read().has_value());
    other.accepted (true, Library().file());
    Library theirs;
    theirs.records.push_back (record ("Theirs", 11));
    ASSERT_EQ (other.save (theirs.file()), DefaultLibraryFile::Saved::written);
    lib.list().removeRecord (0); // not yet on disk
    lib.list().rebuildRows (0);

    window.setVisible (true);
    EXPECT_EQ (lib.list().recordCount(), 3); // Fat Bass, Glass Bell, Theirs
    EXPECT_TRUE (lib.list().containsRecord (lib.list().libraryBlock, record ("Theirs", 11)));
    EXPECT_FALSE (lib.list().containsRecord (lib.list().libraryBlock, warm));
    ASSERT_TRUE (pumpUntil (
        [] {
            return namesOnDisk() == juce::StringArray ({"Fat Bass", "Glass Bell", "Theirs"});
        },
        5000));
}

// A default library that cannot be read is moved aside before each write
// over it; only the newest few backups stay.
TEST (DefaultLibrarySharing, OnlyTheNewestFewBackupsStay)
{
    constexpr int rounds = SharedFile::keptBackups + 3;
    for (int i = 0; i < rounds; ++i)
    {
        juce::MemoryBlock unreadable (100 + (size_t)i, true); // no head marker
        writeDefaultLibrary (unreadable);
        DefaultLibraryFile file;
        file.read();
        file.accepted (false, {});
        Library l;
        ASSERT_EQ (file.save (l.file()), DefaultLibraryFile::Saved::keptAside);
    }
    const auto kept = backups();
    ASSERT_EQ (kept.size(), SharedFile::keptBackups);
    for (const auto& b : kept)
        EXPECT_GE (b.getSize(), 100 + rounds - SharedFile::keptBackups) << b.getFileName();
}
} // namespace
} // namespace default_library_sharing_tests
