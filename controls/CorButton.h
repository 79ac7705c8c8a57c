#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

// The corner control at the bottom right of the editor page: a read-out of
// the page zoom and a grip that the user drags up or down to change the
// page height. It publishes messageCode (320 drag started, 321 dragging,
// 322 drag ended) and proposedHeight, then sends a change message; the
// listener reads both at delivery. Every proposal is the page height that
// puts the grip under the pointer.
class CorButton : public juce::Component, public juce::ChangeBroadcaster
{
public:
    static constexpr int dragStarted = 320;
    static constexpr int dragging = 321;
    static constexpr int dragEnded = 322;
    static constexpr int gripHeld = 99;
    static constexpr int readoutHeld = 97;
    static constexpr int gripLeft = 38; // x above this is the grip

    CorButton();
    ~CorButton() override;

    void paint (juce::Graphics& g) override;
    void resized() override {}
    void mouseMove (const juce::MouseEvent& e) override;
    void mouseDown (const juce::MouseEvent& e) override;
    void mouseDrag (const juce::MouseEvent& e) override;
    void mouseUp (const juce::MouseEvent& e) override;

    int messageCode = 0;
    int proposedHeight = 0;
    // The page's size, set by the page whenever it lays itself out.
    int pageWidth = 0, pageHeight = 0;
    int pressY = 0;
    int dy = 0;
    int gripState = 0; // 0 idle
    juce::Image readoutImage;
    juce::Image gripImage;
    // Written by the owner (the integer part of zoom x 100), then repainted.
    int zoomPercent = 100;

    static constexpr int readoutWidth = 50, readoutTextWidth = 36, gripSize = 14;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (CorButton)
};
