// The settings folder's files as the musician's work: two instances that
// share them keep each other's changes, a damaged file is kept aside and
// what of it is whole is loaded, and refusals and failed writes are said.
#include "DiskCallRecorder.h"
#include "FileReadCounter.h"
#include "ProcessorTestSupport.h"
#include "StoppedPeer.h"
#include "core/BankDataFile.h"
#include "core/ClosingNotices.h"
#include "core/PortSelection.h"
#include "core/ProgramPacking.h"
#include "core/SettingsFile.h"
#include "core/SettingsFolder.h"
#include "library/DefaultLibrary.h"
#include "library/LibraryTestSupport.h"
#include "support/ThreadWaits.h"

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <functional>
#include <grp.h>
#include <gtest/gtest.h>
#include <optional>
#include <sys/file.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace shared_files_tests
{
namespace
{

constexpr int bankSize = 16 * ProgramImage::size;

// A processor on a bus of its own without ports, as a second plug-in
// instance in the same host.
struct Instance
{
    Instance() : processor (std::make_unique<VorlixAudioProcessor> (PluginKind::instrument, bus.createBackend())) {}
    MidiCntrState& link() { return processor->synthLink; }

    void rename (int bank, int program, const juce::String& name)
    {
        const auto store = link().lockStore();
        store->bankHolders[bank]->setProgramName (program, name);
    }

    void setByte (int offset, int value)
    {
        const auto store = link().lockStore();
        store->settings.setSettingsByte (offset, (juce::uint8)value);
    }

    VirtualMidiBus bus;
    std::unique_ptr<VorlixAudioProcessor> processor;
};

juce::String programNameInFile (int bank, int program)
{
    juce::OwnedArray<Bank_Program> holders;
    BankDataFile::createBankHolders (holders);
    const auto image = BankDataFile::loadBankDataFile();
    EXPECT_TRUE (BankDataFile::isLoadable (image));
    BankDataFile::loadAllBanks (holders, image);
    return holders[bank]->getProgramName (program);
}

// Whether the bank-data file is sound and holds a program of that name
// there: for a file that may still be damaged.
bool programInFileIs (int bank, int program, const juce::String& name)
{
    const auto image = BankDataFile::loadBankDataFile();
    if (!BankDataFile::isLoadable (image))
        return false;
    juce::OwnedArray<Bank_Program> holders;
    BankDataFile::createBankHolders (holders);
    BankDataFile::loadAllBanks (holders, image);
    return holders[bank]->getProgramName (program) == name;
}

int settingsByteInFile (int offset)
{
    const auto file = readFileToBlock (settingsFilePath());
    return file.getSize() > (size_t)offset ? (int)(juce::uint8)file[offset] : -1;
}

void freshFolder()
{
    SettingsFolder::location().deleteRecursively();
}

juce::Array<juce::File> keptAside()
{
    return SettingsFolder::location().findChildFiles (juce::File::findFiles, false, "*.damaged*");
}

// A program of the given name, as a dump from the synthesizer or a paste
// brings it.
ByteArray namedProgram (const juce::String& name)
{
    ByteArray image (ProgramImage::defaultProgram(), ProgramImage::size);
    const auto codes = ProgramImage::encodeName (name);
    std::copy (codes.begin(), codes.end(), image.begin() + ProgramImage::nameOffset);
    return image;
}

// A program dump from the synthesizer into bank/program, through the
// link's input as the MIDI thread hands it over.
void receiveProgram (MidiCntrState& link, int bank, int program, const juce::String& name)
{
    const auto dump = ::packProgramDump (namedProgram (name), bank, program);
    link.input().dispatchSysex (juce::MemoryBlock (dump.begin(), (size_t)dump.size()));
}

int settingsIntInFile (int offset)
{
    const auto file = readFileToBlock (settingsFilePath());
    if (file.getSize() < (size_t)offset + 4)
        return -1;
    const auto* b = static_cast<const juce::uint8*> (file.getData()) + offset;
    return (int)(((juce::uint32)b[0] << 24) | ((juce::uint32)b[1] << 16) | ((juce::uint32)b[2] << 8) | b[3]);
}

// What the file holds once the writer has had its second (and some).
constexpr int onDiskWithinMs = vorlix::test::eventuallyMs;

bool onDiskSoon (const std::function<bool()>& holds)
{
    return vorlix::test::pumpUntil (holds, onDiskWithinMs);
}

// A link on a bus of its own, as a plug-in instance in the same host or in
// another process.
struct Link
{
    explicit Link (PluginKind kind = PluginKind::instrument)
    {
        bus.addInputDevice ("SIM In");
        bus.addOutputDevice ("SIM Out", {});
        link = std::make_unique<MidiCntrState> (kind, bus.createBackend());
    }

    void setInt (int offset, int value)
    {
        const auto store = link->lockStore();
        store->settings.setSettingsInt (offset, value);
    }

    VirtualMidiBus bus;
    std::unique_ptr<MidiCntrState> link;
};

// A close that found another instance writing past its short wait kept its
// change beside the file: where one did, a next start writes it in.
void takeInWhatACloseKept()
{
    const auto kept = settingsFilePath().getParentDirectory().getChildFile (SharedFile::unsavedFolderName);
    if (kept.getNumberOfChildFiles (juce::File::findFiles) == 0)
        return;
    Link next;
    EXPECT_TRUE (onDiskSoon ([&] { return kept.getNumberOfChildFiles (juce::File::findFiles) == 0; }))
        << "the next start left what a close kept";
}

// A bank of 6.5 minutes' receive in one instance, a rename in the other,
// settings changed in both: whichever closes last, all of it is on disk.
TEST (SharedFiles, TwoInstancesKeepEachOthersChanges)
{
    for (const bool firstClosesFirst : {true, false})
    {
        SCOPED_TRACE (firstClosesFirst ? "first closes first" : "second closes first");
        freshFolder();
        {
            Instance setUp; // the file exists before both start
        }
        auto first = std::make_unique<Instance>();
        auto second = std::make_unique<Instance>();

        for (int p = 0; p < 16; ++p)
            first->rename (4, p, "Received " + juce::String (p));
        first->setByte (SettingsBlock::keyOctave, 3);
        second->rename (20, 9, "Second's");
        second->setByte (SettingsBlock::playNotesWithKeys, 1);
        // The MIDI settings panel saves while both run.
        EXPECT_TRUE (second->link().syncSettingsFile (1));

        if (firstClosesFirst)
            std::swap (first, second);
        first.reset();
        second.reset();

        takeInWhatACloseKept();
        for (int p = 0; p < 16; ++p)
            EXPECT_EQ (programNameInFile (4, p), "Received " + juce::String (p));
        EXPECT_EQ (programNameInFile (20, 9), "Second's");
        EXPECT_EQ (settingsByteInFile (SettingsBlock::keyOctave), 3);
        EXPECT_EQ (settingsByteInFile (SettingsBlock::playNotesWithKeys), 1);
    }
}

// The user's 32 banks, the file cut short by a failed copy, or grown by one
// that wrote more than the file.
TEST (SharedFiles, ABankDataFileCutShortKeepsItsWholeBanks)
{
    struct Case
    {
        const char* name;
        size_t cut;
        int wholeBanks;
    };
    const Case cases[] = {
        {"its last bytes missing", 100, 31},
        {"half of it", BankDataFile::size / 2, 16},
        // Negative: so many bytes more. Its 32 banks are whole.
        {"4,096 bytes too long", (size_t)-4096, 32},
        {"twice as long", (size_t)-BankDataFile::size, 32},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        freshFolder();
        {
            Instance user;
            for (int b = 0; b < 32; ++b)
                user.rename (b, 0, "Mine " + juce::String (b));
        }
        auto original = readFileToBlock (bankDataFilePath());
        ASSERT_EQ (original.getSize(), (size_t)BankDataFile::size);
        original.setSize (original.getSize() - c.cut, true);
        ASSERT_TRUE (writeBlockToFile (bankDataFilePath(), original));

        {
            Instance next;
            const auto store = next.link().lockStore();
            for (int b = 0; b < 32; ++b)
            {
                if (b < c.wholeBanks)
                    EXPECT_EQ (store->bankHolders[b]->getProgramName (0), "Mine " + juce::String (b));
                else
                    EXPECT_EQ (store->bankHolders[b]->data,
                               ByteArray (FactoryBankImage::data() + FactoryBankImage::bankOffset (b % 16), bankSize));
            }
            const auto notices = next.link().takeNotices();
            ASSERT_EQ (notices.size(), 1);
            EXPECT_TRUE (notices[0].startsWith ("Bank data file damaged: " + juce::String (c.wholeBanks) +
                                                " of 32 banks loaded, kept as "))
                << notices[0];
        }

        // Kept aside byte for byte, once; the teardown wrote a loadable file.
        const auto kept = keptAside();
        ASSERT_EQ (kept.size(), 1);
        EXPECT_TRUE (readFileToBlock (kept[0]) == original);
        EXPECT_EQ (programNameInFile (0, 0), "Mine 0");
    }
}

TEST (SharedFiles, RefusedSettingsAndPortFilesAreKeptAsideAndSaid)
{
    struct Case
    {
        const char* name;
        juce::File file;
        juce::MemoryBlock content;
        const char* notice;
    };
    const Case cases[] = {
        {"settings file of 399 bytes", settingsFilePath(), juce::MemoryBlock (399, true),
         "Settings file damaged: kept as "},
        {"port file of two bytes", portSelectionFilePath(), juce::MemoryBlock ("ab", 2), "Port file damaged: kept as "},
        {"port file without its separators", portSelectionFilePath(), juce::MemoryBlock ("SIM In", 6),
         "Port file damaged: kept as "},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        freshFolder();
        {
            Instance setUp;
        }
        ASSERT_TRUE (writeBlockToFile (c.file, c.content));
        {
            Instance next;
            const auto notices = next.link().takeNotices();
            ASSERT_EQ (notices.size(), 1);
            EXPECT_TRUE (notices[0].startsWith (c.notice)) << notices[0];
        }
        const auto kept = keptAside();
        ASSERT_EQ (kept.size(), 1);
        EXPECT_TRUE (kept[0].getFileName().startsWith (c.file.getFileName()));
        EXPECT_TRUE (readFileToBlock (kept[0]) == c.content);
    }

    // A sound file keeps nothing aside and says nothing.
    {
        Instance again;
        EXPECT_TRUE (again.link().takeNotices().isEmpty());
    }
}

TEST (SharedFiles, RefusedChunksAndFailedWritesAreSaid)
{
    freshFolder();
    Instance instance;
    auto& p = *instance.processor;
    const juce::MemoryBlock shortChunk (100, true);
    p.setStateInformation (shortChunk.getData(), (int)shortChunk.getSize());
    EXPECT_EQ (instance.link().takeNotices(), juce::StringArray (StateChunk::refusedChunkNotice));
    p.setCurrentProgramStateInformation (shortChunk.getData(), (int)shortChunk.getSize());
    EXPECT_EQ (instance.link().takeNotices(), juce::StringArray (StateChunk::refusedChunkNotice));

    // A folder where the file belongs cannot be replaced.
    struct Write
    {
        juce::File path;
        std::function<bool()> save;
        const char* notice;
    };
    auto& link = instance.link();
    const Write writes[] = {
        {settingsFilePath(), [&] { return link.syncSettingsFile (1); }, MidiCntrState::settingsNotSavedNotice},
        {portSelectionFilePath(), [&] { return link.syncPortSelectionFile (1); }, MidiCntrState::portNotSavedNotice},
    };
    for (const auto& w : writes)
    {
        SCOPED_TRACE (w.path.getFileName());
        // The writer's start-up writes first, or one would put the file back
        // between the delete and the folder.
        ASSERT_TRUE (vorlix::test::pumpUntil ([&] { return !link.fileWritePending(); }, onDiskWithinMs));
        ASSERT_TRUE (w.path.deleteFile());
        ASSERT_TRUE (w.path.createDirectory());
        EXPECT_FALSE (w.save());
        EXPECT_EQ (link.takeNotices(), juce::StringArray (w.notice));
        w.path.deleteRecursively();
    }
}

// The port file's four texts.
juce::StringArray portFieldsInFile()
{
    const auto file = readFileToBlock (portSelectionFilePath());
    juce::StringArray fields;
    juce::String field;
    for (size_t i = 0; i < file.getSize(); ++i)
    {
        const auto byte = (juce::uint8)file[i];
        if (byte >= PortSelection::inputEnd && byte <= PortSelection::optionEnd)
        {
            fields.add (field);
            field.clear();
        }
        else
        {
            field += juce::String::charToString ((juce::juce_wchar)byte);
        }
    }
    return fields;
}

void writeSettingsWith (const std::function<void (SettingsBlock&)>& change)
{
    SettingsBlock settings;
    change (settings);
    ASSERT_TRUE (writeBlockToFile (settingsFilePath(), settings.getBlock()));
}

// Two instances, each with its change: the files keep both, merged by the
// finest unit of their format (a program, a settings field, a port);
// where both changed the same unit, the later change stays, whichever
// instance goes last. The links share one process here; the lock holds
// between them as between processes.
TEST (SharedFiles, TwoInstancesMergeAtTheFinestUnit)
{
    struct Case
    {
        const char* what;
        std::function<void()> prepare; // the files as both find them
        std::function<void (Link& a, Link& b)> change;
        bool aClosesLast;
        std::function<void()> check;
    };
    const auto nothing = [] {};
    const Case cases[] = {
        {"banks: the same bank, another program", nothing,
         [] (Link& a, Link& b)
         {
             receiveProgram (*a.link, 3, 7, "From A");
             receiveProgram (*b.link, 3, 8, "From B");
         },
         false,
         []
         {
             EXPECT_EQ (programNameInFile (3, 7), "From A");
             EXPECT_EQ (programNameInFile (3, 8), "From B");
         }},
        {"banks: the same program, changed later by the other", nothing,
         [] (Link& a, Link& b)
         {
             receiveProgram (*a.link, 3, 7, "Earlier");
             EXPECT_TRUE (onDiskSoon ([] { return programNameInFile (3, 7) == "Earlier"; }));
             receiveProgram (*b.link, 3, 7, "Later");
             EXPECT_TRUE (onDiskSoon ([] { return programNameInFile (3, 7) == "Later"; }));
         },
         true, [] { EXPECT_EQ (programNameInFile (3, 7), "Later"); }},
        {"settings: a field each", nothing,
         [] (Link& a, Link& b)
         {
             a.setInt (SettingsBlock::editorHeight, 600);
             b.setInt (SettingsBlock::keyboardY, 640);
         },
         false,
         []
         {
             EXPECT_EQ (settingsIntInFile (SettingsBlock::editorHeight), 600);
             EXPECT_EQ (settingsIntInFile (SettingsBlock::keyboardY), 640);
         }},
        {"settings: one field, each changing other bytes of it",
         [] { writeSettingsWith ([] (SettingsBlock& s) { s.setSettingsInt (SettingsBlock::editorWidth, 0x3e8); }); },
         [] (Link& a, Link& b)
         {
             a.setInt (SettingsBlock::editorWidth, 0x3ff);
             EXPECT_TRUE (onDiskSoon ([] { return settingsIntInFile (SettingsBlock::editorWidth) == 0x3ff; }));
             b.setInt (SettingsBlock::editorWidth, 0x4e8);
             EXPECT_TRUE (onDiskSoon ([] { return settingsIntInFile (SettingsBlock::editorWidth) == 0x4e8; }));
         },
         true, [] { EXPECT_EQ (settingsIntInFile (SettingsBlock::editorWidth), 0x4e8); }},
        {"settings: channel 1 set at start for 0 is no change",
         [] { writeSettingsWith ([] (SettingsBlock& s) { s.setSettingsByte (SettingsBlock::midiChannel, 0); }); },
         [] (Link& a, Link&)
         {
             a.link->chooseMidiChannel (5);
             EXPECT_TRUE (onDiskSoon ([] { return settingsByteInFile (SettingsBlock::midiChannel) == 5; }));
         },
         false, [] { EXPECT_EQ (settingsByteInFile (SettingsBlock::midiChannel), 5); }},
        {"settings: the timing block set up at start is no change", nothing,
         [] (Link& a, Link&)
         {
             a.link->timing().setTimingOffsets ({5, 6, 7, 8, 9, 10, 11});
             EXPECT_TRUE (onDiskSoon ([] { return settingsIntInFile (SettingsBlock::timingOffsets) == 5; }));
         },
         false,
         []
         {
             EXPECT_EQ (settingsIntInFile (SettingsBlock::timingMarker), TimingOffsets::timingMarkerValue);
             EXPECT_EQ (settingsIntInFile (SettingsBlock::timingOffsets + 20), 10);
             EXPECT_EQ (settingsIntInFile (SettingsBlock::latencyMode), 0);
             EXPECT_EQ (settingsIntInFile (SettingsBlock::seventhTimingOffset), 11);
         }},
        {"ports: an instance that only looked writes nothing", nothing,
         [] (Link& a, Link& b)
         {
             a.link->selectMidiOutput (1);
             a.link->syncPortSelectionFile (1); // its MIDI settings close
             b.link->syncPortSelectionFile (1); // the other's, nothing chosen
         },
         false, [] { EXPECT_EQ (portFieldsInFile()[1], "SIM Out"); }},
        {"ports: a port each", nothing,
         [] (Link& a, Link& b)
         {
             a.link->selectMidiOutput (1);
             b.link->selectMidiInput (1);
             b.link->syncPortSelectionFile (1);
             a.link->syncPortSelectionFile (1);
         },
         false,
         [] {
             EXPECT_EQ (portFieldsInFile(), juce::StringArray ({"SIM In", "SIM Out", "NONE", "0"}));
         }},
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        freshFolder();
        {
            Link setUp; // the files of an earlier session
        }
        c.prepare();
        auto a = std::make_unique<Link>();
        auto b = std::make_unique<Link>();
        c.change (*a, *b);
        if (c.aClosesLast)
            std::swap (a, b);
        a.reset();
        b.reset();
        takeInWhatACloseKept();
        c.check();
    }
}

//==============================================================================
// Instances in processes of their own: this test program again, running
// one of the DISABLED_ tests of SharedFilesChild with the parent's HOME.
// They talk through files in that HOME.
class ChildInstance
{
public:
    ChildInstance (const char* test, const juce::String& role)
    {
        ::setenv ("VORLIX_SHARED_CHILD_HOME", vorlix::test::testHome().getFullPathName().toRawUTF8(), 1);
        ::setenv ("VORLIX_SHARED_CHILD_ROLE", role.toRawUTF8(), 1);
        juce::StringArray command;
        command.add (juce::File::getSpecialLocation (juce::File::currentExecutableFile).getFullPathName());
        command.add ("--gtest_also_run_disabled_tests");
        command.add ("--gtest_filter=SharedFilesChild.DISABLED_Child" + juce::String (test));
        started = process.start (command, 0);
        ::unsetenv ("VORLIX_SHARED_CHILD_HOME");
        ::unsetenv ("VORLIX_SHARED_CHILD_ROLE");
    }

    juce::ChildProcess process;
    bool started = false;
};

juce::File signalFile (const juce::String& name)
{
    return vorlix::test::testHome().getChildFile (name);
}

// Waits for a file another process makes (a child's word that it got so far):
// a child's start or step takes a second or two, but a loaded machine can
// hold a new process off the cores far longer (see eventuallyMs).
constexpr int childStepMs = vorlix::test::eventuallyMs;
// A child waits for the parent's word longer than the parent waits for any
// of its own children's, so that the parent's wait gives up first and says so.
constexpr int parentWordMs = 3 * vorlix::test::eventuallyMs;

bool waitForFile (const juce::File& file, int timeoutMs = childStepMs)
{
    const auto giveUp = juce::Time::getMillisecondCounter() + (juce::uint32)timeoutMs;
    while (!file.existsAsFile() && juce::Time::getMillisecondCounter() < giveUp)
        juce::Thread::sleep (1);
    return file.existsAsFile();
}

// The child's side: its HOME is the parent's, its role the parent's word.
struct ChildSide
{
    ChildSide()
    {
        const auto* h = std::getenv ("VORLIX_SHARED_CHILD_HOME");
        const auto* r = std::getenv ("VORLIX_SHARED_CHILD_ROLE");
        if (h == nullptr || r == nullptr)
            return;
        home = juce::File (h);
        role = r;
        vorlix::test::testHome().deleteRecursively();
        ::setenv ("HOME", h, 1);
    }

    bool running() const { return home != juce::File(); }
    void say (const juce::String& word) const { home.getChildFile (word).create(); }

    juce::File home;
    juce::String role;
};

// Two child instances, A and B, each with its change (its role names it),
// told to close at the same moment; both have ended when this returns.
void closeTwoChildrenAtOnce (const juce::String& roleA, const juce::String& roleB)
{
    for (const auto* name : {"A ready", "B ready", "go"})
        signalFile (name).deleteFile();
    ChildInstance a ("ClosesAtTheWord", roleA);
    ChildInstance b ("ClosesAtTheWord", roleB);
    ASSERT_TRUE (a.started && b.started);
    ASSERT_TRUE (waitForFile (signalFile ("A ready"))) << "A did not start; running: " << a.process.isRunning();
    ASSERT_TRUE (waitForFile (signalFile ("B ready"))) << "B did not start; running: " << b.process.isRunning();
    signalFile ("go").create();
    for (auto* child : {&a, &b})
    {
        ASSERT_TRUE (child->process.waitForProcessToFinish (childStepMs));
        EXPECT_EQ (child->process.getExitCode(), 0u) << child->process.readAllProcessOutput();
    }
}

// A change reaches the disk by itself while the host runs, with no save or
// close: a host killed (SIGKILL) after that loses nothing of it. A program
// dump from the synthesizer into bank 3 slot 7, and a setting. The writer
// starts a first change's write at once (its second-apart rhythm is the
// writer's own tests'); how long the disk took is printed, not asserted, as
// a loaded machine can take longer than the second it takes here.
TEST (SharedFiles, AChangeIsOnDiskASecondAfterItWasMade)
{
    freshFolder();
    {
        Link setUp; // the files of an earlier session
    }
    ChildInstance child ("ChangesAndWaits", "killed");
    ASSERT_TRUE (child.started);
    ASSERT_TRUE (waitForFile (signalFile ("changed"))) << "the child never made its change";
    const auto changed = juce::Time::getMillisecondCounterHiRes();
    const auto onDisk = []
    { return programNameInFile (3, 7) == "Dumped Before" && settingsIntInFile (SettingsBlock::editorWidth) == 1234; };
    while (!onDisk() && juce::Time::getMillisecondCounterHiRes() - changed < (double)onDiskWithinMs)
        juce::Thread::sleep (5);
    std::printf ("the change was on disk %.0f ms after the child made it\n",
                 juce::Time::getMillisecondCounterHiRes() - changed);
    ASSERT_TRUE (child.process.isRunning()) << "the child ended before it could be killed";
    ASSERT_TRUE (child.process.kill());
    child.process.waitForProcessToFinish (10000);

    EXPECT_EQ (programNameInFile (3, 7), "Dumped Before");
    EXPECT_EQ (settingsIntInFile (SettingsBlock::editorWidth), 1234);
}

TEST (SharedFilesChild, DISABLED_ChildChangesAndWaits)
{
    const ChildSide side;
    if (!side.running())
        GTEST_SKIP();
    Link instance;
    receiveProgram (*instance.link, 3, 7, "Dumped Before");
    instance.setInt (SettingsBlock::editorWidth, 1234);
    side.say ("changed");
    vorlix::test::pumpMessages (parentWordMs); // killed here
}

// Two hosts (or a host running each plug-in in a process of its own)
// closing at the same moment, each just after a change of its own: both
// changes are on disk, round after round.
TEST (SharedFiles, TwoProcessesClosingAtOnceLoseNothing)
{
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
    constexpr int rounds = 4;
#else
    constexpr int rounds = 10;
#endif
    freshFolder();
    {
        Link setUp;
    }
    for (int round = 0; round < rounds; ++round)
    {
        SCOPED_TRACE ("round " + juce::String (round));
        ASSERT_NO_FATAL_FAILURE (closeTwoChildrenAtOnce ("A " + juce::String (round), "B " + juce::String (round)));
        // Written by the closes, or (where one close found the other
        // holding a file past its short wait) kept for the next start,
        // which then writes it.
        Link next;
        {
            const auto store = next.link->lockStore();
            EXPECT_EQ (store->bankHolders[3]->getProgramName (7), "A " + juce::String (round));
            EXPECT_EQ (store->bankHolders[4]->getProgramName (8), "B " + juce::String (round));
            EXPECT_EQ (store->settings.getSettingsInt (SettingsBlock::editorWidth), 1000 + round);
            EXPECT_EQ (store->settings.getSettingsInt (SettingsBlock::keyboardY), 500 + round);
        }
        EXPECT_TRUE (onDiskSoon (
            [&]
            {
                return programNameInFile (3, 7) == "A " + juce::String (round) &&
                       programNameInFile (4, 8) == "B " + juce::String (round) &&
                       settingsIntInFile (SettingsBlock::editorWidth) == 1000 + round &&
                       settingsIntInFile (SettingsBlock::keyboardY) == 500 + round;
            }));
    }
}

TEST (SharedFilesChild, DISABLED_ChildClosesAtTheWord)
{
    const ChildSide side;
    if (!side.running())
        GTEST_SKIP();
    const bool isA = side.role.startsWith ("A");
    const auto round = side.role.fromFirstOccurrenceOf (" ", false, false).getIntValue();
    // As another user than the one whose lock files are there: root drops
    // to nobody (root could open them for writing), keeping the way back.
    const bool otherUser = side.role.endsWith ("nobody") && ::geteuid() == 0;
    constexpr uid_t nobody = 65534;
    if (otherUser)
    {
        ASSERT_TRUE (::setresgid (nobody, nobody, 0) == 0 && ::setresuid (nobody, nobody, 0) == 0);
    }
    Link instance;
    side.say (isA ? "A ready" : "B ready");
    ASSERT_TRUE (waitForFile (side.home.getChildFile ("go"), parentWordMs));
    receiveProgram (*instance.link, isA ? 3 : 4, isA ? 7 : 8, side.role);
    instance.setInt (isA ? SettingsBlock::editorWidth : SettingsBlock::keyboardY, (isA ? 1000 : 500) + round);
    instance.link.reset();
    if (otherUser)
    {
        ASSERT_TRUE (::setresuid (0, 0, 0) == 0 && ::setresgid (0, 0, 0) == 0);
    }
}

//==============================================================================
// Where no copy of a damaged file can be made, the file is not written over
// and that is said, while the instance runs and after it closed; once a
// copy can be made, it is, and the file is written.
TEST (SharedFiles, ADamagedFileThatCannotBeKeptAsideIsNotWrittenOver)
{
    freshFolder();
    {
        Link user;
        receiveProgram (*user.link, 0, 0, "Mine");
    }
    auto damaged = readFileToBlock (bankDataFilePath());
    damaged.setSize ((size_t)BankDataFile::size * 3 / 2, true); // too long: 32 whole banks
    ASSERT_TRUE (writeBlockToFile (bankDataFilePath(), damaged));

    {
        // Room for a bank-data file, not for a copy of this one.
        vorlix::test::FileSizeLimit limit ((rlim_t)BankDataFile::size + 4096);
        Link next;
        const auto atStart = next.link->takeNotices();
        ASSERT_EQ (atStart.size(), 1);
        EXPECT_EQ (atStart[0], "Bank data file damaged: 32 of 32 banks loaded, could not be kept");
        receiveProgram (*next.link, 5, 1, "Changed");
        juce::StringArray said;
        EXPECT_TRUE (vorlix::test::pumpUntil (
            [&]
            {
                said.addArray (next.link->takeNotices());
                return said.contains (MidiCntrState::banksDamagedNotKeptNotice);
            },
            onDiskWithinMs));
        EXPECT_TRUE (readFileToBlock (bankDataFilePath()) == damaged);
        next.link.reset();
        EXPECT_TRUE (readFileToBlock (bankDataFilePath()) == damaged);
        EXPECT_TRUE (keptAside().isEmpty());
    }

    {
        Link after;
        const auto notices = after.link->takeNotices();
        EXPECT_TRUE (notices.contains (MidiCntrState::banksDamagedNotKeptNotice)) << notices.joinIntoString ("; ");
        EXPECT_TRUE (notices.contains ("Bank data file damaged: 32 of 32 banks loaded, kept as VIRE5_data.dat.damaged"))
            << notices.joinIntoString ("; ");
    }
    const auto kept = keptAside();
    ASSERT_EQ (kept.size(), 1);
    EXPECT_TRUE (readFileToBlock (kept[0]) == damaged);
    EXPECT_EQ (programNameInFile (0, 0), "Mine");
}

// A file that is there but whose bytes cannot be read (a disk's bad block,
// its mode, the process out of descriptors) may hold anyone's work: an
// instance that opens and closes meanwhile never writes over it, and the
// bank-data file's reader says at once that the banks shown are not the
// user's.
TEST (SharedFiles, AFileThatCannotBeReadIsNeverWrittenOver)
{
    struct Case
    {
        const char* name;
        juce::File path;
        bool saysAtStart;
    };
    for (const auto& c : {Case{"bank data", bankDataFilePath(), true}, Case{"settings", settingsFilePath(), false}})
    {
        SCOPED_TRACE (c.name);
        freshFolder();
        {
            Link user;
            receiveProgram (*user.link, 0, 0, "Mine");
            user.setInt (SettingsBlock::editorWidth, 1111);
        }
        const auto before = readFileToBlock (c.path);
        ASSERT_GT (before.getSize(), 0u);
        {
            vorlix::test::FileReadFailure failing (c.path);
            Link instance;
            const auto atStart = instance.link->takeNotices();
            EXPECT_EQ (atStart.contains (MidiCntrState::banksUnreadableNotice), c.saysAtStart)
                << atStart.joinIntoString ("; ");
            instance.link.reset(); // its close, which writes on this thread
        }
        EXPECT_TRUE (readFileToBlock (c.path) == before);
        EXPECT_EQ (programNameInFile (0, 0), "Mine");
        EXPECT_EQ (settingsIntInFile (SettingsBlock::editorWidth), 1111);
    }
}

// A write that fails is said at once while the instance runs, and at the
// next opening when it fails as the instance closes.
TEST (SharedFiles, AFailedWriteIsSaidNowAndAtTheNextOpening)
{
    freshFolder();
    {
        Link setUp;
    }
    {
        Link instance;
        instance.link->takeNotices();
        vorlix::test::FileSizeLimit full;
        receiveProgram (*instance.link, 2, 2, "Unsaved");
        instance.setInt (SettingsBlock::editorWidth, 1111);
        juce::StringArray said;
        EXPECT_TRUE (vorlix::test::pumpUntil (
            [&]
            {
                said.addArray (instance.link->takeNotices());
                return said.contains (MidiCntrState::banksNotSavedNotice) &&
                       said.contains (MidiCntrState::settingsNotSavedNotice);
            },
            onDiskWithinMs))
            << said.joinIntoString ("; ");
        instance.link.reset(); // fails again
    }
    Link next;
    const auto notices = next.link->takeNotices();
    EXPECT_TRUE (notices.contains (MidiCntrState::banksNotSavedNotice)) << notices.joinIntoString ("; ");
    EXPECT_TRUE (notices.contains (MidiCntrState::settingsNotSavedNotice)) << notices.joinIntoString ("; ");
}

// Each start with a damaged settings file keeps a copy; only the newest few
// stay.
TEST (SharedFiles, OnlyTheNewestFewDamagedCopiesAreKept)
{
    freshFolder();
    constexpr int starts = SharedFile::keptBackups + 3;
    for (int i = 0; i < starts; ++i)
    {
        ASSERT_TRUE (writeBlockToFile (settingsFilePath(),
                                       juce::MemoryBlock ((size_t)SettingsBlock::size - 1 - (size_t)i, true)));
        Link start;
    }
    const auto kept = keptAside();
    ASSERT_EQ (kept.size(), SharedFile::keptBackups);
    // The file of start i was i bytes shorter.
    for (const auto& copy : kept)
        EXPECT_LE (copy.getSize(), SettingsBlock::size - 1 - (starts - SharedFile::keptBackups)) << copy.getFileName();
}

//==============================================================================
// No thread of the host waits on another process: with a host stopped
// while it holds every file's lock, a first start, the MIDI settings'
// saves and a close each return without waiting for it, and what the close
// could not write is the next start's, and then the files'.
TEST (SharedFiles, AStoppedPeerKeepsNoThreadOfTheHostWaiting)
{
    using vorlix::test::ThreadWaits;
    ASSERT_TRUE (ThreadWaits::available()) << "the kernel gives no run-queue time (/proc/thread-self/schedstat)";
    freshFolder();
    vorlix::test::StoppedPeer peer;
    ASSERT_TRUE (peer.holds) << "the peer never took the locks";
    // What is counted is the time the host's thread waited (off the cores
    // and not ready to run), not the wall time that a busy machine stretches
    // without end. A wait for the stopped peer's lock lasts lockWaitMs
    // (10 s; the fault this catches waited 10 to 20 s), directly or through
    // another thread that waits for it. Besides the close's own bounded wait
    // for the lock (closeWaitMs for all its files) the thread waits only
    // for its own threads to end and for the disk: moments, which a loaded
    // machine makes some hundreds of ms at the most. Half the lock's wait is
    // past any machine's load and short of the fault.
    constexpr double mostWaitedMs = SharedFile::lockWaitMs / 2.0;
    const auto waited = [] (const ThreadWaits& times, const char* what)
    {
        const auto t = times.since();
        std::printf ("%s: waited %.0f ms (%.0f ms in all)\n", what, t.waitedMs(), t.wallMs);
        return t.waitedMs();
    };

    std::optional<ThreadWaits> times;
    times.emplace();
    auto first = std::make_unique<Link>();
    EXPECT_LT (waited (*times, "a first start"), mostWaitedMs) << "a first start";

    first->setInt (SettingsBlock::editorWidth, 1234);
    times.emplace();
    first->link->askSettingsWrite(); // a toggle of the MIDI settings, and OK
    first->link->selectMidiOutput (1);
    EXPECT_LT (waited (*times, "the MIDI settings' saves"), mostWaitedMs) << "the MIDI settings' saves";
    receiveProgram (*first->link, 31, 15, "Kept For Later");

    times.emplace();
    first.reset();
    EXPECT_LT (waited (*times, "a close"), mostWaitedMs) << "a close";
    EXPECT_FALSE (bankDataFilePath().exists()) << "nothing written past the lock";

    peer.release();
    Link next;
    {
        const auto store = next.link->lockStore();
        EXPECT_EQ (store->bankHolders[31]->getProgramName (15), "Kept For Later");
        EXPECT_EQ (store->settings.getSettingsInt (SettingsBlock::editorWidth), 1234);
    }
    EXPECT_EQ (next.link->portNames()[1], "SIM Out");
    EXPECT_TRUE (onDiskSoon (
        []
        {
            return bankDataFilePath().existsAsFile() && programNameInFile (31, 15) == "Kept For Later" &&
                   settingsIntInFile (SettingsBlock::editorWidth) == 1234 && portFieldsInFile()[1] == "SIM Out";
        }));
    EXPECT_TRUE (onDiskSoon (
        []
        {
            const auto unsaved = SettingsFolder::location().getChildFile (SharedFile::unsavedFolderName);
            return unsaved.findChildFiles (juce::File::findFiles, false).isEmpty();
        }))
        << "what was kept is taken in once written";
}

TEST (SharedFilesChild, DISABLED_ChildHoldsTheLocks)
{
    const auto* home = std::getenv ("VORLIX_LOCK_HOLDER_HOME");
    if (home == nullptr)
        GTEST_SKIP();
    vorlix::test::testHome().deleteRecursively();
    ::setenv ("HOME", home, 1);
    const auto locks = SettingsFolder::location().getChildFile (SharedFile::lockFolderName);
    ASSERT_TRUE (SettingsFolder::makeFolder (locks));
    for (const auto* name : {settingsFileName, bankDataFileName, PortSelection::fileName, DefaultLibraryFile::fileName,
                             ClosingNotices::fileName})
    {
        const int fd = ::open (locks.getChildFile (name).getFullPathName().toRawUTF8(), O_RDWR | O_CREAT, 0666);
        ASSERT_GE (fd, 0);
        ASSERT_EQ (::flock (fd, LOCK_EX), 0); // held until the process ends
    }
    juce::File (home).getChildFile ("peer holds the locks").create();
    for (;;)
        ::pause(); // stopped, then killed, here
}

// A write that fails as the host closes is said when an editor next opens,
// in another process: the next start says it once, and it is gone after.
TEST (SharedFiles, AFailureAtCloseIsSaidByTheNextProcess)
{
    freshFolder();
    {
        Link setUp;
    }
    ChildInstance child ("FailsAsItCloses", "full");
    ASSERT_TRUE (child.started);
    ASSERT_TRUE (child.process.waitForProcessToFinish (childStepMs));
    EXPECT_EQ (child.process.getExitCode(), 0u) << child.process.readAllProcessOutput();

    {
        Link next;
        const auto notices = next.link->takeNotices();
        EXPECT_TRUE (notices.contains (MidiCntrState::banksNotSavedNotice)) << notices.joinIntoString ("; ");
        // Said: taken out of the folder's notices by the writer.
        EXPECT_TRUE (onDiskSoon (
            []
            {
                return !ClosingNotices::waiting (ClosingNotices::Reader::statusLine)
                            .contains (MidiCntrState::banksNotSavedNotice);
            }));
    }
    Link after;
    EXPECT_FALSE (after.link->takeNotices().contains (MidiCntrState::banksNotSavedNotice));
}

TEST (SharedFilesChild, DISABLED_ChildFailsAsItCloses)
{
    const ChildSide side;
    if (!side.running())
        GTEST_SKIP();
    Link instance;
    // Room for a line of notice, none for the banks.
    vorlix::test::FileSizeLimit full (300);
    receiveProgram (*instance.link, 6, 6, "Never Saved");
    instance.link.reset();
}

// A lock file that cannot be opened for writing (another user's: a host
// once run as root) still locks: two processes closing at once keep both
// their changes, round after round.
TEST (SharedFiles, ALockFileOfAnotherUserStillLocks)
{
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
    constexpr int rounds = 4;
#else
    constexpr int rounds = 10;
#endif
    freshFolder();
    {
        Link setUp; // its lock files are root's
    }
    // Run as root, the folder is the other user's (who says in the test's
    // HOME where it got); what root made in it is what a host run as root
    // left behind.
    const auto folder = SettingsFolder::location();
    if (::geteuid() == 0)
    {
        ASSERT_EQ (::chown (folder.getFullPathName().toRawUTF8(), 65534, 65534), 0);
    }
    ASSERT_EQ (::chmod (vorlix::test::testHome().getFullPathName().toRawUTF8(), 0777), 0);
    // As an older version left them: a folder others may enter, lock files
    // they may read.
    ASSERT_EQ (::chmod (folder.getChildFile (SharedFile::lockFolderName).getFullPathName().toRawUTF8(), 0755), 0);
    for (const auto& lock :
         folder.getChildFile (SharedFile::lockFolderName).findChildFiles (juce::File::findFiles, false))
        ASSERT_EQ (::chmod (lock.getFullPathName().toRawUTF8(), 0444), 0);
    for (int round = 0; round < rounds; ++round)
    {
        SCOPED_TRACE ("round " + juce::String (round));
        ASSERT_NO_FATAL_FAILURE (
            closeTwoChildrenAtOnce ("A " + juce::String (round) + " nobody", "B " + juce::String (round) + " nobody"));
        const auto lockFile = folder.getChildFile (SharedFile::lockFolderName).getChildFile (bankDataFileName);
        EXPECT_EQ (::access (lockFile.getFullPathName().toRawUTF8(), F_OK), 0);
        // Written by the closes, or (where one close found the other
        // holding the file past its short wait) kept for the next start,
        // which then writes it.
        const auto a7 = "A " + juce::String (round) + " nobody", b8 = "B " + juce::String (round) + " nobody";
        Link next;
        {
            const auto store = next.link->lockStore();
            EXPECT_EQ (store->bankHolders[3]->getProgramName (7), a7);
            EXPECT_EQ (store->bankHolders[4]->getProgramName (8), b8);
        }
        EXPECT_TRUE (onDiskSoon ([&] { return programNameInFile (3, 7) == a7 && programNameInFile (4, 8) == b8; }));
    }
}

// Temporary files that a write killed half-way left beside a file are
// removed at the next start, under the lock; nothing else is touched.
TEST (SharedFiles, TemporaryFilesLeftByAKilledWriteAreRemoved)
{
    freshFolder();
    {
        Link setUp;
    }
    const auto folder = SettingsFolder::location();
    const juce::StringArray stale{".VIRE5_data.dat.a1B2c3", ".VIRE5_plugst.dat.zzzzzz"};
    const juce::StringArray others{".VIRE5_data.dat.a1B2c3d", "VIRE5_data.dat.a1B2c3", ".VIRE5_data.dat.a1-2c3",
                                   ".other.dat.a1B2c3"};
    for (const auto& name : stale)
        ASSERT_TRUE (folder.getChildFile (name).replaceWithData (juce::MemoryBlock (4096, true).getData(), 4096));
    for (const auto& name : others)
        ASSERT_TRUE (folder.getChildFile (name).replaceWithText ("the musician's"));

    Link start;
    EXPECT_TRUE (onDiskSoon (
        [&]
        {
            for (const auto& name : stale)
                if (folder.getChildFile (name).exists())
                    return false;
            return true;
        }));
    for (const auto& name : others)
        EXPECT_TRUE (folder.getChildFile (name).existsAsFile()) << name;
}

// Where two instances changed the same unit, the change made later stays,
// whichever write runs last: the earlier change's write is held back here
// (its instance's store, which the write reads, is locked) until the later
// one is on disk.
TEST (SharedFiles, TheLaterChangeOfAUnitStays)
{
    struct Case
    {
        const char* what;
        std::function<void (Link&, const juce::String&)> change;
        std::function<bool (const juce::String&)> inFile;
    };
    const Case cases[] = {
        {"a program of the banks (the last of the last bank)",
         [] (Link& l, const juce::String& v) { receiveProgram (*l.link, 31, 15, v); },
         [] (const juce::String& v) { return programNameInFile (31, 15) == v; }},
        {"a field of the settings",
         [] (Link& l, const juce::String& v) { l.setInt (SettingsBlock::editorWidth, v.getIntValue()); },
         [] (const juce::String& v) { return settingsIntInFile (SettingsBlock::editorWidth) == v.getIntValue(); }},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        freshFolder();
        {
            Link setUp;
        }
        Link a, b;
        {
            const auto heldBack = a.link->lockStore();
            c.change (a, "1111");
            c.change (b, "2222");
            ASSERT_TRUE (onDiskSoon ([&] { return c.inFile ("2222"); }));
        }
        EXPECT_TRUE (vorlix::test::pumpUntil ([&] { return !a.link->fileWritePending(); }, onDiskWithinMs));
        EXPECT_TRUE (c.inFile ("2222")) << "the earlier change was written over the later";
    }

    // The port file's texts: two selections that mark their fields, the
    // later one written first.
    freshFolder();
    {
        Link setUp;
    }
    VirtualMidiBus bus;
    bus.addOutputDevice ("Earlier Out", {});
    bus.addOutputDevice ("Later Out", {});
    MIDI_PORTS_Control portsA (PluginKind::instrument, bus.createBackend());
    MIDI_PORTS_Control portsB (PluginKind::instrument, bus.createBackend());
    PortSelection a (portsA, nullptr), b (portsB, nullptr);
    ASSERT_TRUE (a.syncPortSelectionFile (0) && b.syncPortSelectionFile (0));
    a.portNames.set (1, "Earlier Out");
    a.markForWrite();
    b.portNames.set (1, "Later Out");
    b.markForWrite();
    ASSERT_FALSE (SharedFile::failure (b.writeMarked (SharedFile::waitFor (1000))));
    ASSERT_FALSE (SharedFile::failure (a.writeMarked (SharedFile::waitFor (1000))));
    EXPECT_EQ (portFieldsInFile()[1], "Later Out");
}

// A link at a file's path stays a link: the file it points to (in another
// folder: a synced folder, another disk) gets every change.
TEST (SharedFiles, ALinkedFileKeepsItsLink)
{
    for (const bool relative : {false, true})
    {
        SCOPED_TRACE (relative ? "a relative link" : "an absolute link");
        freshFolder();
        {
            Link setUp;
        }
        const auto elsewhere = vorlix::test::testHome().getChildFile ("synced");
        ASSERT_TRUE (elsewhere.createDirectory().wasOk());
        const auto target = elsewhere.getChildFile ("banks.dat");
        ASSERT_TRUE (bankDataFilePath().moveFileTo (target));
        const auto to = relative ? juce::String ("../synced/banks.dat") : target.getFullPathName();
        ASSERT_EQ (::symlink (to.toRawUTF8(), bankDataFilePath().getFullPathName().toRawUTF8()), 0);
        {
            Link user;
            receiveProgram (*user.link, 2, 3, "Through The Link");
        }
        EXPECT_TRUE (bankDataFilePath().isSymbolicLink());
        EXPECT_EQ (programNameInFile (2, 3), "Through The Link");
        juce::OwnedArray<Bank_Program> holders;
        BankDataFile::createBankHolders (holders);
        BankDataFile::loadAllBanks (holders, readFileToBlock (target));
        EXPECT_EQ (holders[2]->getProgramName (3), "Through The Link");
        EXPECT_TRUE (elsewhere.findChildFiles (juce::File::findFiles, false, ".*").isEmpty())
            << "no temporary file left";
        bankDataFilePath().deleteFile();
        elsewhere.deleteRecursively();
    }
}

// The bytes this process has written so far (all its threads).
juce::int64 bytesWrittenByThisProcess()
{
    const auto io = juce::File ("/proc/self/io").loadFileAsString();
    return io.fromFirstOccurrenceOf ("wchar:", false, false).trim().getLargeIntValue();
}

// A folder where the bank-data file belongs is said at the start; a change
// then fails and is said, without a temporary copy of the banks being
// written each time, and the folder stays as it is.
TEST (SharedFiles, AFolderWhereAFileBelongsIsSaidAndNotWrittenTo)
{
    freshFolder();
    {
        Link setUp;
    }
    ASSERT_TRUE (bankDataFilePath().deleteFile());
    ASSERT_TRUE (bankDataFilePath().getChildFile ("the musician's").create().wasOk());
    Link instance;
    const auto atStart = instance.link->takeNotices();
    EXPECT_TRUE (atStart.contains (MidiCntrState::notAFileNotice (bankDataFileName))) << atStart.joinIntoString ("; ");

    const auto before = bytesWrittenByThisProcess();
    receiveProgram (*instance.link, 1, 1, "Nowhere To Go");
    juce::StringArray said;
    EXPECT_TRUE (vorlix::test::pumpUntil (
        [&]
        {
            said.addArray (instance.link->takeNotices());
            return said.contains (MidiCntrState::banksNotSavedNotice);
        },
        onDiskWithinMs));
    EXPECT_LT (bytesWrittenByThisProcess() - before, (juce::int64)BankDataFile::size / 2)
        << "a copy of the banks was written";
    EXPECT_TRUE (bankDataFilePath().getChildFile ("the musician's").existsAsFile());
}

// A write that keeps failing is tried again later and later.
TEST (SharedFiles, AFailingWriteBacksOff)
{
    SharedFileWriter writer;
    std::mutex lock;
    std::vector<std::chrono::steady_clock::time_point> tries;
    int n = -1;
    n = writer.add (
        [&]
        {
            {
                const std::lock_guard<std::mutex> guard (lock);
                tries.push_back (std::chrono::steady_clock::now());
            }
            writer.failed (n);
        });
    writer.start();
    writer.changed (n);
    const auto count = [&]
    {
        const std::lock_guard<std::mutex> guard (lock);
        return tries.size();
    };
    ASSERT_TRUE (vorlix::test::pumpUntil ([&] { return count() >= 4; }, 20000));
    writer.stop();
    // A retry waits 1, 2, then 4 s from the start of the try before. A try
    // is seen as its write begins, which a busy machine may delay after
    // that start: by tens of ms, never by half a second, which is what the
    // gaps may fall short. A writer that does not back off tries a second
    // apart each time.
    const auto gap = [&] (size_t i) { return std::chrono::duration<double> (tries[i + 1] - tries[i]).count(); };
    constexpr double shortBy = 0.5;
    EXPECT_GE (gap (0), 1.0 - shortBy);
    EXPECT_GE (gap (1), 2.0 - shortBy);
    EXPECT_GE (gap (2), 4.0 - shortBy);
}

// A flush runs each write asked for at once, its second not waited out,
// and returns once it ended: one asked while the same file's write runs
// runs after it; a write that fails runs once and is asked again for later;
// a flush with nothing asked, before the start or after the stop returns
// at once. The same for a flush on the caller's thread, which also runs
// there what the writer's thread has not begun.
TEST (SharedFiles, AFlushRunsWhatIsAskedAtOnceAndWaitsForIt)
{
    struct Writes
    {
        std::mutex lock;
        std::condition_variable changed;
        int started = 0, ended = 0;
        bool fail = false, holdFirst = false, released = false;
        std::thread::id lastRanOn;
    };
    for (const bool here : {false, true})
        for (const auto* what : {"asked within the second", "asked while its write runs", "failing"})
        {
            SCOPED_TRACE (juce::String (what) + (here ? ", on the caller's thread" : ""));
            const juce::String c (what);
            SharedFileWriter writer;
            Writes w;
            w.fail = c == "failing";
            w.holdFirst = c == "asked while its write runs";
            const auto flush = [&] { here ? writer.flushHere() : writer.flush(); };
            int n = -1;
            n = writer.add (
                [&]
                {
                    std::unique_lock<std::mutex> guard (w.lock);
                    ++w.started;
                    w.changed.notify_all();
                    if (w.holdFirst && w.started == 1)
                        w.changed.wait (guard, [&] { return w.released; });
                    ++w.ended;
                    w.lastRanOn = std::this_thread::get_id();
                    if (w.fail)
                    {
                        guard.unlock();
                        writer.failed (n);
                    }
                });
            const auto ended = [&]
            {
                const std::lock_guard<std::mutex> guard (w.lock);
                return w.ended;
            };
            const auto lastRanHere = [&]
            {
                const std::lock_guard<std::mutex> guard (w.lock);
                return w.lastRanOn == std::this_thread::get_id();
            };
            flush(); // before the start: nothing runs it
            EXPECT_EQ (ended(), 0);
            writer.start();
            flush(); // nothing asked
            EXPECT_EQ (ended(), 0);

            writer.changed (n); // the first write runs at once anyway
            if (w.holdFirst)
            {
                {
                    std::unique_lock<std::mutex> guard (w.lock);
                    w.changed.wait (guard, [&] { return w.started == 1; });
                }
                writer.changed (n);
                // Let go before the flush looks or after: either way both writes
                // have ended when it returns.
                std::thread release (
                    [&]
                    {
                        const std::lock_guard<std::mutex> guard (w.lock);
                        w.released = true;
                        w.changed.notify_all();
                    });
                flush();
                release.join();
                EXPECT_EQ (ended(), 2) << "the write that ran and the one asked meanwhile";
                if (here)
                    EXPECT_TRUE (lastRanHere()) << "the one asked meanwhile, within the second of the first";
            }
            else
            {
                flush();
                // A failing write the thread ended before the flush looked is
                // asked again, and the flush runs that too.
                const auto first = ended();
                EXPECT_TRUE (first == 1 || (w.fail && first == 2)) << first;
                writer.changed (n); // within the second of the last
                flush();
                EXPECT_EQ (ended(), first + 1) << "not waited out";
                if (here)
                    EXPECT_TRUE (lastRanHere()) << "the thread would have waited out the second";
            }
            EXPECT_EQ (writer.busy(), w.fail) << "a failing write is asked again for later";
            writer.stop();
            const auto atStop = ended();
            flush(); // after the stop
            EXPECT_EQ (ended(), atStop);
        }
}

// A bank-data file of the right size whose markers are wrong (zero-filled
// by a crash) is damaged: kept aside, said, and the factory banks shown.
TEST (SharedFiles, AZeroFilledBankDataFileIsDamaged)
{
    freshFolder();
    {
        Link setUp;
    }
    const juce::MemoryBlock zeros ((size_t)BankDataFile::size, true);
    ASSERT_TRUE (writeBlockToFile (bankDataFilePath(), zeros));
    {
        Link next;
        const auto notices = next.link->takeNotices();
        ASSERT_EQ (notices.size(), 1);
        EXPECT_TRUE (notices[0].startsWith ("Bank data file damaged: 0 of 32 banks loaded, kept as ")) << notices[0];
        const auto store = next.link->lockStore();
        EXPECT_EQ (store->bankHolders[0]->data,
                   ByteArray (FactoryBankImage::data() + FactoryBankImage::bankOffset (0), bankSize));
    }
    const auto kept = keptAside();
    ASSERT_EQ (kept.size(), 1);
    EXPECT_TRUE (readFileToBlock (kept[0]) == zeros);
    EXPECT_TRUE (BankDataFile::isLoadable (readFileToBlock (bankDataFilePath()))) << "the close wrote a sound file";
}

// The temporary file reaches the disk before the rename, the rename after
// it (the folder synced), and a settings folder made anew is synced into
// its parent; the temporary file's descriptor is closed in any program
// the host starts.
TEST (SharedFiles, AWriteIsSyncedBeforeAndAfterItsRename)
{
    freshFolder();
    const auto folder = SettingsFolder::location();
    const auto target = folder.getChildFile ("sync check.dat");
    juce::StringArray calls;
    {
        vorlix::test::DiskCallRecorder recorder;
        ASSERT_TRUE (SettingsFolder::writeFileAtomically (target, "bytes", 5));
        calls = recorder.calls();
    }
    const auto trace = calls.joinIntoString ("\n");
    const auto at = [&] (const juce::String& call)
    {
        for (int i = 0; i < calls.size(); ++i)
            if (calls[i] == call || (call.endsWithChar ('*') && calls[i].startsWith (call.dropLastCharacters (1))))
                return i;
        return -1;
    };
    const auto made = at ("mkdir " + folder.getFullPathName());
    const auto parentSynced = at ("fsync " + folder.getParentDirectory().getFullPathName());
    const auto tempSynced = at ("fsync " + folder.getChildFile (".sync check.dat.").getFullPathName() + "*");
    const auto renamed = at ("rename " + folder.getChildFile (".sync check.dat.").getFullPathName() + "*");
    const auto folderSynced = at ("fsync " + folder.getFullPathName());
    EXPECT_GE (made, 0) << trace;
    EXPECT_GT (parentSynced, made) << trace;
    EXPECT_GE (tempSynced, 0) << trace;
    EXPECT_FALSE (calls[juce::jmax (0, tempSynced)].endsWith ("(inherited)")) << trace;
    EXPECT_GT (renamed, tempSynced) << trace;
    EXPECT_GT (folderSynced, renamed) << trace;
    EXPECT_EQ (target.loadFileAsString(), "bytes");
}

// Out of descriptors, a write cannot have its lock file: it fails and is
// said (never made without the lock), and lands once descriptors are
// there again.
TEST (SharedFiles, OutOfDescriptorsAWriteFailsThenLands)
{
    freshFolder();
    {
        Link setUp;
    }
    Link instance;
    instance.link->takeNotices();
    juce::StringArray said;
    {
        rlimit previous{};
        ASSERT_EQ (::getrlimit (RLIMIT_NOFILE, &previous), 0);
        const int lowestFree = ::dup (0);
        ASSERT_GE (lowestFree, 0);
        ::close (lowestFree);
        rlimit none = previous;
        none.rlim_cur = (rlim_t)lowestFree; // every number below it is taken
        ASSERT_EQ (::setrlimit (RLIMIT_NOFILE, &none), 0);
        receiveProgram (*instance.link, 9, 9, "After Shortage");
        const bool failed = vorlix::test::pumpUntil (
            [&]
            {
                said.addArray (instance.link->takeNotices());
                return said.contains (MidiCntrState::banksNotSavedNotice);
            },
            onDiskWithinMs);
        ::setrlimit (RLIMIT_NOFILE, &previous);
        EXPECT_TRUE (failed) << said.joinIntoString ("; ");
    }
    EXPECT_NE (programNameInFile (9, 9), "After Shortage");
    EXPECT_TRUE (onDiskSoon ([] { return programNameInFile (9, 9) == "After Shortage"; }));
}

//==============================================================================
// This process's clock set back by so many seconds while it lives, as a
// step of the system clock would set it.
struct ClockStepBack
{
    explicit ClockStepBack (juce::int64 seconds) { SharedFile::clockOffset = -seconds * 1000000000; }
    ~ClockStepBack() { SharedFile::clockOffset = 0; }
};

// A step back of the system clock between two instances' changes of one
// unit: the change made after the step is still the later one, while both
// run and after both closed.
TEST (SharedFiles, ALaterChangeStaysAfterTheClockStepsBack)
{
    struct Unit
    {
        const char* what;
        std::function<void (Link&, const juce::String&)> change;
        std::function<bool (const juce::String&)> inFile;
    };
    const Unit units[] = {
        {"a program", [] (Link& l, const juce::String& v) { receiveProgram (*l.link, 31, 15, v); },
         [] (const juce::String& v) { return programNameInFile (31, 15) == v; }},
        {"a settings field",
         [] (Link& l, const juce::String& v) { l.setInt (SettingsBlock::editorWidth, v.getIntValue()); },
         [] (const juce::String& v) { return settingsIntInFile (SettingsBlock::editorWidth) == v.getIntValue(); }},
    };
    for (const juce::int64 seconds : {5, 3600})
        for (const auto& u : units)
        {
            SCOPED_TRACE (juce::String (u.what) + ", the clock " + juce::String (seconds) + " s back");
            freshFolder();
            {
                Link setUp;
            }
            auto a = std::make_unique<Link>();
            auto b = std::make_unique<Link>();
            u.change (*a, "1111");
            ASSERT_TRUE (onDiskSoon ([&] { return u.inFile ("1111"); }));
            const ClockStepBack step (seconds);
            u.change (*b, "2222");
            EXPECT_TRUE (onDiskSoon ([&] { return u.inFile ("2222"); })) << "the later change was dropped";
            a.reset();
            b.reset();
            takeInWhatACloseKept();
            EXPECT_TRUE (u.inFile ("2222")) << "after both closed";
        }
}

TEST (SharedFilesChild, DISABLED_ChildChangesBehindTheClock)
{
    const ChildSide side;
    if (!side.running())
        GTEST_SKIP();
    const ClockStepBack behind (side.role.getLargeIntValue());
    Link instance;
    side.say ("ready");
    ASSERT_TRUE (waitForFile (side.home.getChildFile ("go"), parentWordMs));
    receiveProgram (*instance.link, 3, 7, "Later");
    ASSERT_TRUE (vorlix::test::pumpUntil ([&] { return !instance.link->fileWritePending(); }, onDiskWithinMs));
    side.say ("written");
    ASSERT_TRUE (waitForFile (side.home.getChildFile ("close"), parentWordMs));
}

// Two host processes change one program, the second in a process whose
// clock stands behind (5 s, an hour): its change, made after the first
// was on disk, stays while both run and after both closed.
TEST (SharedFiles, AProcessWhoseClockIsBehindKeepsItsLaterChange)
{
    for (const int behind : {5, 3600})
    {
        SCOPED_TRACE ("the second process " + juce::String (behind) + " s behind");
        freshFolder();
        {
            Link setUp;
        }
        for (const auto* name : {"ready", "go", "written", "close"})
            signalFile (name).deleteFile();
        Link first;
        ChildInstance second ("ChangesBehindTheClock", juce::String (behind));
        ASSERT_TRUE (second.started);
        ASSERT_TRUE (waitForFile (signalFile ("ready")));
        receiveProgram (*first.link, 3, 7, "Earlier");
        ASSERT_TRUE (onDiskSoon ([] { return programNameInFile (3, 7) == "Earlier"; }));
        signalFile ("go").create();
        ASSERT_TRUE (waitForFile (signalFile ("written")));
        EXPECT_EQ (programNameInFile (3, 7), "Later") << "while both run";

        // The first writes again, another program of the same bank.
        receiveProgram (*first.link, 3, 8, "Another");
        EXPECT_TRUE (onDiskSoon ([] { return programNameInFile (3, 8) == "Another"; }));
        EXPECT_EQ (programNameInFile (3, 7), "Later");

        signalFile ("close").create();
        ASSERT_TRUE (second.process.waitForProcessToFinish (childStepMs));
        EXPECT_EQ (second.process.getExitCode(), 0u) << second.process.readAllProcessOutput();
        first.link.reset();
        takeInWhatACloseKept();
        EXPECT_EQ (programNameInFile (3, 7), "Later") << "after both closed";
    }
}

//==============================================================================
juce::File unsavedFolder()
{
    return SettingsFolder::location().getChildFile (SharedFile::unsavedFolderName);
}

int keptChanges()
{
    return unsavedFolder().getNumberOfChildFiles (juce::File::findFiles);
}

// A change of one program kept beside the bank-data file as a close keeps
// it when another host holds the file, made now over the file as it is.
void keepProgramChange (int bank, int program, const juce::String& name)
{
    const auto base = readFileToBlock (bankDataFilePath());
    juce::OwnedArray<Bank_Program> holders;
    BankDataFile::createBankHolders (holders);
    ASSERT_TRUE (BankDataFile::loadAllBanks (holders, base));
    holders[bank]->setProgramName (program, name);
    const auto file = BankDataFile::makeSharedFile();
    const auto edits =
        BankDataFile::changedPrograms (BankDataFile::buildBankDataImage (holders), base, {}, file->stampNow());
    ASSERT_EQ (edits.size(), 1u);
    ASSERT_TRUE (file->keepUnsaved (SharedFile::editsToBytes (edits), edits[0].madeAt));
}

// The same for one field of the settings.
void keepSettingsChange (int offset, int value)
{
    const auto base = readFileToBlock (settingsFilePath());
    SettingsBlock settings;
    settings.takeLoadedData (base);
    settings.setSettingsInt (offset, value);
    const auto file = makeSharedSettingsFile();
    const auto madeAt = file->stampNow();
    const auto edits = SharedFile::editsBetween (base, settings.getBlock(), settingsFileUnits(),
                                                 [&] (const SharedFile::Unit&) { return madeAt; });
    ASSERT_EQ (edits.size(), 1u);
    ASSERT_TRUE (file->keepUnsaved (SharedFile::editsToBytes (edits), madeAt));
}

// A close that could not have the lock kept its change; the file was then
// damaged (cut short). The next start shows the change, puts it into the
// sound file it writes in place of the damaged one (copied aside first),
// and only then lets the kept change go.
TEST (SharedFiles, AKeptChangeReachesADamagedFileAtTheNextStart)
{
    struct Case
    {
        const char* what;
        std::function<void()> keep;
        juce::File file;
        size_t cutTo;
        std::function<bool (MidiCntrState&)> shown;
        std::function<bool()> inFile;
    };
    const Case cases[] = {
        {"a program of a bank the cut file holds whole", [] { keepProgramChange (3, 7, "Kept Whole"); },
         bankDataFilePath(), 1000000,
         [] (MidiCntrState& l) { return l.lockStore()->bankHolders[3]->getProgramName (7) == "Kept Whole"; },
         [] { return programInFileIs (3, 7, "Kept Whole"); }},
        {"a program of a bank cut off", [] { keepProgramChange (20, 9, "Kept Cut Off"); }, bankDataFilePath(), 1000000,
         [] (MidiCntrState& l) { return l.lockStore()->bankHolders[20]->getProgramName (9) == "Kept Cut Off"; },
         [] { return programInFileIs (20, 9, "Kept Cut Off"); }},
        {"a settings field", [] { keepSettingsChange (SettingsBlock::editorWidth, 1234); }, settingsFilePath(),
         (size_t)SettingsBlock::size - 1,
         [] (MidiCntrState& l) { return l.lockStore()->settings.getSettingsInt (SettingsBlock::editorWidth) == 1234; },
         [] { return settingsIntInFile (SettingsBlock::editorWidth) == 1234; }},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        freshFolder();
        {
            Link setUp;
        }
        ASSERT_NO_FATAL_FAILURE (c.keep());
        auto damaged = readFileToBlock (c.file);
        damaged.setSize (c.cutTo);
        ASSERT_TRUE (writeBlockToFile (c.file, damaged));
        {
            Link next;
            EXPECT_TRUE (c.shown (*next.link));
            EXPECT_TRUE (onDiskSoon ([&] { return c.inFile() && keptChanges() == 0; }))
                << "in the file: " << c.inFile() << ", kept changes left: " << keptChanges();
        }
        EXPECT_TRUE (c.inFile()) << "after the close";
        const auto copies = keptAside();
        ASSERT_EQ (copies.size(), 1);
        EXPECT_TRUE (readFileToBlock (copies[0]) == damaged);
    }
}

// Kept changes that do not fit the file's layout (a program past its end,
// bytes of the wrong length, a range across two programs, bytes that are
// no kept change) are refused: said, set aside under a name of their own,
// and the file keeps its size and every byte.
TEST (SharedFiles, AKeptChangeThatDoesNotFitIsSaidAndChangesNothing)
{
    const auto programAt = [] (int start, int length, size_t bytes)
    {
        SharedFile::Edit e;
        e.unit = {juce::Range<int>::withStartAndLength (start, length)};
        e.base = juce::MemoryBlock (bytes, true);
        e.mine = juce::MemoryBlock (bytes, true);
        e.mine.fillWith (0x55);
        e.madeAt = SharedFile::timeNow();
        return SharedFile::editsToBytes ({e});
    };
    constexpr int program5 = FactoryBankImage::markerLength + 5 * ProgramImage::size;
    struct Case
    {
        const char* what;
        juce::File file;
        juce::MemoryBlock kept;
    };
    const Case cases[] = {
        {"a program past the bank-data file's end", bankDataFilePath(),
         programAt (2101174 - ProgramImage::size, ProgramImage::size, ProgramImage::size)},
        {"a program's range with fewer bytes", bankDataFilePath(), programAt (program5, ProgramImage::size, 100)},
        {"a range across two programs", bankDataFilePath(),
         programAt (program5 + ProgramImage::size / 2, ProgramImage::size, ProgramImage::size)},
        {"bytes that are no kept change", bankDataFilePath(), juce::MemoryBlock ("not a change", 12)},
        {"a settings field past the file's end", settingsFilePath(), programAt (SettingsBlock::size - 2, 4, 4)},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        freshFolder();
        {
            Link setUp;
        }
        const auto before = readFileToBlock (c.file);
        ASSERT_TRUE (SharedFile (c.file, 1 << 24).keepUnsaved (c.kept, SharedFile::timeNow()));
        {
            Link next;
            juce::StringArray said;
            const auto refused = [&]
            {
                const auto found = unsavedFolder().findChildFiles (juce::File::findFiles, false,
                                                                   "*" + juce::String (SharedFile::refusedSuffix));
                return found.size() == 1 ? found[0] : juce::File();
            };
            EXPECT_TRUE (vorlix::test::pumpUntil (
                [&]
                {
                    said.addArray (next.link->takeNotices());
                    return refused() != juce::File() &&
                           said.contains (SharedFile::refusedNotice (c.file.getFileName(),
                                                                     juce::String (SharedFile::unsavedFolderName) +
                                                                         "/" + refused().getFileName()));
                },
                onDiskWithinMs))
                << said.joinIntoString ("; ");
            EXPECT_EQ (keptChanges(), 1) << "set aside, not removed";
            EXPECT_TRUE (readFileToBlock (refused()) == c.kept);
        }
        const auto after = readFileToBlock (c.file);
        EXPECT_EQ (after.getSize(), before.getSize());
        EXPECT_TRUE (after == before);
    }
}

// A kept change goes only once a write has put it into the file: a write
// that fails loses none of it, and the next one takes it in.
TEST (SharedFiles, AKeptChangeOutlivesAFailingWrite)
{
    freshFolder();
    {
        Link setUp;
    }
    ASSERT_NO_FATAL_FAILURE (keepProgramChange (6, 2, "Kept Through"));
    const auto file = BankDataFile::makeSharedFile();
    const auto mine = readFileToBlock (bankDataFilePath()); // this writer changed nothing of its own
    {
        vorlix::test::FileSizeLimit full (300);
        EXPECT_EQ (BankDataFile::saveChangedPrograms (*file, mine, {}, false, SharedFile::waitFor (1000)),
                   SharedFile::Result::failed);
    }
    EXPECT_EQ (keptChanges(), 1) << "lost with the write that failed";
    EXPECT_NE (programNameInFile (6, 2), "Kept Through");
    EXPECT_EQ (BankDataFile::saveChangedPrograms (*file, mine, {}, false, SharedFile::waitFor (1000)),
               SharedFile::Result::written);
    EXPECT_EQ (programNameInFile (6, 2), "Kept Through");
    EXPECT_EQ (keptChanges(), 0);
}

// An edit of this writer's made before a kept change of the same program,
// and written after it: the kept change is the later one and stays.
TEST (SharedFiles, AnEarlierEditDoesNotUndoALaterKeptChange)
{
    freshFolder();
    {
        Link setUp;
    }
    const auto base = readFileToBlock (bankDataFilePath());
    const auto file = BankDataFile::makeSharedFile();
    juce::OwnedArray<Bank_Program> holders;
    BankDataFile::createBankHolders (holders);
    ASSERT_TRUE (BankDataFile::loadAllBanks (holders, base));
    holders[2]->setProgramName (4, "Earlier Edit");
    const auto mine = BankDataFile::buildBankDataImage (holders);
    const auto edits = BankDataFile::changedPrograms (mine, base, {}, file->stampNow());
    ASSERT_NO_FATAL_FAILURE (keepProgramChange (2, 4, "Later Kept"));
    EXPECT_EQ (BankDataFile::saveChangedPrograms (*file, mine, edits, false, SharedFile::waitFor (1000)),
               SharedFile::Result::written);
    EXPECT_EQ (programNameInFile (2, 4), "Later Kept");
    EXPECT_EQ (keptChanges(), 0);
}

// The position of the first call at or after from that is call, or starts
// with it where it ends in '*'; -1 for none.
int callAt (const juce::StringArray& calls, const juce::String& call, int from = 0)
{
    for (int i = juce::jmax (0, from); i < calls.size(); ++i)
        if (calls[i] == call || (call.endsWithChar ('*') && calls[i].startsWith (call.dropLastCharacters (1))))
            return i;
    return -1;
}

// A damaged file's copy, and its name in the folder, are on the disk before
// the write renames the new file over the damaged one: a power cut between
// them leaves the damaged file's bytes somewhere.
TEST (SharedFiles, ADamagedFilesCopyIsOnDiskBeforeTheWriteReplacesIt)
{
    freshFolder();
    {
        Link setUp;
    }
    auto damaged = readFileToBlock (bankDataFilePath());
    damaged.setSize (1000000);
    ASSERT_TRUE (writeBlockToFile (bankDataFilePath(), damaged));
    juce::OwnedArray<Bank_Program> holders;
    BankDataFile::createBankHolders (holders);
    BankDataFile::loadAllBanks (holders, {});
    const auto file = BankDataFile::makeSharedFile();
    juce::StringArray calls;
    {
        vorlix::test::DiskCallRecorder recorder;
        ASSERT_EQ (BankDataFile::saveChangedPrograms (*file, BankDataFile::buildBankDataImage (holders), {}, true,
                                                      SharedFile::waitFor (1000)),
                   SharedFile::Result::written);
        calls = recorder.calls();
    }
    const auto folder = SettingsFolder::location().getFullPathName();
    const auto copy = folder + "/" + bankDataFileName + ".damaged";
    const auto trace = calls.joinIntoString ("\n");
    const auto copySynced = callAt (calls, "fsync " + copy);
    const auto folderSynced = callAt (calls, "fsync " + folder, copySynced);
    const auto replaced = callAt (calls, "rename " + folder + "/." + bankDataFileName + ".*");
    ASSERT_GE (copySynced, 0) << trace;
    EXPECT_GT (folderSynced, copySynced) << trace;
    EXPECT_GT (replaced, folderSynced) << trace;
    EXPECT_TRUE (calls[juce::jmax (0, replaced)].endsWith (" " + bankDataFilePath().getFullPathName())) << trace;
    EXPECT_TRUE (readFileToBlock (juce::File (copy)) == damaged);
}

//==============================================================================
mode_t modeOf (const juce::File& f)
{
    struct stat info
    {
    };
    return ::stat (f.getFullPathName().toRawUTF8(), &info) == 0 ? info.st_mode & 07777 : 0;
}

uid_t ownerOf (const juce::File& f)
{
    struct stat info
    {
    };
    return ::stat (f.getFullPathName().toRawUTF8(), &info) == 0 ? info.st_uid : (uid_t)-1;
}

constexpr uid_t nobody = 65534;

// What became of a try at a lock file by user nobody: this process forked,
// the child taking that user's ids (only root can).
enum class Nobody
{
    tookTheLock,
    couldNotOpen,
    couldNotLock,
    notSwitched
};

Nobody nobodyTriesToLock (const juce::File& lockFile)
{
    const auto name = lockFile.getFullPathName().toStdString();
    const auto pid = ::fork();
    if (pid == 0)
    {
        if (::setgroups (0, nullptr) != 0 || ::setresgid (nobody, nobody, nobody) != 0 ||
            ::setresuid (nobody, nobody, nobody) != 0)
            ::_exit ((int)Nobody::notSwitched);
        int fd = ::open (name.c_str(), O_RDWR | O_CLOEXEC);
        if (fd < 0)
            fd = ::open (name.c_str(), O_RDONLY | O_CLOEXEC);
        if (fd < 0)
            ::_exit ((int)Nobody::couldNotOpen);
        ::_exit ((int)(::flock (fd, LOCK_EX | LOCK_NB) == 0 ? Nobody::tookTheLock : Nobody::couldNotLock));
    }
    int status = 0;
    while (pid > 0 && ::waitpid (pid, &status, 0) < 0 && errno == EINTR)
    {
    }
    return pid > 0 && WIFEXITED (status) ? (Nobody)WEXITSTATUS (status) : Nobody::notSwitched;
}

// The umask while it lives.
struct Umask
{
    explicit Umask (mode_t mask) : previous (::umask (mask)) {}
    ~Umask() { ::umask (previous); }
    mode_t previous;
};

// The lock files and the kept changes are the user's alone, whatever the
// umask: 0700 folders, 0600 lock files (those an older version left made
// so at the next write), so that no other user can take a lock and hold
// every write of this one off. Run as root, a forked child that becomes
// user nobody tries to take one, and cannot; as another user, the modes
// are what is checked.
TEST (SharedFiles, NoOtherUserCanTakeALock)
{
    freshFolder();
    const Umask anyoneMayWrite (0);
    const auto locks = SettingsFolder::location().getChildFile (SharedFile::lockFolderName);
    const auto settingsLock = locks.getChildFile (settingsFileName);
    {
        Link user;
        receiveProgram (*user.link, 1, 1, "Locked");
        user.setInt (SettingsBlock::editorWidth, 1234);
        ASSERT_TRUE (onDiskSoon (
            [] { return programInFileIs (1, 1, "Locked") && settingsIntInFile (SettingsBlock::editorWidth) == 1234; }));
    }
    ASSERT_NO_FATAL_FAILURE (keepSettingsChange (SettingsBlock::keyboardY, 640));
    EXPECT_EQ (modeOf (locks), 0700u);
    EXPECT_EQ (modeOf (unsavedFolder()), 0700u);
    const auto lockFiles = locks.findChildFiles (juce::File::findFiles, false);
    EXPECT_GE (lockFiles.size(), 2);
    for (const auto& f : lockFiles)
        EXPECT_EQ (modeOf (f), 0600u) << f.getFileName();

    if (::geteuid() == 0)
    {
        // Nobody can lock a file of root's that anyone may open: the child
        // does what it says.
        const auto open = vorlix::test::testHome().getChildFile ("anyone's.lock");
        ASSERT_TRUE (open.create().wasOk());
        ASSERT_EQ (::chmod (open.getFullPathName().toRawUTF8(), 0644), 0);
        ASSERT_EQ (::chmod (vorlix::test::testHome().getFullPathName().toRawUTF8(), 0755), 0);
        ASSERT_EQ (nobodyTriesToLock (open), Nobody::tookTheLock);
        EXPECT_EQ (nobodyTriesToLock (settingsLock), Nobody::couldNotOpen);
    }

    // As an older version left them: made the user's own by the next write.
    ASSERT_EQ (::chmod (locks.getFullPathName().toRawUTF8(), 0755), 0);
    ASSERT_EQ (::chmod (settingsLock.getFullPathName().toRawUTF8(), 0644), 0);
    {
        Link next; // takes in the kept change
        EXPECT_TRUE (
            onDiskSoon ([] { return keptChanges() == 0 && settingsIntInFile (SettingsBlock::keyboardY) == 640; }));
    }
    EXPECT_EQ (modeOf (locks), 0700u);
    EXPECT_EQ (modeOf (settingsLock), 0600u);
    if (::geteuid() == 0)
    {
        EXPECT_EQ (nobodyTriesToLock (settingsLock), Nobody::couldNotOpen);
    }
}

// A host run as root (under sudo) in another user's settings folder makes
// the lock files that user's own, those an older root run left there too,
// so that the user's next host still locks and writes.
TEST (SharedFiles, LockFilesRootMakesInAUsersFolderAreTheUsers)
{
    freshFolder();
    const auto folder = SettingsFolder::ensureExists();
    ASSERT_TRUE (folder.isDirectory());
    const auto locks = folder.getChildFile (SharedFile::lockFolderName);
    const auto settingsLock = locks.getChildFile (settingsFileName);
    if (::geteuid() != 0)
    {
        // Only root makes files for another user: here, this user's own.
        {
            Link user;
            user.setInt (SettingsBlock::editorWidth, 1234);
            ASSERT_TRUE (onDiskSoon ([] { return settingsIntInFile (SettingsBlock::editorWidth) == 1234; }));
        }
        EXPECT_EQ (ownerOf (locks), ::geteuid());
        EXPECT_EQ (ownerOf (settingsLock), ::geteuid());
        return;
    }
    ASSERT_EQ (::chmod (vorlix::test::testHome().getFullPathName().toRawUTF8(), 0755), 0);
    ASSERT_EQ (::chown (folder.getFullPathName().toRawUTF8(), nobody, nobody), 0);
    // Made by this root run, then as an older version's root run left them
    // (root's, others may enter and read).
    for (const bool leftBehind : {false, true})
    {
        SCOPED_TRACE (leftBehind ? "left behind by an older root run" : "made by this root run");
        if (leftBehind)
        {
            ASSERT_EQ (::lchown (locks.getFullPathName().toRawUTF8(), 0, 0), 0);
            ASSERT_EQ (::chmod (locks.getFullPathName().toRawUTF8(), 0755), 0);
            ASSERT_EQ (::chown (settingsLock.getFullPathName().toRawUTF8(), 0, 0), 0);
            ASSERT_EQ (::chmod (settingsLock.getFullPathName().toRawUTF8(), 0444), 0);
        }
        {
            Link asRoot;
            asRoot.setInt (SettingsBlock::editorWidth, leftBehind ? 4321 : 1234);
            ASSERT_TRUE (onDiskSoon (
                [&] { return settingsIntInFile (SettingsBlock::editorWidth) == (leftBehind ? 4321 : 1234); }));
        }
        EXPECT_EQ (ownerOf (locks), nobody);
        EXPECT_EQ (modeOf (locks), 0700u);
        EXPECT_EQ (ownerOf (settingsLock), nobody);
        EXPECT_EQ (modeOf (settingsLock), 0600u);
        EXPECT_EQ (nobodyTriesToLock (settingsLock), Nobody::tookTheLock);
    }
}

//==============================================================================
// Stray bytes in the notices file (a NUL, bytes that are no text, a cut
// character) cost no notice: each line is said, and taking one out of the
// file keeps all the others.
TEST (SharedFiles, StrayBytesInTheNoticesFileCostNoNotice)
{
    freshFolder();
    const std::string bytes = std::string ("editor: First\n") + std::string ("editor: With \0 inside\n", 22) +
                              "editor: Not text \xff\xfe\n" + "editor: Cut \xc3\r\n" + "library: For the library\n" +
                              "editor: Last\n";
    ASSERT_TRUE (SettingsFolder::writeFileAtomically (SettingsFolder::file (ClosingNotices::fileName), bytes.data(),
                                                      bytes.size()));
    const auto status = ClosingNotices::Reader::statusLine;
    EXPECT_EQ (ClosingNotices::waiting (status),
               juce::StringArray ({"First", "With ? inside", "Not text ??", "Cut ?", "Last"}));
    ASSERT_FALSE (SharedFile::failure (ClosingNotices::forget (status, {"First"}, SharedFile::waitFor (1000))));
    EXPECT_EQ (ClosingNotices::waiting (status), juce::StringArray ({"With ? inside", "Not text ??", "Cut ?", "Last"}));
    EXPECT_EQ (ClosingNotices::waiting (ClosingNotices::Reader::library), juce::StringArray ({"For the library"}));
    ASSERT_FALSE (SharedFile::failure (ClosingNotices::forget (
        status, {"With ? inside", "Not text ??", "Cut ?", "Last"}, SharedFile::waitFor (1000))));
    EXPECT_TRUE (ClosingNotices::waiting (status).isEmpty());
    EXPECT_EQ (ClosingNotices::waiting (ClosingNotices::Reader::library), juce::StringArray ({"For the library"}));
}
} // namespace
} // namespace shared_files_tests
