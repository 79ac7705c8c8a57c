#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

class StsResor;
class VorlixAudioProcessor;

// The control of one panel parameter (0-230): a knob, selector, switch or
// value list as its descriptor's controlType says, drawn from the shared skin
// images at the page zoom. It keeps no value of its own: it reads the edit
// buffer whenever it paints or edits, and an edit goes to the processor as a
// Cable_Listener::parameterChanged, whose apply path stores, sends and
// announces it. The owning group repaints it when the parameter's link event
// arrives, so a change from anywhere shows the same way.
//
// It reports to its group through change messages, reading messageCode at
// delivery: zoomRequestCode for a right click (or any click on a page shown
// below minimumEditZoom), groupRefreshCode after an edit of a parameter that
// alters the rest of its group (isBroadcastParameter).
class StsCont : public juce::Component, public juce::ChangeBroadcaster
{
public:
    static constexpr int zoomRequestCode = 100;
    static constexpr int groupRefreshCode = 64;
    static constexpr float minimumEditZoom = 0.6f;

    // The ControlType codes of the panel table.
    static constexpr int noControl = -1;
    static constexpr int valueList = 0;
    static constexpr int knob = 3;
    static constexpr int octaveSelector = 9;
    static constexpr int arpSelector = 33;
    static constexpr int lfoShapeColumn = 40;
    static constexpr int envRouting = 51;
    static constexpr int onOffSwitch = 101;

    // Neither is owned; both outlive the control.
    StsCont (VorlixAudioProcessor& processor, StsResor& skin);
    ~StsCont() override;

    // Binds to panel parameter index: copies its group, size, controlType and
    // valueFormat and places the control at its descriptor's box, unscaled.
    void bindToParameter (int index);
    // Places the control at its descriptor's box times zoom (each product
    // truncated) and redraws it at that zoom.
    void setZoom (float zoom);

    int getIndex() const noexcept { return index; }
    float getZoom() const noexcept { return zoom; }

    // The edit buffer's value (16-bit for 2, 3 and 27).
    int getValue() const;
    // value kept to the descriptor's range, then reported to the processor,
    // even when unchanged; a broadcast parameter then sends groupRefreshCode.
    void setValue (int value);
    // Kept to the range; reported only when it differs from the value held.
    void setValueFromDrag (int value);
    // The value held plus delta, kept to the range, reported even when unchanged.
    void stepValue (int delta);
    // FX TYPE, FX SYNC, the envelope stages and ENV ROUTING.
    bool isBroadcastParameter() const noexcept;
    // The value list's menu: the chosen value, -1 when dismissed. The control
    // may be gone when it returns (the editor closed meanwhile).
    int showValueMenu();

    // The value within the descriptor's range (the maximum truncated).
    int clampToRange (int value) const noexcept;

    void mouseDown (const juce::MouseEvent& e) override;
    void mouseDrag (const juce::MouseEvent& e) override;
    void mouseUp (const juce::MouseEvent& e) override;
    void mouseWheelMove (const juce::MouseEvent& e, const juce::MouseWheelDetails& wheel) override;
    void paint (juce::Graphics& g) override;

    // Copies of the descriptor, set by bindToParameter.
    int group = 0;
    int unscaledWidth = 0;
    int unscaledHeight = 0;
    int controlType = noControl;
    int valueFormat = 0;

    int messageCode = 0;
    // True: the group paints the caption; false: the control paints its
    // descriptor's short name (the effect controls, whose captions follow
    // the effect type).
    bool captionByGroup = true;
    // Set by the group for parameters whose change from outside must also
    // refresh the group (see the page's repaint of a changed parameter).
    bool notifyGroup = false;

private:
    void sendCode (int code);
    float dragPixelsPerStep() const noexcept;
    float maximum() const noexcept;
    int minimum() const noexcept;

    void paintKnob (juce::Graphics& g, int value) const;
    void paintOctaveSelector (juce::Graphics& g, int value) const;
    void paintArpSelector (juce::Graphics& g, int value) const;
    void paintEnvRouting (juce::Graphics& g, int value) const;
    void paintOwnCaption (juce::Graphics& g, int y) const;

    VorlixAudioProcessor& processor;
    StsResor& skin;
    int index = 0;
    float zoom = 1.0f;

    bool dragging = false;
    bool popupArmed = false;
    int dragStartValue = 0;
    int pressX = 0, pressY = 0;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (StsCont)
};
