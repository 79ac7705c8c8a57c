#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

// The play-position marker of the step ruler: a thin bar in one colour.
// Nothing reports a play position to the editor, so it stays at the left
// end of the ruler, grey.
class runnerClass : public juce::Component
{
public:
    static constexpr juce::uint32 defaultColour = 0xff8a8a8a;

    runnerClass();
    ~runnerClass() override;

    void paint (juce::Graphics& g) override;

    juce::uint32 markerColour = defaultColour;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (runnerClass)
};
