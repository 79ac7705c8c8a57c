// Fuzzes the port file "Vire5plports.dat" as the synth link loads it, and
// the search for the named ports among the devices present.
//
// The input is the file. Invariants besides no crash, hang or leak: a file
// too short to use changes no name and no option and is rewritten from the
// names held; a longer one is only read; a text whose separator is missing
// keeps the name held; the option text is the decimal option, which takes
// effect when it is not 0; a name holds no zero character; whatever was
// loaded saves (when anything needs writing) and loads again unchanged; a
// port search gives a device's position or 0.
//
// Every input starts from the same link: a fresh one holding the names
// below and option 0 (put back after each input); now and again the reset
// link is compared with one built afresh and given the same.
#include "FuzzSupport.h"
#include "core/MidiCntrState.h"
#include "core/VirtualMidiBus.h"

#include <algorithm>
#include <string>

using namespace vorlix::fuzz;

namespace
{
constexpr size_t shortestFile = 3;
constexpr int startOption = 0;

const juce::StringArray heldBefore{"Fuzz In", "Fuzz Out", "spare text", "0"};

// The devices the names are looked for among; none is opened.
void addDevices (VirtualMidiBus& bus)
{
    bus.addInputDevice ("Fuzz In");
    bus.addInputDevice ("SIM In");
    bus.addOutputDevice ("Fuzz Out", {});
    bus.addOutputDevice ("SIM Out", {});
}

// The known state: what a fresh link holds, with the names and option above.
void bringToStart (MidiCntrState& link)
{
    link.portSelection->portNames = heldBefore;
    link.midiPorts->setSysExBufferOption (startOption);
}

// The port layer's state that the port file feeds.
struct State
{
    juce::StringArray names;
    int option = 0, openInput = 0, openOutput = 0;

    void take (MidiCntrState& link)
    {
        names = link.portSelection->portNames;
        option = link.midiPorts->sysExBufferOption();
        openInput = link.midiPorts->openInputNumber();
        openOutput = link.midiPorts->openOutputNumber();
    }

    bool operator== (const State& o) const
    {
        return names == o.names && option == o.option && openInput == o.openInput && openOutput == o.openOutput;
    }
};

struct Harness
{
    Harness()
    {
        addDevices (bus);
        bringToStart (link);
        known.take (link);
    }

    PrivateHome home;
    juce::ScopedJuceInitialiser_GUI juce;
    VirtualMidiBus bus;
    MidiCntrState link{PluginKind::instrument, bus.createBackend()};
    const std::string path = portSelectionFilePath().getFullPathName().toStdString();
    State known;
    SelfCheck selfCheck;
};

void checkAgainstFresh (Harness& h);

Harness& harness()
{
    return harnessCheckedAtExit<Harness> (checkAgainstFresh);
}

// The reset link against one built afresh (no file of the plug-in's in
// HOME, as when the harness was built) and given the same start.
void checkAgainstFresh (Harness& h)
{
    withoutPluginFiles (
        [&]
        {
            MidiCntrState fresh{PluginKind::instrument, h.bus.createBackend()};
            bringToStart (fresh);
            State state, freshState;
            state.take (h.link);
            freshState.take (fresh);
            check (state == freshState, "the reset link's ports are a fresh link's");
        });
}

// The file that saving these names writes, into b.
void fileOf (const juce::StringArray& names, Bytes& b)
{
    const juce::uint8 separators[] = {PortSelection::inputEnd, PortSelection::outputEnd, PortSelection::spareEnd,
                                      PortSelection::optionEnd};
    b.clear();
    for (int i = 0; i < 4; ++i)
    {
        const auto* utf8 = names[i].toRawUTF8();
        b.insert (b.end(), utf8, utf8 + std::strlen (utf8));
        b.push_back (separators[i]);
    }
}

Bytes fileOf (const juce::StringArray& names)
{
    Bytes b;
    fileOf (names, b);
    return b;
}

bool hasByte (const juce::uint8* data, size_t size, juce::uint8 byte)
{
    return std::find (data + std::min<size_t> (size, 1), data + size, byte) != data + size;
}

std::vector<Seed> makeSeeds()
{
    const auto text = [] (const char* s) { return Bytes (s, s + std::strlen (s)); };
    return {
        {"default", fileOf ({"NONE", "NONE", "NONE", "0"})},
        {"both-ports-large-sysex", fileOf ({"SIM In", "SIM Out", "NONE", "1"})},
        {"input-only", text ("Fuzz In\x0f"
                             "Fuzz Out")},
        {"out-of-order", text ("a\x11"
                               "b\x10"
                               "c\x0f"
                               "-12\x12")},
        {"latin1-and-number", text ("Caf\xe9\x0f"
                                    "Out\x10\x10"
                                    "\x11  +0042xyz\x12")},
        {"two-bytes", text ("ab")},
        {"overlong-zero", text ("SIn\xc0\x80\x0f"
                                "Out\x10"
                                "N\x11"
                                "0\x12")},
    };
}
} // namespace

extern "C" int LLVMFuzzerInitialize (int*, char***)
{
    writeSeedsIfAsked (makeSeeds);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput (const juce::uint8* input, size_t size)
{
    auto& h = harness();
    auto& link = h.link;
    auto& selection = *link.portSelection;
    auto& ports = *link.midiPorts;

    const auto* file = h.path.c_str();
    // The link's writer ends what the last input asked of it first.
    flushTheWriter (link);
    writeFile (file, input, size);

    link.syncPortSelectionFile (0);
    const auto names = selection.portNames;
    const auto option = ports.sysExBufferOption().load();
    check (names.size() == 4, "four texts");

    if (size < shortestFile)
    {
        check (names == heldBefore && option == startOption, "a file too short changes nothing");
        static const auto rewritten = fileOf (heldBefore);
        // Rewritten by the link's writer, a moment after the load.
        flushTheWriter (link);
        check (fileHolds (file, rewritten.data(), rewritten.size()),
               "a file too short is rewritten from the names held");
    }
    else
    {
        // A damaged file (separators missing or out of order) is kept aside
        // and rewritten at once from what could be read of it.
        const auto rewrittenNow = fileOf (names);
        check (fileHolds (file, input, size) || fileHolds (file, rewrittenNow.data(), rewrittenNow.size()),
               "a load leaves the file as it is, or rewrites a damaged one from what it read");
        if (!hasByte (input, size, PortSelection::inputEnd))
            check (names[0] == heldBefore[0], "without its separator the input name stays");
        if (!hasByte (input, size, PortSelection::spareEnd))
            check (names[1] == heldBefore[1] && names[2] == heldBefore[2],
                   "without the third separator the output and spare texts stay");
        check (names[3] == juce::String (names[3].getIntValue()), "the option text is a decimal number");
        check (names[3].getIntValue() == 0 ? option == startOption : option == names[3].getIntValue(),
               "an option other than 0 takes effect");
    }
    for (const auto& name : names)
        check (!name.containsChar (0), "a name holds no zero character");

    const auto inputs = ports.getAvailableDevices (true).size();
    const auto outputs = ports.getAvailableDevices (false).size();
    const auto in = link.findMidiInputNumber (names[0]);
    const auto out = link.findMidiOutputNumber (names[1]);
    check (in >= 0 && in <= inputs && out >= 0 && out <= outputs, "a port search gives a position or 0");

    // The round trip straight through save and load: the start-up path
    // around them ran above. Nothing was chosen since the load: a sound
    // file stays as it is, a missing or damaged one gets the names held.
    selection.savePortSelection();
    const auto saved = selection.portNames;
    static Bytes savedFile;
    fileOf (saved, savedFile);
    check (fileHolds (file, savedFile.data(), savedFile.size()) || fileHolds (file, input, size),
           "a save writes the names held, or nothing");
    selection.loadPortSelection();
    check (selection.portNames == saved && ports.sysExBufferOption().load() == option,
           "what was saved loads again unchanged");

    bringToStart (link);
    link.takeNotices(); // each damaged file's copy is said by its own name
    if (h.selfCheck.due())
        checkAgainstFresh (h);
    return 0;
}
