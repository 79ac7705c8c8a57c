#pragma once

#include "core/PluginKind.h"

#include <juce_audio_processors/juce_audio_processors.h>

// The plug-in instance the host sees. For now it only answers the host with
// the plug-in's identity: 862 parameters, 128 programs and chunk state.
class VorlixAudioProcessor : public juce::AudioProcessor
{
public:
    static constexpr int numHostParameters = 862;
    static constexpr int numHostPrograms = 128;

    explicit VorlixAudioProcessor (PluginKind kind);
    ~VorlixAudioProcessor() override;

    PluginKind getKind() const noexcept { return kind; }
    bool isInstrument() const noexcept { return kind == PluginKind::instrument; }

    const juce::String getName() const override;
    void prepareToPlay (double sampleRate, int samplesPerBlock) override;
    void releaseResources() override;
    bool isBusesLayoutSupported (const BusesLayout& layout) const override;
    void processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi) override;
    using juce::AudioProcessor::processBlock;

    double getTailLengthSeconds() const override { return 0.0; }
    bool acceptsMidi() const override { return true; }
    bool producesMidi() const override { return true; }

    juce::AudioProcessorEditor* createEditor() override; // defined with the editor
    bool hasEditor() const override { return true; }

    int getNumPrograms() override { return numHostPrograms; }
    int getCurrentProgram() override;
    void setCurrentProgram (int index) override;
    const juce::String getProgramName (int index) override;
    void changeProgramName (int index, const juce::String& name) override;

    void getStateInformation (juce::MemoryBlock& destData) override;
    void setStateInformation (const void* data, int sizeInBytes) override;

    // The host parameters are served through JUCE's indexed operations.
    int getNumParameters() override { return numHostParameters; }
    const juce::String getParameterName (int index) override;
    float getParameter (int index) override;
    const juce::String getParameterText (int index) override;
    void setParameter (int index, float value) override;

    const juce::String getInputChannelName (int index) const override;
    const juce::String getOutputChannelName (int index) const override;
    bool isInputChannelStereoPair (int) const override { return true; }
    bool isOutputChannelStereoPair (int) const override { return true; }

private:
    const PluginKind kind;
    int currentProgram = 0;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (VorlixAudioProcessor)
};
