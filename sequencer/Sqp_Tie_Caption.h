#pragma once

#include "sequencer/SqpStepCell.h"

// "ON" on every tied step of the tie lane. A click ties the step to the note
// before it, or unties it; step 0 has nothing before it.
class Sqp_Tie_Caption : public SqpStepCell
{
public:
    static constexpr int cellHeight = 20;
    static constexpr const char* tiedText = "ON";

    Sqp_Tie_Caption (SeqPolyModel* model, int ownerId, int track, int step);
    ~Sqp_Tie_Caption() override;

    void refresh() override;

    void mouseDown (const juce::MouseEvent& e) override;
    void mouseUp (const juce::MouseEvent&) override {}
    void paint (juce::Graphics& g) override;
    void resized() override {}

    juce::String text;
    bool shownTied = false;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (Sqp_Tie_Caption)
};
