// Dumps from the synthesizer replace the edit buffer on the MIDI input
// thread while the window edits and refreshes on the message thread (run
// under ThreadSanitizer too); the window ends showing the last dump.
#include "SequencerTestSupport.h"
#include "controls/MenuRunner.h"

namespace sequencer_flood_tests
{
namespace
{
using namespace vorlix::test;

// Each round sends a dump and then edits at once without waiting for it, so the dump can land
// between or during the gestures. Only the final dump is waited for, and only its picture is
// checked.
TEST (SequencerFlood, TheWindowEditsWhileDumpsArriveAndShowsTheLastOne)
{
    SequencerRig rig;
    rig.load (SequenceImage (32).note (0, 0, 60));
    auto& c = rig.open();
    const auto tied = SequenceImage (64).note (0, 1, 70, 100, 5).note (2, 9, 62, 40);
    const auto plain = SequenceImage (16).note (1, 3, 66, 90).note (3, 12, 58, 20);
    const auto last = SequenceImage (24).note (0, 4, 72, 110, 2).note (1, 4, 60, 30);

    MenuRunner::ScopedScript yes (MenuRunner::answer (1));
    const auto drainAndRefresh = [&]
    {
        // Taking the events empties the queue, so several dumps in one batch cost a single
        // refresh.
        const auto codes = rig.s.events->take();
        if (std::find (codes.begin(), codes.end(), LinkEvent::EditBufferReplaced) != codes.end())
            c.refreshFromProgram(); // as the editor does
    };

    constexpr int rounds = 60;
    for (int round = 0; round < rounds; ++round)
    {
        rig.s.sim.setEditBuffer ((round % 2 == 0 ? tied : plain).image);
        rig.s.sim.sendEditBufferDump();
        // Steps 0 to 15 exist in both dumps, as plain is 16 long; the tie cell one further reaches
        // 16, past plain's end.
        const int step = round % 16;
        click (*c.getVelocityCaptions().getCell (step), 5, 5);
        click (*c.getTieLane().getCell (1 + step), 5, 5);
        auto& bar = *c.getVelocityLane().getCell (step);
        mouseDown (bar, 5, 100);
        mouseDrag (bar, 5, 100, 5, 100 - round);
        mouseUp (bar, 5, 100, 5, 100 - round);
        rightClick (c.getGrid(), (float)(step * 30 + 5), (float)(10 + round));
        // The dumps differ at this step, so the block may be hidden; the 20 pixel drag is longer
        // than one 18 pixel row.
        if (auto* block = c.getGrid().getBlock (0, 1); block->isVisible())
        {
            mouseDown (*block, 5, 5);
            mouseDrag (*block, 5, 5, 5, 25);
            mouseUp (*block, 5, 5, 5, 25);
        }
        c.scrollTo (round % 3, 40 + round % 5);
        dispatchPendingMessages();
        drainAndRefresh();
    }

    rig.s.sentToSynthesizer(); // the edits' messages have all arrived
    rig.s.sim.setEditBuffer (last.image);
    rig.s.sim.sendEditBufferDump();
    ASSERT_TRUE (pumpUntil ([&] { return rig.s.editBuffer() == last.image; }, linkTimeoutMs));
    dispatchPendingMessages();
    drainAndRefresh();
    c.refreshFromProgram();
    // The last round left the view at (2, 44); the positions below need step 0 at the left and
    // note 79 in the top row.
    c.scrollTo (0, 48);

    EXPECT_EQ (c.getLengthCaption().getText(), "24");
    EXPECT_EQ (c.getLengthBar().getPosition(), 23);
    int shown = 0;
    for (int track = 0; track < SeqPolyModel::numTracks; ++track)
        for (int step = 0; step < SeqPolyModel::numSteps; ++step)
            shown += c.getGrid().getBlock (track, step)->isVisible() ? 1 : 0;
    // Tied steps lengthen their note's block instead of adding one, so two notes give two blocks.
    EXPECT_EQ (shown, 2);
    // Steps are 30 wide: step 4 starts at 120, and three steps less 2 make 88.
    EXPECT_EQ (c.getGrid().getBlock (0, 4)->getBounds(), juce::Rectangle<int> (120, (79 - 72) * 18 + 1, 88, 16));
    EXPECT_EQ (c.getGrid().getBlock (1, 4)->getY(), (79 - 60) * 18 + 1);
    c.selectTrack (0);
    EXPECT_EQ (c.getVelocityCaptions().getCell (4)->text, "110");
    EXPECT_EQ (c.getVelocityLane().getCell (4)->getWidth(), 86);
    EXPECT_EQ (c.getTieLane().getCell (6)->text, "ON");
    // Steps count from 0, so 24 is the first beyond the length.
    EXPECT_FALSE (c.getTieLane().getCell (24)->isVisible());
}
} // namespace
} // namespace sequencer_flood_tests
