#pragma once

#include <climits>
#include <juce_gui_basics/juce_gui_basics.h>

class StsResor;

// The envelope graph of an envelope group: the shape of attack, decay,
// sustain and release over the skin's envelope background, with three
// handles to drag (the attack peak, the sustain segment, the release end).
// It never talks to the processor: it reports through change messages and
// its group writes the four stage values into its stage controls.
//
// messageCode at delivery: handlePickedCode when a drag begins,
// stagesChangedCode after a drag step changed a stage, releasedCode 100 ms
// after the button is released, zoomRequestCode for a right press or any
// press while zoom is below minimumEditZoom.
class Envel : public juce::Component, public juce::ChangeBroadcaster, private juce::Timer
{
public:
    static constexpr int stagesChangedCode = 1;
    static constexpr int releasedCode = 66;
    static constexpr int handlePickedCode = 67;
    static constexpr int zoomRequestCode = 100;
    static constexpr float minimumEditZoom = 0.6f;

    static constexpr int attackStage = 0, decayStage = 1, sustainStage = 2, releaseStage = 3;
    static constexpr int noHandle = -1, attackHandle = 0, sustainHandle = 1, releaseHandle = 2;

    static constexpr int unscaledWidth = 202;
    static constexpr int unscaledHeight = 76;
    static constexpr int stageMaximum = 127;

    // The skin is not owned and outlives the display.
    explicit Envel (StsResor& skin);
    ~Envel() override;

    // stage 0-3 (attack, decay, sustain, release): stores value, rebuilds
    // the shape and repaints. Other stages change nothing.
    void setStage (int stage, int value);

    // The handle under a mouse position in pixels (zoom applied): noHandle,
    // attackHandle, sustainHandle or releaseHandle.
    int findHandle (int mouseX, int mouseY) const noexcept;

    // The corner i (0-4) of the shape, unscaled.
    juce::Point<float> corner (int i) const noexcept;

    void mouseMove (const juce::MouseEvent& e) override;
    void mouseDown (const juce::MouseEvent& e) override;
    void mouseDrag (const juce::MouseEvent& e) override;
    void mouseUp (const juce::MouseEvent& e) override;
    void paint (juce::Graphics& g) override;
    void resized() override;

    int messageCode = 0;
    float attack = 30.0f, decay = 30.0f, sustain = 30.0f, release = 30.0f;
    int envelopeId = 0; // 7 or 8, the owning group's type
    float zoom = 1.0f;  // set by the owner, before the bounds

private:
    void timerCallback() override;
    void buildPath();

    StsResor& skin;
    juce::Path path;
    float pathZoom = 1.0f;
    float pointX[5]{}, pointY[5]{};

    float attack0 = 0.0f, decay0 = 0.0f, sustain0 = 0.0f, release0 = 0.0f;
    bool picked = false;
    int handle = noHandle;
    int pressX = 0, pressY = 0;
    // The last position a drag handled; they outlive the drag.
    int lastX = INT_MIN, lastY = INT_MIN;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (Envel)
};
