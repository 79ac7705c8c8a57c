/*
 * Shows one of two image frames for the play value, read afresh from the link at each paint, and
 * turns a press into a request for the opposite value, so no copy of that value is kept here.
 */
#include "sequencer/StsSwitch.h"

#include "controls/StsResor.h"
#include "core/VorlixAudioProcessor.h"

StsSwitch::StsSwitch (VorlixAudioProcessor* p) : processor (p)
{
    switchImage = StsResor::loadImage ("skin_seq_play_switch.png");
}

StsSwitch::~StsSwitch() = default;

int StsSwitch::getValue() const
{
    return processor != nullptr && processor->synthLink.sequencerPlay().load() == 1 ? 1 : 0;
}

void StsSwitch::paint (juce::Graphics& g)
{
    if (!switchImage.isValid())
        return;
    // The on frame starts at x 29 of a 56-pixel image: drawn as far as the
    // image reaches, never stretched.
    const int sourceX = getValue() == 1 ? onFrameX : offFrameX;
    // With 56 - 29 = 27 pixels left, the on frame is drawn 27 wide and the off frame the full 28.
    const int width = juce::jmin (frameWidth, switchImage.getWidth() - sourceX);
    // drawImage takes its opacity from the current colour, so an opaque one is set first.
    g.setColour (juce::Colours::black);
    if (width > 0)
        g.drawImage (switchImage, 0, 0, width, frameHeight, sourceX, 0, width, frameHeight);
}

void StsSwitch::mouseDown (const juce::MouseEvent&)
{
    if (processor == nullptr)
        return;
    static_cast<Cable_Listener&> (*processor).parameterChanged (ParameterId::sequencerPlay, getValue() == 0 ? 1 : 0);
    repaint();
}
