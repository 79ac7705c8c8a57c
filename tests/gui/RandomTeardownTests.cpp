// The host closes the editor while something long is under way: a bank
// receive or transmit, a menu opened from its button, a file dialog, a
// knob's value menu. Nothing may touch the closed editor (the address
// sanitizer build runs these), no bank may be lost on either side, a new
// editor opens clean, and the banks the processor closes with load again.
#include "controls/StsCont.h"
#include "editor/AppBar.h"
#include "editor/EditorPanel.h"
#include "editor/MenuTestSupport.h"

namespace random_teardown_tests
{
namespace
{
namespace ui = vorlix::test;
using ui::SynthRig;

constexpr int numBanks = MidiCntrState::numBanks;
constexpr int slots = MidiCntrState::slotsPerBank;

enum class CloseIn
{
    transfer, // once the transfer has moved a few programs
    menu,     // inside the menu, which then answers
    dialog    // inside the file dialog, which then answers
};

using Slots = std::vector<ByteArray>; // bank * 16 + program

Slots pluginSlots (SynthRig& rig)
{
    Slots s;
    for (int b = 0; b < numBanks; ++b)
        for (int p = 0; p < slots; ++p)
            s.push_back (rig.slot (b, p));
    return s;
}

Slots synthSlots (SynthRig& rig)
{
    Slots s;
    for (int b = 0; b < numBanks; ++b)
        for (int p = 0; p < slots; ++p)
            s.push_back (rig.sim.getProgram (b, p));
    return s;
}

StsBut& topBarButton (MainComp& main, int code)
{
    auto& bar = main.editorPanel->getTopBar();
    const int index = code == MainComp::fileCode   ? bar.fileButtonIndex
                      : code == MainComp::editCode ? bar.editButtonIndex
                                                   : bar.sendButtonIndex;
    return *bar.commandButtons[index];
}

// A knob of the page that lists its values in a menu.
StsCont* valueListKnob (juce::Component& root)
{
    for (auto* child : root.getChildren())
    {
        if (auto* knob = dynamic_cast<StsCont*> (child); knob != nullptr && knob->isVisible() &&
                                                         !knob->getBounds().isEmpty() &&
                                                         knob->controlType == StsCont::valueList)
            return knob;
        if (!child->isVisible())
            continue;
        if (auto* found = valueListKnob (*child))
            return found;
    }
    return nullptr;
}

void clickAndSettle (juce::Component& c, float x, float y)
{
    ui::click (c, x, y);
    ui::dispatchPendingMessages();
}

struct Case
{
    const char* what;
    CloseIn closeIn;
    // Starts what is under way when the host closes the editor.
    std::function<void (SynthRig&)> start;
    // The menu's answer: the first item whose path starts so; empty: the
    // menu's first item.
    juce::String menuAnswer;
};

void waitForDumps (SynthRig& rig, int receivedBank, int count)
{
    ASSERT_TRUE (rig.runUntil (
        [&]
        {
            return receivedBank >= 0 ? rig.posted->contains (LinkEvent::bulkReceiveProgress (receivedBank, count - 1))
                                     : rig.storedDumps() >= (size_t)count;
        },
        5.0, 20000));
}

TEST (EditorClosedMidway, LosesNoBankAndTouchesNothing)
{
    const auto receive = [] (int mode, int bank)
    {
        return [=] (SynthRig& rig)
        {
            rig.main().startBankTransfer (mode, bank);
            waitForDumps (rig, bank, 3);
        };
    };
    const auto transmit = [] (int mode, int bank)
    {
        return [=] (SynthRig& rig)
        {
            rig.main().startBankTransfer (mode, bank);
            waitForDumps (rig, -1, 3);
        };
    };
    const auto topBar = [] (int code)
    { return [=] (SynthRig& rig) { clickAndSettle (topBarButton (rig.main(), code), 10.0f, 8.0f); }; };
    const auto banksPanel = [] (std::unique_ptr<StsBut> BankComp::*button)
    {
        return [=] (SynthRig& rig)
        {
            rig.main().toggleBanksPanel();
            ui::dispatchPendingMessages();
            clickAndSettle (*(rig.main().banksPanel.get()->*button), 10.0f, 8.0f);
        };
    };
    const Case cases[] = {
        {"a receive of one bank", CloseIn::transfer, receive (MidiCntrState::receiveOneBank, 4), {}},
        {"a receive of every bank", CloseIn::transfer, receive (MidiCntrState::receiveAllBanks, 0), {}},
        {"a transmit of one bank", CloseIn::transfer, transmit (100, 6), {}},
        {"a transmit of the user banks", CloseIn::transfer, transmit (107, 0), {}},
        {"the transfer menu, answering a receive", CloseIn::menu, banksPanel (&BankComp::midiButton),
         "Receive Program Bank /"},
        {"the transfer menu, answering a transmit", CloseIn::menu, banksPanel (&BankComp::midiButton),
         "Transmit All User Banks"},
        {"the bank file menu's load dialog", CloseIn::dialog, banksPanel (&BankComp::fileButton),
         "Load Program Bank to User Bank/"},
        {"the bank file menu's save dialog", CloseIn::dialog, banksPanel (&BankComp::fileButton),
         "Save User Program Bank/"},
        {"the top bar's FILE menu, answering About", CloseIn::menu, topBar (MainComp::fileCode), "About"},
        {"the top bar's FILE menu's load dialog", CloseIn::dialog, topBar (MainComp::fileCode), "Load Single Program"},
        {"the top bar's SEND menu", CloseIn::menu, topBar (MainComp::sendCode), {}},
        {"the top bar's EDIT menu", CloseIn::menu, topBar (MainComp::editCode), {}},
        {"a knob's value menu",
         CloseIn::menu,
         [] (SynthRig& rig)
         {
             auto* knob = valueListKnob (*rig.open->editor);
             ASSERT_NE (knob, nullptr);
             clickAndSettle (*knob, 10.0f, 4.0f);
         },
         {}},
    };

    const auto bankFile = ui::fileWith ("teardown.syx", ui::bankFileOf (16, 900));
    const auto programFile = ui::fileWith ("teardown.vire5_prog", packEditBufferDump (ui::randomProgram (901)));
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        SynthRig rig;
        for (int b = 0; b < numBanks; ++b)
            for (int p = 0; p < slots; ++p)
                rig.sim.setProgram (b, p, ui::randomProgram (1000 + b * slots + p));
        const auto pluginBefore = pluginSlots (rig);
        const auto synthBefore = synthSlots (rig);
        const auto editBuffer = rig.editBuffer();

        int menus = 0, dialogs = 0;
        FileChooserHook::ScopedHook chooser (
            [&] (const FileChooserHook::Request& request)
            {
                ++dialogs;
                if (c.closeIn == CloseIn::dialog)
                    rig.open.reset();
                if (request.save)
                    return juce::File::getSpecialLocation (juce::File::userHomeDirectory).getChildFile ("out.syx");
                return request.title.contains ("Bank") ? bankFile : programFile;
            });
        MenuRunner::ScopedScript script (
            [&] (const juce::PopupMenu& menu, const juce::PopupMenu::Options&)
            {
                ++menus;
                const auto items = MenuRunner::items (menu);
                if (c.closeIn == CloseIn::menu)
                    rig.open.reset();
                for (const auto& item : items)
                    if (item.id != 0 && item.isEnabled && item.path.startsWith (c.menuAnswer))
                        return item.id;
                ADD_FAILURE() << "no item " << c.menuAnswer;
                return 0;
            });

        c.start (rig);
        if (c.closeIn == CloseIn::transfer)
            rig.open.reset();
        EXPECT_EQ (rig.open, nullptr) << "the editor was not closed: " << menus << " menus, " << dialogs << " dialogs";
        EXPECT_EQ (dialogs > 0, c.closeIn == CloseIn::dialog);

        // The link goes on by itself (a receive chains on) with no editor.
        rig.runFor (6000.0);

        // Every program on either side is the one it had or the other side's:
        // a transfer may have moved some, nothing is lost or mixed.
        const auto pluginAfter = pluginSlots (rig);
        const auto synthAfter = synthSlots (rig);
        for (size_t i = 0; i < pluginAfter.size(); ++i)
        {
            SCOPED_TRACE ("bank " + juce::String ((int)i / slots) + ", program " + juce::String ((int)i % slots));
            EXPECT_TRUE (pluginAfter[i] == pluginBefore[i] || pluginAfter[i] == synthBefore[i]);
            EXPECT_TRUE (synthAfter[i] == synthBefore[i] || synthAfter[i] == pluginBefore[i]);
        }
        if (c.closeIn != CloseIn::transfer)
        {
            // A closed editor's menu or dialog changes nothing at all.
            EXPECT_EQ (pluginAfter, pluginBefore);
            EXPECT_EQ (synthAfter, synthBefore);
            EXPECT_EQ (rig.editBuffer(), editBuffer);
        }

        // A new editor starts clean, with nothing running.
        rig.open = std::make_unique<ui::OpenEditor> (*rig.processor);
        rig.open->settle();
        EXPECT_EQ (rig.main().progressBar, nullptr);
        EXPECT_FALSE (rig.link().transferRunning().load());
        EXPECT_FALSE (rig.link().transmitRunning().load());
        rig.open.reset();

        // The user banks the processor closes with are the ones a new one
        // loads. A receive still chains on: the synthesizer falls silent,
        // and once a note sent behind its last dump has reached the link,
        // nothing more comes in before the processor closes.
        auto faults = rig.sim.getFaults();
        faults.answerRequests = false;
        rig.sim.setFaults (faults);
        ASSERT_TRUE (rig.sim.waitUntilSent (20000));
        constexpr int markerChannel = 16, markerNote = 99;
        rig.sim.sendNoteOff (markerChannel, markerNote);
        ASSERT_TRUE (
            rig.runUntil ([&] { return rig.posted->contains (LinkEvent::NoteOff (markerChannel, markerNote)); }));
        const auto pluginAtClose = pluginSlots (rig);
        rig.posted.reset();
        rig.processor.reset();
        const auto fresh =
            std::make_unique<VorlixAudioProcessor> (PluginKind::instrument, rig.bus.createBackend(), rig.clock);
        const auto store = fresh->synthLink.lockStore();
        for (int b = 0; b < MidiCntrState::numBanks / 2; ++b)
            for (int p = 0; p < slots; ++p)
                EXPECT_EQ (store->bankHolders[b]->getSlotData (p), pluginAtClose[(size_t)(b * slots + p)])
                    << b << " " << p;
    }
}
} // namespace
} // namespace random_teardown_tests
