// The instrument's latency panel: the rate names, the slider's
// drag, buttons and painting, the panel's own offset list, and an offset
// set on it delaying the link's parameter sends on the port layer's clock.
#include "SetupTestSupport.h"
#include "controls/SkinLookAndFeel.h"
#include "core/MidiTestSupport.h"
#include "core/VorlixAudioProcessor.h"
#include "setup/MIDI_Sync.h"
#include "setup/MidiSetupActions.h"
#include "setup/RateSlider.h"

namespace latency_panel_tests
{
namespace
{
using namespace vorlix::test;

struct ChangeCounter : juce::ChangeListener
{
    explicit ChangeCounter (juce::ChangeBroadcaster& b) : broadcaster (b) { broadcaster.addChangeListener (this); }
    ~ChangeCounter() override { broadcaster.removeChangeListener (this); }
    void changeListenerCallback (juce::ChangeBroadcaster*) override { ++count; }
    juce::ChangeBroadcaster& broadcaster;
    int count = 0;
};

// The editor's part: every change of the panel goes to the link.
struct TimingForwarder : juce::ChangeListener
{
    TimingForwarder (MIDI_Sync& p, MidiCntrState& l) : panel (p), link (l) { panel.addChangeListener (this); }
    ~TimingForwarder() override { panel.removeChangeListener (this); }
    void changeListenerCallback (juce::ChangeBroadcaster*) override
    {
        MidiSetupActions::applyTimingChange (link, panel);
    }
    MIDI_Sync& panel;
    MidiCntrState& link;
};

void drag (RateSlider& slider, float x)
{
    mouseDown (slider, 100, 9);
    mouseDrag (slider, 100, 9, x, 9);
    mouseUp (slider, 100, 9, x, 9);
}
} // namespace

TEST (LatencyNames, Rates)
{
    const std::pair<int, const char*> rates[] = {{0, "44100 Hz"},  {1, "48000 Hz"},  {2, "88200 Hz"}, {3, "96000 Hz"},
                                                 {4, "176400 Hz"}, {5, "192000 Hz"}, {6, ""},         {-1, ""}};
    for (const auto& [code, text] : rates)
        EXPECT_EQ (sampleRateName (code), text) << code;
}

TEST (RateSlider, DragsMapTheTrackOntoZeroToAThousandAndClamp)
{
    const std::pair<float, int> cases[] = {{18, 0},    {19, 6},  {182, 1000}, {59, 250},
                                           {100, 500}, {-40, 0}, {400, 1000}, {181, 993}};
    RateSlider slider;
    slider.setBounds (0, 0, 200, 18);
    ChangeCounter changes (slider);
    for (const auto& [x, expected] : cases)
    {
        SCOPED_TRACE (x);
        changes.count = 0;
        drag (slider, x);
        EXPECT_EQ (slider.getValue(), (float)expected);
        dispatchPendingMessages();
        EXPECT_EQ (changes.count, 1);
    }

    // A press on the track alone, a double click and the wheel change nothing.
    slider.setValue (321, false);
    changes.count = 0;
    click (slider, 120, 9);
    doubleClick (slider, 120, 9);
    wheel (slider, 120, 9, 1.0f);
    dispatchPendingMessages();
    EXPECT_EQ (slider.getValue(), 321.0f);
    EXPECT_EQ (changes.count, 0);
}

TEST (RateSlider, AHeldButtonStepsEveryTenthOfASecondAndNotifiesAtItsEnd)
{
    struct Case
    {
        float x, start;
        const char* what;
    };
    for (const auto& c : {Case{5, 0, "minus at 0"}, Case{195, 1000, "plus at 1000"}, Case{195, 500, "plus"}})
    {
        SCOPED_TRACE (c.what);
        RateSlider slider;
        slider.setBounds (0, 0, 200, 18);
        slider.setValue (c.start, false);
        ChangeCounter changes (slider);
        mouseDown (slider, c.x, 9);
        EXPECT_EQ (slider.getValue(), c.start); // the first step comes with the first tick
        ASSERT_TRUE (slider.isTimerRunning());
        EXPECT_EQ (slider.getTimerInterval(), 100);

        // Its ticks by hand: the message loop does not run meanwhile, so no
        // tick of the clock comes between. One step of 1 ms and one change
        // message per tick, also at an end.
        constexpr int ticks = 4;
        for (int tick = 1; tick <= ticks; ++tick)
        {
            slider.timerCallback();
            slider.dispatchPendingMessages();
            EXPECT_EQ (changes.count, tick);
        }
        EXPECT_EQ (slider.getValue(), c.start == 500 ? 500.0f + (float)ticks : c.start);

        // Released: no more steps, and no message of its own.
        mouseUp (slider, c.x, 9, c.x, 9);
        EXPECT_FALSE (slider.isTimerRunning());
        dispatchPendingMessages();
        EXPECT_EQ (changes.count, ticks);
        EXPECT_EQ (slider.getValue(), c.start == 500 ? 500.0f + (float)ticks : c.start);
    }
}

TEST (RateSlider, TheTrackShowsTheValueAndBlackBeyondIt)
{
    juce::SharedResourcePointer<SkinLookAndFeel> look;
    RateSlider slider;
    slider.setBounds (0, 0, 200, 18);
    const juce::uint32 black = 0xff000000;
    struct Case
    {
        int value;
        int litUpTo; // track pixels left of this x show the bar
    };
    for (const auto& c : {Case{0, 18}, Case{250, 18 + 41}, Case{1000, 182}})
    {
        SCOPED_TRACE (c.value);
        slider.setValue ((float)c.value, false);
        const auto image = paintComponent (slider);
        // Row 2 of the track lies above the value text.
        for (int x = 19; x < 181; ++x)
        {
            const bool lit = x < c.litUpTo;
            if (lit)
                ASSERT_NE (pixelAt (image, x, 2), black) << x;
            else
                ASSERT_EQ (pixelAt (image, x, 2), black) << x;
        }
        // The value text in the middle.
        EXPECT_TRUE (areaHasPixelOtherThan (image, {60, 4, 80, 10}, juce::Colour (black))) << "text";
    }

    // A held button shows pressed; the other keeps its look.
    slider.setValue (500, false);
    const auto normal = paintComponent (slider);
    mouseDown (slider, 5, 9);
    const auto minusHeld = paintComponent (slider);
    mouseUp (slider, 5, 9, 5, 9);
    bool leftDiffers = false, rightDiffers = false;
    for (int y = 0; y < 18; ++y)
        for (int x = 0; x < 18; ++x)
        {
            leftDiffers = leftDiffers || pixelAt (normal, x, y) != pixelAt (minusHeld, x, y);
            rightDiffers = rightDiffers || pixelAt (normal, 182 + x, y) != pixelAt (minusHeld, 182 + x, y);
        }
    EXPECT_TRUE (leftDiffers);
    EXPECT_FALSE (rightDiffers);
}

TEST (LatencyPanel, ShowsTheCodesRateAndOffsetAndEditsOnlyThatEntry)
{
    MIDI_Sync panel;
    ChangeCounter changes (panel);
    panel.setTimingValues (1, {5, 77, 9, 9, 9, 9, 9});
    EXPECT_EQ (panel.rateLabel.text, "48000 Hz");
    EXPECT_EQ (panel.slider.getValue(), 77.0f);
    dispatchPendingMessages();
    EXPECT_EQ (changes.count, 0); // filling is no change

    drag (panel.slider, 59);
    dispatchPendingMessages(); // the slider's message, then the panel's
    dispatchPendingMessages();
    EXPECT_EQ (panel.getOffsets(), juce::Array<int> ({5, 250, 9, 9, 9, 9, 9}));
    EXPECT_EQ (changes.count, 1);

    // A list without an entry at the code shows 0, and a change first grows
    // it with zeros: appended, the offset would be filed under another rate.
    panel.setTimingValues (3, {10});
    EXPECT_EQ (panel.slider.getValue(), 0.0f);
    drag (panel.slider, 182);
    dispatchPendingMessages();
    dispatchPendingMessages();
    EXPECT_EQ (panel.getOffsets(), juce::Array<int> ({10, 0, 0, 1000}));

    EXPECT_TRUE (panel.slider.isVisible());
    EXPECT_TRUE (panel.delayCaption.isVisible());
}

TEST (LatencyPanel, AHostAt22050HzShowsAndEditsTheFirstRate)
{
    VirtualMidiBus bus;
    VorlixAudioProcessor processor (PluginKind::instrument, bus.createBackend());
    auto& link = processor.synthLink;
    link.timing().setTimingOffsets ({11, 22, 33, 44, 55, 66, 77});
    processor.prepareToPlay (22050.0, 256);

    MIDI_Setup panel (&link);
    MidiSetupActions::fillPanel (panel, link);
    ASSERT_NE (panel.latencyPanel, nullptr);
    auto& latency = *panel.latencyPanel;
    EXPECT_EQ (latency.rateLabel.text, "44100 Hz");
    EXPECT_EQ (latency.slider.getValue(), 11.0f);

    TimingForwarder forwarder (latency, link);
    drag (latency.slider, 100);
    dispatchPendingMessages();
    dispatchPendingMessages();
    EXPECT_EQ (link.timing().getTimingOffsets(), juce::Array<int> ({500, 22, 33, 44, 55, 66, 77}));
    EXPECT_EQ (link.timing().currentTimingOffset(), 500);
}

TEST (LatencyPanel, TwoHundredFiftyMsAt48kHzDelaysTheNextParameterEdit)
{
    ManualClock clock;
    SimulatorLink s ({}, PluginKind::instrument, &clock);
    s.link->timing().setSampleRateCode (1);
    s.link->setSampleRate (48000.0);

    MIDI_Setup panel (s.link.get());
    MidiSetupActions::fillPanel (panel, *s.link);
    auto& latency = *panel.latencyPanel;
    TimingForwarder forwarder (latency, *s.link);
    drag (latency.slider, 59); // 41 track pixels: 250 ms
    dispatchPendingMessages();
    dispatchPendingMessages();

    const auto block = s.link->lockStore()->settings.getBlock();
    const auto* bytes = static_cast<const juce::uint8*> (block.getData());
    EXPECT_EQ (Bytes (bytes + 68, bytes + 72), (Bytes{0x00, 0x00, 0x01, 0x4d}));
    EXPECT_EQ (Bytes (bytes + 176, bytes + 180), (Bytes{0x00, 0x00, 0x00, 250}));
    EXPECT_EQ (s.link->timing().currentTimingOffset(), 250);

    constexpr int osc1Level = 23; // NRPN 36
    s.link->sendParameterChange (osc1Level, 5);
    EXPECT_TRUE (s.heard().empty());
    clock.advance (249.0);
    EXPECT_TRUE (s.heard().empty());
    clock.advance (1.0);
    EXPECT_EQ (s.heard(), (std::vector<Bytes>{{0xb0, 99, 0}, {0xb0, 98, 36}, {0xb0, 6, 0}, {0xb0, 38, 5}}));
}
} // namespace latency_panel_tests
