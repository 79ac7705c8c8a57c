// The synth globals panel: its item table, the controls' mouse and wheel
// rules over the link's global block, the NRPNs they send, the close glyph,
// and edits reaching the simulator while it sends dumps of its own.
#include "SetupTestSupport.h"
#include "setup/GlbCont.h"
#include "setup/GlobalItems.h"
#include "setup/Global_Container.h"

#include <algorithm>
#include <thread>

namespace globals_panel_tests
{
namespace
{
using namespace vorlix::test;

// The tests write bytes into the link's global block, drive a control with made-up mouse and wheel
// events, then compare the block's byte with the messages sent since the last look. An item's
// number is at once its row in the table, its control's index and its byte's offset in the block.
// Reading the sent messages also empties the log, so each check sees just its own edit. The last
// two tests use a link to the simulator instead, where an edit has to travel out and change the
// simulator's own bytes.
constexpr int coarse = 0, fine = 1, midiChannel = 2, clockMode = 3, controllerEnable = 7, outSelect = 9,
              altTunings = 17;

// As the synthesizer's dump sets it.
void setBlockByte (MidiCntrState& link, int item, int value)
{
    // One lock covers both the byte and its known mark, so nobody who takes the lock sees one
    // without the other. Without the mark the control would go on showing an empty text, as it
    // does before any dump.
    const auto store = link.lockStore();
    static_cast<juce::uint8*> (store->globals.getData())[item] = (juce::uint8)value;
    store->globalsKnown.set ((size_t)item);
}

int blockByte (MidiCntrState& link, int item)
{
    const auto store = link.lockStore();
    return static_cast<const juce::uint8*> (store->globals.getData())[item];
}

struct Panel : RecordingLink
{
    // The base is built first, so the link exists when the panel takes its pointer, and the panel
    // is destroyed before the link. Taking the device's log here drops whatever was sent while the
    // two were built.
    Panel() : globals (link.get()) { device.take(); }
    GlbCont& control (int item) { return *globals.control (item); }
    Global_Container globals;
};

struct CloseLog : Global_Listener
{
    void globalEvent (int code, int value) override { events.emplace_back (code, value); }
    Codes events;
};
} // namespace

TEST (GlobalItems, TheTableOfEighteenItems)
{
    // The two texts are the value names at the ends of the range, byte 0 and byte maximum. A
    // switch has no value names, so both of its texts are empty.
    struct Row
    {
        const char* caption;
        int nrpn, maximum, kind;
        const char *atZero, *atMaximum;
    };
    // The NRPN can't be computed from the row: row 11 has 1039 but row 12 has 1037, and COARSE and
    // FINE are swapped as well. A missing row would still compile and leave null texts, since the
    // array's size is fixed by the item count.
    const Row rows[numGlobalItems] = {
        {"COARSE", 1025, 24, globalKnob, "-12", "12"},
        {"FINE", 1024, 100, globalKnob, "-50", "50"},
        {"MIDI CHANNEL:", 1026, 16, globalValueBox, "All Channels", "Channel 16"},
        {"MIDI CLOCK MODE", 1027, 3, globalValueBox, "OFF", "Slave Thru"},
        {"MIDI CLOCK PORT", 1028, 1, globalValueBox, "MIDI port", "USB"},
        {"MIDI PARAM SEND", 1029, 2, globalValueBox, "OFF", "NRPN"},
        {"MIDI PARAM RECV", 1030, 2, globalValueBox, "OFF", "NRPN"},
        {"MIDI CONTROLLER ENA", 1031, 1, globalSwitch, "", ""},
        {"MIDI SYSEX PORT", 1032, 1, globalValueBox, "MIDI", "USB"},
        {"MIDI OUT SELECT", 1033, 3, globalValueBox, "MIDI", "3"}, // its list names 0-2 only
        {"LOCAL CONTROL", 1035, 1, globalSwitch, "", ""},
        {"SEQ JACK", 1039, 3, globalValueBox, "Normal", "Trigger+Gate"},
        {"POT MODE", 1037, 2, globalValueBox, "Relative", "Jump"},
        {"SUSTAIN POLARITY", 1040, 3, globalValueBox, "Norm Open", "Sus C/Seq O"},
        {"VELOCITY CURVE", 1041, 3, globalValueBox, "Curve 1", "Curve 4"},
        {"PRESSURE CURVE", 1042, 3, globalValueBox, "Curve 1", "Curve 4"},
        {"MONO/STEREO", 1043, 1, globalValueBox, "Stereo", "Mono"},
        {"ALT TUNINGS", 1044, 16, globalValueBox, "Equal Temperam.", "Arabian C"},
    };
    for (int item = 0; item < numGlobalItems; ++item)
    {
        SCOPED_TRACE (item);
        const auto& r = rows[item];
        EXPECT_EQ (globalItemCaption (item), r.caption);
        EXPECT_EQ (globalItemNrpn (item), r.nrpn);
        EXPECT_EQ (globalItemMax (item), r.maximum);
        EXPECT_EQ (globalItemControlType (item), r.kind);
        // The knobs store an unsigned byte and show it centred: COARSE byte 0 reads -12 and byte
        // 24 reads 12, FINE byte 0 reads -50 and byte 100 reads 50.
        EXPECT_EQ (globalValueName (globalItemKey (item), 0), r.atZero);
        EXPECT_EQ (globalValueName (globalItemKey (item), r.maximum), r.atMaximum);
    }

    // Every number 1024-1044 but 1034, 1036 and 1038 is sent by one item, as
    // the simulator maps them back to their bytes.
    for (int item = 0; item < numGlobalItems; ++item)
        EXPECT_EQ (SynthSimulator::globalIndexOfNrpn (globalItemNrpn (item)), item);

    // A byte a dump put outside the range shows its number; outside the table
    // nothing is named.
    EXPECT_EQ (globalValueName (globalItemKey (coarse), 30), "30");
    EXPECT_EQ (globalValueName (globalItemKey (midiChannel), 17), "17");
    EXPECT_EQ (globalValueName (globalItemKey (altTunings), -3), "-3");
    // A switch stays without text even for a byte outside its range, where a knob or value box
    // falls back to the number.
    EXPECT_EQ (globalValueName (globalItemKey (controllerEnable), 5), "");
    EXPECT_EQ (globalValueName (globalItemKey (midiChannel), 5), "Channel 5");
    EXPECT_EQ (tuningName (16), "Arabian C");
    // The tuning list itself has no such fallback: one past its last entry, 16, gives an empty
    // text.
    EXPECT_EQ (tuningName (17), "");
    EXPECT_EQ (globalItemCaption (18), "");
    EXPECT_EQ (globalItemNrpn (-1), -1);
}

TEST (GlobalsPanel, ControlsSitWhereTheLayoutPutsThemAndShowTheBlock)
{
    Panel p;
    // This has to stop the test when it fails, because the lines below dereference controls by
    // item number.
    ASSERT_EQ (p.globals.numControls(), numGlobalItems);
    EXPECT_EQ (p.control (coarse).getBounds(), juce::Rectangle<int> (44, 44, 64, 62));
    EXPECT_EQ (p.control (altTunings).getBounds(), juce::Rectangle<int> (572, 106, 140, 30));
    EXPECT_EQ (p.control (controllerEnable).getBounds(), juce::Rectangle<int> (500, 148, 40, 30));

    // Before any dump the block's zeros are no values: nothing shows.
    for (const int item : {coarse, fine, midiChannel, clockMode})
        EXPECT_EQ (p.control (item).valueText(), "") << item;

    // A dump's bytes show at the next paint; one outside the range as its number.
    setBlockByte (*p.link, altTunings, 16);
    // Two different ways to end up with a bare number: 3 is within OUT SELECT's range but has no
    // name, while 9 lies above CLOCK MODE's maximum of 3.
    setBlockByte (*p.link, outSelect, 3);
    setBlockByte (*p.link, clockMode, 9);
    // No control was told of the change: the text is taken from the block when it is asked for.
    EXPECT_EQ (p.control (altTunings).valueText(), "Arabian C");
    EXPECT_EQ (p.control (outSelect).valueText(), "3");
    EXPECT_EQ (p.control (clockMode).valueText(), "9");

    // COARSE at 12 and FINE at 50 show the middle frame of the knob strip.
    setBlockByte (*p.link, coarse, 12);
    // Both are half of their range, 12 of 24 and 50 of 100, so one expected picture serves both
    // knobs.
    setBlockByte (*p.link, fine, 50);
    juce::SharedResourcePointer<StsResor> skin;
    for (const int item : {coarse, fine})
    {
        auto& c = p.control (item);
        const auto painted = paintComponent (c);
        juce::Image expected (juce::Image::ARGB, c.getWidth(), c.getHeight(), true);
        {
            // The inner scope ends the drawing before any pixel of the image is read.
            juce::Graphics g (expected);
            skin->drawSmallKnob (g, 12, 32, 1.0f);
        }
        // Every third pixel of a window inside the knob picture is compared, which is enough to
        // tell frames apart; the rest of the control is not checked.
        for (int y = 4; y < 50; y += 3)
            for (int x = 14; x < 62; x += 3)
                ASSERT_EQ (pixelAt (painted, x, y), pixelAt (expected, x, y)) << item << " at " << x << ", " << y;
    }
}

TEST (GlobalsPanel, KnobDragsStepByWholeStepsUpAndAtOnceDown)
{
    struct Case
    {
        int item, start;
        float dx, dy;
        int expected;
    };
    // COARSE takes one step per 6 px, rounded downwards: 5 px right is 0 steps and 6 px is 1, but
    // 1 px left is already -1 and 7 px left is -2. Right and up both raise the value. FINE moves
    // faster, 2 px for one step and 3 px for two. Results stop at 0 and at the item's maximum, so
    // 98 dragged 60 px right ends at 100.
    const Case cases[] = {
        {coarse, 12, 5, 0, 12},  {coarse, 12, 6, 0, 13},  {coarse, 12, -1, 0, 11}, {coarse, 12, -6, 0, 11},
        {coarse, 12, -7, 0, 10}, {coarse, 12, 0, -6, 13}, {coarse, 12, 0, 1, 11},  {coarse, 24, 30, 0, 24},
        {coarse, 0, -30, 0, 0},  {fine, 50, 1, 0, 50},    {fine, 50, 2, 0, 51},    {fine, 50, -1, 0, 49},
        {fine, 50, 0, -3, 52},   {fine, 98, 60, 0, 100},
    };
    Panel p;
    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.item) + " from " + juce::String (c.start) + " by " + juce::String (c.dx) + ", " +
                      juce::String (c.dy));
        // The panel is shared by all cases, so each one puts its own start value in place before
        // the press.
        setBlockByte (*p.link, c.item, c.start);
        auto& knob = p.control (c.item);
        constexpr float x = 30, y = 30;
        mouseDown (knob, x, y);
        mouseDrag (knob, x, y, x + c.dx, y + c.dy);
        mouseUp (knob, x, y, x + c.dx, y + c.dy);
        EXPECT_EQ (blockByte (*p.link, c.item), c.expected);
        // Read in every case, also when nothing is expected, or leftovers would count against the
        // next one.
        const auto sent = p.heard();
        if (c.expected == c.start)
            EXPECT_TRUE (sent.empty());
        else
            EXPECT_EQ (sent, nrpnMessages (globalItemNrpn (c.item), c.expected));
    }
}

TEST (GlobalsPanel, EachDragEventThatChangesTheValueSendsOnceAndTheLimitStopsSending)
{
    Panel p;
    setBlockByte (*p.link, coarse, 22);
    auto& knob = p.control (coarse);
    mouseDown (knob, 30, 30);
    // Each distance is measured from the press, not from the previous event. From 22, 6 px gives
    // 23, 8 px still 23, 12 px gives 24, and 18 and 30 px are held at 24. Five events therefore
    // send two values.
    for (const float dx : {6.0f, 8.0f, 12.0f, 18.0f, 30.0f})
        mouseDrag (knob, 30, 30, 30 + dx, 30);
    mouseUp (knob, 30, 30, 60, 30);
    auto expected = nrpnMessages (1025, 23);
    const auto top = nrpnMessages (1025, 24);
    expected.insert (expected.end(), top.begin(), top.end());
    EXPECT_EQ (p.heard(), expected);

    // A right press ends the drag: the pointer moves on without effect.
    mouseDown (knob, 30, 30);
    mouseDown (knob, 30, 30, juce::ModifierKeys::rightButtonModifier);
    // Were the drag still active, 30 px down would be five steps and leave 19.
    mouseDrag (knob, 30, 30, 30, 60);
    EXPECT_EQ (blockByte (*p.link, coarse), 24);
    EXPECT_TRUE (p.heard().empty());
}

TEST (GlobalsPanel, TheWheelStepsEveryKindAndSendsNothingAtALimit)
{
    struct Case
    {
        int item, start;
        float delta;
        int expected;
    };
    // The sign of the delta decides the direction, and 1.0 is one step. A switch follows the
    // direction too instead of toggling: wheeling up at 1 leaves it at 1. A delta of 0 changes
    // nothing.
    const Case cases[] = {
        {coarse, 24, 1.0f, 24},          {coarse, 0, -1.0f, 0},          {coarse, 5, 1.0f, 6},
        {midiChannel, 16, 1.0f, 16},     {midiChannel, 3, -1.0f, 2},     {controllerEnable, 0, 1.0f, 1},
        {controllerEnable, 1, -1.0f, 0}, {controllerEnable, 1, 1.0f, 1}, {altTunings, 0, -1.0f, 0},
        {clockMode, 2, 0.0f, 2},
    };
    Panel p;
    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.item) + " from " + juce::String (c.start) + " by " + juce::String (c.delta));
        // This writes the block alone and does not move the link's channel, which is why the
        // channel is read separately below.
        setBlockByte (*p.link, c.item, c.start);
        // Sent on the channel the synthesizer listened on until now; a new
        // MIDI CHANNEL moves the plug-in's channel after it.
        const int channel = p.link->synthChannel().load();
        wheel (p.control (c.item), 5, 5, c.delta);
        EXPECT_EQ (blockByte (*p.link, c.item), c.expected);
        const auto sent = p.heard();
        if (c.expected == c.start)
            EXPECT_TRUE (sent.empty());
        else
            EXPECT_EQ (sent, nrpnMessages (globalItemNrpn (c.item), c.expected, channel));
        if (c.item == midiChannel && c.expected != c.start)
        {
            // Value 0 means all channels, which is no channel to send on, so 1 is the lowest the
            // link can take. The table's one change, 3 to 2, expects 2.
            EXPECT_EQ (p.link->synthChannel().load(), juce::jmax (1, c.expected));
        }
    }
}

TEST (GlobalsPanel, ASwitchTogglesOnlyLeftOfItsCaptionMark)
{
    Panel p;
    auto& enable = p.control (controllerEnable);
    // x = 25 is the first pixel outside the strip, and x = 24 below is the last one inside.
    mouseDown (enable, 25, 5);
    mouseUp (enable, 25, 5, 25, 5);
    EXPECT_EQ (blockByte (*p.link, controllerEnable), 0);
    EXPECT_TRUE (p.heard().empty());

    // No dump has set this byte, so the first click starts from the block's initial 0 and gives 1.
    for (const int expected : {1, 0, 1})
    {
        click (enable, 24, 5);
        EXPECT_EQ (blockByte (*p.link, controllerEnable), expected);
        EXPECT_EQ (p.heard(), nrpnMessages (1031, expected));
    }

    // Each switch draws its state: a lamp in its toggling strip, lit while
    // on, and nothing else.
    for (const int item : {controllerEnable, 10})
    {
        SCOPED_TRACE (item);
        auto& c = p.control (item);
        for (const int on : {0, 1})
        {
            setBlockByte (*p.link, item, on);
            const auto image = paintComponent (c);
            const auto centre = pixelAt (image, 12, c.getHeight() / 2);
            EXPECT_EQ (centre, on != 0 ? 0xffff0000u : 0xff432d24u);
            // The rest of the control must stay fully transparent, so a caption painted by the
            // control itself would fail here.
            EXPECT_FALSE (areaHasPixelOtherThan (image, image.getBounds().withTrimmedLeft (GlbCont::switchHitWidth),
                                                 juce::Colours::transparentBlack));
        }
    }
}

TEST (GlobalsPanel, TheValueMenuOpensFromTheTopStripAndAppliesOnlyAChoice)
{
    Panel p;
    auto& channel = p.control (midiChannel);
    setBlockByte (*p.link, midiChannel, 4);

    {
        // A press or a release below the top 18 px opens nothing.
        MenuRunner::ScopedScript script (MenuRunner::answer (0));
        // The strip covers y 0 to 17, so 18 is the first row that misses. The pairs after it check
        // that press and release must both lie inside, whichever of them strays.
        click (channel, 50, 18);
        mouseDown (channel, 50, 5);
        mouseUp (channel, 50, 5, 50, 20);
        mouseDown (channel, 50, 20);
        mouseUp (channel, 50, 20, 50, 5);
        EXPECT_EQ (script.menusShown(), 0);
    }
    {
        MenuRunner::ScopedScript script (MenuRunner::answer (0)); // dismissed
        click (channel, 50, 5);
        ASSERT_EQ (script.menusShown(), 1);
        const auto& items = script.lastItems();
        // One entry for each value from 0 to the maximum of 16.
        ASSERT_EQ (items.size(), 17u);
        EXPECT_EQ (items[0].text, "All Channels");
        // Ids are the value plus one, because a popup menu returns 0 when it is dismissed. Channel
        // 16 therefore has id 17.
        EXPECT_EQ (items[0].id, 1);
        EXPECT_EQ (items[16].text, "Channel 16");
        EXPECT_EQ (items[16].id, 17);
        EXPECT_EQ (blockByte (*p.link, midiChannel), 4);
        EXPECT_TRUE (p.heard().empty());
    }
    {
        // The value shown already goes out again.
        MenuRunner::ScopedScript script (MenuRunner::choose ("Channel 4"));
        click (channel, 50, 5);
        EXPECT_EQ (p.heard(), nrpnMessages (1026, 4));
    }
    {
        MenuRunner::ScopedScript script (MenuRunner::choose ("All Channels"));
        click (channel, 50, 5);
        EXPECT_EQ (blockByte (*p.link, midiChannel), 0);
        EXPECT_EQ (p.heard(), nrpnMessages (1026, 0));
    }
}

TEST (GlobalsPanel, APanelClosedWhileItsMenuIsOpenIsNotTouched)
{
    Panel p;
    // A second panel on the same link, held by pointer so that the menu script can destroy it. The
    // link belongs to the outer panel and outlives it.
    auto globals = std::make_unique<Global_Container> (p.link.get());
    auto* box = globals->control (clockMode);
    // The script runs in place of the menu and returns id 3, which would be value 2 if the choice
    // were still applied.
    MenuRunner::ScopedScript script (
        [&] (const juce::PopupMenu&, const juce::PopupMenu::Options&)
        {
            globals.reset(); // the editor closed meanwhile
            return 3;
        });
    mouseDown (*box, 50, 5);
    // The control is deleted during this call, so the pointer must not be used after it.
    box->mouseUp (mouseEvent (*box, {50, 5}, juce::ModifierKeys::leftButtonModifier));
    EXPECT_EQ (script.menusShown(), 1);
    // Still 0 and not 2: the choice was dropped together with the panel.
    EXPECT_EQ (blockByte (*p.link, clockMode), 0);
    EXPECT_TRUE (p.heard().empty());
}

TEST (GlobalsPanel, OnlyALeftPressOnTheCloseGlyphAsksToClose)
{
    Panel p;
    // The origin is away from 0, 0, while the clicks below use the panel's own coordinates.
    p.globals.setBounds (20, 285, 740, 400);
    CloseLog first, second;
    p.globals.addListener (&first);
    p.globals.addListener (&second);
    // Added twice on purpose: the comparison in the loop demands that it still hears each click
    // once, and a single removal further down must silence it.
    p.globals.addListener (&second);
    const int w = p.globals.getWidth();
    struct Case
    {
        int x, y;
        bool closes;
    };
    // The hit area is 16 by 16 px with both ends included: x from w - 26 to w - 11, y from 9 to
    // 24. Each edge is tried on its last inside and first outside pixel.
    const Case cases[] = {{w - 27, 10, false}, {w - 10, 10, false}, {w - 26, 10, true}, {w - 11, 10, true},
                          {w - 20, 9, true},   {w - 20, 24, true},  {w - 20, 8, false}, {w - 20, 25, false}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.x) + ", " + juce::String (c.y));
        first.events.clear();
        second.events.clear();
        click (p.globals, (float)c.x, (float)c.y);
        EXPECT_EQ (first.events, (c.closes ? Codes{{2222, 0}} : Codes{}));
        EXPECT_EQ (second.events, first.events);
    }
    first.events.clear();
    rightClick (p.globals, (float)w - 20, 15);
    p.globals.removeListener (&second);
    click (p.globals, (float)w - 20, 15);
    // One check for two clicks: had the right click asked to close as well, there would be two
    // events here.
    EXPECT_EQ (first.events, (Codes{{2222, 0}}));
    EXPECT_EQ (second.events, Codes{});
}

TEST (GlobalsPanel, EditsSetTheSimulatorsBytesAndTheNextProgramEditLandsOnItsOwnParameter)
{
    SimulatorLink s;
    s.sim.setGlobal (midiChannel, 0); // it listens on every channel
    Global_Container globals (s.link.get());
    constexpr int osc1Level = 23; // a program parameter, NRPN 36
    // Raised before each use, so every round waits for a level the edit buffer did not hold before
    // and cannot pass on the previous round's value.
    int level = 10;
    for (int item = 0; item < numGlobalItems; ++item)
    {
        SCOPED_TRACE (item);
        // The synthesizer's channel stays one the link sends on.
        const int value = item == midiChannel ? 1 : juce::jmax (1, globalItemMax (item) - 1);
        auto& c = *globals.control (item);
        c.value = value;
        // The edit is applied directly, without mouse events, so every kind of control goes
        // through the same steps.
        c.applyValue (1);
        ASSERT_TRUE (pumpUntil ([&] { return s.sim.getGlobals()[(size_t)item] == value; }, linkTimeoutMs));

        s.link->sendParameterChange (osc1Level, ++level);
        ASSERT_TRUE (pumpUntil ([&] { return s.sim.getEditBuffer()[osc1Level] == level; }, linkTimeoutMs));
        // An NRPN value goes to the parameter number selected last. If the program edit did not
        // select its own number first, its level would land in this global.
        EXPECT_EQ (s.sim.getGlobals()[(size_t)item], value); // not overwritten by the program edit
    }
}

TEST (GlobalsPanel, DumpsArriveWhileThePanelEditsAndPaints)
{
    SimulatorLink s;
    s.sim.setGlobal (midiChannel, 0);
    Global_Container globals (s.link.get());
    globals.setBounds (0, 0, 740, 400);

    std::atomic<bool> stop{false};
    // Between here and the join nothing may leave the test early, so no ASSERT belongs there:
    // destroying a thread that was not joined ends the process.
    std::thread synthesizer (
        [&]
        {
            // The count bounds the thread's work even if the stop flag is slow to come.
            for (int i = 0; !stop.load() && i < 2000; ++i)
            {
                s.sim.sendGlobalsDump();
                s.sim.waitForRoom (8);
            }
        });
    for (int round = 0; round < 40; ++round)
    {
        // The pattern repeats every four rounds: COARSE up, ALT TUNINGS up, COARSE down, ALT
        // TUNINGS down. The switch is clicked in each round besides.
        wheel (*globals.control (round % 2 == 0 ? coarse : altTunings), 5, 5, round % 4 < 2 ? 1.0f : -1.0f);
        click (*globals.control (controllerEnable), 5, 5);
        paintComponent (globals);
        dispatchPendingMessages();
    }
    stop = true;
    // The thread must have finished before the waits below, or more dumps could still be on their
    // way.
    synthesizer.join();
    ASSERT_TRUE (s.sim.waitUntilSent (linkTimeoutMs));

    // Every edit reached the synthesizer (the link's marker behind them has),
    // and its next dump brings the panel the very bytes it holds.
    std::vector<int> numbersHeard;
    // An NRPN number comes in two messages, controller 99 with the high seven bits and 98 with the
    // low ones, so the high part is kept until the low part completes it: 8 and 1 make 8 * 128 + 1
    // = 1025.
    int numberHigh = 0;
    for (const auto& m : s.heard())
    {
        if (m.size() == 3 && m[1] == 99)
            numberHigh = m[2];
        else if (m.size() == 3 && m[1] == 98)
            numbersHeard.push_back (numberHigh * 128 + m[2]);
    }
    // Only presence is asked for, not a count: how many edits change a value depends on what the
    // dumps wrote in between.
    for (const int item : {coarse, altTunings, controllerEnable})
        EXPECT_NE (std::find (numbersHeard.begin(), numbersHeard.end(), globalItemNrpn (item)), numbersHeard.end())
            << "no edit of item " << item << " arrived";
    s.sim.sendGlobalsDump();
    // The dump has to be taken in before the block is compared, or the block could still show an
    // older state.
    s.fence();
    const auto held = s.sim.getGlobals();
    for (int item = 0; item < numGlobalItems; ++item)
    {
        EXPECT_EQ (blockByte (*s.link, item), held[(size_t)item]) << item;
        // The byte is read as signed, so 0xfd would be named as -3 rather than 253.
        EXPECT_EQ (globals.control (item)->valueText(),
                   globalValueName (globalItemKey (item), (juce::int8)held[(size_t)item]))
            << item;
    }
}
} // namespace globals_panel_tests
