#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

class SeqPolyModel;

// The step ruler above the note grid: the numbers 1 to 64, scrolled with the
// grid, those of the steps beyond the sequence dimmed. The numbers are
// drawn once into an image (the step width never changes) and the visible
// part is copied at every paint. Deaf to the mouse.
class Sqp_Horizontal_Control : public juce::Component
{
public:
    static constexpr int rulerHeight = 19;
    static constexpr juce::uint32 rulerColour = 0xff423e44;
    static constexpr juce::uint32 lineColour = 0xff2d2b26;
    static constexpr juce::uint32 numberColour = 0xfff4f4f4;
    static constexpr juce::uint32 dimColour = 0xaa423e44;
    static constexpr float numberHeight = 14.0f;

    Sqp_Horizontal_Control (SeqPolyModel* model, int ownerId, int track);
    ~Sqp_Horizontal_Control() override;

    // The numbers of all 64 steps at the model's step width.
    void renderRuler();
    // Stores the sequence's last step; repaints when it changed.
    void setLastStep (int lastStep);

    void paint (juce::Graphics& g) override;
    void resized() override {}

    int ownerId;
    int track;
    SeqPolyModel* const model;
    int lastStepShown = -1;
    juce::Image rulerImage;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (Sqp_Horizontal_Control)
};
