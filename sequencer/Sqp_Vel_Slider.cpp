/*
 * Paints one step's velocity as a bar and turns vertical drags into velocity writes. A drag
 * changes only the model; shownVelocity and the bar follow at the next refresh.
 */
#include "sequencer/Sqp_Vel_Slider.h"

#include "core/SeqPolyModel.h"

Sqp_Vel_Slider::Sqp_Vel_Slider (SeqPolyModel* m, int owner, int trackIndex, int stepIndex)
    : SqpStepCell (m, owner, trackIndex, stepIndex)
{
}

Sqp_Vel_Slider::~Sqp_Vel_Slider() = default;

void Sqp_Vel_Slider::refresh()
{
    const int width = noteCellWidth();
    if (width < 0)
    {
        setVisible (false);
        return;
    }
    const int v = model->stepVelocity (track, step);
    if (v != shownVelocity)
    {
        shownVelocity = v;
        repaint();
    }
    place (width, cellHeight);
}

int Sqp_Vel_Slider::pixelsPerUnit() const noexcept
{
    // Whole pixels: a height of 128 gives 1, 254 gives 2, and 100 would give 0 without the floor,
    // which mouseDrag would then divide by.
    return juce::jmax (1, getHeight() / velocityRange);
}

void Sqp_Vel_Slider::mouseDown (const juce::MouseEvent& e)
{
    pressY = e.y;
    startVelocity = shownVelocity;
    pressed = true;
}

void Sqp_Vel_Slider::mouseDrag (const juce::MouseEvent& e)
{
    if (!pressed)
        return;
    const int moved = (int)((float)(e.y - pressY) / (float)pixelsPerUnit());
    // Measured from the press, so rounding doesn't add up over a drag. From 90 at one pixel per
    // unit, 30 pixels up gives 90 + 30 = 120, and 50 up stops at 127.
    const int v = juce::jlimit (minimum, maximum, startVelocity - moved);
    if (v != shownVelocity)
        model->setStepVelocity (track, step, v);
}

void Sqp_Vel_Slider::paint (juce::Graphics& g)
{
    const int w = getWidth(), h = getHeight();
    g.fillAll (juce::Colour (boxColour));
    const int barHeight = juce::jmin (h, pixelsPerUnit() * shownVelocity);
    if (barHeight > 0)
    {
        const juce::Rectangle<int> bar (0, h - barHeight, w, barHeight);
        g.setColour (juce::Colour (barColour));
        g.fillRect (bar);
        g.setColour (juce::Colours::black);
        g.drawRect (bar, 2);
    }
    g.setColour (juce::Colour (frameColour));
    g.drawRect (getLocalBounds(), 1);
}
