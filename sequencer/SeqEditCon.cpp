/*
 * Lays out the sequencer editor and keeps its parts in step with the sequence model. Input from
 * bars, buttons, grid and menus arrives through listener callbacks and mostly ends in a few
 * central methods: scrollTo() for the view, selectTrack() for the track, setNoteZoom() for the row
 * height. Changed sequence bytes arrive in sequencerValueChanged(), which collects the touched
 * steps for one asynchronous refresh; a new length starts a delayed full refresh instead. The
 * scroll offsets exist both here and in the model and must be written together. The model belongs
 * to link and has to outlive this component.
 */
#include "sequencer/SeqEditCon.h"

#include "controls/MenuRunner.h"
#include "core/MidiCntrState.h"
#include "core/ProgramImage.h"
#include "core/VorlixAudioProcessor.h"

namespace
{
constexpr int highestLastStep = SeqPolyModel::numSteps - 1;
constexpr int noteBarMaximum = 100;
constexpr int zoomBarMaximum = 8; // row heights 22 down to 6
constexpr int allSteps = SeqPolyModel::numSteps;

// Places of the children, from the note column's width K, the grid's top G
// and the grid's bottom B.
constexpr int checkBoxX = 680, checkBoxY = 8, checkBoxWidth = 160, checkBoxHeight = 20;
constexpr int scrollButtonsY = 178, scrollButtonWidth = 50, scrollButtonHeight = 20, forwardButtonX = 54;
constexpr int trackButtonX = 4, trackButtonY = 4, trackButtonPitch = 21, trackButtonWidth = 50, trackButtonHeight = 16;
constexpr int rulerY = 38, cornerHeight = 20;
constexpr int velocityLaneY = 2, velocityCaptionsY = 132, tieLaneY = 154, captionLaneHeight = 20;
constexpr int lengthBarX = 160, barsY = 10, lengthBarWidth = 510, barThickness = 16;
constexpr int stepBarX = 108, stepBarShorter = 100;
constexpr int verticalBarsGap = 2, zoomBarHeight = 33;
constexpr int lengthCaptionX = 130, lengthCaptionWidth = 26;
constexpr int toolStripInset = 26, toolStripY = 6;
constexpr int playSwitchX = 20, playSwitchY = 6, playSwitchWidth = 36, playSwitchHeight = 24;
constexpr int keyStripX = 830, keyStripWidth = 200, keyStripHeight = 20;

// The velocity scale left of the velocity lane: a tick every 16 pixels.
constexpr int scaleTickPitch = 16;
// Eight ticks at 16 pixels span 128 pixels; the long ones are the first and the fifth.
constexpr int scaleTickLengths[] = {8, 1, 3, 1, 8, 1, 3, 1};
constexpr int scaleBottomTick = 10;
constexpr int labelX = 10, labelWidth = 100, labelHeight = 30, lengthLabelOffset = 54;
constexpr float labelFontHeight = 15.0f;

// The steps menu: item id = the last step.
constexpr int stepsMenuChoices[] = {7, 15, 23, 31, 47, 63};

bool isTrackButton (int id) noexcept
{
    // Subtracting the first id lets one test cover both ends: an id below it turns negative and is
    // refused.
    return juce::isPositiveAndBelow (id - SeqEditCon::firstTrackButtonId, SeqEditCon::numTrackButtons);
}
} // namespace

SeqEditCon::SeqEditCon (VorlixAudioProcessor* p, MidiCntrState* l)
    : processor (p), link (l), model (l->sequencerModel),
      checkBox ("Play Selected Notes", 14.0f, l->sequencerModel.playSelectedNotes),
      backButton ("<<<", backButtonId, StBut::flatStyle), forwardButton (">>>", forwardButtonId, StBut::flatStyle),
      corner (&l->sequencerModel), ruler (&l->sequencerModel, modeId, l->sequencerModel.selectedTrack[0]),
      noteColumn (&l->sequencerModel), velocityLane (&l->sequencerModel, modeId, l->sequencerModel.selectedTrack[0]),
      velocityCaptions (&l->sequencerModel, modeId, l->sequencerModel.selectedTrack[0]),
      tieLane (&l->sequencerModel, modeId, l->sequencerModel.selectedTrack[0]), grid (l, modeId),
      lengthBar (iScrollClass::horizontal, highestLastStep), stepBar (iScrollClass::horizontal, highestLastStep),
      noteBar (iScrollClass::vertical, noteBarMaximum), zoomBar (iScrollClass::vertical, zoomBarMaximum),
      lengthCaption (&l->sequencerModel, modeId, l->sequencerModel.selectedTrack[0], lengthCaptionId), playSwitch (p),
      keyStrip (l, keyRoutingId)
{
    for (int n = 0; n < numTrackButtons; ++n)
        trackButtons[(size_t)n] =
            std::make_unique<StBut> ("TRACK " + juce::String (n + 1), firstTrackButtonId + n, StBut::flatStyle);

    addAndMakeVisible (checkBox);
    addAndMakeVisible (backButton);
    addAndMakeVisible (forwardButton);
    for (auto& button : trackButtons)
        addAndMakeVisible (*button);
    addAndMakeVisible (corner);
    addAndMakeVisible (ruler);
    addAndMakeVisible (noteColumn);
    addAndMakeVisible (velocityLane);
    addAndMakeVisible (velocityCaptions);
    addAndMakeVisible (tieLane);
    addAndMakeVisible (grid);
    addAndMakeVisible (lengthBar);
    addAndMakeVisible (stepBar);
    addAndMakeVisible (noteBar);
    addAndMakeVisible (zoomBar);
    addAndMakeVisible (lengthCaption);
    addAndMakeVisible (toolStrip);
    addAndMakeVisible (playSwitch);
    addAndMakeVisible (keyStrip);
    for (auto& button : trackButtons)
        button->toFront (false);
    // The key strip reaches under the close tool at the smallest width: the
    // tool stays clickable.
    toolStrip.toFront (false);

    model.addTrackListener (this);
    model.addChangeListener (this);
    checkBox.addListener (this);
    backButton.addListener (this);
    forwardButton.addListener (this);
    // Both scroll buttons share this one mouse listener. It is a member, so the destructor takes
    // it off the buttons again.
    scrollButtonRelease.onRelease = [this] { stopAutoScroll(); };
    backButton.addMouseListener (&scrollButtonRelease, false);
    forwardButton.addMouseListener (&scrollButtonRelease, false);
    for (auto& button : trackButtons)
        button->addListener (this);
    noteColumn.addListener (this);
    grid.addListener (this);
    lengthBar.addListener (this);
    stepBar.addListener (this);
    noteBar.addListener (this);
    zoomBar.addListener (this);
    zoomBar.pageStep = 1;
    lengthCaption.addListener (this);
    keyStrip.addListener (this);
    keyStrip.setBackgroundColour (juce::Colours::transparentBlack);
    keyStrip.setTextColour (juce::Colours::white);

    // The limit keeps the button index valid whatever track the model holds.
    const int selected = juce::jlimit (0, numTrackButtons - 1, model.selectedTrack[0]);
    trackButtons[(size_t)selected]->setToggleState (true);

    model.stepScroll = stepOffset = 0;
    // The view starts at startNoteOffset, or earlier if too few rows would remain below it. The
    // inner jmax keeps the upper limit from going negative when more rows fit than there are
    // notes.
    model.noteScroll = noteOffset =
        juce::jlimit (0, juce::jmax (0, SeqPolyModel::numNotes - model.visibleRows()), startNoteOffset);
    // Runs resized() at once, which lays out the children, draws the grid and refreshes it from
    // the model. The children and the scroll offsets therefore have to be ready before this line.
    setSize (model.windowWidth, model.windowHeight);

    const int last = model.lastStep();
    // last is an index, so 15 is shown as 16 steps; -1 puts the bar at 0 and shows 0.
    lengthBar.setPosition (last < 0 ? 0 : juce::jmin (highestLastStep, last), false);
    lengthCaption.setText (juce::String (last + 1));
    stepBar.setPosition (0, false);
    noteBar.setPosition (0, false);
    zoomBar.setPosition (0, false);
    refreshFromProgram();
}

SeqEditCon::~SeqEditCon()
{
    // This object listens to the delayed refresh, so the timer is stopped and detached before
    // anything else goes: a later tick would reach a component that is being destroyed.
    if (deferredRefresh != nullptr)
    {
        deferredRefresh->stopTimer();
        deferredRefresh->removeListener (this);
        deferredRefresh.reset();
    }
    stopTimer();
    // Drops an update that sequencerValueChanged() has queued but that has not run yet.
    cancelPendingUpdate();
    backButton.removeMouseListener (&scrollButtonRelease);
    forwardButton.removeMouseListener (&scrollButtonRelease);
    // The model outlasts the window and must not keep pointers to it.
    model.removeTrackListener (this);
    model.removeChangeListener (this);
    // A note pressed while the window closes must not go on sounding.
    model.auditionAllOff();
}

//==============================================================================
void SeqEditCon::refreshFromProgram()
{
    ++refreshCount;
    const int last = model.lastStep();
    lengthBar.setPosition (last < 0 ? 0 : juce::jmin (highestLastStep, last), false);
    lengthCaption.setText (juce::String (last + 1));
    // The ruler and the lanes learn the last step before the blocks and cells are read again
    // below.
    ruler.setLastStep (last);
    velocityLane.setLastStep (last);
    velocityCaptions.setLastStep (last);
    tieLane.setLastStep (last);
    grid.layoutNotes();
    velocityLane.refreshAll();
    velocityCaptions.refreshAll();
    tieLane.refreshAll();
    // Everything has just been read again, so an update still queued finds no steps left to do.
    touchedSteps.fill (0);
}

// Moves the view to a first step and a first row. Negative values go to 0, but the far ends
// differ: a row too large is cut to the last full view, while a step too large is ignored and the
// old offset stays. If 24 of 64 steps are visible, 40 is the last step offset accepted and 41
// changes nothing.
void SeqEditCon::scrollTo (int step, int note)
{
    const int visibleSteps = model.visibleSteps(), visibleRows = model.visibleRows();
    const int oldNote = noteOffset, oldStep = stepOffset;

    if (note < 0)
    {
        if (noteOffset > 0)
            noteOffset = 0;
    }
    else if (note != noteOffset)
    {
        noteOffset = juce::jmax (0, juce::jmin (note, SeqPolyModel::numNotes - visibleRows));
    }

    if (step < 0)
    {
        if (stepOffset > 0)
            stepOffset = 0;
    }
    else if (step <= allSteps - visibleSteps && step != stepOffset)
    {
        // A sequence that fits the view as a whole is held at its first step.
        stepOffset = model.lastStep() < visibleSteps ? 0 : step;
    }

    // Written before the grid is told, because the note blocks take their offsets from the model
    // when they place themselves.
    model.noteScroll = noteOffset;
    model.stepScroll = stepOffset;

    // Pushing against an edge costs no redraw: an automatic scroll from row 0 to -1 ends here.
    if (noteOffset == oldNote && stepOffset == oldStep)
        return;
    juce::Component::SafePointer<SeqEditCon> alive (this);
    grid.offsetsChanged (stepOffset, noteOffset);
    if (alive == nullptr)
        return;
    // A scroll by steps alone leaves the note column as it is.
    if (noteOffset != oldNote)
    {
        noteColumn.composeView();
        noteColumn.repaint();
    }
    grid.repaint();
}

// Serves the track buttons and, through trackChanged(), selections made elsewhere. The lanes get
// the new track before refreshFromProgram(), which would otherwise read the old track's cells
// again. A track out of range changes nothing, not even the model.
void SeqEditCon::selectTrack (int track)
{
    if (!juce::isPositiveAndBelow (track, numTrackButtons))
        return;
    model.selectedTrack[0] = track;
    for (int n = 0; n < numTrackButtons; ++n)
        trackButtons[(size_t)n]->setToggleState (n == track);
    velocityLane.setTrack (track);
    velocityCaptions.setTrack (track);
    tieLane.setTrack (track);
    refreshFromProgram();
}

// The model turns the zoom step into a row height, and only a changed height goes further. The row
// offset is corrected before anything is drawn at the new height.
void SeqEditCon::setNoteZoom (int zoomStep)
{
    const int oldRowHeight = model.noteRowHeight;
    model.setNoteRowHeight (zoomStep);
    // The bar reports its position again at every release.
    if (model.noteRowHeight == oldRowHeight)
        return;
    // More rows fit now: the view must not reach below note 0.
    noteOffset = model.noteScroll =
        juce::jmin (noteOffset, juce::jmax (0, SeqPolyModel::numNotes - model.visibleRows()));
    noteColumn.resized();
    noteColumn.repaint();
    grid.applyRowHeight();
    grid.renderGrid();
    refreshFromProgram();
    grid.repaint();
}

// Up and left move their bar back by one, down and right move it on. The result tells the caller
// whether the key was one of these four.
bool SeqEditCon::moveBarsForKey (int keyCode)
{
    switch (keyCode)
    {
    case KeyPlayClass::leftCode:
        stepBar.stepPosition (-1);
        return true;
    case KeyPlayClass::rightCode:
        stepBar.stepPosition (1);
        return true;
    case KeyPlayClass::upCode:
        noteBar.stepPosition (-1);
        return true;
    case KeyPlayClass::downCode:
        noteBar.stepPosition (1);
        return true;
    default:
        return false;
    }
}

//==============================================================================
void SeqEditCon::trackChanged (int sourceId, int track)
{
    // modeId is the owner id handed to the grid, the ruler and the lanes; a change reported under
    // another id is ignored.
    if (sourceId == modeId)
        selectTrack (track);
}

bool SeqEditCon::keyCommand (int, juce::uint8, bool, bool, bool, bool)
{
    return false;
}

// Starts a window drag wherever the reported press lies, without the top strip test that
// mouseDown() makes.
void SeqEditCon::pointerDown (int x, int y)
{
    pressPoint = {x, y};
    draggingWindow = true;
}

void SeqEditCon::pointerDrag (int x, int y)
{
    // Stored before the report, so that whoever handles the move tool finds the current drag
    // position. The window is not moved here.
    dragPoint = {x, y};
    toolStrip.notifyTool (WinMovCan::moveTool);
}

// Brings the lanes, the ruler and the note column up to date after an edit; the grid itself is not
// refreshed here.
void SeqEditCon::surfaceEdited()
{
    velocityLane.refreshAll();
    velocityCaptions.refreshAll();
    tieLane.refreshAll();
    ruler.repaint();
    noteColumn.composeView();
    noteColumn.repaint();
}

void SeqEditCon::noteOffsetChanged (int firstVisibleRow)
{
    scrollTo (stepOffset, firstVisibleRow);
}

void SeqEditCon::stepOffsetChanged (int firstVisibleStep)
{
    scrollTo (firstVisibleStep, noteOffset);
}

void SeqEditCon::autoScrollRequested (int direction, int intervalMs)
{
    // Taken over even when the timer below keeps running, so a new direction takes effect at the
    // next tick.
    autoScrollDirection = direction;
    if (direction == noScroll || intervalMs <= 0)
    {
        stopAutoScroll();
        return;
    }
    // Starting the timer again would begin its wait anew: requests that come faster than the
    // interval would hold back every tick.
    if (isTimerRunning() && autoScrollInterval == intervalMs)
        return;
    autoScrollInterval = intervalMs;
    startTimer (intervalMs);
}

void SeqEditCon::stopAutoScroll()
{
    autoScrollDirection = noScroll;
    autoScrollInterval = 0;
    stopTimer();
}

void SeqEditCon::timerCallback()
{
    // One row or step per tick. Running past an edge is left to scrollTo(), and an unknown
    // direction ends the scrolling.
    switch (autoScrollDirection)
    {
    case rowDown:
        scrollTo (stepOffset, noteOffset + 1);
        break;
    case rowUp:
        scrollTo (stepOffset, noteOffset - 1);
        break;
    case stepForward:
        scrollTo (stepOffset + 1, noteOffset);
        break;
    case stepBack:
        scrollTo (stepOffset - 1, noteOffset);
        break;
    default:
        stopAutoScroll();
        break;
    }
}

void SeqEditCon::scrollChanged (iScrollClass* bar, int position)
{
    if (bar == &lengthBar)
    {
        // A bar that reports the same position again must neither write the length nor start a
        // refresh. After a real change the caption and lanes follow when the delayed refresh runs.
        if (model.lastStep() == position)
            return;
        model.setLastStep (position);
        startDeferredRefresh (lengthBarRefreshMs);
    }
    else if (bar == &stepBar)
    {
        scrollTo (position, noteOffset);
    }
    else if (bar == &noteBar)
    {
        scrollTo (stepOffset, position);
    }
    else if (bar == &zoomBar)
    {
        setNoteZoom (position);
    }
}

void SeqEditCon::stButEvent (int eventCode, int buttonId)
{
    if (isTrackButton (buttonId))
    {
        // Both events select, so a press acts at once and a click after it only repeats the
        // selection.
        if (eventCode == StBut::pressedEvent || eventCode == StBut::clickedEvent)
            selectTrack (buttonId - firstTrackButtonId);
        return;
    }
    if (eventCode == StBut::pressedEvent)
    {
        if (buttonId == backButtonId)
            autoScrollRequested (stepBack, buttonScrollMs);
        else if (buttonId == forwardButtonId)
            autoScrollRequested (stepForward, buttonScrollMs);
    }
    else if (eventCode == StBut::clickedEvent)
    {
        // The release listener stops the scrolling too; stopping twice changes nothing.
        stopAutoScroll();
    }
}

void SeqEditCon::captionClicked (int)
{
    juce::PopupMenu menu;
    // The item id is the value passed to setLastStep(): 7 reads "8 Steps". No choice may be 0,
    // because the menu returns 0 when nothing is chosen.
    for (const int last : stepsMenuChoices)
        menu.addItem (last, juce::String (last + 1) + " Steps");
    juce::Component::SafePointer<SeqEditCon> alive (this);
    const int chosen = MenuRunner::showAtMouse (menu);
    if (alive == nullptr || chosen <= 0)
        return;
    model.setLastStep (chosen);
    startDeferredRefresh (stepsMenuRefreshMs);
}

void SeqEditCon::verticalOffsetChanged (int firstVisibleRow)
{
    scrollTo (stepOffset, firstVisibleRow);
}

void SeqEditCon::verticalScrollBy (int delta)
{
    // The sum may be negative or too large; scrollTo() limits it.
    scrollTo (stepOffset, noteOffset + delta);
}

// While a refresh is pending its own interval holds; a later request with another interval does
// not change it.
void SeqEditCon::startDeferredRefresh (int intervalMs)
{
    // A refresh already pending covers this change too.
    if (deferredRefresh != nullptr)
        return;
    deferredRefresh = std::make_unique<Timer_Class> (intervalMs, deferredRefreshId, true);
    deferredRefresh->addListener (this);
}

void SeqEditCon::timerTick (Timer_Class* timer, int timerId)
{
    // The pointer test refuses a tick from a timer that is no longer the pending one, even if it
    // carries the same id.
    if (timerId != deferredRefreshId || timer != deferredRefresh.get())
        return;
    refreshFromProgram();
    deferredRefresh->stopTimer();
    deferredRefresh->removeListener (this);
    deferredRefresh.reset(); // the timer notices that it is gone
}

void SeqEditCon::checkToggled (bool checked)
{
    model.playSelectedNotes = checked;
}

void SeqEditCon::sequencerValueChanged (int id, int, bool, bool)
{
    constexpr int tieBytesPerTrack = SeqPolyModel::numSteps / 8;
    constexpr int bytesPerTrack = 2 * SeqPolyModel::numSteps;
    int track = -1;
    juce::uint64 steps = 0;
    // A track has numSteps / 8 tie bytes. With 64 steps that is 8, so the tie byte at offset 10
    // belongs to track 1.
    if (id >= ProgramImage::tieFlagsOffset && id < ProgramImage::stepNotesOffset)
    {
        // A tie changes the note before it too: the whole track.
        track = (id - ProgramImage::tieFlagsOffset) / tieBytesPerTrack;
        steps = ~juce::uint64 (0);
    }
    else if (id >= ProgramImage::stepNotesOffset && id <= ProgramImage::lastSequenceByte)
    {
        // Each track has two runs of numSteps bytes, and the second remainder maps both runs to
        // the same steps. With 64 steps, offset 200 is track 1; 200 - 128 = 72, and 72 - 64 gives
        // step 8.
        const int offset = id - ProgramImage::stepNotesOffset;
        track = offset / bytesPerTrack;
        steps = juce::uint64 (1) << ((offset % bytesPerTrack) % SeqPolyModel::numSteps);
    }
    // The length refreshes the whole window, once, a little later.
    if (!juce::isPositiveAndBelow (track, SeqPolyModel::numTracks))
        return;
    // Marks add up until the message loop reaches handleAsyncUpdate(), so many bytes changed in a
    // row cost one pass.
    touchedSteps[(size_t)track] |= steps;
    triggerAsyncUpdate();
}

void SeqEditCon::handleAsyncUpdate()
{
    const int laneTrack = velocityLane.getTrack();
    for (int track = 0; track < SeqPolyModel::numTracks; ++track)
    {
        // Takes the marks and clears them in one go; a step touched again afterwards is marked for
        // the next update.
        const auto steps = std::exchange (touchedSteps[(size_t)track], 0);
        for (int step = 0; steps != 0 && step < SeqPolyModel::numSteps; ++step)
        {
            if ((steps & (juce::uint64 (1) << step)) == 0)
                continue;
            if (auto* block = grid.getBlock (track, step))
                block->refresh();
            // The lanes show a single track, so changes to other tracks need only their grid
            // blocks.
            if (track == laneTrack)
            {
                velocityLane.getCell (step)->refresh();
                velocityCaptions.getCell (step)->refresh();
                tieLane.getCell (step)->refresh();
            }
        }
    }
}

//==============================================================================
void SeqEditCon::mouseMove (const juce::MouseEvent& e)
{
    // The hand shows where mouseDown() would start a window drag; both test the same strip height.
    if (e.y < dragStripHeight)
        setMouseCursor (grid.handCursor);
    else
        setMouseCursor (juce::MouseCursor::NormalCursor);
}

void SeqEditCon::mouseDown (const juce::MouseEvent& e)
{
    // Only a press on the top strip drags the window.
    draggingWindow = e.y < dragStripHeight;
    if (draggingWindow)
        pressPoint = e.getPosition();
}

void SeqEditCon::mouseDrag (const juce::MouseEvent& e)
{
    if (!draggingWindow)
        return;
    dragPoint = e.getPosition();
    toolStrip.notifyTool (WinMovCan::moveTool);
}

void SeqEditCon::mouseDoubleClick (const juce::MouseEvent&)
{
    model.requestEditBuffer();
}

void SeqEditCon::paint (juce::Graphics& g)
{
    g.fillAll (juce::Colour (backgroundColour));

    g.setColour (juce::Colour (scaleColour));
    g.fillRect (velocityScale);
    g.setColour (juce::Colours::white);
    // The ticks share a right edge 2 pixels inside the scale and grow to the left. They lie 0, 16,
    // 32 and so on up to 112 pixels below its top.
    const int right = velocityScale.getRight() - 2;
    for (int i = 0; i < (int)std::size (scaleTickLengths); ++i)
    {
        const int y = velocityScale.getY() + i * scaleTickPitch;
        g.drawHorizontalLine (y, (float)(right - scaleTickLengths[i]), (float)right);
    }
    // The closing line lies on the scale's last pixel row and, unlike the ticks, reaches its very
    // edge.
    g.drawHorizontalLine (velocityScale.getBottom() - 1, (float)(velocityScale.getRight() - scaleBottomTick),
                          (float)velocityScale.getRight());

    g.setFont (labelFontHeight);
    const auto topLeft = juce::Justification::topLeft;
    // The labels take their heights from the lanes and the caption as laid out, so they move with
    // them.
    g.drawText ("Velocity:", labelX, velocityCaptions.getY(), labelWidth, labelHeight, topLeft, false);
    g.drawText ("Tie:", labelX, tieLane.getY(), labelWidth, labelHeight, topLeft, false);
    g.drawText ("Length:", lengthCaption.getX() - lengthLabelOffset, lengthCaption.getY(), labelWidth,
                lengthCaption.getHeight(), topLeft, false);
}

void SeqEditCon::resized()
{
    const int width = getWidth(), height = getHeight();
    // Kept in the model so that showCentred() can open the next window at this size.
    model.windowWidth = width;
    model.windowHeight = height;
    // The step width divides below, so it must not be 0.
    const int stepWidth = juce::jmax (1, model.stepWidth);
    // Whole steps, with one step's width to spare; none on a window too
    // narrow for the note column.
    const int room = juce::jmax (0, width - model.layoutOffset);
    // With a step width of 30 and room for 1000 pixels, 1000 - 10 - 30 leaves 960, which is 32
    // steps. Room for only 20 would give -30, hence the limit at 0.
    model.stepAreaWidth = juce::jmax (0, room - room % stepWidth - stepWidth);
    model.gridTop = SeqPolyModel::defaultGridTop;
    // Reads the step area width and grid top set above, and gives the grid the size it is then
    // drawn at.
    layoutChildren();
    grid.renderGrid();
    // Steps that came into view (or left it) show at once.
    refreshFromProgram();
}

// The tool strip alone keeps a fixed distance from the window's right edge; the other places
// follow from the note column, the step area and the grid. The window's height plays no part.
void SeqEditCon::layoutChildren()
{
    const int K = model.layoutOffset, W = model.stepAreaWidth, G = model.gridTop, H = model.noteAreaHeight;
    const int B = G + H;
    toolStrip.setTopLeftPosition (getWidth() - toolStripInset, toolStripY);
    // The scale is not a component: paint() draws it in this rectangle.
    velocityScale = {0, B + velocityLaneY, K, Sqp_Vel_Slider::cellHeight};

    checkBox.setBounds (K + checkBoxX, checkBoxY, checkBoxWidth, checkBoxHeight);
    backButton.setButtonBounds (K, B + scrollButtonsY, scrollButtonWidth, scrollButtonHeight);
    forwardButton.setButtonBounds (K + forwardButtonX, B + scrollButtonsY, scrollButtonWidth, scrollButtonHeight);
    // The buttons lie 21 pixels apart: TRACK 3 has its top at B + 4 + 42 = B + 46.
    for (int n = 0; n < numTrackButtons; ++n)
        trackButtons[(size_t)n]->setButtonBounds (trackButtonX, B + trackButtonY + trackButtonPitch * n,
                                                  trackButtonWidth, trackButtonHeight);
    corner.setBounds (0, rulerY, K, cornerHeight);
    ruler.setBounds (K, rulerY, W, Sqp_Horizontal_Control::rulerHeight);
    noteColumn.setBounds (0, G, K, H);
    velocityLane.setBounds (K, B + velocityLaneY, W, Sqp_Vel_Slider::cellHeight);
    velocityCaptions.setBounds (K, B + velocityCaptionsY, W, captionLaneHeight);
    tieLane.setBounds (K, B + tieLaneY, W, captionLaneHeight);
    grid.setBounds (K, G, W, H);
    lengthBar.setBarBounds ((float)(K + lengthBarX), (float)barsY, (float)lengthBarWidth, (float)barThickness);
    // The forward button ends at K + 54 + 50 = K + 104, so the bar can start at K + 108. On a
    // narrow window its width stops at 0.
    stepBar.setBarBounds ((float)(K + stepBarX), (float)(B + scrollButtonsY), (float)juce::jmax (0, W - stepBarShorter),
                          (float)barThickness);
    // The note bar and the zoom bar share the column right of the grid: the zoom bar takes the
    // lowest 33 pixels, and together they are exactly H high.
    noteBar.setBarBounds ((float)(K + W + verticalBarsGap), (float)G, (float)barThickness, (float)(H - zoomBarHeight));
    zoomBar.setBarBounds ((float)(K + W + verticalBarsGap), (float)(G + H - zoomBarHeight), (float)barThickness,
                          (float)zoomBarHeight);
    lengthCaption.setBounds (K + lengthCaptionX, barsY, lengthCaptionWidth, barThickness);
    playSwitch.setBounds (playSwitchX, playSwitchY, playSwitchWidth, playSwitchHeight);
    keyStrip.setBounds (K + keyStripX, barsY, keyStripWidth, keyStripHeight);
}
