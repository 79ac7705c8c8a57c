/*
 * Maps a position to a thumb place and a pointer back to a position, using the same travel: the
 * width less the thumb and both arrow zones. Presses, drags and timer ticks all go through
 * setPosition or stepPosition, which clamp, skip non-changes and call positionChanged. The flags
 * dragging and repeating record what the current press does, and mouseUp clears both.
 */
#include "controls/HorScrollClass.h"

#include "controls/StsResor.h"

#include <cmath>

namespace
{
constexpr int horScrollInitialWidth = 40;
constexpr int sliceX = 5, sliceWidth = 2; // the part of the skin image that is drawn
constexpr juce::uint32 trackColour = 0xff808080;
constexpr juce::uint32 trackOutline = 0xff616161;
} // namespace

HorScrollClass::HorScrollClass (int, int initialRange) : range (initialRange)
{
    skinImage = StsResor::loadImage ("skin_page_scroll.png");
    setSize (horScrollInitialWidth, barHeight);
}

HorScrollClass::~HorScrollClass()
{
    stopTimer();
}

// A negative range counts as 0, which also keeps the limits of jlimit in order.
int HorScrollClass::clampToRange (int p) const noexcept
{
    return juce::jlimit (0, juce::jmax (0, range), p);
}

// The test before the clamp leaves a position written above the range alone: with range 10 and
// position 15, setPosition (15) does nothing, while setPosition (20) moves to 10 and announces it.
void HorScrollClass::setPosition (int p)
{
    if (p == position)
        return;
    p = clampToRange (p);
    if (p == position)
        return;
    position = p;
    positionChanged();
}

// At either end the clamped result equals the position, so a held arrow sends no further messages.
void HorScrollClass::stepPosition (int delta)
{
    const auto p = clampToRange (position + delta);
    if (p == position)
        return;
    position = p;
    positionChanged();
}

void HorScrollClass::positionChanged()
{
    sendChangeMessage(); // JUCE posts it only when someone listens
    repaint();
}

// With width 300, thumb 60 and range 106, the travel is 212 pixels, so 2 pixels per position.
float HorScrollClass::pixelsPerPosition() const noexcept
{
    const auto travel = getWidth() - thumbWidth - 2 * arrowZone;
    if (travel <= 0 || range <= 0)
        return 0.0f;
    return (float)travel / (float)range;
}

// With those numbers, position 50 puts the thumb at 114. The limit keeps the value within int
// before the cast, since position may be written directly.
int HorScrollClass::thumbLeft() const noexcept
{
    return (int)juce::jlimit (-1.0e6f, 1.0e6f, (float)position * pixelsPerPosition() + (float)arrowZone);
}

// Takes the pointer as the middle of the thumb: at 2 pixels per position, x 145 gives (145 - 30 -
// 14) / 2 = 50.5, cut to 50. A pointer too far left gives 0, so -1 stays free to mean no answer.
int HorScrollClass::positionUnder (float x) const noexcept
{
    const auto s = pixelsPerPosition();
    if (s <= 0.0f)
        return -1;
    const auto p = std::trunc ((double)((x - (float)(thumbWidth / 2) - (float)arrowZone) / s));
    return (int)juce::jlimit (0.0, (double)range, p);
}

void HorScrollClass::mouseDown (const juce::MouseEvent& e)
{
    dragging = false;
    if (repeating)
    {
        repeating = false;
        stopTimer();
    }
    const auto x = e.position.x;
    const auto w = (float)getWidth();
    if (x <= (float)arrowZone)
    {
        // The first step comes with the press itself; the timer adds the next one after repeatMs.
        stepPosition (-1);
        repeatDirection = stepLeft;
        repeating = true;
        startTimer (repeatMs);
    }
    else if (x >= w - (float)arrowZone)
    {
        stepPosition (1);
        repeatDirection = stepRight;
        repeating = true;
        startTimer (repeatMs);
    }
    else
    {
        const auto left = (float)thumbLeft();
        // Beside the thumb: it jumps to centre on the pointer.
        if (x < left || x > left + (float)thumbWidth)
            if (const auto p = positionUnder (x); p >= 0)
                setPosition (p);
        // Set after a jump as well, so the same press can go on dragging. No grab offset is kept:
        // the first move centres the thumb on the pointer.
        dragging = true;
    }
}

void HorScrollClass::mouseDrag (const juce::MouseEvent& e)
{
    if (!dragging)
        return;
    // No travel or nothing to scroll: the drag does nothing.
    if (const auto p = positionUnder (e.position.x); p >= 0)
        setPosition (p);
}

void HorScrollClass::mouseUp (const juce::MouseEvent&)
{
    dragging = false;
    repeating = false;
    stopTimer();
}

void HorScrollClass::timerCallback()
{
    if (repeating && repeatDirection == stepRight)
        stepPosition (1);
    else if (repeating && repeatDirection == stepLeft)
        stepPosition (-1);
    else
    {
        repeating = false;
        stopTimer();
    }
}

void HorScrollClass::paint (juce::Graphics& g)
{
    const auto w = getWidth();
    g.setColour (juce::Colours::black);
    if (w > 0)
        g.drawImage (skinImage, 0, 0, w, barHeight, sliceX, 0, sliceWidth, barHeight);

    // A bar too narrow for its arrow zones has no track to draw.
    const auto trackWidth = w - 2 * arrowZone;
    if (trackWidth > 0)
    {
        // The track has its own image, so thumb positions count from its left edge and a thumb
        // outside it is cut off before it can cover the arrow zones.
        juce::Image track (juce::Image::ARGB, trackWidth, barHeight, true);
        {
            // The inner scope ends this context before the finished track is drawn into g.
            juce::Graphics tg (track);
            tg.fillAll (juce::Colour (trackColour));
            tg.setColour (juce::Colour (trackOutline));
            tg.drawRect (0, 0, trackWidth, barHeight, 1);
            if (thumbWidth > 0)
            {
                juce::Image thumb (juce::Image::ARGB, thumbWidth, barHeight, true);
                {
                    juce::Graphics thg (thumb);
                    thg.setColour (juce::Colours::black);
                    thg.drawImage (skinImage, 0, 0, thumbWidth, barHeight, sliceX, 0, sliceWidth, barHeight);
                    thg.setColour (juce::Colour (trackColour));
                    thg.drawLine (0.0f, 0.0f, 0.0f, (float)barHeight);
                }
                // A position written above a shrunken range stays where it
                // puts the thumb.
                const auto x = range > 0
                                   ? (int)juce::jlimit (-1.0e6, 1.0e6,
                                                        (double)position * (trackWidth - thumbWidth) / (double)range)
                                   : 0;
                // Agrees with thumbLeft once the track is placed at arrowZone: at width 300 and
                // range 106, position 50 gives x 100 here, which is 114 in the bar.
                tg.drawImageAt (thumb, x, 0);
            }
        }
        g.drawImageAt (track, arrowZone, 0);
    }
    g.setColour (juce::Colour (trackColour));
    g.drawLine ((float)w, 0.0f, (float)w, (float)barHeight);
}
