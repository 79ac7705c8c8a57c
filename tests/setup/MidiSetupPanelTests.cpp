// The MIDI settings panel on its own: its boxes and codes in both kinds, the
// port boxes and menus, the SysEx size menu, the computer-key byte, the
// status label, the files its open-close road writes (and a failed write
// said in the editor), and the lifecycle of the globals panel inside it
// (OK, Esc, GLOBALS and the close timer).
#include "SetupTestSupport.h"
#include "controls/KeyBrd.h"
#include "core/SettingsFile.h"
#include "core/SettingsFolder.h"
#include "editor/MainCompTestSupport.h"
#include "library/LibraryTestSupport.h"
#include "setup/MidiSetupActions.h"

#include <linux/capability.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace midi_setup_panel_tests
{
namespace
{
using namespace vorlix::test;

constexpr PluginKind bothKinds[] = {PluginKind::instrument, PluginKind::control};

struct PanelRig
{
    // keepPortFile: start from the port file a previous instance wrote.
    explicit PanelRig (PluginKind kind = PluginKind::instrument, bool keepPortFile = false)
    {
        if (!keepPortFile)
            choosePorts (PortSelection::noPort, PortSelection::noPort);
        link = std::make_unique<MidiCntrState> (kind, bus.createBackend());
        panel = std::make_unique<MIDI_Setup> (link.get());
        panel->setBounds (0, 0, 1000, 700);
        panel->addListener (&log);
    }

    ~PanelRig()
    {
        panel.reset();
        link.reset();
    }

    // Presses a check box and delivers its change message.
    void toggle (Check_But& box)
    {
        click (box, 5, 5);
        dispatchPendingMessages();
    }

    VirtualMidiBus bus;
    std::unique_ptr<MidiCntrState> link;
    std::unique_ptr<MIDI_Setup> panel;
    CodeLog log;
};

// The owner that closes the panel on OK, as the editor does: it is deleted
// inside its own notification.
struct ClosingOwner : MIDI_SetupListener
{
    void midiSetupChanged (int code, int) override
    {
        if (code == MIDI_Setup::okPressed)
            panel.reset();
    }
    std::unique_ptr<MIDI_Setup> panel;
};

int settingsFileByte (int offset)
{
    const auto data = readFileToBlock (settingsFilePath());
    return offset < (int)data.getSize() ? static_cast<const juce::uint8*> (data.getData())[offset] : -1;
}
} // namespace

TEST (MidiSetupPanel, EachKindHasItsBoxesAndSendsTheirCodes)
{
    for (const auto kind : bothKinds)
    {
        SCOPED_TRACE (kindName (kind));
        PanelRig rig (kind);
        auto& panel = *rig.panel;
        const bool instrument = kind == PluginKind::instrument;

        struct Box
        {
            int code;
            juce::Rectangle<int> bounds;
        };
        const Box instrumentBoxes[] = {{212, {374, 52, 300, 18}},
                                       {210, {374, 82, 300, 18}},
                                       {202, {374, 112, 300, 18}},
                                       {206, {40, 220, 300, 18}}};
        for (const auto& box : instrumentBoxes)
        {
            SCOPED_TRACE (box.code);
            auto* check = panel.optionBox (box.code);
            if (!instrument && box.code != 212)
            {
                EXPECT_EQ (check, nullptr);
                continue;
            }
            ASSERT_NE (check, nullptr);
            EXPECT_EQ (check->getBounds(), box.bounds);
            EXPECT_TRUE (check->isVisible());
            rig.log.codes.clear();
            rig.toggle (*check);
            rig.toggle (*check);
            EXPECT_EQ (rig.log.codes, (Codes{{box.code, 1}, {box.code, 0}}));
        }
        EXPECT_EQ (panel.computerKeysBox.getBounds(),
                   instrument ? juce::Rectangle<int> (374, 152, 300, 18) : juce::Rectangle<int> (374, 92, 300, 18));
        EXPECT_EQ (panel.latencyPanel != nullptr, instrument);
        if (instrument)
        {
            EXPECT_EQ (panel.latencyPanel->getBounds(), juce::Rectangle<int> (340, 180, 310, 80));
        }

        // Pressing every child the control build has sends none of the
        // instrument's codes.
        if (!instrument)
        {
            rig.log.codes.clear();
            MenuRunner::ScopedScript script (MenuRunner::answer (0));
            const auto children = panel.getChildren(); // GLOBALS adds one
            for (auto* child : children)
                if (child != &panel.okButton && child != &panel.globalsButton)
                {
                    click (*child, 5, 5);
                    dispatchPendingMessages();
                }
            for (const auto& [code, value] : rig.log.codes)
                EXPECT_TRUE (code == 212) << code;
        }

        // Written by the owner: no message, no code.
        rig.log.codes.clear();
        panel.setOption (212, true);
        dispatchPendingMessages();
        EXPECT_TRUE (panel.programChangeBox.isOn);
        EXPECT_TRUE (rig.log.codes.empty());

        // OK sends 203; GLOBALS is shown beside it, and the advice stands
        // until the globals panel opens.
        click (panel.okButton, 5, 5);
        EXPECT_EQ (rig.log.codes, (Codes{{203, 0}}));
        EXPECT_TRUE (panel.globalsButton.isVisible());
        EXPECT_EQ (panel.globalsButton.getBounds(), juce::Rectangle<int> (666, 210, 70, 18));
        EXPECT_TRUE (panel.adviceLabel.isVisible());
        EXPECT_EQ (panel.adviceLabel.getName(), "glbLabel");
        EXPECT_TRUE (panel.adviceLabel.getText().startsWith (
            "VIRE 5 Global Settings should be set manually as follows:\n\nMIDI Channel = ALL\n"));
    }
}

TEST (MidiSetupPanel, PlayingFromComputerKeysWritesItsByteAtOnceAndSendsNoCode)
{
    for (const auto kind : bothKinds)
    {
        SCOPED_TRACE (kindName (kind));
        PanelRig rig (kind);
        {
            const auto store = rig.link->lockStore();
            store->settings.setSettingsByte (SettingsBlock::playNotesWithKeys, 1);
        }
        MIDI_Setup panel (rig.link.get());
        CodeLog log;
        panel.addListener (&log);
        EXPECT_TRUE (panel.computerKeysBox.isOn);
        for (const int expected : {0, 1, 0})
        {
            rig.toggle (panel.computerKeysBox);
            EXPECT_EQ (rig.link->lockStore()->settings.getSettingsByte (SettingsBlock::playNotesWithKeys), expected);
        }
        EXPECT_TRUE (log.codes.empty());
    }
}

TEST (MidiSetupPanel, PortBoxesOpenTheirMenusOnlyForPressesStrictlyInside)
{
    PanelRig rig;
    auto& panel = *rig.panel;
    panel.setPortNames ({"In A"}, {"Out A", "Out B"});
    struct Case
    {
        int x, y;
        int menu; // 0 none, 300 input, 302 output
    };
    const Case cases[] = {
        {40, 80, 0},    {330, 80, 0},  {41, 80, 300}, {329, 80, 300},  {100, 70, 0},    {100, 71, 300},
        {100, 93, 300}, {100, 94, 0},  {100, 120, 0}, {100, 121, 302}, {100, 143, 302}, {100, 144, 0},
        {40, 130, 0},   {330, 130, 0}, {100, 100, 0}, {400, 80, 0},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.x) + ", " + juce::String (c.y));
        MenuRunner::ScopedScript script (MenuRunner::answer (0));
        click (panel, (float)c.x, (float)c.y);
        EXPECT_EQ (script.menusShown(), c.menu == 0 ? 0 : 1);
        if (c.menu != 0)
        {
            EXPECT_EQ (script.lastItems().size(), c.menu == 300 ? 2u : 3u);
        }
    }
    EXPECT_TRUE (rig.log.codes.empty()); // dismissed every time
}

TEST (MidiSetupPanel, APortMenuListsNoneThenTheDevicesAndSendsTheChosenEntry)
{
    PanelRig rig;
    auto& panel = *rig.panel;
    panel.setPortNames ({"In A", "In B"}, {"Out A"});
    {
        MenuRunner::ScopedScript script (MenuRunner::choose ("In B"));
        click (panel, 100, 80);
        const auto& items = script.lastItems();
        ASSERT_EQ (items.size(), 3u);
        EXPECT_EQ (items[0].text, "NONE");
        EXPECT_EQ (items[0].id, 1);
        EXPECT_EQ (items[2].text, "In B");
        EXPECT_EQ (items[2].id, 3);
        for (const auto& item : items)
            EXPECT_TRUE (item.isEnabled && !item.isTicked);
    }
    EXPECT_EQ (panel.selectedInput, 2);
    EXPECT_EQ (panel.portBoxText (true), "In B");
    {
        MenuRunner::ScopedScript script (MenuRunner::choose ("NONE"));
        click (panel, 100, 80);
        click (panel, 100, 130);
    }
    {
        MenuRunner::ScopedScript script (MenuRunner::choose ("Out A"));
        click (panel, 100, 130);
    }
    {
        MenuRunner::ScopedScript dismissed (MenuRunner::answer (0));
        click (panel, 100, 80);
        click (panel, 100, 130);
    }
    EXPECT_EQ (rig.log.codes, (Codes{{300, 2}, {300, 0}, {302, 0}, {302, 1}}));
    EXPECT_EQ (panel.selectedInput, 0);
    EXPECT_EQ (panel.selectedOutput, 1);
}

TEST (MidiSetupPanel, WithoutDevicesBothBoxesShowNoneAndOpenNoMenu)
{
    PanelRig rig;
    auto& panel = *rig.panel;
    MidiSetupActions::fillPanel (panel, *rig.link); // the bus has no device
    EXPECT_EQ (panel.inputNames, juce::StringArray ("NONE"));
    EXPECT_EQ (panel.portBoxText (true), "NONE");
    EXPECT_EQ (panel.portBoxText (false), "NONE");

    MenuRunner::ScopedScript script (MenuRunner::answer (1));
    click (panel, 100, 80);
    click (panel, 100, 130);
    EXPECT_EQ (script.menusShown(), 0);
    EXPECT_TRUE (rig.log.codes.empty());

    // The name shows in the box; an index past the list shows none.
    const juce::Rectangle<int> nameArea (41, 71, 260, 22);
    const juce::Colour boxFill (0xff282626);
    EXPECT_TRUE (areaHasPixelOtherThan (paintComponent (panel), nameArea, boxFill));
    panel.selectedInput = 3;
    EXPECT_EQ (panel.portBoxText (true), "");
    EXPECT_FALSE (areaHasPixelOtherThan (paintComponent (panel), nameArea, boxFill));
}

TEST (MidiSetupPanel, TheLampsShowWhetherThePortsAreOpen)
{
    PanelRig rig;
    auto& panel = *rig.panel;
    for (const bool open : {false, true})
    {
        panel.inputOpen = open;
        panel.outputOpen = !open;
        const auto image = paintComponent (panel);
        EXPECT_EQ (pixelAt (image, 315, 82), open ? 0xffff0000 : 0xff432d24);
        EXPECT_EQ (pixelAt (image, 315, 132), open ? 0xff432d24 : 0xffff0000);
    }
}

TEST (MidiSetupPanel, TheSysExSizeMenuSetsTheFlagAndADismissalKeepsIt)
{
    PanelRig rig;
    auto& panel = *rig.panel;
    auto& flag = rig.link->midiPorts->sysExBufferOption();
    EXPECT_EQ (panel.sysExLabel.text, "256");
    EXPECT_EQ (panel.sysExLabel.getBounds(), juce::Rectangle<int> (160, 162, 100, 16));

    struct Case
    {
        int answer;
        int flag;
        const char* text;
    };
    for (const auto& c : {Case{2, 1, "SySex Size"}, Case{0, 1, "SySex Size"}, Case{1, 0, "256"}, Case{0, 0, "256"}})
    {
        SCOPED_TRACE (c.answer);
        MenuRunner::ScopedScript script (MenuRunner::answer (c.answer));
        click (panel.sysExLabel, 50, 8);
        dispatchPendingMessages();
        ASSERT_EQ (script.menusShown(), 1);
        ASSERT_EQ (script.lastItems().size(), 2u);
        EXPECT_EQ (script.lastItems()[0].text, "256");
        EXPECT_EQ (script.lastItems()[1].text, "SySex Size");
        EXPECT_EQ (flag.load(), c.flag);
        EXPECT_EQ (panel.sysExLabel.text, c.text);
    }
    EXPECT_TRUE (rig.log.codes.empty());

    // A panel opened with the flag set says so.
    rig.link->midiPorts->setSysExBufferOption (1);
    MIDI_Setup second (rig.link.get());
    EXPECT_EQ (second.sysExLabel.text, "SySex Size");
}

TEST (MidiSetupPanel, TheStatusLabelFollowsTheLinkEvents)
{
    PanelRig rig;
    auto& label = rig.panel->statusLabel;
    EXPECT_EQ (label.text, "------");
    EXPECT_EQ (label.getBounds(), juce::Rectangle<int> (20, 36, 400, 14));
    const std::pair<int, const char*> steps[] = {{LinkEvent::LinkOffline, "OFF-LINE"},
                                                 {LinkEvent::EditBufferReplaced, "OFF-LINE"},
                                                 {LinkEvent::LinkOnline, "TALVERIN: VIRE 5 ON-LINE"},
                                                 {LinkEvent::ChannelChanged, "TALVERIN: VIRE 5 ON-LINE"},
                                                 {LinkEvent::LinkOffline, "OFF-LINE"}};
    for (const auto& [code, text] : steps)
    {
        rig.panel->showLinkEvent (code);
        EXPECT_EQ (label.text, text) << code;
    }
}

TEST (MidiSetupPanel, CodesSetTheOptionsAndOkWritesThemWithTheTimingToTheSettingsFile)
{
    PanelRig rig;
    auto& link = *rig.link;
    auto& panel = *rig.panel;
    MidiSetupActions::fillPanel (panel, link);
    EXPECT_TRUE (panel.hostThruBox->isOn); // on after every start

    struct Option
    {
        int code, byte;
        const std::atomic<bool>& flag;
    };
    const Option options[] = {{202, 4, link.thruHostToMidiOut()},
                              {206, 7, link.midiClockOn()},
                              {210, 10, link.thruMidiInToHost()},
                              {212, 11, link.programChangeWithAutomation()}};
    for (const auto& o : options)
    {
        SCOPED_TRACE (o.code);
        for (const int value : {1, 0, 1})
        {
            EXPECT_FALSE (MidiSetupActions::handleCode (panel, link, o.code, value));
            EXPECT_EQ (o.flag.load(), value == 1);
            EXPECT_EQ (link.lockStore()->settings.getSettingsByte (o.byte), value);
            // Saved after each option, by the link's writer.
            EXPECT_TRUE (vorlix::test::pumpUntil ([&] { return settingsFileByte (o.byte) == value; }, 5000));
        }
    }
    rig.toggle (panel.computerKeysBox);
    rig.panel->latencyPanel->setTimingValues (2, {1, 2, 3, 4, 5, 6, 7});
    rig.panel->latencyPanel->slider.setValue (321, true);
    dispatchPendingMessages();
    dispatchPendingMessages();
    MidiSetupActions::applyTimingChange (link, *rig.panel->latencyPanel);
    EXPECT_EQ (settingsFileByte (SettingsBlock::playNotesWithKeys), 0); // not saved yet

    EXPECT_TRUE (MidiSetupActions::handleCode (panel, link, 203, 0)); // OK: close
    EXPECT_TRUE (
        vorlix::test::pumpUntil ([&] { return settingsFileByte (SettingsBlock::playNotesWithKeys) == 1; }, 5000));
    SettingsBlock saved;
    saved.takeLoadedData (readFileToBlock (settingsFilePath()));
    EXPECT_EQ (saved.getSettingsInt (SettingsBlock::timingMarker), 333);
    EXPECT_EQ (saved.getSettingsInt (SettingsBlock::timingOffsets + 2 * 4), 321);
    EXPECT_EQ (saved.getSettingsInt (SettingsBlock::timingOffsets + 5 * 4), 6);
    EXPECT_EQ (saved.getSettingsInt (SettingsBlock::seventhTimingOffset), 7);
    for (const auto& o : options)
        EXPECT_EQ (saved.getSettingsByte (o.byte), 1) << o.code;

    EXPECT_FALSE (MidiSetupActions::handleCode (panel, link, 999, 1));
}

TEST (MidiSetupPanel, TheControlBuildIgnoresTheInstrumentsOptions)
{
    PanelRig rig (PluginKind::control);
    auto& link = *rig.link;
    // The file as the writer left it after the start (compared byte for
    // byte: JUCE's comparison hands memcmp a null pointer for empty blocks).
    const auto fileBytes = []
    {
        const auto block = readFileToBlock (settingsFilePath());
        return block.isEmpty() ? std::string()
                               : std::string (static_cast<const char*> (block.getData()), block.getSize());
    };
    ASSERT_TRUE (vorlix::test::pumpUntil ([&] { return !link.fileWritePending(); }, 5000));
    const auto before = fileBytes();
    const auto settingsBefore = link.lockStore()->settings.getBlock();
    const bool clock = link.midiClockOn().load(), inputThru = link.thruMidiInToHost().load(),
               hostThru = link.thruHostToMidiOut().load();
    for (const int code : {202, 206, 210})
    {
        EXPECT_FALSE (MidiSetupActions::handleCode (*rig.panel, link, code, clock ? 0 : 1));
        EXPECT_FALSE (MidiSetupActions::applyOption (link, code, clock ? 0 : 1));
    }
    EXPECT_EQ (link.midiClockOn().load(), clock);
    EXPECT_EQ (link.thruMidiInToHost().load(), inputThru);
    EXPECT_EQ (link.thruHostToMidiOut().load(), hostThru);
    EXPECT_EQ (link.lockStore()->settings.getBlock(), settingsBefore); // both builds share the file
    ASSERT_TRUE (vorlix::test::pumpUntil ([&] { return !link.fileWritePending(); }, 5000));
    EXPECT_EQ (fileBytes(), before);
    EXPECT_TRUE (MidiSetupActions::applyOption (link, 212, 1));
    EXPECT_TRUE (link.programChangeWithAutomation().load());
}

TEST (MidiSetupPanel, EveryCloseWritesThePortFileAndTheFlagSurvivesANewStart)
{
    {
        PanelRig rig;
        MenuRunner::ScopedScript script (MenuRunner::answer (2));
        click (rig.panel->sysExLabel, 50, 8);
        dispatchPendingMessages();
        MidiSetupActions::writePortFile (*rig.link);
        EXPECT_TRUE (vorlix::test::pumpUntil ([&] { return !rig.link->fileWritePending(); }, 5000));
        const auto file = portSelectionFilePath().loadFileAsString();
        EXPECT_EQ (file, juce::String ("NONE") + "\x0f" + "NONE" + "\x10" + "NONE" + "\x11" + "1" + "\x12");
    }
    PanelRig next (PluginKind::instrument, true);
    EXPECT_EQ (next.link->midiPorts->sysExBufferOption().load(), 1);
    EXPECT_EQ (next.panel->sysExLabel.text, "SySex Size");
}

TEST (MidiSetupPanel, OkMayDeleteThePanelInsideItsOwnNotification)
{
    for (const bool globalsClosing : {false, true})
    {
        SCOPED_TRACE (globalsClosing);
        PanelRig rig;
        ClosingOwner owner;
        owner.panel = std::make_unique<MIDI_Setup> (rig.link.get());
        owner.panel->addListener (&owner);
        if (globalsClosing)
        {
            owner.panel->stsbutClicked (&owner.panel->globalsButton, MIDI_Setup::globalsButtonId);
            click (*owner.panel->getGlobals(), 740 - 20, 15); // its close is pending
        }
        click (owner.panel->okButton, 5, 5);
        EXPECT_EQ (owner.panel, nullptr);
        runMessageLoop (250); // a close tick would find nothing
    }
}

TEST (MidiSetupPanel, GlobalsOpenFromTheButtonAndCloseAtOnceOrOnTheirRequest)
{
    PanelRig rig;
    auto& panel = *rig.panel;
    const auto pressGlobals = [&] { panel.stsbutClicked (&panel.globalsButton, MIDI_Setup::globalsButtonId); };
    const auto pressClose = [&] { click (*panel.getGlobals(), 740 - 20, 15); };

    pressGlobals();
    ASSERT_TRUE (panel.isGlobalsOpen());
    auto* globals = panel.getGlobals();
    ASSERT_NE (globals, nullptr);
    EXPECT_EQ (globals->getBounds(), juce::Rectangle<int> (20, 285, 740, 400));
    EXPECT_TRUE (globals->isVisible());
    EXPECT_TRUE (globals->isAlwaysOnTop());
    EXPECT_EQ (globals->getParentComponent(), &panel);
    EXPECT_FALSE (panel.adviceLabel.isVisible());

    // A second press closes at once.
    pressGlobals();
    EXPECT_FALSE (panel.isGlobalsOpen());
    EXPECT_EQ (panel.getGlobals(), nullptr);
    EXPECT_TRUE (panel.adviceLabel.isVisible());

    // The glyph asks; the panel goes a tenth of a second later.
    pressGlobals();
    pressClose();
    EXPECT_TRUE (panel.isGlobalsOpen());
    EXPECT_TRUE (pumpUntil ([&] { return !panel.isGlobalsOpen(); }, 2000));
    EXPECT_TRUE (panel.adviceLabel.isVisible());

    // Closed at once while the close is pending: the tick finds nothing.
    pressGlobals();
    pressClose();
    pressGlobals();
    EXPECT_FALSE (panel.isGlobalsOpen());
    runMessageLoop (250);
    EXPECT_FALSE (panel.isGlobalsOpen());

    // Reopened while the close is pending: the new panel stays.
    pressGlobals();
    pressClose();
    pressGlobals();
    pressGlobals();
    ASSERT_TRUE (panel.isGlobalsOpen());
    runMessageLoop (250);
    EXPECT_TRUE (panel.isGlobalsOpen());
    EXPECT_NE (panel.getGlobals(), nullptr);

    // Closing twice is harmless. The owner hears of every opening and
    // closing, and of nothing else, so that it can make room for the panel.
    panel.closeGlobals();
    panel.closeGlobals();
    EXPECT_FALSE (panel.isGlobalsOpen());
    constexpr int shown = MIDI_Setup::globalsShown;
    Codes expected;
    for (int pair = 0; pair < 5; ++pair)
        expected.insert (expected.end(), {{shown, 1}, {shown, 0}});
    EXPECT_EQ (rig.log.codes, expected);
}

TEST (MidiSetupPanel, EscDeletesThePanelWithItsGlobalsCloseStillPending)
{
    PanelRig rig;
    rig.panel->stsbutClicked (&rig.panel->globalsButton, MIDI_Setup::globalsButtonId);
    const juce::Component::SafePointer<Global_Container> globals (rig.panel->getGlobals());
    ASSERT_NE (globals, nullptr);
    click (*globals, 740 - 20, 15);
    ASSERT_TRUE (rig.panel->isGlobalsOpen()) << "the close is still to come";
    MidiSetupActions::writePortFile (*rig.link);
    const auto heard = rig.log.codes;
    rig.panel.reset(); // the editor's close on Esc
    EXPECT_EQ (globals, nullptr);
    runMessageLoop (250); // past the close's tick: it finds nothing
    EXPECT_EQ (rig.log.codes, heard) << "a deleted panel told its owner something";
}

//==============================================================================
namespace
{
// The settings folder made read-only for the length of a test. Root writes
// there anyway, so when the test runs as root its thread gives up that right
// meanwhile (in the effective set only, from which it comes back).
class ReadOnlyFolder
{
public:
    explicit ReadOnlyFolder (const juce::File& f) : folder (f)
    {
        ::chmod (folder.getFullPathName().toRawUTF8(), 0555);
        if (::geteuid() == 0)
            overrideDropped = setOverride (false);
    }

    ~ReadOnlyFolder()
    {
        if (overrideDropped)
            setOverride (true);
        ::chmod (folder.getFullPathName().toRawUTF8(), 0755);
    }

    // False where this thread still writes there.
    bool refusesWrites() const
    {
        const auto probe = folder.getChildFile ("probe");
        const bool written = probe.replaceWithText ("x");
        probe.deleteFile();
        return !written;
    }

private:
    static bool setOverride (bool on)
    {
        __user_cap_header_struct header{_LINUX_CAPABILITY_VERSION_3, 0};
        __user_cap_data_struct data[2]{};
        if (::syscall (SYS_capget, &header, data) != 0)
            return false;
        const auto bit = 1u << CAP_DAC_OVERRIDE;
        data[0].effective = on ? (data[0].effective | bit) : (data[0].effective & ~bit);
        return ::syscall (SYS_capset, &header, data) == 0;
    }

    juce::File folder;
    bool overrideDropped = false;
};
} // namespace

// With the settings folder read-only, the writes the MIDI settings make
// while the editor is open (an option's settings save, the port file as the
// panel closes) are said on the status line. The teardown's writes, with no
// editor to tell, leave each file whole as it was (and are said at the next
// opening).
TEST (MidiSetupFiles, AFailedWriteIsSaidAndLeavesTheFileWhole)
{
    choosePorts (PortSelection::noPort, PortSelection::noPort);
    VirtualMidiBus bus;
    {
        VorlixAudioProcessor first (PluginKind::instrument, bus.createBackend()); // all three files on disk
    }
    auto processor = std::make_unique<VorlixAudioProcessor> (PluginKind::instrument, bus.createBackend());
    auto open = std::make_unique<OpenEditor> (*processor);
    open->settle();
    auto& main = open->main();
    auto& link = processor->synthLink;
    // The sizes the editor stored as it opened are on disk within a second.
    ASSERT_TRUE (pumpUntil ([&] { return !link.fileWritePending(); }, 5000));

    const juce::File files[] = {settingsFilePath(), portSelectionFilePath(), bankDataFilePath()};
    std::vector<juce::MemoryBlock> before;
    for (const auto& f : files)
    {
        ASSERT_TRUE (f.existsAsFile()) << f.getFileName();
        before.push_back (readFileToBlock (f));
    }

    // The saves run on the link's writer thread: a file-size limit stops
    // every thread's writes, where a folder read-only for one thread would not.
    FileSizeLimit full;

    main.toggleMidiSetup();
    ASSERT_NE (main.midiSetup, nullptr);
    auto* clock = main.midiSetup->optionBox (MIDI_Setup::clockToggled);
    ASSERT_NE (clock, nullptr);
    click (*clock, 5.0f, 5.0f);
    open->settle();
    EXPECT_TRUE (vorlix::test::pumpUntil (
        [&] { return main.keyboardStrip->getCaption() == MidiCntrState::settingsNotSavedNotice; }, 5000))
        << main.keyboardStrip->getCaption();
    link.midiPorts->setSysExBufferOption (1); // the SysEx menu's choice, owed to the port file
    main.toggleMidiSetup();
    open->settle();
    EXPECT_TRUE (vorlix::test::pumpUntil (
        [&] { return main.keyboardStrip->getCaption() == MidiCntrState::portNotSavedNotice; }, 5000))
        << main.keyboardStrip->getCaption();

    // A renamed program and the changed option are owed to the files. The
    // link's writer thread keeps its right to write into the folder: a
    // file-size limit stops every thread.
    {
        FileSizeLimit full;
        {
            const auto store = link.lockStore();
            store->bankHolders[4]->setProgramName (0, "Not On Disk");
        }
        open.reset();
        processor.reset();
    }
    for (size_t i = 0; i < before.size(); ++i)
        EXPECT_TRUE (readFileToBlock (files[i]) == before[i]) << files[i].getFileName();
    // No temporary file of a failed write is left behind either.
    EXPECT_TRUE (SettingsFolder::location().findChildFiles (juce::File::findFiles, false, ".*").isEmpty());
}
} // namespace midi_setup_panel_tests
