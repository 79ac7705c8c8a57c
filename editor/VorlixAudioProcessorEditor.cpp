#include "editor/VorlixAudioProcessorEditor.h"

#include "core/VorlixAudioProcessor.h"

VorlixAudioProcessorEditor::VorlixAudioProcessorEditor (VorlixAudioProcessor& p)
    : juce::AudioProcessorEditor (p)
{
    setSize (800, 500);
}

VorlixAudioProcessorEditor::~VorlixAudioProcessorEditor() = default;

void VorlixAudioProcessorEditor::paint (juce::Graphics& g)
{
    g.fillAll (juce::Colour (0xff1c1d20));
}

// The processor creates its editor here, so that core/ never includes the editor.
juce::AudioProcessorEditor* VorlixAudioProcessor::createEditor()
{
    return new VorlixAudioProcessorEditor (*this);
}
