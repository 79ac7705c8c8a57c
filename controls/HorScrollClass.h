#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

// The horizontal scroll bar at the bottom of the editor page: a 14-pixel
// bar with an arrow zone at each end, a track between them and a 60-pixel
// thumb, holding a position 0..range. Arrow presses step by one and repeat
// every 500 ms while held; a track click beside the thumb centres the thumb
// on the pointer; the thumb drags. Every change is announced with a change
// message. The page and the editor may also write range and position
// directly and then call positionChanged.
class HorScrollClass : public juce::Component,
                       public juce::Timer,
                       public juce::ChangeBroadcaster,
                       public juce::SettableTooltipClient
{
public:
    static constexpr int arrowZone = 14;
    static constexpr int barHeight = 14;
    static constexpr int repeatMs = 500;
    static constexpr int stepRight = 1;
    static constexpr int stepLeft = 2;

    // The first argument is not used.
    HorScrollClass (int unused, int range);
    ~HorScrollClass() override;

    // Clamped to 0..range; announced when it changes.
    void setPosition (int p);
    void stepPosition (int delta);
    // Sends the change message and repaints.
    void positionChanged();

    void mouseDown (const juce::MouseEvent& e) override;
    void mouseDrag (const juce::MouseEvent& e) override;
    void mouseUp (const juce::MouseEvent& e) override;
    void mouseWheelMove (const juce::MouseEvent&, const juce::MouseWheelDetails&) override {}
    void timerCallback() override;
    void paint (juce::Graphics& g) override;
    void resized() override {}

    int range;
    int position = 0;
    int thumbWidth = 60;
    juce::Image skinImage;
    bool dragging = false;
    bool repeating = false;
    int repeatDirection = 0;

private:
    // Pixels per position; 0 when the track has no travel or there is
    // nothing to scroll.
    float pixelsPerPosition() const noexcept;
    int thumbLeft() const noexcept;
    // The position under a pointer at x, clamped; -1 when the geometry
    // has none.
    int positionUnder (float x) const noexcept;
    int clampToRange (int p) const noexcept;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (HorScrollClass)
};
