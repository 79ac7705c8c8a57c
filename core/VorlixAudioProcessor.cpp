#include "core/VorlixAudioProcessor.h"

VorlixAudioProcessor::VorlixAudioProcessor (PluginKind k)
    : juce::AudioProcessor (BusesProperties()
                                .withInput ("Input", juce::AudioChannelSet::stereo(), true)
                                .withOutput ("Output", juce::AudioChannelSet::stereo(), true)),
      kind (k)
{
}

VorlixAudioProcessor::~VorlixAudioProcessor() = default;

const juce::String VorlixAudioProcessor::getName() const { return "VIRE 5 Vorlix"; }

void VorlixAudioProcessor::prepareToPlay (double, int) {}
void VorlixAudioProcessor::releaseResources() {}

bool VorlixAudioProcessor::isBusesLayoutSupported (const BusesLayout& layout) const
{
    // Only stereo in and out: anything wider would make the VST2 wrapper
    // announce its maximum channel count instead of two.
    return layout.getMainInputChannelSet() == juce::AudioChannelSet::stereo()
        && layout.getMainOutputChannelSet() == juce::AudioChannelSet::stereo();
}

void VorlixAudioProcessor::processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer&)
{
    // No sound of our own: outputs that carry no input are cleared.
    for (int ch = getTotalNumInputChannels(); ch < getTotalNumOutputChannels(); ++ch)
        buffer.clear (ch, 0, buffer.getNumSamples());
}

int VorlixAudioProcessor::getCurrentProgram() { return currentProgram; }
void VorlixAudioProcessor::setCurrentProgram (int index) { currentProgram = index; }
const juce::String VorlixAudioProcessor::getProgramName (int) { return {}; }
void VorlixAudioProcessor::changeProgramName (int, const juce::String&) {}

void VorlixAudioProcessor::getStateInformation (juce::MemoryBlock& destData) { destData.reset(); }
void VorlixAudioProcessor::setStateInformation (const void*, int) {}

const juce::String VorlixAudioProcessor::getParameterName (int) { return {}; }
float VorlixAudioProcessor::getParameter (int) { return 0.0f; }
const juce::String VorlixAudioProcessor::getParameterText (int) { return {}; }
void VorlixAudioProcessor::setParameter (int, float) {}

const juce::String VorlixAudioProcessor::getInputChannelName (int index) const { return juce::String (index + 1); }
const juce::String VorlixAudioProcessor::getOutputChannelName (int index) const { return juce::String (index + 1); }
