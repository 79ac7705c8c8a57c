#pragma once

#include "controls/ListenerList.h"
#include "sequencer/SimpleCheckListener.h"

#include <juce_gui_basics/juce_gui_basics.h>

// The sequencer window's check box ("Play Selected Notes"): a tick drawn
// from a two-frame image and a caption. A press toggles it, tells the
// listeners (the last added first) and repaints.
class SimpleCheckClass : public juce::Component
{
public:
    static constexpr juce::uint32 backgroundColour = 0xff161515;
    // The tick image: 22 x 10, the unchecked frame from x 0, the checked
    // one from x 12; each is drawn 11 x 10 at (6, 6), cut to the image.
    static constexpr int tickWidth = 11, tickHeight = 10;
    static constexpr int uncheckedFrameX = 0, checkedFrameX = 12;
    static constexpr int tickX = 6, tickY = 6;

    SimpleCheckClass (const juce::String& caption, float fontHeight, bool checked);
    ~SimpleCheckClass() override;

    // Once per listener; listeners are never removed.
    void addListener (SimpleCheckListener* listener);
    // Repaints when the state changes; tells nobody.
    void setChecked (bool shouldBeChecked);
    bool isChecked() const noexcept { return checked; }

    void paint (juce::Graphics& g) override;
    void mouseDown (const juce::MouseEvent& e) override;

private:
    juce::String caption;
    float fontHeight;
    bool checked;
    juce::Image tickImage;
    ListenerList<SimpleCheckListener> listeners;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SimpleCheckClass)
};
