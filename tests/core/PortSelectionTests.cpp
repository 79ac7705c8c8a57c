// The remembered port choice: "Vire5plports.dat", start-up, and the port
// menus of the MIDI settings.
#include "core/PortSelection.h"
#include "core/VirtualMidiBus.h"
#include "support/TestHome.h"

#include <gtest/gtest.h>

namespace port_selection_tests
{
namespace
{
using Bytes = std::vector<juce::uint8>;

// Copies by iterators, so a zero byte inside the string is kept and does not end the data; the "a
// zero byte ends the text" case needs that.
Bytes bytesOf (const std::string& s)
{
    return Bytes (s.begin(), s.end());
}

// Makes the parent folder first, since a clean test home may not have it yet, and then replaces
// the whole content, so nothing of a longer earlier file stays behind the new bytes.
void writePortFile (const Bytes& bytes)
{
    portSelectionFilePath().getParentDirectory().createDirectory();
    portSelectionFilePath().replaceWithData (bytes.data(), bytes.size());
}

// A missing file gives an empty result: the load fails, the block stays empty, and a range of
// length zero is copied. A comparison with expected bytes then fails as an ordinary mismatch.
Bytes readPortFile()
{
    juce::MemoryBlock block;
    portSelectionFilePath().loadFileAsData (block);
    auto* p = static_cast<const juce::uint8*> (block.getData());
    return Bytes (p, p + block.getSize());
}

// Counts what arrives from the open input. The counter is atomic so that a test can poll it while
// messages are delivered on another thread.
struct Inputs : juce::MidiInputCallback
{
    std::atomic<int> messages{0};
    void handleIncomingMidiMessage (juce::MidiInput*, const juce::MidiMessage&) override { ++messages; }
};

// The order of the members matters. They are destroyed from the last to the first, so the
// selection goes before the port layer it was built on, and both go before the callback and the
// bus.
struct PortFile : ::testing::Test
{
    VirtualMidiBus bus;
    std::atomic<int> simReceived{0};
    std::atomic<int> simLastValue{-1}; // the last data byte of the last message
    // The order in which devices are added fixes the numbers the tests use. The menus count from 1
    // with 0 for "NONE": SIM In is 1 and Other In 2, Other Out is 1 and SIM Out 2. The port layer
    // counts from 0, so an open SIM Out is menu number 2 but openOutputNumber() 1.
    juce::String simIn = bus.addInputDevice ("SIM In");
    juce::String otherIn = bus.addInputDevice ("Other In");
    juce::String otherOut = bus.addOutputDevice ("Other Out", [] (const juce::uint8*, int) {});
    juce::String simOut = bus.addOutputDevice ("SIM Out",
                                               [this] (const juce::uint8* data, int size)
                                               {
                                                   // Counted before the value is stored: a test that
                                                   // has seen the value can rely on the count including
                                                   // that message.
                                                   ++simReceived;
                                                   simLastValue = data[size - 1];
                                               });
    Inputs callback;
    std::unique_ptr<MIDI_PORTS_Control> ports;
    std::unique_ptr<PortSelection> selection;

    PortFile()
    {
        // Removes a folder as well as a file, because one test puts a folder at this path and may
        // stop before it clears it away.
        portSelectionFilePath().deleteRecursively();
        start();
    }

    // A new plug-in instance: a fresh port layer and selection.
    void start()
    {
        // The old selection holds on to the old port layer, which the next assignment destroys, so
        // it has to go first. The file is left alone, and that is how a test carries a saved
        // choice over to the next instance.
        selection.reset();
        ports = std::make_unique<MIDI_PORTS_Control> (PluginKind::instrument, bus.createBackend());
        selection = std::make_unique<PortSelection> (*ports, &callback);
    }
};

// Each text is followed by its own separator: 0x0f after the input, 0x10 after the output, 0x11
// after the spare text, 0x12 after the SysEx option. That makes 3 × (4 + 1) + (1 + 1) = 17 bytes.
// The literals are split after each separator because a hex escape takes in every hex digit that
// follows: "\x11" and "0" written together would be read as \x110.
const std::string defaultFile = std::string ("NONE\x0f"
                                             "NONE\x10"
                                             "NONE\x11"
                                             "0\x12");

TEST_F (PortFile, WithoutAFileStartUpWritesTheDefaultAndOpensNothing)
{
    selection->setupMidiPorts();
    EXPECT_EQ (readPortFile(), bytesOf (defaultFile));
    EXPECT_EQ (readPortFile().size(), 17u);
    EXPECT_FALSE (ports->inputOpen());
    EXPECT_FALSE (ports->outputOpen());
    EXPECT_EQ (selection->portNames, juce::StringArray ({"NONE", "NONE", "NONE", "0"}));
}

TEST_F (PortFile, NamedVirtualPortsOpenAtStartWithTheSysExOption)
{
    const auto file = bytesOf (std::string ("SIM In\x0f"
                                            "SIM Out\x10"
                                            "NONE\x11"
                                            "1\x12"));
    writePortFile (file);
    selection->setupMidiPorts();
    EXPECT_TRUE (ports->inputOpen());
    EXPECT_TRUE (ports->outputOpen());
    EXPECT_EQ (ports->openInputNumber(), 0);
    EXPECT_EQ (ports->openOutputNumber(), 1);
    EXPECT_EQ (ports->sysExBufferOption().load(), 1);
    EXPECT_EQ (ports->currentSysExChunkSize(), 6000);

    // One message each way shows that the ports carry data and are not just marked open. Delivery
    // may take a while, so the test pumps until both counters reach 1, for at most 10 seconds.
    ports->sendController (1, 7, 100);
    bus.sendToInput (simIn, juce::MidiMessage::controllerEvent (1, 7, 1));
    EXPECT_TRUE (vorlix::test::pumpUntil ([&] { return simReceived == 1 && callback.messages == 1; }, 10000));

    // With the file gone, the bytes read below can only come from the selection's memory. The
    // argument 1 saves; 0, used in the tests below, loads.
    portSelectionFilePath().deleteFile();
    selection->syncPortSelectionFile (1);
    EXPECT_EQ (readPortFile(), file);
}

// A text counts only when the separators around it are found in order; otherwise its default
// stays, "NONE" or "0". In "In A", 0x0f, "Out B", 0x11, "1", 0x12 there is no 0x10, so output and
// spare text both stay "NONE" while the option is still read as 1. Nothing between two separators
// is an empty text, not "NONE".
TEST_F (PortFile, SeparatorTable)
{
    struct Case
    {
        const char* what;
        // A std::string because one case holds a zero byte and must pass its length: 2 + 1 + 2 + 1
        // for the name part, 3 + 1 for the output and 4 for the rest make 14. Without the length
        // the string would end at "AB".
        std::string file;
        // Written as UTF-8. The fourth entry is the option after it was read as a number, so "
        // \t-3xyz" is expected as "-3" and "abc" as "0".
        std::vector<const char*> names; // expected portNames
        int option;                     // expected sysExBufferOption (starts at 0)
    };
    // In the Latin-1 cases each byte from 0x80 up becomes the character of that number, which
    // takes two bytes in UTF-8: 0xe9 turns into c3 a9, and the surrogate ed a0 80 into the three
    // characters c3 ad, c2 a0, c2 80.
    const Case cases[] = {
        {"all four texts",
         std::string ("In A\x0f"
                      "Out B\x10"
                      "Spare\x11"
                      "1\x12"),
         {"In A", "Out B", "Spare", "1"},
         1},
        {"input and output only",
         std::string ("In A\x0f"
                      "Out B"),
         {"In A", "NONE", "NONE", "0"},
         0},
        {"no separators", "abc", {"NONE", "NONE", "NONE", "0"}, 0},
        {"0x11 without 0x10",
         std::string ("In A\x0f"
                      "Out B\x11"
                      "1\x12"),
         {"In A", "NONE", "NONE", "1"},
         1},
        {"all reversed",
         std::string ("X\x12"
                      "5\x11"
                      "B\x10"
                      "A\x0f"),
         {"X\x12"
          "5\x11"
          "B\x10"
          "A",
          "NONE", "NONE", "0"},
         0},
        {"0x10 before 0x0f",
         std::string ("B\x10"
                      "A\x0f"
                      "C\x11"
                      "1\x12"),
         {"B\x10"
          "A",
          "NONE", "NONE", "1"},
         1},
        {"0x12 before 0x11",
         std::string ("In\x0f"
                      "Out\x10"
                      "Sp\x12"
                      "1\x11"),
         {"In", "Out",
          "Sp\x12"
          "1",
          "0"},
         0},
        {"empty texts", std::string ("x\x0f\x10\x11\x12"), {"x", "", "", "0"}, 0},
        {"input separator at the start",
         std::string ("\x0f"
                      "Out\x10"
                      "Sp\x11"
                      "0\x12"),
         {"NONE", "NONE", "Sp", "0"},
         0},
        {"option read like atoi",
         std::string ("In\x0f"
                      "Out\x10"
                      "N\x11"
                      " \t-3xyz\x12"),
         {"In", "Out", "N", "-3"},
         -3},
        {"option without digits",
         std::string ("In\x0f"
                      "Out\x10"
                      "N\x11"
                      "abc\x12"),
         {"In", "Out", "N", "0"},
         0},
        {"option beyond int",
         std::string ("In\x0f"
                      "Out\x10"
                      "N\x11"
                      "99999999999\x12"),
         {"In", "Out", "N", "2147483647"},
         2147483647},
        {"UTF-8 name",
         std::string ("Synth\xc3\xa9 \xe2\x82\xac\x0f"
                      "Out\x10"
                      "N\x11"
                      "0\x12"),
         {"Synth\xc3\xa9 \xe2\x82\xac", "Out", "N", "0"},
         0},
        {"Latin-1 name",
         std::string ("Synth\xe9\x0f"
                      "Out\x10"
                      "N\x11"
                      "0\x12"),
         {"Synth\xc3\xa9", "Out", "N", "0"},
         0},
        {"UTF-8 cut before the separator",
         std::string ("A\xc3\x0f"
                      "Out\x10"
                      "N\x11"
                      "0\x12"),
         {"A\xc3\x83", "Out", "N", "0"},
         0},
        {"a zero byte ends the text",
         std::string ("AB\0CD\x0f"
                      "Out\x10"
                      "N\x11"
                      "0\x12",
                      14),
         {"AB", "Out", "N", "0"},
         0},
        {"4-byte UTF-8 name",
         std::string ("Keys \xf0\x9f\x8e\xb9\x0f"
                      "Out\x10"
                      "N\x11"
                      "0\x12"),
         {"Keys \xf0\x9f\x8e\xb9", "Out", "N", "0"},
         0},
        // Malformed UTF-8 is read as Latin-1; an overlong zero never becomes
        // a zero character.
        {"overlong zero",
         std::string ("A\xc0\x80"
                      "B\x0f"
                      "Out\x10"
                      "N\x11"
                      "0\x12"),
         {"A\xc3\x80\xc2\x80"
          "B",
          "Out", "N", "0"},
         0},
        {"overlong letter",
         std::string ("\xc1\x81\x0f"
                      "Out\x10"
                      "N\x11"
                      "0\x12"),
         {"\xc3\x81\xc2\x81", "Out", "N", "0"},
         0},
        {"surrogate",
         std::string ("\xed\xa0\x80\x0f"
                      "Out\x10"
                      "N\x11"
                      "0\x12"),
         {"\xc3\xad\xc2\xa0\xc2\x80", "Out", "N", "0"},
         0},
        {"past U+10FFFF",
         std::string ("\xf4\x90\x80\x80\x0f"
                      "Out\x10"
                      "N\x11"
                      "0\x12"),
         {"\xc3\xb4\xc2\x90\xc2\x80\xc2\x80", "Out", "N", "0"},
         0},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        // Without a fresh instance, a text missing from this case's file could show the previous
        // case's value instead of the default.
        start();
        writePortFile (bytesOf (c.file));
        selection->syncPortSelectionFile (0);
        juce::StringArray expected;
        // Decoded explicitly, since juce::String's plain constructor from a char pointer expects
        // ASCII only.
        for (auto* n : c.names)
            expected.add (juce::String::fromUTF8 (n));
        // No text in the table contains "|", so the joined strings match only if the lists do, and
        // a failure prints the whole list at once.
        EXPECT_EQ (selection->portNames.joinIntoString ("|"), expected.joinIntoString ("|"));
        EXPECT_EQ (ports->sysExBufferOption().load(), c.option);
        for (const auto& name : selection->portNames)
            EXPECT_FALSE (name.containsChar (0)) << name;

        // Whatever was read saves and reads back the same at the next start.
        selection->syncPortSelectionFile (1);
        // Forgets the values in memory, so the second comparison tests the saved file. A text that
        // fell back to its default has to come back as that default too.
        start();
        selection->syncPortSelectionFile (0);
        EXPECT_EQ (selection->portNames.joinIntoString ("|"), expected.joinIntoString ("|"))
            << "after a save and a new start";
        EXPECT_EQ (ports->sysExBufferOption().load(), c.option) << "after a save and a new start";
    }
}

TEST_F (PortFile, TooShortFileOrAFolderInItsPlace)
{
    // The 0x0f would mark "A" as an input name, but two bytes are too few for start-up, which
    // writes the default over them.
    writePortFile ({'A', 0x0f});
    selection->setupMidiPorts();
    EXPECT_EQ (readPortFile(), bytesOf (defaultFile));

    portSelectionFilePath().deleteFile();
    // A folder here can be neither read nor replaced as a file. Start-up has to live with that:
    // the names keep their defaults in memory and the folder stays.
    portSelectionFilePath().createDirectory();
    start();
    selection->setupMidiPorts();
    EXPECT_TRUE (portSelectionFilePath().isDirectory());
    EXPECT_EQ (selection->portNames, juce::StringArray ({"NONE", "NONE", "NONE", "0"}));
    portSelectionFilePath().deleteRecursively();
}

// The result is the place in the list counted from 1, or 0 when nothing is found, the same 0 that
// means "NONE" in the menus. With the devices added here the inputs are SIM In, Other In, ab, SIM
// In, NONE. Of two equal names the first wins, so "SIM In" gives 1 and not 4; case matters; a
// device really called "NONE" is found at 5; the two-letter "ab" is expected as 0 although it
// stands third.
TEST_F (PortFile, FindingAPortByName)
{
    bus.addInputDevice ("ab");
    bus.addInputDevice ("SIM In"); // a second one of that name
    bus.addInputDevice ("NONE");
    struct Case
    {
        const char* name;
        int number;
    };
    for (const auto& c : {Case{"SIM In", 1}, Case{"Other In", 2}, Case{"ab", 0}, Case{"sim in", 0}, Case{"NONE", 5},
                          Case{"Missing", 0}, Case{"", 0}})
        EXPECT_EQ (selection->findMidiInputNumber (c.name), c.number) << c.name;
    EXPECT_EQ (selection->findMidiOutputNumber ("SIM Out"), 2);
    EXPECT_EQ (selection->findMidiOutputNumber ("SIM In"), 0);
}

TEST_F (PortFile, ChoicesFromTheMidiSettings)
{
    selection->setupMidiPorts();
    selection->selectMidiInput (1);
    selection->selectMidiOutput (2);
    EXPECT_TRUE (ports->inputOpen());
    EXPECT_TRUE (ports->outputOpen());
    EXPECT_EQ (selection->portNames[0], "SIM In");
    EXPECT_EQ (selection->portNames[1], "SIM Out");

    // "NONE" closes either port at once: nothing more leaves, and the file
    // says NONE.
    selection->selectMidiInput (0);
    selection->selectMidiOutput (0);
    EXPECT_FALSE (ports->inputOpen());
    // Asks the bus as well, which shows that the device itself was let go and not only that the
    // port layer reports it closed.
    EXPECT_EQ (bus.numOpenPorts (simIn), 0);
    EXPECT_FALSE (ports->outputOpen());
    EXPECT_EQ (bus.numOpenPorts (simOut), 0);
    // Sent while the output is closed. The value 1 differs from the marker's 2 below, so a late
    // arrival could be told apart.
    ports->sendController (1, 7, 1);
    selection->syncPortSelectionFile (1);
    EXPECT_EQ (readPortFile(), bytesOf (defaultFile));

    // Choosing it again opens it again; a marker sent then arrives alone:
    // what was sent while it was closed never leaves.
    selection->selectMidiOutput (2);
    EXPECT_TRUE (ports->outputOpen());
    ports->sendController (1, 7, 2);
    // Waits for the marker's value rather than for a count: had the earlier message been kept, it
    // would arrive first, end a wait for one message too soon, and raise the count checked next to
    // 2.
    EXPECT_TRUE (vorlix::test::pumpUntil ([&] { return simLastValue == 2; }, 10000));
    EXPECT_EQ (simReceived, 1);

    // Numbers beyond the list keep the name and open nothing.
    selection->selectMidiInput (2);
    // The 9 is past the end of the list. The name stays with the choice before it, yet the port
    // which that choice opened is closed.
    selection->selectMidiInput (9);
    EXPECT_EQ (selection->portNames[0], "Other In");
    EXPECT_FALSE (ports->inputOpen());
    selection->selectMidiOutput (9);
    EXPECT_EQ (selection->portNames[1], "SIM Out");
    EXPECT_FALSE (ports->outputOpen());
    // Nothing is checked after this call; it only has to return with a number below the list.
    selection->selectMidiOutput (-1);

    // After "NONE" and another input, unloading must not fail.
    selection->selectMidiInput (0);
    selection->selectMidiInput (2);
    EXPECT_TRUE (ports->inputOpen());
    // The selection first, then the port layer it refers to, as in start(). The input is still
    // open at this point, so the unloading has to close it.
    selection.reset();
    ports.reset();
}

TEST_F (PortFile, SpareTextAndNonAsciiNamesComeBack)
{
    // The third output, with an empty receiver because no test data is sent to it. It is 3 in the
    // menu and 2 in the port layer.
    bus.addOutputDevice (juce::String::fromUTF8 ("Synth\xc3\xa9 \xc3\x9c"), {});
    writePortFile (bytesOf (std::string ("SIM In\x0f"
                                         "SIM Out\x10"
                                         "Keep me\x11"
                                         "0\x12")));
    selection->setupMidiPorts();
    selection->selectMidiOutput (3);
    EXPECT_TRUE (ports->outputOpen());
    selection->syncPortSelectionFile (1);
    // Only the output's text has changed. The spare text, which no menu here touches, and the
    // option are written back as they were read, and the name is stored as UTF-8.
    EXPECT_EQ (readPortFile(), bytesOf (std::string ("SIM In\x0f"
                                                     "Synth\xc3\xa9 \xc3\x9c\x10"
                                                     "Keep me\x11"
                                                     "0\x12")));

    start();
    selection->setupMidiPorts();
    // The new instance finds the device by the name in the file, so the accented letters must
    // survive both saving and loading for the comparison to succeed.
    EXPECT_EQ (ports->openOutputNumber(), 2);
    EXPECT_EQ (selection->portNames[2], "Keep me");
}
} // namespace
} // namespace port_selection_tests
