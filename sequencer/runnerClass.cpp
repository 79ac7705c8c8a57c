/*
 * Paints a one-colour bar that lets mouse clicks through to whatever lies beneath it.
 */
#include "sequencer/runnerClass.h"

runnerClass::runnerClass()
{
    setInterceptsMouseClicks (false, false);
}

runnerClass::~runnerClass() = default;

void runnerClass::paint (juce::Graphics& g)
{
    g.fillAll (juce::Colour (markerColour));
}
