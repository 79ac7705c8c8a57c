/*
 * Turns drags and mouse-wheel steps into a 7-bit value, sends it as pitch bend or a controller and
 * shows the matching film-strip frame. User movement goes through setValue, which drops unchanged
 * values before sending. Releasing or cancelling a pitch-wheel drag returns it to 64, which send
 * turns into 64 * 128 = 8192, the pitch-bend centre.
 */
#include "controls/WheelCnt.h"

#include "controls/StsResor.h"
#include "core/MidiCntrState.h"

namespace
{
constexpr int bendPerStep = 128; // a 7-bit wheel position as 14-bit pitch bend
}

WheelCnt::WheelCnt (MidiCntrState* l, int initialValue, bool isPitch)
    : link (l), pitchWheel (isPitch), filmStrip (StsResor::loadImage ("skin_wheel_strip.png"))
{
    setMouseCursor (juce::MouseCursor::PointingHandCursor);
    setValue (initialValue, false);
}

WheelCnt::~WheelCnt()
{
    // Sends directly, since a wheel being destroyed needs no new frame or repaint.
    if (dragging && pitchWheel && getValue() != centre)
        send (centre);
}

void WheelCnt::setValue (int v, bool shouldSend)
{
    v = juce::jlimit (minimum, maximum, v);
    if ((float)v == value)
        return;
    value = (float)v;
    // Truncated to a whole frame: value 64 gives 17.13, so frame 17.
    frame = (int)(value * frameFactor);
    if (shouldSend)
        send (v);
    repaint();
}

void WheelCnt::send (int v)
{
    if (link == nullptr)
        return;
    const int channel = link->synthChannel();
    if (pitchWheel)
        link->sendPitchBend (channel, v * bendPerStep);
    else
        link->sendControllerToHostAndSynth (channel, v);
}

void WheelCnt::cancelDrag()
{
    if (!dragging)
        return;
    dragging = false;
    if (pitchWheel)
        setValue (centre, true);
}

void WheelCnt::mouseDown (const juce::MouseEvent& e)
{
    dragStartY = e.y;
    dragStartValue = getValue();
    dragging = true;
}

void WheelCnt::mouseDrag (const juce::MouseEvent& e)
{
    // Measured from the press, so steps don't accumulate: pressing at y 50 with value 64 and
    // moving up to y 30 gives 84.
    const int v = dragStartValue + dragStartY - e.y;
    if (v != getValue())
        setValue (v, true);
}

void WheelCnt::mouseUp (const juce::MouseEvent&)
{
    dragging = false;
    if (pitchWheel)
        setValue (centre, true);
}

void WheelCnt::mouseWheelMove (const juce::MouseEvent&, const juce::MouseWheelDetails& wheel)
{
    if (wheel.deltaY > 0.0f)
        setValue (getValue() + 1, true);
    else if (wheel.deltaY < 0.0f)
        setValue (getValue() - 1, true);
}

void WheelCnt::paint (juce::Graphics& g)
{
    g.setColour (juce::Colour (0xff000000));
    // Frame 17 starts at column 17 * 54 = 918 of the strip.
    g.drawImage (filmStrip, 0, 0, (int)(unzoomedWidth * zoom), (int)(unzoomedHeight * zoom), frame * framePitch, 0,
                 frameWidth, frameHeight);
}
