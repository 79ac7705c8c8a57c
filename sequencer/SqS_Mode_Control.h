#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

class SeqPolyModel;

// The box in the corner between the step ruler and the note column: a
// plain fill, deaf to the mouse.
class SqS_Mode_Control : public juce::Component
{
public:
    static constexpr juce::uint32 fillColour = 0xff423e44;

    explicit SqS_Mode_Control (SeqPolyModel* model);
    ~SqS_Mode_Control() override;

    void paint (juce::Graphics& g) override;

    SeqPolyModel* const model; // kept for the owner; the box reads nothing

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SqS_Mode_Control)
};
