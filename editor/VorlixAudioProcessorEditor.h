#pragma once

#include "controls/SkinLookAndFeel.h"

#include <juce_audio_processors/juce_audio_processors.h>
#include <memory>

class MainComp;
class VorlixAudioProcessor;

// The window the host shows: a frame round MainComp with a resize corner.
// It opens at the size stored in the settings; from then on MainComp
// chooses the height and the user only the width (454 to 2760 pixels), so
// the window follows MainComp's change messages. A host that sizes the
// window itself gets the nearest size the editor allows, and follows it.
class VorlixAudioProcessorEditor : public juce::AudioProcessorEditor, public juce::ChangeListener
{
public:
    static constexpr int cornerSize = 16;
    static constexpr int tooltipDelayMs = 700;

    explicit VorlixAudioProcessorEditor (VorlixAudioProcessor& processor);
    ~VorlixAudioProcessorEditor() override;

    void paint (juce::Graphics& g) override;
    void resized() override;
    void changeListenerCallback (juce::ChangeBroadcaster* source) override;

    MainComp& getMainComp() const noexcept { return *mainComp; }
    juce::ResizableCornerComponent& getResizeCorner() const noexcept { return *resizeCorner; }
    const juce::ComponentBoundsConstrainer& getSizeLimits() const noexcept { return constrainer; }

private:
    // Declared first: it stays JUCE's default look until every child is gone.
    juce::SharedResourcePointer<SkinLookAndFeel> skinLook;

    VorlixAudioProcessor& vorlixProcessor;
    std::unique_ptr<MainComp> mainComp;
    std::unique_ptr<juce::ResizableCornerComponent> resizeCorner;
    juce::ComponentBoundsConstrainer constrainer;
    juce::TooltipWindow tooltipWindow{nullptr, tooltipDelayMs};
    // Set once MainComp has named its height: from then on the window has
    // no other.
    bool heightChosen = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (VorlixAudioProcessorEditor)
};
