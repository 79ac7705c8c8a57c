#pragma once

#include "sequencer/SqpStepCell.h"

// A velocity bar of the velocity lane: as many pixels high as the note's
// velocity in the 128-pixel cell, as wide as the note lasts. Dragging it up
// or down sets the velocity (one pixel, one unit); a step without a note
// gets one again with the note byte it still has.
class Sqp_Vel_Slider : public SqpStepCell
{
public:
    static constexpr int cellHeight = 128;
    static constexpr int velocityRange = 127;
    static constexpr juce::uint32 boxColour = 0xff191919;
    static constexpr juce::uint32 barColour = 0xff6f6064;
    static constexpr juce::uint32 frameColour = 0xff333333;

    Sqp_Vel_Slider (SeqPolyModel* model, int ownerId, int track, int step);
    ~Sqp_Vel_Slider() override;

    void refresh() override;
    // Pixels per velocity unit at the cell's height: at least one, so a
    // cell lower than 127 pixels still paints and drags.
    int pixelsPerUnit() const noexcept;

    void mouseDown (const juce::MouseEvent& e) override;
    void mouseDrag (const juce::MouseEvent& e) override;
    void mouseUp (const juce::MouseEvent&) override {}
    // Neither used nor passed on to the window.
    void mouseWheelMove (const juce::MouseEvent&, const juce::MouseWheelDetails&) override {}
    void paint (juce::Graphics& g) override;
    void resized() override {}

    bool pressed = false;
    int shownVelocity = 0;
    int startVelocity = 0;
    int minimum = 0;
    int maximum = velocityRange;
    int pressY = 0;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (Sqp_Vel_Slider)
};
