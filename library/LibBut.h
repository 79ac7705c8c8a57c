#pragma once

#include "controls/ListenerList.h"
#include "library/LibButListener.h"

#include <juce_gui_basics/juce_gui_basics.h>

// The push button of the library window, its tab panels and their popups: a
// skinned plate with a centred caption. It acts on the press (there is no
// pressed look) and reports hover in and out, so its owner can show its
// hint text. Listeners are the button's owner or its ancestors; a listener
// may delete the button from its call.
class LibBut : public juce::Component
{
public:
    static constexpr int plateWidth = 100, plateHeight = 24;
    static constexpr int capWidth = 5;

    LibBut (const juce::String& caption, int buttonId, float fontHeight);
    ~LibBut() override;

    // Once per listener; listeners are never removed.
    void addListener (LibButListener* listener);
    // libButClicked on every listener, the last registered first, as a press
    // does. False when a listener deleted the button.
    bool performClick();

    void paint (juce::Graphics& g) override;
    void resized() override {}
    void mouseDown (const juce::MouseEvent& e) override;
    void mouseEnter (const juce::MouseEvent& e) override;
    void mouseExit (const juce::MouseEvent& e) override;

    juce::String hintText;
    juce::String caption;
    const int buttonId;
    float fontHeight;
    juce::Image bodyImage; // 200 x 48, drawn at half size
    juce::Image capImage;  // 10 x 48, the right end

    static constexpr juce::uint32 captionColour = 0xFFF7F7F7;

private:
    ListenerList<LibButListener> listeners;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (LibBut)
};
