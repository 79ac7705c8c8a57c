// The editor page against the synthesizer simulator: a parameter the
// synthesizer changes reaches its group through the link-event queue, the
// channel popup sets the synth channel, and a page the host deletes while
// its popup or a group's move is under way leaves nothing dangling.
#include "EditorPageTestSupport.h"
#include "controls/GroupImg.h"
#include "controls/MenuRunner.h"
#include "controls/StsCont.h"
#include "controls/StsLabel.h"
#include "core/ProcessorTestSupport.h"
#include "core/SettingsFile.h"
#include "editor/AppBar.h"
#include "setup/MidiChannelMenu.h"

#include <algorithm>

namespace editor_panel_end_to_end_tests
{
namespace
{
namespace ui = vorlix::test;
using vorlix::test::PageRig;
using vorlix::test::SimulatorProcessor;

constexpr int fxType = 46, fxTime = 48, fxSync = 50, fxSyncRate = 51;

// The editor's drain: every queued code in order; parameter codes repaint
// their control on the page.
std::vector<int> drainLinkEvents (MidiCntrState& link, EditorPanel* page)
{
    std::vector<int> codes;
    for (const auto code : link.takeLinkEvents())
    {
        codes.push_back (code);
        if (page != nullptr &&
            (code >> LinkEvent::groupShift) == (LinkEvent::ParameterChanged >> LinkEvent::groupShift))
            page->repaintParameter (code & 0xfff);
    }
    return codes;
}

bool contains (const std::vector<int>& codes, int code)
{
    return std::find (codes.begin(), codes.end(), code) != codes.end();
}

TEST (EditorPanelEndToEnd, AnEffectTypeFromTheSynthesizerRenamesTheTimeKnob)
{
    SimulatorProcessor s (PluginKind::control);
    PageRig rig (*s.processor);
    s.link().storeParameter (fxType, 1);
    s.link().storeParameter (fxSync, 0);
    auto& page = rig.make (1000, 540, 1.0f);
    auto& effects = rig.group (10);
    const auto& table = s.processor->parameterTable;
    ASSERT_EQ (table.shortName[fxTime], "DELAY TIME");
    ASSERT_TRUE (effects.controlOf (fxSync)->isVisible());
    drainLinkEvents (s.link(), nullptr);

    const auto nrpn = s.link().nrpnOfParameter[(size_t)fxType];
    s.sim.sendNrpn (s.link().synthChannel().load(), nrpn, 5);
    std::vector<int> codes;
    ASSERT_TRUE (ui::pumpUntil (
        [&]
        {
            const auto drained = drainLinkEvents (s.link(), &page);
            codes.insert (codes.end(), drained.begin(), drained.end());
            return contains (codes, LinkEvent::parameterChanged (fxType));
        },
        ui::linkTimeoutMs));

    EXPECT_EQ (table.shortName[fxTime], "RATE");
    EXPECT_TRUE (effects.controlOf (fxTime)->isVisible());
    EXPECT_FALSE (effects.controlOf (fxSync)->isVisible());
    EXPECT_FALSE (effects.controlOf (fxSyncRate)->isVisible());
    // The TIME knob draws its own caption, so the new one shows at once.
    EXPECT_FALSE (effects.controlOf (fxTime)->captionByGroup);
}

//==============================================================================
int settingsChannel (MidiCntrState& link)
{
    const auto store = link.lockStore();
    return store->settings.getSettingsByte (SettingsBlock::midiChannel);
}

// Every instance starts on the channel the settings file keeps, and a
// channel chosen in an earlier test of this process was kept there: these
// tests start from a new user's settings.
void startWithoutSettings()
{
    settingsFilePath().deleteFile();
}

TEST (EditorPanelEndToEnd, TheChannelLabelOpensTheChannelPopup)
{
    startWithoutSettings();
    SimulatorProcessor s (PluginKind::control);
    PageRig rig (*s.processor);
    auto& page = rig.make (1000, 540, 1.0f);
    auto& label = *page.getTopBar().statusLabel;
    EXPECT_EQ (label.text, "Channel: 1");
    drainLinkEvents (s.link(), nullptr);

    {
        MenuRunner::ScopedScript script (MenuRunner::choose ("Channel 5"));
        ui::click (label, 30.0f, 8.0f);
        ui::dispatchPendingMessages();
        ASSERT_EQ (script.menusShown(), 1);
        const auto& items = script.lastItems();
        ASSERT_EQ (items.size(), 16u);
        for (int n = 1; n <= 16; ++n)
        {
            EXPECT_EQ (items[(size_t)n - 1].id, n);
            EXPECT_EQ (items[(size_t)n - 1].text, "Channel " + juce::String (n));
        }
    }
    EXPECT_EQ (label.text, "Channel: 5");
    EXPECT_EQ (s.link().synthChannel().load(), 5);
    EXPECT_EQ (settingsChannel (s.link()), 5);
    EXPECT_TRUE (contains (drainLinkEvents (s.link(), nullptr), LinkEvent::ChannelChanged));

    // Dismissed, or the same channel again: nothing changes.
    for (const auto answer : {0, 5})
    {
        SCOPED_TRACE (answer);
        MenuRunner::ScopedScript script (MenuRunner::answer (answer));
        ui::click (label, 30.0f, 8.0f);
        ui::dispatchPendingMessages();
        EXPECT_EQ (script.menusShown(), 1);
        EXPECT_EQ (label.text, "Channel: 5");
        EXPECT_EQ (s.link().synthChannel().load(), 5);
        EXPECT_EQ (settingsChannel (s.link()), 5);
        EXPECT_TRUE (drainLinkEvents (s.link(), nullptr).empty());
    }
    // The label's edge is not a click.
    MenuRunner::ScopedScript none (MenuRunner::answer (0));
    ui::click (label, 0.0f, 8.0f);
    ui::dispatchPendingMessages();
    EXPECT_EQ (none.menusShown(), 0);
}

// The host closes the editor while the popup is open: the page is gone when
// the menu returns, and the choice still reaches the link.
TEST (EditorPanelEndToEnd, APageDeletedDuringTheChannelPopupIsNotTouched)
{
    startWithoutSettings();
    SimulatorProcessor s (PluginKind::control);
    PageRig rig (*s.processor);
    rig.make (1000, 540, 1.0f);
    auto& label = *rig.page->getTopBar().statusLabel;
    constexpr int chosen = 7;
    ASSERT_EQ (s.link().synthChannel().load(), 1);
    MenuRunner::ScopedScript script (
        [&rig] (const juce::PopupMenu&, const juce::PopupMenu::Options&)
        {
            rig.page.reset();
            return chosen;
        });
    ui::click (label, 30.0f, 8.0f);
    ui::dispatchPendingMessages();
    EXPECT_EQ (script.menusShown(), 1);
    EXPECT_EQ (rig.page, nullptr);
    // A menu whose target went away counts as dismissed, as a real popup is.
    EXPECT_EQ (s.link().synthChannel().load(), 1);
    EXPECT_EQ (settingsChannel (s.link()), 1);
    ui::runMessageLoop (50);
}

TEST (EditorPanelEndToEnd, APageDeletedWhileAGroupMovesLeavesNothingRunning)
{
    SimulatorProcessor s (PluginKind::control);
    PageRig rig (*s.processor);
    for (const auto waitMs : {0, 60})
    {
        SCOPED_TRACE (waitMs);
        auto& page = rig.make (1000, 339, 0.6f);
        rig.group (1).sendChangeMessage();
        ui::dispatchPendingMessages();
        ASSERT_TRUE (page.isGroupEnlarged());
        if (waitMs > 0)
            ui::runMessageLoop (waitMs);
        rig.page.reset();
        // The move's and the centre panel's timers would fire in here.
        ui::runMessageLoop (400);
    }
}
} // namespace
} // namespace editor_panel_end_to_end_tests
