#pragma once

#include "sequencer/SqpStepCell.h"

// The velocity of a note as a number under its bar (empty for 0). A click
// switches the note off (velocity 0, the note byte kept) and back on with
// the velocity it had, or 100 when the cell never saw one.
class Sqp_Vel_Caption : public SqpStepCell
{
public:
    static constexpr int cellHeight = 20;
    static constexpr int defaultVelocity = 100;

    Sqp_Vel_Caption (SeqPolyModel* model, int ownerId, int track, int step);
    ~Sqp_Vel_Caption() override;

    void refresh() override;

    void mouseDown (const juce::MouseEvent& e) override;
    void paint (juce::Graphics& g) override;
    void resized() override {}

    int rememberedVelocity = 0; // kept across track switches
    juce::String text;
    int shownVelocity = 0;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (Sqp_Vel_Caption)
};
