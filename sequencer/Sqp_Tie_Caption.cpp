/*
 * Mirrors one step's tie flag as text and toggles the flag on a click. The click writes only to
 * the model, so the text changes at the next refresh.
 */
#include "sequencer/Sqp_Tie_Caption.h"

#include "core/SeqPolyModel.h"

Sqp_Tie_Caption::Sqp_Tie_Caption (SeqPolyModel* m, int owner, int trackIndex, int stepIndex)
    : SqpStepCell (m, owner, trackIndex, stepIndex)
{
}

Sqp_Tie_Caption::~Sqp_Tie_Caption() = default;

void Sqp_Tie_Caption::refresh()
{
    if (!insideSequence())
    {
        setVisible (false);
        return;
    }
    const bool tied = model->stepIsTied (track, step);
    if (tied != shownTied)
    {
        shownTied = tied;
        text = tied ? juce::String (tiedText) : juce::String();
        repaint();
    }
    // Done even when the text is unchanged, since the scroll may have moved the column.
    place (model->stepWidth - cellGap, cellHeight);
}

void Sqp_Tie_Caption::mouseDown (const juce::MouseEvent&)
{
    if (step == 0 || !insideSequence())
        return;
    model->setTie (track, step, model->stepIsTied (track, step) ? 0 : 1);
}

void Sqp_Tie_Caption::paint (juce::Graphics& g)
{
    paintLaneCaption (g, *this, text);
}
