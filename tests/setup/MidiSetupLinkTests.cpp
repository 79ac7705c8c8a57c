// The MIDI settings panel against the simulator on the virtual bus: ports
// chosen through its menus open the device of that name, the link comes
// on-line, the SysEx size changes how a dump leaves, and the synth channel
// menu moves the notes to the chosen channel.
#include "SetupTestSupport.h"
#include "core/ProgramPacking.h"
#include "setup/GlobalItems.h"
#include "setup/Global_Container.h"
#include "setup/MidiChannelMenu.h"
#include "setup/MidiSetupActions.h"

#include <algorithm>

namespace midi_setup_link_tests
{
namespace
{
using namespace vorlix::test;

// A link on the simulator's bus that starts with no port open, and the
// panel open on it with the editor's handling of its codes.
struct OpenPanel : MIDI_SetupListener
{
    explicit OpenPanel (PluginKind kind = PluginKind::instrument) : sim (bus)
    {
        choosePorts (PortSelection::noPort, PortSelection::noPort);
        link = std::make_unique<MidiCntrState> (kind, bus.createBackend());
        events = std::make_unique<LinkEvents> (*link);
        panel = std::make_unique<MIDI_Setup> (link.get());
        panel->setBounds (0, 0, 1000, 700);
        panel->addListener (this);
        MidiSetupActions::fillPanel (*panel, *link);
        link->requestGlobals();
        showLinkEvents();
    }

    ~OpenPanel() override
    {
        panel.reset();
        events.reset();
        link.reset();
    }

    void midiSetupChanged (int code, int value) override
    {
        codes.emplace_back (code, value);
        MidiSetupActions::handleCode (*panel, *link, code, value);
    }

    // The shell's drain of the link events while the panel is open.
    void showLinkEvents()
    {
        for (const auto code : events->take())
        {
            panel->showLinkEvent (code);
            statusTexts.add (panel->statusLabel.text);
        }
    }

    void choose (bool isInput, const juce::String& name)
    {
        MenuRunner::ScopedScript script (MenuRunner::choose (name));
        click (*panel, 100, isInput ? 80.0f : 130.0f);
        ASSERT_EQ (script.menusShown(), 1);
    }

    // Both ports on the simulator, the link on line, the globals panel
    // opened from GLOBALS and the panel's request for the globals answered.
    void openGlobalsOnLine()
    {
        choose (false, SynthSimulator::outputName);
        choose (true, SynthSimulator::inputName);
        ASSERT_TRUE (pumpUntil (
            [&]
            {
                showLinkEvents();
                return panel->statusLabel.text == MIDI_Setup::onlineText;
            },
            linkTimeoutMs));
        click (panel->globalsButton, 5, 5);
        ASSERT_TRUE (panel->isGlobalsOpen());
        ASSERT_TRUE (sim.waitUntilSent (linkTimeoutMs));
    }

    juce::String openOutputName() const
    {
        const auto& ports = *link->midiPorts;
        return ports.outputOpen() ? ports.outputEntries()[ports.openOutputNumber()]->device.name : juce::String();
    }

    juce::String openInputName() const
    {
        const auto& ports = *link->midiPorts;
        return ports.inputOpen() ? ports.inputEntries()[ports.openInputNumber()]->device.name : juce::String();
    }

    VirtualMidiBus bus;
    SynthSimulator sim;
    std::unique_ptr<MidiCntrState> link;
    std::unique_ptr<LinkEvents> events;
    std::unique_ptr<MIDI_Setup> panel;
    Codes codes;
    juce::StringArray statusTexts;
};

constexpr juce::uint32 lampLit = 0xffff0000;

juce::uint32 lampOf (MIDI_Setup& panel, bool isInput)
{
    return pixelAt (paintComponent (panel), 315, isInput ? 82 : 132);
}
} // namespace

TEST (MidiSetupWithTheSimulator, ChosenPortsOpenLightTheirLampsAndBringTheLinkOnLine)
{
    for (const auto kind : {PluginKind::instrument, PluginKind::control})
    {
        SCOPED_TRACE (kindName (kind));
        OpenPanel p (kind);
        EXPECT_EQ (p.statusTexts, juce::StringArray ("OFF-LINE"));
        EXPECT_EQ (p.panel->portBoxText (false), "NONE");
        EXPECT_NE (lampOf (*p.panel, false), lampLit);

        p.choose (false, SynthSimulator::outputName);
        EXPECT_EQ (p.openOutputName(), SynthSimulator::outputName);
        EXPECT_EQ (p.panel->portBoxText (false), SynthSimulator::outputName);
        EXPECT_EQ (lampOf (*p.panel, false), lampLit);
        ASSERT_TRUE (pumpUntil ([&] { return p.sim.requestCount() >= 1; }, linkTimeoutMs)); // the globals request

        p.choose (true, SynthSimulator::inputName);
        EXPECT_EQ (p.openInputName(), SynthSimulator::inputName);
        EXPECT_EQ (lampOf (*p.panel, true), lampLit);
        // Each port choice asks again; the answer to the first may or may not
        // have found the input open, so wait for the answer to the last.
        ASSERT_TRUE (pumpUntil (
            [&]
            {
                p.showLinkEvents();
                return p.sim.requestCount() >= 2 &&
                       p.statusTexts[p.statusTexts.size() - 1] == "TALVERIN: VIRE 5 ON-LINE";
            },
            linkTimeoutMs));
        // Off-line from the opening on, on-line once the synthesizer answers.
        EXPECT_EQ (p.statusTexts[0], "OFF-LINE");
        EXPECT_EQ (p.panel->statusLabel.text, "TALVERIN: VIRE 5 ON-LINE");
        EXPECT_EQ (p.codes, (Codes{{302, 1}, {300, 1}}));

        // "NONE" closes either port at once: its lamp goes off and no edit
        // reaches the synthesizer until a port is chosen again.
        p.choose (true, "NONE");
        p.choose (false, "NONE");
        EXPECT_FALSE (p.link->midiPorts->inputOpen().load());
        EXPECT_NE (lampOf (*p.panel, true), lampLit);
        EXPECT_EQ (p.panel->portBoxText (false), "NONE");
        EXPECT_NE (lampOf (*p.panel, false), lampLit);
        ASSERT_TRUE (p.sim.waitUntilSent (linkTimeoutMs));
        p.sim.clearLogs();
        constexpr int osc1Level = 23; // a program parameter
        p.link->sendParameterChange (osc1Level, 40);

        // The edit made once it is open again arrives alone: the one made
        // while it was closed never left.
        p.choose (false, SynthSimulator::outputName);
        EXPECT_EQ (lampOf (*p.panel, false), lampLit);
        p.link->sendParameterChange (osc1Level, 41);
        ASSERT_TRUE (pumpUntil ([&] { return p.sim.getEditBuffer()[osc1Level] == 41; }, linkTimeoutMs));
        const auto log = p.sim.nrpnLog();
        ASSERT_EQ (log.size(), 1u);
        EXPECT_EQ (log[0].second, 41);
    }
}

TEST (MidiSetupWithTheSimulator, APortAddedMeanwhileDoesNotShiftTheChoice)
{
    for (const bool isInput : {true, false})
    {
        SCOPED_TRACE (isInput ? "input" : "output");
        OpenPanel p;
        const auto& listed = isInput ? p.panel->inputNames : p.panel->outputNames;
        ASSERT_EQ (listed,
                   juce::StringArray ({"NONE", isInput ? SynthSimulator::inputName : SynthSimulator::outputName}));

        // A device plugged in while the panel is open lands first in the list.
        const auto added = isInput ? p.bus.addInputDevice ("Keys In") : p.bus.addOutputDevice ("Keys Out", {});
        p.bus.moveDevice (added, 0);

        p.choose (isInput, isInput ? SynthSimulator::inputName : SynthSimulator::outputName);
        EXPECT_EQ (isInput ? p.openInputName() : p.openOutputName(),
                   isInput ? SynthSimulator::inputName : SynthSimulator::outputName);
        EXPECT_EQ (p.link->portNames()[isInput ? 0 : 1],
                   isInput ? SynthSimulator::inputName : SynthSimulator::outputName);
        EXPECT_EQ (lampOf (*p.panel, isInput), lampLit);

        // Opened again later, the panel finds the port in use in the new
        // order, and a port whose device was unplugged shows as none.
        MidiSetupActions::showPorts (*p.panel, *p.link);
        EXPECT_EQ (p.panel->portBoxText (isInput), isInput ? SynthSimulator::inputName : SynthSimulator::outputName);
        EXPECT_EQ (p.panel->portBoxText (!isInput), "NONE");
        p.bus.removeDevice (isInput ? p.sim.inputIdentifier() : p.sim.outputIdentifier());
        MidiSetupActions::showPorts (*p.panel, *p.link);
        EXPECT_EQ (p.panel->portBoxText (isInput), "NONE");
        EXPECT_NE (lampOf (*p.panel, isInput), lampLit);
    }
}

TEST (MidiSetupWithTheSimulator, APortGoneMeanwhileOpensNothingAndThePanelShowsThePortsInUse)
{
    OpenPanel p;
    p.choose (false, SynthSimulator::outputName);
    ASSERT_EQ (p.openOutputName(), SynthSimulator::outputName);

    // Listed when the panel refreshed, unplugged before it is chosen.
    const auto spare = p.bus.addOutputDevice ("Spare Out", {});
    MidiSetupActions::showPorts (*p.panel, *p.link);
    ASSERT_TRUE (p.panel->outputNames.contains ("Spare Out"));
    p.bus.removeDevice (spare);

    p.choose (false, "Spare Out");
    EXPECT_EQ (p.openOutputName(), SynthSimulator::outputName); // still in use
    EXPECT_EQ (p.link->portNames()[1], SynthSimulator::outputName);
    EXPECT_FALSE (p.panel->outputNames.contains ("Spare Out"));
    EXPECT_EQ (p.panel->portBoxText (false), SynthSimulator::outputName);
    EXPECT_EQ (lampOf (*p.panel, false), lampLit);

    // Outside the list, nothing at all.
    EXPECT_FALSE (MidiSetupActions::openChosenPort (*p.link, false, p.panel->outputNames, 7));
    EXPECT_FALSE (MidiSetupActions::openChosenPort (*p.link, true, p.panel->inputNames, -1));
}

TEST (MidiSetupWithTheSimulator, TheLargeSysExSizeSendsADumpInOnePieceAndItArrivesWhole)
{
    OpenPanel p;
    // A cable that counts the pieces the port layer hands over and passes
    // them on to the simulator.
    auto forward = p.bus.createBackend()->openOutput (p.sim.outputIdentifier());
    ASSERT_NE (forward, nullptr);
    std::mutex lock;
    std::vector<int> pieces;
    p.bus.addOutputDevice ("Cable",
                           [&] (const juce::uint8* data, int size)
                           {
                               {
                                   std::lock_guard<std::mutex> guard (lock);
                                   pieces.push_back (size);
                               }
                               forward->sendMessageNow (data, size);
                           });
    MidiSetupActions::showPorts (*p.panel, *p.link);
    p.choose (false, "Cable");
    ASSERT_EQ (p.openOutputName(), "Cable");
    ASSERT_TRUE (p.link->midiPorts->outputOpen().load());
    // The globals request that the choice sent is through before the dumps.
    ASSERT_TRUE (pumpUntil ([&] { return p.sim.requestCount() >= 1; }, linkTimeoutMs));

    const auto takePieces = [&]
    {
        std::lock_guard<std::mutex> guard (lock);
        return std::exchange (pieces, {});
    };
    const auto sendDumpAndWait = [&] (size_t dumpsBefore)
    {
        takePieces();
        EXPECT_TRUE (p.link->sendEditBufferDump().wasQueued());
        EXPECT_TRUE (pumpUntil ([&] { return p.sim.receivedDumpCount() > dumpsBefore; }, linkTimeoutMs));
        return takePieces();
    };

    // 256-byte pieces first.
    auto sent = sendDumpAndWait (0);
    EXPECT_EQ (sent.size(), (size_t)(ProgramPacking::editBufferDumpSize + 255) / 256);
    for (size_t i = 0; i + 1 < sent.size(); ++i)
        EXPECT_EQ (sent[i], 256);

    {
        MenuRunner::ScopedScript script (MenuRunner::choose ("SySex Size"));
        click (p.panel->sysExLabel, 50, 8);
        dispatchPendingMessages();
    }
    sent = sendDumpAndWait (1);
    EXPECT_EQ (sent, std::vector<int>{ProgramPacking::editBufferDumpSize});

    const auto dumps = p.sim.receivedDumps();
    ASSERT_EQ (dumps.size(), 2u);
    for (const auto& dump : dumps)
    {
        EXPECT_EQ (dump.type, 3);
        EXPECT_EQ (dump.message.size(), (size_t)ProgramPacking::editBufferDumpSize);
        EXPECT_TRUE (dump.stored);
    }
    EXPECT_TRUE (p.codes.size() == 1 && p.codes[0].first == 302); // the size sent no code
}

TEST (MidiChannelMenu, EveryChannelMovesTheNextNoteThereAndTheCurrentOnePostsNothing)
{
    SimulatorLink s;
    s.sim.setGlobal (SynthSimulator::channelGlobal, 0); // it hears every channel
    juce::Label channelLabel;
    s.events->take();

    for (int channel = 1; channel <= 16; ++channel)
    {
        SCOPED_TRACE (channel);
        MenuRunner::ScopedScript script (MenuRunner::choose ("Channel " + juce::String (channel)));
        const bool changed = chooseMidiChannel (*s.link, &channelLabel);
        ASSERT_EQ (script.menusShown(), 1);
        const auto& items = script.lastItems();
        ASSERT_EQ (items.size(), 16u);
        EXPECT_EQ (items[0].text, "Channel 1");
        EXPECT_EQ (items[15].text, "Channel 16");
        EXPECT_EQ (items[4].id, 5);

        const bool wasCurrent = channel == 1; // the link starts on channel 1
        EXPECT_EQ (changed, !wasCurrent);
        EXPECT_EQ (s.link->synthChannel().load(), channel);
        EXPECT_EQ (s.link->lockStore()->settings.getSettingsByte (SettingsBlock::midiChannel), channel);
        const auto events = s.events->take();
        EXPECT_EQ (std::count (events.begin(), events.end(), LinkEvent::ChannelChanged), wasCurrent ? 0 : 1);

        s.link->noteOn (60, 100);
        const auto heard = s.heard();
        ASSERT_FALSE (heard.empty());
        EXPECT_EQ (heard.front(), (Bytes{(juce::uint8) (0x90 + channel - 1), 60, 100}));
    }

    // Dismissed, or the label gone while the menu was open: nothing.
    {
        MenuRunner::ScopedScript dismissed (MenuRunner::answer (0));
        EXPECT_FALSE (chooseMidiChannel (*s.link, &channelLabel));
    }
    auto gone = std::make_unique<juce::Label>();
    MenuRunner::ScopedScript closing (
        [&] (const juce::PopupMenu&, const juce::PopupMenu::Options&)
        {
            gone.reset();
            return 9;
        });
    EXPECT_FALSE (chooseMidiChannel (*s.link, gone.get()));
    EXPECT_EQ (s.link->synthChannel().load(), 16);
    EXPECT_TRUE (s.events->take().empty());
}

// The globals panel opened from GLOBALS: each of its 18 controls, driven as
// the user drives its kind (a value from the menu, the wheel on a knob, a
// click on a switch), sets its byte and sends its NRPN to the synthesizer;
// a dump that arrives while it is open shows on it.
TEST (MidiSetupWithTheSimulator, EveryGlobalsControlReachesTheSynthesizerAndADumpShows)
{
    OpenPanel p;
    p.sim.setGlobal (2, 0); // it listens on every channel
    ASSERT_NO_FATAL_FAILURE (p.openGlobalsOnLine());
    auto& globals = *p.panel->getGlobals();
    p.sim.clearLogs();

    for (int item = 0; item < numGlobalItems; ++item)
    {
        SCOPED_TRACE (globalItemCaption (item));
        auto& c = *globals.control (item);
        const auto before = c.blockValue();
        int expected = 0;
        switch (globalItemControlType (item))
        {
        case globalValueBox:
        {
            // The synthesizer's channel stays one the link sends on.
            expected = item == 2 ? 1 : (before == globalItemMax (item) ? 0 : globalItemMax (item));
            MenuRunner::ScopedScript user (MenuRunner::choose (globalValueName (globalItemKey (item), expected)));
            click (c, 10, 5);
            EXPECT_EQ (user.menusShown(), 1);
            break;
        }
        case globalKnob:
            expected = before < globalItemMax (item) ? before + 1 : before - 1;
            wheel (c, 10, 10, expected > before ? 1.0f : -1.0f);
            break;
        default:
            expected = before == 0 ? 1 : 0;
            click (c, 10, 10);
            break;
        }
        EXPECT_EQ (c.blockValue(), expected);
        const std::pair<int, int> sent (globalItemNrpn (item), expected);
        ASSERT_TRUE (pumpUntil (
            [&]
            {
                const auto log = p.sim.nrpnLog();
                return std::find (log.begin(), log.end(), sent) != log.end();
            },
            linkTimeoutMs));
        EXPECT_EQ (p.sim.getGlobals()[(size_t)item], expected);
    }

    // A dump from the synthesizer shows on the open panel.
    constexpr int altTunings = 17;
    p.sim.setGlobal (altTunings, 16);
    p.sim.sendGlobalsDump();
    ASSERT_TRUE (pumpUntil (
        [&]
        {
            p.showLinkEvents();
            return globals.control (altTunings)->valueText() == "Arabian C";
        },
        linkTimeoutMs));
    EXPECT_TRUE (p.panel->isGlobalsOpen());
}

// MIDI CHANNEL on the globals panel tells the synthesizer to listen on
// another channel: the plug-in's own channel follows, or everything it sent
// afterwards would go to a channel the synthesizer no longer hears.
TEST (MidiSetupWithTheSimulator, TheGlobalsPanelsChannelMovesThePluginsChannelToo)
{
    OpenPanel p;
    ASSERT_NO_FATAL_FAILURE (p.openGlobalsOnLine());
    p.events->take();

    // A computer key and a key of the piano pad hold notes on the old
    // channel meanwhile.
    p.link->computerKeys().setComputerKeyPlaying (true);
    ASSERT_TRUE (p.link->computerKeys().playComputerNote (0));
    p.link->sendNoteOn (1, 64, 100);
    ASSERT_TRUE (pumpUntil ([&] { return p.sim.soundingNotes().size() == 2; }, linkTimeoutMs));
    for (const auto& held : p.sim.soundingNotes())
        EXPECT_EQ (held.first, 1);

    constexpr int channelItem = SynthSimulator::channelGlobal;
    auto& control = *p.panel->getGlobals()->control (channelItem);
    {
        MenuRunner::ScopedScript user (MenuRunner::choose (globalValueName (globalItemKey (channelItem), 5)));
        click (control, 10, 5);
        ASSERT_EQ (user.menusShown(), 1);
    }
    ASSERT_TRUE (pumpUntil ([&] { return p.sim.getGlobals()[(size_t)channelItem] == 5; }, linkTimeoutMs))
        << "the synthesizer never heard its new channel";
    EXPECT_EQ (p.link->synthChannel().load(), 5);
    EXPECT_EQ (p.link->lockStore()->settings.getSettingsByte (SettingsBlock::midiChannel), 5);
    const auto events = p.events->take();
    EXPECT_EQ (std::count (events.begin(), events.end(), LinkEvent::ChannelChanged), 1);
    // The held note stopped before the synthesizer left its channel, and
    // the key's release later sends nothing more.
    EXPECT_TRUE (p.sim.soundingNotes().empty());
    EXPECT_FALSE (p.link->computerKeys().computerKeyReleased ([] (int) { return false; }));
    p.link->sendNoteOff (1, 64); // the pad key let go: the synthesizer no longer hears it

    // The next note reaches the synthesizer on the channel it listens on.
    p.link->noteOn (60, 100);
    EXPECT_TRUE (pumpUntil (
        [&]
        {
            const auto notes = p.sim.soundingNotes();
            return std::find (notes.begin(), notes.end(), std::make_pair (5, 60)) != notes.end();
        },
        linkTimeoutMs));
    p.link->noteOff (60);
}
} // namespace midi_setup_link_tests
