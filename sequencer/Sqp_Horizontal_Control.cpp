/*
 * Draws the step numbers into an image once, then paints by shifting that image by the model's
 * scroll and laying a translucent tint over the steps past the last one. The constructor renders
 * the image, so paint has one from the start; a changed step width would need renderRuler again.
 */
#include "sequencer/Sqp_Horizontal_Control.h"

#include "core/SeqPolyModel.h"

Sqp_Horizontal_Control::Sqp_Horizontal_Control (SeqPolyModel* m, int owner, int trackIndex)
    : ownerId (owner), track (trackIndex), model (m)
{
    setInterceptsMouseClicks (false, false);
    renderRuler();
}

Sqp_Horizontal_Control::~Sqp_Horizontal_Control() = default;

void Sqp_Horizontal_Control::renderRuler()
{
    const int stepWidth = model->stepWidth;
    rulerImage = juce::Image (juce::Image::RGB, juce::jmax (1, SeqPolyModel::numSteps * stepWidth), rulerHeight, true);
    juce::Graphics g (rulerImage);
    g.fillAll (juce::Colour (rulerColour));
    g.setColour (juce::Colour (lineColour));
    for (int i = 0; i < SeqPolyModel::numSteps; ++i)
        g.drawVerticalLine (i * stepWidth, 0.0f, (float)rulerHeight);
    g.setColour (juce::Colour (numberColour));
    g.setFont (juce::Font ("Arial", numberHeight, juce::Font::plain));
    for (int m = 1; m <= SeqPolyModel::numSteps; ++m)
        g.drawText (juce::String (m), (m - 1) * stepWidth, 0, stepWidth, rulerHeight, juce::Justification::centred,
                    true);
}

void Sqp_Horizontal_Control::setLastStep (int lastStep)
{
    if (lastStep == lastStepShown)
        return;
    lastStepShown = lastStep;
    repaint();
}

void Sqp_Horizontal_Control::paint (juce::Graphics& g)
{
    const int stepWidth = model->stepWidth;
    // Shows wherever the scrolled image ends before the component does.
    g.fillAll (juce::Colour (rulerColour));
    g.setColour (juce::Colours::black);
    const int imageWidth = rulerImage.getWidth();
    g.drawImage (rulerImage, 0, 0, imageWidth, rulerHeight, model->stepScroll * stepWidth, 0, imageWidth, rulerHeight);

    // Left edge of the first step beyond the sequence: last step 15, scroll 4 and width 20 give
    // (16 - 4) * 20 = 240. The initial -1 dims the whole ruler.
    const int dimX = (lastStepShown + 1 - model->stepScroll) * stepWidth;
    if (dimX < getWidth())
    {
        g.setColour (juce::Colour (dimColour));
        // The edge is negative once the sequence's end is scrolled off to the left; clamped to 0,
        // the tint covers the full width.
        g.fillRect (juce::jmax (0, dimX), 0, getWidth() - juce::jmax (0, dimX), getHeight());
    }
}
