/*
 * Turns a step number into a cell's place and width, reading step width, scroll and ties from the
 * model on each call so nothing here goes stale. A refresh first asks insideSequence or
 * noteCellWidth whether to hide, and otherwise ends in place, which also brings a hidden cell
 * back.
 */
#include "sequencer/SqpStepCell.h"

#include "core/SeqPolyModel.h"

namespace
{
constexpr juce::uint32 boxColour = 0xff191919;
constexpr juce::uint32 frameColour = 0xff333333;
constexpr float cellCaptionHeight = 13.0f;
} // namespace

SqpStepCell::SqpStepCell (SeqPolyModel* m, int owner, int trackIndex, int stepIndex)
    : model (m), ownerId (owner), track (trackIndex), step (stepIndex)
{
    setOpaque (true);
}

SqpStepCell::~SqpStepCell() = default;

bool SqpStepCell::insideSequence() const
{
    return step <= model->lastStep();
}

int SqpStepCell::noteCellWidth() const
{
    if (!insideSequence() || model->stepIsTied (track, step))
        return -1;
    const int stepWidth = model->stepWidth;
    int width = stepWidth - cellGap;
    // The last step has no successor to ask about. With a step width of 20 and a run length of 2,
    // the cell is 16 + 40 = 56 wide.
    if (step < SeqPolyModel::numSteps - 1 && model->stepIsTied (track, step + 1))
        width += stepWidth * model->tieRunLength (track, step);
    return width;
}

void SqpStepCell::place (int width, int height)
{
    setBounds ((step - model->stepScroll) * model->stepWidth + cellGap / 2, 0, width, height);
    if (!isVisible())
        setVisible (true);
}

void paintLaneCaption (juce::Graphics& g, juce::Component& cell, const juce::String& text)
{
    g.fillAll (juce::Colour (boxColour));
    g.setColour (juce::Colour (frameColour));
    g.drawRect (cell.getLocalBounds(), 1);
    g.setColour (juce::Colours::white);
    g.setFont (juce::Font ("Arial", cellCaptionHeight, juce::Font::plain));
    g.drawText (text, cell.getLocalBounds(), juce::Justification::centred, true);
}
