// The controls of the values the link keeps: VOLUME, SEQUENCER PLAY and REC,
// and the FACTORY indicator.
#include "ParameterControlTestSupport.h"
#include "controls/StSOtherCont.h"
#include "controls/StsCont.h"

#include <gtest/gtest.h>

namespace st_s_other_cont_tests
{
namespace
{
using vorlix::test::ChangeLog;
using vorlix::test::ControlRig;
using vorlix::test::Reports;
namespace coded = vorlix::test::coded;
namespace ui = vorlix::test;

struct Other
{
    // As the groups configure them.
    Other (ControlRig& rig, int id) : control (*rig.processor, rig.skin)
    {
        switch (id)
        {
        case ParameterId::volume:
            control.configure (id, 5, 15, 33, 66, 68, 127, StsCont::knob, 0);
            break;
        case ParameterId::sequencerPlay:
            control.configure (id, 18, 18, 130, 52, 52, 1, StsCont::onOffSwitch, 12);
            break;
        case ParameterId::sequencerRec:
            control.configure (id, 18, 18, 45, 52, 52, 1, StsCont::onOffSwitch, 12);
            break;
        default:
            control.configure (id, 20, 820, 13, 52, 52, 1, StsCont::onOffSwitch, 12);
            break;
        }
    }
    StSOtherCont control;
};

TEST (StSOtherCont, VolumeDragsAndWheelsThroughTheProcessor)
{
    ControlRig rig;
    rig.link().setVolume (100);
    Other v (rig, ParameterId::volume);
    ui::mouseDown (v.control, 30, 30);
    ui::mouseDrag (v.control, 30, 30, 30, 15);
    ui::mouseUp (v.control, 30, 30, 30, 15);
    EXPECT_EQ (rig.link().volume().load(), 110);
    ui::mouseDown (v.control, 30, 30);
    ui::mouseDrag (v.control, 30, 30, 30, -100);
    EXPECT_EQ (rig.link().volume().load(), 127);
    ui::mouseDrag (v.control, 30, 30, 30, -200); // still 127: not sent again
    ui::mouseUp (v.control, 30, 30, 30, -200);
    const auto max = rig.processor->parameterTable.maxValue[ParameterId::volume];
    EXPECT_EQ (rig.reports.take(),
               (std::vector<Reports::Report>{{ParameterId::volume, 110 / max}, {ParameterId::volume, 127 / max}}));

    ui::wheel (v.control, 5, 5, 1.0f); // at the top: reported again
    ui::wheel (v.control, 5, 5, -3.0f);
    EXPECT_EQ (rig.reports.take(),
               (std::vector<Reports::Report>{{ParameterId::volume, 127 / max}, {ParameterId::volume, 126 / max}}));
    EXPECT_EQ (v.control.getValue(), 126);
}

TEST (StSOtherCont, SequencerSwitchesToggleInTheirMiddleAndZoomRequestsEditNothing)
{
    for (const int id : {ParameterId::sequencerPlay, ParameterId::sequencerRec})
    {
        SCOPED_TRACE (id);
        ControlRig rig;
        Other s (rig, id);
        ChangeLog<StSOtherCont> log (s.control);
        auto& held = id == ParameterId::sequencerPlay ? rig.link().sequencerPlay() : rig.link().sequencerRec();
        ui::click (s.control, 26, 10); // 52 wide: 16 < x < 36
        EXPECT_EQ (held.load(), 1);
        ui::click (s.control, 16, 10);
        EXPECT_EQ (held.load(), 1);
        ui::click (s.control, 35, 10);
        EXPECT_EQ (held.load(), 0);
        EXPECT_EQ (rig.reports.take(), (std::vector<Reports::Report>{{id, 1.0f}, {id, 0.0f}}));
        EXPECT_TRUE (log.take().empty()); // no message follows an edit

        ui::rightClick (s.control, 26, 10);
        s.control.setZoom (0.5f);
        ui::click (s.control, 13, 5);
        EXPECT_EQ (held.load(), 0);
        EXPECT_TRUE (rig.reports.take().empty());
        EXPECT_EQ (log.take(), std::vector<int>{StSOtherCont::zoomRequestCode});
        EXPECT_EQ (s.control.getBounds(), id == ParameterId::sequencerPlay ? juce::Rectangle<int> (9, 65, 26, 26)
                                                                           : juce::Rectangle<int> (9, 22, 26, 26));
    }
}

TEST (StSOtherCont, TheFactoryIndicatorFollowsTheBankAndIgnoresTheMouse)
{
    ControlRig rig;
    Other f (rig, StSOtherCont::factoryIndicator);
    for (const auto& [bank, shown] : {std::pair{0, 0}, {15, 0}, {16, 1}, {31, 1}})
    {
        SCOPED_TRACE (bank);
        rig.link().setCurrentBank (bank);
        EXPECT_EQ (f.control.getValue(), shown);
        const auto image = ui::paintComponent (f.control);
        EXPECT_EQ (image.getPixelAt (25, 9), shown == 1 ? coded::switchOn : coded::switchOff);
        ui::click (f.control, 26, 10);
        ui::wheel (f.control, 26, 10, 1.0f);
        ui::wheel (f.control, 26, 10, -1.0f);
        EXPECT_EQ (rig.link().currentBank().load(), bank);
    }
    EXPECT_TRUE (rig.reports.take().empty());
}

TEST (StSOtherCont, TheVolumeKnobShowsItsFrameAndValue)
{
    ControlRig rig;
    Other v (rig, ParameterId::volume); // 66 wide: the knob at (13, 2, 52, 52)
    for (const auto& [value, frame] : {std::pair{0, 0}, {64, 32}, {127, 60}})
    {
        SCOPED_TRACE (value);
        rig.link().setVolume (value);
        const auto image = ui::paintComponent (v.control);
        EXPECT_EQ (coded::smallFrameAt (image, 13, 2), frame);
        EXPECT_EQ (coded::smallFrameAt (image, 64, 30), frame);
        EXPECT_EQ (coded::smallFrameAt (image, 12, 30), -1);
        EXPECT_TRUE (vorlix::test::hasWhiteIn (image, {0, 40, 66, 18}));
    }
}
} // namespace
} // namespace st_s_other_cont_tests
