#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

class StsResor;
class VorlixAudioProcessor;

// A control for a value outside the program: SEQUENCER PLAY (1002) and REC
// (1003) switches, the VOLUME knob (1004), which the synth link keeps, and
// the FACTORY indicator (factoryIndicator), on while the current bank is a
// factory bank and deaf to the mouse. It carries its own range and box.
// Edits go to the processor as Cable_Listener::parameterChanged; no change
// message follows them. A right click (or any click below minimumEditZoom)
// sends zoomRequestCode, which its group ignores.
class StSOtherCont : public juce::Component, public juce::ChangeBroadcaster
{
public:
    static constexpr int zoomRequestCode = 100;
    static constexpr float minimumEditZoom = 0.6f;
    static constexpr int factoryIndicator = 9000;

    // Neither is owned; both outlive the control.
    StSOtherCont (VorlixAudioProcessor& processor, StsResor& skin);
    ~StSOtherCont() override;

    // id: 1002, 1003, 1004 or factoryIndicator; controlType 3 (knob) or 101
    // (switch). The minimum is 0; the control is placed at the box, unscaled.
    void configure (int id, int groupType, int x, int y, int width, int height, int maximum, int controlType,
                    int valueFormat);
    // The box times zoom, each product truncated.
    void setZoom (float zoom);

    int getId() const noexcept { return id; }
    float getZoom() const noexcept { return zoom; }

    // The link's SEQUENCER PLAY, SEQUENCER REC or VOLUME; for the factory
    // indicator 1 while the current bank is 16-31.
    int getValue() const;
    // To the processor (the factory indicator only repaints).
    void sendValue (int value);
    // Kept to the range; sent only when it differs from the value held.
    void setValueFromDrag (int value);

    void mouseDown (const juce::MouseEvent& e) override;
    void mouseDrag (const juce::MouseEvent& e) override;
    void mouseUp (const juce::MouseEvent& e) override;
    void mouseWheelMove (const juce::MouseEvent& e, const juce::MouseWheelDetails& wheel) override;
    void paint (juce::Graphics& g) override;

    int messageCode = 0;
    int groupType = 0; // kept for the owner; the control does not use it

private:
    float dragPixelsPerStep() const noexcept;

    VorlixAudioProcessor& processor;
    StsResor& skin;
    int id = 0;
    int minimum = 0, maximum = 0;
    int controlType = 0;
    int valueFormat = 0;
    int boxX = 0, boxY = 0, boxWidth = 0, boxHeight = 0;
    float zoom = 1.0f;

    bool dragging = false;
    int dragStartValue = 0;
    int pressX = 0, pressY = 0;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (StSOtherCont)
};
