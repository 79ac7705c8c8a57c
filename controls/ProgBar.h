#pragma once

#include "controls/StsBut.h"

#include <juce_gui_basics/juce_gui_basics.h>
#include <memory>

// The modal overlay shown while a bank transfer runs: a dark veil over the
// whole editor with a 400 x 40 box in its middle holding a progress bar,
// the bank and program in progress, and a CANCEL button (id 999) whose
// listeners end the transfer. The owner registers on cancelButton and may
// delete the overlay from that call.
class ProgBar : public juce::Component
{
public:
    static constexpr int cancelButtonId = 999;
    static constexpr int boxWidthPixels = 400, boxHeightPixels = 40;
    static constexpr int trackWidth = 384, trackHeight = 24;

    // Covers (0, 0, width, height): the owner's size.
    ProgBar (int width, int height);
    ~ProgBar() override;

    // "FACTORY 3: 7" for step 6 of bank 18; the bar is 25 pixels per step.
    void setProgress (int bank, int step);

    void paint (juce::Graphics& g) override;

    int value = 0;
    int minimum = 0;
    int steps = 16;
    std::unique_ptr<StsBut> cancelButton;
    std::unique_ptr<juce::Label> textLabel;
    std::unique_ptr<juce::TextButton> track;
    std::unique_ptr<juce::TextButton> bar;
    int boxX = 0;
    int boxHeight = boxHeightPixels;
    int boxY = 0;
    int boxWidth = boxWidthPixels;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ProgBar)
};
