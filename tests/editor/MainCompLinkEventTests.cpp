// Link events in the editor: codes queued before one drain are handled in
// their order of arrival; each class reaches its display (status line,
// wheels, velocity and octave, page controls, progress bar, banks panel
// grid, the library window's preset bank list) and nothing else; codes
// queued while no editor is open reach the next one.
#include "MainCompTestSupport.h"
#include "controls/KeyBrd.h"
#include "controls/LCD_Comp.h"
#include "controls/ProgBar.h"
#include "controls/StSOtherCont.h"
#include "controls/StsCont.h"
#include "core/LinkEvent.h"
#include "editor/EditorPanel.h"
#include "editor/GroupClass.h"
#include "editor/ToolWindowFactory.h"
#include "library/BankComp.h"
#include "library/Plugin_Bank.h"

#include <functional>

namespace main_comp_link_event_tests
{
namespace
{
namespace ui = vorlix::test;
using vorlix::test::OpenEditor;
using vorlix::test::PortlessProcessor;
using vorlix::test::RepaintLog;
using vorlix::test::storeSizes;

// Ids the test looks up through the group's controlOf; the three on the last line are reached
// through dedicated getters of groups 18 and 5 instead.
constexpr int lfo1Amount = 65; // group 12
constexpr int sequenceLength = 231;
constexpr int sequencerPlay = 1002, sequencerRec = 1003, volume = 1004;

// An editor open on a portless processor, its first drain done.
struct Rig
{
    // Stores the window size before the editor is built, so that the editor opens at it. The
    // settle then handles whatever opening queued, and later drains hold only the codes a test
    // posts.
    explicit Rig (juce::Point<int> size = {1000, 560})
    {
        storeSizes (p.link(), {size.x, size.y, 0, 0, 0});
        open = std::make_unique<OpenEditor> (*p.processor);
        open->settle();
    }

    MainComp& main() const { return open->main(); }
    KeyBrd& strip() const { return *main().keyboardStrip; }
    MidiCntrState& link() const { return p.link(); }

    // Posts every code before the single settle, so that the codes wait in the queue together
    // instead of being handled one by one.
    void drain (std::initializer_list<int> codes) const
    {
        for (const auto code : codes)
            p.link().postLinkEvent (code);
        open->settle();
    }

    // Declared before the editor so that it outlives it: members are destroyed in reverse order,
    // and the editor refers to this processor.
    PortlessProcessor p;
    std::unique_ptr<OpenEditor> open;
};

struct DrainCase
{
    const char* what;
    std::vector<int> codes;
    std::function<void (Rig&)> check;
};

// The first four cases are two pairs of the same codes in opposite order. Bends of 10 then 90 must
// end at 90, and 90 then 10 at 10, so sorting the queue, or letting channel 1 win over 16, fails
// one of each pair.
const DrainCase drainCases[] = {
    {"on-line, then off-line",
     {LinkEvent::LinkOnline, LinkEvent::LinkOffline},
     [] (Rig& r) { EXPECT_EQ (r.strip().getLinkState(), KeyBrd::offlineText); }},
    {"off-line, then on-line",
     {LinkEvent::LinkOffline, LinkEvent::LinkOnline},
     [] (Rig& r) { EXPECT_EQ (r.strip().getCaption(), KeyBrd::onlineText); }},
    {"pitch bend on channel 16, then 1: the last value",
     {LinkEvent::PitchBend (16, 10), LinkEvent::PitchBend (1, 90)},
     [] (Rig& r) { EXPECT_EQ (r.strip().getPitchWheel().getValue(), 90); }},
    {"pitch bend on channel 1, then 16",
     {LinkEvent::PitchBend (1, 90), LinkEvent::PitchBend (16, 10)},
     [] (Rig& r) { EXPECT_EQ (r.strip().getPitchWheel().getValue(), 10); }},
    {"controller 1 moves the modulation wheel",
     {LinkEvent::ModWheel (3, 77)},
     [] (Rig& r) { EXPECT_EQ (r.strip().getModulationWheel().getValue(), 77); }},
    {"controller 2, notes and unknown classes move nothing",
     {LinkEvent::midiShaped (LinkEvent::controllerStatus, 1, 2, 99), LinkEvent::NoteOn (1, 60, 100),
      LinkEvent::NoteOff (16, 60), LinkEvent::midiShaped (0xd0, 1, 5, 0), 0x20000000, 0x30000042, 0x0ff00001},
     [] (Rig& r)
     {
         EXPECT_EQ (r.strip().getModulationWheel().getValue(), 0);
         EXPECT_EQ (r.strip().getPitchWheel().getValue(), WheelCnt::centre);
     }},
};

TEST (MainCompLinkEvents, OneDrainHandlesTheQueuedCodesInOrderOfArrival)
{
    for (const auto& c : drainCases)
    {
        SCOPED_TRACE (c.what);
        // A fresh editor for each case, so that a wheel position or caption left by the case
        // before cannot satisfy this one.
        Rig r;
        for (const auto code : c.codes)
            r.link().postLinkEvent (code);
        r.open->settle();
        c.check (r);
    }
}

TEST (MainCompLinkEvents, VelocityAndOctaveCodesShowTheSettingsBytesReadSigned)
{
    Rig r;
    {
        // The codes carry no value, so the bytes must be in the settings before the drain. The
        // inner block gives up the store lock before the editor handles the codes.
        const auto store = r.link().lockStore();
        store->settings.setSettingsByte (SettingsBlock::keyVelocity, 85);
        store->settings.setSettingsByte (SettingsBlock::keyOctave, 36);
    }
    r.drain ({LinkEvent::KeyVelocityChanged, LinkEvent::KeyOctaveChanged});
    EXPECT_EQ (r.strip().getVelocityIndicator().getVelocity(), 85);
    EXPECT_EQ (r.strip().getOctaveSelector().getBaseNote(), 36);

    // 0xf4 is -12 read signed: the lowest octave, not the highest.
    {
        const auto store = r.link().lockStore();
        store->settings.setSettingsByte (SettingsBlock::keyOctave, 0xf4);
    }
    r.drain ({LinkEvent::KeyOctaveChanged});
    EXPECT_EQ (r.strip().getOctaveSelector().getBaseNote(), 0);
}

TEST (MainCompLinkEvents, AParameterCodeRepaintsOnlyTheControlBoundToIt)
{
    // Wide enough for every group the codes name to lie inside the page.
    Rig r ({2760, 560});
    auto& page = *r.main().editorPanel;
    auto& editor = *r.open->editor;
    // Turns a control's bounds into the editor's coordinates, in which the logged areas are
    // compared.
    const auto areaOf = [&] (juce::Component* c) { return editor.getLocalArea (c, c->getLocalBounds()); };

    struct Case
    {
        int id;
        juce::Component* target; // nullptr: nothing repainted
    };
    // The last three ids belong to no repainted control: the sequence length, a character of the
    // name, and an id without a control. They must leave the log empty.
    const Case cases[] = {
        {lfo1Amount, page.getGroup (12)->controlOf (lfo1Amount)},
        {sequencerPlay, page.getGroup (18)->getPlaySwitch()},
        {sequencerRec, page.getGroup (18)->getRecordSwitch()},
        {volume, page.getGroup (5)->getVolumeKnob()},
        {sequenceLength, nullptr},
        {195, nullptr}, // a name character
        {999, nullptr},
    };

    std::vector<juce::Rectangle<int>> areas;
    RepaintLog::attach (editor, areas);
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.id);
        // Repaints still pending from the opening or the previous case are delivered first and
        // then cleared away; otherwise they would be charged to this code.
        ui::dispatchPendingMessages();
        areas.clear();
        r.drain ({LinkEvent::parameterChanged (c.id)});
        if (c.target == nullptr)
        {
            EXPECT_TRUE (areas.empty());
            continue;
        }
        ASSERT_TRUE (c.target->isVisible());
        // Without an area the loop below would check nothing and pass, so at least one repaint is
        // required first.
        ASSERT_FALSE (areas.empty());
        for (const auto& area : areas)
            EXPECT_TRUE (areaOf (c.target).contains (area))
                << area.toString() << " outside " << areaOf (c.target).toString();
    }
    // The areas are declared after the rig and so are destroyed before its editor. The log that
    // writes to them is taken off here, while both still exist.
    editor.setCachedComponentImage (nullptr);
}

// Posts codes whose displays are closed: they must neither create the display nor touch the
// caption. The host program stays at -1 here, while the same code with the library window open
// makes it 0.
TEST (MainCompLinkEvents, CodesForPanelsThatDoNotExistChangeNothing)
{
    Rig r;
    const auto caption = r.strip().getCaption();
    r.drain ({LinkEvent::BulkReceiveDone, LinkEvent::bulkReceiveProgress (15, 10), LinkEvent::ChannelChanged,
              LinkEvent::HostProgramSelected});
    EXPECT_EQ (r.main().progressBar, nullptr);
    EXPECT_EQ (r.main().libraryWindow, nullptr);
    EXPECT_EQ (r.link().currentHostProgram().load(), -1);
    EXPECT_EQ (r.strip().getCaption(), caption);
}

TEST (MainCompLinkEvents, ProgressCodesMoveAnOpenProgressBar)
{
    Rig r;
    auto& main = r.main();
    // The test makes the bar itself, since a progress code only moves a bar that is already there.
    main.progressBar = std::make_unique<ProgBar> (main.getWidth(), main.getHeight());
    main.addAndMakeVisible (*main.progressBar);
    r.drain ({LinkEvent::bulkReceiveProgress (15, 10)});
    // The text counts from one and the value from zero: bank 15, the sixteenth, is shown as G, and
    // program 10 as 11.
    EXPECT_EQ (main.progressBar->textLabel->getText(), "USER G: 11");
    EXPECT_EQ (main.progressBar->value, 10);
}

TEST (MainCompLinkEvents, AStoredProgramRefillsTheBanksPanelGridWithItsOwnModeAndValue)
{
    Rig r;
    constexpr int category = 7, bank = 2, slot = 5;
    auto& grid = *r.main().banksPanel->programGrid;
    grid.fillRows (StsGrid::categoryMode, category);
    const auto rowsBefore = grid.rowCount;
    // A selection is set by hand so that its clearing by the refill can be seen below.
    grid.selectedRow = 3;
    {
        const auto store = r.link().lockStore();
        // Writes byte 215 of slot 5's image, its category, straight into the bank's data. The grid
        // learns of it only from the posted code, and one more program of category 7 makes one
        // more row.
        store->bankHolders[bank]->data.set (slot * ProgramImage::size + 215, (juce::uint8)category);
    }
    r.drain ({LinkEvent::ProgramStored});
    EXPECT_EQ (grid.fillMode, StsGrid::categoryMode);
    EXPECT_EQ (grid.fillValue, category);
    EXPECT_EQ (grid.rowCount, rowsBefore + 1);
    EXPECT_EQ (grid.selectedRow, -1);
}

TEST (MainCompLinkEvents, AHostProgramSelectsItsRowInTheLibraryWindowsPresetBankList)
{
    Rig r;
    auto& main = r.main();
    // Must be in force before the library window is shown and stay so until the test ends.
    ToolWindowFactory::ScopedHeadless headless;
    main.showLibraryWindow();
    ASSERT_NE (main.libraryWindow, nullptr);
    auto* page = main.libraryWindow->content().presetBankPage();
    ASSERT_NE (page, nullptr);

    // None chosen yet: the first.
    r.drain ({LinkEvent::HostProgramSelected});
    EXPECT_EQ (r.link().currentHostProgram().load(), 0);
    EXPECT_EQ (page->list().selectedRow, 0);

    // Setting the number does not go through the list; the code posted next makes the list follow
    // it.
    r.link().setCurrentHostProgram (5);
    r.drain ({LinkEvent::HostProgramSelected});
    EXPECT_EQ (page->list().selectedRow, 5);
}

TEST (MainCompLinkEvents, ANewEditBufferRefreshesThePageAndAnOpenSequencerWindow)
{
    Rig r;
    auto& main = r.main();
    ToolWindowFactory::ScopedHeadless headless;
    main.openSequencerWindow();
    ASSERT_NE (main.sequencerWindow, nullptr);
    const auto refreshesBefore = main.sequencerWindow->content().refreshCount;
    {
        ByteArray image;
        {
            // Takes a copy of the edit buffer under the lock, and the block's end releases it
            // before the changed image is stored back.
            const auto store = r.link().lockStore();
            image = store->hostPrograms->getEditBufferBytes();
        }
        // Padded to the full 20 characters of the name field at byte 195, so that nothing of the
        // old name is left behind the new one.
        const juce::String name ("Fresh Pad           ");
        std::copy_n (name.toRawUTF8(), 20, image.begin() + 195);
        r.link().storeReceivedProgram (false, 0, 0,
                                       juce::MemoryBlock (image.getRawDataPointer(), (size_t)image.size()));
    }
    // No code is posted by hand: storing the received program announces it, and one settle must
    // refresh the sequencer window exactly once.
    r.open->settle();
    EXPECT_EQ (main.sequencerWindow->content().refreshCount, refreshesBefore + 1);
    EXPECT_TRUE (main.editorPanel->getProgramDisplay()->getName().startsWith ("Fresh Pad"));
}

TEST (MainCompLinkEvents, CodesQueuedWithoutAnEditorReachTheNextOne)
{
    PortlessProcessor p;
    storeSizes (p.link(), {});
    // More than the link keeps: the oldest wheel codes give way.
    constexpr int posted = MidiCntrState::maxLinkEvents + 904;
    // Posts 904 codes more than the queue holds. Each value is its index modulo 128, so the
    // wheel's final position tells whether the newest code survived.
    for (int i = 0; i < posted; ++i)
        p.link().postLinkEvent (LinkEvent::ModWheel (1, i % 128));
    {
        const auto store = p.link().lockStore();
        store->settings.setSettingsByte (SettingsBlock::keyVelocity, 64);
    }
    // These two arrive at a full queue and must still get in, pushing out older wheel codes
    // instead of being dropped.
    p.link().postLinkEvent (LinkEvent::KeyVelocityChanged);
    p.link().postLinkEvent (LinkEvent::LinkOnline);

    OpenEditor open (*p.processor);
    open.settle();
    auto& strip = *open.main().keyboardStrip;
    EXPECT_EQ (strip.getModulationWheel().getValue(), (posted - 1) % 128);
    EXPECT_EQ (strip.getVelocityIndicator().getVelocity(), 64);
    // The editor's own global request follows them.
    EXPECT_EQ (strip.getLinkState(), KeyBrd::offlineText);
    // Opening the editor must have emptied the queue, so that no code is handled a second time.
    EXPECT_TRUE (p.link().takeLinkEvents().isEmpty());
}
} // namespace
} // namespace main_comp_link_event_tests
