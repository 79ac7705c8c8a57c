// The parameter control: what each gesture sends to the processor, the
// messages to its group, the value menu, and what it draws for a value.
#include "ParameterControlTestSupport.h"
#include "controls/MenuRunner.h"
#include "controls/StsCont.h"

#include <gtest/gtest.h>

namespace sts_cont_tests
{
namespace
{
using vorlix::test::ChangeLog;
using vorlix::test::ControlRig;
using vorlix::test::Reports;
namespace coded = vorlix::test::coded;
namespace ui = vorlix::test;

constexpr int osc1Octave = 0;     // type 9, 0-4
constexpr int osc1Pitch = 2;      // 0-1400, 16-bit
constexpr int osc1KeyFollow = 10; // switch, 84 wide
constexpr int osc1Level = 23;     // 0-127
constexpr int cutoff = 27;        // 0-1023, large knob
constexpr int resonance = 29;     // 0-255
constexpr int detune = 37;        // 0-7
constexpr int fxType = 46;        // value list, 0-12
constexpr int fxDepthMix = 47;
constexpr int fxTime = 48;
constexpr int fxSync = 50;
constexpr int lfo1Shape = 67;  // type 40, 40 x 100
constexpr int routing = 107;   // type 51
constexpr int tempo = 173;     // 30-250
constexpr int arpOctave = 220; // type 33, 0-2
constexpr int arpRepeat = 221; // type 33, 0-3

struct Control
{
    Control (ControlRig& rig, int id, float zoom = 1.0f) : control (*rig.processor, rig.skin)
    {
        control.bindToParameter (id);
        if (zoom != 1.0f)
            control.setZoom (zoom);
    }
    StsCont control;
};

std::vector<Reports::Report> reportsOf (ControlRig& rig, int id, std::initializer_list<int> values)
{
    std::vector<Reports::Report> out;
    for (auto v : values)
        out.push_back ({id, (float)v / rig.processor->parameterTable.maxValue[id]});
    return out;
}

TEST (StsCont, DragMovesByTheStepsOfItsRange)
{
    struct Case
    {
        const char* what;
        int id;
        int start;
        float dx, dy;
        int expected;
    };
    const Case cases[] = {
        {"0-127: 15 px up", osc1Level, 64, 0, -15, 74},
        {"0-127: up and left cancel", osc1Level, 64, -15, -15, 64},
        {"0-127: up and right add", osc1Level, 64, 15, -15, 84},
        {"0-127: 1 px is no step yet", osc1Level, 64, 0, -1, 64},
        {"0-127: clamped at 0", osc1Level, 64, 0, 300, 0},
        {"0-127: clamped at 127", osc1Level, 64, 0, -300, 127},
        {"OSC PITCH: ten steps a pixel", osc1Pitch, 700, 1, 0, 710},
        {"OSC PITCH: down", osc1Pitch, 700, 0, 3, 670},
        {"OSC PITCH: clamped at 1400", osc1Pitch, 1300, 0, -20, 1400},
        {"OCTAVE: 20 px a step", osc1Octave, 2, 20, 0, 3},
        {"OCTAVE: 19 px is not enough", osc1Octave, 2, 19, 0, 2},
        {"OCTAVE: 40 px up", osc1Octave, 2, 0, -40, 4},
        {"0-255: a step a pixel", resonance, 100, 0, -10, 110},
        {"0-7: 15 px a step", detune, 3, 0, -30, 5},
        {"30-250: down to its minimum", tempo, 120, 0, 200, 30},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        ControlRig rig;
        rig.store (c.id, c.start);
        Control k (rig, c.id);
        ui::mouseDown (k.control, 30, 30);
        ui::mouseDrag (k.control, 30, 30, 30 + c.dx, 30 + c.dy);
        ui::mouseUp (k.control, 30, 30, 30 + c.dx, 30 + c.dy);
        EXPECT_EQ (rig.stored (c.id), c.expected);
        // A drag that changes nothing reports nothing.
        EXPECT_EQ (rig.reports.take(),
                   c.expected == c.start ? reportsOf (rig, c.id, {}) : reportsOf (rig, c.id, {c.expected}));
    }
}

TEST (StsCont, EachDragStepCountsFromThePressAndReportsOnlyChanges)
{
    ControlRig rig;
    rig.store (osc1Level, 64);
    Control k (rig, osc1Level);
    ui::mouseDown (k.control, 30, 30);
    for (float y : {28.0f, 27.0f, 27.0f, 25.0f, 30.0f})
        ui::mouseDrag (k.control, 30, 30, 30, y);
    EXPECT_EQ (rig.reports.take(), reportsOf (rig, osc1Level, {65, 66, 67, 64}));
    ui::mouseUp (k.control, 30, 30, 30, 30);
    // No drag without a press on the knob.
    ui::mouseDrag (k.control, 30, 30, 30, 0);
    EXPECT_TRUE (rig.reports.take().empty());
}

TEST (StsCont, RightClickOrASmallPageAsksForEnlargementAndEditsNothing)
{
    struct Case
    {
        int id;
        float x, y;
    };
    // A press on each at zoom 1 would edit (or start a drag or a menu).
    const Case cases[] = {
        {osc1Level, 30, 30}, {fxType, 30, 5},    {osc1KeyFollow, 42, 10}, {lfo1Shape, 10, 90},
        {arpRepeat, 10, 5},  {routing, 10, 160}, {osc1Octave, 30, 30},    {cutoff, 50, 50},
    };
    for (const auto& c : cases)
    {
        for (const auto& [zoom, right] : {std::pair{1.0f, true}, {0.5f, false}, {0.59f, false}, {0.5f, true}})
        {
            SCOPED_TRACE (juce::String (c.id) + " zoom " + juce::String (zoom) + (right ? " right" : " left"));
            ControlRig rig;
            rig.store (c.id, 1);
            Control k (rig, c.id, zoom);
            ChangeLog<StsCont> log (k.control);
            MenuRunner::ScopedScript menu (MenuRunner::answer (3));
            const auto mods = right ? juce::ModifierKeys::rightButtonModifier : juce::ModifierKeys::leftButtonModifier;
            ui::mouseDown (k.control, c.x * zoom, c.y * zoom, mods);
            ui::mouseDrag (k.control, c.x * zoom, c.y * zoom, c.x * zoom, 0, mods);
            ui::mouseUp (k.control, c.x * zoom, c.y * zoom, c.x * zoom, c.y * zoom, mods);
            EXPECT_EQ (log.take(), std::vector<int>{StsCont::zoomRequestCode});
            EXPECT_EQ (rig.stored (c.id), 1);
            EXPECT_TRUE (rig.reports.take().empty());
            EXPECT_EQ (menu.menusShown(), 0);
        }
    }
}

TEST (StsCont, AtTheZoomThresholdAClickEditsAgain)
{
    ControlRig rig;
    rig.store (osc1KeyFollow, 0);
    Control k (rig, osc1KeyFollow, 0.6f);
    ChangeLog<StsCont> log (k.control);
    ui::click (k.control, 25, 5); // (32 + 10) * 0.6 = 25.2
    EXPECT_EQ (rig.stored (osc1KeyFollow), 1);
    EXPECT_TRUE (log.take().empty());
}

TEST (StsCont, TheWheelStepsAndReportsEvenAnUnchangedValue)
{
    struct Case
    {
        const char* what;
        int id;
        int start;
        float delta;
        float zoom;
        int expected;
    };
    const Case cases[] = {
        {"switch at 1, up: 1 again", osc1KeyFollow, 1, 1.0f, 1.0f, 1},
        {"switch at 1, down", osc1KeyFollow, 1, -1.0f, 1.0f, 0},
        {"knob at its maximum, up", osc1Level, 127, 0.1f, 1.0f, 127},
        {"the size of the delta does not matter", osc1Level, 64, 5.0f, 1.0f, 65},
        {"at any zoom", osc1Level, 64, -0.01f, 0.3f, 63},
        {"a value list steps too", fxType, 3, 1.0f, 1.0f, 4},
        {"the minimum of 30", tempo, 30, -1.0f, 1.0f, 30},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        ControlRig rig;
        rig.store (c.id, c.start);
        Control k (rig, c.id, c.zoom);
        ui::wheel (k.control, 5, 5, c.delta);
        EXPECT_EQ (rig.stored (c.id), c.expected);
        EXPECT_EQ (rig.reports.take(), reportsOf (rig, c.id, {c.expected}));
    }

    ControlRig rig;
    rig.store (osc1Level, 64);
    Control k (rig, osc1Level);
    ui::wheel (k.control, 5, 5, 0.0f, 1.0f); // sideways only
    EXPECT_TRUE (rig.reports.take().empty());
}

TEST (StsCont, TheReportedValueIsKeptToTheRange)
{
    struct Case
    {
        const char* what;
        int id;
        int value;
        int expected;
    };
    const Case cases[] = {
        {"above the maximum", osc1Level, 300, 127},
        {"below the minimum", osc1Level, -5, 0},
        {"below a minimum of 30", tempo, 10, 30},
        {"16-bit above 1400", osc1Pitch, 5000, 1400},
        {"a maximum the effect type lowered", fxDepthMix, 200, 127},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        ControlRig rig;
        rig.processor->parameterTable.updateEffectCaptions (1); // DELAY: DEPTH/MIX 0-127
        rig.store (c.id, 77);
        Control k (rig, c.id);
        k.control.setValue (c.value);
        EXPECT_EQ (rig.stored (c.id), c.expected);
        const auto reports = rig.reports.take();
        ASSERT_EQ (reports.size(), 1u);
        EXPECT_EQ (reports[0],
                   (Reports::Report{c.id, (float)c.expected / rig.processor->parameterTable.maxValue[c.id]}));
        EXPECT_LE (reports[0].value, 1.0f);
        EXPECT_GE (reports[0].value, 0.0f);
    }
}

TEST (StsCont, SixteenBitValuesSpanTwoBytes)
{
    ControlRig rig;
    Control k (rig, osc1Pitch);
    k.control.setValue (0x0578);
    EXPECT_EQ (k.control.getValue(), 1400);
    const auto store = rig.link().lockStore();
    const auto image = store->hostPrograms->getEditBufferBytes();
    EXPECT_EQ (image[2], 0x78);
    EXPECT_EQ (image[4], 0x05);
}

TEST (StsCont, OnlyTheBroadcastParametersTellTheirGroupAfterAnEdit)
{
    ControlRig rig;
    const std::vector<int> broadcast{46, 50, 89, 90, 92, 93, 95, 96, 98, 99, 107};
    std::vector<int> sent;
    for (int id = 0; id <= ParameterId::lastPanel; ++id)
    {
        if (rig.processor->parameterTable.controlType[(size_t)id] < 0)
            continue;
        Control k (rig, id);
        ChangeLog<StsCont> log (k.control);
        k.control.setValue (k.control.getValue());
        const auto codes = log.take();
        if (!codes.empty())
        {
            EXPECT_EQ (codes, std::vector<int>{StsCont::groupRefreshCode}) << id;
            sent.push_back (id);
        }
        EXPECT_EQ (k.control.isBroadcastParameter(), !codes.empty()) << id;
    }
    EXPECT_EQ (sent, broadcast);
}

TEST (StsCont, TheValueMenuListsNamedValuesAndSetsTheChoice)
{
    ControlRig rig;
    rig.store (fxType, 1);
    Control k (rig, fxType);
    ChangeLog<StsCont> log (k.control);

    {
        MenuRunner::ScopedScript menu (MenuRunner::choose ("CHORUS"));
        ui::click (k.control, 40, 10);
        ASSERT_EQ (menu.menusShown(), 1);
        const juce::StringArray names{"OFF",      "DELAY",      "BBD DELAY", "TAPE 1",    "TAPE 2",
                                      "CHORUS",   "FLANGER",    "PHASER",    "HP FILTER", "DISTORTION",
                                      "RING MOD", "ROTAR SPKR", "LO-FI"};
        const auto& items = menu.lastItems();
        ASSERT_EQ (items.size(), (size_t)names.size());
        for (int v = 0; v < names.size(); ++v)
        {
            EXPECT_EQ (items[(size_t)v].text, names[v]);
            EXPECT_EQ (items[(size_t)v].id, v + 1);
            EXPECT_TRUE (items[(size_t)v].isEnabled);
            EXPECT_FALSE (items[(size_t)v].isTicked);
        }
    }
    EXPECT_EQ (rig.stored (fxType), 5);
    EXPECT_EQ (rig.reports.take(), reportsOf (rig, fxType, {5}));
    EXPECT_EQ (log.take(), std::vector<int>{StsCont::groupRefreshCode});

    struct Case
    {
        const char* what;
        float downY, upX, upY;
        int answer;
        bool shown;
    };
    const Case cases[] = {
        {"dismissed: nothing changes", 10, 40, 10, 0, true},
        {"pressed below the top 18 px", 19, 40, 19, 2, false},
        {"released below them", 10, 40, 18, 2, false},
        {"released beside the control", 10, 81, 10, 2, false},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        MenuRunner::ScopedScript menu (MenuRunner::answer (c.answer));
        ui::mouseDown (k.control, 40, c.downY);
        ui::mouseUp (k.control, 40, c.downY, c.upX, c.upY);
        EXPECT_EQ (menu.menusShown(), c.shown ? 1 : 0);
        EXPECT_EQ (rig.stored (fxType), 5);
        EXPECT_TRUE (rig.reports.take().empty());
    }
    // A release after the disarming one needs a new press.
    MenuRunner::ScopedScript menu (MenuRunner::answer (2));
    ui::mouseUp (k.control, 40, 10, 40, 10);
    EXPECT_EQ (menu.menusShown(), 0);
}

TEST (StsCont, AMenuOfAFormatWithGapsSkipsTheUnnamedValues)
{
    ControlRig rig;
    Control k (rig, fxType);                          // 0-12
    k.control.valueFormat = ValueFormatCode::arpMode; // names 0-4 only
    MenuRunner::ScopedScript menu (MenuRunner::answer (0));
    EXPECT_EQ (k.control.showValueMenu(), -1);
    const auto& items = menu.lastItems();
    ASSERT_EQ (items.size(), 5u);
    for (int v = 0; v < 5; ++v)
    {
        EXPECT_EQ (items[(size_t)v].id, v + 1);
        EXPECT_NE (items[(size_t)v].text, unnamedValueText);
    }
}

TEST (StsCont, AChoiceAfterARightClickStillRefreshesTheEffectGroup)
{
    ControlRig rig;
    rig.store (fxType, 0);
    Control k (rig, fxType);
    ChangeLog<StsCont> log (k.control);
    ui::rightClick (k.control, 40, 10);
    MenuRunner::ScopedScript menu (MenuRunner::choose ("FLANGER"));
    ui::click (k.control, 40, 10);
    // The two messages merge; the group reads the edit's code.
    EXPECT_EQ (log.take(), std::vector<int>{StsCont::groupRefreshCode});
    EXPECT_EQ (rig.stored (fxType), 6);
}

TEST (StsCont, AControlDeletedWhileItsMenuIsOpenTouchesNothing)
{
    ControlRig rig;
    rig.store (fxType, 2);
    auto k = std::make_unique<Control> (rig, fxType);
    MenuRunner::ScopedScript menu (
        [&k] (const juce::PopupMenu&, const juce::PopupMenu::Options&)
        {
            k.reset(); // the host closed the editor meanwhile
            return 8;
        });
    ui::click (k->control, 40, 10);
    EXPECT_EQ (menu.menusShown(), 1);
    EXPECT_EQ (k, nullptr);
    EXPECT_EQ (rig.stored (fxType), 2);
    EXPECT_TRUE (rig.reports.take().empty());
}

TEST (StsCont, ArpSelectorsPickTheirLedBandOrStepThroughTheirValues)
{
    struct Case
    {
        const char* what;
        int id;
        int start;
        float x, y;
        int expected;
    };
    const Case cases[] = {
        {"REPEAT: top LED", arpRepeat, 0, 10, 5, 3},
        {"REPEAT: second band", arpRepeat, 0, 10, 25, 2},
        {"REPEAT: third band", arpRepeat, 0, 10, 59, 1},
        {"REPEAT: below the bands", arpRepeat, 0, 10, 60, 0},
        {"OCTAVE: top LED", arpOctave, 0, 27, 19, 2},
        {"OCTAVE: second band", arpOctave, 2, 27, 20, 1},
        {"OCTAVE: third band", arpOctave, 2, 27, 40, 0},
        {"REPEAT knob: 3 back to 0", arpRepeat, 3, 28, 5, 0},
        {"REPEAT knob: from outside the range to 0", arpRepeat, 9, 60, 30, 0},
        {"OCTAVE knob: 1 to 2", arpOctave, 1, 60, 30, 2},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        ControlRig rig;
        rig.store (c.id, c.start);
        Control k (rig, c.id);
        ui::click (k.control, c.x, c.y);
        EXPECT_EQ (rig.stored (c.id), c.expected);
    }

    ControlRig rig;
    rig.store (arpRepeat, 0);
    Control k (rig, arpRepeat);
    std::vector<int> seen;
    for (int i = 0; i < 5; ++i)
    {
        ui::click (k.control, 60, 30);
        seen.push_back (rig.stored (arpRepeat));
    }
    EXPECT_EQ (seen, (std::vector<int>{1, 2, 3, 0, 1}));

    // The bands and the column scale with the zoom.
    Control small (rig, arpRepeat, 0.8f);
    ui::click (small.control, 22, 17);
    EXPECT_EQ (rig.stored (arpRepeat), 2); // x 22 < 22.4: the column; y 17 >= 16: the second band
}

TEST (StsCont, LfoShapeBandsAndTheRoutingStepButton)
{
    struct Case
    {
        const char* what;
        int id;
        int start;
        float zoom;
        float y;
        int expected;
    };
    const Case cases[] = {
        {"LFO SHAPE 85 px down: 4", lfo1Shape, 0, 1.0f, 85, 4},
        {"LFO SHAPE top: 0", lfo1Shape, 3, 1.0f, 0, 0},
        {"LFO SHAPE 19 px: 0", lfo1Shape, 3, 1.0f, 19, 0},
        {"LFO SHAPE 20 px: 1", lfo1Shape, 3, 1.0f, 20, 1},
        {"LFO SHAPE at zoom 0.8, 68 px: 4", lfo1Shape, 0, 0.8f, 68, 4},
        {"ROUTING: the step button advances", routing, 0, 1.0f, 141, 1},
        {"ROUTING: 2 back to 0", routing, 2, 1.0f, 160, 0},
        {"ROUTING: above the button nothing", routing, 1, 1.0f, 140, 1},
        {"ROUTING at zoom 0.7", routing, 1, 0.7f, 99, 2},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        ControlRig rig;
        rig.store (c.id, c.start);
        Control k (rig, c.id, c.zoom);
        ui::click (k.control, 10, c.y);
        EXPECT_EQ (rig.stored (c.id), c.expected);
    }
}

TEST (StsCont, ASwitchTogglesInItsMiddleTwentyPixels)
{
    struct Case
    {
        float zoom, x;
        bool toggles;
    };
    // KEY FOLLOW is 84 wide: the strip lies strictly between 32 and 52.
    const Case cases[] = {
        {1.0f, 32, false}, {1.0f, 33, true}, {1.0f, 51, true}, {1.0f, 52, false},
        {0.6f, 19, false}, {0.6f, 20, true}, {0.6f, 31, true}, {0.6f, 32, false},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.zoom) + " " + juce::String (c.x));
        ControlRig rig;
        rig.store (osc1KeyFollow, 1);
        Control k (rig, osc1KeyFollow, c.zoom);
        ui::click (k.control, c.x, 5);
        EXPECT_EQ (rig.stored (osc1KeyFollow), c.toggles ? 0 : 1);
        EXPECT_EQ (rig.reports.take().size(), c.toggles ? 1u : 0u);
    }
}

TEST (StsCont, ZoomPlacesTheControlFromItsDescriptor)
{
    ControlRig rig;
    Control k (rig, cutoff);
    EXPECT_EQ (k.control.getBounds(), juce::Rectangle<int> (108, 29, 116, 150));
    for (int i = 0; i < 5; ++i)
    {
        k.control.setZoom (0.37f);
        k.control.setZoom (0.5f);
    }
    EXPECT_EQ (k.control.getBounds(), juce::Rectangle<int> (54, 14, 58, 75));
}

//==============================================================================
// Painting, with the coded skin.

juce::Image painted (StsCont& c)
{
    return ui::paintComponent (c);
}

TEST (StsContPainting, CutoffShowsTheLargeStripWithItsTextAcrossTheLowerHalf)
{
    struct Case
    {
        int value;
        int frame;
    };
    for (const auto& c : {Case{0, 0}, Case{1023, 59}, Case{512, 32}})
    {
        SCOPED_TRACE (c.value);
        ControlRig rig;
        rig.store (cutoff, c.value);
        Control k (rig, cutoff);
        const auto image = painted (k.control);
        // The knob lies at ((116 - 97) / 2 + 3, 15, 96, 94).
        EXPECT_EQ (coded::largeFrameAt (image, 12, 15), c.frame);
        EXPECT_EQ (coded::largeFrameAt (image, 107, 108), c.frame);
        EXPECT_EQ (coded::largeFrameAt (image, 11, 50), -1);
        EXPECT_EQ (coded::largeFrameAt (image, 108, 50), -1);
        // The value text in the band 60-78, nowhere else.
        EXPECT_TRUE (vorlix::test::hasWhiteIn (image, {0, 60, 116, 18}));
        EXPECT_FALSE (vorlix::test::hasWhiteIn (image, {0, 0, 116, 60}));
        EXPECT_FALSE (vorlix::test::hasWhiteIn (image, {0, 78, 116, 72}));
    }
}

TEST (StsContPainting, SmallKnobsAtZoomOneAndHalfAndAnEmptyRange)
{
    ControlRig rig;
    rig.store (osc1Level, 127);
    {
        Control k (rig, osc1Level); // 72 wide: the knob at (16, 2, 52, 52)
        const auto image = painted (k.control);
        EXPECT_EQ (coded::smallFrameAt (image, 16, 2), 60);
        EXPECT_EQ (coded::smallFrameAt (image, 67, 39), 60);
        EXPECT_EQ (coded::smallFrameAt (image, 15, 20), -1);
        EXPECT_EQ (coded::smallFrameAt (image, 68, 20), -1);
        EXPECT_TRUE (vorlix::test::hasWhiteIn (image, {0, 40, 70, 18}));
        EXPECT_FALSE (vorlix::test::hasWhiteIn (image, {0, 58, 72, 10})); // the group draws the caption
    }
    {
        Control k (rig, osc1Level, 0.5f); // 26 x 26 at (8, 1)
        const auto image = painted (k.control);
        EXPECT_EQ (image.getWidth(), 36);
        EXPECT_EQ (coded::smallFrameAt (image, 8, 1), 60);
        EXPECT_EQ (coded::smallFrameAt (image, 33, 19), 60);
        EXPECT_EQ (coded::smallFrameAt (image, 7, 10), -1);
        EXPECT_EQ (coded::smallFrameAt (image, 34, 10), -1);
    }
    {
        rig.processor->parameterTable.maxValue.set (osc1Level, 0.0f); // no range: frame 0
        Control k (rig, osc1Level);
        EXPECT_EQ (coded::smallFrameAt (painted (k.control), 40, 10), 0);
    }
}

TEST (StsContPainting, EffectControlsDrawTheirOwnCaption)
{
    ControlRig rig;
    rig.store (fxTime, 10);
    rig.store (fxSync, 1);
    for (const int id : {fxTime, fxSync})
    {
        SCOPED_TRACE (id);
        Control k (rig, id);
        const auto captionRows =
            id == fxTime ? juce::Rectangle<int> (0, 60, 80, 8) : juce::Rectangle<int> (0, 38, 80, 17);
        EXPECT_FALSE (vorlix::test::hasWhiteIn (painted (k.control), captionRows));
        k.control.captionByGroup = false;
        EXPECT_TRUE (vorlix::test::hasWhiteIn (painted (k.control), captionRows));
    }
}

TEST (StsContPainting, SelectorsLedsAndSwitchesByValue)
{
    using Check = std::function<void (const juce::Image&)>;
    const auto ledAt = [] (int x, int y)
    {
        return Check ([=] (const juce::Image& i)
                      { EXPECT_EQ (i.getPixelAt (x + 4, y + 4), coded::ledLit) << x << "," << y; });
    };
    const auto frameAt = [] (int x, int y, int frame)
    { return Check ([=] (const juce::Image& i) { EXPECT_EQ (coded::smallFrameAt (i, x, y), frame); }); };
    const auto colourAt = [] (int x, int y, juce::Colour c)
    { return Check ([=] (const juce::Image& i) { EXPECT_EQ (i.getPixelAt (x, y), c); }); };
    const auto empty = Check ([] (const juce::Image& i) { EXPECT_TRUE (vorlix::test::isEmpty (i)); });
    const auto noLed = Check (
        [] (const juce::Image& i)
        {
            for (int y = 0; y < i.getHeight(); ++y)
                for (int x = 0; x < i.getWidth(); ++x)
                    ASSERT_NE (i.getPixelAt (x, y), coded::ledLit);
        });
    const auto noText =
        Check ([] (const juce::Image& i) { EXPECT_FALSE (vorlix::test::hasWhiteIn (i, i.getBounds())); });
    const auto text = [] (juce::Rectangle<int> r)
    { return Check ([=] (const juce::Image& i) { EXPECT_TRUE (vorlix::test::hasWhiteIn (i, r)); }); };

    struct Case
    {
        const char* what;
        int id;
        int value;
        std::vector<Check> checks;
    };
    const Case cases[] = {
        {"OCTAVE 0", osc1Octave, 0, {ledAt (11, 29), frameAt (21, 70, 18), frameAt (72, 28, 18)}},
        {"OCTAVE 2", osc1Octave, 2, {ledAt (37, 14), frameAt (50, 60, 31)}},
        {"OCTAVE 3", osc1Octave, 3, {ledAt (52, 18), frameAt (50, 60, 37)}},
        {"OCTAVE 4: the knob drawn over the LED", osc1Octave, 4, {frameAt (64, 29, 43), frameAt (30, 60, 43)}},
        {"OCTAVE 7: nothing", osc1Octave, 7, {empty}},
        {"ARP REPEAT 0: the knob alone", arpRepeat, 0, {frameAt (31, 2, 1), noLed, noText}},
        {"ARP REPEAT 3: the top LED", arpRepeat, 3, {frameAt (31, 2, 59), ledAt (15, 7), text ({0, 47, 100, 18})}},
        {"ARP REPEAT 1", arpRepeat, 1, {frameAt (82, 53, 20), ledAt (15, 41)}},
        {"ARP OCTAVE 0: the bottom LED", arpOctave, 0, {frameAt (31, 2, 1), ledAt (15, 41), text ({0, 46, 100, 18})}},
        {"ARP OCTAVE 3: nothing", arpOctave, 3, {empty}},
        {"LFO SHAPE 3", lfo1Shape, 3, {ledAt (23, 61)}},
        {"ROUTING 1",
         routing,
         1,
         {ledAt (28, 28), ledAt (28, 112), colourAt (2, 150, coded::switchOff), colourAt (22, 168, coded::switchOff)}},
        {"ROUTING 0", routing, 0, {ledAt (28, 10), ledAt (28, 95)}},
        {"ROUTING 5: the button alone", routing, 5, {colourAt (12, 160, coded::switchOff), noLed}},
        {"switch on",
         osc1KeyFollow,
         1,
         {colourAt (31, 0, coded::switchOn), colourAt (51, 18, coded::switchOn), colourAt (30, 5, juce::Colour())}},
        {"switch off", osc1KeyFollow, 0, {colourAt (41, 9, coded::switchOff)}},
        {"switch at 3: nothing", osc1KeyFollow, 3, {empty}},
        {"value list: bar, cap at its width, text",
         fxType,
         1,
         {colourAt (1, 1, coded::bar), colourAt (77, 1, coded::barCap), colourAt (79, 17, coded::barCap)}},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        ControlRig rig;
        rig.store (c.id, c.value);
        Control k (rig, c.id);
        const auto image = painted (k.control);
        for (const auto& check : c.checks)
            check (image);
    }
}

TEST (StsContPainting, AValueListWritesItsValueName)
{
    ControlRig rig;
    rig.store (fxType, 9);
    Control k (rig, fxType);
    const auto image = painted (k.control);
    int textPixels = 0;
    for (int y = 0; y < 18; ++y)
        for (int x = 0; x < 80; ++x)
        {
            const auto c = image.getPixelAt (x, y);
            if (c != coded::bar && c != coded::barCap && c.getRed() > c.getBlue())
                ++textPixels; // 0xFFF7D8D2 blended over the blue-grey bar
        }
    EXPECT_GT (textPixels, 20);
}
} // namespace
} // namespace sts_cont_tests
