/*
 * Implements a scroll bar with two arrows, a draggable thumb and page steps beside it. Presses,
 * drags, wheel steps and timer ticks all end in changePosition, which clamps the value, ignores
 * repeats, repaints and tells the listeners. Holding an arrow starts the shared repeat timer,
 * whose id gives the direction, and the release stops it. The hit test and the painting each work
 * out the thumb's place from position and maximum, so their geometry must be changed together.
 */
#include "controls/iScrollClass.h"

#include "controls/StsResor.h"

#include <cmath>

namespace
{
constexpr juce::uint32 barColour = 0xFF070707;
constexpr juce::uint32 scrollTrackColour = 0x55555555;
constexpr int frameSize = 16; // each arrow image holds two frames: released, held
} // namespace

iScrollClass::iScrollClass (int barOrientation, int maximumPosition)
    : repeatTimer (std::make_unique<Timer_Class> (0, 0, false)), orientation (barOrientation), maximum (maximumPosition)
{
    if (orientation == vertical)
    {
        backArrow = StsResor::loadImage ("skin_scroll_up.png");
        forwardArrow = StsResor::loadImage ("skin_scroll_down.png");
        thumb = StsResor::loadImage ("skin_scroll_thumb_v.png");
    }
    else
    {
        backArrow = StsResor::loadImage ("skin_scroll_left.png");
        forwardArrow = StsResor::loadImage ("skin_scroll_right.png");
        thumb = StsResor::loadImage ("skin_scroll_thumb_h.png");
    }
    repeatTimer->addListener (this);
    setOpaque (true);
}

iScrollClass::~iScrollClass()
{
    // Detached and stopped first, so no tick reaches a bar that is being destroyed.
    repeatTimer->removeListener (this);
    repeatTimer->stopTimer();
}

void iScrollClass::setBarBounds (float x, float y, float width, float height)
{
    // The float sizes are kept because the component bounds are truncated, while the track and
    // arrow arithmetic uses the exact lengths.
    barX = x;
    barY = y;
    barWidth = width;
    barHeight = height;
    setBounds ((int)x, (int)y, (int)width, (int)height);
}

void iScrollClass::addListener (Lscroll_Listener* listener)
{
    listeners.add (listener);
}

bool iScrollClass::broadcastPosition()
{
    return listeners.call ([this] (Lscroll_Listener& l) { l.scrollChanged (this, position); });
}

// Returns true when nobody was told, otherwise the result of the listener call.
bool iScrollClass::changePosition (int value, bool notify)
{
    // A negative maximum counts as 0, which keeps the limits in order and the position at 0.
    value = juce::jlimit (0, juce::jmax (0, maximum), value);
    if (value == position)
        return true;
    // Stored before the broadcast, so listeners that read the bar back see the new position.
    position = value;
    repaint();
    return notify ? broadcastPosition() : true;
}

void iScrollClass::setPosition (int value, bool notify)
{
    changePosition (value, notify);
}

void iScrollClass::stepPosition (int delta)
{
    changePosition (position + delta, true);
}

float iScrollClass::barLength() const noexcept
{
    return orientation == vertical ? barHeight : barWidth;
}

// The distance the thumb can move: the bar's length less the thumb and both arrows. It is zero or
// negative on a bar that is too short.
float iScrollClass::travel() const noexcept
{
    return barLength() - (float)thumbLength - 2.0f * (float)arrowLength;
}

int iScrollClass::thumbStart() const noexcept
{
    if (maximum <= 0)
        return arrowLength;
    // With 100 pixels of travel and a maximum of 50, position 10 puts the thumb 20 pixels past the
    // arrow. The test above avoids dividing by zero.
    return (int)((float)arrowLength + (float)position * travel() / (float)maximum);
}

void iScrollClass::startRepeat (int timerId)
{
    // The id is set before the timer starts, so even the first tick knows its direction.
    repeatTimer->repeating = 1;
    repeatTimer->intervalMs = repeatMs;
    repeatTimer->timerId = timerId;
    repeatTimer->startTimer (repeatMs);
}

void iScrollClass::mouseDown (const juce::MouseEvent& e)
{
    thumbDragging = false;
    pressX = e.x;
    pressY = e.y;
    const auto isVertical = orientation == vertical;
    const auto along = isVertical ? e.y : e.x;
    // The arrow zones: 16 pixels on a vertical bar, the bar's height on a
    // horizontal one.
    const auto zone = isVertical ? (float)arrowLength : barHeight;
    const auto start = thumbStart();

    // The arrow zones are tested first, then the space on either side of the thumb; what remains
    // is the thumb itself.
    if ((float)along < zone)
    {
        backHeld = true;
        startRepeat (backTimerId);
        // Shows the held arrow even at position 0, where changePosition has nothing to repaint.
        if (isVertical)
            repaint (0, 0, frameSize, frameSize);
        // The first step comes at once; the timer adds the later ones.
        changePosition (position - 1, true);
    }
    else if ((float)along > barLength() - zone)
    {
        forwardHeld = true;
        startRepeat (forwardTimerId);
        if (isVertical)
            repaint (0, (int)barHeight - frameSize, frameSize, frameSize);
        changePosition (position + 1, true);
    }
    else if (along < start)
    {
        // A page step may overshoot, as changePosition clamps it.
        changePosition (position - pageStep, true);
    }
    else if (along > start + thumbLength)
    {
        changePosition (position + pageStep, true);
    }
    else
    {
        thumbDragging = true;
    }
}

void iScrollClass::mouseDrag (const juce::MouseEvent& e)
{
    if (!thumbDragging)
        return;
    const auto pixelsPerStep = maximum > 0 ? (double)travel() / (double)maximum : 0.0;
    // A thumb with no room to travel, or a bar with nothing to scroll,
    // ignores the drag.
    if (!(pixelsPerStep > 0.0))
        return;
    // Puts the middle of the thumb under the pointer, wherever on the thumb the press landed.
    const auto t = (orientation == vertical ? e.y : e.x) - arrowLength - thumbLength / 2;
    // At 2 pixels per step, 45 pixels gives 22.5 and so position 22. Limiting in double precision
    // before the cast keeps far-off pointers within the range of an int.
    const auto value = (int)juce::jlimit (0.0, (double)maximum, std::trunc ((double)t / pixelsPerStep));
    changePosition (value, true);
}

void iScrollClass::mouseUp (const juce::MouseEvent&)
{
    // Cleared before the repaint, so both arrows return to their released frame.
    backHeld = false;
    forwardHeld = false;
    repaint();
    repeatTimer->timerId = stoppedTimerId;
    repeatTimer->stopTimer();
    broadcastPosition(); // also when nothing changed
}

void iScrollClass::mouseWheelMove (const juce::MouseEvent&, const juce::MouseWheelDetails& wheel)
{
    if (wheel.deltaY > 0.0f)
        stepPosition (1);
    else if (wheel.deltaY < 0.0f)
        stepPosition (-1);
}

void iScrollClass::timerTick (Timer_Class*, int timerId)
{
    // Ticks with any other id do nothing. At either end a step leaves the position unchanged, so
    // listeners aren't called again while the arrow stays held.
    if (timerId == backTimerId)
        stepPosition (-1);
    else if (timerId == forwardTimerId)
        stepPosition (1);
}

void iScrollClass::paint (juce::Graphics& g)
{
    g.fillAll (juce::Colour (barColour));
    const auto isVertical = orientation == vertical;
    g.setColour (juce::Colours::black);
    if (isVertical && getWidth() > frameSize)
        g.drawLine ((float)frameSize, 0.0f, (float)frameSize, (float)getHeight());
    else if (!isVertical && getHeight() > frameSize)
        g.drawLine (0.0f, (float)frameSize, (float)getWidth(), (float)frameSize);

    // The held frame lies 16 pixels to the right of the released one.
    const auto backFrame = backHeld ? frameSize : 0, forwardFrame = forwardHeld ? frameSize : 0;
    g.drawImage (backArrow, 0, 0, frameSize, frameSize, backFrame, 0, frameSize, frameSize);
    if (isVertical)
        g.drawImage (forwardArrow, 0, (int)barHeight - frameSize, frameSize, frameSize, forwardFrame, 0, frameSize,
                     frameSize);
    else
        g.drawImage (forwardArrow, (int)barWidth - frameSize, 0, frameSize, frameSize, forwardFrame, 0, frameSize,
                     frameSize);

    paintTrack (g, (int)(barLength() - 2.0f * (float)frameSize), isVertical);
}

void iScrollClass::paintTrack (juce::Graphics& g, int trackLength, bool isVertical)
{
    // A bar too short for its arrows has no track to draw.
    if (trackLength <= 0)
        return;
    const auto w = isVertical ? frameSize : trackLength, h = isVertical ? trackLength : frameSize;
    // The track is built in its own cleared image, which cuts the thumb off at the track's edges
    // and lets the translucent fill blend with the bar when drawn.
    juce::Image track (juce::Image::ARGB, w, h, true);
    {
        // Scoped so that drawing into the image is finished before it is copied to the bar.
        juce::Graphics tg (track);
        tg.fillAll (juce::Colour (scrollTrackColour));
        tg.setColour (juce::Colours::black);
        tg.drawRect (0, 0, w, h, 1);
        // Counted from the track's own start, so no arrow length is added: 100 spare pixels,
        // maximum 50 and position 10 give 20. The limits keep the cast to int valid.
        const auto offset =
            maximum > 0 ? (int)juce::jlimit (-1.0e6, 1.0e6,
                                             (double)position * (double)(trackLength - thumbLength) / (double)maximum)
                        : 0;
        if (thumb.isValid())
            tg.drawImageAt (thumb, isVertical ? 0 : offset, isVertical ? offset : 0);
    }
    g.drawImageAt (track, isVertical ? 0 : frameSize, isVertical ? frameSize : 0);
}
