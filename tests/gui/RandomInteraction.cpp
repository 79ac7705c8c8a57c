#include "RandomInteraction.h"

#include "ChoosePorts.h"
#include "SimClock.h"
#include "SynthSimulator.h"
#include "controls/Check_But.h"
#include "controls/CorButton.h"
#include "controls/KeyBrd.h"
#include "controls/KeyPlayClass.h"
#include "controls/KeyState.h"
#include "controls/MenuRunner.h"
#include "controls/ProgBar.h"
#include "controls/StBut.h"
#include "controls/StsBut.h"
#include "controls/StsLabel.h"
#include "core/BankDataFile.h"
#include "core/LinkEvent.h"
#include "core/ProgramImage.h"
#include "core/ProgramPacking.h"
#include "core/SettingsFile.h"
#include "editor/AppBar.h"
#include "editor/AppSetBarBut.h"
#include "editor/EditorPanel.h"
#include "editor/MainComp.h"
#include "editor/MainCompTestSupport.h"
#include "editor/ToolWindowFactory.h"
#include "library/ContainerClass.h"
#include "library/DefaultLibrary.h"
#include "library/FileChooserHook.h"
#include "library/LibBut.h"
#include "library/StsFile.h"
#include "setup/MIDI_Setup.h"

#include <atomic>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <cxxabi.h>
#include <deque>
#include <gtest/gtest.h>
#include <mutex>
#include <optional>
#include <thread>

namespace vorlix::test
{
juce::String RandomRunSummary::describe() const
{
    return juce::String (events) + " events, " + juce::String (checkpoints) + " checkpoints (" +
           juce::String (segmentsCompared) + " segments compared byte for byte), " + juce::String (menus) + " menus, " +
           juce::String (fileDialogs) + " file dialogs, " + juce::String (editorsOpened) + " editors opened, " +
           juce::String (transfersStarted) + " bank transfers, " + juce::String (globalsPanelsOpened) +
           " globals panels, " + juce::String (seconds, 1) + " s";
}

int randomEventsFromEnvironment (int fallback)
{
    const auto text = juce::SystemStats::getEnvironmentVariable ("VORLIX_RANDOM_EVENTS", {});
    return text.getIntValue() > 0 ? text.getIntValue() : fallback;
}

juce::int64 randomSeedFromEnvironment (juce::int64 fallback)
{
    const auto text = juce::SystemStats::getEnvironmentVariable ("VORLIX_RANDOM_SEED", {});
    return text.isNotEmpty() ? text.getLargeIntValue() : fallback;
}

namespace
{
namespace ui = vorlix::test;

constexpr int numHostParameters = VorlixAudioProcessor::numHostParameters;
constexpr int sequenceEnd = ParameterId::lastSequencer + 1;
constexpr int markerNote = 127;
constexpr int noteOffStatus = 0x80;
// The longest a parameter send may be held back (the instrument's timing
// offsets), with room: a clock moved on this far has every one of them due.
constexpr double longestDelayMs = 2000.0;
constexpr int linkTimeout = 20000;
// What a run remembers of its last events for the failure message.
constexpr size_t recentEventsKept = 100;
// A run stops reporting after this many failures: the first ones say it all.
constexpr int failureLimit = 6;

juce::File randomFilesFolder()
{
    return juce::File::getSpecialLocation (juce::File::userHomeDirectory).getChildFile ("random-files");
}

juce::File writeFile (const juce::String& name, const void* data, size_t size)
{
    const auto file = randomFilesFolder().getChildFile (name);
    file.replaceWithData (data, size);
    return file;
}

juce::File writeFile (const juce::String& name, const ByteArray& bytes)
{
    return writeFile (name, bytes.begin(), (size_t)bytes.size());
}

juce::File writeFile (const juce::String& name, const juce::MemoryBlock& block)
{
    return writeFile (name, block.getData(), block.getSize());
}

ByteArray editBufferOf (MidiCntrState& link)
{
    const auto store = link.lockStore();
    return store->hostPrograms->getEditBufferBytes();
}

// The host's view of one parameter in the current segment: what it set
// itself, what the plug-in reported to it, or both (then nothing is
// compared: which came last is a matter of thread timing).
enum HostTouch : int
{
    untouched = 0,
    hostWrote = 1,
    pluginReported = 2,
    both = 3
};

//==============================================================================
class RandomSession : public stateListener, public juce::AudioProcessorListener
{
public:
    explicit RandomSession (const RandomRunOptions& o)
        : options (o), random (o.seed), clock (true), sim (bus, simulatorOptions (clock))
    {
        summary.events = 0;
        for (auto& t : touched)
            t = untouched;
        for (auto& r : reported)
            r = 0.0f;
        for (auto& w : written)
            w = 0.0f;
    }

    ~RandomSession() override { stopThreads(); }

    RandomRunSummary run()
    {
        const auto start = juce::Time::getMillisecondCounterHiRes();
        prepareFiles();
        choosePorts (SynthSimulator::inputName, SynthSimulator::outputName);
        processor = std::make_unique<VorlixAudioProcessor> (options.kind, bus.createBackend(), clock);
        processor->addListener (this);
        processor->synthLink.addLinkListener (this);
        storeSizes (link(), {});
        findComparableBytes();
        {
            juce::MemoryBlock chunk;
            processor->getCurrentProgramStateInformation (chunk);
            openChoices.push_back (writeFile ("preset.fxp", chunk));
            auto damaged = chunk;
            damaged[3] = 'x';
            openChoices.push_back (writeFile ("wrong header.fxp", damaged));
            processor->getStateInformation (chunk);
            openChoices.push_back (writeFile ("bank.fxb", chunk));
            openChoices.push_back (writeFile ("short.fxb", chunk.getData(), chunk.getSize() / 3));
        }

        installScripts();
        openEditor();
        // The host's volume and the synthesizer's start out apart: one send
        // of the plug-in's own brings them together.
        processor->setParameter (hostIndexOf (ParameterId::volume),
                                 (float)link().volume().load() /
                                     processor->parameterTable.maxValue[ParameterId::volume]);
        if (!quiesce() || !resync (false))
            fail ("the session could not start in step with the synthesizer");
        startThreads();

        for (int n = 0; n < options.events && summary.failures < failureLimit; ++n)
        {
            eventNumber = n + 1;
            oneEvent();
            afterEvent();
            if (eventNumber % options.segmentEvents == 0 && eventNumber < options.events)
                checkpoint (false);
        }
        summary.events = eventNumber;
        checkpoint (true);
        closeEverything();
        summary.seconds = (juce::Time::getMillisecondCounterHiRes() - start) / 1000.0;
        return summary;
    }

    //==========================================================================
    // stateListener: called under the event queue's lock, on the posting thread.
    void linkEventQueued() override
    {
        const auto last = link().events().last();
        if (!last)
            return;
        const auto code = *last;
        if (code == LinkEvent::EditBufferReplaced)
            ++editBufferReplaced;
        else if (code == LinkEvent::LinkOnline)
            ++globalsReceived;
        else if (code == LinkEvent::ChannelChanged)
            ++channelMoves;
    }

    // juce::AudioProcessorListener: the host hears of the plug-in's changes.
    void audioProcessorParameterChanged (juce::AudioProcessor*, int index, float value) override
    {
        if (!juce::isPositiveAndBelow (index, numHostParameters))
            return;
        reported[(size_t)index] = value;
        touched[(size_t)index] |= pluginReported;
    }
    void audioProcessorChanged (juce::AudioProcessor*, const ChangeDetails&) override {}
    void audioProcessorParameterChangeGestureBegin (juce::AudioProcessor*, int index) override
    {
        if (juce::isPositiveAndBelow (index, numHostParameters))
            ++gestureDepth[(size_t)index];
    }
    void audioProcessorParameterChangeGestureEnd (juce::AudioProcessor*, int index) override
    {
        if (juce::isPositiveAndBelow (index, numHostParameters))
            --gestureDepth[(size_t)index];
    }

private:
    static SynthSimulator::Options simulatorOptions (VirtualSimClock& c)
    {
        SynthSimulator::Options o;
        o.clock = &c;
        return o;
    }

    MidiCntrState& link() const { return processor->synthLink; }
    MainComp* main() const { return editor != nullptr ? &editor->getMainComp() : nullptr; }

    int hostIndexOf (int id) const { return processor->parameterToHost[(size_t)id]; }

    //==========================================================================
    // Reporting.

    void note (const juce::String& what)
    {
        recent.push_back (juce::String (eventNumber) + ": " + what);
        if (recent.size() > recentEventsKept)
            recent.pop_front();
    }

    void fail (const juce::String& what)
    {
        ++summary.failures;
        juce::String trail;
        for (const auto& r : recent)
            trail << "\n    " << r;
        ADD_FAILURE() << "random run (" << (options.kind == PluginKind::instrument ? "instrument" : "control")
                      << ", seed " << options.seed << ", reproduce with "
                      << (options.reproduce.isNotEmpty() ? options.reproduce
                                                         : "VORLIX_RANDOM_SEED=" + juce::String (options.seed))
                      << " VORLIX_RANDOM_EVENTS=" << options.events << "), event " << eventNumber << ": " << what
                      << "\n  the events before it:" << trail;
    }

    //==========================================================================
    // Files the dialogs offer: valid, damaged and foreign ones, a folder and
    // a name that does not exist, all in a folder of the private home.

    void prepareFiles()
    {
        randomFilesFolder().createDirectory();
        const auto programImage = SynthSimulator::randomImage (random);
        const auto editDump = packEditBufferDump (programImage);
        const auto programDump = packProgramDump (programImage, 3, 7);
        ByteArray bank, longBank;
        for (int i = 0; i < 20; ++i)
        {
            const auto dump = packProgramDump (SynthSimulator::randomImage (random), 0, i % 16);
            if (i < 16)
                bank.addArray (dump);
            longBank.addArray (dump);
        }
        juce::MemoryBlock library (StsFile::libraryHeaderMarker());
        for (int i = 0; i < 3; ++i)
        {
            const auto record = SynthSimulator::randomImage (random);
            library.append (record.begin(), (size_t)record.size());
        }
        library.append (StsFile::libraryTrailerMarker().getData(), StsFile::libraryTrailerMarker().getSize());

        auto brokenDump = programDump;
        brokenDump.set (2000, ProgramPacking::sysexEnd);
        const juce::String text ("These are the notes of a session, not a program.\n");

        openChoices = {
            writeFile ("program.vire5_prog", editDump),
            writeFile ("program dump.syx", programDump),
            writeFile ("bank.vire5_bank", bank),
            writeFile ("twenty.syx", longBank),
            writeFile ("library.vire5_lib", library),
            writeFile ("short.vire5_prog", editDump.begin(), 2000),
            writeFile ("broken.syx", brokenDump),
            writeFile ("short.vire5_lib", library.getData(), 1000),
            writeFile ("half bank.vire5_bank", bank.begin(), (size_t)bank.size() / 2),
            writeFile ("notes.txt", text.toRawUTF8(), text.getNumBytesAsUTF8()),
            writeFile ("empty.vire5_bank", nullptr, 0),
            writeFile ("noise.syx", SynthSimulator::randomImage (random)),
        };
        const auto folder = randomFilesFolder().getChildFile ("folder.vire5_lib");
        folder.createDirectory();
        openChoices.push_back (folder);
        openChoices.push_back (randomFilesFolder().getChildFile ("missing.syx"));

        saveChoices = {
            randomFilesFolder().getChildFile ("saved.vire5_prog"),
            randomFilesFolder().getChildFile ("saved.syx"),
            randomFilesFolder().getChildFile ("saved.vire5_bank"),
            randomFilesFolder().getChildFile ("saved.vire5_lib"),
            randomFilesFolder().getChildFile ("saved.fxp"),
            randomFilesFolder().getChildFile ("saved.fxb"),
            randomFilesFolder().getChildFile ("no extension"),
            folder,
            randomFilesFolder().getChildFile ("no such folder").getChildFile ("saved.syx"),
            randomFilesFolder().getChildFile ("twenty.syx"),
        };
    }

    //==========================================================================
    // The user's answers: menus, file dialogs and the key state.

    void installScripts()
    {
        menuScript = std::make_unique<MenuRunner::ScopedScript> (
            [this] (const juce::PopupMenu& menu, const juce::PopupMenu::Options&) { return answerMenu (menu); });
        fileHook = std::make_unique<FileChooserHook::ScopedHook> ([this] (const FileChooserHook::Request& request)
                                                                  { return answerFileDialog (request); });
        keyState = std::make_unique<KeyState::ScopedFunction> (
            [this] (int keyCode)
            {
                for (const auto& k : heldKeys)
                    if (k.keyCode == keyCode)
                        return true;
                return false;
            });
    }

    // While a menu or a dialog is open the world goes on: the synthesizer
    // and the host may act, and now and then the host closes the editor.
    void whileModal (const char* what)
    {
        if (random.nextInt (4) == 0)
        {
            if (random.nextBool())
                simulatorTraffic();
            else
                hostAutomation();
            dispatchPendingMessages();
        }
        if (editor != nullptr && random.nextInt (250) == 0)
            closeEditor (juce::String ("inside a ") + what);
    }

    int answerMenu (const juce::PopupMenu& menu)
    {
        ++summary.menus;
        const auto items = MenuRunner::items (menu);
        whileModal ("menu");
        if (random.nextInt (5) == 0)
        {
            note ("  menu dismissed");
            return 0;
        }
        std::vector<const MenuRunner::Item*> choosable;
        for (const auto& item : items)
            if (item.id != 0 && item.isEnabled && !item.isSeparator && !item.isHeader && !item.isSubMenu)
                choosable.push_back (&item);

        // A port menu: the simulator's port only, so that the ports stay open.
        const auto isSimulatorPort = [] (const MenuRunner::Item* i)
        { return i->text == SynthSimulator::inputName || i->text == SynthSimulator::outputName; };
        if (std::any_of (choosable.begin(), choosable.end(), isSimulatorPort))
        {
            std::vector<const MenuRunner::Item*> ports;
            std::copy_if (choosable.begin(), choosable.end(), std::back_inserter (ports), isSimulatorPort);
            choosable = ports;
        }
        if (choosable.empty())
            return 0;

        auto* chosen = choosable[(size_t)random.nextInt ((int)choosable.size())];
        // The long transfers (512 or 256 dumps) less often than the others.
        if (chosen->text.contains ("All") && random.nextInt (4) != 0)
            chosen = choosable[(size_t)random.nextInt ((int)choosable.size())];
        note ("  menu item \"" + chosen->path + "\"");
        return chosen->id;
    }

    juce::File answerFileDialog (const FileChooserHook::Request& request)
    {
        ++summary.fileDialogs;
        whileModal ("file dialog");
        if (random.nextInt (5) == 0)
        {
            note ("  file dialog cancelled");
            return {};
        }
        juce::File chosen;
        if (request.save)
        {
            const int n = random.nextInt ((int)saveChoices.size() + 2);
            chosen = n < (int)saveChoices.size() ? saveChoices[(size_t)n] : request.startFile;
        }
        else
        {
            chosen = openChoices[(size_t)random.nextInt ((int)openChoices.size())];
        }
        note (juce::String ("  ") + (request.save ? "save" : "open") + " dialog \"" + request.title +
              "\": " + chosen.getFileName());
        return chosen;
    }

    //==========================================================================
    // The editor as the host opens and closes it.

    void openEditor()
    {
        editor = std::make_unique<VorlixAudioProcessorEditor> (*processor);
        editor->setVisible (true);
        ++summary.editorsOpened;
        note ("editor opened");
        dispatchPendingMessages();
    }

    void closeEditor (const juce::String& why)
    {
        note ("editor closed " + why);
        // The host lets go of everything the window had.
        heldMouse.reset();
        editor.reset();
    }

    //==========================================================================
    // One event.

    void oneEvent()
    {
        if (editor == nullptr)
        {
            // The host opens the editor again after a while.
            if (random.nextInt (3) == 0)
            {
                openEditor();
                return;
            }
        }
        const int r = random.nextInt (1000);
        if (heldMouse.has_value() && r < 300)
            continueGesture();
        else if (r < 520)
            mouseEvent();
        else if (r < 660)
            keyEvent();
        else if (r < 790)
            simulatorTraffic();
        else if (r < 880)
            hostAutomation();
        else if (r < 895)
            hostProgramChange();
        else if (r < 960)
            timePasses();
        else if (r < 985)
            releaseSomething();
        else if (r < 997)
            paintSomething();
        else if (editor != nullptr)
            closeEditor ("by the host");
    }

    void afterEvent()
    {
        dispatchPendingMessages();
        const bool transferShown = main() != nullptr && main()->progressBar != nullptr;
        if (transferShown && !transferWasShown)
            ++summary.transfersStarted;
        transferWasShown = transferShown;
        const bool globalsShown = openMidiSetup() != nullptr && openMidiSetup()->isGlobalsOpen();
        if (globalsShown && !globalsWereShown)
            ++summary.globalsPanelsOpened;
        globalsWereShown = globalsShown;
        if (const int replaced = editBufferReplaced.load(); replaced != replacedSeen)
        {
            replacedSeen = replaced;
            note ("  the edit buffer replaced");
        }
        jumpClock (random.nextInt (30));
        watchTheSetup();
        // Switched off and on again within a segment, the option leaves
        // BANK and PROGRAM as apart as a single switch does.
        const bool option = link().programChangeWithAutomation().load();
        if (option != automationOptionAtStart)
            automationOptionSwitched = true;
        if (option != automationOptionSeen)
        {
            automationOptionSeen = option;
            note (option ? "  program changes with automation: on" : "  program changes with automation: off");
        }
    }

    // What a musician puts right at once, seen after every event: the
    // synthesizer listens on the plug-in's channel (the channel menus and
    // the globals panel may move either), and both ports are open.
    void watchTheSetup()
    {
        const int linkChannel = link().synthChannel().load();
        const auto globals = sim.getGlobals();
        const int simChannel = globals[(size_t)SynthSimulator::channelGlobal];
        if (simChannel != linkChannel)
        {
            note ("the synthesizer set to channel " + juce::String (linkChannel) + " (was " +
                  juce::String (simChannel) + ")");
            sim.setGlobal (SynthSimulator::channelGlobal, (juce::uint8)linkChannel);
            channelDisturbed = true;
        }
        auto& ports = *link().midiPorts;
        if (!ports.inputOpen().load() || !ports.outputOpen().load())
        {
            fail ("a port closed although every menu kept to the simulator's ports");
            reopenPorts();
        }
    }

    void reopenPorts()
    {
        link().selectMidiInput (link().findMidiInputNumber (SynthSimulator::inputName));
        link().selectMidiOutput (link().findMidiOutputNumber (SynthSimulator::outputName));
        channelDisturbed = true;
    }

    //--------------------------------------------------------------------------
    // The component tree: the editor window and the shown tool windows.

    std::vector<juce::Component*> roots() const
    {
        std::vector<juce::Component*> r;
        if (editor == nullptr)
            return r;
        r.push_back (editor.get());
        auto* m = main();
        if (m->libraryWindow != nullptr && m->libraryWindow->isShown())
            r.push_back (&m->libraryWindow->component());
        if (m->sequencerWindow != nullptr && m->sequencerWindow->isShown())
            r.push_back (&m->sequencerWindow->component());
        return r;
    }

    static void collectVisible (juce::Component& c, std::vector<juce::Component*>& out)
    {
        if (!c.isVisible())
            return;
        if (c.getWidth() > 0 && c.getHeight() > 0)
            out.push_back (&c);
        for (auto* child : c.getChildren())
            collectVisible (*child, out);
    }

    static juce::Component* rootOf (juce::Component* c)
    {
        while (c->getParentComponent() != nullptr)
            c = c->getParentComponent();
        return c;
    }

    static juce::String nameOf (const juce::Component* c)
    {
        if (c == nullptr)
            return "nothing";
        int status = 0;
        const auto* mangled = typeid (*c).name();
        char* readable = abi::__cxa_demangle (mangled, nullptr, nullptr, &status);
        const juce::String name (status == 0 && readable != nullptr ? readable : mangled);
        std::free (readable);
        return name;
    }

    // A random visible component, a random point in it, and what a real
    // press there would reach: the front-most component that takes the
    // mouse at that point of its window.
    struct Target
    {
        juce::Component::SafePointer<juce::Component> component;
        juce::Point<float> position;
    };

    std::optional<Target> randomTarget()
    {
        std::vector<juce::Component*> all;
        for (auto* root : roots())
            collectVisible (*root, all);
        if (all.empty())
            return {};
        // Buttons are few among the knobs: a third of the presses go to one,
        // so that menus, overlays and transfers come up often.
        std::vector<juce::Component*> buttons;
        if (random.nextInt (3) == 0)
            std::copy_if (all.begin(), all.end(), std::back_inserter (buttons), isButton);
        auto pool = buttons.empty() ? all : buttons;
        // The MIDI settings' own controls are few among everything under
        // their veil: while they are open, a quarter of the presses go to
        // GLOBALS or to the globals panel's controls.
        if (auto* setup = openMidiSetup(); setup != nullptr && random.nextInt (4) == 0)
        {
            pool = {&setup->globalsButton};
            if (auto* globals = setup->getGlobals())
                for (int item = 0; item < globals->numControls(); ++item)
                    if (item != midiChannelItem)
                        pool.push_back (globals->control (item));
        }
        auto* picked = pool[(size_t)random.nextInt ((int)pool.size())];
        const juce::Point<int> local (random.nextInt (picked->getWidth()), random.nextInt (picked->getHeight()));
        auto* root = rootOf (picked);
        const auto inRoot = root->getLocalPoint (picked, local);
        auto* hit = root->getComponentAt (inRoot);
        if (hit == nullptr)
            return {};
        return Target{hit, hit->getLocalPoint (root, inRoot).toFloat()};
    }

    // The globals panel's MIDI CHANNEL, which moves the synthesizer away
    // from the plug-in's channel; a random press may still reach it.
    static constexpr int midiChannelItem = 2;

    MIDI_Setup* openMidiSetup() const
    {
        auto* m = main();
        return m != nullptr && m->midiSetupOpen && m->midiSetup != nullptr ? m->midiSetup.get() : nullptr;
    }

    static bool isButton (juce::Component* c)
    {
        return dynamic_cast<StsBut*> (c) != nullptr || dynamic_cast<StBut*> (c) != nullptr ||
               dynamic_cast<AppSetBarBut*> (c) != nullptr || dynamic_cast<LibBut*> (c) != nullptr ||
               dynamic_cast<Check_But*> (c) != nullptr || dynamic_cast<CorButton*> (c) != nullptr ||
               dynamic_cast<juce::Button*> (c) != nullptr;
    }

    // JUCE gives a press on a component that a modal one blocks to the
    // modal one as an input attempt.
    static bool blockedByModal (juce::Component& c)
    {
        if (!c.isCurrentlyBlockedByAnotherModalComponent())
            return false;
        if (auto* modal = juce::Component::getCurrentlyModalComponent())
            modal->inputAttemptWhenModal();
        return true;
    }

    static juce::ModifierKeys randomKeyModifiers (juce::Random& r)
    {
        int flags = 0;
        if (r.nextInt (8) == 0)
            flags |= juce::ModifierKeys::shiftModifier;
        if (r.nextInt (12) == 0)
            flags |= juce::ModifierKeys::ctrlModifier;
        if (r.nextInt (20) == 0)
            flags |= juce::ModifierKeys::altModifier;
        return juce::ModifierKeys (flags);
    }

    void mouseEvent()
    {
        if (heldMouse.has_value())
            releaseMouse();
        auto target = randomTarget();
        if (!target.has_value())
        {
            note ("a press outside every window");
            return;
        }
        auto& c = *target->component;
        const auto at = target->position;
        const auto what = nameOf (&c) + " at " + juce::String (at.x, 0) + "," + juce::String (at.y, 0);
        const auto left = juce::ModifierKeys (juce::ModifierKeys::leftButtonModifier);
        const int kind = random.nextInt (100);
        if (kind < 35)
        {
            note ("click " + what);
            if (!blockedByModal (c))
                pressAndRelease (c, at, left.withFlags (randomKeyModifiers (random).getRawFlags()), 1);
        }
        else if (kind < 60)
        {
            note ("press " + what);
            if (!blockedByModal (c))
            {
                const auto mods = left.withFlags (randomKeyModifiers (random).getRawFlags());
                heldMouse = Held{target->component, at, at, mods};
                c.mouseDown (ui::mouseEvent (c, at, mods));
            }
        }
        else if (kind < 70)
        {
            note ("right click " + what);
            if (!blockedByModal (c))
                pressAndRelease (c, at, juce::ModifierKeys (juce::ModifierKeys::rightButtonModifier), 1);
        }
        else if (kind < 77)
        {
            note ("double click " + what);
            if (!blockedByModal (c))
            {
                juce::Component::SafePointer<juce::Component> alive (&c);
                pressAndRelease (c, at, left, 1);
                if (alive != nullptr)
                    pressAndRelease (c, at, left, 2);
                if (alive != nullptr && !c.isCurrentlyBlockedByAnotherModalComponent())
                    c.mouseDoubleClick (ui::mouseEvent (c, at, left, 2));
            }
        }
        else if (kind < 92)
        {
            const float deltaY = (random.nextFloat() - 0.5f) * (random.nextBool() ? 2.0f : 0.2f);
            const float deltaX = random.nextInt (5) == 0 ? (random.nextFloat() - 0.5f) : 0.0f;
            note ("wheel " + juce::String (deltaY, 2) + " on " + what);
            if (!c.isCurrentlyBlockedByAnotherModalComponent())
                ui::wheel (c, at.x, at.y, deltaY, deltaX);
        }
        else
        {
            note ("pointer over " + what);
            if (!c.isCurrentlyBlockedByAnotherModalComponent())
            {
                juce::Component::SafePointer<juce::Component> alive (&c);
                c.mouseEnter (ui::mouseEvent (c, at, {}, 0));
                if (alive != nullptr)
                    ui::mouseMove (c, at.x, at.y);
                if (alive != nullptr && random.nextBool())
                    ui::mouseExit (c, at.x, at.y);
            }
        }
    }

    static void pressAndRelease (juce::Component& c, juce::Point<float> at, juce::ModifierKeys mods, int clicks)
    {
        juce::Component::SafePointer<juce::Component> alive (&c);
        c.mouseDown (ui::mouseEvent (c, at, mods, clicks));
        // A press that opened a modal bar still gets its release.
        if (alive != nullptr)
            c.mouseUp (ui::mouseEvent (c, at, mods, clicks, at, false));
    }

    void continueGesture()
    {
        auto& held = *heldMouse;
        if (held.target == nullptr)
        {
            note ("the pressed component went away");
            heldMouse.reset();
            return;
        }
        if (random.nextInt (3) == 0)
        {
            releaseMouse();
            return;
        }
        auto& c = *held.target;
        const auto step = juce::Point<float> ((random.nextFloat() - 0.5f) * 80.0f, (random.nextFloat() - 0.5f) * 80.0f);
        held.last = held.last + step;
        note ("drag " + nameOf (&c) + " to " + juce::String (held.last.x, 0) + "," + juce::String (held.last.y, 0));
        if (!c.isCurrentlyBlockedByAnotherModalComponent())
            c.mouseDrag (ui::mouseEvent (c, held.last, held.mods, 1, held.down, true));
    }

    void releaseMouse()
    {
        if (!heldMouse.has_value())
            return;
        auto held = *heldMouse;
        heldMouse.reset();
        if (held.target == nullptr)
            return;
        note ("release " + nameOf (held.target.getComponent()));
        held.target->mouseUp (
            ui::mouseEvent (*held.target, held.last, held.mods, 1, held.down, held.last != held.down));
    }

    //--------------------------------------------------------------------------
    // Keys go to the window's key player (the keyboard strip's, the library's
    // or the sequencer's), or to a control that takes keys; a modal
    // component takes every key while it is up.

    juce::Component* keyTarget()
    {
        auto* m = main();
        if (m == nullptr)
            return nullptr;
        const int r = random.nextInt (100);
        if (r < 45)
            return &m->keyboardStrip->getKeyPlayer();
        if (r < 55 && m->libraryWindow != nullptr && m->libraryWindow->isShown())
            return &m->libraryWindow->content().keyStrip;
        if (r < 65 && m->sequencerWindow != nullptr && m->sequencerWindow->isShown())
            return &m->sequencerWindow->content().getKeyStrip();
        if (r < 75 && m->searchOpen && m->programSearch != nullptr)
            return m->programSearch.get();
        std::vector<juce::Component*> all, focusable;
        for (auto* root : roots())
            collectVisible (*root, all);
        for (auto* c : all)
            if (c->getWantsKeyboardFocus())
                focusable.push_back (c);
        if (focusable.empty())
            return &m->keyboardStrip->getKeyPlayer();
        return focusable[(size_t)random.nextInt ((int)focusable.size())];
    }

    juce::KeyPress randomKey (bool& playsNote)
    {
        playsNote = false;
        static const int named[] = {juce::KeyPress::escapeKey, juce::KeyPress::returnKey,  juce::KeyPress::upKey,
                                    juce::KeyPress::downKey,   juce::KeyPress::leftKey,    juce::KeyPress::rightKey,
                                    juce::KeyPress::tabKey,    juce::KeyPress::spaceKey,   juce::KeyPress::backspaceKey,
                                    juce::KeyPress::deleteKey, juce::KeyPress::homeKey,    juce::KeyPress::endKey,
                                    juce::KeyPress::pageUpKey, juce::KeyPress::pageDownKey};
        static const int functionKeys[] = {juce::KeyPress::F1Key, juce::KeyPress::F2Key, juce::KeyPress::F3Key,
                                           juce::KeyPress::F4Key, juce::KeyPress::F5Key, juce::KeyPress::F6Key,
                                           juce::KeyPress::F7Key, juce::KeyPress::F8Key, juce::KeyPress::F9Key,
                                           juce::KeyPress::F12Key};
        const int r = random.nextInt (100);
        if (r < 25)
            return juce::KeyPress (functionKeys[random.nextInt ((int)std::size (functionKeys))]);
        if (r < 45)
            return juce::KeyPress (named[random.nextInt ((int)std::size (named))], randomKeyModifiers (random), 0);
        if (r < 65)
        {
            // Computer-key playing: Shift and a note, octave or velocity letter.
            static const char letters[] = "ZSXDCVGBHNJMOPUI";
            const auto letter = (int)letters[random.nextInt ((int)std::size (letters) - 1)];
            playsNote = true;
            return juce::KeyPress (letter, juce::ModifierKeys::shiftModifier, (juce::juce_wchar)letter);
        }
        if (r < 75)
        {
            static const char commands[] = "TRWFNHACVXZ";
            const auto letter = (int)commands[random.nextInt ((int)std::size (commands) - 1)];
            return juce::KeyPress (letter, juce::ModifierKeys::ctrlModifier | juce::ModifierKeys::commandModifier, 0);
        }
        if (r < 80)
            return juce::KeyPress ('@', juce::ModifierKeys::shiftModifier, '@');
        // Text: letters, digits, blanks and signs.
        const auto character = (juce::juce_wchar) (' ' + random.nextInt (95));
        const int code = juce::CharacterFunctions::isLetter (character)
                             ? (int)juce::CharacterFunctions::toUpperCase (character)
                             : (int)character;
        return juce::KeyPress (code, juce::ModifierKeys(), character);
    }

    void keyEvent()
    {
        auto* target = keyTarget();
        if (target == nullptr)
            return;
        bool playsNote = false;
        const auto key = randomKey (playsNote);
        pressKey (*target, key, playsNote);
    }

    // A key that is held cannot go down again: the keyboard repeats it to the
    // component it went down to, and its one release goes there as well. (A
    // second hold of the key on another component would leave the key
    // strip's note waiting for a release that no window delivers to it.)
    void pressKey (juce::Component& chosen, const juce::KeyPress& key, bool playsNote)
    {
        auto* target = &chosen;
        bool repeat = false;
        if (playsNote)
            for (const auto& held : heldKeys)
                if (held.keyCode == key.getKeyCode())
                {
                    repeat = true;
                    if (held.target != nullptr)
                        target = held.target.getComponent();
                }
        if (target->isCurrentlyBlockedByAnotherModalComponent())
            if (auto* modal = juce::Component::getCurrentlyModalComponent())
                target = modal;
        note ("key " + key.getTextDescription() + (repeat ? " repeated to " : " to ") + nameOf (target));

        // A window gives keys to the component that has the focus: a key to
        // another one means the focus moved there, and a key player that
        // had it lost it (which stops its notes, whose releases it would
        // no longer be told).
        if (auto* player = dynamic_cast<KeyPlayClass*> (lastKeyTarget.getComponent());
            player != nullptr && player != target)
            player->focusLost (juce::Component::focusChangedDirectly);
        lastKeyTarget = target;

        juce::Component::SafePointer<juce::Component> first (target);
        if (playsNote && !repeat)
            heldKeys.push_back ({key.getKeyCode(), first});
        // As a window delivers it: to the component, then up its parents
        // until one takes it.
        for (juce::Component::SafePointer<juce::Component> c (target); c != nullptr;)
        {
            auto* parent = c->getParentComponent();
            juce::Component::SafePointer<juce::Component> next (parent);
            if (c->keyPressed (key))
                break;
            c = next;
        }
        if (repeat || first == nullptr)
            return;
        keyStateChanged (*first, true);
        if (!playsNote)
            keyStateChanged (*first, false);
    }

    // As a window delivers it: to the component, then up its parents until
    // one takes it.
    static void keyStateChanged (juce::Component& target, bool down)
    {
        for (juce::Component::SafePointer<juce::Component> c (&target); c != nullptr;)
        {
            juce::Component::SafePointer<juce::Component> next (c->getParentComponent());
            if (c->keyStateChanged (down))
                break;
            c = next;
        }
    }

    void releaseKey (size_t index)
    {
        const auto key = heldKeys[index];
        heldKeys.erase (heldKeys.begin() + (long)index);
        note ("key " + juce::String::charToString ((juce::juce_wchar)key.keyCode) + " released");
        juce::Component* target = key.target.getComponent();
        if (target == nullptr && main() != nullptr)
            target = &main()->keyboardStrip->getKeyPlayer();
        if (target != nullptr)
            keyStateChanged (*target, false);
    }

    void releaseSomething()
    {
        if (!heldKeys.empty() && (random.nextBool() || !heldMouse.has_value()))
            releaseKey ((size_t)random.nextInt ((int)heldKeys.size()));
        else
            releaseMouse();
    }

    void releaseEverything()
    {
        releaseMouse();
        while (!heldKeys.empty())
            releaseKey (heldKeys.size() - 1);
    }

    //--------------------------------------------------------------------------
    // The synthesizer's side: what a musician does on the instrument.

    void simulatorTraffic()
    {
        const int channel = link().synthChannel().load();
        const int r = random.nextInt (100);
        if (r < 40)
        {
            const int number = echoedNumbers[(size_t)random.nextInt ((int)echoedNumbers.size())];
            const int id = link().parameterOfNrpn[(size_t)number];
            const auto& table = processor->parameterTable;
            const int value =
                random.nextInt (10) == 0
                    ? random.nextInt (16384)
                    : table.minValue[(size_t)id] +
                          random.nextInt (juce::jmax (1, (int)table.maxValue[id] - table.minValue[(size_t)id] + 1));
            note ("synthesizer: NRPN " + juce::String (number) + " = " + juce::String (value));
            sim.sendNrpn (channel, number, value);
        }
        else if (r < 44)
        {
            const bool play = random.nextBool();
            note (juce::String ("synthesizer: sequencer ") + (play ? "play" : "record"));
            sim.sendNrpn (channel, play ? ParameterModel::sequencerPlayNrpn : ParameterModel::sequencerRecNrpn,
                          random.nextInt (2));
        }
        else if (r < 50)
        {
            note ("synthesizer: volume");
            sim.sendController (channel, 7, random.nextInt (128));
        }
        else if (r < 62)
        {
            note ("synthesizer: modulation wheel");
            sim.sendController (channel, 1, random.nextInt (128));
        }
        else if (r < 74)
        {
            note ("synthesizer: pitch bend");
            sim.sendPitchBend (channel, random.nextInt (16384));
        }
        else if (r < 84 && !steady)
        {
            const int bank = random.nextInt (SynthSimulator::numBanks), program = random.nextInt (16);
            note ("synthesizer: program dump " + juce::String (bank) + "/" + juce::String (program));
            sim.sendProgramDump (bank, program);
        }
        else if (r < 87 && !steady)
        {
            note ("synthesizer: edit-buffer dump");
            sim.sendEditBufferDump();
        }
        else if (r < 90 && !steady)
        {
            note ("synthesizer: bank select and program change");
            sim.sendController (channel, 32, random.nextInt (SynthSimulator::numBanks));
            sim.sendProgramChange (channel, random.nextInt (16));
        }
        else if (r < 94)
        {
            const int key = random.nextInt (128);
            note ("synthesizer: a note played");
            sim.sendNoteOn (channel, key, 1 + random.nextInt (127));
            sim.sendNoteOff (channel, key);
        }
        else if (r < 97)
        {
            note ("synthesizer: globals dump");
            sim.sendGlobalsDump();
        }
        else
        {
            // Noise on the cable: a message of the synthesizer's own device
            // cut short, and stray data bytes.
            note ("synthesizer: noise");
            SynthSimulator::Bytes noise{0xf0, 0x01, 0x35, (juce::uint8)random.nextInt (16)};
            for (int i = random.nextInt (40); i > 0; --i)
                noise.push_back ((juce::uint8)random.nextInt (128));
            noise.push_back (0xf7);
            sim.sendRaw (noise);
        }
    }

    //--------------------------------------------------------------------------
    // The host's side on the message thread.

    static float randomHostValue (juce::Random& r)
    {
        const int k = r.nextInt (100);
        if (k < 85)
            return r.nextFloat();
        if (k < 92)
            return r.nextBool() ? 0.0f : 1.0f;
        if (k < 97)
            return r.nextBool() ? -0.5f : 1.5f;
        return std::numeric_limits<float>::quiet_NaN();
    }

    void hostWrite (int h, float x)
    {
        // The record and the write as one step: when the host's thread and
        // the message thread write one parameter at once, the value recorded
        // last is the one written last.
        const std::lock_guard<std::mutex> guard (hostWriteLocks[(size_t)h]);
        written[(size_t)h] = x;
        touched[(size_t)h] |= hostWrote;
        processor->setParameter (h, x);
    }

    void hostAutomation()
    {
        const int h = random.nextInt (numHostParameters);
        const float x = randomHostValue (random);
        note ("host: parameter " + juce::String (h) + " = " + juce::String (x, 3));
        hostWrite (h, x);
        const auto v = processor->getParameter (h);
        if (!(std::isfinite (v) && v >= 0.0f && v <= 1.0f))
            fail ("the host reads " + juce::String (v) + " from parameter " + juce::String (h));
        processor->getParameterText (h);
    }

    void hostProgramChange()
    {
        const int r = random.nextInt (10);
        const int index = random.nextInt (VorlixAudioProcessor::numHostPrograms);
        if (r < 7 && !steady)
        {
            note ("host: program " + juce::String (index));
            processor->setCurrentProgram (index);
        }
        else if (r < 8 && !steady)
        {
            note ("host: program " + juce::String (index) + " renamed");
            processor->changeProgramName (index, "Host " + juce::String (random.nextInt (1000)));
        }
        else
        {
            note ("host: state saved");
            juce::MemoryBlock state;
            processor->getStateInformation (state);
            processor->getCurrentProgramStateInformation (state);
        }
    }

    //--------------------------------------------------------------------------
    void jumpClock (double ms)
    {
        if (ms > 0.0)
            clock.waitUntil (clock.nowMs() + ms, 0.0);
    }

    void timePasses()
    {
        const int ms = random.nextInt (8) == 0 ? 500 + random.nextInt (2000) : random.nextInt (200);
        note ("time passes: " + juce::String (ms) + " ms");
        jumpClock (ms);
        ui::runMessageLoop (1 + random.nextInt (4));
    }

    void paintSomething()
    {
        const auto all = roots();
        if (all.empty())
            return;
        auto* root = all[(size_t)random.nextInt ((int)all.size())];
        note ("painted " + nameOf (root));
        ui::paintComponent (*root, random.nextBool() ? 1.0f : 0.5f);
    }

    //==========================================================================
    // Threads: the host's automation, and the simulator's flood.

    void startThreads()
    {
        running = true;
        if (options.automationThread)
            automation = std::thread ([this] { automate(); });
        if (options.flood)
            flood = std::thread ([this] { floodFromSynthesizer(); });
    }

    void stopThreads()
    {
        running = false;
        resumeThreads();
        if (automation.joinable())
            automation.join();
        if (flood.joinable())
            flood.join();
    }

    // Holds both threads still between two of their steps; returns once they are.
    void pauseThreads()
    {
        std::unique_lock<std::mutex> guard (pauseLock);
        paused = true;
        const int expected = (automation.joinable() ? 1 : 0) + (flood.joinable() ? 1 : 0);
        pauseChanged.wait (guard, [&] { return threadsHolding == expected; });
    }

    void resumeThreads()
    {
        {
            const std::lock_guard<std::mutex> guard (pauseLock);
            paused = false;
        }
        pauseChanged.notify_all();
    }

    // Between two steps: waits while paused.
    void holdIfPaused()
    {
        std::unique_lock<std::mutex> guard (pauseLock);
        if (!paused)
            return;
        ++threadsHolding;
        pauseChanged.notify_all();
        pauseChanged.wait (guard, [&] { return !paused || !running; });
        --threadsHolding;
    }

    void automate()
    {
        juce::Random r (options.seed * 31 + 7);
        while (running)
        {
            holdIfPaused();
            if (!running)
                break;
            // BANK and PROGRAM recall programs: the host's thread leaves
            // them to the host's automation on the message thread, whose
            // order with the editor's recalls the run knows.
            const int h = r.nextInt (numHostParameters);
            const int id = processor->hostToParameter[(size_t)h];
            if (id == ParameterId::bank || id == ParameterId::program)
                continue;
            hostWrite (h, randomHostValue (r));
            const auto v = processor->getParameter (h);
            if (!(std::isfinite (v) && v >= 0.0f && v <= 1.0f))
                ++badHostValues;
            if (r.nextInt (4) == 0)
                processor->getParameterText (h);
            std::this_thread::sleep_for (std::chrono::microseconds (200 + r.nextInt (1500)));
        }
    }

    void floodFromSynthesizer()
    {
        juce::Random r (options.seed * 17 + 3);
        while (running)
        {
            holdIfPaused();
            if (!running)
                break;
            const int channel = link().synthChannel().load();
            const int number = echoedNumbers[(size_t)r.nextInt ((int)echoedNumbers.size())];
            const int id = link().parameterOfNrpn[(size_t)number];
            sim.sendNrpn (channel, number,
                          processor->parameterTable.minValue[(size_t)id] +
                              r.nextInt (juce::jmax (1, (int)processor->parameterTable.maxValue[id] + 1)));
            sim.sendController (channel, 1, r.nextInt (128));
            sim.sendPitchBend (channel, r.nextInt (16384));
            // A dump replaces the edit buffer: only in the segments that may
            // (steady is set while this thread is held, see checkpoint).
            if (r.nextInt (30) == 0 && !steady)
                sim.sendProgramDump (r.nextInt (SynthSimulator::numBanks), r.nextInt (16));
            sim.waitForRoom (32);
        }
    }

    //==========================================================================
    // Checkpoints.

    // Runs the message loop, moving the clock on, until done (false after
    // the timeout).
    bool pumpUntil (const std::function<bool()>& done, int timeoutMs = linkTimeout)
    {
        const auto end = juce::Time::getMillisecondCounterHiRes() + timeoutMs;
        while (!done())
        {
            if (juce::Time::getMillisecondCounterHiRes() > end)
                return false;
            jumpClock (20.0);
            ui::runMessageLoop (1);
        }
        return true;
    }

    int markersAtSynthesizer() const
    {
        const auto channel = link().synthChannel().load();
        const SynthSimulator::Bytes marker{(juce::uint8) (noteOffStatus + channel - 1), markerNote, 0};
        const auto messages = sim.channelMessages();
        return (int)std::count (messages.begin(), messages.end(), marker);
    }

    // Nothing left on its way in either direction: what the synthesizer sent
    // has been handled (its globals dump, sent behind it, has), the host has
    // been told, its echoes have reached the synthesizer (a note off sent
    // behind them has), and a further round changes nothing.
    bool quiesce()
    {
        if (auto* m = main(); m != nullptr && m->progressBar != nullptr)
        {
            note ("checkpoint: CANCEL of the transfer");
            ui::click (*m->progressBar->cancelButton, 4.0f, 4.0f);
            dispatchPendingMessages();
        }
        // A receive that goes on without an editor, or one just cancelled,
        // has a dump or two on its way.
        pumpUntil ([this] { return !link().transferRunning().load() || editor == nullptr; }, 2000);

        size_t lastNrpns = std::numeric_limits<size_t>::max();
        for (int round = 0; round < 30; ++round)
        {
            jumpClock (longestDelayMs);
            if (!sim.waitUntilSent (linkTimeout))
                return stillMoving ("the synthesizer's own messages never all left it");
            // And the plug-in's have reached the synthesizer: a globals dump
            // taken while a change of the MIDI channel is still on its way
            // would move the plug-in back to the channel the synthesizer is
            // about to leave, and the marker below would go unheard.
            if (!link().midiPorts->waitUntilSent (linkTimeout))
                return stillMoving ("the plug-in's own messages never all left it");
            const int before = globalsReceived.load();
            sim.sendGlobalsDump();
            if (!pumpUntil ([&] { return globalsReceived.load() > before; }))
                return stillMoving ("the synthesizer's globals dump was never taken");
            processor->flushParameterQueue();
            dispatchPendingMessages();

            jumpClock (longestDelayMs);
            const int markers = markersAtSynthesizer();
            link().sendNoteOff (link().synthChannel().load(), markerNote);
            if (!pumpUntil ([&] { return markersAtSynthesizer() > markers; }))
                return stillMoving ("the marker note off never reached the synthesizer (" +
                                    juce::String ((int)link().midiPorts->getScheduler().trackedPending()) +
                                    " tracked SysEx waiting)");

            const bool hostQueueEmpty = link().hostQueue().size() == 0;
            const auto nrpns = sim.nrpnLog().size();
            if (nrpns == lastNrpns && hostQueueEmpty && link().midiPorts->getScheduler().trackedPending() == 0)
                return true;
            lastNrpns = nrpns;
        }
        const int hostQueued = link().hostQueue().size();
        return stillMoving ("30 rounds and still moving (host queue " + juce::String (hostQueued) + ", tracked SysEx " +
                            juce::String ((int)link().midiPorts->getScheduler().trackedPending()) + ")");
    }

    bool stillMoving (const juce::String& why)
    {
        restlessBecause = why;
        return false;
    }

    // The ids whose bytes the two edit buffers must share: all but those
    // whose NRPN number another id sends too (the sequence's second and
    // third runs reuse the first run's numbers; the synthesizer stores such
    // a number into one of them only) and those without a number (a change
    // of theirs reaches the synthesizer only with the next dump).
    void findComparableBytes()
    {
        const auto& nrpnOf = link().nrpnOfParameter;
        const auto& idOf = link().parameterOfNrpn;
        comparable.assign (sequenceEnd, true);
        for (int id = 0; id < sequenceEnd; ++id)
        {
            const int n = nrpnOf[(size_t)id];
            if (n < 0)
                comparable[(size_t)id] = false;
            else if (n < ParameterModel::numNrpnNumbers && idOf[(size_t)n] != id)
            {
                comparable[(size_t)id] = false;
                comparable[(size_t)idOf[(size_t)n]] = false;
            }
        }
        // Numbers the synthesizer may send: an echo brings each back to it.
        for (int n = 0; n < ParameterModel::numNrpnNumbers; ++n)
        {
            const int id = idOf[(size_t)n];
            if (id >= 0 && id < sequenceEnd && ParameterModel::isHostVisible (processor->parameterToHost, id) &&
                processor->parameterTable.maxValue[id] > 0.0f)
                echoedNumbers.push_back (n);
        }
    }

    juce::String describeParameter (int id) const
    {
        return juce::String (id) + " \"" + processor->parameterTable.shortName[id] + "\" [NRPN " +
               juce::String (link().nrpnOfParameter[(size_t)id]) + ", host " + juce::String (hostIndexOf (id)) + "]";
    }

    // What may have replaced the synthesizer's edit buffer since the last
    // resync: program changes on its channel and dumps, as it received them.
    juce::String whatTheSynthesizerTookInTheSegment() const
    {
        int programChanges = 0, lastProgram = -1;
        for (const auto& m : sim.channelMessages())
            if (!m.empty() && (m[0] & 0xf0) == 0xc0 && m.size() >= 2)
            {
                ++programChanges;
                lastProgram = m[1];
            }
        int editBufferDumps = 0, programDumps = 0;
        for (const auto& d : sim.receivedDumps())
            ++(d.type == 0x03 ? editBufferDumps : programDumps);
        return "the synthesizer took " + juce::String (programChanges) + " program changes (last " +
               juce::String (lastProgram) + "), " + juce::String (editBufferDumps) + " edit-buffer dumps and " +
               juce::String (programDumps) + " program dumps in the segment; plug-in bank/program " +
               juce::String (link().currentBank().load()) + "/" + juce::String (link().currentProgram().load());
    }

    // The values the synthesizer applied in the segment for each number
    // whose byte differs: whether the plug-in's last value never came, or
    // came and was overtaken.
    juce::String receivedValuesOf (const ByteArray& eb, const ByteArray& simEb) const
    {
        const auto log = sim.nrpnLog();
        juce::String text;
        int shown = 0;
        for (int id = 0; id < sequenceEnd && shown < 4; ++id)
        {
            if (!comparable[(size_t)id] || eb[id] == simEb[id])
                continue;
            ++shown;
            const int number = link().nrpnOfParameter[(size_t)id];
            juce::StringArray values;
            for (const auto& [n, v] : log)
                if (n == number)
                    values.add (juce::String (v));
            text << "; NRPN " << number << " applied in the segment: "
                 << (values.isEmpty() ? juce::String ("none")
                                      : values.joinIntoString (" ", juce::jmax (0, values.size() - 12)));
        }
        return text;
    }

    void checkAgreement()
    {
        const auto eb = editBufferOf (link());
        const auto simEb = sim.getEditBuffer();
        juce::StringArray differences;
        for (int id = 0; id < sequenceEnd; ++id)
            if (comparable[(size_t)id] && eb[id] != simEb[id])
                differences.add (describeParameter (id) + " (plug-in " + juce::String (eb[id]) + ", synthesizer " +
                                 juce::String (simEb[id]) + ")");
        if (!differences.isEmpty())
            fail ("the edit buffers differ at " + juce::String (differences.size()) +
                  " bytes: " + differences.joinIntoString (", ", 0, 12) + "; " + whatTheSynthesizerTookInTheSegment() +
                  receivedValuesOf (eb, simEb));
        if (sim.getVolume() != link().volume().load())
            fail ("volume: plug-in " + juce::String (link().volume().load()) + ", synthesizer " +
                  juce::String (sim.getVolume()));
        if (sim.isSequencerPlaying() != (link().sequencerPlay().load() != 0) ||
            sim.isSequencerRecording() != (link().sequencerRec().load() != 0))
            fail ("the sequencer's play or record state differs: plug-in " +
                  juce::String (link().sequencerPlay().load()) + "/" + juce::String (link().sequencerRec().load()) +
                  ", synthesizer " + juce::String ((int)sim.isSequencerPlaying()) + "/" +
                  juce::String ((int)sim.isSequencerRecording()));

        // What the host last set or heard of each parameter is the value
        // the plug-in holds.
        juce::StringArray hostDifferences;
        for (int h = 0; h < numHostParameters; ++h)
        {
            const int t = touched[(size_t)h].load();
            if (t != hostWrote && t != pluginReported)
                continue;
            const int id = processor->hostToParameter[(size_t)h];
            // BANK and PROGRAM mean the host-only pair or the current one
            // as the option says: a switch between them starts afresh.
            if ((id == ParameterId::bank || id == ParameterId::program) &&
                (automationOptionSwitched || link().programChangeWithAutomation().load() != automationOptionAtStart))
                continue;
            const float heard = t == hostWrote ? written[(size_t)h].load() : reported[(size_t)h].load();
            const auto& table = processor->parameterTable;
            const int held = processor->currentParameterValue (id);
            const int shown = juce::jlimit (table.minValue[(size_t)id],
                                            juce::jmax (table.minValue[(size_t)id], (int)table.maxValue[id]), held);
            if (processor->valueFromHost (id, heard) != shown)
                hostDifferences.add (juce::String (h) + " (id " + juce::String (id) + ": host " +
                                     juce::String (heard, 4) + ", plug-in " + juce::String (held) + ")");
        }
        if (!hostDifferences.isEmpty())
            fail ("the host's values differ from the plug-in's at " + juce::String (hostDifferences.size()) +
                  " parameters: " + hostDifferences.joinIntoString (", ", 0, 12));
    }

    void checkNotes()
    {
        const auto notes = sim.soundingNotes();
        if (notes.empty())
            return;
        juce::StringArray list;
        for (const auto& [channel, key] : notes)
            list.add (juce::String (channel) + "/" + juce::String (key));
        fail ("notes still sound on the synthesizer after everything was let go: " + list.joinIntoString (", "));
    }

    // Stops what still sounds, as a musician's panic button would, once the
    // run has found it (or a channel change left it behind).
    void silenceSynthesizer()
    {
        const auto notes = sim.soundingNotes();
        if (notes.empty())
            return;
        const auto channel = link().synthChannel().load();
        sim.setGlobal (SynthSimulator::channelGlobal, 0);
        for (const auto& [c, key] : notes)
            link().sendNoteOff (c, key);
        pumpUntil ([this] { return sim.soundingNotes().empty(); });
        sim.setGlobal (SynthSimulator::channelGlobal, (juce::uint8)channel);
    }

    // Brings the two edit buffers together again: the synthesizer's asked
    // for (RECV), or the plug-in's sent (SEND). Either way every byte must
    // then match, and the host must read what the edit buffer holds.
    bool resync (bool fromSynthesizer)
    {
        if (fromSynthesizer)
        {
            const int before = editBufferReplaced.load();
            link().requestEditBuffer();
            if (!pumpUntil ([&] { return editBufferReplaced.load() > before; }))
            {
                fail ("the synthesizer's edit buffer never arrived");
                return false;
            }
        }
        else if (!link().sendEditBufferDump().wasQueued())
        {
            fail ("the edit-buffer dump was refused");
            return false;
        }
        if (!pumpUntil ([&] { return sim.getEditBuffer() == editBufferOf (link()); }))
        {
            fail (juce::String ("the edit buffers still differ after ") + (fromSynthesizer ? "RECV" : "SEND"));
            return false;
        }
        if (!resyncTransport())
            return false;
        for (int h = 0; h < numHostParameters; ++h)
        {
            const auto v = processor->getParameter (h);
            if (!(std::isfinite (v) && v >= 0.0f && v <= 1.0f))
                fail ("the host reads " + juce::String (v) + " from parameter " + juce::String (h));
        }
        sim.clearLogs();
        editBufferReplacedAtStart = editBufferReplaced.load();
        channelMovesAtStart = channelMoves.load();
        channelDisturbed = false;
        // Two segments in three leave out what replaces the edit buffer on
        // purpose (host programs and their names, the synthesizer's program
        // changes and dumps), so that most end compared byte for byte.
        steady = random.nextInt (3) != 0;
        automationOptionAtStart = link().programChangeWithAutomation().load();
        automationOptionSwitched = false;
        automationOptionSeen = automationOptionAtStart;
        for (auto& t : touched)
            t = untouched;
        return true;
    }

    // The sequencer's play and record state and the volume lie outside the
    // edit buffer: a segment whose channel moved may leave them apart (what
    // was sent while the synthesizer listened elsewhere is lost). The
    // synthesizer's own are sent, as a musician would press them there, and
    // must reach the plug-in.
    bool resyncTransport()
    {
        const auto apart = [this]
        {
            return sim.isSequencerPlaying() != (link().sequencerPlay().load() != 0) ||
                   sim.isSequencerRecording() != (link().sequencerRec().load() != 0) ||
                   sim.getVolume() != link().volume().load();
        };
        if (!apart())
            return true;
        const int channel = link().synthChannel().load();
        sim.sendNrpn (channel, ParameterModel::sequencerPlayNrpn, sim.isSequencerPlaying() ? 1 : 0);
        sim.sendNrpn (channel, ParameterModel::sequencerRecNrpn, sim.isSequencerRecording() ? 1 : 0);
        sim.sendController (channel, 7, sim.getVolume());
        if (link().thruMidiInToHost().load())
        {
            // With "THRU: MIDI In Port -> Host" on, controller 7 from the
            // synthesizer goes to the host and no further: the host sends
            // the volume it heard back as VOLUME.
            processor->setParameter (hostIndexOf (ParameterId::volume),
                                     (float)sim.getVolume() / processor->parameterTable.maxValue[ParameterId::volume]);
        }
        if (pumpUntil ([&] { return !apart(); }))
            return true;
        fail ("the sequencer's state or the volume still differ after the synthesizer sent its own: plug-in " +
              juce::String (link().sequencerPlay().load()) + "/" + juce::String (link().sequencerRec().load()) + "/" +
              juce::String (link().volume().load()) + ", synthesizer " + juce::String ((int)sim.isSequencerPlaying()) +
              "/" + juce::String ((int)sim.isSequencerRecording()) + "/" + juce::String (sim.getVolume()) +
              ", channel " + juce::String (channel) +
              (link().thruMidiInToHost().load() ? ", MIDI in thru to the host" : ""));
        return false;
    }

    void checkpoint (bool last)
    {
        ++summary.checkpoints;
        note (last ? "last checkpoint" : "checkpoint");
        pauseThreads();
        releaseEverything();
        // A computer key let go stops its note a moment later, once it is
        // still up then (KeyReleaseWatch).
        pumpUntil ([this] { return !link().computerKeys().anyNoteKeySounding(); });
        dispatchPendingMessages();
        if (badHostValues.exchange (0) != 0)
            fail ("the host's thread read values outside 0..1");

        if (!quiesce())
        {
            fail ("the traffic never came to rest: " + restlessBecause);
        }
        else
        {
            checkChannelLabel();
            if (!channelDisturbed)
                checkNotes();
            // Only where neither side replaced its edit buffer on its own
            // (a dump, a recall, a host program, a loaded file) and the
            // channel stayed: otherwise the two may part by design. (A
            // change the host's thread sent while the globals panel moved
            // both to another channel may arrive on the one the synthesizer
            // no longer hears.)
            const bool channelStayed = !channelDisturbed && channelMoves.load() == channelMovesAtStart;
            if (editBufferReplaced.load() == editBufferReplacedAtStart && channelStayed)
            {
                ++summary.segmentsCompared;
                checkAgreement();
            }
        }
        silenceSynthesizer();
        if (last)
            checkGesturesEnd();
        resync (random.nextBool());
        if (!last)
            resumeThreads();
    }

    // The top bar names the channel the link sends on.
    void checkChannelLabel()
    {
        auto* m = main();
        if (m == nullptr || m->editorPanel == nullptr)
            return;
        const auto shown = m->editorPanel->getTopBar().statusLabel->text;
        const auto expected = "Channel: " + juce::String (link().synthChannel().load());
        if (shown != expected)
            fail ("the top bar shows \"" + shown + "\" while the link sends as \"" + expected + "\"");
    }

    void checkGesturesEnd()
    {
        // The processor ends a program parameter's gesture 200 ms after its
        // last report.
        ui::runMessageLoop (VorlixAudioProcessor::gestureEndDelayMs + 100);
        for (int h = 0; h < numHostParameters; ++h)
            if (gestureDepth[(size_t)h].load() != 0)
            {
                fail ("the host's gesture on parameter " + juce::String (h) + " never ended");
                break;
            }
    }

    //==========================================================================
    // The end: the editor and the processor go as the host lets them go, and
    // every file they leave in the settings folder loads in a new instance.

    void closeEverything()
    {
        stopThreads();
        closeEditor ("at the end");
        ui::runMessageLoop (20);
        // A receive the closing editor cut off may have a dump or two on
        // its way: they land in the banks before these are compared with
        // the bank-data file the processor leaves.
        pumpUntil ([this] { return !link().transferRunning().load(); }, 2000);
        jumpClock (longestDelayMs);
        ui::runMessageLoop (20);
        if (link().events().numListeners() != 1) // the session's own
            fail ("the closed editor left a link listener behind");

        std::vector<ByteArray> banks;
        juce::MemoryBlock settings;
        {
            const auto store = link().lockStore();
            for (auto* holder : store->bankHolders)
                banks.push_back (holder->data);
            settings = store->settings.getBlock();
        }
        link().removeLinkListener (this);
        processor->removeListener (this);
        processor.reset();
        checkSettingsFolder (banks, settings);
    }

    void checkSettingsFolder (const std::vector<ByteArray>& banks, const juce::MemoryBlock& settings)
    {
        const auto settingsFile = readFileToBlock (settingsFilePath());
        if (settingsFile != settings)
            fail ("the settings file does not hold the settings the processor closed with (" +
                  juce::String ((int)settingsFile.getSize()) + " bytes)");
        if (!BankDataFile::isLoadable (BankDataFile::loadBankDataFile()))
            fail ("the bank-data file does not load");

        const auto libraryPath = defaultLibraryPath();
        if (libraryPath.existsAsFile())
        {
            StsFile library;
            juce::MemoryBlock bytes;
            libraryPath.loadFileAsData (bytes);
            if (!library.loadLibraryData (bytes).wasDone())
                fail ("the default library does not load");
        }

        // A new instance: the banks as they were, the simulator's ports open.
        const auto fresh = std::make_unique<VorlixAudioProcessor> (options.kind, bus.createBackend(), clock);
        auto& l = fresh->synthLink;
        if (!l.midiPorts->inputOpen().load() || !l.midiPorts->outputOpen().load() ||
            l.portNames()[0] != SynthSimulator::inputName || l.portNames()[1] != SynthSimulator::outputName)
            fail ("the port file did not open the simulator's ports again");
        const auto store = l.lockStore();
        for (int b = 0; b < (int)banks.size(); ++b)
        {
            auto expected = banks[(size_t)b];
            // A bank's file entry is its first 16 slots.
            expected.resize (MidiCntrState::slotsPerBank * ProgramImage::size);
            auto loaded = store->bankHolders[b]->data;
            loaded.resize (expected.size());
            if (loaded != expected)
            {
                fail ("bank " + juce::String (b) + " came back different from the bank-data file");
                break;
            }
        }
    }

    //==========================================================================
    const RandomRunOptions options;
    juce::Random random;
    VirtualSimClock clock;
    VirtualMidiBus bus;
    SynthSimulator sim;
    ToolWindowFactory::ScopedHeadless headless;
    std::unique_ptr<VorlixAudioProcessor> processor;
    std::unique_ptr<VorlixAudioProcessorEditor> editor;
    std::unique_ptr<MenuRunner::ScopedScript> menuScript;
    std::unique_ptr<FileChooserHook::ScopedHook> fileHook;
    std::unique_ptr<KeyState::ScopedFunction> keyState;

    std::vector<juce::File> openChoices, saveChoices;
    std::vector<bool> comparable;
    std::vector<int> echoedNumbers;

    struct Held
    {
        juce::Component::SafePointer<juce::Component> target;
        juce::Point<float> down, last;
        juce::ModifierKeys mods;
    };
    std::optional<Held> heldMouse;
    struct HeldKey
    {
        int keyCode;
        juce::Component::SafePointer<juce::Component> target;
    };
    std::vector<HeldKey> heldKeys;
    // The component the last key went to: the one with the focus.
    juce::Component::SafePointer<juce::Component> lastKeyTarget;

    std::atomic<int> editBufferReplaced{0}, globalsReceived{0}, channelMoves{0};
    int editBufferReplacedAtStart = 0, channelMovesAtStart = 0;
    juce::String restlessBecause;
    int replacedSeen = 0;
    bool channelDisturbed = false;
    bool steady = false;
    bool transferWasShown = false;
    bool globalsWereShown = false;
    bool automationOptionAtStart = false;
    bool automationOptionSwitched = false;
    bool automationOptionSeen = false;
    std::array<std::atomic<int>, numHostParameters> touched;
    std::array<std::atomic<float>, numHostParameters> reported, written;
    std::array<std::mutex, numHostParameters> hostWriteLocks;
    std::array<std::atomic<int>, numHostParameters> gestureDepth{};
    std::atomic<int> badHostValues{0};

    std::atomic<bool> running{false};
    std::thread automation, flood;
    std::mutex pauseLock;
    std::condition_variable pauseChanged;
    bool paused = false;
    int threadsHolding = 0;

    int eventNumber = 0;
    std::deque<juce::String> recent;
    RandomRunSummary summary;
};
} // namespace

RandomRunSummary runRandomInteraction (const RandomRunOptions& options)
{
    RandomSession session (options);
    return session.run();
}
} // namespace vorlix::test
