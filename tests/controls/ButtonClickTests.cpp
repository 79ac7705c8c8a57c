// Press and release of the small controls that report clicks: which
// positions count, what each reports, and a control deleted by its own
// listener in the middle of a click.
#include "controls/Check_But.h"
#include "controls/StBut.h"
#include "controls/StsBut.h"
#include "controls/StsLabel.h"
#include "controls/WinMovCan.h"
#include "support/UiTestSupport.h"

#include <functional>
#include <gtest/gtest.h>
#include <memory>

namespace button_click_tests
{
namespace
{
using namespace vorlix::test;

enum class Kind
{
    stsBut,
    stBut,
    stsLabel,
    checkBut
};

// A point given relative to the control's size: x = fx * width + dx.
struct Where
{
    float fx, dx, fy, dy;
};

constexpr Where centre{0.5f, 0, 0.5f, 0};
constexpr Where topLeft{0, 0, 0, 0};
constexpr Where rightEdge{1, 0, 0.5f, 0};
constexpr Where bottomEdge{0.5f, 0, 1, 0};
constexpr Where bottomRight{1, 0, 1, 0};
constexpr Where leftEdge{0, 0, 0.5f, 0};
constexpr Where topEdge{0.5f, 0, 0, 0};
constexpr Where justInside{0, 1, 0, 1};
constexpr Where pastRight{1, 1, 0.5f, 0};
constexpr Where pastLeft{0, -1, 0.5f, 0};
constexpr Where aboveTop{0.5f, 0, 0, -1};
constexpr Where farAway{3, 40, 3, 40};

struct ClickCase
{
    const char* name;
    Kind kind;
    Where press, release;
    const char* events; // what the owner hears, in order
};

// Records every report of a control as words: "click" (stsbutClicked),
// "1215"/"1216" (stButEvent), "change" (a change message, with the check
// box's state after it).
struct Recorder : stsbutListener, StButListener, juce::ChangeListener
{
    juce::StringArray heard;
    Check_But* checkBox = nullptr;

    void stsbutClicked (StsBut*, int) override { heard.add ("click"); }
    void stButEvent (int code, int) override { heard.add (juce::String (code)); }
    void changeListenerCallback (juce::ChangeBroadcaster*) override
    {
        heard.add ("change");
        if (checkBox != nullptr)
            heard.add (checkBox->isOn ? "on" : "off");
    }
};

std::unique_ptr<juce::Component> makeControl (Kind kind, Recorder& recorder)
{
    switch (kind)
    {
    case Kind::stsBut:
    {
        auto b = std::make_unique<StsBut> ("OK", 7);
        b->setButtonBounds (0, 0, 60, 18, true);
        b->addListener (&recorder);
        return b;
    }
    case Kind::stBut:
    {
        auto b = std::make_unique<StBut> ("<<<", 3, StBut::imageStyle);
        b->setButtonBounds (0, 0, 40, 18);
        b->addListener (&recorder);
        b->addChangeListener (&recorder);
        return b;
    }
    case Kind::stsLabel:
    {
        auto l = std::make_unique<StsLabel>();
        l->setup ("Channel: 1", "Arial", 12.0f);
        l->setBounds (0, 0, 120, 18);
        l->addChangeListener (&recorder);
        return l;
    }
    case Kind::checkBut:
    {
        auto c = std::make_unique<Check_But>();
        c->setup ("Clock ON/OFF", 10, 200, 14.0f);
        c->addChangeListener (&recorder);
        recorder.checkBox = c.get();
        return c;
    }
    }
    return {};
}

juce::Point<float> at (const juce::Component& c, Where w)
{
    return {w.fx * (float)c.getWidth() + w.dx, w.fy * (float)c.getHeight() + w.dy};
}

class ClickTable : public ::testing::TestWithParam<ClickCase>
{
};

TEST_P (ClickTable, ReportsWhatTheReleasePositionSays)
{
    const auto& param = GetParam();
    Recorder recorder;
    auto control = makeControl (param.kind, recorder);
    const auto down = at (*control, param.press), up = at (*control, param.release);
    mouseDown (*control, down.x, down.y);
    mouseDrag (*control, down.x, down.y, up.x, up.y);
    mouseUp (*control, down.x, down.y, up.x, up.y);
    dispatchPendingMessages();
    EXPECT_EQ (recorder.heard.joinIntoString (" "), juce::String (param.events)) << param.name;
}

INSTANTIATE_TEST_SUITE_P (SmallControls, ClickTable,
                          ::testing::Values (
                              // Text button: a release inside, edges included, is a click.
                              ClickCase{"StsButCentre", Kind::stsBut, centre, centre, "click"},
                              ClickCase{"StsButRightEdge", Kind::stsBut, centre, rightEdge, "click"},
                              ClickCase{"StsButBottomEdge", Kind::stsBut, centre, bottomEdge, "click"},
                              ClickCase{"StsButBottomRight", Kind::stsBut, centre, bottomRight, "click"},
                              ClickCase{"StsButTopLeft", Kind::stsBut, topLeft, topLeft, "click"},
                              ClickCase{"StsButPastRight", Kind::stsBut, centre, pastRight, ""},
                              ClickCase{"StsButAboveTop", Kind::stsBut, centre, aboveTop, ""},
                              // Push button: every press is 1215; a release inside adds 1216 and
                              // a change message.
                              ClickCase{"StButCentre", Kind::stBut, centre, centre, "1215 1216 change"},
                              ClickCase{"StButBottomRight", Kind::stBut, centre, bottomRight, "1215 1216 change"},
                              ClickCase{"StButLeftEdge", Kind::stBut, centre, leftEdge, "1215 1216 change"},
                              ClickCase{"StButPastRight", Kind::stBut, centre, pastRight, "1215"},
                              ClickCase{"StButPastLeft", Kind::stBut, centre, pastLeft, "1215"},
                              // Status label: the press alone counts, strictly inside.
                              ClickCase{"StsLabelCentre", Kind::stsLabel, centre, centre, "change"},
                              ClickCase{"StsLabelJustInside", Kind::stsLabel, justInside, justInside, "change"},
                              ClickCase{"StsLabelLeftEdge", Kind::stsLabel, leftEdge, leftEdge, ""},
                              ClickCase{"StsLabelTopEdge", Kind::stsLabel, topEdge, topEdge, ""},
                              ClickCase{"StsLabelRightEdge", Kind::stsLabel, rightEdge, rightEdge, ""},
                              ClickCase{"StsLabelBottomEdge", Kind::stsLabel, bottomEdge, bottomEdge, ""},
                              ClickCase{"StsLabelReleaseOutside", Kind::stsLabel, centre, farAway, "change"},
                              // Check box: toggles on the press, wherever the release is.
                              ClickCase{"CheckButCentre", Kind::checkBut, centre, centre, "change on"},
                              ClickCase{"CheckButReleaseOutside", Kind::checkBut, centre, farAway, "change on"},
                              ClickCase{"CheckButTopLeft", Kind::checkBut, topLeft, pastLeft, "change on"}),
                          [] (const ::testing::TestParamInfo<ClickCase>& info)
                          { return std::string (info.param.name); });

TEST (SmallControls, ButtonsCallTheLastListenerFirstAndEachOnce)
{
    juce::StringArray order;
    struct Named : stsbutListener, StButListener, winToolListener
    {
        Named (const char* n, juce::StringArray& o) : name (n), log (o) {}
        void stsbutClicked (StsBut*, int) override { log.add (name); }
        void stButEvent (int code, int) override
        {
            if (code == StBut::clickedEvent)
                log.add (name);
        }
        void winToolClicked (WinMovCan*, int) override { log.add (name); }
        juce::String name;
        juce::StringArray& log;
    } a ("A", order), b ("B", order);

    StsBut sts ("OK", 1);
    sts.setButtonBounds (0, 0, 60, 18, true);
    StBut st ("1", 2, StBut::flatStyle);
    st.setButtonBounds (0, 0, 20, 18);
    WinMovCan strip;
    for (auto* l : {&a, &b, &a})
    {
        sts.addListener (l);
        st.addListener (l);
        strip.addListener (l);
    }
    click (sts, 5, 5);
    click (st, 5, 5);
    click (strip, 5, 5);
    EXPECT_EQ (order.joinIntoString (""), "BABABA");
}

TEST (SmallControls, CheckBoxStateIsWhatTheOwnerReadsAtDelivery)
{
    Recorder recorder;
    Check_But box;
    box.setup ("Play Notes Using Computer Keys", 0, 200, 14.0f);
    box.addChangeListener (&recorder);
    recorder.checkBox = &box;

    // Two clicks before delivery: one callback, back where it started.
    click (box, 5, 5);
    click (box, 5, 5);
    dispatchPendingMessages();
    EXPECT_EQ (recorder.heard.joinIntoString (" "), "change off");

    // Set directly by the owner: no message.
    recorder.heard.clear();
    box.isOn = true;
    dispatchPendingMessages();
    EXPECT_TRUE (recorder.heard.isEmpty());
    EXPECT_FALSE (box.pressed);
}

// A control deleted by its listener from the click, as CANCEL closes the
// panel it sits on. The test owns it through a plain pointer so that only
// the listener frees it; AddressSanitizer reports any touch afterwards.
struct Deleter : stsbutListener, StButListener, winToolListener
{
    std::function<void()> deleteControl;
    int deleteOnCode = 0; // for StBut: the event that deletes
    int calls = 0;

    void stsbutClicked (StsBut*, int) override { hit(); }
    void stButEvent (int code, int) override
    {
        if (code == deleteOnCode)
            hit();
    }
    void winToolClicked (WinMovCan*, int) override { hit(); }
    void hit()
    {
        ++calls;
        if (deleteControl)
        {
            auto d = std::move (deleteControl);
            d();
        }
    }
};

// Registered first, so called after the deleter: must not be reached.
struct Bystander : stsbutListener, StButListener, winToolListener
{
    int calls = 0;
    void stsbutClicked (StsBut*, int) override { ++calls; }
    void stButEvent (int, int) override { ++calls; }
    void winToolClicked (WinMovCan*, int) override { ++calls; }
};

TEST (SmallControls, AControlDeletedByItsListenerDuringAClickIsNotTouchedAgain)
{
    struct Case
    {
        const char* name;
        std::function<juce::Component*(Deleter&, Bystander&)> make;
    };
    const Case cases[] = {
        {"StsBut",
         [] (Deleter& d, Bystander& b) -> juce::Component*
         {
             auto* c = new StsBut ("CANCEL", 999);
             c->setButtonBounds (0, 0, 60, 24, true);
             c->addListener (&b);
             c->addListener (&d);
             return c;
         }},
        {"StButOnPress",
         [] (Deleter& d, Bystander& b) -> juce::Component*
         {
             auto* c = new StBut (">>>", 1, StBut::imageStyle);
             c->setButtonBounds (0, 0, 40, 18);
             d.deleteOnCode = StBut::pressedEvent;
             c->addListener (&b);
             c->addListener (&d);
             return c;
         }},
        {"StButOnClick",
         [] (Deleter& d, Bystander&) -> juce::Component*
         {
             auto* c = new StBut (">>>", 1, StBut::flatStyle);
             c->setButtonBounds (0, 0, 40, 18);
             d.deleteOnCode = StBut::clickedEvent;
             c->addListener (&d);
             return c;
         }},
        {"WinMovCan",
         [] (Deleter& d, Bystander& b) -> juce::Component*
         {
             auto* c = new WinMovCan();
             c->addListener (&b);
             c->addListener (&d);
             return c;
         }},
    };
    for (const auto& test : cases)
    {
        SCOPED_TRACE (test.name);
        Deleter deleter;
        Bystander bystander;
        juce::Component parent;
        parent.setSize (100, 100);
        auto* control = test.make (deleter, bystander);
        parent.addAndMakeVisible (control);
        juce::Component::SafePointer<juce::Component> alive (control);
        deleter.deleteControl = [control] { delete control; };

        click (*control, 5, 5);
        EXPECT_EQ (alive, nullptr);
        EXPECT_EQ (deleter.calls, 1);
        EXPECT_EQ (bystander.calls, 0);
        EXPECT_EQ (parent.getNumChildComponents(), 0);
        dispatchPendingMessages(); // a change message it queued dies with it
    }
}
} // namespace
} // namespace button_click_tests
