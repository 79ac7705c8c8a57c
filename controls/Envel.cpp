/*
 * Turns four stage values into five corner points and a closed path, and turns drags on that shape
 * back into stage values. The corners stay unscaled while the path is in zoomed pixels, so a
 * change of a stage or of the zoom needs buildPath before the next drawing. A press stores the
 * start values, each drag step works from them, and the release is reported later by the timer.
 * Change messages are delivered asynchronously and merge, so a listener sees the last messageCode
 * written.
 */
#include "controls/Envel.h"

#include "controls/StsResor.h"

#include <cmath>

namespace
{
// A full stage of 127 spans 58 graph units, on both axes.
constexpr float unitScale = 58.0f / 127.0f;
constexpr float graphLeft = 5.0f;
constexpr float graphTop = 4.0f;
constexpr float graphHeight = 64.0f;
// The sustain segment always spans 120 stage units.
constexpr float sustainLength = 120.0f;

constexpr float handleReach = 7.0f;
// One stage unit per 1.5 px of mouse travel, at every zoom.
constexpr float pixelsPerUnit = 1.5f;
constexpr int releaseDelayMs = 100;

constexpr juce::uint32 fillColour = 0x66cdcdcd;
constexpr juce::uint32 outlineColour = 0xffcccccc;
constexpr float outlineThickness = 1.1f;

// The reach scales with the zoom, and both ends are excluded: for centre 5 at zoom 1, values above
// -2 and below 12 hit.
bool within (float value, float centre, float zoom)
{
    return (centre - handleReach) * zoom < value && value < (centre + handleReach) * zoom;
}

float clampStage (float value)
{
    return juce::jlimit (0.0f, (float)Envel::stageMaximum, value);
}

// Rounds to the nearest step in both directions: 4 px give 3 steps (2.67), and -4 px give -3.
int nearestSteps (int pixels)
{
    return (int)std::lround ((double)pixels / (double)pixelsPerUnit);
}
} // namespace

Envel::Envel (StsResor& s) : skin (s)
{
    setBufferedToImage (true);
    setOpaque (true);
    // Gives findHandle and corner valid points before the first resize or paint.
    buildPath();
}

Envel::~Envel()
{
    stopTimer();
}

// Sends no change message, so an owner that writes values in gets no echo. The value is stored as
// given; clampStage applies to drags only.
void Envel::setStage (int stage, int value)
{
    switch (stage)
    {
    case attackStage:
        attack = (float)value;
        break;
    case decayStage:
        decay = (float)value;
        break;
    case sustainStage:
        sustain = (float)value;
        break;
    case releaseStage:
        release = (float)value;
        break;
    default:
        return;
    }
    buildPath();
    repaint();
}

juce::Point<float> Envel::corner (int i) const noexcept
{
    return {pointX[i], pointY[i]};
}

// Each x builds on the one before, so a longer attack shifts all later corners. With the four
// stages at 30, x runs 5, 18.7, 32.4, 87.2, 100.9 and the sustain lies at y 54.3, above the base
// at 68.
void Envel::buildPath()
{
    pointX[0] = graphLeft;
    pointX[1] = pointX[0] + unitScale * attack;
    pointX[2] = pointX[1] + unitScale * decay;
    pointX[3] = pointX[2] + unitScale * sustainLength;
    pointX[4] = pointX[3] + unitScale * release;
    const auto bottom = graphTop + graphHeight;
    pointY[0] = pointY[4] = bottom;
    pointY[1] = graphTop;
    pointY[2] = pointY[3] = bottom - unitScale * sustain;

    // Remembers which zoom the path was built for, so paint can notice a stale one.
    pathZoom = zoom;
    path.clear();
    path.startNewSubPath (zoom * pointX[0], zoom * pointY[0]);
    for (int i = 1; i < 5; ++i)
        path.lineTo (zoom * pointX[i], zoom * pointY[i]);
    // Joins the release end to the start along the base line, which the outline then strokes too.
    path.closeSubPath();
}

// The order settles overlaps: where the sustain segment runs close to the attack peak or the
// release end, those two win, and the sustain is still reachable along the rest of its segment.
int Envel::findHandle (int mouseX, int mouseY) const noexcept
{
    const auto mx = (float)mouseX, my = (float)mouseY;
    if (within (mx, pointX[1], zoom) && within (my, pointY[1], zoom))
        return attackHandle;
    if (within (mx, pointX[4], zoom) && within (my, pointY[4], zoom))
        return releaseHandle;
    if ((pointX[2] - handleReach) * zoom < mx && mx < (pointX[3] + handleReach) * zoom && within (my, pointY[2], zoom))
        return sustainHandle;
    return noHandle;
}

void Envel::mouseMove (const juce::MouseEvent& e)
{
    setMouseCursor (findHandle (e.x, e.y) != noHandle ? juce::MouseCursor::CrosshairCursor
                                                      : juce::MouseCursor::NormalCursor);
}

void Envel::mouseDown (const juce::MouseEvent& e)
{
    // Cleared before the early returns, so a press that takes no handle leaves mouseDrag with
    // nothing to do.
    picked = false;
    if (e.mods.isRightButtonDown() || zoom < minimumEditZoom)
    {
        messageCode = zoomRequestCode;
        sendChangeMessage();
        return;
    }
    const auto found = findHandle (e.x, e.y);
    if (found == noHandle)
        return;
    handle = found;
    pressX = e.x;
    pressY = e.y;
    // Every drag step is measured from these values, so rounding does not add up over a long drag.
    attack0 = attack;
    decay0 = decay;
    sustain0 = sustain;
    release0 = release;
    picked = true;
    messageCode = handlePickedCode;
    sendChangeMessage();
}

void Envel::mouseDrag (const juce::MouseEvent& e)
{
    if (e.mods.isRightButtonDown() || !picked)
        return;
    bool changed = false;
    const auto take = [&changed] (float& stage, float value)
    {
        if (value != stage)
        {
            stage = value;
            changed = true;
        }
    };

    if (e.x != lastX)
    {
        lastX = e.x;
        // From attack 30, a pointer 10 px right of the press gives 7 steps (6.67 rounded), so 37.
        const auto d = (float)nearestSteps (e.x - pressX);
        if (handle == attackHandle)
            take (attack, clampStage (attack0 + d));
        else if (handle == sustainHandle)
            take (decay, clampStage (decay0 + d));
        else if (handle == releaseHandle)
            take (release, clampStage (release0 + d));
    }
    if (e.y != lastY)
    {
        lastY = e.y;
        // Moving up raises the sustain.
        if (handle == sustainHandle)
            take (sustain, clampStage (sustain0 + (float)nearestSteps (pressY - e.y)));
    }
    if (!changed)
        return;

    attack = std::trunc (attack);
    decay = std::trunc (decay);
    sustain = std::trunc (sustain);
    release = std::trunc (release);
    buildPath();
    repaint();
    messageCode = stagesChangedCode;
    sendChangeMessage();
}

// The wait follows any release that is not of the right button, even if no handle was picked.
// Another release within it starts it again.
void Envel::mouseUp (const juce::MouseEvent& e)
{
    if (e.mods.isRightButtonDown())
        return;
    startTimer (releaseDelayMs);
}

void Envel::timerCallback()
{
    stopTimer();
    messageCode = releasedCode;
    sendChangeMessage();
}

// Uses the zoom as it stands, which is why the owner sets zoom before the bounds.
void Envel::resized()
{
    buildPath();
}

void Envel::paint (juce::Graphics& g)
{
    if (pathZoom != zoom)
        buildPath(); // the owner set a new zoom without new bounds
    // Opaque: every pixel must be painted, also where the art is transparent.
    g.fillAll (juce::Colours::black);
    g.setColour (juce::Colours::black);
    const auto area = StsResor::scaled (0, 0, unscaledWidth, unscaledHeight, zoom);
    g.drawImage (skin.envelopeBackground, area.getX(), area.getY(), area.getWidth(), area.getHeight(), 0, 0,
                 unscaledWidth, unscaledHeight);
    g.setColour (juce::Colour (fillColour));
    g.fillPath (path);
    g.setColour (juce::Colour (outlineColour));
    g.strokePath (path,
                  juce::PathStrokeType (outlineThickness, juce::PathStrokeType::mitered, juce::PathStrokeType::butt));
}
