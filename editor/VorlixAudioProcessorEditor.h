#pragma once

#include "controls/SkinLookAndFeel.h"

#include <juce_audio_processors/juce_audio_processors.h>

class VorlixAudioProcessor;

// The editor window's content. A plain panel until the editor page exists.
class VorlixAudioProcessorEditor : public juce::AudioProcessorEditor
{
public:
    explicit VorlixAudioProcessorEditor (VorlixAudioProcessor& processor);
    ~VorlixAudioProcessorEditor() override;

    void paint (juce::Graphics& g) override;

private:
    // Declared first: it stays JUCE's default look until every child is gone.
    juce::SharedResourcePointer<SkinLookAndFeel> skinLook;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (VorlixAudioProcessorEditor)
};
