// The parameter groups: which controls each holds and where, how the
// dependent controls follow the edit buffer, when a click asks for the group
// to be enlarged, placement at the page zoom and what the group paints.
#include "controls/Envel.h"
#include "controls/LCD_Comp.h"
#include "controls/ParameterControlTestSupport.h"
#include "controls/SkinLookAndFeel.h"
#include "controls/StSOtherCont.h"
#include "controls/StsCont.h"
#include "editor/GroupClass.h"
#include "editor/GroupPainters.h"
#include "editor/RecordingGraphics.h"

#include <gtest/gtest.h>
#include <map>
#include <set>

namespace group_class_tests
{
namespace
{
namespace ui = vorlix::test;
namespace coded = vorlix::test::coded;
using vorlix::test::RecordedDraw;
using vorlix::test::RecordingGraphics;

// The page's canvas rectangles of the groups (the bottom strip 1000 wide).
const std::map<int, juce::Rectangle<int>> layout = {
    {0, {0, 0, 0, 0}},          {1, {476, 192, 404, 210}},     {2, {880, 192, 199, 210}},  {3, {726, 0, 292, 192}},
    {4, {1079, 192, 264, 210}}, {5, {0, 0, 96, 402}},          {6, {1343, 192, 101, 210}}, {7, {1443, 192, 807, 97}},
    {8, {1443, 288, 807, 114}}, {9, {-1000, -1000, 100, 210}}, {10, {1448, 0, 498, 98}},   {11, {1448, 98, 498, 94}},
    {12, {96, 0, 630, 192}},    {13, {2250, 0, 1064, 402}},    {14, {1018, 0, 171, 192}},  {15, {1189, 0, 174, 192}},
    {16, {96, 192, 190, 210}},  {17, {286, 192, 190, 210}},    {18, {1363, 0, 85, 192}},   {19, {1946, 0, 304, 192}},
    {20, {0, 402, 1000, 80}},
};

// A processor without ports, the shared skin filled with coded pictures
// (the groups keep a skin that is already loaded) and "Arial" served.
struct GroupRig
{
    // The bus has to exist first, since it supplies the backend the processor is built on, and the
    // reports then attach to the finished processor. Member order below follows that chain.
    GroupRig()
        : processor (std::make_unique<VorlixAudioProcessor> (PluginKind::control, bus.createBackend())),
          reports (*processor)
    {
        // The skin is filled before any group is built, because groups keep a skin they find
        // loaded. Filled later, it would come too late for a group's construction.
        coded::fill (*skin);
    }

    // The groups are built on the processor, so they are emptied here, before any member is
    // destroyed. Groups are also the last member, which gives the same order; keep both in mind
    // when adding members.
    ~GroupRig() { groups.clear(); }

    MidiCntrState& link() { return processor->synthLink; }
    // Writes the value through the link only. No group is told, so a test that stores a value must
    // refresh the group before it looks at the controls.
    void store (int id, int value) { link().storeParameter (id, value); }
    const ParameterTable& table() const { return processor->parameterTable; }

    // A group of the type, placed at its page rectangle at zoom 1.
    GroupClass& make (int type)
    {
        // Making a type a second time destroys the earlier group of that type, and references to
        // it or its controls dangle. Different types live side by side.
        groups[type] = std::make_unique<GroupClass> (*processor, type);
        auto& g = *groups[type];
        // at() throws for a type without a rectangle, so a new group type needs a layout entry
        // before any test can make it.
        const auto r = layout.at (type);
        // Scrolled to its own left edge, as the page's tabs do, so that it shows.
        g.setBaseBounds (type == 9 ? r.getX() : 0, r.getY(), r.getWidth(), r.getHeight());
        return g;
    }

    void makeAll()
    {
        // Types are built in ascending order, each with its own entry in the map, so afterwards
        // groups[type] finds a group for every type below numTypes. Before that, the same
        // expression would quietly insert a null pointer.
        for (int type = 0; type < GroupClass::numTypes; ++type)
            make (type);
    }

    // Shared pointers of this kind refer to one object per type, alive while at least one holder
    // exists. Two rigs in one test therefore use the same skin, while each has its own bus and
    // processor.
    juce::SharedResourcePointer<SkinLookAndFeel> look;
    juce::SharedResourcePointer<StsResor> skin;
    VirtualMidiBus bus;
    std::unique_ptr<VorlixAudioProcessor> processor;
    ui::Reports reports;
    std::map<int, std::unique_ptr<GroupClass>> groups;
};

// Counts the group's enlarge requests.
struct Requests : juce::ChangeListener
{
    // Registration lasts as long as this object, and the destructor needs the group to remove
    // itself. Declare it after the rig, so that it is destroyed first.
    explicit Requests (GroupClass& g) : group (g) { group.addChangeListener (this); }
    ~Requests() override { group.removeChangeListener (this); }
    void changeListenerCallback (juce::ChangeBroadcaster*) override { ++count; }
    int take()
    {
        // Change messages sent asynchronously reach the listener only when the message loop runs,
        // so the queue is emptied before the count is read. JUCE merges several sends that are
        // still pending into one callback, so a count of 1 means at least one request.
        ui::dispatchPendingMessages();
        // Reading also resets the count to 0, so each call covers only the requests since the one
        // before.
        return std::exchange (count, 0);
    }
    GroupClass& group;
    int count = 0;
};

// Tells whether the control exists and has its own visible flag set. The flag ignores the parents,
// so no window is needed. A missing control also gives false, so a test that expects false does
// not prove that the control exists.
bool shows (GroupClass& g, int index)
{
    auto* c = g.controlOf (index);
    return c != nullptr && c->isVisible();
}

//==============================================================================
TEST (GroupClassConstruction, EveryPanelParameterOfAGroupFindsItsControlThroughItsSlot)
{
    GroupRig rig;
    rig.makeAll();
    const auto& t = rig.table();
    const auto& slots = rig.processor->controlIndexOfParameter;
    // The loop below indexes the slot array without a bounds check, so a short array has to stop
    // the test here.
    ASSERT_GE (slots.size(), GroupClass::numControlSlots);

    std::map<int, int> counts;
    // Walks every parameter from 0 to 230 and follows the path the page uses: the table names the
    // group, the slot array gives the position within that group. One array serves all groups
    // because a parameter belongs to a single one.
    for (int i = 0; i <= 230; ++i)
    {
        const auto g = t.group[(size_t)i];
        if (g < 0 || g > 20)
            continue; // name characters and the category have no control
        ++counts[g];
        auto* control = rig.groups[g]->getControl (slots[i]);
        // Asserted rather than expected, because the next check dereferences the control.
        ASSERT_NE (control, nullptr) << i;
        EXPECT_EQ (control->getIndex(), i);
        EXPECT_EQ (rig.groups[g]->controlOf (i), control);
        // Another group does not claim it.
        EXPECT_EQ (rig.groups[g == 1 ? 2 : 1]->controlOf (i), nullptr);
    }
    // Indexing the map with a type no parameter named yields 0, so types without controls are
    // checked too. An extra control that belongs to no parameter would show up here as a higher
    // count.
    for (int type = 0; type < GroupClass::numTypes; ++type)
        EXPECT_EQ (rig.groups[type]->getNumControls(), counts[type]) << type;

    // Listed in ascending parameter index.
    for (int type = 0; type < GroupClass::numTypes; ++type)
        for (int k = 1; k < rig.groups[type]->getNumControls(); ++k)
            EXPECT_LT (rig.groups[type]->getControl (k - 1)->getIndex(), rig.groups[type]->getControl (k)->getIndex());

    // The holder of entries without a place: 74 controls of no size, in a group of no size.
    auto& hidden = *rig.groups[0];
    EXPECT_EQ (hidden.getNumControls(), 74);
    EXPECT_TRUE (hidden.getBounds().isEmpty());
    for (int k = 0; k < hidden.getNumControls(); ++k)
        EXPECT_TRUE (hidden.getControl (k)->getBounds().isEmpty());
    EXPECT_EQ (rig.groups[9]->getNumControls(), 0);
    EXPECT_EQ (rig.groups[19]->getNumControls(), 0);
    EXPECT_EQ (rig.groups[9]->getNumChildComponents(), 0);
}

TEST (GroupClassConstruction, EachGroupHoldsItsKindsOfControl)
{
    // These are the numbers the controls carry in controlType. They stand here as literals, so
    // renumbering a kind breaks the test rather than passing unnoticed.
    constexpr int list = 0, knob = 3, octave = 9, arp = 33, shape = 40, routing = 51, switch_ = 101;
    const std::map<int, std::set<int>> kinds = {
        {1, {knob, octave, switch_}},
        {2, {knob, switch_}},
        {3, {knob}},
        {4, {knob}},
        {5, {knob}},
        {6, {list, routing}},
        {7, {knob, switch_}},
        {8, {knob, switch_}},
        {10, {knob, list, switch_}},
        {11, {knob, switch_}},
        {12, {knob, list, switch_, shape}},
        {13, {knob, list}},
        {14, {knob}},
        {15, {list, switch_, arp}},
        {16, {knob, list, switch_}},
        {17, {knob, list, switch_}},
        {18, {}},
        {19, {}},
        {20, {list, switch_}},
    };
    GroupRig rig;
    rig.makeAll();
    for (const auto& [type, expected] : kinds)
    {
        // A set drops repeats, so this fixes which kinds occur in a group but not how many of
        // each. An empty expected set, as for type 18, means no parameter control at all; its play
        // and record switches are separate components.
        std::set<int> found;
        auto& g = *rig.groups[type];
        for (int k = 0; k < g.getNumControls(); ++k)
            found.insert (g.getControl (k)->controlType);
        EXPECT_EQ (found, expected) << "group " << type;
    }

    // Captions drawn by the controls themselves only where they follow the
    // effect; the group hears from outside edits only of the parameters
    // that reshape it.
    const std::set<int> ownCaptions = {47, 48, 49, 50, 51};
    // 46 and 50 shape the effect, 69 the LFO rate, 107 the routing. The others are the envelope
    // stages: attack, decay, sustain and release at 89, 92, 95 and 98 for envelope 1, each one
    // higher for envelope 2. A parameter that newly reshapes its group has to join this list.
    const std::set<int> notifying = {46, 50, 69, 89, 90, 92, 93, 95, 96, 98, 99, 107};
    for (const auto& [type, group] : rig.groups)
        for (int k = 0; k < group->getNumControls(); ++k)
        {
            const auto* c = group->getControl (k);
            EXPECT_EQ (c->captionByGroup, ownCaptions.count (c->getIndex()) == 0) << c->getIndex();
            EXPECT_EQ (c->notifyGroup, notifying.count (c->getIndex()) != 0) << c->getIndex();
        }
    EXPECT_TRUE (rig.groups[6]->controlOf (100)->isAlwaysOnTop());
    EXPECT_TRUE (rig.groups[3]->getProgramDisplay()->isAlwaysOnTop());
}

TEST (GroupClassConstruction, SpecialComponentsSitAtTheirRectanglesAtEveryZoom)
{
    GroupRig rig;
    rig.makeAll();
    struct Special
    {
        int type;
        juce::Component* component;
        juce::Rectangle<int> box;
    };
    // Boxes are relative to the group and given at zoom 1. The expected bounds come from
    // StsResor::scaled, so this test ties the components to that function, while the placement
    // tests below pin literal pixel numbers.
    const std::vector<Special> specials = {
        {3, rig.groups[3]->getProgramDisplay(), {28, 16, 238, 64}},
        {5, rig.groups[5]->getVolumeKnob(), {15, 33, 66, 68}},
        {7, rig.groups[7]->getEnvelopeDisplay(), {524, 26, 202, 76}},
        {8, rig.groups[8]->getEnvelopeDisplay(), {524, 16, 202, 76}},
        {18, rig.groups[18]->getPlaySwitch(), {18, 130, 52, 52}},
        {18, rig.groups[18]->getRecordSwitch(), {18, 45, 52, 52}},
        {20, rig.groups[20]->getFactoryIndicator(), {820, 13, 52, 52}},
    };
    for (const auto zoom : {1.0f, 0.5f, 0.438f})
    {
        // All groups are zoomed before any component is checked, and the zooms follow one another
        // on the same objects. Each step therefore also shows that nothing is left over from the
        // previous zoom.
        for (auto& [type, group] : rig.groups)
            group->setZoom (zoom);
        for (const auto& s : specials)
        {
            SCOPED_TRACE ("group " + juce::String (s.type) + " at zoom " + juce::String (zoom));
            ASSERT_NE (s.component, nullptr);
            EXPECT_EQ (s.component->getParentComponent(), rig.groups[s.type].get());
            EXPECT_TRUE (s.component->isVisible());
            EXPECT_EQ (s.component->getBounds(),
                       StsResor::scaled (s.box.getX(), s.box.getY(), s.box.getWidth(), s.box.getHeight(), zoom));
        }
        // Bounds alone are not enough: these components keep a zoom of their own, which the group
        // has to hand on together with the new rectangle.
        EXPECT_FLOAT_EQ (rig.groups[3]->getProgramDisplay()->getZoom(), zoom);
        EXPECT_FLOAT_EQ (rig.groups[7]->getEnvelopeDisplay()->zoom, zoom);
        EXPECT_FLOAT_EQ (rig.groups[5]->getVolumeKnob()->getZoom(), zoom);
    }

    // What each one is.
    EXPECT_EQ (rig.groups[5]->getVolumeKnob()->getId(), ParameterId::volume);
    EXPECT_EQ (rig.groups[18]->getPlaySwitch()->getId(), ParameterId::sequencerPlay);
    EXPECT_EQ (rig.groups[18]->getRecordSwitch()->getId(), ParameterId::sequencerRec);
    EXPECT_EQ (rig.groups[20]->getFactoryIndicator()->getId(), StSOtherCont::factoryIndicator);
    EXPECT_EQ (rig.groups[7]->getEnvelopeDisplay()->envelopeId, 7);
    EXPECT_EQ (rig.groups[8]->getEnvelopeDisplay()->envelopeId, 8);
    for (const auto type : {1, 2, 4, 6, 10, 12, 13})
    {
        auto& g = *rig.groups[type];
        EXPECT_EQ (g.getProgramDisplay(), nullptr);
        EXPECT_EQ (g.getVolumeKnob(), nullptr);
        EXPECT_EQ (g.getEnvelopeDisplay(), nullptr);
        // Equal counts mean that every child is a parameter control, so no special component
        // slipped into these groups under a name the getters above do not cover.
        EXPECT_EQ (g.getNumChildComponents(), g.getNumControls()) << type;
    }
}

TEST (GroupClassConstruction, TheSlotArrayIsGrownWhenThePageHasNotSizedIt)
{
    GroupRig rig;
    // Stands for a group built before anything has sized the array. Construction must grow it to
    // the full slot count, not just to the highest parameter of this group, since groups of other
    // types write their own slots into it.
    rig.processor->controlIndexOfParameter.clear();
    GroupClass effect (*rig.processor, 10);
    EXPECT_EQ (rig.processor->controlIndexOfParameter.size(), GroupClass::numControlSlots);
    EXPECT_EQ (effect.controlOf (49)->getIndex(), 49);
}

//==============================================================================
// How a step reaches the group: a refresh of the changed parameter as the
// page forwards it, or the refresh of a whole new program.
enum class Road
{
    refreshParameter,
    refreshAll
};

// Each test of this fixture runs once per road, so both ways of refreshing have to end in the same
// state.
class GroupDependents : public ::testing::TestWithParam<Road>
{
protected:
    // Stores all values of a step before the first refresh, so a refresh never sees half a step.
    // For {50, 1}, {46, 1} the refresh of 50 already reads effect type 1.
    void apply (GroupClass& g, std::initializer_list<std::pair<int, int>> values)
    {
        for (const auto& [id, value] : values)
            rig.store (id, value);
        // The single-parameter road refreshes only the parameters of the step, in list order. A
        // dependency that works only with refreshAll therefore fails in the other run.
        if (GetParam() == Road::refreshAll)
            g.refreshAll();
        else
            for (const auto& [id, value] : values)
                g.refreshParameter (id);
    }

    GroupRig rig;
};

TEST_P (GroupDependents, EffectCaptionsRangesAndTheSyncedTime)
{
    auto& fx = rig.make (10);
    const auto& t = rig.table();
    struct Step
    {
        std::initializer_list<std::pair<int, int>> values;
        const char *time, *depth, *feedback;
        float depthMaximum;
        bool sync, syncRate, timeShown;
    };
    // The steps build on each other, so their order matters. FX SYNC (50) is still 1 when the
    // chorus hides it, which is why the next step, type 4, shows the sync rate (51) at once
    // without storing 50 again.
    const Step steps[] = {
        {{{46, 0}}, "TIME", "DEPTH/MIX", "FBACK/MISC", 255.0f, false, false, true},
        {{{50, 1}, {46, 1}}, "DELAY TIME", "MIX", "FEEDBACK", 127.0f, true, true, false},
        {{{50, 0}}, "DELAY TIME", "MIX", "FEEDBACK", 127.0f, true, false, true},
        {{{50, 1}}, "DELAY TIME", "MIX", "FEEDBACK", 127.0f, true, true, false},
        // The chorus cannot sync: its rate shows whatever FX SYNC holds.
        {{{46, 5}}, "RATE", "DEPTH", "LPF CUTOFF", 127.0f, false, false, true},
        {{{46, 4}}, "TIME", "MIX", "FEEDBACK", 127.0f, true, true, false},
        // No such effect: everything stays as the last one left it.
        {{{46, 13}}, "TIME", "MIX", "FEEDBACK", 127.0f, true, true, false},
        {{{46, 12}}, "WOW FREQ", "WOW AMT", "TAPE DRIVE", 127.0f, false, false, true},
        {{{46, 0}}, "TIME", "DEPTH/MIX", "FBACK/MISC", 255.0f, false, false, true},
    };
    int n = 0;
    for (const auto& s : steps)
    {
        SCOPED_TRACE ("step " + juce::String (n++));
        apply (fx, s.values);
        // The captions and ranges are read from the processor's own table, which the group
        // rewrites when the effect type changes. Whoever uses shortName or maxValue of 47 to 49
        // sees the current effect's values, not fixed ones.
        EXPECT_EQ (t.shortName[48], s.time);
        EXPECT_EQ (t.shortName[47], s.depth);
        EXPECT_EQ (t.shortName[49], s.feedback);
        // The depth range is 255 for type 0 and 127 for the other effects in these steps, while
        // the range of 49 stays 255 throughout.
        EXPECT_EQ (t.maxValue[47], s.depthMaximum);
        EXPECT_EQ (t.maxValue[49], 255.0f);
        EXPECT_EQ (shows (fx, 50), s.sync);
        EXPECT_EQ (shows (fx, 51), s.syncRate);
        // Exactly one of 48 and 51 shows in every step: the free time, or the synced rate when the
        // effect can sync and 50 is on.
        EXPECT_EQ (shows (fx, 48), s.timeShown);
        EXPECT_TRUE (shows (fx, 47) && shows (fx, 49) && shows (fx, 46) && shows (fx, 45));
    }
}

TEST_P (GroupDependents, SyncedLfoRateEnvelopeRoutingAndEnvelopeGraphs)
{
    auto& lfo = rig.make (12);
    apply (lfo, {{69, 1}});
    EXPECT_FALSE (shows (lfo, 63));
    EXPECT_TRUE (shows (lfo, 73));
    EXPECT_EQ (lfo.controlOf (73)->getBounds(), lfo.controlOf (63)->getBounds()); // one place
    apply (lfo, {{70, 1}});                                                       // LFO 2 has no such pair
    EXPECT_TRUE (shows (lfo, 64));
    apply (lfo, {{69, 0}});
    EXPECT_TRUE (shows (lfo, 63));
    EXPECT_FALSE (shows (lfo, 73));

    auto& routing = rig.make (6);
    // The values go up and then back to 0, so the control is seen to appear and also to disappear
    // again. Ending at 2 would leave the way back untested.
    for (const auto& [value, auxShown] :
         std::vector<std::pair<int, bool>>{{0, false}, {1, true}, {2, true}, {0, false}})
    {
        apply (routing, {{107, value}});
        EXPECT_EQ (shows (routing, 100), auxShown) << value;
        EXPECT_TRUE (shows (routing, 107));
    }

    auto& env1 = rig.make (7);
    auto& env2 = rig.make (8);
    // Envelope 1 reads its sustain from 95 and its release from 98, envelope 2 its sustain from
    // 96. The stages arrive in separate steps, so the second must not reset what the first has
    // set.
    apply (env1, {{95, 40}});
    apply (env1, {{98, 90}});
    apply (env2, {{96, 17}});
    EXPECT_EQ (env1.getEnvelopeDisplay()->sustain, 40.0f);
    EXPECT_EQ (env1.getEnvelopeDisplay()->release, 90.0f);
    EXPECT_EQ (env2.getEnvelopeDisplay()->sustain, 17.0f);
    // Envelope 2's edit leaves envelope 1 alone, and the other way round.
    apply (env2, {{95, 3}});
    EXPECT_EQ (env2.getEnvelopeDisplay()->sustain, 17.0f);
    EXPECT_NE (env2.getEnvelopeDisplay()->corner (2), env2.getEnvelopeDisplay()->corner (1));

    // A value past the stage range (a byte from a damaged program) draws at the end of it.
    apply (env1, {{89, 200}});
    EXPECT_EQ (env1.getEnvelopeDisplay()->attack, 127.0f);
}

INSTANTIATE_TEST_SUITE_P (BothRoads, GroupDependents, ::testing::Values (Road::refreshParameter, Road::refreshAll));

TEST (GroupClassDependents, LocalEditsReshapeTheGroupOnceTheirMessagesArrive)
{
    GroupRig rig;
    auto& fx = rig.make (10);
    // Here the value is set on the control itself, with no refresh call. The group learns of it by
    // message, so the checks hold only after the queue has been dispatched.
    fx.controlOf (46)->setValue (2); // a delay
    fx.controlOf (50)->setValue (1);
    ui::dispatchPendingMessages();
    EXPECT_TRUE (shows (fx, 51));
    EXPECT_FALSE (shows (fx, 48));
    EXPECT_EQ (rig.table().shortName[48], "DELAY TIME");

    auto& routing = rig.make (6);
    // Sets a known hidden state first. Without it the later check could pass merely because the
    // control had been visible all along.
    rig.store (107, 0);
    routing.refreshAll();
    ASSERT_FALSE (shows (routing, 100));
    routing.controlOf (107)->setValue (1);
    ui::dispatchPendingMessages();
    EXPECT_TRUE (shows (routing, 100));

    auto& lfo = rig.make (12);
    lfo.controlOf (69)->setValue (1);
    ui::dispatchPendingMessages();
    EXPECT_TRUE (shows (lfo, 73));

    auto& env = rig.make (7);
    env.controlOf (92)->setValue (77);
    ui::dispatchPendingMessages();
    EXPECT_EQ (env.getEnvelopeDisplay()->decay, 77.0f);
}

// The host scales FX DEPTH/MIX by its maximum, which the effect type moves:
// the host then hears where the unchanged value stands on the new scale,
// or its automation would read and write a value the synthesizer does not hold.
TEST (GroupClassDependents, TheHostHearsTheDepthAgainWhenItsMaximumMoves)
{
    GroupRig rig;
    auto& fx = rig.make (10);
    rig.store (47, 100);
    rig.store (46, 0);
    fx.refreshAll();
    // Discards what building and refreshing have reported, so the first step starts with an empty
    // list.
    rig.reports.take();

    using Report = ui::Reports::Report;
    struct Step
    {
        int fxType;
        std::vector<Report> heard;
    };
    // With the stored value at 100, the host should hear 100 / 127, about 0.787, and on the wider
    // range 100 / 255, about 0.392. Type 5 follows type 1 on purpose, because only a change of
    // maximum is worth a report.
    const Step steps[] = {
        {1, {{47, 100.0f / 127.0f}}},
        {5, {}},  // the same maximum: nothing to tell
        {13, {}}, // no such effect: the table stays
        {0, {{47, 100.0f / 255.0f}}},
    };
    for (const auto& s : steps)
    {
        SCOPED_TRACE ("FX type " + juce::String (s.fxType));
        rig.store (46, s.fxType);
        fx.refreshParameter (46);
        // Changing the effect type may report other parameters as well, so only the reports about
        // 47 are compared.
        std::vector<Report> depthReports;
        for (const auto& r : rig.reports.take())
            if (r.id == 47)
                depthReports.push_back (r);
        EXPECT_EQ (depthReports, s.heard);
        // Holds after each step, including those without a report: the host's normalised value
        // always matches the maximum now in the table. The stored 100 itself must not move.
        EXPECT_FLOAT_EQ (rig.processor->getParameter (rig.processor->parameterToHost[47]),
                         100.0f / rig.table().maxValue[47]);
        EXPECT_EQ (rig.processor->currentParameterValue (47), 100);
    }
}

//==============================================================================
TEST (GroupClassEnlarge, WhichClicksAskForTheGroupToBeEnlarged)
{
    enum class Target
    {
        background,
        knob,
        volume,
        envelope,
        matrixControl
    };
    struct Case
    {
        int type;
        Target target;
        bool right;
        float zoom;
        bool request;
    };
    // A left click asks for enlarging below zoom 0.6, which 0.59 and 0.6 pin from both sides; a
    // right click asks at full size too. The backgrounds of 13, 18, 19 and 20 never ask here, yet
    // a right click on a control inside 13 does. The volume knob does not ask in either of its
    // cases.
    const Case cases[] = {
        {1, Target::background, false, 0.5f, true},    {1, Target::background, false, 0.59f, true},
        {1, Target::background, false, 0.6f, false},   {1, Target::background, false, 1.0f, false},
        {1, Target::background, true, 1.0f, true},     {13, Target::background, false, 0.5f, false},
        {13, Target::background, true, 1.0f, false},   {18, Target::background, true, 0.5f, false},
        {19, Target::background, true, 0.5f, false},   {20, Target::background, true, 0.5f, false},
        {13, Target::matrixControl, true, 1.0f, true}, {2, Target::knob, false, 0.5f, true},
        {2, Target::knob, true, 1.0f, true},           {2, Target::knob, false, 1.0f, false},
        {5, Target::volume, true, 1.0f, false},        {5, Target::volume, false, 0.5f, false},
        {7, Target::envelope, true, 1.0f, true},       {7, Target::envelope, false, 0.5f, true},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE ("group " + juce::String (c.type) + " target " + juce::String ((int)c.target) +
                      (c.right ? " right" : " left") + " at zoom " + juce::String (c.zoom));
        // Every case gets a fresh rig, so no zoom, value or pending message carries over from the
        // one before.
        GroupRig rig;
        auto& g = rig.make (c.type);
        g.setZoom (c.zoom);
        // Attached after placing and zooming, so that only the click is counted.
        Requests requests (g);
        const auto mods = c.right ? juce::ModifierKeys::rightButtonModifier : juce::ModifierKeys::leftButtonModifier;
        // 64 leaves room to move both ways, so a drag wrongly taken as an edit would change the
        // value. Pending messages and reports are cleared before the click for the same reason.
        rig.store (23, 64);
        ui::dispatchPendingMessages();
        rig.reports.take();
        juce::Component* target = &g;
        switch (c.target)
        {
        case Target::background:
            break;
        case Target::knob:
            target = g.controlOf (23);
            break;
        case Target::matrixControl:
            target = g.controlOf (125);
            break;
        case Target::volume:
            target = g.getVolumeKnob();
            break;
        case Target::envelope:
            target = g.getEnvelopeDisplay();
            break;
        }
        ASSERT_NE (target, nullptr);
        ui::mouseDown (*target, 2.0f, 2.0f, mods);
        // The drag goes 32 pixels upwards, enough to turn a knob. A click that asks for enlarging
        // has to swallow this movement as well.
        ui::mouseDrag (*target, 2.0f, 2.0f, 2.0f, -30.0f, mods);
        ui::mouseUp (*target, 2.0f, 2.0f, 2.0f, -30.0f, mods);
        EXPECT_EQ (requests.take(), c.request ? 1 : 0);
        if (c.target == Target::knob && c.request)
        {
            // A request, not an edit.
            EXPECT_EQ (rig.link().readParameter (23), 64);
            EXPECT_TRUE (rig.reports.take().empty());
        }
    }
}

TEST (GroupClassEnlarge, ALeftDragOnAKnobAtFullSizeEditsIt)
{
    GroupRig rig;
    auto& mixer = rig.make (2);
    rig.store (23, 64);
    Requests requests (mixer);
    auto& knob = *mixer.controlOf (23);
    ui::mouseDown (knob, 30, 30);
    // 15 pixels up raise the value by 10, from 64 to 74.
    ui::mouseDrag (knob, 30, 30, 30, 15);
    EXPECT_EQ (rig.link().readParameter (23), 74);
    EXPECT_EQ (requests.take(), 0);
}

//==============================================================================
TEST (GroupClassPlacement, HalfZoomHalvesTheGroupAndItsControlsButNotTheStripWidth)
{
    GroupRig rig;
    auto& osc = rig.make (1);
    auto& strip = rig.make (20);
    osc.setZoom (0.5f);
    strip.setZoom (0.5f);
    osc.setBaseBounds (476, 192, 404, 210);
    // The strip's top is 402 * 0.5 = 201 plus a fixed 24, giving 225. The 24 is not scaled: the
    // oscillator group likewise lands at 96 + 24 = 120. Only the strip keeps its full width of
    // 1000.
    strip.setBaseBounds (0, 402, 1000, 80);
    EXPECT_EQ (osc.getBounds(), juce::Rectangle<int> (238, 120, 202, 105));
    EXPECT_EQ (strip.getBounds(), juce::Rectangle<int> (0, 225, 1000, 40));
    // PITCH (119, 27, 78, 68) and SYNC 2->1 (185, 77, 66, 46), truncated.
    EXPECT_EQ (osc.controlOf (2)->getBounds(), juce::Rectangle<int> (59, 13, 39, 34));
    EXPECT_EQ (osc.controlOf (12)->getBounds(), juce::Rectangle<int> (92, 38, 33, 23));
    EXPECT_FLOAT_EQ (osc.controlOf (2)->getZoom(), 0.5f);
    EXPECT_EQ (strip.controlOf (181)->getBounds(), juce::Rectangle<int> (360, 7, 45, 19));

    // An odd zoom truncates every product on its own: y 192 * 0.438 = 84.096 + 24.
    osc.setZoom (0.438f);
    // The width shows that truncation matters: 404 * 0.438 = 176.952 becomes 176, where rounding
    // would give 177. setZoom alone has moved the group here; no new setBaseBounds was needed.
    EXPECT_EQ (osc.getBounds(), juce::Rectangle<int> (208, 108, 176, 91));
    // The unscaled rectangle is kept as it was given. Every zoom starts from it, so truncation
    // errors do not add up.
    EXPECT_EQ (osc.getBaseBounds(), juce::Rectangle<int> (476, 192, 404, 210));
}

TEST (GroupClassPlacement, AGroupWhollyLeftOfThePageHidesAndPaintsNothing)
{
    GroupRig rig;
    auto& osc = rig.make (1);
    ASSERT_TRUE (osc.isShown());
    ASSERT_TRUE (osc.isVisible());

    // Its right edge exactly at the page's left edge still counts as inside.
    osc.setBaseBounds (-404, 192, 404, 210);
    EXPECT_TRUE (osc.isShown());
    // -405 + 404 = -1, so the right edge is now one pixel outside. The bounds are still updated
    // for a hidden group, as the check below shows.
    osc.setBaseBounds (-405, 192, 404, 210);
    EXPECT_FALSE (osc.isShown());
    EXPECT_FALSE (osc.isVisible());
    EXPECT_EQ (osc.getBounds(), juce::Rectangle<int> (-405, 216, 404, 210));

    juce::Image image (juce::Image::ARGB, 404, 210, true);
    {
        juce::Graphics g (image);
        // Calls paint directly, which bypasses the visible flag. The image stays empty only
        // because paint itself checks whether the group is shown.
        osc.paint (g);
    }
    EXPECT_TRUE (ui::isEmpty (image));

    // At zoom 0.5 both sides are scaled: x -405 lands at -202, the group is 202 wide.
    osc.setZoom (0.5f);
    osc.setBaseBounds (-405, 192, 404, 210);
    EXPECT_TRUE (osc.isShown());
    // -406 * 0.5 = -203, and -203 + 202 = -1, so one more unscaled pixel is enough to hide the
    // group.
    osc.setBaseBounds (-406, 192, 404, 210);
    EXPECT_FALSE (osc.isShown());

    // A hidden group is not rescaled when placed, and comes back rescaled.
    osc.setZoom (1.0f);
    // The base rectangle still ends at -406 + 404 = -2, off the page, yet the controls are already
    // back at full size, before the group is placed again.
    ASSERT_EQ (osc.controlOf (2)->getBounds(), juce::Rectangle<int> (119, 27, 78, 68));
    osc.setBaseBounds (476, 192, 404, 210);
    EXPECT_TRUE (osc.isVisible());
    EXPECT_FALSE (ui::isEmpty (ui::paintComponent (osc)));
}

TEST (GroupClassPlacement, ZoomingBackAndForthEndsWhereAFreshBuildStands)
{
    // Collects the group's own bounds and then those of its children in child order. Comparing
    // whole vectors also catches a child too many or too few.
    auto boundsOf = [] (GroupClass& g)
    {
        std::vector<juce::Rectangle<int>> all{g.getBounds()};
        for (int k = 0; k < g.getNumChildComponents(); ++k)
            all.push_back (g.getChildComponent (k)->getBounds());
        return all;
    };
    GroupRig fresh, zoomed;
    fresh.makeAll();
    zoomed.makeAll();
    // The last zoom must be 1, the zoom of the untouched rig. Both odd zooms come first, since
    // their truncated products would leave a trace if one zoom were computed from another.
    for (const auto zoom : {0.438f, 0.6f, 1.0f})
        for (auto& [type, group] : zoomed.groups)
            group->setZoom (zoom);
    for (int type = 0; type < GroupClass::numTypes; ++type)
        EXPECT_EQ (boundsOf (*zoomed.groups[type]), boundsOf (*fresh.groups[type])) << type;
}

//==============================================================================
class GroupClassPainting : public ::testing::Test
{
protected:
    // What the group's own paint draws, and what the painter draws on its own
    // with the given sizes.
    static std::vector<RecordedDraw> record (const std::function<void (juce::Graphics&)>& paint, int width, int height)
    {
        // Type 0 has no size, so the image is kept at least one pixel wide and high. Recording
        // still works for it, and its page fill is still seen.
        juce::Image image (juce::Image::ARGB, juce::jmax (1, width), juce::jmax (1, height), true);
        RecordingGraphics recording (image);
        {
            // The graphics object ends with this inner block, so the painting is finished before
            // the recorded draws are copied out.
            juce::Graphics g (recording);
            paint (g);
        }
        return recording.draws;
    }

    GroupRig rig;
};

TEST_F (GroupClassPainting, TheGroupFillsThePageColourThenRunsItsTypesPainterAtItsZoomAndSize)
{
    rig.makeAll();
    for (const auto zoom : {1.0f, 0.5f})
        for (int type = 0; type < GroupClass::numTypes; ++type)
        {
            if (type == 9)
                continue; // parked off the page
            SCOPED_TRACE ("type " + juce::String (type) + " at zoom " + juce::String (zoom));
            auto& g = *rig.groups[type];
            g.setZoom (zoom);
            const auto r = layout.at (type);
            const auto w = g.getWidth(), h = g.getHeight();
            // The strip, type 20, keeps its width at every zoom. The painter is therefore handed
            // the unscaled width as well as the actual width and height.
            EXPECT_EQ (w, type == 20 ? r.getWidth() : (int)((float)r.getWidth() * zoom));
            // paint covers only the group itself. Its children are not drawn, so the list can be
            // compared with the painter's alone.
            const auto drawn = record ([&g] (juce::Graphics& gc) { g.paint (gc); }, w, h);
            const auto expected = record (
                [&] (juce::Graphics& gc) {
                    GroupPainters::paintGroup (gc, {rig.table(), type, zoom, r.getWidth(), w, h});
                },
                w, h);
            ASSERT_FALSE (drawn.empty());
            EXPECT_EQ (drawn.front().kind, RecordedDraw::Kind::fill);
            EXPECT_EQ (drawn.front().colour, juce::Colour (0xff141414));
            // The one extra draw is the page fill, which is why the comparison below pairs drawn[k
            // + 1] with expected[k]. The assertion also keeps that index within range.
            ASSERT_EQ (drawn.size(), expected.size() + 1);
            for (size_t k = 0; k < expected.size(); ++k)
            {
                EXPECT_EQ (drawn[k + 1].kind, expected[k].kind);
                EXPECT_EQ (drawn[k + 1].destination, expected[k].destination);
                EXPECT_EQ (drawn[k + 1].position, expected[k].position);
                EXPECT_EQ (drawn[k + 1].glyph, expected[k].glyph);
            }
        }

    // Type 8 at zoom 0.5: its window onto the envelope panel starts at (-50, -48).
    auto& env2 = *rig.groups[8];
    // The group is still at zoom 0.5 here, because the loop above ends with it. Reordering those
    // zooms would change the expected position.
    const auto draws = record ([&env2] (juce::Graphics& gc) { env2.paint (gc); }, env2.getWidth(), env2.getHeight());
    const auto images = vorlix::test::drawsOfKind (draws, RecordedDraw::Kind::image);
    ASSERT_FALSE (images.empty());
    EXPECT_EQ (images[0].destination.getPosition(), juce::Point<float> (-50.0f, -48.0f));
}

TEST_F (GroupClassPainting, ControlsAndSpecialComponentsPaintOverTheArtAtTheirPlaces)
{
    rig.store (98, 60);
    auto& env1 = rig.make (7);
    env1.refreshAll();
    const auto image = ui::paintComponent (env1);
    // The coded envelope background inside the graph's box, not outside it.
    EXPECT_EQ (image.getPixelAt (524 + 100, 26 + 3), coded::envelope);
    EXPECT_NE (image.getPixelAt (524 - 3, 26 + 3), coded::envelope);
    // The ATTACK knob (11, 27, 65, 68): a small-strip frame at its middle.
    EXPECT_GE (coded::smallFrameAt (image, 11 + 40, 27 + 10), 0);

    // An effect knob carries its caption, which follows the effect.
    rig.store (46, 5);
    auto& fx = rig.make (10);
    fx.refreshAll();
    auto& time = *fx.controlOf (48);
    const auto knob = ui::paintComponent (time);
    EXPECT_TRUE (ui::hasWhiteIn (knob, {0, 58, time.getWidth(), 10})); // below the value's text
}

//==============================================================================
TEST (GroupClassEnvelope, AHandleDragWritesTheMovedStagesClampedToTheirRange)
{
    GroupRig rig;
    auto& env2 = rig.make (8);
    // Attack 10, decay 20, sustain 30 and release 120 for envelope 2. Release sits close to its
    // limit so that the drag overshoots.
    for (const auto& [id, value] : std::vector<std::pair<int, int>>{{90, 10}, {93, 20}, {96, 30}, {99, 120}})
        rig.store (id, value);
    env2.refreshAll();
    ui::dispatchPendingMessages();
    rig.reports.take();

    auto& graph = *env2.getEnvelopeDisplay();
    const auto end = graph.corner (4);
    // Makes sure that the press will take the release handle. If another handle lay at that
    // corner, the checks below would fail for a misleading reason.
    ASSERT_EQ (graph.findHandle ((int)end.x, (int)end.y), Envel::releaseHandle);
    ui::mouseDown (graph, end.x, end.y);
    ui::mouseDrag (graph, end.x, end.y, end.x + 30.0f, end.y);
    // The graph passes the moved stage on by message, so the parameters are read only after the
    // queue has run.
    ui::dispatchPendingMessages();
    EXPECT_EQ (rig.link().readParameter (99), 127); // 120 + 20, kept to the range
    EXPECT_EQ (rig.link().readParameter (90), 10);
    // Only the moved stage goes to the host.
    const auto reported = rig.reports.take();
    // Also guards the access to the first report. Its value is 127 / 127 = 1, the clamped release
    // on the host's scale.
    ASSERT_EQ (reported.size(), 1u);
    EXPECT_EQ (reported[0].id, 99);
    EXPECT_FLOAT_EQ (reported[0].value, 1.0f);
    ui::mouseUp (graph, end.x, end.y, end.x + 30.0f, end.y);
    // Everything still queued has to run before the check, or a late second report would go
    // unnoticed.
    ui::deliverQueuedMessages(); // the graph's release message changes nothing
    EXPECT_TRUE (rig.reports.take().empty());
    EXPECT_EQ (graph.release, 127.0f);
}
} // namespace
} // namespace group_class_tests
