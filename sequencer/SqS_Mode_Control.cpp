/*
 * Paints one solid colour over its whole bounds, which is what lets it declare itself opaque.
 */
#include "sequencer/SqS_Mode_Control.h"

SqS_Mode_Control::SqS_Mode_Control (SeqPolyModel* m) : model (m)
{
    setOpaque (true);
    setInterceptsMouseClicks (false, false);
}

SqS_Mode_Control::~SqS_Mode_Control() = default;

void SqS_Mode_Control::paint (juce::Graphics& g)
{
    g.fillAll (juce::Colour (fillColour));
}
