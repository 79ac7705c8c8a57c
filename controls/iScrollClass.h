#pragma once

#include "controls/ListenerList.h"
#include "controls/Lscroll_Listener.h"
#include "core/Timer_Class.h"

#include <juce_gui_basics/juce_gui_basics.h>
#include <memory>

// A skinned scroll bar with an arrow at each end, a track and a thumb,
// vertical or horizontal, holding a position 0..maximum. Arrows step by one
// and repeat every 250 ms while held (through the bar's own timer: id 500
// back, 501 forward, 400 stopped); a click on the track beside the thumb
// steps by pageStep; the thumb drags. Every change, and every release, is
// reported to the listeners, the last added first. Owners place the bar
// with setBarBounds: hit testing and painting use those values.
class iScrollClass : public juce::Component, public Timer_Listener
{
public:
    static constexpr int vertical = 0;
    static constexpr int horizontal = 1;
    static constexpr int backTimerId = 500;
    static constexpr int forwardTimerId = 501;
    static constexpr int stoppedTimerId = 400;
    static constexpr int repeatMs = 250;

    iScrollClass (int orientation, int maximum);
    ~iScrollClass() override;

    void setBarBounds (float x, float y, float width, float height);
    // Clamped to 0..maximum; nothing when unchanged; notify tells the
    // listeners.
    void setPosition (int value, bool notify);
    void stepPosition (int delta);
    int getPosition() const noexcept { return position; }

    // Once per listener; listeners are never removed.
    void addListener (Lscroll_Listener* listener);

    void timerTick (Timer_Class* timer, int timerId) override;

    void paint (juce::Graphics& g) override;
    void resized() override {}
    void mouseDown (const juce::MouseEvent& e) override;
    void mouseDrag (const juce::MouseEvent& e) override;
    void mouseUp (const juce::MouseEvent& e) override;
    void mouseWheelMove (const juce::MouseEvent& e, const juce::MouseWheelDetails& wheel) override;

    const std::unique_ptr<Timer_Class> repeatTimer;
    int pageStep = 10;
    const int orientation;
    bool thumbDragging = false;
    bool forwardHeld = false;
    bool backHeld = false;
    const int maximum;
    juce::Image backArrow, forwardArrow, thumb;
    int arrowLength = 16;
    int thumbLength = 42;
    float barX = 0.0f, barY = 0.0f, barWidth = 0.0f, barHeight = 0.0f;
    int pressX = 0, pressY = 0;

private:
    // The bar's length along its axis, the thumb's travel and its start.
    float barLength() const noexcept;
    float travel() const noexcept;
    int thumbStart() const noexcept;
    // Both return false when a listener deleted the bar.
    bool changePosition (int value, bool notify);
    bool broadcastPosition();
    void startRepeat (int timerId);
    void paintTrack (juce::Graphics& g, int trackLength, bool isVertical);

    int position = 0;
    ListenerList<Lscroll_Listener> listeners;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (iScrollClass)
};
