/*
 * Shows one note's velocity as text and toggles it between 0 and its former value. Refresh reads
 * the model and rebuilds the text only on a change; a click writes the model, then refreshes this
 * cell itself.
 */
#include "sequencer/Sqp_Vel_Caption.h"

#include "core/SeqPolyModel.h"

Sqp_Vel_Caption::Sqp_Vel_Caption (SeqPolyModel* m, int owner, int trackIndex, int stepIndex)
    : SqpStepCell (m, owner, trackIndex, stepIndex)
{
}

Sqp_Vel_Caption::~Sqp_Vel_Caption() = default;

void Sqp_Vel_Caption::refresh()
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
        text = v == 0 ? juce::String() : juce::String (v);
        repaint();
    }
    place (width, cellHeight);
}

void Sqp_Vel_Caption::mouseDown (const juce::MouseEvent&)
{
    if (!insideSequence())
        return;
    const int v = model->stepVelocity (track, step);
    int newVelocity;
    if (v != 0)
    {
        // Saved before the 0 overwrites it: a click on 80 stores 80 and writes 0, and the next
        // click writes 80 again.
        rememberedVelocity = v;
        newVelocity = 0;
    }
    else
    {
        newVelocity = rememberedVelocity >= 1 ? rememberedVelocity : defaultVelocity;
    }
    if (newVelocity != v)
    {
        model->setStepVelocity (track, step, newVelocity);
        refresh();
    }
}

void Sqp_Vel_Caption::paint (juce::Graphics& g)
{
    paintLaneCaption (g, *this, text);
}
